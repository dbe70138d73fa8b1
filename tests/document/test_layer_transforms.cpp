// Placement transforms of raster layers, masks and selections: the pixels land where the
// placement maps them (checked against the fixture's pixel formula), planes start on the tile
// grid, cancelling keeps the position, and translations only move positions.

#include "document_test_support.h"

#include "document/layers/LayerTransforms.h"
#include "document/layers/Placement.h"
#include "document/layers/Selection.h"
#include "document/layers/SmartObjectLayer.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

using namespace DocTest;
using namespace Orvex::DataStorage;

namespace {

// The fixture's red sample at source pixel (x, y) of a layer made with seed.
uint8_t patternRed(int seed, int x, int y)
{
    return uint8_t(seed + x + 3 * y);
}

// A placement of a box at the layer's position scaled about the box's top-left corner, then
// moved by (dx, dy).
XFormUtils::XFormParams scaledAboutCorner(const Layer& layer, double scale, double dx, double dy)
{
    XFormUtils::XFormParams t = layer.GetXForm();
    t.SetCentre(DPoint(0, 0));
    t.scaleX = t.scaleY = scale;
    t.pivotX += dx;
    t.pivotY += dy;
    t.Update();
    return t;
}

TEST(LayerTransforms, RasterPixelsLandWhereThePlacementMapsThem)
{
    struct Case
    {
        double position, scale, dx, dy;
    };
    // Whole-pixel moves (copied tiles) and an enlargement sampled by nearest neighbour.
    for (const Case& c : {Case{0, 1, 70, 5}, Case{64, 1, -3, 130}, Case{0, 2, 0, 0}, Case{10, 3, 7, 0}}) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << " scale " << c.scale << " by " << c.dx
                                        << "," << c.dy);
        const int w = 50, h = 40, seed = 3;
        RasterLayer::ptr_t source = rasterLayer("s", w, h, seed);
        source->SetPosition(c.position, c.position);
        RasterLayer::ptr_t target(source->Clone());
        target->Transform(*source, scaledAboutCorner(*source, c.scale, c.dx, c.dy), ISize(500, 500), nullptr, 0x1,
                          nullptr);

        const DPoint p = target->GetPosition();
        const double left = c.position + c.dx, top = c.position + c.dy;
        // The plane starts on the tile grid and covers the mapped box.
        EXPECT_EQ(std::fmod(std::floor(p.x), 64.0), 0.0);
        EXPECT_EQ(std::fmod(std::floor(p.y), 64.0), 0.0);
        const PixelPlane& out = *target->GetPlane();
        EXPECT_GE(p.x + out.width(), left + w * c.scale);
        EXPECT_GE(p.y + out.height(), top + h * c.scale);
        EXPECT_NE(target->GetPlane(), source->GetPlane());
        EXPECT_EQ(source->GetPlane()->width(), w) << "the source is left as it was";

        const std::vector<uint8_t> red = channelBytes(*out.channel(ChannelIds::Red));
        const std::vector<uint8_t> alpha = channelBytes(*out.channel(ChannelIds::Alpha));
        int mismatches = 0, covered = 0;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) {
                // Document pixel centre back into the source box.
                const double sx = (p.x + x + 0.5 - left) / c.scale, sy = (p.y + y + 0.5 - top) / c.scale;
                const bool inside = sx >= 0 && sy >= 0 && sx < w && sy < h;
                const size_t i = size_t(y) * size_t(out.width()) + size_t(x);
                if (!inside) {
                    mismatches += alpha[i] != 0;
                    continue;
                }
                ++covered;
                mismatches += alpha[i] != 255 || red[i] != patternRed(seed, int(sx), int(sy));
            }
        EXPECT_EQ(covered, int(w * c.scale) * int(h * c.scale));
        EXPECT_EQ(mismatches, 0);
    }
}

// How a transformed layer's pixels compare with the fixture's pattern: sourceOf(document x, y,
// source x, y) gives the source pixel a document pixel must show, or false where it must be clear.
struct Comparison
{
    int covered = 0, wrong = 0;
};

template <class SourceOf>
Comparison compareWithPattern(const RasterLayer& target, int seed, SourceOf sourceOf)
{
    const IPoint at = target.GetPixelOffset();
    const PixelPlane& out = *target.GetPlane();
    const std::vector<uint8_t> red = channelBytes(*out.channel(ChannelIds::Red));
    const std::vector<uint8_t> alpha = channelBytes(*out.channel(ChannelIds::Alpha));
    Comparison c;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const size_t i = size_t(y) * size_t(out.width()) + size_t(x);
            int sx = 0, sy = 0;
            if (!sourceOf(at.x + x, at.y + y, sx, sy)) {
                c.wrong += alpha[i] != 0;
                continue;
            }
            ++c.covered;
            c.wrong += alpha[i] != 255 || red[i] != patternRed(seed, sx, sy);
        }
    return c;
}

// Quarter turns, half turns and mirrors about the box centre copy every pixel in each
// interpolation mode, one-pixel-wide layers and negative and tile-edge positions included: the
// pixel centres of the turned plane fall on source pixel centres, so nothing is interpolated.
TEST(LayerTransforms, QuarterTurnsAndMirrorsCopyEveryPixel)
{
    const Turn turns[] = {{90, 1, 1}, {180, 1, 1}, {270, 1, 1}, {-90, 1, 1}, {0, -1, 1}, {0, 1, -1}, {90, -1, 1}};
    const uint32_t modes[] = {0x1, 0x800, 0x0}; // nearest, bilinear, bicubic
    const int seed = 5;
    const IPoint positions[] = {IPoint(10, 6), IPoint(-70, -129), IPoint(63, 64)};
    for (const ISize& size : {ISize(70, 24), ISize(71, 24), ISize(1, 9), ISize(65, 1)}) {
        for (const Turn& turn : turns) {
            for (const IPoint& at : positions) {
                for (uint32_t mode : modes) {
                    const int w = size.width, h = size.height;
                    // that one is interpolated
                    if (turn.onHalfPixels(w, h))
                        continue;
                    SCOPED_TRACE(testing::Message()
                                 << w << "x" << h << " at " << at.x << "," << at.y << " " << turn << " mode " << mode);
                    RasterLayer::ptr_t source = rasterLayer("s", w, h, seed);
                    source->SetPosition(at.x, at.y);
                    const XFormUtils::XFormParams t = turn.applied(source->GetXForm());
                    RasterLayer::ptr_t target(source->Clone());
                    target->Transform(*source, t, ISize(500, 500), nullptr, mode, nullptr);
                    // The document pixel centre carried back into the layer's box.
                    const Comparison c = compareWithPattern(*target, seed, [&](int x, int y, int& sx, int& sy) {
                        const DPoint q = t.MapInverse(DPoint(x + 0.5, y + 0.5));
                        sx = int(std::floor(q.x));
                        sy = int(std::floor(q.y));
                        return q.x > 0 && q.y > 0 && q.x < w && q.y < h;
                    });
                    EXPECT_EQ(c.covered, w * h);
                    EXPECT_EQ(c.wrong, 0);
                }
            }
        }
    }
}

// The same turns of a layer mask and of a selection: every marked sample lands on the pixel whose
// centre the placement carries back onto it.
TEST(LayerTransforms, QuarterTurnsOfMasksAndSelectionsCopyEverySample)
{
    const float angles[] = {90, 180, 270};
    const uint32_t modes[] = {0x1, 0x800, 0x0};
    const int w = 40, h = 30;
    DataChannel::ptr_t mask(new DataChannel(ISize(w, h), ChannelU8));
    std::vector<uint8_t> ramp(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ramp[size_t(y) * w + size_t(x)] = uint8_t(1 + x + 5 * y);
    setData(*mask, IRect(0, 0, w, h), ramp.data(), unsigned(w));
    // The plane's samples at a document pixel, placed at the floor of the position.
    auto expectTurned = [&](const DataChannel& out, const DPoint& position, const XFormUtils::XFormParams& t) {
        const std::vector<uint8_t> got = channelBytes(out);
        int covered = 0, wrong = 0;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) {
                const DPoint q = t.MapInverse(
                    DPoint(std::floor(position.x) + x + 0.5, std::floor(position.y) + y + 0.5));
                const uint8_t v = got[size_t(y) * size_t(out.width()) + size_t(x)];
                if (!(q.x > 0 && q.y > 0 && q.x < w && q.y < h)) {
                    wrong += v != 0;
                    continue;
                }
                ++covered;
                wrong += v != ramp[size_t(std::floor(q.y)) * w + size_t(std::floor(q.x))];
            }
        EXPECT_EQ(covered, w * h);
        EXPECT_EQ(wrong, 0);
    };
    for (float angle : angles)
        for (uint32_t mode : modes) {
            SCOPED_TRACE(testing::Message() << "angle " << angle << " mode " << mode);
            RasterLayer::ptr_t layer = rasterLayer("l", w, h, 1);
            layer->SetPosition(10, 6);
            layer->SetMask(mask);
            layer->SetMaskOffset(10, 6);
            XFormUtils::XFormParams t = layer->GetMaskXForm(true);
            t.angle = angle;
            t.Update();
            RasterLayer::ptr_t turned(layer->Clone());
            turned->TransformMask(*layer, t, mode, nullptr);
            ASSERT_TRUE(turned->GetMask());
            expectTurned(*turned->GetMask(), turned->GetMaskPosition(), t);

            Selection::ptr_t selection(new Selection());
            selection->SetMask(mask);
            selection->SetPosition(10, 6);
            XFormUtils::XFormParams st = selection->GetXForm();
            st.angle = angle;
            st.Update();
            Selection::ptr_t target(selection->Clone());
            target->Transform(*selection, st, nullptr, mode, nullptr);
            ASSERT_TRUE(target->GetMask());
            expectTurned(*target->GetMask(), target->GetPosition(), st);
        }
}

// Moves by whole pixels up to rounding errors land on that pixel; a real fraction stays with the
// position and the samples move by its whole part. Either way the layer shows every source pixel
// shifted by a whole number of pixels: the one the position's floor gives.
TEST(LayerTransforms, NearWholeMovesLandOnTheWholePixel)
{
    struct Move
    {
        double d;
        int shift;  // whole pixels the samples move by
    };
    const Move moves[] = {{3, 3},
                          {std::nextafter(3.0, 0.0), 3},
                          {std::nextafter(3.0, 9.0), 3},
                          {3 - 1e-9, 3},
                          {3 + 1e-9, 3},
                          {-2 + 5e-7, -2},
                          {54 - 3e-7, 54},  // onto the next tile
                          {2.9999, 2},
                          {0.1 + 0.2, 0},
                          {-1.25, -2}};
    const int w = 50, h = 40, seed = 3;
    for (const Move& m : moves)
        for (uint32_t mode : {0x1u, 0x800u, 0x0u}) {
            SCOPED_TRACE(testing::Message() << "move " << m.d << " mode " << mode);
            RasterLayer::ptr_t source = rasterLayer("s", w, h, seed);
            source->SetPosition(10, 6);
            XFormUtils::XFormParams t = source->GetXForm();
            t.pivotX += m.d;
            t.pivotY += m.d;
            t.Update();
            RasterLayer::ptr_t target(source->Clone());
            target->Transform(*source, t, ISize(500, 500), nullptr, mode, nullptr);
            // Document pixel back to the source pixel it must show.
            const Comparison c = compareWithPattern(*target, seed, [&](int x, int y, int& sx, int& sy) {
                sx = x - 10 - m.shift;
                sy = y - 6 - m.shift;
                return sx >= 0 && sy >= 0 && sx < w && sy < h;
            });
            EXPECT_EQ(c.covered, w * h);
            EXPECT_EQ(c.wrong, 0);
        }
}

TEST(LayerTransforms, SmoothEnlargementKeepsAFlatAreaFlat)
{
    // A uniform layer stays uniform inside, whatever the filter's weights are.
    RasterLayer::ptr_t source = rasterLayer("s", 64, 64, 0);
    DataChannel& red = *source->GetPlaneForEdit()->channelRW(ChannelIds::Red);
    const uint8_t v = 77;
    red.fillRect(red.rect(), &v);
    RasterLayer::ptr_t target(source->Clone());
    for (uint32_t options : {0x800u, 0u}) {
        target->Transform(*source, scaledAboutCorner(*source, 1.5, 0.25, 0.25), ISize(200, 200), nullptr, options,
                          nullptr);
        const PixelPlane& out = *target->GetPlane();
        const std::vector<uint8_t> r = channelBytes(*out.channel(ChannelIds::Red));
        const DPoint p = target->GetPosition();
        for (int y = 8; y < 80; y += 7)
            for (int x = 8; x < 80; x += 7)
                EXPECT_EQ(r[size_t(y - int(p.y)) * size_t(out.width()) + size_t(x - int(p.x))], v)
                    << options << " at " << x << "," << y;
    }
}

// Bilinear interpolation of a w x h sample grid at position (u, v) in pixel units (pixel i covers
// [i, i + 1)); false where the four samples are not all inside.
bool bilinearAt(const std::vector<uint8_t>& s, int w, int h, double u, double v, double& value)
{
    const double a = u - 0.5, b = v - 0.5;
    const int i = int(std::floor(a)), j = int(std::floor(b));
    if (i < 0 || j < 0 || i + 1 >= w || j + 1 >= h)
        return false;
    const double fx = a - i, fy = b - j;
    auto at = [&](int x, int y) { return double(s[size_t(y) * size_t(w) + size_t(x)]); };
    value = (1 - fy) * ((1 - fx) * at(i, j) + fx * at(i + 1, j)) + fy * ((1 - fx) * at(i, j + 1) + fx * at(i + 1, j + 1));
    return true;
}

std::vector<uint8_t> randomBytes(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size_t(n), 0);
    for (uint8_t& b : v)
        b = uint8_t(rng() >> 24);
    return v;
}

// How the samples of an enlarged grid compare with bilinear interpolation of the source grid:
// interior pixels checked, those within 1 of it, and those more than 2 away. The output's pixel
// (0, 0) is sampled at the whole part of its position (the fraction stays with the position) and
// the source's box lies at `left`, `top`, both in document pixels.
struct BilinearMatch
{
    int covered = 0, within1 = 0, beyond2 = 0;
};
BilinearMatch compareWithBilinear(const std::vector<uint8_t>& out, int outWidth, DPoint origin,
                                  const std::vector<uint8_t>& src, int w, int h, double left, double top,
                                  double scale)
{
    BilinearMatch m;
    const int outHeight = int(out.size()) / outWidth;
    for (int y = 0; y < outHeight; ++y)
        for (int x = 0; x < outWidth; ++x) {
            double expected = 0;
            const double u = (std::floor(origin.x) + x + 0.5 - left) / scale;
            const double v = (std::floor(origin.y) + y + 0.5 - top) / scale;
            if (!bilinearAt(src, w, h, u, v, expected))
                continue;
            ++m.covered;
            const double d = std::fabs(double(out[size_t(y) * size_t(outWidth) + size_t(x)]) - expected);
            m.within1 += d <= 1.0;
            m.beyond2 += d > 2.0;
        }
    return m;
}

TEST(LayerTransforms, BilinearModeInterpolatesBetweenTheFourNearestPixels)
{
    // Noise enlarged by 1.5 with a quarter-pixel shift: the bilinear mode (option 0x800) gives each
    // interior pixel the bilinear mix of its four source pixels; the default (bicubic) mode does
    // not, so the two modes are told apart.
    const int w = 40, h = 30;
    const double scale = 1.5, shift = 0.25;
    const std::vector<uint8_t> noise = randomBytes(w * h, 11);
    RasterLayer::ptr_t source = rasterLayer("s", w, h, 0);
    setData(*source->GetPlaneForEdit()->channelRW(ChannelIds::Red), IRect(0, 0, w, h), noise.data(), unsigned(w));
    DataChannel::ptr_t mask(new DataChannel(ISize(w, h), ChannelU8));
    setData(*mask, IRect(0, 0, w, h), noise.data(), unsigned(w));
    source->SetMask(mask);

    const struct
    {
        uint32_t options;
        bool bilinear;
    } cases[] = {{0x800u, true}, {0u, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "options " << c.options);
        RasterLayer::ptr_t target(source->Clone());
        target->Transform(*source, scaledAboutCorner(*source, scale, shift, shift), ISize(200, 200), nullptr,
                          c.options, nullptr);
        const PixelPlane& out = *target->GetPlane();
        const BilinearMatch pixels = compareWithBilinear(channelBytes(*out.channel(ChannelIds::Red)), out.width(),
                                                         target->GetPosition(), noise, w, h, shift, shift, scale);

        XFormUtils::XFormParams t = source->GetMaskXForm(true);
        t.SetCentre(DPoint(0, 0));
        t.scaleX = t.scaleY = scale;
        t.pivotX += shift;
        t.pivotY += shift;
        t.Update();
        RasterLayer::ptr_t masked(source->Clone());
        masked->TransformMask(*source, t, c.options, nullptr);
        ASSERT_TRUE(masked->GetMask());
        const BilinearMatch maskPixels =
            compareWithBilinear(channelBytes(*masked->GetMask()), masked->GetMask()->width(),
                                masked->GetMaskPosition(), noise, w, h, shift, shift, scale);

        for (const BilinearMatch& m : {pixels, maskPixels}) {
            ASSERT_GT(m.covered, 2000);
            if (c.bilinear) {
                EXPECT_EQ(m.within1, m.covered);
            } else {
                EXPECT_GT(m.beyond2, m.covered / 3);
            }
        }
    }
}

TEST(LayerTransforms, RefusedAndCancelledTransformsKeepThePosition)
{
    RasterLayer::ptr_t source = rasterLayer("s", 30, 30, 1);
    source->SetPosition(5, 6);
    {
        RasterLayer::ptr_t target(source->Clone());
        XFormUtils::XFormParams none;  // no box
        target->Transform(*source, none, ISize(100, 100), nullptr, 0x1, nullptr);
        EXPECT_EQ(target->GetPlane(), source->GetPlane());
        EXPECT_EQ(target->GetPosition(), DPoint(5, 6));
    }
    {
        RasterLayer::ptr_t target(source->Clone());
        ProgressData progress;
        progress.Cancel();
        target->Transform(*source, scaledAboutCorner(*source, 2, 0, 0), ISize(100, 100), nullptr, 0, &progress);
        EXPECT_EQ(target->GetPosition(), DPoint(5, 6)) << "a cancelled transform does not move the layer";
    }
}

TEST(LayerTransforms, TranslationsMoveOnlyPositions)
{
    RasterLayer::ptr_t layer = rasterLayer("l", 20, 20, 2);
    DataChannel::ptr_t mask(new DataChannel(ISize(20, 20), ChannelU8));
    layer->SetMask(mask);
    layer->SetFlags(0);
    const PixelPlane* plane = layer->GetPlane().get();
    layer->Translate(DPoint(2.5, -4), ISize(100, 100), nullptr);
    layer->TranslateMask(DPoint(-1, 1));
    EXPECT_EQ(layer->GetPosition(), DPoint(2.5, -4));
    EXPECT_EQ(layer->GetMaskPosition(), DPoint(-1, 1));
    EXPECT_EQ(layer->GetPlane().get(), plane);
    EXPECT_EQ(layer->GetMask(), mask);
    EXPECT_TRUE(layer->GetFlags() & Layer::FlagThumbnailStale);
    EXPECT_TRUE(layer->GetFlags() & Layer::FlagMaskToValidate);

    Selection s;
    s.Translate(DPoint(3, 4));
    EXPECT_EQ(s.GetPosition(), DPoint(3, 4));
}

TEST(LayerTransforms, MaskAndSelectionMovedByWholePixels)
{
    // A mask with one marked pixel moved by a whole-pixel placement: the pixel follows exactly.
    const int w = 40, h = 30, mx = 7, my = 11, dx = 90, dy = 3;
    DataChannel::ptr_t mask(new DataChannel(ISize(w, h), ChannelU8));
    const uint8_t on = 200;
    mask->fillRect(IRect(mx, my, mx + 1, my + 1), &on);

    RasterLayer::ptr_t layer = rasterLayer("l", w, h, 1);
    layer->SetMask(mask);
    RasterLayer::ptr_t moved(layer->Clone());
    XFormUtils::XFormParams t = layer->GetMaskXForm(true);
    t.pivotX += dx;
    t.pivotY += dy;
    t.Update();
    moved->TransformMask(*layer, t, 0x1, nullptr);
    ASSERT_TRUE(moved->GetMask());
    const DPoint mp = moved->GetMaskPosition();
    const std::vector<uint8_t> m = channelBytes(*moved->GetMask());
    const int width = moved->GetMask()->width();
    int marked = 0;
    for (size_t i = 0; i < m.size(); ++i)
        if (m[i]) {
            ++marked;
            EXPECT_EQ(m[i], on);
            EXPECT_EQ(mp.x + double(i % size_t(width)), mx + dx);
            EXPECT_EQ(mp.y + double(i / size_t(width)), my + dy);
        }
    EXPECT_EQ(marked, 1);
    EXPECT_EQ(channelBytes(*layer->GetMask())[size_t(my * w + mx)], on) << "the source mask is untouched";

    Selection::ptr_t selection(new Selection());
    selection->SetMask(mask);
    Selection::ptr_t target(selection->Clone());
    XFormUtils::XFormParams st = selection->GetXForm();
    st.pivotX += dx;
    st.pivotY += dy;
    st.Update();
    target->Transform(*selection, st, nullptr, 0x1, nullptr);
    ASSERT_TRUE(target->GetMask());
    const std::vector<uint8_t> sm = channelBytes(*target->GetMask());
    const int sw = target->GetMask()->width();
    const DPoint sp = target->GetPosition();
    for (size_t i = 0; i < sm.size(); ++i)
        if (sm[i]) {
            EXPECT_EQ(sp.x + double(i % size_t(sw)), mx + dx);
            EXPECT_EQ(sp.y + double(i / size_t(sw)), my + dy);
        }
}

// Placements that no plane of their whole image could hold: a giant scale (the user's, or a
// damaged file's), the same mirrored, a perspective whose vanishing line runs along the box's edge
// (its image reaches infinity). The layer keeps the part the document shows, with the pixels the
// placement gives there; a scale of 0 or a value that is not a number places nothing and changes
// nothing. The oracle inverts the centred scale and perspective in closed form.
TEST(LayerTransforms, PlacementsBeyondAnyPlaneKeepTheDocumentsPart)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* what;
        double sx, sy, px;
        bool places;  // false: the target stays as it was
    };
    const Case cases[] = {
        {"giant scale", 1e5, 1e5, 0, true},
        {"giant mirrored scale", -1e5, 1e5, 0, true},
        {"a billion times wider", 1e9, 1, 0, true},
        {"vanishing line on the left edge", 1, 1, 0.05, true},
        {"scale 0", 0, 1, 0, false},
        {"scale not a number", nan, 1, 0, false},
    };
    const int w = 40, h = 30, seed = 4;
    const ISize doc(200, 150);
    const DPoint at(10, 6);
    // The source pixel a document pixel centre shows, by the placement about the box centre.
    auto sourceOf = [&](const Case& c, int x, int y, int& sx, int& sy) {
        const double A = x + 0.5 - (at.x + w / 2.0), B = y + 0.5 - (at.y + h / 2.0);
        const double d = 1 - c.px * A;
        if (d <= 0)
            return false;
        const double u = A / d, wgt = 1 + c.px * u;
        const double qx = u / c.sx + w / 2.0, qy = B * wgt / c.sy + h / 2.0;
        // Centres a rounding error away from a pixel edge could go either way.
        if (std::fabs(qx - std::round(qx)) < 1e-10 || std::fabs(qy - std::round(qy)) < 1e-10)
            return false;
        sx = int(std::floor(qx));
        sy = int(std::floor(qy));
        return qx > 0 && qy > 0 && qx < w && qy < h;
    };
    enum Kind { Raster, Smart, Mask, Marked };
    for (Kind kind : {Raster, Smart, Mask, Marked})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", kind " << int(kind));
            RasterLayer::ptr_t layer = rasterLayer("s", w, h, seed);
            if (kind == Smart) {
                SmartObjectLayer::ptr_t so(new SmartObjectLayer());
                so->SetContent(patternPlane(w, h, seed));
                so->originX = at.x;
                so->originY = at.y;
                so->SetSource(so->GetContent(), at, IRect(0, 0, w, h));
                so->SetChannels(0x201C);
                so->ResetToSource();
                layer = so.get();
            }
            layer->SetPosition(at.x, at.y);
            // Masks and selections carry the red samples of the pattern, 0 where nothing lands.
            DataChannel::ptr_t values(new DataChannel(*layer->GetPlane()->channel(ChannelIds::Red)));
            layer->SetMask(values);
            layer->SetMaskOffset(int(at.x), int(at.y));
            Selection::ptr_t selection(new Selection());
            selection->SetMask(values);
            selection->SetPosition(at.x, at.y);

            XFormUtils::XFormParams t = kind == Mask     ? layer->GetMaskXForm(true)
                                        : kind == Marked ? selection->GetXForm()
                                                         : layer->GetXForm();
            t.scaleX = c.sx;
            t.scaleY = c.sy;
            t.perspectiveX = c.px;
            t.Update();

            // What the target shows: samples, where they lie and, for planes, their coverage.
            const DataChannel* out = nullptr;
            const DataChannel* coverage = nullptr;
            IPoint where;
            RasterLayer::ptr_t target(layer->Clone());
            Selection::ptr_t marked(selection->Clone());
            if (kind == Raster || kind == Smart) {
                ASSERT_NO_THROW(target->Transform(*layer, t, doc, nullptr, 0x1, nullptr));
                out = target->GetPlane()->channel(ChannelIds::Red);
                coverage = target->GetPlane()->channel(ChannelIds::Alpha);
                where = target->GetPixelOffset();
                if (!c.places) {
                    EXPECT_EQ(target->GetPlane(), layer->GetPlane());
                    EXPECT_EQ(target->GetPosition(), layer->GetPosition());
                    continue;
                }
            } else if (kind == Mask) {
                ASSERT_NO_THROW(target->TransformMask(*layer, t, 0x1, nullptr, doc));
                out = target->GetMask().get();
                where = target->GetMaskPixelOffset();
                if (!c.places) {
                    EXPECT_EQ(target->GetMask(), layer->GetMask());
                    EXPECT_EQ(target->GetMaskPosition(), layer->GetMaskPosition());
                    continue;
                }
            } else {
                ASSERT_NO_THROW(marked->Transform(*selection, t, nullptr, 0x1, nullptr, doc));
                out = marked->GetMask().get();
                where = PlacementPixel(marked->GetPosition());
                if (!c.places) {
                    EXPECT_EQ(marked->GetMask(), selection->GetMask());
                    EXPECT_EQ(marked->GetPosition(), selection->GetPosition());
                    continue;
                }
            }
            ASSERT_TRUE(out);
            // Nothing outside the document is made beyond the tile grid's reach.
            EXPECT_GE(where.x, -63);
            EXPECT_GE(where.y, -63);
            EXPECT_LE(out->width(), doc.width + 63);
            EXPECT_LE(out->height(), doc.height + 63);
            const std::vector<uint8_t> got = channelBytes(*out);
            const std::vector<uint8_t> cover = coverage ? channelBytes(*coverage) : std::vector<uint8_t>();
            int covered = 0, wrong = 0;
            for (int y = 0; y < doc.height; ++y)
                for (int x = 0; x < doc.width; ++x) {
                    const int ox = x - where.x, oy = y - where.y;
                    const bool held = ox >= 0 && oy >= 0 && ox < out->width() && oy < out->height();
                    const size_t i = held ? size_t(oy) * size_t(out->width()) + size_t(ox) : 0;
                    int sx = 0, sy = 0;
                    if (!sourceOf(c, x, y, sx, sy))
                        continue;
                    ++covered;
                    const bool right = held && got[i] == patternRed(seed, sx, sy) && (!coverage || cover[i] == 255);
                    wrong += !right;
                }
            EXPECT_GT(covered, 0);
            EXPECT_EQ(wrong, 0) << "of " << covered;
        }
}

TEST(LayerTransforms, BoundsOnTheTileGrid)
{
    struct Case
    {
        IRect box;
        double tx, ty;
        IRect rect;
        IPoint offset;
        ISize size;
    };
    for (const Case& c : {Case{IRect(0, 0, 10, 10), 70.5, 3, IRect(70, 3, 81, 13), IPoint(6, 3), ISize(17, 13)},
                          Case{IRect(0, 0, 64, 64), -64, 128, IRect(-64, 128, 0, 192), IPoint(0, 0), ISize(64, 64)},
                          Case{IRect(0, 0, 5, 5), -3, -70, IRect(-3, -70, 2, -65), IPoint(61, 58), ISize(66, 63)}}) {
        const BoundsResult r = TransformedBounds(c.box, DAffineTransform::translation(c.tx, c.ty));
        EXPECT_EQ(r.rect, c.rect) << c.tx << "," << c.ty;
        EXPECT_EQ(r.offset, c.offset) << c.tx << "," << c.ty;
        EXPECT_EQ(r.size, c.size) << c.tx << "," << c.ty;
        // The plane's pixel (0, 0) sits on a multiple of 64 plus the position's fraction.
        EXPECT_EQ(std::fmod(std::floor(r.position.x) + 6400, 64.0), 0.0);
        EXPECT_EQ(r.position.x - std::floor(r.position.x), c.tx - std::floor(c.tx));
    }
}

} // namespace
