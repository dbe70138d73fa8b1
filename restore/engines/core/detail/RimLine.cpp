#include "restore/engines/core/detail/RimLine.h"

#include "restore/engines/core/detail/EdgeAlignment.h"

#include "restore/shared/ClaimedPieces.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

namespace Orvex {
namespace DataStorage {

namespace {

constexpr int kStripMargin = 12;  // cells the strip reaches past the structure's edges,
constexpr int kStripLeast = 30;   // and at least this far each side of the line
constexpr int kSideSpan = 8;      // cells beyond the rim a strip side's ground tone is read over,
constexpr int kSideDrift = 24;    // and how much farther out an edge beside it may lie at the other end;
constexpr int kSideFlank = 4;     // rows each flank of such an edge is the mean of
constexpr double kBeyond = 2.0;   // cells past the rim the line is read from (off the rim's blur)
constexpr int kTileLeast = 12, kTileMost = 160; // the stretch of known line a strip copies
constexpr double kSeam = 12.0;    // cells over which the two ends' tiles fade into each other
constexpr double kFadeSide = 12.0; // cells over which the strip's full-resolution fade tapers off
                                   // at its sides
// A pattern repeating along the line: the stretch beyond an end matches itself at a shift of its
// repeat with under kRepeatMatch of its mean mismatch at the shorter ones, over kRepeatPairs
// pairs of cells at least; a low under kGrainDip of it at a shift shorter than a tile is grain.
constexpr double kRepeatMatch = 0.2;
constexpr double kGrainDip = 0.5;
constexpr double kRepeatPairs = 64;
constexpr double kRepeatSlack = 1.1; // a shorter multiple of the repeat matching nearly as well
constexpr int kSteadySpan = 16;       // cells along a border a flank's tone is the mean over,
constexpr double kSteadyShare = 0.25; // and the jump in it where the border leaves its grounds:
constexpr double kSteadyLeast = 8.0;  // this share of the edge between the flanks, or at least
                                      // this many levels
constexpr double kDriftLeast = 2.0; // a border's edge drifting this many cells beyond an end moves
constexpr double kDriftMost = 6.0;  // its copies across, up to this many
constexpr int kDriftSpan = 8;       // cells along its drift is the mean over,
constexpr int kTrack = 2;           // and it is followed within this many cells a cell on, up to
constexpr double kDriftSlack = 1.5, kDriftTurn = 0.15; // these cells plus these a cell along
constexpr double kRimStepLeast = 1.5; // cells between its crossings of the two rims that bend the
                                      // copies to meet both (less is the read's own wobble)
constexpr int kBendStep = 3;       // half the span of a step across a profile, and the least
constexpr double kBendMatch = 0.8; // correlation of two profiles' steps laid on each other
constexpr int kGround = 60;       // cells beyond the strip's sides over which the full
                                  // resolution's fade tapers off

// Finding the line: profiles across it, at a scale wider than a grain's period.
constexpr int kStretchMost = 64;  // cells along the line beyond each end its profile is the mean of:
constexpr int kStretchLeast = 16; // a quarter of the hole's diameter, within these
constexpr int kLineAngles = 360;  // normal angles over pi
constexpr double kSigma = 6.0;    // smoothing across the line, cells
constexpr int kSmooth = 18;       // its reach
constexpr int kStep = 8;          // an edge: the profile's rise over twice this many cells
constexpr int kProfile = 24;      // half width of the profiles compared at the two ends
constexpr double kCross = 0.4;    // least chord across the hole, in diameters
constexpr int kNearAngle = 10;    // lines this close in angle (half degrees) and offset at both
constexpr double kNearOffset = 64.0; // ends are the same structure (a border's own lines turned
                                     // 4.5 degrees still cross its smoothed edge: with 8 they were
                                     // its rivals, and a plain border was found by its grain alone)
constexpr double kMinScore = 15.0; // least edge, luminance levels: a grain's coarse contrast stays below
constexpr double kAhead = 1.8;    // the line's lead over any other
// A tone line through the best one's end at one rim (within half a profile) that lies off its
// structure at the other by more than a profile reads the same edge at the first end and another
// thing at the second: a stem's edge, and the beetle sitting past the hole beside it. Beating it
// plainly is lead enough; a fork of two edges about alike leaves the hole to the fill. A line
// close to the best at both ends (a bowed border's chord) stays a rival it must lead by kAhead.
constexpr double kSharedEnd = kProfile / 2;
constexpr double kForkAhead = 1.25;
// Of two such lines, the one that lies along the known edges beyond its far end (their gradients'
// share across it) by kLeaves more goes on with the structure; the other leaves its edge there
// and stands in no one's way. A weaker one of them is weighed only from kForkShare of the best.
constexpr double kLeaves = 0.05;
constexpr double kForkShare = 0.5;
// Where tone finds no line, a band in focus across a soft ground is looked for on the cells' local
// contrast: an edge of kMinGrain levels there, the band's other edge as far off as the band is
// wide and its lines tilted within the band one structure with it. A band's edge rates at some
// 0.85 of its grain's sigma at the cells and the grain's own fluctuations at under a sixth of
// that, a soft ground with 8-bit steps at none: the band rule and the lead over them keep those
// out, so the least edge only has to stand above a soft ground's noise (a faint band of sigma 4
// at the cells is a band all the same).
constexpr double kMinGrain = 3.0;
constexpr double kNearGrain = 0.75;      // offset at both ends, in hole diameters,
constexpr int kNearGrainAngle = 20;      // and angle (half degrees) of the same structure
constexpr double kBandLeast = 2 * kStep; // cells between a band's edges at both ends

} // namespace

namespace {

// Correlation of two profiles over the half width kProfile around their centres (cells without a
// profile, below 0, left out); 0 when too few are known.
double correlation(const double* pa, const double* pb)
{
    double ma = 0, mb = 0;
    int m = 0;
    for (int k = -kProfile; k <= kProfile; ++k)
        if (pa[k] >= 0 && pb[k] >= 0) {
            ma += pa[k];
            mb += pb[k];
            ++m;
        }
    if (m < kProfile)
        return 0.0;
    ma /= m;
    mb /= m;
    double ab = 0, aa = 0, bb = 0;
    for (int k = -kProfile; k <= kProfile; ++k)
        if (pa[k] >= 0 && pb[k] >= 0) {
            ab += (pa[k] - ma) * (pb[k] - mb);
            aa += (pa[k] - ma) * (pa[k] - ma);
            bb += (pb[k] - mb) * (pb[k] - mb);
        }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// The values a line is looked for on (one a zone cell, below 0: none), the least edge taken (edges
// below half of it are not rated: below any taken line's rivals, least / kAhead, and its other
// edges, half its score) and how far off the best line another is still the same structure.
struct Channel
{
    const std::vector<float>& values;
    double least, near;
    int nearAngle;
    bool band; // a line is taken only as one edge of a band whose other edge crosses the hole too
};

// Every line's score on a channel (kLineAngles rows of R offsets) and its edge's sign along its
// normal.
struct Scores
{
    std::vector<float> score;
    std::vector<std::int8_t> rises;
};

constexpr int kChannels = 2; // tone, then grain

// How well the line (angle index, offset index) lies along the known edges beyond its rims.
using LineAlignment = std::function<double(int, int)>;

void scoreLines(int w, int h, const Channel* channels, const std::vector<int>& boundary, const std::vector<int>& zone,
                const std::vector<float>& zx, const std::vector<float>& zy, double diameter, int stretch,
                Scores* scores);
RimLine pickLine(int w, int h, const Channel& channel, const Scores& scores, const std::vector<int>& boundary,
                 const LineAlignment* alignment = nullptr, int seedA = -1, int seedR = -1);
RimLine throughFork(int w, int h, const Channel& channel, const Scores& scores, const std::vector<int>& boundary,
                    const std::vector<float>& lum, const std::vector<std::uint8_t>& marks, std::uint8_t hole,
                    std::uint8_t blind, int stretch);

std::vector<float> luminance(int w, int h, const std::vector<std::uint8_t>& image)
{
    std::vector<float> lum(std::size_t(w) * h);
    for (std::size_t i = 0; i < lum.size(); ++i) {
        const std::uint8_t* p = &image[i * 3];
        lum[i] = float(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
    }
    return lum;
}

// A zone cell's local contrast: the root mean square of its steps to its usable 4-neighbours.
std::vector<float> localContrast(int w, int h, const std::vector<float>& lum, const std::vector<std::uint8_t>& marks,
                                 std::uint8_t hole, std::uint8_t blind, const std::vector<int>& zone)
{
    std::vector<float> out(zone.size(), -1.f);
    const int step[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (std::size_t k = 0; k < zone.size(); ++k) {
        const int i = zone[k], x = i % w, y = i / w;
        double sum = 0;
        int n = 0;
        for (const auto& d : step) {
            const int u = x + d[0], v = y + d[1];
            if (u < 0 || v < 0 || u >= w || v >= h)
                continue;
            const std::size_t j = std::size_t(v) * w + u;
            if (marks[j] == hole || marks[j] == blind)
                continue;
            const double e = lum[j] - lum[std::size_t(i)];
            sum += e * e;
            ++n;
        }
        if (n > 0)
            out[k] = float(std::sqrt(sum / n));
    }
    return out;
}

} // namespace

RimLine findRimLine(int w, int h, const std::vector<std::uint8_t>& image, const std::vector<std::uint8_t>& marks,
                    std::uint8_t hole, std::uint8_t blind)
{
    RimLine out;
    const std::size_t n = std::size_t(w) * h;
    std::vector<int> dist(n, 1 << 20), boundary, zone;
    std::vector<int> queue;
    long long holeCells = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            if (marks[i] != hole)
                continue;
            ++holeCells;
            dist[i] = 0;
            queue.push_back(int(i));
            const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1 || marks[i - 1] != hole ||
                              marks[i + 1] != hole || marks[i - w] != hole || marks[i + w] != hole;
            if (edge)
                boundary.push_back(int(i));
        }
    if (holeCells == 0)
        return out;
    const double diameter = 2.0 * std::sqrt(double(holeCells) / M_PI);
    const int stretch = std::clamp(int(diameter / 4), kStretchLeast, kStretchMost);
    for (std::size_t q = 0; q < queue.size(); ++q) {
        const int i = queue[q], x = i % w, y = i / w, d = dist[std::size_t(i)];
        if (d >= stretch)
            continue;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int u = x + dx, v = y + dy;
                if (u < 0 || v < 0 || u >= w || v >= h)
                    continue;
                const std::size_t j = std::size_t(v) * w + u;
                if (dist[j] > d + 1) {
                    dist[j] = d + 1;
                    queue.push_back(int(j));
                    if (marks[j] != blind)
                        zone.push_back(int(j));
                }
            }
    }
    std::vector<float> zx(zone.size()), zy(zone.size());
    for (std::size_t k = 0; k < zone.size(); ++k) {
        zx[k] = float(zone[k] % w);
        zy[k] = float(zone[k] / w);
    }
    const std::vector<float> lum = luminance(w, h, image);
    std::vector<float> zoneTone(zone.size());
    for (std::size_t k = 0; k < zone.size(); ++k)
        zoneTone[k] = lum[std::size_t(zone[k])];
    // A band in focus across a soft ground differs from it in grain, not in tone. Both channels
    // are rated in one sweep: the lines' geometry is most of the work.
    const std::vector<float> contrast = localContrast(w, h, lum, marks, hole, blind, zone);
    const Channel channels[kChannels] = {{zoneTone, kMinScore, kNearOffset, kNearAngle, false},
                                         {contrast, kMinGrain, kNearGrain * diameter, kNearGrainAngle, true}};
    Scores scores[kChannels];
    scoreLines(w, h, channels, boundary, zone, zx, zy, diameter, stretch, scores);
    const RimLine tone = throughFork(w, h, channels[0], scores[0], boundary, lum, marks, hole, blind, stretch);
    if (tone.found)
        return tone;
    RimLine grain = pickLine(w, h, channels[1], scores[1], boundary);
    grain.byGrain = true;
    return grain.found || grain.score > tone.score ? grain : tone;
}

namespace {

void scoreLines(int w, int h, const Channel* channels, const std::vector<int>& boundary, const std::vector<int>& zone,
                const std::vector<float>& zx, const std::vector<float>& zy, double diameter, int stretch,
                Scores* scores)
{
    const double diag = std::hypot(double(w), double(h));
    const int R = int(2 * diag) + 3;
    // Gaussian across the line: the grain's fine lines drop out, the broad structure's stay.
    double g[2 * kSmooth + 1], gs = 0;
    for (int k = -kSmooth; k <= kSmooth; ++k)
        gs += g[k + kSmooth] = std::exp(-0.5 * k * k / (kSigma * kSigma));
    for (double& v : g)
        v /= gs;
    using Rows = std::vector<double>;
    // One channel's stretches at one angle: each its sums and counts, profiles and smoothed ones.
    struct Stretches
    {
        Rows sum[4], cnt[4], prof[4], smooth[4];
    };
    // The lines of one angle on one channel, from its stretches' sums.
    const auto rateAngle = [&](int a, const Rows& t0, const Rows& t1, int rLo, int rHi, const Channel& channel,
                               Stretches& st, Scores* out) {
        for (int e = 0; e < 4; ++e) {
            // Only the profiles the smoothing below reads.
            for (int r = std::max(0, rLo - kSmooth); r <= std::min(R - 1, rHi + kSmooth); ++r) {
                const double n = st.cnt[e][std::size_t(r)];
                st.prof[e][std::size_t(r)] = n >= stretch / 6 ? st.sum[e][std::size_t(r)] / n : -1.0;
            }
            std::fill(st.smooth[e].begin(), st.smooth[e].end(), -1.0);
            for (int r = rLo; r <= rHi; ++r) {
                double v = 0;
                bool ok = r >= kSmooth && r + kSmooth < R && st.prof[e][std::size_t(r)] >= 0;
                for (int k = -kSmooth; ok && k <= kSmooth; ++k) {
                    const double p = st.prof[e][std::size_t(r + k)];
                    ok = p >= 0;
                    v += g[k + kSmooth] * p;
                }
                st.smooth[e][std::size_t(r)] = ok ? v : -1.0;
            }
        }
        for (int r = std::max(kProfile, rLo); r <= std::min(R - 1 - kProfile, rHi); ++r) {
            if (t1[std::size_t(r)] - t0[std::size_t(r)] < kCross * diameter)
                continue;
            // An edge of one sign in all four stretches, their profiles agreeing with the first's.
            // Edges too weak to be taken or to stand in a taken one's way are not rated further.
            double edge = 1e30, sign = 0;
            for (int q = 0; q < 4 && edge > 0; ++q) {
                const double* p = &st.smooth[q][std::size_t(r)];
                if (p[-kStep] < 0 || p[kStep] < 0) {
                    edge = 0;
                    break;
                }
                const double d = p[kStep] - p[-kStep];
                if (q == 0)
                    sign = d;
                edge = d * sign > 0 ? std::min(edge, std::fabs(d)) : 0.0;
            }
            if (edge < 0.5 * channel.least)
                continue;
            double corr = 1.0;
            for (int q = 1; q < 4 && corr > 0; ++q)
                corr = std::min(corr, correlation(&st.smooth[0][std::size_t(r)], &st.smooth[q][std::size_t(r)]));
            if (corr > 0) {
                out->score[std::size_t(a) * R + r] = float(edge * corr);
                out->rises[std::size_t(a) * R + r] = sign > 0 ? 1 : -1;
            }
        }
    };
    const auto scoreAngle = [&](int a, Rows& t0, Rows& t1, Stretches* ch) {
        const double ph = a * M_PI / kLineAngles, c = std::cos(ph), s = std::sin(ph);
        std::fill(t0.begin(), t0.end(), 1e30);
        std::fill(t1.begin(), t1.end(), -1e30);
        for (int i : boundary) {
            const int x = i % w, y = i / w;
            const int r = int(std::lround(x * c + y * s + diag));
            const double t = -x * s + y * c;
            for (int dr = -1; dr <= 1; ++dr) {
                t0[std::size_t(r + dr)] = std::min(t0[std::size_t(r + dr)], t);
                t1[std::size_t(r + dr)] = std::max(t1[std::size_t(r + dr)], t);
            }
        }
        for (int n = 0; n < kChannels; ++n)
            for (int e = 0; e < 4; ++e) {
                std::fill(ch[n].sum[e].begin(), ch[n].sum[e].end(), 0.0);
                std::fill(ch[n].cnt[e].begin(), ch[n].cnt[e].end(), 0.0);
            }
        int rLo = R, rHi = -1;
        for (std::size_t k = 0; k < zone.size(); ++k) {
            const double x = zx[k], y = zy[k];
            const int r = int(x * c + y * s + diag + 0.5);
            if (t0[std::size_t(r)] > t1[std::size_t(r)])
                continue;
            rLo = std::min(rLo, r);
            rHi = std::max(rHi, r);
            const double t = -x * s + y * c;
            const double before = t0[std::size_t(r)] - t, after = t - t1[std::size_t(r)];
            const int e = before > 0 ? 0 : after > 0 ? 1 : -1;
            const double beyond = e == 0 ? before : after;
            if (e < 0 || beyond < kBeyond || beyond > stretch)
                continue;
            // Each end in two stretches, near the rim and farther: a line runs on through both.
            const int q = 2 * e + (beyond > stretch / 2 ? 1 : 0);
            for (int n = 0; n < kChannels; ++n) {
                const float v = channels[n].values[k];
                if (v < 0)
                    continue;
                ch[n].sum[q][std::size_t(r)] += v;
                ch[n].cnt[q][std::size_t(r)] += 1;
            }
        }
        if (rHi < 0)
            return;
        for (int n = 0; n < kChannels; ++n)
            rateAngle(a, t0, t1, rLo, rHi, channels[n], ch[n], &scores[n]);
    };
    for (int n = 0; n < kChannels; ++n) {
        scores[n].score.assign(std::size_t(kLineAngles) * R, 0.f);
        scores[n].rises.assign(std::size_t(kLineAngles) * R, 0);
    }
    // Every angle on its own (scores in its own row): the same result on any number of threads.
    forClaimedPieces(0u, unsigned(kLineAngles), 8u, [&](unsigned from, unsigned to) {
        Rows t0(std::size_t(R), 0.0), t1(std::size_t(R), 0.0);
        Stretches ch[kChannels];
        for (Stretches& st : ch)
            for (int e = 0; e < 4; ++e) {
                st.sum[e].resize(std::size_t(R));
                st.cnt[e].resize(std::size_t(R));
                st.prof[e].resize(std::size_t(R));
                st.smooth[e].resize(std::size_t(R));
            }
        for (int a = int(from); a < int(to); ++a)
            scoreAngle(a, t0, t1, ch);
    });
}

// Where the line at normal angle a (index) and offset rho crosses the hole's rim: its two ends.
struct Chord
{
    double ends[2][2];
};

Chord chordEnds(int w, const std::vector<int>& boundary, int a, double rho)
{
    const double c = std::cos(a * M_PI / kLineAngles), s = std::sin(a * M_PI / kLineAngles);
    double t0 = 1e30, t1 = -1e30;
    for (int i : boundary) {
        const int x = i % w, y = i / w;
        if (std::fabs(x * c + y * s - rho) <= 1.0) {
            t0 = std::min(t0, -x * s + y * c);
            t1 = std::max(t1, -x * s + y * c);
        }
    }
    return {{{-t0 * s + rho * c, t0 * c + rho * s}, {-t1 * s + rho * c, t1 * c + rho * s}}};
}

// Lines close in angle to the line (refA) that pass close to it at both ends of its chord are the
// same structure (a groove's two edges, or the line turned a little).
bool sameStructure(const Channel& channel, int refA, const Chord& chord, int a, double rho)
{
    int da = std::abs(a - refA);
    if (da > kLineAngles / 2)
        da = kLineAngles - da;
    if (da > channel.nearAngle)
        return false;
    const double ph = a * M_PI / kLineAngles, c = std::cos(ph), s = std::sin(ph);
    const auto& e = chord.ends;
    return std::fabs(e[0][0] * c + e[0][1] * s - rho) <= channel.near &&
           std::fabs(e[1][0] * c + e[1][1] * s - rho) <= channel.near;
}

RimLine pickLine(int w, int h, const Channel& channel, const Scores& scores, const std::vector<int>& boundary,
                 const LineAlignment* alignment, int seedA, int seedR)
{
    RimLine out;
    const double diag = std::hypot(double(w), double(h));
    const int R = int(2 * diag) + 3;
    const std::vector<float>& score = scores.score;
    const std::vector<std::int8_t>& rises = scores.rises;
    // The best line, and the best of the rest away from it (other angles, or parallel lines).
    int bestA = -1, bestR = -1;
    float best = 0;
    for (int a = 0; a < kLineAngles; ++a)
        for (int r = 0; r < R; ++r)
            if (score[std::size_t(a) * R + r] > best) {
                best = score[std::size_t(a) * R + r];
                bestA = a;
                bestR = r;
            }
    if (bestA < 0)
        return out;
    if (seedA >= 0) {
        bestA = seedA;
        bestR = seedR;
        best = score[std::size_t(bestA) * R + bestR];
    }
    const double bc = std::cos(bestA * M_PI / kLineAngles), bs = std::sin(bestA * M_PI / kLineAngles);
    const Chord chord = chordEnds(w, boundary, bestA, bestR - diag);
    const auto& ends = chord.ends;
    auto near = [&](int a, int r) { return sameStructure(channel, bestA, chord, a, r - diag); };
    // A band's other edge: the same structure, falling where the best rises (or the other way),
    // wide enough apart not to be the best edge's own flank.
    const auto bandEdge = [&]() {
        for (int a = 0; a < kLineAngles; ++a)
            for (int r = 0; r < R; ++r) {
                const std::size_t k = std::size_t(a) * R + r;
                if (score[k] < 0.5f * best || !near(a, r))
                    continue;
                // Normals turned past pi point the other way.
                const bool turned = std::abs(a - bestA) > kLineAngles / 2;
                if ((turned ? -rises[k] : rises[k]) != -rises[std::size_t(bestA) * R + bestR])
                    continue;
                const double ph = a * M_PI / kLineAngles, c = std::cos(ph), s = std::sin(ph), rho = r - diag;
                if (std::fabs(ends[0][0] * c + ends[0][1] * s - rho) >= kBandLeast &&
                    std::fabs(ends[1][0] * c + ends[1][1] * s - rho) >= kBandLeast)
                    return true;
            }
        return false;
    };
    // The strip spans the structure: the same structure's lines that score at least half as well
    // (a groove's other edge) as far as they lie off the best at either end, and a margin. Where
    // the best one's normal through an end meets the line (a, r):
    const auto offAt = [&](int a, int r, const double* e) {
        const double ph = a * M_PI / kLineAngles, c = std::cos(ph), s = std::sin(ph);
        return ((r - diag) - (e[0] * c + e[1] * s)) / (bc * c + bs * s);
    };
    double lo = 0, hi = 0;
    for (int a = 0; a < kLineAngles; ++a)
        for (int r = 0; r < R; ++r) {
            if (score[std::size_t(a) * R + r] < 0.5f * best || !near(a, r))
                continue;
            for (const auto& e : ends) {
                lo = std::min(lo, offAt(a, r, e));
                hi = std::max(hi, offAt(a, r, e));
            }
        }
    // A line through the best one's end at one rim (within `shared`) that lies off its structure's
    // edges at the other by more than `off`.
    const auto forks = [&](int a, int r, double shared, double off) {
        for (int k = 0; k < 2; ++k) {
            const double far = offAt(a, r, ends[1 - k]);
            if (std::fabs(offAt(a, r, ends[k])) <= shared && (far < lo - off || far > hi + off))
                return true;
        }
        return false;
    };
    // Such a line that could stand in the way and lies worse along the edges beyond its far end
    // leaves the structure's own edge for another thing there: no rival.
    const double bestAlong = alignment ? (*alignment)(bestA, bestR) : 0.0;
    const auto leaves = [&](int a, int r, float v) {
        return alignment && kAhead * v > best && forks(a, r, kProfile, kSharedEnd) &&
               (*alignment)(a, r) < bestAlong - kLeaves;
    };
    float runner = 0, fork = 0;
    for (int a = 0; a < kLineAngles; ++a)
        for (int r = 0; r < R; ++r) {
            const float v = score[std::size_t(a) * R + r];
            if (v <= std::min(runner, fork) || near(a, r) || leaves(a, r, v))
                continue;
            const bool f = !channel.band && forks(a, r, kSharedEnd, kProfile);
            if (f && v > fork) {
                out.forkA = a;
                out.forkR = r;
            }
            float& rival = f ? fork : runner;
            rival = std::max(rival, v);
        }
    out.angle = bestA * M_PI / kLineAngles;
    out.offset = bestR - diag;
    out.score = best;
    out.runnerUp = runner;
    out.forkRunnerUp = fork;
    out.edgeLo = int(std::floor(lo));
    out.edgeHi = int(std::ceil(hi));
    out.lo = std::min(-kStripLeast, int(std::floor(lo)) - kStripMargin);
    out.hi = std::max(kStripLeast, int(std::ceil(hi)) + kStripMargin);
    out.found = best >= channel.least && best >= kAhead * runner && best >= kForkAhead * fork &&
                (!channel.band || bandEdge());
    return out;
}

// How well the line lies along the known edges beyond its rims: the lesser of its two ends.
double farAlignment(int w, int h, const std::vector<float>& lum, const std::vector<std::uint8_t>& marks,
                    std::uint8_t hole, std::uint8_t blind, const std::vector<int>& boundary, int a, double rho,
                    int stretch)
{
    const Chord chord = chordEnds(w, boundary, a, rho);
    const double c = std::cos(a * M_PI / kLineAngles), s = std::sin(a * M_PI / kLineAngles);
    const auto& e = chord.ends;
    const double a0 = edgeAlignment(w, h, lum, marks, hole, blind, e[0][0], e[0][1], s, -c, int(kBeyond), stretch,
                                    kStep);
    const double a1 = edgeAlignment(w, h, lum, marks, hole, blind, e[1][0], e[1][1], -s, c, int(kBeyond), stretch,
                                    kStep);
    return std::min(a0, a1);
}

// The best line; where it does not lead a rival through its end at one rim plainly, the one of the
// two that lies along the edges beyond its far end by kLeaves more goes on with the structure:
// picked again with the lines that leave it there set aside (the rival, when it leads the rest).
RimLine throughFork(int w, int h, const Channel& channel, const Scores& scores, const std::vector<int>& boundary,
                    const std::vector<float>& lum, const std::vector<std::uint8_t>& marks, std::uint8_t hole,
                    std::uint8_t blind, int stretch)
{
    const double diag = std::hypot(double(w), double(h));
    const LineAlignment alignment = [&](int a, int r) {
        return farAlignment(w, h, lum, marks, hole, blind, boundary, a, r - diag, stretch);
    };
    const RimLine line = pickLine(w, h, channel, scores, boundary);
    if (line.found || line.forkA < 0 || line.forkRunnerUp < kForkShare * line.score)
        return line;
    const int bestA = int(std::lround(line.angle * kLineAngles / M_PI)) % kLineAngles;
    const int bestR = int(std::lround(line.offset + diag));
    const double best = alignment(bestA, bestR), fork = alignment(line.forkA, line.forkR);
    if (best >= fork + kLeaves)
        return pickLine(w, h, channel, scores, boundary, &alignment);
    if (fork < best + kLeaves)
        return line;
    const RimLine other = pickLine(w, h, channel, scores, boundary, &alignment, line.forkA, line.forkR);
    return other.found ? other : line;
}

} // namespace

namespace {

// The tile by which a strip copies a line whose known stretches beyond one end (each a row's
// luminance from the rim outward) repeat along it, else L. Copied by a tile of any other length
// than whole repeats, the copies fall out of step with the pattern at the rim, and the two ends'
// copies out of step with each other where they fade, a ghost of both. The stretches' mismatch
// with themselves shifted along the line falls back near nothing at the repeat (a drifting tone
// only ever matches worse the farther off).
int tileByRepeat(const std::vector<std::vector<float>>& stretches, int L)
{
    std::vector<double> err(std::size_t(L) + 2, 0.0), cnt(std::size_t(L) + 2, 0.0);
    for (const std::vector<float>& v : stretches)
        for (int P = 1; P <= L + 1; ++P)
            for (std::size_t k = 0; k + std::size_t(P) < v.size(); ++k) {
                const double dv = v[k] - v[k + std::size_t(P)];
                err[std::size_t(P)] += dv * dv;
                cnt[std::size_t(P)] += 1;
            }
    const auto mean = [&](int P) { return cnt[std::size_t(P)] > 0 ? err[std::size_t(P)] / cnt[std::size_t(P)] : 1e30; };
    // The repeat: the first shift whose mismatch is a low of its own far below the mean mismatch
    // at the shifts before it. A low at a shift shorter than a tile is the grain's (stripes a few
    // cells apart), not a pattern the strip should follow.
    double before = 0.0;
    int period = 0;
    for (int P = 1; P < L && !period; ++P) {
        if (cnt[std::size_t(P)] < kRepeatPairs)
            break;
        const double mismatch = mean(P), meanBefore = P > 1 ? before / (P - 1) : 0.0;
        const bool low = P >= 2 && mismatch <= mean(P - 1) && mismatch <= mean(P + 1);
        if (low && P < kTileLeast && mismatch <= kGrainDip * meanBefore)
            return L;
        if (low && mismatch <= kRepeatMatch * meanBefore)
            period = P;
        before += mismatch;
    }
    if (period < kTileLeast)
        return L;
    // Of its multiples within the tile, the shortest that matches about as well as the best one:
    // each is the best shift within a cell per repeat of it, as the repeat need not be a whole
    // number of cells. A tile keeps at least kTileLeast cells, and a shift is judged only over as
    // many pairs of cells a row on average: over a short stretch a long shift matches by chance.
    const double fewest = std::max(kRepeatPairs, double(kTileLeast) * double(stretches.size()));
    std::vector<int> shifts;
    double least = 1e30;
    for (int m = 1; m * period <= L; ++m)
        for (int P = std::max(kTileLeast, m * (period - 1)); P <= std::min(L, m * (period + 1)); ++P)
            if (cnt[std::size_t(P)] >= fewest && (shifts.empty() || shifts.back() < P)) {
                shifts.push_back(P);
                least = std::min(least, mean(P));
            }
    for (const int P : shifts)
        if (mean(P) <= kRepeatSlack * least + 1.0)
            return P;
    return L;
}

// How far the stretch beyond an end stays on the grounds the line parts at the rim (flanks[k]: the
// mean tone of each side's flank k cells on, NaN where no row reaches); all of it unless the line
// is a border. Only a border between two grounds (flanks apart by a line's least edge) is judged:
// a band or groove lies in one ground either side, whose grain or drift must not cost it its tile.
// A border's end stretch leaves its grounds where either flank's mean over kSteadySpan cells jumps
// from its mean over the kSteadySpan before (a house's front ends at its eave, sky beyond): a tile
// reaching there copies that into the hole.
double flankMean(const std::vector<std::array<double, 2>>& flanks, int from, int f)
{
    double sum = 0;
    for (int k = from; k < from + kSteadySpan; ++k)
        sum += flanks[std::size_t(k)][std::size_t(f)];
    return sum / kSteadySpan;
}

int reachedFlanks(const std::vector<std::array<double, 2>>& flanks)
{
    int n = 0;
    while (n < int(flanks.size()) && !std::isnan(flanks[std::size_t(n)][0]) &&
           !std::isnan(flanks[std::size_t(n)][1]))
        ++n;
    return n;
}

bool isBorder(const std::vector<std::array<double, 2>>& flanks)
{
    return reachedFlanks(flanks) >= 2 * kSteadySpan &&
           std::fabs(flankMean(flanks, 0, 1) - flankMean(flanks, 0, 0)) >= kMinScore;
}

int staysOnItsGrounds(const std::vector<std::array<double, 2>>& flanks)
{
    const int n = reachedFlanks(flanks);
    if (!isBorder(flanks))
        return int(flanks.size());
    const double edge = std::fabs(flankMean(flanks, 0, 1) - flankMean(flanks, 0, 0));
    const double allowed = std::max(kSteadyLeast, kSteadyShare * edge);
    for (int k = kSteadySpan; k + kSteadySpan <= n; ++k)
        for (int f = 0; f < 2; ++f)
            if (std::fabs(flankMean(flanks, k, f) - flankMean(flanks, k - kSteadySpan, f)) > allowed)
                return k;
    return int(flanks.size());
}

// The shift across the line (rows, within most of centre) that lays profile b (each row's tone
// beyond an end, NaN where not read) best on a: the highest correlation of their steps across,
// which a shadow leaves alone. corr: that correlation, 0 where too little was read.
double profileShift(const std::vector<double>& a, const std::vector<double>& b, int centre, int most, double& corr)
{
    const auto steps = [](const std::vector<double>& v) {
        std::vector<double> out(v.size(), std::numeric_limits<double>::quiet_NaN());
        for (std::size_t d = kBendStep; d + kBendStep < v.size(); ++d)
            out[d] = v[d + kBendStep] - v[d - kBendStep];
        return out;
    };
    const std::vector<double> sa = steps(a), sb = steps(b);
    const int n = int(a.size());
    corr = 0.0;
    double best = centre;
    for (int k = centre - most; k <= centre + most; ++k) {
        double sum[5] = {0, 0, 0, 0, 0};
        int cnt = 0;
        for (int d = std::max(0, -k); d < std::min(n, n - k); ++d) {
            const double u = sa[std::size_t(d)], v = sb[std::size_t(d + k)];
            if (std::isnan(u) || std::isnan(v))
                continue;
            sum[0] += u, sum[1] += v, sum[2] += u * u, sum[3] += v * v, sum[4] += u * v;
            ++cnt;
        }
        if (cnt < n / 2)
            continue;
        const double cov = sum[4] - sum[0] * sum[1] / cnt, va = sum[2] - sum[0] * sum[0] / cnt,
                     vb = sum[3] - sum[1] * sum[1] / cnt;
        const double r = va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 0.0;
        if (r > corr) {
            corr = r;
            best = k;
        }
    }
    return best;
}

} // namespace

namespace {

// The mean luminance of the usable cells on the strip's row d (offset across the line) beyond end e
// of the hole, over kSideSpan cells past the rim's blur; NaN where the row misses the hole or holds
// fewer than half of them.
double sideTone(int w, int h, const std::vector<std::uint8_t>& image, const std::vector<std::uint8_t>& marks,
                std::uint8_t hole, std::uint8_t blind, const RimLine& line, int d, int e)
{
    const double c = std::cos(line.angle), s = std::sin(line.angle), diag = std::hypot(double(w), double(h));
    const auto cellAt = [&](double t, int& x, int& y) {
        x = int(std::lround(-t * s + (line.offset + d) * c));
        y = int(std::lround(t * c + (line.offset + d) * s));
        return x >= 0 && y >= 0 && x < w && y < h;
    };
    double a = 1e30, b = -1e30;
    int x = 0, y = 0;
    for (double t = -diag; t <= diag; t += 0.5)
        if (cellAt(t, x, y) && marks[std::size_t(y) * w + x] == hole) {
            a = std::min(a, t);
            b = std::max(b, t);
        }
    if (a > b)
        return std::nan("");
    const double dir = e == 0 ? -1.0 : 1.0, from = (e == 0 ? a : b) + dir * (kBeyond + 1);
    double sum = 0;
    int n = 0;
    for (int k = 0; k < kSideSpan; ++k) {
        if (!cellAt(from + dir * k, x, y))
            break;
        const std::uint8_t m = marks[std::size_t(y) * w + x];
        if (m == hole || m == blind)
            continue;
        const std::uint8_t* px = &image[(std::size_t(y) * w + x) * 3];
        sum += 0.299 * px[0] + 0.587 * px[1] + 0.114 * px[2];
        ++n;
    }
    return 2 * n >= kSideSpan ? sum / n : std::nan("");
}

// The signs (-1, 0 or 1, tone falling or rising outward) of the edges on a strip's side at end e,
// between the cross offsets side + k and side + k + 1 (outward) for k from -kStripMargin to
// kStripMargin + kSideDrift. Each flank is the mean tone of kSideFlank rows: stripes along the line
// average out there, a step between two grounds does not.
std::vector<int> sideEdges(int w, int h, const std::vector<std::uint8_t>& image, const std::vector<std::uint8_t>& marks,
                           std::uint8_t hole, std::uint8_t blind, const RimLine& line, int side, int e)
{
    const int at = side < 0 ? line.lo : line.hi;
    const int first = -kStripMargin - kSideFlank + 1, last = kStripMargin + kSideDrift + kSideFlank;
    std::vector<double> tone;
    for (int k = first; k <= last; ++k)
        tone.push_back(sideTone(w, h, image, marks, hole, blind, line, at + side * k, e));
    const auto flank = [&](int from) {
        double sum = 0;
        int n = 0;
        for (int j = from; j < from + kSideFlank; ++j)
            if (!std::isnan(tone[std::size_t(j - first)])) {
                sum += tone[std::size_t(j - first)];
                ++n;
            }
        return 2 * n >= kSideFlank ? sum / n : std::nan("");
    };
    std::vector<int> signs;
    for (int k = -kStripMargin; k <= kStripMargin + kSideDrift; ++k) {
        const double in = flank(k - kSideFlank + 1), out = flank(k + 1);
        signs.push_back(std::fabs(out - in) >= kMinScore ? (out > in ? 1 : -1) : 0);
    }
    return signs;
}

// A strip's side may end close to another edge beside the line (a horizon above a rail, a few
// degrees off its course): the copies laid along the line then cut that edge's ground off at the
// line's angle, and the fill brings the far ground into the gap. Where such an edge lies within
// kStripMargin of the side at one end and runs on beside it (one of the same sign within
// kSideDrift further out at the other end), the side goes on past it by the margin, as it does
// past the structure's own edges. An edge crossing the line's course steeply is no ground of the
// line's: carried along, its far side would be laid across the hole.
void clearNearEdges(int w, int h, const std::vector<std::uint8_t>& image, const std::vector<std::uint8_t>& marks,
                    std::uint8_t hole, std::uint8_t blind, RimLine& line)
{
    for (const int side : {-1, 1}) {
        const std::vector<int> ends[2] = {sideEdges(w, h, image, marks, hole, blind, line, side, 0),
                                          sideEdges(w, h, image, marks, hole, blind, line, side, 1)};
        int reach = 0;
        for (int e = 0; e < 2; ++e)
            for (int k = 0; k <= 2 * kStripMargin; ++k) {
                const int sign = ends[e][std::size_t(k)];
                const std::vector<int>& other = ends[1 - e];
                if (sign != 0 && std::find(other.begin(), other.end(), sign) != other.end())
                    reach = std::max(reach, k);
            }
        (side < 0 ? line.lo : line.hi) += side * reach;
    }
}

} // namespace

RimLineFill fillAlongRimLine(int w, int h, std::vector<std::uint8_t>& image, std::vector<std::uint8_t>& marks,
                             std::uint8_t hole, std::uint8_t blind, std::uint8_t known)
{
    RimLineFill out;
    RimLine line = findRimLine(w, h, image, marks, hole, blind);
    if (!line.found)
        return out;
    clearNearEdges(w, h, image, marks, hole, blind, line);
    out.found = true;
    out.angle = line.angle;
    out.offset = line.offset;
    out.score = line.score;
    out.byGrain = line.byGrain;
    out.edgeLo = line.edgeLo;
    out.edgeHi = line.edgeHi;
    out.lo = line.lo;
    out.hi = line.hi;
    const int lo = line.lo, hi = line.hi;
    const double c = std::cos(line.angle), s = std::sin(line.angle), diag = std::hypot(double(w), double(h));
    auto cellAt = [&](double t, double d, int& x, int& y) {
        x = int(std::lround(-t * s + (line.offset + d) * c));
        y = int(std::lround(t * c + (line.offset + d) * s));
        return x >= 0 && y >= 0 && x < w && y < h;
    };
    auto isHole = [&](int x, int y) { return marks[std::size_t(y) * w + x] == hole; };
    auto usable = [&](int x, int y) {
        const std::uint8_t m = marks[std::size_t(y) * w + x];
        return m != hole && m != blind;
    };
    // Per row of the strip (offset d across the line): where the hole begins and ends along it,
    // and how many usable cells run on beyond each end.
    // The ground beyond the strip's sides has rows of its own, for its fade only.
    const int glo = lo - kGround, ghi = hi + kGround, all = ghi - glo + 1;
    std::vector<double> g0(std::size_t(all), 1e30), g1(std::size_t(all), -1e30);
    const double* t0 = g0.data() + (lo - glo);
    const double* t1 = g1.data() + (lo - glo);
    const int rows = hi - lo + 1;
    std::vector<int> runs[2] = {std::vector<int>(std::size_t(all), 0), std::vector<int>(std::size_t(all), 0)};
    const int* run[2] = {runs[0].data() + (lo - glo), runs[1].data() + (lo - glo)};
    // Every row on its own: pieces of rows on the job pool.
    forClaimedPieces(0u, unsigned(all), 8u, [&](unsigned from0, unsigned to0) {
        for (int d = glo + int(from0); d < glo + int(to0); ++d) {
            double& a = g0[std::size_t(d - glo)];
            double& b = g1[std::size_t(d - glo)];
            int x = 0, y = 0;
            for (double t = -diag; t <= diag; t += 0.5)
                if (cellAt(t, d, x, y) && isHole(x, y)) {
                    a = std::min(a, t);
                    b = std::max(b, t);
                }
            if (a > b)
                continue;
            for (int e = 0; e < 2; ++e) {
                const double dir = e == 0 ? -1.0 : 1.0;
                const double from = (e == 0 ? a : b) + dir * (kBeyond + 1);
                int n = 0;
                while (cellAt(from + dir * n, d, x, y) && usable(x, y) && n < kTileMost)
                    ++n;
                runs[e][std::size_t(d - glo)] = n;
            }
        }
    });
    // A pattern that repeats along the line (a row of windows, slats) is copied by whole repeats
    // (tileByRepeat), read on the structure's own rows (between its edges): the ground beside it
    // is no part of the line's pattern.
    const auto periodicTile = [&](int e, int L) {
        const double dir = e == 0 ? -1.0 : 1.0;
        std::vector<std::vector<float>> stretches;
        for (int d = std::max(0, line.edgeLo - lo); d <= std::min(rows - 1, line.edgeHi - lo); ++d) {
            if (t0[std::size_t(d)] > t1[std::size_t(d)])
                continue;
            const int n = std::min(run[e][d], kTileMost);
            const double from = (e == 0 ? t0[std::size_t(d)] : t1[std::size_t(d)]) + dir * (kBeyond + 1);
            std::vector<float>& v = stretches.emplace_back(std::size_t(n), 0.f);
            for (int k = 0; k < n; ++k) {
                int x = 0, y = 0;
                cellAt(from + dir * k, d + lo, x, y);
                const std::uint8_t* px = &image[(std::size_t(y) * w + x) * 3];
                v[std::size_t(k)] = 0.299f * px[0] + 0.587f * px[1] + 0.114f * px[2];
            }
        }
        return tileByRepeat(stretches, L);
    };
    // The mean tone of the flanks just outside the structure's own edges, k cells beyond end e.
    const auto flanksBeyond = [&](int e, int L) {
        const double dir = e == 0 ? -1.0 : 1.0;
        std::vector<std::array<double, 2>> flanks(static_cast<std::size_t>(L));
        for (int k = 0; k < L; ++k) {
            double sum[2] = {0, 0};
            int cnt[2] = {0, 0};
            for (int f = 0; f < 2; ++f)
                for (int i = 1; i <= kStep; ++i) {
                    const int d = (f == 0 ? line.edgeLo - i : line.edgeHi + i) - lo;
                    int x = 0, y = 0;
                    if (d < 0 || d >= rows || t0[std::size_t(d)] > t1[std::size_t(d)] || run[e][d] <= k)
                        continue;
                    const double from = (e == 0 ? t0[std::size_t(d)] : t1[std::size_t(d)]) + dir * (kBeyond + 1);
                    if (!cellAt(from + dir * k, d + lo, x, y))
                        continue;
                    const std::uint8_t* px = &image[(std::size_t(y) * w + x) * 3];
                    sum[f] += 0.299 * px[0] + 0.587 * px[1] + 0.114 * px[2];
                    ++cnt[f];
                }
            const double none = std::numeric_limits<double>::quiet_NaN();
            flanks[std::size_t(k)] = {cnt[0] ? sum[0] / cnt[0] : none, cnt[1] ? sum[1] / cnt[1] : none};
        }
        return flanks;
    };
    // Where a border's edge lies k cells beyond end e, less where it lies at the rim: on the
    // cross profile averaged over kDriftSpan cells along, the offset of the steepest step between
    // kStep cells either side (shading across the border leaves its place). NaN: not read.
    const int profileFrom = std::max(0, line.edgeLo - 2 * kStep - lo); // the drift's first row
    const auto edgeDrift = [&](int e, int L, bool rising, double& rimAt, bool& turned) {
        const double dir = e == 0 ? -1.0 : 1.0, none = std::numeric_limits<double>::quiet_NaN();
        const int d0 = profileFrom, d1 = std::min(rows - 1, line.edgeHi + 2 * kStep - lo);
        const int span = d1 - d0 + 1;
        std::vector<double> tone(std::size_t(L) * std::size_t(std::max(0, span)), none);
        for (int k = 0; k < L; ++k)
            for (int d = d0; d <= d1; ++d) {
                int x = 0, y = 0;
                if (t0[std::size_t(d)] <= t1[std::size_t(d)] && run[e][d] > k &&
                    cellAt((e == 0 ? t0[std::size_t(d)] : t1[std::size_t(d)]) + dir * (kBeyond + 1 + k), d + lo, x, y)) {
                    const std::uint8_t* px = &image[(std::size_t(y) * w + x) * 3];
                    tone[std::size_t(k) * span + std::size_t(d - d0)] = 0.299 * px[0] + 0.587 * px[1] + 0.114 * px[2];
                }
            }
        const auto edgeAt = [&](int k, double near) {
            std::vector<double> prof(std::size_t(span), none);
            for (int d = 0; d < span; ++d) {
                double sum = 0;
                int n = 0;
                for (int q = std::max(0, k - kDriftSpan / 2); q <= std::min(L - 1, k + kDriftSpan / 2); ++q) {
                    const double v = tone[std::size_t(q) * span + std::size_t(d)];
                    if (!std::isnan(v)) {
                        sum += v;
                        ++n;
                    }
                }
                if (n > kDriftSpan / 2)
                    prof[std::size_t(d)] = sum / n;
            }
            std::vector<double> step(std::size_t(span), none);
            for (int d = kStep; d + kStep <= span; ++d) {
                double a = 0, b = 0;
                for (int i = 0; i < kStep; ++i) {
                    a += prof[std::size_t(d - 1 - i)];
                    b += prof[std::size_t(d + i)];
                }
                step[std::size_t(d)] = (rising ? b - a : a - b) / kStep;
            }
            // Along the stretch the edge is followed from where it was a cell before.
            const int from = std::isnan(near) ? kStep : std::max(kStep, int(std::floor(near)) - kTrack),
                      to = std::isnan(near) ? span - kStep : std::min(span - kStep, int(std::ceil(near)) + kTrack);
            int best = -1;
            for (int d = from; d <= to; ++d)
                if (!std::isnan(step[std::size_t(d)]) && (best < 0 || step[std::size_t(d)] > step[std::size_t(best)]))
                    best = d;
            if (best < 0 || step[std::size_t(best)] < 0.5 * kMinScore)
                return none;
            double at = best;
            if (best > kStep && best + kStep < span) {
                const double l = step[std::size_t(best - 1)], m = step[std::size_t(best)], r = step[std::size_t(best + 1)];
                if (!std::isnan(l) && !std::isnan(r) && l + r - 2 * m < 0)
                    at += 0.5 * (l - r) / (l + r - 2 * m);
            }
            return at;
        };
        const double rim = edgeAt(kDriftSpan / 2, none);
        rimAt = rim;
        std::vector<double> drift(static_cast<std::size_t>(L), none);
        double at = rim;
        turned = false;
        for (int k = 0; k < L && !std::isnan(at); ++k) {
            at = edgeAt(k, at);
            // A bow turns off the line slowly; faster, the step followed is grain or another edge.
            if (std::fabs(at - rim) > kDriftSlack + kDriftTurn * k) {
                turned = true;
                at = none;
            }
            drift[std::size_t(k)] = at - rim;
        }
        return drift;
    };
    // Each strip row's tone over `span` cells beyond end e from `skip` on (NaN where it reads few).
    const auto rimProfile = [&](int e, int skip, int span) {
        const double dir = e == 0 ? -1.0 : 1.0;
        std::vector<double> prof(std::size_t(rows), std::numeric_limits<double>::quiet_NaN());
        for (int d = 0; d < rows; ++d) {
            if (t0[std::size_t(d)] > t1[std::size_t(d)])
                continue;
            const double end = e == 0 ? t0[std::size_t(d)] : t1[std::size_t(d)];
            double sum = 0;
            int n = 0, x = 0, y = 0;
            for (int k = skip; k < std::min(run[e][d], skip + span); ++k)
                if (cellAt(end + dir * (kBeyond + 1 + k), d + lo, x, y)) {
                    const std::uint8_t* px = &image[(std::size_t(y) * w + x) * 3];
                    sum += 0.299 * px[0] + 0.587 * px[1] + 0.114 * px[2];
                    ++n;
                }
            if (n > span / 2)
                prof[std::size_t(d)] = sum / n;
        }
        return prof;
    };
    // How far the whole cross profile k cells beyond end e lies moved across from the rim's (over
    // kDriftSpan cells along, followed within kTrack a cell on); NaN from where it no longer
    // matches itself.
    const auto profileDrift = [&](int e, int L) {
        std::vector<double> drift(static_cast<std::size_t>(L), std::numeric_limits<double>::quiet_NaN());
        const std::vector<double> rim = rimProfile(e, 0, kDriftSpan);
        int at = 0;
        for (int k = 0; k < L; ++k) {
            double corr = 0.0;
            const std::vector<double> here = rimProfile(e, std::max(0, k - kDriftSpan / 2), kDriftSpan);
            at = int(profileShift(rim, here, at, kTrack, corr));
            if (corr < kBendMatch)
                break;
            drift[std::size_t(k)] = at;
        }
        return drift;
    };
    // Each side's tile: the known stretch beyond that end that nearly every row has, copied along
    // the line whole (the same shift for all its rows) so the line keeps its profile and texture.
    // A border's copies are moved across the line by how far its edge has drifted where they were
    // read (a bowed edge, copied a tile length off, lies off the rim's course), and its tile ends
    // where the drift grows past kDriftMost or the stretch leaves its grounds.
    int tile[2] = {0, 0};
    bool beyondGrounds[2] = {false, false};
    // Where a border's edge lies at each rim (NaN: not read), and which way it steps there.
    double rimEdge[2] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    bool rimRising[2] = {false, false};
    std::vector<int> sideways[2];
    for (int e = 0; e < 2; ++e) {
        std::vector<int> v;
        for (int d = 0; d < rows; ++d)
            if (t0[std::size_t(d)] <= t1[std::size_t(d)])
                v.push_back(run[e][d]);
        if (v.empty())
            continue;
        std::sort(v.begin(), v.end());
        tile[e] = v[v.size() / 10];
        const std::vector<std::array<double, 2>> flanks = flanksBeyond(e, tile[e]);
        if (isBorder(flanks)) {
            const int stay = staysOnItsGrounds(flanks);
            rimRising[e] = flankMean(flanks, 0, 1) > flankMean(flanks, 0, 0);
            bool turned = false;
            std::vector<double> drift = edgeDrift(e, stay, rimRising[e], rimEdge[e], turned);
            int k = 0;
            while (k < stay && !std::isnan(drift[std::size_t(k)]) && std::fabs(drift[std::size_t(k)]) <= kDriftMost)
                ++k;
            // An edge lost on the way (grain, another edge) is not followed: the stretch then goes
            // whole or, when it leaves its grounds, not at all. Cut back too far the tile would
            // repeat too often: the other end's tile carries the border across alone.
            bool followed = k == stay || !std::isnan(drift[std::size_t(k)]);
            // A stem bending off the line turns faster than a bowed border may: its edge is let go
            // while the whole profile across still lies on itself, moved across. Rather than copy
            // the whole stretch unmoved, which lays the stem off its course, that is followed (a
            // stretch leaving its grounds gives no tile either way).
            if (!followed && turned && stay >= tile[e]) {
                drift = profileDrift(e, stay);
                for (k = 0; k < stay && !std::isnan(drift[std::size_t(k)]) &&
                            std::fabs(drift[std::size_t(k)]) <= kDriftMost;)
                    ++k;
                followed = k == stay || !std::isnan(drift[std::size_t(k)]);
            }
            int L = !followed ? (stay < tile[e] ? 0 : tile[e]) : k == tile[e] || k >= 2 * kSteadySpan ? k : 0;
            tile[e] = L;
            beyondGrounds[e] = stay < int(flanks.size());
            sideways[e].assign(std::size_t(L), 0);
            for (int i = 0; i < L && followed; ++i)
                if (std::fabs(drift[std::size_t(i)]) >= kDriftLeast)
                    sideways[e][std::size_t(i)] = int(std::lround(drift[std::size_t(i)]));
        }
        if (tile[e] < kTileLeast)
            tile[e] = 0;
        else
            tile[e] = periodicTile(e, tile[e]);
    }
    if (tile[0] == 0 && tile[1] == 0) {
        out.found = false;
        return out;
    }
    out.followedBeyondGrounds = (tile[0] > 0 && beyondGrounds[0]) || (tile[1] > 0 && beyondGrounds[1]);
    // A bowed border's edge lies elsewhere at either rim. Carried across by one end's tile alone,
    // the copies are moved across the more the farther into the hole, to meet the other rim's edge
    // there rather than in a step (as far as a drift beyond an end moves them). With both tiles
    // each rim's edge goes half way and the two fade into each other.
    double toOther[2] = {0.0, 0.0};
    if (!std::isnan(rimEdge[0]) && !std::isnan(rimEdge[1]) && rimRising[0] == rimRising[1] &&
        std::fabs(rimEdge[1] - rimEdge[0]) >= kRimStepLeast && (tile[0] == 0) != (tile[1] == 0)) {
        const int e = tile[0] > 0 ? 0 : 1;
        toOther[e] = std::clamp(rimEdge[1 - e] - rimEdge[e], -kDriftMost, kDriftMost);
    }
    // The bend grows along the border's own row of the hole, alike on every row across: grown by
    // each row's own length it would shear the copies.
    double bendFrom = 0.0, bendSpan = 1.0;
    if (toOther[0] != 0.0 || toOther[1] != 0.0) {
        const int r = std::clamp(profileFrom + int(std::lround(0.5 * (rimEdge[0] + rimEdge[1]))), 0, rows - 1);
        if (t0[std::size_t(r)] <= t1[std::size_t(r)]) {
            bendFrom = t0[std::size_t(r)];
            bendSpan = std::max(1.0, t1[std::size_t(r)] - t0[std::size_t(r)]);
        } else
            toOther[0] = toOther[1] = 0.0;
    }
    out.bent = toOther[0] != 0.0 || toOther[1] != 0.0;
    const std::vector<std::uint8_t> before = image;
    // Each cell is written from `before` alone: rows on the job pool, each with lists of its own,
    // joined in row order.
    struct RowLists
    {
        std::vector<std::pair<int, int>> copies;
        std::vector<RimLineFill::Fade> fades;
        std::vector<RimLineFill::GroundFade> groundFades;
    };
    std::vector<RowLists> lists(static_cast<std::size_t>(h));
    forClaimedPieces(0u, unsigned(h), 8u, [&](unsigned from0, unsigned to0) {
        for (int y = int(from0); y < int(to0); ++y) {
            RowLists& own = lists[std::size_t(y)];
            for (int x = 0; x < w; ++x) {
                if (!isHole(x, y))
                    continue;
                const double dd = x * c + y * s - line.offset;
                const int row = int(std::lround(dd)) - lo;
                if (row < glo - lo || row >= all + glo - lo)
                    continue;
                const double t = -x * s + y * c, a = t0[row], b = t1[row];
                if (a > b)
                    continue;
                // The cell the tile from end e brings here, or -1.
                const auto from = [&](int e) {
                    if (tile[e] == 0)
                        return -1;
                    const double into = e == 0 ? t - a : b - t;
                    // Beside the strip a row's own known stretch may be shorter than the tile.
                    const int L = row >= 0 && row < rows ? tile[e] : std::min(tile[e], run[e][row]);
                    if (L < kTileLeast)
                        return -1;
                    const double dir = e == 0 ? -1.0 : 1.0;
                    const double shift = (std::floor((into + kBeyond + 1) / L) + 1) * L;
                    const double past = (t - bendFrom) / bendSpan;
                    const double bend = toOther[e] * std::clamp(e == 0 ? past : 1.0 - past, 0.0, 1.0);
                    // The strip keeps to whole tiles; beside it the copy may come a little nearer the
                    // end where the row's known stretch runs off the line.
                    const double nearest = row >= 0 && row < rows ? shift : into + kBeyond + 1;
                    for (double sh = shift; sh >= nearest; sh -= 1.0) {
                        // The edge's drift where the copy is read, k cells beyond the end.
                        const int k = std::clamp(int(sh - into - (kBeyond + 1)), 0, std::max(0, L - 1));
                        const int side = std::size_t(k) < sideways[e].size() ? sideways[e][std::size_t(k)] : 0;
                        // Bent off the known stretch (the rim turns), the copy is read unbent.
                        for (const double across : {side - bend, double(side)}) {
                            const int sx = x + int(std::lround(-dir * sh * s + across * c)),
                                      sy = y + int(std::lround(dir * sh * c + across * s));
                            if (sx >= 0 && sy >= 0 && sx < w && sy < h && usable(sx, sy))
                                return sy * w + sx;
                            if (bend == 0.0)
                                break;
                        }
                    }
                    return -1;
                };
                const double along = 1.0 - std::fabs(t - 0.5 * (a + b)) / std::max(1.0, 0.5 * (b - a));
                if (row < 0 || row >= rows) {
                    // The ground beside the strip: each end's copy, faded by how far off the strip.
                    const double off = row < 0 ? -row : row - (rows - 1);
                    // It rises from the strip's edge as the strip's own fade falls to it, or the two
                    // would meet in a line along the edge.
                    const double rise = std::clamp(off / kFadeSide, 0.0, 1.0);
                    // By the rims the fill goes on with the known ground there: little fade.
                    const double far = std::min(1.0, off / kGround), rims = std::clamp(2 * along, 0.0, 1.0);
                    const double fade = 0.5 * rims * rise * (1.0 - far * far);
                    const int l = from(0), r = from(1);
                    if (fade > 0 && l >= 0 && r >= 0)
                        own.groundFades.push_back({int(std::size_t(y) * w + x), {l, r}, float(fade)});
                    continue;
                }
                // The nearer end's tile; the other when the nearer brings none. Where the two meet
                // they fade into each other over a few cells.
                const int near = t - a <= b - t ? 0 : 1;
                int k = from(near), other = from(1 - near);
                const double wOther = std::clamp(0.5 - std::fabs(t - 0.5 * (a + b)) / kSeam, 0.0, 0.5);
                if (k < 0) {
                    k = other;
                    other = -1;
                }
                if (k < 0)
                    continue;
                const std::size_t j = std::size_t(y) * w + x;
                for (int ch = 0; ch < 3; ++ch) {
                    double v = before[std::size_t(k) * 3 + ch];
                    if (other >= 0)
                        v += wOther * (before[std::size_t(other) * 3 + ch] - v);
                    image[j * 3 + ch] = std::uint8_t(std::lround(v));
                }
                own.copies.emplace_back(int(j), k);
                if (other >= 0) {
                    const double d = row + lo, side = std::min(d - lo, hi - d) / kFadeSide;
                    const double fade = 0.5 * std::clamp(along, 0.0, 1.0) * std::clamp(side, 0.0, 1.0);
                    if (fade > 0)
                        own.fades.push_back({int(j), other, float(fade)});
                }
            }
        }
    });
    for (RowLists& l : lists) {
        out.copies.insert(out.copies.end(), l.copies.begin(), l.copies.end());
        out.fades.insert(out.fades.end(), l.fades.begin(), l.fades.end());
        out.groundFades.insert(out.groundFades.end(), l.groundFades.begin(), l.groundFades.end());
        l = RowLists();
    }
    for (const auto& cp : out.copies)
        marks[std::size_t(cp.first)] = known;
    // With a no-source mark, the line's known parts along the strip are no source either: copied
    // off the line they would lay ghosts of it beside the strip.
    if (known != 0) {
        // Each cell on its own: rows on the job pool, their lists joined in row order.
        std::vector<std::vector<int>> kept(static_cast<std::size_t>(h));
        forClaimedPieces(0u, unsigned(h), 8u, [&](unsigned from0, unsigned to0) {
            for (int y = int(from0); y < int(to0); ++y)
                for (int x = 0; x < w; ++x) {
                    const std::size_t j = std::size_t(y) * w + x;
                    const int row = int(std::lround(x * c + y * s - line.offset)) - lo;
                    // A cell wider each side: a copy's source may round a row off its target's.
                    if (row >= -1 && row <= rows && marks[j] == 0) {
                        marks[j] = known;
                        kept[std::size_t(y)].push_back(int(j));
                    }
                }
        });
        for (const std::vector<int>& k : kept)
            out.kept.insert(out.kept.end(), k.begin(), k.end());
    }
    return out;
}

} // namespace DataStorage
} // namespace Orvex
