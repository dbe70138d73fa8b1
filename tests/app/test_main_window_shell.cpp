// The main window's shell around the editing: built from its forms (top bar in its roll-up bar,
// palette docked left, navigator box, side panel), its layout kept across a restart, express and
// advanced mode, the shortcut list, recent files, preferences, a cancelled load, flattening on
// load, and the print and crop hand-over. Settings live in the test application's own folder.

#include "app_test_support.h"

#include "app/OptionsUI.h"
#include "app/OrvexApplication.h"
#include "app/PentimoreActionSet.h"
#include "app/PluginUI.h"
#include "app/PrintFilterCommon.h"
#include "modal_answer.h"
#include "app/ShortcutList.h"
#include "document/layers/RasterLayer.h"
#include "document/workspace/DocumentCompositor.h"
#include "document_ui/EvalProgressBar.h"
#include "filters/crop/CropEditor.h"
#include "formats/manager/FileFormatManager.h"
#include "gui/docks/LineDock.h"
#include "gui/docks/RollupBar.h"
#include "gui/docks/RollupBox.h"
#include "gui/docks/ToolPalette.h"
#include "gui/styles/OrvexStyle.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/styles/UiScale.h"
#include "gui/widgets/OrvexParam.h"
#include "gui/widgets/PowerParam.h"
#include "storage/PixelPlane.h"
#include "ui_PentimoreCombinedUI.h"
#include "view/ImageWindow.h"
#include "view/SnapContext.h"
#include "view/WorkSpaceFilterProxy.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileOpenEvent>
#include <QGroupBox>
#include <QImage>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QLabel>
#include <QMessageBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

#include <cerrno>
#include <cmath>
#include <limits>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

using namespace Orvex;

namespace {

// The photo's own layers: the window adds its hidden correction layers beside them.
size_t rasterLayers(const Document::DocumentData& document)
{
    size_t n = 0;
    for (const auto& child : document.GetRoot().children())
        n += qobject_cast<Document::RasterLayer*>(child.get()) != nullptr;
    return n;
}

QImage makePhoto(int w, int h, int seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 3 + seed) & 255, (y * 5 + seed) & 255, (x + y + seed) & 255));
    return img;
}

SettingsGroupRW root()
{
    return OrvexApplication::instance()->settingsGroup(QString());
}

class Shell : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OrvexTest::testApplication();
        ASSERT_TRUE(dir.isValid());
        SettingsGroupRW s = root();
        for (const char* key : {"geometry", "isExpress", "Topbar/LockPanel", "Topbar/isExpanded", "boxNavgExpanded",
                                "recentFiles", "recentCount", "Tools/PenAlpha", "Tools/ShowPanel", "InitZoom",
                                "CropEditor"})
            s.remove(QLatin1String(key));
        for (int i = 0; i < 3; ++i) {
            photos << dir.filePath(QStringLiteral("photo%1.png").arg(i));
            ASSERT_TRUE(makePhoto(120 + 20 * i, 90, i * 40).save(photos.back()));
        }
    }
    void TearDown() override
    {
        if (window)
            waitFiles();
        window.reset();
        // a failed assertion leaves what a test wrote there for the next one
        root().remove(QStringLiteral("CropEditor"));
    }
    void start()
    {
        window = std::make_unique<PluginUI>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
    }
    void restart()
    {
        window.reset();
        start();
    }
    void waitFiles()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !window->isLoading() && !window->isSaving() && !window->loadThread()->isRunning(); }, 20000));
        QCoreApplication::processEvents();
    }
    // The tool palette's button whose tool tip starts with the tool's name, or null.
    QToolButton* paletteButton(const QString& name) const
    {
        auto* palette = qobject_cast<GUI::ToolPalette*>(window->toolPalette());
        if (!palette)
            return nullptr;
        for (QToolButton* b : palette->findChildren<QToolButton*>())
            if (b->defaultAction() && b->defaultAction()->toolTip().startsWith(name))
                return b;
        return nullptr;
    }
    void open(const QString& path)
    {
        window->openImage(path);
        waitFiles();
    }
    // The first photo open with the retouching filter at work: the id of its history group.
    int openInRetouchGroup()
    {
        start();
        open(photos[0]);
        return window->retouchFilter().isolationGroup();
    }
    // One undo step of the window's workspace: a copy of the active layer, shifted.
    void duplicateLayer(const DPoint& offset)
    {
        Document::WorkSpace& ws = window->workSpace();
        std::vector<Document::WorkSpace::sLayerIdMap> map;
        ws.BeginTransaction(QStringLiteral("Duplicate"), QString(), Document::TransactionSingleCommand);
        ws.InsertLayers(ws.GetDocument(), ws.GetActiveLayers(), offset, map, 1);
        ws.CommitTransaction();
    }
    template <class T = QWidget>
    T* child(const char* name)
    {
        return window->findChild<T*>(QLatin1String(name));
    }

    QTemporaryDir dir;
    QStringList photos;
    std::unique_ptr<PluginUI> window;
};

} // namespace

TEST_F(Shell, FirstStartBuildsTheFormsIntoTheFrame)
{
    start();
    EXPECT_EQ(window->objectName(), QStringLiteral("PluginUIClass"));
    EXPECT_EQ(window->size(), QSize(700, 500));
    // the top bar rolls up inside its bar, which the frame docks above the body
    auto* bar = child<GUI::RollupBar>("topRollup");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(window->serviceTopPanel->parentWidget(), bar);
    EXPECT_NE(bar->parentWidget(), window->centralWidget_);
    EXPECT_TRUE(bar->isExpanded());
    EXPECT_FALSE(window->btnTopbarMini->isVisible()) << "a locked bar offers no roll buttons";
    // the palette in a line dock of the frame, not in the central widget
    auto* palette = qobject_cast<GUI::ToolPalette*>(window->toolPalette());
    ASSERT_NE(palette, nullptr);
    EXPECT_NE(qobject_cast<GUI::LineDock*>(palette->parentWidget()), nullptr);
    EXPECT_FALSE(window->centralWidget_->isAncestorOf(palette));
    EXPECT_TRUE(palette->isVisible());
    EXPECT_TRUE(window->boxNavigator->isExpanded());
    EXPECT_EQ(window->boxNavigator->contentWidget(), window->mainNavigator);
    // express mode by default, the side panel current
    EXPECT_TRUE(window->isExpress());
    EXPECT_EQ(window->stackedParams->currentWidget(), window->combinedWidget());
    EXPECT_FALSE(window->btnOK->isVisible());
    EXPECT_FALSE(window->actions()->saveAction()->isEnabled());
    EXPECT_FALSE(window->btnStrokeLoad->isEnabled());
}

// Express hides the correction tabs and the strokes buttons and puts the sepia box into the
// engine's group; advanced shows them and puts it back under the corrections.
TEST_F(Shell, ExpressModeHidesTheTabsAndStrokesButtons)
{
    start();
    Ui::pentimoreCombinedUI* form = window->combinedForm();
    window->btnAdvanced->click();
    EXPECT_FALSE(window->isExpress());
    EXPECT_TRUE(form->tabWidget->isVisible());
    EXPECT_TRUE(window->btnStrokeLoad->isVisible());
    EXPECT_TRUE(window->btnStrokeSave->isVisible());
    EXPECT_EQ(form->cbSepia->parentWidget(), form->gbPostprocessing);
    EXPECT_TRUE(form->pentimoreWidget->isAncestorOf(window->retouchFilter().GetPanelUI()));
    EXPECT_FALSE(window->retouchFilter().GetOption(1).toBool());

    window->btnExpress->click();
    EXPECT_TRUE(window->isExpress());
    EXPECT_TRUE(window->btnExpress->isChecked());
    EXPECT_FALSE(window->btnAdvanced->isChecked());
    EXPECT_FALSE(form->tabWidget->isVisible());
    EXPECT_FALSE(window->btnStrokeLoad->isVisible());
    EXPECT_FALSE(window->btnStrokeSave->isVisible());
    EXPECT_NE(form->cbSepia->parentWidget(), form->gbPostprocessing);
    auto* group = qobject_cast<QGroupBox*>(form->cbSepia->parentWidget());
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(QStringList({"grpOldStyle", "grpNewStyle", "grpAI_Style"}).contains(group->objectName()));
    EXPECT_FALSE(form->pentimoreWidget->isAncestorOf(window->retouchFilter().GetPanelUI()));
    EXPECT_TRUE(window->retouchFilter().GetOption(1).toBool());
}

// Mode, top bar, navigator box and geometry come back after a restart.
TEST_F(Shell, LayoutIsRestoredAfterARestart)
{
    root().setValue(QStringLiteral("Topbar/LockPanel"), false);
    start();
    window->btnAdvanced->click();
    window->boxNavigator->doExpand(false, false);
    window->btnTopbarMini->click();
    ASSERT_FALSE(window->topRollup->isExpanded());
    window->resize(820, 610);
    QCoreApplication::processEvents();
    restart();
    EXPECT_FALSE(window->isExpress());
    EXPECT_TRUE(window->btnAdvanced->isChecked());
    EXPECT_FALSE(window->boxNavigator->isExpanded());
    EXPECT_FALSE(window->topRollup->isExpanded()) << "unlocked: the stored state";
    EXPECT_EQ(window->size(), QSize(820, 610));

    // locked, the stored collapsed state is ignored
    window.reset();
    root().setValue(QStringLiteral("Topbar/LockPanel"), true);
    start();
    EXPECT_TRUE(window->topRollup->isExpanded());
}

TEST_F(Shell, RecentFilesSurviveARestartNewestFirst)
{
    start();
    EXPECT_TRUE(window->recentFilesMenu()->actions().isEmpty());
    EXPECT_FALSE(window->recentFilesMenu()->isEnabled());
    open(photos[0]);
    open(photos[1]);
    open(photos[0]); // moves to the end, no second entry
    EXPECT_EQ(root().value(QStringLiteral("recentFiles")).toStringList(), (QStringList{photos[1], photos[0]}));
    restart();
    QMenu* menu = window->recentFilesMenu();
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), photos[0]);
    EXPECT_EQ(menu->actions()[1]->text(), photos[1]);

    // a vanished file leaves the list at the next open; the count limits the menu
    ASSERT_TRUE(QFile::remove(photos[1]));
    open(photos[2]);
    EXPECT_EQ(root().value(QStringLiteral("recentFiles")).toStringList(), (QStringList{photos[0], photos[2]}));
    root().setValue(QStringLiteral("recentCount"), 1);
    ASSERT_EQ(window->recentFilesMenu()->actions().size(), 1);
    EXPECT_EQ(window->recentFilesMenu()->actions()[0]->data().toString(), photos[2]);

    // choosing an entry opens it
    window->recentFilesMenu()->actions()[0]->trigger();
    waitFiles();
    EXPECT_EQ(window->currentFilePath(), photos[2]);
}

// A file named relative to the working folder, as on the command line, is opened, listed and
// remembered under its full path, so that a start from another folder still finds it.
TEST_F(Shell, ARelativeNameIsKeptAsTheFullPath)
{
    start();
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    QCoreApplication::postEvent(window.get(), new QFileOpenEvent(QFileInfo(photos[1]).fileName()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->currentFilePath().isEmpty(); }, 20000));
    waitFiles();
    ASSERT_TRUE(QDir::setCurrent(before));
    const QString full = QDir(dir.path()).absoluteFilePath(QStringLiteral("photo1.png"));
    EXPECT_EQ(window->currentFilePath().toStdString(), full.toStdString());
    EXPECT_EQ(root().value(QStringLiteral("recentFiles")).toStringList().join(QLatin1Char('|')).toStdString(),
              full.toStdString());
    EXPECT_EQ(root().value(QStringLiteral("currentLoadPath")).toString().toStdString(), full.toStdString());
}

// One file named with "./", "//" or "sub/.." is one entry of the recent list, under its plain
// full path, whichever spelling opened it last; a name through a link opens the file it names.
TEST_F(Shell, OneFileUnderTwoSpellingsIsOneRecentEntry)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const QString folder = dir.path();
    start();
    for (const QString& spelling : {folder + QStringLiteral("/./photo1.png"), folder + QStringLiteral("//photo1.png"),
                                    folder + QStringLiteral("/sub/../photo1.png")}) {
        open(photos[1]);
        open(spelling);
        EXPECT_EQ(root().value(QStringLiteral("recentFiles")).toStringList().join(QLatin1Char('|')).toStdString(),
                  photos[1].toStdString())
            << spelling.toStdString();
    }

    // through a link, "lnk/.." is the folder above the link's target: that file is the one opened
    QTemporaryDir other;
    ASSERT_TRUE(QDir(other.path()).mkdir(QStringLiteral("deep")));
    ASSERT_TRUE(makePhoto(60, 40, 200).save(other.filePath(QStringLiteral("photo1.png"))));
    ASSERT_TRUE(QFile::link(other.filePath(QStringLiteral("deep")), folder + QStringLiteral("/lnk")));
    const QString throughLink = folder + QStringLiteral("/lnk/../photo1.png");
    open(throughLink);
    EXPECT_EQ(window->currentFilePath().toStdString(), throughLink.toStdString());
    EXPECT_EQ(window->workSpace().GetDocument()->GetSize().width, 60);
    EXPECT_EQ(root().value(QStringLiteral("recentFiles")).toStringList().join(QLatin1Char('|')).toStdString(),
              (photos[1] + QLatin1Char('|') + throughLink).toStdString());

    // and so when named from the working folder, as on the command line
    open(photos[1]);
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder));
    open(QStringLiteral("lnk/../photo1.png"));
    ASSERT_TRUE(QDir::setCurrent(before));
    EXPECT_EQ(window->currentFilePath().toStdString(), throughLink.toStdString());
    EXPECT_EQ(window->workSpace().GetDocument()->GetSize().width, 60);
}

TEST_F(Shell, RecentListKeepsThirtyAndCaseSensitivePaths)
{
    start();
    QStringList many;
    for (int i = 0; i < 30; ++i) {
        many << dir.filePath(QStringLiteral("p%1.png").arg(i));
        QFile f(many.back());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    root().setValue(QStringLiteral("recentFiles"), many);
    const QString upper = dir.filePath(QStringLiteral("P0.png"));
    QFile(upper).open(QIODevice::WriteOnly);
    window->addRecentFile(upper);
    const QStringList list = root().value(QStringLiteral("recentFiles")).toStringList();
    ASSERT_EQ(list.size(), 30);
    EXPECT_EQ(list.front(), many[1]) << "the oldest went";
    EXPECT_EQ(list.back(), upper);
    EXPECT_TRUE(list.contains(many[29]));
}

// The menu shows each path as it is: an "&" in a folder or file name is no mnemonic that eats the
// character, and choosing the entry opens that very path.
TEST_F(Shell, RecentEntriesShowPathsWithAmpersandsAsTheyAre)
{
    start();
    QStringList paths;
    for (const char* name : {"R&D/a&b.png", "x&&y.png", "&lead.png", "plain.png"}) {
        paths << dir.filePath(QString::fromUtf8(name));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(paths.back()).path()));
        QFile f(paths.back());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    root().setValue(QStringLiteral("recentFiles"), paths);
    const QList<QAction*> actions = window->recentFilesMenu()->actions();
    ASSERT_EQ(actions.size(), paths.size());
    for (int i = 0; i < paths.size(); ++i) {
        const QString& path = paths[paths.size() - 1 - i];
        SCOPED_TRACE(path.toStdString());
        // what a menu draws: "&&" as "&", a single "&" marks the next character and is dropped
        QString shown;
        const QString text = actions[i]->text();
        for (int k = 0; k < text.size(); ++k) {
            if (text[k] == QLatin1Char('&') && ++k >= text.size())
                break;
            shown += text[k];
        }
        EXPECT_EQ(shown.toStdString(), path.toStdString());
        EXPECT_TRUE(QKeySequence::mnemonic(text).isEmpty());
        EXPECT_EQ(actions[i]->data().toString(), path);
    }
}

// A file name may hold control characters: in the menu a tab would start the shortcut column and
// a line break would be drawn as a space. The entry shows them by their pictures instead, and
// choosing it still opens that very file.
TEST_F(Shell, RecentEntriesShowControlCharactersByTheirPictures)
{
    const struct
    {
        const char* name;  // UTF-8, as stored
        const char* shown; // UTF-8, as the menu draws it
    } cases[] = {
        {"tab\there.png", "tab\u2409here.png"},
        {"line\nbreak.png", "line\u240Abreak.png"},
        {"carriage\rreturn.png", "carriage\u240Dreturn.png"},
        {"bell\x07 esc\x1b.png", "bell\u2407 esc\u241B.png"},
        {"del\x7f.png", "del\u2421.png"},
        {"next\u0085line.png", "next\uFFFDline.png"},
        {"caf\u00e9 & \u65e5\u672c.png", "caf\u00e9 & \u65e5\u672c.png"},
    };
    start();
    QStringList paths;
    for (const auto& c : cases) {
        paths << dir.filePath(QString::fromUtf8(c.name));
        ASSERT_TRUE(QFile::copy(photos[0], paths.back())) << c.name;
    }
    root().setValue(QStringLiteral("recentFiles"), paths);
    const QList<QAction*> actions = window->recentFilesMenu()->actions();
    ASSERT_EQ(actions.size(), paths.size());
    for (int i = 0; i < paths.size(); ++i) {
        const auto& c = cases[paths.size() - 1 - i];
        SCOPED_TRACE(c.name);
        QAction* a = actions[i];
        EXPECT_EQ(a->data().toString(), paths[paths.size() - 1 - i]);
        // "&&" is drawn as "&"
        QString drawn = a->text();
        drawn.replace(QStringLiteral("&&"), QStringLiteral("&"));
        EXPECT_EQ(drawn.toStdString(), dir.filePath(QString::fromUtf8(c.shown)).toStdString());
        EXPECT_TRUE(QKeySequence::mnemonic(a->text()).isEmpty());
    }
    // the entry of the tab opens its file
    actions.back()->trigger();
    waitFiles();
    EXPECT_EQ(window->currentFilePath().toStdString(), paths.front().toStdString());
}

// A load cancelled through the progress bar shows nothing and keeps the document that was open.
TEST_F(Shell, ACancelledLoadKeepsTheOldDocument)
{
    start();
    open(photos[0]);
    const Document::DocumentData* before = window->workSpace().GetDocument().get();
    ASSERT_NE(before, nullptr);
    const QString title = window->windowTitle();
    window->openImage(photos[1]);
    ASSERT_TRUE(window->isLoading());
    emit window->progressBar()->Canceled();
    waitFiles();
    EXPECT_EQ(window->workSpace().GetDocument().get(), before);
    EXPECT_EQ(window->currentFilePath(), photos[0]);
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_TRUE(window->serviceTopPanel->isEnabled()) << "the controls come back";
    // the next load is not blocked
    open(photos[1]);
    EXPECT_EQ(window->currentFilePath(), photos[1]);
}

// A document of two raster layers reaches the editor as one layer with the same pixels.
TEST_F(Shell, TheLoadThreadFlattensLayeredDocuments)
{
    start();
    open(photos[0]);
    Document::WorkSpace& ws = window->workSpace();
    Document::ActiveLayers record = ws.GetActiveLayers();
    ASSERT_EQ(record.layerIds.size(), 1u);
    duplicateLayer(DPoint(30, 10));
    ASSERT_EQ(rasterLayers(*ws.GetDocument()), 2u);
    DataStorage::PixelPlane composite;
    Document::Detail::CompositeDocument(*ws.GetDocument(), composite, nullptr);
    QImage expected;
    ASSERT_TRUE(DataStorage::PixelPlane::makeQImage(expected, nullptr, composite, true));

    Document::FileFormat::FileFormatManager::Switches native;
    native.native = true;
    Document::FileFormat::FileFormatManager manager(native);
    const QString layered = dir.filePath(QStringLiteral("layered.orvex"));
    Document::FileFormat::DocumentList list;
    ws.ExportDocuments(list);
    auto options = manager.PrepareSaveDocument(layered, list, composite, QString());
    ASSERT_TRUE(options);
    ASSERT_TRUE(manager.Save(options, nullptr)) << manager.GetLastError().toStdString();

    FileLoadThread thread;
    thread.path = layered;
    thread.formatManager = &manager;
    thread.start();
    ASSERT_TRUE(thread.wait(30000));
    ASSERT_TRUE(thread.result) << manager.GetLastError().toStdString();
    ASSERT_EQ(thread.documents.entries.size(), 1u);
    const Document::DocumentData& flat = *thread.documents.entries[0].document;
    ASSERT_EQ(flat.GetRoot().children().size(), 1u);
    EXPECT_NE(qobject_cast<Document::RasterLayer*>(flat.GetRoot().children()[0].get()), nullptr);
    DataStorage::PixelPlane flatComposite;
    Document::Detail::CompositeDocument(flat, flatComposite, nullptr);
    QImage got;
    ASSERT_TRUE(DataStorage::PixelPlane::makeQImage(got, nullptr, flatComposite, true));
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(got.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
}

TEST_F(Shell, ShortcutsCarryTheirKeysInTheTipsOnceAndFollowDisabledButtons)
{
    start();
    auto* app = OrvexApplication::instance();
    window->setLang(QStringLiteral("en"));
    window->setLang(QStringLiteral("en"));
    emit app->languageChanged(QStringLiteral("en"));
    const QString key = QKeySequence(QKeySequence::Open).toString(QKeySequence::PortableText);
    // the keys come back on a zero-time timer per switch: all of them ran once the events are flushed
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->btnFileLoad->toolTip().endsWith(key + QLatin1Char(')')); }));
    QCoreApplication::processEvents();
    const QString tip = window->btnFileLoad->toolTip();
    EXPECT_TRUE(tip.endsWith(QStringLiteral(" (%1)").arg(key))) << tip.toStdString();
    EXPECT_EQ(tip.count(QStringLiteral(" (")), 1) << tip.toStdString();
    const QStringList names = [] {
        QStringList n;
        for (const ShortcutEntry& e : shortcutList().entries())
            n << QLatin1String(e.name);
        return n;
    }();
    EXPECT_EQ(names, (QStringList{"Help", "About", "Run", "Open Image", "Save Image", "Print Image", "Zoom In",
                                  "Zoom Out", "Undo", "Redo", "Layer Effects", "Selection", "Eraser", "LocalRun", "CloneStamp",
                                  "Morvane", "Zoom", "SpotRemove"}));
    // Ctrl+Z works through the button, so a disabled Undo does nothing
    ShortcutEntry* undo = shortcutList().find("Undo");
    ASSERT_TRUE(undo && undo->action);
    EXPECT_FALSE(window->btnUndo->isEnabled());
    int undone = 0;
    QObject::connect(window->btnUndo, &QToolButton::clicked, [&] { ++undone; });
    undo->action->trigger();
    EXPECT_EQ(undone, 0);
    window->btnUndo->setEnabled(true);
    undo->action->trigger();
    EXPECT_EQ(undone, 1);
}

// OK writes every value and the window takes them; Default then Cancel changes nothing.
TEST_F(Shell, PreferencesChangeWhatTheySay)
{
    root().setValue(QStringLiteral("Tools/PenAlpha"), 0.6);
    start();
    auto run = [&](const std::function<void(OptionsUI*)>& edit) {
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<OptionsUI*>(w); d && d->isVisible()) {
                    edit(d);
                    return;
                }
            ADD_FAILURE() << "no preferences dialog";
        });
        window->showOption();
    };
    run([](OptionsUI* d) {
        EXPECT_EQ(d->sliderOpacity->value(), 60);
        EXPECT_EQ(d->spinBoxOpacity->value(), 60);
        EXPECT_TRUE(d->chkLockTopPanel->isChecked());
        EXPECT_TRUE(d->btnZoomFit->isChecked());
        EXPECT_EQ(d->recentParam->value(), 10);
        d->sliderOpacity->setValue(35);
        EXPECT_EQ(d->spinBoxOpacity->value(), 35);
        d->btnZoom100->setChecked(true);
        d->chkToolPanel->setChecked(true);
        d->recentParam->setValue(20);
        d->chkLockTopPanel->setChecked(false);
        d->btnOk->click();
    });
    SettingsGroupRW s = root();
    EXPECT_DOUBLE_EQ(s.value(QStringLiteral("Tools/PenAlpha")).toDouble(), 0.35);
    EXPECT_TRUE(s.value(QStringLiteral("InitZoom")).toBool());
    EXPECT_TRUE(s.value(QStringLiteral("Tools/ShowPanel")).toBool());
    EXPECT_EQ(s.value(QStringLiteral("recentCount")).toInt(), 20);
    EXPECT_FALSE(s.value(QStringLiteral("Topbar/LockPanel")).toBool());
    EXPECT_DOUBLE_EQ(window->retouchFilter().GetOption(4).toDouble(), 0.35);
    EXPECT_TRUE(window->retouchFilter().GetOption(5).toBool());
    EXPECT_TRUE(window->btnTopbarMini->isVisible()) << "unlocked at once: the roll button shows";

    run([](OptionsUI* d) {
        d->btnReset->click();
        EXPECT_EQ(d->sliderOpacity->value(), 60);
        EXPECT_EQ(d->recentParam->value(), 10);
        EXPECT_TRUE(d->btnZoomFit->isChecked());
        d->btnCancel->click();
    });
    EXPECT_DOUBLE_EQ(s.value(QStringLiteral("Tools/PenAlpha")).toDouble(), 0.35);
    EXPECT_EQ(s.value(QStringLiteral("recentCount")).toInt(), 20);
    EXPECT_TRUE(s.value(QStringLiteral("InitZoom")).toBool());

    // locking again pins the bar expanded
    window->btnTopbarMini->click();
    ASSERT_FALSE(window->topRollup->isExpanded());
    run([](OptionsUI* d) {
        d->chkLockTopPanel->setChecked(true);
        d->btnOk->click();
    });
    EXPECT_TRUE(window->topRollup->isExpanded());
    EXPECT_FALSE(window->btnTopbarMini->isVisible());

    // another style is installed at once and stored
    const QString before = QApplication::style()->objectName();
    QString chosen;
    run([&](OptionsUI* d) {
        for (int i = 0; i < d->styleCombo->count() && chosen.isEmpty(); ++i)
            if (d->styleCombo->itemData(i).toString() != before) {
                d->styleCombo->setCurrentIndex(i);
                chosen = d->styleCombo->itemData(i).toString();
            }
        d->btnOk->click();
    });
    ASSERT_FALSE(chosen.isEmpty());
    EXPECT_EQ(QApplication::style()->objectName(), chosen);
    EXPECT_EQ(s.value(QStringLiteral("Style")).toString(), chosen);
    Style::setUiScale(Style::createStyle(before), 0.0);
}

// The preferences as a user sets them, by mouse and keyboard: OK (by its button or by Enter in a
// number box) writes every value so that a fresh reading of the settings file has it; Cancel,
// Escape and Default followed by Cancel leave the file as it was.
TEST_F(Shell, PreferencesSetByHandRoundTripAndCancelKeepsTheFile)
{
    start();
    const QString file = OrvexApplication::instance()->userSettingsFile().fileName();
    struct sStored
    {
        double alpha;
        bool zoom100, panel, locked;
        int recent;
    };
    const auto stored = [&] {
        OrvexApplication::instance()->userSettingsFile().sync();
        const QSettings fresh(file, QSettings::IniFormat);
        return sStored{fresh.value(QStringLiteral("Tools/PenAlpha")).toDouble(),
                       fresh.value(QStringLiteral("InitZoom")).toBool(),
                       fresh.value(QStringLiteral("Tools/ShowPanel")).toBool(),
                       fresh.value(QStringLiteral("Topbar/LockPanel")).toBool(),
                       fresh.value(QStringLiteral("recentCount")).toInt()};
    };
    const auto typeInto = [](QSpinBox* box, const char* text) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QLatin1String(text));
    };
    // every control changed by hand to the values of `to`
    const auto edit = [&](OptionsUI* d, const sStored& to) {
        if (d->btnZoom100->isChecked() != to.zoom100)
            QTest::mouseClick(to.zoom100 ? d->btnZoom100 : d->btnZoomFit, Qt::LeftButton);
        // a check box toggles by its space key (a click must meet its box or text)
        for (QCheckBox* box : {d->chkToolPanel, d->chkLockTopPanel})
            if (box->isChecked() != (box == d->chkToolPanel ? to.panel : to.locked)) {
                box->setFocus();
                QTest::keyClick(box, Qt::Key_Space);
            }
        typeInto(d->recentParam->spinBox(), QByteArray::number(to.recent).constData());
        typeInto(d->spinBoxOpacity, QByteArray::number(qRound(to.alpha * 100)).constData());
    };
    const auto session = [&](const std::function<void(OptionsUI*)>& act) {
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<OptionsUI*>(QApplication::activeModalWidget());
            if (!d) {
                ADD_FAILURE() << "no preferences dialog";
                return;
            }
            act(d);
            if (d->isVisible()) {
                ADD_FAILURE() << "the dialog stays open";
                d->reject();
            }
        });
        window->showOption();
    };
    const sStored first{0.45, true, true, false, 20};
    session([&](OptionsUI* d) {
        edit(d, first);
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    sStored now = stored();
    EXPECT_DOUBLE_EQ(now.alpha, 0.45);
    EXPECT_TRUE(now.zoom100);
    EXPECT_TRUE(now.panel);
    EXPECT_FALSE(now.locked);
    EXPECT_EQ(now.recent, 20);

    const sStored second{0.8, false, false, true, 5};
    session([&](OptionsUI* d) {
        edit(d, second);
        QTest::keyClick(d->spinBoxOpacity, Qt::Key_Return); // the default button takes it
    });
    now = stored();
    EXPECT_DOUBLE_EQ(now.alpha, 0.8);
    EXPECT_FALSE(now.zoom100);
    EXPECT_FALSE(now.panel);
    EXPECT_TRUE(now.locked);
    EXPECT_EQ(now.recent, 5);

    const QByteArray before = OrvexTest::readFile(file);
    const struct
    {
        const char* how;
        std::function<void(OptionsUI*)> leave;
    } cancels[] = {
        {"Cancel", [](OptionsUI* d) { QTest::mouseClick(d->btnCancel, Qt::LeftButton); }},
        {"Escape", [](OptionsUI* d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"Default, Cancel",
         [](OptionsUI* d) {
             QTest::mouseClick(d->btnReset, Qt::LeftButton);
             QTest::mouseClick(d->btnCancel, Qt::LeftButton);
         }},
    };
    for (const auto& c : cancels) {
        SCOPED_TRACE(c.how);
        session([&](OptionsUI* d) {
            edit(d, first);
            c.leave(d);
        });
        OrvexApplication::instance()->userSettingsFile().sync();
        EXPECT_EQ(OrvexTest::readFile(file).toStdString(), before.toStdString());
        EXPECT_DOUBLE_EQ(window->retouchFilter().GetOption(4).toDouble(), 0.8);
        EXPECT_FALSE(window->retouchFilter().GetOption(5).toBool());
    }
}

// Settings files that keep the types can hold doubles that are no ints where the preferences'
// numbers belong.
TEST_F(Shell, PreferencesStoredAsNumbersThatAreNoIntsReadAsDefaults)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        QVariant value;
        int opacity; // shown for "Tools/PenAlpha" (default 0.6)
        int recent;  // menu entries of three files for "recentCount" (default 10)
        const char* what;
    } cases[] = {
        {QVariant(std::numeric_limits<double>::quiet_NaN()), 60, 3, "NaN"},
        {QVariant(inf), 60, 3, "inf"},
        {QVariant(-inf), 60, 3, "-inf"},
        {QVariant(1e300), 100, 3, "1e300"},
        {QVariant(-1e300), 20, 0, "-1e300"},
        {QVariant(QStringLiteral("nan")), 60, 0, "text nan"},
    };
    start();
    SettingsGroupRW s = root();
    s.setValue(QStringLiteral("recentFiles"), QStringList{photos[0], photos[1], photos[2]});
    for (const auto& c : cases) {
        s.setValue(QStringLiteral("Tools/PenAlpha"), c.value);
        s.setValue(QStringLiteral("recentCount"), c.value);
        {
            OptionsUI options(nullptr);
            EXPECT_EQ(options.sliderOpacity->value(), c.opacity) << c.what;
            EXPECT_EQ(options.spinBoxOpacity->value(), c.opacity) << c.what;
        }
        EXPECT_EQ(window->recentFilesMenu()->actions().size(), c.recent) << c.what;
    }
}

// A new interface scale reaches the fonts of the running window at once, not after a restart:
// the window's own font (the application's at construction) and the bold look the style gives
// combo boxes and buttons had frozen the pixel size of everything inside it.
TEST_F(Shell, ANewInterfaceScaleResizesTheWindowsFontsAtOnce)
{
    start();
    const QString before = QApplication::style()->objectName();
    QWidget* side = window->stackedParams->currentWidget();
    ASSERT_NE(side, nullptr);
    const QList<QWidget*> shown = {
        side->findChild<QCheckBox*>(), side->findChild<QComboBox*>(), side->findChild<QPushButton*>(),
        window->findChild<QComboBox*>(QStringLiteral("ZoomEdit")), window->PLtextInfo};
    for (QWidget* w : shown)
        ASSERT_NE(w, nullptr);
    for (const double scale : {1.5, 2.0, 1.0}) {
        // what setUiScale does, without the clamp to the small offscreen screen
        auto* style = qobject_cast<Style::OrvexStyle*>(Style::createStyle(before));
        ASSERT_NE(style, nullptr);
        style->setScale(scale);
        QApplication::setStyle(style);
        QCoreApplication::processEvents();
        const int expected = int(12 * scale);
        EXPECT_EQ(QApplication::font().pixelSize(), expected) << scale;
        for (QWidget* w : shown)
            EXPECT_EQ(w->font().pixelSize(), expected) << scale << " " << w->metaObject()->className() << " "
                                                       << w->objectName().toStdString();
    }
    Style::setUiScale(Style::createStyle(before), 0.0);
}

// The print layout takes the side panel and all keys but help, about and zoom; closing gives
// everything back, and a second print reuses the same layout.
TEST_F(Shell, PrintLayoutTakesThePanelAndGivesItBack)
{
    start();
    QMetaObject::invokeMethod(window.get(), "my_PrintDlg_called", Qt::DirectConnection);
    EXPECT_EQ(window->printFilter(), nullptr) << "no document, no layout";
    open(photos[0]);
    QWidget* side = window->stackedParams->currentWidget();
    const DPoint rulers = window->imageWindow()->snapContext()->resolution();
    DataView::SnapContext* snap = window->imageWindow()->snapContext();
    DataView::GuideRec guide;
    guide.x = 40;
    guide.angle = 90;
    snap->setGuides({guide});
    snap->setGuidesVisible(true);
    OrvexTest::ModalLog log;
    OrvexTest::closeNextMessageBox(log);
    QMetaObject::invokeMethod(window.get(), "my_PrintDlg_called", Qt::DirectConnection);
    // the paper shows no guides of the document
    EXPECT_TRUE(snap->guides().empty());
    EXPECT_FALSE(snap->guidesVisible());
    auto* proxy = dynamic_cast<DataView::WorkSpaceFilterProxy*>(window->imageWindow()->filter());
    ASSERT_NE(proxy, nullptr);
    ASSERT_NE(window->printFilter(), nullptr);
    EXPECT_EQ(proxy->composite(), &window->printFilter()->paperPyramid());
    ASSERT_GT(window->printFilter()->paperPyramid().levelCount(), 0);
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        EXPECT_EQ(log.texts, QStringList{QStringLiteral("No printer found")});
        // without a printer the layout shows a sheet of 210 x 270 mm
        const tPrintParams& p = window->printFilter()->params();
        EXPECT_DOUBLE_EQ(p.paperRect.width() * 25.4 / p.dpi, 210.0);
        EXPECT_DOUBLE_EQ(p.paperRect.height() * 25.4 / p.dpi, 270.0);
    }
    // the hint line tells what the paper's tool does, and the document's hint comes back after
    const QString mainHint = QCoreApplication::translate("PluginUIClass", "MAINVIEW_HINT");
    const QString printHint = window->imageWindow()->statusTip();
    EXPECT_NE(printHint, mainHint);
    EXPECT_TRUE(printHint.startsWith(QStringLiteral("Drag the image"))) << printHint.toStdString();
    EXPECT_EQ(window->PLtextInfo->toPlainText(), printHint);
    EXPECT_EQ(window->imageWindow()->snapContext()->resolution().x, window->physicalDpiX());
    PrintFilterCommon* print = window->printFilter();
    ASSERT_NE(print, nullptr);
    EXPECT_TRUE(print->isAttached());
    EXPECT_EQ(window->stackedParams->currentWidget(), window->printPanel());
    EXPECT_FALSE(window->toolPalette()->isVisible());
    EXPECT_FALSE(window->serviceTopPanel->isEnabled());
    EXPECT_TRUE(window->actions()->openAction()->shortcuts().isEmpty());
    EXPECT_FALSE(shortcutList().find("Zoom In")->action->shortcuts().isEmpty());
    EXPECT_FALSE(window->actions()->helpAction()->shortcuts().isEmpty());
    ASSERT_GT(print->sourcePyramid().levelCount(), 0);
    EXPECT_EQ(print->sourcePyramid().level(0).size(), ISize(120, 90));

    // the composite printed on a PDF printer through the panel's Print button
    const QString file = dir.filePath(QStringLiteral("page.pdf"));
    auto pdf = std::make_unique<QPrinter>(QPrinter::HighResolution);
    pdf->setOutputFormat(QPrinter::PdfFormat);
    pdf->setOutputFileName(file);
    print->setPrinter(std::move(pdf));
    print->takeDocumentGeometry();
    QSignalSpy printed(print, &PrintFilterCore::EndPrinting);
    auto* printButton = window->printPanel()->findChild<QPushButton*>(QStringLiteral("btnPrint"));
    ASSERT_NE(printButton, nullptr);
    printButton->setEnabled(true);
    printButton->click();
    ASSERT_TRUE(printed.wait(30000));
    EXPECT_GT(QFileInfo(file).size(), 500);

    window->printPanel()->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    EXPECT_FALSE(print->isAttached());
    EXPECT_EQ(window->stackedParams->currentWidget(), side);
    EXPECT_EQ(window->imageWindow()->snapContext()->resolution().x, rulers.x);
    EXPECT_NE(proxy->composite(), &print->paperPyramid());
    ASSERT_EQ(snap->guides().size(), 1u);
    EXPECT_EQ(snap->guides()[0].x, 40);
    EXPECT_TRUE(snap->guidesVisible());
    EXPECT_TRUE(window->toolPalette()->isVisible());
    EXPECT_TRUE(window->serviceTopPanel->isEnabled());
    EXPECT_EQ(window->actions()->openAction()->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_EQ(window->imageWindow()->statusTip(), mainHint);
    EXPECT_EQ(window->PLtextInfo->toPlainText(), mainHint);

    QMetaObject::invokeMethod(window.get(), "my_PrintDlg_called", Qt::DirectConnection);
    EXPECT_EQ(window->printFilter(), print);
    QMetaObject::invokeMethod(window.get(), "my_PrintDlg_closed", Qt::DirectConnection);
}

// The crop tool hands the image window to the crop editor with the frame inset by a twentieth,
// and ending the crop gives it back to the retouching filter.
TEST_F(Shell, CropEditorTakesTheViewAndGivesItBack)
{
    start();
    open(photos[0]); // 120 x 90
    duplicateLayer(DPoint(5, 5));
    ASSERT_TRUE(window->canUndo());
    window->onCropToolClicked();
    Document::Filters::CropEditor* crop = window->cropEditor();
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(window->workSpace().GetFilter().get(), static_cast<Document::WorkSpaceFilter*>(crop));
    EXPECT_EQ(crop->cropRect(), IRect(6, 4, 114, 86));
    EXPECT_FALSE(window->serviceTopPanel->isEnabled());
    EXPECT_FALSE(window->toolPalette()->isEnabled());
    EXPECT_FALSE(window->canUndo());
    QWidget* panel = window->stackedParams->currentWidget();
    ASSERT_NE(panel, window->combinedWidget());
    if (auto* trim = panel->findChild<QGroupBox*>(QStringLiteral("gbTrim"))) {
        EXPECT_TRUE(trim->isHidden());
    }
    window->endCrop();
    EXPECT_EQ(window->cropEditor(), nullptr);
    EXPECT_EQ(window->workSpace().GetFilter().get(),
              static_cast<Document::WorkSpaceFilter*>(&window->retouchFilter()));

    // the editor's own Cancel removes it from the workspace, and the window takes the view back
    window->onCropToolClicked();
    ASSERT_NE(window->cropEditor(), nullptr);
    window->cropEditor()->OnCancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->cropEditor() == nullptr; }, 5000));
    EXPECT_EQ(window->workSpace().GetFilter().get(),
              static_cast<Document::WorkSpaceFilter*>(&window->retouchFilter()));
    EXPECT_EQ(window->stackedParams->currentWidget(), window->combinedWidget());
    EXPECT_TRUE(window->serviceTopPanel->isEnabled());
    EXPECT_TRUE(window->toolPalette()->isEnabled());
}

// Before the pointer has been over anything, the information box greets with the start text,
// in words, and a language switch puts it back.
TEST_F(Shell, TheInformationBoxStartsWithTheStartText)
{
    start();
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "at start" : "after a language switch");
        const QString text = window->PLtextInfo->toPlainText();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Open an image"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("startTEXT")));
        window->PLtextInfo->clear();
        window->setLang(QStringLiteral("en"));
    }
}

// The standalone editor shows no trim controls, so it neither takes a trim from the crop
// settings nor writes one there; the keys it does show (the custom ratio) go both ways.
TEST_F(Shell, CropSettingsLeaveTheHiddenTrimAlone)
{
    start();
    open(photos[0]);
    SettingsGroupRW s = root();
    s.setValue(QStringLiteral("CropEditor/trimMode"), 1);
    s.setValue(QStringLiteral("CropEditor/trimSides"), 5);
    s.setValue(QStringLiteral("CropEditor/customRatioX"), 16);
    window->onCropToolClicked();
    Document::Filters::CropEditor* crop = window->cropEditor();
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(crop->trimMode(), 0);
    EXPECT_EQ(crop->trimSides, 15);
    EXPECT_EQ(crop->customRatioX, 16);
    crop->customRatioX = 4;
    window->endCrop();
    EXPECT_EQ(s.value(QStringLiteral("CropEditor/trimMode")).toInt(), 1);
    EXPECT_EQ(s.value(QStringLiteral("CropEditor/trimSides")).toInt(), 5);
    EXPECT_EQ(s.value(QStringLiteral("CropEditor/customRatioX")).toInt(), 4);
}

// Closing an unchanged image while cropping asks nothing, and the window's end gives the crop up:
// the crop's transaction stays open until the crop editor leaves, so no wait for it may come first.
TEST_F(Shell, ClosingWhileCroppingAnUnchangedImageEnds)
{
    start();
    open(photos[0]);
    QToolButton* cropButton = paletteButton(QStringLiteral("Crop Tool"));
    ASSERT_NE(cropButton, nullptr);
    QTest::mouseClick(cropButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->cropEditor() != nullptr; }, 5000));
    Document::WorkSpace* ws = &window->workSpace();
    ASSERT_TRUE(ws->InTransaction());
    ASSERT_FALSE(ws->IsModified());
    EXPECT_TRUE(window->confirmCloseDocument());

    // a destruction stuck on the open transaction is let go by ending the crop (the waits
    // process timers), so that the test fails instead of hanging
    bool stuck = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        stuck = true;
        ws->SetFilter(nullptr);
    });
    watchdog.start(20000);
    window.reset();
    watchdog.stop();
    EXPECT_FALSE(stuck);
}

// Zoom steps through the fixed scale; fitting never enlarges an image smaller than the view.
TEST_F(Shell, ZoomStepsThroughTheScaleAndFitKeepsSmallImagesAtOne)
{
    start();
    open(photos[0]); // 120 x 90, smaller than the view
    DataView::ImageWindow* view = window->imageWindow();
    const struct
    {
        double from;
        bool in;
        double to;
    } cases[] = {{0.33, true, 0.5}, {1.0, true, 1.25}, {64.0, true, 64.0}, {0.01, false, 0.01}, {1.0, false, 0.66}};
    for (const auto& c : cases) {
        view->SetImageZoom(c.from, true);
        ASSERT_NEAR(view->imageZoom(), c.from, 1e-9);
        if (c.in)
            window->zoomIn();
        else
            window->zoomOut();
        EXPECT_NEAR(view->imageZoom(), c.to, 1e-9) << c.from << (c.in ? " in" : " out");
    }
    // a fit of a very wide image goes below 1 %: zooming out stays there, never back in to 1 %
    view->SetImageZoom(0.005, false);
    window->zoomOut();
    EXPECT_NEAR(view->imageZoom(), 0.005, 1e-9);
    view->SetImageZoom(4.0, true);
    QMetaObject::invokeMethod(window.get(), "zoomFitToView", Qt::DirectConnection);
    EXPECT_NEAR(view->imageZoom(), 1.0, 1e-9);

    // a double click on the palette's zoom tool shows 100 %, on its hand tool fits
    auto* palette = qobject_cast<GUI::ToolPalette*>(window->toolPalette());
    for (int id : {14, 13}) {
        QWidget* button = palette->widgetForAction(window->retouchFilter().toolEntryById(id)->action);
        ASSERT_NE(button, nullptr);
        view->SetImageZoom(0.25, true);
        QTest::mouseDClick(button, Qt::LeftButton);
        (void)QTest::qWaitFor([&] { return std::abs(view->imageZoom() - 1.0) < 1e-9; });
        EXPECT_NEAR(view->imageZoom(), 1.0, 1e-9) << id;
    }
}

namespace {

// A language of a few words, enough to see which texts follow a switch.
class FewWords : public QTranslator
{
public:
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        const QString key = QLatin1String(context) + QLatin1Char('|') + QLatin1String(source);
        static const QHash<QString, QString> words = {
            {QStringLiteral("PluginUIClass|Express"), QStringLiteral("Schnell")},
            {QStringLiteral("CommonText|Load image from file"), QStringLiteral("Bild laden")},
            {QStringLiteral("Orvex::DataView::Navigator|Navigator"), QStringLiteral("Übersicht")},
        };
        return words.value(key);
    }
    bool isEmpty() const override { return false; }
};

} // namespace

// A language switch of the application retranslates the forms, the common hints and the
// navigator box, and puts the keys back on the tips once.
TEST_F(Shell, ALanguageSwitchRetranslatesTheWindow)
{
    start();
    EXPECT_EQ(window->btnHelp->defaultAction(), window->actions()->helpAction());
    EXPECT_EQ(window->btnInfo->defaultAction(), window->actions()->aboutAction());
    EXPECT_EQ(window->btnLink->defaultAction(), window->actions()->productPageAction());
    EXPECT_EQ(window->btnOption->defaultAction(), window->actions()->optionsAction());
    FewWords words;
    QCoreApplication::installTranslator(&words);
    emit OrvexApplication::instance()->languageChanged(QStringLiteral("de"));
    EXPECT_EQ(window->btnExpress->text(), QStringLiteral("Schnell"));
    EXPECT_EQ(window->boxNavigator->title(), QStringLiteral("Übersicht"));
    const QString key = QKeySequence(QKeySequence::Open).toString(QKeySequence::PortableText);
    const QString loadTip = QStringLiteral("Bild laden (%1)").arg(key);
    // the key comes back on a zero-time timer
    (void)QTest::qWaitFor([&] { return window->btnFileLoad->toolTip() == loadTip; });
    EXPECT_EQ(window->btnFileLoad->toolTip(), loadTip);
    EXPECT_EQ(window->actions()->openAction()->toolTip(), window->btnFileLoad->toolTip());
    QCoreApplication::removeTranslator(&words);
    window->setLang(QString()); // no language: nothing changes
    EXPECT_EQ(window->btnExpress->text(), QStringLiteral("Schnell"));
    emit OrvexApplication::instance()->languageChanged(QStringLiteral("en"));
    EXPECT_EQ(window->btnExpress->text(), QStringLiteral("Express"));
}

// "[" and "]" change the brush size by 5 to a multiple of 5, only without modifiers and only
// for the sized tools.
TEST_F(Shell, BracketKeysStepTheBrushSize)
{
    start();
    open(photos[0]);
    Document::Filters::Pentimore& f = window->retouchFilter();
    Document::Filters::ToolEntry* brush = f.toolEntryById(1);
    ASSERT_TRUE(brush && brush->action);
    brush->action->trigger();
    ASSERT_TRUE(f.currentToolHasSize());
    QSpinBox* size = f.form().toolsPenSize->spinBox();
    const struct
    {
        int from;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int to;
    } cases[] = {{12, Qt::Key_BracketRight, Qt::NoModifier, 15},
                 {12, Qt::Key_BracketLeft, Qt::NoModifier, 5},
                 {3, Qt::Key_BracketLeft, Qt::NoModifier, 0 < size->minimum() ? size->minimum() : 0},
                 {12, Qt::Key_BracketRight, Qt::ControlModifier, 12}};
    for (const auto& c : cases) {
        size->setValue(c.from);
        QTest::keyClick(window.get(), c.key, c.modifiers);
        EXPECT_EQ(size->value(), c.to) << c.from << " key " << c.key << " modifiers " << int(c.modifiers);
    }
    // the hand tool has no size
    f.toolEntryById(13)->action->trigger();
    size->setValue(12);
    QTest::keyClick(window.get(), Qt::Key_BracketRight);
    EXPECT_EQ(size->value(), 12);
}

// A right click on Open shows the recent files.
TEST_F(Shell, RightClickOnOpenShowsTheRecentFiles)
{
    start();
    open(photos[0]);
    const QPoint at = window->btnFileLoad->mapToGlobal(window->btnFileLoad->rect().center());
    QContextMenuEvent click(QContextMenuEvent::Mouse, window->mapFromGlobal(at), at);
    QCoreApplication::sendEvent(window.get(), &click);
    QMenu* menu = window->recentFilesMenu();
    EXPECT_TRUE(menu->isVisible());
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), photos[0]);
    menu->hide();
}

// A save stopped through the progress bar is no success: no message, the document keeps its
// unsaved state and no temporary file stays behind.
TEST_F(Shell, ACancelledSaveLeavesTheDocumentUnsaved)
{
    start();
    open(photos[0]);
    Document::WorkSpace& ws = window->workSpace();
    duplicateLayer(DPoint(5, 5));
    ASSERT_TRUE(ws.IsModified());
    int boxes = 0;
    int looks = 0;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        ++looks;
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++boxes;
            box->reject();
        }
    });
    watcher.start(20);
    const QString target = dir.filePath(QStringLiteral("stopped.png"));
    ASSERT_TRUE(window->saveImageAs(target));
    emit window->progressBar()->Canceled();
    waitFiles();
    // a box comes up as the save ends; the watcher looks twice more for one that follows later
    const int looked = looks;
    ASSERT_TRUE(QTest::qWaitFor([&] { return looks >= looked + 2; }));
    EXPECT_EQ(boxes, 0);
    EXPECT_TRUE(ws.IsModified());
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".tmp")));
    EXPECT_TRUE(window->serviceTopPanel->isEnabled());
}

// A save over the opened file that the disk cannot take (a file-size limit stands in for a full
// disk) says why, leaves the photo and the folder as they were, and the history still undoes;
// the next save over the same file succeeds.
TEST_F(Shell, AFailedSaveOverTheOpenedFileKeepsItAndTheHistory)
{
    start();
    open(photos[0]);
    Document::WorkSpace& ws = window->workSpace();
    const QByteArray original = OrvexTest::readFile(photos[0]);
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    duplicateLayer(DPoint(5, 5));
    ASSERT_EQ(rasterLayers(*ws.GetDocument()), 2u);
    OrvexTest::ModalLog log;
    OrvexTest::closeNextMessageBox(log);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 100;  // less than any PNG of the photo
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool started = window->saveImageAs(photos[0]);
    if (started) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isSaving(); }, 20000));
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    ASSERT_TRUE(started);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.texts.isEmpty(); }, 20000));
    EXPECT_TRUE(log.texts[0].contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << log.texts[0].toStdString();
    EXPECT_EQ(OrvexTest::readFile(photos[0]), original);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), files);
    EXPECT_TRUE(ws.IsModified());
    ws.Undo();
    EXPECT_EQ(rasterLayers(*ws.GetDocument()), 1u);
    ws.Redo();
    ASSERT_EQ(rasterLayers(*ws.GetDocument()), 2u);
    ASSERT_TRUE(window->saveImageAs(photos[0]));
    waitFiles();
    EXPECT_NE(OrvexTest::readFile(photos[0]), original);
    EXPECT_EQ(QImage(photos[0]).size(), QSize(120, 90));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), files);
}

// A file opened while cropping or printing ends both first: the new image gets the retouching
// filter, not the old image's crop frame or page.
TEST_F(Shell, OpeningWhileCroppingOrPrintingEndsThemFirst)
{
    start();
    open(photos[0]);
    window->onCropToolClicked();
    ASSERT_NE(window->cropEditor(), nullptr);
    QCoreApplication::postEvent(window.get(), new QFileOpenEvent(photos[1]));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->currentFilePath() == photos[1]; }, 20000));
    waitFiles();
    EXPECT_EQ(window->cropEditor(), nullptr);
    EXPECT_EQ(window->workSpace().GetFilter().get(),
              static_cast<Document::WorkSpaceFilter*>(&window->retouchFilter()));
    EXPECT_TRUE(window->serviceTopPanel->isEnabled());

    OrvexTest::ModalLog log;
    OrvexTest::closeNextMessageBox(log); // "No printer found" where the system has none
    QMetaObject::invokeMethod(window.get(), "my_PrintDlg_called", Qt::DirectConnection);
    ASSERT_TRUE(window->printFilter() && window->printFilter()->isAttached());
    QCoreApplication::postEvent(window.get(), new QFileOpenEvent(photos[2]));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->currentFilePath() == photos[2]; }, 20000));
    waitFiles();
    EXPECT_FALSE(window->printFilter()->isAttached());
    EXPECT_EQ(window->stackedParams->currentWidget(), window->combinedWidget());
    EXPECT_TRUE(window->toolPalette()->isVisible());
    EXPECT_TRUE(window->acceptDrops());
}

// The image window shows its rulers while the print view is up, and only then.
TEST_F(Shell, PrintViewShowsTheRulers)
{
    start();
    open(photos[0]);
    DataView::SnapContext* snap = window->imageWindow()->snapContext();
    ASSERT_NE(snap, nullptr);
    EXPECT_FALSE(snap->rulersVisible());
    static OrvexTest::ModalLog log; // the answer may outlive the test when no box shows
    OrvexTest::closeNextMessageBox(log); // "No printer found" where the system has none
    for (int round = 0; round < 2; ++round) {
        QMetaObject::invokeMethod(window.get(), "my_PrintDlg_called", Qt::DirectConnection);
        ASSERT_TRUE(window->printFilter() && window->printFilter()->isAttached());
        EXPECT_TRUE(snap->rulersVisible()) << round;
        QMetaObject::invokeMethod(window.get(), "my_PrintDlg_closed", Qt::DirectConnection);
        EXPECT_FALSE(window->printFilter()->isAttached());
        EXPECT_FALSE(snap->rulersVisible()) << round;
    }
}

// Closing or replacing a changed document while cropping asks "Crop the image?" before the
// save question: Yes crops, No gives the crop up, Cancel keeps the crop and the document.
TEST_F(Shell, ClosingWhileCroppingAsksAboutTheCropFirst)
{
    const struct
    {
        const char* cropButton;
        bool goesOn;
        ISize size;
    } cases[] = {{"&Yes", true, ISize(108, 82)}, {"&No", true, ISize(120, 90)}, {"Cancel", false, ISize(120, 90)}};
    for (const auto& c : cases) {
        restart();
        open(photos[0]); // 120 x 90
        duplicateLayer(DPoint(5, 5));
        ASSERT_TRUE(window->workSpace().IsModified());
        window->onCropToolClicked();
        ASSERT_NE(window->cropEditor(), nullptr);
        // the modals in turn: the crop question, then (unless cancelled) the save question
        QStringList buttons{QLatin1String(c.cropButton)};
        if (c.goesOn)
            buttons << QStringLiteral("&Don't save");
        QStringList texts;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || buttons.isEmpty())
                return;
            auto* box = qobject_cast<QMessageBox*>(w);
            QStringList shown;
            for (QLabel* label : w->findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    shown << label->text();
            texts << (box ? box->text() : shown.join(QLatin1Char(' ')));
            const QString wanted = buttons.takeFirst();
            for (QPushButton* b : w->findChildren<QPushButton*>())
                if (b->text() == wanted) {
                    QTest::mouseClick(b, Qt::LeftButton);
                    return;
                }
            w->close(); // not the question expected: the test fails, not hangs
        });
        answer.start(20);
        const bool goesOn = window->confirmCloseDocument();
        answer.stop();
        EXPECT_EQ(goesOn, c.goesOn) << c.cropButton;
        EXPECT_TRUE(buttons.isEmpty()) << c.cropButton;
        ASSERT_FALSE(texts.isEmpty()) << c.cropButton;
        EXPECT_EQ(texts.front(), QStringLiteral("Crop the image?")) << c.cropButton;
        EXPECT_EQ(texts.size(), c.goesOn ? 2 : 1) << c.cropButton;
        EXPECT_EQ(window->workSpace().GetDocument()->GetSize(), c.size) << c.cropButton;
        EXPECT_EQ(window->cropEditor() != nullptr, !c.goesOn) << c.cropButton;
        if (window->cropEditor()) {
            window->cropEditor()->OnCancel();
            ASSERT_TRUE(QTest::qWaitFor([&] { return window->cropEditor() == nullptr; }, 5000));
        }
    }
}

// "InitZoom" (the preferences' initial scale): a photo larger than the view opens fitted, or at
// 100 % when the setting asks for it.
TEST_F(Shell, InitialZoomFollowsThePreference)
{
    const QString big = dir.filePath(QStringLiteral("big.png"));
    ASSERT_TRUE(makePhoto(1500, 1100, 7).save(big));
    start();
    for (const bool hundred : {false, true}) {
        root().setValue(QStringLiteral("InitZoom"), hundred);
        open(big);
        ASSERT_TRUE(window->workSpace().GetDocument());
        if (hundred)
            EXPECT_NEAR(window->imageWindow()->imageZoom(), 1.0, 1e-9);
        else
            EXPECT_LT(window->imageWindow()->imageZoom(), 0.9);
    }
}

// After a crop the retouching filter works in a new group of the history; Undo steps back out
// of it into the earlier group: the crop is undone and the retouching before it stays.
TEST_F(Shell, UndoStepsBackOverACropIntoTheEarlierRetouching)
{
    start();
    open(photos[0]); // 120 x 90
    Document::WorkSpace& ws = window->workSpace();
    duplicateLayer(DPoint(5, 5));
    ASSERT_EQ(rasterLayers(*ws.GetDocument()), 2u);

    window->onCropToolClicked();
    Document::Filters::CropEditor* crop = window->cropEditor();
    ASSERT_NE(crop, nullptr);
    crop->OnOk();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->cropEditor() == nullptr; }, 10000));
    ASSERT_EQ(ws.GetDocument()->GetSize(), ISize(108, 82));
    ASSERT_EQ(ws.GetFilter().get(), static_cast<Document::WorkSpaceFilter*>(&window->retouchFilter()));

    EXPECT_TRUE(window->canUndo());
    EXPECT_TRUE(window->btnUndo->isEnabled());
    window->doUndo();
    EXPECT_EQ(ws.GetDocument()->GetSize(), ISize(120, 90));
    EXPECT_EQ(rasterLayers(*ws.GetDocument()), 2u) << "the retouching before the crop stays";
    EXPECT_EQ(ws.GetFilter().get(), static_cast<Document::WorkSpaceFilter*>(&window->retouchFilter()));
    // inside the earlier group again: its own step undoes as usual
    EXPECT_TRUE(window->canUndo());
    window->doUndo();
    EXPECT_EQ(rasterLayers(*ws.GetDocument()), 1u);
    EXPECT_FALSE(window->canUndo());
    // and forward again, over the crop into the group after it
    window->doRedo();
    EXPECT_EQ(rasterLayers(*ws.GetDocument()), 2u);
    EXPECT_EQ(ws.GetDocument()->GetSize(), ISize(120, 90));
    ASSERT_TRUE(window->canRedo());
    window->doRedo();
    EXPECT_EQ(ws.GetDocument()->GetSize(), ISize(108, 82));
    EXPECT_EQ(rasterLayers(*ws.GetDocument()), 2u);
    EXPECT_FALSE(window->canRedo());
    EXPECT_EQ(ws.GetFilter().get(), static_cast<Document::WorkSpaceFilter*>(&window->retouchFilter()));
    EXPECT_EQ(window->retouchFilter().isolationGroup(), ws.GetUndoTree().CurrentNode()->id);
}

// While a change is being made (its transaction open) undo and redo leave the history alone
// and return at once rather than waiting for the change to end.
TEST_F(Shell, UndoAndRedoDoNothingWhileATransactionIsOpen)
{
    start();
    open(photos[0]);
    Document::WorkSpace& ws = window->workSpace();
    duplicateLayer(DPoint(5, 5));
    ASSERT_EQ(rasterLayers(*ws.GetDocument()), 2u);
    ASSERT_TRUE(window->canUndo());

    ws.BeginTransaction(QStringLiteral("probe"), QString(), 5);
    ASSERT_TRUE(ws.InTransaction());
    window->doUndo();
    window->doRedo();
    EXPECT_TRUE(ws.InTransaction());
    EXPECT_EQ(rasterLayers(*ws.GetDocument()), 2u);
    ws.EndTransaction(0);

    window->doUndo();
    EXPECT_EQ(rasterLayers(*ws.GetDocument()), 1u);
}

// The retouching groups on the top level of the history.
int retouchGroups(const Document::WorkSpace& ws)
{
    int n = 0;
    for (const Document::sUndoStep& step : ws.GetUndoTree().Current().root->steps)
        n += step.child && step.child->name == QLatin1String("Orvex::Document::Filters::Pentimore");
    return n;
}

// A crop given up leaves the history as it was: the retouching goes on in its own group, and
// undo and redo walk that one group back to the file and forward to the same versions.
TEST_F(Shell, CancelledCropKeepsTheRetouchingInItsGroup)
{
    const int group = openInRetouchGroup();
    ASSERT_GT(group, 0);
    Document::WorkSpace& ws = window->workSpace();
    Document::Filters::Pentimore& filter = window->retouchFilter();
    const Document::DocumentData::ptr_t opened = ws.GetDocument();
    duplicateLayer(DPoint(5, 5));
    const Document::DocumentData::ptr_t first = ws.GetDocument();

    window->onCropToolClicked();
    ASSERT_NE(window->cropEditor(), nullptr);
    window->cropEditor()->OnCancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->cropEditor() == nullptr; }, 5000));
    EXPECT_EQ(ws.GetDocument().get(), first.get());
    EXPECT_EQ(ws.GetFilter().get(), static_cast<Document::WorkSpaceFilter*>(&filter));
    EXPECT_EQ(filter.isolationGroup(), group) << "no second, empty group";
    EXPECT_EQ(retouchGroups(ws), 1);

    duplicateLayer(DPoint(9, 9));
    const Document::DocumentData::ptr_t second = ws.GetDocument();
    ASSERT_NE(ws.GetUndoTree().FindNode(group), nullptr);
    EXPECT_EQ(ws.GetUndoTree().FindNode(group)->steps.size(), 2u);
    ASSERT_EQ(rasterLayers(*second), 3u);

    window->doUndo();
    EXPECT_EQ(ws.GetDocument().get(), first.get());
    window->doUndo();
    EXPECT_EQ(rasterLayers(*ws.GetDocument()), 1u);
    EXPECT_EQ(ws.GetDocument()->GetSize(), opened->GetSize());
    EXPECT_FALSE(window->canUndo());
    window->doRedo();
    window->doRedo();
    EXPECT_EQ(ws.GetDocument().get(), second.get());
    EXPECT_FALSE(window->canRedo());
    EXPECT_EQ(ws.GetFilter().get(), static_cast<Document::WorkSpaceFilter*>(&filter));
}

// The undo position arriving in a retouching group while no filter works makes the retouching
// filter current again, with its panel and palette; a move that stays on the top level does not.
TEST_F(Shell, PositionMovedIntoARetouchGroupBringsTheFilterBack)
{
    const int group = openInRetouchGroup();
    ASSERT_GT(group, 0);
    Document::WorkSpace& ws = window->workSpace();
    Document::Filters::Pentimore& filter = window->retouchFilter();
    duplicateLayer(DPoint(5, 5));
    const Document::DocumentData::ptr_t retouched = ws.GetDocument();

    window->setCurrentFilter(Document::WorkSpaceFilter::ptr_t(), false);
    ASSERT_EQ(ws.GetFilter().get(), nullptr);
    ASSERT_EQ(ws.GetUndoTree().CurrentNode()->id, 0);
    ASSERT_GE(ws.GetUndoTree().CurrentNode()->active, 1);
    ws.GoToUndoPosition(0, 0); // the opened file, outside any group
    EXPECT_EQ(rasterLayers(*ws.GetDocument()), 1u);
    EXPECT_EQ(ws.GetFilter().get(), nullptr);

    ws.GoToUndoPosition(group, 0);
    EXPECT_EQ(ws.GetDocument().get(), retouched.get());
    EXPECT_EQ(ws.GetFilter().get(), static_cast<Document::WorkSpaceFilter*>(&filter));
    EXPECT_EQ(filter.isolationGroup(), group);
    EXPECT_EQ(window->stackedParams->currentWidget(), window->combinedWidget());
    EXPECT_TRUE(window->toolPalette()->isEnabled());
    EXPECT_EQ(retouchGroups(ws), 1);
    EXPECT_TRUE(window->canUndo());
    window->doUndo();
    EXPECT_EQ(rasterLayers(*ws.GetDocument()), 1u);
}

// Closing the program during a load stops the load, waits for its thread and still keeps the
// layout.
TEST_F(Shell, DestroyingTheWindowDuringALoadStillKeepsTheLayout)
{
    const QString big = dir.filePath(QStringLiteral("big.png"));
    ASSERT_TRUE(makePhoto(2400, 1800, 3).save(big));
    start();
    window->btnAdvanced->click();
    window->openImage(big);
    ASSERT_TRUE(window->isLoading());
    window.reset();
    EXPECT_FALSE(root().value(QStringLiteral("isExpress"), true).toBool());
    EXPECT_TRUE(root().contains(QStringLiteral("geometry")));
    EXPECT_TRUE(root().contains(QStringLiteral("Topbar/isExpanded")));
    EXPECT_TRUE(root().contains(QStringLiteral("boxNavgExpanded")));
    QCoreApplication::processEvents(); // the queued finish has nobody to reach
}
