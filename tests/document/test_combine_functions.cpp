// The combine functions: every blend mode over RGB, CMYK (ink) and Lab backdrops in 8-bit, 16-bit
// and float against the source-over composite of each mode's blend function (references shared
// with the kernel tests, the whole-colour blends written here from their formulas); pixels outside
// the area never change; the transparency step; channels missing on either side; Pass Through,
// a zero opacity and a moved layer.

#include "combine_test_support.h"
#include "document_test_support.h"
#include "processing/blend_mode_references.h"

#include "document/compositing/LayerCombiner.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <map>

using namespace DocTest;
using namespace BlendReference;
using namespace Orvex::DataStorage;

namespace {

// Runs LayerCombiner on seeded random planes and compares every stored pixel with a value computed
// in doubles. CombineRun records the inputs as unit values, performs one Combine call that
// overwrites the destination, and leaves before and after side by side. checkRun then walks the
// whole plane: it checks transparency and untouched pixels itself and hands each combined colour
// sample to a predicate supplied by the test. The parameterised suites supply predicates for
// per-channel and whole-colour modes, while the plain tests call Combine directly for opacity,
// dissolve, offsets and calls that must change nothing.
constexpr int W = 150, H = 90;
// Smaller than the 150 by 90 plane on all four sides, so writes past any edge of the area show up
// as changed pixels.
const IRect kArea(5, 3, 140, 85);
// Channel bits: 2 to 4 for RGB, 5 to 8 for CMYK, 9 to 11 for Lab. Transparency is bit 13, 0x2000,
// and is added separately.
constexpr unsigned kRgb = 0x1C, kCmyk = 0x1E0, kLab = 0xE00;

// A per-channel mode and how its reference adapts to the colour model. Family A uses ref
// everywhere. B asks for the complemented composite on inks. C does the same and switches to
// plusAbRef on channels A and B. D also uses plusAbRef there, but on inks replaces ref by inkDual.
struct Mode
{
    const char* name;
    int id;
    // Called with the backdrop value first and the layer value second, which is why Normal returns
    // its second argument.
    RefFn ref;
    char family;       // A, B, C, D
    RefFn inkDual;     // family D on inks
};

// The duals follow from blending inks as their complements. Multiply with inks 0.5 and 0.4 gives 1
// - 0.5 * 0.6 = 0.7, which is screen: 0.5 + 0.4 - 0.2. A family D entry needs a non-null inkDual,
// because the CMYK runs call it.
const Mode kSeparable[] = {
    {"Normal", ModeNormal, [](double, double s) { return s; }, 'A', nullptr},
    {"LinearHeight", ModeLinearHeight, [](double, double s) { return s; }, 'A', nullptr},
    {"Darken", ModeDarken, darkenRef, 'D', lightenRef},
    {"Multiply", ModeMultiply, multiplyRef, 'D', screenRef},
    {"ColorBurn", ModeColorBurn, burnRef, 'D', dodgeRef},
    {"LinearBurn", ModeLinearBurn, linearBurnRef, 'C', nullptr},
    {"Lighten", ModeLighten, lightenRef, 'D', darkenRef},
    {"Screen", ModeScreen, screenRef, 'D', multiplyRef},
    {"ColorDodge", ModeColorDodge, dodgeRef, 'D', burnRef},
    {"LinearDodge", ModeLinearDodge, plusRef, 'C', nullptr},
    {"Overlay", ModeOverlay, overlayRef, 'A', nullptr},
    {"SoftLight", ModeSoftLight, softLightRef, 'A', nullptr},
    {"HardLight", ModeHardLight, hardLightRef, 'A', nullptr},
    {"LinearLight", ModeLinearLight, linearLightRef, 'A', nullptr},
    {"VividLight", ModeVividLight, vividLightRef, 'A', nullptr},
    {"PinLight", ModePinLight, pinLightRef, 'A', nullptr},
    {"HardMix", ModeHardMix, hardMixRef, 'A', nullptr},
    {"Difference", ModeDifference, differenceRef, 'B', nullptr},
    {"Exclusion", ModeExclusion, exclusionRef, 'B', nullptr},
    {"Subtract", ModeSubtract, subtractRef, 'B', nullptr},
    {"Divide", ModeDivide, divideRef, 'B', nullptr},
};

// One combine call on random planes, with everything needed to check it.
struct CombineRun
{
    PixelPlane::ptr_t dst, layer;
    DataChannel::ptr_t a2;
    // Unit values keyed by channel id. A channel absent from colour has no counterpart in the
    // layer and must keep its backdrop.
    std::map<int, std::vector<double>> backdrop, colour;
    std::vector<double> a1, a2v;
    float opacity;

    // The random draws come in the order destination, layer, layer transparency;
    // OwnOpacityMultipliesTheFactor repeats that order to get the same inputs. An alphaType of 0
    // gives the layer transparency the colour type.
    CombineRun(int mode, unsigned backdropColours, unsigned layerColours, int type, unsigned channelSet, float o,
        std::mt19937& rng, int alphaType = 0)
        : opacity(o)
    {
        dst = randomPlane(backdropColours | 0x2000u, type, W, H, rng);
        layer = randomPlane(layerColours, type, W, H, rng);
        a2 = randomChannel(alphaType ? alphaType : type, W, H, rng);
        // The backdrop has to be read before Combine, which writes its result into dst.
        for (ChannelIdIterator it(backdropColours); !it.atEnd(); ++it)
            backdrop[*it] = unitValues(*dst->channel(*it));
        for (ChannelIdIterator it(layerColours); !it.atEnd(); ++it)
            colour[*it] = unitValues(*layer->channel(*it));
        a1 = unitValues(*dst->channel(ChannelIds::Alpha));
        a2v = unitValues(*a2);
        LayerCombiner c;
        c.SetMode(mode);
        ScratchPlaneCache cache;
        // The final false leaves the combiner's own opacity out, so o alone scales the layer
        // transparency.
        c.Combine(*dst, RectRegion(kArea), &channelSet, *layer, *a2, nullptr, false, &cache, o, false);
    }

    // Right and bottom are exclusive: x = 139 is inside, x = 140 is not.
    static bool inside(int x, int y) { return x >= kArea.left && x < kArea.right && y >= kArea.top && y < kArea.bottom; }
};

// Checks the transparency and the untouched outside; calls colour(id, index, got) inside.
template <class Colour>
void checkRun(const CombineRun& r, unsigned channelSet, int type, const char* what, Colour colour)
{
    // ASSERT macros return from this function only, so after a failure the calling test goes on
    // with its next combination.
    const std::vector<double> alpha = unitValues(*r.dst->channel(ChannelIds::Alpha));
    const double tol = sampleTolerance(type);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = size_t(y) * W + size_t(x);
            const double as = r.a2v[i] * r.opacity, ab = r.a1[i];
            // Union of both transparencies. With a2 = 0.5, opacity 0.7 and ab = 0.5, as is 0.35
            // and the result 0.5 + 0.35 - 0.175 = 0.675. Outside the area, or without bit 13 in
            // the set, ab must remain.
            const double wantAlpha = (CombineRun::inside(x, y) && (channelSet & 0x2000u)) ? ab + as - ab * as : ab;
            ASSERT_NEAR(alpha[i], wantAlpha, tol) << what << " alpha at " << x << "," << y;
        }
    for (const auto& [id, before] : r.backdrop) {
        const std::vector<double> got = unitValues(*r.dst->channel(id));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const size_t i = size_t(y) * W + size_t(x);
                // A colour sample changes only if it lies in the area, its bit is in the set and
                // the layer has that channel. Everything else is compared exactly, without
                // tolerance.
                const bool combined = CombineRun::inside(x, y) && (channelSet & channelBit(id)) && r.colour.count(id);
                if (!combined) {
                    ASSERT_EQ(got[i], before[i]) << what << " channel " << id << " changed at " << x << "," << y;
                    continue;
                }
                const double as = r.a2v[i] * r.opacity, ab = r.a1[i];
                // The union is zero only when both sides are fully transparent. The composite
                // would then divide by zero, so the backdrop colour has to stay as it was.
                if (as + ab - as * ab == 0.0) {
                    ASSERT_EQ(got[i], before[i]) << what << " transparent pixel changed";
                    continue;
                }
                ASSERT_TRUE(colour(id, i, got[i], before[i], ab, r.colour.at(id)[i], as))
                    << what << " channel " << id << " at " << x << "," << y << ": x1 " << before[i] << " a1 " << ab
                    << " x2 " << r.colour.at(id)[i] << " as " << as << " got " << got[i];
            }
    }
}

class Separable : public ::testing::TestWithParam<Mode>
{
};

TEST_P(Separable, MatchesTheCompositeOfItsBlendFunction)
{
    const Mode& m = GetParam();
    // Seeding from the mode id gives each mode its own data, repeatable whichever other tests run.
    std::mt19937 rng(unsigned(m.id) * 31u);
    struct Model
    {
        const char* name;
        unsigned colours;
    };
    // The last two masks are no complete model: channels 5 and 8 alone, and RGB with channel 8
    // added. They show that the combiner copes with partial and mixed sets.
    for (const Model& model : {Model{"RGB", kRgb}, Model{"CMYK", kCmyk}, Model{"Lab", kLab},
                               Model{"cyan+black", 0x120u}, Model{"RGB+black", kRgb | 0x100u}}) {
        // RGB+black does not count as ink, so its channel 8 is expected to follow the plain ref
        // like the colours beside it.
        const bool ink = model.colours == kCmyk || model.colours == 0x120u;
        for (int type : {ChannelU8, ChannelU16, ChannelF32}) {
            const unsigned set = model.colours | 0x2000u;
            const CombineRun r(m.id, model.colours, model.colours, type, set, 0.7f, rng);
            const double tol = sampleTolerance(type);
            const std::string what = std::string(m.name) + " " + model.name + " type " + std::to_string(type);
            checkRun(r, set, type, what.c_str(), [&](int id, size_t, double got, double cb, double ab, double cs,
                                                      double as) {
                RefFn f = m.ref;
                bool complement = false;
                const bool ab_ = id == ChannelIds::A || id == ChannelIds::B;
                // Channels A and B occur only in the Lab run, where ink is false, so this branch
                // never competes with the ink branches below.
                if ((m.family == 'C' || m.family == 'D') && ab_)
                    f = plusAbRef;
                else if (ink && m.family == 'D')
                    f = m.inkDual;
                else if (ink && (m.family == 'B' || m.family == 'C'))
                    complement = true;
                return matchesComposite(f, got, cb, ab, cs, as, complement, tol);
            });
        }
    }
}

// The mode name becomes part of the test name, so names in the table must be unique and limited to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, Separable, ::testing::ValuesIn(kSeparable),
                         [](const ::testing::TestParamInfo<Mode>& i) { return std::string(i.param.name); });

// A mode whose result for one channel depends on all colour channels of the pixel; mode selects
// the formula inside hslRgb, hslCmyk and hslLab.
struct WholeMode
{
    const char* name;
    int id;
    Whole mode;
};

const WholeMode kWhole[] = {
    {"Hue", ModeHue, Whole::Hue},           {"Saturation", ModeSaturation, Whole::Saturation},
    {"Color", ModeColor, Whole::Color},     {"Luminosity", ModeLuminosity, Whole::Luminosity},
    {"DarkerColor", ModeDarkerColor, Whole::Darker}, {"LighterColor", ModeLighterColor, Whole::Lighter},
};

class WholeColour : public ::testing::TestWithParam<WholeMode>
{
};

TEST_P(WholeColour, MatchesTheCompositeOfTheBlendColour)
{
    const WholeMode& m = GetParam();
    std::mt19937 rng(unsigned(m.id) * 17u);
    for (unsigned colours : {kRgb, kCmyk, kLab}) {
        for (int type : {ChannelU8, ChannelU16, ChannelF32}) {
            const unsigned set = colours | 0x2000u;
            const CombineRun r(m.id, colours, colours, type, set, 0.8f, rng);
            // The blend colour of every pixel, from the formulas.
            std::vector<int> ids;
            for (ChannelIdIterator it(colours); !it.atEnd(); ++it)
                ids.push_back(*it);
            const double tol = sampleTolerance(type) + 2e-5;
            const std::string what = std::string(m.name) + " mask " + std::to_string(colours) + " type " +
                                     std::to_string(type);
            checkRun(r, set, type, what.c_str(), [&](int id, size_t i, double got, double cb, double ab, double cs,
                                                      double as) {
                // Four slots fit CMYK; RGB and Lab fill three and leave the last at zero.
                double b[4] = {}, l[4] = {}, out[4] = {};
                for (size_t k = 0; k < ids.size(); ++k) {
                    b[k] = r.backdrop.at(ids[k])[i];
                    l[k] = r.colour.at(ids[k])[i];
                }
                if (colours == kRgb)
                    hslRgb(m.mode, b, l, out);
                else if (colours == kCmyk)
                    hslCmyk(m.mode, b, l, out);
                else
                    hslLab(m.mode, b, l, out);
                // Turns the channel id back into its slot in ids, the order in which b, l and out
                // are filled.
                const size_t k = size_t(std::find(ids.begin(), ids.end(), id) - ids.begin());
                const double x3 = out[k];
                const double ar = as + ab - as * ab;
                // Layer alone, backdrop alone and blend colour, each weighted by its share of
                // coverage. With cs 0.8, as 0.5, cb 0.2, ab 1 and x3 0.6 this is (0 + 0.1 + 0.3) /
                // 1 = 0.4. ar cannot be zero here, because checkRun has already dealt with those
                // pixels.
                const double want = std::min(1.0, (cs * as * (1 - ab) + cb * ab * (1 - as) + x3 * as * ab) / ar);
                return std::fabs(got - want) <= tol;
            });
        }
    }
}

// With channel 1 as the only colour, a whole-colour mode has nothing to mix between channels:
// Darker acts as Darken, Lighter as Lighten, the others as Normal.
TEST_P(WholeColour, OnGreyItIsItsSeparableEquivalent)
{
    const WholeMode& m = GetParam();
    const int equivalent = m.mode == Whole::Darker ? ModeDarken : m.mode == Whole::Lighter ? ModeLighten : ModeNormal;
    for (int type : {ChannelU8, ChannelF32}) {
        // Equal seeds give both runs identical inputs, so the stored bytes can be compared without
        // tolerance.
        std::mt19937 a(3), b(3);
        const CombineRun whole(m.id, 0x2, 0x2, type, 0x2002u, 0.6f, a);
        const CombineRun sep(equivalent, 0x2, 0x2, type, 0x2002u, 0.6f, b);
        for (int id : {1, 13})
            EXPECT_EQ(channelBytes(*whole.dst->channel(id)), channelBytes(*sep.dst->channel(id))) << m.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, WholeColour, ::testing::ValuesIn(kWhole),
                         [](const ::testing::TestParamInfo<WholeMode>& i) { return std::string(i.param.name); });

TEST(Combine, TransparencyOnlyWithItsBitAndMissingChannelsKeepTheBackdrop)
{
    std::mt19937 rng(1);
    // Without bit 13 the transparency is untouched; a grey layer over RGB touches no colour.
    const CombineRun r(ModeMultiply, kRgb, 0x2u, ChannelU8, kRgb, 1.0f, rng);
    // The predicate fails on any call, so the check passes only if checkRun finds no combined
    // colour sample.
    checkRun(r, kRgb, ChannelU8, "grey over RGB", [](int, size_t, double, double, double, double, double) {
        return false;  // no colour channel may be combined
    });
    // An opaque backdrop stays opaque.
    CombineRun opaque(ModeScreen, kRgb, kRgb, ChannelU16, kRgb | 0x2000u, 0.5f, rng);
    (void)opaque;
    PixelPlane::ptr_t dst(new PixelPlane(kRgb | 0x2000u, ChannelU16, ISize(W, H)));
    // A backdrop transparency of 1 gives 1 + as - as = 1 for any layer, hence the exact comparison
    // below.
    dst->channelRW(ChannelIds::Alpha)->fillRectMax(IRect(0, 0, W, H));
    const uint32_t set = kRgb | 0x2000u;
    LayerCombiner c;
    c.Combine(*dst, RectRegion(kArea), &set, *opaque.layer, *opaque.a2, nullptr, false, nullptr, 0.5f, false);
    for (double v : unitValues(*dst->channel(ChannelIds::Alpha)))
        ASSERT_EQ(v, 1.0);
}

TEST(Combine, DissolveCopiesTheLayerWhereverItHasTransparency)
{
    std::mt19937 rng(2);
    PixelPlane::ptr_t dst = randomPlane(kRgb | 0x2000u, ChannelU8, W, H, rng);
    const PixelPlane::ptr_t layer = randomPlane(kRgb, ChannelU8, W, H, rng);
    DataChannel a2(ISize(W, H), ChannelU8);
    const uint8_t third = 77;  // about 0.3
    a2.fillRect(a2.rect(), &third);
    const std::vector<double> a1 = unitValues(*dst->channel(ChannelIds::Alpha));
    const uint32_t set = kRgb | 0x2000u;
    LayerCombiner c;
    c.SetMode(ModeDissolve);
    c.Combine(*dst, RectRegion(kArea), &set, *layer, a2, nullptr, false, nullptr, 0.5f, false);
    // Colours must equal the layer's bytes although the opacity is 0.5: dissolve does not mix them
    // with the backdrop. Only the transparency below reflects the opacity.
    for (int id : {2, 3, 4}) {
        const std::vector<uint8_t> got = channelBytes(*dst->channel(id)), want = channelBytes(*layer->channel(id));
        for (int y = kArea.top; y < kArea.bottom; ++y)
            for (int x = kArea.left; x < kArea.right; ++x)
                ASSERT_EQ(got[size_t(y) * W + size_t(x)], want[size_t(y) * W + size_t(x)]);
    }
    const std::vector<double> alpha = unitValues(*dst->channel(ChannelIds::Alpha));
    const double as = third / 255.0 * 0.5;
    for (int y = kArea.top; y < kArea.bottom; ++y)
        for (int x = kArea.left; x < kArea.right; ++x) {
            const size_t i = size_t(y) * W + size_t(x);
            // Allows one 8-bit step plus a little slack for the doubles.
            ASSERT_NEAR(alpha[i], a1[i] + as - a1[i] * as, 1.0001 / 255);
        }
}

TEST(Combine, PassThroughAndZeroOpacityLeaveTheDestinationAlone)
{
    std::mt19937 rng(4);
    // Each row must leave the plane unchanged for a different reason: the mode, a zero factor, or
    // a zero own opacity that counts because own is true.
    for (auto [mode, factor, own, opacity] : {std::tuple{ModePassThrough, 1.0f, false, 1.0f},
                                              std::tuple{ModeNormal, 0.0f, false, 1.0f},
                                              std::tuple{ModeNormal, 1.0f, true, 0.0f}}) {
        PixelPlane::ptr_t dst = randomPlane(kRgb | 0x2000u, ChannelF32, W, H, rng);
        const PixelPlane::ptr_t layer = randomPlane(kRgb, ChannelF32, W, H, rng);
        const DataChannel::ptr_t a2 = randomChannel(ChannelF32, W, H, rng);
        std::vector<std::vector<uint8_t>> before;
        for (int id : {2, 3, 4, 13})
            before.push_back(channelBytes(*dst->channel(id)));
        LayerCombiner c;
        c.SetMode(mode);
        c.SetOpacity(opacity);
        const uint32_t set = kRgb | 0x2000u;
        c.Combine(*dst, RectRegion(kArea), &set, *layer, *a2, nullptr, false, nullptr, factor, own);
        int k = 0;
        for (int id : {2, 3, 4, 13})
            EXPECT_EQ(channelBytes(*dst->channel(id)), before[size_t(k++)]) << "mode " << mode;
    }
}

TEST(Combine, OwnOpacityMultipliesTheFactor)
{
    for (int type : {ChannelU8, ChannelF32}) {
        // Both generators start alike and must be drawn from in the same order, or the two results
        // would come from different pixels.
        std::mt19937 a(9), b(9);
        CombineRun viaFactor(ModeNormal, kRgb, kRgb, type, kRgb | 0x2000u, 0.25f, a);
        // The same inputs with factor 0.5 and an own opacity of 0.5.
        PixelPlane::ptr_t dst = randomPlane(kRgb | 0x2000u, type, W, H, b);
        const PixelPlane::ptr_t layer = randomPlane(kRgb, type, W, H, b);
        const DataChannel::ptr_t a2 = randomChannel(type, W, H, b);
        LayerCombiner c;
        c.SetOpacity(0.5f);
        const uint32_t set = kRgb | 0x2000u;
        // 0.5 * 0.5 is exactly 0.25 in binary floating point, so even the float bytes must match.
        // No mode is set on this combiner, so the match also ties its default to ModeNormal.
        c.Combine(*dst, RectRegion(kArea), &set, *layer, *a2, nullptr, false, nullptr, 0.5f, true);
        for (int id : {2, 3, 4, 13})
            EXPECT_EQ(channelBytes(*dst->channel(id)), channelBytes(*viaFactor.dst->channel(id)));
    }
}

TEST(Combine, AMovedLayerIsReadAtItsOffset)
{
    std::mt19937 rng(6);
    PixelPlane::ptr_t dst = randomPlane(kRgb | 0x2000u, ChannelU8, W, H, rng);
    const PixelPlane::ptr_t layer = randomPlane(kRgb, ChannelU8, 64, 40, rng);
    const DataChannel::ptr_t a2 = randomChannel(ChannelU8, 64, 40, rng);
    const std::vector<double> before = unitValues(*dst->channel(2)), a1 = unitValues(*dst->channel(13));
    const std::vector<double> cs = unitValues(*layer->channel(2)), as2 = unitValues(*a2);
    // Puts the 64 by 40 layer over x 70 to 133 and y 20 to 59, fully inside the plane with
    // uncovered pixels on every side.
    const IPoint offset(70, 20);
    const uint32_t set = kRgb | 0x2000u;
    LayerCombiner c;
    c.Combine(*dst, RectRegion(IRect(0, 0, W, H)), &set, *layer, *a2, &offset, true, nullptr, 1.0f, false);
    const std::vector<double> got = unitValues(*dst->channel(2));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = size_t(y) * W + size_t(x);
            // Destination to layer coordinates: pixel 75,22 reads layer pixel 5,2, which is index
            // 2 * 64 + 5 = 133.
            const int u = x - offset.x, v = y - offset.y;
            if (u < 0 || v < 0 || u >= 64 || v >= 40) {
                ASSERT_EQ(got[i], before[i]) << "outside the layer at " << x << "," << y;
                continue;
            }
            const size_t j = size_t(v) * 64 + size_t(u);
            // The composite yields no value where both sides are transparent; the backdrop is
            // expected there.
            const auto want = composite([](double, double s) { return s; }, before[i], a1[i], cs[j], as2[j], false);
            ASSERT_NEAR(got[i], want ? *want : before[i], 1.0001 / 255) << x << "," << y;
        }
}

} // namespace
