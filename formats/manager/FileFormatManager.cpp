/*
 * Keeps the registered file formats, finds one by suffix and drives loading and saving through it.
 * Construction creates the formats and a table of suffixes pointing at them; FindFormat searches
 * that table and moves a match to the front of both lists, which sets the order in which
 * loadWith() tries formats. Saving has two steps: a prepare call, or the save dialog, yields
 * options bound to the image, and Save() writes them through a temporary that replaces the target
 * only on success. Failures leave their text in m_lastError, and Save() also announces them
 * through ReportError().
 */
#include "formats/manager/FileFormatManager.h"

#include <functional>

#include "document/data/DocumentData.h"
#include "foundation/AtomicFileWriter.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/framework/FormatEntry.h"
#include "formats/framework/FormatLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <new>


namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

// loadWith() searches a format's error for this translated text to tell "not my file" from a real
// failure, so formats that decline a file must report the same text.
QString badFileFormat()
{
    return QCoreApplication::translate("FileFormat", "Bad File Format");
}

// The text after the last "." (the whole path when there is none).
QString suffixOf(const QString& path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? path : path.mid(dot + 1);
}

// Image metadata writes dates with colons between year, month and day, which Qt's own conversion
// does not read, so that form is tried first. The result is invalid when neither reading works.
QDateTime toDateTime(const QVariant& value)
{
    if (value.type() == QVariant::DateTime)
        return value.toDateTime();
    const QString text = value.toString().trimmed();
    QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    return t.isValid() ? t : value.toDateTime();
}

// The format's conversion and save. Whatever escapes them (memory running out while the plane is
// converted, say) is a failed save with a reason, not the end of the thread that saves.
bool convertAndSave(FileFormatBase* format, const SaveOptionsPtr& options, ProgressData* progress)
{
    format->SetLastError(QString());  // a reason left from an earlier load is not this save's
    try {
        format->ConvertForSave(options);
        // A writer that finished without looking at the cancel flag must not replace the file
        // the user chose to keep.
        const bool saved = format->Save(options, progress);
        // A save that ended well but was cancelled meanwhile counts as failed, which makes Save()
        // discard the temporary.
        if (saved && !(progress && progress->IsCanceled()))
            return true;
        if (saved)
            format->SetLastError(QCoreApplication::translate("FileFormat", "Canceled by user"));
    } catch (const std::bad_alloc&) {
        format->SetLastError(AtomicFileWriter::systemReason(ENOMEM));
    } catch (const FileFormatError& e) {
        format->SetLastError(e.message());
    } catch (...) {
        format->SetLastError(QCoreApplication::translate("FileFormat", "Unknown exception"));
    }
    // Every failure leaves with a reason, so Save() has something to show even when the format
    // just returned false.
    if (format->GetLastError().isEmpty())
        format->SetLastError(QCoreApplication::translate("FileFormat", "Write error!"));
    return false;
}

}  // namespace

namespace Detail {

QString FilterPatterns(const char* filter)
{
    const QString text = QString::fromLatin1(filter);
    const int open = text.indexOf(QLatin1Char('('));
    if (open < 0)
        return QString();
    // The search for ")" starts at the "(", so an earlier one is passed over: "A) (*.a)" gives
    // "*.a".
    const int close = text.indexOf(QLatin1Char(')'), open);
    if (close < 0)
        return QString();
    return text.mid(open + 1, close - open - 1);
}

}  // namespace Detail

FileFormatManager::Switches FileFormatManager::Switches::All()
{
    // raster and raw are not set here and keep the struct's defaults.
    Switches s;
    s.native = s.psd = s.hdr = s.svg = s.odi = s.pdf = true;
    return s;
}

FileFormatManager::FileFormatManager(QObject* parent) : FileFormatManager(Switches(), parent) {}

FileFormatManager::FileFormatManager(const Switches& switches, QObject* parent) : QObject(parent)
{
    RegisterFormats(switches);
}

FileFormatManager::~FileFormatManager()
{
    // m_formats owns the formats; m_suffixes holds plain pointers to the same objects.
    for (FileFormatBase* f : m_formats)
        delete f;
}

void FileFormatManager::RegisterFormats(const Switches& s)
{
    using G = FormatEntry;
    // Indexed by the group number of an entry, so the order here must follow the enumerators of
    // FormatEntry from Raster to Pdf.
    const bool on[] = {s.raster, s.native, s.psd, s.raw, s.hdr, s.svg, s.odi, s.pdf};
    m_formats.reserve(25);
    // Groups in the order of their switches, each group's formats in list order.
    for (int group = G::Raster; group <= G::Pdf; ++group) {
        if (!on[group])
            continue;
        for (const G& e : Detail::RegisteredFormats())
            if (e.group == group) {
                // The new object belongs to m_formats from here on. Its option page comes from the
                // same registry entry.
                m_formats.push_back(e.make());
                m_formats.back()->SetSaveOptionsPage(e.page);
            }
    }
    m_suffixes.reserve(m_formats.size());
    for (FileFormatBase* f : m_formats) {
        const QString patterns = Detail::FilterPatterns(f->GetFilter());
        // Cuts "*.jpg *.jpeg" into one entry per suffix. At u = 0 the blank is at 5 and mid(2, 3)
        // gives "jpg"; at u = 6 there is no blank, so the rest, "jpeg", is taken and the loop
        // ends.
        int u = patterns.indexOf(QLatin1String("*."));
        while (u >= 0) {
            const int blank = patterns.indexOf(QLatin1Char(' '), u + 2);
            m_suffixes.emplace_back(patterns.mid(u + 2, blank < 0 ? -1 : blank - u - 2), f);
            if (blank < 0)
                break;
            u = patterns.indexOf(QLatin1String("*."), u + 2);
        }
    }
    // The application's warning box, when there is one with that slot (the shell is a higher layer).
    QCoreApplication* app = QCoreApplication::instance();
    // The slot is looked up by name because the application's class is not known here. Checking
    // first avoids Qt's runtime warning about a missing slot when another kind of application runs
    // this.
    if (app && app->metaObject()->indexOfSlot("show_dialog(QString,QString)") >= 0)
        connect(this, SIGNAL(ShowWarning(QString, QString)), app, SLOT(show_dialog(QString, QString)));
}

void FileFormatManager::SetFormatFlags(int flags)
{
    for (FileFormatBase* f : m_formats)
        f->SetOptionFlags(flags);
}

// Not a plain query: a suffix match reorders both m_suffixes and m_formats, and with them the
// filters, the load order and the fallback for the next unknown suffix. The fallback itself
// changes nothing.
FileFormatBase* FileFormatManager::FindFormat(const QString& suffix, int mode, unsigned maxSide, bool exactOnly)
{
    std::vector<size_t> candidates;
    for (size_t i = 0; i < m_suffixes.size(); ++i) {
        const FileFormatBase* f = m_suffixes[i].second;
        // maxSide counts only when saving. A mode that is neither load nor save leaves no
        // candidates and so gives null.
        if (mode == ModeLoad ? f->CanLoad()
                             : mode == ModeSave && f->CanSave() && unsigned(f->GetMaxImageSide()) >= maxSide)
            candidates.push_back(i);
    }
    if (candidates.empty())
        return nullptr;
    FileFormatBase* matched = nullptr;
    // There is no early exit, so of several candidates with the same suffix the last one wins.
    if (!suffix.isEmpty())
        for (size_t i : candidates)
            if (m_suffixes[i].first.compare(suffix, Qt::CaseInsensitive) == 0)
                matched = m_suffixes[i].second;
    if (!matched)
        return exactOnly ? nullptr : m_suffixes[candidates.front()].second;
    // Swaps, not rotations: the matched format goes first, the former first one takes its place.
    for (size_t i = 0; i < m_suffixes.size(); ++i)
        if (m_suffixes[i].second == matched) {
            if (i != 0)
                std::swap(m_suffixes[0], m_suffixes[i]);
            break;
        }
    // The same move in m_formats keeps both lists starting with the same format.
    for (size_t i = 0; i < m_formats.size(); ++i)
        if (m_formats[i] == matched) {
            if (i != 0)
                std::swap(m_formats[0], m_formats[i]);
            break;
        }
    return matched;
}

bool FileFormatManager::CanHandle(const QString& suffix, int mode) const
{
    if (suffix.isEmpty())
        return false;
    // The first entry with the suffix decides, and unlike FindFormat() this leaves the order
    // alone.
    for (const auto& e : m_suffixes)
        if (e.first.compare(suffix, Qt::CaseInsensitive) == 0)
            return mode == ModeLoad ? e.second->CanLoad() : mode == ModeSave && e.second->CanSave();
    return false;
}

QStringList FileFormatManager::GetSuffixMasks(int mode) const
{
    QStringList list;
    if (mode != ModeLoad && mode != ModeSave)
        return list;
    for (const FileFormatBase* f : m_formats) {
        if (!(mode == ModeLoad ? f->CanLoad() : f->CanSave()))
            continue;
        // One string for each format, such as "*.jpg *.jpeg", not one for each suffix. A filter
        // without "(" adds none.
        if (std::strchr(f->GetFilter(), '('))
            list << Detail::FilterPatterns(f->GetFilter());
    }
    return list;
}

void FileFormatManager::StoreFileDates(MetaData::ptr_t& metadata, QDateTime created, QDateTime modified)
{
    if (!metadata)
        return;
    // Dates recorded in the image take precedence over those of the file that were passed in.
    if (const MetaDataSection::ptr_t& ifd0 = metadata->GetSection("/TMP/IFD0"); ifd0 && ifd0->HasValue("DateTime"))
        modified = toDateTime(ifd0->GetValue("DateTime"));
    if (const MetaDataSection::ptr_t& exif = metadata->GetSection("/EXIF"); exif && exif->HasValue("DateTimeOriginal"))
        created = toDateTime(exif->GetValue("DateTimeOriginal"));
    MetaData::ptr_t::Detach(metadata);
    MetaDataSection::ptr_t& std = metadata->GetSectionForEdit("/STD");
    if (!std)
        return;
    // An invalid date writes nothing, so a value already in the section stays.
    if (modified.isValid())
        std->SetValue("DateTime", modified);
    if (created.isValid())
        std->SetValue("CreationDate", created);
}

// Tries the loadable formats one after another until one takes the file. loadOne returns 1 when it
// loaded, 0 when the format failed and has set its error, and -1 when it reported success without
// a usable result. It gets the open file and a function that stamps dates and the original name on
// the metadata.
template <class LoadOne>
bool FileFormatManager::loadWith(const QString& path, LoadOne loadOne)
{
    // Opening a pipe waits for a writer, and a device may never end: only files are read.
    const QFileInfo target(path);
    // Missing paths and folders pass this test on purpose of the next one: open() fails on them
    // and supplies the system's reason.
    if (target.exists() && !target.isFile() && !target.isDir()) {
        m_lastError = QCoreApplication::translate("FileFormat", "Cannot read file %1: %2")
                          .arg(QDir::toNativeSeparators(path),
                               QCoreApplication::translate("FileFormat", "not a regular file"));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_lastError = file.errorString();
        return false;
    }
    const QFileInfo info(file);
    // Not every file system records a creation time; the time of the last metadata change stands
    // in for it.
    const QDateTime created = info.birthTime().isValid() ? info.birthTime() : info.metadataChangeTime();
    const QDateTime modified = info.lastModified();
    const auto stamp = [&](MetaData::ptr_t& metadata) {
        if (!metadata)
            return;
        StoreFileDates(metadata, created, modified);
        SetFileHint(metadata, "OriginalFilename", path);
    };
    const QString err = badFileFormat();
    // Called mainly for its effect: the format of the suffix moves to the front and is tried
    // first. As the lookup is not exact, null means that no format can load at all.
    if (!FindFormat(suffixOf(path), ModeLoad, 0, false)) {
        m_lastError = err;
        return false;
    }
    // A copy: the order the search starts with is the one it finishes with.
    const std::vector<FileFormatBase*> formats = m_formats;
    for (FileFormatBase* f : formats) {
        if (!f->CanLoad())
            continue;
        const int outcome = loadOne(f, file, stamp);
        if (outcome > 0) {
            m_lastError.clear();
            m_lastLoaded = path;
            return true;
        }
        if (outcome == 0) {
            m_lastError = f->GetLastError();
            // The format recognised the file and failed on it: no other format is asked.
            if (!m_lastError.contains(err))
                return false;
        } else {
            m_lastError = err;
        }
        // The format that declined has read from the file, and the next one must start at its
        // beginning.
        file.seek(0);
    }
    // Reached when no format took the file; m_lastError then holds the text from the last one
    // asked.
    return false;
}

bool FileFormatManager::LoadDocument(const QString& path, DocumentList& list, ProgressData* progress)
{
    return loadWith(path, [&](FileFormatBase* f, QFile& file, const auto& stamp) {
        // Remembers the length of the list so that whatever a failed format appended can be cut
        // off before the next one tries. Entries that were there before stay.
        const size_t before = list.entries.size();
        if (!f->LoadData(&file, list, progress)) {
            list.entries.resize(before);
            return 0;
        }
        const int index = list.CurrentIndex();
        DocumentData::ptr_t doc = index >= 0 ? list.entries[size_t(index)].document : DocumentData::ptr_t();
        // A format may report success and still add nothing, or leave a current document without
        // size or channels. That counts as not recognised, and the search goes on.
        if (list.entries.size() == before || !doc || doc->GetSize().width <= 0 || doc->GetSize().height <= 0 ||
            doc->GetChannelSet() == 0) {
            list.entries.resize(before);
            return -1;
        }
        if (MetaData::ptr_t metadata = doc->GetMetaData()) {
            stamp(metadata);
            // Stamping edits through the local pointer, so the result is handed back to the
            // document.
            doc->SetMetaData(metadata);
        }
        return 1;
    });
}

bool FileFormatManager::LoadImage(const QString& path, PixelPlane& plane, MetaData::ptr_t& metadata, QImage* preview,
                                  ProgressData* progress)
{
    return loadWith(path, [&](FileFormatBase* f, QFile& file, const auto& stamp) {
        ProfilePtr profile;
        if (!f->LoadPlane(&file, plane, profile, metadata, preview, progress))
            return 0;
        // The format delivers the profile apart from the pixels; it is attached here so that the
        // plane carries it on.
        plane.setProfile(profile);
        stamp(metadata);
        return 1;
    });
}

// The common path of both public prepare calls, which differ only in how losses are asked for and
// what is bound. An empty result means that no format with this suffix can save the size, or that
// the format made no options.
SaveOptionsPtr FileFormatManager::prepareSave(const QString& path, const PixelPlane& plane, const QString& settingsGroup,
                                              const std::function<void(FileFormatBase*, int*, int*)>& features,
                                              const std::function<void(FileFormatBase*, const SaveOptionsPtr&)>& bind)
{
    const unsigned side = unsigned(std::max(plane.width(), plane.height()));
    // Exact, because there is no user to ask: an unknown suffix must not end up in some other
    // format.
    FileFormatBase* format = FindFormat(suffixOf(path), ModeSave, side, true);
    if (!format)
        return SaveOptionsPtr();
    int used = 0;
    int lost = 0;
    // Comes before the options are made, since both masks are passed to them.
    features(format, &used, &lost);
    SaveOptionsPtr options = format->CreateSaveOptions(ColorModelOfChannels(plane.channelMask(0x3FFFEu)),
                                                       plane.commonType(), plane.size(), used, lost, settingsGroup);
    if (!options)
        return options;
    options->targetPath = path;
    // A null device makes Save() take the route through a temporary file.
    options->device = nullptr;
    bind(format, options);
    return options;
}

SaveOptionsPtr FileFormatManager::PrepareSave(const QString& path, const PixelPlane& plane,
                                              const MetaData::ptr_t& metadata, const QString& settingsGroup)
{
    // The lambdas capture by reference, which is enough because prepareSave() calls them before it
    // returns and does not keep them.
    return prepareSave(
        path, plane, settingsGroup,
        [&](FileFormatBase* f, int* used, int* lost) { f->GetImageFeatures(plane, plane.profile(), metadata, used, lost); },
        [&](FileFormatBase* f, const SaveOptionsPtr& o) { f->SetSaveImage(o, plane, plane.profile(), metadata); });
}

SaveOptionsPtr FileFormatManager::PrepareSaveDocument(const QString& path, const DocumentList& list,
                                                      const PixelPlane& plane, const QString& settingsGroup)
{
    return prepareSave(
        path, plane, settingsGroup,
        [&](FileFormatBase* f, int* used, int* lost) { f->GetDocumentFeatures(list, plane, used, lost); },
        [&](FileFormatBase* f, const SaveOptionsPtr& o) { f->SetSaveDocument(o, list, plane); });
}

std::unique_ptr<QIODevice> FileFormatManager::OpenTemporary(AtomicFileWriter& writer)
{
    return writer.openDevice();
}

bool FileFormatManager::Save(const SaveOptionsPtr& options, ProgressData* progress)
{
    // Fails without a message and leaves the last error as it was.
    if (!options || !options->format)
        return false;
    FileFormatBase* format = options->format;
    // A device set by the caller is written to directly: no temporary, no commit, and after a
    // failure it keeps what was already written.
    if (options->device) {
        if (!convertAndSave(format, options, progress)) {
            m_lastError = format->GetLastError();
            ReportError();
            return false;
        }
        m_lastError.clear();
        m_lastSaved = options->targetPath;
        return true;
    }
    const QString target = options->targetPath;
    AtomicFileWriter writer(target);
    // A temporary is opened only after prepare() succeeds; a failure of either step is reported
    // with the writer's error.
    std::unique_ptr<QIODevice> device = writer.prepare() ? OpenTemporary(writer) : nullptr;
    if (!device) {
        m_lastError = writer.errorString();
        ReportError();
        return false;
    }
    options->device = device.get();
    const bool saved = convertAndSave(format, options, progress);
    // The device lives only in this call. Left in the options, the pointer would dangle, and a
    // second Save() would take the direct route above.
    options->device = nullptr;
    auto* file = dynamic_cast<QFileDevice*>(device.get());
    if (!saved) {
        m_lastError = format->GetLastError();
        // "Write error!" alone does not tell a full disk from a lost drive: the system's reason does.
        const QString reason = AtomicFileWriter::writeFailure(device.get());
        if (!reason.isEmpty() && !m_lastError.contains(reason))
            m_lastError += QLatin1Char('\n') + reason;
        // A partly written image is of no use to anyone; the target stays as it was.
        device.reset();
        // The device is destroyed first because some platforms refuse to remove a file that is
        // still open.
        writer.discard();
        ReportError();
        return false;
    }
    // The commit needs the device still open, so it is released only afterwards. The cast above
    // gives null for a device that is not a file.
    const bool committed = writer.commit(file);
    device.reset();
    if (!committed) {
        m_lastError = writer.errorString();
        ReportError();
        return false;
    }
    m_lastError.clear();
    // Set only after the commit, so a failed save leaves the previous path here.
    m_lastSaved = target;
    return true;
}

void FileFormatManager::ReportError()
{
    // The warning ends in a message box, so it is sent only from the thread the manager lives in.
    // A save on a worker thread leaves its reason in m_lastError for the caller.
    if (m_silent || QThread::currentThread() != thread())
        return;
    emit ShowWarning(QCoreApplication::translate("FileFormat", "Error"), m_lastError);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
