// Colour widgets: the colour button and shift picker, swatches and colour drag and drop, the
// shared colour set, the colour-space sliders (through the colour manager) and the colour dialog.
#include "gui_test_support.h"
#include "widget_test_support.h"

#include "cmm/manager/ColorExchange.h"
#include "cmm/manager/DragAndDropColorExchange.h"
#include "gui/colour/ColorCell.h"
#include "gui/colour/ColorComponents.h"
#include "gui/colour/ColorDialog.h"
#include "gui/colour/ColorLabel.h"
#include "gui/colour/ColorLuminancePicker.h"
#include "gui/colour/ColorPicker.h"
#include "gui/colour/ColorSet.h"
#include "gui/colour/ColorSpaceSliders.h"
#include "gui/colour/ColorWidget.h"
#include "gui/colour/GradientContextUI.h"
#include "gui/colour/HueToColor.h"
#include "gui/widgets/ApplicationServices.h"
#include "gui/colour/RecentColors.h"
#include "gui/widgets/OrvexShift.h"
#include "gui/widgets/OrvexSpinBox.h"
#include "gui/widgets/SliderAndSpinBox.h"
#include "gui/widgets/colorButton.h"

#include "foundation/SettingsGroup.h"
#include "foundation/TSettings.h"
#include "cmm/manager/ColorModels.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QSettings>
#include <QTest>
#include <cmath>
#include <limits>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <limits>

using namespace Orvex::GUI;
using Orvex::DataStorage::ColorExchange;
using Orvex::DataStorage::DragAndDropColorExchange;

namespace {

// The colour set, the dialog and the sliders read stored values when they are built, so each test
// starts from cleared settings and the same style.
class ColourWidgets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GuiTest::installStyle(QStringLiteral("ModernDarkShadow"));
        WidgetTest::resetSettings();
    }
};

// Counts dialog openings instead of running one.
struct HookCounter {
    // The hook is a plain function without an object, so the count is static and outlives a test.
    // Tests that use it set it back to 0 first.
    static inline int opened = 0;
    // Holds the colour the last dialog was asked to start with; it is meaningful only after opened
    // has gone up.
    static inline ColorExchange start{QColor(0, 0, 0)};
    static void hook(const ColorExchange& c, QObject*, const QString&)
    {
        ++opened;
        start = c;
    }
};

// Opacity defaults to opaque, so a call with three numbers never describes an empty colour.
ColorExchange rgb(int r, int g, int b, int a = 255) { return ColorExchange(QColor(r, g, b, a)); }

// Drops a colour value on the widget the way a drag from a dialog swatch would.
bool dropColour(QWidget* target, const ColorExchange& c)
{
    // The data object stays on the stack until both events have been handled, because the events
    // hold only a pointer to it.
    DragAndDropColorExchange data(c);
    QDragEnterEvent enter(target->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A refused enter ends the drag as it would on a real desktop, so false means that either the
    // enter or the drop was turned down.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(target->rect().center()), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

} // namespace

TEST_F(ColourWidgets, ColourButtonReportsChangesAndOpensTheDialogByMode)
{
    // The hook is static and shared by all buttons, so it must be put back at the end or later
    // tests would count openings instead of getting the default dialog.
    colorButton::colorDialogHook = &HookCounter::hook;
    HookCounter::opened = 0;
    colorButton button;
    QSignalSpy changed(&button, &colorButton::valueChanged);
    // The button takes the packed ARGB number as a signed int, hence the cast; an opaque colour
    // becomes a negative number.
    button.setColor(int(qRgba(10, 20, 30, 0x80)));
    EXPECT_EQ(button.color(), QColor(10, 20, 30, 255)) << "alpha not allowed: stored opaque";
    // With alpha not allowed, 0x80 and 0xFF both end up as the same opaque colour, so the second
    // call is no change and the count stays at 1.
    button.setColor(int(qRgba(10, 20, 30, 0xFF)));
    EXPECT_EQ(changed.count(), 1);
    button.alphaAllowed = true;
    // A right click clears the button to transparent black once alpha is allowed. Its packed value
    // is 0, which is what the signal carries.
    QTest::mouseClick(&button, Qt::RightButton);
    EXPECT_EQ(button.color(), QColor(0, 0, 0, 0));
    EXPECT_EQ(changed.last().at(0).toInt(), 0);
    button.setCurrentColor(QColor(1, 2, 3));
    // An alpha of 0 coming from the dialog is ignored even while alpha is allowed, unlike the
    // right click above, which sets just that colour.
    QMetaObject::invokeMethod(&button, "onColorSelected", Q_ARG(Orvex::DataStorage::ColorExchange, rgb(0, 0, 0, 0)));
    EXPECT_EQ(button.color(), QColor(1, 2, 3)) << "transparent from the dialog changes nothing";
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(HookCounter::opened, 1);
    button.setDialogMode(1);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(HookCounter::opened, 1) << "mode 1: a single click opens nothing";
    // The simulated double click also contains single presses and releases; in mode 1 the whole
    // sequence must open one dialog, not two.
    QTest::mouseDClick(&button, Qt::LeftButton);
    EXPECT_EQ(HookCounter::opened, 2);
    button.setEnabled(false);
    // Called directly, so the refusal has to come from showDialog() and not from Qt holding back
    // mouse events for a disabled widget.
    button.showDialog();
    EXPECT_EQ(HookCounter::opened, 2);
    colorButton::colorDialogHook = &showDefaultColorDialog;
}

TEST_F(ColourWidgets, ShiftPickerMapsTheFieldToMinusOneToOne)
{
    OrvexShift shift;
    EXPECT_EQ(shift.sizeHint(), QSize(84, 70));
    // With 85 by 71 pixels the last column is 84 and the last row 70, which puts the centre on the
    // whole pixel (42, 35), so the zero shift can be compared exactly.
    shift.resize(85, 71);
    QSignalSpy released(&shift, &OrvexShift::valueChanged);
    QTest::mousePress(&shift, Qt::LeftButton, Qt::NoModifier, QPoint(42, 35));
    EXPECT_EQ(shift.shift(), QPointF(0, 0));
    QTest::mouseRelease(&shift, Qt::LeftButton, Qt::NoModifier, QPoint(42, 35));
    EXPECT_EQ(released.count(), 1) << "a release reports even without movement";
    // The scale ends three pixels inside the edge: column 81 is 39 pixels right of the centre and
    // stands for exactly 1.
    QTest::mousePress(&shift, Qt::LeftButton, Qt::NoModifier, QPoint(84 - 3, 35));
    EXPECT_DOUBLE_EQ(shift.shift().x(), 1.0);
    // Widget rows grow downwards while the shift grows upwards, so the sign is turned. Points
    // outside the field are held at the end of the scale.
    QTest::mousePress(&shift, Qt::LeftButton, Qt::NoModifier, QPoint(42, -20));
    EXPECT_DOUBLE_EQ(shift.shift().y(), 1.0) << "above the field is up";
    // Values set from code are clamped as well: (2, -3) becomes (1, -1), and the marker stands at
    // the lower right, at (81, 67).
    shift.setShift(QPointF(2, -3));
    EXPECT_EQ(shift.shift(), QPointF(1, -1));
    EXPECT_EQ(shift.markerPosition(), QPoint(84 - 3, 70 - 3));
}

// A coordinate that is NaN passes std::clamp unchanged; it keeps the current one, so the marker
// always stands on a number.
TEST_F(ColourWidgets, ShiftPickerKeepsACoordinateGivenAsNaN)
{
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    // Each coordinate is judged by itself. Starting from (0.25, -0.75), a NaN in x keeps 0.25
    // while y still moves to 0.5. Two NaNs change nothing and so report nothing, and infinities
    // are clamped like other numbers that are too large.
    const struct { QPointF given, expected; bool reported; } cases[] = {
        {{nan, 0.5}, {0.25, 0.5}, true}, {{-0.5, nan}, {-0.5, -0.75}, true},
        {{nan, nan}, {0.25, -0.75}, false}, {{inf, -inf}, {1, -1}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.given.x() << ", " << c.given.y() << ")");
        OrvexShift shift;
        shift.resize(85, 71);
        shift.setShift(QPointF(0.25, -0.75));
        // Attached after the starting shift is set, so the count covers just the call being
        // tested.
        QSignalSpy changed(&shift, &OrvexShift::shiftChanged);
        shift.setShift(c.given);
        EXPECT_EQ(shift.shift(), c.expected);
        EXPECT_EQ(changed.count(), c.reported ? 1 : 0);
        const QPoint marker = shift.markerPosition();
        EXPECT_TRUE(shift.rect().contains(marker)) << marker.x() << ", " << marker.y();
    }
}

TEST_F(ColourWidgets, SwatchHoldsExchangesAndEmptiesItsColour)
{
    ColorWidget::colorDialogHook = &HookCounter::hook;
    HookCounter::opened = 0;
    ColorWidget swatch;
    swatch.resize(30, 30);
    swatch.show();
    QSignalSpy selected(&swatch, &ColorWidget::colorSelected);
    QSignalSpy changed(&swatch, &ColorWidget::colorChanged);
    QSignalSpy changedId(&swatch, &ColorWidget::changed);
    EXPECT_TRUE(swatch.isEmpty());
    QTest::mousePress(&swatch, Qt::LeftButton);
    EXPECT_EQ(selected.count(), 0) << "an empty swatch selects nothing";
    QTest::mouseDClick(&swatch, Qt::LeftButton);
    // Pending events are handled before counting, so an opening that was queued by the double
    // click is counted too.
    WidgetTest::flushEvents();
    EXPECT_EQ(HookCounter::opened, 1);
    EXPECT_TRUE(HookCounter::start.sameAs(rgb(0, 0, 0, 0), false)) << "opened with transparent black";

    swatch.setColor(rgb(200, 10, 10));
    // colorChanged comes with or without an id, whereas changed stays silent until the swatch has
    // been given one.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(changedId.count(), 0) << "no id, no changed";
    swatch.setColor(rgb(200, 10, 10, 100));
    EXPECT_EQ(changed.count(), 1) << "equal but for the alpha: nothing";
    // 0 counts as a real id, so from here on the changed signal is expected as well.
    swatch.id = 0;
    QTest::mouseClick(&swatch, Qt::RightButton);
    EXPECT_TRUE(swatch.isEmpty());
    EXPECT_EQ(changedId.count(), 1);
    EXPECT_TRUE(swatch.color().sameAs(rgb(200, 10, 10), true)) << "emptied, the value stays";
    // Emptying keeps the old value, so comparing colours alone would find no difference here. The
    // swatch also has to take into account that it was empty.
    swatch.setColor(rgb(200, 10, 10));
    EXPECT_EQ(changed.count(), 2) << "on an empty swatch the same colour shows again";

    // colours arrive by drag and drop; other data is refused at the door
    ASSERT_TRUE(dropColour(&swatch, rgb(1, 2, 250)));
    EXPECT_TRUE(swatch.color().sameAs(rgb(1, 2, 250), true));
    QMimeData text;
    // The text spells a colour, yet it is refused: the format of the data decides, not what could
    // be read from it.
    text.setText(QStringLiteral("#0102fa"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&swatch, &enter);
    EXPECT_FALSE(enter.isAccepted());
    // a disabled swatch reports no clicks
    swatch.setEnabled(false);
    selected.clear();
    QTest::mousePress(&swatch, Qt::LeftButton);
    EXPECT_EQ(selected.count(), 0);
    SwatchLook look;
    // A frame that cannot be seen takes up no room: with a fully transparent frame colour the
    // requested width of 3 is stored as 0, and look() returns the corrected look rather than the
    // one passed in.
    look.frameColor = QColor(0, 0, 0, 0);
    look.frameWidth = 3;
    swatch.setSwatchLook(look);
    EXPECT_EQ(swatch.look().frameWidth, 0);
    ColorWidget::colorDialogHook = &showDefaultColorDialog;
}

TEST_F(ColourWidgets, DialogSwatchesAndCellsExchangeColoursByDragAndDrop)
{
    ColorCell cell;
    cell.resize(18, 18);
    cell.setAcceptDrops(true); // as the dialog makes its cells
    QSignalSpy selected(&cell, &ColorCell::colorSelected);
    ASSERT_TRUE(dropColour(&cell, rgb(9, 99, 199)));
    EXPECT_TRUE(cell.color().sameAs(rgb(9, 99, 199), true));
    EXPECT_EQ(selected.count(), 0) << "a drop selects nothing";
    // the drag carries the colour object itself under the one format
    DragAndDropColorExchange data(rgb(5, 6, 7));
    EXPECT_TRUE(data.hasFormat(QLatin1String("application/orvex-color-drag&drop")));
    EXPECT_TRUE(data.formats().contains(QLatin1String("application/orvex-color-drag&drop")));
    ASSERT_TRUE(DragAndDropColorExchange::fromMimeData(&data));
    EXPECT_TRUE(DragAndDropColorExchange::fromMimeData(&data)->sameAs(rgb(5, 6, 7), false));
    // below the start distance no drag starts; a right press turns the cell white
    bool pressed = true;
    // One pixel of movement is below the distance Qt asks for before a drag. The flag has to stay
    // true, or moving further with the button still held could no longer start the drag.
    EXPECT_FALSE(startColorDrag(&cell, cell.color(), pressed, QPoint(5, 5), QPoint(6, 5)));
    EXPECT_TRUE(pressed);
    // Unlike a ColorWidget, which a right click empties, a cell has no empty state here and turns
    // opaque white.
    QTest::mousePress(&cell, Qt::RightButton);
    EXPECT_TRUE(cell.color().sameAs(rgb(255, 255, 255), true));
}

TEST_F(ColourWidgets, SharedColourSetLivesWhileHeldAndKeepsItsSettings)
{
    {
        // Both calls must return the same object while one holder is alive. The block ends the
        // life of the set, so the checks after it look at what was written.
        std::shared_ptr<ColorSet> a = ColorSet::instance();
        std::shared_ptr<ColorSet> b = ColorSet::instance();
        EXPECT_EQ(a.get(), b.get());
        EXPECT_TRUE(a->foreground().sameAs(rgb(0, 0, 0), false));
        EXPECT_TRUE(a->background().sameAs(rgb(255, 255, 255), false));
        QSignalSpy changed(a.get(), &ColorSet::foregroundChanged);
        QSignalSpy installed(a.get(), &ColorSet::foregroundInstalled);
        // Black again but for its alpha: no foregroundChanged, yet foregroundInstalled still tells
        // that a colour was put in place.
        a->setForegroundColor(rgb(0, 0, 0, 10));
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(installed.count(), 1);
        a->setForegroundColor(rgb(12, 34, 56));
        EXPECT_EQ(changed.count(), 1);
        QSignalSpy custom(a.get(), &ColorSet::customChanged);
        // A fully transparent colour means "empty this slot", so on a slot that is already empty
        // there is nothing to report.
        a->setCustomColor(3, rgb(0, 0, 0, 0));
        EXPECT_EQ(custom.count(), 0) << "transparent on an empty slot";
        a->setCustomColor(3, rgb(100, 0, 0));
        a->setCustomColor(4, rgb(0, 100, 0));
        a->setCustomColor(4, rgb(0, 0, 0, 0));
        // Three reports: slot 3 filled, slot 4 filled, slot 4 emptied.
        EXPECT_EQ(custom.count(), 3);
        EXPECT_FALSE(a->customColors()[4].inUse());
        EXPECT_TRUE(a->customColors()[4].color.sameAs(rgb(0, 100, 0), true)) << "emptied, the colour stays";
        // Slots run from 0 to 24, so 25 is the first index past the end and must be ignored
        // without a signal.
        a->setCustomColor(25, rgb(1, 1, 1));
        EXPECT_EQ(custom.count(), 3);
    }
    auto& store = WidgetTest::appSettings();
    // slot i is stored under i + 1: a used slot with its colour, an empty one with its drawed only
    EXPECT_TRUE(store.contains(QStringLiteral("Components/SharedColorSet/customColors/4/colorSpace")));
    EXPECT_TRUE(store.contains(QStringLiteral("Components/SharedColorSet/customColors/4/name")));
    EXPECT_TRUE(store.contains(QStringLiteral("Components/SharedColorSet/customColors/5/drawed")));
    EXPECT_FALSE(store.contains(QStringLiteral("Components/SharedColorSet/customColors/5/colorSpace")));
    // No holder is left at this point, so this call creates a new set that has to read the stored
    // values.
    std::shared_ptr<ColorSet> again = ColorSet::instance();
    EXPECT_TRUE(again->foreground().sameAs(rgb(12, 34, 56), false)) << "a new set reads what the old one wrote";
    EXPECT_TRUE(again->customColors()[3].inUse());
    EXPECT_TRUE(again->customColors()[3].color.sameAs(rgb(100, 0, 0), true));
    EXPECT_FALSE(again->customColors()[4].inUse());
}

// What the shared colour set keeps comes back from the application's settings file after a
// restart: foreground and background of any model, each used slot with its colour, opacity and
// name (of any characters the file can hold), and every empty slot empty.
TEST_F(ColourWidgets, SharedColourSetComesBackFromTheSettingsFile)
{
    // The number of floats must fit the model, opacity last: two for model 1, four for model 4 and
    // five for model 3.
    const auto model = [](int m, std::vector<float> values) {
        return ColorExchange(Orvex::DataStorage::PixelFormat(Orvex::CMM::colorModelMask(m, true),
                                                             Orvex::DataStorage::ChannelF32),
                             nullptr, values.data());
    };
    const struct
    {
        int slot;
        ColorExchange color;
        QString name;
    } kept[] = {
        {0, rgb(10, 20, 30), QStringLiteral("Plain")},
        {7, rgb(200, 100, 0, 128), QStringLiteral("Half / = ; \"quoted\" [group]")},
        {12, model(1, {0.25f, 1.0f}), QStringLiteral("Grau \u00fc \u5f71")},
        {24, model(4, {53.0f, 80.0f, -67.0f, 1.0f}), QString()},
    };
    const ColorExchange foreground = model(3, {0.2f, 0.4f, 0.6f, 0.8f, 1.0f});
    const ColorExchange background = model(4, {30.0f, -20.0f, 10.0f, 1.0f});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Pentimore.conf"));
    {
        QSettings file(path, QSettings::IniFormat);
        Orvex::TSettings<QSettings> store(&file);
        Orvex::GUI::setApplicationSettingsStore(&store);
        // names come only from the settings: kept in use with their names, then new colours
        for (const auto& s : kept) {
            // Stored slots count from one, so slot 24 is found under customColors/25.
            const QString n = QStringLiteral("Components/SharedColorSet/customColors/%1/").arg(s.slot + 1);
            store.setValue(n + QStringLiteral("drawed"), 0xFF000000u);
            store.setValue(n + QStringLiteral("name"), s.name);
        }
        {
            // The set is created once the names are in the store and is dropped at the end of the
            // block, before sync(), so that its last values reach the file.
            std::shared_ptr<ColorSet> set = ColorSet::instance();
            set->setForegroundColor(foreground);
            set->setBackgroundColor(background);
            for (const auto& s : kept)
                set->setCustomColor(s.slot, s.color);
        }
        store.sync();
        // The shared store is put back before the local one dies and before the ASSERT, which
        // would leave the function at once on failure.
        Orvex::GUI::setApplicationSettingsStore(&WidgetTest::appSettings());
        ASSERT_EQ(file.status(), QSettings::NoError);
    }
    QSettings file(path, QSettings::IniFormat);
    Orvex::TSettings<QSettings> store(&file);
    Orvex::GUI::setApplicationSettingsStore(&store);
    {
        std::shared_ptr<ColorSet> set = ColorSet::instance();
        EXPECT_TRUE(set->foreground().sameAs(foreground, false));
        EXPECT_TRUE(set->background().sameAs(background, false));
        // Goes through the slots of the set and not just the kept ones, so a colour that turned up
        // in the wrong slot is noticed as well.
        for (int i = 0; i < ColorSet::CustomCount; ++i) {
            const auto* s = std::find_if(std::begin(kept), std::end(kept), [i](const auto& x) { return x.slot == i; });
            const ColorSet::CustomColor& back = set->customColors()[i];
            if (s == std::end(kept)) {
                EXPECT_FALSE(back.inUse()) << i;
                continue;
            }
            EXPECT_TRUE(back.inUse()) << i;
            // The packed 8-bit value must agree with the colour kept beside it; for slot 7 that
            // includes its alpha of 128.
            EXPECT_EQ(back.drawed, s->color.toQColor().rgba()) << i;
            EXPECT_TRUE(back.color.sameAs(s->color, false)) << i;
            EXPECT_EQ(back.name, s->name) << i;
        }
    }
    Orvex::GUI::setApplicationSettingsStore(&WidgetTest::appSettings());
}

// Every value each slider shows goes back to the same value when the colour comes back through
// the colour manager from another model: grey through RGB, RGB through Lab (both loss-free
// directions), Lab and CMYK from their own model. (The engine's RGB -> Lab -> RGB drifts by more
// than a step for dark channels, so RGB is checked from 64 up.)
TEST_F(ColourWidgets, ColourSpaceSlidersRoundTripThroughTheColourManager)
{
    ColorSpaceSliders sliders;
    QSignalSpy changed(&sliders, &ColorSpaceSliders::colorChanged);
    // The columns are the model shown, its number of sliders, the model the colour travels
    // through, the allowed difference and the lowest value tried. Models 3 and 4 travel through
    // themselves, so no conversion takes place and their tolerance is 0.
    const struct { int model, count, via, tolerance, from; } models[] = {
        {1, 1, 2, 1, 0}, {2, 3, 4, 2, 64}, {3, 4, 3, 0, 0}, {4, 3, 4, 0, 0}};
    for (const auto& m : models) {
        sliders.SetColorSpace(m.model);
        EXPECT_EQ(sliders.componentCount(), m.count);
        // The single slider of the grey model is number 1, not number 0.
        SliderAndSpinBox* first = m.count == 1 ? sliders.slider(1) : sliders.slider(0);
        const int min = std::max(first->spinBox()->minimum(), m.from), max = first->spinBox()->maximum();
        // Where a lower limit is set, the other channels are moved to 128 too, because one dark
        // channel is enough to cause the drift described above.
        for (SliderAndSpinBox* s : {sliders.slider(0), sliders.slider(1), sliders.slider(2)})
            if (m.from > 0)
                s->spinBox()->spinBox()->setValue(128);
        // Takes about 25 steps over the range: from 64 to 255 the step is 191 / 25 = 7. The lower
        // bound of 1 keeps the loop moving on a very short range.
        for (int v = min; v <= max; v += std::max(1, (max - min) / 25)) {
            // A spin box reports nothing when it is given the value it already has. Moving one
            // step aside first, downwards at the maximum, makes the next call a real change that
            // updates the stored colour.
            if (first->value() == v)
                first->spinBox()->spinBox()->setValue(v == max ? v - 1 : v + 1);
            first->spinBox()->spinBox()->setValue(v);
            const ColorExchange emitted = sliders.storedColor();
            ASSERT_EQ(emitted.colorModel(), m.model);
            float other[4];
            componentsIn(emitted, m.via, other);
            // An unrelated colour moves the sliders away first; otherwise a slider that ignored
            // the returning colour would still show v and pass.
            sliders.onColorChanged(ColorExchange(QColor::fromRgbF(0.3, 0.6, 0.9)));
            sliders.onColorChanged(colorOfModel(m.via, other));
            ASSERT_NEAR(first->value(), v, m.tolerance) << "model " << m.model << " value " << v;
        }
    }
    EXPECT_GT(changed.count(), 0);
    // the table's rounding
    sliders.SetColorSpace(2);
    float half[4] = {0.5f, 0.5f, 0.5f, 0};
    sliders.setColor(colorOfModel(2, half));
    // 0.5 * 255 is 127.5 and is rounded up to 128.
    EXPECT_EQ(sliders.slider(0)->value(), 128);
    sliders.SetColorSpace(4);
    float lab[4] = {0.5f, 0.5f, 0.5f, 0};
    sliders.setColor(colorOfModel(4, lab));
    EXPECT_EQ(sliders.slider(1)->value(), 0) << "round(127.5) - 128";
    changed.clear();
    // The slider for this component runs from -128 to 127, stored as 0 to 1: (-128 + 128) / 255 is
    // 0 and (127 + 128) / 255 is 1.
    sliders.slider(1)->spinBox()->spinBox()->setValue(-128);
    EXPECT_FLOAT_EQ(sliders.storedColor().component(1), 0.0f);
    sliders.slider(1)->spinBox()->spinBox()->setValue(127);
    EXPECT_FLOAT_EQ(sliders.storedColor().component(1), 1.0f);
    // One signal for each of the two moves by hand; values set by setColor() must not add to the
    // count.
    EXPECT_EQ(changed.count(), 2);
    // setColor and SetColorSpace never emit
    changed.clear();
    sliders.setColor(rgb(1, 2, 3));
    sliders.SetColorSpace(3);
    EXPECT_EQ(changed.count(), 0);
    // Model 5 has no sliders here, so the four of them are hidden.
    sliders.SetColorSpace(5);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(sliders.slider(i)->isHidden());
}

// In a column taller than the sliders need, the spare height is shared out evenly: as much
// space above the first shown slider as below the last, for three sliders and for four.
TEST_F(ColourWidgets, ColourSpaceSlidersSitCentredInATallColumn)
{
    for (int model : {2, 4, 3}) {
        SCOPED_TRACE(testing::Message() << "model " << model);
        ColorSpaceSliders sliders;
        // Without margins the space above and below comes from the sharing out alone, and the two
        // sides can be compared directly.
        sliders.sliderLayout()->setContentsMargins(0, 0, 0, 0);
        sliders.SetColorSpace(model);
        sliders.resize(300, 600);
        sliders.show();
        // Applies the layout at once, so the positions read below are the final ones.
        sliders.sliderLayout()->activate();
        std::vector<QRect> shown;
        for (int i = 0; i < 4; ++i)
            if (!sliders.slider(i)->isHidden())
                shown.push_back(sliders.slider(i)->geometry());
        ASSERT_EQ(int(shown.size()), sliders.componentCount());
        // bottom() is the last row inside the rectangle, hence the extra 1: with a height of 600
        // and a last row of 579, 20 rows are free below. The tolerance of 2 leaves room for
        // heights that do not divide evenly.
        const int above = shown.front().top(), below = sliders.height() - 1 - shown.back().bottom();
        EXPECT_GT(above, 20) << "the column is taller than the sliders";
        EXPECT_NEAR(above, below, 2);
    }
}

// The stop panel's model setting, when damaged or hand-edited past the model codes, shows the
// RGB sliders it defaults to: it once left no slider and a pop-up of no height.
TEST_F(ColourWidgets, ColourSpaceSlidersOfAModelSettingPastTheCodesShowRgb)
{
    const struct
    {
        QVariant stored;
        int model;
    } cases[] = {{QVariant(-1), 2}, {QVariant(6), 2}, {QVariant(99), 2}, {QVariant(1e10), 2},
                 {QVariant(1), 1},  {QVariant(3), 3}, {QVariant(4), 4}};
    auto& store = WidgetTest::appSettings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        // The setting has to be stored before the sliders and the panel are built, because both
        // are expected to show it.
        store.setValue(QStringLiteral("colorSpaceForPopup"), c.stored);
        ColorSpaceSliders sliders;
        sliders.SetSlidersAccordingColorSpace();
        EXPECT_EQ(sliders.colorSpace(), c.model);
        int shown = 0;
        for (int i = 0; i < 4; ++i)
            shown += sliders.slider(i)->isHidden() ? 0 : 1;
        // Grey shows one slider, CMYK four, and the other models three.
        EXPECT_EQ(shown, c.model == 1 ? 1 : c.model == 3 ? 4 : 3);

        QWidget popup;
        // The pop-up owns the panel and has to take its height from it, which could not work with
        // no slider shown.
        auto* panel = new GradientContextUI(&popup);
        popup.show();
        EXPECT_GT(popup.height(), 100) << "the pop-up has room for the panel";
        EXPECT_EQ(panel->findChild<ColorSpaceSliders*>()->colorSpace(), c.model);
    }
}

// ---------------------------------------------------------------------------- the colour dialog

TEST_F(ColourWidgets, DialogShowsTheColourEverywhereAndModesKeepIt)
{
    ColorDialog dialog;
    // The fourth number is not used by RGB, but the array has to hold four.
    float half[4] = {0.5f, 0.25f, 1.0f, 0};
    dialog.setColor(colorOfModel(2, half));
    EXPECT_TRUE(dialog.currentLabel()->color.sameAs(dialog.color(), false));
    EXPECT_EQ(dialog.slider(0)->value(), 128) << "refresh rounds";
    // The hex digits are rounded as well: 0.5 gives 128 or 80, 0.25 * 255 = 63.75 gives 64 or 40,
    // and 1 gives ff.
    EXPECT_EQ(dialog.hexEdit()->text().toLower(), QStringLiteral("8040ff"));
    dialog.modeMenu()->actions().at(4)->trigger(); // CMYK
    EXPECT_EQ(dialog.colorMode(), 4);
    dialog.modeMenu()->actions().at(0)->trigger(); // back to RGB
    // The same 0.5 shows as 128 after a refresh but as 127 here, because 127.5 is cut off on
    // entering a mode. That is only the number shown; writing it back would shift the colour a
    // little with each change of mode.
    EXPECT_EQ(dialog.slider(0)->value(), 127) << "entering the mode truncates";
    EXPECT_FLOAT_EQ(dialog.color().component(0), 0.5f) << "switching modes never changes the colour";
    // the hex field
    dialog.hexEdit()->setText(QStringLiteral("FF"));
    EXPECT_EQ(dialog.color().toQColor(), QColor(0, 0, 255));
    dialog.hexEdit()->setText(QString());
    EXPECT_EQ(dialog.color().toQColor(), QColor(0, 0, 255)) << "an empty field changes nothing";
    // HSL of an achromatic colour: hue 0
    dialog.setColor(rgb(128, 128, 128));
    dialog.modeMenu()->actions().at(2)->trigger();
    EXPECT_EQ(dialog.slider(0)->value(), 0);
    // a slider move rebuilds the colour
    dialog.modeMenu()->actions().at(0)->trigger();
    // 200 is c8 in hex and lands in the middle pair, so the move has to pass through the colour to
    // the text field.
    dialog.slider(1)->spinBox()->spinBox()->setValue(200);
    EXPECT_EQ(dialog.color().toQColor().green(), 200);
    EXPECT_EQ(dialog.hexEdit()->text().toLower().mid(2, 2), QStringLiteral("c8"));
}

TEST_F(ColourWidgets, DialogFieldStripAndCustomCells)
{
    ColorDialog dialog;
    dialog.show();
    ColorPicker* field = dialog.colorPicker();
    const QRect r = field->contentsRect();
    QTest::mousePress(field, Qt::LeftButton, Qt::NoModifier, QPoint(r.left(), r.center().y()));
    EXPECT_EQ(field->hue(), 0);
    // Points outside the field are held at its edge: 30 pixels past the right side still gives the
    // last hue, 359.
    QTest::mousePress(field, Qt::LeftButton, Qt::NoModifier, QPoint(r.right() + 30, r.center().y()));
    EXPECT_EQ(field->hue(), 359);
    // Saturation falls from 255 at the top to 0 at the bottom, again clamped outside the field.
    QTest::mousePress(field, Qt::LeftButton, Qt::NoModifier, QPoint(r.center().x(), r.top() - 20));
    EXPECT_EQ(field->saturation(), 255);
    QTest::mousePress(field, Qt::LeftButton, Qt::NoModifier, QPoint(r.center().x(), r.bottom() + 20));
    EXPECT_EQ(field->saturation(), 0);
    ColorLuminancePicker* strip = dialog.luminancePicker();
    // The scale begins and ends a few pixels inside the strip: row 4 already gives 255, and the
    // fifth row from the bottom gives 0.
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, QPoint(5, 4));
    EXPECT_EQ(strip->value(), 255);
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, QPoint(5, strip->height() - 5));
    EXPECT_EQ(strip->value(), 0);
    // The spy starts after the strip has reached 0, so the press that follows repeats the current
    // value and must stay silent.
    QSignalSpy hsv(strip, &ColorLuminancePicker::newHsv);
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, QPoint(5, strip->height() - 5));
    EXPECT_EQ(hsv.count(), 0) << "a press at the current value";

    dialog.setColor(rgb(10, 20, 30));
    // The first 16 clicks fill cells 0 to 15, the 17th fills cell 0 again, and the target moves on
    // to cell 1.
    for (int i = 0; i < 17; ++i)
        dialog.addCustomButton()->click();
    EXPECT_EQ(dialog.targetCell(), 1) << "cells 0 to 15, then 0 again";
    QTest::mousePress(dialog.cell(5), Qt::LeftButton);
    EXPECT_EQ(dialog.targetCell(), 5);
    // The press only chose the cell as target. The colour is put in between press and release,
    // which shows that the release is the moment the dialog takes it over.
    dialog.cell(5)->setColor(rgb(1, 200, 3));
    QTest::mouseRelease(dialog.cell(5), Qt::LeftButton);
    EXPECT_TRUE(dialog.color().sameAs(rgb(1, 200, 3), false)) << "a released cell's colour becomes current";
    // The label's colour is written directly, so the double click has to read it at that moment.
    dialog.lastLabel()->color = rgb(7, 7, 7);
    QTest::mouseDClick(dialog.lastLabel(), Qt::LeftButton);
    EXPECT_TRUE(dialog.color().sameAs(rgb(7, 7, 7), false));
    const ColorExchange before = dialog.color();
    QTest::mouseDClick(dialog.currentLabel(), Qt::LeftButton);
    EXPECT_TRUE(dialog.color().sameAs(before, false)) << "the current swatch offers nothing";
}

TEST_F(ColourWidgets, DialogAcceptsOnceAndKeepsItsHistory)
{
    auto& store = WidgetTest::appSettings();
    // Cancel keeps the history but writes the cells
    {
        ColorDialog dialog;
        QSignalSpy selected(&dialog, &ColorDialog::colorSelected);
        dialog.setColor(rgb(40, 50, 60));
        dialog.addCustomButton()->click();
        dialog.reject();
        EXPECT_EQ(selected.count(), 0);
    }
    EXPECT_FALSE(store.contains(QStringLiteral("ColorDialog/LastColor")));
    // The dialog counts its stored cells from 0, unlike the shared set, whose keys start at 1.
    EXPECT_EQ(store.value(QStringLiteral("ColorDialog/CustomColors/0")).toUInt(), qRgb(40, 50, 60));
    // OK: once, the accepted colour becomes the last one and the last the one before
    {
        ColorDialog dialog;
        EXPECT_TRUE(dialog.cell(0)->color().sameAs(rgb(40, 50, 60), false)) << "cells read back";
        QSignalSpy selected(&dialog, &ColorDialog::colorSelected);
        dialog.setColor(rgb(1, 2, 3));
        dialog.accept();
        // The next line reads the first report, so the test must stop here if there is none.
        ASSERT_EQ(selected.count(), 1);
        EXPECT_TRUE(selected.at(0).at(0).value<ColorExchange>().sameAs(rgb(1, 2, 3), false));
    }
    EXPECT_EQ(store.value(QStringLiteral("ColorDialog/LastColor")).toUInt(), qRgb(1, 2, 3));
    // No last colour was stored before, so it was read as white, and accepting moved that white to
    // the place before the last.
    EXPECT_EQ(store.value(QStringLiteral("ColorDialog/PrelastColor")).toUInt(), qRgb(255, 255, 255))
        << "a missing value read as opaque white";

    // run through the hook: the receiver's slot gets the colour
    installColorDialog();
    ColorWidget swatch;
    swatch.setColor(rgb(90, 90, 90));
    // The hook below does not return until the dialog is closed. The timer is therefore queued
    // first and fires inside the dialog's own event loop, where it can choose a colour and press
    // OK.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<ColorDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->setColor(rgb(3, 130, 250));
        dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
    });
    QSignalSpy chosen(&swatch, &ColorWidget::colorSelected);
    // The swatch is passed as the receiver, so the chosen colour has to arrive in it and be
    // reported by its colorSelected signal.
    ColorWidget::colorDialogHook(swatch.color(), &swatch, QStringLiteral("Select Color"));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_TRUE(swatch.color().sameAs(rgb(3, 130, 250), false));
    // Both hooks return to the default, so that no later test opens the real dialog and waits for
    // an answer.
    colorButton::colorDialogHook = &showDefaultColorDialog;
    ColorWidget::colorDialogHook = &showDefaultColorDialog;
}

// Stores that keep the types can hold doubles where the colours' unsigned ints belong.
TEST_F(ColourWidgets, StoredColourNumbersThatAreNoIntsReadAsDefaults)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        QVariant value;
        QRgb last;      // the dialog's last colour (default opaque white)
        quint32 drawed; // the shared set's first custom slot (default 0, not in use)
        const char* what;
    } cases[] = {
        {QVariant(std::numeric_limits<double>::quiet_NaN()), qRgb(255, 255, 255), 0u, "NaN"},
        {QVariant(inf), qRgb(255, 255, 255), 0u, "inf"},
        {QVariant(-inf), qRgb(255, 255, 255), 0u, "-inf"},
        {QVariant(1e300), qRgb(255, 255, 255), 0xFFFFFFFFu, "1e300"},
        {QVariant(-1e300), qRgb(0, 0, 0), 0u, "-1e300"},
        {QVariant(QStringLiteral("nan")), qRgb(0, 0, 0), 0u, "text nan"},
        {QVariant(double(0xFF102030u)), qRgb(16, 32, 48), 0xFF102030u, "a colour stored as a double"},
    };
    auto& store = WidgetTest::appSettings();
    for (const auto& c : cases) {
        store.setValue(QStringLiteral("ColorDialog/LastColor"), c.value);
        store.setValue(QStringLiteral("Components/SharedColorSet/customColors/1/drawed"), c.value);
        {
            ColorDialog dialog;
            EXPECT_EQ(dialog.lastLabel()->color.toQColor().rgba(), c.last) << c.what;
        }
        // The set is held only for this statement, so the next case builds a new one from its own
        // stored value.
        EXPECT_EQ(ColorSet::instance()->customColors()[0].drawed, c.drawed) << c.what;
    }
}

TEST(HueToColor, SectorsOfTheHueCircle)
{
    // Within a sector of 60 degrees one channel moves linearly and is cut to a whole number: hue
    // 30 gives 255 * 30 / 60 = 127.5, so 127. Hue 420 wraps round to 60, while a negative hue
    // gives an invalid colour.
    const struct { int hue; QColor c; } cases[] = {{0, QColor(255, 0, 0)},    {30, QColor(255, 127, 0)}, {60, QColor(255, 255, 0)},
                                                   {90, QColor(127, 255, 0)}, {180, QColor(0, 255, 255)}, {240, QColor(0, 0, 255)},
                                                   {300, QColor(255, 0, 255)}, {420, QColor(255, 255, 0)}};
    for (const auto& c : cases)
        EXPECT_EQ(hueToColor(c.hue), c.c) << c.hue;
    EXPECT_FALSE(hueToColor(-1).isValid());
}

// A kept colour whose numbers are no finite float (a damaged or hand-edited settings file) reads
// as the default colour of its place: the shared set's black and white, an empty-looking custom
// slot, the recent colours' plain RGB; the sliders built on the set show the default too.
TEST_F(ColourWidgets, StoredColourComponentsThatAreNoFloatsReadAsDefaults)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        QVariant value;
        const char* what;
    } cases[] = {
        {QVariant(std::numeric_limits<double>::quiet_NaN()), "NaN"},
        {QVariant(inf), "inf"},
        {QVariant(-inf), "-inf"},
        {QVariant(1e300), "1e300"},
        {QVariant(-1e39), "just beyond a float"},
        {QVariant(QStringLiteral("nan")), "text nan"},
        {QVariant(QStringLiteral("-1e300")), "text -1e300"},
    };
    auto& store = WidgetTest::appSettings();
    const QString set = QStringLiteral("Components/SharedColorSet/");
    const QString recent = QStringLiteral("Gradient/RecentColors/");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WidgetTest::resetSettings();
        for (const QString& colour : {set + QStringLiteral("ForegroundColor/"), set + QStringLiteral("customColors/1/"),
                                      recent + QStringLiteral("Point_0/Color/")}) {
            store.setValue(colour + QStringLiteral("colorSpace"), 2);
            store.setValue(colour + QStringLiteral("R"), 0.25);
            // Only one of the three components is damaged. The colour must then be dropped as a
            // whole, not patched together from the good parts.
            store.setValue(colour + QStringLiteral("G"), c.value);
            store.setValue(colour + QStringLiteral("B"), 0.75);
        }
        // Keeps the slot in use, so the test sees what a used slot does with an unreadable colour:
        // it stays in use and holds transparent black.
        store.setValue(set + QStringLiteral("customColors/1/drawed"), 0xFF000000u);
        // Here the component is good and the model code is the damaged part, which has to lead to
        // the default white as well.
        store.setValue(set + QStringLiteral("BackgroundColor/colorSpace"), c.value);
        store.setValue(set + QStringLiteral("BackgroundColor/L"), 0.5);
        store.setValue(recent + QStringLiteral("Count"), 1);
        {
            std::shared_ptr<ColorSet> shared = ColorSet::instance();
            EXPECT_TRUE(shared->foreground().sameAs(rgb(0, 0, 0), false));
            EXPECT_TRUE(shared->background().sameAs(rgb(255, 255, 255), false));
            EXPECT_TRUE(shared->customColors()[0].inUse());
            EXPECT_TRUE(shared->customColors()[0].color.sameAs(rgb(0, 0, 0, 0), false));
            // Built while the set is still held. Had the stored red of 0.25 been kept, the first
            // slider would stand at 64 instead of 0.
            ColorSpaceSliders sliders;
            sliders.SetColorSpace(2);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(sliders.slider(k)->value(), 0) << k;
        }
        RecentColors row;
        row.CreateSwatches(5);
        row.LoadColors(Orvex::SettingsGroupRO(&store, QString()));
        // Stops before the first swatch is read if the entry was skipped: a damaged recent colour
        // still counts and takes its place in the row.
        ASSERT_EQ(row.filledCount(), 1);
        EXPECT_TRUE(row.swatches()[0]->color().sameAs(ColorExchange(2), false));
    }
}

// A colour given from outside, as an eyedropper on float pixels gives it, may hold any float:
// the sliders show it at the ends of their scales (or 0 for NaN) instead of a number that
// overflowed an int.
TEST_F(ColourWidgets, SlidersShowColoursOfAnyFloat)
{
    const float big = std::numeric_limits<float>::max();
    const struct
    {
        float value;
        int rgb, lab;
        const char* what;
    } cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0, -128, "NaN"},
        {big, 255, 127, "the largest float"},
        {-big, 0, -128, "the lowest float"},
        {std::numeric_limits<float>::infinity(), 255, 127, "infinity"},
        {-std::numeric_limits<float>::infinity(), 0, -128, "minus infinity"},
        {2.0f, 255, 127, "beyond the scale"},
        {0.5f, 128, 0, "inside the scale"},
    };
    ColorSpaceSliders sliders;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        float rgbValues[4] = {c.value, 0.5f, 0.5f, 1.0f};
        // The model is chosen first, so the colour that follows is shown on the scale being
        // tested.
        sliders.SetColorSpace(2);
        sliders.setColor(colorOfModel(2, rgbValues));
        EXPECT_EQ(sliders.slider(0)->value(), c.rgb);
        // The value goes into the second component here, since that is the one with the scale from
        // -128 to 127; the others stay in the middle.
        float labValues[4] = {0.5f, c.value, 0.5f, 1.0f};
        sliders.SetColorSpace(4);
        sliders.setColor(colorOfModel(4, labValues));
        EXPECT_EQ(sliders.slider(1)->value(), c.lab);
    }
}
