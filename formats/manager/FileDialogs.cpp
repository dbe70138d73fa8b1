/*
 * Runs the dialogs for choosing files and turns their answers into absolute paths or into save
 * options ready for writing. Opening builds its filter string in the LoadFileDialog constructor
 * and asks in exec(). Saving starts earlier: RunSaveDialog picks a format from the path, the
 * SaveFileDialog constructor may already ask the user to change it, and exec() then settles path,
 * format, options and image in that order. Both sides read the manager's format list, whose order
 * FindFormat changes on a match, so the sequence of lookups decides which save filter comes first.
 * Every prompt is reached through FileDialogHooks::current().
 */
#include "formats/manager/FileDialogs.h"

#include "cmm/engine/Profile.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/framework/SaveOptionsBaseWidget.h"
#include "gui/docks/OrvexMessageBox.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/widgets/FileOptionsDialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QStandardPaths>
#include <QtDebug>

#include <memory>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

QString formatText(const char* text, const char* disambiguation = nullptr)
{
    return QCoreApplication::translate("FileFormat", text, disambiguation);
}

// The text between the first "(" and the first ")" of a filter; false without both in order.
bool patternsOf(const char* filter, QString& patterns)
{
    const QString f = QString::fromUtf8(filter);
    const int open = f.indexOf(QLatin1Char('('));
    const int close = f.indexOf(QLatin1Char(')'));
    if (open < 0 || close < 0 || close < open)
        return false;
    // "PNG (*.png)" has "(" at 4 and ")" at 10, so mid(5, 5) gives "*.png". On failure the
    // caller's string is left as it was.
    patterns = f.mid(open + 1, close - open - 1);
    return true;
}

// The application object can override the title through its "ProductName" property; a fixed name
// stands in when there is no application, no such property or an empty one.
QString productName()
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        const QVariant v = app->property("ProductName");
        if (v.isValid() && !v.toString().isEmpty())
            return v.toString();
    }
    return QStringLiteral("Pentimore");
}

// Blocks in exec() until the user answers. Putting the page in the grid hands it to the dialog as
// a child, so it is destroyed with the dialog on return and must not be used by the caller
// afterwards.
bool systemOptions(QWidget* parent, QWidget* page)
{
    const bool modern = Style::isModernStyle();
    std::unique_ptr<QDialog> dialog;
    if (modern) {
        dialog = std::make_unique<GUI::FileOptionsDialog>(parent, 29, Qt::WindowFlags());
        dialog->setWindowTitle(productName());
    } else {
        dialog = std::make_unique<QDialog>(parent);
    }
    // Grid and button box start without a parent; setLayout() below gives both to the dialog,
    // which then deletes them.
    auto* grid = new QGridLayout();
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    grid->addWidget(page, 0, 0);
    if (modern) {
        grid->setContentsMargins(0, 0, 0, 5);
        grid->setSpacing(5);
        grid->setVerticalSpacing(3);
        box->setContentsMargins(0, 0, 7, 0);
        auto* line = new QFrame();
        line->setFrameShape(QFrame::HLine);
        line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The modern look needs a row more: page in row 0, separating line in row 1, buttons in
        // row 2. The plain dialog has the buttons in row 1.
        grid->addWidget(line, 1, 0);
        grid->addWidget(box, 2, 0);
        dialog->setLayout(grid);
        GUI::FileOptionsDialog::addTitleMargin(grid, 32);
    } else {
        grid->addWidget(box, 1, 0);
        dialog->setLayout(grid);
    }
    // The button box only emits signals; without these connections neither button would end
    // exec().
    QObject::connect(box, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
    // Closing the window or pressing Escape ends in Rejected too, so it counts as a cancel.
    return dialog->exec() == QDialog::Accepted;
}

}  // namespace

FileDialogHooks& FileDialogHooks::current()
{
    // Built on the first call and shared by the whole process; the reference is not const, so
    // assigning to a member replaces that hook for later dialogs. The lambdas are matched to the
    // members by position and must keep the order of the struct's declaration.
    static FileDialogHooks hooks{
        [](QWidget* parent, const QString& caption, const QString& path, const QString& filter, bool single) {
            if (single) {
                const QString file = QFileDialog::getOpenFileName(parent, caption, path, filter);
                // A cancelled single choice is an empty string. Wrapped in a list it would count
                // as one chosen file, since LoadFileDialog::exec() tests only whether the list is
                // empty.
                return file.isEmpty() ? QStringList() : QStringList{file};
            }
            return QFileDialog::getOpenFileNames(parent, caption, path, filter);
        },
        [](QWidget* parent, const QString& caption, const QString& path, const QString& filter) {
            return QFileDialog::getSaveFileName(parent, caption, path, filter);
        },
        [](QWidget* parent, const QString& title, const QString& text) {
            return GUI::OrvexMessageBox::warning(parent, title, text, QDialogButtonBox::Yes | QDialogButtonBox::No) ==
                   QDialogButtonBox::Yes;
        },
        systemOptions,
        [](QWidget* parent, const QString& path) {
            // Looked up in the "QFileDialog" context, so Qt's own translation of this question
            // serves here. Only the file name is shown, not its folder.
            const QString text = QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                                     .arg(QFileInfo(path).fileName());
            return GUI::OrvexMessageBox::warning(parent, formatText("Save as"), text,
                                                 QDialogButtonBox::Yes | QDialogButtonBox::No) == QDialogButtonBox::Yes;
        },
    };
    return hooks;
}

// ---- Open

LoadFileDialog::LoadFileDialog(QWidget* parent, FileFormatManager* manager, const QString& path, bool singleFile,
                               const QString& caption)
    : m_parent(parent), m_path(path), m_single(singleFile), m_caption(caption)
{
    // Collected side by side: the full filters become entries of their own, the bare patterns are
    // merged into the group entry. A format that cannot load or whose filter has no parentheses
    // appears in neither.
    QStringList filters, patterns;
    for (FileFormatBase* f : manager->Formats()) {
        QString p;
        if (!(f->GetCapabilities() & Feature::Load) || !patternsOf(f->GetFilter(), p))
            continue;
        filters << QString::fromUtf8(f->GetFilter());
        patterns << p;
    }
    // The count is of all registered formats, not just the loadable ones. With a PNG and a BMP
    // format the result is "Image types (*.png *.bmp);;PNG (*.png);;BMP (*.bmp);;All files (*)".
    if (manager->Formats().size() > 1)
        m_filter = formatText("Image types") + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(");;");
    for (const QString& f : filters)
        m_filter += f + QStringLiteral(";;");
    m_filter += QStringLiteral("All files (*)");
}

bool LoadFileDialog::exec()
{
    qWarning("LFD:exec(sys)\n");
    // A caption from the caller wins; otherwise the text depends on whether one file or several
    // may be chosen.
    const QString caption = !m_caption.isEmpty() ? m_caption
                            : m_single           ? formatText("Select file to open")
                                                 : formatText("Select one or more files to open");
    m_files = FileDialogHooks::current().openFiles(m_parent, caption, m_path, m_filter, m_single);
    if (m_files.isEmpty()) {
        qDebug(m_single ? "LFD:exec.sys.2=\n" : "LFD:exec.sys.5=\n");
        return false;
    }
    qDebug("LFD:exec.sys.6, %d files:\n", int(m_files.size()));
    for (int i = 0; i < m_files.size(); ++i) {
        m_files[i] = QFileInfo(m_files[i]).absoluteFilePath();
        qDebug("#%d : %s\n", i, qPrintable(m_files[i]));
    }
    qDebug("LFD:exec.=\n");
    return true;
}

// ---- Save

QString SaveFileDialog::LostWords(int lost)
{
    struct Word
    {
        int bit;
        const char* text;
    };
    // The order of this table is the order of the words in the message. A bit without a row adds
    // nothing, so a mask that is not zero can still give an empty string.
    static const Word words[] = {{Lost::Transparency, "Transparency"},
                                 {Lost::Profile, "Profile"},
                                 {Lost::Exif, "EXIF/IPTC"},
                                 {Lost::Layers, "Layers"},
                                 {Lost::NonRasterLayers, "Not Raster Layers"},
                                 {Lost::SmartObjects, "Smart Objects"},
                                 {Lost::Paths, "Paths"},
                                 {Lost::Selections, "Selections"},
                                 {Lost::ColorSpace, "Color Space"},
                                 {Lost::BitDepth, "Bit Depth"},
                                 {Lost::OwnData, "Orvex Info"}};
    QStringList list;
    for (const Word& w : words)
        if (lost & w.bit)
            list << formatText(w.text, "Attention");
    return list.join(QStringLiteral(", "));
}

void SaveFileDialog::features(FileFormatBase* format, int* used, int* lost) const
{
    *used = *lost = 0;
    // The same test on m_list picks the binding call at the end of exec(), so the losses are
    // worked out for the kind of data that is later saved.
    if (m_list)
        format->GetDocumentFeatures(*m_list, m_plane, used, lost);
    else
        format->GetImageFeatures(m_plane, m_plane.profile(), m_metadata, used, lost);
}

// Construction can already show the lost-data question, so it belongs on the GUI thread with a
// usable parent. The longer side of the plane, 4000 for 4000 x 3000, is what the formats' size
// limits are compared with.
SaveFileDialog::SaveFileDialog(QWidget* parent, FileFormatManager* manager, FileFormatBase* format,
                               const QString& folder, const QString& fileName, DocumentList* list,
                               const PixelPlane& plane, const QString& settingsGroup)
    : m_parent(parent),
      m_manager(manager),
      m_format(format),
      m_list(list),
      m_plane(plane),
      m_settingsGroup(settingsGroup),
      m_side(unsigned(std::max(plane.width(), plane.height())))
{
    // There is no format when none can save an image of this size; then nothing is asked and no
    // name is proposed.
    if (m_format) {
        int used = 0, lost = 0;
        features(m_format, &used, &lost);
        const QString words = lost ? LostWords(lost) : QString();
        // Tests the words and not the mask, so bits without a word never lead to a warning with an
        // empty list.
        if (!words.isEmpty()) {
            // The exact lookup gives null unless the format is registered, can save and takes this
            // size; only then is PNG tried. With neither available the question is dropped.
            FileFormatBase* proposal = m_manager->FindFormat(QStringLiteral("orvex"), 1, m_side, true);
            if (!proposal)
                proposal = m_manager->FindFormat(QStringLiteral("png"), 1, m_side, true);
            if (proposal) {
                const QString text =
                    formatText("Writing to a file with the extension '%1' will lose the: %2,\nChange the format to '%3'", "Attention")
                        .arg(QString::fromUtf8(m_format->GetFormatKey()), words, QString::fromUtf8(proposal->GetFormatKey()));
                const QString key = QString::fromUtf8(m_format->GetFormatKey());
                // Looking up the proposal has moved it to the front of the manager's list. After a
                // No the former key is searched again, which brings that format back to the front
                // before the save filter is built below.
                if (FileDialogHooks::current().askSwitch(m_parent, formatText("Lost data", "Attention"), text))
                    m_format = proposal;
                else
                    m_format = m_manager->FindFormat(key, 1, m_side, true);
            }
        }
    }
    // Follows the manager's current order, so the format matched last heads the filter. A format
    // whose largest side is below m_side is not offered.
    QStringList filters;
    for (FileFormatBase* f : m_manager->Formats())
        if ((f->GetCapabilities() & Feature::Save) && unsigned(f->GetMaxImageSide()) >= m_side)
            filters << QString::fromUtf8(f->GetFilter());
    m_filter = filters.join(QStringLiteral(";;"));
    // Only the last suffix is replaced: "scan.v2.psd" becomes "scan.v2.png" when the format's key
    // is "png". Without a file name the proposal stays empty.
    if (!fileName.isEmpty() && m_format)
        m_proposed = QFileInfo(QDir(folder).filePath(QFileInfo(fileName).completeBaseName() + QLatin1Char('.') +
                                                     QString::fromUtf8(m_format->GetFormatKey())))
                         .absoluteFilePath();
}

// The manager falls back to its first format for a suffix that no format able to save the image
// owns (".psd" beyond PSD's largest side, a made-up one): the file then gets that format's key
// added rather than another format's name. A name without a suffix stays as it is. False when the
// new name is a file the user does not want replaced.
bool SaveFileDialog::nameForFormat(FileFormatBase* format, bool matched, QString& path) const
{
    if (matched || QFileInfo(path).suffix().isEmpty())
        return true;
    // "photo.xyz" saved as PNG becomes "photo.xyz.png". The save dialog has asked only about the
    // name the user typed, so the longer name needs its own question if it exists. The path is
    // changed even when the answer is No.
    path += QLatin1Char('.') + QString::fromUtf8(format->GetFormatKey());
    return !QFileInfo::exists(path) || FileDialogHooks::current().askReplace(m_parent, path);
}

bool SaveFileDialog::exec()
{
    QString path = FileDialogHooks::current().saveFile(m_parent, formatText("Save as"), m_proposed, m_filter);
    if (path.isEmpty()) {
        m_manager->SetLastError(formatText("Canceled by user"));
        m_options = SaveOptionsPtr();
        return false;
    }
    path = QFileInfo(path).absoluteFilePath();
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // The last dot may belong to a folder: "/a.b/photo" gives "b/photo", which matches no format,
    // and nameForFormat() then sees a name without a suffix and leaves it alone.
    const QString suffix = dot < 0 ? QString() : path.mid(dot + 1);
    // Two lookups, because nameForFormat() must know whether the suffix itself matched or the
    // fallback was taken. The second gives null only when no format can save this size.
    FileFormatBase* const matched = m_manager->FindFormat(suffix, 1, m_side, true);
    FileFormatBase* format = matched ? matched : m_manager->FindFormat(suffix, 1, m_side, false);
    if (!format) {
        m_manager->SetLastError(formatText("Bad File Format"));
        m_options = SaveOptionsPtr();
        return false;
    }
    if (!nameForFormat(format, matched != nullptr, path)) {
        m_manager->SetLastError(formatText("Canceled by user"));
        m_options = SaveOptionsPtr();
        return false;
    }
    m_format = format;
    int used = 0, lost = 0;
    features(format, &used, &lost);
    // Options from an earlier call are kept while the format is the same; another format needs a
    // page and options of its own.
    if (!m_options || m_options->format != format)
        m_options = format->CreateSaveOptionsPage(ColorModelOfChannels(m_plane.channelMask(0x3FFFEu)),
                                                  m_plane.commonType(), m_plane.size(), used, lost, m_settingsGroup);
    if (!m_options)
        return false;
    // A page without children has nothing to set, so no dialog is shown for it.
    if (QWidget* page = m_options->page.data(); page && !page->children().isEmpty()) {
        page->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
        if (m_plane.profile())
            if (auto* p = qobject_cast<SaveOptionsBaseWidget*>(page))
                p->SetProfileName(m_plane.profile()->description());
        // Declining here returns before the image is bound and leaves m_options set, so the return
        // value, not options(), tells whether to save.
        if (!FileDialogHooks::current().runOptions(m_parent, page))
            return false;
    }
    if (m_list)
        format->SetSaveDocument(m_options, *m_list, m_plane);
    else
        format->SetSaveImage(m_options, m_plane, m_plane.profile(), m_metadata);
    m_options->targetPath = path;
    // Without a device FileFormatManager::Save() writes to a temporary and commits it to
    // targetPath.
    m_options->device = nullptr;
    return true;
}

// ---- The manager's entries

QStringList FileFormatManager::GetOpenFileName(QWidget* parent, const QString& path, bool singleFile,
                                               const QString& caption)
{
    LoadFileDialog dialog(parent, this, path, singleFile, caption);
    return dialog.exec() ? dialog.files() : QStringList();
}

namespace {

// A document without a suffix (a new one, or a file named so) is proposed in the format it was
// read from.
QString suffixFromFileHints(const DocumentList* list)
{
    // Any missing link, from the list down to the hint section, gives an empty suffix, which
    // FindFormat treats like an unknown one.
    const DocumentList::Entry* entry = list ? list->Current() : nullptr;
    if (!entry || !entry->document)
        return QString();
    const MetaData::ptr_t& meta = entry->document->GetMetaData();
    const MetaDataSection::ptr_t& hints = meta ? meta->GetSection("/TMP/FileHints") : MetaDataSection::ptr_t();
    return hints ? hints->GetValue("FileFormat").toString() : QString();
}

}  // namespace

SaveOptionsPtr FileFormatManager::RunSaveDialog(QWidget* parent, const QString& path, DocumentList* list,
                                                const PixelPlane& plane, const QString& settingsGroup)
{
    const QFileInfo info(path);
    QString folder = path.isEmpty() ? QString() : info.absolutePath();
    // A path that is empty, as for a document never saved, starts in the user's documents folder.
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString suffix = info.suffix();
    if (suffix.isEmpty())
        suffix = suffixFromFileHints(list);
    const unsigned side = unsigned(std::max(plane.width(), plane.height()));
    // Not exact: an unknown suffix still gets the first format able to save this size. A match
    // also moves that format to the front, which the dialog's filter relies on.
    FileFormatBase* format = FindFormat(suffix, 1, side, false);
    SaveFileDialog dialog(parent, this, format, folder, info.fileName(), list, plane, settingsGroup);
    if (!dialog.exec())
        return SaveOptionsPtr();
    // Clears what an earlier failure left. After a cancelled dialog the text set by exec() stays
    // for the caller to read.
    SetLastError(QString());
    return dialog.options();
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
