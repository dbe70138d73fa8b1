/*
 * Runs a real image window under test and feeds it mouse, wheel and key events. The held buttons
 * and modifiers live in two globals that the input methods update before sending an event; a
 * global test environment makes the view's input query read them, so events and queries agree.
 * Points are given in viewport pixels and shifted to widget coordinates on the way. The
 * environment must be set up before a window is built, because it creates the QApplication.
 */
#include "view_test_support.h"

#include "foundation/SettingsMap.h"
#include "gpu/base/GpuSettings.h"
#include "gpu/context/GPUCaps.h"
#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"
#include "view/ImageWindowLayout.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <vector>

namespace ViewTest {

using namespace Orvex;
using namespace Orvex::DataStorage;

// One state for the whole process, shared by the windows of a test, which is why ShownWindow
// clears it both when built and when destroyed.
Qt::MouseButtons heldButtons;
Qt::KeyboardModifiers heldModifiers;

void setRulerUnits(DataView::SnapContext& context, int units, double dpi)
{
    context.setResolution(dpi, dpi);
    // The current style is read, changed in one field and set again, so the other style settings
    // stay as they were.
    DataView::RulerStyle style = context.rulerStyle();
    style.units = units;
    context.setRulerStyle(style);
}

namespace {

SettingsMap& settings()
{
    // Built on first use and kept until the program exits, so the address given to the GPU
    // settings stays valid for the whole run.
    static SettingsMap map;
    return map;
}

class ViewEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Qt picks its platform plugin when the application is constructed, so this has to come
        // first. A value already in the environment wins.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps a reference to argc and uses argv for as long as it lives, so these
        // cannot be plain locals.
        static int argc = 1;
        static char arg0[] = "view_test";
        static char* argv[] = {arg0, nullptr};
        app_ = new QApplication(argc, argv);
        GPU::setGpuSettingsStore(&settings());
        // An empty handler returns at once, so a warning cannot stop an unattended run.
        GPU::GPUCaps::setWarningBox([](const QString&, const QString&) {});
        DataView::setInputStateQuery([] { return heldButtons; }, [] { return heldModifiers; });
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the input query and the settings store are
        // unhooked while the application still exists.
        DataView::setInputStateQuery({}, {});
        GPU::setGpuSettingsStore(nullptr);
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

// Registers the environment during static initialisation, before the tests run; the comma
// expression just gives the constant a value. GoogleTest owns the object and deletes it.
const bool registered = (::testing::AddGlobalTestEnvironment(new ViewEnvironment), true);

} // namespace

std::unique_ptr<DataPyramid> patternPyramid(int width, int height)
{
    PixelPlane plane(0x1Cu, ChannelU8, ISize(width, height));
    // Walks the same channel mask the plane was made with, so the channels filled are those the
    // plane holds.
    for (ChannelIdIterator it(0x1Cu); !it.atEnd(); ++it) {
        std::vector<uint8_t> v(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const QRgb c = patternAt(x, y);
                // Rows follow one another without padding: at width 300, pixel (180, 115) is
                // element 115 x 300 + 180 = 34680. A channel that is neither red nor green gets
                // the blue value.
                v[size_t(y) * size_t(width) + size_t(x)] =
                    uint8_t(*it == ChannelIds::Red ? qRed(c) : *it == ChannelIds::Green ? qGreen(c) : qBlue(c));
            }
        setData(*plane.channelRW(*it), plane.rect(), v.data(), unsigned(width));
    }
    return std::make_unique<DataPyramid>(plane);
}

ShownWindow::ShownWindow(int vw, int vh) : window_(std::make_unique<DataView::ImageWindow>())
{
    heldButtons = Qt::NoButton;
    heldModifiers = Qt::NoModifier;
    DataView::ImageWindowLayout* layout = window_->windowLayout();
    const int barWidth = layout->verticalScrollBar()->sizeHint().width();
    const int barHeight = layout->horizontalScrollBar()->sizeHint().height();
    // The window is larger than the requested viewport by the scroll bars and 2 pixels each way.
    // With bars 15 pixels wide, a 400-pixel viewport needs a width of 417.
    window_->resize(vw + 2 + barWidth, vh + 2 + barHeight);
    window_->move(100, 100);
    window_->show();
    (void)QTest::qWaitForWindowExposed(window_.get());
    QApplication::processEvents();
}

ShownWindow::~ShownWindow()
{
    // Tool, filter and image are released while the window still exists, since each of these steps
    // calls into it.
    window_->setTool(nullptr);
    window_->setFilter(nullptr);
    clearImage();
    window_.reset();
    heldButtons = Qt::NoButton;
    heldModifiers = Qt::NoModifier;
}

void ShownWindow::setImage(int width, int height)
{
    // The viewport is given a raw pointer to the pyramid, so the old one is disconnected before
    // the assignment below would delete it.
    clearImage();
    pyramid_ = patternPyramid(width, height);
    window_->mainViewport()->connectSource(pyramid_.get(), DPoint(0, 0), 0);
    QApplication::processEvents();
}

void ShownWindow::clearImage()
{
    // Does nothing when no image is set, so it can be called repeatedly.
    if (pyramid_ && window_)
        window_->mainViewport()->disconnectSource(pyramid_.get());
    pyramid_.reset();
}

QPoint ShownWindow::toWidget(const QPoint& v) const
{
    // The viewport's place in the widget is read on each call, so a layout change such as showing
    // rulers is followed. With its corner at (20, 20), viewport point (100, 150) becomes (120,
    // 170).
    const IRect& a = window_->mainViewport()->area();
    return QPoint(v.x() + a.left, v.y() + a.top);
}

void ShownWindow::press(const QPoint& p, Qt::MouseButton b, Qt::KeyboardModifiers m)
{
    // The held state and the cursor are set before the event, because a handler may ask for either
    // while it runs.
    heldButtons |= b;
    QCursor::setPos(gpu().mapToGlobal(toWidget(p)));
    QTest::mousePress(&gpu(), b, m, toWidget(p));
}

void ShownWindow::release(const QPoint& p, Qt::MouseButton b, Qt::KeyboardModifiers m)
{
    // Cleared before the event, as Qt leaves the released button out of the held buttons of a
    // release.
    heldButtons &= ~b;
    QCursor::setPos(gpu().mapToGlobal(toWidget(p)));
    QTest::mouseRelease(&gpu(), b, m, toWidget(p));
}

void ShownWindow::doubleClick(const QPoint& p, Qt::KeyboardModifiers m)
{
    QTest::mouseDClick(&gpu(), Qt::LeftButton, m, toWidget(p));
}

void ShownWindow::move(const QPoint& p, Qt::KeyboardModifiers m)
{
    const QPoint w = toWidget(p);
    const QPoint g = gpu().mapToGlobal(w);
    QCursor::setPos(g);
    // Built by hand so that it carries heldButtons: between press and release the move counts as a
    // drag. Qt expects NoButton as the button of a move.
    QMouseEvent e(QEvent::MouseMove, w, g, Qt::NoButton, heldButtons, m);
    QApplication::sendEvent(&gpu(), &e);
}

void ShownWindow::wheel(const QPoint& p, int delta, Qt::KeyboardModifiers m)
{
    const QPoint w = toWidget(p);
    const QPoint g = gpu().mapToGlobal(w);
    // The delta is an angle in eighths of a degree, so 120 is one notch of a common wheel; the
    // pixel delta stays empty.
    QWheelEvent e(QPointF(w), QPointF(g), QPoint(), QPoint(0, delta), heldButtons, m, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&gpu(), &e);
}

void ShownWindow::key(int k, bool press, Qt::KeyboardModifiers m, bool autoRepeat)
{
    // Other keys have no flag, so for them the held state and m pass through unchanged.
    const Qt::KeyboardModifiers flag = k == Qt::Key_Shift     ? Qt::ShiftModifier
                                       : k == Qt::Key_Control ? Qt::ControlModifier
                                       : k == Qt::Key_Alt     ? Qt::AltModifier
                                                              : Qt::NoModifier;
    if (press)
        heldModifiers |= flag;
    else
        heldModifiers &= ~flag;
    // Qt reports a modifier key's event with its own flag toggled against the state given here,
    // as the platform gives the state from before the key: pass that state.
    QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, k, m ^ flag, QString(), autoRepeat);
    QApplication::sendEvent(&gpu(), &e);
}

::testing::AssertionResult pointStaysUnder(DataView::ImageWindow& w, const QPoint& v, const DPoint& before,
                                           double tolerance)
{
    const DPoint after = w.viewportToImage(DPoint(v.x(), v.y()));
    // The tolerance is in image pixels and applies to each axis separately. Callers pass about 0.5
    // / zoom, half a viewport pixel: 0.25 at zoom 2.
    if (std::fabs(after.x - before.x) <= tolerance && std::fabs(after.y - before.y) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "image point under (" << v.x() << ", " << v.y() << ") moved from ("
                                         << before.x << ", " << before.y << ") to (" << after.x << ", " << after.y
                                         << ")";
}

::testing::AssertionResult glideWaitsForTheHeldPress(ShownWindow& s, const QPoint& p,
                                                     const std::function<bool()>& holding,
                                                     const std::function<bool()>& gliding)
{
    s.press(p);
    s.release(p);
    // A finished click must leave neither the wait nor the glide running, or the second press
    // could inherit the first one's timer.
    if (holding() || gliding())
        return ::testing::AssertionFailure() << "the click's half second still runs after its release";
    s.press(p);
    if (!holding() || gliding()) {
        s.release(p);
        return ::testing::AssertionFailure() << "the held press did not start its own half second";
    }
    bool early = false;
    const bool started = QTest::qWaitFor(
        [&] {
            // Checked at each poll and kept once true, so a glide seen while the hold is still
            // pending is not forgotten by the end of the wait.
            early = early || (gliding() && holding());
            return gliding();
        },
        5000);
    // Released before the results are judged, so a failure does not leave the button down.
    s.release(p);
    if (!started)
        return ::testing::AssertionFailure() << "no glide within five seconds of the press";
    if (early)
        return ::testing::AssertionFailure() << "the glide began before the press's half second was over";
    return ::testing::AssertionSuccess();
}

} // namespace ViewTest
