#pragma once
// FileFormatJpeg: JPEG files through JpegFileStruct (libjpeg): probe, image information (the EXIF
// orientation taken into account), EXIF thumbnails and reduced decodes for previews, the image
// upright with its metadata (EXIF, GPS, IPTC, XMP, comments, resolution) and ICC profile, and
// saving as baseline JPEG with EXIF (and its thumbnail), XMP, IPTC and an ICC profile as the
// options keep them. Grey, RGB and CMYK, 8 bits; no transparency. Failures as FileFormatBase says
// (libjpeg's own texts pass unchanged, "Not a JPEG file" becomes "Bad File Format").

#include "formats/framework/FileFormatBase.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileFormatJpeg : public FileFormatBase
{
public:
    const char* GetFormatKey() const override { return "jpg"; }
    const char* GetFilter() const override { return "Joint Photographic Experts Group (*.jpg *.jpeg)"; }
    bool CheckFormat(QIODevice* device) override;
    int GetCapabilities() const override { return Feature::Load | Feature::Save | Feature::Profile | Feature::Exif; }
    int GetMaxImageSide() const override { return 65535; }
    int GetFormatId() const override { return 3; }
    int GetNearestColorModel(int model) const override { return model == 1 || model == 3 ? model : 2; }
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

private:
    // libjpeg's "Not a JPEG file" reads as "Bad File Format".
    void setJpegError(const QString& message);
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
