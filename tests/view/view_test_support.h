#pragma once
// Shared by the view tests: one offscreen QApplication for the binary, an in-memory GPU settings
// store, the held buttons and modifiers that the window asks the platform for (driven by the
// helpers below), and a shown image window with a pattern image of a chosen size.

#include "algorithms/pyramid/DataPyramid.h"
#include "view/ImageWindow.h"
#include "view/SnapContext.h"

#include <gtest/gtest.h>

#include <QPoint>

#include <functional>
#include <memory>

namespace ViewTest {

// What queryMouseButtons and queryKeyboardModifiers answer during a test.
extern Qt::MouseButtons heldButtons;
extern Qt::KeyboardModifiers heldModifiers;

// RGB image whose pixel (x, y) is (x & 255, y & 255, (x + y) & 255).
std::unique_ptr<Orvex::DataStorage::DataPyramid> patternPyramid(int width, int height);
inline QRgb patternAt(int x, int y) { return qRgb(x & 255, y & 255, (x + y) & 255); }

inline Orvex::DataView::GuideRec guide(double x, double y, float angle)
{
    Orvex::DataView::GuideRec g;
    g.x = x;
    g.y = y;
    g.angle = angle;
    return g;
}

// The rulers' units and the context's resolution (dots per inch on both axes).
void setRulerUnits(Orvex::DataView::SnapContext& context, int units, double dpi);

class ShownWindow
{
public:
    // A window whose viewport is viewportWidth x viewportHeight pixels.
    ShownWindow(int viewportWidth = 400, int viewportHeight = 300);
    ~ShownWindow();
    Orvex::DataView::ImageWindow& window() { return *window_; }
    Orvex::GPU::GPUWidget& gpu() { return *window_->gpuWidget(); }
    // Shows an image of the size in the main viewport (replacing an earlier one).
    void setImage(int width, int height);
    void clearImage();
    Orvex::DataStorage::DataPyramid* pyramid() { return pyramid_.get(); }

    // Input as the user gives it: QTest presses, releases and keys on the GPU widget, and
    // moves and wheel turns sent to it (QTest moves only the cursor on this platform).
    void press(const QPoint& p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier);
    void release(const QPoint& p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier);
    void move(const QPoint& p, Qt::KeyboardModifiers m = Qt::NoModifier);
    void wheel(const QPoint& p, int delta, Qt::KeyboardModifiers m = Qt::NoModifier);
    // m: the modifiers held once the key went down or up (what QKeyEvent::modifiers reports).
    void key(int key, bool press, Qt::KeyboardModifiers m = Qt::NoModifier, bool autoRepeat = false);
    void doubleClick(const QPoint& p, Qt::KeyboardModifiers m = Qt::NoModifier);
    // Viewport pixel -> GPU widget pixel.
    QPoint toWidget(const QPoint& viewportPoint) const;

private:
    std::unique_ptr<Orvex::DataView::ImageWindow> window_;
    std::unique_ptr<Orvex::DataStorage::DataPyramid> pyramid_;
};

// Fails unless the image point under the viewport point is the same before and after.
::testing::AssertionResult pointStaysUnder(Orvex::DataView::ImageWindow& w, const QPoint& viewportPoint,
                                           const Orvex::DPoint& imagePointBefore, double tolerance = 0.51);

// A click at p, then a press held at p until gliding() holds: fails unless the click's release
// ended its half second (holding()) and the held press started its own, which runs out before
// the glide begins.
::testing::AssertionResult glideWaitsForTheHeldPress(ShownWindow& s, const QPoint& p,
                                                     const std::function<bool()>& holding,
                                                     const std::function<bool()>& gliding);

} // namespace ViewTest
