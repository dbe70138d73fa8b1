#include "restore/engines/core/detail/PatchSearch.h"

#include "restore/engines/core/detail/CentreStream.h"
#include "restore/engines/core/detail/ChainLimit.h"
#include "restore/engines/core/detail/FixedModulo.h"
#include "restore/engines/core/detail/PatchCostSSE2.h"
#include "restore/engines/core/detail/RepeatGuard.h"
#include "restore/engines/core/detail/UnseenTones.h"
#include "restore/shared/GridGraphCut.h"
#include "simd/SimdLevel.h"
#include "foundation/JobsPool.h"
#include "restore/shared/PooledPathChooser.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace Orvex {
namespace DataStorage {

namespace {

using Document::Filters::PooledPathChooser;
using Document::Filters::pooledSearchMode;

// The part of the target square inside the field: offsets i in [i0, i1] (rows), k in [k0, k1].
struct CompareRange
{
    int i0, i1, k0, k1;
};

inline CompareRange compareRange(int P, int tx, int ty, int w, int h)
{
    return {std::max(-P, -ty), std::min(h - ty - 1, P), std::max(-P, -tx), std::min(w - tx - 1, P)};
}

inline bool sourceInside(const CompareRange& c, int sx, int sy, int w, int h)
{
    return sy + c.i0 >= 0 && sy + c.i1 < h && sx + c.k0 >= 0 && sx + c.k1 < w;
}

inline int saturatedCost(long long sum) { return sum > kWorstValidCost ? kWorstValidCost : int(sum); }

// Centres drawn and looked up together by the random search.
constexpr int kDrawBlock = 8;

// The fixed linear congruential generator of the search: 15-bit outputs.
struct SearchRandom
{
    std::uint32_t state;
    int next()
    {
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 0x7fff);
    }
};

// Walks the compared rows of a target and a source square: a marked or forbidden source pixel
// makes the pair invalid; `add` folds each known target pixel and its source into the sum, and
// `cost` turns the sum into the result, also when it reaches the bound at the end of a row.
template <typename Sum, typename Add, typename Cost>
inline int walkPatchPair(int P, int tx, int ty, int sx, int sy, const PatchField& f, int bound, Add add, Cost cost)
{
    const int w = f.width, h = f.height;
    const CompareRange c = compareRange(P, tx, ty, w, h);
    if (c.i0 > c.i1 || c.k0 > c.k1)
        return 0;
    if (!sourceInside(c, sx, sy, w, h))
        return kInvalidCost;
    Sum sum = 0;
    for (int i = c.i0; i <= c.i1; ++i) {
        const std::size_t trow = std::size_t(ty + i) * w + tx;
        const std::size_t srow = std::size_t(sy + i) * w + sx;
        for (int k = c.k0; k <= c.k1; ++k) {
            const std::size_t s = srow + k;
            if (!f.known[s] || f.forbidden[s] == 1)
                return kInvalidCost;
            const std::size_t t = trow + k;
            if (f.known[t])
                add(sum, f.image + t * 3, f.image + s * 3);
        }
        if (sum >= bound)
            return cost(sum);
    }
    return cost(sum);
}

// What a target expects of a term (GrainTerm); negative: the target has none.
float termExpected(const GrainTerm* g, int tx, int ty)
{
    if (!g || g->weight <= 0.0f || tx < g->x0 || ty < g->y0 || tx >= g->x0 + g->w || ty >= g->y0 + g->h)
        return -1.0f;
    return g->expected[std::size_t(ty - g->y0) * g->w + (tx - g->x0)];
}

// The contrasts a target expects of the field's terms, and the stripes' direction (0, 0: none).
struct ExpectedGrain
{
    float first = -1.0f, next = -1.0f;
    float flatBelow = -1.0f; // the first term's sources under this are flat (as ln(c + kFloor))
    float leanX = 0.0f, leanY = 0.0f;
    bool leans() const { return leanX != 0.0f || leanY != 0.0f; }
    bool none() const { return first < 0.0f && next < 0.0f && !leans(); }
};

void expectLean(const LeanTerm* l, int tx, int ty, ExpectedGrain& e)
{
    if (!l || l->weight <= 0.0f || tx < l->x0 || ty < l->y0 || tx >= l->x0 + l->w || ty >= l->y0 + l->h)
        return;
    const std::size_t i = (std::size_t(ty - l->y0) * l->w + (tx - l->x0)) * 2;
    e.leanX = l->expected[i];
    e.leanY = l->expected[i + 1];
}

ExpectedGrain targetGrain(int tx, int ty, const PatchField& f)
{
    ExpectedGrain e;
    if (f.grain) {
        e.first = termExpected(f.grain, tx, ty);
        e.next = termExpected(f.grain->next, tx, ty);
        if (e.first >= 0.0f) {
            const float asked = std::exp(e.first) - GrainTerm::kFloor;
            e.flatBelow = std::log(std::min(GrainTerm::kFlat, GrainTerm::kSoft * asked) + GrainTerm::kFloor);
        }
    }
    expectLean(f.lean, tx, ty, e);
    return e;
}

// One term's factor of a candidate for a target expecting `expected`: 1 without one.
double termFactor(const GrainTerm* g, float expected, int sx, int sy, int w, float flatBelow = -1.0f)
{
    if (expected < 0.0f)
        return 1.0;
    const float own = g->source[std::size_t(sy) * w + sx];
    if (own < 0.0f || own >= expected)
        return 1.0;
    const float l = own - expected;
    const double factor = 1.0 + double(g->weight * l * l);
    return own < flatBelow ? std::max(factor, double(GrainTerm::kFlatFactor)) : factor;
}

// The stripes term's factor of a candidate: 1 without one.
double leanFactor(const LeanTerm* l, const ExpectedGrain& e, int sx, int sy, int w)
{
    if (!e.leans())
        return 1.0;
    const float* s = l->source + (std::size_t(sy) * w + sx) * 2;
    const double along = double(e.leanX) * s[0] + double(e.leanY) * s[1];
    const double off = std::sqrt(double(s[0]) * s[0] + double(s[1]) * s[1]) - along;
    return off > 0.0 ? 1.0 + 0.5 * double(l->weight) * off : 1.0;
}

// The grain terms' factor of a candidate: 1 without one.
double grainFactor(const ExpectedGrain& e, int sx, int sy, const PatchField& f)
{
    if (e.none() || sx < 0 || sy < 0 || sx >= f.width || sy >= f.height)
        return 1.0;
    const double lean = leanFactor(f.lean, e, sx, sy, f.width);
    if (!f.grain)
        return lean;
    return termFactor(f.grain, e.first, sx, sy, f.width, e.flatBelow) *
           termFactor(f.grain->next, e.next, sx, sy, f.width) * lean;
}

// A cost with the grain term: the squared differences times its factor, summed under the bound
// divided by it, so that they stop as early as the whole would.
template <typename Cost>
inline int withGrain(const ExpectedGrain& expected, int sx, int sy, const PatchField& f, int bound, Cost cost)
{
    const double m = grainFactor(expected, sx, sy, f);
    if (m <= 1.0)
        return cost(bound);
    const int c = cost(int(std::ceil(double(bound) / m)));
    return c >= kWorstValidCost ? c : saturatedCost((long long)std::floor(double(c) * m));
}

// The selected form of the squared differences, with the grain term of a target expecting
// `expected` (targetGrain).
inline int withUnseen(int P, int tx, int ty, int sx, int sy, const PatchField& f, int bound, int c)
{
    if (!f.unseenTones || c >= bound || c >= kWorstValidCost)
        return c;
    // Still a valid candidate however much it brings.
    return int(std::min<long long>((long long)c + unseenTonePenalty(P, tx, ty, sx, sy, f), kWorstValidCost - 1));
}

inline int ratedCost(PatchCostFunction cost, const ExpectedGrain& expected, int P, int tx, int ty, int sx, int sy,
                     const PatchField& f, int bound)
{
    const int c = expected.none()
                      ? cost(P, tx, ty, sx, sy, f, bound)
                      : withGrain(expected, sx, sy, f, bound, [&](int b) { return cost(P, tx, ty, sx, sy, f, b); });
    return withUnseen(P, tx, ty, sx, sy, f, bound, c);
}

// A cost under the bound of a candidate deep in a chain of copies goes behind the shallower
// ones; it stays valid.
inline int withChain(const PatchField& f, int sx, int sy, int bound, int c)
{
    if (!f.chain || c >= bound || c >= kWorstValidCost || !f.chain->deep(sx, sy))
        return c;
    return int(std::min<long long>((long long)c + ChainLimit::kDeepCost, kWorstValidCost - 1));
}

// A cost under the bound with the repeat penalty of the candidate added (a cost at or over the
// bound stays there: the penalty is never negative), then the chain's.
inline int withRepeat(const PatchField& f, int sx, int sy, int bound, int c)
{
    if (!f.repeat || c >= bound || c >= kWorstValidCost)
        return withChain(f, sx, sy, bound, c);
    const double more = f.repeat->penalty(sx, sy);
    return withChain(f, sx, sy, bound, more <= 0.0 ? c : saturatedCost((long long)c + (long long)std::floor(more)));
}

int scaledCost(int P, int tx, int ty, int sx, int sy, const PatchField& f, int bound, float ratio)
{
    return walkPatchPair<int>(
        P, tx, ty, sx, sy, f, bound,
        [ratio](int& sum, const std::uint8_t* a, const std::uint8_t* b) {
            const float d0 = float(a[0]) - std::min(float(b[0]) * ratio, 255.0f);
            const float d1 = float(a[1]) - std::min(float(b[1]) * ratio, 255.0f);
            const float d2 = float(a[2]) - std::min(float(b[2]) * ratio, 255.0f);
            const float total = ((d2 * d2 + d1 * d1) + d0 * d0) + float(sum);
            sum = total >= float(kWorstValidCost) ? kWorstValidCost : int(total);
        },
        [](int sum) { return sum; });
}

} // namespace

float levellingRatio(bool levelling, float targetLuminance, const PatchField& f, int cx, int cy)
{
    if (!levelling || !f.luminance)
        return 1.0f;
    const float l = f.luminance[std::size_t(cy) * f.width + cx];
    return l > 0.0f ? targetLuminance / l : 1.0f;
}

int patchCostScalar(int P, int tx, int ty, int sx, int sy, const PatchField& f, int bound)
{
    return walkPatchPair<long long>(
        P, tx, ty, sx, sy, f, bound,
        [](long long& sum, const std::uint8_t* a, const std::uint8_t* b) {
            const int d0 = int(a[0]) - b[0], d1 = int(a[1]) - b[1], d2 = int(a[2]) - b[2];
            sum += d0 * d0 + d1 * d1 + d2 * d2;
        },
        [](long long sum) { return saturatedCost(sum); });
}

PatchCostFunction selectPatchCost() { return simdLevel() >= 1 ? &patchCostSSE2 : &patchCostScalar; }

int patchCost(int P, int tx, int ty, int sx, int sy, const PatchField& field, int bound)
{
    return ratedCost(selectPatchCost(), targetGrain(tx, ty, field), P, tx, ty, sx, sy, field, bound);
}

int patchCostScaled(int P, int tx, int ty, int sx, int sy, const PatchField& f, int bound, float ratio)
{
    const ExpectedGrain expected = targetGrain(tx, ty, f);
    const int c = expected.none() ? scaledCost(P, tx, ty, sx, sy, f, bound, ratio)
                                  : withGrain(expected, sx, sy, f, bound,
                                              [&](int b) { return scaledCost(P, tx, ty, sx, sy, f, b, ratio); });
    return withUnseen(P, tx, ty, sx, sy, f, bound, c);
}

namespace {

// Candidates rated in order before the rest go to the job pool: they bring the bound down, so
// that the pooled ratings stop early as the serial ones do.
constexpr int kRatedInOrderFirst = 24;
// At least this many valid candidates left to rate go to the pool, at least kPooledChunk a part.
constexpr int kPooledFrom = 96;
constexpr unsigned kPooledChunk = 32;

// A pooled rating: the cost and the bound it was rated under.
struct RatedCentre
{
    int cost = kInvalidCost;
    int bound = kInvalidCost;
};

struct alignas(64) PublishedBound
{
    std::atomic<int> bound;
};

// One drawn centre: where the generator stood after it, how many random draws it took.
struct DrawnCentre
{
    int x = 0, y = 0;
    bool ok = false;
    long long draws = 0;
    std::uint32_t stateAfter = 0;
};

} // namespace

bool searchPatch(int a, int count, int P, int tx, int ty, const PatchField& f, bool levelling, int& outSx,
                 int& outSy, float& outRatio, std::uint32_t seedOffset, bool* stopBeforeGrowing, int startBound,
                 const GrowCheck* mayGrow, const PartRunner* runner)
{
    if (stopBeforeGrowing)
        *stopBeforeGrowing = false;
    const int w = f.width, h = f.height;
    if (w <= 0 || h <= 0 || count < 1 || a < 0)
        return false;
    const PatchCostFunction cost = selectPatchCost();
    const ExpectedGrain grain = targetGrain(tx, ty, f);
    int cMin = 0, cMax = 0, rMin = 0, rMax = 0, columns = 1, rows = 1;
    FixedModulo byColumns, byRows;
    long long n = 0;
    auto window = [&] {
        cMin = std::max(0, tx - a);
        cMax = std::min(w - 1, tx + a);
        rMin = std::max(0, ty - a);
        rMax = std::min(h - 1, ty + a);
        columns = cMax - cMin + 1;
        rows = rMax - rMin + 1;
        byColumns = FixedModulo(std::uint32_t(columns));
        byRows = FixedModulo(std::uint32_t(rows));
        n = (static_cast<long long>(columns) * rows) / 4;
    };
    window();
    const float targetLuminance = f.luminance ? f.luminance[std::size_t(ty) * w + tx] : 0.0f;
    SearchRandom random{std::uint32_t(tx + ty) + seedOffset};
    auto usable = [&](int x, int y) {
        const std::size_t i = std::size_t(y) * w + x;
        return f.known[i] != 0 && f.forbidden[i] != 1;
    };
    std::vector<int> list;
    bool listed = false;
    bool halted = false;
    auto stopped = [&] { return mayGrow && mayGrow->stop && mayGrow->stop->load(std::memory_order_relaxed); };
    // A whole batch missed: pick among every usable centre instead (the window's last row and
    // column are not listed). The list holds until the window grows.
    auto pickListed = [&](DrawnCentre& d) {
        if (!listed) {
            list.clear();
            for (int y = rMin; y < rMax; ++y)
                for (int x = cMin; x < cMax; ++x)
                    if (usable(x, y))
                        list.push_back(y * w + x);
            listed = true;
        }
        if (list.empty())
            return false;
        const int pick = list[std::size_t(random.next()) % list.size()];
        d.x = pick % w;
        d.y = pick / w;
        d.ok = true;
        return true;
    };
    // The next centre the generator gives in the current window. The buffers do not change
    // during a search, so drawing ahead of the ratings draws what the serial order would. Deep in
    // a hole nearly every centre misses: they are drawn kDrawBlock at a time and looked up
    // together, rather than each lookup waiting for the one before, and the generator goes on
    // from the first that hits.
    auto draw = [&] {
        DrawnCentre d;
        d.x = cMin;
        d.y = rMin;
        for (long long batch = 0; batch < n + 1;) {
            if (stopped()) {
                halted = true;
                return d;
            }
            const int m = int(std::min<long long>(kDrawBlock, n + 1 - batch));
            std::array<int, kDrawBlock> xs{}, ys{};
            std::array<std::uint32_t, kDrawBlock> states{};
            SearchRandom ahead = random;
            for (int j = 0; j < m; ++j) {
                xs[j] = cMin + int(byColumns.of(std::uint32_t(ahead.next())));
                ys[j] = rMin + int(byRows.of(std::uint32_t(ahead.next())));
                states[j] = ahead.state;
            }
            unsigned hits = 0;
            for (int j = 0; j < m; ++j) {
                const std::size_t i = std::size_t(ys[j]) * w + xs[j];
                hits |= unsigned((f.known[i] != 0) & (f.forbidden[i] != 1)) << j;
            }
            int j = 0;
            while (j < m - 1 && !(hits & (1u << j)))
                ++j;
            d.x = xs[j];
            d.y = ys[j];
            d.draws += j + 1;
            batch += j + 1;
            random.state = states[j];
            if (hits) {
                d.ok = true;
                break;
            }
        }
        if (!d.ok)
            pickListed(d);
        d.stateAfter = random.state;
        return d;
    };
    // The centres of a batch rated on the pool, from one stretch of the generator's stream looked
    // up in parts (CentreStream.h): the centres, draw counts and generator states that draw() one
    // after another gives.
    std::vector<CentreHit> hits;
    auto drawBatch = [&](int wanted, std::vector<DrawnCentre>& out) {
        const CentreWindow stream{cMin, rMin, byColumns, byRows, &f};
        std::uint32_t origin = random.state;
        std::uint64_t pos = 0, scanned = 0;
        std::size_t next = 0;
        hits.clear();
        for (int j = 0; j < wanted; ++j) {
            if (stopped()) {
                halted = true;
                return;
            }
            DrawnCentre d;
            const std::uint64_t limit = pos + std::uint64_t(n) + 1;
            while (next == hits.size() && scanned < limit) {
                // Enough for the centres still wanted at the rate met so far.
                const std::uint64_t rate = (scanned + 1) / (hits.size() + 1) + 1;
                const std::uint64_t more = std::clamp<std::uint64_t>(std::uint64_t(wanted - j) * rate,
                                                                     kCentreScanPart / 2, 16 * kCentreScanPart);
                const std::uint64_t count = std::min(more, limit - scanned);
                scanCentres(stream, origin, scanned, count, hits, runner);
                scanned += count;
            }
            if (next < hits.size() && hits[next].index < limit) {
                const CentreHit& hit = hits[next++];
                d.x = hit.x;
                d.y = hit.y;
                d.ok = true;
                d.draws = (long long)(hit.index - pos) + 1;
                random.state = hit.stateAfter;
                pos = hit.index + 1;
            } else {
                // n + 1 misses: the last of them stays, as in draw().
                const CentreHit last = centreAt(stream, origin, limit - 1);
                d.x = last.x;
                d.y = last.y;
                d.draws = n + 1;
                random.state = last.stateAfter;
                pos = limit;
                if (pickListed(d)) {
                    // The generator drew once more: the stream goes on from there.
                    origin = random.state;
                    pos = scanned = 0;
                    hits.clear();
                    next = 0;
                }
            }
            d.stateAfter = random.state;
            out.push_back(d);
        }
    };

    // Ratings with brightness levelling sum through float and are rated in order only; so are
    // all of them when the pool may use one part, or when rating in order has lately been the
    // faster (on a loaded machine the parts wait for cores).
    thread_local PooledPathChooser paths;
    const bool poolable = !levelling && parallelChunkLimit > 1 && count >= kRatedInOrderFirst + kPooledFrom;
    const bool pooled = poolable && paths.pooledNext(pooledSearchMode());
    const auto started = std::chrono::steady_clock::now();
    int bound = std::min(startBound, kWorstValidCost);
    int valid = 0;
    long long draws = 0;
    std::vector<DrawnCentre> ahead;
    std::vector<RatedCentre> rated;
    while (valid < count) {
        if (stopped())
            return false;
        const int left = count - valid;
        const bool batch = pooled && valid >= kRatedInOrderFirst && left >= kPooledFrom;
        ahead.clear();
        if (batch && runner)
            drawBatch(left, ahead);
        else
            for (int j = 0; j < (batch ? left : 1) && !halted; ++j)
                ahead.push_back(draw());
        if (halted)
            return false;
        if (batch) {
            // The centres drawn ahead are rated in parts on the job pool, each part in order
            // under the lowest cost found so far before its centres: in the search, in the part
            // itself and in the parts before it that have published one. Every such cost is
            // valid and drawn before, so the bound of the rating in order is never above it,
            // and a part's verdict tells the rating in order's (see below), whatever the timing.
            const ChunkPlan plan = JobsPool::planChunks(0, unsigned(ahead.size()), kPooledChunk, 0, 0);
            rated.assign(ahead.size(), RatedCentre{});
            std::array<PublishedBound, JobsPool::kMaxThreads> published;
            for (PublishedBound& p : published)
                p.bound.store(bound, std::memory_order_relaxed);
            const int startBound = bound;
            const std::function<void(unsigned)> ratePart = [&](unsigned part) {
                const std::size_t from = std::size_t(part) * plan.size;
                const std::size_t to = std::min(ahead.size(), from + plan.size);
                int partBound = startBound;
                for (std::size_t j = from; j < to; ++j) {
                    if ((j - from) % 8 == 0)
                        for (unsigned k = 0; k < part && k < published.size(); ++k)
                            partBound = std::min(partBound, published[k].bound.load(std::memory_order_relaxed));
                    if (!ahead[j].ok)
                        continue;
                    const int c = withRepeat(f, ahead[j].x, ahead[j].y, partBound,
                                             ratedCost(cost, grain, P, tx, ty, ahead[j].x, ahead[j].y, f, partBound));
                    rated[j] = {c, partBound};
                    if (c < partBound) {
                        partBound = c;
                        if (part < published.size())
                            published[part].bound.store(c, std::memory_order_relaxed);
                    }
                }
            };
            if (runner)
                runner->run(runner->context, plan.count, ratePart);
            else
                JobsPool::parallelFor(0, plan.count, [&](unsigned first, unsigned last) {
                    for (unsigned part = first; part < last; ++part)
                        ratePart(part);
                });
        }
        for (std::size_t j = 0; j < ahead.size(); ++j) {
            const DrawnCentre& d = ahead[j];
            draws += d.draws;
            if (d.ok) {
                const float ratio = levellingRatio(levelling, targetLuminance, f, d.x, d.y);
                int c = 0;
                const RatedCentre r = batch ? rated[j] : RatedCentre{};
                // Sums grow row by row and a rating stops after the first row that reaches its
                // bound: a cost below the part's bound is exact; a walk that met an invalid
                // pixel under a bound not above the one in force meets it in order too; one that
                // stopped, valid, under a bound not below it stops in order no later, valid and
                // not better. Anything else is rated again with the bound in force.
                if (batch && (r.cost < r.bound || (r.cost == kInvalidCost && bound >= r.bound) ||
                              (r.cost < kWorstValidCost && bound <= r.bound) || bound == r.bound))
                    c = r.cost;
                else
                    c = withRepeat(f, d.x, d.y, bound,
                                   levelling ? patchCostScaled(P, tx, ty, d.x, d.y, f, bound, ratio)
                                             : ratedCost(cost, grain, P, tx, ty, d.x, d.y, f, bound));
                if (c < kWorstValidCost) {
                    ++valid;
                    draws = 0;
                    if (c < bound) {
                        bound = c;
                        outSx = d.x;
                        outSy = d.y;
                        outRatio = ratio;
                    }
                }
            }
            if (draws > n) {
                if (stopBeforeGrowing) {
                    *stopBeforeGrowing = true;
                    return false;
                }
                if (a >= w && a >= h) {
                    if (poolable)
                        paths.record(pooled, std::chrono::steady_clock::now() - started, std::size_t(count));
                    return valid > 0;
                }
                a = a > (1 << 29) ? (1 << 30) : std::max(1, a * 2);
                if (mayGrow && mayGrow->allow && !mayGrow->allow(mayGrow->context, a))
                    return false;
                window();
                listed = false;
                // What was drawn ahead belongs to the old window.
                random.state = d.stateAfter;
                break;
            }
            if (valid >= count)
                break;
        }
    }
    if (poolable)
        paths.record(pooled, std::chrono::steady_clock::now() - started, std::size_t(count));
    return valid > 0;
}

namespace {

// A window of at least twice this many centres is rated in parts when a runner is given, about
// this many a part: a part costs a queue and a wake, about as much as rating a few dozen centres.
constexpr long long kPartedCentres = 512;
constexpr unsigned kMaxCentreParts = 64;

// One part's rows of rateCentres: the first of the lowest costs under the bound in row order,
// the bound lowered by what the parts before it published (their centres come first, so they
// win ties: only a lower cost can beat them).
struct CentrePart
{
    int cost = kInvalidCost;
    int x = -1, y = -1;
};

} // namespace

bool rateCentres(int x0, int x1, int y0, int y1, int P, int tx, int ty, const PatchField& f, bool levelling,
                 int& bound, int& outSx, int& outSy, float& outRatio, CentreFilter usable, const void* context,
                 const PartRunner* parts)
{
    const int w = f.width, h = f.height;
    if (w <= 0 || h <= 0)
        return false;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, w - 1);
    y1 = std::min(y1, h - 1);
    const PatchCostFunction cost = selectPatchCost();
    const ExpectedGrain grain = targetGrain(tx, ty, f);
    const float targetLuminance = f.luminance ? f.luminance[std::size_t(ty) * w + tx] : 0.0f;
    const long long columns = std::max(0, x1 - x0 + 1), rows = std::max(0, y1 - y0 + 1);
    // Levelled sums go through float and may stop at a row whose partial sum is above the final
    // one: those are rated in order only.
    if (parts && parts->run && !levelling && rows > 1 && columns * rows >= 2 * kPartedCentres) {
        const int rowsPerPart = int(std::max<long long>(1, kPartedCentres / std::max<long long>(1, columns)));
        const unsigned count =
            unsigned(std::min<long long>(kMaxCentreParts, (rows + rowsPerPart - 1) / rowsPerPart));
        const int partRows = int((rows + count - 1) / count);
        std::array<PublishedBound, kMaxCentreParts> published;
        std::array<CentrePart, kMaxCentreParts> found;
        for (PublishedBound& p : published)
            p.bound.store(bound, std::memory_order_relaxed);
        const int startBound = bound;
        const std::function<void(unsigned)> ratePart = [&](unsigned part) {
            const int from = y0 + int(part) * partRows, to = std::min(y1, from + partRows - 1);
            CentrePart best;
            int partBound = startBound;
            for (int y = from; y <= to; ++y) {
                for (unsigned k = 0; k < part; ++k)
                    partBound = std::min(partBound, published[k].bound.load(std::memory_order_relaxed));
                for (int x = x0; x <= x1; ++x) {
                    if (usable && !usable(context, x, y))
                        continue;
                    const int c = ratedCost(cost, grain, P, tx, ty, x, y, f, partBound);
                    if (c < partBound) {
                        partBound = c;
                        best = {c, x, y};
                        published[part].bound.store(c, std::memory_order_relaxed);
                    }
                }
            }
            found[part] = best;
        };
        parts->run(parts->context, count, ratePart);
        // A cost below a part's bound is exact: the first part with the lowest one holds the
        // centre the rating in order ends on.
        bool any = false;
        for (unsigned part = 0; part < count; ++part)
            if (found[part].x >= 0 && found[part].cost < bound) {
                bound = found[part].cost;
                outSx = found[part].x;
                outSy = found[part].y;
                outRatio = levellingRatio(false, targetLuminance, f, outSx, outSy);
                any = true;
            }
        return any;
    }
    bool found = false;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            if (usable && !usable(context, x, y))
                continue;
            const float ratio = levellingRatio(levelling, targetLuminance, f, x, y);
            const int c = levelling ? patchCostScaled(P, tx, ty, x, y, f, bound, ratio)
                                    : ratedCost(cost, grain, P, tx, ty, x, y, f, bound);
            if (c < bound) {
                bound = c;
                outSx = x;
                outSy = y;
                outRatio = ratio;
                found = true;
            }
        }
    return found;
}

void refinePatch(int r, int K, int cx, int cy, int P, int tx, int ty, const PatchField& f, bool levelling,
                 int& outSx, int& outSy, float& outRatio, const PartRunner* parts)
{
    outSx = -1;
    outSy = -1;
    if (r < 0)
        return;
    const long long centreX = static_cast<long long>(cx) * K, centreY = static_cast<long long>(cy) * K;
    const long long lo = -(1LL << 30), hi = 1LL << 30;
    int bound = kInvalidCost;
    rateCentres(int(std::clamp(centreX - r, lo, hi)), int(std::clamp(centreX + r, lo, hi)),
                int(std::clamp(centreY - r, lo, hi)), int(std::clamp(centreY + r, lo, hi)), P, tx, ty, f, levelling,
                bound, outSx, outSy, outRatio, nullptr, nullptr, parts);
}

void pastePatch(int R, int w, int h, int tx, int ty, int sx, int sy, std::uint8_t* known, std::uint8_t* image,
                std::uint8_t* patch, float* energy, GridGraphCut& graphCut, float ratio, std::uint8_t* content)
{
    EnergyPart whole;
    whole.data = energy;
    whole.w = w;
    whole.h = h;
    pastePatch(R, w, h, tx, ty, sx, sy, known, image, patch, whole, graphCut, ratio, content);
}

namespace {

// The pixels of the placement (side 2 Q + 1) that must keep the image: the ring's and the
// square's edge's, which bounded the cut before, unless they may be taken back; an unknown pixel
// of the square always takes the patch.
const std::uint8_t* recutKeep(int R, int Q, int w, int h, int tx, int ty, int sx, int sy, const std::uint8_t* isKnown,
                              const Recut& recut)
{
    thread_local std::vector<std::uint8_t> keep;
    const int side = 2 * Q + 1;
    keep.assign(std::size_t(side) * side, 0);
    for (int j = -Q; j <= Q; ++j)
        for (int i = -Q; i <= Q; ++i) {
            const int x = tx + i, y = ty + j, u = sx + i, v = sy + j;
            const bool target = x >= 0 && y >= 0 && x < w && y < h;
            const bool square = std::abs(i) <= R && std::abs(j) <= R;
            if ((std::abs(i) < R && std::abs(j) < R) || (square && target && !isKnown[std::size_t(y) * w + x]))
                continue;
            const bool inside = target && u >= 0 && v >= 0 && u < w && v < h;
            const bool free = inside && recut.mayRecut(recut.context, x, y) && recut.sourceUsable(recut.context, u, v);
            keep[std::size_t(j + Q) * side + (i + Q)] = free ? 0 : 1;
        }
    return keep.data();
}

// The energy of the source pixel each held pixel of the target square takes (side 2 R + 1), as
// the field holds it before the paste. Source pixels outside the part are asked as one rectangle
// when the part can tell them so.
const float* sourceEnergies(int R, int tx, int ty, int sx, int sy, int sk0, int sk1, int si0, int si1, int ti0,
                            int ti1, int tk0, int tk1, const EnergyPart& energy)
{
    thread_local std::vector<float> sourceEnergy, asked;
    const int S = 2 * R + 1;
    sourceEnergy.resize(std::size_t(S) * S);
    const int ax = sx + sk0, ay = sy + si0, aw = sk1 - sk0 + 1, ah = si1 - si0 + 1;
    const bool batch = energy.outsideRect && aw > 0 && ah > 0 &&
                       !(energy.holds(ax, ay) && energy.holds(ax + aw - 1, ay + ah - 1));
    if (batch) {
        asked.resize(std::size_t(aw) * std::size_t(ah));
        energy.outsideRect(energy.context, ax, ay, aw, ah, asked.data());
    }
    for (int j = ti0; j <= ti1; ++j)
        for (int i = tk0; i <= tk1; ++i) {
            if (!energy.holds(tx + i, ty + j))
                continue;
            const int u = sx + std::clamp(i, sk0, sk1), v = sy + std::clamp(j, si0, si1);
            float& e = sourceEnergy[std::size_t(j + R) * S + (i + R)];
            if (!batch || energy.holds(u, v))
                e = energy.get(u, v);
            else
                e = asked[std::size_t(v - ay) * std::size_t(aw) + std::size_t(u - ax)];
        }
    return sourceEnergy.data();
}

} // namespace

namespace {

int placementRadius(int R, const Recut& recut)
{
    return recut.mayRecut && recut.sourceUsable ? R + std::max(0, recut.reach) : R;
}

// The placement's pixels from around (sx, sy), edges repeated past the field, times ratio.
void fillPatch(int Q, int w, int h, int sx, int sy, const std::uint8_t* image, std::uint8_t* patch, float ratio)
{
    const int side = 2 * Q + 1;
    const int qk0 = std::max(-Q, -sx), qk1 = std::min(w - sx - 1, Q);
    const int qi0 = std::max(-Q, -sy), qi1 = std::min(h - sy - 1, Q);
    const bool scaled = ratio != 1.0f;
    for (int j = -Q; j <= Q; ++j) {
        const int sj = std::clamp(j, qi0, qi1);
        for (int i = -Q; i <= Q; ++i) {
            const int si = std::clamp(i, qk0, qk1);
            const std::size_t s = std::size_t(sy + sj) * w + (sx + si);
            const std::uint8_t* src = image + s * 3;
            std::uint8_t* dst = patch + (std::size_t(j + Q) * side + (i + Q)) * 3;
            if (scaled) {
                for (int c = 0; c < 3; ++c) {
                    const long v = std::lround(float(src[c]) * ratio);
                    dst[c] = std::uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
                }
            } else {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
            }
        }
    }
}

} // namespace

void pastePatch(int R, int w, int h, int tx, int ty, int sx, int sy, std::uint8_t* known, std::uint8_t* image,
                std::uint8_t* patch, const EnergyPart& energy, GridGraphCut& graphCut, float ratio,
                std::uint8_t* content, const Recut& recut, const GridGraphCut::PlannedCut* planned)
{
    const int S = 2 * R + 1;
    const int Q = placementRadius(R, recut), side = 2 * Q + 1;
    const int sk0 = std::max(-R, -sx), sk1 = std::min(w - sx - 1, R);
    const int si0 = std::max(-R, -sy), si1 = std::min(h - sy - 1, R);
    const int tk0 = std::max(-R, -tx), tk1 = std::min(w - tx - 1, R);
    const int ti0 = std::max(-R, -ty), ti1 = std::min(h - ty - 1, R);
    const std::uint8_t* const isKnown = known ? known : graphCut.labels().data();
    fillPatch(Q, w, h, sx, sy, image, patch, ratio);
    // Read before the square's unknown pixels are marked known.
    const std::uint8_t* keep =
        Q > R && !planned ? recutKeep(R, Q, w, h, tx, ty, sx, sy, isKnown, recut) : nullptr;
    // The image keeps what it holds until the cut: where the hole still holds the defect, the
    // seam sees the patch differ from it and keeps away from the unknown pixels, rather than
    // hugging them as it would if they held the patch already. Every pixel of the target square
    // takes the energy of its source pixel, as the source held it before this paste (the squares
    // may overlap); the unknown ones become known for the search.
    const float* sourceEnergy = sourceEnergies(R, tx, ty, sx, sy, sk0, sk1, si0, si1, ti0, ti1, tk0, tk1, energy);
    for (int j = ti0; j <= ti1; ++j)
        for (int i = tk0; i <= tk1; ++i) {
            const std::size_t t = std::size_t(ty + j) * w + (tx + i);
            if (!isKnown[t]) {
                if (known)
                    known[t] = 1;
                if (content)
                    content[t] = 1;
            }
            if (energy.holds(tx + i, ty + j))
                energy.at(tx + i, ty + j) = sourceEnergy[std::size_t(j + R) * S + (i + R)];
        }
    if (planned)
        graphCut.pasteCut(*planned);
    else
        graphCut.cutAndPaste(0, 0, tx - Q, ty - Q, side, side, keep);
}

void planPaste(int R, int w, int h, int tx, int ty, int sx, int sy, const std::uint8_t* image,
               const GridGraphCut& graphCut, float ratio, const Recut& recut, GridGraphCut::PlannedCut& cut)
{
    thread_local GridGraphCut::CutGraph graph;
    readPaste(R, w, h, tx, ty, sx, sy, image, graphCut, ratio, recut, graph);
    GridGraphCut::solveCut(graph, cut);
}

void readPaste(int R, int w, int h, int tx, int ty, int sx, int sy, const std::uint8_t* image,
               const GridGraphCut& graphCut, float ratio, const Recut& recut, GridGraphCut::CutGraph& graph)
{
    thread_local std::vector<std::uint8_t> patch;
    const int Q = placementRadius(R, recut), side = 2 * Q + 1;
    patch.resize(std::size_t(side) * side * 3);
    fillPatch(Q, w, h, sx, sy, image, patch.data(), ratio);
    const std::uint8_t* keep =
        Q > R ? recutKeep(R, Q, w, h, tx, ty, sx, sy, graphCut.labels().data(), recut) : nullptr;
    graphCut.readCut(patch.data(), 0, 0, tx - Q, ty - Q, side, side, keep, graph);
}

void planPasteReads(int R, int tx, int ty, int sx, int sy, const Recut& recut, IRect& target, IRect& source)
{
    const int Q = placementRadius(R, recut);
    target = IRect(tx - Q, ty - Q, tx + Q + 1, ty + Q + 1);
    source = IRect(sx - Q, sy - Q, sx + Q + 1, sy + Q + 1);
}

} // namespace DataStorage
} // namespace Orvex
