/*
 * Answers the start-up options that only print a text, and opens the console when asked.
 * processCommandLine takes an option out of argv through hasOption, makes sure of a terminal, lets
 * a builder assemble the whole text as bytes and hands it to print; its true result tells the
 * caller to stop. The builders write nothing themselves and share no state, so each can be called
 * on its own.
 */
#include "app/CommandLine.h"

#include "app/Console.h"
#include "app/ProductTexts.h"
#include "foundation/Locations.h"

#include <fmt/format.h>

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>

#include <cstdio>
#include <cstring>

namespace Orvex {

namespace {

void addLine(QByteArray& out, const std::string& line)
{
    out.append(line.data(), int(line.size()));
    out.append('\n');
}

// Writes by length and not through a format, so a percent sign in a path comes out as it is. The
// flush empties the buffer of stdout before the caller goes on.
void print(const QByteArray& text)
{
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
    std::fflush(stdout);
}

} // namespace

// One call removes one occurrence, so a repeated option stays in the list after the first match.
bool hasOption(int& argc, char** argv, const char* name)
{
    if (argc <= 1)
        return false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) != 0)
            continue;
        char* found = argv[i];
        // The later arguments close up and the match goes behind the new argc, so the array still
        // holds every pointer it was given. Looking for --qt in "app --qt x" leaves "app x --qt",
        // and argc falls from 3 to 2.
        for (int j = i; j + 1 < argc; ++j)
            argv[j] = argv[j + 1];
        argv[argc - 1] = found;
        --argc;
        return true;
    }
    return false;
}

QString versionText()
{
    return fullVersionText();
}

QString listResources(const QString& folder)
{
    // An empty folder adds nothing, and the text of a subfolder already ends in a line break, so
    // it is appended bare.
    QString text;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::NoFilter, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir())
            text += listResources(entry.filePath());
        else
            text += entry.filePath() + QLatin1Char('\n');
    }
    return text;
}

QByteArray locationsText()
{
    QByteArray out;
    for (int id = 0; id < Locations::DirCount; ++id) {
        const auto dir = Locations::Dir(id);
        const std::string name(Locations::name(dir));
        const std::vector<QString> folders = Locations::dirs(dir);
        // A location without any folder also takes the bracketed form, with "]" right after the
        // opening line.
        if (folders.size() == 1) {
            addLine(out, fmt::format("Dir::{:s} = {:s}", name, folders.front().toStdString()));
            continue;
        }
        addLine(out, fmt::format("Dir::{:s} = [", name));
        for (const QString& folder : folders)
            addLine(out, fmt::format("  {:s}", folder.toStdString()));
        addLine(out, "]");
    }
    return out;
}

QByteArray qtPathsText()
{
    static const struct
    {
        const char* name;
        QLibraryInfo::LibraryLocation location;
    } paths[] = {
        {"PrefixPath", QLibraryInfo::PrefixPath},
        {"DocumentationPath", QLibraryInfo::DocumentationPath},
        {"HeadersPath", QLibraryInfo::HeadersPath},
        {"LibrariesPath", QLibraryInfo::LibrariesPath},
        {"LibraryExecutablesPath", QLibraryInfo::LibraryExecutablesPath},
        {"BinariesPath", QLibraryInfo::BinariesPath},
        {"PluginsPath", QLibraryInfo::PluginsPath},
        {"ImportsPath", QLibraryInfo::ImportsPath},
        {"Qml2ImportsPath", QLibraryInfo::Qml2ImportsPath},
        {"ArchDataPath", QLibraryInfo::ArchDataPath},
        {"DataPath", QLibraryInfo::DataPath},
        {"TranslationsPath", QLibraryInfo::TranslationsPath},
        {"ExamplesPath", QLibraryInfo::ExamplesPath},
        {"TestsPath", QLibraryInfo::TestsPath},
        {"SettingsPath", QLibraryInfo::SettingsPath},
    };
    QByteArray out;
    addLine(out, "QLibraryInfo paths:");
    for (const auto& path : paths)
        addLine(out, fmt::format("{:s} => {:s}", path.name, QLibraryInfo::location(path.location).toStdString()));
    return out;
}

QByteArray resourcesText()
{
    QByteArray out;
    addLine(out, "Built-in resources:");
    // printed as one line: the listing ends each path with a line break, the line adds its own
    out += listResources(QStringLiteral(":/")).toUtf8();
    out += '\n';
    return out;
}

bool processCommandLine(int& argc, char**& argv)
{
    // Tested first and without returning, so it combines with a printing option: "--console --qt"
    // still prints the Qt paths.
    if (hasOption(argc, argv, "--console"))
        Platform::Console::ensureConsole();
    if (hasOption(argc, argv, "--version")) {
        Platform::Console::ensureConsole();
        print(versionText().toUtf8() + '\n');
        return true;
    }
    if (hasOption(argc, argv, "--locations")) {
        Platform::Console::ensureConsole();
        print(locationsText());
        return true;
    }
    if (hasOption(argc, argv, "--qt")) {
        Platform::Console::ensureConsole();
        print(qtPathsText());
        return true;
    }
    if (hasOption(argc, argv, "--resources")) {
        Platform::Console::ensureConsole();
        print(resourcesText());
        return true;
    }
    return false;
}

} // namespace Orvex

