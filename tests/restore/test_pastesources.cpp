#include "restore/engines/core/detail/PasteSources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

constexpr int kW = 12, kH = 6;

// A field whose every pixel has a colour of its own, so a copy tells where it came from.
struct Field
{
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(kW * kH * 3);
    std::vector<std::uint8_t> labels = std::vector<std::uint8_t>(kW * kH, 2);

    Field()
    {
        for (int i = 0; i < kW * kH; ++i) {
            image[i * 3] = std::uint8_t(i * 3);
            image[i * 3 + 1] = std::uint8_t(255 - i);
            image[i * 3 + 2] = 7;
        }
    }

    // Pastes the square of radius 1 around (sx, sy) onto the one around (tx, ty), as a whole,
    // read before any of it is written (the squares may overlap).
    void paste(PasteSources& sources, int tx, int ty, int sx, int sy)
    {
        sources.before(image.data(), labels.data(), tx, ty, 1);
        const std::vector<std::uint8_t> was = image;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int t = (ty + dy) * kW + tx + dx, s = (sy + dy) * kW + sx + dx;
                for (int c = 0; c < 3; ++c)
                    image[t * 3 + c] = was[s * 3 + c];
                if (labels[t] == 0)
                    labels[t] = 1;
            }
        sources.after(image.data(), labels.data(), sx, sy);
    }
};

int at(int x, int y) { return y * kW + x; }

// A square copied from pixels an earlier paste made records where those came from, read as they
// were before this paste, though the two squares overlap.
TEST(PasteSources, CopiesOfRebuiltPixelsGoBackToThePhoto)
{
    Field f;
    for (int y = 1; y <= 3; ++y)
        for (int x = 6; x <= 8; ++x)
            f.labels[at(x, y)] = 0;
    PasteSources sources;
    sources.reset(kW, kH);

    f.paste(sources, 7, 2, 2, 2);
    for (int y = 1; y <= 3; ++y)
        for (int x = 6; x <= 8; ++x)
            EXPECT_EQ(sources.data()[at(x, y)], at(x - 5, y)) << x << "," << y;
    EXPECT_EQ(sources.data()[at(9, 2)], -1);

    // One pixel to the right, from the first paste's own square.
    f.paste(sources, 8, 2, 7, 2);
    for (int y = 1; y <= 3; ++y) {
        EXPECT_EQ(sources.data()[at(6, y)], at(1, y)) << "untouched, y " << y;
        EXPECT_EQ(sources.data()[at(7, y)], at(1, y)) << "from (6, y), itself from (1, y); y " << y;
        EXPECT_EQ(sources.data()[at(8, y)], at(2, y)) << y;
        EXPECT_EQ(sources.data()[at(9, y)], at(3, y)) << "a photo pixel pasted over; y " << y;
    }
}

// Pixels the patch covers with the colour they already have keep their source.
TEST(PasteSources, PixelsCoveredWithTheirOwnColourKeepTheirSource)
{
    Field f;
    PasteSources sources;
    sources.reset(kW, kH);
    f.paste(sources, 4, 2, 4, 2);
    for (int i = 0; i < kW * kH; ++i)
        EXPECT_EQ(sources.data()[i], -1) << i;
}

// A hole of columns 4-10, rows 1-3, with columns 4-6 copied from 0-2 and then 7-9 from 4-6.
struct CopiedTwice : Field
{
    PasteSources sources;

    CopiedTwice()
    {
        for (int y = 1; y <= 3; ++y)
            for (int x = 4; x <= 10; ++x)
                labels[at(x, y)] = 0;
        sources.reset(kW, kH);
        paste(sources, 5, 2, 1, 2);
        paste(sources, 8, 2, 5, 2);
    }
};

// Each paste of a copy adds one copy to the chain: the photo's own pixels are 0 deep, a copy of
// them 1, a copy of that copy 2; a photo pixel pasted over is a copy like any other.
TEST(PasteSources, DepthCountsTheCopiesBackToThePhoto)
{
    CopiedTwice f;
    f.paste(f.sources, 10, 2, 8, 2); // columns 9-11 from 7-9 as they were; 11 is the photo's own
    const int expected[kW] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 3, 3, 3};
    for (int y = 1; y <= 3; ++y)
        for (int x = 0; x < kW; ++x)
            EXPECT_EQ(int(f.sources.depths()[at(x, y)]), expected[x]) << x << "," << y;
    EXPECT_EQ(int(f.sources.depths()[at(5, 0)]), 0);
}

// Each photo pixel counts the rebuilt pixels that show it, through copies of copies; a pixel
// pasted over shows its former source no more.
TEST(PasteSources, ShownCountsTheRebuiltPixelsOfEachPhotoPixel)
{
    CopiedTwice f;
    f.paste(f.sources, 9, 2, 1, 2); // columns 8-10 show 0-2 straight: 7 still shows 0, 8-9 move on
    // Columns 0-2 are shown by 4-6, 7 (column 0 only) and 8-10; nothing else is.
    const int expected[kW] = {3, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            EXPECT_EQ(int(f.sources.shown()[at(x, y)]), y >= 1 && y <= 3 ? expected[x] : 0) << x << "," << y;
}

} // namespace
