#pragma once
// FileFormatLibRaw: camera RAW files, read only. LibRaw opens the file from memory and unpacks the
// sensor samples; the development (RawDeveloper) is our own: the result is a 16-bit red, green,
// blue and transparency plane in sRGB. Bayer and X-Trans sensors (RGBG description), rotated Fuji
// sensors (RafLayout), four-colour sensors (GMCY) and full-colour (linear) data are developed;
// other layouts are refused with "Unsupported color space!".
// Every call has its own LibRaw processor and copy of the file; failures as FileFormatBase says.

#include "formats/framework/FileFormatBase.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace Raw {
class RawProcessor;
}

class FileFormatLibRaw : public FileFormatBase
{
public:
    const char* GetFormatKey() const override { return "raw"; }
    const char* GetFilter() const override;
    bool CheckFormat(QIODevice* device) override;
    int GetCapabilities() const override { return 0x11; }
    int GetFormatId() const override { return 12; }

    bool LoadPlane(QIODevice* device, PixelPlane& plane, ProfilePtr& profile, MetaData::ptr_t& metadata,
                   QImage* preview, ProgressData* progress) override;
    bool LoadMetaInfo(QIODevice* device, MetaData::ptr_t& metadata) override;
    bool GetImageInfo(QIODevice* device, ImageInfo* info) override;
    QList<QSize> GetThumbnailSizes(QIODevice* device) override;
    bool LoadThumbnail(QIODevice* device, QImage* image, int maxSide, ProgressData* progress) override;

    SaveOptionsPtr CreateSaveOptions(int, int, const ISize&, int, int, const QString&) override;
    SaveOptionsPtr CreateSaveOptionsPage(int, int, const ISize&, int, int, const QString&) override;
    bool Save(const SaveOptionsPtr&, ProgressData*) override { return false; }

    // The embedded thumbnail fitted into side x side and turned by LibRaw's flip code; null when
    // the file has none that decodes (JPEG or 8-bit bitmap).
    static QImage DecodeThumbnail(Raw::RawProcessor& processor, int side, int flip);
    // An image turned by LibRaw's flip code as the developed image is.
    static QImage TurnedByFlip(const QImage& image, int flip);

    // The developed image (linear: linear sRGB without the tone curve, for comparisons), and the
    // development record into *record when given.
    bool Develop(QIODevice* device, PixelPlane& plane, bool linear, ProgressData* progress,
                 MetaData::ptr_t* record = nullptr);
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
