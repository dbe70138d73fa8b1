/*
 * Turns a document's layer tree into the flat list of PSD layer records that the visitor gathers
 * in records. Each visit method builds a PsdWriteRecord, lets FillRecord fill in the settings and
 * channels shared by the layer kinds, then pushes it and, for some kinds, adds data of its own.
 * Record ids come from the running counter nextLayerId, so the order of visits decides them. A
 * group other than the one with id 0 gives two records, one on entering and one on leaving. The
 * visitor's channelMask, channelType, imageRect and selectedIds are read while records are built,
 * so they must be set before the visit starts.
 */
#include "formats/psd/detail/PsdLayerVisitor.h"

#include "document/compositing/LayerCombiner.h"
#include "document/compositing/LayerCombinerFilter.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/LayerTransforms.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/TextLayer.h"
#include "formats/framework/FormatLog.h"
#include "formats/psd/detail/PsdAdjustmentBlocks.h"
#include "formats/psd/detail/PsdEffectsWriter.h"
#include "formats/psd/detail/PsdFileStruct.h"
#include "formats/psd/detail/PsdPathWriter.h"
#include "formats/psd/detail/PsdTypeToolWriter.h"
#include "storage/ChannelId.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

// Bits 1 to 12, matching the loops over ids 1..12 below; bit 0 stays out.
constexpr unsigned ColorChannels = 0x1FFE;

// The document's colour channel ids in file order (ascending), as the tone blocks index them.
std::vector<int> colourIds(unsigned mask)
{
    // A mask of 0x0E has bits 1, 2 and 3 set and gives {1, 2, 3}.
    std::vector<int> ids;
    for (int id = 1; id < 13; ++id)
        if (mask & (1u << id))
            ids.push_back(id);
    return ids;
}

// The part of a channel under rect (channel coordinates) in a new channel of rect's size and
// the given type; what lies outside the channel stays 0.
std::shared_ptr<DataChannel> channelPart(const DataChannel& source, const IRect& rect, int type)
{
    // The copy is made in the source's own type and converted afterwards, only if the types
    // differ.
    auto out = std::make_shared<DataChannel>(rect.size(), source.type());
    // Clipping keeps the copy inside the source, and the target point makes up for what was cut:
    // with rect.left = -5 and a source starting at 0, the pixels land at x = 5.
    const IRect inside = rect.intersected(source.rect());
    if (!inside.isEmpty())
        out->copyRect(source, inside, IPoint(inside.left - rect.left, inside.top - rect.top));
    if (out->type() != type)
        out = std::make_shared<DataChannel>(*out, type);
    return out;
}

// Bits are added to r.flags with |=, so those the caller set beforehand survive.
void applyFlags(PsdWriteRecord& r, const Layer& layer)
{
    const uint32_t f = layer.GetFlags();
    r.locks = layer.GetLocks();
    if (!(f & Layer::FlagVisible))
        r.flags |= 0x02;
    if (r.locks & (Layer::LockPixels | Layer::LockTransparency | Layer::LockAll))
        r.flags |= 0x01;
    r.clipping = (f & Layer::FlagClipped) ? 1 : 0;
    r.blendClipped = (f & Layer::FlagBlendClippedAsGroup) ? 1 : 0;
}

// Without a combiner or a filter the record keeps the values it came with; this is how the "pass"
// key set in LeaveGroup can remain.
void applyBlendOptions(PsdWriteRecord& r, const Layer& layer)
{
    if (const LayerCombiner::ptr_t& c = layer.GetCombiner()) {
        r.blendKey = BlendModeToKey(c->GetMode());
        r.opacity = c->GetOpacity();
        r.fillOpacity = c->GetFillOpacity();
    }
    if (const LayerCombinerFilter::ptr_t& f = layer.GetCombinerFilter()) {
        const LayerCombinerFilter::sRange* ranges[] = {&f->ThisLayer, &f->UnderlyingLayer};
        for (int i = 0; i < 2; ++i) {
            // Four bytes per range: bytes 0..3 for the layer itself, 4..7 for what lies beneath.
            quint8* b = r.blendRanges + 4 * i;
            b[0] = ranges[i]->MinBeg;
            b[1] = ranges[i]->MinEnd;
            b[2] = ranges[i]->MaxBeg;
            b[3] = ranges[i]->MaxEnd;
        }
    }
}

// The user mask at its offset, in the document's channel type.
void applyMask(PsdWriteRecord& r, const Layer& layer, int channelType)
{
    const DataChannel::ptr_t& mask = layer.GetMask();
    if (!mask || mask->width() < 1 || mask->height() < 1)
        return;
    const IPoint at = layer.GetMaskPixelOffset();
    r.hasMask = true;
    r.maskRect.left = at.x;
    r.maskRect.top = at.y;
    r.maskRect.right = at.x + mask->width();
    r.maskRect.bottom = at.y + mask->height();
    r.maskFlags = 0;
    // Both bits are inverted: they are set when the layer's own flag is missing, so a mask with
    // both flags present gives 0 and one with neither gives 0x03.
    if (!(layer.GetFlags() & Layer::FlagMaskState))
        r.maskFlags |= 0x01;
    if (!(layer.GetChannels() & Layer::ChannelMaskApplied))
        r.maskFlags |= 0x02;
    r.channels.push_back({-2, 14, 0, channelPart(*mask, mask->rect(), channelType)});
}

// The layer's vector mask, shared, with its link and enable state.
void applyVectorMask(PsdWriteRecord& r, const Layer& layer)
{
    const DocPath::ptr_t& mask = layer.GetVectorMask();
    if (!mask || !mask->GetData() || !mask->GetData()->paths || mask->GetData()->paths->empty())
        return;
    r.vectorPaths = mask->GetData()->paths;
    r.vectorPlacement = PsdDocPathPlacement(*mask);
    r.vectorMaskFlags = 0;
    // Inverted as for the pixel mask: linked and applied gives 0, neither gives 0x6.
    if (!(layer.GetFlags() & Layer::FlagVectorMaskLinked))
        r.vectorMaskFlags |= 0x2;
    if (!(layer.GetChannels() & Layer::ChannelVectorMaskApplied))
        r.vectorMaskFlags |= 0x4;
}

}  // namespace

// Packs the four characters with the first in the highest byte, so mode 11, "mul ", becomes
// 0x6D756C20. A mode not in the table is written as "norm".
quint32 BlendModeToKey(int mode)
{
    static const std::pair<int, const char*> keys[] = {
        {1, "pass"},  {2, "norm"},  {3, "diss"},  {10, "dark"}, {11, "mul "}, {12, "idiv"}, {13, "lbrn"},
        {14, "dkCl"}, {20, "lite"}, {21, "scrn"}, {22, "div "}, {23, "lddg"}, {24, "lgCl"}, {30, "over"},
        {31, "sLit"}, {32, "hLit"}, {33, "lLit"}, {34, "vLit"}, {35, "pLit"}, {36, "hMix"}, {40, "diff"},
        {41, "smud"}, {42, "fsub"}, {43, "fdiv"}, {51, "hue "}, {52, "sat "}, {53, "colr"}, {54, "lum "}};
    for (const auto& [id, key] : keys)
        if (id == mode)
            return quint32(quint8(key[0])) << 24 | quint32(quint8(key[1])) << 16 | quint32(quint8(key[2])) << 8 |
                   quint8(key[3]);
    return PsdKey("norm");
}

// The caller sets nameSource and flags first. A layer with pixels has its nameSource replaced by
// "layr"; one without keeps the caller's, so a caller that needs its own key must set it again
// afterwards.
void FillRecord(PsdLayerVisitor& v, PsdWriteRecord& r, Layer& layer)
{
    r.id = quint32(v.nextLayerId++);
    r.name = layer.GetName();
    const IPoint offset = layer.GetPixelOffset();
    const IRect bounds = layer.GetBounds();
    // The selection is held in document layer ids, while the record has a new id, so it is
    // translated here.
    if (std::find(v.selectedIds.begin(), v.selectedIds.end(), layer.GetId()) != v.selectedIds.end())
        v.selectedRecordIds.insert(r.id);
    applyFlags(r, layer);
    BuildLayerEffectsDescriptor(r.effects, layer);
    applyMask(r, layer, v.channelType);
    applyVectorMask(r, layer);
    applyBlendOptions(r, layer);

    const PixelPlane& plane = layer.GetPixelPlane();
    const unsigned layerChannels = layer.GetChannels();
    if (plane.width() < 1 || plane.height() < 1) {
        // Channels without data must have an empty rectangle, or readers look for its pixels.
        r.rect = PsdRect();
        r.channels.push_back({-1, 13, 2, nullptr});
        // File ids count only the channels present, without gaps: a mask holding ids 1 and 3 gives
        // 0 and 1. The excluded set uses these file ids, not the document's.
        qint16 psdId = 0;
        for (int id = 1; id <= 12; ++id)
            if (v.channelMask & (1u << id)) {
                if (!(layerChannels & (1u << id)))
                    r.excluded.insert(quint32(psdId));
                r.channels.push_back({psdId++, id, 2, nullptr});
            }
        return;
    }
    // Bounds are relative to the layer's pixels and the offset moves them into the document:
    // 0..100 with offset 20 becomes 20..120. Subtracting the offset again below gives the area to
    // cut from the channels, also when imageRect stands in for empty bounds.
    IRect rect(bounds.left + offset.x, bounds.top + offset.y, bounds.right + offset.x, bounds.bottom + offset.y);
    if (rect.isEmpty())
        rect = v.imageRect;
    r.rect.left = rect.left;
    r.rect.top = rect.top;
    r.rect.right = rect.right;
    r.rect.bottom = rect.bottom;
    r.nameSource = PsdKey("layr");
    const IRect source(rect.left - offset.x, rect.top - offset.y, rect.right - offset.x, rect.bottom - offset.y);
    if (const DataChannel* alpha = plane.channel(ChannelIds::Alpha)) {
        r.channels.push_back({-1, 13, 0, channelPart(*alpha, source, v.channelType)});
    } else {
        // A plane without alpha counts as fully opaque, so a channel at its maximum is written.
        auto opaque = std::make_shared<DataChannel>(rect.size(), v.channelType);
        opaque->fillRectMax(opaque->rect());
        r.channels.push_back({-1, 13, 0, opaque});
    }
    qint16 psdId = 0;
    // Here the channels come from the plane itself, not from v.channelMask as in the branch
    // without pixels.
    const unsigned colors = plane.channelMask(ColorChannels);
    for (int id = 1; id <= 12; ++id)
        if (colors & (1u << id)) {
            if (!(layerChannels & (1u << id)))
                r.excluded.insert(quint32(psdId));
            r.channels.push_back({psdId++, id, 0, channelPart(*plane.channel(ChannelId(id)), source, v.channelType)});
        }
}

PsdLayerVisitor::PsdLayerVisitor() : LayerVisitor(false, false) {}

PsdLayerVisitor::~PsdLayerVisitor() = default;

void PsdLayerVisitor::addEmptyChannels(PsdWriteRecord& r) const
{
    r.channels.push_back({-1, 13, 2, nullptr});
    qint16 psdId = 0;
    for (int id = 1; id <= 12; ++id)
        if (channelMask & (1u << id))
            r.channels.push_back({psdId++, id, 2, nullptr});
}

// PSD lists layers from the bottom up, so the marker that ends a group comes before its members
// and the folder record follows them.
void PsdLayerVisitor::EnterGroup(LayerGroup& group)
{
    if (group.GetId() == 0)
        return;
    PsdWriteRecord r;
    r.id = quint32(nextLayerId++);
    r.name = QStringLiteral("</Layer group>");
    r.nameSource = PsdKey("lset");
    r.sectionType = 3;
    r.flags = 0x18;
    addEmptyChannels(r);
    records.push_back(std::move(r));
}

void PsdLayerVisitor::LeaveGroup(LayerGroup& group)
{
    // Must test the same condition as EnterGroup, or an end marker and its folder would no longer
    // pair up.
    if (group.GetId() == 0)
        return;
    PsdWriteRecord r;
    r.nameSource = PsdKey("lset");
    r.sectionType = (group.GetFlags() & Layer::FlagCollapsed) ? 2 : 1;
    r.flags = 0x18;
    r.blendKey = PsdKey("pass");
    FillRecord(*this, r, group);
    // A group's own pixels are its members': the folder record carries none.
    r.rect = PsdRect();
    r.nameSource = PsdKey("lset");
    // Drops channels that carry data, except the user mask; entries without data stay.
    r.channels.erase(std::remove_if(r.channels.begin(), r.channels.end(),
                                    [](const PsdChannelEntry& e) { return !IsUserMaskEntry(e) && e.data; }),
                     r.channels.end());
    // If nothing but the mask is left, the empty channels are added. A group without pixels
    // already got them from FillRecord and must not get them twice.
    if (r.channels.size() <= (r.hasMask ? 1u : 0u))
        addEmptyChannels(r);
    records.push_back(std::move(r));
}

void PsdLayerVisitor::visitPixels(Layer& layer, quint32 nameSource, quint8 flags)
{
    PsdWriteRecord r;
    r.nameSource = nameSource;
    r.flags = flags;
    FillRecord(*this, r, layer);
    records.push_back(std::move(r));
}

void PsdLayerVisitor::VisitAdjustLayer(AdjustLayer& layer)
{
    visitPixels(layer, PsdKey("cont"), 0x18);
    // visitPixels always pushes one record, so records.back() is this layer's.
    if (const Adjustment::ptr_t& a = layer.GetAdjustment()) {
        PsdWriteRecord& r = records.back();
        std::tie(r.adjustmentKey, r.adjustmentData) = PsdAdjustmentBlockOf(*a, colourIds(channelMask));
        // An unknown adjustment is only logged; its record stays in the list with an empty key.
        if (r.adjustmentKey.isEmpty())
            qCDebug(lcFileFormat) << "Unknown Adjustment Type: " << a->GetAdjustmentType();
    }
}

void PsdLayerVisitor::VisitRasterLayer(RasterLayer& layer)
{
    visitPixels(layer, PsdKey("bgnd"), 0x08);
}

void PsdLayerVisitor::VisitShapesLayer(ShapesLayer& layer)
{
    const ShapesLayer::DataPtr& data = layer.GetData();
    // A shape layer without data leaves no record and uses up no id.
    if (!data)
        return;
    visitPixels(layer, PsdKey("bgnd"), 0x18);
    if (!writeShapes || !data->paths || data->paths->empty())
        return;
    // The outline becomes the vector mask, placed as the shape draws it.
    PsdWriteRecord& r = records.back();
    r.nameSource = PsdKey("shap");
    r.shape = data;
    // Replaces the paths of the layer's own vector mask if FillRecord stored any; placement and
    // flags are therefore overwritten as well.
    r.vectorPaths = data->paths;
    const DRect box = data->paths->GetBounds(false);
    // Moves the top-left corner of the path's box to the origin before the shape's matrix: a box
    // starting at (40, 25) is shifted by (-40, -25).
    r.vectorPlacement = Then(DAffineTransform::translation(-box.left, -box.top), data->GetXForm(false).matrix);
    r.vectorMaskFlags = 0;
}

void PsdLayerVisitor::VisitTextLayer(TextLayer& layer)
{
    visitPixels(layer, PsdKey("bgnd"), 0x08);
    PsdWriteRecord& r = records.back();
    // Text data needs a rectangle with an area, so a text layer without pixels is written as a
    // plain record.
    if (writeText && layer.GetData() && r.rect.left < r.rect.right && r.rect.top < r.rect.bottom)
        BuildTypeToolTree(r, *layer.GetData());
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
