/*
 * Resamples a staggered three-channel image onto an upright grid. Neighbouring source sites are
 * averaged into intermediate rows, two for each step of a source row; these are stretched to the
 * output width with the weights of ColumnTable, and each output row blends four of them by the
 * same cubic. Stretched rows are cached by number, which relies on the output being made from top
 * to bottom.
 */
#include "formats/raw/detail/RafLayout.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

namespace {

// Lagrange weights of the nodes i - 1 ... i + 2 at i + t.
void Cubic(double t, float (&w)[4])
{
    // The weights add up to 1: t = 0 gives 0, 1, 0, 0 and t = 0.5 gives -0.0625, 0.5625, 0.5625,
    // -0.0625.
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
    // W sites make W - 1 pair means, so positions run from 0 to W - 2: W = 10 and Wout = 5 give 0,
    // 2, 4, 6, 8.
    const double step = Wout > 1 ? double(W - 2) / double(Wout - 1) : 0;
    for (int j = 0; j < Wout; ++j) {
        Column& c = table[size_t(j)];
        const double p = j * step;
        int i = int(std::floor(p));
        const bool last = j == Wout - 1;
        if (last)
            i = W - 3;
        Cubic(p - i, c.w);
        // Pins the last column to mean W - 2, whatever rounding did to p.
        if (last)
            c.w[0] = c.w[1] = c.w[3] = 0, c.w[2] = 1;
        for (int k = 0; k < 4; ++k)
            c.node[k] = std::clamp(i - 1 + k, 0, W - 1);
    }
    return table;
}

}  // namespace

void RotateRafImage(const RafGeometry& g, const float* rgb, float* out, const std::function<void()>& rowDone)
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
        // The cap keeps row k + 1 inside the image: with H = 100, m = 200 gets k = 98, not 100.
        const int k = std::min(zig ? (mi + 1) / 2 : mi / 2, H - 2);
        const float* A = row(k);
        const float* B = row(k + 1);
        for (int x = 0; x + 1 < W; ++x)
            for (int c = 0; c < 3; ++c) {
                // Odd columns come from A, even ones from B: x = 0 pairs A1 with B0, x = 1 A1 with
                // B2.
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
        // Erased before the pointers below are taken; later insertions into a map leave them
        // valid.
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
            // The negative cubic weights can undershoot beside a bright edge.
            o[i] = v > 0 ? v : 0;
        }
        if (rowDone)
            rowDone();
    }
}

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
