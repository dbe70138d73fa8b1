#pragma once
// FileFormatManager: the registered formats in the order in which files are tried, and the suffix
// table built from their filter texts. It opens documents and flattened images by letting the
// formats try a file in turn (the suffix's format first, the file rewound between tries), stamps
// loaded metadata with the file's dates and path, saves through "<target>.tmp" which replaces the
// target only when the format's save succeeded, and runs the open and save dialogs.
//
// How the shell uses it:
//   open:  LoadDocument(path, list, progress) on the load thread, then
//          workspace->SetDocument(list, path, true) on the GUI thread;
//   save:  RunSaveDialog(...) (GUI thread) or PrepareSave(...) / PrepareSaveDocument(...), then
//          Save(options, progress) on
//          the save thread; GetLastError() explains a false result.
// The list of formats is FormatList.cpp, one line per format.
//
// Threads: no lock. FindFormat reorders the lists, so one manager is used by one thread at a
// time (the main window's by its GUI, load and save threads in turn; the batch thread owns its
// own). ReportError emits ShowWarning only on the manager's own thread and never when silent.

#include "formats/framework/FileFormatBase.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QWidget;

namespace Orvex {
class AtomicFileWriter;
namespace Document {
namespace FileFormat {

class FileFormatManager : public QObject
{
    Q_OBJECT

public:
    // Registration switches: which groups of formats are created.
    struct Switches
    {
        // A group is on once its formats are built: a reader users cannot reach would only
        // refuse their files.
        bool raster = true;   // PNG, BMP, JPEG, TIFF, WebP, TGA
        bool native = false;  // the system's own layered format
        bool psd = true;
        bool raw = true;
        bool hdr = true;
        bool svg = true;
        bool odi = true;
        bool pdf = true;

        // Every group on (the measuring tools try every format that is built).
        static Switches All();
    };

    enum Mode { ModeLoad = 0, ModeSave = 1 };

    // The product's switches.
    explicit FileFormatManager(QObject* parent = nullptr);
    FileFormatManager(const Switches& switches, QObject* parent = nullptr);
    ~FileFormatManager() override;

    // Mode 0: a format that can load; mode 1: one that can save an image whose larger side is
    // maxSide. A matched suffix moves its format to the front of both lists.
    FileFormatBase* FindFormat(const QString& suffix, int mode, unsigned maxSide, bool exactOnly);
    bool CanHandle(const QString& suffix, int mode) const;
    // The patterns of each format's filter ("*.tif *.tiff"), in list order.
    QStringList GetSuffixMasks(int mode) const;

    bool LoadDocument(const QString& path, DocumentList& list, ProgressData* progress);
    bool LoadImage(const QString& path, PixelPlane& plane, MetaData::ptr_t& metadata, QImage* preview,
                   ProgressData* progress);
    SaveOptionsPtr PrepareSave(const QString& path, const PixelPlane& plane, const MetaData::ptr_t& metadata,
                               const QString& settingsGroup);
    // The same for a document list (the layered formats keep the documents; the others save the
    // flattened plane). Null when no format saves the suffix.
    SaveOptionsPtr PrepareSaveDocument(const QString& path, const DocumentList& list, const PixelPlane& plane,
                                       const QString& settingsGroup);
    bool Save(const SaveOptionsPtr& options, ProgressData* progress);

    QStringList GetOpenFileName(QWidget* parent, const QString& path, bool singleFile, const QString& caption);
    SaveOptionsPtr RunSaveDialog(QWidget* parent, const QString& path, DocumentList* list, const PixelPlane& plane,
                                 const QString& settingsGroup);
    void ReportError();

    const QString& GetLastError() const { return m_lastError; }
    void SetLastError(const QString& text) { m_lastError = text; }
    const QString& GetLastLoadedPath() const { return m_lastLoaded; }
    const QString& GetLastSavedPath() const { return m_lastSaved; }
    void SetSilent(bool silent) { m_silent = silent; }
    void SetFormatFlags(int flags);

    const std::vector<FileFormatBase*>& Formats() const { return m_formats; }
    const std::vector<std::pair<QString, FileFormatBase*>>& SuffixTable() const { return m_suffixes; }

    // "/STD" "DateTime" and "CreationDate" from the file's dates, the EXIF dates winning.
    static void StoreFileDates(MetaData::ptr_t& metadata, QDateTime created, QDateTime modified);

signals:
    void ShowWarning(const QString& title, const QString& text);

protected:
    // The device a save writes, on the writer's temporary file (prepared); a test puts a device
    // there that fails. Null when it cannot be opened, with the reason in the writer's error.
    virtual std::unique_ptr<QIODevice> OpenTemporary(AtomicFileWriter& writer);

private:
    void RegisterFormats(const Switches& switches);
    SaveOptionsPtr prepareSave(const QString& path, const PixelPlane& plane, const QString& settingsGroup,
                               const std::function<void(FileFormatBase*, int*, int*)>& features,
                               const std::function<void(FileFormatBase*, const SaveOptionsPtr&)>& bind);
    template <class LoadOne>
    bool loadWith(const QString& path, LoadOne loadOne);

    bool m_silent = false;
    std::vector<FileFormatBase*> m_formats;
    std::vector<std::pair<QString, FileFormatBase*>> m_suffixes;
    QString m_lastLoaded;
    QString m_lastSaved;
    QString m_lastError;
};

struct FormatEntry;

namespace Detail {
// The registered formats (FormatList.cpp).
const std::vector<FormatEntry>& RegisteredFormats();
// The text between the first "(" and the first ")" after it; empty without both.
QString FilterPatterns(const char* filter);
}  // namespace Detail

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
