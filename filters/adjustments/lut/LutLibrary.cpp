/*
 * Maps names to LUT parameters: the folder scan registers names alone, and load reads a file when
 * its name is first asked for, then copies the entry out with its table shared. Registering a name
 * again puts a fresh entry in the map instead of changing the old one. The mutex is not recursive,
 * so scanFolder, readEntry and filePath take no lock themselves. The change count rises when a
 * name is added, registered again or removed, not when a file is read.
 */
#include "filters/adjustments/lut/LutLibrary.h"

#include "filters/adjustments/lut/LutFiles.h"
#include "foundation/Locations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

namespace Orvex::Document {

namespace {

// The empty table that a failed read leaves does not count as data.
bool hasData(const LutParams& p)
{
    return p.table && (!p.table->curves[0].empty() || !p.table->grid.values().empty());
}

QString folderOf(Locations::Dir dir)
{
    return Locations::locate(dir, QStringLiteral("LUTs"));
}

} // namespace

bool isLutFileName(const QString& name)
{
    // One leading "." is only the built-in mark, so ".a.cube" is judged as "a.cube", while "..."
    // is refused because ".." remains.
    const QString file = name.startsWith(QLatin1Char('.')) ? name.mid(1) : name;
    return !file.isEmpty() && file != QLatin1String(".") && file != QLatin1String("..") &&
           !file.contains(QLatin1Char('/')) && !file.contains(QLatin1Char('\\')) && !file.contains(QChar(0));
}

LUTLibrary& LUTLibrary::instance()
{
    static LUTLibrary library(folderOf(Locations::OrvexPresets), folderOf(Locations::UserPresets));
    return library;
}

LUTLibrary::LUTLibrary(const QString& builtInFolder, const QString& userFolder)
    : m_builtIn(builtInFolder), m_user(userFolder)
{
    QMutexLocker lock(&m_mutex);
    scanFolder(true);
    scanFolder(false);
}

void LUTLibrary::scanFolder(bool builtIn)
{
    const QString& folder = builtIn ? m_builtIn : m_user;
    if (folder.isEmpty())
        return;
    // Name filters ignore case by default, so "A.CUBE" is listed too; readEntry compares suffixes
    // the same way.
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.cube"), QStringLiteral("*.3dl")},
                                                     QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QString& file : files) {
        auto entry = std::make_shared<LutParams>();
        entry->name = builtIn ? QLatin1Char('.') + file : file;
        m_entries[entry->name] = entry;
    }
}

LUTLibrary::Entries LUTLibrary::entries() const
{
    // Copying the map under the lock keeps a caller's iteration apart from later insertions and
    // removals; the entries themselves stay shared.
    QMutexLocker lock(&m_mutex);
    return m_entries;
}

QString LUTLibrary::filePath(const LutParams& params) const
{
    if (!isLutFileName(params.name))
        return QString();
    if (params.name.startsWith(QLatin1Char('.')))
        return m_builtIn.isEmpty() ? QString() : m_builtIn + QLatin1Char('/') + params.name.mid(1);
    return m_user.isEmpty() ? QString() : m_user + QLatin1Char('/') + params.name;
}

// Called with the mutex held. A failed read leaves the entry an empty table, so it is not read
// again until it is replaced or a reload is asked for.
void LUTLibrary::readEntry(LutParams& entry) const
{
    // A new table rather than the old one cleared: on a reload, earlier holders may still share
    // the old one.
    entry.table = std::make_shared<cLUT_1D3_3D>();
    entry.reloadPending = 0;
    const QString path = filePath(entry);
    const QString suffix = path.section(QLatin1Char('.'), -1);
    const bool cube = suffix.compare(QLatin1String("cube"), Qt::CaseInsensitive) == 0;
    if (path.isEmpty() || (!cube && suffix.compare(QLatin1String("3dl"), Qt::CaseInsensitive) != 0))
        return;
    // A pipe swapped in for the file would hold the mutex, and the window, until a writer came.
    if (!QFileInfo(path).isFile())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    // The copy carries the entry's name through the read and takes its place only when the reader
    // succeeds.
    LutParams read = entry;
    if (cube ? readLUTCube(file, read) : readLUT3dl(file, read))
        entry = read;
}

bool LUTLibrary::load(LutParams& params)
{
    if (hasData(params))
        return true;
    if (params.name.isEmpty())
        return false;
    // Held through the file read as well, so two threads asking for one name read its file once.
    QMutexLocker lock(&m_mutex);
    const auto it = m_entries.find(params.name);
    if (it == m_entries.end())
        return false;
    LutParams& entry = *it->second;
    if (!entry.table || entry.reloadPending != 0)
        readEntry(entry);
    // The whole of params is replaced, even after a failed read, so callers must go by the result.
    params = entry;
    return hasData(params);
}

bool LUTLibrary::addIfAbsent(const LutParams& params)
{
    if (params.name.isEmpty())
        return false;
    QMutexLocker lock(&m_mutex);
    if (m_entries.count(params.name))
        return false;
    ++m_changes;
    m_entries[params.name] = std::make_shared<LutParams>(params);
    return true;
}

bool LUTLibrary::addUserFile(const QString& name)
{
    if (name.isEmpty())
        return false;
    ++m_changes;
    auto entry = std::make_shared<LutParams>();
    entry->name = name;
    QMutexLocker lock(&m_mutex);
    // The new entry has no table, which makes the next load read the file; holders of the previous
    // table keep it.
    m_entries[name] = entry;
    return true;
}

bool LUTLibrary::removeUserFile(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    QMutexLocker lock(&m_mutex);
    const auto it = m_entries.find(name);
    if (it == m_entries.end())
        return false;
    ++m_changes;
    m_entries.erase(it);
    // For a name that is no file name the path comes out empty, and only the entry goes.
    LutParams named;
    named.name = name;
    const QString path = filePath(named);
    if (!path.isEmpty() && QFileInfo::exists(path))
        QFile::remove(path);
    return true;
}

bool LUTLibrary::save(const LutParams& params, bool check)
{
    if (params.name.isEmpty() || !hasData(params) || params.name.startsWith(QLatin1Char('.')))
        return false;
    // The block ends the lock before addOrReplace, which takes the same mutex again. A user name
    // "a.cube" is also refused when the built-in ".a.cube" exists.
    if (check) {
        QMutexLocker lock(&m_mutex);
        if (m_entries.count(params.name) || m_entries.count(QLatin1Char('.') + params.name))
            return false;
    }
    const QString path = filePath(params);
    if (path.isEmpty())
        return false;
    QDir().mkpath(m_user);
    if (!writeFile(params, path))
        return false;
    // Only the name is registered, so the next load gives the values as the file holds them.
    return addOrReplace(params);
}

bool LUTLibrary::writeFile(const LutParams& params, const QString& path)
{
    return writeLUTFile(params, path);
}

} // namespace Orvex::Document
