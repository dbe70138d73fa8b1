#pragma once
// The closer of the retouching filter's tool-options pop-up: the pop-up's event filter that turns
// its ways of closing into the carrier's accept signal. Escape rejects; Return, Enter, hiding and
// losing the activation accept. It draws the menu frame under the pop-up and passes status tips to
// the image window's status bar. GUI thread only.

#include "gui/docks/ContextUiEvent.h"

namespace Orvex::Document::Filters {

class ContextUiCloser : public GUI::ContextUiEvent
{
    Q_OBJECT

public:
    explicit ContextUiCloser(QObject* parent) : ContextUiEvent(parent) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

    bool done = false;
};

} // namespace Orvex::Document::Filters
