#pragma once
// What the matrix resamplers (nearest, bilinear, bicubic; plane and channel forms) share: the
// sample limits and conversions of the three instances, the input checks that refuse unusable
// calls before anything is written, buffer coordinates of a source position and the coverage of a
// footprint at the source's border. Internal to resampling; pure functions, any thread.

#include "foundation/AffineTransform.h"
#include "foundation/RectT.h"
#include "storage/ChannelType.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace Orvex {
namespace DataStorage {

class DataChannel;
class PixelPlane;

namespace Detail {

// 1e-6 as a float, widened: the tolerance of every geometric test.
constexpr double kGeomEps = tAffineTransform<double>::kTolerance;

template <typename T>
struct Sample;
template <>
struct Sample<uint8_t>
{
    static constexpr ChannelType type = ChannelU8;
    static constexpr float max = 255.f;
};
template <>
struct Sample<uint16_t>
{
    static constexpr ChannelType type = ChannelU16;
    static constexpr float max = 65535.f;
};
template <>
struct Sample<float>
{
    static constexpr ChannelType type = ChannelF32;
    static constexpr float max = 1.f;
};

// The full value of the type: 255, 65535, 1.0.
template <typename T>
constexpr T maxSample()
{
    return std::is_floating_point<T>::value ? T(1) : std::numeric_limits<T>::max();
}

// Integers round half away from zero and clamp to the type's range (NaN gives 0); with clampFloat
// floats are limited to 0..1, else stored as they are.
template <typename T>
inline T toSample(float v, bool clampFloat)
{
    if constexpr (std::is_floating_point<T>::value) {
        if (!clampFloat)
            return v;
        return v < 0.f ? 0.f : (v > 1.f ? 1.f : v);
    } else {
        // Every negative v ends at 0, so adding 0.5, clamping and truncating is the same rounding.
        float r = v + 0.5f;
        r = r > 0.f ? r : 0.f;
        r = r < Sample<T>::max ? r : Sample<T>::max;
        return T(int(r));
    }
}

// Buffer coordinate of source position u along one axis: the buffer starts at source column
// origin and, with blocks of g >= 2, holds block averages; the average of block n is read as the
// sample at origin + n * g + 0.5, the centre of the block's first pixel (not the block's middle),
// so a shrink by exactly 2 reads the reduced image a quarter of a step onward.
inline float bufferCoordinate(double u, int origin, int g)
{
    return g > 1 ? float((u - 0.5 - origin) / g) : float(u - 0.5 - origin);
}

// The part (0..1) of a footprint of extent e centred at p that lies inside [0, limit); when both
// ends stick out the right-hand (bottom) test wins. Single precision, as the edges are compared.
inline float insideFraction(double p, double e, double limit)
{
    const float fe = float(e);
    const float lo = float(p) - fe * 0.5f, hi = float(p) + fe * 0.5f;
    float o = 0.f;
    if (hi > float(limit))
        o = (hi - float(limit)) / fe;
    else if (lo < 0.f)
        o = (0.f - lo) / fe;
    const float c = 1.f - o;
    return c < 0.f ? 0.f : (c > 1.f ? 1.f : c);
}

// Affine within the tolerance as the block analysis sees it: only m02 and m12 are tested.
inline bool linearPart(const tAffineTransform<double>& t)
{
    return std::fabs(t.m[2]) <= kGeomEps && std::fabs(t.m[5]) <= kGeomEps;
}

// Footprint of one destination pixel in source pixels along both axes (1 when not measurable),
// from the inverse transform's scale factors, and the block sizes that follow from it.
struct BlockAnalysis
{
    bool projective = false;
    double px = 1.0, py = 1.0;
    int bx = 1, by = 1;
    bool reduce() const { return bx >= 2 || by >= 2; }
};
BlockAnalysis analyseBlocks(const tAffineTransform<double>& toSource, const tAffineTransform<double>& toDestination);

// Input checks before anything is written; each logs the reason on "lib.ds" and returns false.
// who names the resampler in the message.
// The transform must be finite and invertible with a finite inverse (written to inverse).
bool acceptTransform(const char* who, const tAffineTransform<double>& toSource, tAffineTransform<double>& inverse);
// Source and destination must be distinct objects.
bool acceptDistinct(const char* who, const void* source, const void* destination);
// A channel of argument index argument (0 source, 1 destination) must have the instance's type.
bool acceptType(int argument, ChannelType channelType, ChannelType expected);
// A destination without a channel id that the source carries.
void refuseMissingChannel(const char* who, int id);

// Extends the source rectangle s (mapped bounds, not clipped) by a margin of m blocks and, when
// blocks are averaged, moves its edges outward onto the block grid (negative edges stay).
IRect widenToBlocks(const IRect& s, int margin, const BlockAnalysis& a);

inline bool insideRect(const IRect& r, int w, int h)
{
    return r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h;
}

} // namespace Detail
} // namespace DataStorage
} // namespace Orvex
