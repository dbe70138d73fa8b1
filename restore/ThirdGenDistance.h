#pragma once

#include "restore/ThirdGenRecords.h"
#include "restore/ThirdGenRowKernel.h"

#include <cstdint>
#include <vector>

// The neighbourhood distance of the pixel-by-pixel restorer: the Gaussian-weighted mean squared
// RGB difference between the windows around a target t and a candidate c, over the offsets
// where both pixels are known, rows top to bottom, stopping after the first row whose running
// mean exceeds the limit (2e9 when no offset counts).
//
// A target is compared with up to some thousand candidates in a row, so its side is prepared
// once (setTarget): its known offsets with their weights and colours, row by row, and the
// running weight sum after each row. For each candidate row the products are formed four at a
// time (ThirdGenRowKernel.h) and then summed in offset order, so every result equals the plain
// evaluation (plainDistance) bit for bit.
//
// The full search compares candidates under a limit that only changes when one is accepted.
// tracePair() runs two candidates under the same limit at once, their sums interleaved, and keeps
// the running sums after every row; resolve() then gives the distance under any limit not above
// the one traced (a lower limit can only stop a candidate at or before the traced row), so the
// second candidate is judged exactly as if it had been evaluated after the first.
//
// The object reads the caller's working mask and image and keeps only pointers to them; call
// markKnown() for every pixel that becomes known. One thread.

namespace Orvex {
namespace ns_Pentimore_v3 {

class ThirdGenDistance
{
public:
    // The running sums of one candidate after each row it was evaluated over.
    struct Trace
    {
        int rows = 0;          // rows recorded
        bool complete = false; // the last recorded row is the window's last row
        std::vector<double> sum;
        std::vector<double> weight;
    };

    void reset(int width, int height, int halfW, const GaussKernel* kernel, const std::uint8_t* workMask,
               std::uint8_t knownMarker, const std::uint32_t* pixels, int pixelStride);
    void clear();

    // The working mask now marks (x, y) known.
    void markKnown(int x, int y);

    // Prepares the target; valid until the next markKnown() or setTarget().
    void setTarget(int tx, int ty);

    // The distance between the prepared target and c.
    double distance(int cx, int cy, double limit) const;

    // Both candidates against the prepared target under one limit; a and b receive their rows.
    void tracePair(int ax, int ay, int bx, int by, double limit, Trace& a, Trace& b) const;

    // The distance of a traced candidate under limit (at most the limit it was traced with).
    static double resolve(const Trace& trace, double limit);

    // The same distance evaluated directly, for any target.
    double plainDistance(int tx, int ty, int cx, int cy, double limit) const;

    // The product kernel in use (scalar or SSE2), chosen by reset().
    RowProductsFunction rowProducts() const { return m_rowProducts; }

private:
    struct Candidate;

    bool rowKnown(int y, int x0, int x1) const;
    bool sameWindow(int cx, int cy) const;
    // Evaluates n (1 or 2) candidates under limit; traces may be null.
    void evaluate(Candidate* candidates, int n, double limit) const;
    void tracePlain(int tx, int ty, int cx, int cy, double limit, Trace& trace) const;

    int m_width = 0;
    int m_height = 0;
    int m_halfW = 0;
    const GaussKernel* m_kernel = nullptr;
    const std::uint8_t* m_mask = nullptr;
    std::uint8_t m_known = 0;
    const std::uint32_t* m_pixels = nullptr;
    int m_stride = 0;
    int m_wordsPerRow = 0;
    std::vector<std::uint64_t> m_unknownBits; // bit x of row y set = unknown
    RowProductsFunction m_rowProducts = nullptr;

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

    // Scratch rows of products and counted weights, two candidates.
    mutable std::vector<double> m_products[2];
    mutable std::vector<double> m_counted[2];
};

} // namespace ns_Pentimore_v3
} // namespace Orvex
