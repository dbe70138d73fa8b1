#pragma once

#include <cstdint>
#include <vector>

// The mean of a sparse field over a square window, counting only the cells that hold a value.
//
// A structure line's strip fades its tone towards the farther end's copy over the whole length
// between the ends but its grain only where the two ends meet: the tone is the mean of the
// difference between the two copies around a pixel, over the pixels that have both.

namespace Orvex {
namespace DataStorage {

// values: w x h cells of `channels` integers each, row-major, small enough that a window's sum
// fits 32 bits; has: w x h flags (non-zero: the cell holds a value). Returns the mean over the
// cells with a value in the square of half side r around each cell, clipped to the field,
// `channels` floats a cell; 0 where none has one.
std::vector<float> maskedBoxMean(const std::vector<std::int32_t>& values, const std::vector<unsigned char>& has, int w,
                                 int h, int channels, int r);

// The same, keeping its buffers from one field to the next (fields of one size reuse them).
class MaskedBoxMean
{
public:
    const std::vector<float>& operator()(const std::vector<std::int32_t>& values, const std::vector<unsigned char>& has,
                                         int w, int h, int channels, int r);

private:
    std::vector<std::int32_t> m_sums, m_scratch;
    std::vector<float> m_mean;
};

} // namespace DataStorage
} // namespace Orvex
