#pragma once
// FileFormatTIFF: Tagged Image File Format through TiffFileStruct: probe, image information,
// metadata (the tag directories with EXIF, GPS, XMP and IPTC, "/STD" resolution, size and texts,
// "/TMP/FileHints"), the first image
// with a preview, thumbnails, and saving (grey, RGB, CMYK or Lab at 8, 16 or 32-bit float, with or
// without alpha; none, LZW, Deflate or PackBits; strips or tiles; chunky or planar; the ICC
// profile, EXIF, GPS, XMP and IPTC). The generic one-layer LoadData builds documents. Failures as FileFormatBase says.

#include "formats/framework/FileFormatBase.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileFormatTIFF : public FileFormatBase
{
public:
    const char* GetFormatKey() const override { return "tif"; }
    const char* GetFilter() const override { return "Tagged Image File Format (*.tif *.tiff)"; }
    bool CheckFormat(QIODevice* device) override;
    int GetCapabilities() const override
    {
        return Feature::Load | Feature::Save | Feature::Transparency | Feature::Profile | Feature::Exif;
    }
    int GetFormatId() const override { return 4; }
    int GetNearestColorModel(int model) const override { return model >= 1 && model <= 4 ? model : 2; }
    // doubles are kept as floats, the widest sample TIFF saves here
    int GetNearestSampleType(int type) const override { return type == -2 || type == -3 ? type : type == -4 ? -3 : -1; }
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
