#pragma once
// FileFormatSVG: SVG files read with the reader's own XML grammar into a layered 8-bit RGB
// document with transparency at 96 pixels per inch: groups, shapes and embedded pictures each
// become a layer. The flattened image is the composite of that document. Saving writes the layer
// tree: groups, shapes, text and text on a path as SVG elements, raster layers as embedded PNG
// images. Failures as FileFormatBase says; one thread at a time.

#include "formats/framework/FileFormatBase.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileFormatSVG : public FileFormatBase
{
public:
    const char* GetFormatKey() const override { return "svg"; }
    const char* GetFilter() const override { return "Scalable Vector Graphics (*.svg)"; }
    // An XML document (after an optional prolog) whose root element is svg.
    bool CheckFormat(QIODevice* device) override;
    // Load, save, transparency, layers and non-raster layers.
    int GetCapabilities() const override { return 0xC7; }
    int GetFormatId() const override { return 9; }
    int GetNearestColorModel(int model) const override { return model == 1 ? 1 : 2; }
    int GetNearestSampleType(int type) const override { return type == -2 ? -2 : -1; }
    unsigned GetNearestChannels(unsigned channelSet) const override;

    bool LoadData(QIODevice* device, DocumentList& list, ProgressData* progress) override;
    bool LoadPlane(QIODevice* device, PixelPlane& plane, ProfilePtr& profile, MetaData::ptr_t& metadata,
                   QImage* preview, ProgressData* progress) override;
    bool LoadMetaInfo(QIODevice*, MetaData::ptr_t&) override { return false; }

    // No choices: both make the same options and no page.
    SaveOptionsPtr CreateSaveOptions(int model, int sampleType, const ISize&, int used, int lost,
                                     const QString& settingsGroup) override;
    SaveOptionsPtr CreateSaveOptionsPage(int model, int sampleType, const ISize&, int used, int lost,
                                         const QString& settingsGroup) override;
    // The layer records of the current document, its paths and the names of text paths.
    void SetSaveDocument(const SaveOptionsPtr& options, const DocumentList& list, const PixelPlane& plane) override;
    // The embedded images in the colour model and depth the flattened image is saved in.
    void ConvertForSave(const SaveOptionsPtr& options) override;
    bool Save(const SaveOptionsPtr& options, ProgressData* progress) override;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
