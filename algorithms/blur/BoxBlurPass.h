#pragma once

#include "algorithms/blur/BoxBlurParams.h"

#include <algorithm>
#include <cstddef>

// One extended-box pass down a block of float lines with running sums: each pass costs a fixed
// number of operations per sample, whatever the radius.
//
// A lane is one column filtered on its own; a row (line) holds the lanes side by side. Input
// rows beyond 0 .. validRows - 1 repeat the end rows. The pass computes rows [rowBegin, rowEnd),
// continuing the running sums of the previous call (boxBlurInit starts them before the first
// computed row). Transposed output stores row j of lane l at
// out.base[l * out.stride + j - out.firstRow]; otherwise at out.row(j)[l].
//
// boxBlurPass4 gives the same values as boxBlurPass, four lanes at a time with SSE2; it needs
// 16-byte aligned rows and sums and may compute lanes up to the next multiple of 4 (and store
// them in a non-transposed output). boxBlurPass8 gives the same values again, eight lanes at a
// time with AVX (no alignment needed). All are stateless and thread-safe on distinct blocks.

namespace Orvex {
namespace DataStorage {

// Lines of a block that may be a ring: row i (clamped to 0 .. validRows - 1) lies at
// base + (i mod ringRows) * stride. ringRows is a power of two, or at least validRows (a plain
// block). Input lines may instead lie in a column of tiles: row i at tiles[i / 64] +
// (i mod 64) * stride.
struct LineRing
{
    float* base = nullptr;
    int validRows = 0;
    int ringRows = 1;
    int stride = 64;
    int firstRow = 0;  // transposed output: the row stored at base[l * stride]
    const float* const* tiles = nullptr;

    float* row(int i) const
    {
        i = std::min(std::max(i, 0), validRows - 1);
        if (tiles)
            return const_cast<float*>(tiles[i >> 6]) + size_t(i & 63) * size_t(stride);
        if (i >= ringRows)
            i &= ringRows - 1;
        return base + size_t(i) * size_t(stride);
    }
};

// The sums before row k: the block's rows before k taken as equal to row k (the edge or a
// uniform run).
void boxBlurInit(const LineRing& in, float* sums, const BoxParams& p, int k, int lanes);

void boxBlurPass(const LineRing& in, const LineRing& out, float* sums, const BoxParams& p, int rowBegin, int rowEnd,
                 int lanes, bool transposed);
void boxBlurPass4(const LineRing& in, const LineRing& out, float* sums, const BoxParams& p, int rowBegin,
                  int rowEnd, int lanes, bool transposed);
void boxBlurPass8(const LineRing& in, const LineRing& out, float* sums, const BoxParams& p, int rowBegin,
                  int rowEnd, int lanes, bool transposed);

using BoxBlurPassFn = void (*)(const LineRing&, const LineRing&, float*, const BoxParams&, int, int, int, bool);

// Rows [rowBegin, rowEnd) of the lines copied into columns (the transposed layout above).
void transposeLines(const LineRing& in, const LineRing& out, int rowBegin, int rowEnd, int lanes);

// Whether the four-lane pass may run on this processor (the capability level allows SSE2).
bool hasSSE();
// boxBlurPass8 when hasSSE() and cpuHasAVX(), boxBlurPass4 when hasSSE() only, else boxBlurPass.
BoxBlurPassFn selectBoxBlurPass();

} // namespace DataStorage
} // namespace Orvex
