// PsdFileStruct::BuildTextLayer: a type tool record as an editable text layer.
#include "formats/psd/detail/PsdFileStruct.h"

#include "document/data/DocumentData.h"
#include "document/layers/TextLayer.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/FormatLog.h"
#include "formats/psd/detail/PsdEffectsReader.h"
#include "formats/psd/detail/PsdTextLayerReader.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

// True when an editable text layer went in. A partly reproduced text goes in hidden, with a
// warning sign in its name, and false lets the caller add the record's pixels beside it.
bool PsdFileStruct::BuildTextLayer(DocumentData& document, PsdLayerRecord& r, uint32_t parentId)
{
    const auto block = r.blocks.find(PsdKey("TySh"));
    if (block == r.blocks.end())
        return false;
    PsdTextResult text;
    try {
        text = ReadPsdText(ReadTypeToolBlock(block->second), r.rect.left, r.rect.top, xResolution, yResolution);
    } catch (const FileFormatError&) {
        // A damaged type block still has its pixels.
        qCWarning(lcFileFormat) << "Text not found";
        return false;
    }
    if (!text.data)
        return false;
    TextLayer::sDataHolder& data = *text.data;
    Layer::ptr_t layer(new TextLayer());
    auto* textLayer = static_cast<TextLayer*>(layer.get());
    textLayer->SetName(text.marked ? QStringLiteral("\u26A0 ") + r.name : r.name);
    textLayer->SetFlags(PsdLayerFlags(r));
    textLayer->SetLocks(0);
    textLayer->SetChannels(layerChannels(document, r, *textLayer));
    applyBlendOptions(r, *textLayer, true);
    ApplyLayerEffects(r, *textLayer, {globalAngle, globalAltitude, colorMode});
    if (data.IsWarped()) {
        data.UpdateWarpBounds();
        const DPoint origin = data.GetWarpedOrigin();
        textLayer->SetPosition(origin.x, origin.y);
    } else {
        textLayer->SetPosition(data.positionX, data.positionY);
    }
    data.plane = PixelPlane::ptr_t(new PixelPlane(document.GetChannelSet() & DocumentData::DocumentChannelMask,
                                                  ChannelType(document.GetSampleType()), ISize(0, 0),
                                                  document.GetColorInfo()));
    data.RenderText({}, QAbstractTextDocumentLayout::PaintContext(), nullptr);
    textLayer->SetDataHolder(text.data);
    if (text.marked)
        textLayer->SetVisible(false);
    if (document.AddLayer(layer, parentId, 0, 1) == 0)
        ThrowFileFormatError("Damaged file!");
    return !text.marked;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
