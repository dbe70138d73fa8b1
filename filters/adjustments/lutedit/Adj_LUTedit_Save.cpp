// The LUT editor's "OK" (store in the LUT library), "Export LUT" (.3dl or .cube file) and
// "Write to file" (the cube as a Hald image).

#include "filters/adjustments/lutedit/Adj_LUTedit_UI.h"

#include "filters/adjustments/lut/LutHald.h"
#include "filters/adjustments/lut/LutLibrary.h"
#include "filters/adjustments/lutedit/LutEditState.h"
#include "filters/adjustments/lutedit/PolarView.h"
#include "foundation/Locations.h"
#include "gui/docks/OrvexMessageBox.h"
#include "gui/widgets/ApplicationServices.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSpinBox>

namespace Orvex::Document {

namespace {

const QString kLastPath = QStringLiteral("Filters/LastLUTsPath");

// Looks texts up under the context that init also uses for the window title, so all of the
// editor's own strings share one translation context.
QString trUi(const char* text)
{
    return QCoreApplication::translate("Adj_LUTedit_UIClass", text);
}

QString title()
{
    return QGuiApplication::applicationDisplayName();
}

// One chooser serves every editor dialog. The static is built on first use and handed out by
// reference, so that setFileChooser can replace it and later exports and Hald saves go through the
// replacement. The default returns an empty string when the user cancels, which the callers take
// as "stop".
Adj_LUTedit_UI::FileChooser& chooser()
{
    static Adj_LUTedit_UI::FileChooser c = [](QWidget* parent, const QString& caption, const QString& file,
                                              const QString& filter) {
        return QFileDialog::getSaveFileName(parent, caption, file, filter);
    };
    return c;
}

void rememberPath(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    GUI::applicationSettingsGroup(QString()).setValue(kLastPath, path);
}

// True when there is no table, when neither part holds values, or when both parts are switched
// off. A LUT whose curves are filled but inactive, with an inactive grid, therefore counts as
// empty.
bool noData(const std::shared_ptr<cLUT_1D3_3D>& t)
{
    return !t || (t->curves[0].empty() && t->grid.values().empty()) || (!t->curvesActive && !t->gridActive);
}

} // namespace

void Adj_LUTedit_UI::setFileChooser(FileChooser c)
{
    chooser() = std::move(c);
}

// Turns what was typed into a bare preset name: forbidden characters go first, then one trailing
// .cube or .3dl in either case. "a/b:My.Look.CUBE" becomes "abMy.Look". An empty result tells the
// callers that there is no usable name.
QString Adj_LUTedit_UI::cleanName(const QString& text)
{
    static const QRegularExpression bad(QStringLiteral("[/\\\\<>|!%@:*?]"));
    QString name = text;
    name.remove(bad);
    if (name.endsWith(QLatin1String(".cube"), Qt::CaseInsensitive) ||
        name.endsWith(QLatin1String(".3dl"), Qt::CaseInsensitive))
        name.truncate(name.lastIndexOf(QLatin1Char('.')));
    if (name.isEmpty() || name == QLatin1String("Untitled.3dl"))
        return QString();
    return name;
}

// Looks at the published table in params_, not at editedLut_, so edits still waiting for the timer
// do not count.
bool Adj_LUTedit_UI::hasNoData() const
{
    return noData(params_ ? params_->table : nullptr);
}

// Takes the first word of the format entry's visible text. The callers append it to names and file
// filters as it stands, so that word must be the extension with its dot, also after a change of
// the entries' wording.
QString Adj_LUTedit_UI::formatExtension() const
{
    return cboxFormat_->currentText().section(QLatin1Char(' '), 0, 0);
}

// Joins the folder of the last written file with the given file name. A last path of
// "D:/luts/old.cube" and the name "new.3dl" give "D:/luts/new.3dl".
QString Adj_LUTedit_UI::suggestedFile(const QString& name) const
{
    QString last = GUI::applicationSettingsGroup(QString()).value(kLastPath).toString();
    if (last.isEmpty())
        last = Locations::locate(Locations::UserDocuments, QStringLiteral("/"));
    last.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int slash = last.lastIndexOf(QLatin1Char('/'));
    // A remembered path without a slash has no folder, so the current directory stands in. A file
    // directly under the root, such as "/x.cube", leaves an empty string here, and the slash added
    // below makes it the root again.
    QString folder = slash < 0 ? QStringLiteral(".") : last.left(slash);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QFileInfo(name).fileName();
}

// Works on a copy, so the live record stays as it is until the caller knows that the file was
// written. The table and the interpolation come along with the copy; the text fields come from the
// form. params_ must be set, which both callers check.
LutParams Adj_LUTedit_UI::recordToWrite(const QString& name) const
{
    LutParams r = *params_;
    r.name = name;
    r.title = lineTitle_->text();
    r.comments = textComment_->toPlainText().split(QLatin1Char('\n'));
    r.copyright = lineCopyrt_->text();
    r.createdBy = lineCreated_->text();
    // The polar grid is stored beside the cube, so that completeInit can bring the same nodes back
    // through parseGridState instead of fitting them to the cube.
    r.presetData = makeGridState(cboxCSpace_->currentData().toInt(), polarView_->offsets());
    return r;
}

void Adj_LUTedit_UI::on_btnSave_clicked()
{
    if (!canSavePreset_ || !params_)
        return;
    // hasNoData and recordToWrite both read params_, so the pending edits have to reach it before
    // either runs.
    publishPendingEdits();
    if (hasNoData()) {
        GUI::OrvexMessageBox::critical(nullptr, title(), trUi("No data to save"));
        return;
    }
    QString name = cleanName(lineFName_->text());
    if (name.isEmpty()) {
        GUI::OrvexMessageBox::critical(nullptr, title(), trUi("Preset name not specified"));
        return;
    }
    // A leading dot is refused because init treats such names as presets that cannot be saved.
    if (name.startsWith(QLatin1Char('.'))) {
        GUI::OrvexMessageBox::critical(nullptr, title(), trUi("Invalid preset name"));
        return;
    }
    name += formatExtension();
    // The field now shows the name with its extension. If the save stops further down, the next
    // click passes it through cleanName again, so "look.3dl" saved as .cube gives "look.cube" and
    // not "look.3dl.cube".
    lineFName_->setText(name);
    LUTLibrary& library = LUTLibrary::instance();
    LutParams named;
    named.name = name;
    // A new preset never replaces an existing file; it only gets its folder made if that is
    // absent. An existing preset is meant to be replaced, so there the user is asked instead.
    if (isNew_) {
        const QString path = library.filePath(named);
        if (QFileInfo::exists(path)) {
            GUI::OrvexMessageBox::information(nullptr, title(),
                                              QCoreApplication::translate("DocumentFilters", "Preset already exist") +
                                                  QLatin1Char('\n') + path);
            return;
        }
        const QString folder = QFileInfo(path).absolutePath();
        if (!QFileInfo::exists(folder) && !QDir().mkpath(folder)) {
            GUI::OrvexMessageBox::information(nullptr, title(),
                                              QCoreApplication::translate("Batching", "Cannot create folder") +
                                                  QLatin1Char('\n') + folder);
            return;
        }
    } else if (GUI::OrvexMessageBox::question(this, title(), trUi("Overwrite preset?"),
                                              QDialogButtonBox::Yes | QDialogButtonBox::No) != QDialogButtonBox::Yes) {
        return;
    }
    const LutParams written = recordToWrite(name);
    // On failure the dialog stays open with params_ unchanged, and the user can try again or
    // cancel.
    if (!library.save(written, isNew_)) {
        GUI::OrvexMessageBox::warning(nullptr, title(), trUi("Error during saving of file"));
        return;
    }
    *params_ = written;
    // Set before closing, so that neither reject nor closeEvent runs restoreOriginal and puts the
    // old table back over the record just saved.
    closed_ = true;
    accept();
}

// Writes a file outside the library and leaves the dialog open. Neither params_ nor closed_
// changes, so a later Cancel still undoes the edits in the record.
void Adj_LUTedit_UI::on_btnSaveAs_clicked()
{
    if (!params_)
        return;
    publishPendingEdits();
    if (hasNoData()) {
        GUI::OrvexMessageBox::warning(nullptr, title(), trUi("No data to save"));
        return;
    }
    QString name = cleanName(lineFName_->text());
    if (name.isEmpty()) {
        GUI::OrvexMessageBox::warning(nullptr, title(), trUi("File name not specified"));
        return;
    }
    const QString ext = formatExtension();
    name += ext;
    lineFName_->setText(name);
    QString path = chooser()(this, QCoreApplication::translate("DocumentFilters", "Export LUT"), suggestedFile(name),
                             QCoreApplication::translate("Adjustment_LUT3D", "3D LUTs") +
                                 QStringLiteral(" (*%1)").arg(ext));
    if (path.isEmpty())
        return;
    // The chooser may return a name typed without an extension. The test ignores case, so
    // "Look.CUBE" is kept as it is.
    if (!path.endsWith(ext, Qt::CaseInsensitive))
        path += ext;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The whole file path is stored; suggestedFile cuts it back to the folder next time.
    rememberPath(path);
    if (!LUTLibrary::writeFile(recordToWrite(name), path))
        GUI::OrvexMessageBox::warning(nullptr, title(), trUi("Error during saving of file"));
}

void Adj_LUTedit_UI::on_btnSaveHald_clicked()
{
    QString name = cleanName(lineFName_->text());
    if (name.isEmpty()) {
        GUI::OrvexMessageBox::warning(nullptr, title(), trUi("File name not specified"));
        return;
    }
    name += QStringLiteral(".png");
    QString path = chooser()(this, trUi("Save to Hald image"), suggestedFile(name),
                             QCoreApplication::translate("Adjustment_LUT3D", "Hald images") + QStringLiteral(" (*.png)"));
    if (path.isEmpty())
        return;
    if (!path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        path += QStringLiteral(".png");
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    rememberPath(path);
    const int n = sboxCubeSize_->value();
    // The spin box can already hold a size that the grid takes on only in OnDefferedUpdate. Past
    // this test n is the size of both.
    if (n != editedLut_->grid.geometry().size)
        return;
    const int level = cboxHaldLevel_->currentData().toInt();
    // A Hald image of a given level holds a cube whose edge is the level squared: level 5 needs a
    // cube of 25, level 8 one of 64. A combo entry without a number yields 0 and is refused as
    // well.
    if (level <= 0 || n != level * level) {
        GUI::OrvexMessageBox::warning(nullptr, title(), trUi("Error: cube size is not the square of hald-level"));
        return;
    }
    QString error;
    const QImage image = haldImageOf(editedLut_->gridActive ? editedLut_.get() : nullptr, level, &error);
    if (image.isNull() || !writeHaldImage(path, image, &error))
        GUI::OrvexMessageBox::critical(nullptr, title(), trUi("Error during saving of file"));
}

} // namespace Orvex::Document
