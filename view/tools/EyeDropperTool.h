#pragma once
// EyeDropperTool: takes colours from the image for a panel. The panel makes it the window's tool,
// gives it the image to sample (a plane, a pyramid's finest level or one pyramid level) and
// listens to its signals. A pick averages the square of sampleSize pixels around the pointed
// pixel, weighted by transparency, and reports the colour opaque in the source's own colour model
// and profile; a square that is nearly transparent is no pick. Optional point types (Shift add,
// Alt subtract) and colour tracking (the colour under the pointer on every move).
//
// GUI thread only; sampling reuses one per-thread buffer.

#include "algorithms/pyramid/DataPyramid.h"
#include "cmm/manager/ColorExchange.h"
#include "view/AbstractTool.h"

#include <QCursor>
#include <QObject>

namespace Orvex::DataView {

class EyeDropperTool : public QObject, public AbstractTool
{
    Q_OBJECT

public:
    EyeDropperTool();
    ~EyeDropperTool() override;

    void setSource(DataStorage::PixelPlane* plane);
    void setSource(DataStorage::DataPyramid* pyramid);
    void setSource(DataStorage::DataPyramid::Level* level);
    bool hasSource() const { return plane_ || pyramid_ || level_; }

    void attach(ImageWindow* window) override;
    void detach() override;
    void modeFlags(int& flags) const override { flags = 3; }
    using AbstractTool::modeFlags;
    void UpdateCursor(int state) override;
    void onOffsetChanged(const QPoint& pos) override;
    void onLeave(const QPoint& pos) override;
    void mousePressEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                         Qt::MouseButton button, bool* handled, int time, const TabletState* tablet) override;
    void mouseReleaseEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                           Qt::MouseButton button, bool* handled, int time, const TabletState* tablet) override;
    void mouseMoveEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, bool* handled,
                        int time, const TabletState* tablet) override;
    void keyPressEvent(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool* handled, int time) override;
    void keyReleaseEvent(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool* handled, int time) override;

    // The averaged colour of the square of `size` around the point; false (out untouched) without
    // a source, outside the image or when the square is nearly transparent.
    bool pickColor(const IPoint& point, DataStorage::ColorExchange& out, int size);
    DataStorage::ColorExchange sampleArea(const IRect& rect) const;
    const char* cursorName() const;

    int sampleSize = 3;
    bool pointTypeMode = false;
    int pointType = 0;
    int defaultPointType = 0;
    bool trackColor = false;

signals:
    void colorSelected(Orvex::DataStorage::ColorExchange color, Orvex::IPoint p);
    void pointSelected(Orvex::IPoint p, int mode);
    void colorRequested();
    void mousePress(Orvex::DataStorage::ColorExchange color, Orvex::IPoint p);
    void mouseRelease();
    void pointTypeChanged(int type);
    void disconnected();
    void currentColor(Orvex::DataStorage::ColorExchange color, Orvex::IPoint p, bool mousePressed);

private:
    ISize imageSize() const;
    int pointTypeOf(Qt::KeyboardModifiers modifiers) const;
    void modifiersChanged(int key, Qt::KeyboardModifiers modifiers, bool* handled);

    QCursor cursors_[3];
    DataStorage::PixelPlane* plane_ = nullptr;
    DataStorage::DataPyramid* pyramid_ = nullptr;
    DataStorage::DataPyramid::Level* level_ = nullptr;
    bool pressed_ = false;
};

} // namespace Orvex::DataView

Q_DECLARE_METATYPE(Orvex::IPoint)
