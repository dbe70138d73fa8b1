/*
 * Passes a widget's own size hint straight through, or an invalid size without a widget.
 */
#include "gui/docks/MainWindowItem.h"

#include <QWidget>

namespace Orvex::GUI {

MainWindowItem::MainWindowItem(QWidget* widget) : QWidgetItem(widget) {}
MainWindowItem::~MainWindowItem() = default;

QSize MainWindowItem::sizeHint() const { return wid ? wid->sizeHint() : QSize(); }

} // namespace Orvex::GUI
