/*
 * Finds small patches of marked pixels that a rebuild left behind and smooths them over from their
 * surroundings. Selection takes two passes over one shared array, `from`: a search spreads out
 * from the rebuilt pixels and records what it reaches, then a flood fill wipes that record for
 * each connected piece not reached in full. What remains becomes the rim mask. The fill takes such
 * a mask, solves for the masked pixels in floating point, and writes bytes back to the image once
 * the solution has settled.
 */
#include "restore/engines/line/detail/LineLeftover.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace Orvex {
namespace DataStorage {

namespace {

// The largest std::size_t, which no pixel index can equal. In `from` it means both "not reached"
// and "dropped with its piece".
constexpr std::size_t kNone = ~std::size_t(0);

// Borrows the caller's buffers without copying them, so they must outlive it.
struct Grid
{
    int width, height;
    const std::uint8_t* marked;
    const std::uint8_t* known;
    unsigned open; // sides beyond which the image (and a mark) goes on: 1 top, 2 bottom, 4 left, 8 right
    bool left(std::size_t p) const { return marked[p] && known[p] == 0; }
    bool onOpenSide(std::size_t p) const
    {
        const int x = int(p % std::size_t(width)), y = int(p / std::size_t(width));
        return ((open & 1) && y == 0) || ((open & 2) && y == height - 1) || ((open & 4) && x == 0) ||
               ((open & 8) && x == width - 1);
    }

    // Calls f(q) for the 8 neighbours of p inside the buffer.
    template <typename F>
    void neighbours(std::size_t p, F f) const
    {
        const int x = int(p % std::size_t(width)), y = int(p / std::size_t(width));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                // Coordinates are tested before they become an index: at x = 0 the index p - 1
                // would be the last pixel of the row above.
                if ((dx || dy) && nx >= 0 && ny >= 0 && nx < width && ny < height)
                    f(std::size_t(ny) * width + nx);
            }
    }
};

// Leftover pixels within reach of a rebuilt one, in order of distance, each with the pixel it
// was reached from (a rebuilt one or one listed before it).
void reachLeftovers(const Grid& g, int reach, std::vector<std::size_t>& order, std::vector<std::size_t>& from)
{
    const std::size_t count = std::size_t(g.width) * g.height;
    std::vector<std::size_t> front, next;
    for (std::size_t p = 0; p < count; ++p)
        if (g.marked[p] && g.known[p] == 1)
            front.push_back(p);
    // Each pass moves one step further out, diagonals included. With reach 2, a leftover three
    // steps from the nearest rebuilt pixel keeps kNone, which later disqualifies its whole piece.
    for (int ring = 0; ring < reach && !front.empty(); ++ring) {
        next.clear();
        for (const std::size_t p : front)
            g.neighbours(p, [&](std::size_t q) {
                // A set `from` doubles as the visited flag, so a pixel enters `order` once, at its
                // shortest distance.
                if (g.left(q) && from[q] == kNone) {
                    from[q] = p;
                    order.push_back(q);
                    next.push_back(q);
                }
            });
        front.swap(next);
    }
}

// Clears `from` over every piece of leftovers that holds a pixel beyond reach or may go on past
// the buffer.
void dropFarPieces(const Grid& g, std::vector<std::size_t>& from)
{
    const std::size_t count = std::size_t(g.width) * g.height;
    std::vector<std::uint8_t> seen(count, 0);
    std::vector<std::size_t> piece, stack;
    for (std::size_t s = 0; s < count; ++s) {
        if (!g.left(s) || seen[s])
            continue;
        piece.clear();
        stack.assign(1, s);
        seen[s] = 1;
        bool far = false;
        while (!stack.empty()) {
            const std::size_t p = stack.back();
            stack.pop_back();
            piece.push_back(p);
            // One such pixel condemns the piece, but the flood runs on: every member has to be
            // collected for the clearing below, and marked as seen so that no later start takes up
            // a part of the piece again.
            far = far || from[p] == kNone || g.onOpenSide(p);
            g.neighbours(p, [&](std::size_t q) {
                if (g.left(q) && !seen[q]) {
                    seen[q] = 1;
                    stack.push_back(q);
                }
            });
        }
        if (far)
            for (const std::size_t p : piece)
                from[p] = kNone;
    }
}

} // namespace

std::vector<std::uint8_t> lineLeftoverRim(int width, int height, const std::uint8_t* marked, const std::uint8_t* known,
                                          int reach, unsigned openSides)
{
    // Negative sizes are raised to 0 before the product; cast to std::size_t they would ask for an
    // enormous vector.
    std::vector<std::uint8_t> rim(std::size_t(std::max(width, 0)) * std::max(height, 0), 0);
    if (width <= 0 || height <= 0 || reach <= 0)
        return rim;
    const Grid g{width, height, marked, known, openSides};
    std::vector<std::size_t> order, from(rim.size(), kNone);
    reachLeftovers(g, reach, order, from);
    dropFarPieces(g, from);
    // `order` still lists the pixels of dropped pieces, hence the second look at `from`.
    for (const std::size_t q : order)
        if (from[q] != kNone)
            rim[q] = 1;
    return rim;
}

int lineFillRim(int width, int height, std::uint8_t* image, const std::uint8_t* rim)
{
    std::vector<std::size_t> free;
    for (std::size_t p = 0; p < std::size_t(std::max(width, 0)) * std::max(height, 0); ++p)
        if (rim[p])
            free.push_back(p);
    if (free.empty())
        return 0;
    // Start from the mean of the fixed neighbours, then relax to the membrane.
    std::vector<float> v(free.size() * 3, 0.f);
    // Maps a pixel to its place in `free`; -1 means its colour is fixed and is read from the
    // image.
    std::vector<int> slot(std::size_t(width) * height, -1);
    for (std::size_t k = 0; k < free.size(); ++k)
        slot[free[k]] = int(k);
    auto sample = [&](std::size_t q, int c, bool fixedOnly, float& sum, int& n) {
        if (slot[q] < 0) {
            sum += image[q * 3 + c];
            ++n;
        } else if (!fixedOnly) {
            sum += v[std::size_t(slot[q]) * 3 + c];
            ++n;
        }
    };
    // Sets each free pixel to the mean of its up to four side neighbours and returns the largest
    // change. Values are updated in place, so later pixels already use this sweep's results. In a
    // one-row image with two free pixels between 100 and 130, the start is 100 and 130, the first
    // full sweep gives 115 and 122.5, and further sweeps approach 110 and 120.
    auto relax = [&](bool fixedOnly) {
        float change = 0.f;
        for (std::size_t k = 0; k < free.size(); ++k) {
            const int x = int(free[k] % std::size_t(width)), y = int(free[k] / std::size_t(width));
            for (int c = 0; c < 3; ++c) {
                float sum = 0.f;
                int n = 0;
                if (x > 0) sample(free[k] - 1, c, fixedOnly, sum, n);
                if (x + 1 < width) sample(free[k] + 1, c, fixedOnly, sum, n);
                if (y > 0) sample(free[k] - std::size_t(width), c, fixedOnly, sum, n);
                if (y + 1 < height) sample(free[k] + std::size_t(width), c, fixedOnly, sum, n);
                // Happens in the first pass for a pixel enclosed by other free ones: it stays at 0
                // until the full sweeps bring it a level.
                if (n == 0)
                    continue;
                const float next = sum / float(n);
                change = std::max(change, std::fabs(next - v[k * 3 + c]));
                v[k * 3 + c] = next;
            }
        }
        return change;
    };
    relax(true);
    constexpr int kMaxSweeps = 4000; // a rim is a few pixels across: it settles long before
    // The body is empty because the condition does the work; sweeping ends once no channel moves
    // by more than 0.01.
    for (int sweep = 0; sweep < kMaxSweeps && relax(false) > 0.01f; ++sweep) {
    }
    for (std::size_t k = 0; k < free.size(); ++k)
        for (int c = 0; c < 3; ++c)
            image[free[k] * 3 + c] = std::uint8_t(std::clamp(std::lround(v[k * 3 + c]), 0L, 255L));
    return int(free.size());
}

} // namespace DataStorage
} // namespace Orvex
