/*
 * Maps numbered folder kinds to lists of real folders and finds files in them. dirs() builds each
 * list, mostly from shell folders and the application folder, which is looked up once and then
 * kept. The order of a list is its priority: find() and locate() return the first hit, and
 * writable() uses the first entry. expand() and expandAll() collect the files that match wildcard
 * patterns. An empty string stands for a folder that could not be resolved, an empty list for a
 * kind without folders.
 */
#include "foundation/Locations.h"

#include "foundation/platform/Paths.h"
#include "foundation/platform/Registry.h"
#include "foundation/platform/ShellFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

namespace Orvex {

using namespace Platform;

// Also part of the registry key in registryFolder(), so a change moves the data folders and the
// place where the install folder is looked up.
QString productFolderName()
{
    return QStringLiteral("Pentimore");
}

QString makerFolderName()
{
    return QStringLiteral("ORVEX");
}

std::wstring toStdWString(const QString& text)
{
    return text.toStdWString();
}

QString fromStdWString(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

namespace {

// Indexed by the number of the Dir value, so the order must follow that enum. The texts end up in
// the exception messages below.
constexpr std::string_view kDirNames[Locations::DirCount] = {
    "InstalledData", "UserData",      "CommonData",   "CommonDoc",   "Log",          "",
    "Binaries",      "Help",          "Config",       "NN",          "Cache",        "Textures",
    "Presets",       "UserPresets",   "OrvexPresets", "FramePacks",  "OrvexActions", "UserActions",
    "Plugins",       "ColorProfiles", "UserDesktop",  "UserDocuments", "UserDownloads",
};

// join, finding existing parts of `path` without regard to letter case
QString joinNoCase(const QString& folder, const QString& path)
{
    if (folder.isEmpty())
        return path;
    return resolveNoCase(folder, path);
}

void appendAll(std::vector<QString>& to, const std::vector<QString>& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

// Matches parts[i] inside folder and recurses with the next part for each sub-folder that fits;
// the last part is matched against files only. parts must not be empty. "**" spans folder levels
// only when another part follows it.
void globInto(const QString& folder, const QStringList& parts, int i, QStringList& out)
{
    const QString& part = parts[i];
    if (i == parts.size() - 1) {
        QDirIterator files(folder, QStringList{part}, QDir::Files);
        while (files.hasNext())
            out << files.next();
        return;
    }
    if (part == QLatin1String("**")) {
        globInto(folder, parts, i + 1, out);
        QDirIterator below(folder, QStringList{QStringLiteral("*")}, QDir::Dirs | QDir::NoDotAndDotDot,
                           QDirIterator::Subdirectories);
        while (below.hasNext())
            globInto(below.next(), parts, i + 1, out);
        return;
    }
    QDirIterator subFolders(folder, QStringList{part}, QDir::Dirs | QDir::NoDotAndDotDot);
    while (subFolders.hasNext())
        globInto(subFolders.next(), parts, i + 1, out);
}

} // namespace

std::string_view Locations::name(Dir id)
{
    if (int(id) < 0 || int(id) >= DirCount)
        return std::string_view();
    return kDirNames[int(id)];
}

QString Locations::join(const QString& folder, const QString& path)
{
    if (folder.isEmpty())
        return path;
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + path;
    return folder + QLatin1Char('/') + path;
}

QString Locations::makerFolder(int csidl)
{
    const QString shell = shellFolder(csidl);
    if (shell.isEmpty())
        return QString();
    return resolveNoCase(shell, makerFolderName());
}

QString Locations::productFolder(int csidl)
{
    const QString maker = makerFolder(csidl);
    if (maker.isEmpty())
        return QString();
    return resolveNoCase(maker, productFolderName());
}

QString Locations::registryFolder()
{
    const QString key = QStringLiteral("SOFTWARE\\") + makerFolderName() + QLatin1Char('\\') + productFolderName();
    for (RegRoot root : {RegRoot::LocalMachine, RegRoot::LocalMachine32, RegRoot::CurrentUser}) {
        if (!Registry::keyExists(root, key))
            continue;
        // only the first key that opens is asked
        const sRegValue value = Registry::read(root, key, QStringLiteral("Folder"));
        if (value.type != sRegValue::String)
            return QString();
        QString text = value.text;
        const int zero = text.indexOf(QChar(0));
        if (zero >= 0)
            text.truncate(zero);
        // the Windows buffer holds 260 characters with the terminating zero
        if (text.size() > 259)
            return QString();
        return text;
    }
    return QString();
}

// Tries the registry, then the product folder under both Program Files roots, then the folder part
// of modulePath(). The registry path is taken without a check that it exists, while a Program
// Files candidate must exist to be chosen.
QString Locations::findAppFolder()
{
    const QString fromRegistry = registryFolder();
    if (!fromRegistry.isEmpty())
        return fromRegistry;
    for (int csidl : {int(CsidlProgramFiles), int(CsidlProgramFilesX86)}) {
        const QString maker = makerFolder(csidl);
        if (maker.isEmpty())
            continue; // an unresolved root must not turn into a path below the current folder
        const QString candidate = resolveNoCase(maker, productFolderName());
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    const QString program = modulePath();
    if (program.isEmpty())
        return QString();
    return QFileInfo(program).path();
}

QString Locations::appFolder()
{
    // Initialised on the first call only, with concurrent first callers waiting for it. An install
    // folder changed later is not noticed before a restart, and an empty result is kept too.
    static const QString folder = findAppFolder();
    return folder;
}

std::vector<QString> Locations::dirs(Dir id)
{
    const auto P = [](int csidl) { return productFolder(csidl); };
    const auto M = [](int csidl) { return makerFolder(csidl); };
    switch (id) {
    case InstalledData:
    case Textures:
        return {P(CsidlProgramFilesCommon), M(CsidlProgramFilesCommon), appFolder()};
    case UserData:
    case UserPresets:
        return {P(CsidlLocalAppData), P(CsidlAppData)};
    case CommonData:
        return {P(CsidlCommonAppData), M(CsidlCommonAppData), appFolder()};
    case CommonDoc:
    case Log:
        return {M(CsidlCommonDocuments)};
    case Unused5:
    case Config:
        return {};
    case Binaries:
        return {appFolder()};
    case Help:
        return {joinNoCase(appFolder(), QStringLiteral("Help"))};
    case NN:
        return {joinNoCase(M(CsidlProgramFilesCommon), QStringLiteral("ONNX/models"))};
    case Cache:
        // a sibling of the product folder, not a sub-folder
        return {P(CsidlLocalAppData) + QStringLiteral(".x64")};
    // User folders come first, so in find() a user's preset hides an installed one with the same
    // file name.
    case Presets: {
        std::vector<QString> list = dirs(UserPresets);
        appendAll(list, dirs(OrvexPresets));
        return list;
    }
    case OrvexPresets:
        return {joinNoCase(appFolder(), QStringLiteral("Presets"))};
    case FramePacks:
        return {M(CsidlCommonDocuments), M(CsidlProgramFilesCommon), M(CsidlCommonAppData), appFolder()};
    case OrvexActions:
        return {joinNoCase(appFolder(), QStringLiteral("Presets/Actions"))};
    case UserActions:
        return {joinNoCase(P(CsidlLocalAppData), QStringLiteral("Actions")),
                joinNoCase(P(CsidlAppData), QStringLiteral("Actions"))};
    case Plugins:
        return {joinNoCase(appFolder(), QStringLiteral("plugins"))};
    case ColorProfiles: {
        const QStringList folders = systemColorFolders();
        return std::vector<QString>(folders.begin(), folders.end());
    }
    case UserDesktop:
        return {QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)};
    case UserDocuments:
        return {QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)};
    case UserDownloads:
        return {QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)};
    }
    // Reached only by a value that matches no case; for a number out of range name() is empty and
    // the message ends after the colon.
    throw std::runtime_error("Unexpected Location::dirs() parameter: " + std::string(name(id)));
}

// Gives an empty string when no folder holds the file, also for kinds without folders, where
// locate() throws.
QString Locations::find(Dir id, const QString& file)
{
    for (const QString& folder : dirs(id)) {
        const QString path = joinNoCase(folder, file);
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

QString Locations::locate(Dir id, const QString& file)
{
    const std::vector<QString> folders = dirs(id);
    if (folders.empty())
        throw std::logic_error("Locations::locate(" + std::string(name(id)) + ") called; it has no folders");
    for (const QString& folder : folders) {
        const QString path = joinNoCase(folder, file);
        if (QFileInfo::exists(path))
            return path;
    }
    // No folder holds the file, so the answer is its place in the first one; a returned path does
    // not prove that the file exists.
    return joinNoCase(folders.front(), file);
}

// Refuses the read-only kinds before resolving anything, then creates the first folder if needed,
// missing parents included. An unresolved, empty folder is returned as it is and nothing is
// created.
QString Locations::writable(Dir id)
{
    if (id == InstalledData || id == Binaries)
        throw std::logic_error("Locations::writable(" + std::string(name(id)) + ") called; it's RO");
    const std::vector<QString> folders = dirs(id);
    if (folders.empty())
        throw std::logic_error("Locations::writable(" + std::string(name(id)) + ") called; it has no folders");
    const QString& folder = folders.front();
    if (!folder.isEmpty() && !QFileInfo::exists(folder))
        QDir().mkpath(folder);
    return folder;
}

// Empty pieces are dropped, so "a,;b" yields "a" and "b"; spaces stay part of a piece.
QStringList Locations::splitAny(QStringView text)
{
    QStringList pieces;
    QString current;
    for (QChar c : text) {
        if (c == QLatin1Char(',') || c == QLatin1Char(';')) {
            if (!current.isEmpty())
                pieces << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        pieces << current;
    return pieces;
}

// Keeps the first of equal entries, so results stay in folder priority order.
void Locations::removeDuplicates(QStringList& list)
{
    list.removeDuplicates();
}

QStringList Locations::expand(const QString& folder, QStringView patterns)
{
    QStringList result;
    if (folder.isEmpty())
        return result; // never search the current folder for an unresolved root
    for (const QString& piece : splitAny(patterns)) {
        // Skipping empty parts makes "/a//b" the same as "a/b". A piece of slashes alone has no
        // parts left and is passed over, since globInto() needs at least one.
        const QStringList parts = piece.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        globInto(folder, parts, 0, result);
    }
    removeDuplicates(result);
    return result;
}

QStringList Locations::expandAll(Dir id, QStringView patterns)
{
    QStringList result;
    for (const QString& folder : dirs(id))
        result << expand(folder, patterns);
    // Folders of one kind can overlap: InstalledData lists a product folder and the maker folder
    // above it, so a "**" pattern can reach the same file from both.
    removeDuplicates(result);
    return result;
}

} // namespace Orvex
