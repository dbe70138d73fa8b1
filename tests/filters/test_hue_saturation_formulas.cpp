// The hue/saturation kernels against a plain rendering of their formulas written here from the
// description of the adjustment: HSV and HSL round trips, the soft range edges, the lightness and
// saturation curves, over edge samples of every sample type and the controls at their range ends.

#include "adjustment_test_support.h"

#include "filters/adjustments/Adjustment_HueSaturation.h"

#include <gtest/gtest.h>

#include <QColor>

#include <algorithm>
#include <cmath>

using namespace Orvex;
using namespace Orvex::Document;
using namespace AdjustmentTest;

namespace {

const float kPiF = 3.14159265f;

// With c from -1 to 1, a positive c moves x that share of the way to 1 and a negative one scales x
// towards 0: 0.4 becomes 0.7 at c = 0.5 and 0.2 at c = -0.5.
float lighten(float x, float c)
{
    return c > 0 ? x + (1 - x) * c : x * (1 + c);
}

// The hue in degrees from the per-channel distances to the largest channel; of the channels
// equal to it (within tol) the last one decides.
float hueOf(const float c[3], float mx, float d, float tol)
{
    // The 180 cancels in each difference below, so apart from rounding red's candidate is (green -
    // blue) * 60 / d. The division needs d > 0, which both callers check first.
    float k[3];
    for (int i = 0; i < 3; ++i)
        k[i] = (mx - c[i]) * 60 / d + 180;
    const float candidates[3] = {k[2] - k[1], k[0] + 120 - k[2], k[1] + 240 - k[0]};
    float h = 0;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(c[i] - mx) < tol)
            h = candidates[i];
    // Red's candidate runs from -60 to 60, so magenta-leaning reds come out negative and are moved
    // up a turn.
    return h < 0 ? h + 360 : (h > 360 ? h - 360 : h);
}

// Takes 8-bit levels and gives degrees and two percentages: 200, 100, 50 has d = 150, so hue 20,
// saturation 75 and value about 78.4. Greys, black included, leave hue and saturation at 0 and
// never divide by mx or d.
void toHsv(int R, int G, int B, float& h, float& s, float& v)
{
    const float mx = float(std::max({R, G, B})), d = mx - float(std::min({R, G, B}));
    v = mx / 2.55f;
    h = s = 0;
    if (d > 0) {
        s = d * 100 / mx;
        const float c[3] = {float(R), float(G), float(B)};
        h = hueOf(c, mx, d, 0.1f);
    }
}

void toHsl(float R, float G, float B, float& h, float& s, float& l)
{
    const float mx = std::max({R, G, B}), mn = std::min({R, G, B}), d = mx - mn;
    // For channels on the 0 to 255 scale this is a percentage: the largest sum, 510, gives 100.
    l = (mx + mn) * 10 / 51;
    h = s = 0;
    if (d > 0) {
        // The divisor is the sum's distance to the nearer end, 0 or 510. For 200, 100, 50 the
        // lightness is about 49, so saturation is 150 * 100 / 250 = 60. Since d > 0, neither
        // divisor can be zero.
        s = l < 50 ? d * 100 / (mx + mn) : d * 100 / (510 - mx - mn);
        const float c[3] = {R, G, B};
        h = hueOf(c, mx, d, 1e-4f);
    }
}

void fromHsv(float hue, float sat, float val, float out[3])
{
    if (sat == 0) {
        out[0] = out[1] = out[2] = val * 2.55f;
        return;
    }
    // A hue of 360 gives exactly 6, one past the last sector, and has to fold to 0 before it
    // indexes the table.
    float h = hue / 60;
    if (h >= 6)
        h = 0;
    const int i = int(h);
    const float f = h - i, s = sat / 100, v = val / 100;
    const float p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
    // One row per 60 degrees, in red, green, blue order. Hue 20 with saturation 75 is row 0 with f
    // = 1/3, which brings 200, 100, 50 back from its value of about 78.4.
    const float sectors[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    for (int c = 0; c < 3; ++c)
        out[c] = sectors[i][c] * 255;
}

// One channel of the HSL rebuild: a ramp from m1 to m2 over 60 degrees, a plateau to 180, a ramp
// down to 240, then m1. It folds only one turn, so the caller's hue must already lie within a turn
// or so of the circle.
float component(float m1, float m2, float h)
{
    if (h < 0)
        h += 360;
    if (h > 360)
        h -= 360;
    const float v = h < 60 ? (m2 - m1) * h / 60 + m1 : h < 180 ? m2 : h < 240 ? (4 - h / 60) * (m2 - m1) + m1 : m1;
    // m1 and m2 are products of two percentages, up to 10000, so this factor brings them to the 0
    // to 255 scale.
    return v * 0.0255f;
}

void fromHsl(float hue, float S, float L, float out[3])
{
    if (S == 0) {
        out[0] = out[1] = out[2] = L * 255 / 100;
        return;
    }
    // The two always add up to 200 * L. Saturation 60 at lightness 49.02 gives about 7843 and
    // 1961, which become the channels 200 and 50.
    const float m2 = L < 50 ? L * (100 + S) : S * 100 + L * 100 - S * L, m1 = L * 200 - m2;
    out[0] = component(m1, m2, hue + 120);
    out[1] = component(m1, m2, hue);
    out[2] = component(m1, m2, hue - 120);
}

// How far the hue h, in radians, belongs to a band: 1 between the inner edges, a linear slope out
// to each outer edge, 0 elsewhere. Bands may overlap, so the weights of the six ranges need not
// add up to 1.
float edgeWeight(const Adjustment_HueSaturation::sRange& r, bool reds, float h)
{
    // Stored edges are hues less half a turn, so adding pi restores the angle. The last two edges
    // of the reds get a further turn, as the default band runs 315, 345, 375, 405 degrees.
    float a[4] = {r.pH0 + kPiF, r.pH1 + kPiF, r.pH2 + (reds ? 3 : 1) * kPiF, r.pH3 + (reds ? 3 : 1) * kPiF};
    // An edited band may cross 0 degrees: each edge taken within a turn above the one before.
    for (int i = 1; i < 4; ++i) {
        while (a[i] < a[i - 1])
            a[i] += 6.2831855f;
        while (a[i] - a[i - 1] >= 6.2831855f)
            a[i] -= 6.2831855f;
    }
    // The hue as given, then a turn up.
    for (const float x : {h, h + 6.2831855f}) {
        // The core is tested before the slopes, and each slope leaves out its inner edge, so a
        // slope of zero width never divides by zero. With the default reds, hue 10 matches only as
        // 370, while hue 330 gets 0.5.
        if (x >= a[1] && x <= a[2])
            return 1;
        if (x >= a[0] && x < a[1])
            return (x - a[0]) / (a[1] - a[0]);
        if (x > a[2] && x <= a[3])
            return (x - a[3]) / (a[2] - a[3]);
    }
    return 0;
}

// Leaves an angle from 0 to a full turn, both ends included. Summed range shifts can exceed one
// turn, hence loops instead of a single correction.
float wrap(float a)
{
    while (a < 0)
        a += 6.2831855f;
    while (a > 6.2831855f)
        a -= 6.2831855f;
    return a;
}

double store(double v, double top)
{
    // Float samples are only clamped; integer ones are rounded half away from zero first, so 127.5
    // is stored as 128.
    if (top == 1)
        return std::clamp(v, 0.0, 1.0);
    return std::clamp(std::trunc(v < 0 ? v - 0.5 : v + 0.5), 0.0, top);
}

// One RGB pixel (in the type's units, top its range's top) through the range-shift kernel.
Rgb shifted(const Adjustment_HueSaturation::sParams& p, Rgb px, float top)
{
    // Range 0 is the master. Its lightness applies before anything else, its hue and saturation
    // only after those of the six ranges.
    const auto& m = p.ranges[0];
    float x[3] = {float(px.r), float(px.g), float(px.b)};
    int q[3];
    for (int c = 0; c < 3; ++c) {
        x[c] = std::clamp(lighten(x[c] / top, m.lightness) * top, 0.0f, top);
        // The hue, saturation and value come from 256 truncated levels whatever the sample type:
        // the 16-bit sample 32768 gives 127 and 65534 gives 254. Rounding here instead would
        // change the expected pixels.
        q[c] = top == 255 ? int(x[c]) : top == 65535 ? int(x[c] / 65535 * 255) : int(x[c] * 255);
    }
    float H, S, V;
    toHsv(q[0], q[1], q[2], H, S, V);
    const float h = H * 0.017453292f, s = S / 100, v = V / 100;
    // lambda and e gather the lightness and saturation shifts of all six ranges, so overlapping
    // bands add up and can pass 1 or -1.
    float w[7] = {}, lambda = 0, e = 0;
    for (int i = 1; i <= 6; ++i) {
        w[i] = edgeWeight(p.ranges[i], i == 1, h);
        lambda += w[i] * p.ranges[i].lightness;
        const float sg = p.ranges[i].saturation;
        // A positive shift raises the weight on the slopes: at sg = 1 the exponent is 0.05 and a
        // weight of 0.5 counts as about 0.97. The exponent stays above zero for shifts up to 1, so
        // a weight of 0 still adds nothing.
        e += sg * (sg > 0 ? std::pow(w[i], 1.05f - sg) : w[i]);
    }
    float s1 = s, v1 = v;
    if (lambda > 1) {
        // Value is kept while saturation goes, so the pixel turns into a grey at its largest
        // channel.
        s1 = 0;
    } else if (lambda <= -1) {
        // v - s * v is the smallest channel, so full darkening gives the grey of that level: 200,
        // 100, 50 ends at 50.
        s1 = 0, v1 = v - s * v;
    } else if (lambda >= 0) {
        s1 = s - lambda * s;
    } else {
        // Partial darkening blends saturation towards an S-curve of itself. With s = 0.5 and A =
        // 0.5, diff is 0.15625, B is 0.3125 to the power 1.6, about 0.156, and s1 about 0.33,
        // while value drops by a quarter. A is below 1 here, so the exponent's divisor stays above
        // 0.25.
        const float half = s / 2, A = std::fabs(lambda);
        const float diff = float(double(3 * half * half) - 2 * double(half) * half * half);
        const float B = std::pow(2 * diff, 1 / (1 - 0.75f * A));
        s1 = s - (s - B) * A, v1 = v - A * s * v;
    }
    float rgb1[3];
    fromHsv(h * 57.295776f, std::clamp(s1, 0.0f, 1.0f) * 100, std::clamp(v1, 0.0f, 1.0f) * 100, rgb1);
    for (float& c : rgb1)
        c = std::clamp(c * top / 255, 0.0f, top);
    // HSL is taken from the lightened colour, unrounded, so L2 already holds both lightness shifts
    // and passes to the output unchanged.
    float H2, S2, L2;
    toHsl(rgb1[0] * 255 / top, rgb1[1] * 255 / top, rgb1[2] * 255 / top, H2, S2, L2);
    float C = H2 * 0.017453292f, D = S2 / 100;
    for (int i = 1; i <= 6; ++i)
        C += w[i] * p.ranges[i].hue;
    C = wrap(C);
    // A positive sum becomes a gain that grows steeply: 0.5 doubles the saturation. At e = 1 the
    // float division gives 8388608, the value used for anything beyond, so the curve has no jump
    // there.
    const float E = e > 1 ? 8388608.0f : e < -1 ? -1 : e > 0 ? e / (1.0000001f - e) : e;
    // The second wrap is needed because the master shift can move the angle half a turn off the
    // circle again, and the rebuild folds only one turn.
    C = wrap(C + m.hue);
    D = D + E * D;
    // Both gains multiply D, so a grey, with D = 0, stays grey at any setting. The clamp comes
    // after the master step only.
    D = std::clamp(D + (m.saturation > 0 ? m.saturation / (1.0000001f - m.saturation) : m.saturation) * D, 0.0f, 1.0f);
    float out[3];
    fromHsl(C * 57.295776f, D * 100, L2, out);
    double r[3];
    for (int c = 0; c < 3; ++c)
        r[c] = store(std::clamp(out[c] * top / 255, 0.0f, top), top);
    return {r[0], r[1], r[2]};
}

// One RGB pixel through colorize.
Rgb colorized(const Adjustment_HueSaturation::sParams& p, Rgb px, float top)
{
    float H, S, L;
    // Only the lightness of the pixel survives; its hue and saturation are replaced. Unlike the
    // range shifts, this works on the full sample precision.
    toHsl(float(px.r) * 255 / top, float(px.g) * 255 / top, float(px.b) * 255 / top, H, S, L);
    const float l = std::clamp(lighten(L / 100, p.lightnessColorize), 0.0f, 1.0f);
    float out[3];
    // hueColorize counts hundreds of degrees, so 1.2 is 120 and 3.6 a full turn; saturation is a
    // fraction.
    fromHsl(p.hueColorize * 100, p.saturationColorize * 100, l * 100, out);
    double r[3];
    for (int c = 0; c < 3; ++c)
        r[c] = store(out[c] / 255 * top, top);
    return {r[0], r[1], r[2]};
}

// A shift on a single range, 0 for the master and 1 to 6 for the colour bands; hue is in radians,
// the other two run from -1 to 1.
struct Setting
{
    const char* name;
    int range;
    float hue, saturation, lightness;
};

const Setting kSettings[] = {
    {"defaults", 0, 0, 0, 0},
    {"master hue -pi", 0, -kPiF, 0, 0},
    {"master hue +pi", 0, kPiF, 0, 0},
    {"master saturation -1", 0, 0, -1, 0},
    {"master saturation +1", 0, 0, 1, 0},
    {"master lightness -1", 0, 0, 0, -1},
    {"master lightness +1", 0, 0, 0, 1},
    {"master mixed", 0, 0.7f, 0.4f, -0.3f},
    {"reds all up", 1, kPiF, 1, 1},
    {"reds all down", 1, -kPiF, -1, -1},
    {"reds darker", 1, 0.5f, 0.6f, -0.5f},
    {"yellows", 2, 1.0f, -0.5f, 0.4f},
    {"greens lighter", 3, -1.0f, 0.8f, -1},
    {"cyans", 4, 2.0f, 1, 0.5f},
    {"blues", 5, -2.0f, -1, -0.7f},
    {"magentas", 6, 0.3f, 0.5f, 1},
};

// Every combination of the listed levels, 125 pixels for 8-bit and 216 for the other types,
// followed by 72 hues 5 degrees apart.
std::vector<Rgb> edgePixels(double top)
{
    std::vector<double> v = {0, 1, 128, 254, 255};
    if (top == 1)
        v = {0, 1.0 / 255, 0.25, 0.5, 254.0 / 255, 1};
    else if (top == 65535)
        v = {0, 1, 255, 32768, 65534, 65535};
    std::vector<Rgb> px;
    for (double r : v)
        for (double g : v)
            for (double b : v)
                px.push_back({r, g, b});
    // Colours on and between the range edges.
    for (int deg = 0; deg < 360; deg += 5) {
        QColor c = QColor::fromHsvF(deg / 360.0, 0.8, 0.9);
        // Integer types get whole sample values; float samples are rounded to six decimals.
        px.push_back({std::round(c.redF() * top * (top == 1 ? 1e6 : 1)) / (top == 1 ? 1e6 : 1),
                      std::round(c.greenF() * top * (top == 1 ? 1e6 : 1)) / (top == 1 ? 1e6 : 1),
                      std::round(c.blueF() * top * (top == 1 ? 1e6 : 1)) / (top == 1 ? 1e6 : 1)});
    }
    return px;
}

struct Type
{
    int id;
    float top;
};
// The tops are exactly representable as floats, so the equality tests that choose the type's
// branch are reliable.
const Type kTypes[] = {{DataStorage::ChannelU8, 255}, {DataStorage::ChannelU16, 65535}, {DataStorage::ChannelF32, 1}};

// Compares the worst channel of each pixel and stops after five failures, to keep the log
// readable. Both got and want need an entry for each pixel of px.
void expectSame(const std::vector<Rgb>& px, const std::vector<Rgb>& got, const std::vector<Rgb>& want, double tol)
{
    int bad = 0;
    for (size_t i = 0; i < px.size() && bad < 5; ++i) {
        const double d = std::max({std::fabs(got[i].r - want[i].r), std::fabs(got[i].g - want[i].g),
                                   std::fabs(got[i].b - want[i].b)});
        if (d > tol) {
            ++bad;
            ADD_FAILURE() << "in " << px[i].r << "," << px[i].g << "," << px[i].b << " got " << got[i].r << ","
                          << got[i].g << "," << got[i].b << " want " << want[i].r << "," << want[i].g << ","
                          << want[i].b;
        }
    }
}

} // namespace

TEST(HueSaturationFormulas, RangeShiftsFollowTheFormulas)
{
    for (const Type& t : kTypes) {
        const std::vector<Rgb> px = edgePixels(t.top);
        for (const Setting& s : kSettings) {
            SCOPED_TRACE(std::string(s.name) + " top " + std::to_string(t.top));
            Adjustment_HueSaturation hs;
            hs.params.ranges[s.range].hue = s.hue;
            hs.params.ranges[s.range].saturation = s.saturation;
            hs.params.ranges[s.range].lightness = s.lightness;
            std::vector<Rgb> want;
            for (const Rgb& p : px)
                want.push_back(shifted(hs.params, p, t.top));
            // Integer samples must match exactly; float samples may differ by 1e-5.
            expectSame(px, applied(hs, px, t.id), want, t.top == 1 ? 1e-5 : 0);
        }
    }
}

TEST(HueSaturationFormulas, ColorizeFollowsTheFormulas)
{
    const float cases[][3] = {{0, 0, 0}, {3.6f, 1, 0}, {1.2f, 0.5f, -1}, {2.4f, 0.75f, 1}, {0.3f, 1, 0.5f}, {3.0f, 0.25f, -0.4f}};
    for (const Type& t : kTypes) {
        const std::vector<Rgb> px = edgePixels(t.top);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]));
            Adjustment_HueSaturation hs;
            hs.params.colorize = true;
            hs.params.hueColorize = c[0];
            hs.params.saturationColorize = c[1];
            hs.params.lightnessColorize = c[2];
            std::vector<Rgb> want;
            for (const Rgb& p : px)
                want.push_back(colorized(hs.params, p, t.top));
            expectSame(px, applied(hs, px, t.id), want, t.top == 1 ? 1e-5 : 0);
        }
    }
}

// Four layers of a host's file: shifts in degrees and per cent, edges as standard hues in degrees,
// several bands crossing 0 degrees and overlapping.
struct HostLayer
{
    // Hue in degrees, then saturation and lightness in per cent. Each row of ranges holds four
    // edges followed by the same three shifts, reds first.
    int master[3];
    int ranges[6][7];
};
// Edges are written within one turn: the first band, 262, 322, 40, 133, is unwound by the weight
// function to 262, 322, 400, 493.
const HostLayer kHostLayers[] = {
    {{66, 0, 28},
     {{262, 322, 40, 133, 180, 0, -59}, {15, 45, 75, 105, 16, 0, 100}, {75, 105, 135, 165, 0, 0, 0},
      {135, 165, 195, 225, 0, 0, 0}, {195, 225, 255, 285, 0, 0, 0}, {255, 285, 315, 67, 26, 0, 46}}},
    {{-27, 0, 10},
     {{315, 345, 15, 90, 19, 14, 26}, {330, 359, 29, 59, -38, 93, 27}, {330, 359, 29, 57, 0, 0, 0},
      {135, 165, 195, 225, -17, 20, -91}, {222, 260, 353, 23, 38, -78, 43}, {275, 311, 50, 137, 36, 0, -26}}},
    {{0, -97, 0},
     {{207, 239, 351, 37, 32, 93, 0}, {15, 45, 75, 105, 0, 0, 0}, {267, 315, 343, 27, -38, -83, 0},
      {279, 46, 107, 147, 0, -61, 0}, {195, 225, 319, 8, 0, 0, 0}, {82, 133, 151, 171, 0, 100, 0}}},
    {{122, 100, -37},
     {{111, 191, 279, 8, 0, 0, 0}, {15, 45, 75, 105, 0, 0, 0}, {75, 105, 135, 165, 0, 0, 0},
      {135, 165, 195, 225, 0, 0, 0}, {246, 277, 324, 336, 0, 0, 0}, {214, 245, 275, 305, 0, 0, 0}}},
};

TEST(HueSaturationFormulas, EditedOverlappingBandsFollowTheFormulas)
{
    const double rad = 3.14159265358979323846 / 180;
    for (const Type& t : kTypes) {
        const std::vector<Rgb> px = edgePixels(t.top);
        for (size_t n = 0; n < std::size(kHostLayers); ++n) {
            SCOPED_TRACE("layer " + std::to_string(n) + " top " + std::to_string(t.top));
            const HostLayer& l = kHostLayers[n];
            Adjustment_HueSaturation hs;
            hs.params.ranges[0].hue = float(l.master[0] * rad);
            hs.params.ranges[0].saturation = l.master[1] / 100.0f;
            hs.params.ranges[0].lightness = l.master[2] / 100.0f;
            for (int r = 1; r <= 6; ++r) {
                // The table has no master row, so row 0 belongs to range 1.
                const int* v = l.ranges[r - 1];
                auto& range = hs.params.ranges[r];
                float* edges = &range.pH0;
                // Edges are stored less half a turn, so 40 degrees goes in as -140. Bands across 0
                // are passed on without unwinding, as a falling step between two edges.
                for (int j = 0; j < 4; ++j)
                    edges[j] = float((v[j] - 180) * rad);
                range.hue = float(v[4] * rad), range.saturation = v[5] / 100.0f, range.lightness = v[6] / 100.0f;
            }
            std::vector<Rgb> want;
            for (const Rgb& p : px)
                want.push_back(shifted(hs.params, p, t.top));
            expectSame(px, applied(hs, px, t.id), want, t.top == 1 ? 1e-5 : 0);
        }
    }
}
