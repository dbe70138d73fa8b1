#pragma once

#include "algorithms/morphology/detail/LinePasses.h"
#include "algorithms/morphology/detail/WindowPasses.h"
#include "foundation/SizeT.h"

#include <cstdint>
#include <vector>

namespace Orvex {
namespace DataStorage {

class ProgressData;

// How a disc of a given radius is built from line segments: the polygon's type code (8, 12, 16
// or 24 sides) and the half-lengths of its four direction classes (axis, diagonal, slope 2,
// slope 4); the classes a polygon does not use are 0. Radii 1 to 250 come from a fixed table,
// larger ones from a formula; a radius of 0 or less gives all zero.
struct DiscPolygon
{
    int type = 0;
    int L0 = 0, L1 = 0, L2 = 0, L3 = 0;

    // Samples the window reaches from its centre along each axis.
    int axisReach() const { return L0 + 2 * L1 + 6 * L2 + 10 * L3; }
};

DiscPolygon discPolygon(int radius);

// Rows 0 to 250: type code, L0, L1, L2, L3.
extern const int discPolygonTable[251][5];

// Grey-scale dilation (Op = fmax<T>) or erosion (fmin<T>) of a plain buffer by the disc polygon
// of a radius, as a sequence of running maximum or minimum passes over an edge-replicated copy.
//
// Where the order of comparisons cannot show (integers, floats without NaN or -0) the passes run
// as whole-row window passes (WindowPasses.h), else line by line; the samples are the same.
//
// One object serves one buffer at a time on one thread; its scratch arrays keep their storage
// between calls. A window spanning the whole buffer gives every sample the buffer's extreme
// without any scratch (where the order of comparisons cannot show; else the line passes run).
// A scratch array that would be unreasonably large, or fails to allocate, throws
// std::bad_alloc out of apply before the buffer is changed. Cancel (progress may be null) leaves
// the buffer unfiltered and makes apply return false.
template <typename T, MorphologyOp<T> Op>
class DiscFilter
{
public:
    explicit DiscFilter(int radius) : m_radius(radius) {}

    int radius() const { return m_radius; }

    // Filters width x height samples (row stride = width) in place by the disc of radius().
    // False when progress is set and cancelled on return.
    bool apply(const ISize& size, T* buffer, ProgressData* progress);

    // The pass sets on interleaved samples: (y * width + x) * channels + c.
    void applyPolygon8(int width, int height, const T* source, int L0, int L1, int channels, T* destination,
                       ProgressData* progress);
    void applyPolygon12(int width, int height, const T* source, int L0, int L2, int channels, T* destination,
                        ProgressData* progress);
    void applyPolygon16(int width, int height, const T* source, int L0, int L1, int L2, int channels,
                        T* destination, ProgressData* progress);
    void applyPolygon24(int width, int height, const T* source, int L0, int L1, int L2, int L3, int channels,
                        T* destination, ProgressData* progress);

    LineScratch<T>& scratch() { return m_scratch; }

private:
    using Pass = void (*)(LineScratch<T>&, int, int, const T*, int, T*, ProgressData*);
    struct Step
    {
        Pass pass;
        int dx, dy;
        int halfLength;
    };
    void runPassSet(int width, int height, const T* source, int channels, T* destination, ProgressData* progress,
                    std::int64_t padding, const Step* steps, int count);

    LineScratch<T> m_scratch;
    WindowScratch<T> m_window;
    std::vector<T> m_padded;
    int m_radius;
};

} // namespace DataStorage
} // namespace Orvex
