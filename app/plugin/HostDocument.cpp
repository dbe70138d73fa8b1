/*
 * Wraps a pixel plane in a new document and fills in the metadata it lacks.
 * createDocumentWithResolution seeds the resolution and hands over to CreateDocument, which
 * completes the metadata, gives the plane an alpha channel if it has none, takes the document's
 * format from the plane and, for a raster, adds one selected layer. The order matters: the
 * metadata fill skips values already present, and the channel set is read only once the alpha is
 * in place.
 */
#include "app/plugin/HostDocument.h"

#include "app/OrvexApplication.h"
#include "document/compositing/LayerCombiner.h"
#include "document/data/DocumentData.h"
#include "document/layers/RasterLayer.h"
#include "document/metadata/MetaData.h"
#include "foundation/platform/ProcessInfo.h"
#include "foundation/SettingsNumbers.h"

#include <QCoreApplication>
#include <QDateTime>

namespace Orvex {
namespace Plugin {

using namespace DataStorage;

namespace {

constexpr int kResolutionUnitInches = 2;

QVariant userSetting(const char* group, const char* key, const QVariant& fallback)
{
    // Without an application object the fallback is returned, so the metadata can still be filled.
    OrvexApplication* app = OrvexApplication::instance();
    if (!app)
        return fallback;
    return app->settingsGroup(QLatin1String(group)).value(QLatin1String(key), fallback);
}

void setResolution(Document::MetaDataSection& std, const QVariant& resolution)
{
    std.SetValue("XResolution", resolution);
    std.SetValue("YResolution", resolution);
    std.SetValue("ResolutionUnit", kResolutionUnitInches);
}

void fillStandardMetaData(Document::MetaData& metadata, const QDateTime& now)
{
    Document::MetaDataSection::ptr_t& section = metadata.GetSectionForEdit("/STD");
    if (!section)
        return;
    if (!section->HasValue("Copyright")) {
        QString author = userSetting("UserInfo", "Author", QString()).toString();
        if (author.isEmpty())
            author = Platform::userDisplayName();
        section->SetValue("Author", author);
        const QString copyright = userSetting("UserInfo", "Copyright", QString()).toString();
        if (!copyright.isEmpty())
            section->SetValue("Copyright", copyright);
    }
    if (!section->HasValue("CreationDate"))
        section->SetValue("CreationDate", now);
    // YResolution stands for the whole group, because setResolution writes both axes and the unit
    // together.
    if (!section->HasValue("YResolution"))
        setResolution(*section, storedInt(userSetting("Units", "ScreenResolution", 72), 72));
}

}  // namespace

void addOpaqueTransparency(PixelPlane& plane)
{
    // A plane without channels has no sample type that the alpha could take over.
    if (plane.hasChannel(13) || plane.channelCount() == 0)
        return;
    const ChannelType type = plane.commonType();
    plane.addChannel(13, type);
    DataChannel* alpha = plane.channelRW(13);
    const uint8_t u8 = 255;
    const uint16_t u16 = 65535;
    const float f = 1.0f;
    const double d = 1.0;
    // fillRect gets an untyped pointer, so the value must have the type of the channel's own
    // samples; 8-bit alpha needs the byte 255, float alpha 1.0f.
    const void* full = type == ChannelU8    ? static_cast<const void*>(&u8)
                       : type == ChannelU16 ? static_cast<const void*>(&u16)
                       : type == ChannelF32 ? static_cast<const void*>(&f)
                                            : static_cast<const void*>(&d);
    alpha->fillRect(alpha->rect(), full);
}

Document::Layer::ptr_t CreateDocument(LoadedDocuments& list, int layerKind, PixelPlane::ptr_t plane,
                                      const QImage& thumbnail, Document::MetaData::ptr_t metadata)
{
    const QDateTime now = QDateTime::currentDateTime();
    Document::DocumentData::ptr_t document(new Document::DocumentData());
    list = LoadedDocuments();
    list.entries.push_back({document, QString()});
    list.current = -1;
    list.asSmartObject = false;
    if (!metadata)
        metadata = Document::MetaData::ptr_t(new Document::MetaData());
    fillStandardMetaData(*metadata, now);
    document->SetMetaData(metadata);

    PixelPlane* own = Document::DetachPixelPlane(plane);
    addOpaqueTransparency(*own);
    // The mask 0x3FFFE covers channels 1 to 17, so the alpha just added as 13 counts and channel 0
    // does not.
    document->SetChannelSet(own->channelMask(0x3FFFEu));
    document->SetSampleType(own->commonType());
    document->SetColorInfo(own->profile());
    document->SetSize(own->width(), own->height());

    // For other kinds the caller gets null, yet the list already holds the document with its size,
    // format and metadata, only without a layer.
    if (layerKind != 1)
        return Document::Layer::ptr_t();
    Document::Layer::ptr_t layer(new Document::RasterLayer());
    auto* raster = static_cast<Document::RasterLayer*>(layer.get());
    raster->SetName(QCoreApplication::translate("Document", "Layer %1").arg(1));
    raster->SetPlane(plane);
    const uint32_t id = document->AddLayer(layer, 0, 0, 0);
    document->ActiveLayersForEdit().SelectLayer(id);
    raster->SetChannels(document->GetChannelSet());
    raster->SetCombiner(Document::LayerCombiner::ptr_t(new Document::LayerCombiner()));
    if (!thumbnail.isNull()) {
        document->GetRoot().SetThumbnail(thumbnail, false, QString());
        raster->SetThumbnail(thumbnail, false, QString());
    }
    return layer;
}

Document::Layer::ptr_t createDocumentWithResolution(LoadedDocuments& list, int layerKind, PixelPlane::ptr_t plane,
                                                    const QImage& thumbnail, int resolution)
{
    Document::MetaData::ptr_t metadata(new Document::MetaData());
    // The standard fill finds this YResolution and leaves it. With zero or a negative value
    // nothing is stored, and the user's screen resolution applies, 72 by default.
    if (resolution > 0)
        if (Document::MetaDataSection::ptr_t& section = metadata->GetSectionForEdit("/STD"))
            setResolution(*section, resolution);
    return CreateDocument(list, layerKind, plane, thumbnail, metadata);
}

}  // namespace Plugin
}  // namespace Orvex
