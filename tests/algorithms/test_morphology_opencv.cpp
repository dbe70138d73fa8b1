#include "algorithms/morphology/CircleFilter.h"
#include "algorithms/morphology/DiscFilter.h"
#include "foundation/RectRegion.h"
#include "storage/DataChannel.h"

#include "morphology_test_support.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

// The circular filters on awkward channels, judged by OpenCV: cv::dilate and cv::erode with the
// radius's window as the kernel and the edge samples replicated beyond the channel. Channels of
// one sample, sizes off the 64-sample tile grid, and radii far beyond the channel, where every
// sample must become the channel's own maximum or minimum.

namespace ds = Orvex::DataStorage;
using Orvex::RectRegion;

namespace {

using namespace MorphologyTest;

template <typename T>
struct Traits;
template <>
struct Traits<std::uint8_t>
{
    static constexpr int channel = ds::ChannelU8;
    static constexpr int cv = CV_8U;
    static constexpr const char* name = "u8";
};
template <>
struct Traits<std::uint16_t>
{
    static constexpr int channel = ds::ChannelU16;
    static constexpr int cv = CV_16U;
    static constexpr const char* name = "u16";
};
template <>
struct Traits<float>
{
    static constexpr int channel = ds::ChannelF32;
    static constexpr int cv = CV_32F;
    static constexpr const char* name = "f32";
};

template <typename T>
std::vector<T> randomSamples(std::mt19937& rng, std::size_t n)
{
    std::vector<T> v(n);
    if constexpr (std::is_floating_point_v<T>) {
        std::uniform_real_distribution<float> d(-2.f, 2.f);
        for (auto& x : v)
            x = d(rng);
    } else {
        std::uniform_int_distribution<int> d(0, int(std::numeric_limits<T>::max()));
        for (auto& x : v)
            x = T(d(rng));
    }
    return v;
}

template <typename T>
ds::DataChannel channelOf(int w, int h, const std::vector<T>& v)
{
    ds::DataChannel c(Orvex::ISize(w, h), Traits<T>::channel);
    writeAll(c, v);
    return c;
}

template <typename T>
std::vector<T> filtered(int radius, bool max, int w, int h, const std::vector<T>& in, bool inPlace)
{
    const ds::DataChannel source = channelOf(w, h, in);
    ds::DataChannel separate = channelOf(w, h, std::vector<T>(in.size(), T(0)));
    ds::DataChannel same = source;
    ds::DataChannel& destination = inPlace ? same : separate;
    RectRegion area(source.rect());
    if (max)
        ds::maxFilterCircle(radius, inPlace ? same : source, destination, area, nullptr);
    else
        ds::minFilterCircle(radius, inPlace ? same : source, destination, area, nullptr);
    return readAll<T>(destination);
}

// cv::dilate or cv::erode with the window of the radius as the kernel.
template <typename T>
std::vector<T> byOpenCv(int radius, bool max, int w, int h, const std::vector<T>& in)
{
    const std::vector<Offset> window = discWindow(radius);
    int reach = 0;
    for (const Offset& o : window)
        reach = std::max({reach, std::abs(o.first), std::abs(o.second)});
    cv::Mat kernel(2 * reach + 1, 2 * reach + 1, CV_8U, cv::Scalar(0));
    for (const Offset& o : window)
        kernel.at<std::uint8_t>(o.second + reach, o.first + reach) = 1;
    const cv::Mat src(h, w, Traits<T>::cv, const_cast<T*>(in.data()));
    cv::Mat out;
    if (max)
        cv::dilate(src, out, kernel, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    else
        cv::erode(src, out, kernel, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    return std::vector<T>(out.ptr<T>(0), out.ptr<T>(0) + in.size());
}

struct Case
{
    int w, h;
    std::vector<int> radii;
};

template <typename T>
void checkAgainstOpenCv(const std::vector<Case>& cases)
{
    std::mt19937 rng(77);
    for (const Case& c : cases) {
        const std::vector<T> in = randomSamples<T>(rng, std::size_t(c.w) * c.h);
        for (int radius : c.radii)
            for (bool max : {true, false}) {
                const std::vector<T> want = byOpenCv(radius, max, c.w, c.h, in);
                for (bool inPlace : {false, true})
                    EXPECT_EQ(filtered(radius, max, c.w, c.h, in, inPlace), want)
                        << Traits<T>::name << (max ? " max" : " min") << " radius " << radius << " on " << c.w << "x"
                        << c.h << (inPlace ? " in place" : "");
            }
    }
}

// Sizes off the tile grid and one sample thin; radii through every polygon kind, the five that
// reach one sample further, and, on the small channels, radii whose window spans the channel.
const std::vector<Case> kCases = {
    {1, 1, {1, 3, 40}},
    {1, 7, {1, 2, 8, 25}},
    {9, 1, {3, 12, 26}},
    {5, 3, {1, 2, 7, 13}},
    {10, 10, {4, 9, 20, 25, 27, 30, 33, 40}},
    {3, 65, {5, 11, 24}},
    {65, 3, {6, 14, 27}},
    {63, 66, {1, 3, 10, 12, 16, 23}},
    {130, 70, {2, 20, 26}},
};

TEST(MorphologyOpenCv, DilateAndErodeWithTheWindowAsKernel)
{
    checkAgainstOpenCv<std::uint8_t>(kCases);
    checkAgainstOpenCv<std::uint16_t>(kCases);
    checkAgainstOpenCv<float>(kCases);
}

// The window holds the octagon of its axis and diagonal segments, on which the filters rely when
// a window spans the whole buffer: checked against the window itself.
TEST(MorphologyOpenCv, WindowHoldsItsAxisAndDiagonalOctagon)
{
    for (int radius : {1, 2, 3, 7, 8, 10, 12, 13, 20, 24, 25, 26, 27, 51, 63, 64, 97}) {
        const ds::DiscPolygon p = ds::discPolygon(radius);
        ASSERT_GE(p.L0, 1) << radius;
        const std::vector<Offset> window = discWindow(radius);
        const std::set<Offset> held(window.begin(), window.end());
        const int a = p.L0 + 2 * p.L1, d = 2 * (p.L0 + p.L1);
        for (int y = -a; y <= a; ++y)
            for (int x = -a; x <= a; ++x)
                if (std::abs(x) + std::abs(y) <= d) {
                    ASSERT_TRUE(held.count({x, y})) << "radius " << radius << " misses " << x << "," << y;
                }
    }
}

// A radius far beyond the channel: the disc covers it from every sample, so every sample
// becomes the channel's maximum or minimum. Such radii padded the work buffer by the radius on
// every side, which could not even be allocated from about 20000 on.
template <typename T>
void checkHugeRadii()
{
    std::mt19937 rng(5);
    const int most = std::numeric_limits<int>::max();
    // 1600 x 3 is read as two megatile columns, each of them with the whole channel around it.
    const Case cases[] = {{1, 1, {2000, 20000, 1000000, most}}, {1, 9, {2000, 20000, most}},
                          {9, 1, {2000, 20000, most}},          {5, 3, {2000, 1000000, most}},
                          {65, 2, {2000, 20000, most}},         {70, 65, {2000, 20000, 1000000, most}},
                          {1600, 3, {20000, most}}};
    for (const Case& s : cases) {
        const std::vector<T> in = randomSamples<T>(rng, std::size_t(s.w) * s.h);
        for (int radius : s.radii)
            for (bool max : {true, false}) {
                const T extreme = max ? *std::max_element(in.begin(), in.end()) : *std::min_element(in.begin(), in.end());
                for (bool inPlace : {false, true}) {
                    std::vector<T> got;
                    ASSERT_NO_THROW(got = filtered(radius, max, s.w, s.h, in, inPlace))
                        << Traits<T>::name << " radius " << radius << " on " << s.w << "x" << s.h;
                    EXPECT_EQ(got, std::vector<T>(in.size(), extreme))
                        << Traits<T>::name << (max ? " max" : " min") << " radius " << radius << " on " << s.w << "x"
                        << s.h;
                }
            }
    }
}

TEST(MorphologyOpenCv, HugeRadiiGiveTheChannelsExtreme)
{
    checkHugeRadii<std::uint8_t>();
    checkHugeRadii<std::uint16_t>();
    checkHugeRadii<float>();
}

} // namespace
