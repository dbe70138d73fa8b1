// Channel names as stored in settings: every name maps back to its id, and the reverse lookup
// decides by the leading characters exactly as stored files have always been read.

#include "storage/ChannelTypeName.h"

#include <gtest/gtest.h>

#include <string>

using namespace Orvex::DataStorage;

TEST(ChannelTypeName, TableOfIds)
{
    const char* expected[] = {"(None)", "Gray", "Red", "Green", "Blue", "Cyan", "Magenta", "Yellow", "Black",
                              "L", "A", "B", "Indexed", "Alpha", "Mask", "Selection", "Extra", "VMask",
                              "(UserType0)", "(UserType1)", "(UserType2)", "(UserType3)", "(UserType4)",
                              "(UserType5)", "(UserType6)", "(UserType7)"};
    for (unsigned id = 0; id < 26; ++id)
        EXPECT_STREQ(channelTypeName(id), expected[id]) << id;
    for (unsigned id : {26u, 31u, 32u, 1000u, ~0u})
        EXPECT_STREQ(channelTypeName(id), "(wrong channel id)") << id;
}

TEST(ChannelTypeName, EveryNameReadsBackAsItsId)
{
    for (unsigned id = 0; id < 26; ++id)
        EXPECT_EQ(channelTypeFromName(channelTypeName(id)), int(id)) << channelTypeName(id);
    EXPECT_EQ(channelTypeFromName(channelTypeName(26)), 0);
}

TEST(ChannelTypeName, ReverseLookupByLeadingCharacters)
{
    const struct
    {
        const char* name;
        int id;
    } cases[] = {
        {"Black", 8}, {"Blue", 4}, {"B", 11}, {"Alpha", 13}, {"A", 10}, {"Ax", 13},
        {"(UserType8)", 0}, {"(UserType", 0}, {"(UserTyp3", 0}, {"(UserType3", 21}, {"(None)", 0},
        {"red", 0}, {"gray", 0}, {"", 0}, {"X", 0}, {"Zero", 0},
        // Only the first characters decide: these are not names, yet they read as the system reads them.
        {"Rouge", 2}, {"Grau", 1}, {"Grey", 3}, {"Mauve", 14}, {"Maggot", 6}, {"Blanc", 8}, {"Bleu", 4},
        {"Lightness", 9}, {"Vector", 17}, {"Yes", 7}, {"Ivory", 12}, {"Edge", 16}, {"Spot", 15}, {"Cobalt", 5},
        // One-letter names that no table entry produces end before the deciding character.
        {"G", 3}, {"M", 14}, {"Gr", 3}, {"Ma", 14},
    };
    for (const auto& c : cases)
        EXPECT_EQ(channelTypeFromName(c.name), c.id) << c.name;
    EXPECT_EQ(channelTypeFromName(nullptr), 0);
}
