/*
 * Creates the main window through a replaceable factory kept for the whole process, falling back
 * to PluginUI when none is set.
 */
#include "app/MainWindowFactory.h"

#include "app/PluginUI.h"

#include <QApplication>
#include <QWidget>

namespace Orvex {

namespace {

MainWindowFactory& installedFactory()
{
    // Built on first use, so a factory may be installed even during static initialisation.
    static MainWindowFactory factory;
    return factory;
}

std::unique_ptr<QWidget> defaultMainWindow()
{
    auto window = std::make_unique<PluginUI>();
    window->setObjectName(QStringLiteral("PluginUIClass"));
    return window;
}

} // namespace

void setMainWindowFactory(MainWindowFactory factory)
{
    installedFactory() = std::move(factory);
}

std::unique_ptr<QWidget> createMainWindow()
{
    const MainWindowFactory& factory = installedFactory();
    return factory ? factory() : defaultMainWindow();
}

} // namespace Orvex
