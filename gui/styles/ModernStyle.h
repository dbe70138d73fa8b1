#pragma once

#include "gui/styles/OrvexStyle.h"

#include <QFrame>
#include <QStyleOption>

// The flat modern style (":/Styles/ModernStyle/") and its grey variant ModernGray
// (":/Styles/ModernGray/"). It keeps OrvexStyle's palettes, pixmap loading, scale, event filter
// and progress animation, and replaces polish, metrics, geometry, hints and all drawing; what it
// does not draw itself goes to OrvexStyle. Lengths are S(v) = v x scale. Widgets steer the look
// through dynamic properties (orvexShape, SpinBoxDownArrow, noDownBorder, RectangularPushButton,
// ...; a missing one reads false). Style kind 1. Files: ModernStyle.cpp (class, polish, metrics,
// geometry), ModernStyleDrawing.cpp (primitives, controls) and ModernStyleComplex.cpp.

namespace Orvex::Style {

class ModernStyle : public OrvexStyle
{
    Q_OBJECT
public:
    ModernStyle();
    ~ModernStyle() override;

    using OrvexStyle::polish;
    using OrvexStyle::unpolish;
    void polish(QApplication* app) override;
    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                           const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    int styleKind() const override { return 1; }
    void tabLayout(const QStyleOptionTab* option, const QWidget* widget, QRect* textRect,
                   QRect* iconRect) const override;

    // The pixmap under path in QPixmapCache, loaded (SVG at the interface scale) when missing.
    static bool cacheStylePixmap(const QString& path);
    // The cached pixmap centred on centre with every pixel passed through QColor::lighter(factor).
    static void drawLighterPixmap(QPainter* painter, const QString& path, const QPointF& centre, int factor);
    // The keyboard-focus outline, drawn only with State_HasFocus.
    void drawFocusFrame(const QStyleOption* option, QPainter* painter) const;

protected:
    // The hovered or checked tool-button panel, and the frame of a panel that is not auto-raised.
    void drawToolPanelHighlight(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    void drawToolPanelFrame(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    // A scroll bar of border lines and a pill slider on a fill of the given role; shadowLines adds
    // the shadow styles' extra lines ("OnlyEndBorder", "LineDockScrollBar").
    void drawFlatScrollBar(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget,
                           QPalette::ColorRole fill, bool shadowLines) const;
    // The drop-down arrow picture of the application style's "components" or "topbar" folder.
    static QString arrowPath(const char* folder, const char* state);

private:
    // The elements drawControl draws itself, one function each.
    void drawPushButtonLabel(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawTabBarTab(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawTabBarTabShape(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawTabBarTabLabel(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawMenuItem(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawMenuBarItem(const QStyleOption* opt, QPainter* p) const;
    void drawHeaderSection(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawScrollBarSlider(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawComboBoxLabel(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawToolPalettePanel(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawMouseInfoPanel(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawColorButton(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawPushTab(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawShapedFrame(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    // The elements drawPrimitive draws itself, one function each.
    void drawFrame(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawFrameLineEdit(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawFrameTabWidget(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawPanelButtonCommand(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawPanelButtonTool(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawIndicatorCheckBox(const QStyleOption* opt, QPainter* p) const;
    void drawIndicatorRadioButton(const QStyleOption* opt, QPainter* p) const;
    void drawIndicatorToolBarHandle(const QStyleOption* opt, QPainter* p) const;
    void drawIndicatorToolBarSeparator(const QStyleOption* opt, QPainter* p) const;
    void drawNewsItemBackground(const QStyleOption* opt, QPainter* p) const;
    void drawToolButtonFrame(const QStyleOption* opt, QPainter* p) const;
    void drawIndicatorPolygon(const QStyleOption* opt, QPainter* p) const;
    // The elements drawComplexControl draws itself, one function each.
    void drawSpinBox(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const;
    void drawComboBox(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const;
    void drawSlider(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const;
    void drawToolButton(ComplexControl control, const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const;
    void drawMainWindowFrame(const QStyleOptionComplex* opt, QPainter* p) const;
    void drawLineDockFrame(const QStyleOptionComplex* opt, QPainter* p) const;
    void drawFloatingDockFrame(const QStyleOptionComplex* opt, QPainter* p) const;
    void drawPanelHeader(const QStyleOptionComplex* opt, QPainter* p) const;
    void drawColorSwatchPair(ComplexControl control, const QStyleOptionComplex* opt, QPainter* p,
                             const QWidget* w) const;
    void drawColorSliderGroove(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const;
    void drawDualSlider(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const;
};

class ModernGray : public ModernStyle
{
    Q_OBJECT
public:
    ModernGray();
    ~ModernGray() override;
};

// A shaded or plain panel with rounded corners; shadow is a QFrame::Shadow value.
void qDrawStylePanel(QPainter* painter, const QRect& rect, const QPalette& palette, int shadow, int lineWidth,
                     int radius, const QBrush* fill);

} // namespace Orvex::Style
