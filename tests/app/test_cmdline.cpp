/*
 * Exercises the program's command-line handling on two levels. The CommandLine tests call the
 * helpers in this process, on an argument vector they may rewrite, on open file descriptors and on
 * the built-in resources. The tests on the fixture start the built program as a child and compare
 * its exit code and printed text. Each fixture test has its own temporary directory for the
 * child's folders, so the paths it prints can be predicted and nothing carries over between tests.
 */
#include "app_test_support.h"

#include "app/CommandLine.h"
#include "app/Console.h"
#include "app/StandaloneMain.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// Compared byte for byte, final newline included, with what the child prints into a pipe and into
// a file.
const QByteArray kVersionLine = "13.0.1525.31091 app (64bit)\n";

// A writable, null-terminated argument vector as main() gets it, for functions that reorder the
// pointers and lower the count.
struct Argv
{
    explicit Argv(std::initializer_list<const char*> args)
    {
        for (const char* a : args)
            store.emplace_back(a);
        // The pointers are taken only once the store is complete: a growing vector moves its
        // strings, and a short string keeps its characters inside itself, so earlier pointers
        // would dangle.
        for (std::string& s : store)
            pointers.push_back(s.data());
        // As in main(), argv[argc] is null at the start and argc doesn't count it.
        pointers.push_back(nullptr);
        argc = int(store.size());
    }
    std::vector<std::string> store;
    std::vector<char*> pointers;
    int argc = 0;
    char** argv() { return pointers.data(); }
    // Reads through the pointers and the current argc, not the store, so it shows what a callee
    // left visible after reordering.
    std::vector<std::string> visible() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < argc; ++i)
            out.emplace_back(pointers[i]);
        return out;
    }
};

class Pentimore : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QProcessEnvironment env = childEnvironment();
    // The child inherits this environment, so the folder paths expected below are all built from
    // dir.
    void SetUp() override { setXdgFolders(env, dir.path()); }
    // Without outFile the child's output comes back in the result's out; with it, the output goes
    // to that file and is read from there.
    sChildResult run(const QStringList& args, const QString& outFile = QString())
    {
        return runChild(QStringLiteral(ORVEX_PENTIMORE), args, env, outFile);
    }
};

} // namespace

TEST(CommandLine, HasOptionTable)
{
    struct Case
    {
        std::initializer_list<const char*> args;
        const char* option;
        bool found;
        std::vector<std::string> visibleAfter;
    };
    // A match needs the exact spelling, and one call takes out one occurrence. In the third row
    // four arguments become three: the first "--qt" goes and the later one stays visible.
    const Case cases[] = {
        {{"prog", "--qt"}, "--qt", true, {"prog"}},
        {{"prog", "a", "--qt", "b"}, "--qt", true, {"prog", "a", "b"}},
        {{"prog", "--qt", "x", "--qt"}, "--qt", true, {"prog", "x", "--qt"}},
        {{"prog", "--QT"}, "--qt", false, {"prog", "--QT"}},
        {{"prog", "-qt"}, "--qt", false, {"prog", "-qt"}},
        {{"prog", "--qt=1"}, "--qt", false, {"prog", "--qt=1"}},
        {{"--qt"}, "--qt", false, {"--qt"}}, // the program's own path is never an option
    };
    for (const Case& c : cases) {
        Argv a(c.args);
        EXPECT_EQ(hasOption(a.argc, a.argv(), c.option), c.found) << c.args.size();
        EXPECT_EQ(a.visible(), c.visibleAfter);
        if (c.found) { // the option moved behind the visible arguments
            // The call lowered argc by one, so index argc is the slot just past the visible
            // arguments. For prog a --qt b, argc becomes 3 and argv[3] holds "--qt".
            EXPECT_STREQ(a.argv()[a.argc], c.option);
        }
    }
}

TEST(CommandLine, ConsoleAloneGoesOnAndUnknownSpellingsStay)
{
    Argv a({"prog", "--console", "photo.jpg", "--VERSION", "-version"});
    char** argv = a.argv();
    // False means that nothing was printed and the start goes on. "--console" is consumed, while
    // the file name and the near misses of "--version" remain for later parsing.
    EXPECT_FALSE(processCommandLine(a.argc, argv));
    EXPECT_EQ(a.visible(), (std::vector<std::string>{"prog", "photo.jpg", "--VERSION", "-version"}));
}

TEST(CommandLine, RedirectedStreams)
{
    QTemporaryDir dir;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const int file = ::open(QFile::encodeName(dir.filePath("out.txt")).constData(), O_WRONLY | O_CREAT, 0600);
    const int null = ::open("/dev/null", O_WRONLY);
    EXPECT_TRUE(Platform::Console::isRedirected(pipeFds[1]));
    EXPECT_TRUE(Platform::Console::isRedirected(file));
    EXPECT_FALSE(Platform::Console::isRedirected(null)); // a character device is no redirection
    EXPECT_FALSE(Platform::Console::isRedirected(9999));  // not open
    // The checks above don't end the test when they fail, so the descriptors are closed in either
    // case.
    for (int fd : {pipeFds[0], pipeFds[1], file, null})
        ::close(fd);
}

TEST(CommandLine, NativeArgumentsAreTheProcessCommandLine)
{
    QStringList args;
    ASSERT_TRUE(Platform::nativeArguments(args));
    ASSERT_FALSE(args.isEmpty());
    // Only the file name is compared, as the directory depends on where the tests were built.
    EXPECT_TRUE(QFileInfo(args.front()).fileName().startsWith(QLatin1String("test_app_cmdline")));
}

TEST(CommandLine, ResourcesListFilesOnly)
{
    // Must come before the listing, which is expected to find the program's resources in this test
    // binary too.
    registerProgramResources();
    const QStringList lines = listResources(QStringLiteral(":/appicon")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 8);
    EXPECT_TRUE(lines.contains(QStringLiteral(":/appicon/Resources/Pentimore_256x256.png")));
    EXPECT_FALSE(lines.contains(QStringLiteral(":/appicon/Resources")));
    EXPECT_TRUE(listResources(QStringLiteral(":/no/such/folder")).isEmpty());
}

TEST_F(Pentimore, VersionIntoPipeAndFile)
{
    const sChildResult piped = run({"--version"});
    EXPECT_TRUE(piped.exited);
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.out, kVersionLine);

    const QString file = dir.filePath("version.txt");
    const sChildResult filed = run({"--version"}, file);
    EXPECT_EQ(filed.exitCode, 0);
    EXPECT_EQ(readFile(file), kVersionLine);
    // nothing ran that logs: no log folder, no dump handler, no window
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("state/ORVEX/Orvex.log")));
}

TEST_F(Pentimore, OnlyTheFirstPrintingOptionActs)
{
    // "First" is the program's own order of checks, not the order typed: "--qt" stands first here,
    // yet the version line is the whole output.
    const sChildResult r = run({"--qt", "--console", "--version", "--resources"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, kVersionLine);
}

TEST_F(Pentimore, Locations)
{
    const sChildResult r = run({"--locations"});
    ASSERT_EQ(r.exitCode, 0);
    const QStringList lines = QString::fromUtf8(r.out).split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("Dir::Log = ") + dir.filePath("state/ORVEX")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Dir::CommonDoc = ") + dir.filePath("state/ORVEX")));
    // the unnamed id 5 has no folder: the list's opening line and its end
    const int unused = lines.indexOf(QStringLiteral("Dir:: = ["));
    ASSERT_GE(unused, 0);
    EXPECT_EQ(lines.value(unused + 1), QStringLiteral("]"));
    // A location with several folders prints an opening line, one path per line indented by two
    // spaces, and a closing bracket.
    const int userData = lines.indexOf(QStringLiteral("Dir::UserData = ["));
    ASSERT_GE(userData, 0);
    EXPECT_EQ(lines.value(userData + 1), QStringLiteral("  ") + dir.filePath("data/ORVEX/Pentimore"));
    EXPECT_EQ(lines.value(userData + 2), QStringLiteral("  ") + dir.filePath("config/ORVEX/Pentimore"));
    EXPECT_EQ(lines.value(userData + 3), QStringLiteral("]"));
    // Counts single-folder and list entries alike. The indented paths and the brackets don't start
    // with "Dir::", so they add nothing.
    int entries = 0;
    for (const QString& line : lines)
        entries += line.startsWith(QLatin1String("Dir::")) ? 1 : 0;
    EXPECT_EQ(entries, 23);
    const int first = lines.indexOf(QRegularExpression("Dir::InstalledData .*"));
    EXPECT_EQ(first, 0);
    // A missing entry would give index -1, and the comparison 0 < -1 would fail, so this also
    // proves that the line is there.
    EXPECT_LT(first, lines.indexOf(QRegularExpression("Dir::UserDownloads .*")));
}

TEST_F(Pentimore, QtPaths)
{
    const sChildResult r = run({"--qt"});
    ASSERT_EQ(r.exitCode, 0);
    const QStringList lines = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const char* names[] = {"PrefixPath",      "DocumentationPath", "HeadersPath",     "LibrariesPath",
                           "LibraryExecutablesPath", "BinariesPath", "PluginsPath",   "ImportsPath",
                           "Qml2ImportsPath", "ArchDataPath",      "DataPath",        "TranslationsPath",
                           "ExamplesPath",    "TestsPath",         "SettingsPath"};
    // The heading plus 15 paths. The test stops here on another size, because the loop below
    // indexes up to lines[15].
    ASSERT_EQ(lines.size(), 16);
    EXPECT_EQ(lines[0], QStringLiteral("QLibraryInfo paths:"));
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(lines[i + 1].startsWith(QLatin1String(names[i]) + QStringLiteral(" => "))) << lines[i + 1].toStdString();
    // The expected path comes from the Qt this test runs on, so the child has to run on the same
    // installation.
    EXPECT_EQ(lines[1], QStringLiteral("PrefixPath => ") + QLibraryInfo::location(QLibraryInfo::PrefixPath));
}

TEST_F(Pentimore, Resources)
{
    const sChildResult r = run({"--resources"});
    ASSERT_EQ(r.exitCode, 0);
    const QStringList lines = QString::fromUtf8(r.out).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(0), QStringLiteral("Built-in resources:"));
    EXPECT_TRUE(lines.contains(QStringLiteral(":/translate/Translations/lang.txt")));
    EXPECT_TRUE(lines.contains(QStringLiteral(":/appicon/Resources/Pentimore_16x16.png")));
    // Empty lines are allowed because the split keeps the piece after the last newline.
    for (const QString& line : lines)
        EXPECT_TRUE(line.isEmpty() || line == lines[0] || line.startsWith(QLatin1String(":/"))) << line.toStdString();
}
