#pragma once

#include "restore/engines/core_v3/detail/RowProducts.h"
#include "restore/engines/core_v3/detail/ScreenRow.h"
#include "restore/engines/core_v3/RestorerRecords.h"

#include <cstdint>
#include <vector>

// The neighbourhood distance of ImageRestorerImpl1: the Gaussian-weighted mean squared
// RGB difference between the windows around a target t and a candidate c, over the offsets
// where both pixels are known, rows top to bottom, stopping after the first row whose running
// mean exceeds the limit (2e9 when no offset counts, or when the counted offsets carry less than
// half the weight of the target's known ones).
//
// A target is compared with up to some thousand candidates in a row, so its side is prepared
// once (setTarget): its known offsets with their weights and colours, row by row, and the
// running weight sum after each row. For each candidate row the products are formed four at a
// time (RowProducts.h) and then summed in offset order, so every result equals the plain
// evaluation (plainDistance) bit for bit.
//
// The full search rules most candidates out with a quick single-precision test (exceeds(),
// exceedsMany()) that says yes only when the exact distance is certainly above the limit, so
// only the others need the exact evaluation: the outcome is that of evaluating them all.
//
// The object reads the caller's working mask and image and keeps only pointers to them; call
// markKnown() for every pixel that becomes known. One thread changes it; between changes the
// const calls may run on several threads at once when each brings its own Scratch.

namespace Orvex {
namespace ns_Pentimore_v3 {

class NeighbourhoodDistance
{
public:
    void reset(int width, int height, int halfW, const GaussKernel* kernel, const std::uint8_t* workMask,
               std::uint8_t knownMarker, const std::uint32_t* pixels, int pixelStride);
    void clear();

    // The target's window is read from pixels (same size and stride) from now on, the
    // candidates' from the image given to reset(): a target may see its own recent changes
    // while the candidates' windows stay as they were. reset() reads both from one image.
    void readTargetFrom(const std::uint32_t* pixels) { m_targetPixels = pixels; m_tx = m_ty = -1; }

    // The working mask now marks (x, y) known.
    void markKnown(int x, int y);
    // The working mask now marks (x, y) unknown again.
    void markUnknown(int x, int y);

    // Prepares the target; valid until the next markKnown() or setTarget().
    void setTarget(int tx, int ty);

    // The distance between the prepared target and c.
    double distance(int cx, int cy, double limit) const;

    // The rows of products an exact evaluation works in: one per thread that evaluates.
    struct Scratch
    {
        std::vector<double> products[2];
        std::vector<double> counted[2];
    };
    // distance() in the caller's scratch; peak gets the highest running mean it checked against
    // the limit, the result included. When the result is not above the limit, distance() under
    // any other limit L stops before the end exactly when peak > L (and gives this result
    // otherwise).
    double distance(int cx, int cy, double limit, Scratch& scratch, double& peak) const;
    // The same in the object's own scratch (one thread).
    double distance(int cx, int cy, double limit, double& peak) const { return distance(cx, cy, limit, m_scratch, peak); }

    // The distance, stopping early only where the rows so far prove it above limit whatever the
    // rest add (their sum above limit times the target's whole known weight). The running mean
    // of distance() rules out a candidate on its upper rows alone: judging filled pixels again by
    // it favours sources that fit the rows above, and pass after pass an edge along the rows
    // crept down a pixel each. Any result above limit is only a bound. One thread: the object's
    // own scratch.
    double wholeDistance(int cx, int cy, double limit) const;

    // A quick test in single precision (ScreenRow.h) with a margin above its
    // rounding error: true only when distance(cx, cy, limit) is certainly above limit, because
    // some row's running mean exceeds it. False proves nothing.
    bool exceeds(int cx, int cy, double limit) const;

    struct Point
    {
        std::int32_t x;
        std::int32_t y;
    };
    // exceeds() for n candidates at once, row by row across them; out[i] = 1 where it holds.
    // Where it does not, lowerBound (when not null) receives a lower bound of the candidate's
    // whole distance distance(cx, cy, infinity) from the same sums, or -1 where there is none
    // (the test was not made, or no offset counts).
    void exceedsMany(const Point* candidates, int n, double limit, std::uint8_t* out,
                     double* lowerBound = nullptr) const;

    // The same distance evaluated directly, for any target.
    double plainDistance(int tx, int ty, int cx, int cy, double limit) const;

    // The product kernel in use (scalar or SSE2), chosen by reset().
    RowProductsFunction rowProducts() const { return m_rowProducts; }

private:
    struct Candidate;

    // No unknown pixel in row y from x0 to x1 (inclusive).
    bool rowKnown(int y, int x0, int x1) const
    {
        const std::uint64_t* bits = m_unknownBits.data() + std::size_t(y) * m_wordsPerRow;
        const int w0 = x0 >> 6, w1 = x1 >> 6;
        const std::uint64_t first = ~std::uint64_t(0) << (x0 & 63);
        const std::uint64_t last = ~std::uint64_t(0) >> (63 - (x1 & 63));
        if (w0 == w1)
            return (bits[w0] & first & last) == 0;
        if (bits[w0] & first)
            return false;
        for (int w = w0 + 1; w < w1; ++w)
            if (bits[w])
                return false;
        return (bits[w1] & last) == 0;
    }
    // The candidate's window is not cut further than the target's by the image edge (else the
    // plain form handles it).
    bool sameWindow(int cx, int cy) const
    {
        return cx >= -m_dxMin && cx <= m_width - 1 - m_dxMax && cy >= -m_dyMin && cy <= m_height - 1 - m_dyMax;
    }
    void exceedsChunk(const Point* candidates, int n, double limit, std::uint8_t* out,
                      double* lowerBound) const; // n <= 8
    // The quick tests read the first row with entries centre first: kCentre elements from the
    // returned index into the span i0..i1 (around dx = 0, a multiple of four), then the rest;
    // -1 for a short span read in one piece. The running sums are 0 there, so the centre piece
    // alone rules a candidate out when its sum is above the limit times the row's whole weight.
    static constexpr int kCentre = 8;
    int centreSplit(int i0, int i1) const;
    // Evaluates n (1 or 2) candidates under limit; whole: see wholeDistance().
    void evaluate(Candidate* candidates, int n, double limit, Scratch& scratch, bool whole = false) const;
    double plainDistance(int tx, int ty, int cx, int cy, double limit, double& peak) const;

    int m_width = 0;
    int m_height = 0;
    int m_halfW = 0;
    const GaussKernel* m_kernel = nullptr;
    const std::uint8_t* m_mask = nullptr;
    std::uint8_t m_known = 0;
    const std::uint32_t* m_pixels = nullptr;
    const std::uint32_t* m_targetPixels = nullptr;
    int m_stride = 0;
    int m_wordsPerRow = 0;
    std::vector<std::uint64_t> m_unknownBits; // bit x of row y set = unknown
    RowProductsFunction m_rowProducts = nullptr;
    ScreenRowFunction m_screenRow = nullptr;
    ScreenRow4Function m_screenRow4 = nullptr;

    // The prepared target.
    int m_tx = -1;
    int m_ty = -1;
    int m_dyMin = 0, m_dyMax = -1, m_dxMin = 0, m_dxMax = -1;
    int m_denseStride = 0;                // dxMin..dxMax padded to a multiple of 4
    std::vector<double> m_denseWeight;    // per row; 0 where the target pixel is unknown
    std::vector<std::uint32_t> m_densePixel;
    std::vector<std::int32_t> m_rowBegin; // entries of row r: [rowBegin[r], rowBegin[r + 1])
    std::vector<std::int32_t> m_entry;    // dense index (dx - dxMin) of each known target offset
    std::vector<double> m_weightSum;      // running weight sum after each row when every entry counts
    std::vector<float> m_screenWeight;    // m_denseWeight in single precision
    std::vector<double> m_rowWeight;      // weight of each row's entries
    std::vector<std::int32_t> m_rowSpan;  // per row: dense index of its first and last entry
    double m_screenMargin = 0.0;          // relative bound of the quick test's rounding

    // Scratch rows of products and counted weights, two candidates, for distance() without one.
    mutable Scratch m_scratch;
};

} // namespace ns_Pentimore_v3
} // namespace Orvex
