#pragma once
// The process-wide catalogue of 3D LUTs: the .cube and .3dl files of the built-in folder (names
// with a leading ".") and of the user's folder (plain file names), and tables that documents
// brought with them. A file is read the first time its name is asked for and its table is shared
// by every holder from then on; a file that does not parse gives no table until its name is
// registered again. The folders are scanned once, when the library is made.
//
// Names are file names only: a name holding a path separator or naming "." or ".." has no file
// (a document could otherwise point a load or a remove outside the LUT folders).
//
// Threads: any; one non-recursive mutex guards the entries and the files read through them.

#include "filters/adjustments/lut/LutTable.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <map>
#include <memory>

namespace Orvex::Document {

class LUTLibrary
{
public:
    using Entries = std::map<QString, std::shared_ptr<LutParams>>;

    // The library of the application's folders, made on first use.
    static LUTLibrary& instance();
    // A library over two folders of one's own (tests, tools); either may be empty.
    LUTLibrary(const QString& builtInFolder, const QString& userFolder);

    // A snapshot of the entries, ordered by name.
    Entries entries() const;
    int changeCount() const { return m_changes.load(); }

    // Fills params from the entry of their name, reading its file when the entry has no table yet
    // or a reload is pending; true when params then hold a table with data. Params that already
    // hold one are left alone.
    bool load(LutParams& params);
    bool addIfAbsent(const LutParams& params);
    // A name-only entry for a user file's name (its file is read at the next load); false for no
    // name.
    bool addUserFile(const QString& name);
    // The same registration for params' name (nothing else of them is used).
    bool addOrReplace(const LutParams& params) { return addUserFile(params.name); }
    // Removes a user entry and deletes its file; built-in and unknown names are refused.
    bool removeUserFile(const QString& name);
    bool remove(const QString& name) { return removeUserFile(name); }
    // Where the file of params' name lies; empty for no name or one that is not a file name.
    QString filePath(const LutParams& params) const;
    // Writes params into the user folder under their name and registers it; with check, a name
    // already present (as a user or a built-in LUT) is refused.
    bool save(const LutParams& params, bool check);
    // Writes params to path and registers nothing.
    bool saveAs(const LutParams& params, const QString& path) const { return writeFile(params, path); }
    static bool writeFile(const LutParams& params, const QString& path);

private:
    void scanFolder(bool builtIn);
    void readEntry(LutParams& entry) const;

    mutable QMutex m_mutex;
    Entries m_entries;
    std::atomic<int> m_changes{1};
    QString m_builtIn, m_user;
};

// Whether a name can stand for a file of one of the LUT folders (its leading "." aside).
bool isLutFileName(const QString& name);

} // namespace Orvex::Document
