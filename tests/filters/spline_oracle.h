#pragma once
// The natural cubic spline through points sorted by x, in double precision: the second
// derivatives from the tridiagonal system (zero at both ends), then the cubic of an interval. An
// oracle for the tone curves' tables; Point has float members x and y.

#include <cstddef>
#include <vector>

namespace EngineTest {

// The cubic of the interval from point k to point k + 1, at u (also outside the interval).
template <class Point>
double naturalSplineOn(const std::vector<Point>& p, size_t k, double u)
{
    const size_t n = p.size();
    std::vector<double> h(n - 1), m(n, 0), sub(n, 0), diag(n, 1), sup(n, 0), rhs(n, 0);
    for (size_t i = 0; i + 1 < n; ++i)
        h[i] = double(p[i + 1].x) - p[i].x;
    for (size_t i = 1; i + 1 < n; ++i) {
        sub[i] = h[i - 1];
        diag[i] = 2 * (h[i - 1] + h[i]);
        sup[i] = h[i];
        rhs[i] = 6 * ((double(p[i + 1].y) - p[i].y) / h[i] - (double(p[i].y) - p[i - 1].y) / h[i - 1]);
    }
    for (size_t i = 1; i < n; ++i) { // Thomas
        const double w = sub[i] / diag[i - 1];
        diag[i] -= w * sup[i - 1];
        rhs[i] -= w * rhs[i - 1];
    }
    for (size_t i = n; i-- > 0;)
        m[i] = (rhs[i] - (i + 1 < n ? sup[i] * m[i + 1] : 0)) / diag[i];
    const double a = (p[k + 1].x - u) / h[k], b = (u - p[k].x) / h[k];
    return a * p[k].y + b * p[k + 1].y + ((a * a * a - a) * m[k] + (b * b * b - b) * m[k + 1]) * h[k] * h[k] / 6;
}

// The spline at u, on the interval holding it.
template <class Point>
double naturalSpline(const std::vector<Point>& p, double u)
{
    size_t k = 0;
    while (k + 2 < p.size() && u > p[k + 1].x)
        ++k;
    return naturalSplineOn(p, k, u);
}

// Entry e of a table of n entries: the tables give each interval the entries from its first
// point's x (n - 1) truncated, in float, up to its last point's, so an entry just below a point
// takes the next interval's cubic.
template <class Point>
double naturalSplineEntry(const std::vector<Point>& p, int e, int n)
{
    const float D = float(n - 1);
    size_t k = 0;
    while (k + 2 < p.size() && e >= int(p[k + 1].x * D))
        ++k;
    return naturalSplineOn(p, k, e / double(n - 1));
}

} // namespace EngineTest
