/*
 * Measures how much the square windows around two pixels differ: the kernel-weighted mean of
 * squared colour differences over the offsets where both pixels are known. reset takes the image
 * and mask, setTarget packs the target's window into dense rows, and distance or tracePair then
 * compare candidates against it row by row, stopping once the running mean exceeds a limit.
 * Candidates whose window is cut more than the target's go through the plain loops, which read
 * mask and pixels directly. A trace keeps the totals after each row, so resolve can answer later
 * for another limit without touching pixels. Each markKnown calls for a new setTarget.
 */
#include "restore/ThirdGenDistance.h"

#include <algorithm>
#include <limits>

namespace Orvex {
namespace ns_Pentimore_v3 {

namespace {

// Lies above any real result: with non-negative weights the mean cannot exceed 3 * 255 * 255 =
// 195075.
constexpr double kNoCountedPair = 2e9;

// The top byte of each pixel is ignored.
inline int squaredRgbDifference(std::uint32_t a, std::uint32_t b)
{
    const int db = int(a & 0xff) - int(b & 0xff);
    const int dg = int((a >> 8) & 0xff) - int((b >> 8) & 0xff);
    const int dr = int((a >> 16) & 0xff) - int((b >> 16) & 0xff);
    return db * db + dg * dg + dr * dr;
}

} // namespace

void ThirdGenDistance::clear()
{
    // Only the borrowed pointers, the bit map and the target are dropped; reset has to run before
    // the next use.
    m_mask = nullptr;
    m_pixels = nullptr;
    m_kernel = nullptr;
    m_unknownBits.clear();
    m_tx = m_ty = -1;
}

void ThirdGenDistance::reset(int width, int height, int halfW, const GaussKernel* kernel, const std::uint8_t* workMask,
                             std::uint8_t knownMarker, const std::uint32_t* pixels, int pixelStride)
{
    m_width = width;
    m_height = height;
    m_halfW = halfW;
    // Kernel, mask and pixels are kept as pointers, not copied, so they must outlive their use
    // here. Mask rows are width bytes apart, pixel rows pixelStride elements.
    m_kernel = kernel;
    m_mask = workMask;
    m_known = knownMarker;
    m_pixels = pixels;
    m_stride = pixelStride;
    // One bit per pixel, set where unknown, each row starting on a new word: a width of 65 takes
    // two words. The unused bits at a row's end stay 0.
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
}

void ThirdGenDistance::markKnown(int x, int y)
{
    // Only the bit changes here. The mask byte has to be set to the known marker by the caller,
    // because setTarget and the plain loops read the mask while rowKnown reads the bits, and the
    // two must agree.
    m_unknownBits[std::size_t(y) * m_wordsPerRow + std::size_t(x >> 6)] &= ~(std::uint64_t(1) << (x & 63));
    m_tx = m_ty = -1; // the prepared target may have gained a known neighbour
}

// Tests up to 64 pixels at a time; x0 and x1 are both inclusive and must lie inside the row.
bool ThirdGenDistance::rowKnown(int y, int x0, int x1) const
{
    const std::uint64_t* bits = m_unknownBits.data() + std::size_t(y) * m_wordsPerRow;
    const int w0 = x0 >> 6, w1 = x1 >> 6;
    // For x0 = 60 and x1 = 70, first keeps bits 60 to 63 of word 0 and last keeps bits 0 to 6 of
    // word 1. Both shifts stay within 0 to 63, as the language requires.
    const std::uint64_t first = ~std::uint64_t(0) << (x0 & 63);
    const std::uint64_t last = ~std::uint64_t(0) >> (63 - (x1 & 63));
    if (w0 == w1)
        return (bits[w0] & first & last) == 0;
    if (bits[w0] & first)
        return false;
    for (int w = w0 + 1; w < w1; ++w)
        if (bits[w])
            return false;
    return (bits[w1] & last) == 0;
}

void ThirdGenDistance::setTarget(int tx, int ty)
{
    m_tx = tx;
    m_ty = ty;
    // The window is clipped at the image edges: with m_halfW 4 and tx 1, m_dxMin is -1 and m_dxMax
    // is 4 if the image is wide enough.
    m_dyMin = -std::min(m_halfW, ty);
    m_dyMax = std::min(m_halfW, m_height - 1 - ty);
    m_dxMin = -std::min(m_halfW, tx);
    m_dxMax = std::min(m_halfW, m_width - 1 - tx);
    const int rows = m_dyMax - m_dyMin + 1;
    // Rounded up to a multiple of four: 9 columns take 12 slots. Slots of unknown pixels and the
    // padding keep weight 0.
    m_denseStride = (m_dxMax - m_dxMin + 1 + 3) & ~3;
    m_denseWeight.assign(std::size_t(m_denseStride) * std::size_t(rows), 0.0);
    m_densePixel.assign(m_denseWeight.size(), 0u);
    m_rowBegin.clear();
    m_entry.clear();
    m_weightSum.clear();
    for (int i = 0; i < 2; ++i) {
        m_products[i].resize(std::size_t(m_denseStride));
        m_counted[i].resize(std::size_t(m_denseStride));
    }
    double running = 0.0;
    for (int dy = m_dyMin; dy <= m_dyMax; ++dy) {
        const std::size_t row = std::size_t(dy - m_dyMin) * m_denseStride;
        // Row r owns the entries from m_rowBegin[r] up to m_rowBegin[r + 1]; the value pushed
        // after the loop closes the last row.
        m_rowBegin.push_back(std::int32_t(m_entry.size()));
        const std::uint8_t* m = m_mask + std::size_t(ty + dy) * m_width + tx;
        const std::uint32_t* p = m_pixels + std::size_t(ty + dy) * m_stride + tx;
        const double* k = m_kernel->centre + dy * m_kernel->side;
        for (int dx = m_dxMin; dx <= m_dxMax; ++dx) {
            if (m[dx] != m_known)
                continue;
            const int i = dx - m_dxMin;
            m_entry.push_back(i);
            m_denseWeight[row + std::size_t(i)] = k[dx];
            m_densePixel[row + std::size_t(i)] = p[dx];
            running += k[dx];
        }
        // The total over all rows so far, not this row's own, so evaluate can take it over without
        // adding anything.
        m_weightSum.push_back(running);
    }
    m_rowBegin.push_back(std::int32_t(m_entry.size()));
}

// True when the candidate's window covers the target's clipped one, so that every prepared offset
// stays inside the image. With m_dxMin at -1, cx = 2 passes and cx = 0 does not.
bool ThirdGenDistance::sameWindow(int cx, int cy) const
{
    // A candidate near the image edge cuts the window further: the plain form handles that.
    return -std::min(m_halfW, cy) <= m_dyMin && std::min(m_halfW, m_height - 1 - cy) >= m_dyMax &&
           -std::min(m_halfW, cx) <= m_dxMin && std::min(m_halfW, m_width - 1 - cx) >= m_dxMax;
}

// Running state of one candidate within evaluate; active turns false once the limit is exceeded,
// and result is final from then on.
struct ThirdGenDistance::Candidate
{
    int cx = 0;
    int cy = 0;
    Trace* trace = nullptr;
    double result = 0.0;
    double sum = 0.0;
    double sumW = 0.0;
    bool every = true; // every entry counted so far: sumW is the prepared running sum
    bool active = true;
};

// Handles one or two candidates (n is at most 2) against the prepared target. The row results go
// into buffers of the object, so calls on the same object must not overlap in time.
void ThirdGenDistance::evaluate(Candidate* c, int n, double limit) const
{
    const int rows = m_dyMax - m_dyMin + 1;
    const int count = m_dxMax - m_dxMin + 1;
    for (int j = 0; j < n; ++j)
        if (Trace* t = c[j].trace) {
            // The vectors only grow, so a reused trace may hold old values past the end; rows
            // tells how many are valid.
            if (int(t->sum.size()) < rows) {
                t->sum.resize(std::size_t(rows));
                t->weight.resize(std::size_t(rows));
            }
            t->rows = 0;
            t->complete = false;
        }
    const std::int32_t* const entry = m_entry.data();
    int active = n;
    for (int r = 0; r < rows; ++r) {
        const int b = m_rowBegin[std::size_t(r)], e = m_rowBegin[std::size_t(r) + 1];
        if (b < e) {
            const std::size_t row = std::size_t(r) * m_denseStride;
            const double* const weights = m_denseWeight.data() + row;
            bool known[2] = {true, true};
            for (int j = 0; j < n; ++j) {
                if (!c[j].active)
                    continue;
                const int y = c[j].cy + m_dyMin + r, x0 = c[j].cx + m_dxMin;
                // A fully known row needs no mask, so null is passed for it and m_counted is not
                // read afterwards; the target's own weights serve instead.
                known[j] = rowKnown(y, x0, x0 + count - 1);
                m_rowProducts(m_pixels + std::size_t(y) * m_stride + x0,
                              known[j] ? nullptr : m_mask + std::size_t(y) * m_width + x0, m_known,
                              m_densePixel.data() + row, weights, count, m_products[j].data(),
                              known[j] ? nullptr : m_counted[j].data());
            }
            // The sums in offset order; two candidates as two independent chains.
            if (active == 2) {
                const double* p0 = m_products[0].data();
                const double* p1 = m_products[1].data();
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
                    const double* p = m_products[j].data();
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
                // Holds while each row so far was fully known for the candidate. After the first
                // gap the weights have to be added entry by entry for good, as the prepared total
                // would include skipped pixels.
                if (known[j] && q.every) {
                    q.sumW = m_weightSum[std::size_t(r)];
                } else {
                    q.every = q.every && known[j];
                    const double* w = known[j] ? weights : m_counted[j].data();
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
            // Rows without entries are recorded too, repeating the previous totals, so trace row r
            // is always window row r.
            if (q.trace) {
                q.trace->sum[std::size_t(r)] = q.sum;
                q.trace->weight[std::size_t(r)] = q.sumW;
                q.trace->rows = r + 1;
            }
            // The running mean can fall again, so this stop is part of the result: with limit 80,
            // a first row of mean 100 ends the search even if an equally weighted row of zero
            // difference would bring it to 50.
            if (q.sumW > 0.0 && q.sum / q.sumW > limit) {
                q.result = q.sum / q.sumW;
                q.active = false;
                --active;
            }
        }
        if (active == 0)
            return;
    }
    for (int j = 0; j < n; ++j) {
        Candidate& q = c[j];
        if (!q.active)
            continue;
        q.result = q.sumW > 0.0 ? q.sum / q.sumW : kNoCountedPair;
        if (q.trace)
            q.trace->complete = true;
    }
}

double ThirdGenDistance::distance(int cx, int cy, double limit) const
{
    // The plain form clips the window by both pixels, so fewer offsets may count than for other
    // candidates.
    if (!sameWindow(cx, cy))
        return plainDistance(m_tx, m_ty, cx, cy, limit);
    Candidate c;
    c.cx = cx;
    c.cy = cy;
    evaluate(&c, 1, limit);
    return c.result;
}

void ThirdGenDistance::tracePair(int ax, int ay, int bx, int by, double limit, Trace& a, Trace& b) const
{
    // Only candidates that fit the prepared window are packed into c, so b may sit in slot 0 when
    // a went the plain way. The two traces must be different objects.
    Candidate c[2];
    int n = 0;
    if (sameWindow(ax, ay)) {
        c[n].cx = ax;
        c[n].cy = ay;
        c[n++].trace = &a;
    } else {
        tracePlain(m_tx, m_ty, ax, ay, limit, a);
    }
    if (sameWindow(bx, by)) {
        c[n].cx = bx;
        c[n].cy = by;
        c[n++].trace = &b;
    } else {
        tracePlain(m_tx, m_ty, bx, by, limit, b);
    }
    if (n > 0)
        evaluate(c, n, limit);
}

// Replays the stop test on the recorded totals. A trace made with limit 50 that stopped at mean 60
// gives 60 for limit 55, but infinity for limit 70.
double ThirdGenDistance::resolve(const Trace& t, double limit)
{
    for (int r = 0; r < t.rows; ++r) {
        const double w = t.weight[std::size_t(r)];
        if (w > 0.0 && t.sum[std::size_t(r)] / w > limit)
            return t.sum[std::size_t(r)] / w;
    }
    if (t.complete && t.rows > 0) {
        const double w = t.weight[std::size_t(t.rows) - 1];
        return w > 0.0 ? t.sum[std::size_t(t.rows) - 1] / w : kNoCountedPair;
    }
    // Traced under a lower limit than asked for: the rows past the stop are unknown.
    return std::numeric_limits<double>::infinity();
}

void ThirdGenDistance::tracePlain(int tx, int ty, int cx, int cy, double limit, Trace& t) const
{
    // Clipped by whichever of the two pixels is nearer to each edge, so both windows stay inside
    // the image.
    const int dyMin = -std::min(m_halfW, std::min(ty, cy));
    const int dyMax = std::min(m_halfW, std::min(m_height - 1 - ty, m_height - 1 - cy));
    const int dxMin = -std::min(m_halfW, std::min(tx, cx));
    const int dxMax = std::min(m_halfW, std::min(m_width - 1 - tx, m_width - 1 - cx));
    const int rows = dyMax - dyMin + 1;
    if (int(t.sum.size()) < rows) {
        t.sum.resize(std::size_t(rows));
        t.weight.resize(std::size_t(rows));
    }
    t.rows = 0;
    t.complete = false;
    double sum = 0.0, sumW = 0.0;
    for (int dy = dyMin; dy <= dyMax; ++dy) {
        const std::uint8_t* mt = m_mask + std::size_t(ty + dy) * m_width + tx;
        const std::uint8_t* mc = m_mask + std::size_t(cy + dy) * m_width + cx;
        const std::uint32_t* pt = m_pixels + std::size_t(ty + dy) * m_stride + tx;
        const std::uint32_t* pc = m_pixels + std::size_t(cy + dy) * m_stride + cx;
        const double* k = m_kernel->centre + dy * m_kernel->side;
        for (int dx = dxMin; dx <= dxMax; ++dx) {
            if (mt[dx] != m_known || mc[dx] != m_known)
                continue;
            const double w = k[dx];
            sumW += w;
            sum += w * double(squaredRgbDifference(pt[dx], pc[dx]));
        }
        t.sum[std::size_t(t.rows)] = sum;
        t.weight[std::size_t(t.rows)] = sumW;
        ++t.rows;
        // Leaves complete false, even when the stop falls on the last row.
        if (sumW > 0.0 && sum / sumW > limit)
            return;
    }
    t.complete = true;
}

// The same loop as tracePlain without the record. Both must keep the same clipping, order and stop
// test, or resolve would differ from distance for the same pair.
double ThirdGenDistance::plainDistance(int tx, int ty, int cx, int cy, double limit) const
{
    const int dyMin = -std::min(m_halfW, std::min(ty, cy));
    const int dyMax = std::min(m_halfW, std::min(m_height - 1 - ty, m_height - 1 - cy));
    const int dxMin = -std::min(m_halfW, std::min(tx, cx));
    const int dxMax = std::min(m_halfW, std::min(m_width - 1 - tx, m_width - 1 - cx));
    double sum = 0.0, sumW = 0.0;
    for (int dy = dyMin; dy <= dyMax; ++dy) {
        const std::uint8_t* mt = m_mask + std::size_t(ty + dy) * m_width + tx;
        const std::uint8_t* mc = m_mask + std::size_t(cy + dy) * m_width + cx;
        const std::uint32_t* pt = m_pixels + std::size_t(ty + dy) * m_stride + tx;
        const std::uint32_t* pc = m_pixels + std::size_t(cy + dy) * m_stride + cx;
        const double* k = m_kernel->centre + dy * m_kernel->side;
        for (int dx = dxMin; dx <= dxMax; ++dx) {
            if (mt[dx] != m_known || mc[dx] != m_known)
                continue;
            const double w = k[dx];
            sumW += w;
            sum += w * double(squaredRgbDifference(pt[dx], pc[dx]));
        }
        if (sumW > 0.0 && sum / sumW > limit)
            return sum / sumW;
    }
    return sumW > 0.0 ? sum / sumW : kNoCountedPair;
}

} // namespace ns_Pentimore_v3
} // namespace Orvex
