// FileFormatBase::LoadData: a format's flattened-image reader turned into a one-layer document.
#include "formats/framework/FileFormatBase.h"

#include "algorithms/resampling/QtImageFit.h"
#include "document/compositing/LayerCombiner.h"
#include "document/data/DocumentData.h"
#include "document/layers/RasterLayer.h"
#include "storage/ChannelId.h"

#include <QCoreApplication>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

// Reads the plane first and builds the document only when that succeeds, so a false return leaves
// the list as it was. On success one entry with an empty string beside the document is appended.
bool FileFormatBase::LoadData(QIODevice* device, DocumentList& list, ProgressData* progress)
{
    MetaData::ptr_t metadata(new MetaData());
    PixelPlane::ptr_t plane(new PixelPlane());
    ProfilePtr profile;
    QImage preview;
    if (!LoadPlane(device, *plane, profile, metadata, &preview, progress))
        return false;
    // LoadPlane fills the profile through its own argument, so the plane receives it here; the
    // document gets the same one below.
    plane->setProfile(profile);

    DocumentData::ptr_t document(new DocumentData());
    document->SetChannelSet(plane->channelMask(0x7FFFFFFEu));
    document->SetSampleType(plane->commonType());
    document->SetSize(plane->width(), plane->height());
    document->SetColorInfo(profile);
    document->SetMetaData(metadata);

    Layer::ptr_t layer(new RasterLayer());
    auto* raster = static_cast<RasterLayer*>(layer.get());
    // The alpha channel decides the name: an opaque image becomes "Background", any other "Layer
    // 1".
    const bool opaque = IsOpaqueAlpha(plane->channel(ChannelIds::Alpha));
    raster->SetName(opaque ? QCoreApplication::translate("Document", "Background")
                           : QCoreApplication::translate("Document", "Layer %1").arg(1));
    raster->SetPlane(plane);

    uint32_t channels = document->GetChannelSet();
    // The mask is allocated at the plane's size before the format is asked to fill it.
    // LoadUserMask uses the same device after LoadPlane has read from it, so a format must not
    // rely on the device standing at its start.
    DataChannel::ptr_t mask(new DataChannel(plane->size(), ChannelU8));
    if (LoadUserMask(device, mask.get())) {
        raster->SetMask(mask);
        QImage image;
        // A mask that cannot be drawn still stays on the layer; it just gets no thumbnail.
        if (toQImage(image, *mask, Qt::white, 256))
            raster->SetThumbnail(image, true, QString());
        // Added to the layer's channels only; the document's channel set was fixed above and does
        // not change.
        channels |= Layer::ChannelMaskApplied;
    }
    raster->SetChannels(channels);
    raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));

    // AddLayer hands out the id, so the layer can be selected only after it has been added.
    const uint32_t id = document->AddLayer(layer, 0, 0, 0);
    document->ActiveLayersForEdit().SelectLayer(id);
    // The layer is the whole picture, so the root and the layer share one preview.
    if (!preview.isNull()) {
        document->GetRoot().SetThumbnail(preview, false, QString());
        raster->SetThumbnail(preview, false, QString());
    }
    list.entries.push_back({document, QString()});
    return true;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
