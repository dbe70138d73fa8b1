#pragma once
// FileFormatPSD: Photoshop PSD files (and PSB files, which it recognises as well) through
// PsdFileStruct: the "8BPS" probe, image information, the merged image with a preview, and
// thumbnails drawn from the merged image, the resolution as metadata, and the layered document
// (groups, pixel layers, masks, blend options). Grey, bitmap, duotone (its first channel), indexed,
// RGB, CMYK and Lab at 1, 8, 16 and 32 bits; the ICC profile and the resolution go along.
// Saving writes grey, RGB, CMYK and Lab at 8, 16 and 32 bits with the layer tree.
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
        return Feature::Load | Feature::Save | Feature::Transparency | Feature::Profile | Feature::Exif |
               Feature::Layers | Feature::NonRasterLayers | Feature::Paths;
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
    // The base's features; the sections the format stores itself (EXIF, IPTC, XMP, GPS, the guides)
    // are not counted as the system's own data.
    void GetImageFeatures(const PixelPlane& plane, const ProfilePtr& profile, const MetaData::ptr_t& metadata,
                          int* used, int* lost) override;
    int GetNearestColorModel(int model) const override;
    int GetNearestSampleType(int type) const override;
    unsigned GetNearestChannels(unsigned channelSet) const override;
    // A flat image: one layer record only when its transparency is kept.
    void SetSaveImage(const SaveOptionsPtr& options, const PixelPlane& plane, const ProfilePtr& profile,
                      const MetaData::ptr_t& metadata) override;
    // The current entry's layer tree as layer records (kept with the layers or the transparency).
    void SetSaveDocument(const SaveOptionsPtr& options, const DocumentList& list, const PixelPlane& plane) override;
    // Header, resources, the layer records with their channels, then the merged image.
    bool Save(const SaveOptionsPtr& options, ProgressData* progress) override;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
