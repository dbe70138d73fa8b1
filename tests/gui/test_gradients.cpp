// Gradients: the gradient value and its settings form, the gradient library and its files, the
// gradient editor and its stop panel, the range slider, recent colours, the colour field and the
// histogram picture.
#include "gui_test_support.h"
#include "widget_test_support.h"
#include "guarded_pipe.h"
#include "save_obstacle.h"

#include "algorithms/gradient/GradientData.h"
#include "cmm/manager/DragAndDropColorExchange.h"
#include "algorithms/statistics/ChannelHistogram.h"
#include "gui/colour/ColorPalette.h"
#include "gui/colour/ColorSpaceSliders.h"
#include "gui/colour/ColorWidget.h"
#include "gui/colour/GradientContextUI.h"
#include "gui/colour/GradientEdit.h"
#include "gui/colour/GradientLibrary.h"
#include "gui/colour/GradientLibraryFile.h"
#include "gui/colour/HistogramPicture.h"
#include "gui/colour/RangeGradientSlider.h"
#include "gui/colour/RecentColors.h"
#include "gui/docks/OrvexMessageBox.h"
#include "gui/widgets/OrvexSpinBox.h"
#include "gui/widgets/PopupDialog.h"

#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDateTime>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <climits>
#include <functional>
#include <iterator>
#include <limits>
#include <vector>

using namespace Orvex::GUI;
using Orvex::DataStorage::ColorExchange;
using Orvex::DataStorage::GradientData;
using Orvex::DataStorage::GradientStop;
using Orvex::DataStorage::lerpColors;
using Orvex::DataStorage::ChannelHistogram;

namespace {

class Gradients : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GuiTest::installStyle(QStringLiteral("ModernDarkShadow"));
        WidgetTest::resetSettings();
    }
};

ColorExchange rgb(int r, int g, int b) { return ColorExchange(QColor(r, g, b)); }

GradientData threeStops()
{
    GradientData g;
    GradientStop mid;
    mid.position = 0.25f;
    mid.color = rgb(255, 0, 0);
    mid.opacity = 40;
    g.addStop(mid);
    g.smooth = 70;
    return g;
}

bool equalGradients(const GradientData& a, const GradientData& b)
{
    if (a.stops.size() != b.stops.size() || a.smooth != b.smooth)
        return false;
    for (int i = 0; i < a.stops.size(); ++i) {
        const GradientStop &x = a.stops[i], &y = b.stops[i];
        if (x.position != y.position || x.colorEnabled != y.colorEnabled || x.opacityEnabled != y.opacityEnabled
            || x.opacity != y.opacity || x.color.toQColor() != y.color.toQColor())
            return false;
    }
    return true;
}

} // namespace

TEST_F(Gradients, StopsInterpolateSortAndKeepTheirEnds)
{
    GradientData g;
    ASSERT_EQ(g.stops.size(), 2);
    const int i = g.insertStopAt(0.5f);
    ASSERT_EQ(i, 1);
    EXPECT_EQ(g.stops[1].color.toQColor().rgb(), qRgb(128, 128, 128)) << "halfway between black and white";
    EXPECT_EQ(g.stops[1].opacity, 100);
    EXPECT_EQ(g.insertStopAt(-0.5f), -1);
    g.stops[1].position = 0.9f;
    g.insertStopAt(0.95f);
    g.stops[1].position = 0.97f;
    EXPECT_EQ(g.sortStop(1), 2) << "moves right past its neighbour";
    g.removeStop(0);
    g.removeStop(g.stops.size() - 1);
    EXPECT_EQ(g.stops.size(), 4) << "end stops stay";
    // a stop without colour or opacity follows its neighbours
    GradientData d;
    d.smooth = 0;
    d.insertStopAt(0.5f);
    d.stops[1].colorEnabled = false;
    d.stops[1].opacityEnabled = false;
    d.stops[0].opacity = 0;
    d.stops[1].position = 0.25f;
    d.updateStops();
    EXPECT_EQ(d.stops[1].color.toQColor().rgb(), qRgb(64, 64, 64));
    EXPECT_EQ(d.stops[1].opacity, 25) << "linear at smoothness 0";
    d.smooth = 100;
    d.updateStops();
    EXPECT_EQ(d.stops[1].opacity, int(100 * (3 - 2 * 0.25f) * 0.25f * 0.25f)) << "smoothstep at 100";
    EXPECT_FLOAT_EQ(Orvex::DataStorage::smoothStep(0.25f), 0.15625f);
    EXPECT_FALSE(d.allColorEnabled());
}

// Stops read from a file need not be ordered, end at 1 or hold opacities of 0..100: mixing them
// keeps to int's range, and a stop inserted beyond the last one takes its values.
TEST_F(Gradients, StopsOfAnyFileMixWithinTheirRange)
{
    const auto stop = [](float position, int opacity, bool opacityStop = true) {
        GradientStop s;
        s.position = position;
        s.opacity = opacity;
        s.opacityEnabled = opacityStop;
        s.color = ColorExchange(QColor(opacity > 0 ? 200 : 10, 20, 30));
        return s;
    };
    GradientData shortOne;
    shortOne.stops = {stop(0, 100), stop(1e-8f, 0)};
    ASSERT_EQ(shortOne.insertStopAt(0.5f), 2);
    EXPECT_EQ(shortOne.stops[2].opacity, 0) << "the last stop's opacity, not an extrapolation";
    EXPECT_EQ(shortOne.stops[2].color.toQColor().rgb(), qRgb(10, 20, 30));

    GradientData opaqueBeyondInt;
    opaqueBeyondInt.stops = {stop(0, INT_MAX), stop(1, INT_MAX)};
    ASSERT_EQ(opaqueBeyondInt.insertStopAt(0.5f), 1);
    EXPECT_EQ(opaqueBeyondInt.stops[1].opacity, INT_MAX);

    GradientData unordered;
    unordered.smooth = 0;
    unordered.stops = {stop(0, 0), stop(0.9f, 7, false), stop(0.1f, 1000000000)};
    unordered.updateStops();
    EXPECT_EQ(unordered.stops[1].opacity, INT_MAX) << "nine times the span, kept within int";
}

namespace {

// Stop i of n spread evenly over 0..1, with an opacity and a red; keeps says whether it keeps both.
GradientStop evenStop(int i, int n, int opacity, int red, bool keeps)
{
    GradientStop stop;
    stop.position = float(i) / float(n - 1);
    stop.opacity = opacity;
    stop.colorEnabled = stop.opacityEnabled = keeps;
    stop.color = ColorExchange(QColor(red, 0, 0));
    return stop;
}

} // namespace

// A stop without its own opacity (or colour) mixes those of the nearest stops on either side that
// keep theirs, the ends counting as such; "k" keeps, "-" leaves its value to the neighbours.
TEST_F(Gradients, StopsLeftToTheirNeighboursMixTheNearestKeepingOnes)
{
    const char* const patterns[] = {"k-k", "k---k", "kk-k--kk", "-k--k-", "--", "----", "k-kk-k-k"};
    for (const char* pattern : patterns) {
        SCOPED_TRACE(pattern);
        const int n = int(std::strlen(pattern));
        GradientData g;
        g.smooth = 0;
        g.stops.clear();
        for (int i = 0; i < n; ++i)
            g.stops.append(evenStop(i, n, 1000 * (i + 1), i * 30, pattern[i] == 'k'));
        const GradientData before = g;
        g.updateStops();
        for (int i = 1; i < n - 1; ++i) {
            if (pattern[i] == 'k') {
                EXPECT_EQ(g.stops[i].opacity, before.stops[i].opacity);
                continue;
            }
            int l = i - 1, r = i + 1;
            while (l > 0 && pattern[l] != 'k')
                --l;
            while (r < n - 1 && pattern[r] != 'k')
                ++r;
            const double t = double(i - l) / double(r - l);
            EXPECT_NEAR(g.stops[i].opacity, 1000 * (l + 1) * (1 - t) + 1000 * (r + 1) * t, 1.0) << i;
            EXPECT_NEAR(g.stops[i].color.toQColor().red(), 30 * l * (1 - t) + 30 * r * t, 1.0) << i;
        }
    }
}

// A file of thousands of stops without their own values took time of the square of their count
// (tens of seconds for a 40 KB library); they mix their ends in one pass now.
TEST_F(Gradients, ManyStopsLeftToTheirNeighboursMixTheEnds)
{
    constexpr int n = 60000;
    GradientData g;
    g.smooth = 0;
    g.stops.clear();
    for (int i = 0; i < n; ++i)
        g.stops.append(evenStop(i, n, i == n - 1 ? 100 : 0, i == n - 1 ? 255 : 0, false));
    g.updateStops();
    for (const int i : {1, n / 3, n / 2, n - 2}) {
        EXPECT_NEAR(g.stops[i].opacity, 100.0 * i / (n - 1), 1.0) << i;
        EXPECT_NEAR(g.stops[i].color.toQColor().red(), 255.0 * i / (n - 1), 1.0) << i;
    }
}

// Stops between colour stops of other models (Lab beside RGB, an end of either) take the mix that
// lerpColors gives for their two neighbours, component for component, in the left one's model:
// the run's right colour is converted once, so each stop of a run and each run must still get its
// own pair.
TEST_F(Gradients, StopsBetweenColoursOfTwoModelsMixAsLerpColorsOfTheirNeighbours)
{
    const ColorExchange lab(60.0f, 40.0f, -30.0f), red = rgb(255, 0, 0), blue = rgb(0, 0, 255);
    const ColorExchange dark(20.0f, -50.0f, 10.0f);
    struct Case
    {
        const char* pattern;
        std::vector<ColorExchange> colours;
    };
    const Case cases[] = {
        {"k---k", {lab, red, red, red, blue}},
        {"k---k", {red, lab, lab, lab, dark}},
        {"k--k--k", {lab, red, red, blue, red, red, dark}},
        {"-k--k-", {dark, red, blue, blue, lab, red}},
        {"k-k-k-k", {red, blue, lab, red, blue, dark, lab}},
        {"------", {lab, red, red, red, red, blue}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const int n = int(std::strlen(c.pattern));
        GradientData g;
        g.stops.clear();
        for (int i = 0; i < n; ++i) {
            GradientStop stop = evenStop(i, n, 100, 0, c.pattern[i] == 'k');
            stop.color = c.colours[size_t(i)];
            g.stops.append(stop);
        }
        const GradientData before = g;
        g.updateStops();
        for (int i = 1; i < n - 1; ++i) {
            if (c.pattern[i] == 'k')
                continue;
            int l = i - 1, r = i + 1;
            while (l > 0 && c.pattern[l] != 'k')
                --l;
            while (r < n - 1 && c.pattern[r] != 'k')
                ++r;
            const float span = before.stops[r].position - before.stops[l].position;
            const float f = (before.stops[i].position - before.stops[l].position) / span;
            const ColorExchange want = lerpColors(before.stops[l].color, before.stops[r].color, f);
            const ColorExchange& got = g.stops[i].color;
            EXPECT_EQ(got.colorModel(), want.colorModel()) << i;
            for (int k = 0; k < 5; ++k)
                EXPECT_EQ(got.component(k), want.component(k)) << i << " component " << k;
        }
    }
}

TEST_F(Gradients, SettingsFormRoundTrips)
{
    Orvex::SettingsMap store;
    Orvex::SettingsGroupRW group(&store, QStringLiteral("Panel"));
    const GradientData g = threeStops();
    g.writeSettings(group);
    EXPECT_EQ(store.value(QStringLiteral("Panel/GradientData/Points")).toInt(), 3);
    // Positions are stored as doubles (a float variant would be written as binary data).
    EXPECT_EQ(store.value(QStringLiteral("Panel/GradientData/Point_1/Position")).userType(), int(QMetaType::Double));
    GradientData back;
    back.stops.clear();
    back.readSettings(group);
    EXPECT_TRUE(equalGradients(g, back));
    // one point is not a gradient: the stops stay
    store.setValue(QStringLiteral("Panel/GradientData/Points"), 1);
    GradientData kept;
    kept.readSettings(group);
    EXPECT_EQ(kept.stops.size(), 2);
}

// Stops of every colour model, with either flag off and at shared or odd places, come back from
// the settings form as they were written.
TEST_F(Gradients, SettingsFormRoundTripsStopsOfEveryModel)
{
    ColorExchange grey(1), cmyk(3);
    grey.setComponent(0, 0.3f);
    grey.setComponent(1, 0.8f);
    for (int k = 0; k < 4; ++k)
        cmyk.setComponent(k, 0.1f + 0.2f * float(k));
    cmyk.setComponent(4, 0.6f);
    // position, colour flag, opacity flag, opacity, colour
    const GradientStop inner[] = {
        {0.125f, true, true, 40, ColorExchange(QColor(10, 200, 30, 77))},
        {0.3f, true, false, 0, grey},
        {0.3f, false, true, 100, cmyk},
        {0.999f, true, true, 55, ColorExchange(63.5f, -20.25f, 44.0f)},
        {0.1f + 1e-7f, true, true, 1, rgb(1, 2, 3)},
    };
    GradientData g;
    g.smooth = 37;
    for (const GradientStop& stop : inner)
        g.stops.insert(g.stops.size() - 1, stop);
    Orvex::SettingsMap store;
    Orvex::SettingsGroupRW group(&store, QStringLiteral("Panel"));
    g.writeSettings(group);
    GradientData back;
    back.readSettings(group);
    EXPECT_EQ(back.smooth, 37);
    ASSERT_EQ(back.stops.size(), g.stops.size());
    for (int i = 0; i < g.stops.size(); ++i) {
        SCOPED_TRACE(i);
        const GradientStop &a = g.stops[i], &b = back.stops[i];
        EXPECT_EQ(a.position, b.position);
        EXPECT_EQ(a.colorEnabled, b.colorEnabled);
        EXPECT_EQ(a.opacityEnabled, b.opacityEnabled);
        EXPECT_EQ(a.opacity, b.opacity);
        EXPECT_EQ(a.color.colorModel(), b.color.colorModel());
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(a.color.component(k), b.color.component(k)) << "component " << k;
    }
}

TEST_F(Gradients, SettingsNumbersThatAreNoIntsReadAsDefaults)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        QVariant value;
        int smooth, opacity; // of "Smooth" and the middle stop's "Opacity"
        const char* what;
    } cases[] = {
        {QVariant(std::numeric_limits<double>::quiet_NaN()), 100, 100, "NaN"},
        {QVariant(inf), 100, 100, "inf"},
        {QVariant(-inf), 100, 100, "-inf"},
        {QVariant(1e300), INT_MAX, INT_MAX, "1e300"},
        {QVariant(-1e300), INT_MIN, INT_MIN, "-1e300"},
        {QVariant(QStringLiteral("nan")), 0, 0, "text nan"},
    };
    for (const auto& c : cases) {
        Orvex::SettingsMap store;
        Orvex::SettingsGroupRW group(&store, QStringLiteral("Panel"));
        threeStops().writeSettings(group);
        for (const char* key : {"Smooth", "Point_1/Position", "Point_1/Opacity"})
            store.setValue(QStringLiteral("Panel/GradientData/") + QLatin1String(key), c.value);
        GradientData back;
        back.readSettings(group);
        ASSERT_EQ(back.stops.size(), 3) << c.what;
        EXPECT_EQ(back.smooth, c.smooth) << c.what;
        EXPECT_EQ(back.stops[1].position, 0.0f) << c.what << ": a position beyond a float reads as a missing one";
        EXPECT_EQ(back.stops[1].opacity, c.opacity) << c.what;
    }
    // A damaged count reads the stops stored, not a run of default ones.
    for (const QVariant& points : {QVariant(1000), QVariant(1e300)}) {
        Orvex::SettingsMap store;
        Orvex::SettingsGroupRW group(&store, QStringLiteral("Panel"));
        const GradientData g = threeStops();
        g.writeSettings(group);
        store.setValue(QStringLiteral("Panel/GradientData/Points"), points);
        GradientData back;
        back.readSettings(group);
        EXPECT_TRUE(equalGradients(g, back)) << points.toString().toStdString() << ": " << back.stops.size() << " stops";
    }
}

TEST_F(Gradients, LibraryFilesSaveLoadAndReloadEqual)
{
    QTemporaryDir dir;
    GradientLibrary library;
    library.setGradient(threeStops());
    library.nameEdit()->setText(QStringLiteral("Sky"));
    library.newButton()->click();
    library.newButton()->click();
    library.newButton()->click();
    ASSERT_EQ(library.items().size(), 3);
    QStringList names;
    for (const auto& e : library.items())
        names << e.name;
    EXPECT_EQ(names, QStringList({"Sky", "Sky (1)", "Sky (2)"}));
    auto& store = WidgetTest::appSettings();
    EXPECT_TRUE(store.contains(QStringLiteral("Gradient/GradientLibrary/Item_00002/Name")));

    const QString path = dir.filePath(QStringLiteral("mine.gradlib"));
    ASSERT_EQ(library.WriteFile(path), QString());
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    file.close();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE(text.endsWith('\n'));
    EXPECT_TRUE(text.contains("Position=\"0.25\""));
    EXPECT_TRUE(text.contains("Color=\"255;0;0\""));

    GradientLibrary other;
    ASSERT_TRUE(other.ImportFile(path));
    ASSERT_EQ(other.items().size(), 3);
    for (int id : {0, 1, 2}) {
        EXPECT_EQ(other.items()[id].name, library.items()[id].name);
        EXPECT_TRUE(equalGradients(other.items()[id].gradient, library.items()[id].gradient)) << id;
    }
    EXPECT_EQ(other.nextId(), 3) << "new ids continue after the highest";
    // saved again, the file is the same bytes
    const QString again = dir.filePath(QStringLiteral("again.gradlib"));
    ASSERT_EQ(other.WriteFile(again), QString());
    QFile f2(again);
    ASSERT_TRUE(f2.open(QIODevice::ReadOnly));
    EXPECT_EQ(f2.readAll(), text);
}

// An export replaces a library file only with a complete one: a full disk, a read-only target or
// folder and a missing folder give the reason and leave the old file, without a temporary; a file
// under a name and folder of any characters imports again equal.
// The exported file, byte for byte as the format lays it down: the declaration, one element a
// line indented by four spaces, attributes in their order, positions in the shortest form of six
// significant digits, flags as 1 and 0, colours as 8-bit red;green;blue, no line break at the end.
TEST_F(Gradients, AnExportedLibraryIsTheFormatsLayout)
{
    GradientData fine;
    fine.smooth = 35;
    fine.stops[0].opacityEnabled = false;
    fine.stops[0].opacity = 7;
    fine.stops[1].colorEnabled = false;
    fine.stops[1].color = rgb(10, 200, 30);
    GradientStop tiny;
    tiny.position = 1e-05f;
    tiny.color = rgb(255, 128, 0);
    tiny.opacity = 55;
    fine.stops.insert(1, tiny);
    GradientStop third = tiny;
    third.position = 1.0f / 3.0f;
    fine.stops.insert(2, third);
    GradientLibrary library;
    library.setGradient(GradientData());
    library.nameEdit()->setText(QStringLiteral("A & \"B\" <c>"));
    library.newButton()->click();
    library.setGradient(fine);
    library.nameEdit()->setText(QStringLiteral("\u00c9t\u00e9"));
    library.newButton()->click();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("layout.gradlib"));
    ASSERT_EQ(library.WriteFile(path), QString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<GradientLibrary>\n"
        "    <Gradient Name=\"A &amp; &quot;B&quot; &lt;c&gt;\" Id=\"0\" Smooth=\"100\">\n"
        "        <Point Position=\"0\" ColorEnabled=\"1\" OpacityEnabled=\"1\" Opacity=\"100\" Color=\"0;0;0\"/>\n"
        "        <Point Position=\"1\" ColorEnabled=\"1\" OpacityEnabled=\"1\" Opacity=\"100\" Color=\"255;255;255\"/>\n"
        "    </Gradient>\n"
        "    <Gradient Name=\"\xc3\x89t\xc3\xa9\" Id=\"1\" Smooth=\"35\">\n"
        "        <Point Position=\"0\" ColorEnabled=\"1\" OpacityEnabled=\"0\" Opacity=\"7\" Color=\"0;0;0\"/>\n"
        "        <Point Position=\"1e-05\" ColorEnabled=\"1\" OpacityEnabled=\"1\" Opacity=\"55\" Color=\"255;128;0\"/>\n"
        "        <Point Position=\"0.333333\" ColorEnabled=\"1\" OpacityEnabled=\"1\" Opacity=\"55\" Color=\"255;128;0\"/>\n"
        "        <Point Position=\"1\" ColorEnabled=\"0\" OpacityEnabled=\"1\" Opacity=\"100\" Color=\"10;200;30\"/>\n"
        "    </Gradient>\n"
        "</GradientLibrary>";
    EXPECT_EQ(file.readAll(), expected);
}

TEST_F(Gradients, AFailedExportKeepsTheOldFile)
{
    GradientLibrary library;
    library.setGradient(threeStops());
    library.nameEdit()->setText(QStringLiteral("Abendr\u00f6te \u2713"));
    library.newButton()->click();
    library.newButton()->click();
    for (SaveObstacle obstacle : kSaveObstacles) {
        SCOPED_TRACE(obstacleName(obstacle));
        const QString name = QStringLiteral("mine \u00e9t\u00e9.gradlib");
        SaveScene scene(QStringLiteral("Verl\u00e4ufe \u0436"), name, obstacle);
        if (!scene.holds())
            continue;
        const QString error = scene.run([&] { return library.WriteFile(scene.path()); });
        if (!scene.expectOutcome(error.isEmpty()))
            continue;
        GradientLibrary other;
        ASSERT_TRUE(other.ImportFile(scene.path()));
        ASSERT_EQ(other.items().size(), library.items().size());
        for (auto it = library.items().cbegin(); it != library.items().cend(); ++it) {
            EXPECT_EQ(other.items().value(it.key()).name, it->name);
            EXPECT_TRUE(equalGradients(other.items().value(it.key()).gradient, it->gradient)) << it.key();
        }
    }
}

// A library exported under a name typed without its extension is written with it, so the import,
// which adds the extension to the name it is given, finds the file again.
TEST_F(Gradients, ExportedUnderABareNameTheLibraryImportsAgain)
{
    QTemporaryDir dir;
    GradientLibrary library;
    library.setGradient(threeStops());
    library.nameEdit()->setText(QStringLiteral("Dusk"));
    library.newButton()->click();
    // The name typed into the dialog, then its acceptance; a dialog that stays or anything else
    // modal is turned down after a while, so the test fails rather than waits.
    bool answered = false;
    QElapsedTimer since;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog && !answered) {
            dialog->setDirectory(dir.path());
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(QStringLiteral("dusk"));
            answered = true;
            since.start();
            QMetaObject::invokeMethod(dialog, "accept");
        } else if (modal && since.isValid() && since.elapsed() > 5000) {
            QMetaObject::invokeMethod(modal, "reject");
        }
    });
    poll.start(20);
    QMetaObject::invokeMethod(&library, "OnExportClicked");
    ASSERT_TRUE(answered);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("dusk.gradlib"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("dusk"))));
    GradientLibrary other;
    ASSERT_TRUE(other.ImportFile(dir.filePath(QStringLiteral("dusk"))));
    ASSERT_EQ(other.items().size(), 1);
    EXPECT_EQ(other.items().first().name, QStringLiteral("Dusk"));
    EXPECT_TRUE(equalGradients(other.items().first().gradient, threeStops()));
}

// Every name comes back from an exported file; what XML cannot carry at all (controls, U+FFFE, a
// surrogate outside a pair, which left the whole file unreadable) is left out or replaced, and
// the file still imports with every entry.
TEST_F(Gradients, NamesOfAnyTextComeBackFromAnExportedFile)
{
    const QChar high(0xD83D), low(0xDE00);
    const struct
    {
        QString name, back;
        const char* what;
    } cases[] = {
        {QStringLiteral("  Dusk \u2013 \u00e9t\u00e9 "), QStringLiteral("  Dusk \u2013 \u00e9t\u00e9 "), "blanks and letters"},
        {QStringLiteral("a\tb\nc\r\nd"), QStringLiteral("a\tb\nc\r\nd"), "tab and line breaks"},
        {QStringLiteral("<&\"'>]]>"), QStringLiteral("<&\"'>]]>"), "markup"},
        {QString(high) + low, QString(high) + low, "a pair of surrogates"},
        {QStringLiteral("a\x01" "b\x1f"), QStringLiteral("ab"), "controls"},
        {QStringLiteral("x") + QChar(0xFFFE) + QChar(0xFFFF), QStringLiteral("x"), "noncharacters"},
        {QString(high) + QStringLiteral("x"), QString(QChar::ReplacementCharacter) + QStringLiteral("x"), "a lone high surrogate"},
        {QStringLiteral("x") + low, QStringLiteral("x") + QChar(QChar::ReplacementCharacter), "a lone low surrogate"},
        {QString(low) + high, QString(2, QChar::ReplacementCharacter), "a pair the wrong way round"},
    };
    QTemporaryDir dir;
    GradientLibrary library;
    library.setGradient(threeStops());
    for (const auto& c : cases) {
        library.nameEdit()->setText(c.name);
        library.newButton()->click();
    }
    const QString path = dir.filePath(QStringLiteral("names.gradlib"));
    ASSERT_EQ(library.WriteFile(path), QString());
    GradientLibrary other;
    // a refusal's message box is answered, so that the test fails instead of waiting
    QString message;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<OrvexMessageBox*>(QApplication::activeModalWidget())) {
            message = box->textLabel()->text();
            box->buttonBox()->buttons().value(0)->click();
        }
    });
    answer.start(0);
    ASSERT_TRUE(other.ImportFile(path)) << message.toStdString();
    answer.stop();
    ASSERT_EQ(other.items().size(), int(std::size(cases)));
    int id = 0;
    for (const auto& c : cases) {
        ASSERT_EQ(library.items().value(id).name, c.name) << c.what;
        EXPECT_EQ(other.items().value(id).name, c.back) << c.what;
        EXPECT_TRUE(equalGradients(other.items().value(id).gradient, threeStops())) << c.what;
        ++id;
    }
}

TEST_F(Gradients, DamagedLibraryFilesAreRefusedAndChangeNothing)
{
    QTemporaryDir dir;
    GradientLibrary library;
    library.setGradient(threeStops());
    library.newButton()->click();
    const QString broken = dir.filePath(QStringLiteral("broken.gradlib"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GradientLibrary>\n    <Gradient Name=\"A\" Id=\"5\" Smooth=\"50\">\n"
                "        <Point Position=\"0\" ColorEnabled=\"1\" OpacityEnabled=\"1\" Opacity=\"100\" Color=\"1;2;3\"/>\n"
                "        <Point Position=\"1\" <broken");
    }
    QString message;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<OrvexMessageBox*>(QApplication::activeModalWidget())) {
            message = box->textLabel()->text();
            box->buttonBox()->buttons().value(0)->click();
        }
    });
    EXPECT_FALSE(library.ImportFile(broken));
    EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot read file ") + broken + QStringLiteral(":\n"))) << message.toStdString();
    ASSERT_EQ(library.items().size(), 1) << "the user's gradients stay";
    // a file that does not exist
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<OrvexMessageBox*>(QApplication::activeModalWidget())) {
            message = box->textLabel()->text();
            box->buttonBox()->buttons().value(0)->click();
        }
    });
    EXPECT_FALSE(library.ImportFile(dir.filePath(QStringLiteral("missing"))));
    EXPECT_TRUE(message.contains(QStringLiteral("missing.gradlib")));
    // a pipe, which would hold the window until something wrote to it
    const QString pipe = dir.filePath(QStringLiteral("pipe.gradlib"));
    const GuardedPipe guard(pipe);
    ASSERT_TRUE(guard.made());
    message.clear();
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<OrvexMessageBox*>(QApplication::activeModalWidget())) {
            message = box->textLabel()->text();
            box->buttonBox()->buttons().value(0)->click();
        }
    });
    EXPECT_FALSE(library.ImportFile(pipe));
    EXPECT_EQ(message, QStringLiteral("Cannot read file ") + pipe + QStringLiteral(":\nnot a regular file."));
    EXPECT_FALSE(guard.opened());
    ASSERT_EQ(library.items().size(), 1) << "the user's gradients stay";

    // odd but readable values: empty parts dropped, file order kept, the built-in flag
    const QString odd = dir.filePath(QStringLiteral("odd.gradlib"));
    {
        QFile f(odd);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GradientLibrary>\n    <Gradient Name=\"B\" Id=\"7\" Smooth=\"20\">\n"
                "        <Point Position=\"0.8\" ColorEnabled=\"1\" OpacityEnabled=\"0\" Opacity=\"50\" Color=\"10;;20;30\"/>\n"
                "        <Point Position=\"0.2\" ColorEnabled=\"0\" OpacityEnabled=\"1\" Opacity=\"60\" Color=\"9\"/>\n"
                "    </Gradient>\n</GradientLibrary>");
    }
    GradientLibrary builtIns;
    builtIns.LoadFile(odd, true);
    ASSERT_TRUE(builtIns.items().contains(7 - 1000));
    const GradientData& g = builtIns.items()[-993].gradient;
    ASSERT_EQ(g.stops.size(), 2);
    EXPECT_FLOAT_EQ(g.stops[0].position, 0.8f) << "file order";
    EXPECT_EQ(g.stops[0].color.toQColor(), QColor(10, 20, 30));
    EXPECT_EQ(g.stops[1].color.toQColor(), QColor(9, 0, 0));
    EXPECT_FALSE(g.stops[0].opacityEnabled);
    builtIns.OnGradientSelected(-993);
    EXPECT_FALSE(builtIns.deleteButton()->isEnabled()) << "built-in gradients cannot be deleted";

    // an empty library writes the declaration and an empty element
    GradientLibrary empty;
    const QString nothing = dir.filePath(QStringLiteral("empty.gradlib"));
    ASSERT_EQ(empty.WriteFile(nothing), QString());
    QFile f3(nothing);
    ASSERT_TRUE(f3.open(QIODevice::ReadOnly));
    const QByteArray bytes = f3.readAll();
    EXPECT_TRUE(bytes.contains("<GradientLibrary/>")) << bytes.toStdString();
}

// A file may hold ids at the ends of int's range: they are kept as read, new gradients still get
// ids of their own, and no built-in id is shifted out of range (the file's ids in decimal).
TEST_F(Gradients, LibraryIdsAtTheEndsOfIntKeepEveryEntry)
{
    QTemporaryDir dir;
    auto write = [&](const QString& name, const QList<QByteArray>& ids) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GradientLibrary>\n");
        for (const QByteArray& id : ids)
            f.write("<Gradient Name=\"G" + id + "\" Id=\"" + id + "\" Smooth=\"0\"><Point Position=\"0\"/><Point Position=\"1\"/></Gradient>\n");
        f.write("</GradientLibrary>");
        return path;
    };
    GradientLibrary library;
    ASSERT_TRUE(library.ImportFile(write(QStringLiteral("top.gradlib"), {"0", "2147483646", "2147483647"})));
    ASSERT_EQ(library.items().size(), 3);
    EXPECT_EQ(library.items().lastKey(), INT_MAX) << "the file's ids are kept";
    EXPECT_EQ(library.nextId(), INT_MAX);
    library.setGradient(threeStops());
    for (int expected : {1, 2}) {
        library.newButton()->click();
        ASSERT_TRUE(library.list()->currentItem());
        const int id = library.list()->currentItem()->data(Qt::UserRole).toInt();
        EXPECT_EQ(id, expected) << "the lowest unused id once the top is taken";
        EXPECT_TRUE(library.deleteButton()->isEnabled()) << "a user's gradient";
    }
    ASSERT_EQ(library.items().size(), 5) << "no entry replaced";
    EXPECT_EQ(library.items()[INT_MAX].name, QStringLiteral("G2147483647"));
    EXPECT_EQ(library.items()[2147483646].name, QStringLiteral("G2147483646"));

    GradientLibrary builtIns;
    builtIns.LoadFile(write(QStringLiteral("low.presets"), {"-2147483648", "-2147482648", "-2147482647", "5"}), true);
    EXPECT_EQ(builtIns.items().keys(), QList<int>({INT_MIN, INT_MIN + 1, -995}))
        << "an id that cannot go 1000 lower is dropped";
    EXPECT_EQ(builtIns.nextId(), 0);
}

namespace {

// A library file of two-stop gradients, one for each name and id as written in the file.
QString writeLibrary(const QTemporaryDir& dir, const QString& name, const QList<QPair<QByteArray, QByteArray>>& entries)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GradientLibrary>\n");
    for (const auto& [gradient, id] : entries)
        f.write("<Gradient Name=\"" + gradient + "\" Id=\"" + id +
                "\" Smooth=\"0\"><Point Position=\"0\"/><Point Position=\"1\" Color=\"9;8;7\"/></Gradient>\n");
    f.write("</GradientLibrary>");
    return path;
}

QStringList sortedNames(const GradientLibrary& library)
{
    QStringList names;
    for (const auto& e : library.items())
        names << e.name;
    names.sort();
    return names;
}

} // namespace

// Every gradient of an imported file is kept, one row each, and is still there once the library
// is read back from the settings: an entry asking for a new id does not take the id a later
// entry brings, a built-in gradient of another library (a negative id we have no built-in for)
// becomes a user gradient, since only those are stored, and of entries that bring the same id
// (written by hand, or an id beyond int that reads as 0) the first keeps it, the others take new
// ones.
TEST_F(Gradients, ImportedGradientsOfAnyIdAreKeptAndStored)
{
    struct Case
    {
        const char* name;
        QList<QPair<QByteArray, QByteArray>> entries; // name, id
        QMap<int, QString> kept;                       // ids the file's gradients keep
    };
    const Case cases[] = {
        {"new, negative and own ids",
         {{"Fresh", "-1001"}, {"Zero", "0"}, {"Foreign", "-7"}, {"Three", "3"}},
         {{0, "Zero"}, {3, "Three"}}},
        {"ids shared",
         {{"Zero", "0"}, {"Five", "5"}, {"Huge", "99999999999"}, {"Five again", "5"}, {"Six", "6"}},
         {{0, "Zero"}, {5, "Five"}, {6, "Six"}}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList all;
        for (const auto& e : c.entries)
            all << QString::fromLatin1(e.first);
        all.sort();
        GradientLibrary library;
        ASSERT_TRUE(library.ImportFile(writeLibrary(dir, QString::fromLatin1(c.name) + ".gradlib", c.entries)));
        EXPECT_EQ(sortedNames(library), all);
        EXPECT_EQ(library.list()->count(), library.items().size()) << "one row an entry";
        for (auto it = c.kept.begin(); it != c.kept.end(); ++it)
            EXPECT_EQ(library.items().value(it.key()).name, it.value()) << it.key();
        EXPECT_GE(library.items().firstKey(), 0) << "all of them the user's";

        GradientLibrary reloaded;
        reloaded.Update();
        EXPECT_EQ(sortedNames(reloaded), all);
    }
}

// A stored group whose digits are beyond int is no entry: read as id 0 it would replace the
// gradient stored there, and the next save would lose that one.
TEST_F(Gradients, StoredEntriesOfIdsBeyondIntAreSkipped)
{
    {
        GradientLibrary library;
        library.setGradient(threeStops());
        library.nameEdit()->setText(QStringLiteral("Real"));
        library.newButton()->click();
    }
    auto& store = WidgetTest::appSettings();
    for (const char* item : {"Item_99999999999", "Item_2147483648", "Item_00000000000000000001x"}) {
        store.setValue(QStringLiteral("Gradient/GradientLibrary/%1/Name").arg(QLatin1String(item)), QStringLiteral("Junk"));
        store.setValue(QStringLiteral("Gradient/GradientLibrary/%1/GradientData/Points").arg(QLatin1String(item)), 2);
    }
    store.setValue(QStringLiteral("Gradient/GradientLibrary/Timestamp"), 1);
    GradientLibrary reloaded;
    reloaded.Update();
    ASSERT_EQ(reloaded.items().size(), 1);
    EXPECT_EQ(reloaded.items().value(0).name, QStringLiteral("Real"));
    EXPECT_EQ(reloaded.list()->count(), 1);
}

// Two libraries open at once (the gradient map panel and a shape fill's picker) share the stored
// library: what one adds the other shows, and its next save keeps it, however quickly the edits
// follow each other (two saves within one second once wrote one stamp, so the other library took
// the second for the one it had loaded, and its next save dropped the gradient).
TEST_F(Gradients, TwoLibrariesKeepEachOthersGradientsThroughQuickEdits)
{
    GradientLibrary first, second;
    first.Update();
    second.Update();
    first.setGradient(threeStops());
    second.setGradient(GradientData());
    const struct
    {
        GradientLibrary* library;
        const char* name;
    } edits[] = {{&first, "One"}, {&second, "Two"}, {&first, "Three"}, {&second, "Four"}, {&first, "Five"}};
    QStringList added;
    for (const auto& e : edits) {
        e.library->nameEdit()->setText(QLatin1String(e.name));
        e.library->newButton()->click();
        added << QLatin1String(e.name);
        for (GradientLibrary* l : {&first, &second}) {
            QStringList names;
            for (const auto& entry : l->items())
                names << entry.name;
            EXPECT_EQ(names, added) << "after " << e.name << ", library " << (l == &first ? 1 : 2);
        }
    }
    GradientLibrary reloaded;
    reloaded.Update();
    QStringList stored;
    for (const auto& entry : reloaded.items())
        stored << entry.name;
    EXPECT_EQ(stored, added);
}

// A library's first load reads the stored entries whatever stamp was stored with them (a stamp
// of -1 once matched the "nothing loaded yet" mark, so the library stayed empty and its next save
// dropped the user's gradients); every save then writes a stamp other than the stored one.
namespace {

// A click on the row of an id, as the list reports it.
void clickRow(GradientLibrary& library, int id)
{
    for (int i = 0; i < library.list()->count(); ++i) {
        QListWidgetItem* row = library.list()->item(i);
        if (row->data(Qt::UserRole).toInt() == id) {
            library.list()->setCurrentItem(row);
            emit library.list()->itemClicked(row);
            return;
        }
    }
    ADD_FAILURE() << "no row of id " << id;
}

void renameRow(GradientLibrary& library, int id, const QString& name)
{
    clickRow(library, id);
    library.nameEdit()->setText(name);
    emit library.nameEdit()->returnPressed();
}

QStringList storedNames()
{
    GradientLibrary reloaded;
    reloaded.Update();
    QStringList names;
    for (const auto& entry : reloaded.items())
        names << entry.name;
    return names;
}

} // namespace

// A rename or an import tells the other libraries nothing; an edit in one of those then starts
// from the stored library instead of saving its old list over it (which lost the rename or the
// whole imported library).
TEST_F(Gradients, AnEditInAnotherLibraryKeepsRenamesAndImports)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("other.gradlib"));
    {
        GradientLibrary maker;
        maker.setGradient(threeStops());
        maker.nameEdit()->setText(QStringLiteral("Imported"));
        maker.newButton()->click();
        ASSERT_EQ(maker.WriteFile(file), QString());
    }
    enum class First { Rename, Import };
    enum class Then { New, Delete, Rename };
    const struct
    {
        First first;
        Then then;
        QStringList stored;
        const char* what;
    } cases[] = {
        {First::Rename, Then::New, {"Dawn", "Sea", "Mine"}, "rename, then new"},
        {First::Rename, Then::Delete, {"Dawn"}, "rename, then delete"},
        {First::Rename, Then::Rename, {"Dawn", "Ocean"}, "rename, then rename another"},
        {First::Import, Then::New, {"Imported", "Mine"}, "import, then new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WidgetTest::resetSettings();
        GradientLibrary one, two;
        one.Update();
        two.Update();
        one.setGradient(threeStops());
        for (const char* name : {"Sky", "Sea"}) {
            one.nameEdit()->setText(QLatin1String(name));
            one.newButton()->click();
        }
        ASSERT_EQ(two.items().size(), 2) << "New reaches the other library";
        if (c.first == First::Rename)
            renameRow(one, 0, QStringLiteral("Dawn"));
        else
            ASSERT_TRUE(one.ImportFile(file));
        switch (c.then) {
        case Then::New:
            two.setGradient(GradientData());
            two.nameEdit()->setText(QStringLiteral("Mine"));
            two.newButton()->click();
            break;
        case Then::Delete: {
            clickRow(two, 1);
            QTimer answer;
            QObject::connect(&answer, &QTimer::timeout, [] {
                if (auto* box = qobject_cast<OrvexMessageBox*>(QApplication::activeModalWidget()))
                    box->buttonBox()->button(QDialogButtonBox::Yes)->click();
            });
            answer.start(0);
            two.deleteButton()->click();
            break;
        }
        case Then::Rename:
            renameRow(two, 1, QStringLiteral("Ocean"));
            break;
        }
        EXPECT_EQ(storedNames(), c.stored);
    }
}

TEST_F(Gradients, StoredLibrariesOfAnyStampLoadAndKeepTheirGradients)
{
    const struct
    {
        QVariant stamp;
        const char* what;
    } cases[] = {
        {QVariant(qint64(-1)), "-1"},
        {QVariant(qint64(0)), "0"},
        {QVariant(std::numeric_limits<qint64>::max()), "the largest"},
        {QVariant(std::numeric_limits<qint64>::min()), "the lowest"},
        {QVariant(QDateTime::currentDateTime().toSecsSinceEpoch() + 100000), "ahead of the clock"},
        {QVariant(std::numeric_limits<double>::quiet_NaN()), "NaN"},
        {QVariant(QStringLiteral("soon")), "a word"},
    };
    auto& store = WidgetTest::appSettings();
    const QString group = QStringLiteral("Gradient/GradientLibrary/");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WidgetTest::resetSettings();
        store.setValue(group + QStringLiteral("Item_00003/Name"), QStringLiteral("Kept"));
        store.setValue(group + QStringLiteral("Timestamp"), c.stamp);
        GradientLibrary library;
        library.Update();
        ASSERT_EQ(library.items().size(), 1);
        EXPECT_EQ(library.items().value(3).name, QStringLiteral("Kept"));
        const QVariant before = store.value(group + QStringLiteral("Timestamp"));
        library.setGradient(threeStops());
        library.nameEdit()->setText(QStringLiteral("New"));
        library.newButton()->click();
        EXPECT_NE(store.value(group + QStringLiteral("Timestamp")).toLongLong(), before.toLongLong());
        GradientLibrary reloaded;
        reloaded.Update();
        EXPECT_EQ(reloaded.items().size(), 2);
        EXPECT_EQ(reloaded.items().value(3).name, QStringLiteral("Kept"));
        EXPECT_EQ(reloaded.items().value(4).name, QStringLiteral("New"));
    }
}

TEST_F(Gradients, LibrarySelectsAnEqualStoredGradient)
{
    GradientLibrary library;
    const GradientData g = threeStops();
    library.setGradient(g);
    library.newButton()->click();
    GradientData near = g;
    near.stops[1].position += 5e-7f;
    library.setGradient(GradientData());
    EXPECT_EQ(library.list()->currentRow(), -1);
    library.setGradient(near);
    EXPECT_EQ(library.list()->currentRow(), 0) << "positions within 1e-6 match";
    GradientData smoother = g;
    smoother.smooth = 10;
    library.setGradient(smoother);
    EXPECT_EQ(library.currentName(), QStringLiteral("New Gradient")) << "another smoothness is another gradient";
    // ids are padded to five digits, larger ones written whole
    Orvex::SettingsMap store;
    Orvex::SettingsGroupRW root(&store, QString());
    library.saveState(root);
    EXPECT_TRUE(store.contains(QStringLiteral("GradientLibrary/Item_00000/Name")));
}

TEST_F(Gradients, EditorAddsMovesAndRemovesStops)
{
    QWidget host;
    auto* editor = new GradientEdit(&host);
    editor->setGeometry(0, 0, 300, 40);
    WidgetTest::showActive(&host);
    QSignalSpy changed(editor, &GradientEdit::dataChanged);
    const int g = editor->markerRadius();
    const int rowY = editor->height() - 3 - g;
    // a click in the marker row adds a stop interpolated between its neighbours
    const int x = editor->markerX(0.5f);
    QTest::mousePress(editor, Qt::LeftButton, Qt::NoModifier, QPoint(x, rowY + g - 1));
    ASSERT_EQ(editor->gradient.stops.size(), 3);
    EXPECT_NEAR(editor->gradient.stops[1].color.toQColor().red(), 128, 2) << "interpolated, not smoothed";
    // dragged at once, off the strip (removed) and back (restored)
    WidgetTest::moveWithButtons(editor, QPoint(x, -20), Qt::LeftButton);
    EXPECT_EQ(editor->gradient.stops.size(), 2);
    WidgetTest::moveWithButtons(editor, QPoint(editor->markerX(0.3f), rowY), Qt::LeftButton);
    ASSERT_EQ(editor->gradient.stops.size(), 3);
    EXPECT_NEAR(editor->gradient.stops[1].position, 0.3, 0.01);
    EXPECT_EQ(changed.count(), 0) << "reported on release, not during the drag";
    QTest::mouseRelease(editor, Qt::LeftButton, Qt::NoModifier, QPoint(editor->markerX(0.3f), rowY));
    EXPECT_EQ(changed.count(), 1);
    // the ends never move; a click too close to them adds nothing
    QTest::mousePress(editor, Qt::LeftButton, Qt::NoModifier, QPoint(editor->markerX(0.0f), rowY));
    WidgetTest::moveWithButtons(editor, QPoint(editor->markerX(0.5f), rowY), Qt::LeftButton);
    QTest::mouseRelease(editor, Qt::LeftButton, Qt::NoModifier, QPoint(editor->markerX(0.5f), rowY));
    EXPECT_FLOAT_EQ(editor->gradient.stops[0].position, 0.0f);
    QTest::mousePress(editor, Qt::LeftButton, Qt::NoModifier, QPoint(editor->markerX(0.005f), rowY + g - 1));
    QTest::mouseRelease(editor, Qt::LeftButton, Qt::NoModifier, QPoint(editor->markerX(0.005f), rowY + g - 1));
    EXPECT_EQ(editor->gradient.stops.size(), 3);
    // releasing off the strip removes it for good
    const int inner = editor->markerX(editor->gradient.stops[1].position);
    QTest::mousePress(editor, Qt::LeftButton, Qt::NoModifier, QPoint(inner, rowY));
    WidgetTest::moveWithButtons(editor, QPoint(inner, 500), Qt::LeftButton);
    QTest::mouseRelease(editor, Qt::LeftButton, Qt::NoModifier, QPoint(inner, 500));
    EXPECT_EQ(editor->gradient.stops.size(), 2);
}

TEST_F(Gradients, StripPaintsLinearOrSmoothAndGreyWhenDisabled)
{
    QWidget widget;
    GradientData g; // black to white
    g.smooth = 0;
    QImage image(102, 10, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        drawGradientStrip(&painter, &widget, g, 1, 1, 100, 8, true);
    }
    for (int x = 1; x <= 100; x += 11) {
        const double t = double(x - 1) / 100.0;
        EXPECT_NEAR(qRed(image.pixel(x, 4)), int(255 * t), 1) << x;
    }
    g.smooth = 100;
    {
        QPainter painter(&image);
        drawGradientStrip(&painter, &widget, g, 1, 1, 100, 8, false);
    }
    for (int x = 1; x <= 100; ++x) {
        const int v = qRed(image.pixel(x, 4));
        ASSERT_GE(v, 51);
        ASSERT_LE(v, 255);
        ASSERT_EQ(v, qGreen(image.pixel(x, 4)));
    }
}

namespace {

GradientStop stopAt(float position, QColor colour)
{
    GradientStop stop;
    stop.position = position;
    stop.color = ColorExchange(colour);
    return stop;
}

GradientData gradientOf(const QList<GradientStop>& stops, int smooth)
{
    GradientData g;
    g.stops = stops;
    g.smooth = smooth;
    return g;
}

// The strip's colour at t of opaque stops in order, evaluated directly: the first stop's colour
// up to it (and at the strip's first column), the last one's from it on, between two stops a mix by w = S(u) s + (1 - s) u with
// S(u) = (3 - 2u) u².
QColor stripColourAt(const GradientData& g, double t)
{
    const QList<GradientStop>& s = g.stops;
    if (s.size() == 1 || t <= 0 || t <= s.first().position)
        return s.first().color.toQColor();
    if (t >= s.last().position)
        return s.last().color.toQColor();
    int i = 0;
    while (s[i + 1].position < t)
        ++i;
    const double u = (t - s[i].position) / (s[i + 1].position - s[i].position);
    const double k = g.smooth / 100.0;
    const double w = (3 - 2 * u) * u * u * k + (1 - k) * u;
    const QColor a = s[i].color.toQColor(), b = s[i + 1].color.toQColor();
    const auto mix = [w](int p, int q) { return int(p * (1 - w) + q * w); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

// A 100-column strip of g painted from x = 1; each column from `from` on must be the oracle's.
::testing::AssertionResult stripFollows(const GradientData& g, const GradientData& oracle, int from, QImage* out = nullptr)
{
    QWidget widget;
    QImage image(102, 10, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        drawGradientStrip(&painter, &widget, g, 1, 1, 100, 8, true);
    }
    if (out)
        *out = image;
    for (int x = from; x <= 100; ++x) {
        const QColor want = stripColourAt(oracle, double(x - 1) / 100.0);
        const QRgb got = image.pixel(x, 4);
        if (std::abs(qRed(got) - want.red()) > 1 || std::abs(qGreen(got) - want.green()) > 1 ||
            std::abs(qBlue(got) - want.blue()) > 1)
            return ::testing::AssertionFailure() << "column " << x << ": " << QColor(got).name().toStdString()
                                                 << ", want " << want.name().toStdString();
    }
    return ::testing::AssertionSuccess();
}

} // namespace

// A gradient read from a file need not start at 0 nor end at 1, and may hold one stop: the
// strip keeps to the nearer end stop's colour beyond them (it extrapolated past the colours into
// invalid ones, drawn black, read a second colour that one stop lacks, and past two ends at one
// place kept the first one's).
TEST_F(Gradients, StripBeyondItsEndStopsKeepsTheirColours)
{
    const QColor red(230, 40, 40), blue(40, 60, 220), green(50, 200, 90);
    struct Case {
        const char* name;
        QList<GradientStop> stops;
        int smooth;
    };
    const Case cases[] = {
        {"one stop", {stopAt(0.5f, red)}, 100},
        {"linear inside", {stopAt(0.3f, red), stopAt(0.7f, blue)}, 0},
        {"smooth inside", {stopAt(0.3f, red), stopAt(0.7f, blue)}, 100},
        {"three stops inside", {stopAt(0.2f, red), stopAt(0.5f, green), stopAt(0.9f, blue)}, 50},
        {"ends past the strip", {stopAt(-0.5f, red), stopAt(1.5f, blue)}, 0},
        {"ends at one place", {stopAt(0.5f, red), stopAt(0.5f, blue)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GradientData g = gradientOf(c.stops, c.smooth);
        EXPECT_TRUE(stripFollows(g, g, 1));
    }
}

// Two stops that a file lists in falling order still mean a blend from the lower position's colour
// to the higher one's, as the fill draws it: past the first column (the first listed stop's) the
// strip shows the gradient of the same stops in rising order (it showed the first listed colour).
TEST_F(Gradients, StripOfStopsInFallingOrderBlendsLikeTheRisingOnes)
{
    const QColor red(230, 40, 40), blue(40, 60, 220);
    struct Case {
        const char* name;
        float from, to; // positions of the first listed (red) and second listed (blue) stop
        int smooth;
    };
    const Case cases[] = {
        {"whole strip", 1.0f, 0.0f, 0},
        {"smooth", 1.0f, 0.0f, 100},
        {"inside", 0.7f, 0.3f, 0},
        {"ends past the strip", 1.5f, -0.5f, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GradientData listed = gradientOf({stopAt(c.from, red), stopAt(c.to, blue)}, c.smooth);
        const GradientData rising = gradientOf({stopAt(c.to, blue), stopAt(c.from, red)}, c.smooth);
        QImage image;
        EXPECT_TRUE(stripFollows(listed, rising, 2, &image));
        EXPECT_EQ(QColor(image.pixel(1, 4)).rgb(), red.rgb()) << "the first column: the first listed stop";
    }
}

// Files keep a smoothness of any int, which bends the blend weight past 0 and 1: each channel
// keeps to its range (0..255) instead of becoming a colour QColor refuses, drawn black.
TEST_F(Gradients, StripOfAnySmoothnessKeepsItsChannelsInRange)
{
    const QColor a(230, 40, 40), b(40, 60, 220);
    QWidget widget;
    for (const int smooth : {-100, 0, 100, 250, 1000, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(smooth);
        const GradientData g = gradientOf({stopAt(0.0f, a), stopAt(1.0f, b)}, smooth);
        QImage image(102, 10, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            drawGradientStrip(&painter, &widget, g, 1, 1, 100, 8, true);
        }
        const double s = smooth / 100.0;
        for (int x = 2; x <= 100; ++x) {
            const double u = (x - 1) / 100.0;
            const double w = (3 - 2 * u) * u * u * s + (1 - s) * u;
            const auto want = [w](int p, int q) { return int(std::clamp(p * (1 - w) + q * w, 0.0, 255.0)); };
            const QRgb got = image.pixel(x, 4);
            ASSERT_NEAR(qRed(got), want(a.red(), b.red()), 1) << x;
            ASSERT_NEAR(qGreen(got), want(a.green(), b.green()), 1) << x;
            ASSERT_NEAR(qBlue(got), want(a.blue(), b.blue()), 1) << x;
        }
    }
}

// A press in the free marker row outside a file's end stops (or with fewer than two stops) adds
// nothing and starts no drag: before the first stop a move brought back the stop held from an
// earlier drag (a default black one at first); after the last one the new stop became an end,
// which a drag off the strip could not remove but set aside and brought back as a second copy.
TEST_F(Gradients, EditorPressThatAddsNoStopDragsNothing)
{
    struct Case {
        const char* name;
        QList<GradientStop> stops;
        float press;
    };
    const Case cases[] = {
        {"before the first stop", {stopAt(0.5f, Qt::red), stopAt(1.0f, Qt::white)}, 0.3f},
        {"after the last stop", {stopAt(0.0f, Qt::black), stopAt(0.5f, Qt::red)}, 0.7f},
        {"one stop", {stopAt(0.8f, Qt::red)}, 0.3f},
        {"no stops", {}, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        auto* editor = new GradientEdit(&host);
        editor->setGeometry(0, 0, 300, 40);
        editor->setGradient(gradientOf(c.stops, 100));
        WidgetTest::showActive(&host);
        QSignalSpy changed(editor, &GradientEdit::dataChanged);
        const int rowY = editor->height() - 3 - editor->markerRadius();
        // pressed below the markers' circles, so that only the free row is met
        const int y = rowY + editor->markerRadius() - 1;
        const int x = editor->markerX(c.press);
        QTest::mousePress(editor, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
        // off the strip and back, as a drag that would remove the stop and bring it back
        WidgetTest::moveWithButtons(editor, QPoint(x, -20), Qt::LeftButton);
        WidgetTest::moveWithButtons(editor, QPoint(editor->markerX(0.4f), rowY), Qt::LeftButton);
        QTest::mouseRelease(editor, Qt::LeftButton, Qt::NoModifier, QPoint(editor->markerX(0.4f), rowY));
        EXPECT_TRUE(GradientData::sameStops(editor->gradient.stops, c.stops));
        EXPECT_EQ(changed.count(), 0);
    }
}

// A file's end stops may lie inside the strip: a stop dragged towards one stops at its place and
// stays an inner stop (it was sorted past the end and became one, which no drag removes), and
// dragged off the strip it goes.
TEST_F(Gradients, EditorDragStopsAtEndStopsInsideTheStrip)
{
    QWidget host;
    auto* editor = new GradientEdit(&host);
    editor->setGeometry(0, 0, 300, 40);
    editor->setGradient(gradientOf({stopAt(0.3f, Qt::black), stopAt(0.5f, Qt::red), stopAt(0.9f, Qt::white)}, 100));
    WidgetTest::showActive(&host);
    const int rowY = editor->height() - 3 - editor->markerRadius();
    struct Move {
        const char* name;
        float to;
        float redAt; // -1: removed
    };
    const Move moves[] = {
        {"left of the first stop", 0.1f, 0.3f},
        {"right of the last stop", 0.95f, 0.9f},
        {"off the strip", 1.0f, -1.0f},
    };
    QTest::mousePress(editor, Qt::LeftButton, Qt::NoModifier, QPoint(editor->markerX(0.5f), rowY));
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        WidgetTest::moveWithButtons(editor, QPoint(editor->markerX(m.to), rowY), Qt::LeftButton);
        const QList<GradientStop>& stops = editor->gradient.stops;
        ASSERT_EQ(stops.size(), m.redAt < 0 ? 2 : 3);
        EXPECT_EQ(stops.first().color.toQColor(), QColor(Qt::black));
        EXPECT_EQ(stops.last().color.toQColor(), QColor(Qt::white));
        EXPECT_FLOAT_EQ(stops.first().position, 0.3f);
        EXPECT_FLOAT_EQ(stops.last().position, 0.9f);
        if (m.redAt >= 0) {
            EXPECT_EQ(editor->currentStop(), 1);
            EXPECT_EQ(stops[1].color.toQColor(), QColor(Qt::red));
            EXPECT_FLOAT_EQ(stops[1].position, m.redAt);
        }
    }
    QTest::mouseRelease(editor, Qt::LeftButton, Qt::NoModifier, QPoint(editor->markerX(1.0f), rowY));
    EXPECT_EQ(editor->gradient.stops.size(), 2);
}

// The owner may replace the gradient while a stop is dragged: the drag ends there, instead of
// moving the stop of the old index in the new list (here its end stop).
TEST_F(Gradients, EditorDragEndsWhenTheGradientIsReplaced)
{
    QWidget host;
    auto* editor = new GradientEdit(&host);
    editor->setGeometry(0, 0, 300, 40);
    editor->setGradient(threeStops());
    WidgetTest::showActive(&host);
    const int rowY = editor->height() - 3 - editor->markerRadius();
    QTest::mousePress(editor, Qt::LeftButton, Qt::NoModifier, QPoint(editor->markerX(0.25f), rowY));
    ASSERT_EQ(editor->hoverState(), 4);
    const GradientData replaced; // black at 0, white at 1
    editor->setGradient(replaced);
    WidgetTest::moveWithButtons(editor, QPoint(editor->markerX(0.5f), rowY), Qt::LeftButton);
    WidgetTest::moveWithButtons(editor, QPoint(editor->markerX(0.5f), -30), Qt::LeftButton);
    QTest::mouseRelease(editor, Qt::LeftButton, Qt::NoModifier, QPoint(editor->markerX(0.5f), -30));
    EXPECT_TRUE(GradientData::sameStops(editor->gradient.stops, replaced.stops));
}

// Stops of a file lie anywhere. Their markers keep to the widget's neighbourhood: their x was a
// float beyond int turned into int, whose square wrapped to a hit at the left edge.
TEST_F(Gradients, EditorMarkersOfStopsAnywhereHitOnlyWhereDrawn)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QWidget host;
    auto* editor = new GradientEdit(&host);
    editor->setGeometry(0, 0, 300, 40);
    editor->setGradient(gradientOf({stopAt(0.0f, Qt::black), stopAt(nan, Qt::red), stopAt(1e30f, Qt::green),
                                    stopAt(-1e30f, Qt::blue), stopAt(1.0f, Qt::white)},
                                   100));
    WidgetTest::showActive(&host);
    (void)editor->grab();
    const int g = editor->markerRadius();
    const int rowY = editor->height() - 3 - g;
    EXPECT_EQ(editor->hitTest(QPoint(0, rowY)), 1) << "the free marker row left of the first marker";
    EXPECT_EQ(editor->hitTest(QPoint(editor->width() / 2, rowY)), 1);
    EXPECT_EQ(editor->hitTest(QPoint(editor->markerX(0.0f), rowY)), 2);
    EXPECT_EQ(editor->hitTest(QPoint(editor->markerX(1.0f), rowY)), 3);
}

// The position box shows a stop of any position as the nearest value of its range.
TEST_F(Gradients, StopPanelShowsAPositionOfAnyNumberWithinItsRange)
{
    struct Case {
        float position;
        bool end;
        int shown;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0.25f, false, 25}, {0.004f, false, 1}, {5.0f, false, 99},     {1e30f, false, 99},
        {-1e30f, false, 1}, {nan, false, 1},    {1e30f, true, 100}, {-3.0f, true, 0},
    };
    GradientContextUI panel;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << (c.end ? " end" : " inner"));
        panel.stop.position = c.position;
        panel.isEndStop = c.end;
        panel.UpdateControls();
        EXPECT_EQ(panel.positionBox()->value(), c.shown);
    }
}

// One drag of the red stop through a row of moves: past its neighbour (re-sorted, still the one
// dragged), onto the neighbour's place (the two keep their order), close to an end (kept), onto
// an end (off the strip: set aside) and back.
TEST_F(Gradients, EditorDragKeepsTheDraggedStopThroughEveryMove)
{
    QWidget host;
    auto* editor = new GradientEdit(&host);
    editor->setGeometry(0, 0, 300, 40);
    GradientData g;
    g.addStop(stopAt(0.25f, Qt::red));
    g.addStop(stopAt(0.5f, Qt::blue));
    editor->setGradient(g);
    WidgetTest::showActive(&host);
    const int rowY = editor->height() - 3 - editor->markerRadius();
    const auto positionOf = [editor](int x) {
        const int r = editor->markerRadius();
        return float(x - r) / float(editor->width() - 1 - 2 * r);
    };
    struct Move {
        const char* name;
        int x, y;
        int redIndex; // -1: set aside
    };
    const int blueX = editor->markerX(0.5f);
    const Move moves[] = {
        {"past the blue stop", editor->markerX(0.75f), rowY, 2},
        {"back before it", editor->markerX(0.1f), rowY, 1},
        {"onto its place from the left", blueX, rowY, 1},
        {"next to the white end", editor->markerX(0.985f), rowY, 2},
        {"onto the white end", editor->markerX(1.0f), rowY, -1},
        {"back between the ends", editor->markerX(0.4f), rowY, 1},
    };
    QTest::mousePress(editor, Qt::LeftButton, Qt::NoModifier, QPoint(editor->markerX(0.25f), rowY));
    ASSERT_EQ(editor->hoverState(), 4); // pressed on the marker's centre: the drag has no offset
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        WidgetTest::moveWithButtons(editor, QPoint(m.x, m.y), Qt::LeftButton);
        const QList<GradientStop>& stops = editor->gradient.stops;
        ASSERT_EQ(stops.size(), m.redIndex < 0 ? 3 : 4);
        EXPECT_EQ(editor->currentStop(), m.redIndex);
        EXPECT_EQ(stops.first().color.toQColor(), QColor(Qt::black));
        EXPECT_EQ(stops.last().color.toQColor(), QColor(Qt::white));
        EXPECT_FLOAT_EQ(stops.first().position, 0.0f);
        EXPECT_FLOAT_EQ(stops.last().position, 1.0f);
        if (m.redIndex < 0)
            continue;
        EXPECT_EQ(stops[m.redIndex].color.toQColor(), QColor(Qt::red));
        EXPECT_FLOAT_EQ(stops[m.redIndex].position, positionOf(m.x));
        for (int i = 1; i < stops.size(); ++i)
            EXPECT_LE(stops[i - 1].position, stops[i].position);
    }
    QTest::mouseRelease(editor, Qt::LeftButton, Qt::NoModifier, QPoint(moves[5].x, rowY));
    EXPECT_EQ(editor->gradient.stops.size(), 4);
}

// The stop pop-up: a right click on an inner stop opens it for that stop, panel edits go into the
// gradient at once (each reported), a position moved past a neighbour keeps the same stop under
// edit, and closing it ends the eyedropper.
TEST_F(Gradients, StopPopupEditsTheStopItOpenedFor)
{
    QWidget host;
    auto* editor = new GradientEdit(&host);
    editor->setGeometry(0, 0, 300, 40);
    GradientData g = threeStops(); // black 0, red 0.25 (opacity 40), white 1
    GradientStop blue;
    blue.position = 0.5f;
    blue.color = rgb(0, 0, 255);
    g.addStop(blue);
    editor->setGradient(g);
    WidgetTest::showActive(&host);
    QSignalSpy changed(editor, &GradientEdit::dataChanged);
    QSignalSpy eyedropper(editor, &GradientEdit::EyedropperEnabled);
    const int rowY = editor->height() - 3 - editor->markerRadius();
    QTest::mouseClick(editor, Qt::RightButton, Qt::NoModifier, QPoint(editor->markerX(0.5f), 5));
    EXPECT_EQ(editor->popup(), nullptr) << "a right click off the markers opens nothing";
    QTest::mouseClick(editor, Qt::RightButton, Qt::NoModifier, QPoint(editor->markerX(0.25f), rowY));
    ASSERT_NE(editor->popup(), nullptr);
    ASSERT_TRUE(editor->popup()->isVisible());
    ASSERT_EQ(eyedropper.count(), 1);
    EXPECT_EQ(eyedropper[0][0].toBool(), true);
    EXPECT_EQ(eyedropper[0][1].toInt(), 1);
    GradientContextUI* panel = editor->stopPanel();
    EXPECT_EQ(panel->positionBox()->value(), 25);
    EXPECT_EQ(panel->opacityBox()->value(), 40);

    struct Edit {
        const char* name;
        std::function<void()> apply;
        float position;
        int opacity;
        int index; // of the edited stop afterwards
    };
    auto* opacity = panel->opacityBox()->findChild<QSpinBox*>();
    auto* position = panel->positionBox()->findChild<QSpinBox*>();
    ASSERT_TRUE(opacity && position);
    const Edit edits[] = {
        {"opacity", [&] { opacity->setValue(70); }, 0.25f, 70, 1},
        {"past the blue stop", [&] { position->setValue(80); }, 0.8f, 70, 2},
        {"opacity again", [&] { opacity->setValue(10); }, 0.8f, 10, 2},
        {"back before it", [&] { position->setValue(30); }, 0.3f, 10, 1},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        const int before = changed.count();
        e.apply();
        EXPECT_EQ(changed.count(), before + 1);
        ASSERT_EQ(editor->gradient.stops.size(), 4);
        const GradientStop& s = editor->gradient.stops[e.index];
        EXPECT_FLOAT_EQ(s.position, e.position);
        EXPECT_EQ(s.opacity, e.opacity);
        EXPECT_EQ(s.color.toQColor(), QColor(255, 0, 0));
        for (int i = 1; i < editor->gradient.stops.size(); ++i)
            EXPECT_LE(editor->gradient.stops[i - 1].position, editor->gradient.stops[i].position);
        EXPECT_EQ(editor->gradient.stops.first().position, 0.0f);
        EXPECT_EQ(editor->gradient.stops.last().position, 1.0f);
    }
    QTest::keyClick(editor->popup(), Qt::Key_Escape);
    EXPECT_FALSE(editor->popup()->isVisible());
    ASSERT_EQ(eyedropper.count(), 2);
    EXPECT_EQ(eyedropper.last()[0].toBool(), false);
    EXPECT_EQ(eyedropper.last()[1].toInt(), 0);
}

// A colour dropped on the stop pop-up's swatch is the stop's new colour, as a colour chosen in the
// panel: the gradient takes it, and a later edit in the panel keeps it.
TEST_F(Gradients, ColourDroppedOnTheStopSwatchRecoloursTheStop)
{
    struct Case
    {
        const char* name;
        QColor dropped;
        int changes; // dataChanged emitted by the drop
    };
    const Case cases[] = {
        {"a new colour", QColor(0, 200, 40), 1},
        {"another one", QColor(12, 34, 56), 1},
        {"the stop's own colour", QColor(255, 0, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        auto* editor = new GradientEdit(&host);
        editor->setGeometry(0, 0, 300, 40);
        editor->setGradient(threeStops()); // black 0, red 0.25 (opacity 40), white 1
        WidgetTest::showActive(&host);
        const int rowY = editor->height() - 3 - editor->markerRadius();
        QTest::mouseClick(editor, Qt::RightButton, Qt::NoModifier, QPoint(editor->markerX(0.25f), rowY));
        ASSERT_NE(editor->popup(), nullptr);
        ColorWidget* swatch = editor->stopPanel()->swatch();
        QSignalSpy changed(editor, &GradientEdit::dataChanged);
        Orvex::DataStorage::DragAndDropColorExchange data(rgb(c.dropped.red(), c.dropped.green(), c.dropped.blue()));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(swatch, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(swatch, &drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_EQ(changed.count(), c.changes);
        ASSERT_EQ(editor->gradient.stops.size(), 3);
        EXPECT_EQ(editor->gradient.stops[1].color.toQColor(), c.dropped);
        auto* opacity = editor->stopPanel()->opacityBox()->findChild<QSpinBox*>();
        ASSERT_NE(opacity, nullptr);
        opacity->setValue(70);
        EXPECT_EQ(editor->gradient.stops[1].opacity, 70);
        EXPECT_EQ(editor->gradient.stops[1].color.toQColor(), c.dropped) << "a later edit keeps the dropped colour";
        QTest::keyClick(editor->popup(), Qt::Key_Escape);
    }
}

// A double click in the free marker row adds one stop with its first click and opens that
// stop's pop-up with its second.
TEST_F(Gradients, DoubleClickInTheMarkerRowAddsOneStopAndOpensIt)
{
    QWidget host;
    auto* editor = new GradientEdit(&host);
    editor->setGeometry(0, 0, 300, 40);
    WidgetTest::showActive(&host);
    const QPoint at(editor->markerX(0.6f), editor->height() - 3 - editor->markerRadius());
    QTest::mouseClick(editor, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(editor, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(editor->gradient.stops.size(), 3);
    EXPECT_NEAR(editor->gradient.stops[1].position, 0.6, 0.01);
    ASSERT_NE(editor->popup(), nullptr);
    EXPECT_TRUE(editor->popup()->isVisible());
    EXPECT_EQ(editor->currentStop(), 1);
    QTest::keyClick(editor->popup(), Qt::Key_Escape);
}

TEST_F(Gradients, StopPanelFollowsTheStopKind)
{
    GradientContextUI panel;
    panel.stop.position = 0.0f;
    panel.isEndStop = true;
    panel.UpdateControls();
    EXPECT_FALSE(panel.colorCheck()->isEnabled());
    EXPECT_FALSE(panel.positionBox()->isEnabled());
    EXPECT_EQ(panel.positionBox()->value(), 0);
    panel.stop.position = 0.25f;
    panel.isEndStop = false;
    panel.UpdateControls();
    EXPECT_EQ(panel.positionBox()->value(), 25);
    EXPECT_EQ(panel.positionBox()->minimum(), 1);
    EXPECT_EQ(panel.positionBox()->maximum(), 99);
    QSignalSpy changed(&panel, &GradientContextUI::ParamsChanged);
    panel.colorCheck()->setChecked(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(panel.swatch()->isEnabled());
    EXPECT_FALSE(panel.colorPalette()->isEnabled());
    panel.opacityCheck()->setChecked(false);
    EXPECT_FALSE(panel.opacityBox()->isEnabled());
    EXPECT_FALSE(panel.stop.opacityEnabled);
}

// The stop panel and a shape panel show the same recent colours. Hiding the stop panel, which
// took none, keeps what the shape panel remembered meanwhile (its unconditional save once wrote
// the row it had loaded over them); a colour it took is saved.
TEST_F(Gradients, AStopPanelHiddenKeepsTheColoursAnotherPanelRemembered)
{
    const Orvex::SettingsGroupRW root(&WidgetTest::appSettings(), QString());
    const auto storedReds = [&] {
        RecentColors row;
        row.CreateSwatches(5);
        row.LoadColors(root);
        QList<int> reds;
        for (int i = 0; i < row.filledCount(); ++i)
            reds << row.swatches()[size_t(i)]->color().toQColor().red();
        return reds;
    };
    const struct
    {
        bool stopPanelTakes;
        QList<int> stored;
        const char* what;
    } cases[] = {
        {false, {20, 10}, "the stop panel took none"},
        {true, {30, 10}, "the stop panel took one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WidgetTest::resetSettings();
        {
            RecentColors first;
            first.CreateSwatches(14);
            first.PushColor(rgb(10, 0, 0));
            first.SaveColors(root);
        }
        GradientContextUI panel;
        panel.show();
        ASSERT_EQ(panel.recentColors()->filledCount(), 1);
        RecentColors shapes;
        shapes.CreateSwatches(14);
        shapes.LoadColors(root);
        shapes.PushColor(rgb(20, 0, 0));
        shapes.SaveColors(root);
        if (c.stopPanelTakes)
            panel.recentColors()->PushColor(rgb(30, 0, 0));
        panel.hide();
        EXPECT_EQ(storedReds(), c.stored);
    }
}

TEST_F(Gradients, RecentColoursMoveToTheFrontWithoutDuplicates)
{
    RecentColors row;
    row.CreateSwatches(5);
    for (int i = 0; i < 5; ++i)
        row.PushColor(rgb(10 * i, 0, 0));
    // front: 40, 30, 20, 10, 0
    EXPECT_EQ(row.filledCount(), 5);
    row.PushColor(rgb(20, 0, 0));
    QList<int> reds;
    for (ColorWidget* s : row.swatches())
        reds << s->color().toQColor().red();
    EXPECT_EQ(reds, QList<int>({20, 40, 30, 10, 0}));
    row.PushColor(rgb(99, 0, 0));
    reds.clear();
    for (ColorWidget* s : row.swatches())
        reds << s->color().toQColor().red();
    EXPECT_EQ(reds, QList<int>({99, 20, 40, 30, 10})) << "the oldest falls off";
    Orvex::SettingsGroupRW root(&WidgetTest::appSettings(), QString());
    row.SaveColors(root);
    EXPECT_FALSE(row.isModified());
    row.PushColor(rgb(99, 0, 0));
    EXPECT_FALSE(row.isModified()) << "the first colour again changes nothing";
    RecentColors other;
    other.CreateSwatches(3);
    WidgetTest::appSettings().setValue(QStringLiteral("Gradient/RecentColors/Count"), 9);
    other.LoadColors(root);
    EXPECT_EQ(other.filledCount(), 3);
    EXPECT_EQ(other.swatches()[1]->color().toQColor().red(), 20) << "shared through the settings";
}

TEST_F(Gradients, AppSettingsNumbersThatAreNoIntsReadAsDefaults)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        QVariant value;
        int filled;     // of a row of 5 holding as many colours
        int colorSpace; // of the stop panel's sliders (RGB for numbers past the model codes)
        const char* what;
    } cases[] = {
        {QVariant(std::numeric_limits<double>::quiet_NaN()), 0, 2, "NaN"},
        {QVariant(inf), 0, 2, "inf"},
        {QVariant(-inf), 0, 2, "-inf"},
        {QVariant(1e300), 5, 2, "1e300"},
        {QVariant(-1e300), 0, 2, "-1e300"},
        {QVariant(-3), 0, 2, "a negative count"},
        {QVariant(QStringLiteral("nan")), 0, 0, "text nan"},
    };
    Orvex::SettingsGroupRW root(&WidgetTest::appSettings(), QString());
    RecentColors full;
    full.CreateSwatches(5);
    for (int i = 0; i < 5; ++i)
        full.PushColor(rgb(10 * i, 0, 0));
    for (const auto& c : cases) {
        full.SaveColors(root);
        WidgetTest::appSettings().setValue(QStringLiteral("Gradient/RecentColors/Count"), c.value);
        WidgetTest::appSettings().setValue(QStringLiteral("colorSpaceForPopup"), c.value);
        RecentColors row;
        row.CreateSwatches(5);
        row.LoadColors(root);
        EXPECT_EQ(row.filledCount(), c.filled) << c.what;
        row.PushColor(rgb(99, 0, 0));
        EXPECT_EQ(row.filledCount(), std::min(5, c.filled + 1)) << c.what << ": a push adds a colour";
        ColorSpaceSliders sliders;
        sliders.SetSlidersAccordingColorSpace();
        EXPECT_EQ(sliders.colorSpace(), c.colorSpace) << c.what;
        QWidget popup;
        auto* panel = new GradientContextUI(&popup);
        popup.show();
        EXPECT_EQ(panel->findChild<ColorSpaceSliders*>()->colorSpace(), c.colorSpace) << c.what << " (pop-up)";
        popup.hide();
    }
}

TEST_F(Gradients, PickingRowsShowTheEyedropperCursor)
{
    // The cursor image comes from the library's own resources, registered on first use.
    RecentColors row;
    row.CreateSwatches(4);
    const QCursor cursor = row.cursor();
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor) << "not the arrow that stands in for a missing image";
    EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32));
    EXPECT_EQ(cursor.hotSpot(), QPoint(2, 15));
}

TEST_F(Gradients, ColourFieldPicksHueAndBrightness)
{
    QWidget host;
    auto* field = new ColorPalette(&host);
    field->setGeometry(0, 0, 104, 54);
    WidgetTest::showActive(&host);
    field->buildPictures();
    ColorExchange c(QColor(0, 0, 0));
    ASSERT_TRUE(field->colorAt(QPoint(2, 2), c));
    EXPECT_EQ(c.toQColor(), QColor(255, 0, 0));
    ASSERT_TRUE(field->colorAt(QPoint(2 + 99, 2), c));
    EXPECT_EQ(c.toQColor(), QColor(255, 0, 0)) << "hue 0 and 1 on both ends";
    ASSERT_TRUE(field->colorAt(QPoint(30, 2 + 49), c));
    EXPECT_EQ(c.toQColor(), QColor(0, 0, 0));
    EXPECT_FALSE(field->colorAt(QPoint(1, 1), c));
    QSignalSpy finished(field, &ColorPalette::colorFinished);
    ASSERT_EQ(field->selectedColor().toQColor().rgb(), qRgb(0, 0, 0));
    // (QTest takes the point (0, 0) for the widget's centre)
    QTest::mousePress(field, Qt::LeftButton, Qt::NoModifier, QPoint(0, 1));
    QTest::mouseRelease(field, Qt::LeftButton, Qt::NoModifier, QPoint(0, 1));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<ColorExchange>().toQColor().rgb(), qRgb(0, 0, 0)) << "the colour selected before";
    field->setEnabled(false);
    EXPECT_EQ(qRed(field->greyImage().pixel(0, 0)), qGreen(field->greyImage().pixel(0, 0)));
}

TEST_F(Gradients, RangeSliderStopsAtNeighboursAndReportsTheDragEnd)
{
    QWidget host;
    auto* slider = new RangeGradientSlider(&host);
    slider->setGeometry(0, 0, 209, 20);
    WidgetTest::showActive(&host);
    slider->setStops({0.2f, 0.5f});
    QSignalSpy changed(slider, &RangeGradientSlider::valueChanged);
    QSignalSpy commit(slider, &RangeGradientSlider::valueCommit);
    const int y = slider->height() - 2;
    const int T = slider->trackWidth();
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->markerCentre(0.2f), y));
    WidgetTest::moveWithButtons(slider, QPoint(slider->markerCentre(0.9f), y), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 0) << "held back while dragging";
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->markerCentre(0.9f), y));
    EXPECT_FLOAT_EQ(slider->stopPosition(0), 0.5f) << "stops at its neighbour";
    EXPECT_EQ(commit.count(), 1);
    ASSERT_GE(changed.count(), 1);
    // a click without moving snaps the stop to the pixel grid
    slider->setStops({0.333f, 0.9f});
    commit.clear();
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->markerCentre(0.333f), y));
    EXPECT_FLOAT_EQ(slider->stopPosition(0), float(qRound(T * 0.333f)) / T);
    // free mode lets stops pass; switching it off sorts
    slider->setUnordered(true);
    slider->setStopPosition(0, 0.95f, false);
    EXPECT_FLOAT_EQ(slider->stopPosition(0), 0.95f);
    slider->setUnordered(false);
    EXPECT_LT(slider->stopPosition(0), slider->stopPosition(1));
    // clamped, silent when blocked
    changed.clear();
    slider->blockSignals(true);
    slider->setStopPosition(1, 7.0f, false);
    slider->blockSignals(false);
    EXPECT_FLOAT_EQ(slider->stopPosition(1), 1.0f);
    EXPECT_EQ(changed.count(), 0);
    slider->setStopPosition(1, 0.99f, false);
    EXPECT_EQ(changed.count(), 1) << "outside a drag at once";
}

TEST_F(Gradients, HistogramBarsAndResampling)
{
    ChannelHistogram stat;
    stat.channel = 2;
    stat.counts = {10, 0, 20, 0, 1000, 30, 0, 1};
    // min(largest, 4 x the integer mean of the non-empty bins)
    EXPECT_EQ(stat.displayMaximum(), std::min(1000, 4 * ((10 + 20 + 1000 + 30 + 1) / 5)));
    ChannelHistogram same, more, fewer, thirds;
    stat.rebin(same, 8);
    EXPECT_EQ(same.counts, stat.counts);
    stat.rebin(more, 16);
    EXPECT_EQ(more.counts[8], 1000);
    EXPECT_EQ(more.counts[9], 1000);
    stat.rebin(fewer, 4);
    EXPECT_EQ(fewer.counts, std::vector<int32_t>({10, 20, 1030, 1}));
    stat.rebin(thirds, 3);
    int total = 0;
    for (int32_t c : thirds.counts)
        total += c;
    EXPECT_LE(total, 1061);
    EXPECT_GE(total, 1061 - 8) << "split by overlap, truncated";

    QImage image(8, 40, QImage::Format_RGB32);
    PaintChannelHistogram(image, {stat}, 2, Qt::white, Qt::black);
    int column4 = 0, column7 = 0;
    for (int y = 0; y < 40; ++y) {
        column4 += image.pixel(4, y) == qRgb(0, 0, 0);
        column7 += image.pixel(7, y) == qRgb(0, 0, 0);
    }
    EXPECT_EQ(column4, 40) << "the spike is clipped at the top";
    EXPECT_GE(column7, 1) << "a count above zero shows";
    EXPECT_EQ(image.pixel(7, 0), qRgb(255, 255, 255));
    PaintChannelHistogram(image, {stat}, 5, Qt::white, Qt::black);
    EXPECT_EQ(GuiTest::firstDifferent(image, qRgb(255, 255, 255)), QPoint(-1, -1)) << "an unknown kind: background";
}

// "Smooth" is truncated toward zero; numbers beyond int's range keep to its ends and NaN gives 0.
TEST(GradientLibraryFile, SmoothnessOfAnyNumberIsTruncatedWithinInt)
{
    const struct
    {
        const char* smooth;
        int expected;
    } cases[] = {{"50.9", 50}, {"-250.7", -250}, {"1e300", INT_MAX}, {"-1e300", INT_MIN}, {"nan", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.smooth);
        QByteArray file = QByteArray("<GradientLibrary><Gradient Name=\"A\" Id=\"3\" Smooth=\"") + c.smooth +
                          "\"><Point Position=\"0\"/><Point Position=\"1\"/></Gradient></GradientLibrary>";
        QBuffer buffer(&file);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        const GradientLibraryRead read = readGradientLibrary(buffer);
        EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
        ASSERT_EQ(read.entries.size(), 1);
        EXPECT_EQ(read.entries[0].id, 3);
        EXPECT_EQ(read.entries[0].gradient.smooth, c.expected);
    }
}

// A position that is no finite float ("nan", "inf", beyond a float) reads as a missing one, 0.
TEST(GradientLibraryFile, PositionsThatAreNoFiniteFloatReadAsMissing)
{
    const struct
    {
        const char* position;
        float expected;
    } cases[] = {{"0.25", 0.25f}, {"nan", 0}, {"inf", 0}, {"-inf", 0}, {"1e300", 0}, {"-1e300", 0}, {"3", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        QByteArray file = QByteArray("<GradientLibrary><Gradient Name=\"A\" Id=\"3\"><Point Position=\"") +
                          c.position + "\"/><Point Position=\"1\"/></Gradient></GradientLibrary>";
        QBuffer buffer(&file);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        const GradientLibraryRead read = readGradientLibrary(buffer);
        ASSERT_EQ(read.entries.size(), 1);
        ASSERT_EQ(read.entries[0].gradient.stops.size(), 2);
        EXPECT_EQ(read.entries[0].gradient.stops[0].position, c.expected);
    }
}

// A library file cut at any length reads as the whole file's first entries, each complete and
// equal to the whole file's, and says it is damaged unless nothing but its last bytes is missing.
TEST(GradientLibraryFile, AFileCutAnywhereGivesOnlyWholeLeadingEntries)
{
    QByteArray whole = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<GradientLibrary>\r\n";
    for (int i = 0; i < 3; ++i)
        whole += "    <Gradient Name=\"G&amp;" + QByteArray::number(i) + "\" Id=\"" + QByteArray::number(i * 7) +
                 "\" Smooth=\"" + QByteArray::number(i * 40) + "\">\r\n"
                 "        <Point Position=\"0\" ColorEnabled=\"1\" OpacityEnabled=\"1\" Opacity=\"100\" Color=\"1;2;3\"/>\r\n"
                 "        <Point Position=\"0.5\" ColorEnabled=\"0\" OpacityEnabled=\"1\" Opacity=\"40\" Color=\"9;8;7\"/>\r\n"
                 "        <Point Position=\"1\" ColorEnabled=\"1\" OpacityEnabled=\"0\" Opacity=\"0\" Color=\"255;128;0\"/>\r\n"
                 "    </Gradient>\r\n";
    whole += "</GradientLibrary>";
    const auto read = [](QByteArray bytes) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        return readGradientLibrary(buffer);
    };
    const GradientLibraryRead full = read(whole);
    ASSERT_TRUE(full.error.isEmpty()) << full.error.toStdString();
    ASSERT_EQ(full.entries.size(), 3);
    EXPECT_EQ(full.entries[2].name, QStringLiteral("G&2"));
    for (int length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        const GradientLibraryRead cut = read(whole.left(length));
        EXPECT_FALSE(cut.error.isEmpty());
        ASSERT_LE(cut.entries.size(), full.entries.size());
        for (int i = 0; i < cut.entries.size(); ++i) {
            EXPECT_EQ(cut.entries[i].name, full.entries[i].name);
            EXPECT_EQ(cut.entries[i].id, full.entries[i].id);
            EXPECT_EQ(cut.entries[i].gradient.smooth, full.entries[i].gradient.smooth);
            EXPECT_TRUE(GradientData::sameStops(cut.entries[i].gradient.stops, full.entries[i].gradient.stops));
        }
    }
}
