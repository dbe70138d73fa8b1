// The adjustment layer dialog holds back the input of every other window while it runs, except
// the widget its panel names in "IgnoreWidget" (the image window, for the eyedroppers), and its
// own pop-ups, and no other window closes meanwhile; OK ends it accepted. The LUT editor that the
// 3D LUT panel opens from it takes input: its frame lies within the dialog.

#include "panel_test_support.h"

#include "app/AdjustmentLayerDialog.h"
#include "document/layers/RasterLayer.h"
#include "filters/adjustments/Adjustment_BlackAndWhite.h"
#include "filters/adjustments/Adjustment_BrightnessContrast.h"
#include "filters/adjustments/Adjustment_ColorBalance.h"
#include "filters/adjustments/Adjustment_Curves.h"
#include "filters/adjustments/Adjustment_Exposure.h"
#include "filters/adjustments/Adjustment_GradientMapNoise.h"
#include "filters/adjustments/Adjustment_GradientMapSolid.h"
#include "filters/adjustments/Adjustment_HueSaturation.h"
#include "filters/adjustments/Adjustment_LUT3D.h"
#include "filters/adjustments/Adjustment_PhotoFilter.h"
#include "filters/adjustments/Adjustment_Posterize.h"
#include "filters/adjustments/Adjustment_SelectiveColor.h"
#include "filters/adjustments/Adjustment_Threshold.h"
#include "filters/adjustments/Adjustment_Levels.h"
#include "filters/adjustments/Adjustment_VibranceSaturation.h"
#include "filters/adjustments/lutedit/Adj_LUTedit_UI.h"
#include "filters/adjustments/lutedit/PolarView.h"
#include "gui/docks/FloatingLUT.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QRegularExpression>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QTranslator>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <vector>

using namespace PanelTest;

namespace {

// The adjustment's panel on a document of one layer under it.
BaseAutomationUI* panelOn(Adjustment* adjustment, WorkSpace::ptr_t& ws)
{
    FilterTest::ensureApp();
    isolateUserFolders();
    RegisterAdjustmentPanels();
    uint32_t id = 0;
    ws = workspaceOf(documentOf(0x1Cu, Orvex::DataStorage::ChannelU8, adjustment, id));
    auto* layer = qobject_cast<AdjustLayer*>(ws->GetDocument()->FindLayer(id).get());
    return layer->GetAdjustment()->CreatePropertiesUI(layer, nullptr);
}

// The adjustment's panel started in its dialog over a window.
struct StartedDialog
{
    explicit StartedDialog(Adjustment* adjustment) : panel(panelOn(adjustment, ws))
    {
        below.resize(300, 200);
        below.show();
        if (!panel)
            return;
        dialog = std::make_unique<Orvex::AdjustmentLayerDialog>(*ws, panel, &below);
        QMetaObject::invokeMethod(panel, "start", Q_ARG(Orvex::Document::WorkSpace*, ws.get()));
    }
    WorkSpace::ptr_t ws;
    BaseAutomationUI* panel;
    QWidget below;
    std::unique_ptr<Orvex::AdjustmentLayerDialog> dialog;
};

// Every adjustment that has a panel, by its name in the context "Adjustments".
const struct
{
    const char* name;
    Adjustment* (*make)();
} kEveryPanel[] = {
    {"Levels", [] { return static_cast<Adjustment*>(new Adjustment_Levels()); }},
    {"Curves", [] { return static_cast<Adjustment*>(new Adjustment_Curves()); }},
    {"Brightness/Contrast", [] { return static_cast<Adjustment*>(new Adjustment_BrightnessContrast()); }},
    {"Vibrance/Saturation", [] { return static_cast<Adjustment*>(new Adjustment_VibranceSaturation()); }},
    {"HueSaturation", [] { return static_cast<Adjustment*>(new Adjustment_HueSaturation()); }},
    {"Exposure", [] { return static_cast<Adjustment*>(new Adjustment_Exposure()); }},
    {"PhotoFilter", [] { return static_cast<Adjustment*>(new Adjustment_PhotoFilter()); }},
    {"ColorBalance", [] { return static_cast<Adjustment*>(new Adjustment_ColorBalance()); }},
    {"Threshold", [] { return static_cast<Adjustment*>(new Adjustment_Threshold()); }},
    {"Posterize", [] { return static_cast<Adjustment*>(new Adjustment_Posterize()); }},
    {"Black && White", [] { return static_cast<Adjustment*>(new Adjustment_BlackAndWhite()); }},
    {"SelectiveColor", [] { return static_cast<Adjustment*>(new Adjustment_SelectiveColor()); }},
    {"GradientMapSolid", [] { return static_cast<Adjustment*>(new Adjustment_GradientMapSolid()); }},
    {"GradientMapNoise", [] { return static_cast<Adjustment*>(new Adjustment_GradientMapNoise()); }},
    {"3D LUT", [] { return static_cast<Adjustment*>(new Adjustment_LUT3D()); }},
};

} // namespace

TEST(AdjustmentLayerDialog, OnlyItsOwnWidgetsAndTheIgnoredOneTakeInputWhileItRuns)
{
    WorkSpace::ptr_t ws;
    BaseAutomationUI* panel = panelOn(new Adjustment_Levels(), ws);
    ASSERT_TRUE(panel);

    QWidget below;
    auto* outside = new QPushButton(QStringLiteral("outside"), &below);
    auto* image = new QPushButton(QStringLiteral("image"), &below);
    image->move(0, 40);
    below.resize(200, 100);
    below.show();
    QSignalSpy outsideClicks(outside, &QPushButton::clicked), imageClicks(image, &QPushButton::clicked);

    Orvex::AdjustmentLayerDialog dialog(*ws, panel, &below);
    QMetaObject::invokeMethod(panel, "start", Q_ARG(Orvex::Document::WorkSpace*, ws.get()));
    bool checked = false;
    QTimer::singleShot(0, &dialog, [&] {
        QTest::mouseClick(outside, Qt::LeftButton);
        QTest::mouseClick(image, Qt::LeftButton);
        EXPECT_EQ(outsideClicks.count(), 0);
        EXPECT_EQ(imageClicks.count(), 0);
        dialog.setProperty("IgnoreWidget", QVariant::fromValue<QObject*>(image));
        QTest::mouseClick(outside, Qt::LeftButton);
        QTest::mouseClick(image, Qt::LeftButton);
        EXPECT_EQ(outsideClicks.count(), 0);
        EXPECT_EQ(imageClicks.count(), 1);
        EXPECT_TRUE(dialog.admits(dialog.findChild<QPushButton*>(QStringLiteral("ok"))));
        // Nor does the window below close.
        EXPECT_FALSE(below.close());
        EXPECT_TRUE(below.isVisible());
        checked = true;
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.run(), int(QDialog::Accepted));
    EXPECT_TRUE(checked);
    // Once it is closed, the other windows take input again.
    QTest::mouseClick(outside, Qt::LeftButton);
    EXPECT_EQ(outsideClicks.count(), 1);
    QMetaObject::invokeMethod(panel, "accept", Q_ARG(bool, false));
}

// A completer's list has no parent but grabs all input while it shows (the name field of a file
// dialog the panel opens has one): held back, it would leave the application without input.
TEST(AdjustmentLayerDialog, ACompletersListOpenedInItTakesInput)
{
    StartedDialog started(new Adjustment_GradientMapSolid());
    ASSERT_TRUE(started.dialog);
    Orvex::AdjustmentLayerDialog& dialog = *started.dialog;
    auto* name = new QLineEdit(started.panel);
    auto* completer = new QCompleter(QStringList{QStringLiteral("mylib"), QStringLiteral("mylut")}, name);
    name->setCompleter(completer);
    QString typed;
    bool closed = false;
    QTimer::singleShot(0, &dialog, [&] {
        name->show();
        QApplication::setActiveWindow(&dialog);
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("my"));
        QAbstractItemView* list = completer->popup();
        if (list->isVisible() && QApplication::activePopupWidget() == list) {
            EXPECT_TRUE(dialog.admits(list));
            // The window system hands the keys to the grabbing list, which passes them on.
            QTest::keyClick(list, Qt::Key_L);
            typed = name->text();
            QTest::keyClick(list, Qt::Key_Escape);
            closed = !list->isVisible();
        }
        if (list->isVisible())
            list->hide();
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
    });
    dialog.run();
    EXPECT_EQ(typed, QStringLiteral("myl"));
    EXPECT_TRUE(closed);
}

TEST(AdjustmentLayerDialog, TheLutEditorOpenedFromThe3DLutPanelTakesInput)
{
    StartedDialog started(new Adjustment_LUT3D());
    ASSERT_TRUE(started.dialog);
    Orvex::AdjustmentLayerDialog& dialog = *started.dialog;
    bool moved = false;
    auto* poll = new QTimer(&dialog);
    QObject::connect(poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* frame = qobject_cast<Orvex::GUI::FloatingLUT*>(w))
                if (auto* editor = frame->findChild<Adj_LUTedit_UI*>())
                    if (editor->initialised() && editor->isVisible()) {
                        poll->stop();
                        PolarView* view = editor->polarView();
                        const QPoint from = view->nodePosition(1 + 3 * view->sectors()).toPoint();
                        QMouseEvent hover(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                        QApplication::sendEvent(view, &hover);
                        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
                        QTest::mouseMove(view, from + QPoint(20, 10));
                        QMouseEvent drag(QEvent::MouseMove, from + QPoint(20, 10), Qt::NoButton, Qt::LeftButton,
                                         Qt::NoModifier);
                        QApplication::sendEvent(view, &drag);
                        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, from + QPoint(20, 10));
                        moved = view->offsets().anyMoved();
                        QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
                        // Held back input would leave the editor open: end it, so the test fails instead.
                        if (editor->isVisible())
                            editor->reject();
                        QTimer::singleShot(0, &dialog, [&] {
                            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
                        });
                        return;
                    }
    });
    QTimer::singleShot(0, &dialog, [&] {
        poll->start(20);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btnNewLUT")), Qt::LeftButton);
    });
    dialog.run();
    EXPECT_TRUE(moved);
}

// A new adjustment layer edited in the dialog: Cancel takes the layer away and leaves nothing to
// redo (Ctrl+Y would bring the layer back); OK keeps it as one step to undo and nothing to redo.
TEST(AdjustmentLayerDialog, CancelTakesTheNewLayerAwayWithNothingToRedo)
{
    FilterTest::ensureApp();
    isolateUserFolders();
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        uint32_t id = 0;
        WorkSpace::ptr_t ws = workspaceOf(documentOf(0x1Cu, Orvex::DataStorage::ChannelU8, new Adjustment_Levels(), id));
        const DocumentData* before = ws->GetDocument().get();
        const size_t layers = ws->GetDocument()->GetRoot().childCount();
        int node = 0, index = 0;
        const bool undoBefore = ws->CanUndo(node, index);
        QTimer::singleShot(0, [ok] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<Orvex::AdjustmentLayerDialog*>(w))
                    QTest::mouseClick(d->findChild<QPushButton*>(QLatin1String(ok ? "ok" : "cancel")), Qt::LeftButton);
        });
        EXPECT_EQ(Orvex::AdjustmentLayerDialog::addAndEdit(*ws, new Adjustment_Levels(), QStringLiteral("Levels"), nullptr),
                  ok);
        EXPECT_EQ(ws->GetDocument()->GetRoot().childCount(), layers + (ok ? 1 : 0));
        EXPECT_EQ(ws->CanUndo(node, index), ok || undoBefore);
        EXPECT_FALSE(ws->CanRedo(node, index));
        if (!ok) {
            EXPECT_EQ(ws->GetDocument().get(), before);
        }
    }
}

// From the Adjustments menu a threshold layer arrives above the photo while the photo stays the
// current layer: its histogram is still of the photo below it (the ramp fills most columns), not
// of its own black and white result (two bars at the ends, a white box).
TEST(AdjustmentLayerDialog, ANewThresholdShowsTheHistogramOfTheImageBelow)
{
    FilterTest::ensureApp();
    isolateUserFolders();
    uint32_t id = 0;
    WorkSpace::ptr_t ws = workspaceOf(documentOf(0x1Cu, Orvex::DataStorage::ChannelU8, new Adjustment_Levels(), id));
    uint32_t photo = 0;
    for (const auto& child : ws->GetDocument()->GetRoot().children())
        if (qobject_cast<RasterLayer*>(child.get()))
            photo = child->GetId();
    ASSERT_NE(photo, 0u);
    ActiveLayers active = ws->GetActiveLayers();
    active.layerIds = {photo};
    ws->SelectLayers(active);
    int columns = -1;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<Orvex::AdjustmentLayerDialog*>(w)) {
                if (auto* label = d->findChild<QLabel*>(QStringLiteral("vImage"))) {
                    const QImage image = label->pixmap(Qt::ReturnByValue).toImage();
                    columns = 0;
                    for (int x = 0; x < image.width(); ++x)
                        columns += qGray(image.pixel(x, image.height() - 1)) < 128;
                }
                QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
            }
    });
    Orvex::AdjustmentLayerDialog::addAndEdit(*ws, new Adjustment_Threshold(), QStringLiteral("Threshold"), nullptr);
    EXPECT_GT(columns, 128);
    EXPECT_EQ(ws->GetActiveLayers().ActiveLayerId(), photo) << "the photo stays the current layer";
}

// The resources of a static library register only when named, from the global namespace.
static void initCatalogues()
{
    Q_INIT_RESOURCE(app_translations);
}

namespace {

void loadEnglishCatalogue(QTranslator& t)
{
    initCatalogues();
    ASSERT_TRUE(t.load(QStringLiteral(":/translate/Translations/orvexlib_en.qm")));
    QCoreApplication::installTranslator(&t);
}

} // namespace

// The dialog's title and the panel's frame show the adjustment's name in words, with one
// ampersand, as the English catalogue gives it; never a form's placeholder ("Form").
TEST(AdjustmentLayerDialog, TitleAndFrameShowTheAdjustmentsName)
{
    FilterTest::ensureApp();
    isolateUserFolders();
    QTranslator english;
    loadEnglishCatalogue(english);
    const struct
    {
        const char* name;  // context "Adjustments"
        Adjustment* (*make)();
        const char* shown;
    } cases[] = {
        {"HueSaturation", [] { return static_cast<Adjustment*>(new Adjustment_HueSaturation()); }, "Hue/Saturation"},
        {"PhotoFilter", [] { return static_cast<Adjustment*>(new Adjustment_PhotoFilter()); }, "Photo Filter"},
        {"ColorBalance", [] { return static_cast<Adjustment*>(new Adjustment_ColorBalance()); }, "Color Balance"},
        {"SelectiveColor", [] { return static_cast<Adjustment*>(new Adjustment_SelectiveColor()); }, "Selective Color"},
        {"GradientMapSolid", [] { return static_cast<Adjustment*>(new Adjustment_GradientMapSolid()); }, "Gradient Map"},
        {"GradientMapNoise", [] { return static_cast<Adjustment*>(new Adjustment_GradientMapNoise()); },
         "Noise Gradient Map"},
        {"Black && White", [] { return static_cast<Adjustment*>(new Adjustment_BlackAndWhite()); }, "Black & White"},
        {"Threshold", [] { return static_cast<Adjustment*>(new Adjustment_Threshold()); }, "Threshold"},
        {"Levels", [] { return static_cast<Adjustment*>(new Adjustment_Levels()); }, "Levels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t id = 0;
        WorkSpace::ptr_t ws = workspaceOf(documentOf(0x1Cu, Orvex::DataStorage::ChannelU8, new Adjustment_Levels(), id));
        QString title, frame;
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<Orvex::AdjustmentLayerDialog*>(w)) {
                    title = d->windowTitle();
                    if (auto* label = d->findChild<QLabel*>(QStringLiteral("frameTitle")))
                        frame = label->text();
                    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
                }
        });
        Orvex::AdjustmentLayerDialog::addAndEdit(*ws, c.make(), QCoreApplication::translate("Adjustments", c.name),
                                                 nullptr);
        EXPECT_EQ(title, QLatin1String(c.shown));
        EXPECT_EQ(frame, QLatin1String(c.shown));
    }
    QCoreApplication::removeTranslator(&english);
}

// Every panel's frame title keeps a gap to the Defaults button beside it, also with the dialog at its
// narrowest: the title's text, measured with its font, ends left of the button. The gradient
// maps' and the selective colour's titles are about as wide as their panels' controls and ran
// into the button.
TEST(AdjustmentLayerDialog, TheTitleEndsLeftOfTheDefaultsButton)
{
    FilterTest::ensureApp();
    isolateUserFolders();
    QTranslator english;
    loadEnglishCatalogue(english);
    constexpr int kGap = 3;
    int measured = 0;
    for (const auto& c : kEveryPanel) {
        SCOPED_TRACE(c.name);
        uint32_t id = 0;
        WorkSpace::ptr_t ws = workspaceOf(documentOf(0x1Cu, Orvex::DataStorage::ChannelU8, new Adjustment_Levels(), id));
        std::vector<int> gaps;
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<Orvex::AdjustmentLayerDialog*>(w)) {
                    auto* title = d->findChild<QLabel*>(QStringLiteral("frameTitle"));
                    auto* defaults = d->findChild<QPushButton*>(QStringLiteral("btnDefaults"));
                    auto gap = [&] {
                        const int textEnd = title->contentsRect().left() +
                                            title->fontMetrics().horizontalAdvance(title->text());
                        return defaults->mapTo(d, QPoint(0, 0)).x() - title->mapTo(d, QPoint(textEnd, 0)).x();
                    };
                    if (title && defaults && defaults->isVisible()) {
                        gaps.push_back(gap());
                        d->resize(d->minimumSizeHint());
                        d->layout()->activate();
                        gaps.push_back(gap());
                    }
                    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
                }
        });
        Orvex::AdjustmentLayerDialog::addAndEdit(*ws, c.make(), QCoreApplication::translate("Adjustments", c.name),
                                                 nullptr);
        if (gaps.empty())
            continue; // the 3D LUT panel has no Defaults button
        ++measured;
        EXPECT_GE(gaps[0], kGap) << "as shown";
        EXPECT_GE(gaps[1], kGap) << "at the narrowest";
    }
    EXPECT_EQ(measured, int(std::size(kEveryPanel)) - 1);
    QCoreApplication::removeTranslator(&english);
}

// Every caption, button and list entry of every adjustment's panel reads as words with the English
// catalogue: no key of run-together words ("HueColorize") and none of the source texts' typos
// ("Lighness", "Preserve Luminocity", "Yallow", "Warming Filter(81)") reaches the screen.
TEST(AdjustmentLayerDialog, EveryPanelShowsItsCaptionsInWords)
{
    FilterTest::ensureApp();
    isolateUserFolders();
    QTranslator english;
    loadEnglishCatalogue(english);
    static const QRegularExpression runTogether(QStringLiteral("^[A-Z][a-z]+(?:[A-Z][a-z]+)+$"));
    for (const auto& c : kEveryPanel) {
        SCOPED_TRACE(c.name);
        uint32_t id = 0;
        WorkSpace::ptr_t ws = workspaceOf(documentOf(0x1Cu, Orvex::DataStorage::ChannelU8, new Adjustment_Levels(), id));
        QStringList texts;
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<Orvex::AdjustmentLayerDialog*>(w)) {
                    for (QLabel* label : d->findChildren<QLabel*>())
                        texts << label->text();
                    for (QAbstractButton* button : d->findChildren<QAbstractButton*>())
                        texts << button->text();
                    for (QComboBox* combo : d->findChildren<QComboBox*>())
                        for (int i = 0; i < combo->count(); ++i)
                            texts << combo->itemText(i);
                    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
                }
        });
        Orvex::AdjustmentLayerDialog::addAndEdit(*ws, c.make(), QCoreApplication::translate("Adjustments", c.name),
                                                 nullptr);
        ASSERT_FALSE(texts.isEmpty());
        for (const QString& text : texts) {
            EXPECT_FALSE(runTogether.match(text.trimmed()).hasMatch()) << text.toStdString();
            for (const char* typo : {"Lighness", "Luminocity", "Yallow", "Filter("})
                EXPECT_FALSE(text.contains(QLatin1String(typo))) << text.toStdString();
        }
    }
    QCoreApplication::removeTranslator(&english);
}

// Escape in a field of the panel that still holds typed digits cancels like Cancel: the panel
// goes with its field focused, and the new layer with it.
TEST(AdjustmentLayerDialog, EscapeInATypedFieldCancels)
{
    FilterTest::ensureApp();
    isolateUserFolders();
    uint32_t id = 0;
    WorkSpace::ptr_t ws = workspaceOf(documentOf(0x1Cu, Orvex::DataStorage::ChannelU8, new Adjustment_Levels(), id));
    const size_t layers = ws->GetDocument()->GetRoot().childCount();
    bool typed = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<Orvex::AdjustmentLayerDialog*>(w)) {
                QApplication::setActiveWindow(d);
                for (QAbstractSpinBox* box : d->findChildren<QAbstractSpinBox*>()) {
                    if (!box->isVisible())
                        continue;
                    box->setFocus();
                    box->selectAll();
                    QTest::keyClicks(box, QStringLiteral("50"));
                    typed = true;
                    QTest::keyClick(box, Qt::Key_Escape);
                    return;
                }
            }
    });
    EXPECT_FALSE(Orvex::AdjustmentLayerDialog::addAndEdit(*ws, new Adjustment_Threshold(), QStringLiteral("Threshold"),
                                                          nullptr));
    EXPECT_TRUE(typed);
    EXPECT_EQ(ws->GetDocument()->GetRoot().childCount(), layers);
    int node = 0, index = 0;
    EXPECT_FALSE(ws->CanRedo(node, index));
}
