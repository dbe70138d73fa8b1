/*
 * Runs a layer effect into a fresh plane and builds the shapes, layers and effect tables that feed
 * such runs. Shapes start as float matrices and pass through channelOf and matOf, while layers are
 * assembled from a plane and a Normal combiner. The helpers keep no state between calls, so a test
 * may mix them in any order.
 */
#include "effect_test_support.h"

#include "effect_render_support.h"

#include "document/core/BufferMgr.h"
#include "document/compositing/BlendModes.h"
#include "filters/effects/Effect_ColorOverlay.h"
#include "filters/effects/Effect_DropShadow.h"
#include "filters/effects/Effect_EmbossKinds.h"
#include "storage/ChannelId.h"

#include <opencv2/core.hpp>

namespace EffectTest {

using namespace Orvex;
using namespace Orvex::DataStorage;

Rendered render(const Document::LayerEffect& fx, const DataChannel& alpha, IRect area, float scale, int type)
{
    // The plane has the size of the transparency, not of the area. Apply may change r.area, so
    // callers read the area back from the result: a 100..150 square comes back as 86..186 with the
    // default shadow.
    Rendered r{PixelPlane(kRgba, type, alpha.size()), area};
    ChannelRegions changes;
    changes.add(kRgba, alpha.rect());
    std::atomic<int> cancel{0};
    Document::BufferMgr buffers;
    fx.Apply(changes, alpha, scale, r.plane, r.area, cancel, buffers);
    return r;
}

DataChannel squareAlpha(ISize size, const IRect& sq, int type)
{
    cv::Mat m(size.height, size.width, CV_32F, cv::Scalar(0));
    // IRect holds edges with right and bottom exclusive, while cv::Rect takes a size: 60, 60, 130,
    // 120 becomes 70 x 60 at (60, 60). The square must lie inside the size, or OpenCV throws.
    m(cv::Rect(sq.left, sq.top, sq.width(), sq.height())) = 1.0f;
    return DataChannel(channelOf(m), type);
}

cv::Mat unitMat(const DataChannel& c)
{
    // Converting to float first brings integer samples to 0..1, so one tolerance serves the three
    // types.
    return matOf(DataChannel(c, ChannelF32));
}

Document::RasterLayer::ptr_t squareLayer(int side, const IRect& sq, uint8_t r, uint8_t g, uint8_t b)
{
    PixelPlane::ptr_t plane(new PixelPlane(kRgba, ChannelU8, ISize(side, side)));
    // The colour fills the whole plane and only alpha is limited to the square. Each v is a single
    // byte, which matches the ChannelU8 plane.
    for (auto [id, v] : {std::pair{ChannelIds::Red, r}, {ChannelIds::Green, g}, {ChannelIds::Blue, b}})
        plane->channelRW(id)->fillRect(plane->rect(), &v);
    plane->channelRW(ChannelIds::Alpha)->fillRectMax(sq);
    return rasterLayerOf(plane);
}

Document::RasterLayer::ptr_t rasterLayerOf(const PixelPlane::ptr_t& plane)
{
    Document::RasterLayer::ptr_t layer(new Document::RasterLayer());
    layer->SetPlane(plane);
    layer->SetChannels(kRgba);
    Document::LayerCombiner::ptr_t c(new Document::LayerCombiner());
    c->SetMode(Document::ModeNormal);
    layer->SetCombiner(c);
    // Bounds are computed after the plane and channels are set. A test that swaps the plane later
    // must call this again.
    layer->CalcBounds(nullptr);
    return layer;
}

namespace {

Document::LayerCombiner::ptr_t blendOf(int mode, float opacity)
{
    Document::LayerCombiner::ptr_t c(new Document::LayerCombiner());
    c->SetMode(mode);
    c->SetOpacity(opacity);
    return c;
}

} // namespace

std::vector<EffectCase> everyBlendModeCase(const std::vector<float>& opacities)
{
    std::vector<EffectCase> cases;
    for (const Document::BlendModeEntry& m : Document::BlendModeTable()) {
        // Table entries without a blend function are skipped, which leaves out Pass Through.
        if (!m.function)
            continue;
        const int mode = m.id;
        for (float opacity : opacities) {
            const std::string at = std::string(m.name) + " at " + std::to_string(opacity);
            // The lambdas capture mode and opacity by value because they run after the loops have
            // ended. Every call makes a new effect with its own combiner, and the caller owns the
            // returned pointer.
            cases.push_back({"shadow " + at, [=] {
                                 auto* e = new Document::DropShadow();
                                 e->params.combiner = blendOf(mode, opacity);
                                 return e;
                             }});
            cases.push_back({"overlay " + at, [=] {
                                 auto* e = new Document::ColorOverlay();
                                 e->params.combiner = blendOf(mode, opacity);
                                 return e;
                             }});
            cases.push_back({"bevel " + at, [=] {
                                 auto* e = new Document::Bevel();
                                 e->params.HighlightCombiner = blendOf(mode, opacity);
                                 // The shadow's mode differs from the highlight's in every case,
                                 // and its opacity is the complement: 0.25 for the highlight gives
                                 // 0.75 here. Swapped combiners would thus show, even at 0.5.
                                 e->params.ShadowCombiner =
                                     blendOf(mode == Document::ModeNormal ? Document::ModeMultiply : Document::ModeNormal,
                                             1.0f - opacity);
                                 return e;
                             }});
        }
    }
    return cases;
}

} // namespace EffectTest
