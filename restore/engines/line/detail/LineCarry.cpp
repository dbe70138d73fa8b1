#include "restore/engines/line/detail/LineCarry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace Orvex {
namespace DataStorage {

namespace {

// On six fur photos (two scratch sets) these lift the rebuilt pixels' gradient energy from
// 0.76/0.74 of the photo's to 0.825/0.803 at -0.35 dB, every photo above Telea; on the 12
// mate-backgrounds photos 0.83/0.86 -> 0.88/0.92 at -0.8/-0.7 dB, all above Telea still. The
// sharp weighing of the directions gives most of the gain over an even one: averaging the
// estimates of several directions blurs the strand the best one carries. Across wide marks (a
// 15 or 20 px brush, its rim left marked) the reach past that rim, the cost of a longer way
// across and the larger share keep a narrow streak crossing the line; on the 12 photos' scratch
// sets (three hole sets) they move the PSNR from 38.00 to 38.08 dB on average, no photo by more
// than -0.06 dB. Weighing the slopes across a direction on its two sides keeps a narrow dark
// valley's floor across a 21 px mark (worst pixel 20 -> 8 levels off a formula valley) and
// leaves the scratch sets as they were (their gaps are thin). Taking the estimate's luminance
// from the nearest known pixels moves the scratch sets' PSNR from 38.08 to 38.14 dB on average
// (median 38.15 -> 38.20, 25 photos up, 6 down by at most 0.04 dB) and leaves 26 pixels of a
// photo's dark valley under a 21 px mark more than 15 levels off, not 29.
// The parabola along a direction across a gap of 19 pixels or more brings a highlight and a valley
// on a ground fading away from a 21 px mark from 21 (99 on a steeper fade) levels off to 9; of a
// photo's dark valley under a 21 / 25 px mark 26 / 91 pixels stay more than 15 levels off, 26 / 71,
// under a 17 px one 10 as before, and the scratch sets keep their PSNR (one photo +0.04 dB). Reaching
// three known pixels a side or asking thrice the residual, it took the texture of that photo for
// a bend under the 17 px mark (10 -> 18 to 27 pixels).
// Leaving out the part of the lift that the copy already holds across a thin gap takes the
// doubled edges off the scratch sets (a dark streak beside a light edge the scratch runs along, a
// dark rim round a highlight) and moves their PSNR from 38.22 to 38.59 dB (median; mean 38.46 ->
// 38.78, no fill down); their median gradient ratio goes 0.94 -> 0.92. Counting a faint lift as
// held as fully as a strong one (no floor) took it to 0.87: the grain the carry deepens is the
// photos' texture. Across a wide gap the copies hold a strand only as the level spread it, and
// leaving that part out put 52 pixels of a streak across a 15 px mark 15 levels off, not 14.
// Keeping the estimate out where the structure around a pixel runs off the best direction (an
// edge shallower than any direction that reaches both sides, a stalk crossed at a slant) takes
// the scratch sets' PSNR from 38.59 to 38.77 dB (median; mean 38.86 -> 39.07, no fill down by
// 0.02 dB, Dune, Garden and TwoWings up by 0.4 to 0.7 dB); their median gradient ratio goes
// 0.916 -> 0.905. The coherence taken to the first (second) power left the grain of the photos'
// texture out too: 0.893 (0.899).
// Charging a direction across the structure beside a wide gap (both sides' isophote) keeps a thin
// valley at a slant between two directions under a 15 px mark dark (Garden's walk: 63 and 23
// levels off -> 15 and 5); the scratch sets' gaps are thin and keep their PSNR.
constexpr int kDirections = 16;     // over half a turn
constexpr int kReach = 12;          // pixels along a direction to the first known one
constexpr int kRimReach = 8;        // a still marked rim right before it, on top (as the level takes in)
constexpr int kBeyond = 3;          // known pixels past each end that show the structure running on
constexpr int kCurveBeyond = 6;     // the same for a bend along it
constexpr float kCostFloor = 4.f;   // levels squared: a cost this low is as good as none
constexpr float kShare = 0.5f;      // most of the smooth part a direction's estimate replaces
constexpr float kWideShare = 0.9f;  // the same across a gap of kWideSpan pixels or more
constexpr int kThinSpan = 10;       // pixels across: up to this gap kShare holds
constexpr int kWideSpan = 20;
constexpr float kSharpness = 0.1f;  // a direction dearer than the best by this share of (best + floor) weighs 1/e
constexpr float kTrusted = 0.5f;    // a copy trusted this far stands as it is
constexpr float kSmoothSigma = 4.f; // pixels: what is finer stays the copy's
constexpr float kSpanCost = 4.f;    // levels squared a direction pays a pixel of gap past the shortest
constexpr float kCurveGain = 10.f;  // residual a parabola's bend must remove, in degrees of freedom' worth
constexpr int kCurveSpan = 19;      // pixels across: from this gap on a direction's tone may bend
constexpr float kNone = 1e9f;       // cost of a direction that does not reach known pixels both ways
constexpr int kHeldReach = 3;       // pixels: how far around a pixel its copy is compared with the estimate
constexpr float kHeldSigma = 2.f;
constexpr double kHeldFloor = 24.0; // levels: a lift far fainter than this counts as held only in small part
constexpr int kCrossingReach = 5;      // pixels around a pixel whose structure the best direction must follow
constexpr double kAlignedShare = 0.03; // sine squared of a turn of 10 degrees: still along the direction
constexpr double kCrossingShare = 0.08; // of 16.4 degrees: across it
constexpr double kCrossingPower = 4.0;  // grain's tensor is of low coherence, an edge's near 1
constexpr int kSidesReach = 3;          // pixels around the ends of the shortest way across
constexpr double kSidesGain = 4.0;      // main gradient energies a direction across the sides' structure pays

// How wide a gap of span pixels across is: 0 up to kThinSpan, 1 from kWideSpan.
float wideness(int span) { return std::clamp(float(span - kThinSpan) / float(kWideSpan - kThinSpan), 0.f, 1.f); }

// Still marked pixels on a way far longer than the shortest across: the way runs along the mark,
// past the rebuilt pixels into the part of it no line has crossed yet, and meets ground there
// that lies along the mark, not beside it. A line call rebuilds what it crossed from the ground
// on its own sides; the tone that the mark runs into further on says nothing of it (a light
// ground beyond the end of a scratch laid over the dark edge the scratch covers). A rim right
// before the ground, on a way about as short as the shortest, is a wide mark's rim.
constexpr int kAlongTheMarks = 2; // times the shortest way across
bool alongTheMarks(int rim, int span, int shortest) { return rim > 0 && span > kAlongTheMarks * shortest; }

// The most of the smooth part an estimate replaces when the shortest way across the gap is span
// pixels. The level fills a thin gap from ground close by and holds a strand that crosses it
// nearly as it is; across a wide one (a broad mark, its rim left marked) the fill spreads the
// strand over its width, and the estimate read along the strand is the better guess.
float widestShare(int span) { return kShare + (kWideShare - kShare) * wideness(span); }

inline float luma(const std::uint8_t* v) { return 0.299f * v[0] + 0.587f * v[1] + 0.114f * v[2]; }

struct Buffer
{
    int width, height;
    const std::uint8_t* image;
    const std::uint8_t* role;

    bool inside(int u, int v) const { return u >= 0 && v >= 0 && u < width && v < height; }
    // The known pixel nearest (x, y), or nullptr.
    const std::uint8_t* known(float x, float y) const
    {
        const int u = int(std::lround(x)), v = int(std::lround(y));
        if (!inside(u, v))
            return nullptr;
        const std::size_t p = std::size_t(v) * width + u;
        return role[p] == 0 ? image + p * 3 : nullptr;
    }
    // The luminance at (x, y), bilinear over the four known pixels around it; false when one of
    // them is not known.
    bool lumaAt(float x, float y, float& out) const
    {
        const int u = int(std::floor(x)), v = int(std::floor(y));
        if (!inside(u, v) || !inside(u + 1, v + 1))
            return false;
        const float fx = x - float(u), fy = y - float(v);
        float sum = 0.f;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                const std::size_t p = std::size_t(v + j) * width + std::size_t(u + i);
                if (role[p] != 0)
                    return false;
                sum += (i ? fx : 1.f - fx) * (j ? fy : 1.f - fy) * luma(image + p * 3);
            }
        out = sum;
        return true;
    }
};

// The known pixels met along a direction, both ways, from the first known one on each side to
// kBeyond (kCurveBeyond) further ones: their signed distances t and values (luminance fourth).
struct Samples
{
    std::array<float, 2 * (kCurveBeyond + 1)> t;
    std::array<std::array<float, 4>, 2 * (kCurveBeyond + 1)> v;
    // Half the luminance step across the direction at each sample with both neighbours known,
    // and which side it lies on.
    std::array<float, 2 * (kCurveBeyond + 1)> across;
    std::array<bool, 2 * (kCurveBeyond + 1)> acrossAhead;
    int count = 0, acrossCount = 0;
    int span = 0; // pixels between the first known ones of the two sides
    int rim = 0;  // still marked pixels passed right before the first known ones
    int ahead = 0, behind = 0; // pixels to the first known one each way
};

// Adds the known pixels along (ux, uy) times sign; false when more than kReach pixels come
// before the first known one, not counting a rim of at most kRimReach still marked pixels right
// before it. The rim of a wide mark that stays marked lies between the rebuilt pixels and the
// ground; counted against kReach it would cut the rebuilt band's far half off from the ground
// beyond the rim. Still marked pixels amid the rebuilt ones count as these do.
bool addSide(const Buffer& b, int x, int y, float ux, float uy, float sign, Samples& s, int beyond = kBeyond)
{
    int first = 0, inner = 0, rim = 0;
    for (int t = 1; !first; ++t) {
        const float px = float(x) + sign * float(t) * ux, py = float(y) + sign * float(t) * uy;
        const int u = int(std::lround(px)), v = int(std::lround(py));
        if (!b.inside(u, v))
            return false;
        const std::uint8_t r = b.role[std::size_t(v) * b.width + u];
        if (r == 0) {
            first = t;
        } else if (r == 1) {
            inner += rim + 1;
            rim = 0;
        } else {
            ++rim;
        }
        if (!first && (inner >= kReach || (inner + rim >= kReach && rim > kRimReach)))
            return false;
    }
    s.span += first;
    s.rim += rim;
    (sign > 0 ? s.ahead : s.behind) = first;
    for (int t = first; t <= first + beyond; ++t) {
        const std::uint8_t* q = b.known(float(x) + sign * float(t) * ux, float(y) + sign * float(t) * uy);
        if (!q)
            continue;
        const int i = s.count++;
        s.t[std::size_t(i)] = sign * float(t);
        for (int c = 0; c < 3; ++c)
            s.v[std::size_t(i)][std::size_t(c)] = float(q[c]);
        s.v[std::size_t(i)][3] = luma(q);
        const float cx = float(x) + sign * float(t) * ux, cy = float(y) + sign * float(t) * uy;
        float left, right;
        if (b.lumaAt(cx - uy, cy + ux, left) && b.lumaAt(cx + uy, cy - ux, right)) {
            const int a = s.acrossCount++;
            s.across[std::size_t(a)] = 0.5f * (left - right);
            s.acrossAhead[std::size_t(a)] = sign > 0;
        }
    }
    return true;
}

// A direction that cuts a narrow valley (or streak) at a slant meets one wall on each side, the
// image falling across the direction on one side and rising on the other: the values along it may
// fit a line as closely as those along the floor, yet it leaps the floor. A strand that runs on
// along the direction slopes the same way across it on both sides. The product of the two sides'
// mean slopes across the direction (half the luminance step over two pixels) where they part in
// sign, else 0; 0 unless both sides have a slope.
double acrossMismatch(const Samples& s)
{
    double sum[2] = {0, 0};
    int count[2] = {0, 0};
    for (int i = 0; i < s.acrossCount; ++i) {
        const int side = s.acrossAhead[std::size_t(i)] ? 1 : 0;
        sum[side] += s.across[std::size_t(i)];
        ++count[side];
    }
    if (!count[0] || !count[1])
        return 0.0;
    return std::max(0.0, -(sum[0] / count[0]) * (sum[1] / count[1]));
}

// The least-squares polynomial (a straight line, or a parabola) through the samples, each channel
// and the luminance, in the distance from the samples' mean one.
struct Fit
{
    double mt = 0;
    double a[4][3] = {}; // per channel: value, slope, half the bend at mt
    double at(int c, double t) const
    {
        const double d = t - mt;
        return a[c][0] + d * (a[c][1] + d * a[c][2]);
    }
};

// Solves the (degree + 1)-square normal equations m a = r for every channel by elimination;
// false when they are singular (all samples on one distance, or too few for a parabola).
bool solveNormal(int size, double m[3][3], double r[4][3], double a[4][3])
{
    for (int col = 0; col < size; ++col) {
        if (std::fabs(m[col][col]) < 1e-9)
            return false;
        for (int row = col + 1; row < size; ++row) {
            const double f = m[row][col] / m[col][col];
            for (int k = col; k < size; ++k)
                m[row][k] -= f * m[col][k];
            for (int c = 0; c < 4; ++c)
                r[c][row] -= f * r[c][col];
        }
    }
    for (int c = 0; c < 4; ++c)
        for (int row = size - 1; row >= 0; --row) {
            double v = r[c][row];
            for (int k = row + 1; k < size; ++k)
                v -= m[row][k] * a[c][k];
            a[c][row] = v / m[row][row];
        }
    return true;
}

bool fitPolynomial(const Samples& s, int degree, Fit& f)
{
    for (int i = 0; i < s.count; ++i)
        f.mt += s.t[std::size_t(i)];
    f.mt /= s.count;
    const int size = degree + 1;
    double m[3][3] = {}, r[4][3] = {};
    for (int i = 0; i < s.count; ++i) {
        const double d = s.t[std::size_t(i)] - f.mt;
        const double pw[3] = {1.0, d, d * d};
        for (int j = 0; j < size; ++j) {
            for (int k = 0; k < size; ++k)
                m[j][k] += pw[j] * pw[k];
            for (int c = 0; c < 4; ++c)
                r[c][j] += pw[j] * s.v[std::size_t(i)][std::size_t(c)];
        }
    }
    return solveNormal(size, m, r, f.a);
}

// What the luminance of the nearest sample on either side lies off the line, interpolated
// between the two to the pixel. The line through both sides' samples holds a ramp, yet a valley
// that deepens (or a highlight that brightens) towards the gap it lifts towards the farther
// samples' tone; the nearest known pixels say more of the level at the pixel. The colour stays
// the line's: one pixel a side would bring its colour grain along.
double nearOffset(const Samples& s, const Fit& f)
{
    int behind = -1, ahead = -1;
    for (int i = 0; i < s.count; ++i) {
        const float t = s.t[std::size_t(i)];
        if (t < 0 && (behind < 0 || t > s.t[std::size_t(behind)]))
            behind = i;
        if (t > 0 && (ahead < 0 || t < s.t[std::size_t(ahead)]))
            ahead = i;
    }
    if (behind < 0 || ahead < 0)
        return 0.0;
    const double tb = s.t[std::size_t(behind)], ta = s.t[std::size_t(ahead)];
    const double rb = s.v[std::size_t(behind)][3] - f.at(3, tb), ra = s.v[std::size_t(ahead)][3] - f.at(3, ta);
    return (ta * rb - tb * ra) / (ta - tb);
}

// The estimate of a direction at the pixel (t = 0) into value: the polynomial of the degree
// through the samples, its luminance moved to the nearest ones'. Returns the luminance's mean
// squared residual about it (per degree of freedom) as the direction's cost; kNone with fewer than
// degree + 3 samples.
float fitThrough(const Samples& s, int degree, std::array<float, 3>& value)
{
    Fit f;
    if (s.count < degree + 3 || !fitPolynomial(s, degree, f))
        return kNone;
    const double near = nearOffset(s, f);
    for (int c = 0; c < 3; ++c)
        value[std::size_t(c)] = float(f.at(c, 0.0) + near);
    double rss = 0;
    for (int i = 0; i < s.count; ++i) {
        const double r = s.v[std::size_t(i)][3] - f.at(3, s.t[std::size_t(i)]);
        rss += r * r;
    }
    return float(std::min(double(kNone), rss / (s.count - degree - 1)));
}

// A strand whose tone bends along it (a highlight that fades away from the gap on both sides)
// fits a line badly along its own direction, worse than a slant that lands on flat ground at both
// ends and leaps it, and the line leaves the gap's middle at the ends' tone. Across a wide gap a
// direction takes the parabola through the samples up to kCurveBeyond past each end where its
// bend removes several times the residual a degree of freedom leaves (noise counted at least
// kCostFloor): its cost and its value at the pixel. Short reaches and a weaker bend took the noise
// of a photo's texture for one.
void takeCurve(const Buffer& b, int x, int y, float ux, float uy, float& cost, std::array<float, 3>& value)
{
    Samples far;
    if (!addSide(b, x, y, ux, uy, 1.f, far, kCurveBeyond) || !addSide(b, x, y, ux, uy, -1.f, far, kCurveBeyond))
        return;
    std::array<float, 3> straight, curved;
    const float straightCost = fitThrough(far, 1, straight);
    const float curvedCost = fitThrough(far, 2, curved);
    if (!(curvedCost < kNone))
        return;
    const float gain = straightCost * float(far.count - 2) - curvedCost * float(far.count - 3);
    if (gain > kCurveGain * (curvedCost + kCostFloor)) {
        cost = curvedCost;
        value = curved;
    }
}

// The luminance gradients' structure tensor over the known pixels within reach of (x, y).
struct Tensor
{
    double jxx = 0, jxy = 0, jyy = 0;
    int count = 0;

    void add(const Buffer& b, int x, int y, int reach)
    {
        for (int v = y - reach; v <= y + reach; ++v)
            for (int u = x - reach; u <= x + reach; ++u) {
                const float cx = float(u), cy = float(v);
                float left, right, up, down;
                if (!b.lumaAt(cx - 1.f, cy, left) || !b.lumaAt(cx + 1.f, cy, right) || !b.lumaAt(cx, cy - 1.f, up) ||
                    !b.lumaAt(cx, cy + 1.f, down))
                    continue;
                const double gx = 0.5 * (right - left), gy = 0.5 * (down - up);
                jxx += gx * gx;
                jxy += gx * gy;
                jyy += gy * gy;
                ++count;
            }
    }
    double spread() const { return std::sqrt(0.25 * (jxx - jyy) * (jxx - jyy) + jxy * jxy); }
    // To the power kCrossingPower: grain's is low, an edge's near 1.
    double coherence() const
    {
        const double trace = jxx + jyy, s = spread();
        if (!(s > 0))
            return 0.0;
        return std::pow(std::clamp(2.0 * s / (trace + count), 0.0, 1.0), kCrossingPower);
    }
    // How far the main isophote turns off (ux, uy), 0 to 1: the main gradient's share along it, a
    // sine squared (none up to kAlignedShare, fully from kCrossingShare); 0 without a gradient.
    double turn(float ux, float uy) const
    {
        const double s = spread();
        if (!(s > 0))
            return 0.0;
        const double along = jxx * ux * ux + 2.0 * jxy * ux * uy + jyy * uy * uy;
        const double mainAlong = (along - (0.5 * (jxx + jyy) - s)) / (2.0 * s);
        return std::clamp((mainAlong - kAlignedShare) / (kCrossingShare - kAlignedShare), 0.0, 1.0);
    }
    // The mean squared main gradient, levels squared a pixel.
    double mainEnergy() const { return count ? (0.5 * (jxx + jyy) + spread()) / count : 0.0; }
};

// How far the structure around a pixel runs off a direction, 0 to 1: the coherence of the
// structure tensor over the known pixels within kCrossingReach times the main isophote's turn off
// the direction. An edge running shallower than any direction that reaches the ground on both
// sides is read by steep ones only: each meets one ground at each end and lays a ramp, or the
// edge where it does not lie.
float crossingStructure(const Buffer& b, int x, int y, float ux, float uy)
{
    Tensor t;
    t.add(b, x, y, kCrossingReach);
    return float(t.coherence() * t.turn(ux, uy));
}

// The structure beside the gap on both sides: the tensor over the known pixels within kSidesReach
// of the two ends of the shortest way across. A thin strand at a slant between two directions
// fits neither of them well, and one that crosses it may land on the same ground at both ends and
// fit better: it leaps the strand. The ground beside the gap shows which way the strand runs.
Tensor sidesStructure(const Buffer& b, int x, int y, float ux, float uy, int ahead, int behind)
{
    Tensor t;
    t.add(b, int(std::lround(float(x) + float(ahead) * ux)), int(std::lround(float(y) + float(ahead) * uy)),
          kSidesReach);
    t.add(b, int(std::lround(float(x) - float(behind) * ux)), int(std::lround(float(y) - float(behind) * uy)),
          kSidesReach);
    return t;
}

// The direction straight across the gap: the middle one of the run of directions that reach
// known pixels both ways over the shortest span (several do across a straight band).
std::size_t straightAcross(const std::array<float, kDirections>& cost, const std::array<int, kDirections>& span,
                           int shortest)
{
    const auto tied = [&](int k) {
        const std::size_t i = std::size_t((k % kDirections + kDirections) % kDirections);
        return cost[i] < kNone && span[i] == shortest;
    };
    std::size_t best = 0;
    int bestRun = -1;
    for (int k = 0; k < kDirections; ++k) {
        if (!tied(k))
            continue;
        int below = 0, above = 0;
        while (below < kDirections && tied(k - below - 1))
            ++below;
        while (above < kDirections && tied(k + above + 1))
            ++above;
        if (std::min(below, above) > bestRun) {
            bestRun = std::min(below, above);
            best = std::size_t(k);
        }
    }
    return best;
}

// The Gaussian mean of the image over the rebuilt pixels around each rebuilt one (3 floats a
// pixel, 0 elsewhere), in two separable passes.
std::vector<float> smoothOverRebuilt(int width, int height, const std::uint8_t* image, const std::uint8_t* role)
{
    const int r = int(std::ceil(4.f * kSmoothSigma));
    std::vector<float> kernel(std::size_t(2 * r + 1));
    for (int k = -r; k <= r; ++k)
        kernel[std::size_t(k + r)] = std::exp(-0.5f * float(k * k) / (kSmoothSigma * kSmoothSigma));
    const std::size_t n = std::size_t(width) * height;
    // Four planes a pixel: the three channels of the rebuilt pixels, and their count.
    std::vector<float> in(n * 4, 0.f), rows(n * 4, 0.f);
    for (std::size_t p = 0; p < n; ++p)
        if (role[p] == 1) {
            for (int c = 0; c < 3; ++c)
                in[p * 4 + c] = float(image[p * 3 + c]);
            in[p * 4 + 3] = 1.f;
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* acc = &rows[(std::size_t(y) * width + x) * 4];
            for (int k = std::max(-r, -x); k <= std::min(r, width - 1 - x); ++k) {
                const float w = kernel[std::size_t(k + r)];
                const float* v = &in[(std::size_t(y) * width + x + k) * 4];
                for (int c = 0; c < 4; ++c)
                    acc[c] += w * v[c];
            }
        }
    std::vector<float> smooth(n * 3, 0.f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t p = std::size_t(y) * width + x;
            if (role[p] != 1)
                continue;
            float acc[4] = {0.f, 0.f, 0.f, 0.f};
            for (int k = std::max(-r, -y); k <= std::min(r, height - 1 - y); ++k) {
                const float w = kernel[std::size_t(k + r)];
                const float* v = &rows[(std::size_t(y + k) * width + x) * 4];
                for (int c = 0; c < 4; ++c)
                    acc[c] += w * v[c];
            }
            for (int c = 0; c < 3; ++c)
                smooth[p * 3 + c] = acc[c] / acc[3];
        }
    return smooth;
}

// How much of the structure each changed pixel's estimate brings (lift: the estimate less the
// smooth part) its copy already holds: the copy's own part above the smooth one regressed on the
// lift over the changed pixels around it, from 0 (a smooth copy, or grain that goes its own way)
// to 1 (a copy that lays the same edge where it lies). Pixel by pixel the grain would agree by
// chance half the time; over a neighbourhood only a structure does.
std::vector<float> heldByTheCopy(int width, int height, const std::uint8_t* image, const std::vector<float>& smooth,
                                 const std::vector<float>& lift, const std::vector<std::uint8_t>& changed)
{
    float g[kHeldReach + 1];
    for (int k = 0; k <= kHeldReach; ++k)
        g[k] = std::exp(-0.5f * float(k * k) / (kHeldSigma * kHeldSigma));
    std::vector<float> held(changed.size(), 0.f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t p = std::size_t(y) * width + x;
            if (!changed[p])
                continue;
            double along = 0, power = 0, weight = 0;
            for (int v = std::max(0, y - kHeldReach); v <= std::min(height - 1, y + kHeldReach); ++v)
                for (int u = std::max(0, x - kHeldReach); u <= std::min(width - 1, x + kHeldReach); ++u) {
                    const std::size_t q = std::size_t(v) * width + u;
                    if (!changed[q])
                        continue;
                    const double w = double(g[std::abs(u - x)] * g[std::abs(v - y)]);
                    weight += w;
                    for (int c = 0; c < 3; ++c) {
                        const double l = lift[q * 3 + c];
                        along += w * (double(image[q * 3 + c]) - smooth[q * 3 + c]) * l;
                        power += w * l * l;
                    }
                }
            const double floor = 3.0 * weight * kHeldFloor * kHeldFloor;
            held[p] = power > 0 ? float(std::clamp(along / (power + floor), 0.0, 1.0)) : 0.f;
        }
    return held;
}

} // namespace

void lineCarryStructure(int width, int height, std::uint8_t* image, const std::uint8_t* role, const float* trust)
{
    if (width <= 0 || height <= 0)
        return;
    const std::size_t n = std::size_t(width) * height;
    if (std::none_of(role, role + n, [](std::uint8_t r) { return r == 1; }))
        return;
    const std::vector<float> smooth = smoothOverRebuilt(width, height, image, role);
    const Buffer buffer{width, height, image, role};
    std::array<float, kDirections> ux, uy;
    for (int k = 0; k < kDirections; ++k) {
        const double angle = 3.141592653589793 * k / kDirections;
        ux[std::size_t(k)] = float(std::cos(angle));
        uy[std::size_t(k)] = float(std::sin(angle));
    }
    // Every estimate reads known pixels only; the rebuilt ones are written at the end.
    // Per changed pixel: the estimate less the smooth part, the share of it taken, and how thin
    // the gap is (across a wide one the level spreads what the copies held: the estimate stands).
    std::vector<float> lift(n * 3, 0.f), shares(n, 0.f), thin(n, 0.f);
    std::vector<std::uint8_t> changed(n, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t p = std::size_t(y) * width + x;
            if (role[p] != 1)
                continue;
            // A copy that follows the image around it holds the structure already: given the
            // estimate on top, it would have it twice.
            const float open = trust ? std::clamp(1.f - trust[p] / kTrusted, 0.f, 1.f) : 1.f;
            if (!(open > 0.f))
                continue;
            std::array<float, kDirections> cost;
            std::array<int, kDirections> span, rims;
            std::array<float, kDirections> mismatch{};
            std::array<std::array<float, 3>, kDirections> value{};
            int shortest = std::numeric_limits<int>::max();
            std::array<int, kDirections> ahead{}, behind{}; // to the first known pixel each way
            for (std::size_t k = 0; k < std::size_t(kDirections); ++k) {
                Samples samples;
                cost[k] = addSide(buffer, x, y, ux[k], uy[k], 1.f, samples) &&
                                  addSide(buffer, x, y, ux[k], uy[k], -1.f, samples)
                              ? fitThrough(samples, 1, value[k])
                              : kNone;
                span[k] = samples.span;
                rims[k] = samples.rim;
                mismatch[k] = float(acrossMismatch(samples));
                ahead[k] = samples.ahead;
                behind[k] = samples.behind;
                if (cost[k] < kNone)
                    shortest = std::min(shortest, span[k]);
            }
            for (std::size_t k = 0; k < std::size_t(kDirections); ++k)
                if (shortest >= kCurveSpan && cost[k] < kNone)
                    takeCurve(buffer, x, y, ux[k], uy[k], cost[k], value[k]);
            // Over a flat ground every direction fits as well, also one that leaps a strand
            // between its ends: a longer way across the gap is less sure to hold what lies on it.
            // Across a wide gap a slant of one step between directions moves the ends a few
            // pixels, off a narrow valley's floor onto its walls; across a thin one by less than
            // a pixel, where the slopes' signs tell nothing.
            const float leap = wideness(shortest);
            const std::size_t straight = straightAcross(cost, span, shortest);
            const Tensor sides = leap > 0.f ? sidesStructure(buffer, x, y, ux[straight], uy[straight],
                                                             ahead[straight], behind[straight])
                                            : Tensor{};
            const double sidesWeight = kSidesGain * leap * sides.coherence() * sides.mainEnergy();
            float best = kNone;
            for (std::size_t k = 0; k < std::size_t(kDirections); ++k) {
                if (cost[k] < kNone && alongTheMarks(rims[k], span[k], shortest))
                    cost[k] = kNone;
                if (cost[k] < kNone)
                    cost[k] += kSpanCost * float(span[k] - shortest) + leap * mismatch[k] +
                               float(sidesWeight * sides.turn(ux[k], uy[k]));
                best = std::min(best, cost[k]);
            }
            if (!(best < kNone))
                continue;
            std::array<float, kDirections> sorted = cost;
            std::sort(sorted.begin(), sorted.end());
            const float median = 0.5f * (sorted[kDirections / 2 - 1] + sorted[kDirections / 2]);
            const float scale = best + kCostFloor;
            double sum[3] = {0, 0, 0}, weight = 0;
            for (std::size_t k = 0; k < std::size_t(kDirections); ++k) {
                if (!(cost[k] < kNone))
                    continue;
                const double w = std::exp(-double(cost[k] - best) / double(kSharpness * scale));
                for (int c = 0; c < 3; ++c)
                    sum[c] += w * value[k][std::size_t(c)];
                weight += w;
            }
            // Where the structure around runs off the best direction, that direction does not
            // hold it: its estimate stays out as far.
            float crossing = 0.f;
            for (std::size_t k = 0; k < std::size_t(kDirections); ++k)
                if (cost[k] == best) {
                    crossing = crossingStructure(buffer, x, y, ux[k], uy[k]);
                    break;
                }
            // A clear strand (the best direction far below the median one) earns nearly the
            // whole share, a faint one still a fair part of it.
            const float share = (1.f - crossing) * widestShare(shortest) * open *
                                std::sqrt(std::clamp(1.f - scale / median, 0.f, 1.f));
            for (int c = 0; c < 3; ++c)
                lift[p * 3 + c] = float(sum[c] / weight) - smooth[p * 3 + c];
            shares[p] = share;
            thin[p] = 1.f - leap;
            changed[p] = 1;
        }
    const std::vector<float> held = heldByTheCopy(width, height, image, smooth, lift, changed);
    for (std::size_t p = 0; p < n; ++p)
        if (changed[p])
            for (int c = 0; c < 3; ++c) {
                const float v = float(image[p * 3 + c]) + shares[p] * (1.f - thin[p] * held[p]) * lift[p * 3 + c];
                image[p * 3 + c] = std::uint8_t(std::clamp(std::lround(v), 0L, 255L));
            }
}

} // namespace DataStorage
} // namespace Orvex
