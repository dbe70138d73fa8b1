/*
 * Checks the in-memory settings map and the adapter that puts a QSettings behind the same
 * ISettings interface. The map tests build small key sets whose neighbours in sort order, such as
 * "A-", "A/x" and "AB", show where a group begins and ends. The last test calls the adapter
 * through the interface but reads the changed flag from the adapter object itself, with an INI
 * file in a temporary folder behind it.
 */
#include "foundation/SettingsMap.h"
#include "foundation/TSettings.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

using namespace Orvex;


// A key counts when it is stored itself or names a group. With "A-1" and "A/b" stored, "A-1" sorts
// between "A" and "A/b" because "-" is 0x2D and "/" is 0x2F, so looking at just the next key after
// "A" would miss the group.
TEST(SettingsMap, ContainsKeysAndGroupsButNotSharedText)
{
    struct Case
    {
        std::initializer_list<const char*> entries;
        const char* key;
        bool expected;
    };
    const Case cases[] = {
        {{"A/B"}, "A", true},           {{"A/B"}, "A/", true},       {{"A/B"}, "A/B", true},
        {{"A/b", "Abc"}, "Ab", false},  {{"A-1", "A/b"}, "A", true}, {{"A-1", "AB"}, "A", false},
        {{"A"}, "A", true},             {{"A"}, "a", false},         {{"x"}, "", false},
        {{"/x"}, "", true},             {{"A/B/C"}, "A/B", true},    {{"A/B/C"}, "A/C", false},
    };
    for (const Case& c : cases) {
        SettingsMap map;
        for (const char* key : c.entries)
            map.setValue(QLatin1String(key), 1);
        EXPECT_EQ(map.contains(QLatin1String(c.key)), c.expected) << "key " << c.key;
    }
}

TEST(SettingsMap, RemoveTakesTheKeyAndItsGroupOnly)
{
    SettingsMap map;
    for (const char* key : {"A", "A/x", "A/y/z", "AB", "A-", "B"})
        map.setValue(QLatin1String(key), 1);
    map.remove(QStringLiteral("A"));
    EXPECT_EQ(map.allKeys(), (QStringList{"A-", "AB", "B"}));
    // The null name stands for the root, so everything left goes.
    map.remove(QString());
    EXPECT_FALSE(map.hasKeys());
}

TEST(SettingsMap, ValuesDefaultsAndOrder)
{
    SettingsMap map;
    EXPECT_FALSE(map.isChanged());
    EXPECT_EQ(map.value("missing", 5), QVariant(5));
    EXPECT_FALSE(map.hasKeys()); // reading adds nothing
    EXPECT_FALSE(map.isChanged());

    map.setValue("k", 1);
    map.setValue("k", QStringLiteral("two"));
    EXPECT_EQ(map.value("k"), QVariant(QStringLiteral("two")));
    for (const char* key : {"a", "A", "A0", "A/x", "B"})
        map.setValue(QLatin1String(key), 0);
    // UTF-16 order: "/" (0x2F) before digits, upper case before lower case
    EXPECT_EQ(map.allKeys(), (QStringList{"A", "A/x", "A0", "B", "a", "k"}));
    EXPECT_EQ(map.status(), 0);
    EXPECT_TRUE(map.isWritable());
    EXPECT_TRUE(map.fileName().isNull());
}

TEST(SettingsMap, ChangedFlag)
{
    SettingsMap empty;
    empty.clear();
    EXPECT_TRUE(empty.isChanged()); // even on an empty map

    SettingsMap map;
    map.remove("nothing");
    EXPECT_TRUE(map.isChanged());
    map.sync(); // does nothing, the flag stays
    EXPECT_TRUE(map.isChanged());
}

TEST(TSettings, AdaptsQSettings)
{
    QTemporaryDir dir;
    QSettings qs(dir.filePath("store.ini"), QSettings::IniFormat);
    TSettings<QSettings> store(&qs);
    ISettings& s = store;
    EXPECT_FALSE(s.hasKeys());
    EXPECT_EQ(s.fileName(), qs.fileName());
    s.setValue("Tools/PenAlpha", 0.5);
    s.setValue("Style", "Dark");
    EXPECT_TRUE(store.isChanged());
    EXPECT_TRUE(s.contains("Style"));
    EXPECT_FALSE(s.contains("Tools")); // a group is not a value for QSettings
    EXPECT_EQ(s.value("Tools/PenAlpha", 1.0).toDouble(), 0.5);
    EXPECT_EQ(s.value("Missing", 7), QVariant(7));
    EXPECT_EQ(s.allKeys(), (QStringList{"Style", "Tools/PenAlpha"}));
    // Unlike the plain map, the adapter resets its changed flag on sync.
    s.sync();
    EXPECT_FALSE(store.isChanged());
    EXPECT_EQ(s.status(), int(QSettings::NoError));
    EXPECT_TRUE(s.isWritable());

    QSettings reread(dir.filePath("store.ini"), QSettings::IniFormat);
    EXPECT_EQ(reread.value("Style").toString(), QStringLiteral("Dark"));

    // The group goes with its values, although contains("Tools") was false above.
    s.remove("Tools");
    EXPECT_EQ(s.allKeys(), QStringList{"Style"});
    s.clear();
    EXPECT_FALSE(s.hasKeys());
    EXPECT_TRUE(store.isChanged());
}
