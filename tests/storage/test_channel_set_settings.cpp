// A channel set written as settings text: the names of its ids, lowest first, joined by "|".

#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"
#include "storage/ChannelSetSettings.h"

#include <gtest/gtest.h>

using namespace Orvex;

// Writes each set through a group into a fresh store and checks the text found under the group's
// path.
TEST(ChannelSetSettings, NamesLowestFirstJoinedByBars)
{
    const struct
    {
        // Bit n selects channel id n: 0x2002 has bits 1 and 13, giving Gray, then Alpha.
        unsigned set;
        const char* text;
    } cases[] = {
        {0u, ""},
        {0x1cu, "Red|Green|Blue"},
        {0x2002u, "Gray|Alpha"},
        {0x1e0u, "Cyan|Magenta|Yellow|Black"},
        {0xe00u, "L|A|B"},
        {1u << 27, "(wrong channel id)"},
    };
    for (const auto& c : cases) {
        SettingsMap store;
        SettingsGroupRW group(&store, "BlendChannels");
        DataStorage::writeChannelSet(c.set, group);
        EXPECT_EQ(store.value("BlendChannels/Set").toString(), QString::fromLatin1(c.text)) << std::hex << c.set;
        // The empty set must still write its key, which comparing empty text may not prove.
        EXPECT_TRUE(store.contains("BlendChannels/Set"));
    }
}
