#pragma once

#include <Qt>
#include <QString>

class QClipboard;
class QUrl;

// Small shell functions of the application: opening an address with the system, the mouse
// buttons held, the clipboard, the product's registry key and the platform's tag.
// GUI thread (platformTag and productRegistryKey: any thread).

namespace Orvex {

// Hands the fully encoded address to the desktop's handler (QDesktopServices), then raises and
// activates the active window, if any. False when the desktop has nothing to open it with.
bool openUrl(const QUrl& url);
// The buttons held down now: left 1, right 2, middle 4, first extra 8, second extra 16.
Qt::MouseButtons currentMouseButtons();
QClipboard* appClipboard();
// "SOFTWARE\Orvex\Pentimore": the product's key of the machine's settings.
QString productRegistryKey();
// The platform as the maker's services know it: "linux64" for this build.
QString platformTag();

} // namespace Orvex
