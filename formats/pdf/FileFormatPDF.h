#pragma once
// FileFormatPDF: saves an image as a one-page PDF (PDF::Writer) whose page measures the image
// at its resolution ("/STD" XResolution, else the screen resolution); grey, RGB or CMYK with 8 or
// 16 bits, without transparency. Recognises PDF files but does not load them. Failures as
// FileFormatBase says; one thread at a time.

#include "formats/framework/FileFormatBase.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileFormatPDF : public FileFormatBase
{
public:
    const char* GetFormatKey() const override { return "pdf"; }
    const char* GetFilter() const override { return "Portable Document Format (*.pdf)"; }
    bool CheckFormat(QIODevice* device) override;
    int GetCapabilities() const override { return 0x02; }
    int GetFormatId() const override { return 10; }
    int GetNearestColorModel(int model) const override { return model == 1 || model == 3 ? model : 2; }
    int GetNearestSampleType(int type) const override { return type == -2 ? -2 : -1; }
    unsigned GetNearestChannels(unsigned channelSet) const override;

    bool LoadPlane(QIODevice* device, PixelPlane& plane, ProfilePtr& profile, MetaData::ptr_t& metadata,
                   QImage* preview, ProgressData* progress) override;
    bool LoadMetaInfo(QIODevice*, MetaData::ptr_t&) override { return false; }
    bool LoadThumbnail(QIODevice*, QImage*, int, ProgressData*) override { return false; }

    SaveOptionsPtr CreateSaveOptions(int model, int sampleType, const ISize& size, int used, int lost,
                                     const QString& settingsGroup) override;
    SaveOptionsPtr CreateSaveOptionsPage(int model, int sampleType, const ISize& size, int used, int lost,
                                         const QString& settingsGroup) override;
    bool Save(const SaveOptionsPtr& options, ProgressData* progress) override;

    // Pixels per inch of a save: "/STD" XResolution (per centimetre times 2.54) when it and
    // ResolutionUnit are there, else the screen resolution.
    static double PageResolution(const MetaData::ptr_t& metadata);
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
