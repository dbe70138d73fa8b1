#pragma once
// FileFormatPNG: Portable Network Graphics through PngFileStruct: probe, image information,
// metadata ("/STD" resolution and size, "/TMP/FileHints", the tIME date as "/TMP/IFD0"
// "DateTime"), the image with a preview, thumbnails, and saving (grey or RGB, 8 or 16 bits, with
// or without an alpha channel, always an iCCP profile). The generic one-layer LoadData builds
// documents. Failures as FileFormatBase says; one thread at a time.

#include "formats/framework/FileFormatBase.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileFormatPNG : public FileFormatBase
{
public:
    const char* GetFormatKey() const override { return "png"; }
    const char* GetFilter() const override { return "Portable Network Graphics (*.png)"; }
    bool CheckFormat(QIODevice* device) override;
    int GetCapabilities() const override
    {
        return Feature::Load | Feature::Save | Feature::Transparency | Feature::Profile;
    }
    int GetFormatId() const override { return 2; }
    int GetNearestColorModel(int model) const override { return model == 1 ? 1 : 2; }
    int GetNearestSampleType(int type) const override { return type == -2 ? -2 : -1; }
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
