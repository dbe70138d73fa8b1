// The emboss family: geometry and defaults of the three kinds, settings (with the shadow's own
// blend options) and payloads, the relief against its formula on a straight edge, its symmetries
// (Up and Down, light from opposite sides), each sample type against the relief's steps worked in
// that type's arithmetic, bad input, and its drawing in two passes.

#include "effect_render_support.h"
#include "effect_test_support.h"

#include "document_test_support.h"
#include "scene_test_support.h"

#include "algorithms/blur/GaussianBlur.h"
#include "document/compositing/BlendModes.h"
#include "filters/effects/Effect_EmbossKinds.h"
#include "filters/effects/emboss/EmbossRender.h"
#include "filters/effects/payloads/EffectPayloads.h"
#include "formats/framework/FileFormatError.h"
#include "formats/native/OrvexPayloads.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <QBuffer>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::DataStorage;
using namespace EffectTest;

TEST(EmbossGeometry, MarginScalingAndKinds)
{
    // The margin is the number of pixels a relief needs around an area. At size 8 it goes from 11
    // to 15 to 44 as smooth goes from 0 to 3 to 20, so smooth widens it as well as size.
    EXPECT_EQ(embossMargin(8, 3), 15);
    EXPECT_EQ(embossMargin(8, 0), 11);
    EXPECT_EQ(embossMargin(8, 20), 44);
    struct Scale
    {
        int size, smooth;
        float f;
        int wantSize, wantSmooth;
    };
    // The size stays at least 1: 4 scaled by 0.1 is 0.4 and still gives 1. Smooth may reach 0, and
    // 3 halved gives 2. The last case shows that upper limits of 250 and 50 hold even at scale 1.
    for (const Scale& s : {Scale{8, 3, 0.5f, 4, 2}, Scale{1, 0, 0.5f, 1, 0}, Scale{4, 0, 0.1f, 1, 0},
                           Scale{300, 70, 1.0f, 250, 50}}) {
        BaseEmboss::EffectParams p;
        p.size = s.size;
        p.smooth = s.smooth;
        p.scale(s.f);
        EXPECT_EQ(p.size, s.wantSize);
        EXPECT_EQ(p.smooth, s.wantSmooth);
    }
    Emboss e;
    // At its defaults, size 8 and smooth 3, the source rectangle grows by the margin of 15 on each
    // side: 10 - 15 = -5 and 20 + 15 = 35.
    EXPECT_EQ(e.GetSourceRect(IRect(10, 10, 20, 20), 1.0f), IRect(-5, -5, 35, 35));
    struct Kind
    {
        BaseEmboss* fx;
        int type, position, size, angle, altitude, depth;
        float opacity;
        const char* group;
    };
    for (const Kind& k : {Kind{new Emboss(), 0, 1, 8, 35, 6, 29, 1.0f, "Emboss"},
                          Kind{new Bevel(), 8, 0, 10, 135, 20, 30, 0.8f, "Bevel"},
                          Kind{new Scarf(), 9, 2, 10, 135, 30, 50, 0.8f, "Scarf"}}) {
        // The list holds bare pointers made with new, so each pass hands its effect to an owner
        // before the first check.
        const LayerEffect::ptr_t hold(k.fx);
        EXPECT_EQ(k.fx->GetEffectType(), k.type);
        EXPECT_EQ(k.fx->GetEffectKind(), 2);
        EXPECT_EQ(k.fx->GetPosition(), k.position);
        EXPECT_EQ(k.fx->params.size, k.size);
        EXPECT_EQ(k.fx->params.angle, k.angle);
        EXPECT_EQ(k.fx->params.altitude, k.altitude);
        EXPECT_EQ(k.fx->params.depth, k.depth);
        EXPECT_EQ(k.fx->params.smooth, 3);
        EXPECT_FLOAT_EQ(k.fx->GetCombiner()->GetOpacity(), k.opacity);
        EXPECT_FLOAT_EQ(k.fx->GetSecondCombiner()->GetOpacity(), k.opacity);
        EXPECT_STREQ(k.fx->GetSettingsName(), k.group);
    }
    // The kinds compare by their records alone.
    Emboss a;
    Bevel b;
    a.params = b.params;
    EXPECT_TRUE(a.IsEqual(b));
}

TEST(EmbossStorage, SettingsKeepBothBlendOptionsAndReadOldGroups)
{
    Bevel fx;
    // The two halves get different modes and opacities, so a store that kept just one blend
    // option, or swapped the two, would fail the comparison below.
    fx.params.HighlightCombiner = LayerCombiner::ptr_t(new LayerCombiner());
    fx.params.HighlightCombiner->SetMode(ModeScreen);
    fx.params.HighlightCombiner->SetOpacity(0.7f);
    fx.params.ShadowCombiner = LayerCombiner::ptr_t(new LayerCombiner());
    fx.params.ShadowCombiner->SetMode(ModeMultiply);
    fx.params.ShadowCombiner->SetOpacity(0.4f);
    fx.params.isUp = false;
    // 77 differs from the Bevel default of 30, so a load that merely reset the record could not
    // pass.
    fx.params.depth = 77;
    fx.params.contour.loadPreset(4);
    SettingsMap store;
    {
        SettingsGroupRW g(&store, "E");
        fx.SaveSettings(g);
    }
    Bevel back;
    back.LoadSettings(SettingsGroupRO(&store, "E"));
    EXPECT_TRUE(back.IsEqual(fx));
    EXPECT_EQ(back.GetSecondCombiner()->GetMode(), int(ModeMultiply));

    // An older group with one "Combiner" gives it to both; the percentages override opacities.
    SettingsMap old;
    old.setValue("E/Scarf/Combiner/Mode", "Screen");
    // Percentages outside 0 to 100 are clamped: 150 reads as opacity 1 and -5 as opacity 0.
    old.setValue("E/Scarf/HighlightOpacity", 150);
    old.setValue("E/Scarf/ShadowOpacity", -5);
    Scarf s;
    s.LoadSettings(SettingsGroupRO(&old, "E"));
    EXPECT_EQ(s.GetCombiner()->GetMode(), int(ModeScreen));
    EXPECT_EQ(s.GetSecondCombiner()->GetMode(), int(ModeScreen));
    EXPECT_FLOAT_EQ(s.GetCombiner()->GetOpacity(), 1.0f);
    EXPECT_FLOAT_EQ(s.GetSecondCombiner()->GetOpacity(), 0.0f);
    // An empty group gives the kind's defaults.
    Bevel d;
    // The size is spoiled first, so the load has to put back the default of 10. Leaving fields
    // alone when their key is absent would fail here.
    d.params.size = 99;
    SettingsMap none;
    d.LoadSettings(SettingsGroupRO(&none, "E"));
    EXPECT_TRUE(d.IsEqual(Bevel()));

    // Reads a payload of the given form into a new Bevel and returns its record. QBuffer needs a
    // byte array it may modify, hence the copy. The block ends with the data, so a shortened array
    // also shortens what the reader may take.
    auto readAs = [](const QByteArray& data, int form) {
        QByteArray copy = data;
        QBuffer b(&copy);
        b.open(QIODevice::ReadOnly);
        FileFormat::BaseReadWrite parent(&b, FileFormat::BaseReadWrite::LittleEndianMark);
        FileFormat::BlockFileStruct block(parent, 0, copy.size());
        Bevel read;
        Payloads::readEmboss(block, read, form);
        return read.params;
    };
    QByteArray bytes;
    {
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        FileFormat::BaseReadWrite w(&b, FileFormat::BaseReadWrite::LittleEndianMark);
        Payloads::writeEmboss(w, fx);
    }
    BaseEmboss::EffectParams p = readAs(bytes, 2);
    p.contour = fx.params.contour;  // the stored form keeps no contour
    EXPECT_TRUE(p == fx.params);
    // The first form: one blend option, the opacities in percent, no isUp.
    QByteArray first;
    {
        QBuffer b(&first);
        b.open(QIODevice::WriteOnly);
        FileFormat::BaseReadWrite w(&b, FileFormat::BaseReadWrite::LittleEndianMark);
        w.WriteU32(quint32(ModeScreen));
        // The blend option's own opacity of 0.9 must not survive: the percentages 60 and 30 that
        // follow replace it, giving 0.6 for the highlight and 0.3 for the shadow.
        w.WriteFloat(0.9f);
        FileFormat::WriteColorRecord(w, ColorExchange(QColor(255, 255, 0)));
        FileFormat::WriteColorRecord(w, ColorExchange(QColor(0, 0, 64)));
        for (quint32 v : {60u, 30u, 12u, 4u, 90u, 45u, 55u, 50u, 15u})
            w.WriteU32(v);
        w.WriteU8(3);
    }
    p = readAs(first, 1);
    EXPECT_FLOAT_EQ(p.HighlightCombiner->GetOpacity(), 0.6f);
    EXPECT_FLOAT_EQ(p.ShadowCombiner->GetOpacity(), 0.3f);
    EXPECT_EQ(p.HighlightCombiner->GetMode(), int(ModeScreen));
    EXPECT_EQ(p.size, 12);
    EXPECT_EQ(p.depth, 55);
    EXPECT_EQ(p.position, 2);
    // Five bytes are the final single byte and the whole 32-bit number before it. A payload cut
    // there has to throw and not fill the rest with defaults.
    EXPECT_THROW(readAs(first.left(first.size() - 5), 1), FileFormat::FileFormatError);
}

namespace {

// One rendered relief as two matrices of the same size. The renderer keeps the highlight's
// transparency in Alpha and the shadow's in Extra, and the tests compare the two directly.
struct Halves
{
    cv::Mat highlight, shadow;
    IRect area;
};

Halves relief(const BaseEmboss& fx, const DataChannel& alpha, int type = ChannelU8)
{
    const Rendered r = render(fx, alpha, alpha.rect(), 1.0f, type);
    Halves h;
    h.highlight = unitMat(*r.plane.channel(ChannelIds::Alpha));
    h.shadow = unitMat(*r.plane.channel(ChannelIds::Extra));
    h.area = r.area;
    return h;
}

// Opaque left of x = 100.
DataChannel halfPlane(int type)
{
    return squareAlpha(ISize(200, 120), IRect(0, 0, 100, 120), type);
}

} // namespace

TEST(EmbossRelief, StraightEdgeMatchesTheShadingFormula)
{
    Bevel fx;
    fx.params.size = 20;
    // Smooth 0 leaves out the softening blur, but the gradient still uses a kernel of width 2, the
    // least it takes. That is why the formula below works with g = 2.
    fx.params.smooth = 0;
    fx.params.angle = 35;
    fx.params.altitude = 6;
    fx.params.depth = 29;
    const Halves h = relief(fx, halfPlane(ChannelF32), ChannelF32);
    // The edge lies at x = 99.5: inside the band the signed distance is 99.5 - x, so its smoothed
    // x derivative is the kernel's sum over 2k; the normal is lit from the light vector.
    const float g = 2, sigma = g / 3;
    // The distance falls by one per pixel, so the samples k to the left and k to the right differ
    // by 2k. With g = 2 the weights drop under 1e-5 at k = 4, so three terms count, about -1.461,
    // -0.200 and -0.002, and gx comes to about -0.83.
    float xgrad = 0;
    for (int k = 1; k < 13; ++k) {
        const float w = (std::exp(-k * k / (2 * sigma * sigma)) + std::exp(-(k + 0.5f) * (k + 0.5f) / (2 * sigma * sigma)) +
                         std::exp(-(k - 0.5f) * (k - 0.5f) / (2 * sigma * sigma))) /
                        3;
        if (w < 1e-5f)
            break;
        xgrad += -float(k) * std::exp(-k * k / (2 * sigma * sigma)) / (sigma * sigma) * (2.0f * float(k));
    }
    // Here q is about 0.69 and s about 0.82, so the expected highlight is 0.82 and the expected
    // shadow 0. A greater depth makes kappa smaller, which weakens the upright part of the normal
    // and strengthens the relief.
    const float gx = xgrad / g, q = gx * gx, kappa = 1 / 2.9f;
    const float a = 35 * 3.14159265f / 180, e = (90 - 6) * 3.14159265f / 180;
    const float Lx = -std::cos(a) * std::sin(e), Lz = std::cos(e);
    const float nz = std::sqrt(1 - q) * kappa;
    const float s = (gx * Lx + nz * Lz) / std::sqrt(q + nz * nz);
    // These columns lie 14.5, 9.5 and 4.5 pixels inside the edge. The kernel reaches three pixels,
    // so it meets neither the edge nor the cap at distance 20. The slope is the same at all three,
    // and one value of s serves for each.
    for (int x : {85, 90, 95}) {
        EXPECT_NEAR(h.highlight.at<float>(60, x), std::max(s, 0.0f), 1e-4f) << x;
        EXPECT_NEAR(h.shadow.at<float>(60, x), std::max(-s, 0.0f), 1e-4f) << x;
    }
    // Beyond the band and far outside the shape nothing is lit.
    EXPECT_EQ(h.highlight.at<float>(60, 60), 0.0f);
    EXPECT_EQ(h.shadow.at<float>(60, 60), 0.0f);
    EXPECT_EQ(h.highlight.at<float>(60, 110), 0.0f);
    EXPECT_EQ(h.shadow.at<float>(60, 110), 0.0f);
}

TEST(EmbossRelief, UpDownAndOppositeLightsSwapTheHalves)
{
    Emboss up;
    up.params.altitude = 0;  // a light along the surface: the halves mirror exactly
    Emboss down(up);
    down.params.isUp = false;
    Emboss opposite(up);
    // Half a turn negates the x and y parts of the light. At altitude 0 its z part is cos 90° = 0,
    // so the whole shading changes sign and what was highlight becomes shadow. Clearing isUp has
    // the same effect by negating the distances.
    opposite.params.angle = up.params.angle + 180;
    const DataChannel alpha = squareAlpha(ISize(160, 160), IRect(40, 50, 120, 110), ChannelU8);
    const Halves a = relief(up, alpha), b = relief(down, alpha), c = relief(opposite, alpha);
    // Two blank halves would pass every comparison below, so the test first asks for more than 100
    // clearly lit and 100 clearly shaded pixels.
    EXPECT_GT(cv::countNonZero(a.highlight > 0.1), 100);
    EXPECT_GT(cv::countNonZero(a.shadow > 0.1), 100);
    const double tol = 1.5 / 255;
    EXPECT_LE(cv::norm(a.highlight, b.shadow, cv::NORM_INF), tol);
    EXPECT_LE(cv::norm(a.shadow, b.highlight, cv::NORM_INF), tol);
    EXPECT_LE(cv::norm(a.highlight, c.shadow, cv::NORM_INF), tol);
    // Highlight and shadow never overlap.
    EXPECT_EQ(cv::countNonZero((a.highlight > 0) & (a.shadow > 0)), 0);
}

// The light comes from where the drop shadow of the same angle points away from: the offset of a
// shadow is (-cos a, sin a) with y down, so the sides of a square facing (cos a, -sin a) are
// lit and the opposite sides shaded, raised or sunk (sunk swaps them), in every sample type.
TEST(EmbossRelief, TheLitSidesFaceTheLightOfTheAngle)
{
    const IRect sq(50, 50, 110, 110);
    struct Side
    {
        const char* name;
        cv::Rect band;  // a strip just inside the square along one side
        int nx, ny;     // the side's outward direction, y down
    };
    // The strips begin two pixels inside the edge and are three deep, well within the band of size
    // 8. They are 20 long in the middle of a 60-pixel side, which keeps them away from the
    // corners, where two slopes meet.
    const Side sides[] = {{"left", cv::Rect(52, 70, 3, 20), -1, 0},
                          {"right", cv::Rect(105, 70, 3, 20), 1, 0},
                          {"top", cv::Rect(70, 52, 20, 3), 0, -1},
                          {"bottom", cv::Rect(70, 105, 20, 3), 0, 1}};
    for (int type : {ChannelU8, ChannelU16, ChannelF32})
        for (int angle : {0, 90, 180, 270})
            for (bool up : {true, false}) {
                Bevel fx;
                fx.params.angle = angle;
                fx.params.altitude = 30;
                fx.params.size = 8;
                fx.params.smooth = 0;
                fx.params.isUp = up;
                const Halves h = relief(fx, squareAlpha(ISize(160, 160), sq, type), type);
                const double a = angle * 3.14159265358979 / 180;
                const double lx = std::cos(a), ly = -std::sin(a);
                for (const Side& side : sides) {
                    SCOPED_TRACE(std::string(side.name) + " side, angle " + std::to_string(angle) +
                                 (up ? ", up" : ", down") + ", type " + std::to_string(type));
                    // The angles are multiples of 90°, so this product is 1, -1 or nearly 0. A
                    // side near 0 runs along the light. It is skipped because the light's altitude
                    // of 30 still gives it a faint highlight, so neither half would be a fair
                    // expectation.
                    const double facing = side.nx * lx + side.ny * ly;
                    if (std::fabs(facing) < 0.5)
                        continue;
                    // At angle 0 the right side has facing 1, so it is lit when raised and shaded
                    // when sunk. The left side does the opposite.
                    const bool lit = (facing > 0) == up;
                    const double hi = cv::mean(h.highlight(side.band))[0], sh = cv::mean(h.shadow(side.band))[0];
                    EXPECT_GT(lit ? hi : sh, 0.05);
                    // The other half must be exactly zero and not just small, since a pixel may
                    // carry highlight or shadow but not both.
                    EXPECT_EQ(lit ? sh : hi, 0.0);
                }
            }
}

TEST(EmbossRelief, BadInputRendersSafely)
{
    Scarf fx;
    // A fully transparent layer: nothing lit.
    Halves h = relief(fx, squareAlpha(ISize(64, 64), IRect(), ChannelU8));
    EXPECT_EQ(cv::countNonZero(h.highlight), 0);
    EXPECT_EQ(cv::countNonZero(h.shadow), 0);
    h = relief(fx, squareAlpha(ISize(1, 1), IRect(0, 0, 1, 1), ChannelU16), ChannelU16);
    EXPECT_EQ(h.area, IRect(0, 0, 1, 1));
    cv::Mat nan(48, 48, CV_32F, cv::Scalar(std::nanf("")));
    nan(cv::Rect(10, 10, 20, 20)) = 1.0f;
    h = relief(fx, channelOf(nan), ChannelF32);
    // NaN is the one value that differs from itself, so this counts the NaN samples in the
    // highlight. None may come through from the NaN surroundings of the opaque square.
    EXPECT_EQ(cv::countNonZero(h.highlight != h.highlight), 0);
    Bevel wild;
    // Sizes at the ends of the int range, a depth of 0 and a position beyond the 0 to 2 of the
    // three kinds. The render has to return, with a blank highlight.
    wild.params.size = INT_MAX;
    wild.params.smooth = INT_MIN;
    wild.params.depth = 0;
    wild.params.position = 7;
    h = relief(wild, squareAlpha(ISize(64, 64), IRect(8, 8, 56, 56), ChannelU8));
    EXPECT_EQ(cv::countNonZero(h.highlight), 0);
    // A very wide, low layer with the shape in its last 20 columns, of which just the last 50
    // columns are asked for. Something must still be drawn at such large x coordinates.
    Emboss wide;
    const Rendered r = render(wide, squareAlpha(ISize(30000, 8), IRect(29980, 0, 30000, 8), ChannelU8),
                              IRect(29950, 0, 30000, 8), 1.0f, ChannelU8);
    EXPECT_FALSE(r.area.isEmpty());
}

TEST(EmbossComposite, BothHalvesCompositeWithTheirBlendOptions)
{
    using namespace SceneTest;
    DocTest::ensureApp();
    const int side = 160;
    const IRect sq(40, 40, 120, 110);
    LayerEffect::ptr_t fx(new Bevel());
    auto& bevel = static_cast<Bevel&>(*fx);
    // The shadow gets its own mode and opacity while the highlight keeps Bevel's defaults. Drawing
    // both passes with one blend option would then show in the comparison.
    bevel.params.ShadowCombiner = blend(ModeMultiply, 0.7f);
    DocumentData::ptr_t with = newDocument(side, side, 0x1c, ChannelU8);
    add(with, squareLayer(side, IRect(0, 0, side, side), 120, 140, 160));
    RasterLayer::ptr_t top = squareLayer(side, sq, 20, 60, 200);
    top->InsertEffect(fx, -1);
    add(with, top);

    DocumentData::ptr_t plain = newDocument(side, side, 0x1c, ChannelU8);
    add(plain, squareLayer(side, IRect(0, 0, side, side), 120, 140, 160));
    add(plain, squareLayer(side, sq, 20, 60, 200));
    const Rendered r = render(*fx, *top->GetPixelPlane().channel(ChannelIds::Alpha), IRect(0, 0, side, side), 1.0f,
                              ChannelU8);
    // The highlight half as it stands, the shadow half moved into the ordinary channels.
    PixelPlane hi(kRgba, ChannelU8, ISize(side, side)), sh(kRgba, ChannelU8, ISize(side, side));
    hi.copyChannelsRect(r.plane, kRgba, hi.rect(), IPoint(0, 0));
    // The shadow's colour sits in three channels from User0 on, and its transparency in Extra.
    // They are moved to red, green, blue and Alpha so that an ordinary layer can show them.
    for (int k = 0; k < 3; ++k)
        sh.channelRW(ChannelIds::Red + k)->copyRect(*r.plane.channel(ChannelIds::User0 + k), sh.rect(), IPoint(0, 0));
    sh.channelRW(ChannelIds::Alpha)->copyRect(*r.plane.channel(ChannelIds::Extra), sh.rect(), IPoint(0, 0));
    // The highlight is laid on first and the shadow over it, both above the layer. This order has
    // to match that of the effect's two passes, because blending with different modes depends on
    // order.
    for (auto [plane, combiner] : {std::pair{&hi, bevel.GetCombiner()}, {&sh, bevel.GetSecondCombiner()}}) {
        RasterLayer::ptr_t layer(new RasterLayer());
        layer->SetPlane(PixelPlane::ptr_t(new PixelPlane(*plane)));
        layer->SetChannels(kRgba);
        layer->SetCombiner(blend(combiner->GetMode(), combiner->GetOpacity()));
        layer->CalcBounds(nullptr);
        add(plain, layer);
    }
    Graph a, b;
    std::string where;
    EXPECT_TRUE(samePixels(a.run(with), b.run(plain), kRgba, &where)) << where;
}

namespace {

// The relief worked out step by step on a small plane, in the layer's own sample arithmetic:
// edge level, edge pixels, sub-pixel contour points, squared distances (every edge pixel's point
// tried over its window), the smoothed gradient, the shading, truncation to the sample type, the
// softening blur and the split into the two halves.
constexpr double kPi = 3.14159265358979323846;

// Transparency is held as floats but in the sample type's own numbers, so opaque is 255, 65535 or
// 1 according to T. The results hi and sh are kept in T itself, because the later steps must work
// on already rounded samples.
template <class T>
struct ReliefOracle
{
    static constexpr float full = std::is_same_v<T, float> ? 1.0f : float(std::numeric_limits<T>::max());
    int w, h;
    std::vector<float> a;
    std::vector<T> hi, sh;

    // Reads past the plane repeat its border. The smoothing and gradient use this, whereas the
    // edge search below treats the outside as empty.
    float at(const std::vector<float>& v, int x, int y) const
    {
        return v[size_t(std::clamp(y, 0, h - 1)) * size_t(w) + size_t(std::clamp(x, 0, w - 1))];
    }

    // Turns a shade and its coverage c into a sample. Integer types truncate and do not round: 0.5
    // at full coverage in 8 bits is 127.5 and becomes 127. Rounding, or another order of the
    // products, could move a result by one level and break the exact comparison.
    T sample(float unit, float c) const
    {
        if constexpr (std::is_same_v<T, float>) {
            return std::clamp(c * unit, 0.0f, 1.0f);
        } else {
            const float v = unit * full * c;
            return T(std::clamp(std::trunc(v), 0.0f, full));
        }
    }

    void run(const EmbossJob& j)
    {
        const int g = std::clamp(j.smooth, 2, 15);
        // The border is a percentage of opaque: 50 in 8 bits gives a level N of 127.5. The
        // distances are kept squared up to the end of the search, so their cap is squared too.
        const float M = float(j.size), limit = M * M, N = float(j.border) * 0.01f * full;
        const int R = int(M + 0.5f);
        const float kappa = 1.0f / (float(j.depth) * 0.1f);
        const size_t cells = size_t(w) * size_t(h);
        // The mask is 0 outside the shape and 1 inside, and the pass below turns inner pixels with
        // an empty side neighbour into 2. It can do so in place, because neighbours are tested
        // against 0 alone and a 2 still counts as inside.
        std::vector<int> mask(cells);
        for (size_t i = 0; i < cells; ++i)
            mask[i] = a[i] >= N;
        auto m = [&](int x, int y) { return x < 0 || y < 0 || x >= w || y >= h ? 0 : mask[size_t(y * w + x)]; };
        auto av = [&](int x, int y) { return x < 0 || y < 0 || x >= w || y >= h ? 0.0f : a[size_t(y * w + x)]; };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (m(x, y) == 1 && (m(x - 1, y) == 0 || m(x + 1, y) == 0 || m(x, y - 1) == 0 || m(x, y + 1) == 0))
                    mask[size_t(y * w + x)] = 2;
        std::vector<float> d2(cells, limit);
        for (int i = 0; i < h; ++i)
            for (int jx = 0; jx < w; ++jx) {
                if (m(jx, i) != 2)
                    continue;
                const float d = av(jx, i) - N;
                // How far towards the neighbour the level N is crossed, taking the transparency as
                // linear between the two pixels. With 0.7 here, 0 next to it and N = 0.5 this is
                // 0.2 / 0.7, about 0.29 of a pixel.
                auto t = [&](int x, int y) { return d / (av(jx, i) - av(x, y)); };
                float ox = 0, oy = 0;
                // The point moves along an axis only if exactly one of the two neighbours is
                // empty. In a line one pixel wide both are, and the point stays at the pixel's
                // centre.
                if (m(jx - 1, i) == 0 && m(jx + 1, i) != 0)
                    ox = -t(jx - 1, i);
                else if (m(jx - 1, i) != 0 && m(jx + 1, i) == 0)
                    ox = t(jx + 1, i);
                if (m(jx, i - 1) == 0 && m(jx, i + 1) != 0)
                    oy = -t(jx, i - 1);
                else if (m(jx, i - 1) != 0 && m(jx, i + 1) == 0)
                    oy = t(jx, i + 1);
                // With a crossing on both axes, the point becomes the foot of the perpendicular
                // from the pixel's centre to the line through the two crossings. Crossings at 0.5
                // and 0.5 give (0.25, 0.25).
                if (std::fabs(ox) > 1e-6f && std::fabs(oy) > 1e-6f) {
                    const float q = ox * ox + oy * oy, fx = ox * oy * oy / q, fy = oy * ox * ox / q;
                    ox = fx;
                    oy = fy;
                }
                const float px = float(jx) + ox, py = float(i) + oy;
                // Each edge point lowers the cells within its window to its own squared distance
                // if that is nearer. Taking the minimum makes the result independent of the order
                // of the edge pixels.
                for (int y = std::max(i - R, 0); y <= std::min(i + R, h - 1); ++y)
                    for (int x = std::max(jx - R, 0); x <= std::min(jx + R, w - 1); ++x) {
                        const float v = (float(x) - px) * (float(x) - px) + (float(y) - py) * (float(y) - py);
                        float& cell = d2[size_t(y * w + x)];
                        if (cell > v)
                            cell = v;
                    }
            }
        std::vector<float> D(cells);
        // Distances are positive inside the shape and negative outside, so the slope runs on
        // through the edge without a fold. A sunk relief negates them all.
        for (size_t i = 0; i < cells; ++i)
            D[i] = std::sqrt(d2[i]) * (mask[i] != 0 ? 1.0f : -1.0f) * (j.isUp ? 1.0f : -1.0f);
        const float sigma = float(g) / 3.0f;
        float wk[13], dk[13];
        int n = 13;
        for (int k = 0; k < 13; ++k) {
            const float kf = float(k);
            // Each smoothing weight is the mean of the Gaussian at k and half a pixel to either
            // side. The first weight under 1e-5 sets n, which also ends the derivative kernel, so
            // both have the same reach.
            wk[k] = (std::exp(-kf * kf / (2 * sigma * sigma)) + std::exp(-(kf + 0.5f) * (kf + 0.5f) / (2 * sigma * sigma)) +
                     std::exp(-(kf - 0.5f) * (kf - 0.5f) / (2 * sigma * sigma))) /
                    3.0f;
            dk[k] = -kf * std::exp(-kf * kf / (2 * sigma * sigma)) / (sigma * sigma);
            if (wk[k] < 1e-5f && n == 13)
                n = k;
        }
        float norm = wk[0];
        for (int k = 1; k < n; ++k)
            norm += 2 * wk[k];
        // s4 is smoothed down the columns and s5 along the rows. The x derivative is then taken
        // from s4 and the y derivative from s5, so each is smoothed across its own direction.
        std::vector<float> s4(cells), s5(cells);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float sy = wk[0] * at(D, x, y), sx = sy;
                for (int k = 1; k < n; ++k) {
                    sy += wk[k] * (at(D, x, y - k) + at(D, x, y + k));
                    sx += wk[k] * (at(D, x - k, y) + at(D, x + k, y));
                }
                s4[size_t(y * w + x)] = sy / norm;
                s5[size_t(y * w + x)] = sx / norm;
            }
        // The altitude is turned into the angle from the vertical, so 90 would be a light from
        // straight above. Ly has the opposite sign to Lx because y runs downwards.
        const float ar = float(double(j.angle) * kPi / 180.0), er = float(double(90 - j.altitude) * kPi / 180.0);
        const float Lx = -std::cos(ar) * std::sin(er), Ly = std::sin(ar) * std::sin(er), Lz = std::cos(er);
        hi.assign(cells, T(0));
        sh.assign(cells, T(0));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y * w + x);
                float xg = 0, yg = 0;
                for (int k = 1; k < n; ++k) {
                    xg += dk[k] * (at(s4, x - k, y) - at(s4, x + k, y));
                    yg += dk[k] * (at(s5, x, y - k) - at(s5, x, y + k));
                }
                const float delta = std::fabs(D[i]);
                // Coverage is 1 inside the band, fades over its last pixel and over the first
                // pixel outside the edge. With size 6, a pixel 5.3 deep gets 0.7, and so does one
                // 0.3 outside.
                float c = 0;
                if (mask[i] != 0 && delta < M)
                    c = delta > M - 1 ? std::max(M - delta, 0.0f) : 1.0f;
                else if (mask[i] == 0 && delta < 1)
                    c = 1 - delta;
                const float gx = xg / float(g), gy = yg / float(g), q = gx * gx + gy * gy;
                // When q exceeds 1 the root below has no real value, so such a pixel stays unlit.
                if (c <= 0 || q > 1)
                    continue;
                const float nz = std::sqrt(1 - q) * kappa;
                const float s = (gx * Lx + gy * Ly + nz * Lz) / std::sqrt(q + nz * nz);
                hi[i] = sample(std::max(s, 0.0f), c);
                sh[i] = sample(std::max(-s, 0.0f), c);
            }
        // The softening works on the truncated samples, so it must come after the shading. It
        // calls the engine's own blur, which means this oracle checks how the blur is used and not
        // the blur itself.
        if (j.smooth > 0)
            for (std::vector<T>* v : {&hi, &sh}) {
                DataChannel ch(ISize(w, h), type());
                setData(ch, ch.rect(), v->data(), unsigned(size_t(w) * sizeof(T)));
                gaussianBlur(ch, ch, float(j.smooth) / 3.0f, float(j.smooth) / 3.0f, ch.rect(), ch.rect(), nullptr, true);
                getData(ch, ch.rect(), v->data(), unsigned(size_t(w) * sizeof(T)));
            }
        using Wide = std::conditional_t<std::is_same_v<T, float>, float, int>;
        // After the blur both halves can be present in one pixel, and just the excess of the
        // larger is kept: 40 against 100 leaves a highlight of 0 and a shadow of 60. The
        // difference is taken before either sample is overwritten.
        for (size_t i = 0; i < cells; ++i) {
            const Wide diff = Wide(hi[i]) - Wide(sh[i]);
            hi[i] = diff > 0 ? T(diff) : T(0);
            sh[i] = diff < 0 ? T(-diff) : T(0);
        }
    }

    static int type() { return std::is_same_v<T, float> ? ChannelF32 : sizeof(T) == 1 ? ChannelU8 : ChannelU16; }
};

template <class T>
void checkAgainstOracle(const EmbossJob& job)
{
    // Opaque up to column 29, a partial column 30 (the sub-pixel edge), transparent beyond.
    ReliefOracle<T> o{64, 64, {}, {}, {}};
    o.a.assign(size_t(o.w) * size_t(o.h), 0.0f);
    // The partial column has to be a value the type can hold, so it is rounded for integers.
    // Otherwise the oracle and the channel would start from different transparency.
    const float edge = std::is_same_v<T, float> ? 0.7f : std::round(0.7f * ReliefOracle<T>::full);
    for (int y = 0; y < o.h; ++y)
        for (int x = 0; x <= 30; ++x)
            o.a[size_t(y * o.w + x)] = x < 30 ? ReliefOracle<T>::full : edge;
    std::vector<T> samples(o.a.begin(), o.a.end());
    DataChannel alpha(ISize(o.w, o.h), ReliefOracle<T>::type());
    setData(alpha, alpha.rect(), samples.data(), unsigned(size_t(o.w) * sizeof(T)));
    o.run(job);

    PixelPlane out(kRgba, ReliefOracle<T>::type(), alpha.size());
    ChannelRegions changes;
    changes.add(kRgba, alpha.rect());
    IRect area = alpha.rect();
    std::atomic<int> cancel{0};
    BufferMgr buffers;
    // The renderer is called directly with the job, so no effect class can adjust the settings
    // between the two calculations.
    renderEmboss(job, changes, area, alpha, out, cancel, buffers);
    std::vector<T> hi(samples.size()), sh(samples.size());
    getData(*out.channel(ChannelIds::Alpha), alpha.rect(), hi.data(), unsigned(size_t(o.w) * sizeof(T)));
    getData(*out.channel(ChannelIds::Extra), alpha.rect(), sh.data(), unsigned(size_t(o.w) * sizeof(T)));
    // Rows far from the top and bottom, where the box border makes corners of its own.
    int lit = 0;
    for (int y = 28; y < 36; ++y)
        for (int x = 0; x < o.w; ++x) {
            const size_t i = size_t(y * o.w + x);
            // Integer samples must match exactly, while floats may differ by 1e-5.
            if constexpr (std::is_same_v<T, float>) {
                EXPECT_NEAR(hi[i], o.hi[i], 1e-5f) << x << "," << y;
                EXPECT_NEAR(sh[i], o.sh[i], 1e-5f) << x << "," << y;
            } else {
                EXPECT_EQ(int(hi[i]), int(o.hi[i])) << x << "," << y;
                EXPECT_EQ(int(sh[i]), int(o.sh[i])) << x << "," << y;
            }
            lit += (o.hi[i] > T(0)) + (o.sh[i] > T(0));
        }
    // More than 64 lit or shaded samples over the eight rows, or above eight a row. Without this,
    // two blank results would agree.
    EXPECT_GT(lit, 8 * 8) << "the case lights too little to tell";
}

} // namespace

TEST(EmbossRelief, EachSampleTypeFollowsTheStepsInItsOwnArithmetic)
{
    // Smooth 0 has no softening blur and the narrowest gradient kernel, of width 2. At 3 and 7 the
    // blur joins in and the kernel widens with it.
    for (int smooth : {0, 3, 7}) {
        SCOPED_TRACE(smooth);
        EmbossJob job;
        job.size = 6;
        job.smooth = smooth;
        job.angle = 120;
        job.altitude = 30;
        job.depth = 50;
        job.border = 50;
        job.position = 0;
        {
            SCOPED_TRACE("8-bit");
            checkAgainstOracle<unsigned char>(job);
        }
        {
            SCOPED_TRACE("16-bit");
            checkAgainstOracle<unsigned short>(job);
        }
        {
            SCOPED_TRACE("float");
            checkAgainstOracle<float>(job);
        }
    }
}

TEST(EmbossRelief, FlatInteriorStaysSharedUniformTiles)
{
    for (int type : {ChannelU8, ChannelU16, ChannelF32}) {
        SCOPED_TRACE(type);
        Bevel fx;
        fx.params.size = 5;
        // A smooth above 0 brings in the softening blur, so that pass too has to leave the flat
        // tiles uniform.
        fx.params.smooth = 2;
        const DataChannel alpha = squareAlpha(ISize(448, 448), IRect(32, 32, 416, 416), type);
        const Rendered r = render(fx, alpha, alpha.rect(), 1.0f, type);
        // Tiles 2..4 lie far inside the shape, where neither half is lit.
        for (const ChannelId id : {ChannelIds::Alpha, ChannelIds::Extra}) {
            const DataChannel& c = *r.plane.channel(id);
            for (int ty = 2; ty <= 4; ++ty)
                for (int tx = 2; tx <= 4; ++tx)
                    EXPECT_TRUE(c.isTileUniform(c.tileNumber(tx, ty))) << id << " tile " << tx << "," << ty;
        }
    }
}
