// PsdFileStruct::BuildShapesLayer: fill layers ("cont") and shape layers ("shap" with a vector
// mask) as shapes layers with the record's fill and stroke, the vector mask becoming the outline.
#include "formats/psd/detail/PsdFileStruct.h"

#include "document/data/DocumentData.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/XFormParams.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/FormatLog.h"
#include "formats/framework/LargestDocument.h"
#include "formats/psd/detail/PsdEffectsReader.h"
#include "formats/psd/detail/PsdFillReader.h"
#include "formats/psd/detail/PsdPathReader.h"
#include "formats/psd/detail/PsdStrokeReader.h"

#include <cmath>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

// The record's vector mask paths in document pixels; none without a vector mask.
VPaths::ptr_t vectorMaskPaths(const PsdLayerRecord& r, quint32 width, quint32 height)
{
    for (const quint32 key : {PsdKey("vmsk"), PsdKey("vsms")}) {
        const auto block = r.blocks.find(key);
        if (block == r.blocks.end())
            continue;
        quint32 flags = 0;
        const DocPath::ptr_t mask = ReadVectorMask(block->second, width, height, flags);
        if (!mask || !mask->GetData() || !mask->GetData()->paths)
            return VPaths::ptr_t();
        VPaths::ptr_t paths(new VPaths(*mask->GetData()->paths));
        VPaths::Detach(paths)->Translate(DPoint(mask->GetData()->originX, mask->GetData()->originY));
        return paths;
    }
    return VPaths::ptr_t();
}

// A fill layer covers the whole document.
VPaths::ptr_t documentRect(quint32 width, quint32 height)
{
    VPaths::ptr_t paths(new VPaths());
    VPath::ptr_t rect(new VPath());
    rect->SetRect(DRect(0, 0, double(width), double(height)));
    VPaths::Detach(paths)->push_back(rect);
    return paths;
}

}  // namespace

bool PsdFileStruct::BuildShapesLayer(DocumentData& document, PsdLayerRecord& r, uint32_t parentId)
{
    const bool content = r.nameSource == PsdKey("cont");
    // A record without pixels of its own whose vector mask is its outline is a shape, whatever
    // its name source says.
    const bool empty = r.rect.Width() <= 0 || r.rect.Height() <= 0;
    if (!content && r.nameSource != PsdKey("shap") && !empty)
        return false;
    ShapesLayer::DataPtr data(new ShapesLayer::sDataHolder());
    bool painted = false;
    if (!ReadPsdRecordFill(r, data->fill, &painted))
        return false;
    data->paths = vectorMaskPaths(r, width, height);
    if (!data->paths) {
        // A shape whose outline was taken away paints the whole document, as a fill layer does;
        // one with pixels of its own keeps them, and a damaged fill naming no colour must not
        // cover the picture in the default black.
        if (!content && !(empty && painted && r.nameSource == PsdKey("shap")))
            return false;
        data->paths = documentRect(width, height);
    }
    ApplyShapeSwitches(ReadPsdRecordStroke(r, data->stroke), data->fill, data->stroke);
    Layer::ptr_t layer(new ShapesLayer());
    auto* shapes = static_cast<ShapesLayer*>(layer.get());
    shapes->SetName(r.name);
    shapes->SetFlags(PsdLayerFlags(r));
    // The vector mask has become the outline: only the user mask and the restrictions stay.
    PsdLayerRecord withoutVectorMask = r;
    withoutVectorMask.blocks.erase(PsdKey("vmsk"));
    withoutVectorMask.blocks.erase(PsdKey("vsms"));
    shapes->SetChannels(layerChannels(document, withoutVectorMask, *shapes));
    applyBlendOptions(r, *shapes, true);
    ApplyLayerEffects(r, *shapes, {globalAngle, globalAltitude, colorMode});
    data->plane = PixelPlane(document.GetChannelSet() & DocumentData::DocumentChannelMask,
                             ChannelType(document.GetSampleType()), ISize(0, 0), document.GetColorInfo());
    XFormUtils::XFormParams placement;
    placement.Reset();
    data->UpdatePlacement(*shapes, placement);
    // A vector mask far beyond the document (its coordinates reach 128 document sides) must not
    // ask for a giant plane: the layer keeps its outline unrendered.
    const double a = data->StrokeOutset();
    const XFormUtils::XFormParams placed = data->GetXForm(false);
    const DRect box = placed.MapRect(DRect(0, 0, placed.sizeX, placed.sizeY));
    if (LargestDocument::AdmitsVectorBox(box.left - a, box.top - a, box.width() + 2 * a, box.height() + 2 * a,
                                         document.GetSize().width, document.GetSize().height)) {
        BufferMgr buffers;
        data->Render(document.GetSize(), &buffers, nullptr);
    } else {
        qCWarning(lcFileFormat) << "shapes layer left unrendered: its outline is out of bounds";
    }
    shapes->SetDataHolder(data);
    const uint32_t id = document.AddLayer(layer, parentId, 0, 1);
    if (id == 0)
        ThrowFileFormatError("Damaged file!");
    return true;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
