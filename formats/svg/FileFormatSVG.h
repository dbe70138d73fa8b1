#pragma once
// FileFormatSVG: SVG files read with the reader's own XML grammar into a layered 8-bit RGB
// document with transparency at 96 pixels per inch: groups, shapes and embedded pictures each
// become a layer. The flattened image is the composite of that document. Reading only for now;
// failures as FileFormatBase says; one thread at a time.

#include "formats/framework/FileFormatBase.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileFormatSVG : public FileFormatBase
{
public:
    const char* GetFormatKey() const override { return "svg"; }
    const char* GetFilter() const override { return "Scalable Vector Graphics (*.svg)"; }
    // Whatever the XML stream reader takes for a first token; the root element is the load's test.
    bool CheckFormat(QIODevice* device) override;
    // Load, transparency, layers and non-raster layers.
    int GetCapabilities() const override { return 0xC5; }
    int GetFormatId() const override { return 9; }
    int GetNearestColorModel(int model) const override { return model == 1 ? 1 : 2; }

    bool LoadData(QIODevice* device, DocumentList& list, ProgressData* progress) override;
    bool LoadPlane(QIODevice* device, PixelPlane& plane, ProfilePtr& profile, MetaData::ptr_t& metadata,
                   QImage* preview, ProgressData* progress) override;
    bool LoadMetaInfo(QIODevice*, MetaData::ptr_t&) override { return false; }

    // No writer yet: no options, and Save refuses.
    SaveOptionsPtr CreateSaveOptions(int, int, const ISize&, int, int, const QString&) override;
    SaveOptionsPtr CreateSaveOptionsPage(int, int, const ISize&, int, int, const QString&) override;
    bool Save(const SaveOptionsPtr& options, ProgressData* progress) override;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
