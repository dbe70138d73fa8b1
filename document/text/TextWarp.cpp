/*
 * Bends paths through a point map and finds the way back from warped to unwarped points.
 * TextWarpMap builds the map for one point by nesting distortion layers around the style map.
 * WarpPath first cuts lines and curves in unwarped space until their mapped pieces follow the map
 * closely enough, then moves every element through it. The inverse has no formula:
 * InverseWarpPoint warps ever smaller rectangles with WarpPath and tests which one contains the
 * point, and InverseWarpBounds repeats that over a grid of samples. All state lives in the
 * arguments and locals of a call.
 */
#include "document/text/TextWarp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Orvex::Document {

namespace {

// Compared with dist2, so 0.25 allows a gap of half a unit without taking a square root.
constexpr float kTolerance = 0.25f;  // squared distance
// Pieces one line or curve is cut into at most: a box of a million units and more would otherwise
// be cut until float steps are all that is left (millions of pieces, each inserted mid-list).
constexpr size_t kMaxPieces = 4096;

inline float clampF(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline WarpPointF add(WarpPointF a, WarpPointF b) { return {a.x + b.x, a.y + b.y}; }
inline WarpPointF sub(WarpPointF a, WarpPointF b) { return {a.x - b.x, a.y - b.y}; }
inline WarpPointF mul(float k, WarpPointF a) { return {k * a.x, k * a.y}; }
inline float dist2(WarpPointF a, WarpPointF b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Bends a share between 0 and 1 while keeping both ends fixed; the curved part weighs at most a
// quarter when k is within -100 to 100. For a = 0.5, k = 100 gives 0.75 · 0.5 + 0.25 · 0.75 =
// 0.5625, and k = -100 gives 0.4375.
float ease(float a, float k)
{
    const float b = k < 0.0f ? a * a : clampF(2.0f * a - a * a, 0.0f, 1.0f);
    const float c = std::fabs(k) / 100.0f * 0.25f;
    return (1.0f - c) * a + c * b;
}

// (p + q) / 2 + g (c - (r + s) / 2) + g (e - c)
inline WarpPointF remapResult(WarpPointF p, WarpPointF q, WarpPointF r, WarpPointF s, WarpPointF c, WarpPointF e,
                              float g)
{
    // Apart from rounding, c cancels out: the result is the middle of p and q plus g times the
    // offset of e from the middle of r and s. With p = r, q = s and g = 1 it is e itself.
    return add(add(mul(0.5f, add(p, q)), mul(g, sub(c, mul(0.5f, add(r, s))))), mul(g, sub(e, c)));
}

// Shifts detail sideways within the inner map f, which may itself be a layer. The point is looked
// up at an eased X, and its offset from the middle of that column is scaled by g and set on the
// middle of the column at P.x. For a box from 0 to 100 and k = 100, P.x = 50 reads X = 56.25 with
// g = 1, while P.x = 100 reads X = 100 with g = 2.
template <class F>
WarpPointF remapX(const WarpBoxF& b, float k, WarpPointF P, const F& f)
{
    if (k == 0.0f)
        return f(P);
    // Clamping holds points beyond the sides at the edge's X and g, so the distortion does not
    // keep growing outside the box.
    const float t = clampF(((P.x - b.cx) / b.hw + 1.0f) * 0.5f, 0.0f, 1.0f);
    const float a = ease(t, k);
    const float X = (b.cx - b.hw) * (1.0f - a) + (b.cx + b.hw) * a;
    const float yT = b.cy - b.hh, yB = b.cy + b.hh;
    const float g = 1.0f + (k / 100.0f) * clampF((P.x - b.cx) / b.hw, -1.0f, 1.0f);
    return remapResult(f({P.x, yT}), f({P.x, yB}), f({X, yT}), f({X, yB}), f({X, b.cy}), f({X, P.y}), g);
}

// The counterpart of remapX with the axes exchanged: the row is eased, and offsets are measured
// from the middle of the left and right edges.
template <class F>
WarpPointF remapY(const WarpBoxF& b, float k, WarpPointF P, const F& f)
{
    if (k == 0.0f)
        return f(P);
    // The lower limit is -1 here, so a point above the box keeps a negative share and Y runs on
    // past the top edge, where remapX would stop at the edge.
    const float s = clampF(((P.y - b.cy) / b.hh + 1.0f) * 0.5f, -1.0f, 1.0f);
    const float a = ease(s, k);
    const float Y = (b.cy - b.hh) * (1.0f - a) + (b.cy + b.hh) * a;
    const float xL = b.cx - b.hw, xR = b.cx + b.hw;
    const float g = 1.0f + (k / 100.0f) * clampF((P.y - b.cy) / b.hh, -1.0f, 1.0f);
    return remapResult(f({xL, P.y}), f({xR, P.y}), f({xL, Y}), f({xR, Y}), f({b.cx, Y}), f({P.x, Y}), g);
}

// Images of the box corners under the inner map, not the corners themselves.
struct Corners
{
    WarpPointF TL, TR, BL, BR;
};

template <class F>
Corners corners(const WarpBoxF& b, const F& f)
{
    return {f({b.cx - b.hw, b.cy - b.hh}), f({b.cx + b.hw, b.cy - b.hh}), f({b.cx - b.hw, b.cy + b.hh}),
            f({b.cx + b.hw, b.cy + b.hh})};
}

// Narrows one horizontal edge and widens the other. With f leaving points alone and k = 100, the
// two top corners meet in the middle of their edge, the bottom edge becomes twice as wide, and the
// row halfway down stays put. A negative k swaps the roles of the edges.
template <class F>
WarpPointF keystoneX(const WarpBoxF& b, float k, WarpPointF P, const F& f)
{
    const WarpPointF fp = f(P);
    if (k == 0.0f)
        return fp;
    const float kappa = k / 100.0f;
    const float s = clampF(((P.y - b.cy) / b.hh + 1.0f) * 0.5f, -1.0f, 1.0f);
    const float t = clampF(((P.x - b.cx) / b.hw + 1.0f) * 0.5f, -1.0f, 1.0f);
    const Corners c = corners(b, f);
    const float xq = (b.cx - b.hw) * (1.0f - t) + (b.cx + b.hw) * t;
    const WarpPointF q1 = f({xq, b.cy - b.hh});
    const WarpPointF q2 = f({xq, b.cy + b.hh});
    const WarpPointF tilt = sub(mul(1.0f - s, sub(c.TR, c.TL)), mul(s, sub(c.BR, c.BL)));
    // How far the mapped edge bows away from the straight line between its corners, with opposite
    // signs for bottom and top. Both are zero where f keeps the edges straight and evenly spaced,
    // which leaves only the tilt.
    const WarpPointF bottom = sub(q2, add(mul(1.0f - t, c.BL), mul(t, c.BR)));
    const WarpPointF top = sub(add(mul(1.0f - t, c.TL), mul(t, c.TR)), q1);
    return add(add(fp, mul(kappa * (1.0f - 2.0f * t) / 2.0f, tilt)), mul(kappa, add(mul(s, bottom), mul(1.0f - s, top))));
}

// The sideways form of keystoneX: with f leaving points alone and k = 100, the left edge shrinks
// to its middle and the right edge doubles in height.
template <class F>
WarpPointF keystoneY(const WarpBoxF& b, float k, WarpPointF P, const F& f)
{
    const WarpPointF fp = f(P);
    if (k == 0.0f)
        return fp;
    const float kappa = k / 100.0f;
    const float t = clampF(((P.x - b.cx) / b.hw + 1.0f) * 0.5f, 0.0f, 1.0f);
    const float s = clampF(((P.y - b.cy) / b.hh + 1.0f) * 0.5f, 0.0f, 1.0f);
    const Corners c = corners(b, f);
    const float yq = (b.cy - b.hh) * (1.0f - s) + (b.cy + b.hh) * s;
    const WarpPointF q3 = f({b.cx - b.hw, yq});
    const WarpPointF q4 = f({b.cx + b.hw, yq});
    const WarpPointF tilt = add(mul(1.0f - t, sub(c.BL, c.TL)), mul(t, sub(c.TR, c.BR)));
    const WarpPointF right = sub(q4, add(mul(1.0f - s, c.TR), mul(s, c.BR)));
    const WarpPointF left = sub(add(mul(1.0f - s, c.TL), mul(s, c.BL)), q3);
    return add(add(fp, mul(kappa * (1.0f - 2.0f * s) / 2.0f, tilt)), mul(kappa, add(mul(t, right), mul(1.0f - t, left))));
}

// Measures against the images of the two ends of the point's own row, where keystoneX uses the box
// corners. One term spreads or narrows the row depending on its height in the box; the other moves
// the point towards or away from the straight line between the row's ends, and lower reverses that
// direction.
template <class F>
WarpPointF shellKeystoneX(const WarpBoxF& b, float k, bool lower, WarpPointF P, const F& f)
{
    const WarpPointF fp = f(P);
    if (k == 0.0f)
        return fp;
    const float kappa = k / 100.0f;
    const WarpPointF L = f({b.cx - b.hw, P.y});
    const WarpPointF R = f({b.cx + b.hw, P.y});
    const float u = (P.x - b.cx) / b.hw;
    const float v = (P.y - b.cy) / b.hh;
    const float w = clampF(u, -1.0f, 1.0f);
    const float bb = clampF((u + 1.0f) * 0.5f, 0.0f, 1.0f);
    const WarpPointF d = sub(add(mul(1.0f - bb, L), mul(bb, R)), fp);
    return add(add(fp, mul(0.5f * w * v * kappa, sub(R, L))), mul(lower ? -kappa : kappa, d));
}

WarpPointF cubicAt(const WarpPointF c[4], float t)
{
    const float mt = 1.0f - t;
    const float a = mt * mt * mt, b = 3.0f * mt * mt * t, cc = 3.0f * mt * t * t, d = t * t * t;
    return {a * c[0].x + b * c[1].x + cc * c[2].x + d * c[3].x, a * c[0].y + b * c[1].y + cc * c[2].y + d * c[3].y};
}

// done belongs to the piece from this point to the next one, so the last point of a list starts
// out done.
struct LinePoint
{
    WarpPointF p;
    bool done;
};

// Returns the points, still unwarped and including A and B, at which the line must be cut so that
// straight pieces between their images stay close to the map. Two points mean no cut was needed.
std::vector<WarpPointF> subdivideLine(const TextWarpMap& map, WarpPointF A, WarpPointF B)
{
    std::vector<LinePoint> list{{A, false}, {B, true}};
    bool inserted = true;
    while (inserted && list.size() > 1) {
        inserted = false;
        for (size_t i = 0; i + 1 < list.size();) {
            if (list[i].done) {
                ++i;
                continue;
            }
            const WarpPointF o = list[i].p, n = list[i + 1].p;
            // Pieces no longer than half a unit are left alone whatever the map does to them,
            // which bounds the work where it bends sharply.
            if (dist2(n, o) <= kTolerance) {
                list[i].done = true;
                ++i;
                continue;
            }
            const WarpPointF mo = map.MapPoint(o), mn = map.MapPoint(n);
            bool split = false;
            // Three samples are taken because an S-shaped image can cross its chord in the middle,
            // where a single test would see no error.
            for (int k = 1; k <= 3 && !split; ++k) {
                const float f = static_cast<float>(k) / 4.0f;
                const WarpPointF exact = map.MapPoint(add(o, mul(f, sub(n, o))));
                split = dist2(exact, add(mo, mul(f, sub(mn, mo)))) > kTolerance;
            }
            // The list holds one point more than it has pieces, hence the + 1. Once the cap is
            // reached, pieces that would still need a cut are marked done, so the loop ends.
            if (split && list.size() < kMaxPieces + 1) {
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(i) + 1, LinePoint{mul(0.5f, add(o, n)), false});
                inserted = true;
                // Both halves wait for the next pass. Cutting goes level by level this way, and
                // the cap is not used up on the start of the line.
                i += 2;
            } else {
                list[i].done = true;
                ++i;
            }
        }
    }
    std::vector<WarpPointF> out;
    out.reserve(list.size());
    for (const LinePoint& lp : list)
        out.push_back(lp.p);
    return out;
}

struct Cubic
{
    WarpPointF c[4];
    bool done;
};

// Same scheme as subdivideLine, but entries are whole segments and the result is in unwarped
// coordinates. Neighbouring segments share an end point, so they join without gaps.
std::vector<Cubic> subdivideCubic(const TextWarpMap& map, const WarpPointF ctrl[4])
{
    std::vector<Cubic> list{{{ctrl[0], ctrl[1], ctrl[2], ctrl[3]}, false}};
    bool splitAny = true;
    while (splitAny) {
        splitAny = false;
        for (size_t i = 0; i < list.size(); ++i) {
            Cubic& seg = list[i];
            if (seg.done)
                continue;
            // The three sides of the control polygon are judged together: a sum of squares up to
            // 0.75 counts as too small to cut.
            if (dist2(seg.c[1], seg.c[0]) + dist2(seg.c[2], seg.c[1]) + dist2(seg.c[3], seg.c[2]) <= 3.0f * kTolerance) {
                seg.done = true;
                continue;
            }
            // The curve through the mapped control points is what WarpPath will finally draw, so
            // it is this curve that is compared with the true image at three places.
            const WarpPointF mapped[4] = {map.MapPoint(seg.c[0]), map.MapPoint(seg.c[1]), map.MapPoint(seg.c[2]),
                                          map.MapPoint(seg.c[3])};
            bool split = false;
            for (float t : {0.25f, 0.5f, 0.75f}) {
                if (dist2(map.MapPoint(cubicAt(seg.c, t)), cubicAt(mapped, t)) > kTolerance) {
                    split = true;
                    break;
                }
            }
            if (!split || list.size() >= kMaxPieces) {
                seg.done = true;
                continue;
            }
            // de Casteljau at one half
            const WarpPointF p01 = mul(0.5f, add(seg.c[0], seg.c[1]));
            const WarpPointF p12 = mul(0.5f, add(seg.c[1], seg.c[2]));
            const WarpPointF p23 = mul(0.5f, add(seg.c[2], seg.c[3]));
            const WarpPointF a = mul(0.5f, add(p01, p12));
            const WarpPointF b = mul(0.5f, add(p12, p23));
            const WarpPointF m = mul(0.5f, add(a, b));
            // Both halves are complete copies before the list changes: seg refers to the entry
            // overwritten next, and the insert may move the whole list in memory.
            const Cubic first{{seg.c[0], p01, a, m}, false};
            const Cubic second{{m, b, p23, seg.c[3]}, false};
            list[i] = second;
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), first);
            // Together with the loop's own step this passes over both new halves, which are
            // examined in the next pass.
            ++i;
            splitAny = true;
        }
    }
    return list;
}

inline WarpPointF toF(const QPointF& p) { return {static_cast<float>(p.x()), static_cast<float>(p.y())}; }
inline QPointF toQ(WarpPointF p) { return QPointF(p.x, p.y); }

// The box stays that of the whole text even when r is a small part of it, so the part is bent
// exactly as it would be inside the full warp.
QPainterPath warpedRect(const QRectF& r, const WarpSettings& settings, const QRectF& box)
{
    QPainterPath path;
    path.addRect(r);
    WarpPath(path, settings, box);
    return path;
}

}  // namespace

TextWarpMap::TextWarpMap(const WarpSettings& settings, const QRectF& box)
    : m_settings(settings)
{
    // Centre and half sizes are worked out in double before narrowing to float: edges at 10 and
    // 110 give a half width of 50 and a centre of 60.
    const double hw = (box.right() - box.left()) * 0.5;
    const double hh = (box.bottom() - box.top()) * 0.5;
    m_box = WarpBoxF{static_cast<float>(hw + box.left()), static_cast<float>(hh + box.top()), static_cast<float>(hw),
                     static_cast<float>(hh)};
}

WarpPointF TextWarpMap::MapPoint(WarpPointF P) const
{
    // The layers divide by the half sizes, so an empty box must return early. Written as a negated
    // comparison, the test also catches NaN.
    if (!Warps() || !(m_box.hw > 0.0f) || !(m_box.hh > 0.0f))
        return P;
    const WarpBoxF& b = m_box;
    const int32_t style = m_settings.style;
    const bool horizontal = m_settings.orientation == 0;
    const int32_t bend = m_settings.bend;
    const float kh = static_cast<float>(m_settings.horizontalDistortion);
    const float kv = static_cast<float>(m_settings.verticalDistortion);
    // Each lambda wraps the one before it, with the style map innermost. The layers call their
    // inner map several times: with both distortions set, remapX makes 6 calls and keystoneX 7 for
    // each of them, so one point costs 42 style evaluations. A distortion of zero makes its layer
    // a single call.
    const auto f0 = [&](WarpPointF q) { return MapWarpStyle(style, b, horizontal, bend, q); };
    const WarpWalk walk = WarpStyleWalk(style);
    if (horizontal) {
        if (walk == WarpWalk::Shell) {
            const bool lower = style == warpShellLower;
            const auto f1 = [&](WarpPointF q) { return shellKeystoneX(b, kv, lower, q, f0); };
            return remapX(b, kh, P, f1);
        }
        const auto f1 = [&](WarpPointF q) { return keystoneX(b, kv, q, f0); };
        return remapX(b, kh, P, f1);
    }
    // For vertical orientation the vertical distortion is the easing layer next to the style, and
    // the walk decides whether the horizontal one acts as a keystone or as a second easing.
    const auto f1 = [&](WarpPointF q) { return remapY(b, kv, q, f0); };
    if (walk == WarpWalk::Plain)
        return keystoneY(b, kh, P, f1);
    return remapX(b, kh, P, f1);
}

QPointF TextWarpMap::MapPoint(const QPointF& p) const { return toQ(MapPoint(toF(p))); }

// Works in two stages, because moving only the end points of a line would leave it straight. The
// first stage builds a copy with extra points in unwarped coordinates, the second sends every
// point of the copy through the map. The fill rule is carried over.
void WarpPath(QPainterPath& path, const WarpSettings& settings, const QRectF& box)
{
    const TextWarpMap map(settings, box);
    if (!map.Warps())
        return;
    QPainterPath out;
    out.setFillRule(path.fillRule());
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // Treating element 0 as a move guarantees that the branches below have a previous element
        // to start from.
        if (e.isMoveTo() || i == 0) {
            out.moveTo(e.x, e.y);
        } else if (e.isLineTo()) {
            const QPainterPath::Element prev = path.elementAt(i - 1);
            const std::vector<WarpPointF> pts = subdivideLine(map, toF(QPointF(prev.x, prev.y)), toF(QPointF(e.x, e.y)));
            // The first point is already the current position of out, so output begins at index 1.
            // An uncut line keeps its original double coordinates.
            if (pts.size() > 2) {
                for (size_t k = 1; k < pts.size(); ++k)
                    out.lineTo(toQ(pts[k]));
            } else {
                out.lineTo(e.x, e.y);
            }
        } else if (e.isCurveTo() && i + 2 < count) {
            const QPainterPath::Element prev = path.elementAt(i - 1);
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            const WarpPointF ctrl[4] = {toF(QPointF(prev.x, prev.y)), toF(QPointF(e.x, e.y)), toF(QPointF(c2.x, c2.y)),
                                        toF(QPointF(end.x, end.y))};
            for (const Cubic& seg : subdivideCubic(map, ctrl))
                out.cubicTo(toQ(seg.c[1]), toQ(seg.c[2]), toQ(seg.c[3]));
            // A curve takes three elements, the first control point and two data elements; the
            // loop's own step covers the first.
            i += 2;
        }
        // Stray curve data elements produce nothing of their own.
    }
    // Control points are moved like any others, which matches the mapped control points that
    // subdivideCubic tested.
    for (int i = 0; i < out.elementCount(); ++i) {
        const QPainterPath::Element e = out.elementAt(i);
        const WarpPointF m = map.MapPoint(toF(QPointF(e.x, e.y)));
        out.setElementPositionAt(i, m.x, m.y);
    }
    path = out;
}

// Narrows the box to the quadrant whose warped outline contains p and repeats. A box of 1000 by
// 1000 needs 11 halvings to get below half a unit, provided a plain quadrant matches each time.
QPointF InverseWarpPoint(const QPointF& p, const WarpSettings& settings, const QRectF& box)
{
    const TextWarpMap map(settings, box);
    if (!map.Warps())
        return p;
    const WarpBoxF& b = map.Box();
    QRectF search(QPointF(b.cx - b.hw, b.cy - b.hh), QPointF(b.cx + b.hw, b.cy + b.hh));
    if (!warpedRect(search, settings, box).contains(p))
        return QPointF(-1.0, -1.0);
    // Lies at least 100 units from the first centre, so the test for a centre that has stopped
    // moving cannot succeed in the first round.
    QPointF previous(search.left() - 100.0, search.top() - 100.0);
    for (;;) {
        const QPointF centre = search.center();
        if (search.width() < 0.5 && search.height() < 0.5)
            return centre;
        // Size alone might not end the search: a grown quadrant of a 4 unit square is 2 + 1 + 1 =
        // 4 units wide again. A centre that has moved by no more than a quarter unit on both axes
        // therefore also counts as found.
        if (std::fabs(centre.x() - previous.x()) <= 0.25 && std::fabs(centre.y() - previous.y()) <= 0.25)
            return centre;
        const double hw = search.width() * 0.5, hh = search.height() * 0.5;
        const QRectF quadrants[4] = {QRectF(search.left(), search.top(), hw, hh),
                                     QRectF(search.left() + hw, search.top(), hw, hh),
                                     QRectF(search.left(), search.top() + hh, hw, hh),
                                     QRectF(search.left() + hw, search.top() + hh, hw, hh)};
        bool found = false;
        for (const QRectF& q : quadrants) {
            if (warpedRect(q, settings, box).contains(p)) {
                search = q;
                found = true;
                break;
            }
        }
        // Warped outlines are approximations, so p can fall between two neighbours. A second try
        // widens each quadrant by one unit on every side, but only while the area is large enough
        // for that to still shrink it or hold it near its size.
        if (!found && search.width() >= 3.0 && search.height() >= 3.0) {
            for (const QRectF& q : quadrants) {
                const QRectF grown = q.adjusted(-1.0, -1.0, 1.0, 1.0);
                if (warpedRect(grown, settings, box).contains(p)) {
                    search = grown;
                    found = true;
                    break;
                }
            }
        }
        // With no quadrant left to follow, the centre of the last area known to contain p is the
        // best estimate.
        if (!found)
            return centre;
        previous = centre;
    }
}

QRectF InverseWarpBounds(const WarpSettings& settings, const QRectF& box, const QPointF& warpedOrigin,
                         const QRectF& rect)
{
    const double x1 = rect.left(), y1 = rect.top(), x2 = rect.right(), y2 = rect.bottom();
    bool any = false;
    double left = 0, top = 0, right = 0, bottom = 0;
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (int i = 0; i <= 6; ++i) {
        for (int j = 0; j <= 6; ++j) {
            // The rectangle is relative to the warped bounds, so the origin is added before
            // inverting. A width of 60 is sampled every 10 units, both edges included.
            const QPointF q(x1 + j * (x2 - x1) / 6 + warpedOrigin.x(), y1 + i * (y2 - y1) / 6 + warpedOrigin.y());
            const QPointF r = InverseWarpPoint(q, settings, box);
            // This pair is how InverseWarpPoint reports a point outside the warped box; counting
            // it would drag the bounds towards the origin.
            if (r.x() == -1.0 && r.y() == -1.0)
                continue;
            if (!any) {
                // The first hit opens a box of one unit, so the result has an area even when a
                // single sample inverts.
                left = r.x(), top = r.y(), right = r.x() + 1.0, bottom = r.y() + 1.0;
                any = true;
            } else {
                left = std::min(left, r.x());
                top = std::min(top, r.y());
                // The next larger double keeps the point strictly inside the right edge. After a
                // first hit at 5 the edge is 6; a hit at 5.5 leaves it there, and one at 9 moves
                // it just past 9.
                right = std::max(right, std::nextafter(r.x(), inf));
                bottom = std::max(bottom, std::nextafter(r.y(), inf));
            }
        }
    }
    if (!any)
        return QRectF(0, 0, 0, 0);
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

void TextWarper::operator()(QPainter*, QPainterPath& path) const
{
    // Warping has to come before the move, since box describes the path's place before the offset;
    // a path moved first would be bent by the wrong part of the box.
    WarpPath(path, settings, box);
    path.translate(offset);
}

}  // namespace Orvex::Document
