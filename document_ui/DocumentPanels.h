#pragma once
// RegisterDocumentPanels: gives the document core its widgets: the property panels of the blend
// options and of the shapes, text-on-path and smart-object layers (Scriptable::CreatePropertiesUI
// finds them through the core's panel registry), and the message box that shows a filter which
// cannot be made. A process with widgets calls it once before it asks for a panel; calling it
// again changes nothing. GUI thread.

namespace Orvex::Document {

void RegisterDocumentPanels();

} // namespace Orvex::Document
