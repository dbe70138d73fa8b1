// The main window's keys, pressed as a user presses them: the zoom keys step one preset, the tool
// letters choose their tools, and Escape leaves the print layout as its Close button does; keys
// typed into a field or a choice of the panel stay there.

#include "app_test_support.h"

#include "app/OrvexApplication.h"
#include "app/PluginUI.h"
#include "app/PrintFilterCommon.h"
#include "app/ShortcutList.h"
#include "filters/crop/CropEditor.h"
#include "modal_answer.h"
#include "view/ImageWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QMap>
#include <QStackedWidget>
#include <QStatusTipEvent>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Orvex;

namespace {

class MainWindowKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OrvexTest::testApplication();
        ASSERT_TRUE(dir.isValid());
        const QString photo = dir.filePath(QStringLiteral("photo.png"));
        QImage img(300, 200, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, qRgb(x & 255, y & 255, (x + y) & 255));
        ASSERT_TRUE(img.save(photo));
        window = std::make_unique<PluginUI>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        window->openImage(photo);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !window->isLoading() && !window->loadThread()->isRunning(); }, 20000));
        QCoreApplication::processEvents();
        window->imageWindow()->setFocus();
    }
    void TearDown() override { window.reset(); }

    QTemporaryDir dir;
    std::unique_ptr<PluginUI> window;
};

TEST_F(MainWindowKeys, ZoomKeysStepOnePreset)
{
    DataView::ImageWindow* view = window->imageWindow();
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double to; // from 1
    } cases[] = {{Qt::Key_Plus, Qt::NoModifier, 1.25},      {Qt::Key_Plus, Qt::ControlModifier, 1.25},
                 {Qt::Key_Equal, Qt::NoModifier, 1.25},     {Qt::Key_Equal, Qt::ControlModifier, 1.25},
                 {Qt::Key_Minus, Qt::NoModifier, 0.66},     {Qt::Key_Minus, Qt::ControlModifier, 0.66},
                 {Qt::Key_Underscore, Qt::NoModifier, 0.66}, {Qt::Key_Underscore, Qt::ControlModifier, 0.66}};
    for (const auto& c : cases) {
        view->SetImageZoom(1.0, true);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), c.key, c.modifiers);
        QCoreApplication::processEvents();
        EXPECT_NEAR(view->imageZoom(), c.to, 1e-9) << QKeySequence(c.key | c.modifiers).toString().toStdString();
    }
}

TEST_F(MainWindowKeys, ToolLettersChooseTheirTools)
{
    window->btnAdvanced->click();
    QCoreApplication::processEvents();
    Document::Filters::Pentimore& f = window->retouchFilter();
    const struct
    {
        Qt::Key key;
        int tool;
    } cases[] = {{Qt::Key_B, 1}, {Qt::Key_E, 3}, {Qt::Key_L, 7}, {Qt::Key_S, 11},
                 {Qt::Key_H, 12}, {Qt::Key_Z, 14}, {Qt::Key_O, 9}};
    for (const auto& c : cases) {
        f.toolEntryById(c.tool == 1 ? 3 : 1)->action->trigger(); // start from another tool
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), c.key);
        QCoreApplication::processEvents();
        EXPECT_TRUE(f.toolEntryById(c.tool)->action->isChecked()) << QKeySequence(c.key).toString().toStdString();
    }
}

// With the crop editor at work the palette is off, and so are the tool letters with it and the
// adjustment keys with the top bar: the retouching tool stays as it was. Once the crop is
// cancelled the letters choose their tools again.
TEST_F(MainWindowKeys, ToolAndAdjustmentKeysAreOffWhileCropping)
{
    window->btnAdvanced->click();
    QCoreApplication::processEvents();
    Document::Filters::Pentimore& f = window->retouchFilter();
    f.toolEntryById(3)->action->trigger();
    QMap<QString, int> fired;
    auto count = [&fired, this](QAction* a, const QString& name) {
        ASSERT_NE(a, nullptr) << name.toStdString();
        QObject::connect(a, &QAction::triggered, window.get(), [&fired, name] { ++fired[name]; });
    };
    for (const ShortcutEntry& e : shortcutList().entries())
        if (e.action && e.action == e.target)
            count(e.action, QLatin1String(e.name));
    for (const char* name : {"actionLevels", "actionCurves"})
        count(window->findChild<QAction*>(QLatin1String(name)), QLatin1String(name));
    ASSERT_EQ(fired.size(), 0);
    window->onCropToolClicked();
    Document::Filters::CropEditor* crop = window->cropEditor();
    ASSERT_NE(crop, nullptr);
    ASSERT_FALSE(window->toolPalette()->isEnabled());
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_B, Qt::NoModifier}, {Qt::Key_E, Qt::NoModifier}, {Qt::Key_L, Qt::NoModifier},
                {Qt::Key_S, Qt::NoModifier}, {Qt::Key_H, Qt::NoModifier}, {Qt::Key_Z, Qt::NoModifier},
                {Qt::Key_O, Qt::NoModifier}, {Qt::Key_L, Qt::ControlModifier}, {Qt::Key_M, Qt::ControlModifier}};
    for (const auto& k : keys) {
        QTest::keyClick(window.get(), k.key, k.modifiers);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(fired.isEmpty()) << fired.keys().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(f.currentToolEntry()->id, 3);
    crop->OnCancel();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->cropEditor() == nullptr && window->workSpace().GetFilter().get() == &f; }, 20000));
    ASSERT_TRUE(window->toolPalette()->isEnabled());
    QTest::keyClick(window.get(), Qt::Key_O);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.currentToolEntry()->id, 9);
}

TEST_F(MainWindowKeys, EscapeLeavesThePrintLayout)
{
    QWidget* side = window->stackedParams->currentWidget();
    for (int round = 0; round < 2; ++round) { // the second time reuses the layout
        OrvexTest::ModalLog log;
        if (round == 0)
            OrvexTest::closeNextMessageBox(log); // "No printer found" where the system has none
        QMetaObject::invokeMethod(window.get(), "my_PrintDlg_called", Qt::DirectConnection);
        PrintFilterCommon* print = window->printFilter();
        ASSERT_NE(print, nullptr);
        ASSERT_TRUE(print->isAttached());
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->printPanel()->isVisible(); }, 5000));
        // the window has the keyboard again after the message box
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }, 5000));
        QTest::keyClick(window->imageWindow(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_FALSE(print->isAttached()) << round;
        EXPECT_EQ(window->stackedParams->currentWidget(), side) << round;
        EXPECT_TRUE(window->toolPalette()->isVisible()) << round;
    }
    // without the layout, Escape does not run the closing again
    QTest::keyClick(window->imageWindow(), Qt::Key_Escape);
    EXPECT_EQ(window->stackedParams->currentWidget(), side);
}

// Counts the presses of one key that reach a widget.
class KeyPressCounter : public QObject
{
public:
    KeyPressCounter(QWidget* w, int k) : widget(w), key(k) { w->installEventFilter(this); }
    ~KeyPressCounter() override { widget->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == key)
            ++presses;
        return false;
    }
    QWidget* widget;
    int key;
    int presses = 0;
};

// A letter or a zoom key typed into the panel's algorithm choice is the choice's own keyboard
// search: it neither switches the tool nor zooms, in either mode.
TEST_F(MainWindowKeys, KeysTypedIntoAChoiceStayThere)
{
    Document::Filters::Pentimore& f = window->retouchFilter();
    DataView::ImageWindow* view = window->imageWindow();
    for (QToolButton* mode : {window->btnExpress, window->btnAdvanced}) {
        mode->click();
        QCoreApplication::processEvents();
        auto* choice = window->findChild<QComboBox*>(QStringLiteral("comboStyleMode"));
        ASSERT_NE(choice, nullptr);
        ASSERT_TRUE(choice->isVisible() && !choice->isEditable());
        const Qt::Key keys[] = {Qt::Key_B, Qt::Key_E, Qt::Key_L, Qt::Key_S, Qt::Key_H, Qt::Key_Z, Qt::Key_O,
                                Qt::Key_Plus, Qt::Key_Equal, Qt::Key_Minus, Qt::Key_Underscore};
        for (Qt::Key key : keys) {
            const int start = key == Qt::Key_E ? 1 : 3; // a tool the key does not choose
            f.toolEntryById(start)->action->trigger();
            view->SetImageZoom(1.0, true);
            const int index = choice->currentIndex();
            choice->setFocus();
            ASSERT_TRUE(choice->hasFocus());
            KeyPressCounter counter(choice, key);
            QTest::keyClick(choice, key, key == Qt::Key_Plus || key == Qt::Key_Underscore ? Qt::ShiftModifier : Qt::NoModifier);
            QCoreApplication::processEvents();
            const std::string name = QKeySequence(key).toString().toStdString() + " in " + mode->objectName().toStdString();
            EXPECT_EQ(counter.presses, 1) << name;
            ASSERT_NE(f.currentToolEntry(), nullptr) << name;
            EXPECT_EQ(f.currentToolEntry()->id, start) << name;
            EXPECT_DOUBLE_EQ(view->imageZoom(), 1.0) << name;
            choice->setCurrentIndex(index);
        }
        // the same keys still work once the image window has the keyboard again
        view->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_O);
        QCoreApplication::processEvents();
        EXPECT_EQ(f.currentToolEntry()->id, 9) << mode->objectName().toStdString();
    }
}

// While the print layout is open only Help, About and the zoom keys act: the file, run, undo and
// tool keys are off, and all of them are back once the layout closes.
TEST_F(MainWindowKeys, PrintLayoutLeavesOnlyHelpAboutAndZoomKeys)
{
    window->btnAdvanced->click();
    QCoreApplication::processEvents();
    Document::Filters::Pentimore& f = window->retouchFilter();
    DataView::ImageWindow* view = window->imageWindow();
    QMap<QString, int> fired;
    for (const ShortcutEntry& e : shortcutList().entries())
        if (QAction* a = e.action ? e.action : qobject_cast<QAction*>(e.target))
            QObject::connect(a, &QAction::triggered, view, [&fired, name = QString::fromLatin1(e.name)] { ++fired[name]; });
    OrvexTest::ModalLog log;
    OrvexTest::closeNextMessageBox(log); // "No printer found" where the system has none
    QMetaObject::invokeMethod(window.get(), "my_PrintDlg_called", Qt::DirectConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->printPanel() && window->printPanel()->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }, 5000));
    const struct
    {
        const char* entry;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } off[] = {{"Open Image", Qt::Key_O, Qt::ControlModifier}, {"Save Image", Qt::Key_S, Qt::ControlModifier},
               {"Print Image", Qt::Key_P, Qt::ControlModifier}, {"Run", Qt::Key_R, Qt::ControlModifier},
               {"Undo", Qt::Key_Z, Qt::ControlModifier},        {"Redo", Qt::Key_Y, Qt::ControlModifier},
               {"Selection", Qt::Key_B, Qt::NoModifier},        {"Eraser", Qt::Key_E, Qt::NoModifier},
               {"SpotRemove", Qt::Key_O, Qt::NoModifier},       {"Zoom", Qt::Key_Z, Qt::NoModifier}};
    const int tool = f.currentToolEntry() ? f.currentToolEntry()->id : -1;
    for (const auto& c : off) {
        view->setFocus();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), c.key, c.modifiers);
        QCoreApplication::processEvents();
        EXPECT_EQ(fired.value(QLatin1String(c.entry)), 0) << c.entry;
    }
    EXPECT_EQ(f.currentToolEntry() ? f.currentToolEntry()->id : -1, tool);
    for (const char* kept : {"Help", "About", "Zoom In", "Zoom Out"}) {
        const ShortcutEntry* e = shortcutList().find(kept);
        ASSERT_TRUE(e && e->action) << kept;
        EXPECT_EQ(e->action->shortcuts(), e->keys) << kept;
    }
    const double zoom = view->imageZoom();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Minus);
    QCoreApplication::processEvents();
    EXPECT_EQ(fired.value(QStringLiteral("Zoom Out")), 1);
    EXPECT_LT(view->imageZoom(), zoom);
    QTest::keyClick(window->imageWindow(), Qt::Key_Escape); // leaves the layout
    QCoreApplication::processEvents();
    ASSERT_FALSE(window->printFilter() && window->printFilter()->isAttached());
    for (const ShortcutEntry& e : shortcutList().entries())
        if (e.action)
            EXPECT_EQ(e.action->shortcuts(), e.keys) << e.name;
    view->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.currentToolEntry()->id, 9);
}

// The top-bar buttons that show an action keep their hints beside the key in the tip: the hint
// box shows the status tip of the button under the pointer, before and after a language switch.
TEST_F(MainWindowKeys, ButtonsWithKeysKeepTheirHints)
{
    const struct
    {
        QToolButton* button;
        const char* toolTip;
        const char* hint;
    } buttons[] = {{window->btnFileLoad, "Load image from file", "LoadImage_HINT"},
                   {window->btnFileSave, "Save result image into file", "SaveImage_HINT"},
                   {window->btnPrint, "Print result image on printer", "Print_HINT"},
                   {window->btnHelp, "Help", "Help_HINT"},
                   {window->btnInfo, "About the program", "Info_HINT"},
                   {window->btnRun, "Run", "Run_HINT"},
                   {window->btnOption, "Preferences", "BTN_OPTION_HINT"}};
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            window->setLang(QStringLiteral("en"));
            // the keys come back into the tips on a zero-time timer
            const QString key = QKeySequence(QKeySequence::Open).toString(QKeySequence::PortableText);
            (void)QTest::qWaitFor([&] { return window->btnFileLoad->toolTip().endsWith(QStringLiteral(" (%1)").arg(key)); });
            QCoreApplication::processEvents();
        }
        for (const auto& b : buttons) {
            const std::string name = b.button->objectName().toStdString() + " round " + std::to_string(round);
            const QString hint = QCoreApplication::translate("CommonText", b.hint);
            ASSERT_FALSE(hint.isEmpty()) << name;
            EXPECT_EQ(b.button->statusTip(), hint) << name;
            ASSERT_NE(b.button->defaultAction(), nullptr) << name;
            EXPECT_EQ(b.button->defaultAction()->statusTip(), hint) << name;
            EXPECT_TRUE(b.button->toolTip().startsWith(QCoreApplication::translate("CommonText", b.toolTip))) << name;
            window->PLtextInfo->clear();
            QStatusTipEvent tip(b.button->statusTip());
            QCoreApplication::sendEvent(window.get(), &tip);
            EXPECT_FALSE(window->PLtextInfo->toPlainText().isEmpty()) << name;
        }
    }
}

} // namespace
