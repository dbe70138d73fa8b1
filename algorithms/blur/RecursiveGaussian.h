#pragma once

// Recursive (infinite-impulse-response) Gaussian blur of 8-bit single-channel samples: a
// forward and a backward third-order recursion per row, then per column, with coefficients that
// follow from sigma (Young and van Vliet). Cost does not depend on sigma. Used for soft window
// shadows. Plain functions on caller memory; any thread.

namespace Orvex::DataStorage {

// The recursion coefficients for a sigma (>= 1): feedback c1, c2, c3 and the gain B.
struct RecursiveGaussCoefficients {
    float c1, c2, c3, B;
};
RecursiveGaussCoefficients recursiveGaussCoefficients(int sigma);

// One pass over n floats in place. The input is already multiplied by B; the forward result is
// stored multiplied by B, the backward result as it is. The recursions start from rest, so the
// first and last few samples (about 3 sigma) see zeros beyond the ends.
void recursiveGaussianPass(float* data, int n, float B, float c1, float c2, float c3);

// Blurs width x rows bytes (row stride = width) in place, rows first, then columns; results are
// truncated to bytes. A row (column) whose bytes equal the previous one's reuses its result.
// sigma < 1, or fewer than 4 samples along a direction, leaves that direction unchanged.
void recursiveGaussianBlur8(unsigned char* data, int width, int rows, int sigma);

} // namespace Orvex::DataStorage
