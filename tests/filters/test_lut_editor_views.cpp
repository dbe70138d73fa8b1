// The LUT editor's views, driven as a user does (offscreen, QTest input): the sample view shows
// the image through the published LUT at the level of its zoom (oracle: a trilinear lookup written
// out here), quick edits end with the last one; the scatter of an image's colours lies where Qt's
// own HSL and HSV put them; the pointer cross and arrow are drawn where they belong; a click of
// the eyedropper on a pixel reports its colour before and after and selects the node nearest to
// it; the image views' overscroll is off while an editor exists.

#include "filter_test_support.h"
#include "panel_test_support.h"
#include "view_test_support.h"

#include "algorithms/pyramid/DataPyramid.h"
#include "filters/adjustments/lutedit/Adj_LUTedit_UI.h"
#include "filters/adjustments/lutedit/PolarView.h"
#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"
#include "view/ImageWindow.h"
#include "view/tools/EyeDropperTool.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::DataStorage;

namespace {

constexpr double kPi = 3.14159265358979;

template <class Cond>
bool waitFor(Cond cond, int ms = 10000)
{
    for (int i = 0; i < ms / 10 && !cond(); ++i)
        QTest::qWait(10);
    return cond();
}

PixelPlane planeOf(const QImage& image)
{
    const int w = image.width(), h = image.height();
    PixelPlane plane(0x1Cu, ChannelU8, ISize(w, h));
    for (int c = 0; c < 3; ++c) {
        std::vector<uint8_t> v(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb p = image.pixel(x, y);
                v[size_t(y) * size_t(w) + size_t(x)] = uint8_t(c == 0 ? qRed(p) : c == 1 ? qGreen(p) : qBlue(p));
            }
        setData(*plane.channelRW(ChannelId(2 + c)), IRect(0, 0, w, h), v.data(), unsigned(w));
    }
    return plane;
}

// Ramps in red and green, blue from a noise.
QImage sampleImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    uint32_t seed = 777;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            image.setPixel(x, y, qRgb(x * 255 / (w - 1), y * 255 / (h - 1), int(seed >> 24)));
        }
    return image;
}

// The cube looked up trilinearly, as the textbook writes it.
void trilinear(const std::vector<float>& cube, int n, const float in[3], float out[3])
{
    int i0[3];
    float f[3];
    for (int c = 0; c < 3; ++c) {
        const float p = std::clamp(in[c], 0.0f, 1.0f) * float(n - 1);
        i0[c] = std::min(int(p), n - 2);
        f[c] = p - float(i0[c]);
    }
    for (int c = 0; c < 3; ++c) {
        double v = 0;
        for (int corner = 0; corner < 8; ++corner) {
            const int dr = corner >> 2 & 1, dg = corner >> 1 & 1, db = corner & 1;
            const double w = (dr ? f[0] : 1 - f[0]) * (dg ? f[1] : 1 - f[1]) * (db ? f[2] : 1 - f[2]);
            const size_t at = ((size_t(i0[0] + dr) * size_t(n) + size_t(i0[1] + dg)) * size_t(n) + size_t(i0[2] + db)) * 3;
            v += w * cube[at + size_t(c)];
        }
        out[c] = float(v);
    }
}

std::vector<uint8_t> levelBytes(const DataPyramid& pyramid, int level, const IRect& r)
{
    std::vector<uint8_t> bytes(size_t(r.width()) * size_t(r.height()) * 3);
    pyramid.level(level).getData(r, bytes.data(), 0, PixelFormat(0x1Cu, ChannelU8));
    return bytes;
}

// Worst channel difference between the shown preview and the record's cube applied to the
// original at the shown level, over the visible area.
int previewError(Adj_LUTedit_UI& editor, const LutParams& record)
{
    const DataPyramid& shown = *editor.resultPyramid();
    const int level = shown.currentLevel();
    const GPU::DRectT v = editor.sampleView()->visibleImageRect(true);
    const int s = 1 << level;
    IRect r(int(v.left) / s, int(v.top) / s, (int(std::ceil(v.right)) + s - 1) / s, (int(std::ceil(v.bottom)) + s - 1) / s);
    r.intersect(shown.level(level).rect());
    EXPECT_FALSE(r.isEmpty());
    const std::vector<uint8_t> before = levelBytes(*editor.originalPyramid(), level, r);
    const std::vector<uint8_t> after = levelBytes(shown, level, r);
    const Lut3D& cube = record.table->grid;
    int worst = 0;
    for (size_t i = 0; i < before.size(); i += 3) {
        const float in[3] = {before[i] / 255.0f, before[i + 1] / 255.0f, before[i + 2] / 255.0f};
        float out[3];
        trilinear(cube.values(), cube.geometry().size, in, out);
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(std::lround(std::clamp(out[c], 0.0f, 1.0f) * 255)) - after[i + size_t(c)]));
    }
    return worst;
}

void sendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QCursor::setPos(w->mapToGlobal(at));
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void dragNode(PolarView* view, int node, QPoint d, bool release = true)
{
    const QPoint from = view->nodePosition(node).toPoint();
    sendMouse(view, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    sendMouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int k = 1; k <= 4; ++k)
        sendMouse(view, QEvent::MouseMove, from + d * k / 4, Qt::NoButton, Qt::LeftButton);
    if (release)
        sendMouse(view, QEvent::MouseButtonRelease, from + d, Qt::LeftButton, Qt::NoButton);
}

void chooseZoom(QComboBox* box, int value)
{
    while (box->currentIndex() > 0)
        QTest::keyClick(box, Qt::Key_Up);
    while (box->currentData().toInt() != value && box->currentIndex() + 1 < box->count())
        QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentData().toInt(), value);
}

// A new LUT's editor on the image, trilinear; moved is called with the grid's view.
struct Editing
{
    LutParams record;
    PixelPlane plane;
    std::unique_ptr<Adj_LUTedit_UI> editor;
    Editing(const QImage& image, const std::function<void(PolarView*)>& moved) : Editing(image)
    {
        QTest::mouseClick(editor->trilinearButton(), Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return record.trilinear; }));
        moved(editor->polarView());
        EXPECT_TRUE(waitFor([&] { return editor->previewSettled(); }));
    }
    explicit Editing(const QImage& image) : plane(planeOf(image))
    {
        PanelTest::isolateUserFolders();
        editor = std::make_unique<Adj_LUTedit_UI>(true);
        editor->resize(1100, 700);
        editor->init(&record, &plane);
        editor->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        EXPECT_TRUE(waitFor([&] { return editor->initialised(); }));
    }
};

// Qt's own HSL or HSV of a colour as a point of the wheel images (full saturation at 301 pixels
// from the centre 360.5, red at 45 degrees).
QPointF wheelPoint(const QColor& c, bool hsv)
{
    const double hue = (hsv ? c.hsvHueF() : c.hslHueF()) * 2 * kPi;
    const double sat = hsv ? c.hsvSaturationF() : c.hslSaturationF();
    const double a = (hue < 0 ? 0 : hue) + kPi / 4, r = sat * 350 * 0.86;
    return QPointF(360.5 + r * std::cos(a), 360.5 - r * std::sin(a));
}

} // namespace

TEST(LutEditorPreview, TheSampleShowsTheLutAtTheZoomsLevelAndQuickEditsEndWithTheLast)
{
    const QImage image = sampleImage(180, 140);
    // Circle 4, sector 0.
    Editing e(image, [](PolarView* v) { dragNode(v, 1 + 3 * v->sectors(), QPoint(30, -25)); });
    Adj_LUTedit_UI& editor = *e.editor;
    PolarView* view = editor.polarView();
    ASSERT_TRUE(editor.previewSettled());
    EXPECT_EQ(editor.resultPyramid()->currentLevel(), 0);
    EXPECT_LE(previewError(editor, e.record), 1);
    // The preview is not the original any more.
    const IRect all = editor.originalPyramid()->level(0).rect();
    EXPECT_NE(levelBytes(*editor.originalPyramid(), 0, all), levelBytes(*editor.resultPyramid(), 0, all));

    // Half size shows level 1, computed from level 1 of the original.
    chooseZoom(editor.sampleZoomBox(), 50);
    ASSERT_TRUE(waitFor([&] { return editor.previewSettled() && editor.resultPyramid()->currentLevel() == 1; }));
    EXPECT_LE(previewError(editor, e.record), 1);

    // Edits in quick succession, some while a preview runs: the last one is published and shown.
    chooseZoom(editor.sampleZoomBox(), 100);
    for (int k = 0; k < 6; ++k) {
        dragNode(view, 1 + 2 * view->sectors() + k, QPoint(6 + 3 * k, 4 * k - 10));
        QTest::qWait(k % 2 ? 2 : 60);
    }
    ASSERT_TRUE(waitFor([&] { return editor.previewSettled(); }));
    std::vector<float> last(size_t(3) * 25 * 25 * 25);
    view->makeLUTbyOffs(view->colorSpace(), view->offsets(), last, 25);
    EXPECT_EQ(e.record.table->grid.values(), last);
    EXPECT_NE(e.record.table.get(), &editor.editedLut());
    EXPECT_EQ(editor.resultPyramid()->currentLevel(), 0);
    EXPECT_LE(previewError(editor, e.record), 1);
}

// "Fit To View" shows the whole image, and again after the dialog is resized; "100%" stays.
TEST(LutEditorPreview, FitToViewFollowsTheDialogsSizeAndAFixedZoomStays)
{
    Editing e(sampleImage(1400, 1000), [](PolarView* v) { dragNode(v, 1 + 6 * v->sectors() + 3, QPoint(-15, 12)); });
    Adj_LUTedit_UI& editor = *e.editor;
    DataView::ImageWindow* sample = editor.sampleView();
    const auto wholeImageShown = [&] {
        const GPU::DRectT v = sample->visibleImageRect(true);
        return v.left <= 0.5 && v.top <= 0.5 && v.right >= 1399.5 && v.bottom >= 999.5;
    };
    chooseZoom(editor.sampleZoomBox(), -2);
    ASSERT_TRUE(waitFor([&] { return editor.previewSettled() && wholeImageShown(); }));
    const double fitted = sample->imageZoom();
    EXPECT_LT(fitted, 0.5);
    EXPECT_GT(editor.resultPyramid()->currentLevel(), 0);
    EXPECT_LE(previewError(editor, e.record), 1);
    editor.resize(editor.width() + 200, editor.height() + 150);
    ASSERT_TRUE(waitFor([&] { return sample->imageZoom() > fitted * 1.05 && wholeImageShown(); }));
    chooseZoom(editor.sampleZoomBox(), 100);
    ASSERT_TRUE(waitFor([&] { return sample->imageZoom() == 1.0; }));
    editor.resize(editor.width() - 150, editor.height() - 100);
    ASSERT_TRUE(waitFor([&] { return editor.previewSettled(); }));
    EXPECT_EQ(sample->imageZoom(), 1.0);
    EXPECT_EQ(editor.resultPyramid()->currentLevel(), 0);
    EXPECT_LE(previewError(editor, e.record), 1);
}

// The view changes just after a run ended, before its end was handled: the new area is computed.
TEST(LutEditorPreview, AViewChangeWhileARunsEndIsQueuedIsNotLost)
{
    Editing e(sampleImage(180, 140), [](PolarView* v) { dragNode(v, 1 + 4 * v->sectors() + 5, QPoint(22, 9)); });
    Adj_LUTedit_UI& editor = *e.editor;
    ASSERT_TRUE(editor.previewSettled());
    // The view's own notice comes later; the handler is called at the moments that matter here.
    QObject::disconnect(editor.sampleView(), &DataView::ImageWindow::DefferedUpdate, &editor, nullptr);
    editor.sampleView()->SetImageZoom(0.5);
    editor.viewAreaChanged();
    while (editor.previewWorkerRunning())
        QThread::yieldCurrentThread();
    editor.sampleView()->SetImageZoom(1.0);
    editor.viewAreaChanged();
    ASSERT_TRUE(waitFor([&] { return editor.previewSettled(); }));
    EXPECT_EQ(editor.resultPyramid()->currentLevel(), 0);
    EXPECT_LE(previewError(editor, e.record), 1);
}

TEST(LutEditorPreview, TheEyedropperReportsThePixelBeforeAndAfterAndAPressSelectsTheNearestNode)
{
    const QImage image = sampleImage(180, 140);
    Editing e(image, [](PolarView* v) { dragNode(v, 1 + 5 * v->sectors() + 2, QPoint(-20, 18)); });
    Adj_LUTedit_UI& editor = *e.editor;
    PolarView* view = editor.polarView();
    ASSERT_TRUE(editor.previewSettled());
    ASSERT_EQ(editor.sampleView()->currentTool(), static_cast<DataView::AbstractTool*>(editor.eyeDropper()));

    GPU::GPUWidget* gpu = editor.sampleView()->gpuWidget();
    // The viewport point whose image pixel is (x, y).
    const auto widgetPoint = [&](int x, int y) {
        const IPoint v = editor.sampleView()->imageToViewportI(DPoint(x, y));
        const IRect& a = editor.sampleView()->mainViewport()->area();
        return QPoint(v.x + a.left, v.y + a.top);
    };
    const int px = 150, py = 37;
    const QColor colour = image.pixelColor(px, py);
    const int current = view->currentNode();
    // Hovering marks the colour without choosing a node.
    ViewTest::heldButtons = Qt::NoButton;
    QCursor::setPos(gpu->mapToGlobal(widgetPoint(px, py)));
    {
        QMouseEvent move(QEvent::MouseMove, widgetPoint(px, py), gpu->mapToGlobal(widgetPoint(px, py)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(gpu, &move);
    }
    ASSERT_TRUE(waitFor([&] { return !view->marker().isNull(); }, 2000));
    EXPECT_EQ(view->currentNode(), current);

    ViewTest::heldButtons = Qt::LeftButton;
    QTest::mousePress(gpu, Qt::LeftButton, Qt::NoModifier, widgetPoint(px, py));
    ViewTest::heldButtons = Qt::NoButton;
    QTest::mouseRelease(gpu, Qt::LeftButton, Qt::NoModifier, widgetPoint(px, py));

    EXPECT_EQ(editor.originLabel()->text(),
              QStringLiteral("RGB (%1,%2,%3)").arg(colour.red()).arg(colour.green()).arg(colour.blue()));
    const float in[3] = {colour.red() / 255.0f, colour.green() / 255.0f, colour.blue() / 255.0f};
    float out[3];
    trilinear(e.record.table->grid.values(), e.record.table->grid.geometry().size, in, out);
    int after[3];
    ASSERT_EQ(std::sscanf(editor.resultLabel()->text().toLatin1().constData(), "RGB (%d,%d,%d)", &after[0], &after[1],
                          &after[2]),
              3);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(after[c], std::lround(std::clamp(out[c], 0.0f, 1.0f) * 255), 1) << c;

    // Marker and node from Qt's HSL of the pixel: 0.86 R from the centre at full saturation.
    const QRect square = view->wheelSquare();
    const double R = std::floor(square.width() / 2 * 0.9722222);
    const double cx = (view->width() - 1) / 2 + 0.5, cy = (view->height() - 1) / 2 + 0.5;
    const double a = colour.hslHueF() * 2 * kPi + kPi / 4, rho = colour.hslSaturationF();
    EXPECT_NEAR(view->marker().x(), cx + std::cos(a) * rho * 0.86 * R, 1.5);
    EXPECT_NEAR(view->marker().y(), cy - std::sin(a) * rho * 0.86 * R, 1.5);
    const int S = view->sectors(), C = view->circles();
    const int circle = int(std::floor((C - 1) * 0.86 * rho + 0.5));
    const int sector = int(std::lround(S * std::fmod(a, 2 * kPi) / (2 * kPi))) % S;
    EXPECT_EQ(view->currentNode(), circle == 0 ? 0 : 1 + (circle - 1) * S + sector);
    EXPECT_TRUE(view->isKeyNode(view->currentNode()));

    // Pointing beside the image hides the marker and keeps the labels.
    const QString shown = editor.originLabel()->text();
    const QPoint outside = widgetPoint(-3, py);
    QCursor::setPos(gpu->mapToGlobal(outside));
    {
        QMouseEvent move(QEvent::MouseMove, outside, gpu->mapToGlobal(outside), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(gpu, &move);
    }
    EXPECT_TRUE(view->marker().isNull());
    fprintf(stderr, "zoom %f pivot %f %f wp %d %d\n", editor.sampleView()->imageZoom(), editor.sampleView()->imagePivot().x, editor.sampleView()->imagePivot().y, widgetPoint(px,py).x(), widgetPoint(px,py).y());
    fprintf(stderr, "label %s want %d %d %d\n", qPrintable(editor.originLabel()->text()), colour.red(), colour.green(), colour.blue());
    EXPECT_EQ(editor.originLabel()->text(), shown);
}

TEST(LutEditorPreview, TheViewsOverscrollIsOffWhileAnEditorExists)
{
    for (const bool before : {true, false}) {
        DataView::ImageWindow::overscrollEnabled = before;
        {
            Editing e(sampleImage(40, 30));
            EXPECT_FALSE(DataView::ImageWindow::overscrollEnabled);
            Adj_LUTedit_UI second(false);
            EXPECT_FALSE(DataView::ImageWindow::overscrollEnabled);
        }
        EXPECT_EQ(DataView::ImageWindow::overscrollEnabled, before);
    }
    DataView::ImageWindow::overscrollEnabled = false;
}

// Above 1.5 x 2^20 pixels the source is reduced first; block edges then blend a few faint colours.
TEST(PolarViewImages, TheScatterLiesWhereQtsHslAndHsvPutTheImagesColours)
{
    FilterTest::ensureApp();
    const QColor colours[3] = {QColor(255, 0, 0), QColor(40, 120, 200), QColor(200, 180, 60)};
    PolarView view;
    view.resize(400, 400);
    view.show();
    for (const QSize size : {QSize(90, 40), QSize(1260, 1250)}) {
        QImage image(size, QImage::Format_RGB32);
        for (int x = 0; x < size.width(); ++x)
            for (int y = 0; y < size.height(); ++y)
                image.setPixelColor(x, y, colours[x * 3 / size.width()]);
        const bool reduced = size.width() * size.height() > 1572864;
        view.setImage(planeOf(image));
        for (const int model : {1, 2}) {
            view.setColorSpace(model);
            ASSERT_TRUE(waitFor([&] { return view.scatterReady() && view.wheelReady(); }));
            const QImage scatter = view.scatterImage();
            ASSERT_EQ(scatter.size(), QSize(721, 721));
            QPointF spots[3];
            for (int k = 0; k < 3; ++k) {
                spots[k] = wheelPoint(colours[k], model == 2);
                EXPECT_GT(qAlpha(scatter.pixel(int(spots[k].x()), int(spots[k].y()))), 240)
                    << model << " colour " << k << " reduced " << reduced;
            }
            int stray = 0;
            for (int y = 0; y < 721; ++y)
                for (int x = 0; x < 721; ++x) {
                    if (qAlpha(scatter.pixel(x, y)) <= (reduced ? 64 : 0))
                        continue;
                    bool near = false;
                    for (const QPointF& s : spots)
                        near = near || std::hypot(x + 0.5 - s.x(), y + 0.5 - s.y()) < 3.6;
                    stray += !near;
                }
            EXPECT_EQ(stray, 0) << model << " reduced " << reduced;
        }
        // The next image starts from HSL again.
        view.setColorSpace(1);
    }
    view.setColorSpace(2);
    ASSERT_TRUE(waitFor([&] { return view.wheelReady(); }));
    // The wheel of the last model: HSV at half the radius, lightness 0.4 + 0.4 r, red's hue.
    const QImage wheel = view.wheelImage();
    const QColor mid = wheel.pixelColor(360 + 106, 360 - 106);
    const double r = std::hypot(106.0, 106.0) / 301, v = 0.4 + 0.4 * r;
    EXPECT_NEAR(mid.red(), 255 * v, 2);
    EXPECT_NEAR(mid.green(), 255 * v * (1 - r), 2);
    EXPECT_NEAR(mid.blue(), 255 * v * (1 - r), 2);
}

TEST(PolarViewImages, TheCrossMarksThePointerOrMarkerAndTheArrowShowsWhereADraggedNodeGoes)
{
    FilterTest::ensureApp();
    PolarView view;
    view.resize(400, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(waitFor([&] {
        view.repaint();
        return view.wheelReady();
    }));
    QCursor::setPos(view.mapToGlobal(QPoint(-200, -200)));
    const auto white = [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200; };
    // Full red lies at 45 degrees on the full-saturation circle; away from grid lines and nodes.
    view.showColorMarker(QColor(200, 60, 60), false);
    const QPoint m = view.marker();
    ASSERT_FALSE(m.isNull());
    QImage shot = view.grab().toImage();
    EXPECT_TRUE(white(shot.pixel(m + QPoint(3, 3))));
    EXPECT_TRUE(white(shot.pixel(m + QPoint(3, -3))));
    view.hideColorMarker();
    shot = view.grab().toImage();
    EXPECT_FALSE(white(shot.pixel(m + QPoint(3, 3))));

    // A node held in a drag: the arrow runs from its rest place to where it is now.
    const int node = 1 + 3 * view.sectors() + 1;
    const QPointF rest = view.nodePosition(node);
    dragNode(&view, node, QPoint(0, 60), false);
    const QPointF now = view.nodePosition(node);
    ASSERT_GT(std::hypot(now.x() - rest.x(), now.y() - rest.y()), 50);
    shot = view.grab().toImage();
    const QPointF mid = (rest + now) / 2;
    int whiteOnShaft = 0;
    for (int dx = -1; dx <= 1; ++dx)
        whiteOnShaft += white(shot.pixel(QPoint(int(mid.x()) + dx, int(mid.y()))));
    EXPECT_GT(whiteOnShaft, 0);
    sendMouse(&view, QEvent::MouseButtonRelease, now.toPoint(), Qt::LeftButton, Qt::NoButton);
}

// Models changed in quick succession while the wheel and scatter render: what is shown at the end
// is the last model's wheel; a view destroyed with its workers running stops them.
TEST(PolarViewImages, QuickModelChangesEndWithTheLastModelsWheel)
{
    FilterTest::ensureApp();
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(QColor(90, 160, 40));
    for (int round = 0; round < 3; ++round) {
        PolarView view;
        view.resize(360, 360);
        view.show();
        view.setImage(planeOf(image));
        for (const int model : {4, 5, 7, 1, 3, 6, 2})
            view.setColorSpace(model);
        if (round == 2)
            continue;  // destroyed while rendering
        ASSERT_TRUE(waitFor([&] { return view.wheelReady() && view.scatterReady(); }));
        // HSV: at the rim (r = 1, lightness 0.8) pure hues; red at 45 degrees, green at 165.
        const QImage wheel = view.wheelImage();
        const auto at = [&](double degrees) {
            const double a = degrees * kPi / 180;
            return wheel.pixelColor(int(360.5 + 330 * std::cos(a)), int(360.5 - 330 * std::sin(a)));
        };
        EXPECT_EQ(at(45), QColor(204, 0, 0));
        EXPECT_EQ(at(165), QColor(0, 204, 0));
        const QPointF spot = wheelPoint(QColor(90, 160, 40), true);
        EXPECT_GT(qAlpha(view.scatterImage().pixel(int(spot.x()), int(spot.y()))), 240);
    }
}

// OK pressed at once after an edit, before its quiet time ran out and while a preview runs: the
// stored LUT has the edit.
TEST(LutEditorPreview, OkRightAfterAnEditStoresTheEdit)
{
    Editing e(sampleImage(600, 400));
    Adj_LUTedit_UI& editor = *e.editor;
    PolarView* view = editor.polarView();
    editor.nameField()->setText(QStringLiteral("quick"));
    dragNode(view, 1 + 4 * view->sectors() + 2, QPoint(25, 20));
    ASSERT_FALSE(editor.previewSettled());
    QTest::mouseClick(editor.saveButton(), Qt::LeftButton);
    EXPECT_EQ(editor.result(), int(QDialog::Accepted));
    ASSERT_TRUE(e.record.table);
    std::vector<float> cube(size_t(3) * 25 * 25 * 25);
    ASSERT_TRUE(view->makeLUTbyOffs(view->colorSpace(), view->offsets(), cube, 25));
    EXPECT_TRUE(e.record.table->gridActive);
    EXPECT_EQ(e.record.table->grid.values(), cube);
    EXPECT_EQ(e.record.name, QStringLiteral("quick.3dl"));
}
