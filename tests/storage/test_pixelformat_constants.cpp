/*
 * Checks that the two constant float formats hold their ids in the listed order, as 32-bit floats
 * without gaps.
 */
#include "storage/PixelFormatConstants.h"

#include <gtest/gtest.h>

using namespace Orvex::DataStorage;

namespace {

struct Expected
{
    // Points at the object the accessor returns a reference to, so that object must outlive the
    // loop over the cases.
    const PixelFormat* format;
    std::vector<int> ids;
};

} // namespace

TEST(PixelFormatConstants, FloatFormatsHoldTheirIdsInOrderAsPackedFloats)
{
    const Expected cases[] = {
        {&nnBgrFloatFormat(), {4, 3, 2}},
        {&rgbaFloatFormat(), {2, 3, 4, 13}},
    };
    for (const auto& c : cases) {
        const PixelFormat& f = *c.format;
        ASSERT_EQ(f.count(), int(c.ids.size()));
        EXPECT_EQ(f.commonType(), ChannelF32);
        EXPECT_EQ(f.pixelSize(), int(4 * c.ids.size()));
        for (size_t i = 0; i < c.ids.size(); ++i) {
            EXPECT_EQ(f.entry(int(i)).id, c.ids[i]) << "entry " << i;
            EXPECT_EQ(f.entry(int(i)).type, ChannelF32);
            EXPECT_EQ(f.offset(int(i)), int(4 * i)) << "entry " << i;
        }
    }
}
