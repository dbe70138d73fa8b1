#pragma once

#include <cstdint>
#include <vector>

// Parameters of the extended box filter that stands in for a Gaussian: n passes of a box whose
// width is interpolated between two odd widths (2r - 1 and 2r + 1 taps) so that n passes have
// exactly the Gaussian's variance. Pure values.

namespace Orvex {
namespace DataStorage {

struct BoxParams
{
    int radius = 1;            // r: outer box 2r + 1 taps, inner box 2r - 1 taps
    int passes = 3;            // n
    float innerOnly = 1.0f;    // G: weight added on the inner taps only
    float outer = 0.0f;        // J: weight of every outer tap
    float inner = 1.0f;        // I = G + J: total weight of an inner tap
    int onePassMargin = 1;     // tiles one pass reaches: r / 64 + 1
    int allPassesMargin = 1;   // tiles n passes reach: n r / 64 + 1
    bool zero = true;          // sigma is 0 (within 1e-6): the identity
};

// One axis: sigma's box for n passes. Sigma 0 gives r 1, G 1, J 0.
BoxParams gaussBoxSizes(float sigma, int n);
// Both axes.
void gaussBoxParams(float sigmaX, float sigmaY, int n, BoxParams& x, BoxParams& y);

// dst = src, then every clear bit of src clears up to n set bits of dst right after it and right
// before it (each walk stopping at the next clear bit); runs touching the row's ends are not
// shrunk there. Bits are bytes (0 or 1), count of them.
void bitRowShrink(uint8_t* dst, const uint8_t* src, int count, int n);

} // namespace DataStorage
} // namespace Orvex
