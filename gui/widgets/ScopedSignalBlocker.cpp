/*
 * Blocks each object as it is added and notes it in a QPointer, which turns null on deletion so
 * the destructor passes over it; null and already blocked objects are skipped.
 */
#include "gui/widgets/ScopedSignalBlocker.h"

namespace Orvex::GUI {

ScopedSignalBlocker::ScopedSignalBlocker(QObject* object) { add(object); }

ScopedSignalBlocker::ScopedSignalBlocker(std::initializer_list<QObject*> objects)
{
    for (QObject* o : objects)
        add(o);
}

ScopedSignalBlocker::~ScopedSignalBlocker()
{
    for (const QPointer<QObject>& o : blocked_)
        if (o)
            o->blockSignals(false);
}

void ScopedSignalBlocker::add(QObject* object)
{
    if (object && !object->signalsBlocked()) {
        object->blockSignals(true);
        blocked_.append(object);
    }
}

} // namespace Orvex::GUI
