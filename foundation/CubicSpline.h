#pragma once
// The natural cubic spline through points sorted by x (second derivative 0 at both ends), as
// the tone curves use it: one knot {a, b, c, d, x} per point; between points i and i + 1 the
// value at x is ((d / 6 t + c / 2) t + b) t + a with the knot of point i + 1 and t = x - x(i + 1).
// Needs three or more points with distinct x; single precision throughout. Made for one table
// or one drawing and dropped after it.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Orvex {

class cCubicSpline
{
public:
    struct sKnot
    {
        float a = 0, b = 0, c = 0, d = 0, x = 0;
        float at(float x0) const
        {
            const float t = x0 - x;
            return ((d / 6 * t + c * 0.5f) * t + b) * t + a;
        }
    };

    // Points: anything with float members x and y. Fewer than three leave every knot at zero.
    template <class Point>
    void build(const std::vector<Point>& p);

    // Entries k of the intervals (x(i) D .. x(i + 1) D, D = size - 1) take the spline at k / D
    // limited to 0..1; the others are left as they are. Nothing with fewer than three knots.
    void sample(std::vector<float>& table) const
    {
        const size_t n = knots_.size();
        const int count = int(table.size());
        if (n < 3 || count == 0)
            return;
        const float D = float(count - 1);
        for (size_t i = 0; i + 1 < n; ++i) {
            const sKnot& r = knots_[i + 1];
            const int from = entryOf(knots_[i].x, D, count), to = entryOf(r.x, D, count);
            for (int e = from; e < to; ++e) {
                const float s = r.at(float(e) / D);
                table[size_t(e)] = s > 1 ? 1.0f : (s >= 0 ? s : 0.0f);
            }
        }
    }

    const std::vector<sKnot>& knots() const { return knots_; }

    // The entry x D truncated, limited to 0..count: positions outside 0..1 (damaged points) and
    // NaN convert without overflow.
    static int entryOf(float x, float D, int count)
    {
        const float e = x * D;
        return e >= float(count) ? count : (e > 0 ? int(e) : 0);
    }

private:
    std::vector<sKnot> knots_;
};

template <class Point>
void cCubicSpline::build(const std::vector<Point>& p)
{
    const size_t n = p.size();
    knots_.assign(n, sKnot());
    if (n < 3)
        return;
    std::vector<sKnot>& k = knots_;
    for (size_t i = 0; i < n; ++i) {
        k[i].x = p[i].x;
        k[i].a = p[i].y;
    }
    std::vector<float> alpha(n, 0.0f), beta(n, 0.0f);
    for (size_t i = 1; i + 1 < n; ++i) {
        const float h0 = p[i].x - p[i - 1].x, h1 = p[i + 1].x - p[i].x;
        const float z = h0 * alpha[i - 1] + 2 * (h0 + h1);
        alpha[i] = -h1 / z;
        beta[i] = (6 * ((p[i + 1].y - p[i].y) / h1 - (p[i].y - p[i - 1].y) / h0) - h0 * beta[i - 1]) / z;
    }
    for (size_t i = n - 2; i >= 1; --i)
        k[i].c = alpha[i] * k[i + 1].c + beta[i];
    for (size_t i = n - 1; i >= 1; --i) {
        const float h = p[i].x - p[i - 1].x;
        k[i].d = (k[i].c - k[i - 1].c) / h;
        k[i].b = (2 * k[i].c + k[i - 1].c) * h / 6 + (p[i].y - p[i - 1].y) / h;
    }
}

} // namespace Orvex
