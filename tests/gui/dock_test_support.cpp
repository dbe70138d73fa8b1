/*
 * Supplies dock tests with a style set before each test, widgets of fixed hints, filled palettes
 * and a main window whose layout is brought to rest before rectangles are measured.
 */
#include "dock_test_support.h"

#include "gui_test_support.h"
#include "widget_test_support.h"

#include <QAction>
#include <QApplication>
#include <QLayout>

namespace DockTest {

void StyledDockTest::SetUp() { GuiTest::installStyle(QStringLiteral("ModernDarkShadow")); }

SizedWidget::SizedWidget(QSize hint, QSize minimum, QWidget* parent) : QWidget(parent), hint_(hint), minimum_(minimum)
{
    setMinimumSize(minimum);
}

Orvex::GUI::ToolPalette* makePalette(const char* id, int actions)
{
    auto* palette = new Orvex::GUI::ToolPalette(id);
    for (int i = 0; i < actions; ++i)
        palette->addAction(new QAction(QStringLiteral("Tool %1").arg(i), palette));
    return palette;
}

MainWindowFixture::MainWindowFixture(QSize size) : central(new SizedWidget(QSize(300, 200), QSize(200, 150)))
{
    // The window takes ownership of the central widget, so the fixture keeps only a plain pointer.
    window.setCentralWidget(central);
    window.resize(size);
}

void MainWindowFixture::relayout()
{
    if (!window.isVisible())
        WidgetTest::showActive(&window);
    // Handling events can change the layout again, hence several passes; invalidating first makes
    // activate() do its work.
    for (int i = 0; i < 3; ++i) {
        window.layout()->invalidate();
        window.layout()->activate();
        QCoreApplication::processEvents();
    }
}

QRect rectIn(QWidget* widget, QWidget* in)
{
    return QRect(widget->mapTo(in, QPoint(0, 0)), widget->size());
}

} // namespace DockTest
