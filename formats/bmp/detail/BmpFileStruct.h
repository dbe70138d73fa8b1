#pragma once
// BmpFileStruct: one open Windows bitmap (little endian): the file and info headers, the palette,
// the codec the compression calls for (BmpBitFields.h, BmpRle.h), and the row loops that decode
// the pixels into a plane (with a reduced preview) or write a plane's rows.
//
// Headers: the OS/2 core header (12 bytes, 16-bit sizes, 3-byte palette entries) and every info
// header of 16 bytes and more, read as far as the 40, 108 and 124-byte layouts reach; the palette
// follows the info header (and the three or four masks of a 40-byte header with bit fields).
//
// Untrusted input: the palette count, and for uncompressed and bit-field files the declared rows,
// are checked against the bytes the file holds before anything is allocated for them (one row
// longer than all the pixel data is refused too, whatever its height); run-length
// images (which may stop early and leave the rest at index 0) are capped at MaxRlePixels. Every
// palette index must name an entry. Failures: FileFormatError "Read error!" (short headers,
// palette or rows), "Unsupported color space!" (bits per pixel other than 1, 4, 8, 16, 24, 32),
// "Damaged file!" (sizes, planes, indices or compressions that cannot be, pixel data that begins
// inside the headers), "Canceled by user"; bit fields on rows other than 16 and 32 bits are
// "Unsupported color space!".
// One object per operation on the calling thread; it never owns the device.

#include "formats/framework/BaseReadWrite.h"
#include "storage/PixelPlane.h"

#include <vector>

namespace Orvex {
namespace DataStorage {
class ProgressData;
}
namespace Document {
namespace FileFormat {

class BmpFileStruct : public BaseReadWrite
{
public:
    static constexpr qint64 MaxRlePixels = qint64(1) << 28;

    // The fields of the file header and the info header as the file holds them.
    struct Header
    {
        quint16 signature = 0x4D42;  // "BM"
        quint32 fileSize = 0;
        quint32 pixelOffset = 0;
        quint32 headerSize = 40;
        qint32 width = 0;
        qint32 height = 0;  // negative: rows stored top row first
        quint16 planes = 1;
        quint16 bitsPerPixel = 0;
        quint32 compression = 0;  // 0 none, 1 RLE8, 2 RLE4, 3 bit fields, 6 bit fields with alpha
        quint32 imageSize = 0;
        quint32 xPixelsPerMetre = 0;
        quint32 yPixelsPerMetre = 0;
        quint32 colorsUsed = 0;
        quint32 importantColors = 0;
        quint32 masks[4] = {};  // red, green, blue, alpha
        quint32 colorSpaceType = 0;
        quint32 endpoints[9] = {};
        quint32 gamma[3] = {};
        quint32 intent = 0;
        quint32 profileOffset = 0;  // from offset 14
        quint32 profileSize = 0;
    };

    explicit BmpFileStruct(QIODevice* device);
    ~BmpFileStruct() override;

    // The file header from offset 0, then the info header and the palette; sets colorModel.
    void ReadHeader();
    // The profile of a version-5 header (embedded, or the working RGB profile for sRGB); false
    // when there is none, leaving profile as it was.
    bool ReadProfile(DataStorage::ProfilePtr& profile);
    void CreateCodec();
    // The full image and a preview reduced by the largest of 8, 4, 2 that keeps a side at or
    // above previewSide (the preview is the image itself at factor 1).
    void DecodeWithPreview(DataStorage::PixelPlane& plane, DataStorage::PixelPlane& preview, int previewSide,
                           DataStorage::ProgressData* progress);
    // The image reduced by an integer factor (every factor-th pixel and row).
    void Decode(DataStorage::PixelPlane& plane, int factor, DataStorage::ProgressData* progress);

    // Writer: the header fields at the current position, as far as headerSize reaches.
    void WriteHeader();

    int Width() const { return header.width; }
    int Height() const { return header.height < 0 ? -header.height : header.height; }

    Header header;
    int colorModel = 2;  // 1 grey (a 256-entry grey palette), 2 RGB
    std::vector<quint32> palette;  // 0x00RRGGBB

private:
    void decode(DataStorage::PixelPlane& plane, DataStorage::PixelPlane* preview, int planeFactor, int previewFactor,
                DataStorage::ProgressData* progress);
    void checkDeclaredRows() const;
    bool os2 = false;    // the 12-byte core header
    bool os2v2 = false;  // the OS/2 2.x info headers
    qint64 headerEnd = 0;  // where the headers (and the masks after a 40-byte header) end
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
