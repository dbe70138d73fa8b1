#pragma once

#include <QObject>

// A signal carrier of the retouching tools' context panel: accept(true) when the panel closes by
// Return, Enter, hiding or deactivation, accept(false) by Escape. The panel's owner emits it.

namespace Orvex::GUI {

class ContextUiEvent : public QObject
{
    Q_OBJECT
public:
    explicit ContextUiEvent(QObject* parent = nullptr);
    ~ContextUiEvent() override;

signals:
    void accept(bool accepted);
};

} // namespace Orvex::GUI
