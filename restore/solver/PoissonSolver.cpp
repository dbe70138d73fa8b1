/*
 * Runs a full multigrid solve in two stages. buildLevels goes from the finest level to the
 * coarsest and derives masks, values and right-hand sides; solveLevels then climbs back, handing
 * each level's solution to the next finer one as its starting guess. vCycle reuses the values and
 * rhs of the coarser levels for its corrections, so a level's solution has to be carried up before
 * a cycle starts on a finer level. Cancellation is checked between passes and unwinds through the
 * return values.
 */
#include "restore/solver/PoissonSolver.h"

#include "restore/solver/detail/SolverLevelPasses.h"
#include "restore/solver/detail/SolverTransferPasses.h"

#include <algorithm>
#include <climits>

namespace Orvex {
namespace DataStorage {

namespace {

constexpr int kVCyclesPerLevel = 4;
constexpr int kPreSweeps = 2;
constexpr int kPostSweeps = 5;

inline ISize halved(const ISize& s)
{
    return MultigridLevels::halved(s);
}

// Counts the 64-pixel tiles a level covers, partly filled ones in full: 65 x 64 gives 2 * 1 = 2.
inline long long tilesOf(const ISize& s)
{
    return (long long)((s.width + 63) >> 6) * ((s.height + 63) >> 6);
}

} // namespace

// Has to follow the passes that solveLevels, buildLevels and vCycle run with the progress record;
// a pass added there needs its share here.
int PoissonSolver::stepCount(int width, int height)
{
    const int levels = levelCountFor(width, height);
    std::vector<long long> tiles(static_cast<size_t>(levels));
    ISize s(std::max(width, 0), std::max(height, 0));
    for (int j = 0; j < levels; ++j, s = halved(s))
        tiles[size_t(j)] = tilesOf(s);
    // Per level: the rhs pass, and for every level with a coarser one the two reductions and the
    // two transfers of the full multigrid; per V-cycle started at level j, seven sweeps at every
    // level it visits and residual, restriction and prolongation where there is a coarser level.
    long long total = 0;
    // With two levels of one tile each, level 0 adds 5 + (28 + 12) + 28 = 73 and level 1 adds 1 +
    // 28 = 29, 102 in total.
    for (int j = 0; j < levels; ++j) {
        const bool coarser = j < levels - 1;
        total += tiles[size_t(j)] * (coarser ? 5 : 1);
        for (int l = j; l < levels; ++l)
            total += (kPreSweeps + kPostSweeps) * kVCyclesPerLevel * tiles[size_t(l)]
                     + (l < levels - 1 ? 3 * kVCyclesPerLevel * tiles[size_t(l)] : 0);
    }
    return int(std::min<long long>(total, INT_MAX));
}

PoissonSolver::PoissonSolver(int width, int height, ProgressData* progress)
    : progress_(progress), levels_(width, height, progress)
{
}

PoissonSolver::~PoissonSolver() = default;

bool PoissonSolver::solve(DataChannel* guide)
{
    if (progress_) {
        progress_->BeginSubStage();
        progress_->SetStepCount(stepCount(level(0).values.width(), level(0).values.height()));
    }
    // The result is kept so that the sub-stage is closed after a cancelled solve too.
    const bool done = solveLevels(guide);
    if (progress_)
        progress_->EndSubStage();
    return done;
}

bool PoissonSolver::solveLevels(DataChannel* guide)
{
    if (buildLevels(guide) || cancelled())
        return false;
    // Full multigrid: each level starts from the interpolated solution of the next coarser one.
    for (int a = levelCount() - 1; a >= 0; --a) {
        for (int i = 0; i < kVCyclesPerLevel; ++i) {
            vCycle(a);
            if (cancelled())
                return false;
        }
        if (a > 0) {
            Level& fine = level(a - 1);
            const IRect r = fine.values.rect();
            // ProlongPass adds to what is there, as vCycle's correction needs, so the free pixels
            // are cleared first to receive the plain interpolated solution.
            ZeroFreePass(fine.mask, fine.values, progress_).run(r);
            ProlongPass(fine.mask, level(a).values, fine.values, progress_).run(r);
            if (cancelled())
                return false;
        }
    }
    return true;
}

int PoissonSolver::buildLevels(DataChannel* guide)
{
    Level& top = level(0);
    // An unsuitable guide is dropped without an error and the plain right-hand side is used.
    if (guide && (guide->type() != ChannelF32 || !(guide->size() == top.values.size())))
        guide = nullptr;
    if (guide) {
        MixedRhsPass(top.values, *guide, top.mask, top.rhs, progress_).run(top.values.rect());
    } else {
        RhsPass(top.values, top.mask, top.rhs, progress_).run(top.values.rect());
    }
    if (cancelled())
        return 1;
    for (int i = 1; i < levelCount(); ++i) {
        Level& fine = level(i - 1);
        Level& coarse = level(i);
        const IRect r = fine.values.rect();
        ReduceMaskPass(fine.mask, coarse.mask, progress_).run(r);
        // Runs before any sweep has changed the finer values, so each level's right-hand side
        // comes from reduced original content.
        ReduceValuesPass(fine.values, fine.mask, coarse.values, progress_).run(r);
        if (cancelled())
            return 1;
        const IRect cr = coarse.values.rect();
        if (guide) {
            DataChannel reduced(halved(guide->size()), guide->type());
            // Gets no progress record, since stepCount does not count this reduction.
            ReduceValuesPass(*guide, fine.mask, reduced, nullptr).run(guide->rect());
            // Keeps the guide at the size of the level being built; the caller's channel shrinks
            // with it.
            guide->swap(reduced);
            MixedRhsPass(coarse.values, *guide, coarse.mask, coarse.rhs, progress_).run(cr);
        } else {
            RhsPass(coarse.values, coarse.mask, coarse.rhs, progress_).run(cr);
        }
        if (cancelled())
            return 1;
    }
    return 0;
}

int PoissonSolver::vCycle(int d)
{
    if (d >= levelCount())
        return 0;
    Level& lv = level(d);
    const IRect r = lv.values.rect();
    for (int i = 0; i < kPreSweeps; ++i) {
        if (int c = RelaxPass(lv.values, lv.rhs, lv.mask, progress_).run(r))
            return c;
    }
    // The coarsest level skips this block and just gets its 2 + 5 sweeps.
    if (d + 1 < levelCount()) {
        Level& coarse = level(d + 1);
        const IRect cr = coarse.values.rect();
        {
            // The inner scope frees the residual before the recursion, so the levels' residuals do
            // not pile up in memory.
            DataChannel residual(lv.values.size(), ChannelF32);
            ResidualPass(lv.values, lv.rhs, lv.mask, residual, progress_).run(r);
            // Drops the right-hand side left by buildLevels or an earlier cycle; from here on the
            // coarse level solves for a correction to this one.
            coarse.rhs.fillRect(cr, nullptr);
            RestrictPass(residual, coarse.mask, coarse.rhs, progress_).run(r);
            // The correction starts at 0, on the boundary too.
            coarse.values.fillRect(cr, nullptr);
        }
        if (cancelled())
            return 1;
        if (int c = vCycle(d + 1))
            return c;
        ProlongPass(lv.mask, coarse.values, lv.values, progress_).run(r);
    }
    for (int i = 0; i < kPostSweeps; ++i) {
        if (int c = RelaxPass(lv.values, lv.rhs, lv.mask, progress_).run(r))
            return c;
    }
    return cancelled() ? 1 : 0;
}

} // namespace DataStorage
} // namespace Orvex
