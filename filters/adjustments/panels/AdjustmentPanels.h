#pragma once
// RegisterAdjustmentPanels: gives the adjustments their property panels through the document
// core's panel registry (Scriptable::CreatePropertiesUI of an adjustment, with its adjust layer
// as the edited object). Calling it again changes nothing. GUI thread.

namespace Orvex::Document {

void RegisterAdjustmentPanels();

} // namespace Orvex::Document
