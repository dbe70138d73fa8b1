/*
 * Checks that writing a text tag replaces the earlier one and refreshes the cached media white,
 * and that profile lists are sorted by colour class and then by name.
 */
#include "storage/ProfileText.h"

#include "cmm/engine/Profile.h"
#include "cmm/engine/Signatures.h"

#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::DataStorage;
using CMM::sig;

TEST(ProfileTextTest, TextTagsReplaceAndRefreshMediaPoints)
{
    CMM::cProfile p;
    setTextTag(p, sig("desc"), QStringLiteral("first"));
    setTextTag(p, sig("desc"), QStringLiteral("second"));
    EXPECT_EQ(p.tags().count(sig("desc")), 1u);
    ASSERT_NE(p.findText(sig("desc")), nullptr);
    EXPECT_EQ(*p.findText(sig("desc")), QStringLiteral("second"));
    // A different signature adds a second tag, while the repeated one above still counts once.
    setTextTag(p, sig("dmdd"), QStringLiteral("model"));
    EXPECT_EQ(p.tags().size(), 2u);

    // A white point tag moves the cached media white; a text under 'wtpt' refreshes it back to D50.
    p.setXYZ(sig("wtpt"), CMM::sXYZ{0.5, 0.6, 0.7});
    // Confirms that the cached white has left D50 first; otherwise the values after the text is
    // set would prove nothing.
    ASSERT_NEAR(p.mediaWhite().Y, 0.6, 1e-6);
    setTextTag(p, sig("wtpt"), QStringLiteral("not a point"));
    EXPECT_NEAR(p.mediaWhite().X, 0.9642, 1e-4);
    EXPECT_NEAR(p.mediaWhite().Y, 1.0, 1e-6);
    EXPECT_NEAR(p.mediaWhite().Z, 0.8249, 1e-4);
}

TEST(ProfileTextTest, ListOrderByClassThenName)
{
    std::vector<ProfileListEntry> list = {{QStringLiteral("B"), profileClassKey(sig("CMYK"))},
                                          {QStringLiteral("Z"), profileClassKey(sig("RGB "))},
                                          {QStringLiteral("A"), profileClassKey(sig("RGB "))},
                                          {QStringLiteral("K"), profileClassKey(sig("Lab "))},
                                          {QStringLiteral("a"), profileClassKey(sig("RGB "))},
                                          {QStringLiteral("G"), profileClassKey(sig("GRAY"))},
                                          {QStringLiteral("X"), profileClassKey(sig("XYZ "))}};
    // The class goes before the name: "K" leads as the Lab entry, the three RGB entries follow,
    // then CMYK, gray and XYZ.
    sortProfileList(list);
    QStringList names;
    for (const ProfileListEntry& e : list)
        names << e.name;
    // Names compare by UTF-16 code units, case-sensitively: "Z" comes before "a".
    EXPECT_EQ(names, (QStringList{"K", "A", "Z", "a", "B", "G", "X"}));
    // A sort comparator must be irreflexive: an entry never comes before itself.
    EXPECT_FALSE(profileListLess(list[1], list[1]));
}
