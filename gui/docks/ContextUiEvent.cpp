/*
 * Gives the accept signal an object whose lifetime a Qt parent can manage.
 */
#include "gui/docks/ContextUiEvent.h"

namespace Orvex::GUI {

ContextUiEvent::ContextUiEvent(QObject* parent) : QObject(parent) {}
ContextUiEvent::~ContextUiEvent() = default;

} // namespace Orvex::GUI
