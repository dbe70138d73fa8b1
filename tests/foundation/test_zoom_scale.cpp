/*
 * Checks the zoom steps and the map between zoom and slider position. The expected positions come
 * from a second, table-driven form of the map kept here, so an error in the tested functions is
 * not repeated in the oracle. Fixed cases cover the ends and clamping; sweeps then cover the
 * steps, the values between them, the round trip and the order.
 */
#include "foundation/ZoomScale.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Orvex;

namespace {

// The slider map written out from its definition: ten points over [0, 0.5], fifteen over [0.5, 1].
double referencePosition(double z)
{
    const double lower[] = {0.01, 0.05, 0.1, 0.15, 0.2, 0.25, 0.33, 0.5, 0.66, 1.0};
    const double upper[] = {1.0, 1.25, 1.5, 1.75, 2.0, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0, 12.0, 16.0, 32.0, 64.0};
    if (z <= 0.01)
        return 0;
    if (z >= 64)
        return 1;
    if (z <= 1.0) {
        // Nine intervals share the lower half, 1/18 each. Zoom 0.5 ends interval 6, so its
        // position is (6 + 1) / 18, about 0.389.
        for (int j = 0; j < 9; ++j)
            if (z <= lower[j + 1])
                return (j + (z - lower[j]) / (lower[j + 1] - lower[j])) / 18.0;
    }
    // Fourteen intervals of 1/28 each: 2.5 is halfway through interval 4, giving 0.5 + 4.5 / 28,
    // about 0.661.
    for (int i = 0; i < 14; ++i)
        if (z <= upper[i + 1])
            return 0.5 + (i + (z - upper[i]) / (upper[i + 1] - upper[i])) / 28.0;
    return 1;
}

} // namespace

TEST(ZoomScale, Steps)
{
    // Ten lower and fifteen upper points share 1.0, hence 24.
    EXPECT_EQ(zoomSteps.size(), 24u);
    EXPECT_EQ(MinImageZoom, zoomSteps.front());
    EXPECT_EQ(MaxImageZoom, zoomSteps.back());
    const struct
    {
        // Zooms within 0.0005 of 1.0 count as being on that step: 0.9995 goes on to 1.25, not to
        // 1.0. Past the ends both directions return the nearest end.
        double zoom, next, previous;
    } cases[] = {
        {1.0, 1.25, 0.66},   {0.9995, 1.25, 0.66}, {1.0005, 1.25, 0.66}, {0.01, 0.05, 0.01},
        {0.001, 0.01, 0.01}, {64.0, 64.0, 32.0},   {100.0, 64.0, 64.0},  {0.7, 1.0, 0.66},
        {2.5, 3.0, 2.0},     {32.0, 64.0, 16.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nextZoomStep(c.zoom), c.next) << c.zoom;
        EXPECT_EQ(previousZoomStep(c.zoom), c.previous) << c.zoom;
    }
}

TEST(ZoomScale, SliderPositions)
{
    EXPECT_DOUBLE_EQ(zoomToSliderPosition(1.0), 0.5);
    EXPECT_DOUBLE_EQ(zoomToSliderPosition(0.5), 0.5 * 7 / 9);
    EXPECT_DOUBLE_EQ(zoomToSliderPosition(2.0), 0.5 + 0.5 * 4 / 14);
    EXPECT_EQ(zoomToSliderPosition(0.005), 0.0);
    EXPECT_EQ(zoomToSliderPosition(80.0), 1.0);
    EXPECT_EQ(sliderPositionToZoom(-0.1), 0.01);
    EXPECT_EQ(sliderPositionToZoom(0.5), 1.0);
    EXPECT_EQ(sliderPositionToZoom(1.5), 64.0);
    // every step maps to its point and back
    for (double step : zoomSteps) {
        const double position = zoomToSliderPosition(step);
        EXPECT_NEAR(position, referencePosition(step), 1e-12) << step;
        EXPECT_NEAR(sliderPositionToZoom(position), step, 1e-9 * step) << step;
    }
    // between the steps the map is linear and the two directions agree
    for (double z = 0.011; z < 64; z *= 1.07) {
        // A constant ratio samples small zooms as densely as large ones, and the tolerance scales
        // with z for the same reason.
        EXPECT_NEAR(zoomToSliderPosition(z), referencePosition(z), 1e-12) << z;
        EXPECT_NEAR(sliderPositionToZoom(zoomToSliderPosition(z)), z, 1e-9 * z) << z;
    }
    double last = -1;
    // 1/512 is exact in binary, so the loop reaches p = 1.0 itself.
    for (double p = 0; p <= 1.0; p += 1.0 / 512) {
        const double z = sliderPositionToZoom(p);
        EXPECT_GT(z, last) << p;
        last = z;
    }
}
