#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <string>
#include <string_view>
#include <vector>

// The table of the application's folders: for each kind of file, the folders to search (the
// first preferred) and the one to write into.
//
// Folders are built on the platform's shell folders (foundation/platform/ShellFolders.h): the
// maker folder "ORVEX" and the product folder "Pentimore" below them, found without regard to
// letter case, plus the application folder. Lists may hold empty or repeated entries.
//
// Misuse throws with fixed texts: an id outside 0..22 std::runtime_error, writing into a
// read-only location or one without folders std::logic_error. Everything else reports
// nothing: a missing file gives an empty text. Any thread; the application folder is
// computed once.

namespace Orvex {

// The product's built-in folder name "Pentimore"; never empty.
QString productFolderName();
// The maker's folder name "ORVEX".
QString makerFolderName();

std::wstring toStdWString(const QString& text);
QString fromStdWString(const std::wstring& text);

class Locations
{
public:
    enum Dir : int
    {
        InstalledData = 0,
        UserData = 1,
        CommonData = 2,
        CommonDoc = 3,
        Log = 4,
        Unused5 = 5, // no role; the other ids keep their numbers
        Binaries = 6,
        Help = 7,
        Config = 8,
        NN = 9,
        Cache = 10,
        Textures = 11,
        Presets = 12,
        UserPresets = 13,
        OrvexPresets = 14,
        FramePacks = 15,
        OrvexActions = 16,
        UserActions = 17,
        Plugins = 18,
        ColorProfiles = 19,
        UserDesktop = 20,
        UserDocuments = 21,
        UserDownloads = 22,
    };
    static constexpr int DirCount = 23;

    static std::vector<QString> dirs(Dir id);
    // Empty for id 5 and outside 0..22.
    static std::string_view name(Dir id);

    // The first folder / file that exists, or an empty text.
    static QString find(Dir id, const QString& file);
    // Like find; when no folder holds the file, where it would be created in the first folder.
    static QString locate(Dir id, const QString& file);
    // The first folder, created with its parents when missing (a failure is not reported).
    static QString writable(Dir id);

    // Every existing file matching the patterns (split at "," and ";"; parts at "/"; "*", "?"
    // and "**" for any depth; letter case ignored) in any folder of the id, each once.
    static QStringList expandAll(Dir id, QStringView patterns);
    static QStringList expand(const QString& folder, QStringView patterns);

    // folder + "/" + path; no second separator after a trailing "/" or "\"; the bare path
    // when the folder is empty.
    static QString join(const QString& folder, const QString& path);
    static QString makerFolder(int csidl);
    static QString productFolder(int csidl);

    // The application folder, computed on the first call.
    static QString appFolder();
    // The computation itself: the registry value "Folder" of "SOFTWARE\ORVEX\Pentimore",
    // else an existing <program files>/ORVEX/Pentimore, else the executable's folder.
    static QString findAppFolder();
    static QString registryFolder();

    static QStringList splitAny(QStringView text);
    static void removeDuplicates(QStringList& list);
};

} // namespace Orvex
