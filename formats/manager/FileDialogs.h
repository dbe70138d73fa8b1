#pragma once
// The open and save dialogs of the format manager (GetOpenFileName, RunSaveDialog).
//
// LoadFileDialog: the open filter ("Image types" with every loadable pattern when there is more
// than one format, one filter per loadable format, "All files (*)"), the system open dialog for
// one or several files, the chosen files as absolute paths.
// SaveFileDialog: what the image or document would lose in the proposed format and the offer to
// switch to one that keeps it (native, else PNG), the save filter of the formats that can take
// the image's size, the proposed name, the system save dialog, the format of the chosen suffix
// (a suffix of no format that can save the image gets the saving format's key added, so that no
// file is named for a format it is not in), its option page in a dialog of its own, and the image
// bound to the save options.
//
// The system dialogs, the question box and the options dialog go through the hooks below, which
// tests replace. GUI thread only; both objects live for one call.

#include "formats/manager/FileFormatManager.h"

#include <functional>

namespace Orvex {
namespace Document {
namespace FileFormat {

struct FileDialogHooks
{
    // QFileDialog::getOpenFileName(s): the chosen files, empty when cancelled.
    std::function<QStringList(QWidget*, const QString& caption, const QString& path, const QString& filter, bool single)>
        openFiles;
    // QFileDialog::getSaveFileName: the chosen path, empty when cancelled.
    std::function<QString(QWidget*, const QString& caption, const QString& path, const QString& filter)> saveFile;
    // The lost-data warning with Yes (true) and No.
    std::function<bool(QWidget*, const QString& title, const QString& text)> askSwitch;
    // The options dialog around a page; true when accepted.
    std::function<bool(QWidget*, QWidget* page)> runOptions;
    // Whether to replace a file that exists, with Yes (true) and No.
    std::function<bool(QWidget*, const QString& path)> askReplace;

    // The hooks in use (the system's by default).
    static FileDialogHooks& current();
};

class LoadFileDialog : public QObject
{
public:
    LoadFileDialog(QWidget* parent, FileFormatManager* manager, const QString& path, bool singleFile,
                   const QString& caption);
    bool exec();
    const QStringList& files() const { return m_files; }
    const QString& filter() const { return m_filter; }

private:
    QStringList m_files;
    QWidget* m_parent;
    QString m_path;
    bool m_single;
    QString m_caption;
    QString m_filter;
};

class SaveFileDialog : public QObject
{
public:
    SaveFileDialog(QWidget* parent, FileFormatManager* manager, FileFormatBase* format, const QString& folder,
                   const QString& fileName, DocumentList* list, const PixelPlane& plane, const QString& settingsGroup);
    bool exec();
    SaveOptionsPtr options() const { return m_options; }
    FileFormatBase* format() const { return m_format; }
    const QString& filter() const { return m_filter; }
    const QString& proposedPath() const { return m_proposed; }

    // The lost-data words of a mask, in the dialog's order, joined with ", ".
    static QString LostWords(int lost);

private:
    void features(FileFormatBase* format, int* used, int* lost) const;
    bool nameForFormat(FileFormatBase* format, bool matched, QString& path) const;

    SaveOptionsPtr m_options;
    QWidget* m_parent;
    FileFormatManager* m_manager;
    FileFormatBase* m_format;
    DocumentList* m_list;
    PixelPlane m_plane;
    MetaData::ptr_t m_metadata;
    QString m_proposed;
    QString m_filter;
    QString m_settingsGroup;
    unsigned m_side;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
