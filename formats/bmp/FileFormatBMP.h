#pragma once
// FileFormatBMP: Windows bitmaps through BmpFileStruct: probe ("BM"), image information,
// "/STD" resolution and size, the image with a preview, thumbnails, and saving as 8-bit grey
// (optionally RLE8), 24-bit RGB or 32-bit RGB with transparency, 40-byte header, no profile.
// Failures as FileFormatBase says; one thread at a time.

#include "formats/framework/FileFormatBase.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileFormatBMP : public FileFormatBase
{
public:
    const char* GetFormatKey() const override { return "bmp"; }
    const char* GetFilter() const override { return "Windows Bitmap (*.bmp)"; }
    bool CheckFormat(QIODevice* device) override;
    int GetCapabilities() const override { return Feature::Load | Feature::Save | Feature::Transparency; }
    int GetMaxImageSide() const override { return 2147483647; }
    int GetFormatId() const override { return 1; }
    int GetNearestColorModel(int model) const override { return model == 1 ? 1 : 2; }
    int GetNearestSampleType(int) const override { return -1; }
    unsigned GetNearestChannels(unsigned channelSet) const override;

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
