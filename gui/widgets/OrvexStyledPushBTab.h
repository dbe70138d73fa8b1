#pragma once

#include <QPushButton>

// A checkable, auto-exclusive push button that the application style draws as a tab
// (Orvex::Style::CE_PushTab). Always 20 pixels high; follows the application font.

namespace Orvex::GUI {

class OrvexStyledPushBTab : public QPushButton
{
    Q_OBJECT
public:
    explicit OrvexStyledPushBTab(QWidget* parent = nullptr);
    ~OrvexStyledPushBTab() override;

    // Handed to the style with each paint (drawn as a dashed outline of an unchecked tab).
    bool extraFlag = false;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace Orvex::GUI
