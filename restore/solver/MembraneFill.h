#pragma once

#include "foundation/MatrixDynamic.h"

// Membrane (harmonic) fill of the unknown cells of a float matrix: each unknown cell becomes the
// mean of its neighbours (the discrete Laplace equation) while known cells stay fixed. A
// multigrid solver: every coarser level is solved first and interpolated up as the starting
// guess, then seven V-cycles of Gauss-Seidel sweeps run at each level (the residual passed to a
// coarser level is scaled by 4 for its doubled cell spacing). PentimoreCore uses it to give the
// hole of its luminance guide a smooth first fill.
//
// Matrices: element (x, y) at y * width + x; the mask has the values' size, non-zero marks an
// unknown (solved) cell. Neighbours are the four side cells inside the matrix only; nothing is
// assumed outside. Every level's matrices live inside the call. No progress, no cancellation;
// plain values. Sweeps and residuals run on the job pool, with the same result at any thread
// count.

namespace Orvex {
namespace DataStorage {

using MembraneValues = MatrixDynamic<float>;
using MembraneMask = MatrixDynamic<unsigned char>;

// Fills the unknown cells of values in place. Matrices whose sizes differ, or with a side below
// 1, are left alone.
void membraneFill(MembraneValues& values, const MembraneMask& mask);

// The solver's steps, for tests. Coarse levels are (w / 2) x (h / 2); coarse cell (cx, cy) stands
// for the fine block of columns 2cx .. min(2cx + 2, w - 1) and rows 2cy .. min(2cy + 2, h - 1).
void membraneVCycle(MembraneValues& x, const MembraneValues& b, const MembraneMask& mask);
// With a screen s, the sweep and the residual are of (nb + s) x - sum of neighbours = b.
void membraneRelax(MembraneValues& x, const MembraneValues& b, const MembraneMask& mask, float screen = 0.0f);
// `sweeps` of membraneRelax one after another, bit for bit (on the job pool, the later ones follow
// the earlier through the rows).
void membraneRelaxTimes(MembraneValues& x, const MembraneValues& b, const MembraneMask& mask, float screen,
                        int sweeps);
void membraneResidual(MembraneValues& out, const MembraneValues& x, const MembraneValues& b, const MembraneMask& mask,
                      float screen = 0.0f);
void membraneRestrictMask(MembraneMask& coarse, const MembraneMask& mask);
void membraneRestrictValues(MembraneValues& coarse, const MembraneMask& coarseMask, const MembraneValues& values,
                            const MembraneMask& mask);
void membraneRestrictResidual(MembraneValues& coarse, const MembraneMask& coarseMask, const MembraneValues& residual);
void membraneProlongInit(MembraneValues& values, const MembraneMask& mask, const MembraneValues& coarse);
void membraneProlongAdd(MembraneValues& x, const MembraneMask& mask, const MembraneValues& coarse);

} // namespace DataStorage
} // namespace Orvex
