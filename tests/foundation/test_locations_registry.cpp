/*
 * Checks that registry-style lookups are answered from Qt settings files. Each test writes values
 * through QSettings, lets the writers go out of scope, then reads the values back by root,
 * backslash-separated key and value name. The fixture first points the machine and user
 * configuration roots at separate folders of a temporary directory, so both stores start out
 * empty.
 */
#include "foundation/platform/Registry.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

using namespace Orvex::Platform;

namespace {

class RegistryFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set both variables before initSettingsPaths() and before the first QSettings is built;
        // KeyMapping later confirms that system-scope files land under /etc.
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.path() + "/etc"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + "/user"));
        initSettingsPaths();
    }
    // GoogleTest builds a new fixture for each test, so no settings carry over; the directory is
    // removed with the fixture.
    QTemporaryDir dir;
};

} // namespace

TEST_F(RegistryFixture, ValueTypes)
{
    {
        // The inner scope matters: the QSettings destructor writes pending changes out before the
        // reads below.
        QSettings s(QSettings::SystemScope, "Orvex", "Pentimore");
        s.setValue("Text", "C:/x");
        s.setValue("List", QStringList{"a", "b"});
        // Eight hex digits after the prefix read back as a Dword, here 0x2A = 42; the two-digit
        // form on the next line must come back as Other, not as String.
        s.setValue("DumpType", "dword:0000002A");
        s.setValue("BadDword", "dword:2A");
        s.setValue("Bytes", QByteArray("\x01\x02", 2));
        s.setValue("Sub/Inner", "deep");
    }
    // The key spells the organisation in capitals while the store was written as "Orvex", so the
    // lookup must bridge the case difference.
    const QString key = QStringLiteral("SOFTWARE\\ORVEX\\Pentimore");
    sRegValue v = Registry::read(RegRoot::LocalMachine, key, "Text");
    EXPECT_EQ(v.type, sRegValue::String);
    EXPECT_EQ(v.text, QStringLiteral("C:/x"));
    v = Registry::read(RegRoot::LocalMachine32, key, "List");
    EXPECT_EQ(v.type, sRegValue::MultiString);
    EXPECT_EQ(v.list, (QStringList{"a", "b"}));
    v = Registry::read(RegRoot::LocalMachine, key, "DumpType");
    EXPECT_EQ(v.type, sRegValue::Dword);
    EXPECT_EQ(v.dword, 42u);
    EXPECT_EQ(Registry::read(RegRoot::LocalMachine, key, "BadDword").type, sRegValue::Other);
    EXPECT_EQ(Registry::read(RegRoot::LocalMachine, key, "Bytes").type, sRegValue::Other);
    EXPECT_EQ(Registry::read(RegRoot::LocalMachine, key, "Missing").type, sRegValue::Missing);
    // A further key component selects a settings group: Sub plus Inner finds "Sub/Inner".
    EXPECT_EQ(Registry::read(RegRoot::LocalMachine, key + "\\Sub", "Inner").text, QStringLiteral("deep"));
    EXPECT_TRUE(Registry::keyExists(RegRoot::LocalMachine, key + "\\Sub"));
    EXPECT_FALSE(Registry::keyExists(RegRoot::LocalMachine, key + "\\Nope"));

    // the user's store is another key, and does not fall back to the machine's
    EXPECT_EQ(Registry::read(RegRoot::CurrentUser, key, "Text").type, sRegValue::Missing);
    EXPECT_FALSE(Registry::keyExists(RegRoot::CurrentUser, key));
}

TEST_F(RegistryFixture, KeyMapping)
{
    {
        QSettings maker(QSettings::SystemScope, "Orvex");
        // Without an application name the value goes to the organisation's own file, which answers
        // for the key with no product component.
        maker.setValue("DumpType", "dword:00081104");
        QSettings ai(QSettings::SystemScope, "Orvex", "AI");
        ai.setValue("ONNX_CPU_ONLY", "dword:00000001");
        QSettings user(QSettings::UserScope, "Orvex", "Pentimore");
        user.setValue("LoggerRules", "lib.*=debug");
    }
    EXPECT_TRUE(QFile::exists(dir.path() + "/etc/Orvex.conf"));
    EXPECT_TRUE(QFile::exists(dir.path() + "/etc/Orvex/AI.conf"));
    EXPECT_EQ(Registry::read(RegRoot::LocalMachine, "SOFTWARE\\Orvex", "DumpType").dword, 0x81104u);
    EXPECT_EQ(Registry::read(RegRoot::LocalMachine, "software\\orvex\\AI", "ONNX_CPU_ONLY").dword, 1u);
    EXPECT_EQ(Registry::read(RegRoot::CurrentUser, "SOFTWARE\\ORVEX\\Pentimore", "LoggerRules").text,
              QStringLiteral("lib.*=debug"));
    EXPECT_EQ(Registry::read(RegRoot::CurrentUser, "Control Panel\\Desktop", "PreferredUILanguages").type,
              sRegValue::Missing);
    // The 32-bit redirection node is not folded into the plain key, although DumpType exists
    // there.
    EXPECT_EQ(Registry::read(RegRoot::LocalMachine, "SOFTWARE\\Wow6432Node\\Orvex", "DumpType").type,
              sRegValue::Missing);
    EXPECT_FALSE(Registry::keyExists(RegRoot::LocalMachine, "SOFTWARE\\Wow6432Node\\Orvex"));
}
