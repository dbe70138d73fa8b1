#pragma once
// The compositing tests' fixtures and oracle: documents built from small random layer trees, the
// scene graph run on them, and a reference compositor written here from the compositing formulas
// (per pixel, in double precision) that reads the layer tree itself: source-over with each mode's
// blend function, fill opacity times opacity for layers, isolated groups on transparent black,
// pass-through groups on their backdrop pulled back by 1 - fill x opacity, pass-through groups
// with a mask moved toward their children by fill x opacity x mask, clipping groups that take the
// base's transparency and blend with the base's mode and opacity, layer masks, Blend If. Every
// stored step is rounded to the document's sample type, as the compositor stores it.

#include "document/compositing/LayerCombinerFilter.h"
#include "document/data/DocumentData.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/RasterLayer.h"
#include "document/scenegraph/SceneGraph.h"
#include "storage/PixelPlane.h"

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace SceneTest {

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::DataStorage;
namespace SG = Orvex::Document::Detail;

// ---- Building documents.
DocumentData::ptr_t newDocument(int width, int height, uint32_t colours, int type);
// How a layer's transparency is filled: all opaque, random everywhere, or a random blob.
enum class Alpha { Opaque, Random, Blob };
// A raster layer with random colours for the document's colour ids, of the given size and place.
RasterLayer::ptr_t randomLayer(const DocumentData& doc, int width, int height, int x, int y, Alpha alpha,
                               std::mt19937& rng);
// Blend options of a mode, opacity and fill.
LayerCombiner::ptr_t blend(int mode, float opacity = 1.0f, float fill = 1.0f);
// Adds a layer on top of a group's children (parent 0: the root); returns its id.
uint32_t add(DocumentData::ptr_t& doc, Layer::ptr_t layer, uint32_t parent = 0);
uint32_t addGroup(DocumentData::ptr_t& doc, int mode, float opacity, float fill, uint32_t parent = 0);
// A random 8-bit mask covering the layer's place, at the layer's position.
void giveMask(Layer& layer, int width, int height, std::mt19937& rng);
// Over an opaque backdrop layer, a pass-through group with one Exclusion layer at `child` and,
// clipped to the group, a Lighter Color layer as wide as the document and `clippedHeight` tall:
// the clipped layer shows the Exclusion's result where that is the lighter colour.
struct PassThroughBaseIds
{
    uint32_t backdrop = 0, group = 0, child = 0, clipped = 0;
};
PassThroughBaseIds addPassThroughBase(DocumentData::ptr_t& doc, std::mt19937& rng, const IRect& child,
                                      int clippedHeight, float clippedOpacity);
// A random mask in the document's sample type (an 8-bit one would take float transparency
// through 8-bit multiplication), at the layer's position: for groups, which have no plane.
void giveTypedMask(const DocumentData& doc, Layer& layer, int width, int height, std::mt19937& rng);

// The tests' adjustment: inverts every colour sample (v -> max - v); the reference applies it as
// 1 - v to unit values.
class InvertAdjustment : public Adjustment
{
public:
    InvertAdjustment* Clone() const override { return new InvertAdjustment(*this); }
    int GetAdjustmentType() const override { return 1; }
    void Apply(PixelPlane& destination, const PixelPlane& source, const ChannelRegions& regions, int level,
               ProgressData* progress, PrecalcHolder& holder) const override;
    bool IsEqual(const Adjustment&) const override { return true; }
};
// An inverting adjustment layer of the document's channels in the mode, with the opacity.
Layer::ptr_t invertLayer(const DocumentData& doc, int mode, float opacity);

// ---- Tables of layer trees, each run in several document models.
using Builder = std::function<void(DocumentData::ptr_t&, std::mt19937&)>;
struct TreeCase
{
    const char* name;
    Builder build;
};
struct TreeParam
{
    const TreeCase* tree;
    uint32_t colours;
    int type;
};
// Every tree in RGB 8-bit, 16-bit and float, grey 8-bit, CMYK 8-bit and Lab 16-bit.
std::vector<TreeParam> treeParams(const TreeCase* begin, const TreeCase* end);
// The tree's name and its model, as a test name.
std::string treeParamName(const TreeParam& p);
// Trees for a 150 x 100 document whose layers lie far outside the canvas (offsets near the ends
// of the int range, a masked one among them), touch it by one pixel, or have no pixels at all.
std::vector<TreeParam> edgePlacementTreeParams();
// Pass-through groups as clipping bases over a 150 x 100 document, their children in modes that
// see the backdrop (over an opaque and a transparent one, one with a group mask), two clipped layers.
std::vector<TreeParam> passThroughBaseTreeParams();
// Masked adjustment layers over a 150 x 100 document: a one-pixel mask, masks over the corners,
// one far outside, one over everything.
std::vector<TreeParam> adjustmentMaskTreeParams();

// ---- Running the scene graph synchronously (no viewport) on a document.
struct Graph
{
    std::unique_ptr<SG::cSceneGraph> sg;
    explicit Graph(bool thumbnails = false);
    // Update (rebuild) and validate at full resolution; returns the composite.
    const PixelPlane& run(const DocumentData::ptr_t& doc, int mode = 1);
};

// ---- The reference.
struct Px
{
    double c[4] = {0, 0, 0, 0};
    double a = 0;
};

class Reference
{
public:
    explicit Reference(const DocumentData& doc);
    Px at(int x, int y) const;
    const std::vector<ChannelId>& colourIds() const { return ids_; }
    double quantize(double v) const;

private:
    struct LayerData
    {
        IPoint offset, maskOffset;
        ISize size, maskSize;
        std::vector<std::vector<double>> colours;  // per colour id
        std::vector<double> alpha;                 // empty: opaque
        std::vector<double> mask;                  // empty: none
        int maskType = 0;
    };
    double maskedAlpha(double alpha, double mask, int maskType) const;
    Px list(const std::vector<Layer::ptr_t>& children, Px backdrop, int x, int y) const;
    Px layerOver(const Layer& layer, const Px& backdrop, int x, int y, const LayerCombiner* combinerOverride) const;
    Px groupOver(const LayerGroup& g, const Px& backdrop, int x, int y, const LayerCombiner* combiner) const;
    Px clipGroup(const Layer& base, const std::vector<const Layer*>& run, const Px& backdrop, int x, int y) const;
    Px sample(const Layer& layer, int x, int y) const;
    double maskAt(const Layer& layer, int x, int y) const;
    double blendIf(const LayerCombinerFilter& f, double alpha, const Px& own, const Px& under) const;
    Px combine(int mode, const Px& b, const Px& s, double k) const;
    Px interpolate(const Px& a, const Px& b, double t) const;
    const LayerData& data(const Layer& layer) const;

    const DocumentData& doc_;
    int type_;
    std::vector<ChannelId> ids_;
    bool ink_ = false;
    mutable std::map<const Layer*, LayerData> cache_;
};

// The first pixel where the composite and the reference differ by more than the tolerance
// (stored units of the type; colours compared only where the transparency is not 0), or "".
std::string compareWithReference(const PixelPlane& composite, const DocumentData& doc, double tolerance);
// A document of the size, model and type holding one opaque layer of random colours over all of
// it, which `bottom` receives.
DocumentData::ptr_t overOpaque(int width, int height, uint32_t colours, int type, std::mt19937& rng,
                               RasterLayer::ptr_t& bottom);
// A Dissolve composite over an opaque, full-canvas backdrop layer: every pixel must be opaque and
// either the backdrop's colour or the one `shown` gives (unit values of the colour channels in
// the reference's order; false where the layer does not reach). Counts the pixels shown and
// hidden where it reaches; `fault` names the first pixel that is neither, or is not opaque.
struct WholePixels
{
    int shown = 0, hidden = 0;
    std::string fault;
    double share() const { return shown + hidden ? double(shown) / double(shown + hidden) : 0.0; }
};
using ShownColour = std::function<bool(int x, int y, const std::vector<double>& backdrop, std::vector<double>& colour)>;
WholePixels countWholePixels(const PixelPlane& composite, const DocumentData& doc, const Layer& backdrop,
                             const ShownColour& shown, double tolerance);

// Unit values of one channel.
std::vector<double> unit(const DataChannel& channel);
// Whether two planes hold the same samples in every channel of the mask.
bool samePixels(const PixelPlane& a, const PixelPlane& b, unsigned mask, std::string* where = nullptr);
// One level of a pyramid as RGBA 8-bit bytes.
std::vector<uint8_t> levelBytes(const DataPyramid& p, int level);

} // namespace SceneTest
