#pragma once
// PsdRowSource: the rows of one channel image data block (a layer channel or the merged image),
// one packed row at a time in the file's byte order: raw (0), PackBits with a table of row byte
// counts (1), ZIP (2) and ZIP with prediction (3). A code other than 0 to 3 reads raw.
//
// The row-count table and the rows must lie before `end`: raw rows that do not fit, counts beyond
// it, ZIP data too short for any deflate stream to fill the rows, a PackBits row that unpacks past
// its row and a ZIP stream that ends before its rows are "Damaged file!", the size checks when the
// source is made. A PackBits row that unpacks short reads zeros for what is missing.

#include <QtGlobal>

#include <vector>

#include <zlib.h>

namespace Orvex {
namespace Document {
namespace FileFormat {

class BaseReadWrite;

class PsdRowSource
{
public:
    // rows: every row the block holds (channels × height for the merged image).
    PsdRowSource(BaseReadWrite& stream, int compression, int depth, qint32 rowBytes, qint64 rows, bool psb,
                 qint64 end);
    ~PsdRowSource();
    PsdRowSource(const PsdRowSource&) = delete;
    PsdRowSource& operator=(const PsdRowSource&) = delete;

    void ReadRow(quint8* out);
    // Packed bytes of a row of `width` samples at `depth` bits.
    static qint32 RowBytes(quint32 width, int depth);

private:
    void readRaw(quint8* out);
    void readPackBits(quint8* out);
    void readZip(quint8* out);
    void undoPrediction(quint8* row) const;

    BaseReadWrite& m_stream;
    int m_compression;
    int m_depth;
    qint32 m_rowBytes;
    qint64 m_end;
    std::vector<quint32> m_counts;
    size_t m_next = 0;
    std::vector<quint8> m_packed;
    z_stream m_zip{};
    bool m_zipOpen = false;
};

// Unpacks one PackBits row into out (outLen bytes); false when a run would cross the row's end or
// the row stops short of it. Bytes after a full row are left unread.
bool UnpackBitsRow(const quint8* in, qint64 inLen, quint8* out, qint32 outLen);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
