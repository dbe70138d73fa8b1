#pragma once

#include <Qt>
#include <QRegion>

class QApplication;
class QComboBox;
class QCoreApplication;
class QFrame;
class QLayout;
class QObject;
class QPalette;
class QRect;
class QStyle;
class QWidget;

// Interface scaling and small widget operations.
//
// The interface is designed at 96 DPI and enlarged as a whole by one scale (at least 1 in
// practice). The first scaling of a widget or layout stores its designed values in dynamic
// properties ("MinSizeScaled", "MaxSizeScaled", "MarginsScaled", "SpacingScaled",
// "VSpacingScaled", "HSpacingScaled", "MinRowScaled", "MinColumnScaled", "FontSizeScaled" on the
// application); every later scaling starts again from them, so scales never compound. Objects
// marked "IgnoreScale" keep their own sizes (their children are still scaled).
// All functions run on the GUI thread.
//
// Widget code: an icon by name is styleIcon (StyleIcons.h); scaling a widget's sizes is
// applyScale/scaleWidget (iconByName, scaleWidgetSizes); a recursive relayout is
// refreshWidgetLayouts (relayoutRecursive); marking objects "IgnoreScale" is setIgnoreScale
// (the three-argument applyScale).

namespace Orvex::Style {

// The largest scale the primary screen allows: min(height / 500, width / 900) of its virtual
// desktop, clamped to [1, 3] and quantised.
double maxScale();
// The automatic scale: the primary screen's logical DPI / 96, clamped to [1, maxScale], quantised.
double screenScale();
// Values above 2 to the nearest 0.5, others to the nearest 0.25 (halves go up).
double quantiseScale(double v);
// The two computations on given screen values (what maxScale and screenScale apply to the
// primary screen; screenScale keeps the DPI factor of its first call).
double maxScaleForDesktop(int width, int height);
double screenScaleForDpi(qreal logicalDpi, double maxScale);
// The scale of the application style when it is one of the system's styles, else 1.0.
double uiScale();

// Installs the style (ownership passes to the application) with the requested scale
// (0 = automatic; above maxScale is lowered to it), drops every fake-disabled look, sets the
// style's standard palette, clears QPixmapCache, rescales every top-level widget and tells the
// application object (its setStyleScale(double) slot and its styleChanged() signal, when it has
// them).
void setUiScale(QStyle* style, double scale);

// scaleWidget with the current style's scale when it is one of the system's; else nothing.
void applyScale(QWidget* widget, bool recursive);
// The widget's minimum and maximum size (rounded) and its layouts; child widgets when recursive.
void scaleWidget(QWidget* widget, double scale, bool recursive);
// Margins and spacings (truncated) of the layout and its child layouts. Null: nothing.
void scaleLayout(QLayout* layout, double scale);
// The application font's pixel size: 12 designed pixels (or the stored "FontSizeScaled") x uiScale.
void scaleApplicationFont(QCoreApplication* app);
// Sets (ignore) or clears "IgnoreScale" on a widget or layout; recursive: on every child widget
// and layout, depth first. Null: nothing.
void setIgnoreScale(QObject* object, bool ignore, bool recursive);

// Invalidates every item of the layout (recursing into sub-layouts), then invalidates and
// activates the layout.
void refreshLayout(QLayout* layout);
// Depth first over the child widgets, then updateGeometry of the widget and refreshLayout of its
// layout.
void refreshWidgetLayouts(QWidget* widget);

// Keeps the frame's shape, makes its shadow plain; an HLine gets height 1, a VLine width 1.
void makePlainLine(QFrame* frame, bool ignoreScale);
// The rectangle with corners rounded by 8 x uiScale; empty for an empty rectangle.
QRegion roundedRegion(const QRect& rect);
// Qt::Dialog | MSWindowsFixedSizeDialogHint | WindowTitleHint | CustomizeWindowHint (0x2001103).
Qt::WindowFlags dialogWindowFlags();
void setComboEditable(QComboBox* combo, bool editable);

// ---- the fake-disabled look: a disabled widget drawn with its enabled colours
// mode 1 switches it on, -1 off; nothing when the widget is already in that state.
void setFakeDisabled(QWidget* widget, int mode, bool recursive);
void applyFakePalette(QWidget* widget, const QPalette& palette, bool recursive);
void restoreFakePalette(QWidget* widget, bool recursive);
// Whether the widget is to be drawn enabled although disabled; the styles ask while drawing.
bool isFakeDisabled(const QWidget* widget, bool start);

} // namespace Orvex::Style
