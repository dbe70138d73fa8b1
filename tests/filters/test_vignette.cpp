// The vignette mask against its formula written out here, and the overlay against the mixing
// formulas of the kernels it uses.
#include "filters/adjustments/vignette/VignetteApply.h"
#include "filters/adjustments/vignette/VignetteMask.h"
#include "foundation/ProgressData.h"
#include "storage/PixelPlane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using Orvex::Document::VignetteParams;

namespace {

// ---- the mask, from the definition (float arithmetic, as the definition says)

struct Model
{
    // The exponent of the curve, its centre, the two half axes, and the half axes of the inner
    // curve (mask 0 inside) and the outer one (mask 255 outside). The transition lies between the
    // last two pairs.
    float p, cx, cy, rx, ry, rxi, ryi, rxo, ryo;
};

// The order of the steps matters: the centre is shifted by shares of the unchanged half axes,
// roundness then moves the axes towards each other, midpoint scales the result, and feather
// spreads it last.
Model model(const VignetteParams& v, int W, int H)
{
    Model m;
    m.rx = W * 0.5f;
    m.ry = H * 0.5f;
    // A shift of 100 puts the centre on the right edge.
    m.cx = W * 0.5f + v.shiftX / 100.0f * m.rx;
    // Subtracted because y grows downwards: a positive shift moves the centre up. With H = 200 and
    // shiftY = 50 it lies at 100 - 50 = 50.
    m.cy = H * 0.5f - v.shiftY / 100.0f * m.ry;
    m.p = 2;
    const float r = v.roundness / 100.0f;
    // Negative roundness makes the curve squarer by raising the exponent from 2, the ellipse, up
    // to 10 at -100; -40 gives 5.2.
    if (r < 0)
        m.p = 2 - 8 * r;
    if (r > 0) {
        // Moves both axes towards their mean and keeps their sum. For 400 x 200 at full roundness
        // d is 50, so 200 and 100 both become 150, a circle. On an upright image d is negative and
        // the same two lines still work.
        const float d = (m.rx - m.ry) * 0.5f * r;
        m.rx -= d;
        m.ry += d;
    }
    const float s = v.midpoint / 100.0f;
    if (s != 0.5f) {
        // A larger midpoint shrinks the curve: 100 gives a factor of 0.75 and 1 gives 1.245.
        m.rx *= 1 + (0.5f - s) * 0.5f;
        m.ry *= 1 + (0.5f - s) * 0.5f;
    }
    const float f = v.feather / 100.0f;
    // Even with no feather the transition reaches one pixel to either side, so the divisor hi - lo
    // in formula() is not zero: a half axis of 200 gives 199 and 201. A half axis below 1, as in
    // an image one pixel wide, makes the inner one negative. The tiny planes tested use exponents
    // 2 and 10, whose powers of a negative number are still positive.
    m.rxi = std::min(m.rx - 1, (1 - f) * m.rx);
    m.ryi = std::min(m.ry - 1, (1 - f) * m.ry);
    m.rxo = std::max(m.rx + 1, (1 + f) * m.rx);
    m.ryo = std::max(m.ry + 1, (1 + f) * m.ry);
    return m;
}

// Sorts the pixel by the two curves first and computes the smooth transition only between them. In
// a 400 x 200 image with feather 35 the corner (0, 0) gives about 0.546 + 0.543 on the outer
// curve, which is at least 1, so the mask is 255.
int formula(const Model& m, int x, int y)
{
    // Distances are taken from the middle of the pixel, hence the 0.5.
    const float A = std::pow(std::fabs(x + 0.5f - m.cx), m.p);
    const float C = std::pow(std::fabs(y + 0.5f - m.cy), m.p);
    const float Pxi = std::pow(m.rxi, m.p), Pyi = std::pow(m.ryi, m.p);
    const float Pxo = std::pow(m.rxo, m.p), Pyo = std::pow(m.ryo, m.p);
    if (C / Pyo + A / Pxo >= 1)
        return 255;
    if (C / Pyi + A / Pxi <= 1)
        return 0;
    // The axis ratio to the power p turns a vertical distance into its horizontal equivalent on a
    // curve of the same shape. In the 400 x 200 example it is 2 * 2 = 4.
    const float k = std::pow(m.rx / m.ry, m.p);
    const int dx = x - int(std::floor(m.cx)), dy = y - int(std::floor(m.cy));
    float e, lo, hi;
    // Chooses the axis to measure along. The comparison is that of |dx| / rx with |dy| / ry,
    // written as products. The offsets are whole pixels from the rounded-down centre, so the
    // pixels on either side of the centre line are not treated quite alike.
    if (std::abs(dx) * m.ry >= std::abs(dy) * m.rx) {
        // The half axis of the curve of this shape that runs through the pixel. Measured along x
        // it has to be compared with the x limits, in the other branch with the y limits.
        e = std::pow(A + k * C, 1 / m.p);
        lo = m.rxi;
        hi = m.rxo;
    } else {
        e = std::pow(A / k + C, 1 / m.p);
        lo = m.ryi;
        hi = m.ryo;
    }
    const float t = std::clamp((e - lo) / (hi - lo), 0.0f, 1.0f);
    // A smooth step from 0 to 255. For 400 x 200 with feather 35, pixel (0, 99) has e of about
    // 199.5, so t = 69.5 / 140 = 0.496 and v is about 126.1.
    const float v = (3 * t * t - 2 * t * t * t) * 255;
    // The conversion to int cuts off the fraction, so half a unit is added first to round to the
    // nearest value: 126.1 gives 126.
    return int(v < 0 ? v - 0.5f : v + 0.5f);
}

// Rows are packed without padding, so the tests can use y * W + x as the index. Meant for 8-bit
// channels, where the width is also the stride in bytes.
std::vector<uint8_t> pixels(const DataChannel& c)
{
    std::vector<uint8_t> out(std::size_t(c.width()) * c.height());
    getData(c, c.rect(), out.data(), unsigned(c.width()));
    return out;
}

// T has to match the plane's sample type, as nothing here checks it; the stride is counted in
// bytes.
template <class T> std::vector<T> samples(const PixelPlane& plane, ChannelId id)
{
    std::vector<T> out(std::size_t(plane.width()) * plane.height());
    getData(*plane.channel(id), plane.rect(), out.data(), unsigned(plane.width() * sizeof(T)));
    return out;
}

// The vector must hold width * height values, packed row by row; the size is not checked.
template <class T> void setSamples(PixelPlane& plane, ChannelId id, const std::vector<T>& values)
{
    setData(*plane.channelRW(id), plane.rect(), values.data(), unsigned(plane.width() * sizeof(T)));
}

// A plane whose channel `id` holds (x * a + y * b + id * 17) % 256 (scaled for wider types).
PixelPlane gradientPlane(unsigned mask, ChannelType type, int W, int H)
{
    PixelPlane plane(mask, type, ISize(W, H));
    for (ChannelIdIterator id(mask); !id.atEnd(); ++id) {
        std::vector<float> f(std::size_t(W) * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                f[std::size_t(y) * W + x] = float((x * 3 + y * 5 + *id * 17) % 256) / 255.0f;
        // The transparency gets its own pattern of 0, 0.25, 0.5, 0.75 and 1, so that the blending
        // formulas meet fully transparent and fully opaque pixels right beside partial ones.
        if (*id == ChannelIds::Alpha)
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    f[std::size_t(y) * W + x] = float((x + 2 * y) % 5) / 4.0f; // 0 .. 1 with both ends
        if (type == ChannelF32) {
            setSamples(plane, *id, f);
        } else if (type == ChannelU8) {
            std::vector<uint8_t> b(f.size());
            // Multiplying by 255 brings the colour ramp back to its whole numbers; rounding rather
            // than cutting keeps a float just below one from losing a step.
            for (std::size_t i = 0; i < f.size(); ++i)
                b[i] = uint8_t(std::lround(f[i] * 255));
            setSamples(plane, *id, b);
        } else {
            std::vector<uint16_t> w(f.size());
            // The 8-bit value times 128, so the largest 16-bit sample is 255 * 128 = 32640.
            for (std::size_t i = 0; i < f.size(); ++i)
                w[i] = uint16_t(std::lround(f[i] * 255) * 128);
            setSamples(plane, *id, w);
        }
    }
    return plane;
}

// Builds the mask the way applyVignette() is expected to, so the overlay tests can work out each
// pixel's weight. It is a fresh channel for each call, and without a progress object the build has
// to succeed.
DataChannel mask(const VignetteParams& v, int W, int H, const RectRegion& region)
{
    DataChannel m(ISize(W, H), ChannelU8);
    EXPECT_TRUE(Document::buildVignetteMask(m, v, region, nullptr));
    return m;
}

// Sets the six numbers and leaves the colour at its default; tests that depend on the colour set
// it afterwards.
VignetteParams params(int amount, int midpoint, int roundness, int feather, int shiftX, int shiftY)
{
    VignetteParams v;
    v.amount = amount;
    v.midpoint = midpoint;
    v.roundness = roundness;
    v.feather = feather;
    v.shiftX = shiftX;
    v.shiftY = shiftY;
    return v;
}

// The whole mask against the formula (with `mirrored`, the top-left quadrant mirrored).
void expectFormula(const VignetteParams& v, int W, int H, bool mirrored)
{
    const Model m = model(v, W, H);
    const std::vector<uint8_t> got = pixels(mask(v, W, H, RectRegion(IRect(0, 0, W, H))));
    int mismatches = 0;
    // Both loops stop after five differences, so a wrong mask does not flood the log with one
    // message per pixel.
    for (int y = 0; y < H && mismatches < 5; ++y) {
        for (int x = 0; x < W && mismatches < 5; ++x) {
            // The middle column of an odd width belongs to the left half: for W = 257 column 128
            // stays and 129 becomes 127. The mirroring has to happen before formula() is called,
            // because that function is not symmetric to the last bit: with W = 300, column 149 has
            // dx = -1 and its twin 150 has dx = 0.
            const int mx = mirrored && x >= (W + 1) / 2 ? W - 1 - x : x;
            const int my = mirrored && y >= (H + 1) / 2 ? H - 1 - y : y;
            const int want = formula(m, mx, my);
            if (got[std::size_t(y) * W + x] != want) {
                ++mismatches;
                ADD_FAILURE() << "at (" << x << ", " << y << "): " << int(got[std::size_t(y) * W + x])
                              << " instead of " << want;
            }
        }
    }
}

constexpr unsigned kRgb = 0x1C;
// Bits 2 to 4 for red, green and blue; the second mask adds bit 13 for the transparency.
constexpr unsigned kRgba = 0x201C;

} // namespace

// Checks the half axes, centre and exponent against numbers worked out by hand, independent of
// model(). In the last case the shift of 50 puts the centre at (300, 50), and midpoint 1 scales
// 200 and 100 by 1.245 to 249 and 124.5.
TEST(VignetteMask, Geometry)
{
    const struct
    {
        VignetteParams v;
        int W, H;
        float p, cx, cy, rx, ry, rxi, ryi, rxo, ryo;
    } cases[] = {
        {params(0, 50, 0, 35, 0, 0), 400, 200, 2, 200, 100, 200, 100, 130, 65, 270, 135},
        {params(0, 50, 0, 0, 0, 0), 400, 200, 2, 200, 100, 200, 100, 199, 99, 201, 101},
        {params(0, 50, 100, 35, 0, 0), 400, 200, 2, 200, 100, 150, 150, 97.5f, 97.5f, 202.5f, 202.5f},
        {params(0, 50, -100, 35, 0, 0), 400, 200, 10, 200, 100, 200, 100, 130, 65, 270, 135},
        {params(0, 100, 0, 0, 0, 0), 400, 200, 2, 200, 100, 150, 75, 149, 74, 151, 76},
        {params(0, 1, 0, 0, 50, 50), 400, 200, 2, 300, 50, 249, 124.5f, 248, 123.5f, 250, 125.5f},
    };
    for (const auto& c : cases) {
        const Document::sVignetteGeometry g = Document::vignetteGeometry(c.v, c.W, c.H);
        // Both lists have to keep the same order, since a failure names the field only by its
        // index; 0 is the exponent.
        const float got[] = {g.p, g.cx, g.cy, g.rx, g.ry, g.rxi, g.ryi, g.rxo, g.ryo};
        const float want[] = {c.p, c.cx, c.cy, c.rx, c.ry, c.rxi, c.ryi, c.rxo, c.ryo};
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-3) << "field " << i << " of midpoint " << c.v.midpoint;
    }
}

TEST(VignetteMask, WholeImagesFollowTheFormula)
{
    const struct
    {
        VignetteParams v;
        int W, H;
        bool mirrored; // an unshifted whole mask of 129 x 129 or more: the top-left quadrant, mirrored
    } cases[] = {
        {params(100, 50, 0, 35, 0, 0), 100, 80, false},
        {params(100, 50, 0, 0, 0, 0), 120, 128, false},
        {params(100, 20, -100, 60, 0, 0), 128, 300, false},
        {params(100, 50, 0, 35, 0, 0), 300, 200, true},
        {params(100, 80, 70, 10, 0, 0), 257, 129, true},
        {params(100, 50, -40, 100, 0, 0), 130, 131, true},
        {params(100, 50, 0, 35, 10, 0), 300, 200, false},
        {params(100, 35, 30, 50, -60, 45), 333, 222, false},
        {params(100, 50, 0, 35, 0, 0), 1, 1, false},
    };
    // The masks have to match exactly, not just within a tolerance, so the engine's float results
    // must round to the same bytes as the formula's. The 128 x 300 case is not mirrored, as one
    // side is below 129, and neither is a shifted 300 x 200.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + " roundness " + std::to_string(c.v.roundness));
        expectFormula(c.v, c.W, c.H, c.mirrored);
    }
}

// One pixel, one row, one column and a few pixels with every parameter at an end of its range.
TEST(VignetteMask, TinyPlanesAtTheRangesEndsFollowTheFormula)
{
    const VignetteParams ends[] = {
        params(100, 1, -100, 0, -100, -100), params(100, 100, 100, 100, 100, 100),
        params(-100, 1, 100, 0, 100, -100),  params(100, 100, -100, 100, -100, 100),
        params(100, 50, 0, 35, 0, 0),
    };
    // Sizes where a half axis is 0.5 or 1 and the inner curve shrinks to nothing. In 2 x 130 only
    // one side is long enough for mirroring, so all of these are compared with the plain formula.
    const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 3}, {2, 130}};
    for (const VignetteParams& v : ends)
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]) + " midpoint " +
                         std::to_string(v.midpoint) + " roundness " + std::to_string(v.roundness) + " feather " +
                         std::to_string(v.feather) + " shift " + std::to_string(v.shiftX));
            expectFormula(v, size[0], size[1], false);
        }
}

TEST(VignetteMask, RegionsComputeOnlyTheirRectangles)
{
    // two rectangles in one tile, the later one wholly inside the inner curve: its zeros must not
    // reach the earlier one's transition
    RectRegion region;
    // The first two rectangles lie in the tile that starts at (128, 64). The inner circle has
    // radius 65 around (100, 100), so it ends near x = 165: the first rectangle crosses it, and
    // the second, at most about 50 pixels from the centre, is all zeros.
    region.add(IRect(150, 90, 192, 110));
    region.add(IRect(128, 96, 150, 104));
    region.add(IRect(10, 150, 90, 199));
    const VignetteParams v = params(100, 50, 0, 35, 0, 0);
    const int W = 200, H = 200;
    const Model m = model(v, W, H);
    const std::vector<uint8_t> got = pixels(mask(v, W, H, region));
    int zeros = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            bool inside = false;
            for (const IRect& r : region)
                inside = inside || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
            // Pixels outside the region read 255, the value of full vignette, and not 0.
            const int want = inside ? formula(m, x, y) : 255;
            ASSERT_EQ(int(got[std::size_t(y) * W + x]), want) << "at (" << x << ", " << y << ")";
            zeros += want == 0 ? 1 : 0;
        }
    }
    // Makes sure that the region did reach the inner curve; otherwise the case described above
    // would not have been met.
    EXPECT_GT(zeros, 0);
}

// The formula in double precision: its powers stay finite far beyond the widest image.
int wideFormula(const Model& m, int x, int y)
{
    // Only the powers and what follows from them are computed in double; the half axes still come
    // from model() in float, so both sides start from the same geometry.
    const double p = m.p, A = std::pow(std::fabs(x + 0.5 - m.cx), p), C = std::pow(std::fabs(y + 0.5 - m.cy), p);
    if (C / std::pow(double(m.ryo), p) + A / std::pow(double(m.rxo), p) >= 1)
        return 255;
    if (C / std::pow(double(m.ryi), p) + A / std::pow(double(m.rxi), p) <= 1)
        return 0;
    // For an image of 20000 x 2 the ratio is 10000 and its tenth power 1e40, above the float limit
    // of about 3.4e38 but far inside that of double.
    const double k = std::pow(double(m.rx) / m.ry, p);
    const int dx = x - int(std::floor(m.cx)), dy = y - int(std::floor(m.cy));
    const bool alongX = std::abs(dx) * double(m.ry) >= std::abs(dy) * double(m.rx);
    const double e = alongX ? std::pow(A + k * C, 1 / p) : std::pow(A / k + C, 1 / p);
    const double lo = alongX ? m.rxi : m.ryi, hi = alongX ? m.rxo : m.ryo;
    const double t = std::clamp((e - lo) / (hi - lo), 0.0, 1.0);
    return int(std::lround((3 * t * t - 2 * t * t * t) * 255));
}

TEST(VignetteMask, WideSquareVignettesKeepTheirTransition)
{
    // at the squarest shape (p = 10) a distance of some 7000 pixels passes the float range
    const struct
    {
        VignetteParams v;
        int W, H;
        bool whole; // the whole image (mirrored when unshifted), else a strip across the middle
    } cases[] = {
        {params(100, 50, -100, 35, 0, 0), 20000, 100, false},
        {params(100, 50, -100, 35, 0, 0), 16000, 130, true},
        {params(100, 1, -100, 100, 0, 0), 16000, 130, true},
        {params(100, 50, -100, 35, 100, 0), 9000, 64, true},
        {params(100, 50, -90, 60, 0, -100), 300, 40000, false},
        // strips some ten thousand times longer than high: the axis ratio's power (rx / ry)^10
        // itself leaves the float range
        {params(100, 50, -100, 35, 0, 0), 20000, 2, true},
        {params(100, 50, -100, 35, 50, 0), 20000, 2, true},
        {params(100, 50, -100, 35, 0, 0), 16000, 1, true},
        {params(100, 50, -100, 35, 0, 0), 1, 40000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + " shift " + std::to_string(c.v.shiftX) + "," +
                     std::to_string(c.v.shiftY));
        const bool across = c.W > c.H;
        // Four rows or columns around the middle, taken along the longer side, so that the large
        // distances are met without computing the whole image.
        const IRect strip = across ? IRect(0, c.H / 2 - 2, c.W, c.H / 2 + 2) : IRect(c.W / 2 - 2, 0, c.W / 2 + 2, c.H);
        const std::vector<uint8_t> got =
            pixels(mask(c.v, c.W, c.H, RectRegion(c.whole ? IRect(0, 0, c.W, c.H) : strip)));
        const Model m = model(c.v, c.W, c.H);
        // a whole mask is checked everywhere: its far rows have the smallest powers
        const IRect checked = c.whole ? IRect(0, 0, c.W, c.H) : strip;
        int mismatches = 0, between = 0;
        for (int y = checked.top; y < checked.bottom; ++y) {
            for (int x = checked.left; x < checked.right; ++x) {
                const int want = wideFormula(m, x, y), value = got[std::size_t(y) * c.W + x];
                // Counts the pixels that are neither 0 nor 255. If a power overflowed, the
                // transition would collapse into a hard edge and this count would fall.
                between += want > 0 && want < 255 ? 1 : 0;
                // One step of difference is allowed, because float and double may round to
                // neighbouring values. All differences are counted but only the first five are
                // printed.
                if (std::abs(value - want) > 1 && ++mismatches <= 5)
                    ADD_FAILURE() << "at (" << x << ", " << y << "): " << value << " instead of " << want;
            }
        }
        EXPECT_EQ(mismatches, 0);
        // A strip of 20000 x 100 has its transition from 6500 pixels off the centre to the edge at
        // 10000: 3500 columns on each side in four rows, some 28000 pixels, so 1000 leaves ample
        // room.
        EXPECT_GT(between, 1000) << "the strip crosses the transition";
    }
}

TEST(VignetteMask, CancelStopsTheMask)
{
    ProgressData progress;
    // Cancelled before the start, so the build has to notice it on its own and report false. The
    // contents of the mask are not checked.
    progress.setCanceled(true);
    DataChannel m(ISize(300, 300), ChannelU8);
    EXPECT_FALSE(Document::buildVignetteMask(m, params(100, 50, 0, 35, 0, 0), RectRegion(IRect(0, 0, 300, 300)),
                                             &progress));
}

TEST(VignetteParams, DefaultsEqualityAndReset)
{
    VignetteParams v;
    EXPECT_EQ(v, VignetteParams());
    v.color = QColor(1, 2, 3);
    v.amount = 40;
    v.shiftY = -3;
    EXPECT_NE(v, VignetteParams());
    v.reset();
    EXPECT_EQ(v.color, QColor(1, 2, 3)); // the colour stays
    // reset() leaves the colour alone, so v equals a new object only after the default white is
    // put back by hand. This also shows that amount and shiftY did return to their defaults.
    v.color = QColor(255, 255, 255);
    EXPECT_EQ(v, VignetteParams());
}

namespace {

// One run over an opaque plane. The sign of the amount does not enter the expected result, which
// is computed from its absolute value.
struct ApplyCase
{
    ChannelType type;
    int amount;
    QColor color;
};

} // namespace

TEST(Vignette, OpaquePlanesMixTowardsTheColourByMaskAndAmount)
{
    const int W = 150, H = 140;
    const ApplyCase cases[] = {
        {ChannelU8, 100, QColor(255, 0, 0)}, {ChannelU8, 50, QColor(0, 0, 255)}, {ChannelU8, -70, QColor(10, 200, 30)},
        {ChannelF32, 100, QColor(255, 255, 255)}, {ChannelF32, 35, QColor(0, 0, 0)},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " amount " + std::to_string(c.amount));
        VignetteParams v = params(c.amount, 50, 0, 35, 0, 0);
        v.color = c.color;
        const RectRegion whole(IRect(0, 0, W, H));
        const PixelPlane source = gradientPlane(kRgb, c.type, W, H);
        // Starts with the same pixels as the source but is a plane of its own, so the engine is
        // tested with separate source and destination.
        PixelPlane destination = gradientPlane(kRgb, c.type, W, H);
        ASSERT_TRUE(Document::applyVignette(v, source, destination, whole, nullptr));
        // The weights come from the mask builder itself, whose values the mask tests check; here
        // only the mixing is in question.
        const std::vector<uint8_t> m = pixels(mask(v, W, H, whole));
        const double a = std::abs(c.amount) / 100.0;
        const double colour[] = {c.color.redF(), c.color.greenF(), c.color.blueF()};
        // below full opacity the interpolation mixes in the 8 bits of the mask (its working type
        // with an 8-bit mask), also for float planes
        const double tolerance = c.type == ChannelU8 ? (a < 1 ? 1.5 : 1.0) : (a < 1 ? 2.0 / 255 : 1e-5);
        for (int k = 0; k < 3; ++k) {
            const ChannelId id = ChannelIds::Red + k;
            std::vector<double> s, d;
            if (c.type == ChannelU8) {
                for (uint8_t e : samples<uint8_t>(source, id))
                    s.push_back(e / 255.0);
                for (uint8_t e : samples<uint8_t>(destination, id))
                    d.push_back(e / 255.0);
            } else {
                for (float e : samples<float>(source, id))
                    s.push_back(e);
                for (float e : samples<float>(destination, id))
                    d.push_back(e);
            }
            const double scale = c.type == ChannelU8 ? 255.0 : 1.0;
            for (std::size_t i = 0; i < m.size(); ++i) {
                const double w = m[i] / 255.0 * a;
                // A linear mix from the source towards the colour: with a full mask and amount 50
                // the weight is 0.5, so 0.2 moves halfway to 1 and gives 0.6. The scale brings
                // both sides into the units of the tolerance.
                ASSERT_NEAR(d[i] * scale, (s[i] + (colour[k] - s[i]) * w) * scale, tolerance) << "element " << i;
            }
        }
    }
}

TEST(Vignette, FullAmountGivesTheColourWhereTheMaskIsFull)
{
    const int W = 90, H = 70;
    VignetteParams v = params(100, 50, 0, 35, 0, 0);
    v.color = QColor(12, 34, 56);
    const RectRegion whole(IRect(0, 0, W, H));
    PixelPlane plane = gradientPlane(kRgb, ChannelU8, W, H);
    const PixelPlane before = gradientPlane(kRgb, ChannelU8, W, H);
    // The original is generated a second time beforehand, since this call overwrites its own
    // source.
    ASSERT_TRUE(Document::applyVignette(v, plane, plane, whole, nullptr)); // one plane for both
    const std::vector<uint8_t> m = pixels(mask(v, W, H, whole));
    const int colour[] = {12, 34, 56};
    int full = 0, clear = 0;
    for (int k = 0; k < 3; ++k) {
        const auto got = samples<uint8_t>(plane, ChannelIds::Red + k);
        const auto was = samples<uint8_t>(before, ChannelIds::Red + k);
        for (std::size_t i = 0; i < m.size(); ++i) {
            // Both ends of the mask must be exact: the colour itself at 255 and the untouched
            // pixel at 0. Values in between are left to the test above.
            if (m[i] == 255) {
                ASSERT_EQ(got[i], colour[k]) << i;
                ++full;
            } else if (m[i] == 0) {
                ASSERT_EQ(got[i], was[i]) << i;
                ++clear;
            }
        }
    }
    // Shows that the image has pixels of both kinds, without which the loop would have compared
    // nothing.
    EXPECT_GT(full, 0);
    EXPECT_GT(clear, 0);
}

TEST(Vignette, ZeroAmountAndUnusableTypesChangeNothing)
{
    const int W = 80, H = 60;
    const RectRegion whole(IRect(0, 0, W, H));
    {
        const PixelPlane source = gradientPlane(kRgba, ChannelU8, W, H);
        PixelPlane destination = gradientPlane(kRgba, ChannelU8, W, H);
        // The amount stays at its default. With black as the colour, any mixing at all would
        // darken the plane and be noticed; the call still reports success.
        VignetteParams v;
        v.color = QColor(0, 0, 0);
        ASSERT_TRUE(Document::applyVignette(v, source, destination, whole, nullptr));
        for (ChannelId id : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, ChannelIds::Alpha})
            EXPECT_EQ(samples<uint8_t>(destination, id), samples<uint8_t>(source, id)) << id;
    }
    {
        PixelPlane user(channelBit(ChannelIds::User0), 3, ISize(W, H));
        // The copy has the same channel as the original, so the comparison below can tell whether
        // the engine requested a writable one, even if it then left the pixels alone.
        const PixelPlane copy(user);
        EXPECT_FALSE(Document::applyVignette(params(100, 50, 0, 35, 0, 0), copy, user, whole, nullptr));
        EXPECT_EQ(user.channel(ChannelIds::User0), copy.channel(ChannelIds::User0)); // not even copied
    }
    {
        ProgressData cancelled;
        cancelled.setCanceled(true);
        const PixelPlane source = gradientPlane(kRgb, ChannelU8, 300, 300);
        PixelPlane destination = gradientPlane(kRgb, ChannelU8, 300, 300);
        EXPECT_FALSE(Document::applyVignette(params(100, 50, 0, 35, 0, 0), source, destination,
                                             RectRegion(IRect(0, 0, 300, 300)), &cancelled));
        // Both planes began with the same pixels, so equality means that nothing was written
        // before the cancel was noticed.
        EXPECT_EQ(samples<uint8_t>(destination, ChannelIds::Red), samples<uint8_t>(source, ChannelIds::Red));
    }
}

TEST(Vignette, OnlyTheRegionIsWritten)
{
    const int W = 160, H = 120;
    const IRect part(20, 10, 90, 70);
    // Midpoint 100 and a narrow feather pull the curve inwards: the outer half axes are 66 and
    // 49.5 around (80, 60). The part then holds fully covered pixels near its corner (20, 10) and
    // untouched ones near the centre.
    VignetteParams v = params(100, 100, 0, 10, 0, 0);
    v.color = QColor(0, 0, 0);
    const PixelPlane source = gradientPlane(kRgb, ChannelU16, W, H);
    PixelPlane destination = gradientPlane(kRgb, ChannelU16, W, H);
    ASSERT_TRUE(Document::applyVignette(v, source, destination, RectRegion(part), nullptr));
    // The mask of the whole image, not of the part: the shape depends on the image size, so
    // limiting the region must not change the values inside it.
    const std::vector<uint8_t> m = pixels(mask(v, W, H, RectRegion(IRect(0, 0, W, H))));
    const auto got = samples<uint16_t>(destination, ChannelIds::Green);
    const auto was = samples<uint16_t>(source, ChannelIds::Green);
    int changed = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const std::size_t i = std::size_t(y) * W + x;
            const bool inside = x >= part.left && x < part.right && y >= part.top && y < part.bottom;
            if (!inside || m[i] == 0) {
                ASSERT_EQ(got[i], was[i]) << x << ", " << y;
            } else if (m[i] == 255) {
                ASSERT_EQ(got[i], 0) << x << ", " << y; // black over the border
                // Pixels that were black already prove nothing, so only those that really turned
                // black are counted.
                changed += was[i] != 0 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(changed, 0);
}

TEST(Vignette, TransparentPlanesBlendColourAndCoverage)
{
    const int W = 140, H = 130;
    VignetteParams v = params(60, 50, 0, 35, 0, 0);
    v.color = QColor(255, 128, 0);
    const RectRegion whole(IRect(0, 0, W, H));
    const PixelPlane source = gradientPlane(kRgba, ChannelF32, W, H);
    PixelPlane destination = gradientPlane(kRgba, ChannelF32, W, H);
    ASSERT_TRUE(Document::applyVignette(v, source, destination, whole, nullptr));
    const std::vector<uint8_t> m = pixels(mask(v, W, H, whole));
    const auto a1 = samples<float>(source, ChannelIds::Alpha);
    // Both ends of the mask must occur, so that the formulas are also tried where the vignette
    // adds nothing and where it has its full strength.
    EXPECT_TRUE(std::count(m.begin(), m.end(), 0) > 0 && std::count(m.begin(), m.end(), 255) > 0);
    const auto aOut = samples<float>(destination, ChannelIds::Alpha);
    const double colour[] = {1.0, 128 / 255.0, 0.0};
    for (std::size_t i = 0; i < m.size(); ++i) {
        // The coverage of the vignette at this pixel: the mask times the amount of 60 percent.
        // Over a pixel with a1 = 0.5 a full mask gives 0.5 + 0.6 - 0.3 = 0.8.
        const double a2 = m[i] / 255.0 * 0.6;
        // the coverage of "over": a1 + a2 - a1 a2
        ASSERT_NEAR(aOut[i], a1[i] + a2 - a1[i] * a2, 1e-5) << i;
    }
    for (int k = 0; k < 3; ++k) {
        const auto x1 = samples<float>(source, ChannelIds::Red + k);
        const auto out = samples<float>(destination, ChannelIds::Red + k);
        for (std::size_t i = 0; i < m.size(); ++i) {
            const double a2 = m[i] / 255.0 * 0.6;
            const double total = a2 + a1[i] * (1 - a2);
            // source-over of unpremultiplied colours; a fully transparent result keeps either
            if (total < 1e-6)
                continue;
            // Each colour is weighted by its share of the final coverage. With a1 = 0.5, a2 = 0.6,
            // colour 1 and source 0.2 this is (0.6 + 0.2 * 0.5 * 0.4) / 0.8 = 0.8. Dividing by the
            // total is what turns the sum back into an unpremultiplied colour.
            const double want = (colour[k] * a2 + x1[i] * a1[i] * (1 - a2)) / total;
            ASSERT_NEAR(out[i], want, 1e-4) << "channel " << k << " element " << i;
        }
    }
}

// The colour is converted into the plane's own model: at full amount white and black land on
// the model's white and black wherever the mask is full, in grey, RGB, CMYK and Lab of every
// sample type, with or without transparency (Lab's a and b encoded as (v + 128) / 255).
TEST(Vignette, TheColourLandsInThePlanesOwnModel)
{
    // The encoded form of a = 0 and b = 0. In 16 bits it is exactly 32896 and in 8 bits 128, so
    // rounding adds no error of its own.
    const double neutral = 128.0 / 255.0;
    const struct
    {
        const char* model;
        unsigned mask;
        QColor color;
        std::vector<double> want; // per colour channel, ascending ids, 0 .. 1
    } cases[] = {
        {"grey white", 0x2u, QColor(255, 255, 255), {1}},
        {"grey black", 0x2u, QColor(0, 0, 0), {0}},
        {"RGB red", kRgb, QColor(255, 0, 0), {1, 0, 0}},
        {"CMYK white", 0x1E0u, QColor(255, 255, 255), {0, 0, 0, 0}},
        {"Lab white", 0xE00u, QColor(255, 255, 255), {1, neutral, neutral}},
        {"Lab black", 0xE00u, QColor(0, 0, 0), {0, neutral, neutral}},
    };
    const int W = 70, H = 50;
    const RectRegion whole(IRect(0, 0, W, H));
    for (const auto& c : cases)
        for (ChannelType type : {ChannelU8, ChannelU16, ChannelF32})
            for (bool alpha : {false, true}) {
                SCOPED_TRACE(std::string(c.model) + " type " + std::to_string(type) + (alpha ? " with alpha" : ""));
                // Only the plane gets the extra channel. The loop over c.mask below leaves it out,
                // so the wanted list needs colours only.
                const unsigned ids = c.mask | (alpha ? channelBit(ChannelIds::Alpha) : 0u);
                VignetteParams v = params(100, 50, 0, 35, 0, 0);
                v.color = c.color;
                const PixelPlane source = gradientPlane(ids, type, W, H);
                PixelPlane destination = gradientPlane(ids, type, W, H);
                ASSERT_TRUE(Document::applyVignette(v, source, destination, whole, nullptr));
                const std::vector<uint8_t> m = pixels(mask(v, W, H, whole));
                // The wanted values are given in 0 .. 1 and scaled to the full range of the type,
                // which for 16 bits is 65535.
                const double full = type == ChannelU8 ? 255 : type == ChannelU16 ? 65535 : 1;
                // 8 and 16 bits round the encoded value; a float keeps it
                const double tolerance = type == ChannelF32 ? 1e-5 : 0.5;
                int k = 0, checked = 0;
                // k counts the channels in step with the iterator, so the wanted list must have
                // one entry for each bit of the mask: one for grey, four for CMYK.
                for (ChannelIdIterator id(c.mask); !id.atEnd(); ++id, ++k) {
                    std::vector<double> got;
                    if (type == ChannelU8)
                        for (uint8_t e : samples<uint8_t>(destination, *id))
                            got.push_back(e);
                    else if (type == ChannelU16)
                        for (uint16_t e : samples<uint16_t>(destination, *id))
                            got.push_back(e);
                    else
                        for (float e : samples<float>(destination, *id))
                            got.push_back(e);
                    for (std::size_t i = 0; i < m.size(); ++i)
                        if (m[i] == 255) {
                            ASSERT_NEAR(got[i], c.want[std::size_t(k)] * full, tolerance) << "channel " << *id << " element " << i;
                            ++checked;
                        }
                }
                // Guards against a mask without a single full pixel, for which the loop would pass
                // without comparing anything.
                EXPECT_GT(checked, 0);
            }
}
