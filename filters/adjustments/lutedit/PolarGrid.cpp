/*
 * Moves points of a colour wheel along with a grid of displaced nodes and bakes the result into a
 * 3D colour table. findCell searches the undisplaced grid for the cell and its weights, and
 * rgbOffsetAt and displacedPoint apply those weights to the displaced nodes from pairGrid.
 * makeLutByOffsets pairs the grid once and then runs rgbOffsetAt per table colour, so rest, moved
 * and the offsets must all stem from the same unchanged grid.
 */
#include "filters/adjustments/lutedit/PolarGrid.h"

#include "foundation/JobsPool.h"

#include <algorithm>
#include <cmath>

namespace Orvex::Document {

namespace {

constexpr float kTwoPi = 6.28318530717959f;

struct Pt
{
    float x, y;
};

// Crosses the infinite lines through the two pairs, not the segments. Parallel lines or a pair of
// equal points make d zero, and a2 is returned instead of dividing by it.
Pt intersect(Pt a1, Pt a2, Pt b1, Pt b2)
{
    const float d = (a1.x - a2.x) * (b1.y - b2.y) - (a1.y - a2.y) * (b1.x - b2.x);
    if (d == 0)
        return a2;
    const float pa = a1.x * a2.y - a1.y * a2.x, pb = b1.x * b2.y - b1.y * b2.x;
    return {(pa * (b1.x - b2.x) - (a1.x - a2.x) * pb) / d, (pa * (b1.y - b2.y) - (a1.y - a2.y) * pb) / d};
}

float dist(Pt a, Pt b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Rounding can push num slightly above den, hence the cap at 1; an edge of no length gives 0, so
// the blend weights stay finite and within 0..1.
float ratio(float num, float den)
{
    return den > 0 ? std::min(1.0f, num / den) : 0;
}

Pt xy(const GridPoint& p)
{
    return {p.x, p.y};
}

// The cell search shared by the colour move and the displayed point: bilinear weights of the
// four corners (s0, c0), (s1, c0), (s0, c1), (s1, c1), or the outer-edge blend of (s0, s1).
struct Cell
{
    int s0 = 0, s1 = 0, c0 = 0, c1 = 0;
    bool centre = false, outer = false;
    // k runs along a chord from s0 to s1, m from the inner chord to the outer one; both are set
    // for ordinary cells only. f runs along the rim chord and is set only with outer.
    float k = 0, m = 0, f = 0;
};

Cell findCell(const OffsetGrid& g, const std::vector<GridPoint>& rest, Pt p, float theta, float radius)
{
    Cell cell;
    const int S = g.sectors, C = g.circles;
    while (theta < 0)
        theta += kTwoPi;
    const int k = int(theta / kTwoPi * float(S));
    // The modulo closes the ring: with 8 sectors the last one gives s0 = 7 and s1 = 0, and an
    // angle that rounds up to a full turn lands in sector 0.
    cell.s0 = k % S;
    cell.s1 = (k + 1) % S;
    cell.c0 = int(float(C - 1) * radius);
    cell.c1 = cell.c0 + 1;
    const auto restAt = [&](int s, int c) { return xy(rest[size_t(c) * size_t(S) + size_t(s)]); };
    if (cell.c0 == 0 && radius < 0.00001f) {
        cell.centre = true;
        return cell;
    }
    // The radius picks a circle, but cells end at straight chords, so a point between chord and
    // arc belongs one cell further out. With 8 sectors and 8 circles, radius 0.8 at 22.5 degrees
    // gives c0 = 5, yet the chord of circle 6 is only 0.792 from the centre there, so the cell
    // becomes 6 to 7.
    if (cell.c0 < C - 1) {
        const Pt A = restAt(cell.s0, cell.c1), B = restAt(cell.s1, cell.c1);
        if ((A.y - B.y) * (p.x - A.x) - (p.y - A.y) * (A.x - B.x) >= 0) {
            if (cell.c1 == C - 1)
                cell.outer = true;
            else
                cell.c0 = cell.c1++;
        }
    } else {
        cell.outer = true;
    }
    const Pt origin{0, 0};
    if (cell.outer) {
        const Pt a = restAt(cell.s0, C - 1), b = restAt(cell.s1, C - 1);
        const Pt X = intersect(origin, p, a, b);
        cell.f = ratio(dist(a, X), dist(a, b));
        return cell;
    }
    const Pt W = restAt(cell.s0, cell.c0), V = restAt(cell.s1, cell.c0);
    const Pt O = restAt(cell.s0, cell.c1), Q = restAt(cell.s1, cell.c1);
    // In the innermost cells W and V coincide, and intersect would return p itself, forcing m to
    // 0; the origin takes their place.
    const Pt I = cell.c0 == 0 ? origin : intersect(origin, p, W, V);
    const Pt X = intersect(origin, p, O, Q);
    // The chords of neighbouring circles are parallel, so the ray from the centre cuts both in the
    // same ratio and one k serves the inner and the outer edge.
    cell.k = ratio(dist(O, X), dist(O, Q));
    cell.m = ratio(dist(I, p), dist(I, X));
    return cell;
}

} // namespace

bool OffsetGrid::anyMoved() const
{
    return std::any_of(offsets.begin(), offsets.end(),
                       [](const GridPoint& p) { return p.x != 0 || p.y != 0 || p.z != 0; });
}

// The minus sign converts a counter-clockwise angle to y down: sector 2 of 8 on the rim is (0,
// -1), the top. A single circle puts its nodes at the centre.
void OffsetGrid::restPoint(int sector, int circle, float& x, float& y) const
{
    const float a = float(sector) * kTwoPi / float(sectors);
    const float r = circles > 1 ? float(circle) / float(circles - 1) : 0;
    x = r * std::cos(a);
    y = -r * std::sin(a);
}

void PolarGrid::pairGrid(const OffsetGrid& grid, std::vector<GridPoint>& rest, std::vector<GridPoint>& moved)
{
    rest.resize(grid.offsets.size());
    moved.resize(grid.offsets.size());
    for (int c = 0; c < grid.circles; ++c)
        for (int s = 0; s < grid.sectors; ++s) {
            const size_t i = size_t(c) * size_t(grid.sectors) + size_t(s);
            GridPoint& r = rest[i];
            grid.restPoint(s, c, r.x, r.y);
            r.z = 0;
            const GridPoint& o = grid.offsets[i];
            moved[i] = {r.x + o.x, r.y + o.y, (o.z + 1) * 0.5f};
        }
}

PolarMove PolarGrid::rgbOffsetAt(const PolarPoint& colour, const OffsetGrid& grid, const std::vector<GridPoint>& rest,
                              const std::vector<GridPoint>& moved)
{
    PolarMove out;
    const float rg = kColourRadius * colour.radius;
    const Pt p{rg * std::cos(colour.angle), -rg * std::sin(colour.angle)};
    const Cell cell = findCell(grid, rest, p, colour.angle, rg);
    const int S = grid.sectors;
    const auto idx = [S](int s, int c) { return size_t(c) * size_t(S) + size_t(s); };
    GridPoint res;
    if (cell.centre) {
        res = moved[0];
    } else if (cell.outer) {
        const GridPoint& a = moved[idx(cell.s0, grid.circles - 1)];
        const GridPoint& b = moved[idx(cell.s1, grid.circles - 1)];
        res = {(1 - cell.f) * a.x + cell.f * b.x, (1 - cell.f) * a.y + cell.f * b.y, (1 - cell.f) * a.z + cell.f * b.z};
    } else {
        const size_t w = idx(cell.s0, cell.c0), v = idx(cell.s1, cell.c0), o = idx(cell.s0, cell.c1),
                     q = idx(cell.s1, cell.c1);
        const GridPoint zero;
        // Reporting no move lets the caller keep the exact input colour instead of a round trip
        // through the colour model. The centre and outer branches have no such test and report a
        // move.
        if (grid.offsets[w] == zero && grid.offsets[v] == zero && grid.offsets[o] == zero && grid.offsets[q] == zero)
            return out;
        const float k = cell.k, m = cell.m;
        const float ww = (1 - k) * (1 - m), wv = k * (1 - m), wo = (1 - k) * m, wq = k * m;
        res = {ww * moved[w].x + wv * moved[v].x + wo * moved[o].x + wq * moved[q].x,
               ww * moved[w].y + wv * moved[v].y + wo * moved[o].y + wq * moved[q].y,
               ww * moved[w].z + wv * moved[v].z + wo * moved[o].z + wq * moved[q].z};
    }
    out.moved = true;
    float angle = std::atan2(-res.y, res.x);
    if (angle < 0)
        angle += kTwoPi;
    out.to.angle = angle;
    out.to.radius = std::hypot(res.x, res.y) / kColourRadius;
    const float l = colour.lightness;
    if (res.z == 0.5f) {
        out.to.lightness = l;
    } else {
        // The exponent grows from 1 to 5 with the distance from 0.5. For lightness 0.5, a
        // lightness offset of -0.5 gives z = 0.25, e = 3 and 0.125; an offset of +0.5 gives 0.875.
        // The max calls keep pow from a negative base, which would yield NaN.
        const float e = 1 + 8 * std::fabs(res.z - 0.5f);
        out.to.lightness = res.z < 0.5f ? std::pow(std::max(l, 0.0f), e) : 1 - std::pow(std::max(1 - l, 0.0f), e);
    }
    return out;
}

bool PolarGrid::makeLutByOffsets(const PolarColorModel& converter, int model, const OffsetGrid& grid,
                                 std::vector<float>& table, int n)
{
    const int index = model >= 1 && model <= 7 ? model - 1 : -1;
    const bool changed = grid.anyMoved();
    std::vector<GridPoint> rest, moved;
    if (changed)
        pairGrid(grid, rest, moved);
    const float step = n > 1 ? 1.0f / float(n - 1) : 0;
    const auto fill = [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r)
            for (int g = 0; g < n; ++g)
                for (int b = 0; b < n; ++b) {
                    float* cell = &table[((size_t(r) * size_t(n) + size_t(g)) * size_t(n) + size_t(b)) * 3];
                    // The identity colour is written first and stays wherever nothing moves. For n
                    // = 3, r = 1, g = 0, b = 2 writes (0.5, 0, 1) at float 33.
                    cell[0] = float(r) * step, cell[1] = float(g) * step, cell[2] = float(b) * step;
                    if (!changed)
                        continue;
                    const PolarPoint p = converter.rgbToPolar(index, 255 * cell[0], 255 * cell[1], 255 * cell[2]);
                    const PolarMove m = rgbOffsetAt(p, grid, rest, moved);
                    if (!m.moved)
                        continue;
                    float rgb[3];
                    converter.polarToRgb(index, m.to.angle, m.to.radius, m.to.lightness, rgb);
                    cell[0] = rgb[0] / 255, cell[1] = rgb[1] / 255, cell[2] = rgb[2] / 255;
                }
    };
    // Small tables are filled on the calling thread. Larger ones are split by red plane: each
    // range writes only its own planes and just reads rest and moved, so no lock is needed.
    if (n < 71) {
        fill(0, n);
        return changed;
    }
    JobsPool::parallelFor(0, unsigned(n), [&](unsigned r0, unsigned r1) { fill(int(r0), int(r1)); }, 1);
    return changed;
}

void PolarGrid::displacedPoint(const OffsetGrid& grid, float px, float py, float& outX, float& outY)
{
    std::vector<GridPoint> rest, moved;
    pairGrid(grid, rest, moved);
    float theta = std::atan2(-py, px);
    if (theta < 0)
        theta += kTwoPi;
    // The point is already in grid coordinates, so its distance is used without the kColourRadius
    // factor that colours get.
    const float e = std::hypot(px, py);
    const Cell cell = findCell(grid, rest, {px, py}, theta, e);
    const int S = grid.sectors;
    const auto idx = [S](int s, int c) { return size_t(c) * size_t(S) + size_t(s); };
    outX = outY = 0;
    if (cell.centre) {
        outX = grid.offsets[0].x, outY = grid.offsets[0].y;
        return;
    }
    if (cell.outer) {
        const GridPoint& a = moved[idx(cell.s0, grid.circles - 1)];
        const GridPoint& b = moved[idx(cell.s1, grid.circles - 1)];
        outX = (1 - cell.f) * a.x + cell.f * b.x, outY = (1 - cell.f) * a.y + cell.f * b.y;
        return;
    }
    const size_t w = idx(cell.s0, cell.c0), v = idx(cell.s1, cell.c0), o = idx(cell.s0, cell.c1), q = idx(cell.s1, cell.c1);
    const auto still = [&](size_t i) { return grid.offsets[i].x == 0 && grid.offsets[i].y == 0; };
    if (still(w) && still(v) && still(o) && still(q))
        return;
    const float k = cell.k, m = cell.m;
    const float ww = (1 - k) * (1 - m), wv = k * (1 - m), wo = (1 - k) * m, wq = k * m;
    outX = ww * moved[w].x + wv * moved[v].x + wo * moved[o].x + wq * moved[q].x;
    outY = ww * moved[w].y + wv * moved[v].y + wo * moved[o].y + wq * moved[q].y;
}

} // namespace Orvex::Document
