#include "algorithms/resampling/QtImageFit.h"

#include "storage/PixelPlane.h"

#include "../storage/test_plane_pattern.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace PlanePattern;

TEST(QtImageFit, PlaneThumbnailSizes)
{
    PixelPlane plane(0x1cu, ChannelU8, ISize(1000, 500));
    const uint8_t px[3] = {200, 30, 90};
    plane.fillRect(plane.rect(), px, PixelFormat(0x1cu, ChannelU8));
    QImage img;
    ASSERT_TRUE(toQImage(img, plane, 100));
    EXPECT_EQ(img.size(), QSize(100, 50));
    EXPECT_EQ(img.pixel(99, 49), qRgb(200, 30, 90));
    ASSERT_TRUE(toQImage(img, plane, 600));
    EXPECT_EQ(img.size(), QSize(600, 300));
    EXPECT_EQ(img.pixel(0, 0), qRgb(200, 30, 90));
    ASSERT_TRUE(toQImage(img, plane, 1000));
    EXPECT_EQ(img.size(), QSize(1000, 500));

    // A plane of one channel is shown as a grey ramp image.
    PixelPlane single(0x4000u, ChannelU8, ISize(60, 30));
    paint(*single.channelRW(14), 14);
    ASSERT_TRUE(toQImage(img, single, 100));
    EXPECT_EQ(img.format(), QImage::Format_RGB32);
    EXPECT_EQ(img.pixel(7, 8), qRgb(pattern(14, 7, 8), pattern(14, 7, 8), pattern(14, 7, 8)));

    // Mixed channel types larger than twice the side fail in the reduced plane's constructor.
    PixelPlane mixed(0x1cu, ChannelU8, ISize(300, 300));
    mixed.addChannel(13, ChannelF32);
    EXPECT_THROW(toQImage(img, mixed, 100), std::runtime_error);
}

TEST(QtImageFit, ChannelRamps)
{
    // Fits already: the ramp from black to the colour at full size.
    DataChannel c(ISize(3, 1), ChannelU8);
    const uint8_t samples[3] = {0, 255, 128};
    for (int x = 0; x < 3; ++x)
        c.fillRect(IRect(x, 0, x + 1, 1), &samples[x]);
    QImage img;
    ASSERT_TRUE(toQImage(img, c, Qt::red, 10));
    ASSERT_EQ(img.format(), QImage::Format_RGB32);
    EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(1, 0), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(2, 0), qRgba(128, 0, 0, 255));

    // More than twice the side: reduced, then scaled to 50 x round(50 / 3).
    DataChannel wide(ISize(300, 100), ChannelU8);
    const uint8_t grey = 77;
    wide.fillRect(wide.rect(), &grey);
    ASSERT_TRUE(toQImage(img, wide, Qt::white, 50));
    EXPECT_EQ(img.size(), QSize(50, 17));
    EXPECT_EQ(img.pixel(49, 16), qRgb(77, 77, 77));

    ASSERT_TRUE(toQImage(img, wide, Qt::white, 0));
    EXPECT_TRUE(img.isNull());
}
