#pragma once
// TgaFileStruct: one Truevision TGA file over a little-endian stream: the 18-byte header, the
// image ID (skipped), the colour map, the optional TGA 2.0 footer, and the rows of grey,
// true-colour and colour-mapped images, plain or run-length coded, in any of the four origins.
//
// Reading refuses before it allocates: image types other than 1, 2, 3, 9, 10, 11, depths the
// type cannot hold, sizes beyond LargestDocument, and declared sizes the data could not fill
// ("Read error!"). Decoded planes are 8-bit grey + transparency or RGB + transparency. A short
// last row keeps its missing part zero; data that ends before it fails with "Read error!", an
// RLE packet that runs past the image with "Damaged file!". One thread at a time.

#include "formats/framework/BaseReadWrite.h"
#include "formats/framework/FormatProgress.h"
#include "storage/PixelPlane.h"

#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

class TgaFileStruct : public BaseReadWrite
{
public:
    explicit TgaFileStruct(QIODevice* device);
    ~TgaFileStruct() override;

    void ReadHeader();
    void ReadFooter();
    // The full plane and, when the image is large, a reduced preview of at least previewSide
    // (the full plane itself otherwise) in one pass.
    void ReadRows(DataStorage::PixelPlane& plane, DataStorage::PixelPlane& preview, int previewSide,
                  ProgressData* progress);
    // Every factor-th row and column only.
    void ReadReduced(DataStorage::PixelPlane& plane, int factor, ProgressData* progress);

    void WriteHeader();
    // The plane's rows in storage order as the header says (depth, alpha, compression, order).
    void WriteRows(const DataStorage::PixelPlane& plane, ProgressData* progress);
    void WriteFooter();

    bool Compressed() const { return imageType > 7; }
    bool Mapped() const { return (imageType & 7) == 1; }
    int PixelBytes() const { return (pixelDepth + 7) / 8; }

    quint8 idLength = 0;
    quint8 colorMapType = 0;
    quint8 imageType = 0;
    quint8 pixelDepth = 0;
    quint8 descriptor = 0;
    qint32 xOrigin = 0;
    qint32 yOrigin = 0;
    qint32 width = 0;
    qint32 height = 0;
    bool footerPresent = false;
    bool fromTop = false;
    bool fromRight = false;
    quint32 extensionOffset = 0;
    quint32 developerOffset = 0;
    quint32 colorMapFirst = 0;
    quint32 colorMapLength = 0;
    quint32 colorMapBits = 0;
    qint64 pixelOffset = 0;
    qint32 colorModel = 2;  // 1 grey, 2 RGB
    std::vector<quint32> colorMap;  // bytes red, green, blue, alpha from the low end

    // The colour map of a colour-mapped image into colorMap (2-, 3- and 4-byte entries; other
    // sizes all zero); any other image's map is skipped. Called by ReadHeader.
    void ReadColorMap();

private:
    void checkDecodable();
    void checkDataFits();
    void decode(DataStorage::PixelPlane* plane, DataStorage::PixelPlane* reduced, int factor, ProgressData* progress);
    void convertRow(const quint8* raw, quint8* out) const;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
