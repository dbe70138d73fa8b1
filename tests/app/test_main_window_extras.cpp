// The main window's post-corrections, strokes and news in place: a loaded photo gets the four
// hidden layers in front, the side panel's brightness makes an undo step that the window's undo
// takes back into the panel, and the strokes, batch and news buttons sit in the top bar.

#include "app_test_support.h"

#include "app/NewsWidgets.h"
#include "app/PluginUI.h"
#include "app/PostCorrection.h"
#include "app/PostCorrectionPanels.h"
#include "app/PostCorrectionSidePanel.h"
#include "document/layers/LayerGroup.h"
#include "gui/widgets/Param.h"

#include <gtest/gtest.h>

#include <QFileOpenEvent>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Orvex;

TEST(MainWindowExtras, CorrectionsLiveInHiddenLayersAndFollowUndo)
{
    OrvexTest::testApplication();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.png"));
    QImage photo(120, 90, QImage::Format_RGB32);
    photo.fill(qRgb(120, 130, 140));
    ASSERT_TRUE(photo.save(path));
    auto window = std::make_unique<PluginUI>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (const char* name : {"btnStrokeSave", "btnStrokeLoad", "btnBatch"})
        EXPECT_TRUE(window->findChild<QToolButton*>(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(window->findChild<GUI::NewsButton*>());

    QCoreApplication::postEvent(window.get(), new QFileOpenEvent(path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(window->workSpace().GetDocument()); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isLoading() && !window->loadThread()->isRunning(); }, 20000));
    const auto& children = window->workSpace().GetDocument()->GetRoot().children();
    ASSERT_EQ(children.size(), 5u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FALSE(children[i]->IsVisible()) << i;
    EXPECT_EQ(children[0].get(), window->workSpace().GetDocument()->FindLayer(window->postCorrection().vignetteLayerId).get());
    EXPECT_FALSE(window->canUndo());

    window->combinedUI()->postUI->vBrightness->setValue(25);
    EXPECT_TRUE(window->canUndo());
    EXPECT_TRUE(window->workSpace().GetDocument()->FindLayer(window->postCorrection().brightnessContrastLayerId)->IsVisible());
    window->doUndo();
    EXPECT_EQ(window->postCorrection().brightnessContrast.brightness, 0);
    EXPECT_EQ(window->combinedUI()->postUI->vBrightness->value(), 0);
    EXPECT_FALSE(window->workSpace().GetDocument()->FindLayer(window->postCorrection().brightnessContrastLayerId)->IsVisible());
    window.reset();
}
