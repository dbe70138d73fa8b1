/*
 * Adds objects to the guard one by one and unblocks the noted ones on destruction.
 */
#include "gui/widgets/SignalsBlocker.h"

namespace Orvex::GUI {

SignalsBlocker::SignalsBlocker(QObject* object) { add(object); }

SignalsBlocker::SignalsBlocker(std::initializer_list<QObject*> objects)
{
    for (QObject* o : objects)
        add(o);
}

SignalsBlocker::~SignalsBlocker()
{
    for (const QPointer<QObject>& o : blocked_)
        if (o)
            o->blockSignals(false);
}

// An object listed twice is already blocked the second time, so it is noted once.
void SignalsBlocker::add(QObject* object)
{
    if (object && !object->signalsBlocked()) {
        object->blockSignals(true);
        blocked_.append(object);
    }
}

} // namespace Orvex::GUI
