// The layer records turned into document layers. Each layer is added at index 0 of its parent,
// the top, so the records of the file, which paint bottom first, keep their stacking order.
#include "algorithms/resampling/QtImageFit.h"
#include "document/compositing/LayerCombiner.h"
#include "document/data/DocumentData.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "formats/framework/FileFormatBase.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/FormatLog.h"
#include "formats/svg/SvgFileStruct.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <unordered_map>

namespace Orvex {
namespace Document {
namespace FileFormat {

using DataStorage::PixelPlane;
using DataStorage::VPath;
using DataStorage::VPaths;

namespace {

// The subpaths of one element as a single path under the element's fill rule: a path set unites
// its paths, which would fill the holes of a ring or a letter O.
void joinSubpaths(VPaths::ptr_t& paths)
{
    if (!paths || paths->size() < 2)
        return;
    VPath::ptr_t joined(new VPath());
    for (const VPath::ptr_t& p : *paths) {
        if (!p)
            continue;
        if (joined->points.empty())
            joined->SetWindingFill(p->isWindingFill());
        joined->subpathStart = int32_t(joined->points.size()) + p->subpathStart;
        joined->points.insert(joined->points.end(), p->points.begin(), p->points.end());
    }
    joined->SetStale(true);
    VPaths::ptr_t set(new VPaths());
    set->push_back(joined);
    paths = set;
}

// Whether a box is one the renderers can fill: finite, and not so far out or so large that a
// hostile coordinate would ask for planes no document of this size needs. Planes are made on a
// 64-pixel grid, so what a box costs is its area in whole tiles: a long thin line is cheap.
// A picture of pw x ph pixels may always take what it would at scale 1, turned any way: the
// decoder held that much already.
bool renderable(const DRect& box, const ISize& document, double pw = 0, double ph = 0)
{
    const double w = box.right - box.left, h = box.bottom - box.top;
    if (!std::isfinite(box.left) || !std::isfinite(box.top) || !std::isfinite(w) || !std::isfinite(h) || w < 0 ||
        h < 0)
        return false;
    const double limit = 4.0 * std::max(document.width, document.height) + 16384;
    const double area = 4.0 * double(document.width) * double(document.height) + double(1 << 24);
    const double far = double(1 << 24);
    if (w > far || h > far || std::fabs(box.left) > far || std::fabs(box.top) > far)
        return false;
    const double tiles = std::ceil(std::max(w, 1.0) / 64) * std::ceil(std::max(h, 1.0) / 64) * 4096;
    // Far from the page only when it does not reach it either (a line across it from far off).
    const bool reaches = box.left < document.width && box.right > 0 && box.top < document.height && box.bottom > 0;
    const bool near = (std::fabs(box.left) <= limit && std::fabs(box.top) <= limit) || reaches;
    return near && tiles <= std::max(area, 4.0 * pw * ph);
}

// The shapes of a drawing, left to be rendered when their pixels are first asked for: a
// path-heavy file has tens of thousands of them, each small, and a plane each would cost far
// more than the drawing. A path object caches its bounds and its painter path lazily: those
// caches are filled here, on the load thread, and shapes whose paths another shape reaches are
// marked to be rendered one at a time (renders may come from any thread).
class ShapeRenderQueue
{
public:
    void add(const ShapesLayer::DataPtr& data) { shapes_.push_back(data); }

    void run(const ISize& documentSize, ProgressData* progress)
    {
        std::unordered_map<const void*, int> uses;
        for (const ShapesLayer::DataPtr& data : shapes_) {
            if (!data->paths)
                continue;
            warmCaches(*data->paths);
            keysOf(*data->paths, [&uses](const void* key) { ++uses[key]; });
        }
        CheckCanceled(progress);
        for (const ShapesLayer::DataPtr& data : shapes_) {
            bool alone = data->paths != nullptr;
            if (alone)
                keysOf(*data->paths, [&](const void* key) { alone = alone && (key == nullptr || uses[key] == 1); });
            data->sharedPaths = !alone;
            data->DeferRender(documentSize);
        }
        shapes_.clear();
    }

private:
    static void warmCaches(const DataStorage::VPaths& paths)
    {
        paths.GetBounds(false);
        paths.GetBounds(true);
        const QPainterPath& outline = paths.GetCache().path;
        outline.boundingRect();
        outline.controlPointRect();
    }

    template <class Each>
    static void keysOf(const DataStorage::VPaths& paths, const Each& each)
    {
        each(&paths);
        each(&paths.GetCache());
        for (size_t i = 0; i < paths.size(); ++i)
            each(paths[i].get());
    }

    std::vector<ShapesLayer::DataPtr> shapes_;
};

struct LayerBuilder
{
    DocumentData& document;
    ProgressData* progress;
    BufferMgr buffers;
    uint32_t nextId = 0;
    uint32_t firstId = 0;
    ShapeRenderQueue shapeQueue;

    PixelPlane emptyPlane() const
    {
        return PixelPlane(document.GetChannelSet() & DocumentData::DocumentChannelMask,
                          DataStorage::ChannelType(document.GetSampleType()), ISize(0, 0), document.GetColorInfo());
    }

    void configure(Layer& layer, const SVGLayerStruct& record, double opacity) const
    {
        layer.SetName(record.name);
        layer.SetFlags(record.visible ? 1 : 0);
        layer.SetChannels(document.GetChannelSet() & ~0x4000u);
        LayerCombiner::ptr_t combiner(new LayerCombiner());
        combiner->SetMode(2);
        combiner->SetOpacity(std::isfinite(opacity) ? float(std::min(1.0, std::max(0.0, opacity))) : 1.0f);
        layer.SetCombiner(combiner);
    }

    // The layers made for one group, bottom first (the file's order).
    using Layers = std::vector<Layer::ptr_t>;

    uint32_t insert(Layer::ptr_t& layer, Layers& into)
    {
        // Ids counted here: the document's own search walks the whole tree for every layer.
        if (nextId == 0)
            nextId = document.NextLayerId();
        if (firstId == 0)
            firstId = nextId;
        layer->SetId(nextId++);
        into.push_back(layer);
        return layer->GetId();
    }

    // Each record's layer goes on top of those before it. A group's list is put in place at
    // once: adding one layer at a time to the top moves every layer already there.
    void addList(const std::vector<std::shared_ptr<SVGLayerStruct>>& records, LayerGroup& parent)
    {
        ProgressRange guard;
        BeginProgressRange(guard, progress, int(records.size()));
        Layers added;
        for (const std::shared_ptr<SVGLayerStruct>& record : records) {
            switch (record->kind) {
            case SVGLayerStruct::Group: AddGroupLayer(*record, added); break;
            case SVGLayerStruct::Shapes: AddShapesLayer(*record, added); break;
            case SVGLayerStruct::Image: AddImageLayer(*record, added); break;
            case SVGLayerStruct::Text: AddTextLayer(*record, added); break;
            case SVGLayerStruct::TextOnPath: AddTextOnPathLayer(*record, added); break;
            default: continue;  // definitions and kinds without a layer take no step
            }
            ThrowIfCanceled(guard);
        }
        std::vector<Layer::ptr_t>& children = parent.childrenForEdit();
        children.insert(children.begin(), added.rbegin(), added.rend());
    }

    void AddGroupLayer(const SVGLayerStruct& record, Layers& into)
    {
        Layer::ptr_t layer(new LayerGroup());
        configure(*layer, record, record.opacity);
        insert(layer, into);
        addList(record.children, static_cast<LayerGroup&>(*layer));
    }

    void AddShapesLayer(SVGLayerStruct& record, Layers& into)
    {
        if (!record.shapesData)
            return;
        ShapesLayer::sDataHolder& data = *DetachShapesData(record.shapesData);
        joinSubpaths(data.paths);
        Layer::ptr_t layer(new ShapesLayer());
        auto* shapes = static_cast<ShapesLayer*>(layer.get());
        configure(*shapes, record, record.opacity);
        shapes->SetLocks(0);
        data.plane = emptyPlane();
        XFormUtils::XFormParams placement;
        placement.Reset();
        data.UpdatePlacement(*shapes, placement);
        const double a = data.StrokeOutset();
        const DRect box = data.paths ? data.paths->GetBounds(false) : DRect(0, 0, 0, 0);
        const DRect reach(data.originX - a, data.originY - a, data.originX + box.width() + a,
                          data.originY + box.height() + a);
        if (renderable(reach, document.GetSize()))
            shapeQueue.add(record.shapesData);
        else
            qCWarning(lcFileFormat, "SVG shape left unrendered: its geometry is out of bounds");
        shapes->SetDataHolder(record.shapesData);
        record.layerId = int32_t(insert(layer, into));
    }

    void AddTextLayer(SVGLayerStruct& record, Layers& into)
    {
        if (!record.textData)
            return;
        ProgressRange guard;
        BeginProgressRange(guard, progress, 1);
        Layer::ptr_t layer(new TextLayer());
        auto* text = static_cast<TextLayer*>(layer.get());
        configure(*text, record, 1.0);
        text->SetLocks(0);
        TextLayer::sDataHolder& data = *record.textData;
        data.document->setUndoRedoEnabled(true);
        data.positionX = record.x;
        data.positionY = record.y;
        text->SetPosition(record.x, record.y);
        data.plane = PixelPlane::ptr_t(new PixelPlane(emptyPlane()));
        data.RenderText({}, QAbstractTextDocumentLayout::PaintContext(), nullptr);
        text->SetDataHolder(record.textData);
        record.layerId = int32_t(insert(layer, into));
    }

    void AddTextOnPathLayer(SVGLayerStruct& record, Layers& into)
    {
        if (!record.textOnPathData)
            return;
        Layer::ptr_t layer(new TextOnPathLayer());
        auto* text = static_cast<TextOnPathLayer*>(layer.get());
        configure(*text, record, 1.0);
        text->SetLocks(0);
        TextOnPathLayer::sDataHolder& data = *record.textOnPathData;
        data.plane = emptyPlane();
        text->SetDataHolder(record.textOnPathData);
        TextOnPathLayer::sDataHolder& own = *text->GetDataForEdit();
        own.dirty = true;
        own.pendingSync = 127;
        own.Prepare(buffers);
        const double a = own.StrokeOutset();
        if (own.PathSet() && renderable(DRect(own.contentX - a, own.contentY - a, own.contentX + own.contentW + a,
                                              own.contentY + own.contentH + a),
                                        document.GetSize()))
            text->UpdateContent(document.GetSize(), buffers, nullptr);
        record.layerId = int32_t(insert(layer, into));
    }

    // A picture's samples in the document's channels, sample type and profile. RGB samples are
    // taken as they are (the picture's own profile is not applied); a grey picture's samples go
    // into red, green and blue alike, other models are converted through the picture's profile,
    // and a picture without transparency becomes opaque. Under the document's profile a grey or
    // 16-bit plane would be read as 8-bit RGB, and the layer came out black.
    PixelPlane inDocumentLayout(PixelPlane& picture) const
    {
        using namespace DataStorage;
        const unsigned channels = document.GetChannelSet() & DocumentData::DocumentChannelMask;
        const auto type = ChannelType(document.GetSampleType());
        const unsigned colours = picture.channelMask(ChannelMasks::Color);
        if (picture.channelMask(ChannelMasks::AllIds) == channels && picture.commonType() == type) {
            PixelPlane same;
            same.swap(picture);
            same.setProfile(document.GetColorInfo());
            return same;
        }
        PixelPlane out(channels, type, picture.size(), document.GetColorInfo());
        if (out.hasChannel(ChannelIds::Alpha))
            out.channelRW(ChannelIds::Alpha)->fillRectMax(out.rect());
        if (colours == channelBit(ChannelIds::Gray) || colours == 0x1Cu) {
            PixelPlane samples;
            for (const ChannelId id : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue})
                samples.setChannel(id, *picture.channel(colours == 0x1Cu ? id : ChannelIds::Gray));
            if (picture.hasChannel(ChannelIds::Alpha))
                samples.setChannel(ChannelIds::Alpha, *picture.channel(ChannelIds::Alpha));
            out.copyChannelsRect(samples, ChannelMasks::AllIds, samples.rect(), IPoint(0, 0));
        } else {
            out.copyRect(picture, picture.rect(), IPoint(0, 0));
        }
        return out;
    }

    void AddImageLayer(SVGLayerStruct& record, Layers& into)
    {
        const int pw = record.plane.width(), ph = record.plane.height();
        if (pw <= 0 || ph <= 0)
            return;
        const DRect placed = XFormUtils::MapBox(record.transform, DRect(0, 0, pw, ph));
        const DRect pixels(std::floor(placed.left), std::floor(placed.top), std::ceil(placed.right),
                           std::ceil(placed.bottom));
        if (!renderable(pixels, document.GetSize(), pw, ph) || pixels.width() < 1 || pixels.height() < 1) {
            qCWarning(lcFileFormat, "SVG image left out: its placement is out of bounds");
            return;
        }
        Layer::ptr_t layer(new RasterLayer());
        auto* raster = static_cast<RasterLayer*>(layer.get());
        configure(*raster, record, record.opacity);
        raster->SetLocks(0);
        PixelPlane::ptr_t plane(new PixelPlane(inDocumentLayout(record.plane)));
        raster->SetPlane(plane);
        raster->SetPixelOffset(record.x, record.y);
        const DAffineTransform inverse = record.transform.inverted();
        if (!std::all_of(std::begin(inverse.m), std::end(inverse.m), [](double v) { return std::isfinite(v); }))
            return;  // a flattened image covers no area
        XFormUtils::XFormParams placement;
        placement.Reset();
        placement.sizeX = pw;
        placement.sizeY = ph;
        placement.matrix = record.transform;
        placement.inverse = inverse;
        const Layer::ptr_t source(raster->Clone());
        raster->Transform(*source, placement, document.GetSize(), &buffers, 0x1000, progress);
        CheckCanceled(progress);
        QImage thumbnail;
        if (raster->GetPlane() && toQImage(thumbnail, *raster->GetPlane(), 256))
            raster->SetThumbnail(thumbnail, false, QString());
        record.layerId = int32_t(insert(layer, into));
    }
};

}  // namespace

void SvgFileStruct::BuildLayers(DocumentData& document, ActiveLayers& selection, ProgressData* progress)
{
    if (rootLayer->children.empty())
        ThrowFileFormatError("Read error!");
    LayerBuilder builder{document, progress, {}, 0, 0, {}};
    builder.addList(rootLayer->children, *static_cast<LayerGroup*>(Layer::ptr_t::Detach(document.RootSlot())));
    if (builder.firstId != 0 && document.GetActiveLayers().layerIds.empty())
        document.ActiveLayersForEdit().layerIds.push_back(builder.firstId);
    builder.shapeQueue.run(document.GetSize(), progress);
    selection.layerIds.push_back(1);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
