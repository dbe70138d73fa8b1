#include "restore/engines/core/detail/FillOrder.h"

#include <algorithm>

namespace Orvex {
namespace DataStorage {

void updatePriorities(const FillField& f, float scale, int x0, int x1, int y0, int y1, int a)
{
    const int w = f.width, h = f.height;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, w - 1);
    y1 = std::min(y1, h - 1);
    if (!f.guideIsWhole()) {
        x0 = std::max(x0, f.guideX);
        y0 = std::max(y0, f.guideY);
        x1 = std::min(x1, f.guideX + f.guideW - 1);
        y1 = std::min(y1, f.guideY + f.guideH - 1);
    }
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const std::size_t p = std::size_t(y) * w + x;
            const std::size_t g = f.guideIndex(x, y);
            if (f.known[p]) {
                f.priority[g] = -1.0f;
                continue;
            }
            const int wx0 = std::max(0, x - a), wx1 = std::min(w - 1, x + a);
            const int wy0 = std::max(0, y - a), wy1 = std::min(h - 1, y + a);
            int k = 0;
            float e = 0.0f;
            for (int v = wy0; v <= wy1; ++v) {
                const std::size_t row = std::size_t(v) * w;
                const float* er = f.energyW < 0 ? f.energy + row
                                                : f.energy + std::size_t(v - f.energyY) * std::size_t(f.energyW);
                const int eu = f.energyW < 0 ? 0 : f.energyX;
                for (int u = wx0; u <= wx1; ++u)
                    if (f.known[row + u]) {
                        ++k;
                        e += er[u - eu];
                    }
            }
            f.priority[g] = k == 0 ? 0.0f : (scale * 0.007f * e / float(k) + float(k)) * f.weight[g];
        }
    }
}

bool pickNextTarget(const FillField& f, int x0, int x1, int y0, int y1, int& x, int& y, long long& unknown)
{
    const int w = f.width;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, f.width - 1);
    y1 = std::min(y1, f.height - 1);
    float best = -1.0f;
    bool found = false;
    unknown = 0;
    for (int v = y0; v <= y1; ++v)
        for (int u = x0; u <= x1; ++u) {
            const std::size_t p = std::size_t(v) * w + u;
            if (f.known[p])
                continue;
            ++unknown;
            const float priority = f.priority[f.guideIndex(u, v)];
            if (priority > best) {
                best = priority;
                x = u;
                y = v;
                found = true;
            }
        }
    return found;
}

HoleBox holeBounds(const FillField& f, const HoleBox& box, long long* count)
{
    HoleBox r;
    r.xMin = f.width;
    r.xMax = -1;
    r.yMin = f.height;
    r.yMax = -1;
    long long n = 0;
    const int x0 = std::max(box.xMin, 0), x1 = std::min(box.xMax, f.width - 1);
    const int y0 = std::max(box.yMin, 0), y1 = std::min(box.yMax, f.height - 1);
    for (int y = y0; y <= y1; ++y) {
        const std::uint8_t* row = f.known + std::size_t(y) * f.width;
        for (int x = x0; x <= x1; ++x)
            if (!row[x]) {
                ++n;
                r.xMin = std::min(r.xMin, x);
                r.xMax = std::max(r.xMax, x);
                r.yMin = std::min(r.yMin, y);
                r.yMax = std::max(r.yMax, y);
            }
    }
    if (count)
        *count = n;
    return r;
}

TargetPicker::TargetPicker(const FillField& field)
    : m_field(field), m_rowBest(std::size_t(std::max(field.height, 0)), -1.0f),
      m_rowX(std::size_t(std::max(field.height, 0)), -1), m_dirty(std::size_t(std::max(field.height, 0)), 1)
{
}

void TargetPicker::invalidateRows(int y0, int y1)
{
    y0 = std::max(y0, 0);
    y1 = std::min(y1, m_field.height - 1);
    for (int y = y0; y <= y1; ++y)
        m_dirty[std::size_t(y)] = 1;
}

void TargetPicker::rescan(int y, const HoleBox& box)
{
    float best = -1.0f;
    int bx = -1;
    const std::size_t row = std::size_t(y) * m_field.width;
    const int x0 = std::max(box.xMin, 0), x1 = std::min(box.xMax, m_field.width - 1);
    if (x0 <= x1) {
        // Unknown pixels lie in the guide rectangle, so its row holds their priorities.
        const std::uint8_t* known = m_field.known + row;
        const float* priority = m_field.priority + m_field.guideIndex(x0, y);
        for (int x = x0; x <= x1; ++x) {
            if (known[x])
                continue;
            const float v = priority[x - x0];
            if (v > best) {
                best = v;
                bx = x;
            }
        }
    }
    m_rowBest[std::size_t(y)] = best;
    m_rowX[std::size_t(y)] = bx;
    m_dirty[std::size_t(y)] = 0;
}

bool TargetPicker::pick(const HoleBox& box, int& x, int& y)
{
    float best = -1.0f;
    bool found = false;
    const int y0 = std::max(box.yMin, 0), y1 = std::min(box.yMax, m_field.height - 1);
    for (int v = y0; v <= y1; ++v) {
        if (m_dirty[std::size_t(v)])
            rescan(v, box);
        // A row's best lies in the box: every unknown pixel does.
        if (m_rowX[std::size_t(v)] >= 0 && m_rowBest[std::size_t(v)] > best) {
            best = m_rowBest[std::size_t(v)];
            x = m_rowX[std::size_t(v)];
            y = v;
            found = true;
        }
    }
    return found;
}

} // namespace DataStorage
} // namespace Orvex
