// Colour swatches and the shared colour set under hostile input: colours of every model (spot
// colours included), of profiles other than the defaults and with out-of-range components kept
// across a restart, names the settings file must quote or escape, swatch looks and sizes that
// leave no room to paint, drops that only claim the colour format, and colour fields too small
// to hold a colour.
#include "adobe_rgb_profile.h"
#include "gui_test_support.h"
#include "widget_test_support.h"

#include "cmm/manager/ColorExchange.h"
#include "cmm/manager/ColorModels.h"
#include "cmm/manager/DragAndDropColorExchange.h"
#include "gui/colour/ColorPalette.h"
#include "gui/colour/ColorSet.h"
#include "gui/colour/ColorWidget.h"
#include "gui/widgets/ApplicationServices.h"
#include "foundation/TSettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

using namespace Orvex::GUI;
using Orvex::DataStorage::ColorExchange;
using Orvex::DataStorage::PixelFormat;

namespace {

// Each test begins with the same style and emptied settings. The shared set keeps its colours in
// the application settings, so colours left by one test would otherwise be read back by the next.
class ColourSwatches : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GuiTest::installStyle(QStringLiteral("ModernDarkShadow"));
        WidgetTest::resetSettings();
    }
};

// Builds a float colour of the given model without a profile. The values are read through a bare
// pointer, so the list must hold one float for each channel of the format, opacity last: two for
// model 1, five for model 3.
ColorExchange ofModel(int model, std::vector<float> values)
{
    return ColorExchange(PixelFormat(Orvex::CMM::colorModelMask(model, true), Orvex::DataStorage::ChannelF32), nullptr,
                         values.data());
}

// Gives the largest difference found in a single channel, alpha included, not the sum. For (10,
// 20, 30, 255) and (11, 18, 30, 255) the result is 2, so a limit of 1 lets each channel be off by
// one step.
int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

// The format gets this one channel and nothing else, neither model channels nor opacity, which is
// why the address of a single float is enough for the constructor.
ColorExchange spot(int channel, float value)
{
    PixelFormat f;
    f.add(channel, Orvex::DataStorage::ChannelF32);
    return ColorExchange(f, nullptr, &value);
}

} // namespace

TEST_F(ColourSwatches, CustomSlotsOfEveryModelComeBackAfterARestart)
{
    const struct
    {
        ColorExchange color;
        const char* what;
    } cases[] = {
        {ofModel(2, {0.1f, 0.2f, 0.3f, 1.0f}), "rgb"},
        {ofModel(2, {1.5f, -0.25f, 0.5f, 1.0f}), "rgb beyond its scale"},
        {ofModel(1, {0.4f, 0.5f}), "grey, half opaque"},
        {ofModel(3, {0.0f, 1.0f, 0.5f, 0.25f, 1.0f}), "cmyk"},
        {ofModel(4, {120.0f, -200.0f, 300.0f, 1.0f}), "lab beyond its scale"},
        {spot(13, 0.75f), "spot channel 13"},
        {spot(16, 0.25f), "spot channel 16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a reset for each case, slot 9 and the foreground kept from the case before could
        // hide a colour that was not written.
        WidgetTest::resetSettings();
        {
            // The set lives only as long as somebody holds it. Leaving this block drops the last
            // holder, so the next instance() has to build a new set from the settings; without the
            // block both pointers would name the same object and nothing would be proved.
            std::shared_ptr<ColorSet> set = ColorSet::instance();
            set->setCustomColor(9, c.color);
            set->setForegroundColor(c.color);
            ASSERT_TRUE(set->customColors()[9].inUse());
        }
        std::shared_ptr<ColorSet> back = ColorSet::instance();
        EXPECT_TRUE(back->customColors()[9].inUse());
        EXPECT_TRUE(back->customColors()[9].color.sameAs(c.color, false));
        EXPECT_TRUE(back->foreground().sameAs(c.color, false));
    }
}

TEST_F(ColourSwatches, SwatchesPaintAnyLookAtAnySize)
{
    // Frame widths and radii that are zero, negative or far larger than the swatch. A frame of 40
    // already covers the largest size below, 30 by 18, from both sides.
    const struct
    {
        int frameWidth, radius;
        bool bevel, innerBorder;
    } looks[] = {{1, 0, false, true}, {-3, 0, false, true}, {-3, 4, true, true}, {40, 0, false, true},
                 {40, 4, true, true}, {3, 100000, false, false}, {2, -5, true, false}, {100000, 100000, true, true}};
    const QSize sizes[] = {{0, 0}, {1, 1}, {2, 7}, {5, 5}, {30, 18}};
    for (const auto& l : looks)
        for (const QSize& s : sizes) {
            ColorWidget swatch;
            SwatchLook look;
            look.frameWidth = l.frameWidth;
            look.radius = l.radius;
            look.bevel = l.bevel;
            look.innerBorder = l.innerBorder;
            swatch.setSwatchLook(look);
            swatch.setColor(ColorExchange(QColor(10, 200, 30)));
            swatch.resize(s);
            // grab() runs the paint code without a window on screen, so each of the 40 pairs of
            // look and size is really painted. An empty swatch gives a null picture, whose size is
            // 0 by 0 and still matches.
            const QImage picture = swatch.grab().toImage();
            EXPECT_EQ(picture.size(), s);
        }
}

TEST_F(ColourSwatches, DropsThatOnlyClaimTheColourFormatChangeNothing)
{
    ColorWidget swatch;
    swatch.resize(20, 20);
    swatch.setColor(ColorExchange(QColor(1, 2, 3)));
    // The spy is attached after the first colour is set, so that change is not counted and zero
    // below means the drop changed nothing.
    QSignalSpy changed(&swatch, &ColorWidget::colorChanged);
    QMimeData fake;
    // The length is given because the bytes hold a NUL, at which a plain C string would end. The
    // data carries the right format name but no colour object behind it.
    fake.setData(QLatin1String(Orvex::DataStorage::DragAndDropColorExchange::mimeType()), QByteArray("\xff\x00\x10", 3));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &fake, Qt::LeftButton, Qt::NoModifier);
    // The answer to the enter event is not looked at: the drop is sent in either case, so the drop
    // handler has to refuse the data by itself.
    QApplication::sendEvent(&swatch, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &fake, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&swatch, &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(swatch.color().sameAs(ColorExchange(QColor(1, 2, 3)), false));
}

TEST_F(ColourSwatches, ColourFieldsOfAnySizePickOnlyInsideTheField)
{
    // Sizes from 0 to 7 lie on both sides of the point where the border of two pixels on each side
    // uses up the whole field.
    for (int W = 0; W <= 7; ++W)
        for (int H = 0; H <= 7; ++H) {
            SCOPED_TRACE(testing::Message() << W << "x" << H);
            QWidget host;
            auto* field = new ColorPalette(&host);
            // setGeometry() never goes below a widget's minimum size, so a minimum left in place
            // would turn the smallest cases into larger ones.
            field->setMinimumSize(0, 0);
            field->setGeometry(0, 0, W, H);
            host.resize(10, 20);
            // The host is never shown, and grabbing makes the field handle its pending resize
            // before its picture is asked for.
            const QImage shown = field->grab().toImage();
            // Two pixels go to the border on each side: a width of 7 leaves 3 columns, and 4 or
            // less leaves none. If either direction has nothing left, the picture is empty in
            // both.
            const int w = std::max(0, W - 4), h = std::max(0, H - 4);
            EXPECT_EQ(field->fieldImage().size(), w > 0 && h > 0 ? QSize(w, h) : QSize(0, 0));
            // The points run one pixel past each edge, so the border, the outside and the field
            // itself are all asked for.
            for (int y = -1; y <= H; ++y)
                for (int x = -1; x <= W; ++x) {
                    ColorExchange c(QColor(0, 0, 0));
                    const bool inside = w > 0 && h > 0 && x >= 2 && y >= 2 && x < 2 + w && y < 2 + h;
                    ASSERT_EQ(field->colorAt(QPoint(x, y), c), inside) << x << "," << y;
                    if (!inside)
                        continue;
                    // Hue runs from 0 in the first column to 1 in the last, and brightness from 1
                    // in the top row to 0 in the bottom one. With three columns x = 2, 3, 4 give
                    // 0, 0.5 and 1. A single column or row would divide by zero, so it takes hue 0
                    // or full brightness.
                    const QColor expected = QColor::fromHsvF(w > 1 ? float(x - 2) / float(w - 1) : 0.0f, 1.0f,
                                                             h > 1 ? 1.0f - float(y - 2) / float(h - 1) : 1.0f, 1.0f);
                    EXPECT_EQ(c.toQColor().rgb(), expected.rgb());
                }
        }
}


// A colour of another profile is kept as Lab; it must show as the colour it was after the
// restart. Dark colours are the test: a precalculated transform grid moved them by up to 12 of
// 255 on their way back from Lab.
TEST_F(ColourSwatches, CustomSlotsOfOtherProfilesShowTheSameColourAfterARestart)
{
    const Orvex::CMM::cProfile::ptr_t adobe = testprofiles::adobeRGB();
    const struct
    {
        float rgba[4];
        const char* what;
    } cases[] = {
        {{0.1f, 0.2f, 0.3f, 1.0f}, "dark blue"},
        {{0.02f, 0.03f, 0.05f, 1.0f}, "near black"},
        {{0.9f, 0.05f, 0.1f, 1.0f}, "red beyond sRGB"},
        {{0.0f, 1.0f, 0.0f, 0.5f}, "green beyond sRGB, half opaque"},
        {{0.5f, 0.5f, 0.5f, 1.0f}, "grey"},
        {{1.0f, 1.0f, 1.0f, 1.0f}, "white"},
        {{0.0f, 0.0f, 0.0f, 1.0f}, "black"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ColorExchange colour(PixelFormat(Orvex::CMM::colorModelMask(2, true), Orvex::DataStorage::ChannelF32),
                                   adobe, c.rgba);
        // The reference is taken from the original colour, before anything is stored, with its own
        // profile still attached.
        const QRgb shown = colour.toQColor().rgba();
        WidgetTest::resetSettings();
        {
            std::shared_ptr<ColorSet> set = ColorSet::instance();
            set->setCustomColor(2, colour);
            set->setBackgroundColor(colour);
        }
        std::shared_ptr<ColorSet> back = ColorSet::instance();
        ASSERT_TRUE(back->customColors()[2].inUse());
        // The packed value is stored as a number beside the colour and must return exactly. The
        // colour itself is worked out again from Lab, so one step of rounding is allowed there.
        EXPECT_EQ(back->customColors()[2].drawed, shown);
        EXPECT_LE(channelDistance(back->customColors()[2].color.toQColor().rgba(), shown), 1);
        EXPECT_LE(channelDistance(back->background().toQColor().rgba(), shown), 1);
    }
}

// The names of the slots survive the settings file whatever they hold: separators of lists,
// padding, escapes, the file's own markers, broken UTF-16, NUL and long names.
TEST_F(ColourSwatches, CustomSlotNamesComeBackFromTheSettingsFile)
{
    // The list includes a lone high surrogate, a name starting with NUL, texts that look like the
    // markers QSettings writes for typed values, and a name longer than 65535 characters.
    const QString names[] = {QStringLiteral("Red, warm"), QStringLiteral("  padded  "), QStringLiteral("back\\slash"),
                             QStringLiteral("line\nbreak\ttab"), QStringLiteral("@Invalid()"),
                             QStringLiteral("@Variant(abc)"), QString(QChar(0xD800)) + QStringLiteral("x"),
                             QStringLiteral("a,b,c"), QStringLiteral("\"q\""), QString(QChar(0)) + QStringLiteral("nul"),
                             QStringLiteral("true"), QStringLiteral("#comment"), QString(70000, QLatin1Char('n'))};
    const int count = int(std::size(names));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Pentimore.conf"));
    {
        QSettings file(path, QSettings::IniFormat);
        Orvex::TSettings<QSettings> store(&file);
        setApplicationSettingsStore(&store);
        // names come only from the settings: the slots are put in use with them first
        for (int i = 0; i < count; ++i) {
            // Keys count from one while slots count from zero, so slot 0 is kept under
            // customColors/1.
            const QString k = QStringLiteral("Components/SharedColorSet/customColors/%1/").arg(i + 1);
            // A drawed value other than 0 marks the slot as in use.
            store.setValue(k + QStringLiteral("drawed"), 0xFF000000u);
            store.setValue(k + QStringLiteral("name"), names[i]);
        }
        {
            // The set must be created after the entries above, because it takes the names from
            // them. setCustomColor() then replaces the colour and leaves the name, and the set has
            // to be gone before the store is synced.
            std::shared_ptr<ColorSet> set = ColorSet::instance();
            for (int i = 0; i < count; ++i)
                set->setCustomColor(i, ColorExchange(QColor(i, 1, 2)));
        }
        store.sync();
        // The application must stop using the local store before it goes out of scope. The file
        // status is asserted only afterwards, since a failed ASSERT returns at once and would
        // leave a pointer to a dead store.
        setApplicationSettingsStore(&WidgetTest::appSettings());
        ASSERT_EQ(file.status(), QSettings::NoError);
    }
    QSettings file(path, QSettings::IniFormat);
    Orvex::TSettings<QSettings> store(&file);
    setApplicationSettingsStore(&store);
    {
        std::shared_ptr<ColorSet> set = ColorSet::instance();
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(set->customColors()[i].name, names[i]) << i;
            // The red part equals the slot number, so colours that changed places would be
            // noticed.
            EXPECT_TRUE(set->customColors()[i].color.sameAs(ColorExchange(QColor(i, 1, 2)), false)) << i;
        }
    }
    setApplicationSettingsStore(&WidgetTest::appSettings());
}
