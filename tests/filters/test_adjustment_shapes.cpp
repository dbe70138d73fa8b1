// Pixel-wise engines give every pixel the same value whatever the plane's shape, the pixel's place
// in it and the update region: planes of one pixel, one row, one column and sizes off the tile
// grid against the same pixels inside a plane of several whole tiles.

#include "engine_test_support.h"

#include "filters/adjustments/Adjustment_BlackAndWhite.h"
#include "filters/adjustments/Adjustment_BrightnessContrast.h"
#include "filters/adjustments/Adjustment_ColorBalance.h"
#include "filters/adjustments/Adjustment_Curves.h"
#include "filters/adjustments/Adjustment_Exposure.h"
#include "filters/adjustments/Adjustment_GradientMapNoise.h"
#include "filters/adjustments/Adjustment_GradientMapSolid.h"
#include "filters/adjustments/Adjustment_HueSaturation.h"
#include "filters/adjustments/Adjustment_Invert.h"
#include "filters/adjustments/Adjustment_LUT3D.h"
#include "filters/adjustments/Adjustment_Levels.h"
#include "filters/adjustments/Adjustment_PhotoFilter.h"
#include "filters/adjustments/Adjustment_Posterize.h"
#include "filters/adjustments/Adjustment_SelectiveColor.h"
#include "filters/adjustments/Adjustment_Threshold.h"
#include "filters/adjustments/Adjustment_VibranceSaturation.h"
#include "storage/ChannelId.h"
#include "storage/ChannelRegions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::DataStorage;
using namespace EngineTest;

namespace {

// Runs pixel-wise adjustment engines over a deterministic 150 by 140 picture and compares their
// outputs sample by sample. The table of engines is crossed with four colour models and three
// sample types, and for each pair the engine accepts, one in-place run over the full picture
// becomes the reference that a test body receives. The bodies then repeat the run on cut-out
// shapes, into a second plane or over odd regions, and look up the same picture coordinates in
// that reference. Expected values thus come from the engine itself, not from known formulas; the
// neutral-settings test instead compares with the input.
constexpr int BW = 150, BH = 140;

// The value depends on nothing but the sample type, channel and picture index y * BW + x, so two
// planes agree wherever their coordinates map to the same picture pixel. An x of 150 or more
// simply runs on into the index of the next row.
double sampleAt(int type, ChannelId id, int x, int y)
{
    // The channel goes into the upper 32 bits and the pixel index into the lower ones, so two
    // channels never start from the same number at any pixel used here. The following shifts and
    // multiplications rely on unsigned wrap-around.
    uint64_t z = (uint64_t(id) << 32) + uint64_t(y * BW + x) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 53 bits are as many as a double holds exactly, which puts u in 0 up to but not
    // including 1.
    const double u = double(z >> 11) / double(1ull << 53);
    // Float samples are cut to multiples of 1/4096, which a 32-bit float holds exactly, so storing
    // them adds no rounding: u = 0.3 gives 1228.8, cut to 1228, and the sample is 0.2998046875.
    return type == kF32 ? std::floor(u * 4096) / 4096 : std::floor(u * (topOf(type) + 1) - 1e-9);
}

using Make = std::function<std::unique_ptr<Adjustment>()>;

// Holds a factory rather than an adjustment, so that every model and sample type can start from a
// newly built object with the same settings.
struct Engine
{
    const char* name;
    Make make;
};

// Wraps a settings function into a factory for A. Settings that the function leaves alone keep the
// defaults of A, so an empty function means the engine as constructed.
template <typename A>
Make made(std::function<void(A&)> set)
{
    // The settings function is captured by value because the factory outlives this call and may be
    // run many times.
    return [set] {
        auto a = std::make_unique<A>();
        set(*a);
        return std::unique_ptr<Adjustment>(std::move(a));
    };
}

// A 3D LUT of curved curves and a curved 5-point grid that reaches past 0..1.
std::shared_ptr<cLUT_1D3_3D> curvedTable()
{
    auto t = std::make_shared<cLUT_1D3_3D>();
    t->resize1D(17);
    // Each curve follows a square root over its 17 entries: entry 4 is 0.5 and entry 16 is 1.
    for (auto& curve : t->curves)
        for (size_t i = 0; i < curve.size(); ++i)
            curve[i] = std::sqrt(float(i) / 16.f);
    t->curvesActive = true;
    t->resize3D(5);
    // The loop reworks the values that resize3D left in the grid, so it has to come after the
    // resize. A 1 at an index divisible by 3 becomes 1.1, and a 0 at an index with remainder 2
    // becomes -0.06, which is how the grid leaves 0..1 at both ends.
    std::vector<float>& v = t->grid.values();
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = v[i] * v[i] * 1.1f - 0.03f * float(i % 3);
    t->gridActive = true;
    return t;
}

// Curves and grid of n entries a side.
std::shared_ptr<cLUT_1D3_3D> tinyTable(int n)
{
    auto t = std::make_shared<cLUT_1D3_3D>();
    t->resize1D(n);
    // The curves fall instead of rising: entry 0 is 0.8 and entry 1, if there is one, is 0.5. With
    // n = 1 there is no second entry to interpolate towards.
    for (auto& curve : t->curves)
        for (size_t i = 0; i < curve.size(); ++i)
            curve[i] = 0.8f - 0.3f * float(i);
    t->curvesActive = true;
    t->resize3D(n);
    // Neighbouring numbers alternate between 0.25 and 0.75, so the grid is not constant even at
    // its smallest size.
    std::vector<float>& v = t->grid.values();
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = 0.25f + 0.5f * float(i % 2);
    t->gridActive = true;
    return t;
}

// Settings away from the identity, some at the panels' ends.
std::vector<Engine> engines()
{
    using BC = Adjustment_BrightnessContrast;
    using HS = Adjustment_HueSaturation;
    // Besides ordinary settings the list holds extreme, out-of-range, non-finite and neutral ones.
    // All are held to the same rule, agreement with their own reference, so a new entry needs no
    // expected values. The name is what a failure report shows, so keep it distinct.
    return {
        {"brightness/contrast", made<BC>([](BC& a) { a.brightness = 40, a.contrast = -30; })},
        {"brightness/contrast at the ends", made<BC>([](BC& a) { a.brightness = -200, a.contrast = 200; })},
        {"threshold", made<Adjustment_Threshold>([](Adjustment_Threshold&) {})},
        {"posterize", made<Adjustment_Posterize>([](Adjustment_Posterize& a) { a.levels = 5; })},
        {"invert", made<Adjustment_Invert>([](Adjustment_Invert&) {})},
        {"exposure", made<Adjustment_Exposure>([](Adjustment_Exposure& a) {
             a.exposition = 1.5f, a.offset = 0.05f, a.gamma = 1.4f;
         })},
        {"vibrance", made<Adjustment_VibranceSaturation>([](Adjustment_VibranceSaturation& a) {
             a.vibrance = 60, a.saturation = -30;
         })},
        {"hue/saturation", made<HS>([](HS& a) {
             a.params.ranges[0].hue = 1.0f, a.params.ranges[0].saturation = 0.3f, a.params.ranges[0].lightness = -0.2f;
         })},
        {"colorize", made<HS>([](HS& a) { a.params.colorize = true, a.params.hueColorize = 1.2f; })},
        {"black and white", made<Adjustment_BlackAndWhite>([](Adjustment_BlackAndWhite& a) {
             a.params.weights[0] = 0.9f, a.params.saturation = 0.5f, a.params.hue = 0.3f;
         })},
        {"selective colour", made<Adjustment_SelectiveColor>([](Adjustment_SelectiveColor& a) {
             // Spreads the amounts over -1 to 1 in steps of 0.1: i = 0 gives -1, i = 1 gives 16 -
             // 10 = 6, so 0.6, and i = 2 gives 0.1. The cast to int comes before the subtraction
             // because size_t would wrap below zero.
             for (size_t i = 0; i < a.params.ranges.size(); ++i)
                 a.params.ranges[i] = float(int(i * 37 % 21) - 10) / 10.f;
         })},
        {"photo filter", made<Adjustment_PhotoFilter>([](Adjustment_PhotoFilter& a) {
             a.params.preserveLuminosity = true, a.params.filterType = 3;
         })},
        {"colour balance", made<Adjustment_ColorBalance>([](Adjustment_ColorBalance& a) {
             // Gives whole shifts within -100..100 that differ from slot to slot: -100, -71, -42
             // and so on. As above, the remainder is made an int before 100 is taken off.
             for (size_t i = 0; i < a.params.shifts.size(); ++i)
                 a.params.shifts[i] = int(i * 29 % 201) - 100;
             a.params.preserveLuminosity = true;
         })},
        {"gradient map", made<Adjustment_GradientMapSolid>([](Adjustment_GradientMapSolid&) {})},
        {"3D LUT, tetrahedral", made<Adjustment_LUT3D>([](Adjustment_LUT3D& a) { a.params.table = curvedTable(); })},
        {"3D LUT, trilinear", made<Adjustment_LUT3D>([](Adjustment_LUT3D& a) {
             // A new table is built inside the settings function, so no two engines share one.
             a.params.table = curvedTable();
             a.params.trilinear = true;
         })},
        {"levels", made<Adjustment_Levels>([](Adjustment_Levels& a) {
             Adjustment_Levels::sChannelParams p;
             // DstLight is not set here and keeps the default of the struct.
             p.SrcDark = 0.1f, p.SrcLight = 0.8f, p.Gamma = 1.7f, p.DstDark = 0.05f;
             a.channels[0] = p;
         })},
        {"levels at the ends", made<Adjustment_Levels>([](Adjustment_Levels& a) {
             Adjustment_Levels::sChannelParams p;
             // The input range has no width, since both ends are 0.5, and the output range runs
             // backwards from 1 to 0.
             p.SrcDark = 0.5f, p.SrcLight = 0.5f, p.Gamma = 9.9f, p.DstDark = 1, p.DstLight = 0;
             a.channels[0] = p;
             // The same five fields are set again, so the parameters for channel 2 take nothing
             // over from those for channel 0.
             p.SrcDark = 0, p.SrcLight = 1, p.Gamma = 0.1f, p.DstDark = 0, p.DstLight = 1;
             a.channels[2] = p;
         })},
        {"threshold at 0", made<Adjustment_Threshold>([](Adjustment_Threshold& a) { a.threshold = 0; })},
        {"threshold at 100", made<Adjustment_Threshold>([](Adjustment_Threshold& a) { a.threshold = 100; })},
        {"posterize at 2", made<Adjustment_Posterize>([](Adjustment_Posterize& a) { a.levels = 2; })},
        {"posterize at 255", made<Adjustment_Posterize>([](Adjustment_Posterize& a) { a.levels = 255; })},
        {"exposure at the low ends", made<Adjustment_Exposure>([](Adjustment_Exposure& a) {
             a.exposition = -20, a.offset = -0.5f, a.gamma = 0.01f;
         })},
        {"exposure at the high ends", made<Adjustment_Exposure>([](Adjustment_Exposure& a) {
             a.exposition = 20, a.offset = 0.5f, a.gamma = 9.99f;
         })},
        {"vibrance at the low ends", made<Adjustment_VibranceSaturation>([](Adjustment_VibranceSaturation& a) {
             a.vibrance = -100, a.saturation = -100;
         })},
        {"vibrance at the high ends", made<Adjustment_VibranceSaturation>([](Adjustment_VibranceSaturation& a) {
             a.vibrance = 100, a.saturation = 100;
         })},
        {"hue/saturation at the low ends", made<HS>([](HS& a) {
             for (auto& r : a.params.ranges)
                 r.hue = -3.14159265f, r.saturation = -1, r.lightness = -1;
         })},
        {"hue/saturation at the high ends", made<HS>([](HS& a) {
             for (auto& r : a.params.ranges)
                 r.hue = 3.14159265f, r.saturation = 1, r.lightness = 1;
         })},
        {"colorize at the ends", made<HS>([](HS& a) {
             a.params.colorize = true, a.params.hueColorize = 3.6f, a.params.saturationColorize = 1,
             a.params.lightnessColorize = 1;
         })},
        {"black and white at the ends", made<Adjustment_BlackAndWhite>([](Adjustment_BlackAndWhite& a) {
             // Neighbouring weights pull in opposite directions: -2, 3, -2, 3, -2, 3.
             for (int i = 0; i < 6; ++i)
                 a.params.weights[i] = i % 2 ? 3.0f : -2.0f;
             a.params.saturation = 1, a.params.hue = 1;
         })},
        {"selective colour at the ends", made<Adjustment_SelectiveColor>([](Adjustment_SelectiveColor& a) {
             for (size_t i = 0; i < a.params.ranges.size(); ++i)
                 a.params.ranges[i] = i % 2 ? 1.0f : -1.0f;
         })},
        {"posterize from settings below 2", made<Adjustment_Posterize>([](Adjustment_Posterize& a) { a.levels = 1; })},
        {"posterize from settings at 0", made<Adjustment_Posterize>([](Adjustment_Posterize& a) { a.levels = 0; })},
        {"posterize from settings, negative", made<Adjustment_Posterize>([](Adjustment_Posterize& a) {
             // The smallest int32_t can be neither negated nor lowered by one in 32 bits, so it
             // probes arithmetic done before any clamping.
             a.levels = std::numeric_limits<int32_t>::min();
         })},
        {"posterize from settings, huge", made<Adjustment_Posterize>([](Adjustment_Posterize& a) {
             // The counterpart at the other end: adding one to this value no longer fits in
             // int32_t.
             a.levels = std::numeric_limits<int32_t>::max();
         })},
        {"threshold from settings, outside 0..100", made<Adjustment_Threshold>([](Adjustment_Threshold& a) {
             a.threshold = std::numeric_limits<int32_t>::min();
         })},
        {"threshold from settings, huge", made<Adjustment_Threshold>([](Adjustment_Threshold& a) {
             a.threshold = std::numeric_limits<int32_t>::max();
         })},
        {"exposure from settings, gamma 0", made<Adjustment_Exposure>([](Adjustment_Exposure& a) {
             // A gamma of 0 has no finite reciprocal, and 2 to the power of 1000 is far beyond the
             // range of a float.
             a.gamma = 0, a.exposition = 1000;
         })},
        {"levels from settings, reversed input", made<Adjustment_Levels>([](Adjustment_Levels& a) {
             Adjustment_Levels::sChannelParams p;
             // The light end lies below the dark one, so their difference is -0.8, while the gamma
             // is 0 and the output ends lie outside 0..1.
             p.SrcDark = 0.9f, p.SrcLight = 0.1f, p.Gamma = 0, p.DstDark = -3, p.DstLight = 7;
             a.channels[0] = p;
         })},
        {"photo filter from settings, past its table", made<Adjustment_PhotoFilter>([](Adjustment_PhotoFilter& a) {
             a.params.filterType = 1000, a.params.density = 1000;
         })},
        {"photo filter from settings, negative", made<Adjustment_PhotoFilter>([](Adjustment_PhotoFilter& a) {
             a.params.filterType = -1, a.params.density = -1000, a.params.preserveLuminosity = true;
         })},
        {"vibrance from settings, beyond 100", made<Adjustment_VibranceSaturation>([](Adjustment_VibranceSaturation& a) {
             a.vibrance = 1000, a.saturation = -1000;
         })},
        {"hue/saturation from settings, far out", made<HS>([](HS& a) {
             for (auto& r : a.params.ranges)
                 r.hue = 100, r.saturation = 7, r.lightness = -7;
         })},
        {"black and white from settings, huge weights", made<Adjustment_BlackAndWhite>([](Adjustment_BlackAndWhite& a) {
             for (float& w : a.params.weights)
                 w = 1e6f;
             a.params.saturation = 5, a.params.hue = -3;
         })},
        {"colour balance from settings, beyond 100", made<Adjustment_ColorBalance>([](Adjustment_ColorBalance& a) {
             for (size_t i = 0; i < a.params.shifts.size(); ++i)
                 a.params.shifts[i] = i % 2 ? 1000 : -1000;
         })},
        {"selective colour from settings, beyond 1", made<Adjustment_SelectiveColor>([](Adjustment_SelectiveColor& a) {
             for (size_t i = 0; i < a.params.ranges.size(); ++i)
                 a.params.ranges[i] = i % 2 ? 10.0f : -10.0f;
         })},
        {"3D LUT of one entry", made<Adjustment_LUT3D>([](Adjustment_LUT3D& a) { a.params.table = tinyTable(1); })},
        {"3D LUT of two entries", made<Adjustment_LUT3D>([](Adjustment_LUT3D& a) {
             a.params.table = tinyTable(2);
             a.params.trilinear = true;
         })},
        {"levels from damaged settings", made<Adjustment_Levels>([](Adjustment_Levels& a) {
             Adjustment_Levels::sChannelParams p;
             // NaN compares false with everything, so a clamp written as plain less-than and
             // greater-than tests lets it through; the infinity takes the same route through the
             // output end.
             p.SrcDark = std::nanf(""), p.Gamma = std::nanf(""), p.DstLight = std::numeric_limits<float>::infinity();
             a.channels[0] = p;
         })},
        {"exposure from damaged settings", made<Adjustment_Exposure>([](Adjustment_Exposure& a) {
             a.exposition = std::nanf(""), a.gamma = std::numeric_limits<float>::infinity();
         })},
        {"hue/saturation from damaged settings", made<HS>([](HS& a) {
             // The two NaN sit in different ranges and different fields, so neither hides the
             // other.
             a.params.ranges[0].hue = std::nanf(""), a.params.ranges[2].saturation = std::nanf("");
         })},
        {"black and white from damaged settings", made<Adjustment_BlackAndWhite>([](Adjustment_BlackAndWhite& a) {
             a.params.weights[1] = std::nanf(""), a.params.saturation = 0.5f, a.params.hue = std::nanf("");
         })},
        {"selective colour from damaged settings", made<Adjustment_SelectiveColor>([](Adjustment_SelectiveColor& a) {
             a.params.ranges[3] = std::nanf("");
         })},
        {"curves from damaged settings", made<Adjustment_Curves>([](Adjustment_Curves& a) {
             // The second point has NaN as its position, which is neither before nor after its
             // neighbours, so sorting or searching the points cannot rely on a proper order.
             a.channels[0] = Adjustment_Curves::sCurve{true, {{0, std::nanf("")}, {std::nanf(""), 0.5f}, {1, 1}}, {}};
         })},
        {"gradient map without stops", made<Adjustment_GradientMapSolid>([](Adjustment_GradientMapSolid& a) {
             a.params.gradient.stops.clear();
         })},
        {"gradient map of one stop", made<Adjustment_GradientMapSolid>([](Adjustment_GradientMapSolid& a) {
             // The stops are those of the default gradient, shortened by one.
             a.params.gradient.stops.removeLast();
             a.params.smoothness = 0;
         })},
        {"gradient map of stops at one place", made<Adjustment_GradientMapSolid>([](Adjustment_GradientMapSolid& a) {
             // With all stops at 0.5 the distance between neighbours is 0, which matters wherever
             // a position is divided by that distance.
             for (GradientStop& stop : a.params.gradient.stops)
                 stop.position = 0.5f, stop.opacity = 1000;
             a.params.useAlpha = true;
         })},
        {"gradient map from damaged settings", made<Adjustment_GradientMapSolid>([](Adjustment_GradientMapSolid& a) {
             // Stops 0 and 1 belong to the default gradient, so this entry needs a default of at
             // least two stops.
             a.params.gradient.stops[0].position = std::nanf("");
             a.params.gradient.stops[1].position = -5, a.params.gradient.stops[1].opacity = -7;
             a.params.smoothness = std::nanf(""), a.params.gradient.smooth = std::numeric_limits<int>::min();
         })},
        {"brightness/contrast, neutral", made<BC>([](BC&) {})},
        {"levels, neutral", made<Adjustment_Levels>([](Adjustment_Levels&) {})},
        {"curves, neutral", made<Adjustment_Curves>([](Adjustment_Curves&) {})},
        {"exposure, neutral", made<Adjustment_Exposure>([](Adjustment_Exposure&) {})},
        {"vibrance, neutral", made<Adjustment_VibranceSaturation>([](Adjustment_VibranceSaturation&) {})},
        {"hue/saturation, neutral", made<HS>([](HS&) {})},
        {"selective colour, neutral", made<Adjustment_SelectiveColor>([](Adjustment_SelectiveColor&) {})},
        {"colour balance, neutral", made<Adjustment_ColorBalance>([](Adjustment_ColorBalance&) {})},
        {"photo filter at density 0", made<Adjustment_PhotoFilter>([](Adjustment_PhotoFilter& a) { a.params.density = 0; })},
        {"3D LUT without a table", made<Adjustment_LUT3D>([](Adjustment_LUT3D&) {})},
        {"3D LUT with nothing active", made<Adjustment_LUT3D>([](Adjustment_LUT3D& a) {
             a.params.table = curvedTable();
             // The table keeps its curved data and has both switches off, unlike the entry above
             // with no table at all. Clearing the flags affects no other entry, because
             // curvedTable built this table just for this engine.
             a.params.table->curvesActive = a.params.table->gridActive = false;
         })},
        {"colorize from damaged settings", made<HS>([](HS& a) {
             a.params.colorize = true, a.params.hueColorize = std::nanf(""), a.params.lightnessColorize = 9;
         })},
        {"3D LUT from a damaged file", made<Adjustment_LUT3D>([](Adjustment_LUT3D& a) {
             a.params.table = curvedTable();
             // The damage is done after the table is filled, since filling would overwrite it. One
             // curve entry and two neighbouring grid values are hit, so lookups near them can mix
             // finite and non-finite numbers.
             a.params.table->curves[1][3] = std::nanf("");
             a.params.table->grid.values()[7] = std::numeric_limits<float>::infinity();
             a.params.table->grid.values()[8] = std::nanf("");
         })},
        {"photo filter with an invalid colour", made<Adjustment_PhotoFilter>([](Adjustment_PhotoFilter& a) {
             a.params.isFilter = false, a.params.color = QColor();
         })},
        {"curves", made<Adjustment_Curves>([](Adjustment_Curves& a) {
             // The first curve rises to 0.8 and falls back to 0.2, and the second dips to 0 in the
             // middle, so neither is monotonic.
             a.channels[0] = Adjustment_Curves::sCurve{true, {{0, 0.1f}, {0.3f, 0.8f}, {1, 0.2f}}, {}};
             a.channels[1] = Adjustment_Curves::sCurve{false, {{0, 1}, {0.5f, 0}, {1, 1}}, {}};
         })},
        {"curves of one point", made<Adjustment_Curves>([](Adjustment_Curves& a) {
             a.channels[0] = Adjustment_Curves::sCurve{true, {{0.4f, 0.6f}}, {}};
         })},
        {"noise gradient map", made<Adjustment_GradientMapNoise>([](Adjustment_GradientMapNoise& a) {
             // The noise has to come out alike in each Apply call on the same object, because the
             // reference and the compared planes are made by separate calls.
             a.params.roughness = 100, a.params.seed = 1000, a.params.useTransparency = true;
         })},
        {"noise gradient map, smooth", made<Adjustment_GradientMapNoise>([](Adjustment_GradientMapNoise& a) {
             a.params.roughness = 0, a.params.colorModel = 2;
         })},
        {"colour balance at the ends", made<Adjustment_ColorBalance>([](Adjustment_ColorBalance& a) {
             for (size_t i = 0; i < a.params.shifts.size(); ++i)
                 a.params.shifts[i] = i % 2 ? 100 : -100;
         })},
    };
}

// The engine's working plane for a model (what the layer asks for).
PixelPlane planeAt(unsigned mask, int type, int w, int h, int ox, int oy)
{
    // Pixel (x, y) gets the picture sample of (x + ox, y + oy). With an offset of 63,63 the first
    // pixel is picture index 63 * 150 + 63 = 9513.
    return planeOf(mask, type, w, h, [&](ChannelId id, int x, int y) { return sampleAt(type, id, x + ox, y + oy); });
}

// Whether the engine works on such a plane as it is; others are converted by the layer first.
bool takesAsIs(const Adjustment& a, unsigned mask, int type)
{
    // RequestFormat may rewrite the channels and the type it is given. If both come back
    // unchanged, the engine wants this very format; the profile is not looked at.
    uint32_t channels = mask;
    int asked = type;
    ProfilePtr profile;
    a.RequestFormat(channels, asked, profile);
    return channels == mask && asked == type;
}

// Runs the engine in place, with the plane as both source and destination, over one rectangle in
// all channels of the mask. The precalculation holder is new for each call, so nothing stored in
// it by one run reaches the next.
void apply(const Adjustment& a, PixelPlane& plane, unsigned mask, const IRect& r)
{
    ChannelRegions regions;
    regions.add(mask, r);
    PrecalcHolder context;
    a.Apply(plane, plane, regions, 0, nullptr, context);
}

// A whole plane of several tiles with the engine applied in place: the values that every other
// shape and placement must give.
struct Reference
{
    // Refers to an engine owned by the loop in forEachEngineAndPlane, so a Reference must not be
    // kept after the body returns.
    const Adjustment& engine;
    unsigned mask;
    int type;
    PixelPlane whole;
};

// Every engine on every model and sample type that it takes as it is (others are converted by the
// layer first), with its reference.
void forEachEngineAndPlane(const std::function<void(const Reference&)>& body)
{
    for (const Engine& engine : engines())
        for (unsigned model : {kGrey, kRgb, kCmyk, kLab})
            for (int type : {kU8, kU16, kF32}) {
                // The engine is built anew for each model and sample type, and declared before the
                // reference so that it outlives it.
                const auto a = engine.make();
                const unsigned mask = model | kAlpha;
                // The four channel masks are turned into the numbers 1 to 4 that
                // IsValidForColorModel expects. That check comes first, so RequestFormat is asked
                // about valid models alone.
                if (!a->IsValidForColorModel(model == kGrey ? 1 : model == kRgb ? 2 : model == kCmyk ? 3 : 4) ||
                    !takesAsIs(*a, mask, type))
                    continue;
                // Set after the skip and in the scope of the body, so the engine, mask and type
                // appear with each failure the body reports.
                SCOPED_TRACE(testing::Message() << engine.name << ", channels " << mask << ", type " << type);
                Reference ref{*a, mask, type, planeAt(mask, type, BW, BH, 0, 0)};
                // The engine overwrites its input here: from now on ref.whole holds results. A
                // test that needs the input again has to rebuild it with planeAt.
                apply(*a, ref.whole, mask, ref.whole.rect());
                body(ref);
            }
}

// The first few samples of a plane that differ from the expected ones, per channel.
void expectSamples(const PixelPlane& plane, unsigned mask, const std::function<std::vector<double>(ChannelId)>& want)
{
    // The callback gives the expected samples of one channel, row by row, and must return at least
    // as many as the plane holds, as they are indexed alike.
    for (ChannelIdIterator it(mask); !it.atEnd(); ++it) {
        const auto got = samplesOf(plane, *it), expected = want(*it);
        // The limit of three counts per channel, so a broken channel cannot flood the log and the
        // others still get their turn. Comparison is exact, without tolerance; NaN equals nothing,
        // itself included, so a pair of NaN is accepted by a test of its own.
        int bad = 0;
        for (size_t i = 0; i < got.size() && bad < 3; ++i)
            if (!(got[i] == expected[i] || (std::isnan(got[i]) && std::isnan(expected[i])))) {
                // Turns the running index back into x,y: in a plane 150 wide, index 9825 is 75,65.
                // ADD_FAILURE does not end the test, so the loop goes on.
                ADD_FAILURE() << "channel " << *it << " at " << i % size_t(plane.width()) << ","
                              << i / size_t(plane.width()) << ": " << got[i] << " for " << expected[i];
                ++bad;
            }
    }
}

} // namespace

// One pixel, one row, one column and sizes off the tile grid, placed anywhere in the reference.
TEST(AdjustmentShapes, EdgesAndOddSizesGiveTheWholeTilesValues)
{
    // The sizes and offsets lie on and around multiples of 64, such as 65 by 2 at 63,63. Each
    // shape has to fit into the 150 by 140 picture: one that stuck out on the right would be
    // compared with pixels of the next row, and one below would index past the end.
    const struct
    {
        int w, h, ox, oy;
    } shapes[] = {{1, 1, 0, 0},     {1, 1, 77, 65},    {1, 70, 3, 0},     {70, 1, 0, 5},
                  {65, 2, 63, 63},  {129, 3, 1, 130},  {2, 129, 140, 1},  {64, 64, 64, 0}};
    forEachEngineAndPlane([&](const Reference& ref) {
        for (const auto& s : shapes) {
            SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << "+" << s.ox << "+" << s.oy);
            // The cut-out is filled from the same picture coordinates as the reference was, so
            // equal inputs must give equal outputs although the pixels now sit elsewhere in the
            // plane.
            PixelPlane part = planeAt(ref.mask, ref.type, s.w, s.h, s.ox, s.oy);
            apply(ref.engine, part, ref.mask, part.rect());
            expectSamples(part, ref.mask, [&](ChannelId id) {
                const auto all = samplesOf(ref.whole, id);
                std::vector<double> v;
                for (int y = 0; y < s.h; ++y)
                    for (int x = 0; x < s.w; ++x)
                        v.push_back(all[size_t((y + s.oy) * BW + x + s.ox)]);
                return v;
            });
        }
    });
}

// Into another plane over a rectangle off the tile grid: inside it the in-place values (the
// transparency aside, which the engines copy or leave by their own rules), outside it the
// destination's own samples; the source stays as it was.
TEST(AdjustmentShapes, IntoAnotherPlaneOverARectangle)
{
    // Right and bottom are exclusive. The rectangles are an inner block, a strip two pixels wide
    // over the full height, two full rows, and the last pixel of the plane. All lie within the
    // plane, which the index arithmetic below needs.
    const IRect rects[] = {IRect(3, 5, 70, 66), IRect(63, 0, 65, 140), IRect(0, 127, 150, 129),
                           IRect(149, 139, 150, 140)};
    forEachEngineAndPlane([&](const Reference& ref) {
        const PixelPlane original = planeAt(ref.mask, ref.type, BW, BH, 0, 0);
        // The destination starts from the same picture shifted by 3,1, so its old samples differ
        // from the source, and a pixel wrongly copied or left alone can show up.
        const PixelPlane before = planeAt(ref.mask, ref.type, BW, BH, 3, 1);
        for (const IRect& r : rects) {
            SCOPED_TRACE(testing::Message() << "rectangle " << r.left << "," << r.top << " " << r.right << ","
                                            << r.bottom);
            // Both planes are taken afresh for each rectangle, so pixels written for one cannot
            // pass as results of the next.
            PixelPlane source = original;
            PixelPlane destination = before;
            ChannelRegions regions;
            regions.add(ref.mask, r);
            PrecalcHolder context;
            ref.engine.Apply(destination, source, regions, 0, nullptr, context);
            // Catches an engine that writes to its source when it is given a separate destination.
            expectSamples(source, ref.mask, [&](ChannelId id) { return samplesOf(original, id); });
            expectSamples(destination, ref.mask, [&](ChannelId id) {
                // For channel 13 the expected values inside the rectangle are the destination's
                // own, so there any result passes; outside it this channel is still held to its
                // old samples.
                const auto inside = samplesOf(id == ChannelId(13) ? destination : ref.whole, id);
                auto v = samplesOf(before, id);
                for (int y = r.top; y < r.bottom; ++y)
                    for (int x = r.left; x < r.right; ++x)
                        v[size_t(y * BW + x)] = inside[size_t(y * BW + x)];
                return v;
            });
        }
    });
}

// A selection's region may be empty, lie beside the plane or reach past its edges, and may be
// made of pieces: the pixels of the plane inside it take the in-place values, those outside its
// bounding rectangle stay, and those between its pieces either stay or are mapped (the gradient
// maps work on the bounding rectangle).
TEST(AdjustmentShapes, RegionsEmptyBesideOrPastThePlane)
{
    // The coordinates of the far case fit in an int, but multiplied by a row length of 150 they
    // would not, so clipping has to come before such arithmetic. In the last case the piece from
    // -3 to 0 ends before column 0, which leaves three selected pixels: 148,1 and 149,1 and 70,64.
    const struct
    {
        const char* name;
        std::vector<IRect> rects;
    } cases[] = {{"empty", {}},
                 {"left of the plane", {IRect(-40, 0, -1, 140)}},
                 {"below the plane", {IRect(0, 140, 150, 400)}},
                 {"far away", {IRect(1 << 29, 1 << 29, (1 << 29) + 5, (1 << 29) + 5)}},
                 {"over the top left corner", {IRect(-7, -9, 2, 3)}},
                 {"past every edge", {IRect(-5, -5, 155, 145)}},
                 {"two pieces, one outside", {IRect(148, 1, 152, 2), IRect(70, 64, 71, 65), IRect(-3, 8, 0, 9)}}};
    forEachEngineAndPlane([&](const Reference& ref) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            PixelPlane plane = planeAt(ref.mask, ref.type, BW, BH, 0, 0);
            // Taken before Apply, because the engine writes into the plane itself.
            const PixelPlane before = plane;
            ChannelRegions regions;
            for (const IRect& r : c.rects)
                regions.add(ref.mask, r);
            // An empty list selects nothing, so in that case the entire plane has to stay as it
            // was.
            const auto selected = [&](int x, int y) {
                return std::any_of(c.rects.begin(), c.rects.end(), [&](const IRect& r) { return r.contains(x, y); });
            };
            PrecalcHolder context;
            ref.engine.Apply(plane, plane, regions, 0, nullptr, context);
            // The first rectangle replaces the default one instead of being united with it, so the
            // default's own coordinates do not enter the bounds.
            IRect bounds;
            for (const IRect& r : c.rects)
                bounds = bounds.isEmpty() ? r : bounds.united(r);
            expectSamples(plane, ref.mask, [&](ChannelId id) {
                const auto inside = samplesOf(ref.whole, id), got = samplesOf(plane, id);
                auto v = samplesOf(before, id);
                for (int y = 0; y < BH; ++y)
                    for (int x = 0; x < BW; ++x) {
                        const size_t i = size_t(y * BW + x);
                        // Inside a piece the mapped value is required. Between pieces it is
                        // accepted if the engine produced it, and otherwise the old sample is
                        // expected, so a third value fails. In the last case the bounds span x
                        // from -3 to 152 and y from 1 to 65, which leaves many such pixels.
                        if (selected(x, y) || (bounds.contains(x, y) && got[i] == inside[i]))
                            v[i] = inside[i];
                    }
                return v;
            });
        }
    });
}

// A 32-bit document holds NaN, infinities and values far outside 0..1: each engine must get
// through them without reading outside its tables, and the pixels around them keep the values
// they get in a plane of plain samples.
TEST(AdjustmentShapes, NonFiniteFloatSamplesStayInTheirPixel)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Beside NaN and the infinities there are values just outside 0..1, huge ones that still fit
    // in a float, and 1e-40, which a 32-bit float can hold only as a subnormal.
    const double odd[] = {std::nan(""), inf, -inf, -0.5, 1.5, 1e30, -1e30, 1e-40};
    constexpr int n = int(sizeof(odd) / sizeof(odd[0]));
    // Every third pixel carries an odd sample in one or more channels.
    const auto value = [&](bool plain) {
        // The flag is captured by value because it is a parameter of the outer lambda and is gone
        // once that returns; the arrays outside live until the end of the test.
        return [&, plain](ChannelId id, int x, int y) {
            const double base = sampleAt(kF32, id, x, y);
            // Here k runs over 0..23 and the values below 8 pick an odd sample. On row 0 of a
            // channel numbered 0, x = 0 gives NaN, x = 3 gives k = 21 and a plain sample, and x =
            // 18 gives k = 6 and -1e30.
            const int k = (x * 7 + y * 5 + int(id) * 3) % (3 * n);
            return plain || x % 3 != 0 || k >= n ? base : odd[k];
        };
    };
    // That makes 49 columns, enough for x * 7 to go through its full cycle at the odd columns, and
    // the rows shift k so that all eight odd values turn up in each channel.
    constexpr int w = 3 * n * 2 + 1, h = 5;
    forEachEngineAndPlane([&](const Reference& ref) {
        // Leaves just this combination; the helper goes on with the next one. Integer samples
        // cannot hold these values.
        if (ref.type != kF32)
            return;
        PixelPlane mixed = planeOf(ref.mask, kF32, w, h, value(false));
        PixelPlane plain = planeOf(ref.mask, kF32, w, h, value(true));
        apply(ref.engine, mixed, ref.mask, mixed.rect());
        apply(ref.engine, plain, ref.mask, plain.rect());
        expectSamples(mixed, ref.mask, [&](ChannelId id) {
            auto got = samplesOf(mixed, id);
            const auto want = samplesOf(plain, id);
            // Columns divisible by 3 are compared with themselves, so there the engine has merely
            // to finish. The others must match the plain run: index 49 is column 0 of row 1 and is
            // free, index 50 is column 1 and is checked.
            for (size_t i = 0; i < got.size(); ++i)
                if ((i % size_t(w)) % 3 != 0)
                    got[i] = want[i];
            return got;
        });
    });
}

// At their neutral settings the engines give back every sample as it was, bit for bit; those that
// do not clamp also the NaN, infinities and out-of-range values a 32-bit plane may hold. (Hue and
// saturation and vibrance go through colour-space round trips and give the input back only up
// to their rounding.)
TEST(AdjustmentShapes, NeutralSettingsGiveBackTheInput)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double odd[] = {std::nan(""), inf, -inf, -0.5, 1.5, 1e-40};
    constexpr int n = int(sizeof(odd) / sizeof(odd[0]));
    const struct
    {
        Engine engine;
        // Marks engines that limit their values even at neutral settings; for them the run with
        // odd values is left out, as it could not return the input.
        bool clamps;
    } neutral[] = {
        {{"brightness/contrast", made<Adjustment_BrightnessContrast>([](Adjustment_BrightnessContrast&) {})}, false},
        {{"levels", made<Adjustment_Levels>([](Adjustment_Levels&) {})}, false},
        {{"curves", made<Adjustment_Curves>([](Adjustment_Curves&) {})}, false},
        {{"exposure", made<Adjustment_Exposure>([](Adjustment_Exposure&) {})}, true},
        {{"colour balance", made<Adjustment_ColorBalance>([](Adjustment_ColorBalance&) {})}, true},
        {{"selective colour", made<Adjustment_SelectiveColor>([](Adjustment_SelectiveColor&) {})}, true},
    };
    for (const auto& [engine, clamps] : neutral)
        for (unsigned model : {kGrey, kRgb, kCmyk, kLab})
            for (int type : {kU8, kU16, kF32})
                for (bool odds : {false, true}) {
                    const auto a = engine.make();
                    const unsigned mask = model | kAlpha;
                    // Odd values are tried with float samples alone, and not on clamping engines.
                    // The model is again checked before the format is asked for.
                    if ((odds && (type != kF32 || clamps)) ||
                        !a->IsValidForColorModel(model == kGrey ? 1 : model == kRgb ? 2 : model == kCmyk ? 3 : 4) ||
                        !takesAsIs(*a, mask, type))
                        continue;
                    SCOPED_TRACE(testing::Message() << engine.name << ", channels " << mask << ", type " << type
                                                    << (odds ? ", odd values" : ""));
                    const auto value = [&](ChannelId id, int x, int y) {
                        // Here k runs over 0..11, so along a row six odd samples alternate with
                        // six plain ones. The channel number shifts the pattern, so one pixel can
                        // be odd in some channels and plain in others.
                        const int k = (x + 2 * y + int(id)) % (2 * n);
                        return odds && k < n ? odd[k] : sampleAt(type, id, x, y);
                    };
                    // The same function fills both planes, and this one is never handed to the
                    // engine, so it keeps the input for the comparison.
                    const PixelPlane before = planeOf(mask, type, 67, 3, value);
                    PixelPlane plane = planeOf(mask, type, 67, 3, value);
                    apply(*a, plane, mask, plane.rect());
                    expectSamples(plane, mask, [&](ChannelId id) { return samplesOf(before, id); });
                }
}
