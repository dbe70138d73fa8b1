/*
 * Blocks the signals of a list of objects and returns the ones it changed; the caller keeps that
 * list and hands it to restoreSignals() when done.
 */
#include "foundation/SignalBlocker.h"

#include <QObject>

namespace Orvex {

BlockedSignals blockSignalsOf(QObject* object)
{
    return blockSignalsOfAll({object});
}

BlockedSignals blockSignalsOfAll(const QList<QObject*>& objects)
{
    BlockedSignals blocked;
    for (QObject* object : objects) {
        // An object listed twice is already blocked the second time, so it is recorded once.
        if (!object || object->signalsBlocked())
            continue;
        blocked.append(QPointer<QObject>(object));
        object->blockSignals(true);
    }
    return blocked;
}

void restoreSignals(BlockedSignals& blocked)
{
    for (const QPointer<QObject>& object : blocked) {
        if (object)
            object->blockSignals(false);
    }
    // Emptying the list makes a second call harmless to blocks set since.
    blocked.clear();
}

} // namespace Orvex
