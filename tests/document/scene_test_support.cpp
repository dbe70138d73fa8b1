/*
 * Builds layered documents with random pixels, composites them through the scene graph and works
 * out the same composite pixel by pixel in double precision to compare the two. The builders add
 * layers from the bottom up and draw from the caller's generator, so the order of the calls
 * decides the pixels. Graph::run delivers the composite under test, and compareWithReference asks
 * Reference::at for the expected value of each pixel. Reference walks the tree recursively: list
 * groups clipped layers with their base, layerOver and groupOver work out what a layer
 * contributes, and combine blends it. Reference caches unpacked layers by address, so a document
 * must not change while a Reference to it is in use.
 */
#include "scene_test_support.h"

#include "blend_if_reference.h"
#include "combine_test_support.h"
#include "document_test_support.h"
#include "processing/blend_mode_references.h"

#include "document/compositing/BlendModes.h"
#include "document/compositing/LayerCombiner.h"
#include "document/layers/LayerGroup.h"
#include "storage/ChannelId.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <sstream>

namespace SceneTest {

using namespace BlendReference;

// ---- Building

DocumentData::ptr_t newDocument(int width, int height, uint32_t colours, int type)
{
    // The alpha bit 0x2000 is added here, so callers pass the colour bits alone, such as 0x1c for
    // RGB.
    DocumentData::ptr_t doc(new DocumentData());
    doc->SetChannelSet(colours | 0x2000u);
    doc->SetSampleType(type);
    doc->SetSize(width, height);
    return doc;
}

// Takes the channels and the sample type from the document, so the layer needs no conversion
// there. The colours are drawn before the alpha; changing that order, or adding a draw, changes
// the pixels of everything built afterwards with the same generator. Width and height may be 0.
RasterLayer::ptr_t randomLayer(const DocumentData& doc, int width, int height, int x, int y, Alpha alpha,
                               std::mt19937& rng)
{
    // Keeps the colour bits and drops the alpha bit 0x2000, which is added again where the plane
    // is made.
    const uint32_t colours = doc.GetChannelSet() & 0x1ffeu;
    const int type = doc.GetSampleType();
    PixelPlane::ptr_t plane(new PixelPlane(colours | 0x2000u, type, ISize(width, height)));
    for (ChannelIdIterator it(colours); !it.atEnd(); ++it)
        DocTest::fillRandom(*plane->channelRW(*it), rng);
    DataChannel& a = *plane->channelRW(ChannelIds::Alpha);
    if (alpha == Alpha::Opaque) {
        a.fillRectMax(a.rect());
    } else if (alpha == Alpha::Random) {
        DocTest::fillRandom(a, rng);
    } else {
        // A soft blob in the middle, transparent at the edges.
        std::vector<float> v(size_t(width) * size_t(height));
        // For a blob of 110 by 80 the radius is 80 * 0.45 = 36. Alpha is then 1 up to 0.2 * 36 =
        // 7.2 pixels from the centre and reaches 0 at 1.2 * 36 = 43.2 pixels, so the corners are
        // clear.
        const double cx = width / 2.0, cy = height / 2.0, r = std::min(width, height) * 0.45;
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i) {
                const double d = std::hypot(i + 0.5 - cx, j + 0.5 - cy) / r;
                v[size_t(j) * size_t(width) + size_t(i)] = float(std::clamp(1.2 - d, 0.0, 1.0));
            }
        // The blob is computed once in float and then converted, so a single formula serves the
        // different sample types. The stride is in bytes, hence width * 4.
        DataChannel f(ISize(width, height), ChannelF32);
        setData(f, f.rect(), v.data(), unsigned(width * 4));
        DataChannel converted(f, type);
        a.swap(converted);
    }
    RasterLayer::ptr_t layer(new RasterLayer());
    layer->SetPlane(plane);
    layer->SetChannels(colours | 0x2000u);
    layer->SetPosition(x, y);
    // Without a combiner the reference would leave the layer out; callers that need another mode
    // or opacity replace this one.
    layer->SetCombiner(blend(ModeNormal));
    layer->CalcBounds(nullptr);
    return layer;
}

// Makes a new combiner at each call, so layers built here do not share one and can be changed
// separately. The two opacities are not interchangeable: the reference multiplies them for
// ordinary layers and groups, but uses the opacity alone for adjustment layers and for the base of
// a clipping run.
LayerCombiner::ptr_t blend(int mode, float opacity, float fill)
{
    LayerCombiner::ptr_t c(new LayerCombiner());
    c->SetMode(mode);
    c->SetOpacity(opacity);
    c->SetFillOpacity(fill);
    return c;
}

// The new layer goes above its earlier siblings. The returned id can serve as the parent of
// further layers when the layer is a group.
uint32_t add(DocumentData::ptr_t& doc, Layer::ptr_t layer, uint32_t parent)
{
    return doc->AddLayer(layer, parent, 0, 0);
}

// The group is returned by id and starts empty. Children are added to it with that id; left
// without children it does not change the composite.
uint32_t addGroup(DocumentData::ptr_t& doc, int mode, float opacity, float fill, uint32_t parent)
{
    Layer::ptr_t g(new LayerGroup());
    g->SetCombiner(blend(mode, opacity, fill));
    g->SetChannels(doc->GetChannelSet());
    return add(doc, g, parent);
}

// Pairs each tree with six combinations of colour model and sample type, so two trees give twelve
// parameters. A parameter keeps a pointer to its tree, so the array passed in has to outlive the
// parameters.
std::vector<TreeParam> treeParams(const TreeCase* begin, const TreeCase* end)
{
    std::vector<TreeParam> v;
    for (const TreeCase* t = begin; t != end; ++t)
        for (auto [colours, type] : std::initializer_list<std::pair<uint32_t, int>>{
                 {0x1c, ChannelU8}, {0x1c, ChannelU16}, {0x1c, ChannelF32}, {0x2, ChannelU8}, {0x1e0, ChannelU8},
                 {0xe00, ChannelU16}})
            v.push_back({t, colours, type});
    return v;
}

// The sample type is part of the name because the three RGB variants of a tree would otherwise
// share one, and test names must be unique. A mask other than the three compared here is named
// Lab.
std::string treeParamName(const TreeParam& p)
{
    const char* model = p.colours == 0x1c ? "Rgb" : p.colours == 0x2 ? "Grey" : p.colours == 0x1e0 ? "Cmyk" : "Lab";
    return std::string(p.tree->name) + "_" + model + std::to_string(-p.type);
}

namespace {

// Replaces the plain combiner from randomLayer. The fill opacity stays at the default of blend.
Layer::ptr_t placed(DocumentData::ptr_t& doc, std::mt19937& rng, int mode, float opacity, Alpha alpha, int x, int y,
                    int w, int h)
{
    RasterLayer::ptr_t l = randomLayer(*doc, w, h, x, y, alpha, rng);
    l->SetCombiner(blend(mode, opacity));
    return l;
}

const TreeCase kEdgePlacementTrees[] = {
    {"LayersFarOutsideTheCanvas",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         add(doc, placed(doc, rng, ModeNormal, 1, Alpha::Opaque, 0, 0, 150, 100));
         add(doc, placed(doc, rng, ModeMultiply, 1, Alpha::Opaque, 1 << 30, 1 << 30, 40, 30));
         add(doc, placed(doc, rng, ModeScreen, 0.7f, Alpha::Random, -(1 << 30), 5, 40, 30));
         // The right edge would be INT_MAX - 20 + 40, which does not fit an int, so this layer
         // tries the bounds arithmetic at its limit.
         add(doc, placed(doc, rng, ModeHue, 1, Alpha::Opaque, INT_MAX - 20, 0, 40, 30));
         add(doc, placed(doc, rng, ModeNormal, 1, Alpha::Opaque, 0, INT_MIN + 20, 40, 30));
         // Of this layer a single pixel falls on the canvas of 150 by 100, the one at 149,99.
         add(doc, placed(doc, rng, ModeOverlay, 1, Alpha::Opaque, 149, 99, 40, 30));
         // The last column and row of the layer, 39 and 29, land on pixel 0,0, the single one that
         // shows.
         add(doc, placed(doc, rng, ModeDifference, 1, Alpha::Opaque, -39, -29, 40, 30));
         // Spans the columns -40 to -1 and so ends right at the canvas edge without touching it.
         add(doc, placed(doc, rng, ModeNormal, 1, Alpha::Opaque, -40, 10, 40, 30));
         Layer::ptr_t masked = placed(doc, rng, ModeNormal, 0.8f, Alpha::Opaque, -(1 << 29), -(1 << 29), 20, 20);
         // Follows the placing because giveMask takes the mask's position and sample type from the
         // layer.
         giveMask(*masked, 20, 20, rng);
         const uint32_t g = addGroup(doc, ModePassThrough, 0.6f, 1);
         add(doc, masked, g);
     }},
    {"EmptyAndOnePixelLayers",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         add(doc, placed(doc, rng, ModeNormal, 1, Alpha::Opaque, 0, 0, 150, 100));
         add(doc, placed(doc, rng, ModeNormal, 1, Alpha::Opaque, 10, 10, 0, 0));
         // No width but a height of 7, so a test for emptiness that looks at one side alone would
         // miss it.
         add(doc, placed(doc, rng, ModeMultiply, 0.5f, Alpha::Random, 20, 20, 0, 7));
         add(doc, placed(doc, rng, ModeHue, 1, Alpha::Opaque, 30, 30, 1, 1));
         // Covers exactly the last column of the canvas.
         add(doc, placed(doc, rng, ModeScreen, 1, Alpha::Random, 149, 0, 1, 100));
         const uint32_t g = addGroup(doc, ModePassThrough, 0.5f, 1);
         // This group has a child but no pixels, while the one added next has no children at all;
         // they take different paths through groupOver.
         add(doc, placed(doc, rng, ModeNormal, 1, Alpha::Opaque, 5, 5, 0, 0), g);
         addGroup(doc, ModeNormal, 0.8f, 1);
     }},
};

// Adjustment layers, which only the scene graph composites.
const TreeCase kAdjustmentMaskTrees[] = {
    {"AdjustmentMasksAtTheEdges",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         // Random alpha, so the adjustments also meet partly transparent pixels, whose
         // transparency they have to keep.
         add(doc, placed(doc, rng, ModeNormal, 1, Alpha::Random, 0, 0, 150, 100));
         // One masked pixel, masks hanging over two corners, one far outside, one over everything.
         const struct
         {
             // On the canvas of 150 by 100 the second mask covers columns and rows 0 to 19, and
             // the third covers columns 140 to 149 and rows 95 to 99.
             int x, y, w, h, mode;
         } masks[] = {{7, 3, 1, 1, ModeNormal},      {-10, -10, 30, 30, ModeMultiply}, {140, 95, 30, 30, ModeScreen},
                      {1 << 30, 0, 5, 5, ModeNormal}, {0, 0, 150, 100, ModeOverlay}};
         for (const auto& m : masks) {
             Layer::ptr_t l = invertLayer(*doc, m.mode, 0.7f);
             giveMask(*l, m.w, m.h, rng);
             // giveMask has just put the mask at the layer's own position, so the wanted position
             // must be set after it and the mask bounds brought up to date again.
             l->SetMaskPosition(m.x, m.y);
             l->UpdateMaskBounds(nullptr);
             add(doc, l);
         }
     }},
};

// Adds the flag to those already set and hands the layer back so that the call can be nested in
// add. The layer is then clipped to the nearest unclipped sibling below it.
Layer::ptr_t clippedTo(Layer::ptr_t layer)
{
    layer->SetFlags(layer->GetFlags() | Layer::FlagClipped);
    return layer;
}

// A pass-through group as a clipping base, its children in modes that see the backdrop (soft
// edges and all), two layers clipped to it.
struct PassThroughBase
{
    // The opacity is the group's. childMode belongs to the lower of its two children and
    // clippedMode to the lower of the two clipped layers; the upper ones have fixed modes.
    const char* name;
    Alpha backdrop;
    float opacity;
    int childMode, clippedMode;
    bool masked, ranged;
};
// The tree cases capture references to these entries, so the table has to have static lifetime.
const PassThroughBase kPassThroughBases[] = {
    {"PassThroughBaseOverAnOpaqueBackdrop", Alpha::Opaque, 1, ModeExclusion, ModeLighterColor, false, false},
    {"PassThroughBaseOverATransparentBackdrop", Alpha::Random, 0.7f, ModeDifference, ModeScreen, false, false},
    {"MaskedPassThroughBase", Alpha::Opaque, 1, ModeOverlay, ModeNormal, true, false},
    // "Blend If" ranges test the group's own colours, on transparent black as before.
    {"PassThroughBaseWithBlendIf", Alpha::Opaque, 1, ModeExclusion, ModeNormal, false, true},
};

// The clipped layers are added after the group and beside it, not inside it; any unclipped layer
// put in between would become their base instead.
void buildPassThroughBase(const PassThroughBase& c, DocumentData::ptr_t& doc, std::mt19937& rng)
{
    add(doc, placed(doc, rng, ModeNormal, 1, c.backdrop, 0, 0, 150, 100));
    const uint32_t g = addGroup(doc, ModePassThrough, c.opacity, 1);
    add(doc, placed(doc, rng, c.childMode, 1, Alpha::Blob, 20, 10, 110, 80), g);
    add(doc, placed(doc, rng, ModeMultiply, 0.8f, Alpha::Random, 50, 30, 100, 70), g);
    // The group was given no pixels from which giveMask could take a sample type, so the mask is
    // made in the document's type.
    if (c.masked)
        giveTypedMask(*doc, *doc->FindLayer(g), 100, 80, rng);
    if (c.ranged) {
        // Ranges that are not the default also decide the path in clipGroup: it then keeps the
        // group's colours as composited on transparent black.
        LayerCombinerFilter::ptr_t f(new LayerCombinerFilter());
        f->ThisLayer = {30, 90, 200, 250};
        doc->FindLayer(g)->SetCombinerFilter(f);
    }
    add(doc, clippedTo(placed(doc, rng, c.clippedMode, 0.9f, Alpha::Random, 0, 0, 150, 60)));
    add(doc, clippedTo(placed(doc, rng, ModeNormal, 1, Alpha::Blob, 40, 20, 80, 60)));
}

} // namespace

// Builds the smallest tree with a pass-through base: an opaque backdrop, a group with one soft
// child and one layer clipped to the group. The clipped layer is as wide as the canvas but
// clippedHeight tall, so the rows below it show the group with nothing clipped to it. The ids let
// a test find and change the layers later.
PassThroughBaseIds addPassThroughBase(DocumentData::ptr_t& doc, std::mt19937& rng, const IRect& child,
                                      int clippedHeight, float clippedOpacity)
{
    const ISize size = doc->GetSize();
    PassThroughBaseIds ids;
    ids.backdrop = add(doc, randomLayer(*doc, size.width, size.height, 0, 0, Alpha::Opaque, rng));
    ids.group = addGroup(doc, ModePassThrough, 1, 1);
    RasterLayer::ptr_t x = randomLayer(*doc, child.width(), child.height(), child.left, child.top, Alpha::Blob, rng);
    x->SetCombiner(blend(ModeExclusion));
    ids.child = add(doc, x, ids.group);
    RasterLayer::ptr_t c = randomLayer(*doc, size.width, clippedHeight, 0, 0, Alpha::Opaque, rng);
    c->SetCombiner(blend(ModeLighterColor, clippedOpacity));
    ids.clipped = add(doc, clippedTo(c));
    return ids;
}

// The mask starts at the layer's position. ChannelMaskApplied has to be set along with it, since
// the reference ignores a mask without that flag.
void giveTypedMask(const DocumentData& doc, Layer& layer, int width, int height, std::mt19937& rng)
{
    DataChannel::ptr_t m(new DataChannel(ISize(width, height), doc.GetSampleType()));
    DocTest::fillRandom(*m, rng);
    layer.SetMask(m);
    layer.SetMaskPosition(layer.GetPosition().x, layer.GetPosition().y);
    layer.SetChannels(layer.GetChannels() | Layer::ChannelMaskApplied);
    layer.UpdateMaskBounds(nullptr);
}

std::vector<TreeParam> passThroughBaseTreeParams()
{
    // Static because the parameters point into this vector and are used after the function has
    // returned. The pointers are taken once it is complete, as a later push_back could move the
    // elements.
    static const std::vector<TreeCase> cases = [] {
        std::vector<TreeCase> v;
        for (const PassThroughBase& c : kPassThroughBases)
            v.push_back({c.name, [&c](DocumentData::ptr_t& doc, std::mt19937& rng) { buildPassThroughBase(c, doc, rng); }});
        return v;
    }();
    return treeParams(cases.data(), cases.data() + cases.size());
}

std::vector<TreeParam> edgePlacementTreeParams()
{
    return treeParams(std::begin(kEdgePlacementTrees), std::end(kEdgePlacementTrees));
}

std::vector<TreeParam> adjustmentMaskTreeParams()
{
    return treeParams(std::begin(kAdjustmentMaskTrees), std::end(kAdjustmentMaskTrees));
}

// Differs from giveTypedMask in the sample type, which comes from the layer's pixels. A layer
// whose plane has no common type gets an 8-bit mask even in a 16-bit document, a mixture that
// maskedAlpha covers.
void giveMask(Layer& layer, int width, int height, std::mt19937& rng)
{
    // In the layer's sample type: a float layer with an 8-bit mask is multiplied in 8 bits.
    const int type = layer.GetPixelPlane().commonType() ? layer.GetPixelPlane().commonType() : ChannelU8;
    DataChannel::ptr_t m(new DataChannel(ISize(width, height), type));
    DocTest::fillRandom(*m, rng);
    layer.SetMask(m);
    layer.SetMaskPosition(layer.GetPosition().x, layer.GetPosition().y);
    layer.SetChannels(layer.GetChannels() | Layer::ChannelMaskApplied);
    layer.UpdateMaskBounds(nullptr);
}

// Inverts the colour samples inside the given regions and leaves alpha and the samples outside
// them alone. An 8-bit 200 becomes 55.
void InvertAdjustment::Apply(PixelPlane& destination, const PixelPlane& source, const ChannelRegions& regions, int,
                             ProgressData*, PrecalcHolder&) const
{
    // A channel must be asked for and exist in both planes. The mask 0x1ffe leaves out the alpha
    // bit 0x2000.
    const unsigned colours = regions.mask() & destination.channelMask(0x1ffeu) & source.channelMask(0x1ffeu);
    for (ChannelIdIterator it(colours); !it.atEnd(); ++it) {
        // Held: writing the destination (the same plane) may replace the channel object.
        const DataChannel::ptr_t hold(source.channel(*it));
        const DataChannel& from = *hold;
        std::vector<float> v;
        for (const IRect& r : regions.colorRegion()) {
            // Regions may reach past the channel; the part outside has no samples to read.
            const IRect c = r.intersected(from.rect());
            if (c.isEmpty())
                continue;
            // Through float: exact for 8 and 16 bits.
            DataChannel f(from, ChannelF32);
            v.resize(size_t(c.width()) * size_t(c.height()));
            getData(f, c, v.data(), unsigned(c.width() * 4));
            for (float& x : v)
                x = 1.0f - x;
            setData(f, c, v.data(), unsigned(c.width() * 4));
            // Converted back to the channel's own type, and just the rectangle is copied, so the
            // samples around it keep their stored values.
            DataChannel back(f, from.type());
            destination.channelRW(*it)->copyRect(back, c, c.topLeft());
        }
    }
}

// The reference does not run InvertAdjustment; its layerOver computes 1 - v by itself. A change to
// the adjustment has to be made in both places.
Layer::ptr_t invertLayer(const DocumentData& doc, int mode, float opacity)
{
    AdjustLayer::ptr_t l(new AdjustLayer());
    l->SetAdjustment(Adjustment::ptr_t(new InvertAdjustment()));
    l->SetCombiner(blend(mode, opacity));
    l->SetChannels(doc.GetChannelSet());
    return l;
}

// ---- Running

Graph::Graph(bool thumbnails) : sg(new SG::cSceneGraph(3, thumbnails))
{
    DocTest::ensureApp();
}

// The plane is read last, after the full sync and after the events queued by then have been
// handled.
const PixelPlane& Graph::run(const DocumentData::ptr_t& doc, int mode)
{
    sg->Update(doc.get(), 0, {}, mode);
    sg->Validate(int(SG::eSGFullSync));
    DocTest::drainEvents();
    return sg->CompositePlane(2);
}

// ---- Reference

std::vector<double> unit(const DataChannel& channel)
{
    return DocTest::unitValues(channel);
}

// The order of ids_ fixes which colour each index of a Px stands for, so the other methods must
// use the same index for the same channel.
Reference::Reference(const DocumentData& doc) : doc_(doc), type_(doc.GetSampleType())
{
    const uint32_t colours = doc.GetChannelSet() & 0x1ffeu;
    for (ChannelIdIterator it(colours); !it.atEnd(); ++it)
        ids_.push_back(*it);
    // Marks CMYK, where a higher value means more ink and so less light; combine then picks other
    // formulas for some modes.
    ink_ = colours == 0x1e0u;
}

// Rounds to what the sample type can store: 0.5 in 8 bits is 127.5, stored as 128, and comes back
// as 0.50196. The clamp comes first, so float values are limited to 0..1 as well. Results are
// rounded after each layer, so the rounding adds up as it does in a composite kept in that type.
double Reference::quantize(double v) const
{
    v = std::clamp(v, 0.0, 1.0);
    if (type_ == ChannelU8)
        return std::round(v * 255.0) / 255.0;
    if (type_ == ChannelU16)
        return std::round(v * 65535.0) / 65535.0;
    return double(float(v));
}

// Unpacks a layer at first use and keeps it, because the pixels are asked for one at a time. Later
// changes to the layer are not noticed.
const Reference::LayerData& Reference::data(const Layer& layer) const
{
    auto it = cache_.find(&layer);
    if (it != cache_.end())
        return it->second;
    LayerData d;
    const PixelPlane& p = layer.GetPixelPlane();
    d.offset = layer.GetPixelOffset();
    d.size = p.size();
    // A colour channel the layer lacks reads as 0. A missing alpha channel is left empty instead,
    // which sample takes as opaque.
    for (ChannelId id : ids_)
        d.colours.push_back(p.channel(id) ? unit(*p.channel(id)) : std::vector<double>(size_t(d.size.width) * size_t(d.size.height), 0.0));
    if (p.channel(ChannelIds::Alpha))
        d.alpha = unit(*p.channel(ChannelIds::Alpha));
    if (layer.GetMask() && (layer.GetChannels() & Layer::ChannelMaskApplied)) {
        d.mask = unit(*layer.GetMask());
        d.maskSize = layer.GetMask()->size();
        d.maskOffset = layer.GetMaskPixelOffset();
        d.maskType = layer.GetMask()->type();
    }
    return cache_.emplace(&layer, std::move(d)).first->second;
}

// With 8 bits on both sides, alpha 200 and mask 128 give 200 * 128 / 255 = 100.4, stored as 100.
// With a 16-bit mask in an 8-bit document the product is rounded to 16 bits first and to 8 bits
// after that, which can differ from rounding once.
double Reference::maskedAlpha(double alpha, double mask, int maskType) const
{
    // The product is taken in the coarser of the two sample types (16-bit before 8-bit before
    // float), as the multiply kernel works.
    const int work = (type_ == ChannelU16 || maskType == ChannelU16)  ? ChannelU16
                     : (type_ == ChannelU8 || maskType == ChannelU8) ? ChannelU8
                                                                      : ChannelF32;
    auto q = [](double v, int t) {
        return t == ChannelU8 ? std::round(v * 255.0) / 255.0 : t == ChannelU16 ? std::round(v * 65535.0) / 65535.0 : double(float(v));
    };
    return quantize(q(q(alpha, work) * q(mask, work), work));
}

// Takes canvas coordinates. For a layer 40 wide at x = -39, canvas column 0 is its column 39.
// Outside the layer the result is a transparent pixel.
Px Reference::sample(const Layer& layer, int x, int y) const
{
    const LayerData& d = data(layer);
    Px s;
    const int lx = x - d.offset.x, ly = y - d.offset.y;
    if (lx < 0 || ly < 0 || lx >= d.size.width || ly >= d.size.height)
        return s;
    const size_t i = size_t(ly) * size_t(d.size.width) + size_t(lx);
    for (size_t k = 0; k < ids_.size(); ++k)
        s.c[k] = d.colours[k][i];
    s.a = d.alpha.empty() ? 1.0 : d.alpha[i];
    // The mask is multiplied in here, so callers get an alpha that already includes it and must
    // not apply it again.
    if (!d.mask.empty())
        s.a = maskedAlpha(s.a, maskAt(layer, x, y), d.maskType);
    return s;
}

// Outside the mask the result is 0, so a layer is hidden where its mask does not reach. The
// callers first make sure that a mask applies.
double Reference::maskAt(const Layer& layer, int x, int y) const
{
    const LayerData& d = data(layer);
    const int mx = x - d.maskOffset.x, my = y - d.maskOffset.y;
    if (mx < 0 || my < 0 || mx >= d.maskSize.width || my >= d.maskSize.height)
        return 0.0;
    return d.mask[size_t(my) * size_t(d.maskSize.width) + size_t(mx)];
}

namespace {

// Stored units of a unit value.
double storedOf(double v, int type)
{
    return type == ChannelU8 ? std::round(v * 255.0) : type == ChannelU16 ? std::round(v * 65535.0) : v;
}

// Three channels starting with red select model 2 and four channels model 3; grey and Lab both end
// up at 1.
double testedValue(const std::vector<ChannelId>& ids, int type, const Px& p)
{
    const int model = ids.size() == 3 && ids[0] == ChannelIds::Red ? 2 : ids.size() == 4 ? 3 : 1;
    return BlendIfReference::testedValue(model, type, p.c);
}

// The weight in unit values.
double weighed(const LayerCombinerFilter::sRange& r, int type, double v, double alpha)
{
    // The weighing works on alpha in stored units, so 0.5 goes in as 128 in 8 bits, and the
    // division by F brings the result back to 0..1.
    const double F = type == ChannelU8 ? 255.0 : type == ChannelU16 ? 65535.0 : 1.0;
    return BlendIfReference::weighed(r, type, v, storedOf(alpha, type)) / F;
}

// A blend formula and how it adapts to the colour model. Family A is used unchanged everywhere. B
// works on complemented values in CMYK. C does so too and has its own formula for the second and
// third Lab channels. D shares that Lab formula but in CMYK switches to inkDual, which is null for
// the other families.
struct ModeRef
{
    RefFn f;
    char family;
    RefFn inkDual;
};

// The duals exist because ink is the complement of light. Multiplying light 0.5 by 0.5 leaves
// 0.25, which is 0.75 ink, and that is what screen gives for inks of 0.5 and 0.5.
ModeRef separableOf(int mode)
{
    switch (mode) {
    case ModeDarken: return {darkenRef, 'D', lightenRef};
    case ModeMultiply: return {multiplyRef, 'D', screenRef};
    case ModeColorBurn: return {burnRef, 'D', dodgeRef};
    case ModeLinearBurn: return {linearBurnRef, 'C', nullptr};
    case ModeLighten: return {lightenRef, 'D', darkenRef};
    case ModeScreen: return {screenRef, 'D', multiplyRef};
    case ModeColorDodge: return {dodgeRef, 'D', burnRef};
    case ModeLinearDodge: return {plusRef, 'C', nullptr};
    case ModeOverlay: return {overlayRef, 'A', nullptr};
    case ModeSoftLight: return {softLightRef, 'A', nullptr};
    case ModeHardLight: return {hardLightRef, 'A', nullptr};
    case ModeLinearLight: return {linearLightRef, 'A', nullptr};
    case ModeVividLight: return {vividLightRef, 'A', nullptr};
    case ModePinLight: return {pinLightRef, 'A', nullptr};
    case ModeHardMix: return {hardMixRef, 'A', nullptr};
    case ModeDifference: return {differenceRef, 'B', nullptr};
    case ModeExclusion: return {exclusionRef, 'B', nullptr};
    case ModeSubtract: return {subtractRef, 'B', nullptr};
    case ModeDivide: return {divideRef, 'B', nullptr};
    // Modes not listed return the source colour, which is Normal. A pass-through base that
    // clipGroup hands to combine ends up here too.
    default: return {[](double, double s) { return s; }, 'A', nullptr};
    }
}

} // namespace

// The second range weighs the result of the first, so a pixel has to pass both. A default range is
// skipped altogether, which leaves the alpha free of an extra rounding.
double Reference::blendIf(const LayerCombinerFilter& f, double alpha, const Px& own, const Px& under) const
{
    double a = alpha;
    if (!f.ThisLayer.IsDefault())
        a = weighed(f.ThisLayer, type_, testedValue(ids_, type_, own), a);
    if (!f.UnderlyingLayer.IsDefault())
        a = weighed(f.UnderlyingLayer, type_, testedValue(ids_, type_, under), a);
    return a;
}

// Lays s, with its alpha scaled by k, over b. The resulting coverage is that of the two together:
// alphas of 0.5 and 0.5 give 0.75.
Px Reference::combine(int mode, const Px& b, const Px& s, double k) const
{
    const double as = s.a * k;
    const double ar = b.a + as - b.a * as;
    Px out = b;
    // The stored alpha is rounded, but the divisions below use the exact ar.
    out.a = quantize(ar);
    // Nothing covers the pixel, and the divisions by ar below would fail.
    if (ar == 0.0)
        return out;
    const bool lab = ids_.size() == 3 && ids_[0] == ChannelIds::L;
    const bool grey = ids_.size() == 1;
    if (grey && (mode == ModeDarkerColor || mode == ModeLighterColor))
        mode = mode == ModeDarkerColor ? ModeDarken : ModeLighten;  // the separable equivalents on grey
    // The range test relies on hue, saturation, colour and luminosity having adjacent values in
    // that order. These modes need the whole pixel at once, so they cannot go through the channel
    // loop further down.
    if ((mode >= ModeHue && mode <= ModeLuminosity) || mode == ModeDarkerColor || mode == ModeLighterColor) {
        DocTest::Whole w = mode == ModeHue ? DocTest::Whole::Hue : mode == ModeSaturation ? DocTest::Whole::Saturation
                           : mode == ModeColor ? DocTest::Whole::Color : mode == ModeLuminosity ? DocTest::Whole::Luminosity
                           : mode == ModeDarkerColor ? DocTest::Whole::Darker : DocTest::Whole::Lighter;
        double x3[4] = {};
        if (ids_.size() == 3 && !lab)
            DocTest::hslRgb(w, b.c, s.c, x3);
        else if (ink_)
            DocTest::hslCmyk(w, b.c, s.c, x3);
        else if (lab)
            DocTest::hslLab(w, b.c, s.c, x3);
        else
            std::copy(s.c, s.c + 4, x3);  // grey: Normal
        // The three weights are the areas where the source lies alone, where the backdrop lies
        // alone and where they overlap; together they make ar. With an opaque backdrop and as =
        // 0.25 they are 0, 0.75 and 0.25.
        for (size_t i = 0; i < ids_.size(); ++i)
            out.c[i] = quantize((s.c[i] * as * (1 - b.a) + b.c[i] * b.a * (1 - as) + x3[i] * as * b.a) / ar);
        return out;
    }
    const ModeRef m = separableOf(mode);
    for (size_t i = 0; i < ids_.size(); ++i) {
        RefFn f = m.f;
        bool complement = false;
        // In Lab, index 0 is lightness; the other two channels take a formula of their own in
        // families C and D.
        const bool ab = lab && i > 0;
        if ((m.family == 'C' || m.family == 'D') && ab)
            f = plusAbRef;
        else if (ink_ && m.family == 'D')
            f = m.inkDual;
        else if (ink_ && (m.family == 'B' || m.family == 'C'))
            complement = true;
        const auto r = composite(f, b.c[i], b.a, s.c[i], as, complement);
        // When composite yields no value, the channel keeps the backdrop's colour.
        out.c[i] = r ? quantize(*r) : b.c[i];
    }
    return out;
}

// Goes from a at t = 0 to b at t = 1, weighting colours by alpha so that a transparent side lends
// no colour. An opaque a and a transparent b at t = 0.5 give alpha 0.5 in the colour of a. If
// neither has weight, the colour of a stays.
Px Reference::interpolate(const Px& a, const Px& b, double t) const
{
    Px out;
    const double wa = a.a * (1 - t), wb = b.a * t;
    out.a = quantize(wa + wb);
    for (size_t i = 0; i < ids_.size(); ++i)
        out.c[i] = wa + wb > 0 ? quantize((a.c[i] * wa + b.c[i] * wb) / (wa + wb)) : a.c[i];
    return out;
}

// The override replaces mode and opacity for the blend. Visibility and zero opacity are still
// judged by the layer's own combiner, so an override cannot bring back a hidden layer.
Px Reference::layerOver(const Layer& layer, const Px& backdrop, int x, int y, const LayerCombiner* override) const
{
    const LayerCombiner* c = override ? override : layer.GetCombiner().get();
    if (!layer.IsVisible() || (layer.GetCombiner() && layer.GetCombiner()->GetOpacity() == 0.0f))
        return backdrop;
    // Groups are handled before the check for a combiner, since a group without one counts as
    // pass-through.
    if (const auto* g = qobject_cast<const LayerGroup*>(&layer))
        return groupOver(*g, backdrop, x, y, c);
    if (!c)
        return backdrop;
    if (qobject_cast<const AdjustLayer*>(&layer)) {
        // The adjusted backdrop blended over the backdrop as if it were opaque, shown with the
        // layer's opacity (and where a mask applies, the backdrop's transparency times the mask);
        // the backdrop keeps its transparency, and nothing changes where nothing lies.
        if (backdrop.a <= 0.0)
            return backdrop;
        // For a grey 0.2 at alpha 0.5 without a mask, in Normal at opacity 0.7, the colour is 0.3
        // * 0.2 + 0.7 * 0.8 = 0.62 and the alpha stays 0.5.
        Px b = backdrop, s = backdrop;
        b.a = 1.0;
        for (double& v : s.c)
            v = 1.0 - v;
        const bool masked = layer.GetMask() && (layer.GetChannels() & Layer::ChannelMaskApplied);
        s.a = masked ? maskedAlpha(backdrop.a, maskAt(layer, x, y), data(layer).maskType) : 1.0;
        // Blend If weighs where it shows, both ranges tested on the backdrop (the layer's own
        // pixels before the adjustment are the backdrop's).
        if (const LayerCombinerFilter* f = layer.GetCombinerFilter().get(); f && !f->IsDefault())
            s.a = blendIf(*f, s.a, backdrop, backdrop);
        // Uses the opacity alone; the fill opacity has no part in an adjustment layer.
        Px r = combine(c->GetMode(), b, s, double(c->GetOpacity()));
        r.a = backdrop.a;
        return r;
    }
    Px s = sample(layer, x, y);
    // The underlying range is tested on the backdrop as composited so far, not on the document's
    // bottom layer.
    if (const LayerCombinerFilter* f = layer.GetCombinerFilter().get(); f && !f->IsDefault())
        s.a = blendIf(*f, s.a, s, backdrop);
    return combine(c->GetMode(), backdrop, s, double(c->GetFillOpacity()) * c->GetOpacity());
}

// An isolated group is composited by itself and then blended like one layer, whereas the children
// of a pass-through group blend straight into the backdrop, and opacity and mask decide how much
// of that result is kept.
Px Reference::groupOver(const LayerGroup& g, const Px& backdrop, int x, int y, const LayerCombiner* c) const
{
    if (g.children().empty())
        return backdrop;
    const bool pass = !c || c->GetMode() == ModePassThrough;
    const double k = c ? double(c->GetFillOpacity()) * c->GetOpacity() : 1.0;
    const bool masked = g.GetMask() && (g.GetChannels() & Layer::ChannelMaskApplied);
    if (!pass) {
        // The children start on a transparent pixel, so they do not see the backdrop. Mask and
        // Blend If then act on the finished group, in that order.
        Px G = list(g.children(), Px(), x, y);
        if (masked)
            G.a = quantize(G.a * maskAt(g, x, y));
        if (const LayerCombinerFilter* f = g.GetCombinerFilter().get(); f && !f->IsDefault())
            G.a = blendIf(*f, G.a, G, backdrop);
        return combine(c->GetMode(), backdrop, G, k);
    }
    if (masked) {
        const Px G = list(g.children(), backdrop, x, y);
        // Moves from the backdrop towards the full result: with opacity 0.6 and a mask value of
        // 0.5 it goes 0.3 of the way.
        return interpolate(backdrop, G, k * maskAt(g, x, y));
    }
    const Px R = list(g.children(), backdrop, x, y);
    // Here the arguments are the other way round, so t is the share of the backdrop. At full
    // opacity the result is returned as it is, without a further rounding.
    return k < 1.0 ? interpolate(R, backdrop, 1.0 - k) : R;
}

// Blends the clipped layers onto the base alone, gives the result the base's alpha again and lays
// it over the backdrop with the base's mode. Clipped layers can thus recolour the base but not
// extend it, and a hidden base hides its whole run.
Px Reference::clipGroup(const Layer& base, const std::vector<const Layer*>& run, const Px& backdrop, int x,
                        int y) const
{
    const LayerCombiner* bc = base.GetCombiner().get();
    if (!base.IsVisible() || (bc && bc->GetOpacity() == 0.0f))
        return backdrop;
    // The base plainly (Normal, full opacity) on transparent black; its transparency is kept.
    const LayerCombiner plain;
    Px G = layerOver(base, Px(), x, y, &plain);
    const LayerCombinerFilter* ranges = base.GetCombinerFilter().get();
    if (const auto* g = qobject_cast<const LayerGroup*>(&base);
        g && (!bc || bc->GetMode() == ModePassThrough) && (!ranges || ranges->IsDefault())) {
        // A pass-through base's children blend with the backdrop: the group's own colour is the
        // one that, laid over the backdrop with the group's coverage, gives their composite there
        // (the colour of a non-isolated group with the backdrop taken out again).
        LayerCombiner full;
        // Leaves the group's own opacity out of this pass, because the last step of the method
        // applies it.
        full.SetMode(ModePassThrough);
        const Px over = layerOver(base, backdrop, x, y, &full);
        // Solves the blend for the group's colour. With an opaque backdrop of 0.2, coverage 0.5
        // and a composite of 0.6, it is 0.6 + 0.4 * (1 / 0.5 - 1) = 1.0, and laying 1.0 at half
        // coverage over 0.2 gives 0.6 again. At full coverage the correction is 0. Without
        // coverage there is no colour to find, and the division would fail.
        if (G.a > 0.0)
            for (size_t i = 0; i < ids_.size(); ++i)
                G.c[i] = quantize(std::clamp(
                    over.c[i] + (over.c[i] - backdrop.c[i]) * (backdrop.a / G.a - backdrop.a), 0.0, 1.0));
    }
    // For a base that is no group, the alpha comes from its own sample, with Blend If tested
    // against a transparent pixel, since the base has nothing beneath it at this stage.
    const double baseAlpha = qobject_cast<const LayerGroup*>(&base) ? G.a : [&] {
        Px s = sample(base, x, y);
        if (const LayerCombinerFilter* f = base.GetCombinerFilter().get(); f && !f->IsDefault())
            s.a = blendIf(*f, s.a, s, Px());
        return s.a;
    }();
    for (const Layer* l : run)
        G = layerOver(*l, G, x, y, nullptr);
    // The clipped layers may have raised the alpha; resetting it confines them to the shape of the
    // base.
    G.a = baseAlpha;
    if (!bc)
        return backdrop;
    // The base's mode and opacity come in here for the first time, after having been kept out
    // above, so they count once.
    return combine(bc->GetMode(), backdrop, G, bc->GetOpacity());
}

// The backdrop is passed by value and carries the result from layer to layer.
Px Reference::list(const std::vector<Layer::ptr_t>& children, Px backdrop, int x, int y) const
{
    // Bottom to top; a clipped layer above a base joins the base's run.
    std::vector<const Layer*> order;
    // The children are stored top first, so the walk runs backwards to start at the bottom.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (*it)
            order.push_back(it->get());
    size_t i = 0;
    while (i < order.size()) {
        const Layer* l = order[i];
        std::vector<const Layer*> run;
        size_t j = i + 1;
        // A clipped layer that is reached here itself has no base below it and is composited like
        // an ordinary layer.
        if (!l->IsClipped())
            while (j < order.size() && order[j]->IsClipped())
                run.push_back(order[j++]);
        backdrop = run.empty() ? layerOver(*l, backdrop, x, y, nullptr) : clipGroup(*l, run, backdrop, x, y);
        // Skips the run as well. In the order A, B clipped, C clipped, D, the first round handles
        // A with B and C, and the next starts at D.
        i = j;
    }
    return backdrop;
}

// Composites the whole tree for this one pixel, starting from a transparent one; just the unpacked
// layers are reused between calls.
Px Reference::at(int x, int y) const
{
    return list(doc_.GetRoot().children(), Px(), x, y);
}

// Returns an empty string on a match, otherwise a description of the first pixel that differs. The
// tolerance is in stored units, so 1 means one level in 8 or 16 bits; in float it is a difference
// of the unit value itself.
std::string compareWithReference(const PixelPlane& composite, const DocumentData& doc, double tolerance)
{
    const Reference ref(doc);
    const int type = doc.GetSampleType();
    const double scale = type == ChannelU8 ? 255.0 : type == ChannelU16 ? 65535.0 : 1.0;
    std::vector<std::vector<double>> got;
    for (ChannelId id : ref.colourIds())
        got.push_back(unit(*composite.channel(id)));
    const std::vector<double> alpha = unit(*composite.channel(ChannelIds::Alpha));
    const int W = composite.width();
    for (int y = 0; y < composite.height(); ++y)
        for (int x = 0; x < W; ++x) {
            const Px want = ref.at(x, y);
            const size_t i = size_t(y) * size_t(W) + size_t(x);
            std::ostringstream s;
            if (std::fabs(alpha[i] - want.a) * scale > tolerance) {
                s << "alpha at " << x << "," << y << ": got " << alpha[i] << " want " << want.a;
                return s.str();
            }
            // Colours under zero alpha cannot be seen, so they are not compared.
            if (want.a == 0.0 || alpha[i] == 0.0)
                continue;
            // Colours count by what they contribute: premultiplied by their transparency.
            for (size_t k = 0; k < got.size(); ++k)
                if (std::fabs(got[k][i] * alpha[i] - want.c[k] * want.a) * scale > tolerance) {
                    s << "channel " << ref.colourIds()[k] << " at " << x << "," << y << ": got " << got[k][i]
                      << " want " << want.c[k] << " (alpha " << want.a << ")";
                    return s.str();
                }
        }
    return std::string();
}

// Hands out the bottom layer through the reference parameter, so a test can pass it to
// countWholePixels as the backdrop.
DocumentData::ptr_t overOpaque(int width, int height, uint32_t colours, int type, std::mt19937& rng,
                               RasterLayer::ptr_t& bottom)
{
    DocumentData::ptr_t doc = newDocument(width, height, colours, type);
    bottom = randomLayer(*doc, width, height, 0, 0, Alpha::Opaque, rng);
    add(doc, bottom);
    return doc;
}

// Checks that each pixel shows either the backdrop or the layer's colour and no mixture, as long
// as the composite is opaque. It stops at the first pixel that fits neither and names it in fault;
// the counts then cover the pixels before it. Unlike in compareWithReference, the tolerance is in
// unit values.
WholePixels countWholePixels(const PixelPlane& composite, const DocumentData& doc, const Layer& backdrop,
                             const ShownColour& shown, double tolerance)
{
    const Reference ref(doc);
    const int W = composite.width(), H = composite.height();
    std::vector<std::vector<double>> got, under;
    for (ChannelId id : ref.colourIds()) {
        got.push_back(unit(*composite.channel(id)));
        // The backdrop is read with the index of the composite, so it must be as large as the
        // canvas and lie at its origin, as the bottom layer from overOpaque does.
        under.push_back(unit(*backdrop.GetPixelPlane().channel(id)));
    }
    const std::vector<double> alpha = unit(*composite.channel(ChannelIds::Alpha));
    WholePixels w;
    std::vector<double> b(got.size()), c(got.size());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = size_t(y) * size_t(W) + size_t(x);
            for (size_t k = 0; k < got.size(); ++k)
                b[k] = under[k][i];
            // The callback fills c where the layer reaches. The vector is reused between pixels,
            // so where it returns false c may hold old values, and reached keeps them from
            // counting.
            const bool reached = shown(x, y, b, c);
            bool isUnder = true, isShown = reached;
            for (size_t k = 0; k < got.size(); ++k) {
                // The backdrop must come through bit for bit; the tolerance is granted to the
                // blended colour alone.
                isUnder = isUnder && got[k][i] == b[k];
                isShown = isShown && std::fabs(got[k][i] - c[k]) <= tolerance;
            }
            if (std::fabs(alpha[i] - 1.0) > 1e-6 || !(isUnder || isShown)) {
                w.fault = "pixel " + std::to_string(x) + "," + std::to_string(y);
                return w;
            }
            // A pixel whose shown colour equals the backdrop fits both cases and proves neither,
            // so it is left out of the counts.
            if (reached && isShown != isUnder)
                ++(isShown ? w.shown : w.hidden);
        }
    return w;
}

// Returns the level as rows of four bytes per pixel without padding, whatever sample type the
// pyramid holds.
std::vector<uint8_t> levelBytes(const DataPyramid& p, int level)
{
    const DataPyramid::Level& l = p.level(level);
    const PixelFormat f(0x201cu, ChannelU8);
    std::vector<uint8_t> out(size_t(l.size().width) * size_t(l.size().height) * 4);
    l.getData(l.rect(), out.data(), l.size().width * 4, f);
    return out;
}

// Compares the stored bytes, without a tolerance. A channel missing from both planes counts as
// equal. where may be null and is written on a difference alone.
bool samePixels(const PixelPlane& a, const PixelPlane& b, unsigned mask, std::string* where)
{
    for (ChannelIdIterator it(mask); !it.atEnd(); ++it) {
        const DataChannel* ca = a.channel(*it);
        const DataChannel* cb = b.channel(*it);
        if (!ca || !cb) {
            // At least one pointer is null here, so they differ exactly when one plane has the
            // channel and the other does not.
            if (ca != cb) {
                if (where)
                    *where = "channel " + std::to_string(*it) + " missing";
                return false;
            }
            continue;
        }
        if (DocTest::channelBytes(*ca) != DocTest::channelBytes(*cb)) {
            if (where) {
                const std::vector<uint8_t> x = DocTest::channelBytes(*ca), y = DocTest::channelBytes(*cb);
                size_t k = 0;
                while (k < x.size() && k < y.size() && x[k] == y[k])
                    ++k;
                // The bytes in one row, which turn the offset into a position. In a 16-bit channel
                // 150 wide a row has 300 bytes, so offset 605 is row 2, byte 5, which belongs to
                // column 2.
                const size_t e = size_t(ca->elementSize()) * size_t(ca->width());
                *where = "channel " + std::to_string(*it) + " differs at " + std::to_string((k % e) / size_t(ca->elementSize())) +
                         "," + std::to_string(k / e);
            }
            return false;
        }
    }
    return true;
}

} // namespace SceneTest
