#include "app/ShellServices.h"

#include "app/ProductTexts.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QUrl>
#include <QWidget>

namespace Orvex {

bool openUrl(const QUrl& url)
{
    const bool opened = QDesktopServices::openUrl(QUrl::fromEncoded(url.toEncoded(QUrl::FullyEncoded)));
    if (QWidget* active = QApplication::activeWindow()) {
        active->raise();
        active->activateWindow();
    }
    return opened;
}

Qt::MouseButtons currentMouseButtons()
{
    return QGuiApplication::mouseButtons() &
           (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton | Qt::XButton1 | Qt::XButton2);
}

QClipboard* appClipboard()
{
    return QGuiApplication::clipboard();
}

QString productRegistryKey()
{
    return QStringLiteral("SOFTWARE\\") + QStringLiteral("Orvex") + QLatin1Char('\\') + applicationName();
}

QString platformTag()
{
    return QStringLiteral("linux64");
}

} // namespace Orvex
