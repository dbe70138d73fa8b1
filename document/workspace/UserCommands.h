#pragma once
// The command flags of the user commands on the selected layers: which commands the panels and
// menus may offer now. Bits of SO_Flags (smart objects): 3 and 4 edit contents and relink (one
// selected smart object not fully locked), 6 embedded ones can become linked, 7 linked ones can
// be embedded, 9 any of the conversions applies. GUI thread.

#include <cstdint>

namespace Orvex::Document {

class SmartObjectLayer;
class WorkSpace;
struct ActiveLayers;

namespace UserCommands {

// 0 when nothing is selected or a mask or a sub-item is being edited.
uint32_t SO_Flags(const WorkSpace& ws, const ActiveLayers& selection);
// Linked: the content lives in an outside file (a link path and no embedded source).
bool IsLinkedSmartObject(const SmartObjectLayer& layer);

} // namespace UserCommands

} // namespace Orvex::Document
