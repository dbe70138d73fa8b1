/*
 * Checks the views laid over a settings store: groups that put a path before each key, arrays that
 * add an element number, and the text form of colours. Most tests write through a view and look at
 * the full keys in the SettingsMap below it, or fill the map and read through a view. Views can be
 * built on other views, so a child's path is its parent's path plus its own name. Array writers
 * also act in their destructors, which is why those tests open them in inner scopes.
 */
#include "foundation/SettingsArray.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"

#include <gtest/gtest.h>

#include <QColor>

#include <climits>
#include <limits>

using namespace Orvex;

TEST(SettingsGroups, NamesAndPathsLoseExtraSlashes)
{
    SettingsMap map;
    SettingsGroupRW root(&map, QStringLiteral("//Panels/Curves/"));
    EXPECT_EQ(root.name(), QStringLiteral("Panels/Curves"));
    EXPECT_EQ(root.key(QStringLiteral("/Radius/")), QStringLiteral("Panels/Curves/Radius"));
    root.setValue(QStringLiteral("/Radius/"), 3);
    EXPECT_EQ(map.value("Panels/Curves/Radius"), QVariant(3));

    SettingsGroupRO child(root, QStringLiteral("Sub/"));
    EXPECT_EQ(child.key("k"), QStringLiteral("Panels/Curves/Sub/k"));
    EXPECT_FALSE(child.isWritable());
    EXPECT_TRUE(root.isWritable());
}

TEST(SettingsGroups, EmptyRootSeesEverything)
{
    SettingsMap map;
    map.setValue("x", 1);
    map.setValue("G/y", 2);
    SettingsGroupRO root(&map, QString());
    EXPECT_EQ(root.key("x"), QStringLiteral("x"));
    EXPECT_EQ(root.allKeys(), (QStringList{"G/y", "x"}));
    EXPECT_FALSE(root.exists()); // no key begins with "/"
    map.setValue("/odd", 3);
    EXPECT_TRUE(root.exists());
}

TEST(SettingsGroups, ChildKeysAndGroupsIgnoreCaseOfThePrefix)
{
    SettingsMap map;
    for (const char* key : {"A/x", "A/B/y", "A/B/z", "a/q", "A/C/w", "Ab/n"})
        map.setValue(QLatin1String(key), 1);
    SettingsGroupRO group(&map, QStringLiteral("A"));
    // The map's order shows through: "A/..." keys come before "a/q", so "q" is last although "x"
    // would follow it by name. "Ab/n" is left out because no slash follows the prefix.
    EXPECT_EQ(group.allKeys(), (QStringList{"B/y", "B/z", "C/w", "x", "q"}));
    EXPECT_EQ(group.childKeys(), (QStringList{"x", "q"}));
    EXPECT_EQ(group.childGroups(), (QStringList{"B", "C"}));
    EXPECT_TRUE(group.exists());
    EXPECT_TRUE(group.contains("B"));
    EXPECT_FALSE(SettingsGroupRO(&map, QStringLiteral("Z")).exists());
}

// Keys under the prefix in either case interleave one group's keys with another's: each group
// is listed once, where it first comes.
TEST(SettingsGroups, ChildGroupsMetAgainAfterOthersAreListedOnce)
{
    SettingsMap map;
    for (const char* key : {"A/B/y", "A/C/w", "a/B/q", "a/D/r", "a/C/s"})
        map.setValue(QLatin1String(key), 1);
    // The store yields the groups B, C, B, C, D in that order. The repeats are not adjacent, so
    // comparing each group with the one before it would not be enough.
    EXPECT_EQ(SettingsGroupRO(&map, QStringLiteral("A")).childGroups(), (QStringList{"B", "C", "D"}));
}

TEST(SettingsGroups, RemoveTakesTheSubtree)
{
    SettingsMap map;
    for (const char* key : {"P/a", "P/a/b", "P/ab"})
        map.setValue(QLatin1String(key), 1);
    SettingsGroupRW group(&map, QStringLiteral("P"));
    // Both "P/a" and "P/a/b" go; "P/ab" merely shares the first letters and stays.
    group.remove("a");
    EXPECT_EQ(map.allKeys(), QStringList{"P/ab"});
    EXPECT_EQ(group.value("a", "dflt"), QVariant("dflt"));

    // An empty name removes the group itself and all below it, and nothing beside it.
    map.setValue("Q/x", 2);
    group.remove(QString());
    EXPECT_EQ(map.allKeys(), QStringList{"Q/x"});
}

TEST(SettingsArrays, IndexesCountFromOneInKeys)
{
    SettingsMap map;
    SettingsGroupRW root(&map, QString());
    SettingsArrayRO array(root, QStringLiteral("Array"));
    EXPECT_EQ(array.size(), 0);
    array.setIndex(0);
    EXPECT_EQ(array.key("Name"), QStringLiteral("Array/1/Name"));
    // The count is one more than the highest index selected so far: index 4 gives 5, and going
    // back to index 1 does not lower it.
    array.setIndex(4);
    EXPECT_EQ(array.count(), 5);
    array.setIndex(1);
    EXPECT_EQ(array.count(), 5);
    EXPECT_EQ(array.key("Name"), QStringLiteral("Array/2/Name"));

    // a child group inside a selected element carries the element number
    SettingsGroupRO inElement(array, QStringLiteral("Sub"));
    EXPECT_EQ(inElement.key("v"), QStringLiteral("Array/2/Sub/v"));
}

TEST(SettingsArrays, SizeWrittenOnDestructionOnlyWhenOpenedWithoutSize)
{
    SettingsMap map;
    SettingsGroupRW root(&map, QStringLiteral("Brushes"));
    // A stale size from an earlier, longer list, which must not outlive the rewrite.
    map.setValue("Brushes/List/size", 9);
    {
        SettingsArrayRW array(root, QStringLiteral("List"), -1);
        EXPECT_FALSE(map.contains("Brushes/List/size")); // removed at once
        for (int i = 0; i < 3; ++i) {
            array.setIndex(i);
            // The element's own "Size" lands at "Brushes/List/1/Size" and so on, apart from the
            // array's "Brushes/List/size".
            array.setValue("Size", i * 10);
        }
    }
    // The writer's destructor has stored the count by now; inside the scope the key was absent.
    EXPECT_EQ(map.value("Brushes/List/size"), QVariant(3));
    EXPECT_EQ(map.value("Brushes/List/3/Size"), QVariant(20));

    {
        // A size given on opening is stored at once and stands, even though three elements are
        // written below.
        SettingsArrayRW array(root, QStringLiteral("Fixed"), 2);
        EXPECT_EQ(map.value("Brushes/Fixed/size"), QVariant(2));
        for (int i = 0; i < 3; ++i) {
            array.setIndex(i);
            array.setValue("Size", i);
        }
    }
    EXPECT_EQ(map.value("Brushes/Fixed/size"), QVariant(2));

    { SettingsArrayRW none(root, QStringLiteral("None"), -1); }
    // No index was ever selected, yet the destructor still stores a size of 0.
    EXPECT_EQ(map.value("Brushes/None/size"), QVariant(0));

    SettingsArrayRO reader(root, QStringLiteral("List"));
    EXPECT_EQ(reader.size(), 3);
    map.setValue("Brushes/Bad/size", QStringLiteral("many"));
    EXPECT_EQ(SettingsArrayRO(root, QStringLiteral("Bad")).size(), 0);
    // sizes stored as doubles that are no ints: none for the non-finite ones, the int's ends
    const struct
    {
        double stored;
        int size;
    } sizes[] = {{std::numeric_limits<double>::quiet_NaN(), 0}, {std::numeric_limits<double>::infinity(), 0},
                 {-std::numeric_limits<double>::infinity(), 0}, {1e300, INT_MAX}, {-1e300, INT_MIN}, {2.5, 3}};
    for (const auto& c : sizes) {
        map.setValue("Brushes/Bad/size", c.stored);
        EXPECT_EQ(SettingsArrayRO(root, QStringLiteral("Bad")).size(), c.size) << c.stored;
    }
}

TEST(SettingsColors, TextForms)
{
    // Each component is divided by 255 and written with five decimals: 128 / 255 gives 0.50196.
    EXPECT_EQ(colorToSettingsString(QColor(255, 128, 0)), QStringLiteral("RGB(1.00000/0.50196/0.00000)"));
    // Alpha has no place in the text, so 10 and 255 give the same string.
    EXPECT_EQ(colorToSettingsString(QColor(255, 128, 0, 10)), QStringLiteral("RGB(1.00000/0.50196/0.00000)"));

    // Text in neither form, or with too few parts, gives white. Parts beyond 0..1 are held at the
    // ends, so "2/-1/0.5" reads as 1, 0, 0.5. A hex pair that is no number, as in "#zz8000", reads
    // as 0.
    const struct
    {
        const char* text;
        QColor expected;
    } cases[] = {
        {"RGB(1.00000/0.50196/0.00000)", QColor(255, 128, 0)},
        {"rgb(0/0/1)", QColor(0, 0, 255)},
        {"rgb(0.5/0.5)", QColor(Qt::white)},
        {"RGB(2/-1/0.5)", QColor::fromRgbF(1.0, 0.0, 0.5)},
        {"#FF8000", QColor(255, 128, 0, 255)},
        {"#zz8000", QColor(0, 128, 0, 255)},
        {"", QColor(Qt::white)},
        {"green", QColor(Qt::white)},
        {"RGB#FF0000", QColor(Qt::white)},
        // a NaN part reads as 0, infinities are held like other numbers beyond 0..1
        {"RGB(nan/1/0)", QColor(0, 255, 0)},
        {"RGB(inf/-inf/1)", QColor(255, 0, 255)},
        {"rgb(1e300/-1e300/NaN)", QColor(255, 0, 0)},
    };
    for (const auto& c : cases) {
        const QColor got = colorFromSettingsString(QLatin1String(c.text));
        EXPECT_EQ(got.rgba(), c.expected.rgba()) << c.text << " -> " << got.name(QColor::HexArgb).toStdString();
    }
    // round trip through the text keeps 8-bit components
    for (int v : {0, 1, 127, 128, 254, 255}) {
        // Five decimals are enough for 8 bits: 127 is written as 0.49804, and 0.49804 * 255 is
        // 127.0002, which rounds back to 127.
        const QColor c(v, 255 - v, v / 2);
        EXPECT_EQ(colorFromSettingsString(colorToSettingsString(c)).rgb(), c.rgb()) << v;
    }
}
