#pragma once

#include <QList>
#include <QPointer>

class QObject;

// Blocks the signals of objects while code sets them and unblocks afterwards exactly those it
// blocked itself, if they still exist: an object someone else had blocked stays blocked, and an
// object deleted in between is skipped. Panels and dialogs set their controls this way.
// Same thread as the objects.

namespace Orvex {

using BlockedSignals = QList<QPointer<QObject>>;

BlockedSignals blockSignalsOf(QObject* object);
BlockedSignals blockSignalsOfAll(const QList<QObject*>& objects);
void restoreSignals(BlockedSignals& blocked);

} // namespace Orvex
