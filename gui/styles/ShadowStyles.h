#pragma once

#include "gui/styles/ModernStyle.h"

// The shadow styles, the current product look: ModernDarkShadow (the default), and
// ModernLightShadow and ModernMidShadow, which change only their name and resource folder.
// Fields, buttons, tabs, menus, sliders and scroll bars get rounded outlines with a
// keyboard-focus colour, spin boxes an inner shadow, pop-up panels a drop shadow, text-only tool
// buttons a glow under the mouse. What they do not draw goes to ModernStyle. Files:
// ShadowStyles.cpp (classes, polish, metrics, geometry) and ShadowStyleDrawing.cpp.

namespace Orvex::Style {

class ModernDarkShadow : public ModernStyle
{
    Q_OBJECT
public:
    ModernDarkShadow();
    ~ModernDarkShadow() override;

    using ModernStyle::polish;
    using ModernStyle::unpolish;
    void polish(QApplication* app) override;
    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    void drawItemText(QPainter* painter, const QRect& rect, int alignment, const QPalette& palette, bool enabled,
                      const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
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

    // Whether the object or an ancestor is a floating dock.
    static bool isInFloatingDock(const QObject* object);
    // A half disc (left or right half of the rectangle's ellipse): the dual slider's handles.
    static void drawHalfDisc(QPainter* painter, const QRect& rect, bool left);

private:
    // The elements drawControl draws itself, one function each.
    void drawTabBarTabShape(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawMenuItem(ControlElement element, const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawScrollBarSlider(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawToolPalettePanel(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawMouseInfoPanel(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawPushTab(ControlElement element, const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    // The elements drawComplexControl draws itself, one function each.
    void drawSpinBox(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const;
    void drawComboBox(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const;
    void drawSlider(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const;
    void drawMainWindowFrame(const QStyleOptionComplex* opt, QPainter* p) const;
    void drawLineDockFrame(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const;
    void drawFloatingDockFrame(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const;
    void drawPanelHeader(const QStyleOptionComplex* opt, QPainter* p) const;
    void drawColorSliderGroove(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const;
    void drawDualSlider(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const;
    // The elements drawPrimitive draws itself, one function each.
    void drawFrameLineEdit(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawPanelButtonCommand(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawPanelButtonTool(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawIndicatorRadioButton(const QStyleOption* opt, QPainter* p) const;
    void drawShadowFrame(const QStyleOption* opt, QPainter* p) const;
};

class ModernLightShadow : public ModernDarkShadow
{
    Q_OBJECT
public:
    ModernLightShadow();
    ~ModernLightShadow() override;
};

class ModernMidShadow : public ModernDarkShadow
{
    Q_OBJECT
public:
    ModernMidShadow();
    ~ModernMidShadow() override;
};

} // namespace Orvex::Style
