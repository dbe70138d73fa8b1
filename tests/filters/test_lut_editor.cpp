// The LUT editor: its colour models against Qt's own HSL/HSV and round trips, the table built
// from a polar grid (identity, resting cells, the centre's lightness), the stored grid state, the
// name cleaning and the size controls; and, driven as a user does (offscreen, QTest input), a
// dragged node written as a Hald image and applied by ImageMagick's -hald-clut gives our own
// 3D LUT's output within 1/255; Cancel puts the original back, OK stores the LUT.

#include "filter_test_support.h"
#include "panel_test_support.h"

#include "filters/adjustments/lut/LutApply.h"
#include "filters/adjustments/lut/LutFiles.h"
#include "filters/adjustments/lut/LutLibrary.h"
#include "filters/adjustments/lutedit/Adj_LUTedit_UI.h"
#include "filters/adjustments/lutedit/LutEditState.h"
#include "filters/adjustments/lutedit/PolarView.h"
#include "filters/adjustments/lutedit/ShowAdjustFilter.h"
#include "gui/colour/CurvesWidget.h"
#include "gui/docks/OrvexMessageBox.h"
#include "gui/colour/RangeGradientSlider.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::DataStorage;

namespace {

// Wheel angles are in radians, and hue 0 sits at kPi / 4 rather than at 0, so tests that compare
// an angle with a hue take that quarter turn of a half circle off first.
constexpr float kPi = 3.14159265f;

template <class Cond>
bool waitFor(Cond cond)
{
    // Up to 500 waits of 10 ms give slow machines about five seconds. qWait keeps the event loop
    // running, so the timers and queued calls that the condition depends on can fire; a plain
    // sleep would block them.
    for (int i = 0; i < 500 && !cond(); ++i)
        QTest::qWait(10);
    // The condition is evaluated once more here, so it must be free of side effects and must still
    // hold at this point. A state that was true for a moment and then fell back counts as a
    // failure.
    return cond();
}

// Typed and left with Tab: Enter would press the dialog's default button "OK".
void typeSize(QSpinBox* box, const QString& text)
{
    box->setFocus();
    // Selecting the old text first makes the keys replace it; otherwise typing 64 into a box that
    // shows 25 would add digits to the old number.
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Tab);
}

// Presses a button through the keyboard, the way a user would. Qt drops key events for a disabled
// widget, so a button that ought to be enabled and is not shows up as a missing effect in the
// calling test.
void press(QAbstractButton* b)
{
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Space);
}

// Delivers one mouse event straight to the widget, and its handler has run by the time this
// returns. The argument "button" is the one that caused the event and "held" the buttons down
// after it: a press passes the left button twice, a release passes it with none held, and a move
// passes NoButton as its cause.
void sendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Drags a node of the polar view by d pixels, in steps as a hand does.
void dragNode(PolarView* view, int node, QPoint d)
{
    const QPoint from = view->nodePosition(node).toPoint();
    // The view takes a press only on a node it already knows to be hovered, so this move without a
    // button has to come before the press. Without it the whole drag would do nothing.
    sendMouse(view, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    sendMouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // Step k = 4 lands on from + d exactly, the same point as the release below, so rounding in
    // the steps between does not change where the drag ends.
    for (int k = 1; k <= 4; ++k)
        sendMouse(view, QEvent::MouseMove, from + d * k / 4, Qt::NoButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, from + d, Qt::LeftButton, Qt::NoButton);
}

// Holds a record and a shown editor that writes its results into that record. The record is
// declared first, so it outlives the editor that keeps a pointer to it; for the same reason an
// Editing must stay where it was built. A plane passed in is not owned here and must outlive the
// editor too.
struct Editing
{
    LutParams record;
    std::unique_ptr<Adj_LUTedit_UI> editor;
    Editing(bool isNew, const LutParams& start = LutParams(), const PixelPlane* plane = nullptr)
    {
        // Both calls come before the editor is built: a QWidget cannot exist without a
        // QApplication, and the user folders have to be set up before the editor or the library
        // looks at them.
        FilterTest::ensureApp();
        PanelTest::isolateUserFolders();
        record = start;
        editor = std::make_unique<Adj_LUTedit_UI>(isNew);
        editor->init(&record, plane);
        editor->show();
        // Initialisation finishes through the event loop, so the controls are used only after this
        // wait. A constructor cannot hold a fatal ASSERT, hence EXPECT: a test goes on even when
        // the wait runs out.
        EXPECT_TRUE(waitFor([&] { return editor->initialised(); }));
    }
};

// The spread of colours of the oracle image: every 17th level of each channel, plus noise.
QImage sampleImage()
{
    // 64 x 80 gives 5120 pixels. The first 4096 walk the 16 x 16 x 16 grid of levels 0, 17, ...
    // 255 (pixel 4095 is white), and the last 1024 are noise whose values mostly fall between
    // those levels.
    QImage image(64, 80, QImage::Format_RGB32);
    uint32_t seed = 12345;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // The fixed start value makes the noise the same on every run, and the unsigned
            // product wraps by definition. The pixels take the upper three bytes, since the low
            // bits of such a generator repeat after short periods.
            seed = seed * 1664525u + 1013904223u;
            const int i = y * image.width() + x;
            image.setPixel(x, y, i < 4096 ? qRgb((i % 16) * 17, (i / 16 % 16) * 17, (i / 256) * 17)
                                          : qRgb(int(seed >> 24), int(seed >> 16 & 255), int(seed >> 8 & 255)));
        }
    return image;
}

// Our own table applied to the image, as the 3D LUT adjustment applies it.
QImage applyOurs(const QImage& image, const cLUT_1D3_3D& table)
{
    const int w = image.width(), h = image.height();
    // 0x1C sets bits 2, 3 and 4, the channel ids of red, green and blue; this is why the loops
    // here add 2 to the colour index.
    PixelPlane plane(0x1Cu, ChannelU8, ISize(w, h));
    for (int c = 0; c < 3; ++c) {
        std::vector<uint8_t> v(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb p = image.pixel(x, y);
                v[size_t(y) * w + x] = uint8_t(c == 0 ? qRed(p) : c == 1 ? qGreen(p) : qBlue(p));
            }
        setData(*plane.channelRW(ChannelId(2 + c)), IRect(0, 0, w, h), v.data(), unsigned(w));
    }
    RectRegion region;
    region.unite(IRect(0, 0, w, h));
    // The plane is source and destination at once, and the final true selects trilinear
    // interpolation.
    applyLutTable(plane, plane, region, table, true);
    QImage out(w, h, QImage::Format_RGB32);
    std::vector<uint8_t> ch[3];
    for (int c = 0; c < 3; ++c)
        ch[c] = FilterTest::channelBytes(*plane.channel(ChannelId(2 + c)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            out.setPixel(x, y, qRgb(ch[0][i], ch[1][i], ch[2][i]));
        }
    return out;
}

// Gives the largest difference of any single channel at any pixel, so one bad pixel cannot hide in
// an average. Both images must have the same size, because b is read at the coordinates of a.
int worstDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

// A stored LUT "orig.cube" holding an active 5-node cube.
LutParams origCube()
{
    // Each call makes a table object of its own. The cancel test relies on that when it compares
    // table pointers to tell the original from an edited copy.
    LutParams start;
    start.name = QStringLiteral("orig.cube");
    start.table = std::make_shared<cLUT_1D3_3D>();
    start.table->resize3D(5);
    start.table->gridActive = true;
    return start;
}

} // namespace

TEST(PolarColorModel, HslAndHsvAgreeWithQtAndEveryModelRoundTrips)
{
    const PolarColorModel m;
    int checked = 0;
    for (int r = 0; r <= 255; r += 51)
        for (int g = 0; g <= 255; g += 51)
            for (int b = 0; b <= 255; b += 51) {
                const QColor q(r, g, b);
                for (int model : {1, 2}) {
                    // Models are numbered from 1 in the loops here, in the stored state and in
                    // makeLutByOffsets, while rgbToPolar and polarToRgb take an index from 0,
                    // hence the model - 1. Colours go in as 0..255; radius and lightness come out
                    // as 0..1.
                    const PolarPoint p = m.rgbToPolar(model - 1, float(r), float(g), float(b));
                    const float light = model == 1 ? float(q.lightnessF()) : float(q.valueF());
                    const float sat = model == 1 ? float(q.hslSaturationF()) : float(q.hsvSaturationF());
                    EXPECT_NEAR(p.lightness, light, 0.003) << model << " " << r << "," << g << "," << b;
                    EXPECT_NEAR(p.radius, sat, 0.003) << model << " " << r << "," << g << "," << b;
                    // A grey has no hue, and Qt reports -1 for it, so angles are compared for
                    // coloured samples only.
                    if (sat > 0) {
                        // Adding a full turn before fmod keeps the value positive, as fmod keeps
                        // the sign of its input. An angle of 0 becomes 7/8 of a turn, hue 0.875,
                        // and red at kPi / 4 becomes hue 0.
                        float hue = std::fmod(p.angle - kPi / 4 + 2 * kPi, 2 * kPi) / (2 * kPi);
                        const float qt = float(model == 1 ? q.hslHueF() : q.hsvHueF());
                        float d = std::fabs(hue - qt);
                        // Hues lie on a circle: 0.999 and 0.001 are 0.002 apart, not 0.998.
                        // Without the shorter way round, reds that rounding puts just below a full
                        // turn would fail.
                        EXPECT_LT(std::min(d, 1 - d), 0.003) << model << " " << r << "," << g << "," << b;
                    }
                }
                // HSL, HSV, HSI, YUV and HCY come back within a level, Lab through its tables; AHSL
                // measures saturation on red alone and is not invertible.
                for (int model : {1, 2, 3, 4, 5, 7}) {
                    const PolarPoint p = m.rgbToPolar(model - 1, float(r), float(g), float(b));
                    float back[3];
                    m.polarToRgb(model - 1, p.angle, p.radius, p.lightness, back);
                    const float tolerance = model == 4 ? 2.0f : 1.0f;
                    EXPECT_NEAR(back[0], r, tolerance) << model << " " << r << "," << g << "," << b;
                    EXPECT_NEAR(back[1], g, tolerance) << model << " " << r << "," << g << "," << b;
                    EXPECT_NEAR(back[2], b, tolerance) << model << " " << r << "," << g << "," << b;
                    ++checked;
                }
            }
    // Six levels per channel give 216 colours, each taken through six models. The count fails if a
    // change to the loops quietly leaves some of them out.
    EXPECT_EQ(checked, 216 * 6);
}

TEST(PolarColorModel, WheelPositionsOfGreysBlackAndRed)
{
    const PolarColorModel m;
    for (int model : {1, 2, 5, 6, 7})
        EXPECT_NEAR(m.rgbToPolar(model - 1, 128, 128, 128).radius, 0, 1e-5) << model;
    const PolarPoint grey = m.rgbToPolar(2, 100, 100, 100);
    // This model still gives a hueless grey a fixed angle, about 5.07 radians. Black, checked
    // next, sits at radius 1 with lightness 0, so a radius above zero does not prove that a colour
    // has a hue.
    EXPECT_NEAR(grey.angle, 2 * kPi - 2 + kPi / 4, 1e-5);
    const PolarPoint black = m.rgbToPolar(2, 0, 0, 0);
    EXPECT_EQ(black.radius, 1);
    EXPECT_EQ(black.lightness, 0);
    EXPECT_NEAR(m.rgbToPolar(0, 255, 0, 0).angle, kPi / 4, 1e-5);
    float rgb[3];
    // At radius 0 this index does not return lightness as a plain grey level: 0.25 gives red 0,
    // and 0.75 gives 127.5 where a plain scale would give 191.25.
    m.polarToRgb(5, 1.0f, 0, 0.25f, rgb);
    EXPECT_EQ(rgb[0], 0);
    m.polarToRgb(5, 1.0f, 0, 0.75f, rgb);
    EXPECT_NEAR(rgb[0], 127.5f, 1e-3);
    // Indices 0 to 6 are valid. Red still holds 127.5 when -1 is tried, so a bad index has to
    // write black and not merely return early.
    for (int bad : {-1, 7}) {
        m.polarToRgb(bad, 1.0f, 0.5f, 0.5f, rgb);
        EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
    }
}

TEST(PolarGrid, ZeroGridIsTheIdentityAndOnlyCellsNearMovedNodesChange)
{
    const PolarColorModel m;
    const int n = 9;
    // The fill of -1 lies outside the range of any colour, so a checked component that was left
    // unwritten shows up. An unmoved grid returns false but still has to fill the table with the
    // identity.
    std::vector<float> table(size_t(3) * n * n * n, -1.0f);
    OffsetGrid grid(8, 8);
    EXPECT_FALSE(PolarGrid::makeLutByOffsets(m, 1, grid, table, n));
    for (size_t i = 0; i < table.size(); i += 3) {
        const size_t cell = i / 3;
        // Red varies slowest and blue fastest, the reverse of the order in a .cube file. Cell 100
        // is red 1, green 2, blue 1, so its red and blue are both 1 / 8. With n - 1 = 8 these
        // fractions are exact in a float, which allows EXPECT_EQ.
        EXPECT_EQ(table[i], float(cell / (n * n)) / (n - 1));
        EXPECT_EQ(table[i + 2], float(cell % n) / (n - 1));
    }
    // the two outer nodes at 45 degrees (pure red in HSL) pulled inward: red loses saturation,
    // cyan on the far side rests
    grid.at(1, 6) = grid.at(1, 7) = {-0.3f, 0.3f, 0};
    EXPECT_TRUE(PolarGrid::makeLutByOffsets(m, 1, grid, table, n));
    const auto at = [&](int r, int g, int b) { return &table[((size_t(r) * n + g) * n + b) * 3]; };
    const float* red = at(8, 0, 0);
    // For a red hue at HSL lightness 0.5, red minus green equals the saturation. The two bounds
    // therefore say that saturation fell clearly below 1 without the colour turning grey.
    EXPECT_LT(red[0] - red[1], 0.7f);
    EXPECT_GT(red[0] - red[1], 0.2f);
    const float* cyan = at(0, 8, 8);
    // The comparison is exact on purpose: a cell that no moved node reaches keeps its identity
    // value and is not sent through the colour model and back, which would bring in rounding.
    EXPECT_EQ(cyan[0], 0);
    EXPECT_EQ(cyan[1], 1);
    EXPECT_EQ(cyan[2], 1);
}

TEST(PolarGrid, TheCentreLightnessMovesGreysOnly)
{
    const PolarColorModel m;
    const int n = 3;
    std::vector<float> table(size_t(3) * n * n * n);
    OffsetGrid grid(8, 8);
    // The centre is one node on the wheel but has an entry for each sector in the grid, so its
    // lightness has to be set in all eight; setting one alone would leave the entries in
    // disagreement.
    for (int s = 0; s < 8; ++s)
        grid.at(s, 0).z = 1;
    EXPECT_TRUE(PolarGrid::makeLutByOffsets(m, 1, grid, table, n));
    const float* mid = &table[((size_t(1) * n + 1) * n + 1) * 3];
    // The middle cell starts as grey 0.5. The full offset of 1 lifts it to 31/32, just short of
    // white.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(mid[c], 0.96875f, 1e-4);
}

TEST(LutEditState, GridStateRoundTripsAndBadStatesGiveTheirCodes)
{
    OffsetGrid grid(16, 12);
    // Element values differ from one to the next, so a swapped or shifted element breaks the
    // comparison below. With 192 elements x runs from -1 to 0.91.
    for (size_t i = 0; i < grid.offsets.size(); ++i)
        grid.offsets[i] = {float(i) * 0.01f - 1, 0.125f, i % 3 ? 0.5f : -0.25f};
    int model = 0;
    OffsetGrid read;
    ASSERT_EQ(parseGridState(makeGridState(4, grid), model, read), 0);
    EXPECT_EQ(model, 4);
    EXPECT_TRUE(read == grid);
    const auto element = [](const char* x) { return QByteArray("{\"x\":") + x + ",\"y\":0}"; };
    const auto state = [&](const char* space, int s, int c, int count, const QByteArray& item) {
        QByteArray data;
        for (int i = 0; i < count; ++i)
            data += (i ? "," : "") + item;
        return QByteArray("{\"1_ColorSpace\":\"") + space + "\",\"2_GridSize\":{\"sectors\":" + QByteArray::number(s) +
               ",\"circles\":" + QByteArray::number(c) + "},\"3_GridData\":[" + data + "]}";
    };
    // Each faulty text is sound up to the one fault it tests, because the parser reports the first
    // problem it meets. The 33 sectors come with 33 x 12 = 396 elements, for example, so that the
    // element count cannot be what is refused. Model names are case-sensitive: "hsl" is unknown.
    const struct
    {
        const char* what;
        QByteArray text;
        int code;
    } cases[] = {{"empty", QByteArray(), 1},
                 {"not an object", "[1,2]", 2},
                 {"member missing", "{\"1_ColorSpace\":\"HSL\"}", 3},
                 {"unknown model", state("hsl", 8, 8, 64, element("0")), 4},
                 {"size not an object", "{\"1_ColorSpace\":\"HSL\",\"2_GridSize\":3,\"3_GridData\":[]}", 5},
                 {"33 sectors", state("HSL", 33, 12, 396, element("0")), 6},
                 {"8 by 6", state("HSL", 8, 6, 48, element("0")), 7},
                 {"191 elements", state("HSL", 16, 12, 191, element("0")), 8},
                 {"x 3.5", state("HSL", 16, 12, 192, element("3.5")), 9},
                 {"no z", state("YUV", 16, 12, 192, element("0.5")), 0}};
    for (const auto& c : cases) {
        // The start value 1 differs from the expected 5, so the check below proves that the model
        // was written. A missing z is accepted and reads as 0.
        int m = 1;
        OffsetGrid g;
        EXPECT_EQ(parseGridState(c.text, m, g), c.code) << c.what;
        if (c.code == 0) {
            EXPECT_EQ(m, 5);
            EXPECT_EQ(g.at(3, 2).x, 0.5f);
            EXPECT_EQ(g.at(3, 2).z, 0);
        }
    }
}

TEST(LutEditState, NamesAreCleanedOfPathCharactersAndLutExtensions)
{
    // Extensions are matched without regard to case and only at the end, so "film.cube.txt" stays
    // whole. A doubled extension leaves an empty name, which the editor then refuses like a
    // missing one.
    const struct
    {
        const char* text;
        const char* clean;
    } cases[] = {{"my:lut?.CUBE", "mylut"}, {"Untitled.3dl", "Untitled"}, {"Untitled.3dl.3dl", ""},
                 {"a/b\\c<d>e|f!g%h@i*j", "abcdefghij"}, {"??", ""}, {"look.3DL", "look"}, {"film.cube.txt", "film.cube.txt"}};
    for (const auto& c : cases)
        EXPECT_EQ(Adj_LUTedit_UI::cleanName(QString::fromUtf8(c.text)), QString::fromUtf8(c.clean)) << c.text;
}

TEST(LutEditor, ANewLutOpensWithItsDefaultsAndTheSizeControlsFollowEachOther)
{
    Editing e(true);
    Adj_LUTedit_UI* d = e.editor.get();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("LUT Editor - Creating"));
    EXPECT_EQ(d->curveSizeBox()->value(), 25);
    EXPECT_EQ(d->cubeSizeBox()->value(), 25);
    EXPECT_EQ(d->formatBox()->currentText(), QStringLiteral(".3dl"));
    EXPECT_FALSE(d->check1D()->isChecked());
    EXPECT_TRUE(d->check3D()->isChecked());
    EXPECT_FALSE(d->restore3DButton()->isVisible());
    // a new LUT is published once, at once: the identity
    ASSERT_TRUE(e.record.table);
    EXPECT_EQ(e.record.table->grid.geometry().size, 25);
    // An untouched wheel leaves the grid part inactive even though the table already has its 25
    // nodes per axis; other tests wait for gridActive to know that an edit has arrived.
    EXPECT_FALSE(e.record.table->gridActive);
    // A Hald image of level L holds a cube of L x L nodes per axis in a picture L x L x L pixels
    // wide and high. Size 64 is level 8 and 512 x 512; size 17 is no square, so there is no level
    // and the Hald button is disabled.
    const struct
    {
        int size;
        const char* density;
        const char* hald;
        const char* sizes;
    } cases[] = {{17, "Low", "None", "0 x 0"},      {12, "Very Low", "None", "0 x 0"}, {5, "Very Low", "None", "0 x 0"},
                 {256, "Maximum", "16", "4096 x 4096"}, {16, "Low", "4", "64 x 64"},   {64, "High", "8", "512 x 512"}};
    for (const auto& c : cases) {
        typeSize(d->cubeSizeBox(), QString::number(c.size));
        EXPECT_EQ(d->cubeListBox()->currentText(), QLatin1String(c.density)) << c.size;
        EXPECT_EQ(d->haldLevelBox()->currentText(), QLatin1String(c.hald)) << c.size;
        EXPECT_EQ(d->haldSizeLabel()->text(), QLatin1String(c.sizes)) << c.size;
        EXPECT_EQ(d->haldButton()->isEnabled(), QLatin1String(c.hald) != QLatin1String("None")) << c.size;
    }
    // densities up to 64 get a node on middle grey
    d->cubeListBox()->setFocus();
    // Home and three steps down choose the fourth density. The size was 64 before, so the 25 shows
    // that the box followed. With 25 nodes, node 12 sits at 12 / 24 = 0.5, the middle grey.
    QTest::keyClick(d->cubeListBox(), Qt::Key_Home);
    QTest::keyClick(d->cubeListBox(), Qt::Key_Down);
    QTest::keyClick(d->cubeListBox(), Qt::Key_Down);
    QTest::keyClick(d->cubeListBox(), Qt::Key_Down);
    EXPECT_EQ(d->cubeSizeBox()->value(), 25);
}

TEST(LutEditor, ADraggedNodeWrittenAsHaldAndAppliedByImageMagickMatchesOurLut)
{
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    Editing e(true);
    Adj_LUTedit_UI* d = e.editor.get();
    QComboBox* level = d->haldLevelBox();
    level->setFocus();
    level->setCurrentIndex(level->findData(8));
    // Setting the index from code does not emit activated, which Qt keeps for a choice made by the
    // user. The signal is sent by hand so that the editor takes level 8 and sets the cube to 8 x 8
    // = 64 nodes.
    QMetaObject::invokeMethod(level, "activated", Q_ARG(int, level->currentIndex()));
    ASSERT_EQ(d->cubeSizeBox()->value(), 64);
    // two nodes moved: one on the outer circle, one inner with a lightness offset
    PolarView* view = d->polarView();
    QSignalSpy published(d, &Adj_LUTedit_UI::DefferedUpdate);
    // Node 0 is the centre, and the others count sector by sector, circle by circle. With 8
    // sectors, 1 + 6 * 8 + 1 is sector 1 on the outer circle 7, and 1 + 2 * 8 + 5 is sector 5 on
    // circle 3. The lightness typed next goes to the node dragged last.
    dragNode(view, 1 + 6 * 8 + 1, QPoint(-40, 25));
    dragNode(view, 1 + 2 * 8 + 5, QPoint(15, 10));
    typeSize(d->zOffsetBox(), QStringLiteral("40"));
    ASSERT_TRUE(waitFor([&] { return published.count() >= 1 && e.record.table->gridActive; }));
    // and stays so through a publish of the later edits, due 50 ms after the last one: 200 ms
    // of events see it through (no preview runs here, so nothing else holds a publish back)
    QTest::qWait(200);
    ASSERT_TRUE(e.record.table->gridActive);
    EXPECT_EQ(e.record.table->grid.geometry().size, 64);

    QTemporaryDir dir;
    const QString hald = dir.filePath(QStringLiteral("look.png"));
    QString asked;
    // The chooser stands in for the file dialog, which would otherwise wait for a user. It is set
    // for the whole class and this lambda refers to local variables, so it has to be cleared as
    // soon as the button press returns.
    Adj_LUTedit_UI::setFileChooser([&](QWidget*, const QString&, const QString& file, const QString&) {
        asked = file;
        return hald;
    });
    d->nameField()->setText(QStringLiteral("look"));
    press(d->haldButton());
    Adj_LUTedit_UI::setFileChooser({});
    EXPECT_TRUE(asked.endsWith(QLatin1String("/look.png")));
    const QImage written(hald);
    ASSERT_EQ(written.size(), QSize(512, 512));

    const QString input = dir.filePath(QStringLiteral("in.png")), output = dir.filePath(QStringLiteral("out.png"));
    const QImage image = sampleImage();
    ASSERT_TRUE(image.save(input));
    QProcess convert;
    convert.start(QStringLiteral("convert"), {input, hald, QStringLiteral("-hald-clut"), output});
    ASSERT_TRUE(convert.waitForFinished(60000));
    ASSERT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().constData();
    const QImage theirs = QImage(output).convertToFormat(QImage::Format_RGB32);
    const QImage ours = applyOurs(image, d->editedLut());
    ASSERT_EQ(theirs.size(), ours.size());
    // One level is left for the different rounding of the two programs. The check that follows is
    // needed as well: an unchanged cube on both sides would pass this comparison and prove
    // nothing.
    EXPECT_LE(worstDifference(theirs, ours), 1);
    // and the LUT really moves colours
    EXPECT_GT(worstDifference(image, ours), 20);
}

// A LUT without data or a refused name stops each of the three buttons with the application's own
// message box; the texts of plain Qt boxes are marked so that they fail the comparison.
TEST(LutEditor, RefusalsAreReportedInTheApplicationsMessageBox)
{
    LutParams start = origCube();
    Editing empty(true), filled(false, start);
    const struct
    {
        Adj_LUTedit_UI* editor;
        QAbstractButton* button;
        const char* name;
        const char* text;
    } cases[] = {{empty.editor.get(), empty.editor->saveButton(), "new", "No data to save"},
                 {empty.editor.get(), empty.editor->exportButton(), "new", "No data to save"},
                 {empty.editor.get(), empty.editor->haldButton(), "*", "File name not specified"},
                 {filled.editor.get(), filled.editor->saveButton(), "?.cube", "Preset name not specified"},
                 {filled.editor.get(), filled.editor->saveButton(), ".hidden", "Invalid preset name"},
                 {filled.editor.get(), filled.editor->exportButton(), "", "File name not specified"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.text);
        c.editor->nameField()->setText(QString::fromUtf8(c.name));
        QStringList texts;
        // A message box runs its own event loop inside the click, so the click returns only once
        // the box is closed. This timer fires within that loop, notes the text and presses OK;
        // without it the test would hang.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&texts] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<Orvex::GUI::OrvexMessageBox*>(modal)) {
                texts << box->textLabel()->text();
                box->buttonBox()->button(QDialogButtonBox::Ok)->click();
            } else if (auto* plain = qobject_cast<QMessageBox*>(modal)) {
                texts << QStringLiteral("QMessageBox: ") + plain->text();
                plain->button(QMessageBox::Ok)->click();
            }
        });
        poll.start(5);
        // click() does nothing on a disabled button, so the button is enabled first to make sure
        // that its handler and the refusal run.
        c.button->setEnabled(true);
        QMetaObject::invokeMethod(c.button, "click");
        poll.stop();
        // Comparing the whole list also fixes the number of boxes: one refusal gives one message,
        // and the editor stays open for another try.
        EXPECT_EQ(texts, QStringList{QString::fromUtf8(c.text)});
        EXPECT_TRUE(c.editor->isVisible());
    }
}

TEST(LutEditor, CancelPutsTheOriginalBackAndOkStoresTheLutInTheLibrary)
{
    LutParams start = origCube();
    // A start value other than 0 lets the test tell the three states apart: 3 untouched, 4 after
    // one published edit, and 3 again once the original is back.
    start.reloadPending = 3;
    start.trilinear = true;
    {
        Editing e(false, start);
        EXPECT_EQ(e.editor->windowTitle(), QStringLiteral("LUT Editor - orig.cube"));
        EXPECT_TRUE(e.editor->nameField()->isReadOnly());
        QSignalSpy published(e.editor.get(), &Adj_LUTedit_UI::DefferedUpdate);
        press(e.editor->cancelButton());
        EXPECT_EQ(published.count(), 0) << "nothing was changed";
    }
    {
        Editing e(false, start);
        QSignalSpy published(e.editor.get(), &Adj_LUTedit_UI::DefferedUpdate);
        dragNode(e.editor->polarView(), 1 + 6 * 8 + 2, QPoint(-30, 30));
        ASSERT_TRUE(waitFor([&] { return published.count() >= 1; })) << published.count();
        EXPECT_EQ(published.count(), 1);
        // An edit is published as a new table object, so the original is left as it was and Cancel
        // can put back the very same pointer.
        EXPECT_NE(e.record.table, start.table);
        EXPECT_EQ(e.record.reloadPending, 4);
        press(e.editor->cancelButton());
        // Undoing counts as a publish of its own, so whoever shows the result hears that the
        // original is back. In the block above nothing had been published, and Cancel stayed
        // silent.
        EXPECT_EQ(published.count(), 2);
        EXPECT_EQ(e.record.table, start.table);
        EXPECT_EQ(e.record.reloadPending, 3);
        EXPECT_TRUE(e.record.trilinear);
    }
    {
        // Escape rejects the dialog as Cancel does
        Editing e(false, start);
        dragNode(e.editor->polarView(), 1 + 6 * 8 + 2, QPoint(-30, 30));
        ASSERT_TRUE(waitFor([&] { return e.record.reloadPending == 4; }));
        QTest::keyClick(e.editor.get(), Qt::Key_Escape);
        EXPECT_EQ(e.editor->result(), int(QDialog::Rejected));
        EXPECT_EQ(e.record.table, start.table);
        EXPECT_EQ(e.record.reloadPending, 3);
    }
    {
        Editing e(true);
        dragNode(e.editor->polarView(), 1 + 6 * 8 + 2, QPoint(-30, 30));
        ASSERT_TRUE(waitFor([&] { return e.record.table && e.record.table->gridActive; }));
        e.editor->nameField()->setText(QStringLiteral("my:warm"));
        press(e.editor->saveButton());
        EXPECT_EQ(e.editor->result(), int(QDialog::Accepted));
        // The name is cleaned of the colon and given the extension of the chosen format, .3dl by
        // default. The stored file is found again under this full name.
        EXPECT_EQ(e.record.name, QStringLiteral("mywarm.3dl"));
        LutParams stored;
        stored.name = e.record.name;
        ASSERT_TRUE(LUTLibrary::instance().load(stored));
        EXPECT_EQ(stored.table->grid.geometry().size, 25);
        // the grid travels with the file and comes back when the LUT is opened again
        int model = 0;
        OffsetGrid grid;
        EXPECT_EQ(parseGridState(stored.presetData, model, grid), 0);
        EXPECT_TRUE(grid == e.editor->polarView()->offsets());
        // The library is shared by the whole process, so the stored file is removed to keep it out
        // of the tests that follow.
        LUTLibrary::instance().removeUserFile(stored.name);
    }
}

namespace {

struct ShownView
{
    std::unique_ptr<PolarView> view;
    ShownView()
    {
        FilterTest::ensureApp();
        view = std::make_unique<PolarView>();
        view->resize(400, 400);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    // The centre is node 0 whatever the sector; the other circles follow one another, starting
    // from 1. With 8 sectors, sector 2 on circle 7 is 1 + 6 * 8 + 2 = 51.
    int node(int sector, int circle) const { return circle == 0 ? 0 : 1 + (circle - 1) * view->sectors() + sector; }
    void click(int n, Qt::MouseButton button, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const QPoint at = view->nodePosition(n).toPoint();
        // The hover has to come first, as in dragNode, since a press on a node that is not hovered
        // is ignored. The modifiers go with the press and the release.
        QMouseEvent hover(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &hover);
        QMouseEvent down(QEvent::MouseButtonPress, at, button, button, mods);
        QApplication::sendEvent(view.get(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, button, Qt::NoButton, mods);
        QApplication::sendEvent(view.get(), &up);
    }
};

} // namespace

TEST(PolarView, ADraggedInnerNodeCarriesItsSectorAndARightClickLetsItFollowAgain)
{
    ShownView v;
    PolarView* view = v.view.get();
    QSignalSpy changed(view, &PolarView::valueChanged);
    const QPointF before = view->nodePosition(v.node(0, 3));
    dragNode(view, v.node(0, 3), QPoint(0, -24));
    // The drag sends four moves with the button held, but valueChanged is emitted once, on
    // release.
    EXPECT_EQ(changed.count(), 1) << "released: at once";
    EXPECT_TRUE(view->isKeyNode(v.node(0, 3)));
    EXPECT_EQ(view->currentNode(), v.node(0, 3));
    const float dy = view->offsets().at(0, 3).y;
    EXPECT_NEAR(view->nodePosition(v.node(0, 3)).y() - before.y(), -24, 0.01);
    // circles 1, 2 follow from the centre, 4..6 towards the resting outer circle
    EXPECT_NEAR(view->offsets().at(0, 1).y, dy / 3, 1e-5);
    EXPECT_NEAR(view->offsets().at(0, 2).y, dy * 2 / 3, 1e-5);
    EXPECT_NEAR(view->offsets().at(0, 5).y, dy / 2, 1e-5);
    EXPECT_EQ(view->offsets().at(0, 7).y, 0);
    EXPECT_EQ(view->offsets().at(1, 3).y, 0) << "other sectors rest";
    // Once circle 3 is no longer a key, its sector lies between a resting centre and a resting
    // outer node, so every offset in it returns to 0.
    v.click(v.node(0, 3), Qt::RightButton);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(view->isKeyNode(v.node(0, 3)));
    EXPECT_FALSE(view->offsets().anyMoved());
}

TEST(PolarView, OuterNodesSnapBackLightnessIsClampedAndSelectionsFollowTheirRules)
{
    ShownView v;
    PolarView* view = v.view.get();
    dragNode(view, v.node(2, 7), QPoint(-30, 30));
    EXPECT_TRUE(view->offsets().anyMoved());
    v.click(v.node(2, 7), Qt::RightButton);
    EXPECT_FALSE(view->offsets().anyMoved()) << "the outer circle cannot lose its key: it rests again";
    EXPECT_TRUE(view->isKeyNode(v.node(2, 7)));
    v.click(0, Qt::LeftButton);
    // Lightness offsets end at 1, so 1.5 is cut. As the current node is the centre, the value is
    // written to the centre entry of every sector.
    view->setCurrZOff(1.5f, false);
    for (int s = 0; s < view->sectors(); ++s)
        EXPECT_EQ(view->offsets().at(s, 0).z, 1.0f) << s;
    EXPECT_EQ(view->currZOff(), 1.0f);
    // Control-click adds a node to the selection, the current node stays; Shift does nothing
    v.click(v.node(4, 7), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(view->isSelected(v.node(4, 7)));
    EXPECT_EQ(view->currentNode(), 0);
    v.click(v.node(5, 7), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_FALSE(view->isSelected(v.node(5, 7)));
    view->doSelectAll();
    // Deselecting keeps the current node selected, so after selecting everything exactly one node
    // remains: the centre, which the Control-click left current.
    view->doDeselect();
    int selected = 0;
    for (int n = 0; n < view->nodeCount(); ++n)
        selected += view->isSelected(n) ? 1 : 0;
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(view->isSelected(0));
}

TEST(LutEditor, CubeIrUsesOnePartAtATimeAndAnEditedCurveIsExportedAndReadBack)
{
    Editing e(true);
    Adj_LUTedit_UI* d = e.editor.get();
    QComboBox* format = d->formatBox();
    format->setFocus();
    QTest::keyClick(format, Qt::Key_Down); // ".cube (Ir)"
    ASSERT_EQ(format->currentData().toInt(), 2);
    press(d->check1D());
    EXPECT_TRUE(d->check1D()->isChecked());
    EXPECT_FALSE(d->check3D()->isChecked()) << "one part at a time";
    press(d->check1D());
    EXPECT_TRUE(d->check3D()->isChecked()) << "unchecking the only part checks the other";
    press(d->check1D());
    ASSERT_TRUE(d->check1D()->isChecked());
    EXPECT_EQ(d->tabs()->currentIndex(), 0);
    // a point dragged up in the middle of the red curve
    GUI::CurvesWidget* curves = d->curveBox();
    const int w = curves->areaWidth() - 1, h = curves->areaHeight() - 1;
    // Points of the curve area count upwards from the bottom, so h * 3 / 4 is above the middle.
    // The drag lifts the output at input 0.5 from 0.5 to about 0.75 and adds a point between the
    // two ends.
    const QPoint mid = curves->widgetPoint(w / 2, h / 2), up = curves->widgetPoint(w / 2, h * 3 / 4);
    QTest::mouseMove(curves, mid);
    QTest::mousePress(curves, Qt::LeftButton, {}, mid);
    QTest::mouseMove(curves, up);
    QTest::mouseRelease(curves, Qt::LeftButton, {}, up);
    ASSERT_TRUE(waitFor([&] { return e.record.table && e.record.table->curvesActive; }));
    // the range slider follows the curve's end points; its black stop dragged past the middle
    // point stops 0.01 before it
    GUI::RangeGradientSlider* range = d->rangeSlider();
    ASSERT_EQ(range->stopCount(), 2);
    EXPECT_EQ(range->stopPosition(0), 0);
    EXPECT_EQ(range->stopPosition(1), 1);
    const float middle = curves->curveAt(curves->currentCurve()).points[1].x;
    // as the slider reports a drag of its black stop (the levels panel's tests do the same)
    QSignalSpy blackPublished(d, &Adj_LUTedit_UI::DefferedUpdate);
    emit range->valueChanged(0, 0.8f);
    // The slider asks for 0.8, beyond the middle point near 0.5. The black point is held at about
    // 0.49, which keeps the points of the curve in rising order, and the slider is set back to the
    // same place.
    EXPECT_NEAR(curves->curveAt(curves->currentCurve()).points[0].x, middle - 0.01f, 1e-5);
    EXPECT_NEAR(range->stopPosition(0), middle - 0.01f, 1e-5);
    ASSERT_TRUE(waitFor([&] { return blackPublished.count() > 0; })) << "the moved black point was never published";
    const std::vector<float>& red = e.record.table->curves[0];
    ASSERT_EQ(int(red.size()), d->curveSizeBox()->value());
    // With 25 entries the middle one is 12, input 0.5, where the curve was lifted to about 0.75.
    // Entry 25 / 3 = 8 is input 0.33, below the black point at about 0.49, and so it is 0.
    EXPECT_GT(red[red.size() / 2], 0.6f);
    EXPECT_EQ(red[red.size() / 3], 0) << "inputs below the black point give black";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("curve.cube"));
    Adj_LUTedit_UI::setFileChooser([&](QWidget*, const QString&, const QString&, const QString& filter) {
        EXPECT_EQ(filter, QStringLiteral("3D LUTs (*.cube)"));
        // The name is returned without an extension, while the file is then opened as curve.cube:
        // the editor has to add the extension itself.
        return dir.filePath(QStringLiteral("curve"));
    });
    press(d->exportButton());
    Adj_LUTedit_UI::setFileChooser({});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the format's extension is added";
    LutParams read;
    ASSERT_TRUE(readLUTCube(file, read));
    ASSERT_TRUE(read.table->curvesActive);
    ASSERT_EQ(read.table->curves[0].size(), red.size());
    for (size_t i = 0; i < red.size(); ++i)
        EXPECT_NEAR(read.table->curves[0][i], red[i], 1e-5) << i;
}

TEST(PolarGrid, ALargeTableSpreadOverThePoolHoldsEveryCellsOwnMove)
{
    const PolarColorModel m;
    const int n = 72;
    std::vector<float> table(size_t(3) * n * n * n);
    OffsetGrid grid(12, 12);
    grid.at(3, 11) = {0.2f, -0.1f, 0.5f};
    for (int s = 0; s < 12; ++s)
        grid.at(s, 0) = {0.05f, 0, -0.3f};
    // The table is made with model 7, and the conversions below use index 6 for the same model.
    ASSERT_TRUE(PolarGrid::makeLutByOffsets(m, 7, grid, table, n));
    std::vector<GridPoint> rest, moved;
    // Each sampled cell is worked out again on its own with the same resting and moved points, so
    // a block that was skipped or written to the wrong place when the work was split shows as a
    // difference.
    PolarGrid::pairGrid(grid, rest, moved);
    uint32_t seed = 7;
    for (int k = 0; k < 400; ++k) {
        seed = seed * 1664525u + 1013904223u;
        const int r = int(seed >> 8) % n, g = int(seed >> 16) % n, b = int(seed >> 24) % n;
        const float step = 1.0f / float(n - 1);
        // The expected value starts as the identity and is replaced only where the grid moves the
        // colour, which is also how cells at rest keep their exact values. The model works in
        // 0..255 and the table in 0..1, hence the factors of 255.
        float want[3] = {float(r) * step, float(g) * step, float(b) * step};
        const float in[3] = {255 * want[0], 255 * want[1], 255 * want[2]};
        const PolarMove move = PolarGrid::rgbOffsetAt(m.rgbToPolar(6, in[0], in[1], in[2]), grid, rest, moved);
        if (move.moved) {
            m.polarToRgb(6, move.to.angle, move.to.radius, move.to.lightness, want);
            for (float& v : want)
                v /= 255;
        }
        const float* cell = &table[((size_t(r) * n + g) * n + b) * 3];
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(cell[c], want[c], 1e-6) << r << "," << g << "," << b;
    }
}

TEST(LutEditor, TheImagesHistogramsAreCountedOnceForTheCurves)
{
    PixelPlane plane(0x1Cu, ChannelU8, ISize(10, 4));
    // The plane has 40 pixels: red is 200 throughout, green 10, and blue is 0 in 30 pixels and 255
    // in 10. No two channels share a level, so each bin of the composite can be traced to one
    // channel.
    std::vector<uint8_t> red(40, 200), green(40, 10), blue(40);
    for (size_t i = 0; i < blue.size(); ++i)
        blue[i] = uint8_t(i < 30 ? 0 : 255);
    setData(*plane.channelRW(2), IRect(0, 0, 10, 4), red.data(), 10);
    setData(*plane.channelRW(3), IRect(0, 0, 10, 4), green.data(), 10);
    setData(*plane.channelRW(4), IRect(0, 0, 10, 4), blue.data(), 10);
    Editing e(true, LutParams(), &plane);
    const auto& h = e.editor->histograms();
    ASSERT_EQ(h.size(), 4u);
    // Entries are told apart by their channel id, not by their position, with 0 for the composite
    // and 2 to 4 for the colours.
    for (const auto& one : h) {
        ASSERT_EQ(one.counts.size(), 256u);
        if (one.channel == 0) { // the composite: the three channels' bins summed
            EXPECT_EQ(one.counts[200], 40);
            EXPECT_EQ(one.counts[10], 40);
            EXPECT_EQ(one.counts[0], 30);
            EXPECT_EQ(one.counts[255], 10);
        }
        if (one.channel == 2) {
            EXPECT_EQ(one.counts[200], 40);
        }
        if (one.channel == 3) {
            EXPECT_EQ(one.counts[10], 40);
        }
        if (one.channel == 4) {
            EXPECT_EQ(one.counts[0], 30);
            EXPECT_EQ(one.counts[255], 10);
        }
    }
}

TEST(LutEditor, ShownDialogFitsItselfAndItsFrame)
{
    // Neither the dialog nor its frame (two levels up) fits its content until it is shown.
    FilterTest::ensureApp();
    QWidget frame;
    frame.setGeometry(50, 50, 20, 20);
    QWidget holder(&frame);
    holder.setGeometry(0, 0, 100, 80);
    QWidget dialog(&holder);
    QWidget content(&dialog);
    content.setGeometry(0, 0, 300, 200);
    dialog.resize(10, 10);
    // The filter is a child of the dialog and is deleted with it. It has to be installed before
    // the frame is shown, because the show event is what sets it to work.
    dialog.installEventFilter(new ShowAdjustFilter(&dialog));
    frame.show();
    // The dialog takes the 300 x 200 of its content, and the frame takes the 100 x 80 of the
    // holder between them. Both are waited for, so the resizing may also happen after show() has
    // returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.size() == QSize(300, 200); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame.size() == QSize(100, 80); }));
}

TEST(PolarView, TheHandShowsOverANodeAndOnlyAHoveredNodeTakesAPress)
{
    ShownView v;
    PolarView* view = v.view.get();
    const int n = v.node(3, 4);
    const QPoint at = view->nodePosition(n).toPoint();
    // A press that no hover announced (the pointer arrived with the button down) starts nothing.
    sendMouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    // Node 0 is current in a new view, so this shows that the unannounced press selected nothing.
    EXPECT_EQ(view->currentNode(), 0);
    sendMouse(view, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(view->cursor().shape(), Qt::PointingHandCursor);
    sendMouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(view->currentNode(), n);
    // The pointer moves about 21 pixels away from the node with no button held; it is over no node
    // there, and the cursor has to go back to the arrow.
    sendMouse(view, QEvent::MouseMove, at + QPoint(15, 15), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
}
