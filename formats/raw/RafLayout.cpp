#include "formats/raw/detail/RafLayout.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

namespace {

struct Site
{
    int y, x;
};

// The two opposite pairs of a site's neighbours: pair 0 runs along the sensor's rows, pair 1
// along its columns.
void Pairs(int y, int x, Site (&p)[2][2])
{
    const int d = x & 1 ? 1 : -1;
    if (d < 0) {
        p[0][0] = {y, x + 1}, p[0][1] = {y - 1, x - 1};
        p[1][0] = {y, x - 1}, p[1][1] = {y - 1, x + 1};
    } else {
        p[0][0] = {y, x - 1}, p[0][1] = {y + 1, x + 1};
        p[1][0] = {y, x + 1}, p[1][1] = {y + 1, x - 1};
    }
}

class Plane
{
public:
    Plane(int w, int h, const float* v, int stride, int channel)
        : m_w(w), m_h(h), m_v(v), m_stride(stride), m_channel(channel)
    {
    }
    bool Inside(const Site& s) const { return s.x >= 0 && s.y >= 0 && s.x < m_w && s.y < m_h; }
    float At(const Site& s) const
    {
        return m_v[(size_t(s.y) * size_t(m_w) + size_t(s.x)) * size_t(m_stride) + size_t(m_channel)];
    }

private:
    int m_w, m_h;
    const float* m_v;
    int m_stride, m_channel;
};

// Mean of the sites inside; false when none is.
template <size_t N, typename F>
bool MeanOf(const Site (&sites)[N], const Plane& inside, F value, float* mean)
{
    float sum = 0;
    int n = 0;
    for (const Site& s : sites)
        if (inside.Inside(s)) {
            sum += value(s);
            ++n;
        }
    if (!n)
        return false;
    *mean = sum / float(n);
    return true;
}

// Green at a red or blue site: the pair of green neighbours that differ less (rows on a tie).
float GreenAt(const Plane& m, int y, int x)
{
    Site p[2][2];
    Pairs(y, x, p);
    float best = 0, bestSpread = INFINITY;
    for (auto& pair : p) {
        float mean;
        if (!MeanOf(pair, m, [&](const Site& s) { return m.At(s); }, &mean))
            continue;
        const bool both = m.Inside(pair[0]) && m.Inside(pair[1]);
        const float spread = both ? std::fabs(m.At(pair[0]) - m.At(pair[1])) : INFINITY / 2;
        if (spread < bestSpread) {
            bestSpread = spread;
            best = mean;
        }
    }
    return best;
}

// Lagrange weights of the nodes i - 1 ... i + 2 at i + t.
void Cubic(double t, float (&w)[4])
{
    w[0] = float(-t * (1 - t) * (2 - t) / 6);
    w[1] = float((t + 1) * (2 - t) * (1 - t) / 2);
    w[2] = float((t + 1) * (2 - t) * t / 2);
    w[3] = float(-t * (1 - t) * (t + 1) / 6);
}

struct Column
{
    int node[4];
    float w[4];
};

std::vector<Column> ColumnTable(int W, int Wout)
{
    std::vector<Column> table(static_cast<size_t>(Wout));
    const double step = Wout > 1 ? double(W - 2) / double(Wout - 1) : 0;
    for (int j = 0; j < Wout; ++j) {
        Column& c = table[size_t(j)];
        const double p = j * step;
        int i = int(std::floor(p));
        const bool last = j == Wout - 1;
        if (last)
            i = W - 3;
        Cubic(p - i, c.w);
        if (last)
            c.w[0] = c.w[1] = c.w[3] = 0, c.w[2] = 1;
        for (int k = 0; k < 4; ++k)
            c.node[k] = std::clamp(i - 1 + k, 0, W - 1);
    }
    return table;
}

}  // namespace

void DemosaicRafImage(int W, int H, const RafGeometry& g, const float* mosaic, float* rgb)
{
    const Plane m(W, H, mosaic, 1, 0);
    std::vector<float> green(size_t(W) * size_t(H));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float v = mosaic[size_t(y) * size_t(W) + size_t(x)];
            green[size_t(y) * size_t(W) + size_t(x)] = g.ColorAt(x, y) == 1 ? v : GreenAt(m, y, x);
        }
    const Plane G(W, H, green.data(), 1, 0);
    // The other colours from the colour differences at their nearest sites.
    const auto difference = [&](const Site& s) { return m.At(s) - G.At(s); };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float* out = &rgb[(size_t(y) * size_t(W) + size_t(x)) * 3];
            const int own = g.ColorAt(x, y);
            const float gv = G.At({y, x});
            out[0] = out[2] = gv;
            out[1] = gv;
            out[own] = m.At({y, x});
            if (own == 1) {
                Site p[2][2];
                Pairs(y, x, p);
                for (auto& pair : p) {
                    const Site& any = m.Inside(pair[0]) ? pair[0] : pair[1];
                    float d;
                    if (m.Inside(any) && MeanOf(pair, m, difference, &d))
                        out[g.ColorAt(any.x, any.y)] = gv + d;
                }
            } else {
                const Site diagonal[4] = {{y, x - 2}, {y, x + 2}, {y - 1, x}, {y + 1, x}};
                float d;
                if (MeanOf(diagonal, m, difference, &d))
                    out[2 - own] = gv + d;
            }
            for (int c = 0; c < 3; ++c)
                out[c] = std::max(out[c], 0.0f);
        }
}

void RotateRafImage(const RafGeometry& g, const float* rgb, float* out)
{
    const int W = g.width, H = g.height, Wout = g.uprightWidth, Hout = g.uprightHeight;
    const std::vector<Column> columns = ColumnTable(W, Wout);
    const auto row = [&](int y) { return rgb + size_t(std::clamp(y, 0, H - 1)) * size_t(W) * 3; };
    // Intermediate row m: odd m = 2k - 1 the zig-zag mean of rows k and k + 1, even m = 2k the
    // pair mean of row k + 1; past the last rows the last of the same kind repeats.
    std::vector<float> line(size_t(W) * 3);
    std::map<int, std::vector<float>> resampled;
    const auto intermediate = [&](int mi) -> const std::vector<float>& {
        auto found = resampled.find(mi);
        if (found != resampled.end())
            return found->second;
        const bool zig = mi & 1;
        const int k = std::min(zig ? (mi + 1) / 2 : mi / 2, H - 2);
        const float* A = row(k);
        const float* B = row(k + 1);
        for (int x = 0; x + 1 < W; ++x)
            for (int c = 0; c < 3; ++c) {
                const float v = zig ? A[size_t(2 * (x / 2) + 1) * 3 + size_t(c)] + B[size_t(2 * ((x + 1) / 2)) * 3 + size_t(c)]
                                    : B[size_t(x) * 3 + size_t(c)] + B[size_t(x + 1) * 3 + size_t(c)];
                line[size_t(x) * 3 + size_t(c)] = v * 0.5f;
            }
        for (int c = 0; c < 3; ++c)
            line[size_t(W - 1) * 3 + size_t(c)] = line[size_t(W - 2) * 3 + size_t(c)];
        std::vector<float> r(size_t(Wout) * 3);
        for (int j = 0; j < Wout; ++j)
            for (int c = 0; c < 3; ++c) {
                float v = 0;
                for (int n = 0; n < 4; ++n)
                    v += columns[size_t(j)].w[n] * line[size_t(columns[size_t(j)].node[n]) * 3 + size_t(c)];
                r[size_t(j) * 3 + size_t(c)] = v;
            }
        return resampled.emplace(mi, std::move(r)).first->second;
    };
    const double step = Hout > 1 ? double(H - 1) / double(Hout - 1) * 2 : 0;
    for (int j = 0; j < Hout; ++j) {
        const double q = j * step;
        const int f = int(std::floor(q));
        while (!resampled.empty() && resampled.begin()->first < f - 1)
            resampled.erase(resampled.begin());
        float w[4];
        Cubic(q - f, w);
        const float* rows[4];
        for (int n = 0; n < 4; ++n)
            rows[n] = intermediate(f - 1 + n).data();
        float* o = out + size_t(j) * size_t(Wout) * 3;
        for (size_t i = 0; i < size_t(Wout) * 3; ++i) {
            const float v = w[0] * rows[0][i] + w[1] * rows[1][i] + w[2] * rows[2][i] + w[3] * rows[3][i];
            o[i] = v > 0 ? v : 0;
        }
    }
}

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
