/*
 * Queues one size adjustment for each Show event of a watched widget and lets the event itself
 * pass on.
 */
#include "filters/adjustments/lutedit/ShowAdjustFilter.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace Orvex::Document {

bool ShowAdjustFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        // The widget may be deleted before the queued call runs; the QPointer is then null.
        QPointer<QWidget> widget = static_cast<QWidget*>(watched);
        QTimer::singleShot(0, this, [widget] {
            if (!widget)
                return;
            widget->adjustSize();
            if (QWidget* parent = widget->parentWidget())
                if (QWidget* grandparent = parent->parentWidget())
                    grandparent->adjustSize();
        });
    }
    return false;
}

} // namespace Orvex::Document
