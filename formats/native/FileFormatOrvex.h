#pragma once
// FileFormatOrvex: the system's own layered document format (".orvex"): every document of a file
// with its layer tree (groups, raster layers, masks), metadata, profile and selections, the
// flattened image, a preview and file-wide metadata; see OrvexFileStruct.h for the container,
// OrvexTiles.h for pixels and OrvexDocument.h for documents and layers. The manager creates it
// when its native switch is on. Stored: groups, raster, text, shapes, text-on-path, adjustment and
// smart-object layers, masks, vector masks, effects and adjustments (through their registered
// payloads, OrvexPayloads.h), document paths, selections and guides (metadata). An adjustment
// without a registered payload or a stored code is not written (a save reports it lost). Failures
// as FileFormatBase says; one thread at a time.

#include "formats/framework/FileFormatBase.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileFormatOrvex : public FileFormatBase
{
public:
    const char* GetFormatKey() const override { return "orvex"; }
    const char* GetFilter() const override { return "ORVEX Document (*.orvex)"; }
    bool CheckFormat(QIODevice* device) override;
    int GetCapabilities() const override { return Feature::All; }
    // The base's features; adjustment layers whose adjustment cannot be stored count as lost so
    // that the save dialog warns instead of dropping them without a word.
    void GetDocumentFeatures(const DocumentList& list, const PixelPlane& plane, int* used, int* lost) override;
    int GetFormatId() const override { return 0; }

    bool LoadData(QIODevice* device, DocumentList& list, ProgressData* progress) override;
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
    void SetSaveImage(const SaveOptionsPtr& options, const PixelPlane& plane, const ProfilePtr& profile,
                      const MetaData::ptr_t& metadata) override;
    void SetSaveDocument(const SaveOptionsPtr& options, const DocumentList& list, const PixelPlane& plane) override;
    // The native format stores planes as they are.
    void ConvertForSave(const SaveOptionsPtr&) override {}
    bool Save(const SaveOptionsPtr& options, ProgressData* progress) override;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
