#pragma once
// The passes that move data between two neighbouring levels of the Poisson solver
// (PoissonSolver.h); the coarse level is the fine level halved by integer division each way.
//
// Coarse pixel (X, Y) sits on fine pixel (2X + 1, 2Y + 1); its block is the fine 3 x 3 around it
// with binomial weights 4 (centre), 2 (sides), 1 (corners). Block pixels outside the fine level
// are left out together with their weights. Masks are 0 free, anything else fixed.
//
// The fine-to-coarse passes (ReduceMaskPass, ReduceValuesPass, RestrictPass) walk the fine level:
// fine tile (x, y) writes one quarter of coarse tile (x / 2, y / 2), and a fine tile that holds no
// odd column or no odd row is passed over without a progress step. ZeroFreePass and ProlongPass
// walk the fine level and write its values.
//
// Construction, run(), results, threads: as the level passes (SolverLevelPasses.h). The coarse
// channels must have the fine size halved; nothing checks it.

#include "restore/solver/detail/SolverTileWalk.h"
#include "storage/TileNeighbourhood.h"

namespace Orvex {
namespace DataStorage {

// Coarse mask = 1 when any block pixel is fixed, else 0: a coarse pixel is free only when its
// whole block is.
class ReduceMaskPass : public SolverTileWalk
{
public:
    ReduceMaskPass(const DataChannel& fineMask, DataChannel& coarseMask, ProgressData* progress);
    int run(const IRect& rect);

private:
    void processTile(const IRect& r);

    ISize fine_;
    ISize coarse_;
    TileNeighbourhood mask_;
    TileWriter out_;
};

// Coarse value = weighted mean of the block's fixed pixels when it has any, else of its free
// pixels: fixed coarse values come from fixed content only. Also reduces a guide channel.
class ReduceValuesPass : public SolverTileWalk
{
public:
    ReduceValuesPass(const DataChannel& fineValues, const DataChannel& fineMask, DataChannel& coarseValues,
                     ProgressData* progress);
    int run(const IRect& rect);

private:
    void processTile(const IRect& r);

    ISize fine_;
    ISize coarse_;
    TileNeighbourhood values_;
    TileNeighbourhood mask_;
    TileWriter out_;
};

// Coarse rhs = weighted mean of the fine residual over the block, at free coarse pixels only
// (fixed ones keep what they hold: the solver zeroes the channel first). Not scaled for the
// doubled grid spacing.
class RestrictPass : public SolverTileWalk
{
public:
    RestrictPass(const DataChannel& fineResidual, const DataChannel& coarseMask, DataChannel& coarseRhs,
                 ProgressData* progress);
    int run(const IRect& rect);

private:
    void processTile(const IRect& r);

    ISize fine_;
    ISize coarse_;
    TileNeighbourhood residual_;
    TileReader coarseMask_;
    TileWriter out_;
};

// Free values of a level become 0.
class ZeroFreePass : public SolverTileWalk
{
public:
    ZeroFreePass(const DataChannel& mask, DataChannel& values, ProgressData* progress);
    int run(const IRect& rect);

private:
    void processTile(const IRect& r);

    DataChannel& valuesChannel_;
    TileReader mask_;
    TileWriter out_;
};

// Every free fine pixel (x, y) adds the mean of the coarse values around it that lie inside the
// coarse level: (X, Y) = (x >> 1, y >> 1), and for an even x also column X - 1, for an even y
// also row Y - 1. Fine pixels with no such coarse value are left alone.
class ProlongPass : public SolverTileWalk
{
public:
    ProlongPass(const DataChannel& fineMask, const DataChannel& coarseValues, DataChannel& fineValues,
                ProgressData* progress);
    int run(const IRect& rect);

private:
    void processTile(const IRect& r);

    ISize fine_;
    ISize coarse_;
    TileReader mask_;
    TileNeighbourhood coarseValues_;
    TileWriter out_;
};

} // namespace DataStorage
} // namespace Orvex
