#include "formats/raw/detail/RafLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

namespace {

using Triple = std::array<float, 3>;

// The staggered demosaic, streamed row by row. Every site gets two estimates of its colour
// differences (slot k: own colour - k, own slot 0), one per interpolation direction along the
// sensor's two diagonals; the direction whose differences vary less around the site wins.
// Rows are padded by two sites on each side; rows past the last one repeat the rows two above
// (the same colours), and terms that would reach above the first row are left out.
class RafDemosaic
{
public:
    RafDemosaic(int width, int height, const RafGeometry& g, const float* mosaic, float* rgb)
        : m_w(width), m_h(height), m_pitch(size_t(width) + 4), m_g(g), m_mosaic(mosaic), m_rgb(rgb),
          m_k(g.cfa[0] == 1 ? 1 : -1), m_image(kImageRows * m_pitch),
          m_diff{std::vector<Triple>(kDiffRows * m_pitch), std::vector<Triple>(kDiffRows * m_pitch)},
          m_grad{std::vector<float>(kGradRows * m_pitch), std::vector<float>(kGradRows * m_pitch)}
    {
        choosePadding();
    }

    void Run(const std::function<void()>& rowDone)
    {
        readRow(0);
        readRow(1);
        readRow(2);
        if (m_k < 0) {
            pass1(0), pass1(1), pass2(0), pass3(0);
            pass1(2), pass2(1), pass3(1);
        } else {
            pass1(0), pass2(0);
            pass1(1), pass2(1), pass3(0);
        }
        gradients(0);
        for (int y = 0; y < m_h; ++y) {
            if (y + 3 < m_h)
                readRow(y + 3);
            else
                std::memcpy(imageRow(y + 3), imageRow(y + 1), m_pitch * sizeof(float));
            if (m_k < 0)
                pass1(y + 3), pass2(y + 2), pass3(y + 2);
            else
                pass1(y + 2), pass2(y + 2), pass3(y + 1);
            gradients(y + 1);
            output(y);
            if (rowDone)
                rowDone();
        }
    }

private:
    static constexpr size_t kImageRows = 4, kDiffRows = 4, kGradRows = 3;

    static size_t slot(int y, size_t n) { return size_t(y + 3 * int(n)) % n; }
    bool green(int x) const { return ((x & 1) == 0) == (m_k > 0); }
    // (a table entry past blue counts as blue: the slots are three)
    int colour(int y, int x) const { return std::min(m_g.ColorAt(x, y), 2); }

    float* imageRow(int y) { return &m_image[slot(y, kImageRows) * m_pitch]; }
    float sample(int y, int x) { return imageRow(y)[size_t(x + 2)]; }
    Triple* diffRow(int d, int y) { return &m_diff[d][slot(y, kDiffRows) * m_pitch]; }
    Triple& diff(int d, int y, int x) { return diffRow(d, y)[size_t(x + 2)]; }
    float* gradRow(int d, int y) { return &m_grad[d][slot(y, kGradRows) * m_pitch]; }

    // The sources of the pad sites x = -2, -1, W, W + 1: the nearest site of the same colour
    // in the row (colours repeat every four columns, greens every two).
    void choosePadding()
    {
        const int near[4] = {m_k > 0 ? 0 : 2, m_k > 0 ? 3 : 1, m_k > 0 ? m_w - 2 : m_w - 4, m_k > 0 ? m_w - 3 : m_w - 1};
        const int pads[4] = {-2, -1, m_w, m_w + 1};
        for (int i = 0; i < 4; ++i) {
            const int far = pads[i] < 0 ? pads[i] + 4 : pads[i] - 4;
            const bool same = colour(0, near[i]) == colour(0, pads[i]) && colour(1, near[i]) == colour(1, pads[i]);
            m_padFrom[i] = size_t((same ? near[i] : far) + 2);
            m_padTo[i] = size_t(pads[i] + 2);
        }
    }

    template <class T>
    void pad(T* row) const
    {
        for (int i = 0; i < 4; ++i)
            row[m_padTo[i]] = row[m_padFrom[i]];
    }

    void readRow(int y)
    {
        float* row = imageRow(y);
        std::memcpy(row + 2, m_mosaic + size_t(y) * size_t(m_w), size_t(m_w) * sizeof(float));
        pad(row);
    }

    void padDiffs(int y)
    {
        pad(diffRow(0, y));
        pad(diffRow(1, y));
    }

    // The two partners (y, x0) and (y1, x1) of a non-green site in direction d (0 or 1).
    void nonGreenPartners(int d, int y, int x, int* x0, int* y1, int* x1) const
    {
        const int s = d == 0 ? -m_k : m_k;
        *x0 = x + s;
        *y1 = y + m_k;
        *x1 = x - s;
        if (*y1 < 0) {
            // no row above the first: both directions take the two sites beside
            *x0 = x - 1;
            *y1 = y;
            *x1 = x + 1;
        }
    }

    void pass1(int y)
    {
        for (int d = 0; d < 2; ++d) {
            Triple* row = diffRow(d, y);
            for (int x = 0; x < m_w; ++x) {
                Triple& t = row[size_t(x + 2)];
                t = Triple{0, 0, 0};
                if (green(x))
                    continue;
                int x0, y1, x1;
                nonGreenPartners(d, y, x, &x0, &y1, &x1);
                t[1] = sample(y, x) - (sample(y, x0) + sample(y1, x1)) * 0.5f;
            }
        }
        padDiffs(y);
    }

    // Green sites: the colour of each neighbour beside from it and its opposite partner.
    void pass2(int y)
    {
        const int above = y - m_k;
        for (int x = 0; x < m_w; ++x) {
            if (!green(x))
                continue;
            for (const int side : {-1, 1}) {
                const int c = colour(y, x + side);
                const int ya = above < 0 ? y : above;
                const int xa = above < 0 ? x + side : x - side;
                for (int d = 0; d < 2; ++d)
                    diff(d, y, x)[size_t(c)] = -(diff(d, y, x + side)[1] + diff(d, ya, xa)[1]) * 0.5f;
            }
        }
        padDiffs(y);
    }

    // Non-green sites: the opposite colour from the green partners of each direction.
    void pass3(int y)
    {
        for (int x = 0; x < m_w; ++x) {
            if (green(x))
                continue;
            const size_t c = size_t(colour(y, x)), o = size_t(colour(y, x + 2));
            for (int d = 0; d < 2; ++d) {
                int x0, y1, x1;
                nonGreenPartners(d, y, x, &x0, &y1, &x1);
                const Triple& p = diff(d, y, x0);
                const Triple& q = diff(d, y1, x1);
                Triple& t = diff(d, y, x);
                t[c] = 0;
                t[o] = ((p[o] - p[c]) + (q[o] - q[c])) * 0.5f;
            }
        }
        padDiffs(y);
    }

    float distance(int d, int ya, int xa, int yb, int xb)
    {
        if (ya < 0 || yb < 0)
            return 0;
        const Triple& a = diff(d, ya, xa);
        const Triple& b = diff(d, yb, xb);
        return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
    }

    void gradients(int y)
    {
        for (int d = 0; d < 2; ++d) {
            float* row = gradRow(d, y);
            row[0] = row[size_t(m_w) + 3] = 0;
            const int s = d == 0 ? 1 : -1;
            for (int x = -1; x <= m_w; ++x)
                row[size_t(x + 2)] = (x & 1) == 0 ? distance(d, y, x + s, y - 1, x - s)
                                                  : distance(d, y + 1, x + s, y, x - s);
        }
    }

    float gradientSum(int d, int y, int x)
    {
        const size_t u = size_t(x + 2);
        const float* here = gradRow(d, y);
        // the row above is all zeros before the first row's gradients
        const float* up = y > 0 ? gradRow(d, y - 1) : nullptr;
        const float* down = gradRow(d, y + 1);
        const float* side = (x & 1) == 0 ? up : down;
        float sum = here[u - 2] + here[u - 1] + here[u] + here[u + 1] + here[u + 2] + down[u];
        if (up)
            sum += up[u];
        if (side)
            sum += side[u - 1] + side[u + 1];
        return sum;
    }

    void output(int y)
    {
        float* out = m_rgb + size_t(y) * size_t(m_w) * 3;
        for (int x = 0; x < m_w; ++x) {
            const int d = gradientSum(0, y, x) <= gradientSum(1, y, x) ? 0 : 1;
            const Triple& t = diff(d, y, x);
            const float v = sample(y, x);
            for (size_t c = 0; c < 3; ++c)
                out[size_t(x) * 3 + c] = std::max(v - t[c], 0.0f);
        }
    }

    const int m_w, m_h;
    const size_t m_pitch;
    const RafGeometry& m_g;
    const float* m_mosaic;
    float* m_rgb;
    const int m_k;  // +1: even columns green, partners from the row below; -1: odd columns, row above
    std::vector<float> m_image;
    std::vector<Triple> m_diff[2];
    std::vector<float> m_grad[2];
    size_t m_padFrom[4] = {}, m_padTo[4] = {};
};

}  // namespace

void DemosaicRafImage(int W, int H, const RafGeometry& g, const float* mosaic, float* rgb,
                      const std::function<void()>& rowDone)
{
    if (W < 6 || H < 6) {
        // too small to interpolate: each site keeps its own sample only
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                float* out = rgb + (size_t(y) * size_t(W) + size_t(x)) * 3;
                out[0] = out[1] = out[2] = 0;
                out[std::min(g.ColorAt(x, y), 2)] = mosaic[size_t(y) * size_t(W) + size_t(x)];
            }
        return;
    }
    RafDemosaic(W, H, g, mosaic, rgb).Run(rowDone);
}

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
