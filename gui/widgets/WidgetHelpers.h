#pragma once

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QRect>

class QPainter;
class QWidget;

// Small helpers shared by the widgets, the styles and the main window. GUI thread.

namespace Orvex::GUI {

// A soft shadow below and to the right of the rectangle: depth a, overlap b, at the opacity.
// Returns false (nothing to report).
bool drawRectShadow(QPainter* painter, const QRect& rect, int depth, int overlap, double opacity);
// Gives the widget the application's window icon.
void applyApplicationIcon(QWidget* widget);
// The interface font: "Roboto" when installed or registered from the resources, else the
// "Verdana" fallback when the font database has it (logged on "lib.gui").
QFont getRobotoFont();
// The interface font's family name as it stands.
QByteArray interfaceFontName();
// The state icons "<base>-normal.png", "-pressed.png", "-hot.png", "-disabled.png",
// "-pressed-disabled.png", each present one in its mode and state.
QIcon loadStateIcon(const QString& baseName);
// ":/png/Resources/<name>", else ":/png/<name>".
QPixmap loadResourcePixmap(const QString& name);

} // namespace Orvex::GUI
