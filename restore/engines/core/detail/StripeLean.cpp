#include "restore/engines/core/detail/StripeLean.h"

#include "restore/engines/core/detail/GuideFilters.h"
#include "restore/solver/MembraneFill.h"

#include <algorithm>
#include <cmath>

namespace Orvex {
namespace DataStorage {

namespace {

// Summed-area tables of the tensor's parts and of the pixels that have a gradient, one row and
// one column larger than the field.
struct TensorSums
{
    int w = 0;
    std::vector<double> xx, yy, xy, n;

    void resize(int width, int height)
    {
        w = width + 1;
        const std::size_t size = std::size_t(w) * std::size_t(height + 1);
        xx.assign(size, 0.0);
        yy.assign(size, 0.0);
        xy.assign(size, 0.0);
        n.assign(size, 0.0);
    }
    static double box(const std::vector<double>& s, int w, int x0, int y0, int x1, int y1)
    {
        return s[std::size_t(y1) * w + x1] - s[std::size_t(y0) * w + x1] - s[std::size_t(y1) * w + x0] +
               s[std::size_t(y0) * w + x0];
    }
};

} // namespace

void StripeLean::measure(const std::uint8_t* image, bool grey, const std::uint8_t* content, int R)
{
    const int w = m_w, h = m_h;
    std::vector<float> level(std::size_t(w) * std::size_t(h), -1.0f);
    for (std::size_t i = 0; i < level.size(); ++i)
        if (content[i])
            level[i] = rgb8Luminance(image + i * 3, grey);
    TensorSums s;
    s.resize(w, h);
    for (int y = 0; y < h; ++y) {
        double rxx = 0, ryy = 0, rxy = 0, rn = 0;
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            const bool inside = x > 0 && y > 0 && x + 1 < w && y + 1 < h;
            if (inside && level[i] >= 0 && level[i - 1] >= 0 && level[i + 1] >= 0 && level[i - w] >= 0 &&
                level[i + w] >= 0) {
                const double gx = 0.5 * (level[i + 1] - level[i - 1]), gy = 0.5 * (level[i + w] - level[i - w]);
                rxx += gx * gx;
                ryy += gy * gy;
                rxy += gx * gy;
                rn += 1;
            }
            const std::size_t o = std::size_t(y + 1) * s.w + (x + 1), up = std::size_t(y) * s.w + (x + 1);
            s.xx[o] = s.xx[up] + rxx;
            s.yy[o] = s.yy[up] + ryy;
            s.xy[o] = s.xy[up] + rxy;
            s.n[o] = s.n[up] + rn;
        }
    }
    m_source.assign(std::size_t(w) * std::size_t(h) * 2, 0.0f);
    m_measured.assign(std::size_t(w) * std::size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int ax = std::max(0, x - R), ay = std::max(0, y - R);
            const int bx = std::min(w, x + R + 1), by = std::min(h, y + R + 1);
            const double n = TensorSums::box(s.n, s.w, ax, ay, bx, by);
            // Too few gradients about it: a pixel deep in the hole, or beside the field's edge.
            if (n * 2 < double(bx - ax) * (by - ay))
                continue;
            const double xx = TensorSums::box(s.xx, s.w, ax, ay, bx, by) / n;
            const double yy = TensorSums::box(s.yy, s.w, ax, ay, bx, by) / n;
            const double xy = TensorSums::box(s.xy, s.w, ax, ay, bx, by) / n;
            const double trace = xx + yy + kFlat;
            float* v = m_source.data() + (std::size_t(y) * w + x) * 2;
            m_measured[std::size_t(y) * w + x] = 1;
            v[0] = float((xx - yy) / trace);
            v[1] = float(2 * xy / trace);
        }
}

void StripeLean::expect(const std::vector<std::uint8_t>& solved, int x0, int x1, int y0, int y1, float weight)
{
    const int bw = x1 - x0 + 1, bh = y1 - y0 + 1;
    m_expected.assign(std::size_t(bw) * std::size_t(bh) * 2, 0.0f);
    m_any = false;
    MembraneMask mask(bw, bh);
    MembraneValues part[2] = {MembraneValues(bw, bh), MembraneValues(bw, bh)};
    bool anyKnown = false;
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
            const std::size_t i = std::size_t(y) * bw + x;
            const std::size_t at = std::size_t(y + y0) * m_w + (x + x0);
            const float* v = m_source.data() + at * 2;
            // Pixels too close to the hole to be measured are solved as well.
            const bool solve = solved[i] || !m_measured[at];
            mask.data()[i] = solve;
            part[0].data()[i] = solve ? 0.0f : v[0];
            part[1].data()[i] = solve ? 0.0f : v[1];
            anyKnown |= !solve;
        }
    m_measured.clear();
    m_measured.shrink_to_fit();
    m_term = LeanTerm{m_source.data(), m_expected.data(), x0, y0, bw, bh, weight};
    if (!anyKnown)
        return;
    membraneFill(part[0], mask);
    membraneFill(part[1], mask);
    for (std::size_t i = 0; i < solved.size(); ++i) {
        const double ex = part[0].data()[i], ey = part[1].data()[i], c = std::hypot(ex, ey);
        if (!solved[i] || c < kCoherent)
            continue;
        m_expected[i * 2] = float(ex / c);
        m_expected[i * 2 + 1] = float(ey / c);
        m_any = true;
    }
}

} // namespace DataStorage
} // namespace Orvex
