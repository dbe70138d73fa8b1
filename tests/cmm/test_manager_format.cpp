// Pixel-format codes against the storage's channel layouts.
#include "cmm/engine/ColorFormat.h"
#include "cmm/manager/ColorModels.h"
#include "storage/PixelFormat.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvex::CMM;
using Orvex::DataStorage::PixelFormat;
using Orvex::DataStorage::ChannelF64;
using Orvex::DataStorage::ChannelU16;
using Orvex::DataStorage::ChannelU8;

namespace {

// One expected pair of format code and channel layout. The type is the storage's sample type
// shared by all the channels: in the table, codes whose low three bits are 0, 1 and 2 go with -3,
// -1 and -2.
struct Layout {
    quint32 code;
    std::vector<int> ids; // memory order
    int type;
};

// Written from the bit layout: space, canonical channel ids, extra alpha, memory order.
const Layout kCodes[] = {
    {0x40018, {9, 10, 11}, -3},      {0x40019, {9, 10, 11}, -1},      {0x4001A, {9, 10, 11}, -2},
    {0x40098, {9, 10, 11, 13}, -3},  {0x40099, {9, 10, 11, 13}, -1},  {0x4009A, {9, 10, 11, 13}, -2},
    {0x50008, {1}, -3},              {0x50009, {1}, -1},              {0x5000A, {1}, -2},
    {0x50088, {1, 13}, -3},          {0x50089, {1, 13}, -1},          {0x5008A, {1, 13}, -2},
    {0x60018, {2, 3, 4}, -3},        {0x60019, {2, 3, 4}, -1},        {0x6001A, {2, 3, 4}, -2},
    {0x60098, {2, 3, 4, 13}, -3},    {0x60099, {2, 3, 4, 13}, -1},    {0x6009A, {2, 3, 4, 13}, -2},
    {0x60419, {4, 3, 2}, -1},        {0x60C99, {4, 3, 2, 13}, -1},    {0x80020, {5, 6, 7, 8}, -3},
    {0x80021, {5, 6, 7, 8}, -1},     {0x80022, {5, 6, 7, 8}, -2},     {0x800A0, {5, 6, 7, 8, 13}, -3},
    {0x800A1, {5, 6, 7, 8, 13}, -1}, {0x800A2, {5, 6, 7, 8, 13}, -2},
};

// Builds the expected format channel by channel, without cColorFormat, so the code under test
// isn't compared with itself. The order of the ids is the order in memory.
PixelFormat layoutOf(const std::vector<int> &ids, int type)
{
    PixelFormat f;
    for (int id : ids)
        f.add(id, type);
    return f;
}

// Reads the ids back in memory order, so that a failed comparison prints the whole channel order.
std::vector<int> idsOf(const PixelFormat &f)
{
    std::vector<int> ids;
    for (int i = 0; i < f.count(); ++i)
        ids.push_back(f.id(i));
    return ids;
}

} // namespace

TEST(ManagerFormat, EveryCodeOfTheSystemMatchesItsLayoutBothWays)
{
    // Fixes the size of the table, so that a row lost in an edit is noticed.
    ASSERT_EQ(std::size(kCodes), 26u);
    for (const Layout &c : kCodes) {
        const PixelFormat f = cColorFormat::toChannelFormat(c.code);
        EXPECT_EQ(idsOf(f), c.ids) << std::hex << c.code;
        for (int i = 0; i < f.count(); ++i)
            EXPECT_EQ(f.type(i), c.type) << std::hex << c.code;
        EXPECT_EQ(f, layoutOf(c.ids, c.type)) << std::hex << c.code;
        // The way back works only for codes that lose nothing in the layout. Codes with ignored
        // bits, such as 0x60119, are kept out of the table and tested separately.
        EXPECT_EQ(cColorFormat::fromChannelFormat(layoutOf(c.ids, c.type)), c.code) << std::hex << c.code;
    }
}

TEST(ManagerFormat, OrderBitsRotateAndReverse)
{
    // Starting from 2, 3, 4, 13, bit 0x800 moves the last channel to the front and gives 13, 2, 3,
    // 4, while bit 0x400 reverses the order and gives 13, 4, 3, 2. With both set, as in 0x60C99,
    // the result is 4, 3, 2, 13.
    EXPECT_EQ(idsOf(cColorFormat::toChannelFormat(0x60899)), (std::vector<int>{13, 2, 3, 4}));
    EXPECT_EQ(idsOf(cColorFormat::toChannelFormat(0x60499)), (std::vector<int>{13, 4, 3, 2}));
    EXPECT_EQ(cColorFormat::fromChannelFormat(layoutOf({13, 2, 3, 4}, ChannelU8)), 0x60899u);
    EXPECT_EQ(cColorFormat::fromChannelFormat(layoutOf({13, 4, 3, 2}, ChannelU8)), 0x60499u);
    // grey with an extra channel before it; a lone grey channel is never rotated
    EXPECT_EQ(idsOf(cColorFormat::toChannelFormat(0x50889)), (std::vector<int>{13, 1}));
    EXPECT_EQ(cColorFormat::fromChannelFormat(layoutOf({13, 1}, ChannelU8)), 0x50889u);
    EXPECT_EQ(idsOf(cColorFormat::toChannelFormat(0x50809)), (std::vector<int>{1}));
    // two extra channels lay out none
    EXPECT_EQ(idsOf(cColorFormat::toChannelFormat(0x60119)), (std::vector<int>{2, 3, 4}));
    // The layout no longer knows of the extra channels, so the way back gives the plain code
    // 0x60019 and not the one it started from.
    EXPECT_EQ(cColorFormat::fromChannelFormat(cColorFormat::toChannelFormat(0x60119)), 0x60019u);
    // the colour-count field is not consulted
    EXPECT_EQ(idsOf(cColorFormat::toChannelFormat(0x60009)), (std::vector<int>{2, 3, 4}));
}

TEST(ManagerFormat, RefusedCodesAndLayouts)
{
    // A refused code gives a format with no channels, and a refused layout gives code 0. This is
    // 0x60019 with bit 0x2000 added.
    EXPECT_EQ(cColorFormat::toChannelFormat(0x62019).count(), 0); // flavour bit
    EXPECT_EQ(cColorFormat::toChannelFormat(0x6001B).count(), 0); // sample type 3
    EXPECT_EQ(cColorFormat::toChannelFormat(0x70019).count(), 0); // unknown space

    // Only the forward and the fully reversed colour order have a code; 2, 4, 3 is neither.
    EXPECT_EQ(cColorFormat::fromChannelFormat(layoutOf({2, 4, 3}, ChannelU8)), 0u);
    EXPECT_EQ(cColorFormat::fromChannelFormat(layoutOf({13, 2, 4, 3}, ChannelU8)), 0u);
    EXPECT_EQ(cColorFormat::fromChannelFormat(layoutOf({2, 13, 3, 4}, ChannelU8)), 0u); // extra in the middle
    EXPECT_EQ(cColorFormat::fromChannelFormat(layoutOf({2, 3}, ChannelU8)), 0u);        // partial RGB
    EXPECT_EQ(cColorFormat::fromChannelFormat(layoutOf({1, 2, 3, 4}, ChannelU8)), 0u);  // mixed models
    EXPECT_EQ(cColorFormat::fromChannelFormat(layoutOf({14}, ChannelU8)), 0u);
    // Channel 12 is the single channel of colour model 5 (mask 0x1000 below), but no format code
    // describes it.
    EXPECT_EQ(cColorFormat::fromChannelFormat(layoutOf({12}, ChannelU8)), 0u);
    EXPECT_EQ(cColorFormat::fromChannelFormat(layoutOf({2, 3, 4}, ChannelF64)), 0u); // double samples
    // The ids alone would be a valid RGB layout with an extra channel. It is refused because a
    // code has a single sample type for all its channels.
    PixelFormat mixed;
    mixed.add(2, ChannelU16);
    mixed.add(3, ChannelU16);
    mixed.add(4, ChannelU16);
    mixed.add(13, ChannelU8);
    EXPECT_EQ(cColorFormat::fromChannelFormat(mixed), 0u);
}

TEST(ManagerFormat, ColorModels)
{
    EXPECT_EQ(ColorModelFromSignature(0x47524159u), 1);
    EXPECT_EQ(ColorModelFromSignature(0x52474220u), 2);
    EXPECT_EQ(ColorModelFromSignature(0x434D594Bu), 3);
    EXPECT_EQ(ColorModelFromSignature(0x4C616220u), 4);
    EXPECT_EQ(ColorModelFromSignature(0x58595A20u), 0); // 'XYZ '
    EXPECT_EQ(ColorModelFromSignature(0), 0);
    // Bit n of a mask stands for channel id n: RGB has ids 2, 3 and 4, so 4 + 8 + 16 = 0x1C. The
    // alpha variant adds bit 13 (0x2000), except for models 0 and 5, which stay as they are.
    const quint32 plain[] = {0, 0x2, 0x1C, 0x1E0, 0xE00, 0x1000};
    const quint32 alpha[] = {0, 0x2002, 0x201C, 0x21E0, 0x2E00, 0x1000};
    for (int m = 0; m < 6; ++m) {
        EXPECT_EQ(colorModelMask(m, false), plain[m]);
        EXPECT_EQ(colorModelMask(m, true), alpha[m]);
        if (m) {
            // Neither the alpha bit nor the additional bit 0x4000 may disturb the lookup: for
            // model 2, 0x201C | 0x4000 = 0x601C still gives 2.
            EXPECT_EQ(colorModelOfMask(alpha[m] | 0x4000), m);
        }
    }
    // A model number past the last one gives an empty mask, even when alpha is asked for.
    EXPECT_EQ(colorModelMask(6, true), 0u);
}
