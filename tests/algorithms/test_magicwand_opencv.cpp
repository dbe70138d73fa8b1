#include "algorithms/region/MagicWand.h"
#include "region_test_support.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <random>
#include <vector>

// The magic wand on 8-bit RGB planes judged by OpenCV: contiguous mode against cv::floodFill
// with a fixed range of the tolerance in every channel and 4-connectivity, the other mode against
// cv::inRange, both over the bounds alone. Plane sizes off the 64-sample tile grid, bounds that
// touch the plane's edges or cut through tiles, seeds in corners, tolerances 0 to 255.

using Orvex::IPoint;
using Orvex::IRect;
using Orvex::ISize;

namespace {

namespace ds = Orvex::DataStorage;
namespace ids = ds::ChannelIds;

// Blocks of a few colours with speckles: walls, regions and whole uniform tiles all occur.
cv::Mat patternImage(std::mt19937& rng, int w, int h)
{
    cv::Mat img(h, w, CV_8UC3);
    const int block = 5 + int(rng() % 70);
    const cv::Vec3b palette[4] = {{10, 200, 30}, {12, 198, 33}, {120, 40, 250}, {10, 200, 90}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            cv::Vec3b c = palette[((x / block) * 3 + (y / block) * 5) % 4];
            if (rng() % 23 == 0)
                c[rng() % 3] = uint8_t(rng());
            img.at<cv::Vec3b>(y, x) = c;
        }
    return img;
}

ds::PixelPlane planeOf(const cv::Mat& img)
{
    const int w = img.cols, h = img.rows;
    ds::PixelPlane p(ds::channelBit(ids::Red) | ds::channelBit(ids::Green) | ds::channelBit(ids::Blue), ds::ChannelU8,
                     ISize(w, h));
    const ds::ChannelId order[3] = {ids::Red, ids::Green, ids::Blue};
    for (int k = 0; k < 3; ++k) {
        std::vector<uint8_t> v(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v[size_t(y) * size_t(w) + size_t(x)] = img.at<cv::Vec3b>(y, x)[k];
        ds::setData(*p.channelRW(order[k]), IRect(0, 0, w, h), v.data(), unsigned(w));
    }
    return p;
}

// The selection OpenCV makes inside the bounds, as a whole-plane 0/255 mask, and its bounding
// rectangle grown by the seed pixel.
std::vector<uint8_t> byOpenCv(const cv::Mat& img, const IRect& b, const IPoint& seed, int tol, bool contiguous,
                              IRect& result)
{
    const cv::Mat roi = img(cv::Rect(b.left, b.top, b.width(), b.height()));
    cv::Mat sel;
    const cv::Vec3b s = img.at<cv::Vec3b>(seed.y, seed.x);
    if (contiguous) {
        cv::Mat fill(roi.rows + 2, roi.cols + 2, CV_8U, cv::Scalar(0));
        cv::floodFill(roi, fill, cv::Point(seed.x - b.left, seed.y - b.top), cv::Scalar(), nullptr,
                      cv::Scalar(tol, tol, tol), cv::Scalar(tol, tol, tol),
                      4 | cv::FLOODFILL_FIXED_RANGE | cv::FLOODFILL_MASK_ONLY | (255 << 8));
        sel = fill(cv::Rect(1, 1, roi.cols, roi.rows));
    } else {
        cv::inRange(roi, cv::Scalar(s[0] - tol, s[1] - tol, s[2] - tol), cv::Scalar(s[0] + tol, s[1] + tol, s[2] + tol),
                    sel);
    }
    std::vector<uint8_t> out(size_t(img.cols) * size_t(img.rows), 0);
    result = IRect(seed.x, seed.y, seed.x + 1, seed.y + 1);
    for (int y = 0; y < sel.rows; ++y)
        for (int x = 0; x < sel.cols; ++x)
            if (sel.at<uint8_t>(y, x)) {
                const int px = x + b.left, py = y + b.top;
                out[size_t(py) * size_t(img.cols) + size_t(px)] = 255;
                result.unite(IRect(px, py, px + 1, py + 1));
            }
    return out;
}

TEST(MagicWandOpenCv, FloodFillAndInRangeWithTheToleranceInEveryChannel)
{
    std::mt19937 rng(2024);
    const ISize sizes[] = {{1, 1}, {1, 70}, {70, 1}, {63, 65}, {130, 129}, {200, 67}};
    for (const ISize& size : sizes) {
        const cv::Mat img = patternImage(rng, size.width, size.height);
        const ds::PixelPlane plane = planeOf(img);
        for (int round = 0; round < 6; ++round) {
            // Whole plane, then bounds touching one or two edges, then bounds inside.
            IRect b(0, 0, size.width, size.height);
            if (round >= 2) {
                const int l = int(rng() % unsigned(size.width)), t = int(rng() % unsigned(size.height));
                b = IRect(round % 2 ? 0 : l, t, size.width - (round >= 4 ? int(rng() % unsigned(size.width - l)) : 0),
                          size.height);
                if (b.isEmpty())
                    b = IRect(0, 0, size.width, size.height);
            }
            const IPoint corners[] = {{b.left, b.top}, {b.right - 1, b.bottom - 1}, {b.left, b.bottom - 1}};
            const IPoint seed = round % 3 == 0 ? IPoint(b.left + int(rng() % unsigned(b.width())),
                                                        b.top + int(rng() % unsigned(b.height())))
                                               : corners[round % 3];
            for (int tol : {0, 2, 3, 60, 254, 255})
                for (bool contiguous : {true, false}) {
                    IRect want;
                    const std::vector<uint8_t> expected = byOpenCv(img, b, seed, tol, contiguous, want);
                    ds::DataChannel mask;
                    IRect bounds = b;
                    const IRect got = ds::magicWandSelectColor(mask, plane, seed, tol, contiguous, false, 0, bounds);
                    EXPECT_EQ(got, want) << size.width << "x" << size.height << " round " << round << " tol " << tol
                                         << " contiguous " << contiguous;
                    ASSERT_EQ(RegionTest::readMask(mask), expected)
                        << size.width << "x" << size.height << " round " << round << " bounds " << b.left << ","
                        << b.top << "," << b.right << "," << b.bottom << " seed " << seed.x << "," << seed.y
                        << " tol " << tol << " contiguous " << contiguous;
                }
        }
    }
}

} // namespace
