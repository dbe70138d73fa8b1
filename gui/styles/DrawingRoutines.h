#pragma once

#include <QColor>
#include <QPainter>
#include <QPalette>
#include <QRegion>
#include <QStyle>
#include <QStyleOption>

class QStyleOption;
class QWidget;
class QWindow;

// Small drawing routines shared by the system's styles (and the widgets that draw shadows).
// They hold no state; GUI thread only.

namespace Orvex::Style {

// Keeps a painter's pen, brush and clip (or, with fullSave, its whole state) and puts it back on
// destruction.
class PainterStateGuard
{
public:
    explicit PainterStateGuard(QPainter* painter, bool fullSave = false);
    ~PainterStateGuard();
    PainterStateGuard(const PainterStateGuard&) = delete;
    PainterStateGuard& operator=(const PainterStateGuard&) = delete;

private:
    QPainter* painter_;
    QPen pen_;
    QBrush brush_;
    QRegion clip_;
    bool hadClip_ = false;
    bool fullSave_;
};

// At the start of a draw call: an option of a widget that only looks disabled ("FakeDisabled")
// is drawn enabled with the active colours; the option's state and colour group are restored on
// destruction, so the caller's option is unchanged afterwards.
class FakeDisabledGuard
{
public:
    FakeDisabledGuard(const QStyleOption* option, const QWidget* widget);
    ~FakeDisabledGuard();
    FakeDisabledGuard(const FakeDisabledGuard&) = delete;
    FakeDisabledGuard& operator=(const FakeDisabledGuard&) = delete;
    bool changed() const { return option_ != nullptr; }

private:
    QStyleOption* option_ = nullptr;
    QStyle::State state_;
    QPalette::ColorGroup group_ = QPalette::Active;
};

// first's alpha with red, green, blue = (second x (100 - percent) + first x percent) / 100.
QColor mixColors(const QColor& first, const QColor& second, int percent);
// A filled triangle of `count` one-pixel lines whose point is at tip moved `offset` pixels in the
// direction (0 left, 1 up, 2 right, 3 down); nothing for count <= 0.
void drawArrowLines(QPainter* painter, QPoint tip, int count, int offset, int direction);
void drawLine(QPainter* painter, const QPoint& from, const QPoint& to);
// Tiles the small grip image along rect (columns for Qt::Vertical, rows otherwise).
void drawToolBarHandleImage(QPainter* painter, const QStyleOption* option, const QRect& rect,
                            Qt::Orientation orientation, const QWidget* widget);
// "%s-%d-%d-%d-%lld-%dx%d": key, state, direction, active sub-controls, palette key, size.
QString uniqueName(const QString& key, const QStyleOption* option, const QSize& size);
QWindow* topLevelWindowHandle(const QWidget* widget);

// The halo around drawn text: every pixel within `reach` of a text pixel (alpha above 20) gets
// `colour` with an alpha that peaks at 128 half-way out; text pixels themselves stay clear.
QImage textGlow(const QImage& text, int reach, const QColor& colour);

// The left or right half of the rectangle's ellipse in the slider-handle colours (the dual slider's
// handles).
void drawHalfDisc(QPainter* painter, const QRect& rect, bool left);

// A soft black shadow reaching `reach` pixels beyond the right and bottom edges of rect, with
// corners of radius `radius` and the given opacity. The painter is left as it was.
void drawDropShadow(QPainter* painter, const QRect& rect, int reach, int radius, qreal opacity);

} // namespace Orvex::Style
