#pragma once
// FileFormatODI: OpenDocument image packages: a ZIP holding "mimetype"
// ("application/vnd.oasis.opendocument.image"), "content.xml" naming the image through
// office:document-content / office:body / office:image / draw:frame / draw:image xlink:href, and
// the image as a PNG entry. Every reading operation hands the image entry to the PNG format;
// saving writes content.xml (deflated), Background.png (stored, written by the PNG format with
// the PNG options and page) and mimetype (deflated), in that order. The package is read from
// and written to the given device. Failures as FileFormatBase says; one thread at a time.

#include "formats/framework/FileFormatBase.h"

#include <QByteArray>

namespace Orvex {
namespace Document {
namespace FileFormat {

class ZipArchive;

class FileFormatODI : public FileFormatBase
{
public:
    const char* GetFormatKey() const override { return "odi"; }
    const char* GetFilter() const override { return "Open Document Image (*.odi)"; }
    bool CheckFormat(QIODevice* device) override;
    int GetCapabilities() const override { return 0x0F; }
    int GetFormatId() const override { return 8; }
    int GetNearestColorModel(int model) const override { return model == 1 ? 1 : 2; }
    int GetNearestSampleType(int type) const override { return type == -2 ? -2 : -1; }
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

    // The image's entry name as content.xml gives it; empty when the package names none.
    static QByteArray ImageEntryName(ZipArchive& archive);
    // The content document that a save writes (431 bytes).
    static QByteArray ContentDocument();

private:
    // Runs `read` on the image entry; false (no text, or "Damaged file!" when `say`) without one.
    bool withImage(QIODevice* device, const char* operation, bool say, const std::function<bool(QIODevice*)>& read);
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
