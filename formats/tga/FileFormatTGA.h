#pragma once
// FileFormatTGA: Truevision TGA files through TgaFileStruct: recognised by the ".tga" suffix,
// image information, the image with a preview, thumbnails (the image is its own), and saving as
// grey 8, grey + transparency 16, RGB 16 (packed), 24 or 32 bits, plain or run-length coded, rows
// from the bottom or the top, always with the TGA 2.0 footer. No profile and no metadata of its
// own. Failures as FileFormatBase says; one thread at a time.

#include "formats/framework/FileFormatBase.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileFormatTGA : public FileFormatBase
{
public:
    const char* GetFormatKey() const override { return "tga"; }
    const char* GetFilter() const override { return "Truevision Graphics Adapter (*.tga)"; }
    bool CheckFormat(QIODevice* device) override;
    int GetCapabilities() const override { return 0x07; }
    int GetMaxImageSide() const override { return 64535; }
    int GetFormatId() const override { return 15; }
    int GetNearestColorModel(int model) const override { return model == 1 ? 1 : 2; }
    int GetNearestSampleType(int) const override { return -1; }
    unsigned GetNearestChannels(unsigned channelSet) const override;

    bool LoadPlane(QIODevice* device, PixelPlane& plane, ProfilePtr& profile, MetaData::ptr_t& metadata,
                   QImage* preview, ProgressData* progress) override;
    bool LoadMetaInfo(QIODevice*, MetaData::ptr_t&) override { return false; }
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
