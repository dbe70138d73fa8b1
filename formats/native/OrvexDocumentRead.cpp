// Reading the documents of a native file: document block, metadata, profile, selections and the
// layer tree.
#include "formats/native/detail/OrvexDocument.h"

#include "algorithms/resampling/QtImageFit.h"
#include "cmm/engine/Profile.h"
#include "document/compositing/LayerCombiner.h"
#include "document/layers/LayerEffect.h"
#include "document/layers/RasterLayer.h"
#include "document/metadata/MetaInfoTree.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/LargestDocument.h"
#include "formats/framework/FormatLog.h"
#include "formats/native/detail/CanvasRenderer.h"
#include "formats/native/OrvexPayloads.h"
#include "formats/native/detail/OrvexZipCodec.h"
#include "formats/native/detail/OrvexVectorRecords.h"
#include "foundation/JobsPool.h"

#include <QColor>
#include <QFontInfo>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

// Nesting limit for layer groups and for metadata containers, both of which are read by recursion;
// it bounds the stack a file can use. Depth 64 is still accepted, 65 ends the load.
constexpr int MaxDepth = 64;
// An ICC profile larger than this is not taken from a file.
constexpr quint32 MaxProfileBytes = 64u << 20;

// Puts the position back to the start of a block, where its header fields begin, once
// ReadBlockDirectory has used the same view.
void rewind(BlockFileStruct& view)
{
    if (!view.SetPos(0))
        ThrowFileFormatError("Read beyond of file!");
}

// The fields that open a layer block, held apart so that they can be checked before a Layer
// exists. applyHeader copies them over, except width and height, which are read but not passed on,
// and selected, which goes to TreeReader::add.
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

// Reads the fields in stored order. Each read moves the position, so a field left out or swapped
// shifts all that follow. On return the position is just behind the header, where the caller reads
// its own fields or takes the base for sub-blocks.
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
    // The top bit is cleared, so 0x8000000F becomes 0x0000000F; ReadDocument masks the document's
    // channel set in the same way.
    h.channels = v.ReadU32() & 0x7FFFFFFFu;
    h.blendMode = v.ReadU32();
    h.opacity = v.ReadFloat();
    for (quint8& b : h.blendIf)
        b = v.ReadU8();
    h.selected = v.ReadU8() != 0;
    return h;
}

// Copies the header onto a layer that is not in the tree yet. The id has to be set here, because
// TreeReader::add looks for duplicates by it.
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
    // Opacity is held to 0..1: 1.7 becomes 1 and -0.2 becomes 0. Infinity and not-a-number are
    // sorted out first, since min and max do not reliably remove the latter, and they become 1.
    combiner->SetOpacity(std::isfinite(h.opacity) ? std::min(1.0f, std::max(0.0f, h.opacity)) : 1.0f);
    layer.SetCombiner(combiner);
    // Four limits for this layer are followed by four for the underlying one. When both sets are
    // 0, 0, 255, 255 no filter object is made.
    static const quint8 plain[8] = {0, 0, 255, 255, 0, 0, 255, 255};
    if (memcmp(h.blendIf, plain, 8) != 0) {
        LayerCombinerFilter::ptr_t filter(new LayerCombinerFilter());
        filter->ThisLayer = {h.blendIf[0], h.blendIf[1], h.blendIf[2], h.blendIf[3]};
        filter->UnderlyingLayer = {h.blendIf[4], h.blendIf[5], h.blendIf[6], h.blendIf[7]};
        layer.SetCombinerFilter(filter);
    }
}

// Gives the layer its mask, if the directory has one. The current tag is preferred and the first
// form is the fallback; ReadChannelBlock is told through the flag which of the two was found.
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
    if (const BlockDirectoryEntry* o = FindEntry(dir, OrvexTag::MaskOffset); o && layer.GetMask()) {
        std::unique_ptr<BlockFileStruct> at = view.Open(*o, base);
        const qint32 x = qint32(at->ReadU32());
        const qint32 y = qint32(at->ReadU32());
        layer.SetMaskOffset(x, y);
    }
    QImage image;
    if (toQImage(image, *mask, Qt::white, 256))
        layer.SetThumbnail(image, true, QString());
}

// The effects list: each entry of a registered kind appended in order, others passed over.
void readEffects(BlockFileStruct& view, Layer& layer)
{
    // The effects block has no header fields, so its entries are opened against base 0.
    // EffectTypeOfTag turns the tag into the effect's type and also sets form, which is handed on
    // to the payload's reader.
    const BlockDirectory dir = ReadBlockDirectory(view);
    for (const BlockDirectoryEntry& e : dir) {
        int form = 0;
        const OrvexEffectPayload* payload = FindOrvexEffect(EffectTypeOfTag(e.tag, &form));
        // An unknown kind, a payload that cannot create or read, and an empty entry are skipped
        // without ending the load. Each effect has its own block, so leaving one unread does not
        // disturb the next.
        if (!payload || !payload->create || !payload->read || e.length == 0)
            continue;
        std::unique_ptr<BlockFileStruct> sub = view.Open(e, 0);
        LayerEffect::ptr_t effect(payload->create());
        if (!effect)
            continue;
        effect->SetDisabled(sub->ReadU8() != 0);
        payload->read(*sub, *effect, form);
        layer.InsertEffect(effect, -1);
    }
}

// Mask, vector mask and effects: what every layer kind may carry.
void readLayerExtras(BlockFileStruct& view, Layer& layer, TileStore& tiles, const BlockDirectory& dir, qint64 base)
{
    // None of the three blocks is required; a missing one leaves that part of the layer untouched.
    // The base must be the position behind the layer's own fields, as the directory's entries are
    // opened against it.
    readLayerMask(view, layer, tiles, dir, base);
    if (const BlockDirectoryEntry* e = FindEntry(dir, OrvexTag::VectorMask)) {
        std::unique_ptr<BlockFileStruct> sub = view.Open(*e, base);
        layer.SetVectorMask(ReadDocPath(*sub));
    }
    if (const BlockDirectoryEntry* e = FindEntry(dir, OrvexTag::Effects)) {
        std::unique_ptr<BlockFileStruct> sub = view.Open(*e, base);
        readEffects(*sub, layer);
    }
}

// uint32 byte count, then the UTF-16 units deflated with prediction.
QString readPackedWideString(BlockFileStruct& view)
{
    // The count is in bytes while the string holds 16-bit units: 10 gives 5 units, and an odd last
    // byte is ignored. A count over the limits or a short decode gives an empty string instead of
    // an error, so the rest of the layer still loads.
    view.SetCodec(std::make_shared<Codecs::OrvexZipPredCodec>(&view));
    const quint32 n = view.ReadU32();
    // No more than deflate can make of the block's bytes is allocated.
    if (quint64(n) > quint64(view.GetSize()) * 1032 + 1024 || n > (256u << 20))
        return QString();
    QString text(int(n / 2), Qt::Uninitialized);
    if (view.DecodeU16s(reinterpret_cast<quint16*>(text.data()), qint32(n / 2)) != qint64(n / 2))
        return QString();
    return text;
}

// The directory and header of a layer block other than a group; only a root group has id 0.
LayerHeader openLayer(BlockFileStruct& view, BlockDirectory& dir)
{
    // The directory is read first and the header after it, so that the position ends behind the
    // header. Callers go on from there with their own fields and then take GetPos as the base of
    // the sub-blocks. Id 0 is refused because 0 is the parent id used for the root.
    dir = ReadBlockDirectory(view);
    rewind(view);
    const LayerHeader h = readHeader(view);
    if (h.id == 0)
        ThrowFileFormatError("Damaged file!");
    return h;
}

// Tells whether a box may be rendered in a document of this size. Shapes and text-on-path layers
// ask before they render; a refusal leaves the layer in the tree without drawn content, and the
// load goes on.
bool renderableBox(double left, double top, double width, double height, const ISize& doc)
{
    return LargestDocument::AdmitsVectorBox(left, top, width, height, doc.width, doc.height);
}

// A smart-object placement given as not-a-number or infinity can be neither drawn nor transformed:
// it becomes the one that lays the content onto the stored source plane at its position.
void repairSmartPlacement(SmartObjectLayer& so, double& sx, double& sy, const PixelPlane& content,
                          const PixelPlane& source)
{
    // One bad value is enough to reset the whole transform, as the values only work together; when
    // all are finite nothing is touched.
    const double fields[] = {double(so.angle), so.scaleX, so.scaleY, so.shearX, so.shearY, so.perspectiveX,
                             so.perspectiveY, so.originX, so.originY, sx, sy};
    if (std::all_of(std::begin(fields), std::end(fields), [](double v) { return std::isfinite(v); }))
        return;
    // A finite source position survives and also becomes the origin. The scale maps the content's
    // size onto the source plane's: content 400 wide and a source 100 wide give 0.25. An empty
    // side on either plane gives 1, which avoids a division by zero or a scale of zero.
    sx = std::isfinite(sx) ? sx : 0.0;
    sy = std::isfinite(sy) ? sy : 0.0;
    so.angle = 0.0f;
    so.shearX = so.shearY = so.perspectiveX = so.perspectiveY = 0.0;
    so.scaleX = content.width() > 0 && source.width() > 0 ? double(source.width()) / content.width() : 1.0;
    so.scaleY = content.height() > 0 && source.height() > 0 ? double(source.height()) / content.height() : 1.0;
    so.originX = sx;
    so.originY = sy;
    qCWarning(lcFileFormat, "smart object %u: damaged placement replaced by its source plane's box", so.GetId());
}

// Holds the state of one tree read. The recursion starts in readGroup with the root block, and
// each layer reader builds one layer from its block and hands it to add. Afterwards the caller has
// to run resolvePathLinks and then makeThumbnails. The referenced tile store, document and list
// must outlive the reader.
struct TreeReader
{
    TileStore& tiles;
    DocumentData& document;
    std::vector<uint32_t>& selected;
    // Text-on-path layers of the older forms and the shapes layers whose paths they follow.
    std::vector<std::pair<uint32_t, uint32_t>> pathLinks;
    BufferMgr buffers;
    // Layers whose thumbnails are made once the tree is read (side by side on the pool).
    std::vector<std::pair<Layer::ptr_t, PixelPlane::ptr_t>> thumbnails;

    void makeThumbnails()
    {
        // Each worker writes only to its own indexes of images and made; the layers are changed
        // afterwards on the calling thread. made holds char because vector<bool> packs its
        // elements into shared words, where writes to neighbouring elements from two workers would
        // race.
        std::vector<QImage> images(thumbnails.size());
        std::vector<char> made(thumbnails.size(), 0);
        JobsPool::parallelFor(0, unsigned(thumbnails.size()), [&](unsigned a, unsigned b) {
            for (unsigned i = a; i < b; ++i)
                made[i] = toQImage(images[i], *thumbnails[i].second, 256);
        });
        for (size_t i = 0; i < thumbnails.size(); ++i)
            if (made[i])
                thumbnails[i].first->SetThumbnail(images[i], false, QString());
        thumbnails.clear();
    }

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

    // Reads one group and, by recursion, the layers below it. At depth 0 the block is the
    // document's root: it makes no layer, and its children get parent 0. A deeper group is added
    // to the document before its children are read, because they need its id as their parent.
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
            readLayerExtras(view, *group, tiles, dir, base);
            add(group, parentId, h.selected);
            groupId = group->GetId();
        }
        // Progress is divided by the number of directory entries, including those that are no
        // layers. Cancelling is checked after each entry and leaves by an exception, so
        // ReadDocument does not get to hand over a partial document.
        ProgressRange guard;
        BeginProgressRange(guard, progress, int(dir.size()));
        // Layers are added in directory order. The same directory also lists the group's own mask,
        // vector mask and effects, which readLayerExtras has taken already, so tags without a case
        // are passed over.
        for (const BlockDirectoryEntry& e : dir) {
            switch (e.tag) {
            // The opened sub-view is a temporary that lives until the end of the statement, so the
            // read functions must not keep references to it.
            case OrvexTag::Group: readGroup(*view.Open(e, base), groupId, depth + 1, progress); break;
            case OrvexTag::Raster: readRaster(*view.Open(e, base), groupId, progress); break;
            case OrvexTag::TextV1:
            case OrvexTag::TextV2:
            case OrvexTag::Text: readText(*view.Open(e, base), e.tag, groupId); break;
            case OrvexTag::Adjust: readAdjustment(*view.Open(e, base), groupId); break;
            case OrvexTag::SmartObject: readSmartObject(*view.Open(e, base), groupId, progress); break;
            case OrvexTag::Canvas: readCanvas(*view.Open(e, base), groupId, progress); break;
            case OrvexTag::Shapes: readShapes(*view.Open(e, base), groupId); break;
            case OrvexTag::TextOnPathV1:
            case OrvexTag::TextOnPathV2:
            case OrvexTag::TextOnPath: readTextOnPath(*view.Open(e, base), e.tag, groupId); break;
            default: break;
            }
            ThrowIfCanceled(guard);
        }
    }

    void readRaster(BlockFileStruct& view, uint32_t parentId, ProgressData* progress)
    {
        BlockDirectory dir;
        const LayerHeader h = openLayer(view, dir);
        const qint64 base = view.GetPos();
        Layer::ptr_t layer(new RasterLayer());
        auto* raster = static_cast<RasterLayer*>(layer.get());
        applyHeader(*raster, h);
        // A raster layer must have its plane, while its mask, vector mask and effects may be
        // missing.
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
        thumbnails.emplace_back(layer, plane);
        readLayerExtras(view, *raster, tiles, dir, base);
        add(layer, parentId, h.selected);
    }

    // Reads a plane for canvas and smart-object layers. The caller looks the entry up, so whether
    // a missing plane is an error is decided there.
    PixelPlane::ptr_t readPlane(BlockFileStruct& view, const BlockDirectoryEntry& e, qint64 base, ProgressData* progress)
    {
        PixelPlane::ptr_t plane(new PixelPlane());
        std::unique_ptr<BlockFileStruct> sub = view.Open(e, base);
        ReadPlaneBlock(*sub, tiles, *plane, progress);
        plane->setProfile(document.GetColorInfo());
        return plane;
    }

    // An empty plane in the document's format: the target vector layers render into.
    PixelPlane::ptr_t documentPlane() const
    {
        // Channel set, sample type and profile come from the document, so ReadDocument has to set
        // them before the tree is read.
        const int type = document.GetSampleType();
        return PixelPlane::ptr_t(new PixelPlane(document.GetChannelSet() & DocumentData::DocumentChannelMask,
                                                DataStorage::ChannelType(type == 0 ? -1 : type), ISize(0, 0),
                                                document.GetColorInfo()));
    }

    void readText(BlockFileStruct& view, quint32 tag, uint32_t parentId)
    {
        // Text is laid out through the font system, which only a GUI application has: tools
        // without one pass text layers over rather than crash.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            qCWarning(lcFileFormat, "text layer passed over: no GUI application for its fonts");
            return;
        }
        BlockDirectory dir;
        const LayerHeader h = openLayer(view, dir);
        TextLayer::sDataHolder::ptr_t data(new TextLayer::sDataHolder());
        TextLayer::sDataHolder& t = *data;
        // The three text forms differ in layout, and each branch must consume just what its form
        // stores. The box is two doubles in the current form and two 32-bit integers in the older
        // ones; the first form has no perspective pair; and only the current form has a position
        // of its own, so older layers take the header's x and y.
        if (tag == OrvexTag::Text) {
            t.boxWidth = view.ReadDouble();
            t.boxHeight = view.ReadDouble();
        } else {
            t.boxWidth = qint32(view.ReadU32());
            t.boxHeight = qint32(view.ReadU32());
        }
        t.angle = view.ReadFloat();
        t.scaleX = view.ReadDouble();
        t.scaleY = view.ReadDouble();
        t.shearX = view.ReadDouble();
        t.shearY = view.ReadDouble();
        if (tag != OrvexTag::TextV1) {
            t.perspectiveX = view.ReadDouble();
            t.perspectiveY = view.ReadDouble();
        }
        if (tag == OrvexTag::Text) {
            t.positionX = view.ReadDouble();
            t.positionY = view.ReadDouble();
        } else {
            t.positionX = h.x;
            t.positionY = h.y;
        }
        const double rx = view.ReadDouble();
        const double ry = view.ReadDouble();
        t.antialiased = view.ReadU8() != 0;
        // The fixed fields end here, so this is the base for the sub-blocks; taken any earlier,
        // each Open below would land on the wrong bytes.
        const qint64 base = view.GetPos();
        t.SetResolution(rx, ry);

        QTextDocument& doc = *t.document;
        // Undo recording is off while the text is set up, so that loading leaves no steps the user
        // could undo.
        doc.setUndoRedoEnabled(false);
        // Lines wrap at the box width only when both sides are positive; otherwise the document
        // keeps its natural, unwrapped width.
        if (t.boxWidth > 0 && t.boxHeight > 0)
            doc.setTextWidth(t.boxWidth);
        if (const BlockDirectoryEntry* e = FindEntry(dir, OrvexTag::TextFont)) {
            // The default font applies to text whose markup names none. Underline and strike-out
            // are taken off it, since they would otherwise show in all such text.
            QFont font = ReadFont(*view.Open(*e, base));
            font.setUnderline(false);
            font.setStrikeOut(false);
            font.setStyleStrategy(QFont::StyleStrategy(
                (t.antialiased ? QFont::PreferAntialias : QFont::NoAntialias) | QFont::PreferQuality));
            doc.setDefaultFont(font);
        }
        if (const BlockDirectoryEntry* e = FindEntry(dir, OrvexTag::TextHtml))
            doc.setHtml(readPackedWideString(*view.Open(*e, base)));
        doc.setUndoRedoEnabled(true);
        if (const BlockDirectoryEntry* e = FindEntry(dir, OrvexTag::TextWarp)) {
            std::unique_ptr<BlockFileStruct> sub = view.Open(*e, base);
            t.warp.bend = qint32(sub->ReadU32());
            t.warp.horizontalDistortion = qint32(sub->ReadU32());
            t.warp.verticalDistortion = qint32(sub->ReadU32());
            const int style = sub->ReadU8();
            // Styles 1 to 15 are taken as stored; anything else, for instance 16, becomes 0.
            t.warp.style = style >= 1 && style <= 15 ? style : 0;
            t.warp.orientation = sub->ReadU8() != 0 ? 1 : 0;
        }
        t.UpdateWarpBounds();

        Layer::ptr_t layer(new TextLayer());
        auto* text = static_cast<TextLayer*>(layer.get());
        applyHeader(*text, h);
        readLayerExtras(view, *text, tiles, dir, base);
        // The plane and the warp have to be ready before RenderText, and the layer receives the
        // record once it is rendered. A warped text is placed by its warped origin, which relies
        // on UpdateWarpBounds above, and a plain one by its stored position.
        t.plane = documentPlane();
        const DPoint position = t.warp.IsActive() ? t.GetWarpedOrigin() : DPoint(t.positionX, t.positionY);
        text->SetPosition(position.x, position.y);
        t.RenderText({}, QAbstractTextDocumentLayout::PaintContext(), nullptr);
        text->SetDataHolder(data);
        add(layer, parentId, h.selected);
    }

    // A channel of its current form, else of its first form; null when neither is there.
    DataChannel::ptr_t readChannelOf(BlockFileStruct& view, const BlockDirectory& dir, qint64 base, quint32 current,
                                     quint32 first)
    {
        // isCurrent is fixed before the fallback lookup replaces e, so that it still tells which
        // form was found. A missing channel is no error here: readCanvas refuses the file for two
        // of its channels but accepts a missing texture.
        const BlockDirectoryEntry* e = FindEntry(dir, current);
        const bool isCurrent = e != nullptr;
        if (!e)
            e = FindEntry(dir, first);
        return e ? ReadChannelBlock(*view.Open(*e, base), isCurrent, tiles, nullptr) : DataChannel::ptr_t();
    }

    // A raster layer whose pixels are rendered from canvas parameters.
    void readCanvas(BlockFileStruct& view, uint32_t parentId, ProgressData* progress)
    {
        BlockDirectory dir;
        const LayerHeader h = openLayer(view, dir);
        sCanvasParams canvas;
        // The parameters follow the header in this order, with both colours as colour records; the
        // base can be taken only after the second colour.
        canvas.flags = view.ReadU32();
        canvas.textureScale = view.ReadFloat();
        canvas.reliefDepth = view.ReadFloat();
        canvas.fillOpacity = view.ReadFloat();
        canvas.gradientBalance = view.ReadFloat();
        canvas.colourA = ReadColorRecord(view).toQColor();
        canvas.colourB = ReadColorRecord(view).toQColor();
        const qint64 base = view.GetPos();
        Layer::ptr_t layer(new RasterLayer());
        auto* raster = static_cast<RasterLayer*>(layer.get());
        applyHeader(*raster, h);
        readLayerExtras(view, *raster, tiles, dir, base);
        const BlockDirectoryEntry* paint = FindEntry(dir, OrvexTag::CanvasPaint);
        if (!paint)
            paint = FindEntry(dir, OrvexTag::CanvasPaintV1);
        if (!paint)
            ThrowFileFormatError("Damaged file!");
        // Paint, height and third channel are required, in their current or first form, and a
        // missing one ends the load; the texture may stay null.
        canvas.paint = readPlane(view, *paint, base, progress);
        canvas.paintHeight = readChannelOf(view, dir, base, OrvexTag::CanvasHeight, OrvexTag::CanvasHeightV1);
        canvas.thirdChannel = readChannelOf(view, dir, base, OrvexTag::CanvasThird, OrvexTag::CanvasThirdV1);
        if (!canvas.paintHeight || !canvas.thirdChannel)
            ThrowFileFormatError("Damaged file!");
        canvas.texture = readChannelOf(view, dir, base, OrvexTag::CanvasTexture, OrvexTag::CanvasTextureV1);
        // The result takes the paint's size but the document's channels, sample type and profile.
        // Only the rendered plane is given to the layer: the canvas parameters are local and are
        // gone when this function returns.
        const int type = document.GetSampleType();
        PixelPlane::ptr_t plane(new PixelPlane(document.GetChannelSet() & DocumentData::DocumentChannelMask,
                                               DataStorage::ChannelType(type == 0 ? -1 : type), canvas.paint->size(),
                                               document.GetColorInfo()));
        canvas.Render(*plane);
        raster->SetPlane(plane);
        thumbnails.emplace_back(layer, plane);
        add(layer, parentId, h.selected);
    }

    void readShapes(BlockFileStruct& view, uint32_t parentId)
    {
        BlockDirectory dir;
        const LayerHeader h = openLayer(view, dir);
        ShapesLayer::DataPtr data(new ShapesLayer::sDataHolder());
        // d refers to the record inside data from here on. Fill and stroke are read before the
        // base is taken, and the stroke must be known before StrokeOutset is used below.
        ShapesLayer::sDataHolder& d = *DetachShapesData(data);
        ReadFillRecord(view, d.fill);
        ReadStrokeRecord(view, d.stroke);
        const qint64 base = view.GetPos();
        Layer::ptr_t layer(new ShapesLayer());
        auto* shapes = static_cast<ShapesLayer*>(layer.get());
        applyHeader(*shapes, h);
        readLayerExtras(view, *shapes, tiles, dir, base);
        if (const BlockDirectoryEntry* e = FindEntry(dir, OrvexTag::Gradient))
            ReadGradient(*view.Open(*e, base), d.fill.gradient);
        if (const BlockDirectoryEntry* e = FindEntry(dir, OrvexTag::GradientSettings))
            d.fill.gradientParams = ReadFillStyleRecord(*view.Open(*e, base));
        if (const BlockDirectoryEntry* e = FindEntry(dir, OrvexTag::ShapeGeometry)) {
            ReadShapeGeometry(*view.Open(*e, base), d);
        } else {
            // Older geometry is tried from the newest form to the first, and one hit ends the
            // search. The origin is derived from the header here: x 40 with an outset of 3 gives
            // 43, and SetPosition below takes the outset off again and arrives at 40.
            const std::pair<quint32, int> older[] = {
                {OrvexTag::ShapePathsV3, 3}, {OrvexTag::ShapePathsV2, 2}, {OrvexTag::ShapePathsV1, 1}};
            for (const auto& [tag, form] : older) {
                if (const BlockDirectoryEntry* e = FindEntry(dir, tag)) {
                    ReadOldShapeGeometry(*view.Open(*e, base), form, d);
                    d.originX = h.x + d.StrokeOutset();
                    d.originY = h.y + d.StrokeOutset();
                    break;
                }
            }
        }
        d.plane.swap(*documentPlane());
        // The box tested is the transformed shape widened by the stroke's reach on every side, so
        // a width of 100 with an outset of 3 is tested as 106.
        const double a = d.StrokeOutset();
        const XFormUtils::XFormParams placed = d.GetXForm(false);
        const DRect box = placed.MapRect(DRect(0, 0, placed.sizeX, placed.sizeY));
        if (renderableBox(box.left - a, box.top - a, box.width() + 2 * a, box.height() + 2 * a, document.GetSize()))
            d.Render(document.GetSize(), &buffers, nullptr);
        else
            qCWarning(lcFileFormat, "shapes layer %u left unrendered: its placement is out of bounds", h.id);
        // The layer lies at its shape's origin, less the stroke's reach (as the layer places itself).
        if (std::isfinite(d.originX - a) && std::isfinite(d.originY - a))
            shapes->SetPosition(d.originX - a, d.originY - a);
        // The layer gets the record even when nothing was rendered, because resolvePathLinks needs
        // it for the older text-on-path layers.
        shapes->SetDataHolder(data);
        add(layer, parentId, h.selected);
    }

    // Lays the text out and renders it when its box is sound; false (nothing drawn) otherwise.
    bool renderTextOnPath(TextOnPathLayer& layer)
    {
        // A layer of this load only: its record is changed in place.
        TextOnPathLayer::sDataHolder& t = *layer.GetDataForEdit();
        // The path is flattened first: a damaged one far out would ask for endless pieces.
        if (const VPaths* set = t.PathSet()) {
            // The bounds are mapped by the path matrix first, so that the test sees where the path
            // really lies. An empty path is let through, as it has nothing to flatten.
            const DRect b = set->GetBounds(true);
            const DRect placed = XFormUtils::MapBox(t.PathMatrix(), b);
            if (!set->empty() && !renderableBox(placed.left, placed.top, placed.width(), placed.height(),
                                                   document.GetSize())) {
                qCWarning(lcFileFormat, "text-on-path layer %u left unrendered: its path is out of bounds",
                          layer.GetId());
                return false;
            }
        }
        t.dirty = true;
        t.pendingSync = 127;
        // Prepare lays the text out and so settles the content box; the second bounds test
        // therefore has to follow it, and the rendering has to follow the test.
        t.Prepare(buffers);
        const double a = t.StrokeOutset();
        if (!renderableBox(t.contentX - a, t.contentY - a, t.contentW + 2 * a, t.contentH + 2 * a,
                           document.GetSize())) {
            qCWarning(lcFileFormat, "text-on-path layer %u left unrendered: its placement is out of bounds",
                      layer.GetId());
            return false;
        }
        layer.UpdateContent(document.GetSize(), buffers, nullptr);
        return true;
    }

    void readTextOnPath(BlockFileStruct& view, quint32 tag, uint32_t parentId)
    {
        // Glyphs come from the font system, which only a GUI application has.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            qCWarning(lcFileFormat, "text-on-path layer passed over: no GUI application for its fonts");
            return;
        }
        BlockDirectory dir;
        const LayerHeader h = openLayer(view, dir);
        TextOnPathLayer::DataPtr data(new TextOnPathLayer::sDataHolder());
        TextOnPathLayer::sDataHolder& t = *data;
        // Returns the id of the shapes layer whose path the text follows, or 0 when there is no
        // such link. The resolution tests below are negated ranges, so that a not-a-number fails
        // them too, which a plain comparison with the limits would let pass.
        const quint32 linked = ReadTextOnPathFields(view, tag, t);
        // A point size or resolution beyond any real text would only ask the font system for giants.
        if (t.fontSize < 1 || t.fontSize > 16384 || !(t.resolutionX > 0 && t.resolutionX <= 65536) ||
            !(t.resolutionY > 0 && t.resolutionY <= 65536))
            ThrowFileFormatError("Damaged file!");
        const qint64 base = view.GetPos();
        if (const BlockDirectoryEntry* e = FindEntry(dir, OrvexTag::Gradient))
            ReadGradient(*view.Open(*e, base), t.fill.gradient);
        if (const BlockDirectoryEntry* e = FindEntry(dir, OrvexTag::GradientSettings))
            t.fill.gradientParams = ReadFillStyleRecord(*view.Open(*e, base));
        if (const BlockDirectoryEntry* e = FindEntry(dir, OrvexTag::TextOnPathText))
            t.text = ReadWideString(*view.Open(*e, base));
        if (const BlockDirectoryEntry* e = FindEntry(dir, OrvexTag::DocPath)) {
            t.path = ReadDocPath(*view.Open(*e, base));
        }
        Layer::ptr_t layer(new TextOnPathLayer());
        auto* text = static_cast<TextOnPathLayer*>(layer.get());
        applyHeader(*text, h);
        readLayerExtras(view, *text, tiles, dir, base);
        t.plane.swap(*documentPlane());
        text->SetDataHolder(data);
        // A linked layer waits for resolvePathLinks, because the shapes layer it follows may come
        // later in the file. An unlinked one has what it needs and is rendered at once.
        if (linked == 0)
            renderTextOnPath(*text);
        add(layer, parentId, h.selected);
        if (linked != 0)
            pathLinks.emplace_back(text->GetId(), linked);
    }

    // The older text-on-path layers follow the path of a shapes layer, which is hidden then.
    void resolvePathLinks()
    {
        // Runs after the whole tree is read, so the order of the two layers in the file does not
        // matter. An id that finds no layer, or one of another kind, ends the load.
        for (const auto& [textId, shapesId] : pathLinks) {
            auto* text = qobject_cast<TextOnPathLayer*>(document.FindLayer(textId).get());
            auto* shapes = qobject_cast<ShapesLayer*>(document.FindLayer(shapesId).get());
            if (!text || !shapes || !shapes->GetData() || !text->GetData())
                ThrowFileFormatError("Damaged file!");
            // Done before the bounds test, so the shapes layer is hidden whether or not the text
            // can be rendered.
            shapes->SetVisible(false);
            // The path is flattened as it is handed over: a damaged one far out would ask for
            // endless pieces, so the text keeps no path and stays unrendered.
            const ShapesLayer::sDataHolder& shape = *shapes->GetData();
            if (shape.paths && !shape.paths->empty()) {
                const DRect b = shape.paths->GetBounds(true);
                // Only the width and height of the path's bounds are mapped, as a box from 0, 0,
                // since the shape's transform supplies the place.
                const DRect placed = XFormUtils::MapBox(shape.GetXForm(false).matrix, DRect(0, 0, b.width(), b.height()));
                if (!renderableBox(placed.left, placed.top, placed.width(), placed.height(), document.GetSize())) {
                    qCWarning(lcFileFormat, "text-on-path layer %u left unrendered: its path is out of bounds", textId);
                    continue;
                }
            }
            ShapePathForText(shape, *text->GetDataForEdit(), buffers);
            renderTextOnPath(*text);
        }
        pathLinks.clear();
    }

    void readAdjustment(BlockFileStruct& view, uint32_t parentId)
    {
        BlockDirectory dir;
        const LayerHeader h = openLayer(view, dir);
        const quint32 code = view.ReadU32();
        // After code 15, a following 32-bit value of 16 is consumed as well; any other value is
        // put back by returning to p. The base below depends on this: with the 16 it lies 4 bytes
        // later.
        if (code == 15 && view.Remaining() >= 4) {
            const qint64 p = view.GetPos();
            if (view.ReadU32() != 16)
                view.SetPos(p);
        }
        const qint64 base = view.GetPos();
        Layer::ptr_t layer(new AdjustLayer());
        auto* adjust = static_cast<AdjustLayer*>(layer.get());
        applyHeader(*adjust, h);
        const OrvexAdjustmentPayload* payload = FindOrvexAdjustment(AdjustmentTypeOfCode(code));
        // An adjustment without a payload still gives a layer, so its mask and its place in the
        // tree are kept. Parameters come from the first non-empty parameter entry; without one the
        // adjustment keeps the values it was created with.
        if (payload && payload->create) {
            Adjustment::ptr_t adjustment(payload->create());
            if (adjustment && payload->read) {
                for (const BlockDirectoryEntry& e : dir) {
                    if (e.tag == OrvexTag::AdjustParams && e.length > 0) {
                        payload->read(*view.Open(e, base), *adjustment);
                        break;
                    }
                }
            }
            adjust->SetAdjustment(adjustment);
        }
        readLayerExtras(view, *adjust, tiles, dir, base);
        add(layer, parentId, h.selected);
    }

    void readSmartObject(BlockFileStruct& view, uint32_t parentId, ProgressData* progress)
    {
        BlockDirectory dir;
        const LayerHeader h = openLayer(view, dir);
        Layer::ptr_t layer(new SmartObjectLayer());
        auto* so = static_cast<SmartObjectLayer*>(layer.get());
        // The first byte chooses between embedded content and a link. The embedded length is
        // compared with what the block has left before it is used to read, so a false length ends
        // the load. For a link, a time of 0 leaves linkTime unset instead of making it the start
        // of 1970.
        if (view.ReadU8() != 0) {
            const quint64 n = view.ReadU64();
            if (n > quint64(view.Remaining()))
                ThrowFileFormatError("Damaged file!");
            so->embeddedSource = QString::fromUtf8(view.ReadByteArray(qint64(n)));
        } else {
            so->linkPath = ReadWideString(view);
            so->linkSize = qint64(view.ReadU64());
            const qint64 ms = qint64(view.ReadU64());
            if (ms != 0)
                so->linkTime = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        }
        so->angle = view.ReadFloat();
        // The order of this list is the stored order; sx and sy, the position of the source plane,
        // come after it.
        double* placement[] = {&so->scaleX, &so->scaleY, &so->shearX, &so->shearY,
                               &so->perspectiveX, &so->perspectiveY, &so->originX, &so->originY};
        for (double* v : placement)
            *v = view.ReadDouble();
        double sx = view.ReadDouble();
        double sy = view.ReadDouble();
        so->SetFiltersOff(view.ReadU8() != 0);
        const qint64 base = view.GetPos();
        applyHeader(*so, h);
        readLayerExtras(view, *so, tiles, dir, base);

        const BlockDirectoryEntry* contentEntry = FindEntry(dir, OrvexTag::SmartSource);
        if (!contentEntry)
            ThrowFileFormatError("Damaged file!");
        const PixelPlane::ptr_t content = readPlane(view, *contentEntry, base, progress);
        // The content is required, the transformed plane defaults to the content, and the shown
        // plane defaults to the transformed one. With neither optional block all three pointers
        // are the same, and SetRenderedPlane is not called.
        PixelPlane::ptr_t source = content;
        if (const BlockDirectoryEntry* e = FindEntry(dir, OrvexTag::SmartTransformed))
            source = readPlane(view, *e, base, progress);
        PixelPlane::ptr_t shown = source;
        if (const BlockDirectoryEntry* e = FindEntry(dir, OrvexTag::LayerPlane))
            shown = readPlane(view, *e, base, progress);
        // The repair needs the sizes of both planes, so it waits until they are read, yet it must
        // come before SetSource takes sx and sy.
        repairSmartPlacement(*so, sx, sy, *content, *source);
        so->SetContent(content);
        so->SetSource(source, DPoint(sx, sy), IRect(0, 0, source->width(), source->height()));
        if (shown != source)
            so->SetRenderedPlane(shown);
        so->SetPlane(shown);
        so->SetPixelOffset(h.x, h.y);
        QImage image;
        if (toQImage(image, *shown, 256))
            so->SetThumbnail(image, false, QString());
        ReadSmartFilters(view, *so, tiles, dir, base);
        add(layer, parentId, h.selected);
    }
};

// Reads one named value into the container and returns whether it was stored. The node is attached
// only after its last value, so a type without a case leaves no half-filled node behind.
bool readMetaValue(BlockFileStruct& v, const ContainerNode::ptr_t& container)
{
    const QByteArray name = ReadByteString(v);
    DataNode::ptr_t node = DataNode::CreateEmpty();
    node->setName(name);
    // The low 15 bits are the type, and the top bit says that a count follows: 0x8005 and then 3
    // means three 16-bit values, 0x0005 just one. A count of 0 gives a node without values.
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
        case 15: value = QVariant::fromValue(ReadColorRecord(v)); break;
        default:
            // Channel values and unknown types are dropped; their siblings are still read.
            return false;
        }
        node->AppendValue(value);
    }
    container->SetDataNode(node);
    return true;
}

// Reads a container with its descendants and returns whether a value was stored below it. An
// existing child of the same name is filled further; a new one is attached only if it has received
// something, so empty containers do not enter the tree.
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
        // Unlike ||, the |= evaluates its right side in every round, so entries after the first
        // stored value are still read.
        any |= e.tag == OrvexTag::MetaValue ? readMetaValue(*sub, child) : readMetaContainer(*sub, child, depth + 1);
    }
    if (isNew && (child->childCount() > 0 || child->dataNodeCount() > 0))
        parent->SetChild(child);
    return any;
}


// Only bits 1 to 12 of the channel set decide the model; 0x0F and 0x0E give the same result.
int colourModelOf(quint32 set)
{
    return ColorModelOfChannels(set & 0x1FFEu);
}

}  // namespace

// Replaces what a font cannot take instead of failing: the weight is held to 0..99, and a
// capitalization beyond Capitalize is ignored. The flags are 1 italic, 2 underline, 4 strike-out
// and 8 antialiasing, so 5 means italic and struck out.
QFont ReadFont(BaseReadWrite& v)
{
    const QString family = ReadWideString(v);
    const float size = v.ReadFloat();
    const qint32 weight = qint32(v.ReadU32());
    const int caps = v.ReadU8();
    const int flags = v.ReadU8();
    QFont font(family, -1, std::min(99, std::max(0, int(weight))), flags & 1);
    if (QFontInfo(font).family().isEmpty())
        font = QFont();
    // The size as stored (the writer keeps fractional sizes); one no font can have leaves the
    // default.
    if (std::isfinite(size) && size > 0 && size < 100000)
        font.setPointSizeF(double(size));
    if (caps <= QFont::Capitalize)
        font.setCapitalization(QFont::Capitalization(caps));
    font.setUnderline(flags & 2);
    font.setStrikeOut(flags & 4);
    font.setStyleStrategy((flags & 8) ? QFont::PreferAntialias : QFont::NoAntialias);
    return font;
}

// Also reads the masks of smart filters. The selection gets its name, visibility and offset even
// when the mask block is missing; SetMask is called only for a mask with both sides above zero.
void ReadSelection(BlockFileStruct& v, TileStore& tiles, Selection& selection)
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

// Reads the smart filters in directory order. The list block has no header fields, so its base is
// taken right after rewinding, while a filter's own sub-blocks count from a base behind that
// filter's fields.
std::vector<SmartObjectLayer::sSmartFilter> ReadSmartFilterEntries(BlockFileStruct& block, TileStore& tiles)
{
    const BlockDirectory dir = ReadBlockDirectory(block);
    rewind(block);
    const qint64 listBase = block.GetPos();
    std::vector<SmartObjectLayer::sSmartFilter> filters;
    for (const BlockDirectoryEntry& e : dir) {
        if (e.tag != OrvexTag::SmartFilter)
            continue;
        std::unique_ptr<BlockFileStruct> sub = block.Open(e, listBase);
        const BlockDirectory entryDir = ReadBlockDirectory(*sub);
        rewind(*sub);
        SmartObjectLayer::sSmartFilter f;
        // Filters get a fresh id on each load; the file's fields give none.
        f.id = SmartObjectLayer::NextSmartFilterId();
        f.disabled = sub->ReadU8() != 0 ? 1 : 0;
        f.className = ReadWideString(*sub);
        f.label = ReadWideString(*sub);
        const quint64 n = sub->ReadU64();
        if (n > quint64(sub->Remaining()))
            ThrowFileFormatError("Damaged file!");
        f.settings = sub->ReadByteArray(qint64(n));
        const quint32 mode = sub->ReadU32();
        const float opacity = sub->ReadFloat();
        const qint64 base = sub->GetPos();
        f.blend = LayerCombiner::ptr_t(new LayerCombiner());
        f.blend->SetMode(int(mode));
        f.blend->SetOpacity(std::isfinite(opacity) ? std::min(1.0f, std::max(0.0f, opacity)) : 1.0f);
        if (const BlockDirectoryEntry* m = FindEntry(entryDir, OrvexTag::Selection)) {
            f.mask = Selection::ptr_t(new Selection());
            ReadSelection(*sub->Open(*m, base), tiles, *f.mask);
        }
        filters.push_back(f);
    }
    return filters;
}

void ReadSmartFilters(BlockFileStruct& view, SmartObjectLayer& layer, TileStore& tiles, const BlockDirectory& dir,
                      qint64 base)
{
    if (const BlockDirectoryEntry* e = FindEntry(dir, OrvexTag::SmartFilters))
        layer.FiltersForEdit() = ReadSmartFilterEntries(*view.Open(*e, base), tiles);
}

// Returns a null profile rather than failing on a count of 0, a count over the limits, a short
// decode or bytes the profile class rejects. By the limit below, a block of 1,000 bytes may
// announce at most 1,033,024.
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

// Collects the values in a tree of its own and merges it only if at least one was stored, so a
// block without usable values leaves the caller's metadata as it was.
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

// Fetches the profile and, when asked, the metadata without building layers. The header is skipped
// field by field, so these reads have to match the layout in ReadDocument: the last 32-bit field,
// there the active path, exists only in the current form.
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

// Fills the info from the header alone. Each set channel bit counts as one channel, so 0x0F gives
// 4. The type is a signed byte: 0xFD is -3, which means 1 << 2 = 4 bytes and so 32 bits. When a
// type below -4 returns false, the size, channel count and colour model have already been written.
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

// Builds one document in the order its parts depend on: header, metadata, profile, layer tree,
// then selections and paths. It is appended to the list at the very end, so an exception on the
// way leaves the list unchanged.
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
    const quint32 activePath = tag == OrvexTag::Document ? view.ReadU32() : 0;
    // The sides are compared as unsigned, so a value with the top bit set counts as huge and is
    // refused, and the casts to int below stay in range. A document with a zero side is let
    // through, without the size check that follows.
    if (width > quint32(DataChannel::MaxSide) || height > quint32(DataChannel::MaxSide) || type < -4 || type == 0)
        ThrowFileFormatError("Damaged file!");
    if (width && height)
        LargestDocument::Check(width, height);

    DocumentData::ptr_t document(new DocumentData());
    // Channels, type and size, and the profile further down, must be set before the tree is read:
    // vector and canvas layers render in the document's format, and the bounds tests use its size.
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
        // The root is read at depth 0 under parent 0. The scope ends the reader, with its buffers
        // and queues, before the selections are read.
        TreeReader reader{tiles, *document, selected, {}, {}, {}};
        std::unique_ptr<BlockFileStruct> sub = view.Open(*rootEntry, base);
        reader.readGroup(*sub, 0, 0, progress);
        reader.resolvePathLinks();
        reader.makeThumbnails();
    }

    // Carries the id of the selection just added into the next AddSelection call, starting from 0,
    // so that they are chained in file order.
    int32_t previous = 0;
    for (const BlockDirectoryEntry& e : dir) {
        if (e.tag != OrvexTag::Selection)
            continue;
        Selection::ptr_t selection(new Selection());
        std::unique_ptr<BlockFileStruct> sub = view.Open(e, base);
        ReadSelection(*sub, tiles, *selection);
        previous = int32_t(document->AddSelection(selection, previous, 0));
    }
    // An active id that no selection has becomes 0 instead of pointing nowhere; the active path
    // below is treated alike.
    document->SetActiveSelection(document->FindSelection(int32_t(activeSelection), false) ? int32_t(activeSelection) : 0);

    // Paths are read only from the current form. Both kinds share one chain in file order; the
    // last argument of AddPath is true for a document path and false for a work path.
    if (tag == OrvexTag::Document) {
        uint32_t previousPath = 0;
        for (const BlockDirectoryEntry& e : dir) {
            if (e.tag != OrvexTag::DocPath && e.tag != OrvexTag::WorkPath)
                continue;
            DocPath::ptr_t path = ReadDocPath(*view.Open(e, base));
            previousPath = document->AddPath(path, previousPath, 0, e.tag == OrvexTag::DocPath);
        }
        document->SetActivePath(document->FindPath(activePath) ? int32_t(activePath) : 0);
    }

    // TreeReader::add gathered these ids in the order the layers were added. They replace the list
    // in a copy that is then written back; with none selected in the file, the document's own
    // active layers stay as they are.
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
