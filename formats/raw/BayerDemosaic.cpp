/*
 * Rebuilds three colours per site from a Bayer mosaic, working inward from the edge in rings.
 * Colour differences are first estimated along rows and along columns, then the direction whose
 * differences vary less is chosen for each site. Green is interpolated along that direction, and
 * the missing red and blue are added as differences from green, first at colour sites, then at
 * green sites. Each step reads what the one before it left in the member buffers or in rgb, so the
 * order is fixed, and one object can serve only one call at a time.
 */
#include "formats/raw/detail/BayerDemosaic.h"

#include <cmath>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

namespace {

// Falls from 1 as the two gradients grow: a + b = 0 gives 1, a + b = 0.4 gives 1 / 52. The added 1
// keeps the divisor at 1 or more for the absolute differences passed in, so sums of weights used
// as divisors cannot be zero.
inline float Weight(float a, float b)
{
    return 1.0f / ((a + b) * 255.0f * 0.5f + 1.0f);
}

// Interpolated differences can push a value below zero; those are held at 0, and NaN also fails
// the comparison and gives 0.
inline float Positive(float v)
{
    return v > 0 ? v : 0;
}

inline float Distance3(const float* a, const float* b)
{
    return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}

}  // namespace

// The caller provides width × height floats in mosaic and three times as many in rgb. A window too
// small for its margins returns with rgb untouched. All three colours are complete only from the
// seventh site inward; nearer the edge, rgb is partly written or left as it was.
void BayerDemosaic::DemosaicBayerImage(int width, int height, int originX, int originY, const float* mosaic, float* rgb)
{
    if (width <= 2 * Margin || height <= 2 * Margin)
        return;
    m_w = width;
    m_h = height;
    const size_t n = size_t(width) * size_t(height);
    // Sized once for the largest window; every entry read below is written first.
    if (m_color.size() < n) {
        m_color.resize(n);
        m_dh.resize(n * 3);
        m_dv.resize(n * 3);
        m_horizontal.resize(n);
        m_gh.resize(n);
        m_gv.resize(n);
        m_sh.resize(n);
        m_sv.resize(n);
    }
    // The origin shifts the pattern lookup, so a window cut from a larger image keeps the colour
    // phase of its position there. The steps below treat 1 as green and swap 0 and 2 by 2 - c.
    for (int y = 0; y < m_h; ++y)
        for (int x = 0; x < m_w; ++x)
            m_color[size_t(at(x, y))] = m_pattern.colorAt8x2(uint32_t(x + originX), uint32_t(y + originY));
    differences(mosaic);
    directions();
    greens(mosaic, rgb);
    opposites(mosaic, rgb);
    greenSites(rgb);
}

// Three passes, each one site further in: greens against the row's and column's raw greens at
// colour sites, then the colour differences at green sites, then the opposite colour at colour
// sites. Every entry holds (own colour - channel k).
void BayerDemosaic::differences(const float* v)
{
    const int W = m_w;
    for (int y = 1; y < m_h - 1; ++y)
        for (int x = 1; x < W - 1; ++x) {
            const int i = at(x, y);
            if (m_color[size_t(i)] == 1)
                continue;
            m_dh[size_t(i) * 3 + 1] = v[i] - (v[i - 1] + v[i + 1]) * 0.5f;
            m_dv[size_t(i) * 3 + 1] = v[i] - (v[i - W] + v[i + W]) * 0.5f;
        }
    for (int y = 2; y < m_h - 2; ++y)
        for (int x = 2; x < W - 2; ++x) {
            const int i = at(x, y);
            if (m_color[size_t(i)] != 1)
                continue;
            // Row neighbours carry one of the two other colours and column neighbours the other,
            // so cr, cc and 1 together fill all three entries.
            const size_t cr = m_color[size_t(i) + 1], cc = m_color[size_t(i + W)];
            float* h = &m_dh[size_t(i) * 3];
            float* vv = &m_dv[size_t(i) * 3];
            h[1] = vv[1] = 0;
            // The neighbours hold colour minus green, while this site needs green minus colour,
            // hence the sign: neighbours of 0.1 and 0.3 give -0.2.
            h[cr] = -(m_dh[size_t(i - 1) * 3 + 1] + m_dh[size_t(i + 1) * 3 + 1]) * 0.5f;
            vv[cr] = -(m_dv[size_t(i - 1) * 3 + 1] + m_dv[size_t(i + 1) * 3 + 1]) * 0.5f;
            h[cc] = -(m_dh[size_t(i - W) * 3 + 1] + m_dh[size_t(i + W) * 3 + 1]) * 0.5f;
            vv[cc] = -(m_dv[size_t(i - W) * 3 + 1] + m_dv[size_t(i + W) * 3 + 1]) * 0.5f;
        }
    for (int y = 3; y < m_h - 3; ++y)
        for (int x = 3; x < W - 3; ++x) {
            const int i = at(x, y);
            const size_t c = m_color[size_t(i)];
            if (c == 1)
                continue;
            const size_t o = 2 - c;
            const float* l = &m_dh[size_t(i - 1) * 3];
            const float* r = &m_dh[size_t(i + 1) * 3];
            const float* u = &m_dv[size_t(i - W) * 3];
            const float* d = &m_dv[size_t(i + W) * 3];
            m_dh[size_t(i) * 3 + c] = 0;
            m_dv[size_t(i) * 3 + c] = 0;
            // At a green neighbour, (green - o) - (green - c) leaves c - o, which is the form
            // wanted here; -0.1 and -0.3 give 0.2.
            m_dh[size_t(i) * 3 + o] = ((l[o] - l[c]) + (r[o] - r[c])) * 0.5f;
            m_dv[size_t(i) * 3 + o] = ((u[o] - u[c]) + (d[o] - d[c])) * 0.5f;
        }
}

// The direction of each site: horizontal when the column differences vary more than the row
// differences over the 3 x 3 box around it (a tie chooses vertical).
void BayerDemosaic::directions()
{
    const int W = m_w, H = m_h;
    std::vector<float>& gh = m_gh;
    std::vector<float>& gv = m_gv;
    // The inset of 4 is the first ring whose neighbours on both sides have all three differences
    // filled in.
    for (int y = 4; y < H - 4; ++y)
        for (int x = 4; x < W - 4; ++x) {
            const int i = at(x, y);
            gh[size_t(i)] = Distance3(&m_dh[size_t(i + 1) * 3], &m_dh[size_t(i - 1) * 3]);
            gv[size_t(i)] = Distance3(&m_dv[size_t(i + W) * 3], &m_dv[size_t(i - W) * 3]);
        }
    std::vector<float>& sh = m_sh;
    std::vector<float>& sv = m_sv;
    // The 3 x 3 sum is split into row sums here and a sum of three rows below, so these rows start
    // one earlier than the final loop.
    for (int y = 4; y < H - 4; ++y)
        for (int x = 5; x < W - 5; ++x) {
            const size_t i = size_t(at(x, y));
            sh[i] = gh[i - 1] + gh[i] + gh[i + 1];
            sv[i] = gv[i - 1] + gv[i] + gv[i + 1];
        }
    for (int y = 5; y < H - 5; ++y)
        for (int x = 5; x < W - 5; ++x) {
            const size_t i = size_t(at(x, y));
            const float th = sh[i - size_t(W)] + sh[i] + sh[i + size_t(W)];
            const float tv = sv[i - size_t(W)] + sv[i] + sv[i + size_t(W)];
            m_horizontal[i] = tv > th;
        }
}

void BayerDemosaic::greens(const float* v, float* rgb)
{
    const int W = m_w;
    for (int y = 5; y < m_h - 5; ++y)
        for (int x = 5; x < W - 5; ++x) {
            const int i = at(x, y);
            const size_t c = m_color[size_t(i)];
            float* out = &rgb[size_t(i) * 3];
            if (c == 1) {
                out[1] = v[i];
                continue;
            }
            out[c] = v[i];
            // One step serves both directions: 1 walks along the row, W along the column.
            const int s = m_horizontal[size_t(i)] ? 1 : W;
            const float a1 = v[i - s], b1 = v[i - 2 * s], a2 = v[i + s], b2 = v[i + 2 * s];
            const float d = std::fabs(a1 - a2);
            const float w1 = Weight(d, std::fabs(b1 - v[i])), w2 = Weight(d, std::fabs(b2 - v[i]));
            // Each side gives green minus the site's colour, that colour taken as the mean of its
            // samples around the green. With v = 0.5, a1 = a2 = 0.4, b1 = 0.5 and b2 = 0.9, the
            // sides give -0.1 at weight 1 and -0.3 at weight 1 / 52, so green becomes about 0.396.
            out[1] = Positive(v[i] + (w2 * (a2 - (v[i] + b2) * 0.5f) + w1 * (a1 - (v[i] + b1) * 0.5f)) / (w2 + w1));
        }
}

// The opposite colour at colour sites from the four diagonal neighbours, which carry it raw.
void BayerDemosaic::opposites(const float* v, float* rgb)
{
    const int W = m_w;
    for (int y = 6; y < m_h - 6; ++y)
        for (int x = 6; x < W - 6; ++x) {
            const int i = at(x, y);
            const size_t c = m_color[size_t(i)];
            if (c == 1)
                continue;
            const size_t o = 2 - c;
            const int ul = i - W - 1, ur = i - W + 1, dl = i + W - 1, dr = i + W + 1;
            const float* p = rgb;
            // Each diagonal pair shares one gradient; the samples two steps out, of the site's own
            // colour, then tell its two ends apart.
            const float d1 = std::fabs(v[dl] - v[ur]), d2 = std::fabs(v[ul] - v[dr]);
            const float wur = Weight(d1, std::fabs(v[i - 2 * W + 2] - v[i]));
            const float wdl = Weight(d1, std::fabs(v[i + 2 * W - 2] - v[i]));
            const float wul = Weight(d2, std::fabs(v[i - 2 * W - 2] - v[i]));
            const float wdr = Weight(d2, std::fabs(v[i + 2 * W + 2] - v[i]));
            // Averages opposite colour minus green, so the greens of the diagonal neighbours must
            // already be in rgb; this is why the loop starts one ring further in than greens().
            const float sum = wur * (v[ur] - p[size_t(ur) * 3 + 1]) + wdl * (v[dl] - p[size_t(dl) * 3 + 1]) +
                              wul * (v[ul] - p[size_t(ul) * 3 + 1]) + wdr * (v[dr] - p[size_t(dr) * 3 + 1]);
            rgb[size_t(i) * 3 + o] = Positive(rgb[size_t(i) * 3 + 1] + sum / (wur + wdl + wul + wdr));
        }
}

// Red and blue at green sites, along the site's own direction, from the two neighbours that
// now carry all three colours.
void BayerDemosaic::greenSites(float* rgb)
{
    const int W = m_w;
    for (int y = 7; y < m_h - 7; ++y)
        for (int x = 7; x < W - 7; ++x) {
            const int i = at(x, y);
            if (m_color[size_t(i)] != 1)
                continue;
            const size_t h = m_color[size_t(i) + 1], u = 2 - h;
            const int s = m_horizontal[size_t(i)] ? 1 : W;
            const float* a = &rgb[size_t(i - s) * 3];
            const float* b = &rgb[size_t(i + s) * 3];
            const float g = rgb[size_t(i) * 3 + 1];
            // The neighbours' own colour decides the gradient: u along columns, h along rows.
            const size_t own = s == 1 ? h : u;
            const float d = std::fabs(a[own] - b[own]);
            // Green two steps away is raw, since those sites are green too; the side whose green
            // differs less from this one counts more.
            const float wa = Weight(d, std::fabs(rgb[size_t(i - 2 * s) * 3 + 1] - g));
            const float wb = Weight(d, std::fabs(rgb[size_t(i + 2 * s) * 3 + 1] - g));
            const float n = wa + wb;
            rgb[size_t(i) * 3 + u] = Positive(g + (wb * (b[u] - b[1]) + wa * (a[u] - a[1])) / n);
            rgb[size_t(i) * 3 + h] = Positive(g + (wb * (b[h] - b[1]) + wa * (a[h] - a[1])) / n);
        }
}

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
