#pragma once

#include <QBrush>
#include <QIcon>
#include <QList>
#include <QMargins>
#include <QPalette>
#include <QPen>
#include <QPolygon>
#include <QRect>
#include <QRectF>
#include <QStyle>
#include <QStyleOption>

class QLayoutItem;

// The system's own style elements and the option records with which widgets ask for them.
//
// Widgets that must follow the system's look fill one of these records in their paint event and
// ask their style for a custom element (QStyle's custom bases plus a number). Under a style that is
// not one of the system's own the custom elements draw nothing and the custom metrics answer 0.
// Every record keeps Qt's option first; its own fields follow. Records are plain values built on
// the stack for one style call.

namespace Orvex::Style {

// ------------------------------------------------------------------ element numbers
constexpr QStyle::PrimitiveElement PE_ItemViewItemBase = QStyle::PrimitiveElement(QStyle::PE_CustomBase + 1);
constexpr QStyle::PrimitiveElement PE_NewsItemBackground = QStyle::PrimitiveElement(QStyle::PE_CustomBase + 2);
constexpr QStyle::PrimitiveElement PE_ToolButtonFrame = QStyle::PrimitiveElement(QStyle::PE_CustomBase + 3);
constexpr QStyle::PrimitiveElement PE_ToolButtonHighlight = QStyle::PrimitiveElement(QStyle::PE_CustomBase + 4);
constexpr QStyle::PrimitiveElement PE_IndicatorPolygon = QStyle::PrimitiveElement(QStyle::PE_CustomBase + 5);
constexpr QStyle::PrimitiveElement PE_ShadowFrame = QStyle::PrimitiveElement(QStyle::PE_CustomBase + 6);
// The colour slider's strip; the same drawing as CC_ColorSliderGroove.
constexpr QStyle::PrimitiveElement PE_ColorSliderStrip = QStyle::PrimitiveElement(QStyle::PE_CustomBase + 9);

constexpr QStyle::ControlElement CE_ToolPalettePanel = QStyle::ControlElement(QStyle::CE_CustomBase + 1);
// also the background of pop-up panels
constexpr QStyle::ControlElement CE_MouseInfoPanel = QStyle::ControlElement(QStyle::CE_CustomBase + 2);
constexpr QStyle::ControlElement CE_ColorButton = QStyle::ControlElement(QStyle::CE_CustomBase + 3);
constexpr QStyle::ControlElement CE_PushTab = QStyle::ControlElement(QStyle::CE_CustomBase + 4);
constexpr QStyle::ControlElement CE_ColorSwatch = QStyle::ControlElement(QStyle::CE_CustomBase + 5);
constexpr QStyle::ControlElement CE_ColorSwatchMark = QStyle::ControlElement(QStyle::CE_CustomBase + 6);

constexpr QStyle::ComplexControl CC_IconButton = QStyle::ComplexControl(QStyle::CC_CustomBase + 2);
constexpr QStyle::ComplexControl CC_MainWindowFrame = QStyle::ComplexControl(QStyle::CC_CustomBase + 3);
constexpr QStyle::ComplexControl CC_LineDockFrame = QStyle::ComplexControl(QStyle::CC_CustomBase + 4);
constexpr QStyle::ComplexControl CC_FloatingDockFrame = QStyle::ComplexControl(QStyle::CC_CustomBase + 5);
constexpr QStyle::ComplexControl CC_PanelHeader = QStyle::ComplexControl(QStyle::CC_CustomBase + 6);
constexpr QStyle::ComplexControl CC_ColorSwatchPair = QStyle::ComplexControl(QStyle::CC_CustomBase + 7);
constexpr QStyle::ComplexControl CC_ColorSwatchPairSmall = QStyle::ComplexControl(QStyle::CC_CustomBase + 8);
constexpr QStyle::ComplexControl CC_ColorSliderGroove = QStyle::ComplexControl(QStyle::CC_CustomBase + 9);
constexpr QStyle::ComplexControl CC_DualSlider = QStyle::ComplexControl(QStyle::CC_CustomBase + 10);

constexpr QStyle::PixelMetric PM_LineDockEndSpacing = QStyle::PixelMetric(QStyle::PM_CustomBase + 3);
constexpr QStyle::PixelMetric PM_LineDockMarginLeft = QStyle::PixelMetric(QStyle::PM_CustomBase + 4);
constexpr QStyle::PixelMetric PM_LineDockMarginTop = QStyle::PixelMetric(QStyle::PM_CustomBase + 5);
constexpr QStyle::PixelMetric PM_LineDockMarginRight = QStyle::PixelMetric(QStyle::PM_CustomBase + 6);
constexpr QStyle::PixelMetric PM_LineDockMarginBottom = QStyle::PixelMetric(QStyle::PM_CustomBase + 7);
constexpr QStyle::PixelMetric PM_FloatingDockMarginLeft = QStyle::PixelMetric(QStyle::PM_CustomBase + 8);
constexpr QStyle::PixelMetric PM_FloatingDockMarginTop = QStyle::PixelMetric(QStyle::PM_CustomBase + 9);
constexpr QStyle::PixelMetric PM_FloatingDockMarginRight = QStyle::PixelMetric(QStyle::PM_CustomBase + 10);
constexpr QStyle::PixelMetric PM_FloatingDockMarginBottom = QStyle::PixelMetric(QStyle::PM_CustomBase + 11);
constexpr QStyle::PixelMetric PM_NavigatorMaxWidth = QStyle::PixelMetric(QStyle::PM_CustomBase + 16);
constexpr QStyle::PixelMetric PM_TopBarHeight = QStyle::PixelMetric(QStyle::PM_CustomBase + 19);
constexpr QStyle::PixelMetric PM_ParamSpinBoxMinWidth = QStyle::PixelMetric(QStyle::PM_CustomBase + 24);
constexpr QStyle::PixelMetric PM_MainDockBottomHeight = QStyle::PixelMetric(QStyle::PM_CustomBase + 26);
constexpr QStyle::PixelMetric PM_BusyProgressBlockWidth = QStyle::PixelMetric(QStyle::PM_CustomBase + 27);
constexpr QStyle::PixelMetric PM_SliderGrooveInset = QStyle::PixelMetric(QStyle::PM_CustomBase + 28);

// Sub-elements of the colour swatch pairs (rectangles of a complex option, SE_CustomBase + 1..10).
constexpr QStyle::SubElement SE_SwatchFront = QStyle::SubElement(QStyle::SE_CustomBase + 1);
constexpr QStyle::SubElement SE_SwatchBack = QStyle::SubElement(QStyle::SE_CustomBase + 2);
constexpr QStyle::SubElement SE_SwatchReset = QStyle::SubElement(QStyle::SE_CustomBase + 3);
constexpr QStyle::SubElement SE_SwatchExchange = QStyle::SubElement(QStyle::SE_CustomBase + 4);
constexpr QStyle::SubElement SE_SwatchBadge = QStyle::SubElement(QStyle::SE_CustomBase + 5);
constexpr QStyle::SubElement SE_SwatchSmallFront = QStyle::SubElement(QStyle::SE_CustomBase + 6);
constexpr QStyle::SubElement SE_SwatchSmallBack = QStyle::SubElement(QStyle::SE_CustomBase + 7);
constexpr QStyle::SubElement SE_SwatchSmallReset = QStyle::SubElement(QStyle::SE_CustomBase + 8);
constexpr QStyle::SubElement SE_SwatchSmallExchange = QStyle::SubElement(QStyle::SE_CustomBase + 9);
constexpr QStyle::SubElement SE_SwatchSmallBadge = QStyle::SubElement(QStyle::SE_CustomBase + 10);

// Each record has a type of its own, so qstyleoption_cast<const X*> finds exactly it: the plain
// ones from QStyleOption::SO_CustomBase (0xF00), the complex ones from SO_ComplexCustomBase
// (0xF000000, above SO_Complex, so they also pass as QStyleOptionComplex). Records derived from a
// Qt option class of their own (slider, tool button) keep that class's type. All are version 1
// unless said otherwise.
enum OptionType : int {
    SO_ShadowFrame = QStyleOption::SO_CustomBase + 1,
    SO_ToolPalette = QStyleOption::SO_CustomBase + 2,
    SO_ColorSwatch = QStyleOption::SO_CustomBase + 3,
    SO_ColorSwatchMark = QStyleOption::SO_CustomBase + 4,
    SO_IconButton = QStyleOption::SO_ComplexCustomBase + 1,
    SO_MainWindowFrame = QStyleOption::SO_ComplexCustomBase + 3,
    SO_LineDock = QStyleOption::SO_ComplexCustomBase + 4,
    SO_FloatingDock = QStyleOption::SO_ComplexCustomBase + 5,
    SO_PanelHeader = QStyleOption::SO_ComplexCustomBase + 6,
    SO_ColorSwatchPair = QStyleOption::SO_ComplexCustomBase + 7,
    SO_ColorSlider = QStyleOption::SO_ComplexCustomBase + 9,
    SO_DualSlider = QStyleOption::SO_ComplexCustomBase + 10,
};

// ------------------------------------------------------------------ option records
// PE_ShadowFrame: the outline of a frameless dialog, floating dock or rounded widget, drawn on its
// shadow window. Only the width and height of frameRect are read.
struct ShadowStyleOption : QStyleOption {
    enum { Type = SO_ShadowFrame, Version = 1 };
    ShadowStyleOption() : QStyleOption(Version, Type) {}
    QRectF frameRect;        // (0, 0, content width, content height)
    QPalette contentPalette; // the framed content widget's palette
};

// CC_ColorSliderGroove (and PE_ColorSliderStrip): the strip of a colour slider.
struct ColorSliderStyleOption : QStyleOptionComplex {
    enum { Type = SO_ColorSlider, Version = 1 };
    ColorSliderStyleOption() : QStyleOptionComplex(Version, Type) {}
    int handleOffset = 0; // the handle's left corner, pixels from the strip's start
    int margin = 0;       // half the handle size, the strip's inset at both ends
    QBrush groove;        // the colour strip
};

// CC_Slider with a groove brush (version 2 of QStyleOptionSlider). A solid Qt::transparent brush
// means "draw the groove as for any slider".
struct GradientSliderStyleOption : QStyleOptionSlider {
    enum { Version = 2 };
    GradientSliderStyleOption() { version = Version; }
    QBrush groove{Qt::transparent};
};

// CE_ToolPalettePanel: the tool palette's frame and, when movable, its handle. The style writes the
// handle rectangle into the option's rect while drawing it.
struct ToolPaletteStyleOption : QStyleOption {
    enum { Type = SO_ToolPalette, Version = 1 };
    ToolPaletteStyleOption() : QStyleOption(Version, Type) {}
    int dockArea = 0; // fDockArea bits
    bool movable = false;
    bool floating = false;
    int spacing = 0;
    int layoutOrientation = Qt::Vertical;
};

// CE_PushTab: a push button drawn as a tab. The text travels in QStyleOptionToolButton::text.
struct TabButtonStyleOption : QStyleOptionToolButton {
    TabButtonStyleOption() { version = 1; }
    bool dashedOutline = false;
    bool checked = false;
    bool enabled = true;
};

// CE_ColorButton: the colour button's swatch and its running-dash animation.
struct ColorButtonStyleOption : QStyleOptionToolButton {
    ColorButtonStyleOption() { version = 1; }
    QRect colorRect;
    bool animating = false;
    bool flat = true;
    QColor color; // already converted for the screen
    int hasColor = 0; // the value colour's alpha; 0 = no colour (checkerboard)
    QPen animationPen;
    int dashOffset = 0;
};

// CE_ColorSwatch: a colour swatch. An alpha of 0 shows the style's checkerboard.
struct ColorSwatchOption : QStyleOption {
    enum { Type = SO_ColorSwatch, Version = 1 };
    ColorSwatchOption() : QStyleOption(Version, Type) {}
    QColor color;
    bool enabled = true; // false shows the colour as grey
    QColor frameColor;
    int frameWidth = 0;
    int radius = 0;
    bool bevel = false;       // a bevelled frame in the style's colours instead of frameColor
    bool innerBorder = false; // a one-pixel line inside the frame
};

// CE_ColorSwatchMark: the selection mark over a swatch.
struct ColorSwatchMarkStyleOption : QStyleOption {
    enum { Type = SO_ColorSwatchMark, Version = 1 };
    ColorSwatchMarkStyleOption() : QStyleOption(Version, Type) {}
    int inset = 0;
    int radius = 0;
};

// CC_DualSlider: the two-handle slider. The styles accept it only with version >= 1 and
// type >= SO_Complex.
struct DualSliderStyleOption : QStyleOptionComplex {
    enum { Type = SO_DualSlider, Version = 1 };
    DualSliderStyleOption() : QStyleOptionComplex(Version, Type) {}
    QBrush lighterGradient; // the groove (Qt::transparent lets the style choose)
    QBrush gradient;        // the range between the handles (Qt::transparent lets the style choose)
    int reserved = 3;
    QBrush buttonBrush;
    QBrush midlightBrush;
    int halfHandle = 0; // handleWidth / 2
    int otherHalf = 0;  // handleWidth - halfHandle
    int offsetY = 0;
    int leftPos = 0;  // handle centres, pixels from the option's left
    int rightPos = 0;
    bool anyHovered = false;
    bool anyPressed = false;
    bool rightHovered = false;
    bool rightPressed = false;
    bool leftHovered = false;
    bool leftPressed = false;
    int handleWidth = 0;
    int scale = 1; // the interface scale, truncated
};

// CC_MainWindowFrame: the main window's background and dock frames. The four lists run in
// parallel (ring i is entry i of each) and may hold null entries; an entry is drawn when it is a
// layout item with a widget that is not empty.
struct MainWindowStyleOption : QStyleOptionComplex {
    enum { Type = SO_MainWindowFrame, Version = 1 };
    MainWindowStyleOption() : QStyleOptionComplex(Version, Type) {}
    QList<QLayoutItem*> leftDocks, rightDocks, topDocks, bottomDocks;
};

// CC_LineDockFrame and the line-dock margins PM_LineDockMargin*.
struct LineDockStyleOption : QStyleOptionComplex {
    enum { Type = SO_LineDock, Version = 1 };
    LineDockStyleOption() : QStyleOptionComplex(Version, Type) {}
    int sides = 0;                // the dock area: 1 left, 2 right, 4 top, 8 bottom; 0 outside a main window
    QMargins margins;             // the dock's contents margins; an edge line where one is above 0
    int orientation = Qt::Vertical; // Qt::Horizontal along a top or bottom area
    QRect leadingSeparator;
    QRect trailingSeparator;
};

// CC_FloatingDockFrame: the floating dock's background.
struct FloatingDockStyleOption : QStyleOptionComplex {
    enum { Type = SO_FloatingDock, Version = 1 };
    FloatingDockStyleOption() : QStyleOptionComplex(Version, Type) {}
    QMargins margins;
};

// CC_IconButton: the news button.
struct IconButtonStyleOption : QStyleOptionComplex {
    enum { Type = SO_IconButton, Version = 1 };
    IconButtonStyleOption() : QStyleOptionComplex(Version, Type) {}
    QIcon icon;
    bool checked = false;
    bool pressed = false;
};

// CC_PanelHeader: the header band of a floating window or panel.
struct PanelHeaderStyleOption : QStyleOptionComplex {
    enum { Type = SO_PanelHeader, Version = 1 };
    PanelHeaderStyleOption() : QStyleOptionComplex(Version, Type) {}
    int headerHeight = 0;
    int titleFlag = 0; // 1 draws the title
    bool floating = false;
    bool hasColor = false;
    QColor color;
    bool rounded = false;
    bool bottomLine = false;
    QString title;
};

// CC_ColorSwatchPair / CC_ColorSwatchPairSmall: foreground and background swatches.
struct ColorSwatchPairStyleOption : QStyleOptionComplex {
    enum { Type = SO_ColorSwatchPair, Version = 1 };
    ColorSwatchPairStyleOption() : QStyleOptionComplex(Version, Type) {}
    QColor first;  // foreground
    QColor second; // background
};

// PE_IndicatorPolygon: an arrow polygon in painter coordinates.
struct ToolButtonPolygonOption : QStyleOptionToolButton {
    ToolButtonPolygonOption() { version = 1; }
    QPolygon polygon;
};

} // namespace Orvex::Style
