/*
 * Fills the unknown cells (mask non-zero) of a matrix with a smooth surface spanned between the
 * known ones, by multigrid. membraneFill() first solves a half-size copy of the problem
 * recursively, spreads that result as a starting guess and then refines it with V-cycles. A
 * V-cycle relaxes, takes the residual down a level, solves there for a correction, adds it back
 * and relaxes again. Both recursions depend on the same block layout, transfer weights and coarse
 * masks, so these have to change together. Known cells keep their values throughout and act as the
 * boundary.
 */
#include "restore/solver/MembraneFill.h"

#include "foundation/JobsPool.h"
#include "restore/shared/BandedSweep.h"

#include <algorithm>

namespace Orvex {
namespace DataStorage {

namespace {

// Restriction weights twice (values, residual), then prolongation weights twice (correction,
// starting guess), each indexed by (row parity << 1) | column parity of the fine cell.
constexpr float kTransferWeights[16] = {
    1.0f / 16, 1.0f / 8, 1.0f / 8, 1.0f / 4, //
    1.0f / 16, 1.0f / 8, 1.0f / 8, 1.0f / 4, //
    1.0f / 4,  1.0f / 2, 1.0f / 2, 1.0f,     //
    1.0f / 4,  1.0f / 2, 1.0f / 2, 1.0f,
};
// A coarse cell stands on the odd, odd cell in the middle of its fine block. Going down, that
// centre weighs 1/4, the four sides 1/8 and the corners 1/16, which sum to 1 over a whole block.
// Going up, the weights are four times as large, so the centre takes the coarse value in full.
constexpr const float* kRestrictValueWeights = kTransferWeights;
constexpr const float* kRestrictResidualWeights = kTransferWeights + 4;
constexpr const float* kProlongAddWeights = kTransferWeights + 8;
constexpr const float* kProlongInitWeights = kTransferWeights + 12;

inline int parity(int x, int y) { return ((y & 1) << 1) | (x & 1); }

// The smallest matrix that is still halved is 7 x 7, giving 3 x 3; the recursions end here, so no
// level has a side below 3 unless the input had.
inline bool hasCoarserLevel(int w, int h) { return w > 6 && h > 6; }

// Residual rows go to the job pool in bands of about this many cells.
constexpr int kResidualCellsPerJob = 16384;

inline float* cell(MembraneValues& m, int x, int y) { return m.data() + std::size_t(y) * m.width() + x; }
inline float at(const MembraneValues& m, int x, int y) { return m.data()[std::size_t(y) * m.width() + x]; }
inline bool unknown(const MembraneMask& m, int x, int y) { return m.data()[std::size_t(y) * m.width() + x] != 0; }

// The fine block of coarse cell (cx, cy), inclusive bounds.
struct Block
{
    int x0, x1, y0, y1;
};
inline Block block(int cx, int cy, int w, int h)
{
    // Neighbouring blocks share their even border row or column: coarse cells 0 and 1 cover
    // columns 0 to 2 and 2 to 4. With an even width the last block is clipped: at w = 8, cell 3
    // covers only columns 6 and 7. Together the blocks cover the whole matrix.
    return {2 * cx, std::min(2 * cx + 2, w - 1), 2 * cy, std::min(2 * cy + 2, h - 1)};
}

// Divides by the neighbour count for the unscreened equation; a count of 1 needs no division.
inline float scaleByCount(float sum, int nb)
{
    switch (nb) {
    case 4:
        return sum * 0.25f;
    case 3:
        return sum / 3.0f;
    case 2:
        return sum * 0.5f;
    default:
        return sum;
    }
}

// One row of membraneResidual.
void residualRow(MembraneValues& out, const MembraneValues& x, const MembraneValues& b, const MembraneMask& mask,
                 float screen, int y)
{
    const int w = x.width(), h = x.height();
    for (int i = 0; i < w; ++i) {
        float r = 0.0f;
        if (unknown(mask, i, y)) {
            float sum = 0.0f;
            int nb = 0;
            // A neighbour outside the matrix is left out of both the sum and the count, so nothing
            // is pulled towards an imaginary value at the edge. A corner cell has nb = 2 and is
            // balanced against two neighbours only.
            if (i > 0) { sum += at(x, i - 1, y); ++nb; }
            if (i + 1 < w) { sum += at(x, i + 1, y); ++nb; }
            if (y > 0) { sum += at(x, i, y - 1); ++nb; }
            if (y + 1 < h) { sum += at(x, i, y + 1); ++nb; }
            r = at(b, i, y) + sum - (float(nb) + screen) * at(x, i, y);
        }
        *cell(out, i, y) = r;
    }
}

bool sameSize(const MembraneValues& v, const MembraneMask& m) { return v.width() == m.width() && v.height() == m.height(); }

} // namespace

namespace {

// One row of the sweep.
struct RelaxRow
{
    const unsigned char* mask;
    float* row;
    const float* up;   // null on the first row
    const float* down; // null on the last row
    const float* rhs;
    int w;
    float screen, inner;

    // Members are initialised in the order they are declared, and up and down are computed from
    // row, so row must stay declared before them. The width of x is the stride for the mask and
    // right-hand side too: all three must have the same size.
    RelaxRow(MembraneValues& x, const MembraneValues& b, const MembraneMask& m, float s, int y)
        : mask(m.data() + std::size_t(y) * x.width()), row(x.data() + std::size_t(y) * x.width()),
          up(y > 0 ? row - x.width() : nullptr), down(y + 1 < x.height() ? row + x.width() : nullptr),
          rhs(b.data() + std::size_t(y) * x.width()), w(x.width()), screen(s), inner(1.0f / (4.0f + s))
    {
    }

    // Solves the cell's own equation for its value and stores it in place, so cells visited later
    // in the sweep already read the new value. The first branch handles cells with all four
    // neighbours, where the divisor is constant and becomes one multiplication.
    void cell(int i) const
    {
        if (!mask[i])
            return;
        if (up && down && i > 0 && i + 1 < w) {
            row[i] = (rhs[i] + row[i - 1] + row[i + 1] + up[i] + down[i]) * inner;
            return;
        }
        float sum = rhs[i];
        int nb = 0;
        if (i > 0) { sum += row[i - 1]; ++nb; }
        if (i + 1 < w) { sum += row[i + 1]; ++nb; }
        if (up) { sum += up[i]; ++nb; }
        if (down) { sum += down[i]; ++nb; }
        // The count is 0 only in a 1 x 1 matrix, whose cell is left as it is.
        if (nb)
            row[i] = screen > 0.0f ? sum / (float(nb) + screen) : scaleByCount(sum, nb);
    }
};

// Rows sweep kRelaxRows at a time, each a cell behind the one above: a cell then reads its upper
// neighbour swept and its lower one not yet, as in row order, while the rows' chains of
// dependent sums overlap in the processor (one row's chain alone leaves it waiting).
constexpr int kRelaxRows = 4;

void relaxTile(MembraneValues& x, const MembraneValues& b, const MembraneMask& mask, float screen, int y0, int y1,
               int x0, int x1)
{
    int y = y0;
    for (; y + kRelaxRows <= y1; y += kRelaxRows) {
        const RelaxRow rows[kRelaxRows] = {{x, b, mask, screen, y}, {x, b, mask, screen, y + 1},
                                           {x, b, mask, screen, y + 2}, {x, b, mask, screen, y + 3}};
        // Row j works on column t - j, so the rows join one by one: at t = x0 only row 0 runs, at
        // x0 + 1 rows 0 and 1. A tile narrower than three columns ends this phase at x1, before
        // all four rows have started.
        const int lead = std::min(x1, x0 + kRelaxRows - 1);
        for (int t = x0; t < lead; ++t)
            for (int j = 0; j <= t - x0; ++j)
                rows[j].cell(t - j);
        for (int t = lead; t < x1; ++t)
            for (int j = 0; j < kRelaxRows; ++j)
                rows[j].cell(t - j);
        // The upper rows have reached x1 and the lower ones finish. In a narrow tile some rows
        // have yet to start, hence the test against x0: with columns 0 and 1 only, t = 2 gives row
        // 3 column -1, which is skipped.
        for (int t = x1; t < x1 + kRelaxRows - 1; ++t)
            for (int j = t - x1 + 1; j < kRelaxRows; ++j)
                if (t - j >= x0)
                    rows[j].cell(t - j);
    }
    for (; y < y1; ++y) {
        const RelaxRow row(x, b, mask, screen, y);
        for (int i = x0; i < x1; ++i)
            row.cell(i);
    }
}

} // namespace

void membraneRelax(MembraneValues& x, const MembraneValues& b, const MembraneMask& mask, float screen)
{
    membraneRelaxTimes(x, b, mask, screen, 1);
}

void membraneRelaxTimes(MembraneValues& x, const MembraneValues& b, const MembraneMask& mask, float screen,
                        int sweeps)
{
    bandedSweeps(x.width(), x.height(), sweeps,
                 [&](int y0, int y1, int x0, int x1) { relaxTile(x, b, mask, screen, y0, y1, x0, x1); });
}

// out must be a different matrix from x, because neighbouring rows still read x while results are
// written. It is resized before the rows are handed out, as the jobs write straight into it. Known
// cells get 0.
void membraneResidual(MembraneValues& out, const MembraneValues& x, const MembraneValues& b, const MembraneMask& mask,
                      float screen)
{
    const int w = x.width(), h = x.height();
    out.resize(w, h);
    // Each cell on its own: bands of rows on the job pool.
    JobsPool::parallelFor(
        0, unsigned(std::max(0, h)),
        [&](unsigned from, unsigned to) {
            for (int y = int(from); y < int(to); ++y)
                residualRow(out, x, b, mask, screen, y);
        },
        unsigned(std::max(1, kResidualCellsPerJob / std::max(1, w))));
}

// A coarse cell is unknown only if its whole block is. One known cell at column 2, row 1 therefore
// makes coarse cells 0 and 1 of the first row known. Thin holes can vanish on the coarse level and
// are then left to the sweeps on the finer one.
void membraneRestrictMask(MembraneMask& coarse, const MembraneMask& mask)
{
    const int w = mask.width(), h = mask.height(), cw = w / 2, ch = h / 2;
    coarse.resize(cw, ch);
    for (int cy = 0; cy < ch; ++cy)
        for (int cx = 0; cx < cw; ++cx) {
            const Block bl = block(cx, cy, w, h);
            unsigned char all = 1;
            for (int y = bl.y0; y <= bl.y1 && all; ++y)
                for (int x = bl.x0; x <= bl.x1; ++x)
                    all &= unknown(mask, x, y) ? 1 : 0;
            coarse.data()[std::size_t(cy) * cw + cx] = all;
        }
}

void membraneRestrictValues(MembraneValues& coarse, const MembraneMask& coarseMask, const MembraneValues& values,
                            const MembraneMask& mask)
{
    const int w = values.width(), h = values.height(), cw = w / 2, ch = h / 2;
    coarse.resize(cw, ch);
    for (int cy = 0; cy < ch; ++cy)
        for (int cx = 0; cx < cw; ++cx) {
            const Block bl = block(cx, cy, w, h);
            const bool all = unknown(coarseMask, cx, cy);
            float sum = 0.0f, weights = 0.0f;
            for (int y = bl.y0; y <= bl.y1; ++y)
                for (int x = bl.x0; x <= bl.x1; ++x) {
                    // Next to the boundary only known cells count, so guesses inside the hole
                    // don't leak into coarse boundary values. Dividing by the weights used makes
                    // up for those left out: a known corner of 80 and a known side of 20 give (5 +
                    // 2.5) / (3/16) = 40.
                    if (!all && unknown(mask, x, y))
                        continue;
                    const float wt = kRestrictValueWeights[parity(x, y)];
                    sum += wt * at(values, x, y);
                    weights += wt;
                }
            *cell(coarse, cx, cy) = weights > 0.0f ? sum / weights : 0.0f;
        }
}

void membraneRestrictResidual(MembraneValues& coarse, const MembraneMask& coarseMask, const MembraneValues& residual)
{
    const int w = residual.width(), h = residual.height(), cw = w / 2, ch = h / 2;
    coarse.resize(cw, ch);
    for (int cy = 0; cy < ch; ++cy)
        for (int cx = 0; cx < cw; ++cx) {
            float r = 0.0f;
            if (unknown(coarseMask, cx, cy)) {
                const Block bl = block(cx, cy, w, h);
                float sum = 0.0f, weights = 0.0f;
                for (int y = bl.y0; y <= bl.y1; ++y)
                    for (int x = bl.x0; x <= bl.x1; ++x) {
                        const float wt = kRestrictResidualWeights[parity(x, y)];
                        sum += wt * at(residual, x, y);
                        weights += wt;
                    }
                // A clipped block's weights sum to less than 1 (3/4 when one column is missing),
                // so the division keeps this an average.
                r = sum / weights;
            }
            *cell(coarse, cx, cy) = r;
        }
}

void membraneProlongInit(MembraneValues& values, const MembraneMask& mask, const MembraneValues& coarse)
{
    const int w = values.width(), h = values.height();
    // Unknown cells are cleared first because the loop below adds up shares from several blocks.
    // Column 2, row 1 lies between coarse cells 0 and 1 and takes half of each: values 10 and 20
    // give 15.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (unknown(mask, x, y))
                *cell(values, x, y) = 0.0f;
    for (int cy = 0; cy < coarse.height(); ++cy)
        for (int cx = 0; cx < coarse.width(); ++cx) {
            const Block bl = block(cx, cy, w, h);
            const float v = at(coarse, cx, cy);
            for (int y = bl.y0; y <= bl.y1; ++y)
                for (int x = bl.x0; x <= bl.x1; ++x)
                    if (unknown(mask, x, y))
                        *cell(values, x, y) += v * kProlongInitWeights[parity(x, y)];
        }
}

void membraneProlongAdd(MembraneValues& x, const MembraneMask& mask, const MembraneValues& coarse)
{
    (void)mask; // known fine cells only ever meet coarse cells whose correction stayed 0
    const int w = x.width(), h = x.height();
    for (int cy = 0; cy < coarse.height(); ++cy)
        for (int cx = 0; cx < coarse.width(); ++cx) {
            // Known coarse cells must hold 0 here. The coarse cycle keeps them so: its sweeps skip
            // them, and corrections from further down reach only blocks that are wholly unknown.
            const float e = at(coarse, cx, cy);
            if (e == 0.0f)
                continue;
            const Block bl = block(cx, cy, w, h);
            for (int y = bl.y0; y <= bl.y1; ++y)
                for (int i = bl.x0; i <= bl.x1; ++i)
                    *cell(x, i, y) += e * kProlongAddWeights[parity(i, y)];
        }
}

// b is the right-hand side for this level: the caller's at the top, the scaled residual below. On
// the coarsest level just the five sweeps remain.
void membraneVCycle(MembraneValues& x, const MembraneValues& b, const MembraneMask& mask)
{
    const int w = x.width(), h = x.height();
    membraneRelax(x, b, mask);
    if (hasCoarserLevel(w, h)) {
        MembraneValues residual;
        membraneResidual(residual, x, b, mask);
        MembraneMask coarseMask;
        membraneRestrictMask(coarseMask, mask);
        MembraneValues coarseResidual;
        membraneRestrictResidual(coarseResidual, coarseMask, residual);
        // The coarse cells are twice as far apart, so the same unscaled stencil there stands for a
        // quarter of the Laplacian: the residual goes down times 4. Without it every correction is
        // a quarter of its size, and seven cycles leave holes of 64-256 px about 2 levels (of 255)
        // off the harmonic fill.
        for (std::size_t i = 0; i < coarseResidual.size(); ++i)
            coarseResidual.data()[i] *= 4.0f;
        MembraneValues correction(w / 2, h / 2);
        membraneVCycle(correction, coarseResidual, coarseMask);
        membraneProlongAdd(x, mask, correction);
    }
    for (int i = 0; i < 4; ++i)
        membraneRelax(x, b, mask);
}

// Sizes that are empty or don't match leave values untouched. A 100 x 60 matrix goes through 50 x
// 30, 25 x 15 and 12 x 7 to 6 x 3, which is solved first from the averaged input; each larger
// level then starts from the one below.
void membraneFill(MembraneValues& values, const MembraneMask& mask)
{
    const int w = values.width(), h = values.height();
    if (w < 1 || h < 1 || !sameSize(values, mask))
        return;
    const MembraneValues b(w, h);
    if (hasCoarserLevel(w, h)) {
        MembraneMask coarseMask;
        membraneRestrictMask(coarseMask, mask);
        MembraneValues coarse;
        membraneRestrictValues(coarse, coarseMask, values, mask);
        membraneFill(coarse, coarseMask);
        // This replaces what the unknown cells held, so it has to come after their values were
        // averaged into the coarse matrix and before the cycles.
        membraneProlongInit(values, mask, coarse);
    }
    for (int i = 0; i < 7; ++i)
        membraneVCycle(values, b, mask);
}

} // namespace DataStorage
} // namespace Orvex
