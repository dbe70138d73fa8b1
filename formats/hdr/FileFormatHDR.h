#pragma once
// FileFormatHDR: Radiance pictures (RGBE) through HdrFileStruct: recognised by the magic line,
// image information, the header's entries as metadata ("IFD0", "STD"), the picture as float RGB
// with opaque transparency, tone-corrected into 0..1 from its own statistics, with a preview and
// thumbnails; a profile from the header's primaries when they are not the usual ones; saving as
// run-length coded RGBE. Failures as FileFormatBase says; one thread at a time.

#include "formats/framework/FileFormatBase.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

class HdrFileStruct;

class FileFormatHDR : public FileFormatBase
{
public:
    const char* GetFormatKey() const override { return "hdr"; }
    const char* GetFilter() const override { return "High Dynamic Range Image File (*.hdr)"; }
    bool CheckFormat(QIODevice* device) override;
    int GetCapabilities() const override { return 0x03; }
    int GetMaxImageSide() const override { return 32767; }
    int GetFormatId() const override { return 6; }
    // Lab is converted to RGB for saving: the writer stores red, green and blue only.
    int GetNearestColorModel(int) const override { return 2; }
    int GetNearestSampleType(int) const override { return -3; }
    unsigned GetNearestChannels(unsigned) const override { return 0x201Cu; }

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

    // The profile the header's primaries and white point describe; null for the usual ones.
    static ProfilePtr ProfileOf(const HdrFileStruct& hdr);
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
