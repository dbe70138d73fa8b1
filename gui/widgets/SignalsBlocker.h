#pragma once

#include <QObject>
#include <QPointer>
#include <QVector>

#include <initializer_list>
#include <type_traits>

// Blocks the signals of a set of objects for one scope. Only objects that were not blocked
// already are blocked, and exactly those (when they still exist) are unblocked at the end, so
// nested blockers and objects the caller blocked itself keep their state. GUI thread.

namespace Orvex::GUI {

class SignalsBlocker
{
public:
    explicit SignalsBlocker(QObject* object);
    SignalsBlocker(std::initializer_list<QObject*> objects);
    template <class List, class = std::enable_if_t<!std::is_convertible_v<const List&, QObject*>>>
    explicit SignalsBlocker(const List& objects)
    {
        for (QObject* o : objects)
            add(o);
    }
    ~SignalsBlocker();
    SignalsBlocker(const SignalsBlocker&) = delete;
    SignalsBlocker& operator=(const SignalsBlocker&) = delete;

private:
    void add(QObject* object);
    QVector<QPointer<QObject>> blocked_;
};

// Runs f with the object's signals blocked and restores the previous blocking state after.
template <class F>
void withSignalsBlocked(QObject* object, F&& f)
{
    const bool was = object->blockSignals(true);
    f();
    object->blockSignals(was);
}

} // namespace Orvex::GUI
