/*
 * Runs subject removal with the AI module disabled: an unmarked mask succeeds at once, a marked
 * one is refused without touching the pixels, and ill-matched input is rejected.
 */
#include "nn/InpaintingService.h"

#include "storage/ChannelType.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <gtest/gtest.h>

using namespace Orvex;
using Orvex::DataStorage::DataChannel;
using Orvex::DataStorage::PixelPlane;

namespace {

TEST(Inpainting, ContractWithoutFramework)
{
    // 0x1c has bits 2, 3 and 4 set, so channel 3, used below, is among the plane's channels.
    PixelPlane plane(0x1cu, DataStorage::ChannelU8, ISize(70, 50));
    const uint8_t v = 77;
    plane.channelRW(3)->fillRect(IRect(0, 0, 70, 50), &v);
    DataChannel mask(ISize(70, 50), DataStorage::ChannelU8);
    QString error = QStringLiteral("untouched");

    // Nothing marked: done at once.
    EXPECT_TRUE(NN::NN_RemoveSubject(plane, mask, 25, -1, error, nullptr));
    EXPECT_EQ(error, QStringLiteral("untouched"));

    // Marking a 10 x 10 square takes the call past the early success to the disabled module.
    const uint8_t full = 255;
    mask.fillRect(IRect(10, 10, 20, 20), &full);
    EXPECT_FALSE(NN::NN_RemoveSubject(plane, mask, 25, -1, error, nullptr));
    EXPECT_EQ(error, QStringLiteral("NN_RemoveSubject: AI module disabled"));
    // The editor's question agrees with the run.
    EXPECT_FALSE(NN::inpaintingAvailable());
    uint8_t out = 0;
    EXPECT_TRUE(plane.channel(3)->isUniformAll(&out));
    EXPECT_EQ(out, 77);

    // This mask is unmarked too, yet the call fails, so the size check must precede the shortcut
    // for an empty mask.
    DataChannel wrongSize(ISize(69, 50), DataStorage::ChannelU8);
    EXPECT_FALSE(NN::NN_RemoveSubject(plane, wrongSize, 25, -1, error, nullptr));
    EXPECT_EQ(error, QStringLiteral("Invalid input data"));
    PixelPlane empty;
    DataChannel none;
    EXPECT_FALSE(NN::NN_RemoveSubject(empty, none, 25, -1, error, nullptr));
    EXPECT_EQ(error, QStringLiteral("Invalid input data"));
}

} // namespace
