// The levels measured on the sensor samples, on mosaics made here: the histograms count each
// colour of the visible area only, and the measured neutral of a white lit by illuminant A gives
// that illuminant's published temperature (2856 K, tint 0) as the automatic one, beside the
// as-shot white the file gives.
#include "formats/raw/detail/RawCalibration.h"
#include "formats/raw/detail/RawColorMath.h"
#include "formats/raw/detail/SensorLevels.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Orvex::Document::FileFormat::Raw;
using namespace Orvex::DataStorage;

namespace {

// An RGGB sensor of w x h visible sites inside margins of 1 row above and 3 columns left (and 2
// more of each beyond), its samples all `margin` until set.
struct Mosaic
{
    CameraSensor sensor;
    std::vector<uint16_t> raw;

    Mosaic(int w, int h, uint16_t margin)
    {
        CameraSensor& s = sensor;
        s.width = w, s.height = h, s.topMargin = 1, s.leftMargin = 3;
        s.rawWidth = w + 5, s.rawHeight = h + 3;
        s.rgbg = true;
        s.colors = 3;
        for (size_t y = 0; y < 8; ++y)
            for (size_t x = 0; x < 2; ++x)
                s.cfa[y * 2 + x] = uint8_t(y % 2 + x);  // R G / G B
        s.black = {64, 64, 64, 64};
        s.whiteLevel = 4095;
        s.colorMatrix1 = s.colorMatrix2 = Mat3::Identity();
        raw.assign(size_t(s.rawWidth) * size_t(s.rawHeight), margin);
    }
    uint16_t& at(int x, int y)
    {
        return raw[size_t(y + sensor.topMargin) * size_t(sensor.rawWidth) + size_t(x + sensor.leftMargin)];
    }
    SensorSamples samples() const { return {raw.data(), 1, sensor.rawWidth}; }
};

TEST(RawLevels, HistogramsCountEachColourOfTheVisibleAreaOnly)
{
    Mosaic m(10, 6, 4095);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            m.at(x, y) = uint16_t(100 * (1 + m.sensor.ColorAt(x, y)) + (x + y) % 2);
    const auto h = SensorHistograms(m.sensor, m.samples());
    ASSERT_EQ(h.size(), 3u);
    // red at even rows and columns (15 sites), blue at odd ones (15), green between (30)
    EXPECT_EQ(h[0][100], 15);
    EXPECT_EQ(h[1][201], 30);
    EXPECT_EQ(h[2][300], 15);
    for (const auto& colour : h)
        EXPECT_EQ(colour[4095], 0) << "the margins are not counted";
}

// Camera = XYZ (identity matrices): a white under illuminant A over a third of the frame, darker
// greys elsewhere. The measured neutral is A's XYZ, its temperature and tint A's.
TEST(RawLevels, TheMeasuredNeutralOfAWhiteUnderIlluminantAGivesItsTemperature)
{
    const double a[3] = {1.09850, 1.0, 0.35585};
    Mosaic m(96, 64, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            const int c = m.sensor.ColorAt(x, y);
            const double reflectance = x < 32 ? 0.9 : 0.1 + 0.5 * y / 64;
            m.at(x, y) = uint16_t(std::lround(64 + reflectance * a[c] / a[0] * (4095 - 64)));
        }
    const Vec3 d65 = ChromaticityToXYZ({0.3127, 0.3290});
    m.sensor.asShotNeutral = {d65[0], d65[1], d65[2]};
    MeasureLevelRatios(m.sensor, m.samples());
    ASSERT_EQ(m.sensor.levelRatios.size(), 3u);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(m.sensor.levelRatios[size_t(c)], a[c] / a[0], 1e-3);
    SetupWhiteBalance(m.sensor);
    EXPECT_NEAR(m.sensor.autoTemperature, 2856, 5);
    EXPECT_NEAR(m.sensor.autoTint, 0, 2);
    EXPECT_NEAR(m.sensor.asShotTemperature, 6504, 2);

    // A colour with nothing above its black level makes no neutral: no automatic temperature.
    for (int y = 0; y < 64; y += 2)
        for (int x = 0; x < 96; x += 2)
            m.at(x, y) = 64;
    CameraSensor& s = m.sensor;
    s.autoTemperature = s.autoTint = 0;
    MeasureLevelRatios(s, m.samples());
    EXPECT_EQ(s.levelRatios[0], 0.0);
    EXPECT_FALSE(IsUsableNeutral(s, s.levelRatios));
    SetupWhiteBalance(s);
    EXPECT_EQ(s.autoTemperature, 0);
    EXPECT_NEAR(s.asShotTemperature, 6504, 2);
}

}  // namespace
