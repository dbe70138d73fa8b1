#pragma once
// PDF::Writer: a PDF 1.7 file of pages that each show images, written straight to a device whose
// positions give the byte offsets: the header and the catalog at construction, each page's
// objects (page, content stream, image XObjects deflated row by row, their lengths) at EndPage,
// then the information dictionary, the page tree, the cross-reference table and the trailer at
// Finish (or at destruction, which swallows errors). Object numbers: 1 catalog, 2 page tree, then
// in the order made.
//
// A page is laid out in pixels; its resolution (pixels per inch) sets how large a pixel is on
// the page: the media box is in points (72 per inch), so every viewer shows the size that was set.
// Images are grey, RGB or CMYK with 8 or 16 bits per sample; their transparency is not written.
// Write failures throw FileFormatError "Write error!", other planes "Unsupported color space!".
// One thread; the plane is only read.

#include "document/metadata/MetaData.h"
#include "formats/pdf/detail/PdfObject.h"
#include "foundation/PointT.h"
#include "foundation/SizeT.h"

#include <map>
#include <memory>

class QIODevice;

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace PDF {

class Writer
{
public:
    explicit Writer(QIODevice* device);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // "/STD" Title, Author, Creator, Keywords and CreationDate; nothing without them.
    void SetInfo(const MetaData::ptr_t& metadata);
    void BeginPage(const ISize& pixels);
    // Pixels per inch; 72 unless set, ignored at 0.01 or below.
    void SetPageResolution(double resolution);
    // The whole plane with its top-left corner at a pixel position of the page.
    void DrawImage(const DataStorage::PixelPlane& plane, const IPoint& position);
    void EndPage();
    // Ends an open page and the file.
    void Finish();

private:
    struct PageState
    {
        ISize size;
        int page = 0;
        int contents = 0;
        double resolution = 72.0;
    };

    void put(const QByteArray& bytes);
    qint64 pos() const;
    // The position as a cross-reference offset, which has 32 bits here.
    quint32 offsetHere() const;
    void WriteObject(int number, const Object& object);
    void WriteValue(const Object& object);
    void WriteDictionary(const Map& map, bool newline);
    void WriteStream(StreamData& stream);
    // Every pending object in ascending number; the page is forgotten.
    void FlushPending();
    // The information dictionary, the page tree, the cross-reference table and the trailer.
    void WriteTrailer();
    void WriteXref();
    void WriteXrefEntry(quint32 offset, int generation, char kind);
    void updateMediaBox();
    double points(int pixels) const;

    QIODevice* m_device;
    Object m_catalog;
    Object m_pages;
    Object m_info;
    std::map<int, Object> m_pending;
    QByteArray m_indent;
    char m_lastDelimiter = '\n';
    std::map<int, quint32> m_offsets;
    int m_images = 0;
    int m_counter = 2;
    std::unique_ptr<PageState> m_page;
    bool m_finished = false;
};

}  // namespace PDF
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
