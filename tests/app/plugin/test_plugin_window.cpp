// The plug-in build's window as its user meets it: it edits the host's image and nothing else, so
// it has no file or print commands (the buttons hidden, the actions without text or keys), Apply
// takes Ctrl+S under the name the standalone Save has, it is no drop target, and the print slots
// its meta-object still lists do nothing.
// The host is in-process: advanceState hands out a uniform grey RGB image.

#include "app/app_test_support.h"

#include "app/PentimoreActionSet.h"
#include "app/PluginUI.h"
#include "app/ShortcutList.h"
#include "app/plugin/PluginEntry.h"
#include "bridge/hostapi/FilterHostApi.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <vector>

using namespace Orvex;

namespace {

// One grey 8-bit RGB image of 64 x 48, no selection, no transparency; what comes back is dropped.
struct GreyHost
{
    static constexpr int kWidth = 64, kHeight = 48;
    HostApi::FilterRecord record{};
    std::vector<uint8_t> in, out;

    GreyHost()
    {
        record.imageMode = 3;
        record.planes = 3;
        record.wholeSize = HostApi::Point16{kHeight, kWidth};
        record.imageSize = record.wholeSize;
        record.filterRect = HostApi::Rect16{0, 0, kHeight, kWidth};
        record.advanceState = &GreyHost::advance;
        self() = this;
        Plugin::currentFilterRecord = &record;
    }
    ~GreyHost() { Plugin::currentFilterRecord = nullptr; }
    static GreyHost*& self()
    {
        static GreyHost* host = nullptr;
        return host;
    }
    // Both rectangles get a buffer of their size, every plane asked for interleaved.
    static void give(const HostApi::Rect16& r, int lo, int hi, std::vector<uint8_t>& buffer, void*& data,
                     int32_t& rowBytes, int32_t& columnBytes, int32_t& planeBytes)
    {
        data = nullptr;
        if (r.right <= r.left || r.bottom <= r.top)
            return;
        const int planes = hi - lo + 1;
        buffer.assign(size_t(r.right - r.left) * size_t(r.bottom - r.top) * size_t(planes), 128);
        data = buffer.data();
        rowBytes = (r.right - r.left) * planes;
        columnBytes = planes;
        planeBytes = 1;
    }
    // The record is packed as hosts lay it out: its fields go through copies, never references.
    static HostApi::OSErr advance()
    {
        HostApi::FilterRecord& r = self()->record;
        void* data = nullptr;
        int32_t rowBytes = 0, columnBytes = 0, planeBytes = 0;
        give(HostApi::Rect16(r.inRect), r.inLoPlane, r.inHiPlane, self()->in, data, rowBytes, columnBytes, planeBytes);
        r.inData = data;
        r.inRowBytes = rowBytes;
        r.inColumnBytes = columnBytes;
        r.inPlaneBytes = planeBytes;
        give(HostApi::Rect16(r.outRect), r.outLoPlane, r.outHiPlane, self()->out, data, rowBytes, columnBytes,
             planeBytes);
        r.outData = data;
        r.outRowBytes = rowBytes;
        r.outColumnBytes = columnBytes;
        r.outPlaneBytes = planeBytes;
        r.maskData = nullptr;
        return 0;
    }
};

class PluginWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OrvexTest::testApplication();
        window = std::make_unique<PluginUI>(nullptr, &host.record, &result);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override { window.reset(); }

    GreyHost host;
    int16_t result = 1;
    std::unique_ptr<PluginUI> window;
};

TEST_F(PluginWindow, OffersApplyInPlaceOfTheFileCommands)
{
    ASSERT_TRUE(window->workSpace().GetDocument());
    EXPECT_EQ(result, -128);
    TPentimoreActionSet& actions = *window->actions();
    for (QAction* a : {static_cast<QAction*>(actions.openAction()), static_cast<QAction*>(actions.saveAction()),
                       static_cast<QAction*>(actions.printAction())}) {
        EXPECT_TRUE(a->text().isEmpty()) << a->text().toStdString();
        EXPECT_TRUE(a->shortcut().isEmpty()) << a->shortcut().toString().toStdString();
    }
    ASSERT_NE(actions.applyAction(), nullptr);
    EXPECT_EQ(actions.applyAction()->text(), QStringLiteral("Apply"));
    EXPECT_EQ(actions.applyAction()->shortcut(), QKeySequence(QKeySequence::Save));
    EXPECT_TRUE(actions.applyAction()->isEnabled());
    EXPECT_TRUE(actions.runAction()->isEnabled());
    for (QToolButton* hidden : {window->btnFileLoad, window->btnFileSave, window->btnPrint})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    EXPECT_FALSE(window->btnOK->isHidden());
    EXPECT_TRUE(window->btnStrokeLoad->isEnabled());
    EXPECT_TRUE(window->btnStrokeSave->isEnabled());
    EXPECT_FALSE(window->acceptDrops());
    EXPECT_EQ(window->formatManager(), nullptr);
    EXPECT_EQ(window->loadThread(), nullptr);
    EXPECT_EQ(window->progressBar(), nullptr);

    // the named shortcuts: Apply under the standalone Save's name, no Open or Print
    const ShortcutEntry* apply = shortcutList().find("Save Image");
    ASSERT_NE(apply, nullptr);
    EXPECT_EQ(apply->action, actions.applyAction());
    EXPECT_EQ(apply->target, window->btnOK);
    EXPECT_EQ(apply->keys, QList<QKeySequence>{QKeySequence(QKeySequence::Save)});
    EXPECT_EQ(shortcutList().find("Open Image"), nullptr);
    EXPECT_EQ(shortcutList().find("Print Image"), nullptr);
    for (const char* name : {"Help", "About", "Run", "Zoom In", "Zoom Out", "Undo", "Redo"})
        EXPECT_NE(shortcutList().find(name), nullptr) << name;
}

// Reached only by name (an automation, a stale connection): the window stays as it was, with its
// panel, its top bar and its shortcuts, and it does not become a drop target.
TEST_F(PluginWindow, ThePrintSlotsDoNothing)
{
    QWidget* panel = window->stackedParams->currentWidget();
    for (const char* slot : {"my_btnPrint_clicked", "my_PrintDlg_called", "my_PrintDlg_closed"}) {
        SCOPED_TRACE(slot);
        ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), slot));
        // The print command queues its dialog as a posted call: let it run.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(window->printFilter(), nullptr);
        EXPECT_EQ(window->printPanel(), nullptr);
        EXPECT_EQ(window->stackedParams->currentWidget(), panel);
        EXPECT_TRUE(window->serviceTopPanel->isEnabled());
        EXPECT_FALSE(window->acceptDrops());
    }
}

}  // namespace
