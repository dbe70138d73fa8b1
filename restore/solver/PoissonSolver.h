#pragma once
// Multigrid solver of a masked Poisson equation over one float channel.
//
// Level 0 holds the channel: a mask (8-bit, 0 free, anything else fixed), the values and the
// right-hand side. solve() gives every free pixel i the value that satisfies
//     k(i) v(i) - sum of v(n) over N(i) = b(i)
// where N(i) are its up, left, right and down neighbours inside the level and k(i) their count,
// and b comes from the level's own content (RhsPass: the differences towards free neighbours), so
// the free area keeps its inner differences while fixed pixels keep their values and act as the
// boundary. The scheme: full multigrid over levels halved each time while the smaller side is at
// least 5, four V-cycles per level, two plus five Gauss-Seidel sweeps per V-cycle level. All pixel
// work is done by the tile passes (SolverLevelPasses.h, SolverTransferPasses.h), so it follows the
// free area: tiles uniformly fixed cost one progress step each.
//
// Use: construct for the region's size, swap the solve mask into level(0).mask, copy the channel
// into level(0).values (floats, 0..1 for integer samples), call solve(); the solution is in
// level(0).values. solve may be repeated after refilling the values; the mask stays.
//
// Progress and failure: the progress record is optional and not owned; solve opens one sub-stage
// of stepCount() steps. Cancellation is the only failure: every pass stops after the tile during
// which the cancel flag was seen and solve returns false, leaving level 0's values partly
// updated. Without a record nothing can be cancelled.
// Threads: one solver is used by one thread; only the cancel flag is written by others.

#include "algorithms/multigrid/MultigridLevels.h"
#include "foundation/ProgressData.h"
#include "storage/DataChannel.h"

namespace Orvex {
namespace DataStorage {

class PoissonSolver
{
public:
    using Level = MultigridLevels::Level;

    // All levels with every channel zero (shared zero tiles).
    PoissonSolver(int width, int height, ProgressData* progress);
    ~PoissonSolver();
    PoissonSolver(const PoissonSolver&) = delete;
    PoissonSolver& operator=(const PoissonSolver&) = delete;

    int levelCount() const { return levels_.count(); }
    Level& level(int i) { return levels_.level(i); }
    const Level& level(int i) const { return levels_.level(i); }

    // Solves level 0 in place; true when finished, false when cancelled. The guide (optional) is
    // a float channel of level 0's size whose differences compete with the values' own in the
    // right-hand side; it is replaced by its coarsest reduction on the way (a guide of another
    // size or type is not used).
    bool solve(DataChannel* guide = nullptr);

    // The two stages of solve: the right-hand sides and coarser levels, and one V-cycle from
    // level d down. Each returns 0 or the cancel flag.
    int buildLevels(DataChannel* guide);
    int vCycle(int d);

    // Level count and progress steps of one solve for a region of this size.
    static int levelCountFor(int width, int height) { return MultigridLevels::levelCountFor(width, height); }
    static int stepCount(int width, int height);

private:
    bool cancelled() const { return progress_ && progress_->IsCanceled(); }
    bool solveLevels(DataChannel* guide);

    ProgressData* progress_;
    MultigridLevels levels_;
};

} // namespace DataStorage
} // namespace Orvex
