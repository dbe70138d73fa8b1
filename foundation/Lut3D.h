#pragma once

#include <vector>

// Grid storage of a 3D lookup table and its trilinear and tetrahedral interpolation.
//
// Node (i0, i1, i2) holds C values at ((i0 * N + i1) * N + i2) * C: the third input component
// runs along the fastest axis. Node i on an axis stands for the input i / (N - 1). Inputs are
// expected in [0, 1]; above 1 gives the last node, negative components are taken as 0, and a NaN
// component never reads outside the grid. The lookups allocate nothing and read all inputs
// before writing, so input and output may be the same array. Const tables may be read from
// many threads at once.

namespace Orvex {

struct LutGeometry
{
    int size = 0;      // nodes per axis, N
    int channels = 0;  // values per node, C
    int stride[8] = {};  // stride[0] = C, stride[k] = stride[k - 1] * N

    void init(int nodes, int axes, int valuesPerNode);
    void clear();
};

class Lut3D
{
public:
    static constexpr int kMaxAxes = 8;
    // Upper bound of C x N^axes, so that a bad size from a file cannot ask for gigabytes.
    static constexpr long long kMaxValues = 1LL << 28;

    Lut3D() = default;
    // N nodes per axis, C values per node, C x N^axes zeros. Throws std::length_error for
    // sizes that are negative, have more than 8 axes or exceed kMaxValues.
    Lut3D(int nodes, int axes, int valuesPerNode);

    void swap(Lut3D& other) noexcept;

    int axes() const { return m_axes; }
    const LutGeometry& geometry() const { return m_geometry; }
    std::vector<float>& values() { return m_values; }
    const std::vector<float>& values() const { return m_values; }

    // output gets geometry.channels values.
    static void trilinear(const LutGeometry& geometry, const float input[3], float* output, const float* values);
    static void tetrahedral(const LutGeometry& geometry, const float input[3], float* output, const float* values);

    void trilinear(const float input[3], float* output) const { trilinear(m_geometry, input, output, m_values.data()); }
    void tetrahedral(const float input[3], float* output) const { tetrahedral(m_geometry, input, output, m_values.data()); }

private:
    int m_axes = 0;
    LutGeometry m_geometry;
    std::vector<float> m_values;
};

} // namespace Orvex
