#pragma once
// Shared helpers of the data pyramid tests: plain images, channel transfers and independent
// brute-force versions of the 2:1 reductions and the 2x enlargement.

#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <type_traits>
#include <vector>

namespace PyramidTest {

using namespace Orvex;
using namespace Orvex::DataStorage;

template <typename T>
struct Image
{
    int w = 0, h = 0;
    std::vector<T> v;
    Image() = default;
    Image(int width, int height, T fill = T()) : w(width), h(height), v(size_t(width) * size_t(height), fill) {}
    T& at(int x, int y) { return v[size_t(y) * size_t(w) + size_t(x)]; }
    T at(int x, int y) const { return v[size_t(y) * size_t(w) + size_t(x)]; }
};

template <typename T>
constexpr ChannelType typeOf()
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return ChannelU8;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return ChannelU16;
    else if constexpr (std::is_same_v<T, float>)
        return ChannelF32;
    else
        return ChannelF64;
}

// Random samples; floats in [0, range) so the point rule's hash sees large values when asked.
template <typename T>
Image<T> randomImage(int w, int h, unsigned seed, double range = 1.0)
{
    Image<T> img(w, h);
    std::mt19937 rng(seed);
    for (T& x : img.v) {
        if constexpr (std::is_integral_v<T>)
            x = T(rng());
        else
            x = T(std::uniform_real_distribution<double>(0.0, range)(rng));
    }
    return img;
}

template <typename T>
Image<T> readChannel(const DataChannel& c)
{
    Image<T> img(c.width(), c.height());
    getData(c, c.rect(), img.v.data(), unsigned(c.width() * sizeof(T)));
    return img;
}

template <typename T>
void writeChannel(DataChannel& c, const Image<T>& img)
{
    setData(c, c.rect(), img.v.data(), unsigned(img.w * sizeof(T)));
}

// ---- Brute-force 2:1 reductions, written from the rules, one output sample at a time.

template <typename T>
T boxBlock(T tl, T tr, T bl, T br)
{
    if constexpr (std::is_integral_v<T>)
        return T((unsigned(tl) + tr + bl + br + 2) / 4);
    else
        return T((((tl + tr) + bl) + br) * T(0.25));
}

template <typename T>
T boxPair(T a, T b)
{
    if constexpr (std::is_integral_v<T>)
        return T((unsigned(a) + b + 1) / 2);
    else
        return T((a + b) * T(0.5));
}

// The point rule's hash: the low 32 bits of the sample truncated to a 64-bit integer. NaN and
// values beyond the 64-bit range give the processor's "integer indefinite", whose low bits are 0.
template <typename T>
uint32_t truncated(T v)
{
    const double d = double(v);
    if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0))
        return 0u;
    return uint32_t(uint64_t(int64_t(d)));
}

template <typename T>
T pointBlock(T tl, T tr, T bl, T br)
{
    const T s[4] = {tl, tr, bl, br};
    return s[((truncated(tl) ^ truncated(tr) ^ truncated(bl) ^ truncated(br) ^ 0x29e2c0u) >> 16) & 3u];
}

template <typename T>
T pointPair(T a, T b)
{
    return ((truncated(a) ^ truncated(b) ^ 0x29e2c0u) >> 16) & 1u ? b : a;
}

template <typename T>
Image<T> reduce(const Image<T>& in, bool box)
{
    Image<T> out((in.w + 1) / 2, (in.h + 1) / 2);
    for (int y = 0; y < out.h; ++y) {
        for (int x = 0; x < out.w; ++x) {
            const int sx = 2 * x, sy = 2 * y;
            const bool right = sx + 1 < in.w, below = sy + 1 < in.h;
            T r;
            if (right && below)
                r = box ? boxBlock(in.at(sx, sy), in.at(sx + 1, sy), in.at(sx, sy + 1), in.at(sx + 1, sy + 1))
                        : pointBlock(in.at(sx, sy), in.at(sx + 1, sy), in.at(sx, sy + 1), in.at(sx + 1, sy + 1));
            else if (below)
                r = box ? boxPair(in.at(sx, sy), in.at(sx, sy + 1)) : pointPair(in.at(sx, sy), in.at(sx, sy + 1));
            else if (right)
                r = box ? boxPair(in.at(sx, sy), in.at(sx + 1, sy)) : pointPair(in.at(sx, sy), in.at(sx + 1, sy));
            else
                r = in.at(sx, sy);
            out.at(x, y) = r;
        }
    }
    return out;
}

// Each sample of the coarser image becomes a 2 x 2 block, cut to the finer size.
template <typename T>
Image<T> enlarge(const Image<T>& in, int w, int h)
{
    Image<T> out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.at(x, y) = in.at(x / 2, y / 2);
    return out;
}

// Every level derived from the master image at level m (sizes[m]): reductions above it,
// enlargements below.
template <typename T>
std::vector<Image<T>> derivedLevels(const std::vector<ISize>& sizes, int m, const Image<T>& master, bool box)
{
    std::vector<Image<T>> want(sizes.size());
    want[size_t(m)] = master;
    for (size_t j = size_t(m) + 1; j < sizes.size(); ++j)
        want[j] = reduce(want[j - 1], box);
    for (int j = m - 1; j >= 0; --j)
        want[size_t(j)] = enlarge(want[size_t(j + 1)], sizes[size_t(j)].width, sizes[size_t(j)].height);
    return want;
}

// Level sizes by halving until the level fits one tile.
inline std::vector<ISize> expectedLevelSizes(ISize s)
{
    if (s.width <= 0 || s.height <= 0)
        s = ISize(64, 64);
    std::vector<ISize> sizes{s};
    while (sizes.back().width > 64 || sizes.back().height > 64) {
        const ISize& b = sizes.back();
        sizes.push_back(ISize(std::max(1, (b.width + 1) / 2), std::max(1, (b.height + 1) / 2)));
    }
    return sizes;
}

// The 64 x 64 tiles (as tile x, y pairs) that a region covers, for order-free comparisons.
inline std::vector<std::pair<int, int>> tilesOf(const RectRegion& region)
{
    std::vector<std::pair<int, int>> t;
    for (const IRect& r : region)
        for (int y = r.top >> 6; y < (r.bottom + 63) >> 6; ++y)
            for (int x = r.left >> 6; x < (r.right + 63) >> 6; ++x)
                t.emplace_back(x, y);
    std::sort(t.begin(), t.end());
    t.erase(std::unique(t.begin(), t.end()), t.end());
    return t;
}

// Every sample of the region's rectangles lies in the union of the tiles.
inline std::vector<std::pair<int, int>> tilesOf(const IRect& r)
{
    return tilesOf(RectRegion(r));
}

}  // namespace PyramidTest
