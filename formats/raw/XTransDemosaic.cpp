/*
 * Fills in the two missing colours at the inner sites of an X-Trans mosaic window. It works on
 * differences, a site's own colour minus another, estimated once along rows and once along
 * columns; these give two full-colour candidates, and the smoother one is copied out at each site.
 * The passes share the member buffers and must run in the order DemosaicXTransImage calls them,
 * because each reads what earlier ones stored. Each also reads neighbours, so the loops begin
 * further from the edge as the work proceeds.
 */
#include "formats/raw/detail/XTransDemosaic.h"

#include <algorithm>
#include <cmath>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

namespace {

inline float Distance3(const float* a, const float* b)
{
    return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}

struct Offsets
{
    int dy[4], dx[4];
};

// Green sites whose row neighbours differ: the four sites (nearest first) that carry each of the
// two other colours, by the arrangement of the green neighbours.
struct GreenCase
{
    bool first;  // the first colour is the right (true) or the left neighbour's
    bool down;   // the second colour is the lower (true) or the upper neighbour's
    Offsets a, b;
};

// The index tells where the green neighbours are: 0 above and left, 1 above and right, 2 below and
// left, 3 below and right. No offset exceeds two sites, so colorDifferences, which starts two
// sites in, stays inside the window.
const GreenCase kCases[4] = {
    {true, true, {{0, 1, -1, -2}, {1, -1, -2, 0}}, {{1, -1, -2, 0}, {0, 1, -1, -2}}},
    {false, true, {{0, 1, -1, -2}, {-1, 1, 2, 0}}, {{1, -1, -2, 0}, {0, -1, 1, 2}}},
    {true, false, {{0, -1, 1, 2}, {1, -1, -2, 0}}, {{-1, 1, 2, 0}, {0, 1, -1, -2}}},
    {false, false, {{0, -1, 1, 2}, {-1, 1, 2, 0}}, {{-1, 1, 2, 0}, {0, -1, 1, 2}}},
};

}  // namespace

void XTransDemosaic::DemosaicXTransImage(int width, int height, int originX, int originY, const float* mosaic, float* rgb)
{
    if (width <= 2 * Margin || height <= 2 * Margin)
        return;
    m_w = width;
    m_h = height;
    const size_t n = size_t(width) * size_t(height);
    m_color.resize(n);
    for (int y = 0; y < m_h; ++y)
        for (int x = 0; x < m_w; ++x) {
            // The remainder keeps its sign, so -1 % 6 is -1; adding 6 and taking % 6 again gives
            // cell 5. A cast to uint32_t alone would miss the cell, as 2^32 is not a multiple of
            // 6.
            const int py = ((y + originY) % 6 + 6) % 6, px = ((x + originX) % 6 + 6) % 6;
            m_color[size_t(at(x, y))] = m_pattern.colorAt6x6(uint32_t(px), uint32_t(py));
        }
    // The buffers outlast a call. Zeroing them removes the last window's values from the entries
    // the passes read but do not write, such as those near the edges.
    m_dh.assign(n * 3, 0.0f);
    m_dv.assign(n * 3, 0.0f);
    m_ch.assign(n * 3, 0.0f);
    m_cv.assign(n * 3, 0.0f);
    m_gh.assign(n, 0.0f);
    m_gv.assign(n, 0.0f);
    greenDifferences(mosaic);
    colorDifferences(mosaic);
    candidates(mosaic);
    choose(rgb);
}

// Green against the row's and the column's greens at colour sites: the mean of two green
// neighbours, or two parts the near green and one part the green beyond the site.
void XTransDemosaic::greenDifferences(const float* v)
{
    const int W = m_w;
    for (int y = 2; y < m_h - 2; ++y)
        for (int x = 2; x < W - 2; ++x) {
            const int i = at(x, y);
            if (colorAt(x, y) == 1)
                continue;
            const bool l = colorAt(x - 1, y) == 1, r = colorAt(x + 1, y) == 1;
            const bool u = colorAt(x, y - 1) == 1, d = colorAt(x, y + 1) == 1;
            float& h = m_dh[size_t(i) * 3 + 1];
            float& vv = m_dv[size_t(i) * 3 + 1];
            // Green 90 on the left and 120 two sites to the right give (2 * 90 + 120) / 3 = 100,
            // so a sample of 130 stores 30. The weights are those of a straight line between
            // greens at distances 1 and 2.
            if (l && r)
                h = v[i] - (v[i - 1] + v[i + 1]) * 0.5f;
            else if (l)
                h = v[i] - (2 * v[i - 1] + v[i + 2]) / 3;
            else if (r)
                h = v[i] - (2 * v[i + 1] + v[i - 2]) / 3;
            if (u && d)
                vv = v[i] - (v[i - W] + v[i + W]) * 0.5f;
            else if (u)
                vv = v[i] - (2 * v[i - W] + v[i + 2 * W]) / 3;
            else if (d)
                vv = v[i] - (2 * v[i + W] + v[i - 2 * W]) / 3;
        }
}

// The other two colours at green sites, from the colour sites' green differences.
void XTransDemosaic::colorDifferences(const float* v)
{
    const int W = m_w;
    auto weighted = [&](const std::vector<float>& d, int x, int y, const Offsets& o) {
        // The repeated halving gives the weights 1, 0.5, 0.25 and 0.125 from the nearest site
        // outwards, 1.875 in sum. The sign turns because colour sites store colour minus green,
        // while a green site needs green minus colour.
        float s = d[size_t(at(x + o.dx[3], y + o.dy[3])) * 3 + 1] * 0.5f;
        s = (s + d[size_t(at(x + o.dx[2], y + o.dy[2])) * 3 + 1]) * 0.5f;
        s = (s + d[size_t(at(x + o.dx[1], y + o.dy[1])) * 3 + 1]) * 0.5f;
        return -(s + d[size_t(at(x + o.dx[0], y + o.dy[0])) * 3 + 1]) / 1.875f;
    };
    for (int y = 2; y < m_h - 2; ++y)
        for (int x = 2; x < W - 2; ++x) {
            if (colorAt(x, y) != 1)
                continue;
            const int i = at(x, y);
            float* h = &m_dh[size_t(i) * 3];
            float* vv = &m_dv[size_t(i) * 3];
            const int cl = colorAt(x - 1, y), cr = colorAt(x + 1, y), cu = colorAt(x, y - 1), cd = colorAt(x, y + 1);
            // One colour lies left and right, the other above and below. Each is measured directly
            // along its own line; across it, the two neighbours' green differences are averaged
            // and negated.
            if (cl == cr) {
                const size_t a = size_t(cl), b = size_t(cu);
                h[a] = v[i] - (v[i + 1] + v[i - 1]) * 0.5f;
                vv[a] = -(m_dv[size_t(i + 1) * 3 + 1] + m_dv[size_t(i - 1) * 3 + 1]) * 0.5f;
                h[b] = -(m_dh[size_t(i - W) * 3 + 1] + m_dh[size_t(i + W) * 3 + 1]) * 0.5f;
                vv[b] = v[i] - (v[i + W] + v[i - W]) * 0.5f;
                continue;
            }
            const bool gl = cl == 1, gr = cr == 1, gu = cu == 1, gd = cd == 1;
            int k;
            // One row neighbour and one column neighbour are green here. Green below and right,
            // for example, fails both outer tests and gives 3.
            if ((gl || gu) && (gr || gu))
                k = (gl || gd) ? 0 : 1;
            else
                k = (gl || gu) ? 2 : 3;
            const GreenCase& g = kCases[k];
            const size_t first = size_t(g.first ? cr : cl), second = size_t(g.down ? cd : cu);
            h[first] = weighted(m_dh, x, y, g.a);
            vv[first] = weighted(m_dv, x, y, g.a);
            h[second] = weighted(m_dh, x, y, g.b);
            vv[second] = weighted(m_dv, x, y, g.b);
        }
}

// The two candidates, row after row: the opposite colour at colour sites from the neighbours'
// differences (rows above already finished), green sites from their own differences.
void XTransDemosaic::candidates(const float* v)
{
    const int W = m_w;
    // This is own minus opposite colour whatever the neighbour's colour is. At a green site with
    // green 100, own 80 and opposite 60 it gives (100 - 60) - (100 - 80) = 20.
    auto diff = [&](const std::vector<float>& d, int j, size_t o, size_t c) {
        return d[size_t(j) * 3 + o] - d[size_t(j) * 3 + c];
    };
    for (int y = 3; y < m_h - 3; ++y)
        for (int x = 3; x < W - 3; ++x) {
            const int i = at(x, y);
            const int c = colorAt(x, y);
            float* hc = &m_ch[size_t(i) * 3];
            float* vc = &m_cv[size_t(i) * 3];
            float* h = &m_dh[size_t(i) * 3];
            float* vv = &m_dv[size_t(i) * 3];
            if (c == 1) {
                const float g = v[i];
                // A difference larger than the green sample would make the colour negative, so it
                // stops at 0.
                hc[0] = std::max(g - h[0], 0.0f), hc[1] = g, hc[2] = std::max(g - h[2], 0.0f);
                vc[0] = std::max(g - vv[0], 0.0f), vc[1] = g, vc[2] = std::max(g - vv[2], 0.0f);
                continue;
            }
            const size_t cc = size_t(c), o = size_t(2 - c);
            h[cc] = vv[cc] = 0;
            float dh, dv;
            // When the two row neighbours differ, one is not green. The mean of the sites above
            // and below that neighbour then stands in for it; the column case does the same with
            // the sites beside it.
            if (colorAt(x - 1, y) == colorAt(x + 1, y))
                dh = (diff(m_dh, i - 1, o, cc) + diff(m_dh, i + 1, o, cc)) * 0.5f;
            else if (colorAt(x - 1, y) != 1)
                dh = ((diff(m_dh, i - W - 1, o, cc) + diff(m_dh, i + W - 1, o, cc)) * 0.5f + diff(m_dh, i + 1, o, cc)) * 0.5f;
            else
                dh = ((diff(m_dh, i - W + 1, o, cc) + diff(m_dh, i + W + 1, o, cc)) * 0.5f + diff(m_dh, i - 1, o, cc)) * 0.5f;
            if (colorAt(x, y - 1) == colorAt(x, y + 1)) {
                dv = (diff(m_dv, i - W, o, cc) + diff(m_dv, i + W, o, cc)) * 0.5f;
            } else if (colorAt(x, y - 1) != 1) {
                const float up = (diff(m_dv, i - W - 1, o, cc) + diff(m_dv, i - W + 1, o, cc)) * 0.5f;
                dv = (diff(m_dv, i + W, o, cc) + up) * 0.5f;
            } else {
                const float down = (diff(m_dv, i + W - 1, o, cc) + diff(m_dv, i + W + 1, o, cc)) * 0.5f;
                dv = (down + diff(m_dv, i - W, o, cc)) * 0.5f;
            }
            h[o] = dh;
            vv[o] = dv;
            // The site's own sample goes unchanged into both candidates, so the choice affects
            // only the interpolated colours.
            hc[cc] = vc[cc] = v[i];
            hc[o] = v[i] - dh;
            vc[o] = v[i] - dv;
            hc[1] = v[i] - h[1];
            vc[1] = v[i] - vv[1];
        }
}

// Per site the candidate whose neighbourhood is smoother (a tie takes the horizontal one).
void XTransDemosaic::choose(float* rgb)
{
    const int W = m_w;
    for (int y = 4; y < m_h - 4; ++y)
        for (int x = 4; x < W - 4; ++x) {
            const int i = at(x, y);
            // Each candidate is judged along its own direction, the row one from left to right and
            // the column one from top to bottom.
            m_gh[size_t(i)] = Distance3(&m_ch[size_t(i + 1) * 3], &m_ch[size_t(i - 1) * 3]);
            m_gv[size_t(i)] = Distance3(&m_cv[size_t(i + W) * 3], &m_cv[size_t(i - W) * 3]);
        }
    for (int y = 5; y < m_h - 5; ++y)
        for (int x = 5; x < W - 5; ++x) {
            // Summing nine distances keeps a single noisy site from deciding. Sums of 3.0 along
            // the rows and 2.5 along the columns pick the column candidate.
            float sh = 0, sv = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    sh += m_gh[size_t(at(x + dx, y + dy))];
                    sv += m_gv[size_t(at(x + dx, y + dy))];
                }
            const int i = at(x, y);
            const float* pick = sh <= sv ? &m_ch[size_t(i) * 3] : &m_cv[size_t(i) * 3];
            std::copy(pick, pick + 3, &rgb[size_t(i) * 3]);
        }
}

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
