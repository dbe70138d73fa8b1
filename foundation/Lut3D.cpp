#include "foundation/Lut3D.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace Orvex {

namespace {

// Offsets of the two nodes around one input component along an axis of the given stride.
struct AxisCell
{
    int low;
    int high;
    float t;
};

AxisCell locate(float input, int last, int stride)
{
    const float s = static_cast<float>(last) * input;
    int i;
    float t;
    if (s >= static_cast<float>(last)) {
        i = last;  // at or past the last node: both offsets coincide
        t = s - static_cast<float>(last);
    } else if (s >= 0.0f) {
        i = static_cast<int>(s);
        t = s - static_cast<float>(i);
    } else if (s < 0.0f) {
        i = 0;  // negative: clamped to the first node
        t = 0.0f;
    } else {
        i = 0;  // NaN: stays on the first node, the fraction keeps the NaN
        t = s;
    }
    AxisCell cell;
    cell.low = std::min(i, last) * stride;
    cell.high = i < last ? cell.low + stride : cell.low;
    cell.t = t;
    return cell;
}

struct Cube
{
    AxisCell a[3];
    int channels;
};

bool setUp(const LutGeometry& g, const float input[3], Cube& cube)
{
    if (g.size < 1 || g.channels < 1)
        return false;
    const int last = g.size - 1;
    // Axis 0 (first input) is the slowest: stride[2]; axis 2 the fastest: stride[0].
    cube.a[0] = locate(input[0], last, g.stride[2]);
    cube.a[1] = locate(input[1], last, g.stride[1]);
    cube.a[2] = locate(input[2], last, g.stride[0]);
    cube.channels = g.channels;
    return true;
}

} // namespace

void LutGeometry::init(int nodes, int axes, int valuesPerNode)
{
    clear();
    size = nodes;
    channels = valuesPerNode;
    axes = std::clamp(axes, 0, 8);
    if (axes > 0)
        stride[0] = valuesPerNode;
    for (int k = 1; k < axes; ++k)
        stride[k] = stride[k - 1] * nodes;
}

void LutGeometry::clear()
{
    size = 0;
    channels = 0;
    std::fill(std::begin(stride), std::end(stride), 0);
}

Lut3D::Lut3D(int nodes, int axes, int valuesPerNode)
{
    if (nodes < 0 || valuesPerNode < 0 || axes < 0 || axes > kMaxAxes)
        throw std::length_error("Lut3D: bad table size");
    long long total = valuesPerNode;
    for (int k = 0; k < axes; ++k) {
        total *= nodes;
        if (total > kMaxValues)
            throw std::length_error("Lut3D: table too large");
    }
    m_axes = axes;
    m_geometry.init(nodes, axes, valuesPerNode);
    m_values.assign(static_cast<std::size_t>(total), 0.0f);
}

void Lut3D::swap(Lut3D& other) noexcept
{
    std::swap(m_axes, other.m_axes);
    std::swap(m_geometry, other.m_geometry);
    m_values.swap(other.m_values);
}

void Lut3D::trilinear(const LutGeometry& geometry, const float input[3], float* output, const float* values)
{
    Cube c;
    if (!setUp(geometry, input, c))
        return;
    const float t0 = c.a[0].t, t1 = c.a[1].t, t2 = c.a[2].t;
    const int l0 = c.a[0].low, h0 = c.a[0].high;
    const int l1 = c.a[1].low, h1 = c.a[1].high;
    const int l2 = c.a[2].low, h2 = c.a[2].high;
    for (int ch = 0; ch < c.channels; ++ch) {
        const float* v = values + ch;
        const float v000 = v[l0 + l1 + l2], v100 = v[h0 + l1 + l2];
        const float v010 = v[l0 + h1 + l2], v110 = v[h0 + h1 + l2];
        const float v001 = v[l0 + l1 + h2], v101 = v[h0 + l1 + h2];
        const float v011 = v[l0 + h1 + h2], v111 = v[h0 + h1 + h2];
        const float a00 = v000 + (v100 - v000) * t0;
        const float a10 = v010 + (v110 - v010) * t0;
        const float a01 = v001 + (v101 - v001) * t0;
        const float a11 = v011 + (v111 - v011) * t0;
        const float b0 = a00 + (a10 - a00) * t1;
        const float b1 = a01 + (a11 - a01) * t1;
        output[ch] = b0 + (b1 - b0) * t2;
    }
}

void Lut3D::tetrahedral(const LutGeometry& geometry, const float input[3], float* output, const float* values)
{
    Cube c;
    if (!setUp(geometry, input, c))
        return;
    const float t0 = c.a[0].t, t1 = c.a[1].t, t2 = c.a[2].t;
    const int l0 = c.a[0].low, h0 = c.a[0].high;
    const int l1 = c.a[1].low, h1 = c.a[1].high;
    const int l2 = c.a[2].low, h2 = c.a[2].high;

    // The simplex is the same for every channel: pick it once.
    enum { K012, K021, K201, K102, K120, K210, KNone } k;
    if (t0 >= t1 && t1 >= t2)
        k = K012;
    else if (t0 >= t2 && t2 >= t1)
        k = K021;
    else if (t2 >= t0 && t0 >= t1)
        k = K201;
    else if (t1 >= t0 && t0 >= t2)
        k = K102;
    else if (t1 >= t2 && t2 >= t0)
        k = K120;
    else if (t2 >= t1 && t1 >= t0)
        k = K210;
    else
        k = KNone;

    for (int ch = 0; ch < c.channels; ++ch) {
        const float* v = values + ch;
        const float v000 = v[l0 + l1 + l2];
        float d0 = 0, d1 = 0, d2 = 0;
        switch (k) {
        case K012:
            d0 = v[h0 + l1 + l2] - v000;
            d1 = v[h0 + h1 + l2] - v[h0 + l1 + l2];
            d2 = v[h0 + h1 + h2] - v[h0 + h1 + l2];
            break;
        case K021:
            d0 = v[h0 + l1 + l2] - v000;
            d1 = v[h0 + h1 + h2] - v[h0 + l1 + h2];
            d2 = v[h0 + l1 + h2] - v[h0 + l1 + l2];
            break;
        case K201:
            d0 = v[h0 + l1 + h2] - v[l0 + l1 + h2];
            d1 = v[h0 + h1 + h2] - v[h0 + l1 + h2];
            d2 = v[l0 + l1 + h2] - v000;
            break;
        case K102:
            d0 = v[h0 + h1 + l2] - v[l0 + h1 + l2];
            d1 = v[l0 + h1 + l2] - v000;
            d2 = v[h0 + h1 + h2] - v[h0 + h1 + l2];
            break;
        case K120:
            d0 = v[h0 + h1 + h2] - v[l0 + h1 + h2];
            d1 = v[l0 + h1 + l2] - v000;
            d2 = v[l0 + h1 + h2] - v[l0 + h1 + l2];
            break;
        case K210:
            d0 = v[h0 + h1 + h2] - v[l0 + h1 + h2];
            d1 = v[l0 + h1 + h2] - v[l0 + l1 + h2];
            d2 = v[l0 + l1 + h2] - v000;
            break;
        case KNone:
            output[ch] = v000;
            continue;
        }
        output[ch] = v000 + d0 * t0 + d1 * t1 + d2 * t2;
    }
}

} // namespace Orvex
