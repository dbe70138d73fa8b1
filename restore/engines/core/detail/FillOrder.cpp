#include "restore/engines/core/detail/FillOrder.h"

#include "foundation/JobsPool.h"

#include <algorithm>
#include <cmath>

namespace Orvex {
namespace DataStorage {

namespace {

constexpr int kMinJobPixels = 32768;

// What the structure term of a flat window is lifted by before it scales the confidence. Smaller
// values let edges run further ahead of the front; on photographs that loses more on flat areas
// and broad strokes than it wins on edges.
constexpr float kFlatStructure = 10.0f;
// The confidence falls by about half with every layer of patches; far inside a large hole it
// stops here rather than running into denormals, and the count and the structure still rank.
constexpr float kLeastConfidence = 1e-30f;

// k, the energy sum e and the weight sum c of the known pixels in the window of (x, y).
void windowSums(const FillField& f, int x, int y, int a, int& k, float& e, float& c, int& n)
{
    const int w = f.width, h = f.height;
    const int wx0 = std::max(0, x - a), wx1 = std::min(w - 1, x + a);
    const int wy0 = std::max(0, y - a), wy1 = std::min(h - 1, y + a);
    k = 0;
    e = 0.0f;
    c = 0.0f;
    n = (wx1 - wx0 + 1) * (wy1 - wy0 + 1);
    for (int v = wy0; v <= wy1; ++v) {
        const std::size_t row = std::size_t(v) * w;
        const float* er = f.energyW < 0 ? f.energy + row
                                        : f.energy + std::size_t(v - f.energyY) * std::size_t(f.energyW);
        const int eu = f.energyW < 0 ? 0 : f.energyX;
        for (int u = wx0; u <= wx1; ++u)
            if (f.known[row + u]) {
                ++k;
                e += er[u - eu];
                c += f.weightAt(u, v);
            }
    }
}

// The along term (FillOrder.h): of the order of a flat window's priority at full confidence, so
// that a stripe is carried on before the fronts elsewhere move, while strong structure there
// still ranks (a strict precedence, 1000, broke more rings than it kept).
constexpr float kAlongBoost = 20.0f;
constexpr float kAlongShare = 0.34f;

// The share of the pixels within kAlongReach of (x, y) along its expected stripe, either way,
// that a paste filled (0 where no stripe is expected).
float alongShare(const FillField& f, int x, int y)
{
    if (x < f.alongX || y < f.alongY || x >= f.alongX + f.alongW || y >= f.alongY + f.alongH)
        return 0.0f;
    const float* e = f.along + (std::size_t(y - f.alongY) * std::size_t(f.alongW) + std::size_t(x - f.alongX)) * 2;
    if (e[0] == 0.0f && e[1] == 0.0f)
        return 0.0f;
    // The gradient's angle is half the double angle; the stripe runs across the gradient.
    const double g = 0.5 * std::atan2(double(e[1]), double(e[0]));
    const double tx = -std::sin(g), ty = std::cos(g);
    int n = 0, r = 0;
    for (int d = -kAlongReach; d <= kAlongReach; ++d) {
        const int u = x + int(std::lround(d * tx)), v = y + int(std::lround(d * ty));
        if (d == 0 || u < 0 || v < 0 || u >= f.width || v >= f.height)
            continue;
        ++n;
        r += f.rebuilt[std::size_t(v) * std::size_t(f.width) + std::size_t(u)] != 0;
    }
    return n ? float(r) / float(n) : 0.0f;
}

void priorityRow(const FillField& f, float scale, int x0, int x1, int y, int a)
{
    const int w = f.width;
    for (int x = x0; x <= x1; ++x) {
        const std::size_t p = std::size_t(y) * w + x;
        const std::size_t g = f.guideIndex(x, y);
        if (f.known[p]) {
            f.priority[g] = -1.0f;
            continue;
        }
        int k = 0, n = 1;
        float e = 0.0f, c = 0.0f;
        windowSums(f, x, y, a, k, e, c, n);
        f.priority[g] = k == 0 ? 0.0f : c / float(n) * (scale * 0.007f * e / float(k) + kFlatStructure);
        if (k != 0 && f.along && f.rebuilt) {
            const float share = alongShare(f, x, y);
            if (share > kAlongShare)
                f.priority[g] += kAlongBoost * share;
        }
    }
}

} // namespace

void updatePriorities(const FillField& f, float scale, int x0, int x1, int y0, int y1, int a)
{
    const int w = f.width, h = f.height;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, w - 1);
    y1 = std::min(y1, h - 1);
    if (!f.guideIsWhole()) {
        x0 = std::max(x0, f.guideX);
        y0 = std::max(y0, f.guideY);
        x1 = std::min(x1, f.guideX + f.guideW - 1);
        y1 = std::min(y1, f.guideY + f.guideH - 1);
    }
    if (x0 > x1 || y0 > y1)
        return;
    // Each pixel's priority depends on the buffers alone: a large rectangle is rated in bands of
    // rows on the job pool (a paste's small window stays on the calling thread).
    const unsigned rowsPerJob = unsigned(std::max(1, kMinJobPixels / (x1 - x0 + 1)));
    JobsPool::parallelFor(
        unsigned(y0), unsigned(y1) + 1,
        [&](unsigned from, unsigned to) {
            for (int y = int(from); y < int(to); ++y)
                priorityRow(f, scale, x0, x1, y, a);
        },
        rowsPerJob);
}

float fillConfidence(const FillField& f, int x, int y, int a)
{
    int k = 0, n = 1;
    float e = 0.0f, c = 0.0f;
    windowSums(f, x, y, a, k, e, c, n);
    return k == 0 ? 0.0f : std::max(c / float(n), kLeastConfidence);
}

bool pickNextTarget(const FillField& f, int x0, int x1, int y0, int y1, int& x, int& y, long long& unknown)
{
    const int w = f.width;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, f.width - 1);
    y1 = std::min(y1, f.height - 1);
    float best = -1.0f;
    bool found = false;
    unknown = 0;
    for (int v = y0; v <= y1; ++v)
        for (int u = x0; u <= x1; ++u) {
            const std::size_t p = std::size_t(v) * w + u;
            if (f.known[p])
                continue;
            ++unknown;
            const float priority = f.priority[f.guideIndex(u, v)];
            if (priority > best) {
                best = priority;
                x = u;
                y = v;
                found = true;
            }
        }
    return found;
}

HoleBox holeBounds(const FillField& f, const HoleBox& box, long long* count)
{
    HoleBox r;
    r.xMin = f.width;
    r.xMax = -1;
    r.yMin = f.height;
    r.yMax = -1;
    long long n = 0;
    const int x0 = std::max(box.xMin, 0), x1 = std::min(box.xMax, f.width - 1);
    const int y0 = std::max(box.yMin, 0), y1 = std::min(box.yMax, f.height - 1);
    for (int y = y0; y <= y1; ++y) {
        const std::uint8_t* row = f.known + std::size_t(y) * f.width;
        for (int x = x0; x <= x1; ++x)
            if (!row[x]) {
                ++n;
                r.xMin = std::min(r.xMin, x);
                r.xMax = std::max(r.xMax, x);
                r.yMin = std::min(r.yMin, y);
                r.yMax = std::max(r.yMax, y);
            }
    }
    if (count)
        *count = n;
    return r;
}

TargetPicker::TargetPicker(const FillField& field) : m_field(field)
{
    const int h = std::max(field.height, 0);
    // Unknown pixels lie in the guide rectangle, so its columns are all a row needs.
    m_x0 = field.guideIsWhole() ? 0 : std::max(0, field.guideX);
    const int x1 = field.guideIsWhole() ? field.width : std::min(field.width, field.guideX + field.guideW);
    m_columns = std::max(0, x1 - m_x0);
    m_blocks = (m_columns + kBlock - 1) / kBlock;
    m_rowBest.assign(std::size_t(h), -1.0f);
    m_rowX.assign(std::size_t(h), -1);
    m_blockBest.assign(std::size_t(h) * std::size_t(m_blocks), -1.0f);
    m_blockX.assign(std::size_t(h) * std::size_t(m_blocks), -1);
    m_dirtyLo.assign(std::size_t(h), 0);
    m_dirtyHi.assign(std::size_t(h), m_blocks - 1);
}

void TargetPicker::invalidateRows(int y0, int y1)
{
    invalidate(m_x0, m_x0 + m_columns - 1, y0, y1);
}

void TargetPicker::invalidate(int x0, int x1, int y0, int y1)
{
    y0 = std::max(y0, 0);
    y1 = std::min(y1, m_field.height - 1);
    x0 = std::max(x0, m_x0) - m_x0;
    x1 = std::min(x1, m_x0 + m_columns - 1) - m_x0;
    if (x1 < x0)
        return;
    const int b0 = x0 / kBlock, b1 = x1 / kBlock;
    for (int y = y0; y <= y1; ++y) {
        int& lo = m_dirtyLo[std::size_t(y)];
        int& hi = m_dirtyHi[std::size_t(y)];
        if (lo > hi) {
            lo = b0;
            hi = b1;
        } else {
            lo = std::min(lo, b0);
            hi = std::max(hi, b1);
        }
    }
}

void TargetPicker::rescan(int y)
{
    const std::size_t row = std::size_t(y) * m_field.width;
    const std::uint8_t* known = m_field.known + row;
    const float* priority = m_columns > 0 ? m_field.priority + m_field.guideIndex(m_x0, y) : nullptr;
    float* blockBest = m_blockBest.data() + std::size_t(y) * m_blocks;
    int* blockX = m_blockX.data() + std::size_t(y) * m_blocks;
    for (int b = m_dirtyLo[std::size_t(y)]; b <= m_dirtyHi[std::size_t(y)]; ++b) {
        float best = -1.0f;
        int bx = -1;
        const int i1 = std::min(m_columns, (b + 1) * kBlock);
        for (int i = b * kBlock; i < i1; ++i) {
            if (known[m_x0 + i])
                continue;
            const float v = priority[i];
            if (v > best) {
                best = v;
                bx = m_x0 + i;
            }
        }
        blockBest[b] = best;
        blockX[b] = bx;
    }
    // The row's best is the first block's best that beats all before it: the first pixel of
    // highest priority in the row, as one scan of the row finds it.
    float best = -1.0f;
    int bx = -1;
    for (int b = 0; b < m_blocks; ++b)
        if (blockX[b] >= 0 && blockBest[b] > best) {
            best = blockBest[b];
            bx = blockX[b];
        }
    m_rowBest[std::size_t(y)] = best;
    m_rowX[std::size_t(y)] = bx;
    m_dirtyLo[std::size_t(y)] = 1;
    m_dirtyHi[std::size_t(y)] = 0;
}

bool TargetPicker::pick(const HoleBox& box, int& x, int& y)
{
    float best = -1.0f;
    bool found = false;
    const int y0 = std::max(box.yMin, 0), y1 = std::min(box.yMax, m_field.height - 1);
    for (int v = y0; v <= y1; ++v) {
        if (m_dirtyLo[std::size_t(v)] <= m_dirtyHi[std::size_t(v)])
            rescan(v);
        // A row's best lies in the box: every unknown pixel does.
        if (m_rowX[std::size_t(v)] >= 0 && m_rowBest[std::size_t(v)] > best) {
            best = m_rowBest[std::size_t(v)];
            x = m_rowX[std::size_t(v)];
            y = v;
            found = true;
        }
    }
    return found;
}

bool TargetPicker::excludedAt(int x) const
{
    return std::any_of(m_across.begin(), m_across.end(), [x](const HoleBox* e) { return x >= e->xMin && x <= e->xMax; });
}

// The best pixel of row v outside the rectangles of excluded above `best` (the first of equals),
// if any: best and x are then its priority and column.
bool TargetPicker::bestOutside(int v, const std::vector<HoleBox>& excluded, float& best, int& x)
{
    // What the excluded pixels leave of a row, block or pixel can only be below its best: a best
    // that does not beat the one found so far is passed over whole.
    if (m_rowX[std::size_t(v)] < 0 || m_rowBest[std::size_t(v)] <= best)
        return false;
    m_across.clear();
    for (const HoleBox& e : excluded)
        if (!e.isEmpty() && v >= e.yMin && v <= e.yMax)
            m_across.push_back(&e);
    if (!excludedAt(m_rowX[std::size_t(v)])) {
        best = m_rowBest[std::size_t(v)];
        x = m_rowX[std::size_t(v)];
        return true;
    }
    bool found = false;
    auto take = [&](float p, int u) {
        best = p;
        x = u;
        found = true;
    };
    const float* priority = m_field.priority + m_field.guideIndex(m_x0, v);
    const std::uint8_t* known = m_field.known + std::size_t(v) * m_field.width;
    const float* blockBest = m_blockBest.data() + std::size_t(v) * m_blocks;
    const int* blockX = m_blockX.data() + std::size_t(v) * m_blocks;
    for (int b = 0; b < m_blocks; ++b) {
        if (blockX[b] < 0 || blockBest[b] <= best)
            continue;
        if (!excludedAt(blockX[b])) {
            take(blockBest[b], blockX[b]);
            continue;
        }
        const int i1 = std::min(m_columns, (b + 1) * kBlock);
        for (int i = b * kBlock; i < i1; ++i)
            if (!known[m_x0 + i] && priority[i] > best && !excludedAt(m_x0 + i))
                take(priority[i], m_x0 + i);
    }
    return found;
}

bool TargetPicker::pickOutside(const HoleBox& box, const std::vector<HoleBox>& excluded, int& x, int& y)
{
    float best = -1.0f;
    bool found = false;
    const int y0 = std::max(box.yMin, 0), y1 = std::min(box.yMax, m_field.height - 1);
    for (int v = y0; v <= y1; ++v) {
        if (m_dirtyLo[std::size_t(v)] <= m_dirtyHi[std::size_t(v)])
            rescan(v);
        if (bestOutside(v, excluded, best, x)) {
            y = v;
            found = true;
        }
    }
    return found;
}

void TargetPicker::pickInTurn(const HoleBox& box, std::vector<HoleBox>& excluded, const Window& window,
                              const Take& take)
{
    const int y0 = std::max(box.yMin, 0), y1 = std::min(box.yMax, m_field.height - 1);
    if (y1 < y0)
        return;
    // Per row: its best outside what is excluded (exact), or a bound above it (a row's best
    // outside the rectangles only falls as rectangles are added).
    const std::size_t rows = std::size_t(y1 - y0 + 1);
    m_turnBest.resize(rows);
    m_turnX.resize(rows);
    m_turnExact.assign(rows, 0);
    m_turnChunkRow.assign((rows + kTurnChunk - 1) / kTurnChunk, -1);
    for (int v = y0; v <= y1; ++v) {
        if (m_dirtyLo[std::size_t(v)] <= m_dirtyHi[std::size_t(v)])
            rescan(v);
        const std::size_t r = std::size_t(v - y0);
        m_turnBest[r] = m_rowX[std::size_t(v)] < 0 ? -1.0f : m_rowBest[std::size_t(v)];
        int& top = m_turnChunkRow[r / kTurnChunk];
        if (top < 0 || m_turnBest[r] > m_turnBest[std::size_t(top)])
            top = int(r);
    }
    for (;;) {
        // The row of the highest bound, the first of equal ones: when its value is exact, no row
        // after it beats it and none before it reaches it, as a scan of the rows in order finds.
        int r = -1;
        for (const int top : m_turnChunkRow)
            if (top >= 0 && (r < 0 || m_turnBest[std::size_t(top)] > m_turnBest[std::size_t(r)]))
                r = top;
        if (r < 0 || m_turnBest[std::size_t(r)] <= -1.0f)
            return;
        if (!m_turnExact[std::size_t(r)]) {
            float rowBest = -1.0f;
            int rowX = -1;
            bestOutside(y0 + r, excluded, rowBest, rowX);
            m_turnBest[std::size_t(r)] = rowBest;
            m_turnX[std::size_t(r)] = rowX;
            m_turnExact[std::size_t(r)] = 1;
            rankTurnChunk(std::size_t(r) / kTurnChunk);
            continue;
        }
        const int x = m_turnX[std::size_t(r)], y = y0 + r;
        const HoleBox w = window(x, y);
        excluded.push_back(w);
        for (int v = std::max(y0, w.yMin); v <= std::min(y1, w.yMax); ++v)
            m_turnExact[std::size_t(v - y0)] = 0;
        if (!take(x, y))
            return;
    }
}

void TargetPicker::rankTurnChunk(std::size_t chunk)
{
    const std::size_t r0 = chunk * kTurnChunk, r1 = std::min(m_turnBest.size(), r0 + kTurnChunk);
    std::size_t top = r0;
    for (std::size_t r = r0 + 1; r < r1; ++r)
        if (m_turnBest[r] > m_turnBest[top])
            top = r;
    m_turnChunkRow[chunk] = int(top);
}

UnknownCounts::UnknownCounts(const std::uint8_t* known, int w, int h)
    : m_w(std::max(w, 0)), m_h(std::max(h, 0)), m_rows(std::size_t(m_h), 0), m_columns(std::size_t(m_w), 0)
{
    add(known, 0, m_w - 1, 0, m_h - 1, 1);
}

HoleBox UnknownCounts::add(const std::uint8_t* known, int x0, int x1, int y0, int y1, int sign)
{
    HoleBox found{m_w, -1, m_h, -1};
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, m_w - 1);
    y1 = std::min(y1, m_h - 1);
    for (int y = y0; y <= y1; ++y) {
        const std::uint8_t* row = known + std::size_t(y) * m_w;
        int n = 0;
        for (int x = x0; x <= x1; ++x)
            if (!row[x]) {
                ++n;
                m_columns[std::size_t(x)] += sign;
                found.xMin = std::min(found.xMin, x);
                found.xMax = std::max(found.xMax, x);
            }
        m_rows[std::size_t(y)] += sign * n;
        if (n) {
            found.yMin = std::min(found.yMin, y);
            found.yMax = y;
        }
    }
    return found;
}

HoleBox UnknownCounts::bounds(const HoleBox& box) const
{
    HoleBox r{m_w, -1, m_h, -1};
    const int x0 = std::max(box.xMin, 0), x1 = std::min(box.xMax, m_w - 1);
    const int y0 = std::max(box.yMin, 0), y1 = std::min(box.yMax, m_h - 1);
    int y = y0;
    while (y <= y1 && m_rows[std::size_t(y)] == 0)
        ++y;
    if (y > y1)
        return r;
    r.yMin = y;
    for (y = y1; m_rows[std::size_t(y)] == 0; --y) {
    }
    r.yMax = y;
    int x = x0;
    while (x < x1 && m_columns[std::size_t(x)] == 0)
        ++x;
    r.xMin = x;
    for (x = x1; x > r.xMin && m_columns[std::size_t(x)] == 0; --x) {
    }
    r.xMax = x;
    return r;
}

} // namespace DataStorage
} // namespace Orvex
