#include "foundation/Locations.h"
#include "foundation/platform/Paths.h"
#include "foundation/platform/Registry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <map>
#include <stdexcept>

// readable failure messages
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace Orvex;

namespace {

// Sets an environment variable for one scope.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const QString& value) : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        qputenv(name, QFile::encodeName(value));
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
        Platform::initSettingsPaths();
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Temporary XDG roots for the whole process; the registry names the application folder.
class XdgRoots : public ::testing::Environment
{
public:
    static QString root() { return dir()->path(); }
    static QString at(const char* relative) { return root() + QLatin1Char('/') + QLatin1String(relative); }

    void SetUp() override
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(at("data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(at("config")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(at("sd1") + ":relative/ignored:" + at("sd2")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(at("etc")));
        qputenv("XDG_STATE_HOME", QFile::encodeName(at("state")));
        qputenv("HOME", QFile::encodeName(at("home")));
        qputenv("ProgramW6432", QFile::encodeName(at("pf")));
        qunsetenv("XDG_DESKTOP_DIR");
        qunsetenv("XDG_DOCUMENTS_DIR");
        qunsetenv("XDG_DOWNLOAD_DIR");
        Platform::initSettingsPaths();
        QDir().mkpath(at("app"));
        QSettings system(QSettings::SystemScope, QStringLiteral("Orvex"), QStringLiteral("Pentimore"));
        system.setValue(QStringLiteral("Folder"), at("app"));
    }

    void TearDown() override { dir()->remove(); }

private:
    static QTemporaryDir* dir()
    {
        static QTemporaryDir* d = new QTemporaryDir;
        return d;
    }
};

const auto* const kRoots = ::testing::AddGlobalTestEnvironment(new XdgRoots);

QStringList asList(const std::vector<QString>& v)
{
    return QStringList(v.begin(), v.end());
}

} // namespace

TEST(Locations, AllIdsResolveUnderTheXdgRoots)
{
    const auto at = [](const char* p) { return XdgRoots::at(p); };
    const QString app = at("app");
    // the settings store made "etc/Orvex"; the maker folder "ORVEX" is that folder
    const QString etcMaker = at("etc/Orvex");
    const std::map<int, QStringList> expected = {
        {0, {at("sd1/ORVEX/Pentimore"), at("sd1/ORVEX"), app}},
        {1, {at("data/ORVEX/Pentimore"), at("config/ORVEX/Pentimore")}},
        {2, {etcMaker + "/Pentimore", etcMaker, app}},
        {3, {at("state/ORVEX")}},
        {4, {at("state/ORVEX")}},
        {5, {}},
        {6, {app}},
        {7, {app + "/Help"}},
        {8, {}},
        {9, {at("sd1/ORVEX/ONNX/models")}},
        {10, {at("data/ORVEX/Pentimore.x64")}},
        {11, {at("sd1/ORVEX/Pentimore"), at("sd1/ORVEX"), app}},
        {12, {at("data/ORVEX/Pentimore"), at("config/ORVEX/Pentimore"), app + "/Presets"}},
        {13, {at("data/ORVEX/Pentimore"), at("config/ORVEX/Pentimore")}},
        {14, {app + "/Presets"}},
        {15, {at("state/ORVEX"), at("sd1/ORVEX"), etcMaker, app}},
        {16, {app + "/Presets/Actions"}},
        {17, {at("data/ORVEX/Pentimore/Actions"), at("config/ORVEX/Pentimore/Actions")}},
        {18, {app + "/plugins"}},
        {19, {at("sd1/color/icc"), at("sd2/color/icc")}},
        {20, {at("home/Desktop")}},
        {21, {at("home/Documents")}},
        {22, {at("home/Downloads")}},
    };
    const char* names[] = {"InstalledData", "UserData",     "CommonData",   "CommonDoc",     "Log",
                           "",              "Binaries",     "Help",         "Config",        "NN",
                           "Cache",         "Textures",     "Presets",      "UserPresets",   "OrvexPresets",
                           "FramePacks",    "OrvexActions", "UserActions",  "Plugins",       "ColorProfiles",
                           "UserDesktop",   "UserDocuments", "UserDownloads"};
    ASSERT_EQ(expected.size(), std::size_t(Locations::DirCount));
    for (const auto& [id, folders] : expected) {
        EXPECT_EQ(asList(Locations::dirs(Locations::Dir(id))), folders) << "id " << id;
        EXPECT_EQ(Locations::name(Locations::Dir(id)), std::string_view(names[id])) << "id " << id;
    }
    EXPECT_EQ(Locations::appFolder(), app);
}

TEST(Locations, BadIdsAndReadOnlyIdsThrow)
{
    for (int id : {-1, 23, 1000}) {
        try {
            Locations::dirs(Locations::Dir(id));
            ADD_FAILURE() << "no exception for " << id;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Unexpected Location::dirs() parameter: ");
        }
        EXPECT_TRUE(Locations::name(Locations::Dir(id)).empty());
        EXPECT_THROW(Locations::find(Locations::Dir(id), "x"), std::runtime_error);
        EXPECT_THROW(Locations::expandAll(Locations::Dir(id), u"*"), std::runtime_error);
    }
    try {
        Locations::writable(Locations::Binaries);
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Locations::writable(Binaries) called; it's RO");
    }
    EXPECT_THROW(Locations::writable(Locations::InstalledData), std::logic_error);
    EXPECT_THROW(Locations::writable(Locations::Config), std::logic_error);
    EXPECT_THROW(Locations::locate(Locations::Unused5, "x"), std::logic_error);
    EXPECT_TRUE(Locations::find(Locations::Config, "x").isEmpty());
}

TEST(Locations, JoinRules)
{
    EXPECT_EQ(Locations::join(QString(), "name"), QStringLiteral("name"));
    EXPECT_EQ(Locations::join("/a/", "name"), QStringLiteral("/a/name"));
    EXPECT_EQ(Locations::join("C:\\x\\", "name"), QStringLiteral("C:\\x\\name"));
    EXPECT_EQ(Locations::join("/a", "b/c"), QStringLiteral("/a/b/c"));
}

TEST(Locations, FindLocateAndWritable)
{
    const QString local = XdgRoots::at("data/ORVEX/Pentimore");
    const QString roaming = XdgRoots::at("config/ORVEX/Pentimore");
    touch(roaming + "/only-roaming.presets");
    touch(local + "/LUTs/Warm.cube");

    EXPECT_EQ(Locations::locate(Locations::UserPresets, "only-roaming.presets"), roaming + "/only-roaming.presets");
    EXPECT_EQ(Locations::find(Locations::UserPresets, "only-roaming.presets"), roaming + "/only-roaming.presets");
    EXPECT_EQ(Locations::locate(Locations::UserPresets, "missing.presets"), local + "/missing.presets");
    EXPECT_TRUE(Locations::find(Locations::UserPresets, "missing.presets").isEmpty());
    // names are found without regard to letter case
    EXPECT_EQ(Locations::find(Locations::UserPresets, "luts/warm.CUBE"), local + "/LUTs/Warm.cube");

    const QString log = XdgRoots::at("state/ORVEX");
    QDir(log).removeRecursively();
    EXPECT_EQ(Locations::writable(Locations::Log), log);
    EXPECT_TRUE(QFileInfo(log).isDir());
}

TEST(Locations, MakerAndProductFoldersMatchAnyCase)
{
    QTemporaryDir dir;
    ScopedEnv data("XDG_DATA_DIRS", dir.path());
    QDir().mkpath(dir.path() + "/Orvex/pentimore");
    EXPECT_EQ(asList(Locations::dirs(Locations::InstalledData)),
              (QStringList{dir.path() + "/Orvex/pentimore", dir.path() + "/Orvex", XdgRoots::at("app")}));
}

TEST(Locations, ExpandPatterns)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    for (const char* f : {"a.ICC", "b.icm", "c.txt", "sub/d.icc", "sub/deeper/e.icc", "other/f.icc"})
        touch(d + "/" + f);
    auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    EXPECT_EQ(sorted(Locations::expand(d, u"*.icm;*.icc")), (QStringList{d + "/a.ICC", d + "/b.icm"}));
    EXPECT_EQ(sorted(Locations::expand(d, u"**/*.icc")),
              (QStringList{d + "/a.ICC", d + "/other/f.icc", d + "/sub/d.icc", d + "/sub/deeper/e.icc"}));
    EXPECT_EQ(Locations::expand(d, u"/sub//*.icc"), QStringList{d + "/sub/d.icc"});
    EXPECT_EQ(Locations::expand(d, u"S*/*.icc"), QStringList{d + "/sub/d.icc"});
    EXPECT_TRUE(Locations::expand(d, u";;,,/").isEmpty());
    // overlapping patterns give each file once
    EXPECT_EQ(sorted(Locations::expand(d, u"*.icc,a.*")), QStringList{d + "/a.ICC"});
    EXPECT_TRUE(Locations::expand(QString(), u"*").isEmpty());

    EXPECT_EQ(Locations::splitAny(u",a;;b,"), (QStringList{"a", "b"}));
    QStringList dup{"x", "y", "x", "X", "y"};
    Locations::removeDuplicates(dup);
    EXPECT_EQ(dup, (QStringList{"x", "y", "X"}));
}

TEST(Locations, ExpandAllListsEachFileOnce)
{
    QTemporaryDir dir;
    // the local and roaming product folders become one folder
    ScopedEnv data("XDG_DATA_HOME", dir.path());
    ScopedEnv config("XDG_CONFIG_HOME", dir.path());
    touch(dir.path() + "/ORVEX/Pentimore/p1.presets");
    touch(dir.path() + "/ORVEX/Pentimore/p2.presets");
    QStringList found = Locations::expandAll(Locations::UserData, u"*.presets");
    found.sort();
    EXPECT_EQ(found, (QStringList{dir.path() + "/ORVEX/Pentimore/p1.presets", dir.path() + "/ORVEX/Pentimore/p2.presets"}));
}

TEST(Locations, ApplicationFolderFallbacks)
{
    // the registry value named in the process's settings
    EXPECT_EQ(Locations::findAppFolder(), XdgRoots::at("app"));

    QTemporaryDir dir;
    ScopedEnv system("XDG_CONFIG_DIRS", dir.path() + "/etc");
    ScopedEnv user("XDG_CONFIG_HOME", dir.path() + "/user");
    ScopedEnv programs("ProgramW6432", dir.path() + "/pf");
    Platform::initSettingsPaths();

    // no registry: an existing program-files folder, any letter case
    QDir().mkpath(dir.path() + "/pf/orvex/PENTIMORE");
    EXPECT_EQ(Locations::findAppFolder(), dir.path() + "/pf/orvex/PENTIMORE");

    // only the first key that opens is asked: a system key without "Folder" hides the user's
    {
        QSettings userKey(QSettings::UserScope, "Orvex", "Pentimore");
        userKey.setValue("Folder", dir.path() + "/from-user");
    }
    EXPECT_EQ(Locations::registryFolder(), dir.path() + "/from-user");
    {
        QSettings systemKey(QSettings::SystemScope, "Orvex", "Pentimore");
        systemKey.setValue("Other", 1);
    }
    EXPECT_TRUE(Locations::registryFolder().isEmpty());

    // a value of another type is skipped
    {
        QSettings systemKey(QSettings::SystemScope, "Orvex", "Pentimore");
        systemKey.setValue("Folder", QStringList{"a", "b"});
    }
    EXPECT_TRUE(Locations::registryFolder().isEmpty());

    // nothing at all: the executable's folder
    QDir(dir.path() + "/pf").removeRecursively();
    EXPECT_EQ(Locations::findAppFolder(), QFileInfo(Platform::modulePath()).path());
    EXPECT_TRUE(QFileInfo(Platform::modulePath()).isExecutable());
}

TEST(Locations, WideStrings)
{
    const QString text = QString::fromUtf8("Gr\xc3\xbc\xc3\x9f\xf0\x9f\x98\x80");
    EXPECT_EQ(fromStdWString(toStdWString(text)), text);
    EXPECT_EQ(toStdWString(QStringLiteral("ab")), std::wstring(L"ab"));
}

TEST(PlatformPaths, ResolveNoCase)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    QDir().mkpath(d + "/Orvex/Sub");
    EXPECT_EQ(Platform::resolveNoCase(d, "ORVEX"), d + "/Orvex");
    EXPECT_EQ(Platform::resolveNoCase(d, "orvex/sub/new/file.txt"), d + "/Orvex/Sub/new/file.txt");
    EXPECT_EQ(Platform::resolveNoCase(d, "Missing/x"), d + "/Missing/x");
    EXPECT_EQ(Platform::resolveNoCase(QString(), "rel"), QStringLiteral("rel"));
    EXPECT_EQ(Platform::resolveNoCase(d + "/", "orvex"), d + "/Orvex");
    QDir().mkpath(d + "/orvex"); // an exact match wins over a case-blind one
    EXPECT_EQ(Platform::resolveNoCase(d, "orvex"), d + "/orvex");
}
