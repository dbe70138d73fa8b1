// The open and save dialogs around the system file dialogs (replaced here by hooks): the open
// filter, absolute chosen paths, the lost-data warning and the switch to a format that keeps the
// data, the save filter by the image's size, the proposed name, cancelling, and the image bound
// to the options of the chosen suffix's format; every saving format's own options page, bound to
// its options and gone with them unless a dialog took it.
#include "format_env.h"

#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/framework/SaveOptionsBaseWidget.h"
#include "document/data/DocumentData.h"
#include "document/metadata/MetaData.h"
#include "formats/manager/FileDialogs.h"
#include "storage/PlaneTransfer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QPointer>
#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

// Runs the open and save dialogs of FileFormatManager with no system dialog on screen: the
// callbacks in FileDialogHooks::current() are replaced by lambdas that answer for the user and
// record what they were given. Those callbacks are shared by the whole process, so a test that
// sets them first creates the application, then a Hooks object, and only then installs its own.
// GetOpenFileName hands back a list of paths; RunSaveDialog hands back options with a format, a
// target path and the image, or null when a step is cancelled. The options-page test sets no hooks
// and asks the formats for their pages directly.
formattest::Environment* const g_env = formattest::Environment::Install();

// Made once and never destroyed: a QApplication torn down among the exit handlers outlives Qt's
// thread storage.
QApplication& app()
{
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
    // static like the application itself.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// Replaces the hooks for one test and puts the system's back afterwards.
struct Hooks
{
    // The copy is taken here, so a Hooks object has to be declared before the first hook is
    // assigned; declared later, it would save a test's lambda and put that back.
    Hooks() : saved(FileDialogHooks::current()) {}
    // Also runs when an ASSERT leaves the test early. Without it the next test could call a lambda
    // whose captured locals are gone.
    ~Hooks() { FileDialogHooks::current() = saved; }
    FileDialogHooks saved;
};

}  // namespace

TEST(FileDialogs, OpenFilterAndChosenFiles)
{
    app();
    Hooks keep;
    FileFormatManager m;
    QString seenFilter;
    bool seenSingle = false;
    FileDialogHooks::current().openFiles = [&](QWidget*, const QString&, const QString&, const QString& filter, bool single) {
        seenFilter = filter;
        seenSingle = single;
        // One relative and one absolute path, to show that the first is resolved and the second
        // passes through unchanged.
        return QStringList{"relative/a.png", "/abs/b.jpg"};
    };
    const QStringList files = m.GetOpenFileName(nullptr, "/tmp", false, QString());
    // Kept in one string because the same masks appear twice in the filter: in the combined first
    // entry and in the RAW entry.
    const QString rawMasks = "*.3fr *.arq *.arw *.cr2 *.cr3 *.crw *.dcr *.dng *.erf *.fff *.iiq *.kdc *.mdc *.mef *.mos "
                             "*.mrw *.nef *.nrw *.orf *.ori *.pef *.raf *.raw *.rw2 *.rwl *.sr2 *.srf *.srw *.x3f";
    // The first entry joins the masks of the formats that load, then each format has its own entry
    // in registration order, and the catch-all comes last. The text is compared exactly, so a
    // format added, moved or renamed changes this string; note that "RAW Images(" has no space
    // before its bracket.
    EXPECT_EQ(seenFilter, "Image types (*.png *.bmp *.jpg *.jpeg *.tif *.tiff *.webp *.tga *.psd *.psb " + rawMasks +
                              " *.hdr *.svg *.odi);;Portable Network Graphics (*.png);;"
                              "Windows Bitmap (*.bmp);;Joint Photographic Experts Group (*.jpg *.jpeg);;"
                              "Tagged Image File Format (*.tif *.tiff);;Web Picture (*.webp);;Truevision Graphics "
                              "Adapter (*.tga);;Photoshop Format (*.psd);;Large Document Photoshop Format (*.psb);;"
                              "RAW Images(" + rawMasks + ");;High Dynamic Range Image File (*.hdr);;"
                              "Scalable Vector Graphics (*.svg);;Open Document Image (*.odi);;All files (*)")
        << seenFilter.toStdString();
    EXPECT_FALSE(seenSingle);
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0], QDir::current().absoluteFilePath("relative/a.png"));
    EXPECT_EQ(files[1], "/abs/b.jpg");
    // An empty list is what a cancelled dialog returns; it must come back empty, not as a path
    // made from nothing.
    FileDialogHooks::current().openFiles = [](QWidget*, const QString&, const QString&, const QString&, bool) {
        return QStringList();
    };
    EXPECT_TRUE(m.GetOpenFileName(nullptr, "/tmp", true, QString()).isEmpty());
}

TEST(FileDialogs, LostDataIsOfferedAFormatThatKeepsIt)
{
    app();
    Hooks keep;
    // 16-bit RGB with real transparency, proposed as a JPEG.
    PixelPlane plane(0x201Cu, ChannelU16, ISize(8, 8));
    // Four samples for each of the 64 pixels, all 1000. Alpha is therefore 1000 out of 65535,
    // which counts as used transparency.
    std::vector<quint16> v(8 * 8 * 4, 1000);
    tSetData(plane, plane.rect(), v.data(), 0, PixelFormat(0x201Cu, ChannelU16));
    QString asked;
    // Captured by reference, so changing it further down changes the reply without installing the
    // hook again.
    bool answer = true;
    FileDialogHooks::current().askSwitch = [&](QWidget*, const QString&, const QString& text) {
        asked = text;
        return answer;
    };
    QString proposed, filter;
    FileDialogHooks::current().saveFile = [&](QWidget*, const QString&, const QString& path, const QString& f) {
        proposed = path;
        filter = f;
        // Returning the proposed path plays a user who accepts the name as it stands.
        return path;
    };
    FileDialogHooks::current().runOptions = [](QWidget*, QWidget*) { return true; };
    {
        FileFormatManager m;
        // JPEG would lose the alpha and the 16-bit depth, so the question comes first. The yes
        // turns photo.jpg into photo.png before the save dialog opens, which is why both the
        // proposed name and the first filter entry are already PNG.
        SaveOptionsPtr options = m.RunSaveDialog(nullptr, "/tmp/photo.jpg", nullptr, plane, QString());
        EXPECT_TRUE(asked.contains("Transparency, Bit Depth")) << asked.toStdString();
        EXPECT_TRUE(asked.contains("Change the format to 'png'"));
        EXPECT_EQ(proposed, "/tmp/photo.png");
        EXPECT_TRUE(filter.startsWith("Portable Network Graphics")) << filter.toStdString();
        ASSERT_TRUE(options);
        EXPECT_STREQ(options->format->GetFormatKey(), "png");
        EXPECT_EQ(options->targetPath, "/tmp/photo.png");
        EXPECT_EQ(options->plane.size(), ISize(8, 8)) << "the image is bound";
    }
    {
        answer = false;
        FileFormatManager m;
        SaveOptionsPtr options = m.RunSaveDialog(nullptr, "/tmp/photo.jpg", nullptr, plane, QString());
        // Declining the switch leaves the name alone, and the image is saved as JPEG in spite of
        // the loss.
        EXPECT_EQ(proposed, "/tmp/photo.jpg");
        ASSERT_TRUE(options);
        EXPECT_STREQ(options->format->GetFormatKey(), "jpg");
    }
    {
        // Cancelled: no options and the manager says why.
        FileDialogHooks::current().saveFile = [](QWidget*, const QString&, const QString&, const QString&) {
            return QString();
        };
        FileFormatManager m;
        EXPECT_FALSE(m.RunSaveDialog(nullptr, "/tmp/photo.png", nullptr, plane, QString()));
        EXPECT_EQ(m.GetLastError(), "Canceled by user");
    }
    // Each set bit becomes its words, joined by a comma. The order is fixed by the function: 0x010
    // is written first here, yet Transparency, bit 0x002, is named first.
    EXPECT_EQ(SaveFileDialog::LostWords(0x010 | 0x002), "Transparency, Orvex Info");
    // A bit that has no words adds nothing, not even a separator.
    EXPECT_EQ(SaveFileDialog::LostWords(0x020), "");
}

TEST(FileDialogs, TheSaveFilterFollowsTheImageSize)
{
    app();
    Hooks keep;
    // The limits apply to the longer side, so a height of 1 is enough to test them and keeps the
    // plane small.
    PixelPlane wide(0x1Cu, ChannelU8, ISize(70000, 1));
    QString filter;
    FileDialogHooks::current().askSwitch = [](QWidget*, const QString&, const QString&) { return false; };
    FileDialogHooks::current().saveFile = [&](QWidget*, const QString&, const QString&, const QString& f) {
        filter = f;
        return QStringLiteral("/tmp/x.jpg");
    };
    FileDialogHooks::current().runOptions = [](QWidget*, QWidget*) { return false; };
    FileFormatManager m;
    // The options dialog is cancelled: no options.
    EXPECT_FALSE(m.RunSaveDialog(nullptr, "/tmp/x.png", nullptr, wide, QString()));
    EXPECT_FALSE(filter.contains("JPEG")) << filter.toStdString();
    EXPECT_TRUE(filter.contains("Portable Network Graphics"));
    // Beyond 30000 pixels a side only the large-document variant of PSD is offered.
    EXPECT_FALSE(filter.contains("Photoshop Format (*.psd)")) << filter.toStdString();
    EXPECT_TRUE(filter.contains("Large Document Photoshop Format (*.psb)")) << filter.toStdString();
    // Exactly 30000 is still allowed for PSD: the limit is inclusive.
    PixelPlane big(0x1Cu, ChannelU8, ISize(30000, 1));
    EXPECT_FALSE(m.RunSaveDialog(nullptr, "/tmp/x.png", nullptr, big, QString()));
    // The mask is part of the text searched for because the words "Photoshop Format" also occur in
    // the large-document entry.
    EXPECT_TRUE(filter.contains("Photoshop Format (*.psd)")) << filter.toStdString();
}

TEST(FileDialogs, EverySavingFormatWithChoicesBringsItsOwnOptionsPage)
{
    app();
    // The native format is registered only when its switch is on, and the table below has a row
    // for it.
    FileFormatManager m(FileFormatManager::Switches::All());
    struct Case
    {
        const char* key;
        const char* form;
        const char* box;  // a check box only that format's page has
        const char* keep;  // the box of a keep choice, its feature and its lost bit
        int feature;
        // A feature and its loss are different bits: transparency is 0x004 as a feature and 0x002
        // as a loss, so a row needs both.
        int lost;
    };
    const Case cases[] = {
        {"png", "SaveOptionsPNGClass", "chInterlaced", "chProfile", Feature::Profile, Lost::Profile},
        {"bmp", "SaveOptionsBMPClass", "chCompress", "chAlpha", Feature::Transparency, Lost::Transparency},
        {"jpg", "SaveOptionsJpegClass", "chExif", "chExif", Feature::Exif, Lost::Exif},
        {"tif", "SaveOptionsTIFFClass", "chTiles", "chExif", Feature::Exif, Lost::Exif},
        {"psd", "SaveOptionsPSDClass", "chLayers", "chAlpha", Feature::Transparency, Lost::Transparency},
        {"psb", "SaveOptionsPSDClass", "chDocPath", "chLayers", Feature::Layers, Lost::Layers},
        {"orvex", "SaveOptionsOrvexClass", "chExif", "chProfile", Feature::Profile, Lost::Profile}};
    // Every format that saves has a page; it goes with its options unless a dialog took it.
    for (FileFormatBase* format : m.Formats()) {
        if (!format->CanSave())
            continue;
        SCOPED_TRACE(format->GetFormatKey());
        // Wrapped in QByteArray so that the characters are compared; == on two plain char pointers
        // would compare addresses.
        if (QByteArray(format->GetFormatKey()) == "svg") {
            // SVG offers no choices: the dialog shows no page for it.
            EXPECT_TRUE(format->CreateSaveOptionsPage(2, 1, ISize(16, 16), 0, 0, QString())->page.isNull());
            continue;
        }
        // QPointer does not own the page and turns null when the widget is destroyed, so the
        // deletion can be checked without touching freed memory.
        QPointer<QWidget> page;
        {
            SaveOptionsPtr options = format->CreateSaveOptionsPage(2, 1, ISize(16, 16), 0, 0, QString());
            ASSERT_TRUE(options);
            page = options->page;
            EXPECT_TRUE(qobject_cast<SaveOptionsBaseWidget*>(page.data()));
        }
        EXPECT_TRUE(page.isNull()) << "a page no dialog took goes with its options";
        // Declared outside the inner block so that it outlives the options; as the parent it
        // deletes the page at the end of this pass.
        QWidget dialog;
        {
            SaveOptionsPtr options = format->CreateSaveOptionsPage(2, 1, ISize(16, 16), 0, 0, QString());
            page = options->page;
            ASSERT_TRUE(page);
            // Having a parent is what marks the page as taken: the options then leave it alone
            // when they go, and deleting it is up to the parent.
            page->setParent(&dialog);
        }
        EXPECT_FALSE(page.isNull()) << "a page in a dialog stays with the dialog";
    }
    // Each page is its own format's and edits these very options.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // FindFormat moves the format it finds to the front of m.Formats(), so it is called in a
        // loop over the table and not while walking that list. The last argument makes it return
        // null for an unknown key instead of falling back to another format.
        FileFormatBase* format = m.FindFormat(QString::fromLatin1(c.key), FileFormatManager::ModeSave, 16, true);
        ASSERT_TRUE(format);
        EXPECT_TRUE(format->CreateSaveOptions(2, 1, ISize(16, 16), c.feature, 0, QString())->page.isNull())
            << "options without a page stay without one";
        QPointer<QWidget> page;
        {
            // The page has no parent here, so it lives only as long as these options; the checks
            // on its boxes have to stay inside this block.
            SaveOptionsPtr options =
                format->CreateSaveOptionsPage(2, 1, ISize(16, 16), c.feature, 0, QString());
            page = options->page;
            ASSERT_TRUE(page);
            // PSD and PSB share one form, so both rows expect the same object name.
            EXPECT_EQ(page->objectName(), c.form);
            EXPECT_TRUE(page->findChild<QCheckBox*>(c.box));
            // The page edits these very options: a used feature shows as kept until unticked.
            auto* keep = page->findChild<QCheckBox*>(c.keep);
            ASSERT_TRUE(keep);
            EXPECT_TRUE(keep->isEnabled());
            EXPECT_TRUE(keep->isChecked());
            EXPECT_TRUE(options->choices & c.feature);
            // The choice is read on the very next line, so the page has to write it into the
            // options at once and not when a dialog is accepted.
            keep->click();
            EXPECT_FALSE(options->choices & c.feature);
            // The options were created with nothing lost; the loss is worked out from a feature
            // that is used but no longer chosen.
            EXPECT_TRUE(options->GetLostFeatures() & c.lost);
        }
    }
}

TEST(FileDialogs, ANameWithoutSuffixIsProposedInTheFormatItWasReadFrom)
{
    app();
    Hooks keep;
    PixelPlane plane(0x1Cu, ChannelU8, ISize(8, 8));
    QString proposed, filter;
    FileDialogHooks::current().askSwitch = [](QWidget*, const QString&, const QString&) { return false; };
    FileDialogHooks::current().saveFile = [&](QWidget*, const QString&, const QString& path, const QString& f) {
        proposed = path;
        filter = f;
        // An empty name cancels each run, after the proposed name and the filter have been
        // recorded.
        return QString();
    };
    DocumentList list;
    DocumentData::ptr_t document(new DocumentData());
    MetaData::ptr_t metadata(new MetaData());
    // Checks that a new MetaData hands out the section, since the next line uses the pointer
    // directly.
    ASSERT_TRUE(metadata->GetSectionForEdit("/TMP/FileHints"));
    // The hint is in capitals, as the TGA loader writes it, while the proposed suffix is expected
    // in lower case.
    metadata->GetSectionForEdit("/TMP/FileHints")->SetValue("FileFormat", QStringLiteral("TGA"));
    document->SetMetaData(metadata);
    list.entries.push_back({document, QStringLiteral("scan")});
    list.current = 0;

    FileFormatManager m;
    // With no suffix in the path, the hint of the list's current entry picks the format; TGA then
    // leads the filter and supplies the suffix.
    EXPECT_FALSE(m.RunSaveDialog(nullptr, "/tmp/scan", &list, plane, QString()));
    EXPECT_TRUE(filter.startsWith("Truevision Graphics Adapter")) << filter.toStdString();
    EXPECT_EQ(QFileInfo(proposed).suffix(), "tga") << proposed.toStdString();
    EXPECT_EQ(QFileInfo(proposed).absolutePath(), "/tmp");

    // A suffix of its own wins over the hint.
    EXPECT_FALSE(m.RunSaveDialog(nullptr, "/tmp/scan.png", &list, plane, QString()));
    EXPECT_TRUE(filter.startsWith("Portable Network Graphics")) << filter.toStdString();
    EXPECT_EQ(proposed, "/tmp/scan.png");
}

TEST(FileDialogs, AChosenFormatClearsTheLastError)
{
    app();
    Hooks keep;
    PixelPlane plane(0x1Cu, ChannelU8, ISize(8, 8));
    FileDialogHooks::current().askSwitch = [](QWidget*, const QString&, const QString&) { return false; };
    FileDialogHooks::current().saveFile = [](QWidget*, const QString&, const QString& path, const QString&) {
        return path;
    };
    FileDialogHooks::current().runOptions = [](QWidget*, QWidget*) { return true; };
    FileFormatManager m;
    // A message left from an earlier cancel; a successful run must not leave it for the caller to
    // mistake for a new failure.
    m.SetLastError("Canceled by user");
    EXPECT_TRUE(m.RunSaveDialog(nullptr, "/tmp/photo.png", nullptr, plane, QString()));
    EXPECT_TRUE(m.GetLastError().isEmpty()) << m.GetLastError().toStdString();
}

// A chosen name whose suffix no format able to save the image owns is saved in the format the
// manager falls back to: the file is then named for that format, not for one it is not in.
struct SuffixCase
{
    const char* name;
    // The height is always 1, so this is the side the format limits are checked against.
    int width;
    const char* chosen;   // the file name typed into the system dialog
    const char* written;  // the file name of the options' target
};

TEST(FileDialogs, TheTargetIsNamedForTheFormatItIsWrittenIn)
{
    app();
    Hooks keep;
    // When the suffix's format cannot take the image, the fallback suffix is added to the whole
    // name and replaces nothing: at 40000 pixels PSD is over its 30000, PNG takes over, and
    // wide.psd becomes wide.psd.png. A suffix that does fit keeps its spelling and capitals, and a
    // name without one stays bare.
    const SuffixCase cases[] = {
        {"PSD beyond its largest side", 40000, "wide.psd", "wide.psd.png"},
        {"JPEG beyond its largest side", 70000, "wide.JPG", "wide.JPG.png"},
        {"a suffix of no format", 8, "notes.txt", "notes.txt.png"},
        {"the format's own suffix", 8, "photo.psd", "photo.psd"},
        {"another of the format's suffixes", 8, "photo.tiff", "photo.tiff"},
        {"a suffix in capitals", 8, "photo.PNG", "photo.PNG"},
        {"large-document PSD beyond PSD's side", 40000, "wide.psb", "wide.psb"},
        {"no suffix", 8, "scan", "scan"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const SuffixCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString chosen = QDir(dir.path()).filePath(QString::fromUtf8(c.chosen));
        FileDialogHooks::current().askSwitch = [](QWidget*, const QString&, const QString&) { return false; };
        // Captures this pass's chosen name by reference, so the hook has to be set again on every
        // pass.
        FileDialogHooks::current().saveFile = [&](QWidget*, const QString&, const QString&, const QString&) { return chosen; };
        FileDialogHooks::current().runOptions = [](QWidget*, QWidget*) { return true; };
        // The folder stays empty, since RunSaveDialog only prepares options and writes no file;
        // any question about replacing one is therefore an error.
        FileDialogHooks::current().askReplace = [](QWidget*, const QString&) -> bool {
            ADD_FAILURE() << "no file to replace";
            return false;
        };
        PixelPlane plane(0x1Cu, ChannelU8, ISize(c.width, 1));
        // A new manager for each case: finding a format reorders the list, and the fallback takes
        // the first one that fits, so a reused manager could fall back to the format of the case
        // before instead of PNG.
        FileFormatManager m;
        const SaveOptionsPtr options = m.RunSaveDialog(nullptr, dir.path() + "/photo.png", nullptr, plane, QString());
        ASSERT_TRUE(options);
        EXPECT_EQ(options->targetPath.toStdString(), QDir(dir.path()).filePath(QString::fromUtf8(c.written)).toStdString());
        // The written name's suffix is among the saving format's own patterns.
        const QString suffix = QFileInfo(options->targetPath).suffix();
        if (!suffix.isEmpty()) {
            // Lower-cased because the format's patterns are in lower case; photo.PNG would not
            // match otherwise.
            EXPECT_TRUE(QString::fromUtf8(options->format->GetFilter()).contains("*." + suffix.toLower()))
                << options->format->GetFilter();
        }
    }
}

TEST(FileDialogs, ANameMadeForTheFormatIsReplacedOnlyWhenTheUserSaysSo)
{
    app();
    Hooks keep;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Only the second name exists on disk. The system dialog knows just the chosen one, so it
    // cannot have asked about the file that would really be overwritten.
    const QString chosen = dir.filePath("wide.psd"), written = dir.filePath("wide.psd.png");
    QFile old(written);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    // Closed before the dialogs run, so that the file is complete on disk and no handle is held on
    // it.
    old.close();
    FileDialogHooks::current().askSwitch = [](QWidget*, const QString&, const QString&) { return false; };
    FileDialogHooks::current().saveFile = [&](QWidget*, const QString&, const QString&, const QString&) { return chosen; };
    FileDialogHooks::current().runOptions = [](QWidget*, QWidget*) { return true; };
    PixelPlane wide(0x1Cu, ChannelU8, ISize(40000, 1));
    // Both answers can use the same old file, because accepting only returns options and does not
    // write.
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced" : "kept");
        QStringList asked;
        FileDialogHooks::current().askReplace = [&](QWidget*, const QString& path) {
            asked << path;
            return replace;
        };
        FileFormatManager m;
        const SaveOptionsPtr options = m.RunSaveDialog(nullptr, dir.filePath("photo.png"), nullptr, wide, QString());
        // Exactly one question, and about the name with the added suffix, not the one the user
        // typed.
        EXPECT_EQ(asked, QStringList{written});
        // Refusing the replacement cancels the whole save: no options come back, and the error is
        // the same as for a cancelled dialog.
        EXPECT_EQ(bool(options), replace);
        if (options)
            EXPECT_EQ(options->targetPath.toStdString(), written.toStdString());
        else
            EXPECT_EQ(m.GetLastError().toStdString(), "Canceled by user");
    }
}
