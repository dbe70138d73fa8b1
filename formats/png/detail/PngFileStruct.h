#pragma once
// PngFileStruct: a PNG file as a sequence of chunks, over the caller's QIODevice in big-endian
// order. Reading: ReadChunkDirectory scans the chunk headers once (seeking past the data), checks
// the header and reads the palette and the physical size; the other ancillary chunks are read on
// demand; the concatenated IDAT data reach the zlib codec (PngZipCodec) as one byte stream through
// the ReadBytes override, each chunk's CRC checked when its last byte has passed. Writing: the
// chunk writers emit the signature and every non-image chunk; what the codec writes is packed
// into IDAT chunks by the WriteBytes override.
//
// Which .cpp holds what: PngFileStruct.cpp the chunks (directory, ancillary readers, profile,
// writers, IDAT stream and packer); PngFilters.cpp the unfilter routines (with PngZipCodec.cpp);
// PngRows.cpp the conversion between scanlines and planes, Adam7 included.
//
// Failures: FileFormatError with "Missing 'IDAT' chunk!", "Missing 'IEND' chunk!", "Damaged
// file!" (a bad header length, or declared sizes that the file's data cannot hold: refused before
// any plane is made), "Image width is zero!", "Image height is zero!", "Invalid bit depth!",
// "Invalid color type!", "Unknown compression method!", "Unknown filter method!", "Unknown
// interlace method!", "Invalid palette size!", "Unknown profile compression method!", "CRC
// error!", and "Read error!" / "Write error!" from the stream. A CRC mismatch of tRNS, bKGD, pHYs
// or tIME only makes that chunk ignored; zlib trouble in iCCP leaves the image without a profile.
// One object per operation on the calling thread; it never owns the device.

#include "formats/framework/BaseReadWrite.h"
#include "storage/PixelPlane.h"

#include <QDateTime>

#include <array>
#include <map>
#include <vector>

namespace Orvex {
namespace DataStorage {
class ProgressData;
}
namespace Document {
namespace FileFormat {

// The 32-bit value of four chunk-type letters, the first letter in the most significant byte.
constexpr quint32 ChunkType(const char (&t)[5])
{
    return (quint32(quint8(t[0])) << 24) | (quint32(quint8(t[1])) << 16) | (quint32(quint8(t[2])) << 8)
        | quint32(quint8(t[3]));
}

class PngFileStruct : public BaseReadWrite
{
public:
    static constexpr int IdatBufferSize = 16384;

    explicit PngFileStruct(QIODevice* device);
    ~PngFileStruct() override;

    // Whether the device's first eight bytes are the PNG signature; the device is left at 0.
    static bool HasSignature(QIODevice* device);

    // ---- Chunks (PngFileStruct.cpp).
    void ReadChunkDirectory();
    bool ReadTransparency();
    bool ReadBackground();
    bool ReadTime();
    // The file's profile: iCCP, else sRGB (RGB images), else cHRM with gAMA; profile stays as it
    // was when none of them applies.
    void ReadColorProfile(DataStorage::ProfilePtr& profile);
    // The IDAT data stream, n bytes at most: the bytes delivered (0 at its end).
    qint64 ReadBytes(void* buf, qint64 n) override;
    // Reads the IDAT data that a whole image's rows left unread, so that every chunk's CRC is
    // checked: the rows can end a few bytes before the last chunk does (the codec reads in
    // 4096-byte pieces and the stream's Adler-32 follows the last row).
    void ReadRemainingIdat();

    void WriteHeader();
    void WriteTime();
    void WriteSoftware();
    void WritePhysicalSize(quint32 x, quint32 y);
    void WriteIccProfile(const DataStorage::ProfilePtr& profile);
    void WriteEnd();
    // The IDAT packer: holds up to 16384 bytes, then writes one chunk; returns n.
    qint64 WriteBytes(const void* buf, qint64 n) override;
    // Writes the held bytes as the last IDAT chunk.
    void FlushIdat();

    static bool DeflateBytes(const QByteArray& in, std::vector<quint8>& out);
    // Inflates a zlib stream (raw deflate when raw); at most maxOut bytes, else false. With
    // profileSized the output is an ICC profile: only as many bytes as its header's size field
    // says are kept, the rest inflated and dropped, so a small chunk that inflates to a huge run
    // holds no more memory than the profile it claims to be.
    static bool InflateBytes(const quint8* in, size_t n, bool raw, std::vector<quint8>& out,
                             size_t maxOut = size_t(1) << 28, bool profileSized = false);

    // ---- Unfiltering (PngFilters.cpp): one row of n bytes (n 16-bit samples) read through the
    // bound codec into row, which holds the previous unfiltered row on entry; false when the
    // data ended (row untouched).
    bool UnfilterRow(quint8* row, int n);
    bool UnfilterRow16(quint16* row, int n);

    // ---- Rows and planes (PngRows.cpp).
    void ReadImage(DataStorage::PixelPlane& result, DataStorage::PixelPlane& preview, int side,
                   DataStorage::ProgressData* progress);
    void ReadReducedImage(DataStorage::PixelPlane& result, int factor, DataStorage::ProgressData* progress);
    void WriteImage8(const DataStorage::PixelPlane& plane, bool withAlpha, int level,
                     DataStorage::ProgressData* progress);
    void WriteImage16(const DataStorage::PixelPlane& plane, bool withAlpha, int level,
                      DataStorage::ProgressData* progress);

    // ---- Fields.
    quint32 width = 0;
    quint32 height = 0;
    quint8 bitDepth = 0;
    quint8 colorType = 0;
    quint8 compressionMethod = 0;
    quint8 filterMethod = 0;
    quint8 interlaceMethod = 0;
    quint8 samplesPerPixel = 0;
    double xResolution = 72.0;
    double yResolution = 72.0;
    quint8 resolutionUnit = 2;
    quint8 backgroundIndex = 0;
    quint16 backgroundGrey = 0;
    quint16 transparentGrey = 0;
    quint16 backgroundRgb[3] = {};
    quint16 transparentRgb[3] = {};
    std::vector<quint8> paletteAlpha;
    quint32 colorModel = 0;
    qint32 sampleType = -1;
    std::multimap<quint32, qint64> chunkDirectory;
    std::vector<std::array<quint8, 3>> palette;
    std::vector<quint8> rowBuffers[2];
    QDateTime chunkTime;
    bool cgbi = false;
    std::vector<qint64> idatOffsets;
    std::vector<quint8> idatBuffer;
    quint32 chunkBytesLeft = 0;
    quint32 nextIdat = 0;
    quint32 chunkCrc = 0;
    // Bytes the IDAT chunks can hold, their lengths cut to the file.
    qint64 idatBytes = 0;

private:
    class ChunkReader;

    bool seekChunk(quint32 type, ChunkReader& reader);
    void readHeader();
    void readPalette();
    void readPhysicalSize();
    void writeChunk(quint32 type, const quint8* data, qint64 n);
    void writeIdatChunk(const quint8* tail, qint64 n);
    // The decoded rows need more bytes than the IDAT data can inflate to.
    void checkDeclaredSize() const;

    template <int Depth>
    void readRows(DataStorage::PixelPlane& result, DataStorage::PixelPlane& preview, int factor, bool alpha,
                  DataStorage::ProgressData* progress);
    template <int Depth>
    void readReducedRows(DataStorage::PixelPlane& result, int factor, bool alpha, DataStorage::ProgressData* progress);
    void writeImage(const DataStorage::PixelPlane& plane, bool withAlpha, int level, DataStorage::ProgressData* progress,
                    bool sixteen);

    bool m_idatEnded = false;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
