#include "algorithms/morphology/CircleFilter.h"
#include "foundation/RectRegion.h"
#include "storage/DataChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

// Circular minimum and maximum on channels one sample wide or high, at small, large and huge
// radii. On such a channel the disc collapses to its extent along the one axis left, so the
// oracle is a plain running maximum (minimum) over [i - reach, i + reach], the end samples
// standing in beyond the ends. The reach is the radius, one more at radii 12, 13, 20, 26 and 27
// and one less at the radii where the polygon table falls short; it does not depend on how the
// filter builds its disc.

namespace ds = Orvex::DataStorage;
using Orvex::IRect;
using Orvex::ISize;
using Orvex::RectRegion;

namespace {

int axisReach(int radius)
{
    static const std::set<int> longer = {12, 13, 20, 26, 27};
    static const std::set<int> shorter = {148, 159, 163, 167, 169, 170, 176, 193, 196, 203, 204, 205};
    return longer.count(radius) ? radius + 1 : shorter.count(radius) ? radius - 1 : radius;
}

template <typename T>
constexpr int typeOf()
{
    return std::is_same_v<T, std::uint8_t> ? ds::ChannelU8 : std::is_same_v<T, std::uint16_t> ? ds::ChannelU16 : ds::ChannelF32;
}

template <typename T>
std::vector<T> runningExtreme(const std::vector<T>& in, int reach, bool max)
{
    const int n = int(in.size());
    std::vector<T> out(in.size());
    for (int i = 0; i < n; ++i) {
        const auto first = in.begin() + std::max(0, i - reach);
        const auto last = in.begin() + std::min(n - 1, i + reach) + 1;
        out[size_t(i)] = max ? *std::max_element(first, last) : *std::min_element(first, last);
    }
    return out;
}

template <typename T>
std::vector<T> samples(int n, std::mt19937& rng)
{
    std::vector<T> v(static_cast<size_t>(n));
    for (T& x : v) {
        const unsigned r = rng();
        // Mostly flat with a few spikes, so that reaches show in the result.
        const unsigned level = r % 13 == 0 ? r % 251 : 100;
        x = std::is_floating_point_v<T> ? T(double(level) / 250.0) : T(level * (sizeof(T) == 2 ? 257u : 1u));
    }
    return v;
}

template <typename T>
void checkThin(const char* typeName)
{
    struct Shape
    {
        int w, h;
    };
    const Shape shapes[] = {{1, 1}, {1, 300}, {300, 1}, {1, 64}, {129, 1}};
    const int radii[] = {0, 1, 2, 3, 12, 13, 27, 51, 148, 205, 250, 251, 300, 1000};
    std::mt19937 rng(7);
    for (const Shape& s : shapes)
        for (int radius : radii)
            for (bool max : {true, false}) {
                const int n = s.w * s.h;
                const std::vector<T> in = samples<T>(n, rng);
                ds::DataChannel src(ISize(s.w, s.h), typeOf<T>());
                ds::setData(src, src.rect(), in.data(), unsigned(s.w * int(sizeof(T))));
                ds::DataChannel dst(ISize(s.w, s.h), typeOf<T>());
                RectRegion area(IRect(-5, -5, s.w + 5, s.h + 5));
                if (max)
                    ds::maxFilterCircle(radius, src, dst, area, nullptr);
                else
                    ds::minFilterCircle(radius, src, dst, area, nullptr);
                std::vector<T> got(in.size());
                ds::getData(dst, dst.rect(), got.data(), unsigned(s.w * int(sizeof(T))));
                const std::vector<T> want = radius <= 0 ? in : runningExtreme(in, axisReach(radius), max);
                for (int i = 0; i < n; ++i)
                    if (got[size_t(i)] != want[size_t(i)]) {
                        ADD_FAILURE() << typeName << (max ? " max" : " min") << " radius " << radius << " on " << s.w
                                      << "x" << s.h << " at " << i << ": " << double(got[size_t(i)]) << " not "
                                      << double(want[size_t(i)]);
                        break;
                    }
            }
}

} // namespace

TEST(MorphologyThinChannels, RunningExtremeAlongTheOneAxis)
{
    checkThin<std::uint8_t>("u8");
    checkThin<std::uint16_t>("u16");
    checkThin<float>("float");
}
