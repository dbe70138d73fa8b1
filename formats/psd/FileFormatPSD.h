#pragma once
// FileFormatPSD: Photoshop PSD files (and PSB files, which it recognises as well) through
// PsdFileStruct: the "8BPS" probe, image information, the merged image with a preview, and
// thumbnails drawn from the merged image, the resolution as metadata, and the layered document
// (groups, pixel layers, masks, blend options). Grey, bitmap, duotone (its first channel), indexed,
// RGB, CMYK and Lab at 1, 8, 16 and 32 bits; the ICC profile and the resolution go along.
// Failures as FileFormatBase says; one thread at a time.

#include "formats/framework/FileFormatBase.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileFormatPSD : public FileFormatBase
{
public:
    const char* GetFormatKey() const override { return "psd"; }
    const char* GetFilter() const override { return "Photoshop Format (*.psd)"; }
    bool CheckFormat(QIODevice* device) override;
    int GetCapabilities() const override
    {
        return Feature::Load | Feature::Transparency | Feature::Profile | Feature::Layers;
    }
    int GetMaxImageSide() const override { return 30000; }
    int GetFormatId() const override { return 5; }

    // The layer tree; a file without layer records gives one layer of its merged image.
    bool LoadData(QIODevice* device, DocumentList& list, ProgressData* progress) override;
    bool LoadPlane(QIODevice* device, PixelPlane& plane, ProfilePtr& profile, MetaData::ptr_t& metadata,
                   QImage* preview, ProgressData* progress) override;
    bool LoadMetaInfo(QIODevice* device, MetaData::ptr_t& metadata) override;
    bool GetImageInfo(QIODevice* device, ImageInfo* info) override;
    QList<QSize> GetThumbnailSizes(QIODevice* device) override;
    bool LoadThumbnail(QIODevice* device, QImage* image, int maxSide, ProgressData* progress) override;

    SaveOptionsPtr CreateSaveOptions(int, int, const ISize&, int, int, const QString&) override;
    SaveOptionsPtr CreateSaveOptionsPage(int, int, const ISize&, int, int, const QString&) override;
    bool Save(const SaveOptionsPtr& options, ProgressData* progress) override;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
