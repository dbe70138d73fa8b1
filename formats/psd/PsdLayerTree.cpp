// PsdFileStruct::BuildLayerTree: the flat record list (bottom first, groups bracketed by a
// divider below and a folder record above their members) as the document's layer tree.
#include "formats/psd/detail/PsdFileStruct.h"

#include "algorithms/resampling/QtImageFit.h"
#include "document/compositing/LayerCombiner.h"
#include "document/data/DocumentData.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/LargestDocument.h"
#include "formats/psd/detail/PsdAdjustmentReader.h"
#include "formats/psd/detail/PsdEffectsReader.h"
#include "formats/psd/detail/PsdPathReader.h"
#include "storage/ChannelId.h"

#include <algorithm>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

// A blend range that passes every level: black 0 to 0, white 255 to 255.
bool IsDefaultBlendRange(const quint8* range)
{
    return range[0] == 0 && range[1] == 0 && range[2] == 255 && range[3] == 255;
}

// Nesting deeper than any editor makes is a damaged or hostile file (and would exhaust the stack).
constexpr int MaxGroupDepth = 256;

uint32_t flagsOf(const PsdLayerRecord& r)
{
    uint32_t flags = Layer::DefaultFlags & ~(Layer::FlagVisible | Layer::FlagClipped | Layer::FlagBlendClippedAsGroup);
    if (r.Visible())
        flags |= Layer::FlagVisible;
    if (r.clipping)
        flags |= Layer::FlagClipped;
    if (r.blendClipped)
        flags |= Layer::FlagBlendClippedAsGroup;
    // Mask flags bit 0: the mask keeps its own place when the layer moves (not linked); the writer
    // sets it again from the cleared state, so a save keeps the unlinked mask.
    if (r.hasMask && (r.maskFlags & 0x01))
        flags &= ~Layer::FlagMaskState;
    return flags;
}

uint32_t insert(DocumentData& document, Layer::ptr_t& layer, uint32_t parentId)
{
    const uint32_t id = document.AddLayer(layer, parentId, 0, 1);
    if (id == 0)
        ThrowFileFormatError("Damaged file!");
    return id;
}

// The layer's own user mask: the stored one, unless that was drawn from the vector mask (mask
// flags 0x08, with its density and feather); then the real user mask in its own rectangle, or none.
struct UserMask
{
    const PsdChannelEntry* entry = nullptr;
    PsdRect rect;
    quint8 defaultColor = 0, flags = 0;
};

UserMask userMaskOf(const PsdLayerRecord& r)
{
    const bool drawn = r.maskFlags & 0x08;
    UserMask m;
    for (const PsdChannelEntry& e : r.channels)
        if (IsUserMaskEntry(e) && e.psdId == (drawn ? -3 : -2)) {
            m.entry = &e;
            break;
        }
    const bool real = drawn && r.hasRealMask;
    m.rect = real ? r.realMaskRect : r.maskRect;
    m.defaultColor = real ? r.realMaskDefaultColor : r.maskDefaultColor;
    m.flags = real ? r.realMaskFlags : r.maskFlags;
    return m;
}

// The user mask as the layer's 8-bit mask. Outside its rectangle the mask has the record's
// default colour, so a default other than black extends the channel over the layer's bounds, or
// over the document for a layer whose record has none (a group, a shape drawn from its outline).
void ApplyLayerMask(Layer& layer, const UserMask& m, const PsdLayerRecord& r, const PsdRect& document)
{
    if (!m.entry || !m.entry->data)
        return;
    const DataChannel& data = *m.entry->data;
    DataChannel::ptr_t mask(data.type() == ChannelU8 ? new DataChannel(data) : new DataChannel(data, ChannelU8));
    const PsdRect& bounds = r.rect.Width() > 0 && r.rect.Height() > 0 ? r.rect : document;
    PsdRect united = m.rect;
    united.left = std::min(united.left, bounds.left);
    united.top = std::min(united.top, bounds.top);
    united.right = std::max(united.right, bounds.right);
    united.bottom = std::max(united.bottom, bounds.bottom);
    // A hostile mask rectangle far from the layer gets no extension rather than a giant channel.
    if (m.defaultColor != 0 && bounds.Width() > 0 && bounds.Height() > 0
        && LargestDocument::Admits(united.Width(), united.Height())) {
        const ISize size(int(united.Width()), int(united.Height()));
        DataChannel::ptr_t wide(new DataChannel(size, ChannelU8));
        wide->fillRect(IRect(0, 0, size.width, size.height), &m.defaultColor);
        wide->copyRect(*mask, IRect(0, 0, mask->width(), mask->height()),
                       IPoint(m.rect.left - united.left, m.rect.top - united.top));
        mask = wide;
    } else {
        united = m.rect;
    }
    layer.SetMask(mask);
    layer.SetMaskOffset(united.left, united.top);
    QImage image;
    if (toQImage(image, *mask, Qt::white, 256))
        layer.SetThumbnail(image, true, QString());
}

}  // namespace

uint32_t PsdLayerFlags(const PsdLayerRecord& r)
{
    return flagsOf(r);
}

int BlendKeyToMode(quint32 k)
{
    static const std::pair<quint32, int> modes[] = {
        {PsdKey("pass"), 1},  {PsdKey("norm"), 2},  {PsdKey("diss"), 3},  {PsdKey("dark"), 10}, {PsdKey("mul "), 11},
        {PsdKey("idiv"), 12}, {PsdKey("lbrn"), 13}, {PsdKey("dkCl"), 14}, {PsdKey("lite"), 20}, {PsdKey("scrn"), 21},
        {PsdKey("div "), 22}, {PsdKey("lddg"), 23}, {PsdKey("lgCl"), 24}, {PsdKey("over"), 30}, {PsdKey("sLit"), 31},
        {PsdKey("hLit"), 32}, {PsdKey("lLit"), 33}, {PsdKey("vLit"), 34}, {PsdKey("pLit"), 35}, {PsdKey("hMix"), 36},
        {PsdKey("diff"), 40}, {PsdKey("smud"), 41}, {PsdKey("fsub"), 42}, {PsdKey("fdiv"), 43}, {PsdKey("hue "), 51},
        {PsdKey("sat "), 52}, {PsdKey("colr"), 53}, {PsdKey("lum "), 54}};
    for (const auto& [k2, id] : modes)
        if (k2 == k)
            return id;
    return 2;
}

void PsdFileStruct::BuildLayerTree(DocumentData& document, std::vector<PsdLayerRecord>::iterator& it,
                                   std::vector<uint32_t>& selected, uint32_t groupId)
{
    buildLayerTree(document, it, selected, groupId, 0);
}

void PsdFileStruct::buildLayerTree(DocumentData& document, std::vector<PsdLayerRecord>::iterator& it,
                                   std::vector<uint32_t>& selected, uint32_t groupId, int depth)
{
    if (depth > MaxGroupDepth)
        ThrowFileFormatError("Damaged file!");
    while (it != layers.end()) {
        PsdLayerRecord& r = *it;
        if (r.sectionType == 3) {
            uint32_t subId = 0;
            {
                // Our reference goes before the members are added, so the tree keeps one object.
                Layer::ptr_t sub(new LayerGroup());
                sub->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
                subId = insert(document, sub, groupId);
            }
            ++it;
            buildLayerTree(document, it, selected, subId, depth + 1);
        } else if (r.sectionType != 0) {
            if (groupId == 0)
                ThrowFileFormatError("Damaged file!");
            ++it;
            ApplyGroupRecord(document, r, groupId);
            if (isSelected(r))
                selected.push_back(groupId);
            return;
        } else {
            if (!BuildAdjustLayer(document, r, groupId) && !(loadTextLayers && BuildTextLayer(document, r, groupId))
                && !BuildShapesLayer(document, r, groupId))
                BuildRasterLayer(document, r, groupId);
            // Every builder puts its layer in front of its siblings.
            const LayerGroup* parent = document.FindLayerGroup(groupId);
            if (isSelected(r) && parent && parent->childCount() > 0)
                selected.push_back(parent->children().front()->GetId());
            ++it;
        }
    }
}

// Listed by "lyid" id when the file lists selected layers, else the target by its index in the file.
bool PsdFileStruct::isSelected(const PsdLayerRecord& r) const
{
    if (!selectedLayerIds.empty())
        return selectedLayerIds.count(r.id) != 0;
    return r.index != PsdLayerRecord::NoIndex && qint64(qint16(targetLayer)) == qint64(r.index);
}

void PsdFileStruct::ApplyGroupRecord(DocumentData& document, PsdLayerRecord& r, uint32_t groupId)
{
    Layer::ptr_t& slot = document.FindLayer(groupId);
    if (!slot)
        ThrowFileFormatError("Damaged file!");
    Layer& group = *Layer::ptr_t::Detach(slot);
    uint32_t flags = flagsOf(r);
    if (r.sectionType == 2)
        flags |= Layer::FlagCollapsed;
    group.SetFlags(flags);
    group.SetName(r.name);
    group.SetChannels(layerChannels(document, r, group));
    applyBlendOptions(r, group, false);
    ApplyLayerEffects(r, group, {globalAngle, globalAltitude, colorMode});
}

uint32_t PsdFileStruct::layerChannels(const DocumentData& document, const PsdLayerRecord& r, Layer& layer) const
{
    uint32_t channels = document.GetChannelSet() & ~Layer::ChannelMaskApplied;
    const UserMask mask = userMaskOf(r);
    if (mask.entry) {
        PsdRect whole;
        whole.right = qint32(std::min<qint64>(width, LargestDocument::Side));
        whole.bottom = qint32(std::min<qint64>(height, LargestDocument::Side));
        ApplyLayerMask(layer, mask, r, whole);
        if (mask.entry->data && !(mask.flags & 0x02))
            channels |= Layer::ChannelMaskApplied;
    }
    // Colour channels the record leaves out of blending.
    for (const PsdChannelEntry& e : r.channels)
        if (e.systemId > 0 && e.systemId < 32 && e.systemId != 14 && r.excluded.count(quint32(qint32(e.psdId))))
            channels &= ~(1u << e.systemId);
    for (const quint32 key : {PsdKey("vmsk"), PsdKey("vsms")}) {
        const auto block = r.blocks.find(key);
        if (block == r.blocks.end())
            continue;
        quint32 flags = 0;
        const DocPath::ptr_t mask = ReadVectorMask(block->second, width, height, flags);
        if (!mask)
            break;
        layer.SetVectorMask(mask);
        if (!(flags & 0x04))
            channels |= Layer::ChannelVectorMaskApplied;
        if (!(flags & 0x02))
            layer.SetFlags(layer.GetFlags() | Layer::FlagVectorMaskLinked);
        break;
    }
    return channels;
}

void PsdFileStruct::applyBlendOptions(const PsdLayerRecord& r, Layer& layer, bool blendIf) const
{
    LayerCombiner::ptr_t combiner(new LayerCombiner());
    combiner->SetMode(BlendKeyToMode(r.blendKey));
    combiner->SetOpacity(r.opacity);
    combiner->SetFillOpacity(r.fillOpacity);
    layer.SetCombiner(combiner);
    layer.SetLocks(r.locks);
    if (blendIf && !(IsDefaultBlendRange(r.blendRanges) && IsDefaultBlendRange(r.blendRanges + 4))) {
        LayerCombinerFilter::ptr_t filter(new LayerCombinerFilter());
        const quint8* b = r.blendRanges;
        filter->SetThisLayerRange(b[0], b[1], b[2], b[3]);
        filter->SetUnderlyingLayerRange(b[4], b[5], b[6], b[7]);
        layer.SetCombinerFilter(filter);
    }
}

// A record with an adjustment block as an adjustment layer; adjustment layers get no effects.
bool PsdFileStruct::BuildAdjustLayer(DocumentData& document, PsdLayerRecord& r, uint32_t parentId)
{
    const Adjustment::ptr_t adjustment = ReadPsdAdjustment(r, colorChannelIds());
    if (!adjustment)
        return false;
    Layer::ptr_t layer(new AdjustLayer());
    auto* adjust = static_cast<AdjustLayer*>(layer.get());
    adjust->SetName(r.name);
    adjust->SetAdjustment(adjustment);
    adjust->SetFlags(flagsOf(r) | Layer::FlagMaskBoundsRescan | Layer::FlagMaskToValidate);
    adjust->SetPixelOffset(r.rect.left, r.rect.top);
    adjust->SetChannels(layerChannels(document, r, *adjust));
    applyBlendOptions(r, *adjust, true);
    insert(document, layer, parentId);
    return true;
}

// The record's channels copied whole into a plane of the document's channel set; a record
// without transparency (a background) stays opaque.
void PsdFileStruct::BuildRasterLayer(DocumentData& document, PsdLayerRecord& r, uint32_t parentId)
{
    const ISize size(int(std::max<qint64>(0, r.rect.Width())), int(std::max<qint64>(0, r.rect.Height())));
    PixelPlane::ptr_t plane(new PixelPlane(ChannelSetOf(colorKind), ChannelType(channelType), size));
    Layer::ptr_t layer(new RasterLayer());
    auto* raster = static_cast<RasterLayer*>(layer.get());
    raster->SetFlags(flagsOf(r));
    raster->SetName(r.name);
    if (size.width > 0 && size.height > 0) {
        const quint8 u8 = 0xFF;
        const quint16 u16 = 0xFFFF;
        const float f32 = 1.0f;
        const void* opaque = channelType == ChannelU16 ? static_cast<const void*>(&u16)
                             : channelType == ChannelF32 ? static_cast<const void*>(&f32)
                                                         : static_cast<const void*>(&u8);
        plane->channelForOverwrite(ChannelIds::Alpha)->fillRect(IRect(0, 0, size.width, size.height), opaque);
        for (const PsdChannelEntry& e : r.channels) {
            if (IsUserMaskEntry(e) || !e.data || !plane->hasChannel(ChannelId(e.systemId)))
                continue;
            if (e.data->width() != size.width || e.data->height() != size.height)
                continue;
            plane->channelForOverwrite(ChannelId(e.systemId))
                ->copyRect(*e.data, IRect(0, 0, size.width, size.height), IPoint(0, 0));
        }
    }
    plane->setProfile(document.GetColorInfo());
    raster->SetPlane(plane);
    raster->SetPixelOffset(r.rect.left, r.rect.top);
    raster->SetChannels(layerChannels(document, r, *raster));
    applyBlendOptions(r, *raster, true);
    ApplyLayerEffects(r, *raster, {globalAngle, globalAltitude, colorMode});
    QImage image;
    if (toQImage(image, *plane, 256))
        raster->SetThumbnail(image, false, QString());
    insert(document, layer, parentId);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
