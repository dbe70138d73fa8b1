/*
 * Out-of-line parts of the docking types: a missing side record reads as thickness 0 and no forced
 * scroll bar, so callers need no null test.
 */
#include "gui/docks/DockTypes.h"

#include "gui/styles/UiScale.h"

namespace Orvex::GUI {

DockOptions::~DockOptions() = default;

int scaledMaxThickness(const PDockSideData& data) { return data ? int(Style::uiScale() * data->maxThickness) : 0; }
int scaledMinThickness(const PDockSideData& data) { return data ? int(Style::uiScale() * data->minThickness) : 0; }
bool alwaysShowScrollBar(const PDockSideData& data) { return data && data->alwaysShowScrollBar; }
PDockSideData makeDockSideData() { return std::make_shared<DockSideData>(); }

} // namespace Orvex::GUI
