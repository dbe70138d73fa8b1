#pragma once

#include <cstddef>
#include <vector>

namespace Orvex {
namespace DataStorage {

// Fast twins of the directional line passes for data on which the order of comparisons cannot
// show: integer samples, and floats without NaN or negative zero. There every pass is the plain
// maximum or minimum over its clipped window, so it can be computed a whole row at a time
// (van Herk/Gil-Werman blocks aligned to rows, or window doubling along a row) in loops the
// compiler vectorises, instead of one line after another. Results equal the line passes sample
// for sample on such data; the line passes stay the reference for everything else.
//
// Works in place on a width x height buffer (row stride = width); step (dx, dy) is one of the
// twelve pass directions, r >= 0 its half-length. Scratch belongs to one thread at a time.
template <typename T>
struct WindowScratch
{
    std::vector<T> forward;
    std::vector<T> backward;
};

template <typename T, bool Max>
void windowPass(WindowScratch<T>& scratch, int width, int height, T* buffer, int r, int dx, int dy);

// True when the samples allow windowPass: always for integers; for floats when no sample is NaN
// or -0.
template <typename T>
bool windowPassesExact(const T* samples, std::size_t count);

} // namespace DataStorage
} // namespace Orvex
