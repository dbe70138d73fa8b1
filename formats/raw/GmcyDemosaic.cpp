#include "formats/raw/detail/GmcyDemosaic.h"

#include <algorithm>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

// Every row with its pair of colours at every site: the colour a site lacks is its own value
// less the mean of the neighbouring differences (own - other) along the row.
void GmcyDemosaic::completeRows(const float* mosaic)
{
    const int W = m_w;
    std::vector<float> d(size_t(W), 0.0f);
    m_rows.assign(size_t(W) * size_t(m_h) * 4, 0.0f);
    for (int y = 0; y < m_h; ++y) {
        const float* s = mosaic + size_t(y) * size_t(W);
        float* row = &m_rows[size_t(y) * size_t(W) * 4];
        for (int x = 1; x + 1 < W; ++x)
            d[size_t(x)] = (s[x - 1] + s[x + 1]) * 0.5f - s[x];
        for (int x = 0; x < W; ++x)
            row[size_t(x) * 4 + size_t(colorAt(x, y))] = s[x];
        for (int x = 2; x + 2 < W; ++x)
            row[size_t(x) * 4 + size_t(colorAt(x + 1, y))] = s[x] - (d[size_t(x - 1)] + d[size_t(x + 1)]) * 0.5f;
    }
}

// Each site's four colours (its row's pair, the other pair from the rows above and below) as the
// mean L and the differences P = (1 + 2) - (0 + 3), Q = (3 + 2) - (0 + 1), R = (0 + 2) - (1 + 3),
// the differences smoothed along the row. L, P and Q alone cannot hold four colours: without R
// every colour but a neutral one would come out shifted.
void GmcyDemosaic::composites()
{
    const int W = m_w;
    const size_t n = size_t(W) * size_t(m_h);
    m_l.assign(n, 0.0f);
    m_p.assign(n, 0.0f);
    m_q.assign(n, 0.0f);
    m_r.assign(n, 0.0f);
    std::vector<float> p(static_cast<size_t>(W)), q(static_cast<size_t>(W)), r(static_cast<size_t>(W));
    for (int y = 1; y + 1 < m_h; ++y) {
        for (int x = 0; x < W; ++x) {
            const int a = colorAt(x, y), b = colorAt(x + 1, y);
            float v[4];
            for (int k = 0; k < 4; ++k) {
                if (k == a || k == b) {
                    v[k] = m_rows[(size_t(y) * size_t(W) + size_t(x)) * 4 + size_t(k)];
                    continue;
                }
                float sum = 0;
                int count = 0;
                for (int r : {y - 1, y + 1})
                    if (colorAt(x, r) == k || colorAt(x + 1, r) == k) {
                        sum += m_rows[(size_t(r) * size_t(W) + size_t(x)) * 4 + size_t(k)];
                        ++count;
                    }
                v[k] = count ? sum / float(count) : 0.0f;
            }
            const size_t i = size_t(y) * size_t(W) + size_t(x);
            m_l[i] = (v[0] + v[1] + v[2] + v[3]) * 0.25f;
            p[size_t(x)] = (v[1] + v[2]) - (v[0] + v[3]);
            q[size_t(x)] = (v[3] + v[2]) - (v[0] + v[1]);
            r[size_t(x)] = (v[0] + v[2]) - (v[1] + v[3]);
        }
        float* ps = &m_p[size_t(y) * size_t(W)];
        float* qs = &m_q[size_t(y) * size_t(W)];
        float* rs = &m_r[size_t(y) * size_t(W)];
        for (int x = 1; x + 1 < W; ++x) {
            ps[x] = (p[size_t(x - 1)] + p[size_t(x)] + p[size_t(x + 1)]) / 3.0f;
            qs[x] = (q[size_t(x - 1)] + q[size_t(x)] + q[size_t(x + 1)]) / 3.0f;
            rs[x] = (r[size_t(x - 1)] + r[size_t(x)] + r[size_t(x + 1)]) / 3.0f;
        }
    }
}

void GmcyDemosaic::DemosaicGMCYImage(int width, int height, int originX, int originY, const float* mosaic, float* out)
{
    m_w = width;
    m_h = height;
    m_ox = originX;
    m_oy = originY;
    if (width <= 2 * Margin || height <= 2 * Margin)
        return;
    completeRows(mosaic);
    composites();
    const size_t W = size_t(width);
    for (int y = Margin; y + Margin < height; ++y)
        for (int x = Margin; x + Margin < width; ++x) {
            const size_t i = size_t(y) * W + size_t(x);
            // a quarter of the 3 x 3 means
            const float pm = (m_p[i - W] + m_p[i] + m_p[i + W]) / 12.0f;
            const float qm = (m_q[i - W] + m_q[i] + m_q[i + W]) / 12.0f;
            const float rm = (m_r[i - W] + m_r[i] + m_r[i + W]) / 12.0f;
            const float l = m_l[i];
            float* o = out + i * 4;
            o[0] = std::max(l - pm - qm + rm, 0.0f);
            o[1] = std::max(l + pm - qm - rm, 0.0f);
            o[2] = std::max(l + pm + qm + rm, 0.0f);
            o[3] = std::max(l - pm + qm - rm, 0.0f);
        }
}

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
