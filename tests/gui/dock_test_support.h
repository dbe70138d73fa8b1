#pragma once

// Building blocks of the dock tests: a shown main window with a central widget, palettes with a
// few actions, plain widgets of a fixed hint.

#include "gui/docks/OrvexMainWindow.h"
#include "gui/docks/ToolPalette.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace DockTest {

// Tests of docks run under the product's default style.
class StyledDockTest : public ::testing::Test
{
protected:
    void SetUp() override;
};

// A widget whose size hint and minimum are fixed (what a panel body would ask for).
class SizedWidget : public QWidget
{
public:
    SizedWidget(QSize hint, QSize minimum = QSize(20, 20), QWidget* parent = nullptr);
    QSize sizeHint() const override { return hint_; }
    QSize minimumSizeHint() const override { return minimum_; }

private:
    QSize hint_, minimum_;
};

// A palette "id" with n plain actions (owned by the palette).
Orvex::GUI::ToolPalette* makePalette(const char* id, int actions);

struct MainWindowFixture {
    Orvex::GUI::OrvexMainWindow window;
    SizedWidget* central;
    explicit MainWindowFixture(QSize size = QSize(900, 700));
    void relayout();
};

// The widget's rectangle in the coordinates of `in`.
QRect rectIn(QWidget* widget, QWidget* in);

} // namespace DockTest
