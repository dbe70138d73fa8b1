// The eyedropper: averaged, transparency-weighted colours of the composite under the pointer,
// clipped squares, nearly transparent squares refused, point types and colour tracking of the
// pixel the screen shows.
#include "view_test_support.h"

#include "cmm/engine/Profile.h"
#include "gpu/context/D3D.h"
#include "gpu/soft/SoftRenderDevice.h"
#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"
#include "view/tools/EyeDropperTool.h"

#include <QSignalSpy>

#include <cmath>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::DataView;
using ViewTest::patternAt;
using ViewTest::ShownWindow;

namespace {
// An RGBA float plane of 3 x 3 pixels from a list of (r, g, b, a).
PixelPlane rgbaPlane(const std::vector<std::array<float, 4>>& px, int width, int height)
{
    // 0x201C has bits 2, 3, 4 and 13 set, one for each of the four channels filled below; the
    // fourth value of a pixel goes to channel 13 as its transparency.
    PixelPlane plane(0x201Cu, ChannelF32, ISize(width, height));
    const ChannelId ids[4] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, 13};
    for (int c = 0; c < 4; ++c) {
        std::vector<float> v(px.size());
        // Takes one component out of the interleaved list, so v holds a single channel row by row.
        // The list must have width * height entries.
        for (size_t i = 0; i < px.size(); ++i)
            v[i] = px[i][size_t(c)];
        // The last argument is the length of a row in bytes: four for each float.
        setData(*plane.channelRW(ids[c]), plane.rect(), v.data(), unsigned(width * 4));
    }
    return plane;
}

// Fixture with a 300 x 200 image centred in a 400 x 300 window at zoom 1, which leaves a margin of
// 50 on each side. The tests turn an image pixel into a pointer position by adding 50 to both
// coordinates.
class EyeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s = std::make_unique<ShownWindow>(400, 300);
        s->setImage(300, 200);
        s->window().SetImagePivotZoom(DPoint(150, 100), 1.0);  // centred: image pixel = viewport point - (50, 50)
        s->window().setTool(&eye);
    }
    // The eyedropper is declared after the window, so it is destroyed first. The window has to let
    // go of it here, while both still exist.
    void TearDown() override { s->window().setTool(nullptr); }
    std::unique_ptr<ShownWindow> s;
    EyeDropperTool eye;
};

double channel(const ColorExchange& c, int k) { return c.component(k); }
} // namespace

TEST_F(EyeTest, PressReportsTheAverageOfTheCompositeAroundThePixel)
{
    eye.setSource(s->pyramid());
    QSignalSpy press(&eye, &EyeDropperTool::mousePress);
    const QPoint at(90, 120);
    // Pins the mapping that the rest relies on: 90 - 50 = 40 across, and likewise 120 - 50 = 70
    // down.
    ASSERT_EQ(s->window().viewportToImage(DPoint(at.x(), at.y())).x, 40.0);
    s->press(at);
    s->release(at);
    ASSERT_EQ(press.count(), 1);
    const auto c = press.at(0).at(0).value<ColorExchange>();
    const auto p = press.at(0).at(1).value<IPoint>();
    EXPECT_EQ(p, IPoint(40, 70));
    EXPECT_EQ(c.colorModel(), 2);
    // The 3 x 3 pattern square around (40, 70): the means are the centre's values.
    EXPECT_NEAR(channel(c, 0), qRed(patternAt(40, 70)) / 255.0, 1e-5);
    // Holds only because the neighbours' differences cancel out around this pixel. At an image
    // edge the square is clipped and the mean moves away from the centre's value.
    EXPECT_NEAR(channel(c, 1), qGreen(patternAt(40, 70)) / 255.0, 1e-5);
    EXPECT_NEAR(channel(c, 2), qBlue(patternAt(40, 70)) / 255.0, 1e-5);
    EXPECT_FLOAT_EQ(channel(c, 3), 1.0f);
}

TEST_F(EyeTest, SquaresAreClippedToTheImage)
{
    eye.setSource(s->pyramid());
    struct Case
    {
        int size;
        IPoint p;
        IRect square;
    };
    // Right and bottom are exclusive. A square starts (size - 1) / 2 before the pixel, so an even
    // side reaches one further to the right and down: size 4 at 10 covers 9 to 12. Size 5 at (299,
    // 199) would run from 297 to 301 across and is cut at 300.
    const Case cases[] = {{3, IPoint(0, 0), IRect(0, 0, 2, 2)},
                          {3, IPoint(10, 10), IRect(9, 9, 12, 12)},
                          {4, IPoint(10, 10), IRect(9, 9, 13, 13)},
                          {1, IPoint(299, 199), IRect(299, 199, 300, 200)},
                          {5, IPoint(299, 199), IRect(297, 197, 300, 200)}};
    for (const Case& c : cases) {
        // The sum is divided by the pixels that are left after clipping. For size 3 at (0, 0) that
        // is 4, not 9, so a pick that divided by the full square would come out too dark.
        double r = 0, g = 0;
        int n = 0;
        for (int y = c.square.top; y < c.square.bottom; ++y)
            for (int x = c.square.left; x < c.square.right; ++x, ++n) {
                r += qRed(patternAt(x, y));
                g += qGreen(patternAt(x, y));
            }
        ColorExchange out(2);
        ASSERT_TRUE(eye.pickColor(c.p, out, c.size)) << c.size;
        EXPECT_NEAR(out.component(0), r / n / 255.0, 1e-5) << c.size << " at " << c.p.x;
        EXPECT_NEAR(out.component(1), g / n / 255.0, 1e-5) << c.size << " at " << c.p.x;
    }
    // The pixel itself must lie in the image; an overlapping square is not enough. At x = 300 a
    // side of 3 would still touch column 299, and at x = -1 column 0, yet both are refused and the
    // output keeps its value.
    ColorExchange untouched(2);
    untouched.setComponent(0, 0.25f);
    EXPECT_FALSE(eye.pickColor(IPoint(300, 10), untouched, 3));
    EXPECT_FALSE(eye.pickColor(IPoint(-1, 10), untouched, 3));
    EXPECT_FLOAT_EQ(untouched.component(0), 0.25f);
}

TEST_F(EyeTest, TransparencyWeightsTheColourAndNearlyClearSquaresAreNoPick)
{
    const std::array<float, 4> red{1, 0, 0, 1}, blue{0, 0, 1, 1}, clear{0, 1, 0, 0}, faint{1, 1, 1, 0.03f},
        half{0.2f, 0.4f, 0.6f, 0.5f};
    // Three opaque pixels out of nine, so the weights add up to 3: red is 2/3 and blue 1/3. The
    // six clear pixels are green and weigh nothing; a plain mean would report 6/9 green.
    PixelPlane mixed = rgbaPlane({red, red, blue, clear, clear, clear, clear, clear, clear}, 3, 3);
    eye.setSource(&mixed);
    ColorExchange out(2);
    ASSERT_TRUE(eye.pickColor(IPoint(1, 1), out, 3));
    EXPECT_NEAR(out.component(0), 2.0 / 3, 1e-6);
    EXPECT_NEAR(out.component(1), 0.0, 1e-6);
    EXPECT_NEAR(out.component(2), 1.0 / 3, 1e-6);
    EXPECT_FLOAT_EQ(out.component(3), 1.0f);  // picked colours come back opaque
    // sampleArea() keeps the real transparency, while pickColor() replaces it with 1 once the
    // square is accepted.
    EXPECT_NEAR(eye.sampleArea(IRect(0, 0, 3, 3)).component(3), 3.0 / 9, 1e-6);  // the mean transparency

    // A mean transparency of 0.03 is refused, while the 1/3 above and the 0.5 below are accepted.
    // The test fixes no exact limit between them.
    PixelPlane faintPlane = rgbaPlane(std::vector<std::array<float, 4>>(9, faint), 3, 3);
    eye.setSource(&faintPlane);
    ColorExchange kept(2);
    EXPECT_FALSE(eye.pickColor(IPoint(1, 1), kept, 3));

    // The weight is divided out again: 0.4 * 0.5 / 0.5 = 0.4. A result of 0.2 would mean the
    // colour was left multiplied by its transparency.
    PixelPlane halfPlane = rgbaPlane(std::vector<std::array<float, 4>>(9, half), 3, 3);
    eye.setSource(&halfPlane);
    ASSERT_TRUE(eye.pickColor(IPoint(2, 2), out, 1));
    EXPECT_NEAR(out.component(1), 0.4, 1e-6);
    EXPECT_FLOAT_EQ(out.component(3), 1.0f);
}

TEST_F(EyeTest, TrackingReportsEveryMoveAndTheLeave)
{
    eye.setSource(s->pyramid());
    eye.trackColor = true;
    QSignalSpy current(&eye, &EyeDropperTool::currentColor);
    QSignalSpy selected(&eye, &EyeDropperTool::colorSelected);
    s->move(QPoint(60, 60));
    // At least one, since the test does not fix how many reports a single move causes; the last
    // one is examined.
    ASSERT_GE(current.count(), 1);
    auto last = current.last();
    EXPECT_EQ(last.at(1).value<IPoint>(), IPoint(10, 10));
    // The third argument is false while the pointer only hovers and true once the button is down.
    EXPECT_FALSE(last.at(2).toBool());
    EXPECT_NEAR(last.at(0).value<ColorExchange>().component(0), 10 / 255.0, 1e-5);
    s->press(QPoint(60, 60));
    EXPECT_TRUE(current.last().at(2).toBool());
    s->move(QPoint(70, 60));
    // One selection for the hover, the press and the drag together. The count does not show which
    // of them sent it.
    EXPECT_EQ(selected.count(), 1);
    s->release(QPoint(70, 60));
    eye.onLeave(QPoint());
    // Leaving is reported as pixel (-1, -1), which no image pixel can have, so a receiver can tell
    // that there is nothing under the pointer.
    EXPECT_EQ(current.last().at(1).value<IPoint>(), IPoint(-1, -1));
}

TEST_F(EyeTest, PointTypesFollowShiftAndAlt)
{
    eye.setSource(s->pyramid());
    eye.pointTypeMode = true;
    QSignalSpy types(&eye, &EyeDropperTool::pointTypeChanged);
    QSignalSpy points(&eye, &EyeDropperTool::pointSelected);
    // Each key call passes the modifiers that hold after the event: releasing Shift below still
    // carries Alt, and that is what moves the type from 1 to 2.
    s->key(Qt::Key_Shift, true, Qt::ShiftModifier);
    EXPECT_EQ(eye.pointType, 1);
    EXPECT_STREQ(eye.cursorName(), "EyeDropAdd_32x32.png");
    // The name alone proves little; a pixmap on the widget shows that a picture cursor was really
    // set.
    EXPECT_FALSE(s->gpu().cursor().pixmap().isNull());
    s->key(Qt::Key_Alt, true, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(eye.pointType, 1);  // Shift wins
    s->key(Qt::Key_Shift, false, Qt::AltModifier);
    EXPECT_EQ(eye.pointType, 2);
    s->key(Qt::Key_Alt, false);
    EXPECT_EQ(eye.pointType, 0);
    // One signal for each of the four key events, although the type changed only three times (0 to
    // 1, 1 to 2, 2 to 0). Pressing Alt under Shift left it at 1 and still counted.
    EXPECT_EQ(types.count(), 4);
    s->press(QPoint(100, 100));
    ASSERT_EQ(points.count(), 1);
    EXPECT_EQ(points.at(0).at(0).value<IPoint>(), IPoint(50, 50));
    s->release(QPoint(100, 100));
}

TEST(EyeDropper, NoSourceOrNoImageGivesNothing)
{
    // Builds its own window, because the fixture's already has an image.
    ShownWindow s(400, 300);
    EyeDropperTool eye;
    s.window().setTool(&eye);
    QSignalSpy press(&eye, &EyeDropperTool::mousePress);
    QSignalSpy release(&eye, &EyeDropperTool::mouseRelease);
    s.press(QPoint(10, 10));
    s.release(QPoint(10, 10));
    // Without an image neither end of the click is reported.
    EXPECT_EQ(press.count(), 0);
    EXPECT_EQ(release.count(), 0);
    s.setImage(50, 50);
    QSignalSpy requested(&eye, &EyeDropperTool::colorRequested);
    s.press(QPoint(10, 10));
    s.release(QPoint(10, 10));
    EXPECT_EQ(press.count(), 0);  // no source
    EXPECT_EQ(requested.count(), 0);
    // With an image but no source the release is still reported, so receivers may get a release
    // that had no press before it.
    EXPECT_EQ(release.count(), 1);
    // Taking the tool off the window is what sends this signal, so the spy must exist before the
    // call.
    QSignalSpy gone(&eye, &EyeDropperTool::disconnected);
    s.window().setTool(nullptr);
    EXPECT_EQ(gone.count(), 1);
}

TEST_F(EyeTest, ALevelSourceSamplesItsOwnCoarserPixels)
{
    // Stops here if the pyramid has no second level, since level(1) is used next.
    ASSERT_GE(s->pyramid()->levelCount(), 2);
    eye.setSource(&s->pyramid()->level(1));  // 150 x 100: image pixel (40, 70) lies in (20, 35)
    ColorExchange out(2);
    ASSERT_TRUE(eye.pickColor(IPoint(40, 70), out, 1));
    // The coarser pixel averages the 2 x 2 image pixels (40..41, 70..71).
    EXPECT_NEAR(out.component(0), 40.5 / 255, 0.6 / 255);
    EXPECT_NEAR(out.component(1), 70.5 / 255, 0.6 / 255);
    EXPECT_NEAR(out.component(2), 111 / 255.0, 0.6 / 255);
}

namespace {

// The window's frame once every texture of its viewport is loaded.
QImage settledFrame(ShownWindow& s)
{
    QImage img;
    // Each turn draws, copies the frame and only then looks at the timer, so the returned picture
    // belongs to the last draw. The limit of 200 keeps a viewport that never settles from hanging
    // the test; the last frame is then returned as it is.
    for (int i = 0; i < 200; ++i) {
        s.gpu().RenderFrame();
        auto* device = dynamic_cast<GPU::SoftRenderDevice*>(s.gpu().context()->device());
        img = device->frontBuffer().convertToFormat(QImage::Format_RGB32);
        if (!s.window().mainViewport()->timerRunning())
            break;
    }
    return img;
}

} // namespace

// Tracking reports the pixel the screen shows under the pointer, at whole and fractional zooms
// that magnify without smoothing, on the image's first and last rows and columns and on the
// last screen pixel of an image pixel's block.
TEST_F(EyeTest, TrackingReportsThePixelTheScreenShows)
{
    eye.setSource(s->pyramid());
    eye.trackColor = true;
    QSignalSpy current(&eye, &EyeDropperTool::currentColor);
    const int w = 300, h = 200;
    const double zooms[] = {1.0, 2.0, 3.0, 4.5, 8.0};
    // The centre and two opposite corners: at high zooms only a part of the image fits the window,
    // and each pivot brings other test pixels into view.
    const DPoint pivots[] = {{w / 2.0, h / 2.0}, {0, 0}, {double(w), double(h)}};
    const IPoint pixels[] = {{0, 0}, {w - 1, h - 1}, {w - 1, 0}, {0, h - 1}, {137, 91}};
    int checked = 0;
    for (double z : zooms)
        for (const DPoint& pivot : pivots) {
            s->window().SetImagePivotZoom(pivot, z);
            const QImage frame = settledFrame(*s);
            const IRect& area = s->window().mainViewport()->area();
            // Each pixel is probed at its middle and at the middle of the last screen pixel of its
            // block. At zoom 8 the second offset is 1 - 0.5 / 8 = 0.9375, which is 7.5 screen
            // pixels into a block of 8. At zoom 1 both offsets are 0.5.
            for (const IPoint& px : pixels)
                for (double into : {0.5, 1.0 - 0.5 / z}) {
                    const DPoint v = s->window().imageToViewport(DPoint(px.x + into, px.y + into));
                    // Rounds down rather than towards zero: a plain cast would turn -0.3 into 0
                    // and let a point just outside the viewport pass the range check.
                    const QPoint at(int(std::floor(v.x)), int(std::floor(v.y)));
                    if (at.x() < 0 || at.y() < 0 || at.x() >= area.width() || at.y() >= area.height())
                        continue;
                    SCOPED_TRACE(testing::Message() << z * 100 << " %, pivot " << pivot.x << "," << pivot.y
                                                    << ", pixel " << px.x << "," << px.y << ", at " << at.x()
                                                    << "," << at.y());
                    // Makes sure that the report read below comes from this move. At zoom 1 the
                    // same point is visited twice in a row, so a move that stays in place has to
                    // report as well.
                    const int before = current.count();
                    ++checked;
                    s->move(at);
                    ASSERT_GT(current.count(), before);
                    const IPoint p = current.last().at(1).value<IPoint>();
                    // The frame covers the whole widget while tool positions count from the
                    // viewport's corner, hence the offset by the area's origin.
                    const QRgb screen = frame.pixel(area.left + at.x(), area.top + at.y());
                    EXPECT_EQ(patternAt(p.x, p.y), screen | 0xFF000000u) << "picked " << p.x << "," << p.y;
                    const auto c = current.last().at(0).value<ColorExchange>();
                    // A thousandth of an 8-bit step. At the image's corners the mean of a clipped
                    // square of differing pixels would miss this, so the tracked colour has to be
                    // that of the one pixel shown.
                    EXPECT_NEAR(c.component(0) * 255, qRed(screen), 1e-3);
                    EXPECT_NEAR(c.component(1) * 255, qGreen(screen), 1e-3);
                    EXPECT_NEAR(c.component(2) * 255, qBlue(screen), 1e-3);
                }
        }
    // Out of at most 5 * 3 * 5 * 2 = 150 probes. Without this floor the test would pass even if
    // every point fell outside the viewport and was skipped.
    EXPECT_GE(checked, 40) << "each zoom shows some of the pixels";
}

namespace {
// A plane of the window's image size in one colour model and sample type whose channel k holds
// raw(k, x, y) at every pixel, and the value on the 0..1 scale that a pick reports for it.
struct ModeCase
{
    int model;
    // One bit for each channel; modePlane() walks the set bits to fill the plane.
    unsigned mask;
    ChannelType type;
};

double rawSample(int k, int x, int y, ChannelType type)
{
    // Channel 0 at (40, 70) gives (280 + 910) % 256 = 166 and channel 1 gives 216. The step of 50
    // between channels exposes a swapped order, and the wrap at 256 keeps the mean from simply
    // matching the centre.
    const int v = (x * 7 + y * 13 + k * 50) % 256;
    switch (type) {
    case ChannelU8: return v;
    // At most 255 * 251 + 3 = 64008 with four colour channels, so it fits. Multiples of 257 are
    // the values that survive a trip through 8 bits, and these would hide a loss of depth.
    case ChannelU16: return v * 251 + k;             // all 16 bits, not a multiple of 257
    default: return (v - 40) / 100.0;                // below 0 and above 1: floats stay unclamped
    }
}

double scaled(double raw, ChannelType type)
{
    // The 166 from above becomes 166 / 255 = 0.651 in 8 bits; in 16 bits it is 41666 / 65535 =
    // 0.636. Floats pass through, so an expected value may be negative or above 1.
    return type == ChannelU8 ? raw / 255.0 : type == ChannelU16 ? raw / 65535.0 : raw;
}

PixelPlane modePlane(const ModeCase& m, int width, int height)
{
    PixelPlane plane(m.mask, m.type, ISize(width, height));
    int k = 0;
    // k numbers the channels in the iterator's order, and the test later reads component k of the
    // pick for the same k. The two orders must agree.
    for (ChannelIdIterator it(m.mask); !it.atEnd(); ++it, ++k) {
        const bool alpha = *it == ChannelIds::Alpha;
        // One byte buffer serves all three sample types. It is sized by the element size, and
        // memory from the default allocator is aligned well enough to be written as 16-bit or
        // float values.
        std::vector<uint8_t> bytes(size_t(width) * size_t(height) * size_t(elementSizeOf(m.type)));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Opaque where there is transparency: the colour is then the plain mean.
                const double raw = alpha ? (m.type == ChannelU8 ? 255 : m.type == ChannelU16 ? 65535 : 1.0)
                                         : rawSample(k, x, y, m.type);
                // Counts samples, not bytes; the casts below scale it to the element size.
                const size_t i = size_t(y) * size_t(width) + size_t(x);
                if (m.type == ChannelU8)
                    bytes[i] = uint8_t(raw);
                else if (m.type == ChannelU16)
                    reinterpret_cast<uint16_t*>(bytes.data())[i] = uint16_t(raw);
                else
                    reinterpret_cast<float*>(bytes.data())[i] = float(raw);
            }
        setData(*plane.channelRW(*it), plane.rect(), bytes.data(), unsigned(width * elementSizeOf(m.type)));
    }
    return plane;
}
} // namespace

// A press reports the mean of the 3 x 3 square in the source's own model, each channel in the
// order of the model's layout and on the 0..1 scale of its sample type (8 and 16 bits scaled
// by their full range, floats as stored), for grey, RGB, CMYK and Lab, with and without
// transparency.
TEST_F(EyeTest, PressReportsTheSamplesOfEveryModelAndDepth)
{
    const ModeCase modes[] = {
        {1, 0x2, ChannelU8},    {1, 0x2002, ChannelU16}, {1, 0x2, ChannelF32},   // grey
        {2, 0x1c, ChannelU8},   {2, 0x201c, ChannelU16}, {2, 0x201c, ChannelF32}, // RGB
        {3, 0x21e0, ChannelU8}, {3, 0x1e0, ChannelU16},  {3, 0x1e0, ChannelF32},  // CMYK
        {4, 0xe00, ChannelU8},  {4, 0x2e00, ChannelU16}, {4, 0xe00, ChannelF32},  // Lab
    };
    // An inner pixel and two opposite corners, whose 3 x 3 squares hold 9, 4 and 4 pixels.
    const IPoint points[] = {{40, 70}, {0, 0}, {299, 199}};
    QSignalSpy press(&eye, &EyeDropperTool::mousePress);
    bool embedded = false;
    for (const ModeCase& m : modes) {
        PixelPlane plane = modePlane(m, 300, 200);
        // Every other plane has an embedded profile, which the picked value carries along.
        embedded = !embedded;
        // The flag flips before its first use, so the first plane has a profile. With three rows
        // for each model, every model is tested both with and without one.
        if (embedded)
            plane.setProfile(m.model == 1   ? CMM::cProfile::createGray(nullptr, nullptr)
                             : m.model == 2 ? CMM::cProfile::createSRGB()
                             : m.model == 3 ? CMM::cProfile::loadBuiltinCMYK()
                                            : CMM::cProfile::createLab(nullptr));
        eye.setSource(&plane);
        // The mask keeps bits 1 to 12 and so drops bit 13, the transparency: 0x21e0 counts 4
        // colour channels and 0x2002 counts 1.
        const int colours = __builtin_popcount(m.mask & 0x1ffeu);
        for (const IPoint& p : points) {
            SCOPED_TRACE(testing::Message() << "model " << m.model << " type " << m.type << " mask " << m.mask << " at " << p.x
                                            << "," << p.y);
            const int before = press.count();
            s->press(QPoint(p.x + 50, p.y + 50));
            s->release(QPoint(p.x + 50, p.y + 50));
            ASSERT_EQ(press.count(), before + 1);
            const auto c = press.last().at(0).value<ColorExchange>();
            EXPECT_EQ(c.colorModel(), m.model);
            // Compares pointers: the pick must hand on the plane's own profile object, not an
            // equal copy.
            EXPECT_EQ(c.profile().get(), plane.profile().get());
            EXPECT_EQ(c.profile().get() != nullptr, embedded);
            for (int k = 0; k < colours; ++k) {
                double sum = 0;
                int n = 0;
                // Repeats the clipping by hand with inclusive bounds: for (299, 199) the columns
                // are 298 and 299 and the rows 198 and 199.
                for (int y = std::max(0, p.y - 1); y <= std::min(199, p.y + 1); ++y)
                    for (int x = std::max(0, p.x - 1); x <= std::min(299, p.x + 1); ++x, ++n)
                        sum += scaled(rawSample(k, x, y, m.type), m.type);
                // Tighter than one 16-bit step (about 1.5e-5), so a mean rounded to 8 or 16 bits
                // on the way would fail.
                EXPECT_NEAR(c.component(k), sum / n, 2e-6) << "channel " << k;
            }
            // Also expected for masks without a transparency channel, where the picked value still
            // ends with an opaque 1.
            EXPECT_FLOAT_EQ(c.component(colours), 1.0f) << "the transparency after the colour";
        }
    }
    // setSource() takes pyramids as well as planes, so the cast says which kind of null is meant.
    // The planes lived only inside the loop.
    eye.setSource(static_cast<PixelPlane*>(nullptr));
}

// An indexed image has no mean colour: whatever the square's size, a pick reports the palette
// index of the pixel under the pointer (on the 8-bit scale), at the image's corners too.
TEST_F(EyeTest, AnIndexedImageGivesTheIndexUnderThePointer)
{
    PixelPlane plane(channelBit(ChannelIds::Indexed), ChannelU8, ISize(300, 200));
    // A grey ramp: entry i has i in all three colour bytes. A looked-up colour would therefore
    // show the same number in its first component, and only the colour model tells it from an
    // index.
    uint32_t argb[256];
    for (int i = 0; i < 256; ++i)
        argb[i] = 0xff000000u | uint32_t(i * 0x010101);
    plane.setPalette(DataPalette::ptr_t(new DataPalette(argb, 256)));
    // Indices run from 1 to 250; pixel (40, 70) has 1 + 470 % 250 = 221. At (0, 0) a clipped 3 x 3
    // mean would be (1 + 4 + 6 + 9) / 4 = 5, while the index is 1, so averaging shows up.
    std::vector<uint8_t> index(300 * 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            index[size_t(y * 300 + x)] = uint8_t(1 + (x * 3 + y * 5) % 250);
    setData(*plane.channelRW(ChannelIds::Indexed), plane.rect(), index.data(), 300);
    eye.setSource(&plane);
    struct Case
    {
        int size;
        IPoint p;
    };
    const Case cases[] = {{3, {40, 70}}, {3, {0, 0}}, {5, {299, 199}}, {4, {10, 150}}, {1, {123, 45}}};
    QSignalSpy press(&eye, &EyeDropperTool::mousePress);
    for (const Case& k : cases) {
        // A press takes the side from this field, whereas pickColor() gets it as an argument.
        eye.sampleSize = k.size;
        s->press(QPoint(k.p.x + 50, k.p.y + 50));
        s->release(QPoint(k.p.x + 50, k.p.y + 50));
        ASSERT_FALSE(press.isEmpty());
        const auto c = press.last().at(0).value<ColorExchange>();
        EXPECT_EQ(c.colorModel(), 5);
        EXPECT_NEAR(c.component(0) * 255, index[size_t(k.p.y * 300 + k.p.x)], 1e-3)
            << "size " << k.size << " at " << k.p.x << "," << k.p.y;
    }
    eye.setSource(static_cast<PixelPlane*>(nullptr));
}

// A square of no pixels (a side of 0 or below) has no colour: the pick fails and leaves the
// output as it was, in every model, instead of reporting opaque black.
TEST_F(EyeTest, ASquareOfNoPixelsIsNoPick)
{
    const ModeCase modes[] = {{1, 0x2, ChannelU8}, {2, 0x1c, ChannelU8}, {2, 0x201c, ChannelF32},
                              {3, 0x1e0, ChannelU16}, {4, 0xe00, ChannelF32}};
    for (const ModeCase& m : modes) {
        PixelPlane plane = modePlane(m, 300, 200);
        eye.setSource(&plane);
        for (int size : {0, -1, -4}) {
            SCOPED_TRACE(testing::Message() << "model " << m.model << " size " << size);
            // The output starts as model 2 for every source. A pick that switched it to the
            // source's model before failing is caught by the grey, CMYK and Lab rows.
            ColorExchange out(2);
            out.setComponent(0, 0.25f);
            // The pixel lies well inside the image, so the size is the only reason for the
            // refusal.
            EXPECT_FALSE(eye.pickColor(IPoint(40, 70), out, size));
            EXPECT_EQ(out.colorModel(), 2);
            EXPECT_FLOAT_EQ(out.component(0), 0.25f);
        }
    }
    eye.setSource(static_cast<PixelPlane*>(nullptr));
}
