// Reading the documents of a native file: document block, metadata, profile, selections and the
// layer tree.
#include "formats/native/OrvexDocument.h"

#include "algorithms/resampling/QtImageFit.h"
#include "cmm/engine/Profile.h"
#include "document/compositing/LayerCombiner.h"
#include "document/layers/LayerEffect.h"
#include "document/layers/RasterLayer.h"
#include "document/metadata/MetaInfoTree.h"
#include "formats/framework/FileFormatError.h"
#include "formats/native/OrvexZipCodec.h"

#include <QColor>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

constexpr int MaxDepth = 64;
// An ICC profile larger than this is not taken from a file.
constexpr quint32 MaxProfileBytes = 64u << 20;

void rewind(BlockFileStruct& view)
{
    if (!view.SetPos(0))
        ThrowFileFormatError("Read beyond of file!");
}

struct LayerHeader
{
    quint32 id = 0;
    QString name;
    quint32 flags = 0, locks = 0;
    qint32 x = 0, y = 0, width = 0, height = 0;
    quint32 channels = 0, blendMode = 2;
    float opacity = 1;
    quint8 blendIf[8] = {};
    bool selected = false;
};

LayerHeader readHeader(BlockFileStruct& v)
{
    LayerHeader h;
    h.id = v.ReadU32();
    h.name = ReadWideString(v);
    h.flags = v.ReadU32();
    h.locks = v.ReadU32();
    h.x = qint32(v.ReadU32());
    h.y = qint32(v.ReadU32());
    h.width = qint32(v.ReadU32());
    h.height = qint32(v.ReadU32());
    h.channels = v.ReadU32() & 0x7FFFFFFFu;
    h.blendMode = v.ReadU32();
    h.opacity = v.ReadFloat();
    for (quint8& b : h.blendIf)
        b = v.ReadU8();
    h.selected = v.ReadU8() != 0;
    return h;
}

void applyHeader(Layer& layer, const LayerHeader& h)
{
    layer.SetId(h.id);
    layer.SetName(h.name);
    layer.SetFlags(h.flags);
    layer.SetLocks(h.locks);
    layer.SetPixelOffset(h.x, h.y);
    layer.SetChannels(h.channels);
    LayerCombiner::ptr_t combiner(new LayerCombiner());
    combiner->SetMode(int(h.blendMode));
    combiner->SetOpacity(std::isfinite(h.opacity) ? std::min(1.0f, std::max(0.0f, h.opacity)) : 1.0f);
    layer.SetCombiner(combiner);
    static const quint8 plain[8] = {0, 0, 255, 255, 0, 0, 255, 255};
    if (memcmp(h.blendIf, plain, 8) != 0) {
        LayerCombinerFilter::ptr_t filter(new LayerCombinerFilter());
        filter->ThisLayer = {h.blendIf[0], h.blendIf[1], h.blendIf[2], h.blendIf[3]};
        filter->UnderlyingLayer = {h.blendIf[4], h.blendIf[5], h.blendIf[6], h.blendIf[7]};
        layer.SetCombinerFilter(filter);
    }
}

void readLayerMask(BlockFileStruct& view, Layer& layer, TileStore& tiles, const BlockDirectory& dir, qint64 base)
{
    const BlockDirectoryEntry* e = FindEntry(dir, OrvexTag::Mask);
    const bool current = e != nullptr;
    if (!e)
        e = FindEntry(dir, OrvexTag::MaskV1);
    if (!e)
        return;
    std::unique_ptr<BlockFileStruct> sub = view.Open(*e, base);
    DataChannel::ptr_t mask = ReadChannelBlock(*sub, current, tiles, nullptr);
    layer.SetMask(mask);
    QImage image;
    if (toQImage(image, *mask, Qt::white, 256))
        layer.SetThumbnail(image, true, QString());
}

struct TreeReader
{
    TileStore& tiles;
    DocumentData& document;
    std::vector<uint32_t>& selected;

    void add(Layer::ptr_t& layer, uint32_t parentId, bool isSelected)
    {
        // Ids are kept; one that is already taken would make the tree ambiguous.
        if (layer->GetId() != 0 && document.FindLayer(layer->GetId()))
            ThrowFileFormatError("Damaged file!");
        const uint32_t id = document.AddLayer(layer, parentId, 0, 1);
        if (id == 0)
            ThrowFileFormatError("Damaged file!");
        if (isSelected)
            selected.push_back(id);
    }

    void readGroup(BlockFileStruct& view, uint32_t parentId, int depth, ProgressData* progress)
    {
        if (depth > MaxDepth)
            ThrowFileFormatError("Damaged file!");
        const BlockDirectory dir = ReadBlockDirectory(view);
        rewind(view);
        const LayerHeader h = readHeader(view);
        const qint64 base = view.GetPos();
        uint32_t groupId = 0;
        if (depth > 0) {
            if (h.id == 0)
                ThrowFileFormatError("Damaged file!");
            Layer::ptr_t group(new LayerGroup());
            applyHeader(*group, h);
            readLayerMask(view, *group, tiles, dir, base);
            add(group, parentId, h.selected);
            groupId = group->GetId();
        }
        ProgressRangeGuard guard;
        BeginProgressRange(guard, progress, int(dir.size()));
        for (const BlockDirectoryEntry& e : dir) {
            if (e.tag == OrvexTag::Group || e.tag == OrvexTag::Raster) {
                std::unique_ptr<BlockFileStruct> sub = view.Open(e, base);
                if (e.tag == OrvexTag::Group)
                    readGroup(*sub, groupId, depth + 1, progress);
                else
                    readRaster(*sub, groupId, progress);
            }
            ThrowIfCanceled(guard);
        }
    }

    void readRaster(BlockFileStruct& view, uint32_t parentId, ProgressData* progress)
    {
        const BlockDirectory dir = ReadBlockDirectory(view);
        rewind(view);
        const LayerHeader h = readHeader(view);
        if (h.id == 0)
            ThrowFileFormatError("Damaged file!");
        const qint64 base = view.GetPos();
        Layer::ptr_t layer(new RasterLayer());
        auto* raster = static_cast<RasterLayer*>(layer.get());
        applyHeader(*raster, h);
        const BlockDirectoryEntry* e = FindEntry(dir, OrvexTag::LayerPlane);
        if (!e)
            ThrowFileFormatError("Damaged file!");
        PixelPlane::ptr_t plane(new PixelPlane());
        {
            std::unique_ptr<BlockFileStruct> sub = view.Open(*e, base);
            ReadPlaneBlock(*sub, tiles, *plane, progress);
        }
        plane->setProfile(document.GetColorInfo());
        raster->SetPlane(plane);
        QImage image;
        if (toQImage(image, *plane, 256))
            raster->SetThumbnail(image, false, QString());
        readLayerMask(view, *raster, tiles, dir, base);
        add(layer, parentId, h.selected);
    }
};

bool readMetaValue(BlockFileStruct& v, const ContainerNode::ptr_t& container)
{
    const QByteArray name = ReadByteString(v);
    DataNode::ptr_t node = DataNode::CreateEmpty();
    node->setName(name);
    const quint16 word = v.ReadU16();
    const int type = word & 0x7FFF;
    const int count = (word & 0x8000) ? v.ReadU16() : 1;
    for (int i = 0; i < count; ++i) {
        QVariant value;
        switch (type) {
        case 1: value = v.ReadU8() != 0; break;
        case 2: value = int(qint8(v.ReadU8())); break;
        case 3: value = int(v.ReadU8()); break;
        case 4: value = int(qint16(v.ReadU16())); break;
        case 5: value = int(v.ReadU16()); break;
        case 6: value = int(qint32(v.ReadU32())); break;
        case 7: value = uint(v.ReadU32()); break;
        case 8: value = qlonglong(v.ReadU64()); break;
        case 9: value = qulonglong(v.ReadU64()); break;
        case 10: value = v.ReadFloat(); break;
        case 11: value = v.ReadDouble(); break;
        case 13: value = ReadByteString(v); break;
        case 14: value = ReadWideString(v); break;
        case 15: {
            const qint64 p = v.GetPos();
            const int len = v.ReadU8();
            if (p + len > v.GetSize())
                ThrowFileFormatError("Read beyond of file!");
            const int kind = v.ReadU8();
            float c[5] = {0, 0, 0, 0, 1};
            int n = 0;
            switch (kind) {
            case 0: {
                const int id = v.ReadU8();
                if (id < 13 || id > 16)
                    ThrowFileFormatError("Damaged file!");
                c[0] = v.ReadFloat();
                break;
            }
            case 1: n = 1; break;
            case 2: case 4: n = 3; break;
            case 3: n = 4; break;
            default: ThrowFileFormatError("Damaged file!");
            }
            for (int k = 0; k < n; ++k)
                c[k] = v.ReadFloat();
            if (kind != 0 && v.GetPos() < p + len)
                c[4] = v.ReadFloat();
            QColor colour;
            auto unit = [](float f) { return std::isfinite(f) ? std::min(1.0f, std::max(0.0f, f)) : 0.0f; };
            if (kind == 1)
                colour = QColor::fromRgbF(unit(c[0]), unit(c[0]), unit(c[0]), unit(c[4]));
            else if (kind == 2)
                colour = QColor::fromRgbF(unit(c[0]), unit(c[1]), unit(c[2]), unit(c[4]));
            else if (kind == 3)
                colour = QColor::fromCmykF(unit(c[0]), unit(c[1]), unit(c[2]), unit(c[3]), unit(c[4]));
            value = colour;
            break;
        }
        default:
            // Channel values and unknown types are dropped; their siblings are still read.
            return false;
        }
        node->AppendValue(value);
    }
    container->SetDataNode(node);
    return true;
}

bool readMetaContainer(BlockFileStruct& v, const ContainerNode::ptr_t& parent, int depth)
{
    if (depth > MaxDepth)
        ThrowFileFormatError("Damaged file!");
    const BlockDirectory dir = ReadBlockDirectory(v);
    rewind(v);
    const QByteArray name = ReadByteString(v);
    // A name not found yet gives an empty node: it becomes the new child.
    ContainerNode::ptr_t child = parent->FindChild(name);
    const bool isNew = !child || child->name() != name;
    if (isNew)
        child = ContainerNode::Create(name);
    const qint64 base = v.GetPos();
    bool any = false;
    for (const BlockDirectoryEntry& e : dir) {
        if (e.tag != OrvexTag::MetaValue && e.tag != OrvexTag::MetaContainer)
            continue;
        std::unique_ptr<BlockFileStruct> sub = v.Open(e, base);
        any |= e.tag == OrvexTag::MetaValue ? readMetaValue(*sub, child) : readMetaContainer(*sub, child, depth + 1);
    }
    if (isNew && (child->childCount() > 0 || child->dataNodeCount() > 0))
        parent->SetChild(child);
    return any;
}

void readSelection(BlockFileStruct& v, TileStore& tiles, Selection& selection)
{
    const BlockDirectory dir = ReadBlockDirectory(v);
    rewind(v);
    selection.SetName(ReadWideString(v));
    selection.SetVisible(v.ReadU32() & 1);
    const qint32 x = qint32(v.ReadU32());
    const qint32 y = qint32(v.ReadU32());
    for (int i = 0; i < 4; ++i)
        v.ReadU32();  // bounds: recomputed from the mask
    selection.SetPixelOffset(x, y);
    const qint64 base = v.GetPos();
    const BlockDirectoryEntry* e = FindEntry(dir, OrvexTag::Channel);
    const bool current = e != nullptr;
    if (!e)
        e = FindEntry(dir, OrvexTag::ChannelV1);
    if (!e)
        return;
    std::unique_ptr<BlockFileStruct> sub = v.Open(*e, base);
    DataChannel::ptr_t mask = ReadChannelBlock(*sub, current, tiles, nullptr);
    if (mask->width() > 0 && mask->height() > 0)
        selection.SetMask(mask);
}

int colourModelOf(quint32 set)
{
    return ColorModelOfChannels(set & 0x1FFEu);
}

}  // namespace

ProfilePtr ReadIccProfile(BlockFileStruct& view)
{
    rewind(view);
    view.SetCodec(std::make_shared<Codecs::OrvexZipPredCodec>(&view));
    const quint32 n = view.ReadU32();
    // No more than deflate can make of the block's bytes (at most 1032 to 1) is allocated.
    if (n == 0 || n > MaxProfileBytes || quint64(n) > quint64(view.GetSize()) * 1032 + 1024)
        return ProfilePtr();
    QByteArray bytes(int(n), Qt::Uninitialized);
    if (view.DecodeBytes(bytes.data(), qint32(n)) != qint64(n))
        return ProfilePtr();
    ProfilePtr p(new CMM::cProfile);
    return p->fromMemoryBlock(bytes.constData(), bytes.size()) ? p : ProfilePtr();
}

bool ReadMetaBlock(BlockFileStruct& view, MetaData::ptr_t& metadata)
{
    const BlockDirectory dir = ReadBlockDirectory(view);
    rewind(view);
    ContainerNode::ptr_t root = ContainerNode::Create(ReadByteString(view));
    const qint64 base = view.GetPos();
    bool any = false;
    for (const BlockDirectoryEntry& e : dir) {
        if (e.length == 0 || (e.tag != OrvexTag::MetaValue && e.tag != OrvexTag::MetaContainer))
            continue;
        std::unique_ptr<BlockFileStruct> sub = view.Open(e, base);
        any |= e.tag == OrvexTag::MetaValue ? readMetaValue(*sub, root) : readMetaContainer(*sub, root, 1);
    }
    if (any)
        MergeMetaInfo(metadata, root);
    return any;
}

void ReadDocumentMetaInfo(BlockFileStruct& view, quint32 tag, ProfilePtr& profile, MetaData::ptr_t* metadata)
{
    const BlockDirectory dir = ReadBlockDirectory(view);
    rewind(view);
    ReadWideString(view);
    view.ReadU32();
    view.ReadU32();
    const quint32 set = view.ReadU32();
    view.ReadU8();
    view.ReadU32();
    if (tag == OrvexTag::Document)
        view.ReadU32();
    const qint64 base = view.GetPos();
    profile = ProfilePtr();
    if (const BlockDirectoryEntry* e = FindEntry(dir, OrvexTag::IccProfile)) {
        std::unique_ptr<BlockFileStruct> sub = view.Open(*e, base);
        profile = ReadIccProfile(*sub);
    }
    MatchBuiltinProfile(profile, colourModelOf(set));
    if (metadata) {
        if (const BlockDirectoryEntry* e = FindEntry(dir, OrvexTag::DocumentMeta)) {
            std::unique_ptr<BlockFileStruct> sub = view.Open(*e, base);
            ReadMetaBlock(*sub, *metadata);
        }
    }
}

bool ReadDocumentInfo(BlockFileStruct& view, ImageInfo& info)
{
    rewind(view);
    ReadWideString(view);
    info.width = int(view.ReadU32());
    info.height = int(view.ReadU32());
    const quint32 set = view.ReadU32() & 0x7FFFFFFFu;
    info.channelCount = __builtin_popcount(set);
    info.colorModel = colourModelOf(set);
    const int type = qint8(view.ReadU8());
    if (type < -4)
        return false;
    info.bitsPerSample = (type < 0 ? 1 << (-type - 1) : type) * 8;
    view.ReadU32();
    return true;
}

void ReadDocument(BlockFileStruct& view, quint32 tag, TileStore& tiles, DocumentList& list, ProgressData* progress)
{
    const BlockDirectory dir = ReadBlockDirectory(view);
    rewind(view);
    const QString name = ReadWideString(view);
    const quint32 width = view.ReadU32();
    const quint32 height = view.ReadU32();
    const quint32 set = view.ReadU32() & 0x7FFFFFFFu;
    const int type = qint8(view.ReadU8());
    const quint32 activeSelection = view.ReadU32();
    if (tag == OrvexTag::Document)
        view.ReadU32();  // the active path: paths are not kept by this reader
    if (width > quint32(DataChannel::MaxSide) || height > quint32(DataChannel::MaxSide) || type < -4 || type == 0)
        ThrowFileFormatError("Damaged file!");

    DocumentData::ptr_t document(new DocumentData());
    document->SetChannelSet(set);
    document->SetSampleType(type);
    document->SetSize(int(width), int(height));
    const qint64 base = view.GetPos();

    MetaData::ptr_t metadata(new MetaData());
    if (const BlockDirectoryEntry* e = FindEntry(dir, OrvexTag::DocumentMeta)) {
        std::unique_ptr<BlockFileStruct> sub = view.Open(*e, base);
        ReadMetaBlock(*sub, metadata);
    }
    document->SetMetaData(metadata);

    ProfilePtr profile;
    if (const BlockDirectoryEntry* e = FindEntry(dir, OrvexTag::IccProfile)) {
        std::unique_ptr<BlockFileStruct> sub = view.Open(*e, base);
        profile = ReadIccProfile(*sub);
    }
    MatchBuiltinProfile(profile, colourModelOf(set));
    document->SetColorInfo(profile);

    const BlockDirectoryEntry* rootEntry = FindEntry(dir, OrvexTag::Group);
    if (!rootEntry)
        ThrowFileFormatError("Damaged file!");
    std::vector<uint32_t> selected;
    {
        TreeReader reader{tiles, *document, selected};
        std::unique_ptr<BlockFileStruct> sub = view.Open(*rootEntry, base);
        reader.readGroup(*sub, 0, 0, progress);
    }

    int32_t previous = 0;
    for (const BlockDirectoryEntry& e : dir) {
        if (e.tag != OrvexTag::Selection)
            continue;
        Selection::ptr_t selection(new Selection());
        std::unique_ptr<BlockFileStruct> sub = view.Open(e, base);
        readSelection(*sub, tiles, *selection);
        previous = int32_t(document->AddSelection(selection, previous, 0));
    }
    document->SetActiveSelection(document->FindSelection(int32_t(activeSelection), false) ? int32_t(activeSelection) : 0);

    if (!selected.empty()) {
        ActiveLayers active = document->GetActiveLayers();
        active.SelectLayer(0);
        active.layerIds = selected;
        document->ActiveLayersForEdit() = active;
    }
    list.entries.push_back({document, name});
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
