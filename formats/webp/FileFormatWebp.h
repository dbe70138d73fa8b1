#pragma once
// FileFormatWebp: WebP files through libwebp and its container library: probe ("RIFF" ....
// "WEBP"), image information, the first frame decoded as RGB + transparency with its "ICCP"
// profile, the canvas size as "/STD" Width and Height, thumbnails, and saving lossy or lossless
// (the colour under transparent pixels kept) with the profile. The RIFF container is walked
// before libwebp sees it; a damaged one is refused with "Damaged file!". Failures as
// FileFormatBase says; one thread at a time.

#include "formats/framework/FileFormatBase.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileFormatWebp : public FileFormatBase
{
public:
    const char* GetFormatKey() const override { return "webp"; }
    const char* GetFilter() const override { return "Web Picture (*.webp)"; }
    bool CheckFormat(QIODevice* device) override;
    int GetCapabilities() const override { return 0x1F; }
    int GetFormatId() const override { return 11; }
    // Every colour model and depth is taken as it is (the base's answers): Save makes the 8-bit
    // RGB itself from the plane's own profile; a conversion before it would first go through the
    // working profile of the plane's model.

    bool LoadPlane(QIODevice* device, PixelPlane& plane, ProfilePtr& profile, MetaData::ptr_t& metadata,
                   QImage* preview, ProgressData* progress) override;
    bool LoadMetaInfo(QIODevice* device, MetaData::ptr_t& metadata) override;
    bool GetImageInfo(QIODevice* device, ImageInfo* info) override;
    QList<QSize> GetThumbnailSizes(QIODevice* device) override;
    bool LoadThumbnail(QIODevice* device, QImage* image, int maxSide, ProgressData* progress) override;

    SaveOptionsPtr CreateSaveOptions(int model, int sampleType, const ISize& size, int used, int lost,
                                     const QString& settingsGroup) override;
    SaveOptionsPtr CreateSaveOptionsPage(int model, int sampleType, const ISize& size, int used, int lost,
                                         const QString& settingsGroup) override;
    bool Save(const SaveOptionsPtr& options, ProgressData* progress) override;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
