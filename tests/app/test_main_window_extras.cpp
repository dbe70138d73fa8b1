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
#include "gui/widgets/colorButton.h"
#include "gui/widgets/OrvexParam.h"
#include "gui/widgets/OrvexSpinBox.h"
#include "gui/widgets/Param.h"

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileOpenEvent>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QSpinBox>
#include <QToolButton>

using namespace Orvex;

// A posted open event loads the photo, one panel value is changed and the result is checked in
// four places: the layers, the saved file, the correction values and the panel. Later steps need
// the earlier ones: the undo at the end takes back the one brightness change, and that holds only
// because opening the photo left no undo step behind.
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

    // The event queue takes ownership of a posted event and deletes it, so the bare new is right
    // and a stack object would not do. Nothing has been opened when this call returns; the event
    // is handled while the waits below run the event loop.
    QCoreApplication::postEvent(window.get(), new QFileOpenEvent(path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(window->workSpace().GetDocument()); }, 20000));
    // A document being there does not show that the loader is done, so both the loading flag and
    // the thread must have come to rest before the layers are counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isLoading() && !window->loadThread()->isRunning(); }, 20000));
    const auto& children = window->workSpace().GetDocument()->GetRoot().children();
    // Four correction layers and the photo itself make five. Indices 0 to 3 are the hidden ones,
    // with the vignette at index 0.
    ASSERT_EQ(children.size(), 5u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FALSE(children[i]->IsVisible()) << i;
    EXPECT_EQ(children[0].get(), window->workSpace().GetDocument()->FindLayer(window->postCorrection().vignetteLayerId).get());
    EXPECT_FALSE(window->canUndo());

    // Only the widget is touched here. The undo step and the visible layer checked next must
    // therefore come from the window reacting to its panel.
    window->combinedUI()->postUI->vBrightness->setValue(25);
    EXPECT_TRUE(window->canUndo());
    EXPECT_TRUE(window->workSpace().GetDocument()->FindLayer(window->postCorrection().brightnessContrastLayerId)->IsVisible());
    // The saved file holds the correction: brightness 25 is a gain of 1.25.
    const QString saved = dir.filePath(QStringLiteral("saved.png"));
    // A true result does not mean that the file is complete: the save thread may still be writing,
    // so the file is read only after the wait that follows.
    ASSERT_TRUE(window->saveImageAs(saved));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isSaving() && !window->saveThread()->isRunning(); }, 20000));
    const QImage back = QImage(saved).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(back.size(), photo.size());
    // The expected values are 150, 162.5 and 175, all below 255, so no channel clips and the gain
    // can be read directly. The tolerance of 1.5 leaves room for rounding the half. Two opposite
    // corners and the middle show that the gain is the same across the picture.
    for (const QPoint p : {QPoint(0, 0), QPoint(60, 45), QPoint(119, 89)}) {
        const QRgb c = back.pixel(p);
        EXPECT_NEAR(qRed(c), 1.25 * 120, 1.5);
        EXPECT_NEAR(qGreen(c), 1.25 * 130, 1.5);
        EXPECT_NEAR(qBlue(c), 1.25 * 140, 1.5);
    }
    window->doUndo();
    EXPECT_EQ(window->postCorrection().brightnessContrast.brightness, 0);
    EXPECT_EQ(window->combinedUI()->postUI->vBrightness->value(), 0);
    EXPECT_FALSE(window->workSpace().GetDocument()->FindLayer(window->postCorrection().brightnessContrastLayerId)->IsVisible());
    window.reset();
}

namespace {

// Returns void because the ASSERT macros need it. A failed wait leaves only this function, and the
// calling test goes on.
void openAndWait(PluginUI& window, const QString& path)
{
    // With a picture already open, a document that is not null proves nothing, so the wait is for
    // one that differs from the document held before the event was posted.
    const auto before = window.workSpace().GetDocument();
    QCoreApplication::postEvent(&window, new QFileOpenEvent(path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.workSpace().GetDocument() != before; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isLoading() && !window.loadThread()->isRunning(); }, 20000));
}

// Uses EXPECT because a function that returns a value cannot use ASSERT. If the file cannot be
// read the result is a null image, which the callers that use it catch by comparing sizes.
QImage savedAs(PluginUI& window, const QString& path)
{
    EXPECT_TRUE(window.saveImageAs(path));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isSaving() && !window.saveThread()->isRunning(); }, 20000));
    return QImage(path);
}

// Enters a value by key events, as a user would. Selecting everything first makes the text replace
// the old value instead of being inserted into it, and Return commits the entry.
void typeInto(QAbstractSpinBox* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

} // namespace

// The panels stay open while pictures are switched: the next picture gets the same vignette
// (white at full amount: its corners lie beyond the outer curve and turn white, its centre is
// kept), on 16-bit grey and on a photo with transparency, whose transparency is kept.
TEST(MainWindowExtras, TheVignetteFollowsEachPictureOpened)
{
    OrvexTest::testApplication();
    QTemporaryDir dir;
    QImage rgb(120, 90, QImage::Format_RGB32);
    rgb.fill(qRgb(120, 130, 140));
    // The largest value is 20000 + 97 * 89 + 13 * 119 = 30180, so the ramp never wraps in 16 bits.
    QImage grey(90, 120, QImage::Format_Grayscale16);
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<quint16*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x)
            line[x] = quint16(20000 + 97 * x + 13 * y);
    }
    // The alpha runs through the whole range. At the corners it is 0 at the top left, 65 at the
    // top right, 139 at the bottom left and 204 at the bottom right, so the corner checks meet
    // both clear and partly transparent pixels.
    QImage transparent(100, 80, QImage::Format_ARGB32);
    for (int y = 0; y < transparent.height(); ++y)
        for (int x = 0; x < transparent.width(); ++x)
            transparent.setPixel(x, y, qRgba(40, 80, 160, (x * 11 + y * 5) % 256));
    const struct
    {
        const char* name;
        QImage image;
    } pictures[] = {{"rgb.png", rgb}, {"grey16.png", grey}, {"transparent.png", transparent}};
    for (const auto& p : pictures)
        ASSERT_TRUE(p.image.save(dir.filePath(QString::fromLatin1(p.name))));

    auto window = std::make_unique<PluginUI>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Each picture is saved before the next opens: no question to save changes should come,
    // and one that does is turned down and counted.
    int questions = 0;
    QTimer refuse;
    // A modal dialog would hold up the test body, but its own event loop still runs this timer.
    // Rejecting the dialog lets the test go on to report the count.
    QObject::connect(&refuse, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
                ++questions;
                d->reject();
            }
    });
    refuse.start(50);
    openAndWait(*window, dir.filePath(QStringLiteral("rgb.png")));
    // The amount is typed only this once. The loop below never sets it again, so a vignette found
    // there was carried over to the newly opened picture.
    typeInto(window->combinedUI()->vignetteUI->vintageAmount->spinBox(), QStringLiteral("100"));
    ASSERT_EQ(window->postCorrection().vignetteParams.amount, 100);
    savedAs(*window, dir.filePath(QStringLiteral("first.png")));

    for (const auto& p : pictures) {
        SCOPED_TRACE(p.name);
        openAndWait(*window, dir.filePath(QString::fromLatin1(p.name)));
        EXPECT_EQ(window->combinedUI()->vignetteUI->vintageAmount->value(), 100);
        const QImage out = savedAs(*window, dir.filePath(QStringLiteral("out-") + QString::fromLatin1(p.name)));
        ASSERT_EQ(out.size(), p.image.size());
        // Bringing both images to 16-bit RGBA gives 8-bit colour, 16-bit grey and transparent
        // pictures one scale to be compared on.
        const QImage want = p.image.convertToFormat(QImage::Format_RGBA64);
        const QImage got = out.convertToFormat(QImage::Format_RGBA64);
        const int W = out.width(), H = out.height();
        const QRgba64 centre = got.pixelColor(W / 2, H / 2).rgba64(), was = want.pixelColor(W / 2, H / 2).rgba64();
        // 8-bit pictures stay 8-bit: 257 in 16 bits is one step
        EXPECT_NEAR(centre.red(), was.red(), 257);
        EXPECT_NEAR(centre.green(), was.green(), 257);
        EXPECT_NEAR(centre.blue(), was.blue(), 257);
        for (const QPoint c : {QPoint(0, 0), QPoint(W - 1, 0), QPoint(0, H - 1), QPoint(W - 1, H - 1)}) {
            const QRgba64 v = got.pixelColor(c).rgba64();
            EXPECT_EQ(v.alpha(), want.pixelColor(c).rgba64().alpha()) << c.x() << ", " << c.y();
            // A fully transparent pixel shows no colour, so only its alpha is checked. This skips
            // the top left corner of transparent.png.
            if (v.alpha() == 0)
                continue;
            EXPECT_EQ(v.red(), 65535) << c.x() << ", " << c.y();
            EXPECT_EQ(v.green(), 65535) << c.x() << ", " << c.y();
            EXPECT_EQ(v.blue(), 65535) << c.x() << ", " << c.y();
        }
        // A coarse grid is enough to cover the picture's inside. For the two pictures without
        // transparency it also shows that none was introduced.
        for (int y = 0; y < H; y += 7)
            for (int x = 0; x < W; x += 5)
                ASSERT_EQ(got.pixelColor(x, y).rgba64().alpha(), want.pixelColor(x, y).rgba64().alpha()) << x << ", " << y;
    }
    EXPECT_EQ(questions, 0);
    window.reset();
}

// Both Reset buttons after every control was changed by hand: the panels show the defaults
// (the vignette's colour white again), the layers are hidden, and the picture saved is the
// photo's own bytes.
TEST(MainWindowExtras, TheResetButtonsPutEveryValueBack)
{
    OrvexTest::testApplication();
    QTemporaryDir dir;
    QImage photo(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(3 * x + 20, 4 * y + 10, (x * y) % 256));
    const QString path = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(photo.save(path));
    auto window = std::make_unique<PluginUI>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    openAndWait(*window, path);
    // Both references are read again after the resets and the undo, so they show the state at that
    // moment. They must not be used once the window is destroyed.
    PostCorrectionSidePanel& side = *window->combinedUI();
    PostCorrection& pc = window->postCorrection();

    typeInto(side.postUI->vBrightness->spinBox()->spinBox(), QStringLiteral("30"));
    typeInto(side.postUI->vContrast->spinBox()->spinBox(), QStringLiteral("-20"));
    typeInto(side.postUI->vSaturation->spinBox()->spinBox(), QStringLiteral("53"));
    side.cbSepia->setFocus();
    QTest::keyClick(side.cbSepia, Qt::Key_Space);
    side.vignetteUI->vintageColor->setCurrentColor(QColor(10, 20, 30));
    // Each typed value differs from the default expected after the reset, so a control that the
    // reset misses shows up.
    const struct
    {
        QAbstractSpinBox* box;
        const char* typed;
    } vignette[] = {{side.vignetteUI->vintageAmount->spinBox(), "70"},  {side.vignetteUI->vintageMidp->spinBox(), "1"},
                    {side.vignetteUI->vintageRndss->spinBox(), "-100"}, {side.vignetteUI->vintageFeather->spinBox(), "0"},
                    {side.vignetteUI->vintageShift_X, "1"},            {side.vignetteUI->vintageShift_Y, "-1"}};
    for (const auto& v : vignette)
        typeInto(v.box, QString::fromLatin1(v.typed));
    // This has to be a copy: the reset overwrites the window's own values, and the undo at the end
    // is compared with these.
    const Document::VignetteParams changed = pc.vignetteParams;
    ASSERT_EQ(changed.color, QColor(10, 20, 30));
    ASSERT_EQ(changed.amount, 70);
    // The shift is held as a hundred times what the box shows: -1 typed gives -100 here, and the
    // box reads -1.0 again after the undo.
    ASSERT_EQ(changed.shiftY, -100);
    ASSERT_TRUE(pc.sepiaOn);
    const auto& doc = *window->workSpace().GetDocument();
    for (uint32_t id : {pc.brightnessContrastLayerId, pc.hueSaturationLayerId, pc.vignetteLayerId, pc.blackAndWhiteLayerId})
        ASSERT_TRUE(doc.FindLayer(id)->IsVisible()) << id;

    // The vignette's button must be clicked last, because the single undo at the end takes back
    // only the latest step.
    QTest::mouseClick(side.pbDefaultsPost, Qt::LeftButton);
    QTest::mouseClick(side.pbDefaultsVignette, Qt::LeftButton);
    EXPECT_TRUE(pc.brightnessContrast.isDefault());
    EXPECT_FALSE(pc.sepiaOn);
    EXPECT_FALSE(side.cbSepia->isChecked());
    EXPECT_TRUE(pc.vignetteParams == Document::VignetteParams());
    EXPECT_EQ(side.vignetteUI->vintageColor->color(), QColor(255, 255, 255));
    const int shown[] = {side.postUI->vBrightness->value(),      side.postUI->vContrast->value(),
                         side.postUI->vSaturation->value(),      side.vignetteUI->vintageAmount->value(),
                         side.vignetteUI->vintageMidp->value(),  side.vignetteUI->vintageRndss->value(),
                         side.vignetteUI->vintageFeather->value()};
    // Same order as the list above, so a failure at control 4 means vintageMidp and one at control
    // 6 means vintageFeather. A control added to one list needs its entry in the other.
    const int defaults[] = {0, 0, 0, 0, 50, 0, 35};
    for (size_t i = 0; i < std::size(shown); ++i)
        EXPECT_EQ(shown[i], defaults[i]) << "control " << i;
    EXPECT_EQ(side.vignetteUI->vintageShift_X->value(), 0.0);
    EXPECT_EQ(side.vignetteUI->vintageShift_Y->value(), 0.0);
    // The document is asked for again so that visibility is read from the one current after the
    // resets, not through the earlier reference.
    const auto& after = *window->workSpace().GetDocument();
    for (uint32_t id : {pc.brightnessContrastLayerId, pc.hueSaturationLayerId, pc.vignetteLayerId, pc.blackAndWhiteLayerId})
        EXPECT_FALSE(after.FindLayer(id)->IsVisible()) << id;
    const QImage out = savedAs(*window, dir.filePath(QStringLiteral("reset.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(out.size(), photo.size());
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            ASSERT_EQ(out.pixel(x, y), photo.pixel(x, y)) << x << ", " << y;

    // The vignette's reset is one step: undo brings the values back into the panel.
    window->doUndo();
    EXPECT_TRUE(pc.vignetteParams == changed);
    EXPECT_EQ(side.vignetteUI->vintageAmount->value(), 70);
    EXPECT_EQ(side.vignetteUI->vintageColor->color(), QColor(10, 20, 30));
    EXPECT_EQ(side.vignetteUI->vintageShift_Y->value(), -1.0);
    window.reset();
}
