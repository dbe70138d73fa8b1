#include "restore/engines/core/detail/StripeLean.h"

#include "restore/engines/core/detail/GuideFilters.h"
#include "restore/shared/ClaimedPieces.h"
#include "restore/solver/MembraneFill.h"

#include <algorithm>
#include <cmath>

namespace Orvex {
namespace DataStorage {

namespace {

// The tensor's parts summed over a window (twice the central differences of the luminance in
// whole levels, so that sums are exact whatever their order): x x, y y, x y and the pixels that
// have a gradient.
struct TensorSum
{
    long long xx = 0, yy = 0, xy = 0, n = 0;
    void add(const TensorSum& o, int sign)
    {
        xx += sign * o.xx;
        yy += sign * o.yy;
        xy += sign * o.xy;
        n += sign * o.n;
    }
};

// The gradient at (x, y), where the pixel and its four neighbours count; levels holds the
// rounded luminance over a box (origin lx0, ly0, lw wide) that holds the pixel's neighbours.
struct Levels
{
    const std::uint8_t* level;
    const std::uint8_t* content;
    int w, h, lx0, ly0, lw;
};

TensorSum gradientAt(const Levels& l, int x, int y)
{
    TensorSum t;
    if (x < 1 || y < 1 || x + 1 >= l.w || y + 1 >= l.h)
        return t;
    const std::size_t i = std::size_t(y) * l.w + x;
    const std::uint8_t* c = l.content;
    if (!c[i] || !c[i - 1] || !c[i + 1] || !c[i - l.w] || !c[i + l.w])
        return t;
    const std::uint8_t* v = l.level + std::size_t(y - l.ly0) * l.lw + (x - l.lx0);
    const long long gx = (long long)v[1] - v[-1], gy = (long long)v[l.lw] - v[-l.lw];
    t.xx = gx * gx;
    t.yy = gy * gy;
    t.xy = gx * gy;
    t.n = 1;
    return t;
}

} // namespace

void StripeLean::make(const Picture& p, int w, int h, const std::vector<std::uint8_t>& solved, int x0, int x1, int y0,
                      int y1, float weight)
{
    m_w = w;
    m_h = h;
    release(m_source);
    m_box = Box{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    // The box first, in a buffer of its own: most holes' rims show no coherent stripes, and their
    // fill never needs the directions of the whole field.
    std::vector<float> near(std::size_t(m_box.w) * std::size_t(m_box.h) * 2, 0.0f);
    m_measured.assign(std::size_t(m_box.w) * std::size_t(m_box.h), 0);
    measure(p, Grid{near.data(), x0, y0, m_box.w}, x0, x1, y0, y1);
    expect(near, solved, weight);
    release(m_measured);
    if (!m_any) {
        release(m_expected);
        release(m_levels);
        return;
    }
    m_source.assign(std::size_t(w) * std::size_t(h) * 2, 0.0f);
    for (int y = 0; y < m_box.h; ++y)
        std::copy_n(near.data() + std::size_t(y) * m_box.w * 2, std::size_t(m_box.w) * 2,
                    m_source.data() + (std::size_t(y + y0) * w + x0) * 2);
    release(near);
    const Grid field{m_source.data(), 0, 0, w};
    measure(p, field, 0, w - 1, 0, y0 - 1);
    measure(p, field, 0, w - 1, y1 + 1, h - 1);
    measure(p, field, 0, x0 - 1, y0, y1);
    measure(p, field, x1 + 1, w - 1, y0, y1);
    release(m_levels);
    m_term.source = m_source.data();
}

// The rounded luminance over box (clipped to the field), rows in bands on the job pool.
void StripeLean::readLevels(const Picture& p, Box box)
{
    const int bx1 = std::min(m_w, box.x0 + box.w), by1 = std::min(m_h, box.y0 + box.h);
    box.x0 = std::max(0, box.x0);
    box.y0 = std::max(0, box.y0);
    box.w = std::max(0, bx1 - box.x0);
    box.h = std::max(0, by1 - box.y0);
    m_levelBox = box;
    m_levels.resize(std::size_t(box.w) * std::size_t(box.h));
    forClaimedPieces(0, unsigned(box.h), 64, [&](unsigned from, unsigned to) {
        for (unsigned v = from; v < to; ++v) {
            const std::uint8_t* px = p.image + (std::size_t(box.y0 + int(v)) * m_w + box.x0) * 3;
            std::uint8_t* out = m_levels.data() + std::size_t(v) * box.w;
            for (int u = 0; u < box.w; ++u)
                out[u] = std::uint8_t(std::lround(rgb8Luminance(px + std::size_t(u) * 3, p.grey)));
        }
    });
}

// The field's rows in bands on the job pool, each band with its own column sums. The sums are
// exact: the result does not depend on which rectangles or bands the field is measured in.
void StripeLean::measure(const Picture& p, const Grid& out, int x0, int x1, int y0, int y1)
{
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    x1 = std::min(m_w - 1, x1);
    y1 = std::min(m_h - 1, y1);
    if (x0 > x1 || y0 > y1)
        return;
    // Each pixel's luminance is read by four gradients, each twice (summed in, later out):
    // rounded once beforehand.
    readLevels(p, Box{x0 - p.R - 1, y0 - p.R - 1, x1 - x0 + 2 * p.R + 3, y1 - y0 + 2 * p.R + 3});
    // A band starts by summing 2 R rows: bands of 4 R keep that a third of the work.
    const unsigned band = unsigned(std::max(64, 4 * p.R));
    forClaimedPieces(unsigned(y0), unsigned(y1) + 1, band, [&](unsigned from, unsigned to) {
        measureRows(p, out, x0, x1, int(from), int(to) - 1);
    });
}

// Column sums over the rows of the window, moved down a row at a time; the window's sum of them
// moved along the row a column at a time.
void StripeLean::measureRows(const Picture& p, const Grid& out, int x0, int x1, int y0, int y1)
{
    const int w = m_w, h = m_h, R = p.R;
    const int c0 = std::max(0, x0 - R), c1 = std::min(w - 1, x1 + R);
    std::vector<TensorSum> column(std::size_t(c1 - c0 + 1));
    const Levels levels{m_levels.data(), p.content, w, h, m_levelBox.x0, m_levelBox.y0, m_levelBox.w};
    const auto addRow = [&](int y, int sign) {
        if (y < 0 || y >= h)
            return;
        for (int x = c0; x <= c1; ++x)
            column[std::size_t(x - c0)].add(gradientAt(levels, x, y), sign);
    };
    for (int y = y0 - R; y < y0 + R; ++y)
        addRow(y, 1);
    for (int y = y0; y <= y1; ++y) {
        addRow(y + R, 1);
        if (y > y0)
            addRow(y - R - 1, -1);
        const int ay = std::max(0, y - R), by = std::min(h, y + R + 1);
        TensorSum t;
        int ax = std::max(0, x0 - R), bx = ax;
        for (int x = x0; x <= x1; ++x) {
            for (; bx < std::min(w, x + R + 1); ++bx)
                t.add(column[std::size_t(bx - c0)], 1);
            for (; ax < std::max(0, x - R); ++ax)
                t.add(column[std::size_t(ax - c0)], -1);
            // Too few gradients about it: a pixel deep in the hole, or beside the field's edge.
            if (t.n * 2 < (long long)(bx - ax) * (by - ay))
                continue;
            // Twice the differences: four times the tensor.
            const double n = 4.0 * double(t.n);
            const double xx = double(t.xx) / n, yy = double(t.yy) / n, xy = double(t.xy) / n;
            const double trace = xx + yy + kFlat;
            if (m_box.holds(x, y) && !m_measured.empty())
                m_measured[std::size_t(y - m_box.y0) * m_box.w + (x - m_box.x0)] = 1;
            float* d = out.data + (std::size_t(y - out.y0) * out.w + (x - out.x0)) * 2;
            d[0] = float((xx - yy) / trace);
            d[1] = float(2 * xy / trace);
        }
    }
}

// The membrane is solved on cells of kCell x kCell pixels (the directions it spreads change
// slowly), a cell known where half its pixels are, and read bilinearly between cell centres.
void StripeLean::expect(const std::vector<float>& near, const std::vector<std::uint8_t>& solved, float weight)
{
    const int bw = m_box.w, bh = m_box.h;
    m_expected.assign(std::size_t(bw) * std::size_t(bh) * 2, 0.0f);
    m_any = false;
    m_allRound = false;
    m_term = LeanTerm{nullptr, m_expected.data(), m_box.x0, m_box.y0, bw, bh, weight};
    const int cw = (bw + kCell - 1) / kCell, ch = (bh + kCell - 1) / kCell;
    std::vector<double> sum(std::size_t(cw) * ch * 2, 0.0);
    std::vector<int> known(std::size_t(cw) * ch, 0), size(std::size_t(cw) * ch, 0);
    // The membrane's values are means of the known ones: none of them reaches kCoherent unless
    // one known direction does.
    double most = 0;
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
            const std::size_t i = std::size_t(y) * bw + x, c = std::size_t(y / kCell) * cw + x / kCell;
            ++size[c];
            // Pixels too close to the hole to be measured are solved as well.
            if (solved[i] || !m_measured[i])
                continue;
            const float* v = near.data() + i * 2;
            sum[c * 2] += v[0];
            sum[c * 2 + 1] += v[1];
            ++known[c];
            most = std::max(most, std::hypot(double(v[0]), double(v[1])));
        }
    if (most < kCoherent)
        return;
    MembraneMask mask(cw, ch);
    MembraneValues part[2] = {MembraneValues(cw, ch), MembraneValues(cw, ch)};
    for (std::size_t c = 0; c < known.size(); ++c) {
        const bool solve = known[c] * 2 < size[c];
        mask.data()[c] = solve;
        part[0].data()[c] = solve ? 0.0f : float(sum[c * 2] / known[c]);
        part[1].data()[c] = solve ? 0.0f : float(sum[c * 2 + 1] / known[c]);
    }
    // Where the rim's directions turn without winding about a point, their angle is filled: the
    // angle of rings about a centre outside the hole is harmonic, so the fill gives their course
    // and keeps its coherence, where the mean of the directions' vectors drops across the turn.
    MembraneValues angle(cw, ch), strength(cw, ch);
    m_allRound = unwrapAngles(part, mask, angle, strength);
    Winding wound;
    if (m_allRound || windsAbout(part, mask, angle, strength, wound)) {
        fillAngle(angle, strength, mask, solved, wound);
        return;
    }
    membraneFill(part[0], mask);
    membraneFill(part[1], mask);
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
            const std::size_t i = std::size_t(y) * bw + x;
            if (!solved[i])
                continue;
            const double e[2] = {cellRead(part[0], x, y), cellRead(part[1], x, y)};
            const double c = std::hypot(e[0], e[1]);
            if (c < kCoherent)
                continue;
            m_expected[i * 2] = float(e[0] / c);
            m_expected[i * 2 + 1] = float(e[1] / c);
            m_any = true;
        }
}

// The angle and its coherence filled across the hole, the winding's own turn added back.
void StripeLean::fillAngle(MembraneValues& angle, MembraneValues& strength, const MembraneMask& mask,
                           const std::vector<std::uint8_t>& solved, const Winding& wound)
{
    membraneFill(angle, mask);
    membraneFill(strength, mask);
    for (int y = 0; y < m_box.h; ++y)
        for (int x = 0; x < m_box.w; ++x) {
            const std::size_t i = std::size_t(y) * m_box.w + x;
            if (!solved[i] || cellRead(strength, x, y) < kCoherentTurn || wound.near(x + 0.5, y + 0.5))
                continue;
            const double a = cellRead(angle, x, y) + wound.at(x + 0.5, y + 0.5);
            m_expected[i * 2] = float(std::cos(a));
            m_expected[i * 2 + 1] = float(std::sin(a));
            m_any = true;
        }
}

// Directions that wind once about a point in the hole (a whorl, its strands spiralling in): with
// the winding's own turn about its centre taken out of the rim's directions, what is left turns
// smoothly all round and is filled as such. Wound about any other point, what is left jumps
// across the line between the two, and the fill smeared that jump over the whorl's middle (40-45
// degrees off there with the centre 28 px from the hole's middle), so the centre is the point of
// the hole about which the rim's directions, unwound, agree best.
bool StripeLean::windsAbout(const MembraneValues* part, MembraneMask& mask, MembraneValues& angle,
                            MembraneValues& strength, Winding& wound)
{
    const int cw = mask.width(), ch = mask.height();
    double px = 0, py = 0;
    int n = 0;
    for (int c = 0; c < cw * ch; ++c)
        if (mask.data()[c]) {
            px += (c % cw + 0.5) * kCell;
            py += (c / cw + 0.5) * kCell;
            ++n;
        }
    if (!n)
        return false;
    MembraneValues turned[2] = {MembraneValues(cw, ch), MembraneValues(cw, ch)};
    const auto unwraps = [&](const Winding& w, const MembraneMask& known) {
        wound = w;
        for (int c = 0; c < cw * ch; ++c) {
            const Turned t = unwound(part, c, wound);
            turned[0].data()[c] = float(t.u);
            turned[1].data()[c] = float(t.v);
        }
        return unwrapAngles(turned, known, angle, strength);
    };
    for (const int turns : {1, -1})
        for (const Winding& w : {windingCentre(part, mask, turns, true), Winding{px / n, py / n, turns}})
            if (unwraps(w, mask))
                return true;
    // A centre just outside the hole, among the rim's cells: unwound about any point of the hole,
    // the directions jump across the line from it to the centre, and that line crosses the rim.
    // The cells beside the centre measure the whole turn in their squares and have no course:
    // they are filled with the hole.
    for (const int turns : {1, -1}) {
        const Winding w = windingCentre(part, mask, turns, false);
        MembraneMask bare = mask;
        for (int c = 0; c < cw * ch; ++c)
            if (w.near((c % cw + 0.5) * kCell, (c / cw + 0.5) * kCell))
                bare.data()[c] = 1;
        if (unwraps(w, bare)) {
            mask = bare;
            return true;
        }
    }
    wound = Winding{};
    return false;
}

// Cell c's direction with the winding's own turn at the cell's centre taken out.
StripeLean::Turned StripeLean::unwound(const MembraneValues* part, int c, const Winding& w)
{
    const int cw = part[0].width();
    const double f = w.at((c % cw + 0.5) * kCell, (c / cw + 0.5) * kCell);
    const double u = part[0].data()[c], v = part[1].data()[c];
    return Turned{u * std::cos(f) + v * std::sin(f), v * std::cos(f) - u * std::sin(f)};
}

// The rim cells' directions unwound about w, summed. Every try of a centre sums over every rim
// cell: the turn is taken from the offset's own double angle, (dx^2 - dy^2, 2 dx dy) / r^2, which
// is cos and sin of w.at() there without their cost.
StripeLean::Turned StripeLean::unwoundSum(const MembraneValues* part, const std::vector<int>& rim, const Winding& w)
{
    const int cw = part[0].width();
    double su = 0, sv = 0;
    for (const int c : rim) {
        const double dx = (c % cw + 0.5) * kCell - w.x, dy = (c / cw + 0.5) * kCell - w.y;
        const double u = part[0].data()[c], v = part[1].data()[c], r2 = dx * dx + dy * dy;
        if (r2 == 0.0) {
            su += u;
            sv += v;
            continue;
        }
        const double cf = (dx * dx - dy * dy) / r2, sf = w.turns * 2.0 * dx * dy / r2;
        su += u * cf + v * sf;
        sv += v * cf - u * sf;
    }
    return Turned{su, sv};
}

// Of the hole's cell centres, or the rim's (every step-th way, at most about kCentreTries of
// them), the one about which the known cells' directions, unwound `turns` times, have the longest
// resultant.
StripeLean::Winding StripeLean::windingCentre(const MembraneValues* part, const MembraneMask& mask, int turns,
                                              bool inHole)
{
    const int cw = mask.width(), ch = mask.height();
    int tries = 0;
    std::vector<int> rim;
    for (int c = 0; c < cw * ch; ++c) {
        tries += bool(mask.data()[c]) == inHole;
        if (!mask.data()[c] && (part[0].data()[c] != 0.0f || part[1].data()[c] != 0.0f))
            rim.push_back(c);
    }
    const int step = std::max(1, int(std::ceil(std::sqrt(double(tries) / kCentreTries))));
    Winding best;
    double most = -1.0;
    for (int y = 0; y < ch; y += step)
        for (int x = 0; x < cw; x += step) {
            if (bool(mask.data()[y * cw + x]) != inHole)
                continue;
            const Winding w{(x + 0.5) * kCell, (y + 0.5) * kCell, turns};
            const Turned sum = unwoundSum(part, rim, w);
            const double length = sum.u * sum.u + sum.v * sum.v;
            if (length > most) {
                most = length;
                best = w;
            }
        }
    return best;
}

// The known cells' double angles, unwrapped from neighbour to neighbour, and their coherence.
// False when two neighbours still differ by more than twice kTurnStep, or more than one pair in
// kStrayShare by more than kTurnStep (the directions wind about a point among the cells, or they
// change too fast to be followed: noise, petals), or when the known cells are not all of one piece.
bool StripeLean::unwrapAngles(const MembraneValues* part, const MembraneMask& mask, MembraneValues& angle,
                              MembraneValues& strength)
{
    const int cw = mask.width(), ch = mask.height();
    const std::size_t n = std::size_t(cw) * ch;
    std::vector<std::uint8_t> seen(n, 0);
    std::vector<int> queue;
    for (std::size_t c = 0; c < n; ++c) {
        angle.data()[c] = 0.0f;
        strength.data()[c] = 0.0f;
        if (mask.data()[c])
            continue;
        const double u = part[0].data()[c], v = part[1].data()[c];
        angle.data()[c] = float(std::atan2(v, u));
        strength.data()[c] = float(std::hypot(u, v));
    }
    constexpr double kTwoPi = 6.283185307179586;
    const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
    int parts = 0;
    for (std::size_t s = 0; s < n; ++s) {
        if (mask.data()[s] || seen[s])
            continue;
        // Apart, two parts' angles may lie a whole turn apart, which the fill would spread out.
        if (++parts > 1)
            return false;
        seen[s] = 1;
        queue.assign(1, int(s));
        for (std::size_t q = 0; q < queue.size(); ++q) {
            const int c = queue[q], x = c % cw, y = c / cw;
            for (int k = 0; k < 4; ++k) {
                const int u = x + dx[k], v = y + dy[k];
                if (u < 0 || v < 0 || u >= cw || v >= ch)
                    continue;
                const int d = v * cw + u;
                if (mask.data()[d] || seen[d])
                    continue;
                double a = angle.data()[d];
                a -= kTwoPi * std::round((a - angle.data()[c]) / kTwoPi);
                angle.data()[d] = float(a);
                seen[d] = 1;
                queue.push_back(d);
            }
        }
    }
    // A winding leaves a jump of nearly a whole turn where the unwrapping closed round it; fur's
    // fine strands leave a rare step just over kTurnStep between two noisy cells.
    int pairs = 0, over = 0;
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            const int c = y * cw + x;
            if (mask.data()[c])
                continue;
            for (const int d : {1, cw}) {
                if ((d == 1 && x + 1 >= cw) || (d == cw && y + 1 >= ch) || mask.data()[c + d])
                    continue;
                const double step = std::fabs(angle.data()[c + d] - angle.data()[c]);
                if (step > kTurnStep * 2)
                    return false;
                ++pairs;
                over += step > kTurnStep;
            }
        }
    return over * kStrayShare <= pairs;
}

// The cells' values bilinearly at pixel (x, y) of the box; cell centres at (k + 0.5) kCell.
double StripeLean::cellRead(const MembraneValues& cells, int x, int y)
{
    const int cw = cells.width(), ch = cells.height();
    const double fx = std::clamp((x + 0.5) / kCell - 0.5, 0.0, double(cw - 1));
    const double fy = std::clamp((y + 0.5) / kCell - 0.5, 0.0, double(ch - 1));
    const int ax = std::min(int(fx), cw - 1), ay = std::min(int(fy), ch - 1);
    const int bx = std::min(ax + 1, cw - 1), by = std::min(ay + 1, ch - 1);
    const double tx = fx - ax, ty = fy - ay;
    const float* v = cells.data();
    const auto at = [&](int u, int t) { return double(v[std::size_t(t) * cw + u]); };
    return (1 - ty) * ((1 - tx) * at(ax, ay) + tx * at(bx, ay)) + ty * ((1 - tx) * at(ax, by) + tx * at(bx, by));
}

} // namespace DataStorage
} // namespace Orvex
