#include "algorithms/resampling/detail/RowSpans.h"

#include <algorithm>
#include <cmath>

namespace Orvex {
namespace DataStorage {
namespace Detail {

namespace {

// One edge of the mapped tile as x = x0 + (y - y0) k over heights lo .. hi (k 0 for a level edge).
struct Edge
{
    double lo, hi, x0, y0, k;
};

Edge edge(DPoint a, DPoint b)
{
    if (a.y > b.y)
        std::swap(a, b);
    return Edge{a.y, b.y, a.x, a.y, b.y > a.y ? (b.x - a.x) / (b.y - a.y) : 0.0};
}

} // namespace

void bilinearRowSpans(const IRect& A, const tAffineTransform<double>& t, const IRect& B,
                      std::vector<ColumnSpan>& spans)
{
    spans.assign(size_t(std::max(0, B.height())), ColumnSpan());
    const DPoint q[4] = {t.map(DPoint(A.left + 0.5, A.top + 0.5)), t.map(DPoint(A.right - 0.5, A.top + 0.5)),
                         t.map(DPoint(A.right - 0.5, A.bottom - 0.5)), t.map(DPoint(A.left + 0.5, A.bottom - 0.5))};
    const Edge edges[4] = {edge(q[0], q[1]), edge(q[1], q[2]), edge(q[2], q[3]), edge(q[3], q[0])};
    for (int y = B.top; y < B.bottom; ++y) {
        // A position p reads rows floor(p.y - 0.5) and the one below, columns floor(p.x - 0.5) and
        // the one right of it: row y is read from heights y - 0.5 .. y + 1.5. The extremes of the
        // (convex) tile within that band lie on its edges clipped to the band.
        const double lo = y - 1.0, hi = y + 2.0;
        double xmin = INFINITY, xmax = -INFINITY;
        for (const Edge& e : edges) {
            const double a = std::max(lo, e.lo), b = std::min(hi, e.hi);
            if (a > b)
                continue;
            const double xa = e.x0 + (a - e.y0) * e.k, xb = e.x0 + (b - e.y0) * e.k;
            xmin = std::min(xmin, std::min(xa, xb));
            xmax = std::max(xmax, std::max(xa, xb));
        }
        if (!(xmin <= xmax))
            continue;
        const double l = std::floor(xmin - 0.5) - 1, r = std::floor(xmax - 0.5) + 3;
        ColumnSpan& s = spans[size_t(y - B.top)];
        s.left = int(std::max(double(B.left), std::min(l, double(B.right))));
        s.right = int(std::max(double(B.left), std::min(r, double(B.right))));
    }
}

} // namespace Detail
} // namespace DataStorage
} // namespace Orvex
