#include "restore/engines/core_v3/detail/NeighbourhoodDistance.h"

#include <algorithm>
#include <limits>

namespace Orvex {
namespace ns_Pentimore_v3 {

namespace {

constexpr double kNoCountedPair = 2e9;
// A candidate whose window shares less than this part of the target's known weight is compared
// on a sliver: across a narrow hole the far bank matches on a few outer rows and its pixel lands
// on the wrong side of an edge. Such a candidate counts as no match.
constexpr double kLeastSharedWeight = 0.5;

inline bool shortOfShare(double sharedWeight, double targetWeight)
{
    return sharedWeight < kLeastSharedWeight * targetWeight;
}
// No running mean exceeds the largest squared RGB difference: under a limit at or above it the
// quick tests can rule nothing out (a search starts under 1e9 or more until its first find).
constexpr double kLargestDifference = 3.0 * 255.0 * 255.0;

inline int squaredRgbDifference(std::uint32_t a, std::uint32_t b)
{
    const int db = int(a & 0xff) - int(b & 0xff);
    const int dg = int((a >> 8) & 0xff) - int((b >> 8) & 0xff);
    const int dr = int((a >> 16) & 0xff) - int((b >> 16) & 0xff);
    return db * db + dg * dg + dr * dr;
}

} // namespace

void NeighbourhoodDistance::clear()
{
    m_mask = nullptr;
    m_pixels = nullptr;
    m_targetPixels = nullptr;
    m_kernel = nullptr;
    m_unknownBits.clear();
    m_tx = m_ty = -1;
}

void NeighbourhoodDistance::reset(int width, int height, int halfW, const GaussKernel* kernel, const std::uint8_t* workMask,
                             std::uint8_t knownMarker, const std::uint32_t* pixels, int pixelStride)
{
    m_width = width;
    m_height = height;
    m_halfW = halfW;
    m_kernel = kernel;
    m_mask = workMask;
    m_known = knownMarker;
    m_pixels = pixels;
    m_targetPixels = pixels;
    m_stride = pixelStride;
    m_wordsPerRow = (width + 63) / 64;
    m_unknownBits.assign(std::size_t(m_wordsPerRow) * std::size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* m = workMask + std::size_t(y) * width;
        std::uint64_t* bits = m_unknownBits.data() + std::size_t(y) * m_wordsPerRow;
        for (int x = 0; x < width; ++x)
            if (m[x] != knownMarker)
                bits[x >> 6] |= std::uint64_t(1) << (x & 63);
    }
    m_tx = m_ty = -1;
    m_rowProducts = selectRowProducts();
    m_screenRow = selectScreenRow();
    m_screenRow4 = selectScreenRow4();
}

void NeighbourhoodDistance::markKnown(int x, int y)
{
    m_unknownBits[std::size_t(y) * m_wordsPerRow + std::size_t(x >> 6)] &= ~(std::uint64_t(1) << (x & 63));
    m_tx = m_ty = -1; // the prepared target may have gained a known neighbour
}

void NeighbourhoodDistance::markUnknown(int x, int y)
{
    m_unknownBits[std::size_t(y) * m_wordsPerRow + std::size_t(x >> 6)] |= std::uint64_t(1) << (x & 63);
    m_tx = m_ty = -1;
}

void NeighbourhoodDistance::setTarget(int tx, int ty)
{
    m_tx = tx;
    m_ty = ty;
    m_dyMin = -std::min(m_halfW, ty);
    m_dyMax = std::min(m_halfW, m_height - 1 - ty);
    m_dxMin = -std::min(m_halfW, tx);
    m_dxMax = std::min(m_halfW, m_width - 1 - tx);
    const int rows = m_dyMax - m_dyMin + 1;
    const int count = m_dxMax - m_dxMin + 1;
    // Room for a quick-test span that starts inside the row to read its last group of four.
    m_denseStride = (count + 6) & ~3;
    const std::size_t dense = std::size_t(m_denseStride) * std::size_t(rows);
    m_denseWeight.resize(dense);
    m_densePixel.resize(dense);
    m_screenWeight.resize(dense);
    m_rowBegin.resize(std::size_t(rows) + 1);
    m_entry.resize(std::size_t(rows) * std::size_t(count));
    m_weightSum.resize(std::size_t(rows));
    m_rowWeight.resize(std::size_t(rows));
    m_rowSpan.resize(std::size_t(rows) * 2);
    // Every element of the dense rows is written: the weight where the target pixel is known,
    // else 0, and 0 in the padding.
    double running = 0.0;
    int entries = 0;
    for (int r = 0; r < rows; ++r) {
        const int dy = m_dyMin + r;
        const std::size_t row = std::size_t(r) * m_denseStride;
        m_rowBegin[std::size_t(r)] = entries;
        const std::uint8_t* m = m_mask + std::size_t(ty + dy) * m_width + tx + m_dxMin;
        const std::uint32_t* p = m_targetPixels + std::size_t(ty + dy) * m_stride + tx + m_dxMin;
        const double* k = m_kernel->centre + dy * m_kernel->side + m_dxMin;
        double* dw = m_denseWeight.data() + row;
        std::uint32_t* dp = m_densePixel.data() + row;
        float* sw = m_screenWeight.data() + row;
        double rowWeight = 0.0;
        int first = 0, last = -1;
        for (int i = 0; i < count; ++i) {
            if (m[i] != m_known) {
                dw[i] = 0.0;
                dp[i] = 0u;
                sw[i] = 0.0f;
                continue;
            }
            if (last < 0)
                first = i;
            last = i;
            m_entry[std::size_t(entries++)] = i;
            dw[i] = k[i];
            dp[i] = p[i];
            sw[i] = float(k[i]);
            running += k[i];
            rowWeight += k[i];
        }
        for (int i = count; i < m_denseStride; ++i) {
            dw[i] = 0.0;
            dp[i] = 0u;
            sw[i] = 0.0f;
        }
        m_weightSum[std::size_t(r)] = running;
        m_rowWeight[std::size_t(r)] = rowWeight;
        m_rowSpan[std::size_t(r) * 2] = first;
        m_rowSpan[std::size_t(r) * 2 + 1] = last;
    }
    m_rowBegin[std::size_t(rows)] = entries;
    // Single-precision products and lane sums of a row (count / 4 + 4 roundings, a few more
    // where the row is read in three pieces), the weights' own rounding, and the few ulps of
    // the exact sums, for both the sum and the weight: three times that is ample.
    m_screenMargin = 3.0 * double(count / 4 + 12) * 0x1p-24 + 1e-9;
}

int NeighbourhoodDistance::centreSplit(int i0, int i1) const
{
    const int count = i1 - i0 + 1;
    if (count < kCentre + 4)
        return -1;
    // The pieces before the last end on a multiple of four: the row kernels read whole
    // groups of four weights, which must be 0 past a piece's end.
    const int centre = std::clamp(-m_dxMin - kCentre / 2 - i0, 0, count - kCentre);
    return std::min((centre + 2) & ~3, (count - kCentre) & ~3);
}

bool NeighbourhoodDistance::exceeds(int cx, int cy, double limit) const
{
    if (!sameWindow(cx, cy) || limit >= kLargestDifference)
        return false;
    const int rows = m_dyMax - m_dyMin + 1;
    const double bound = limit * (1.0 + m_screenMargin);
    double sum = 0.0, sumW = 0.0;
    bool firstRow = true;
    for (int r = 0; r < rows; ++r) {
        // Only the span between the row's first and last entry has weights.
        const int i0 = m_rowSpan[std::size_t(r) * 2], i1 = m_rowSpan[std::size_t(r) * 2 + 1];
        if (i1 < i0)
            continue; // the running mean stays as it was
        const std::size_t at = std::size_t(r) * m_denseStride + std::size_t(i0);
        const int y = cy + m_dyMin + r, x0 = cx + m_dxMin + i0, x1 = cx + m_dxMin + i1;
        const bool known = rowKnown(y, x0, x1);
        const std::uint32_t* const pixels = m_pixels + std::size_t(y) * m_stride + x0;
        const std::uint8_t* const mask = known ? nullptr : m_mask + std::size_t(y) * m_width + x0;
        const std::uint32_t* const target = m_densePixel.data() + at;
        const float* const weights = m_screenWeight.data() + at;
        const double rowWeight = m_rowWeight[std::size_t(r)];
        // Reading on to a multiple of four inside the image: the weights there are 0.
        const int count = i1 - i0 + 1, padded = (count + 3) & ~3;
        const int split = firstRow ? centreSplit(i0, i1) : -1;
        firstRow = false;
        if (split >= 0) {
            // The centre first: most candidates are ruled out by it alone.
            float wA = 0.0f, wL = 0.0f, wR = 0.0f;
            const float sA = m_screenRow(pixels + split, mask ? mask + split : nullptr, m_known, target + split,
                                         weights + split, kCentre, &wA);
            if (double(sA) > bound * rowWeight)
                return true;
            const float sL = split > 0 ? m_screenRow(pixels, mask, m_known, target, weights, split, &wL) : 0.0f;
            const int from = split + kCentre, right = count - from, rightPadded = (right + 3) & ~3;
            const float sR = right > 0 ? m_screenRow(pixels + from, mask ? mask + from : nullptr, m_known,
                                                     target + from, weights + from,
                                                     x0 + from + rightPadded <= m_width ? rightPadded : right, &wR)
                                       : 0.0f;
            sum += (double(sA) + double(sL)) + double(sR);
            sumW += known ? rowWeight : (double(wA) + double(wL)) + double(wR);
        } else {
            float w = 0.0f;
            sum += double(m_screenRow(pixels, mask, m_known, target, weights, x0 + padded <= m_width ? padded : count,
                                      &w));
            sumW += known ? rowWeight : double(w);
        }
        if (sumW > 0.0 && sum > bound * sumW)
            return true;
    }
    return false;
}

void NeighbourhoodDistance::exceedsMany(const Point* candidates, int n, double limit, std::uint8_t* out,
                                        double* lowerBound) const
{
    constexpr int kChunk = 8;
    for (int c0 = 0; c0 < n; c0 += kChunk)
        exceedsChunk(candidates + c0, std::min(kChunk, n - c0), limit, out + c0, lowerBound ? lowerBound + c0 : nullptr);
}

void NeighbourhoodDistance::exceedsChunk(const Point* candidates, int n, double limit, std::uint8_t* out,
                                         double* lowerBound) const
{
    // The live candidates (a short group of four repeats its last one): where their windows
    // start, whether their row is all known, and their running sums.
    int active[8];
    std::ptrdiff_t pixelAt[8], maskAt[8]; // window rows' starts: row r at + r * stride
    bool known[8];
    double activeSum[8], activeWeight[8];
    int live = 0;
    for (int i = 0; i < n; ++i) {
        out[i] = 0;
        if (lowerBound)
            lowerBound[i] = -1.0;
        if (limit < kLargestDifference && sameWindow(candidates[i].x, candidates[i].y)) {
            const Point& c = candidates[i];
            pixelAt[live] = std::ptrdiff_t(c.y + m_dyMin) * m_stride + c.x + m_dxMin;
            maskAt[live] = std::ptrdiff_t(c.y + m_dyMin) * m_width + c.x + m_dxMin;
            active[live] = i;
            activeSum[live] = activeWeight[live] = 0.0;
            ++live;
        }
    }
    if (live == 0)
        return;
    // Candidates of one row, as the search mostly gives them, share one test of the span their
    // windows cover; they stay in one row as the live ones thin out.
    bool oneRow = true;
    for (int k = 1; k < live && oneRow; ++k) {
        const Point& a = candidates[active[k - 1]];
        const Point& b = candidates[active[k]];
        oneRow = b.y == a.y && b.x >= a.x;
    }
    oneRow = oneRow && candidates[active[live - 1]].x - candidates[active[0]].x < 64;

    const int rows = m_dyMax - m_dyMin + 1;
    const double bound = limit * (1.0 + m_screenMargin);
    bool firstRow = true;
    for (int r = 0; r < rows && live > 0; ++r) {
        const int i0 = m_rowSpan[std::size_t(r) * 2], i1 = m_rowSpan[std::size_t(r) * 2 + 1];
        if (i1 < i0)
            continue;
        const std::size_t at = std::size_t(r) * m_denseStride + std::size_t(i0);
        const std::uint32_t* const target = m_densePixel.data() + at;
        const float* const weights = m_screenWeight.data() + at;
        const int count = i1 - i0 + 1;
        const int dy = m_dyMin + r, dx = m_dxMin + i0;
        const double rowWeight = m_rowWeight[std::size_t(r)];
        const int split = firstRow ? centreSplit(i0, i1) : -1;
        firstRow = false;

        const bool allKnown = oneRow && rowKnown(candidates[active[0]].y + dy, candidates[active[0]].x + dx,
                                                 candidates[active[live - 1]].x + dx + count - 1);
        for (int k = 0; k < live; ++k) {
            const Point& c = candidates[active[k]];
            known[k] = allKnown || rowKnown(c.y + dy, c.x + dx, c.x + dx + count - 1);
        }
        const std::uint32_t* const rowPixels = m_pixels + std::ptrdiff_t(r) * m_stride + i0;
        const std::uint8_t* const rowMask = m_mask + std::ptrdiff_t(r) * m_width + i0;
        // The most elements the group at a may read from `from` on without leaving the image,
        // up to `want`: past the span the weights are 0, so reading on to a multiple of four
        // inside the image gives the same sums without a tail.
        auto readable = [&](int a, int group, int from, int want) {
            const int padded = (want + 3) & ~3;
            return candidates[active[a + group - 1]].x + dx + from + padded <= m_width
                           && (oneRow || [&] {
                                  for (int j = 0; j < group - 1; ++j)
                                      if (candidates[active[a + j]].x + dx + from + padded > m_width)
                                          return false;
                                  return true;
                              }())
                       ? padded
                       : want;
        };
        // Rows of the group at a, from element `from` on (a short group repeats its last one).
        auto group4 = [&](int a, int group, int from, const std::uint32_t* p[4], const std::uint8_t* m[4]) {
            for (int j = 0; j < 4; ++j) {
                const int k = a + std::min(j, group - 1);
                p[j] = rowPixels + pixelAt[k] + from;
                m[j] = known[k] ? nullptr : rowMask + maskAt[k] + from;
            }
        };
        auto keep = [&](int& kept, int k) {
            active[kept] = active[k];
            pixelAt[kept] = pixelAt[k];
            maskAt[kept] = maskAt[k];
            known[kept] = known[k];
            ++kept;
        };
        // Rules the live candidate k out on its running sums after this row, or keeps them.
        auto judge = [&](int& kept, int k, double sum, double sumW) {
            if (sumW > 0.0 && sum > bound * sumW) {
                out[active[k]] = 1;
                return;
            }
            activeSum[kept] = sum;
            activeWeight[kept] = sumW;
            keep(kept, k);
        };

        int kept = 0;
        if (split < 0) {
            for (int a = 0; a < live; a += 4) {
                const int group = std::min(4, live - a);
                const std::uint32_t* p[4];
                const std::uint8_t* m[4];
                group4(a, group, 0, p, m);
                float sums[4], weightSums[4];
                m_screenRow4(p, m, m_known, target, weights, readable(a, group, 0, count), sums, weightSums);
                for (int j = 0; j < group; ++j) {
                    const int k = a + j;
                    judge(kept, k, activeSum[k] + double(sums[j]),
                          activeWeight[k] + (m[j] ? double(weightSums[j]) : rowWeight));
                }
            }
            live = kept;
            continue;
        }

        // The first row with entries, as exceeds() takes it: the centre piece rules most
        // candidates out before the rest of the row is read (the running sums are still 0).
        float centreSum[8], centreWeight[8];
        for (int a = 0; a < live; a += 4) {
            const int group = std::min(4, live - a);
            const std::uint32_t* p[4];
            const std::uint8_t* m[4];
            group4(a, group, split, p, m);
            float sums[4], weightSums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            m_screenRow4(p, m, m_known, target + split, weights + split, kCentre, sums, weightSums);
            for (int j = 0; j < group; ++j) {
                const int k = a + j;
                if (double(sums[j]) > bound * rowWeight) {
                    out[active[k]] = 1;
                    continue;
                }
                centreSum[kept] = sums[j];
                centreWeight[kept] = weightSums[j];
                keep(kept, k);
            }
        }
        live = kept;
        kept = 0;
        const int from = split + kCentre, right = count - from;
        for (int a = 0; a < live; a += 4) {
            const int group = std::min(4, live - a);
            float leftSums[4] = {0.0f, 0.0f, 0.0f, 0.0f}, leftWeights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            float rightSums[4] = {0.0f, 0.0f, 0.0f, 0.0f}, rightWeights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            const std::uint32_t* p[4];
            const std::uint8_t* m[4];
            if (split > 0) {
                group4(a, group, 0, p, m);
                m_screenRow4(p, m, m_known, target, weights, split, leftSums, leftWeights);
            }
            if (right > 0) {
                group4(a, group, from, p, m);
                m_screenRow4(p, m, m_known, target + from, weights + from, readable(a, group, from, right), rightSums,
                             rightWeights);
            }
            for (int j = 0; j < group; ++j) {
                const int k = a + j;
                judge(kept, k, (double(centreSum[k]) + double(leftSums[j])) + double(rightSums[j]),
                      known[k] ? rowWeight
                               : (double(centreWeight[k]) + double(leftWeights[j])) + double(rightWeights[j]));
            }
        }
        live = kept;
    }
    // The candidates left have been through every row: their running sums are those of the
    // whole window, each within the quick test's relative margin of the exact one.
    if (lowerBound)
        for (int k = 0; k < live; ++k)
            if (activeWeight[k] > 0.0)
                lowerBound[active[k]] = activeSum[k] / activeWeight[k] * (1.0 - 3.0 * m_screenMargin);
}

struct NeighbourhoodDistance::Candidate
{
    int cx = 0;
    int cy = 0;
    double result = 0.0;
    double sum = 0.0;
    double sumW = 0.0;
    double peak = -1.0; // highest running mean checked, the result included
    bool every = true; // every entry counted so far: sumW is the prepared running sum
    bool active = true;
};

void NeighbourhoodDistance::evaluate(Candidate* c, int n, double limit, Scratch& scratch, bool whole) const
{
    const int rows = m_dyMax - m_dyMin + 1;
    const double wholeBound = rows > 0 ? limit * m_weightSum[std::size_t(rows - 1)] : 0.0;
    // Each array on its own: a thread's scratch outlives a run whose growth failed between them.
    for (int j = 0; j < n; ++j)
        for (std::vector<double>* a : {&scratch.products[j], &scratch.counted[j]})
            if (a->size() < std::size_t(m_denseStride))
                a->resize(std::size_t(m_denseStride));
    std::vector<double>* const products = scratch.products;
    std::vector<double>* const counted = scratch.counted;
    const std::int32_t* const entry = m_entry.data();
    int active = n;
    for (int r = 0; r < rows; ++r) {
        const int b = m_rowBegin[std::size_t(r)], e = m_rowBegin[std::size_t(r) + 1];
        if (b < e) {
            const std::size_t row = std::size_t(r) * m_denseStride;
            const double* const weights = m_denseWeight.data() + row;
            // Only the products of the row's entries are read: from the group of four that
            // holds the first entry to the last entry.
            const int g0 = entry[b] & ~3, span = entry[e - 1] - g0 + 1;
            bool known[2] = {true, true};
            for (int j = 0; j < n; ++j) {
                if (!c[j].active)
                    continue;
                const int y = c[j].cy + m_dyMin + r, x0 = c[j].cx + m_dxMin + g0;
                known[j] = rowKnown(y, x0, x0 + span - 1);
                m_rowProducts(m_pixels + std::size_t(y) * m_stride + x0,
                              known[j] ? nullptr : m_mask + std::size_t(y) * m_width + x0, m_known,
                              m_densePixel.data() + row + g0, weights + g0, span, products[j].data() + g0,
                              known[j] ? nullptr : counted[j].data() + g0);
            }
            // The sums in offset order; two candidates as two independent chains.
            if (active == 2) {
                const double* p0 = products[0].data();
                const double* p1 = products[1].data();
                double s0 = c[0].sum, s1 = c[1].sum;
                for (int k = b; k < e; ++k) {
                    s0 += p0[entry[k]];
                    s1 += p1[entry[k]];
                }
                c[0].sum = s0;
                c[1].sum = s1;
            } else {
                for (int j = 0; j < n; ++j) {
                    if (!c[j].active)
                        continue;
                    const double* p = products[j].data();
                    double s = c[j].sum;
                    for (int k = b; k < e; ++k)
                        s += p[entry[k]];
                    c[j].sum = s;
                }
            }
            for (int j = 0; j < n; ++j) {
                Candidate& q = c[j];
                if (!q.active)
                    continue;
                if (known[j] && q.every) {
                    q.sumW = m_weightSum[std::size_t(r)];
                } else {
                    q.every = q.every && known[j];
                    const double* w = known[j] ? weights : counted[j].data();
                    double sw = q.sumW;
                    for (int k = b; k < e; ++k)
                        sw += w[entry[k]];
                    q.sumW = sw;
                }
            }
        }
        for (int j = 0; j < n; ++j) {
            Candidate& q = c[j];
            if (!q.active)
                continue;
            if (whole) {
                if (q.sum > wholeBound) {
                    q.result = q.sum / m_weightSum[std::size_t(rows - 1)];
                    q.active = false;
                    --active;
                }
            } else if (q.sumW > 0.0) {
                const double mean = q.sum / q.sumW;
                q.peak = std::max(q.peak, mean);
                if (mean > limit) {
                    q.result = mean;
                    q.active = false;
                    --active;
                }
            }
        }
        if (active == 0)
            return;
    }
    for (int j = 0; j < n; ++j) {
        Candidate& q = c[j];
        if (!q.active)
            continue;
        q.result = q.sumW > 0.0 && !shortOfShare(q.sumW, m_weightSum[std::size_t(rows - 1)]) ? q.sum / q.sumW
                                                                                             : kNoCountedPair;
        q.peak = std::max(q.peak, q.result);
    }
}

double NeighbourhoodDistance::distance(int cx, int cy, double limit) const
{
    double peak = 0.0;
    return distance(cx, cy, limit, m_scratch, peak);
}

double NeighbourhoodDistance::distance(int cx, int cy, double limit, Scratch& scratch, double& peak) const
{
    if (!sameWindow(cx, cy))
        return plainDistance(m_tx, m_ty, cx, cy, limit, peak);
    Candidate c;
    c.cx = cx;
    c.cy = cy;
    evaluate(&c, 1, limit, scratch);
    peak = c.peak;
    return c.result;
}

double NeighbourhoodDistance::wholeDistance(int cx, int cy, double limit) const
{
    double peak = 0.0;
    if (!sameWindow(cx, cy)) // beside the image's edge: the whole window, seldom
        return plainDistance(m_tx, m_ty, cx, cy, std::numeric_limits<double>::infinity(), peak);
    Candidate c;
    c.cx = cx;
    c.cy = cy;
    evaluate(&c, 1, limit, m_scratch, true);
    return c.result;
}

double NeighbourhoodDistance::plainDistance(int tx, int ty, int cx, int cy, double limit) const
{
    double peak = 0.0;
    return plainDistance(tx, ty, cx, cy, limit, peak);
}

double NeighbourhoodDistance::plainDistance(int tx, int ty, int cx, int cy, double limit, double& peak) const
{
    peak = -1.0;
    const int dyMin = -std::min(m_halfW, std::min(ty, cy));
    const int dyMax = std::min(m_halfW, std::min(m_height - 1 - ty, m_height - 1 - cy));
    const int dxMin = -std::min(m_halfW, std::min(tx, cx));
    const int dxMax = std::min(m_halfW, std::min(m_width - 1 - tx, m_width - 1 - cx));
    double sum = 0.0, sumW = 0.0, targetW = 0.0;
    for (int dy = dyMin; dy <= dyMax; ++dy) {
        const std::uint8_t* mt = m_mask + std::size_t(ty + dy) * m_width + tx;
        const std::uint8_t* mc = m_mask + std::size_t(cy + dy) * m_width + cx;
        const std::uint32_t* pt = m_targetPixels + std::size_t(ty + dy) * m_stride + tx;
        const std::uint32_t* pc = m_pixels + std::size_t(cy + dy) * m_stride + cx;
        const double* k = m_kernel->centre + dy * m_kernel->side;
        for (int dx = dxMin; dx <= dxMax; ++dx) {
            if (mt[dx] != m_known)
                continue;
            const double w = k[dx];
            targetW += w;
            if (mc[dx] != m_known)
                continue;
            sumW += w;
            sum += w * double(squaredRgbDifference(pt[dx], pc[dx]));
        }
        if (sumW > 0.0) {
            const double mean = sum / sumW;
            peak = std::max(peak, mean);
            if (mean > limit)
                return mean;
        }
    }
    const double result = sumW > 0.0 && !shortOfShare(sumW, targetW) ? sum / sumW : kNoCountedPair;
    peak = std::max(peak, result);
    return result;
}

} // namespace ns_Pentimore_v3
} // namespace Orvex
