#pragma once

#include "restore/solver/MembraneFill.h"

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// Multigrid V-cycles for the masked membrane equation nb x(p) - sum x(n) = b(p) (the four side
// neighbours inside the matrix; cells with a zero mask stay fixed), with coarse operators made by
// Galerkin projection (P^T A P, nine-point): the coarse levels then see the fixed boundary where
// it lies, wherever it falls between their cells. Coarse cells stand at every other fine cell
// (vertex-centred), prolongation is bilinear, restriction its transpose. MembraneFill's own cycle
// rediscretises each level on the cells wholly inside, which moves the boundary inward by a cell
// of each level and settles only by about x0.7 a cycle on a disc; this one by about x0.05.
//
// With a screen s > 0 it solves (nb + s) x(p) - sum x(n) = b(p) instead: each cell is also held
// to a value of its own (put s times that value into b), and a change spreads only about
// 1 / sqrt(s) cells.
//
// Build once per mask (it keeps a copy), then cycle() as often as needed. Plain values; the
// sweeps and passes run on the job pool with the same result at any thread count.

namespace Orvex {
namespace DataStorage {

class GalerkinMultigrid
{
public:
    explicit GalerkinMultigrid(const MembraneMask& mask, float screen = 0.0f);

    // The residuals and corrections of one cycle's levels. Kept by the caller from cycle to cycle,
    // they are made and faulted in once (a large hole's come to tens of megabytes a cycle). One
    // per plane that cycles on the levels at the same time.
    class Workspace
    {
        friend class GalerkinMultigrid;
        MembraneValues top;
        std::vector<std::vector<float>> residual, restricted, correction;
    };

    // One V-cycle on x (values of fixed cells are kept and act as the boundary).
    void cycle(MembraneValues& x, const MembraneValues& b) const;
    void cycle(MembraneValues& x, const MembraneValues& b, Workspace& work) const;

    int levelCount() const { return int(m_levels.size()); }

    // Coarse levels of fewer cells are swept on one thread. Their bands' tiles take some tens of
    // microseconds, and on a loaded machine the hand-offs between bands cost more than they win:
    // on a hole of 1.47 MP (coarse levels of 0.49 MP and less) the seam blend's three planes took
    // 165-330 ms to solve on 15 threads with them on one thread, 285-335 ms in bands (paired runs).
    // One plane cycling alone, with every thread free for its bands, gains or loses a little.
    static constexpr std::size_t kBandedCells = std::size_t(1) << 19;

private:
    // A level (0 is the mask's own): its cells, which take part (non-zero), and each one's nine
    // coefficients (index (dy + 1) * 3 + dx + 1; 0 towards cells that do not take part).
    // Coefficients are left unset when made (every row of a level sets its own on the job pool:
    // zeroing and faulting in a large level's memory in one go cost a tenth of a second).
    template <typename T>
    struct UnsetAllocator : std::allocator<T>
    {
        template <typename U>
        struct rebind
        {
            using other = UnsetAllocator<U>;
        };
        UnsetAllocator() = default;
        template <typename U>
        UnsetAllocator(const UnsetAllocator<U>&) noexcept
        {
        }
        template <typename U>
        void construct(U* p) noexcept
        {
            ::new (static_cast<void*>(p)) U;
        }
        template <typename U, typename... Args>
        void construct(U* p, Args&&... args)
        {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    };
    using Coefficients = std::array<float, 9>;
    // a is made cell by cell and read while the next level is projected; then the cells' stencils
    // are held once each (stencils), with an index a cell (stencil), and a is let go.
    struct Level
    {
        int w = 0, h = 0;
        std::vector<unsigned char> active;
        std::vector<Coefficients, UnsetAllocator<Coefficients>> a;
        std::vector<std::uint32_t, UnsetAllocator<std::uint32_t>> stencil;
        std::vector<Coefficients> stencils;
        const Coefficients& at(std::size_t i) const { return stencils[stencil[i]]; }
    };

    const MembraneMask m_mask;
    const float m_screen;
    std::vector<Level> m_levels;

    static void project(const Level& fine, Level& coarse);
    static void shareStencils(Level& l);
    static const Coefficients* uniformStencil(const Level& fine, const Level& coarse, int cx, int cy);
    static Coefficients projectCell(const Level& fine, const Level& coarse, int cx, int cy);
    static void relax(const Level& l, std::vector<float>& e, const std::vector<float>& r, bool forward);
    static void residual(const Level& l, const std::vector<float>& e, const std::vector<float>& r,
                         std::vector<float>& out);
    static void restrictTo(const Level& fine, const Level& coarse, const float* r, std::vector<float>& rc);
    static void prolongAdd(const Level& fine, const Level& coarse, const std::vector<float>& ec, float* e);
    void solveLevel(std::size_t k, std::vector<float>& e, const std::vector<float>& r, Workspace& work) const;
};

} // namespace DataStorage
} // namespace Orvex
