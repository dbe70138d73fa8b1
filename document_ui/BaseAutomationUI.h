#pragma once
// BaseAutomationUI: the widget base of every property panel (adjustments, effects, blend options,
// shapes, text on path, smart objects). A change made through a panel can be sent as a named
// command that carries the owner's parameters as a settings group.
//
// SendCommand does nothing while recordCommands is false (the state after construction).
// Otherwise it writes the owner's settings into an in-memory group named after the tag and emits
// WriteCommand with that group; the group lives only while the signal is delivered, so receivers
// read it during the call (direct connection) and never keep the pointer. GUI thread only.
//
// Anchors is a plain Qt object with the same command signal, for code that sends commands
// without being a panel.

#include <QWidget>

namespace Orvex {
class SettingsGroupRO;
} // namespace Orvex

namespace Orvex::Document {

class Scriptable;
class WorkSpace;

class BaseAutomationUI : public QWidget
{
    Q_OBJECT

public:
    explicit BaseAutomationUI(QWidget* parent = nullptr);
    ~BaseAutomationUI() override;

    bool recordCommands() const { return recordCommands_; }
    void setRecordCommands(bool on) { recordCommands_ = on; }

signals:
    void WriteCommand(const char* tag, Orvex::Document::WorkSpace* WS, Orvex::SettingsGroupRO* params);
    void WriteCommand(const char* tag, Orvex::Document::WorkSpace* WS);

public slots:
    void SendCommand(const Orvex::Document::Scriptable* owner, const char* tag, Orvex::Document::WorkSpace* WS);

private:
    bool recordCommands_ = false;
};

class Anchors : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void WriteCommand(const char* tag, Orvex::Document::WorkSpace* WS, Orvex::SettingsGroupRO* params);
    void WriteCommand(const char* tag, Orvex::Document::WorkSpace* WS);
};

} // namespace Orvex::Document
