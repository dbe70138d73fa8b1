#include "restore/solver/GalerkinMultigrid.h"

#include "foundation/JobsPool.h"
#include "restore/shared/BandedSweep.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace Orvex {
namespace DataStorage {

namespace {

// Coarser levels while both sides keep at least kSmallestSide cells and more than kFewest take
// part; the last level is settled by kLastSweeps sweeps.
constexpr int kSmallestSide = 3;
constexpr std::size_t kFewest = 64;
constexpr int kLastSweeps = 40;
constexpr int kSweeps = 2;

// The bilinear weight of coarse cell c (standing at fine 2c) at fine cell f, along one axis.
inline float axisWeight(int f, int c)
{
    const int d = f - 2 * c;
    return d == 0 ? 1.0f : (d == 1 || d == -1) ? 0.5f : 0.0f;
}

inline int centre() { return 4; }

inline bool sameBits(const std::array<float, 9>& a, const std::array<float, 9>& b)
{
    return std::memcmp(a.data(), b.data(), sizeof(float) * 9) == 0;
}
inline int slot(int dx, int dy) { return (dy + 1) * 3 + dx + 1; }

// The coarse cells whose prolongation reaches fine cell (x, y), each with its weight there.
template <typename F>
inline void eachCoarseCell(int x, int y, F&& f)
{
    for (int cy = y / 2; cy <= (y + 1) / 2; ++cy)
        for (int cx = x / 2; cx <= (x + 1) / 2; ++cx)
            f(cx, cy, axisWeight(x, cx) * axisWeight(y, cy));
}

// Rows [0, h) of a level w cells wide in bands on the job pool. Every caller's rows are
// independent of each other and each cell sums in a fixed order, so the result does not depend on
// how the rows are split.
template <typename F>
inline void forRows(int w, int h, F&& f)
{
    constexpr int kCellsPerJob = 16384;
    JobsPool::parallelFor(
        0, unsigned(std::max(0, h)),
        [&](unsigned from, unsigned to) {
            for (int y = int(from); y < int(to); ++y)
                f(y);
        },
        unsigned(std::max(1, kCellsPerJob / std::max(1, w))));
}

// The fine cells whose prolongation reaches coarse cell (cx, cy), in row order, each with its
// weight there: rows 2 cy - 1 to 2 cy + 1 and columns 2 cx - 1 to 2 cx + 1 inside the fine level.
template <typename F>
inline void eachFineCell(int fw, int fh, int cx, int cy, F&& f)
{
    for (int y = std::max(0, 2 * cy - 1); y <= std::min(fh - 1, 2 * cy + 1); ++y)
        for (int x = std::max(0, 2 * cx - 1); x <= std::min(fw - 1, 2 * cx + 1); ++x)
            f(x, y, axisWeight(x, cx) * axisWeight(y, cy));
}

// Index offsets of the nine stencil slots on a level w cells wide.
inline std::array<std::ptrdiff_t, 9> stencilOffsets(int w)
{
    return {-w - 1, -w, -w + 1, -1, 0, 1, w - 1, w, w + 1};
}

} // namespace

GalerkinMultigrid::GalerkinMultigrid(const MembraneMask& mask, float screen)
    : m_mask(mask), m_screen(std::max(0.0f, screen))
{
    Level top;
    top.w = mask.width();
    top.h = mask.height();
    const std::size_t n = std::size_t(top.w) * top.h;
    top.active.assign(mask.data(), mask.data() + n);
    top.a.resize(n);
    forRows(top.w, top.h, [&](int y) {
        for (int x = 0; x < top.w; ++x) {
            const std::size_t i = std::size_t(y) * top.w + x;
            top.a[i] = {};
            if (!top.active[i])
                continue;
            int nb = 0;
            const int steps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            for (const auto& s : steps) {
                const int nx = x + s[0], ny = y + s[1];
                if (nx < 0 || ny < 0 || nx >= top.w || ny >= top.h)
                    continue;
                ++nb;
                // A fixed neighbour's value is in the right-hand side: its correction is 0.
                if (top.active[std::size_t(ny) * top.w + nx])
                    top.a[i][slot(s[0], s[1])] = -1.0f;
            }
            top.a[i][centre()] = float(nb) + m_screen;
        }
    });
    m_levels.push_back(std::move(top));
    for (;;) {
        const Level& fine = m_levels.back();
        if (fine.w < 2 * kSmallestSide || fine.h < 2 * kSmallestSide)
            break;
        if (std::size_t(std::count_if(fine.active.begin(), fine.active.end(), [](unsigned char v) { return v != 0; })) <=
            kFewest)
            break;
        Level coarse;
        coarse.w = fine.w / 2 + 1;
        coarse.h = fine.h / 2 + 1;
        project(fine, coarse);
        m_levels.push_back(std::move(coarse));
    }
    // The finest level is swept by MembraneFill's five-point sweeps: its stencils are not kept.
    for (std::size_t k = 0; k < m_levels.size(); ++k) {
        if (k > 0)
            shareStencils(m_levels[k]);
        decltype(Level::a)().swap(m_levels[k].a);
    }
}

// The cells of a level share a handful of stencils (inside, all one): each held once, the sweeps
// read an index of 4 bytes a cell instead of 36. On a large hole the coarse levels' sweeps ran at
// the pace of the memory, with every plane of the blend reading its stencils at once.
void GalerkinMultigrid::shareStencils(Level& l)
{
    constexpr std::size_t kLooked = 16; // a row's latest stencils compared with each of its cells
    l.stencil.resize(l.a.size());
    // Each row's stencils as they come up (a stencil may repeat), then one table for the level.
    std::vector<std::vector<Coefficients>> rows(std::size_t(std::max(0, l.h)));
    forRows(l.w, l.h, [&](int y) {
        std::vector<Coefficients>& own = rows[std::size_t(y)];
        std::size_t last = 0;
        for (std::size_t i = std::size_t(y) * l.w; i < std::size_t(y + 1) * l.w; ++i) {
            l.stencil[i] = 0;
            if (!l.active[i])
                continue;
            if (last >= own.size() || !sameBits(own[last], l.a[i])) {
                last = own.size();
                for (std::size_t k = own.size(); k > 0 && own.size() - k < kLooked; --k)
                    if (sameBits(own[k - 1], l.a[i])) {
                        last = k - 1;
                        break;
                    }
                if (last == own.size())
                    own.push_back(l.a[i]);
            }
            l.stencil[i] = std::uint32_t(last);
        }
    });
    const auto less = [](const Coefficients& u, const Coefficients& v) {
        return std::memcmp(u.data(), v.data(), sizeof(float) * 9) < 0;
    };
    std::map<Coefficients, std::uint32_t, decltype(less)> index(less);
    std::vector<std::size_t> first(rows.size() + 1, 0);
    std::vector<std::uint32_t> remap;
    for (std::size_t y = 0; y < rows.size(); ++y) {
        first[y + 1] = first[y] + rows[y].size();
        for (const Coefficients& c : rows[y]) {
            const auto found = index.emplace(c, std::uint32_t(l.stencils.size()));
            if (found.second)
                l.stencils.push_back(c);
            remap.push_back(found.first->second);
        }
    }
    forRows(l.w, l.h, [&](int y) {
        for (std::size_t i = std::size_t(y) * l.w; i < std::size_t(y + 1) * l.w; ++i)
            if (l.active[i])
                l.stencil[i] = remap[first[std::size_t(y)] + l.stencil[i]];
    });
}

// coarse = P^T A P: the coarse cells that reach an active fine cell take part.
void GalerkinMultigrid::project(const Level& fine, Level& coarse)
{
    const std::size_t cn = std::size_t(coarse.w) * coarse.h;
    coarse.active.assign(cn, 0);
    coarse.a.resize(cn);
    forRows(coarse.w, coarse.h, [&](int cy) {
        for (int cx = 0; cx < coarse.w; ++cx) {
            coarse.a[std::size_t(cy) * coarse.w + cx] = {};
            bool reached = false;
            eachFineCell(fine.w, fine.h, cx, cy, [&](int x, int y, float) {
                reached = reached || fine.active[std::size_t(y) * fine.w + x] != 0;
            });
            coarse.active[std::size_t(cy) * coarse.w + cx] = reached ? 1 : 0;
        }
    });
    forRows(coarse.w, coarse.h, [&](int cy) {
        // Inside, the fine cells under a coarse cell mostly share one stencil and its coarse
        // neighbours all take part: the sums are then those of the last such cell of the row,
        // bit for bit (they depend on nothing else).
        Coefficients shared{}, sums{};
        bool known = false;
        for (int cx = 0; cx < coarse.w; ++cx) {
            const std::size_t ci = std::size_t(cy) * coarse.w + cx;
            if (!coarse.active[ci])
                continue;
            const Coefficients* uniform = uniformStencil(fine, coarse, cx, cy);
            if (uniform && known && sameBits(*uniform, shared)) {
                coarse.a[ci] = sums;
                continue;
            }
            coarse.a[ci] = projectCell(fine, coarse, cx, cy);
            if (uniform) {
                shared = *uniform;
                sums = coarse.a[ci];
                known = true;
            }
        }
    });
}

// The stencil all nine fine cells under inner coarse cell (cx, cy) share when they all take part
// and so do its eight coarse neighbours; null otherwise.
const GalerkinMultigrid::Coefficients* GalerkinMultigrid::uniformStencil(const Level& fine, const Level& coarse,
                                                                         int cx, int cy)
{
    if (cx < 1 || cy < 1 || cx + 1 >= coarse.w || cy + 1 >= coarse.h || 2 * cx + 2 > fine.w || 2 * cy + 2 > fine.h)
        return nullptr;
    for (int jy = cy - 1; jy <= cy + 1; ++jy)
        for (int jx = cx - 1; jx <= cx + 1; ++jx)
            if (!coarse.active[std::size_t(jy) * coarse.w + jx])
                return nullptr;
    const Coefficients& first = fine.a[std::size_t(2 * cy) * fine.w + 2 * cx];
    for (int fy = 2 * cy - 1; fy <= 2 * cy + 1; ++fy)
        for (int fx = 2 * cx - 1; fx <= 2 * cx + 1; ++fx) {
            const std::size_t fi = std::size_t(fy) * fine.w + fx;
            if (!fine.active[fi] || !sameBits(fine.a[fi], first))
                return nullptr;
        }
    return &first;
}

// P^T A P at active coarse cell (cx, cy), summed in the fine cells' row order.
GalerkinMultigrid::Coefficients GalerkinMultigrid::projectCell(const Level& fine, const Level& coarse, int cx, int cy)
{
    Coefficients out{};
    for (int fy = std::max(0, 2 * cy - 1); fy <= std::min(fine.h - 1, 2 * cy + 1); ++fy)
        for (int fx = std::max(0, 2 * cx - 1); fx <= std::min(fine.w - 1, 2 * cx + 1); ++fx) {
            const std::size_t fi = std::size_t(fy) * fine.w + fx;
            if (!fine.active[fi])
                continue;
            const float p = axisWeight(fx, cx) * axisWeight(fy, cy);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const float afg = fine.a[fi][slot(dx, dy)];
                    if (afg == 0.0f)
                        continue;
                    eachCoarseCell(fx + dx, fy + dy, [&](int jx, int jy, float pg) {
                        if (coarse.active[std::size_t(jy) * coarse.w + jx])
                            out[slot(jx - cx, jy - cy)] += p * afg * pg;
                    });
                }
        }
    return out;
}

// Gauss-Seidel in cell order (backward: from the last cell); on a level of kBandedCells or more,
// split over the job pool with the same updates.
void GalerkinMultigrid::relax(const Level& l, std::vector<float>& e, const std::vector<float>& r, bool forward)
{
    const std::array<std::ptrdiff_t, 9> off = stencilOffsets(l.w);
    const auto update = [&](std::ptrdiff_t i) {
        if (!l.active[i])
            return;
        const std::array<float, 9>& a = l.at(std::size_t(i));
        float sum = r[i];
        for (int s = 0; s < 9; ++s)
            if (s != centre() && a[s] != 0.0f)
                sum -= a[s] * e[i + off[s]];
        if (a[centre()] > 0.0f)
            e[i] = sum / a[centre()];
    };
    const auto span = [&](int y, int x0, int x1) {
        if (forward) {
            const std::ptrdiff_t row = std::ptrdiff_t(y) * l.w;
            for (int x = x0; x < x1; ++x)
                update(row + x);
        } else {
            const std::ptrdiff_t end = std::ptrdiff_t(l.h - y) * l.w - 1; // the row's last cell
            for (int x = x0; x < x1; ++x)
                update(end - x);
        }
    };
    if (std::size_t(l.w) * std::size_t(l.h) < kBandedCells) {
        for (int y = 0; y < l.h; ++y)
            span(y, 0, l.w);
        return;
    }
    bandedNinePointSweep(l.w, l.h, span);
}

void GalerkinMultigrid::residual(const Level& l, const std::vector<float>& e, const std::vector<float>& r,
                                 std::vector<float>& out)
{
    const std::array<std::ptrdiff_t, 9> off = stencilOffsets(l.w);
    // Cells that take no part stay 0 from the first cycle on.
    if (out.size() != e.size())
        out.assign(e.size(), 0.0f);
    forRows(l.w, l.h, [&](int y) {
        for (std::size_t i = std::size_t(y) * l.w; i < std::size_t(y + 1) * l.w; ++i) {
            if (!l.active[i])
                continue;
            const Coefficients& a = l.at(i);
            float sum = r[i];
            for (int s = 0; s < 9; ++s)
                if (a[s] != 0.0f)
                    sum -= a[s] * e[std::ptrdiff_t(i) + off[s]];
            out[i] = sum;
        }
    });
}

// Gathered per coarse cell in the fine cells' row order: the sums a scatter over the fine cells
// in row order would make.
void GalerkinMultigrid::restrictTo(const Level& fine, const Level& coarse, const float* r, std::vector<float>& rc)
{
    rc.resize(std::size_t(coarse.w) * coarse.h);
    forRows(coarse.w, coarse.h, [&](int cy) {
        for (int cx = 0; cx < coarse.w; ++cx) {
            float sum = 0.0f;
            eachFineCell(fine.w, fine.h, cx, cy, [&](int x, int y, float p) {
                const std::size_t fi = std::size_t(y) * fine.w + x;
                if (fine.active[fi] && r[fi] != 0.0f)
                    sum += p * r[fi];
            });
            rc[std::size_t(cy) * coarse.w + cx] = sum;
        }
    });
}

void GalerkinMultigrid::prolongAdd(const Level& fine, const Level& coarse, const std::vector<float>& ec, float* e)
{
    forRows(fine.w, fine.h, [&](int y) {
        for (int x = 0; x < fine.w; ++x) {
            const std::size_t fi = std::size_t(y) * fine.w + x;
            if (!fine.active[fi])
                continue;
            float v = 0.0f;
            eachCoarseCell(x, y, [&](int cx, int cy, float p) { v += p * ec[std::size_t(cy) * coarse.w + cx]; });
            e[fi] += v;
        }
    });
}

void GalerkinMultigrid::solveLevel(std::size_t k, std::vector<float>& e, const std::vector<float>& r,
                                   Workspace& work) const
{
    const Level& l = m_levels[k];
    if (k + 1 == m_levels.size()) {
        for (int s = 0; s < kLastSweeps; ++s)
            relax(l, e, r, s % 2 == 0);
        return;
    }
    for (int s = 0; s < kSweeps; ++s)
        relax(l, e, r, true);
    std::vector<float>& res = work.residual[k];
    std::vector<float>& rc = work.restricted[k];
    std::vector<float>& ec = work.correction[k];
    residual(l, e, r, res);
    restrictTo(l, m_levels[k + 1], res.data(), rc);
    ec.assign(rc.size(), 0.0f);
    solveLevel(k + 1, ec, rc, work);
    prolongAdd(l, m_levels[k + 1], ec, e.data());
    for (int s = 0; s < kSweeps; ++s)
        relax(l, e, r, false);
}

void GalerkinMultigrid::cycle(MembraneValues& x, const MembraneValues& b) const
{
    Workspace work;
    cycle(x, b, work);
}

// The finest level works on x itself with MembraneFill's five-point sweeps (the same equation);
// the coarse levels solve for the correction, which is added to x's free cells.
void GalerkinMultigrid::cycle(MembraneValues& x, const MembraneValues& b, Workspace& work) const
{
    if (m_levels.size() < 2) {
        membraneRelaxTimes(x, b, m_mask, m_screen, kLastSweeps);
        return;
    }
    work.residual.resize(m_levels.size());
    work.restricted.resize(m_levels.size());
    work.correction.resize(m_levels.size());
    membraneRelaxTimes(x, b, m_mask, m_screen, kSweeps);
    membraneResidual(work.top, x, b, m_mask, m_screen);
    std::vector<float>& rc = work.restricted[0];
    std::vector<float>& ec = work.correction[0];
    restrictTo(m_levels[0], m_levels[1], work.top.data(), rc);
    ec.assign(rc.size(), 0.0f);
    solveLevel(1, ec, rc, work);
    prolongAdd(m_levels[0], m_levels[1], ec, x.data());
    membraneRelaxTimes(x, b, m_mask, m_screen, kSweeps);
}

} // namespace DataStorage
} // namespace Orvex
