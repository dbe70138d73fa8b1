#pragma once
// The passes that work on one level of the Poisson solver (PoissonSolver.h): the right-hand side
// of the level's own content (RhsPass, or MixedRhsPass with a guide channel), the residual of the
// current values (ResidualPass) and one lexicographic Gauss-Seidel sweep in place (RelaxPass).
//
// A level holds a mask (8-bit: 0 free, anything else fixed), values and rhs (float), all of the
// level's size. N(i) are the up, left, right and down neighbours of pixel i inside the level and
// k(i) their count; neighbours outside the level are left out of every sum and count. Only free
// pixels are written; a pass skips a tile whose mask is uniformly fixed (its output keeps what it
// had) and tests no per-pixel mask in a tile uniformly free.
//
// Each pass is built on its channels (all of one size; they must outlive the pass) and an
// optional progress record, and run over a rectangle (the solver uses the whole level). run()
// returns 0 when finished or the cancel flag after the tile during which a cancel was seen. All
// arithmetic in 32-bit floats. One thread per pass; see SolverTileWalk.h.

#include "restore/solver/detail/SolverTileWalk.h"
#include "storage/TileNeighbourhood.h"

namespace Orvex {
namespace DataStorage {

// rhs(i) = sum over free n in N(i) of (values(i) - values(n)).
class RhsPass : public SolverTileWalk
{
public:
    RhsPass(const DataChannel& values, const DataChannel& mask, DataChannel& rhs, ProgressData* progress);
    int run(const IRect& rect);

private:
    void processTile(const IRect& r);

    ISize size_;
    TileNeighbourhood values_;
    TileNeighbourhood mask_;
    TileWriter rhs_;
};

// As RhsPass, but each free neighbour adds whichever difference is larger in magnitude: the
// values' a = values(i) - values(n) when a * a > c * c, else the guide's c = guide(i) - guide(n).
class MixedRhsPass : public SolverTileWalk
{
public:
    MixedRhsPass(const DataChannel& values, const DataChannel& guide, const DataChannel& mask, DataChannel& rhs,
                 ProgressData* progress);
    int run(const IRect& rect);

private:
    void processTile(const IRect& r);

    ISize size_;
    TileNeighbourhood values_;
    TileNeighbourhood guide_;
    TileNeighbourhood mask_;
    TileWriter rhs_;
};

// residual(i) = rhs(i) + sum over n in N(i) of (values(n) - values(i)), all neighbours counted.
// The residual channel should start at zero: fixed pixels are not written.
class ResidualPass : public SolverTileWalk
{
public:
    ResidualPass(const DataChannel& values, const DataChannel& rhs, const DataChannel& mask, DataChannel& residual,
                 ProgressData* progress);
    int run(const IRect& rect);

private:
    void processTile(const IRect& r);

    ISize size_;
    TileNeighbourhood values_;
    TileReader rhs_;
    TileReader mask_;
    TileWriter residual_;
};

// values(i) = (rhs(i) + sum over n in N(i) of values(n)) / k(i), in walk order and in place:
// every update sees the new values left of and above it, across tile borders too. A free pixel
// without neighbours (a 1 x 1 level) keeps its value.
class RelaxPass : public SolverTileWalk
{
public:
    RelaxPass(DataChannel& values, const DataChannel& rhs, const DataChannel& mask, ProgressData* progress);
    int run(const IRect& rect);

private:
    void processTile(const IRect& r);

    ISize size_;
    TileNeighbourhood values_;
    TileWriter writer_;
    TileReader rhs_;
    TileReader mask_;
};

} // namespace DataStorage
} // namespace Orvex
