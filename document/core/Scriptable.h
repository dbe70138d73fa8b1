#pragma once
// Scriptable: the base of the document's parameter-carrying objects (layers, document data,
// metadata, blend options, selections, paths, adjustments, effects).
//
// Each object is a Qt object with an intrusive, thread-safe reference count (it lives on the heap
// and is owned by its SharedPtr holders, never by a Qt parent) and a process-unique tag: every
// constructor, the copy constructor included, takes the next tag, so a copy never carries its
// source's tag. Clone is the deep copy that SharedPtr::Detach uses; every concrete class
// implements it through its copy constructor. SaveSettings / LoadSettings write and read the
// object's parameters as a settings group; CreatePropertiesUI makes its property panel.
//
// Threads: reference counts may change on any thread; everything else belongs to the thread that
// owns the object (the GUI thread for the workspace's document). A shared object is never
// changed: writers detach first.

#include "document/core/SharedPtr.h"
#include "foundation/RefCounted.h"
#include "foundation/Tagged.h"

#include <QObject>

class QWidget;

namespace Orvex {
class SettingsGroupRO;
class SettingsGroupRW;
} // namespace Orvex

namespace Orvex::Document {

class BaseAutomationUI;

class Scriptable : public QObject, public RefCounted<MultiThreadedLocks>, public Tagged
{
    Q_OBJECT

public:
    using LockingStrategy = MultiThreadedLocks;

    Scriptable();
    // Qt parent and object name of the source, count 0, a new tag; nothing else is copied.
    Scriptable(const Scriptable& other);
    Scriptable& operator=(const Scriptable&) = delete;
    ~Scriptable() override;

    // A new deep copy with reference count 0; the caller takes the first reference.
    virtual Scriptable* Clone() const = 0;
    // The object's property panel for `object` (the caller owns it), or null: the maker registered
    // for its class (document/core/PropertiesPanels.h), none in a process without widgets.
    virtual BaseAutomationUI* CreatePropertiesUI(Scriptable* object, QWidget* parent);
    virtual void SaveSettings(SettingsGroupRW& group) const;
    virtual void LoadSettings(const SettingsGroupRO& group);
};

} // namespace Orvex::Document
