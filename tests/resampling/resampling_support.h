/*
 * Builds test planes from random or constant samples, moves whole channels between planes and
 * plain vectors, and computes slow double-precision expectations. The plane builders fill a vector
 * per channel and store it with writeChannel; readChannel and contents bring results back in the
 * same row-by-row layout. gridOf turns such a vector into doubles for the bicubic reference, while
 * blockAverage yields a smaller grid of means. Random data comes from the caller's generator, so
 * both the seed and the order of calls decide the samples.
 */
#pragma once

// Plane builders and independent reference rules for the resampler tests.

#include "foundation/AffineTransform.h"
#include "storage/ChannelType.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

namespace ResamplingTest {

using Orvex::DAffineTransform;
using Orvex::DPoint;
using Orvex::IRect;
using Orvex::ISize;
using Orvex::DataStorage::DataChannel;
using Orvex::DataStorage::PixelPlane;

// Bit n of a mask stands for channel id n: 0x1c sets bits 2, 3 and 4. kAlpha and kRed are ids, so
// they have to be shifted (1u << kRed) before use as a mask.
constexpr unsigned kRGB = 0x1cu;
constexpr unsigned kRGBA = 0x1cu | (1u << 13);
constexpr int kAlpha = 13;
constexpr int kRed = 2;

template <typename T>
constexpr Orvex::DataStorage::ChannelType typeOf()
{
    // Whatever is neither uint8_t nor uint16_t falls through to F32; an unsupported T is not
    // rejected here.
    return std::is_same<T, uint8_t>::value    ? Orvex::DataStorage::ChannelU8
           : std::is_same<T, uint16_t>::value ? Orvex::DataStorage::ChannelU16
                                              : Orvex::DataStorage::ChannelF32;
}

template <typename T>
constexpr double maxOf()
{
    // Full scale is 255, 65535 or 1.0. The numeric limit would be useless for float, whose samples
    // are scaled to 0..1.
    return std::is_floating_point<T>::value ? 1.0 : double(std::numeric_limits<T>::max());
}

// Largest accepted difference from a double-precision reference (float arithmetic inside).
template <typename T>
constexpr double tolerance()
{
    return std::is_floating_point<T>::value ? 2e-5 : 1.0;
}

template <typename T>
std::vector<T> readChannel(const PixelPlane& p, int id)
{
    std::vector<T> v(size_t(p.width()) * size_t(p.height()));
    // The stride is in bytes: 120 samples of uint16_t make 240. The channel pointer is
    // dereferenced unchecked, so id must be in the plane's mask.
    Orvex::DataStorage::getData(*p.channel(id), p.rect(), v.data(), unsigned(p.width() * sizeof(T)));
    return v;
}

template <typename T>
void writeChannel(PixelPlane& p, int id, const std::vector<T>& v)
{
    // Only a pointer is passed on, so v must already hold width * height samples.
    Orvex::DataStorage::setData(*p.channelRW(id), p.rect(), v.data(), unsigned(p.width() * sizeof(T)));
}

// The mapping written out in the row-vector convention, with the perspective division.
inline DPoint mapPoint(const DAffineTransform& t, double x, double y)
{
    const double* m = t.m;
    const double w = x * m[2] + y * m[5] + m[8];
    return DPoint((x * m[0] + y * m[3] + m[6]) / w, (x * m[1] + y * m[4] + m[7]) / w);
}

// dst = c_s + k * R(theta) * (p - c_d).
inline DAffineTransform rotation(double degrees, double k, DPoint centreDst, DPoint centreSrc)
{
    // The translation terms make centreDst land exactly on centreSrc. With 0 degrees, k = 1.4 and
    // centres 65 and 150, the x offset is 150 - 91 = 59, and 65 * 1.4 + 59 = 150.
    const double a = degrees * M_PI / 180.0, c = std::cos(a) * k, s = std::sin(a) * k;
    return DAffineTransform(c, s, 0, -s, c, 0, centreSrc.x - (c * centreDst.x - s * centreDst.y),
                            centreSrc.y - (s * centreDst.x + c * centreDst.y), 1);
}

// Every channel of the mask, ascending ids.
template <typename T>
std::vector<std::vector<T>> contents(const PixelPlane& p, unsigned mask)
{
    std::vector<std::vector<T>> v;
    // Bits 0 and 31 are skipped. The result is indexed by rank among the set bits, not by id: for
    // kRGBA, alpha is v[3].
    for (int id = 1; id < 31; ++id)
        if (mask & (1u << id))
            v.push_back(readChannel<T>(p, id));
    return v;
}

template <typename T>
T randomSample(std::mt19937& rng)
{
    if constexpr (std::is_floating_point<T>::value)
        return std::uniform_real_distribution<float>(0.f, 1.f)(rng);
    else
        return T(rng() % (unsigned(std::numeric_limits<T>::max()) + 1u));
}

// Random colour; the block [0, uniformSide)^2 holds one value per channel, so that the uniform
// shortcuts meet real data too.
template <typename T>
PixelPlane randomPlane(unsigned mask, int w, int h, std::mt19937& rng, int uniformSide = 0)
{
    PixelPlane p(mask, typeOf<T>(), ISize(w, h));
    for (int id = 1; id < 31; ++id) {
        if (!(mask & (1u << id)))
            continue;
        std::vector<T> v(size_t(w) * size_t(h));
        for (auto& e : v)
            e = randomSample<T>(rng);
        // Drawn even when uniformSide is 0, so the generator advances equally and later data does
        // not depend on that argument.
        const T u = randomSample<T>(rng);
        for (int y = 0; y < std::min(h, uniformSide); ++y)
            for (int x = 0; x < std::min(w, uniformSide); ++x)
                v[size_t(y) * w + x] = u;
        writeChannel(p, id, v);
    }
    return p;
}

template <typename T>
PixelPlane filledPlane(unsigned mask, int w, int h, T value)
{
    PixelPlane p(mask, typeOf<T>(), ISize(w, h));
    for (int id = 1; id < 31; ++id)
        if (mask & (1u << id))
            writeChannel(p, id, std::vector<T>(size_t(w) * size_t(h), value));
    return p;
}

// Cubic convolution with a = -0.75, in double.
inline double keys(double d)
{
    d = std::fabs(d);
    // The weight is 1 at distance 0 and 0 at 1 and 2, so whole positions return the sample itself.
    // Halfway, the weights are 0.59375 and -0.09375, twice each, which sum to 1; the negative ones
    // cause overshoot.
    const double a = -0.75;
    if (d < 1)
        return (a + 2) * d * d * d - (a + 3) * d * d + 1;
    if (d < 2)
        return a * d * d * d - 5 * a * d * d + 8 * a * d - 4 * a;
    return 0;
}

// An image of doubles with border clamping.
struct Grid
{
    int w = 0, h = 0;
    std::vector<double> v;
    double at(int x, int y) const
    {
        // Needs a non-empty grid: with w = 0 the upper bound would be -1.
        x = std::min(std::max(x, 0), w - 1);
        y = std::min(std::max(y, 0), h - 1);
        return v[size_t(y) * w + x];
    }
    // Bicubic value at a position in pixel-centre coordinates (sample i sits at i).
    double bicubic(double fx, double fy) const
    {
        // floor, not a cast, keeps the 4 x 4 neighbourhood right left of the origin: -0.3 gives
        // -1, not 0. The sum is neither rounded nor limited; clampSample does that.
        const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
        double s = 0;
        for (int r = -1; r <= 2; ++r)
            for (int c = -1; c <= 2; ++c)
                s += keys(fx - (ix + c)) * keys(fy - (iy + r)) * at(ix + c, iy + r);
        return s;
    }
};

template <typename T>
Grid gridOf(const std::vector<T>& v, int w, int h)
{
    Grid g;
    g.w = w;
    g.h = h;
    g.v.assign(v.begin(), v.end());
    return g;
}

// Mean of each bx x by block; integer samples truncate as the reduction does.
template <typename T>
Grid blockAverage(const std::vector<T>& v, int w, int h, int bx, int by)
{
    Grid g;
    // Rounded up, so a remainder gets its own block: 10 columns in blocks of 3 give 4, the last
    // one column wide. Each block starts inside the image, hence count is at least 1.
    g.w = (w + bx - 1) / bx;
    g.h = (h + by - 1) / by;
    g.v.resize(size_t(g.w) * g.h);
    for (int j = 0; j < g.h; ++j)
        for (int i = 0; i < g.w; ++i) {
            double s = 0;
            int count = 0;
            for (int y = j * by; y < std::min(h, (j + 1) * by); ++y)
                for (int x = i * bx; x < std::min(w, (i + 1) * bx); ++x, ++count)
                    s += double(v[size_t(y) * w + x]);
            double m = s / count;
            if (!std::is_floating_point<T>::value)
                m = std::floor(m);
            g.v[size_t(j) * g.w + i] = m;
        }
    return g;
}

template <typename T>
double clampSample(double v)
{
    if (std::is_floating_point<T>::value)
        return std::min(1.0, std::max(0.0, v));
    // Rounds halves away from zero before limiting: 254.5 becomes 255, and -0.5 becomes -1, then
    // 0.
    const double r = v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5);
    return std::min(maxOf<T>(), std::max(0.0, r));
}

} // namespace ResamplingTest
