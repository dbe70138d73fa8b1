#pragma once

#include <QCommonStyle>

// Draws tool buttons flat (icon, menu arrow, text; no panel) and hands every other complex
// control to the application style.

namespace Orvex::GUI {

class OrvexToolButtonStyle : public QCommonStyle
{
    Q_OBJECT
public:
    OrvexToolButtonStyle() = default;
    ~OrvexToolButtonStyle() override;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

} // namespace Orvex::GUI
