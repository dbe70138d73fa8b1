// Darken, lighten, multiply, screen, color burn, linear burn and color dodge through the layer
// combiner over an RGB backdrop: every colour channel holds exactly what the mode's kernel, made
// by its factory and run over copies of the same channels and area, leaves there.

#include "combine_test_support.h"
#include "document_test_support.h"

#include "document/compositing/BlendModes.h"
#include "document/compositing/LayerCombiner.h"
#include "processing/ProcessingRunner.h"
#include "processing/SeparableModes.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <map>

using namespace DocTest;
using namespace Orvex::DataStorage;

namespace {

// Compares two routes to the same pixels: a mode's kernel run directly, and LayerCombiner set to
// that mode. For each mode and sample type, the kernel first works on copies of the destination's
// colour channels, then the combiner works on the destination itself. The kernel route has to come
// first, because Combine overwrites the backdrop that the copies are taken from.
constexpr int W = 150, H = 90;
const IRect kArea(5, 3, 140, 85);
constexpr unsigned kRgb = 0x1C;

struct Mode
{
    const char* name;
    int id;
    // Takes four sample types; the test passes the same one for all of them, so mixed types are
    // not covered here.
    BaseDataProcessing::ptr_t (*create)(int, int, int, int);
};

TEST(CombineShadeModes, CombinerStoresTheKernelsPixels)
{
    const Mode modes[] = {{"darken", ModeDarken, createDarkenProcessing},
                          {"lighten", ModeLighten, createLightenProcessing},
                          {"multiply", ModeMultiply, createMultiplyProcessing},
                          {"screen", ModeScreen, createScreenProcessing},
                          {"color_burn", ModeColorBurn, createColorBurnProcessing},
                          {"linear_burn", ModeLinearBurn, createLinearBurnProcessing},
                          {"color_dodge", ModeColorDodge, createColorDodgeProcessing}};
    std::mt19937 rng(12);
    for (const Mode& m : modes)
        for (int type : {ChannelU8, ChannelU16, ChannelF32}) {
            const float opacity = 0.7f;
            PixelPlane::ptr_t dst = randomPlane(kRgb | 0x2000u, type, W, H, rng);
            PixelPlane::ptr_t layer = randomPlane(kRgb, type, W, H, rng);
            DataChannel::ptr_t a2 = randomChannel(type, W, H, rng);
            const DataChannel a1(*dst->channel(ChannelIds::Alpha));
            std::map<int, DataChannel> want;
            auto k = m.create(type, type, type, type);
            ASSERT_TRUE(k);
            k->setOpacity(opacity);
            for (ChannelIdIterator it(kRgb); !it.atEnd(); ++it) {
                // The kernel works in place: w is both its target and its backdrop source. Map
                // references stay valid as further channels are added.
                DataChannel& w = want.emplace(*it, DataChannel(*dst->channel(*it))).first->second;
                ProcessingTarget t;
                t.channel = &w;
                t.area = RectRegion(kArea);
                // Sources go in as backdrop, backdrop transparency, layer, layer transparency, all
                // at offset zero.
                runProcessing5(*k, t, ProcessingSource{&w, IPoint(0, 0)}, ProcessingSource{&a1, IPoint(0, 0)},
                               ProcessingSource{layer->channel(*it), IPoint(0, 0)},
                               ProcessingSource{a2.get(), IPoint(0, 0)});
            }
            LayerCombiner c;
            c.SetMode(m.id);
            ScratchPlaneCache cache;
            const unsigned channels = kRgb | 0x2000u;
            c.Combine(*dst, RectRegion(kArea), &channels, *layer, *a2, nullptr, false, &cache, opacity, false);
            for (auto& [id, w] : want) {
                // Whole planes are compared, so pixels outside kArea must match too. Equality is
                // exact, as both routes should do the same arithmetic.
                const std::vector<double> got = unitValues(*dst->channel(id)), expected = unitValues(w);
                for (size_t i = 0; i < got.size(); ++i)
                    ASSERT_EQ(got[i], expected[i]) << m.name << " type " << type << " channel " << id << " at "
                                                   << i % W << "," << i / W;
            }
        }
}

} // namespace
