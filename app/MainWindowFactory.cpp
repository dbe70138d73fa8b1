#include "app/MainWindowFactory.h"

#include "app/ProductTexts.h"

#include <QApplication>
#include <QWidget>

namespace Orvex {

namespace {

MainWindowFactory& installedFactory()
{
    static MainWindowFactory factory;
    return factory;
}

std::unique_ptr<QWidget> defaultMainWindow()
{
    auto window = std::make_unique<QWidget>();
    window->setObjectName(QStringLiteral("PluginUIClass"));
    window->setWindowTitle(productTitle());
    window->resize(1024, 720);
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
