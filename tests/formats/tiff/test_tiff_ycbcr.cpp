// YCbCr to RGB tables of the TIFF reader: reference black and white values far outside int's range
// (a damaged ReferenceBlackWhite) saturate the way the scaling formula does, without an integer cast
// out of range.
#include "formats/tiff/detail/TiffYCbCr.h"

#include <gtest/gtest.h>

#include <array>

using namespace Orvex::Document::FileFormat;

namespace {

std::array<quint8, 3> convertOne(const float rbw[6], quint8 y, quint8 cb, quint8 cr)
{
    const float luma[3] = {0.299f, 0.587f, 0.114f};
    const TiffYCbCr table(luma, rbw, 1, 1);
    const quint8 stored[3] = {y, cb, cr};
    std::array<quint8, 3> rgb{};
    table.ToRgb(stored, 1, 1, rgb.data(), 3);
    return rgb;
}

}  // namespace

TEST(TiffYCbCr, ReferenceBlackWhiteScalesOrSaturatesLuma)
{
    struct Case {
        float rbw[6];
        quint8 y;
        std::array<quint8, 3> expected;
    };
    const Case cases[] = {
        {{0, 255, 128, 255, 128, 255}, 200, {200, 200, 200}},
        // (y - black) * 255 / (white - black) is far above white: saturates to white
        {{-3.5e9f, -3.4e9f, 128, 255, 128, 255}, 0, {255, 255, 255}},
        // far below black: saturates to black
        {{3.5e9f, 3.6e9f, 128, 255, 128, 255}, 255, {0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(convertOne(c.rbw, c.y, 128, 128), c.expected) << c.rbw[0];
}
