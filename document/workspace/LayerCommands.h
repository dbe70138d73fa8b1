#pragma once
// The layer commands of the main window, the layer panel and the file loader, each one undo step
// of the workspace: merging in its five variants, rasterising, and the state words the layer
// panel enables its commands from. GUI thread.

#include "document/workspace/WorkSpace.h"

#include <functional>

namespace Orvex::Document {

// Asked first by CreateFilter when set; a filter it returns is used as if made by class name.
using FilterFactoryHook = std::function<WorkSpaceFilter::ptr_t(const QString& className, WorkSpace* ws,
                                                               const SettingsGroupRO* settings)>;
void SetFilterFactoryHook(FilterFactoryHook hook);

// Filter classes by name: a factory per class, registered by the filter's own area. (Qt's value
// registry cannot tell which registered types are filters, so a registered name could not be
// made into one safely.)
using FilterClassFactory = std::function<WorkSpaceFilter*()>;
void RegisterFilterClass(const QString& className, FilterClassFactory factory);

// Shows a failure of CreateFilter made without `error` (the panel library's message box); without
// one the failure is a warning on "lib.doc".
using FilterFailureReporter = void (*)(const QString& title, const QString& text);
void SetFilterFailureReporter(FilterFailureReporter reporter);

// A filter made by its registered class name and checked against the workspace. A smart object
// selected alone refuses filters that do not work on it (unless the class says "NoSmartFilter")
// and is treated as a raster layer during the check. Failures go to `error` when given, else
// to the failure reporter; the result is then null. Names of tools ("::Tool::") give null silently.
WorkSpaceFilter::ptr_t CreateFilter(WorkSpace& ws, const QString& className, const SettingsGroupRO* settings,
                                    bool interactive, QString* error);

// Merge types: 1 "Merge Group", 2 "Merge Clipping Mask" (each clipping group of the ids once and
// whole), 8 "Merge Visible", 16 "Merge All", any other "Merge Layers".
void MergeLayers(WorkSpace& ws, const std::vector<uint32_t>& ids, int type);
// The listed layer rasterised under the label ("Rasterize Layer" when empty).
void RasterizeLayers(WorkSpace& ws, const std::vector<uint32_t>& ids, const QString& label);

// Bit 0: some selected layer is hidden; bit 1: some is visible.
int GetSelectionVisibility(const DocumentData& document, const ActiveLayers& selection);

// The enable word of the smart-object commands: 0x2 the selection can be edited, 0x4 one shown
// embedded smart object, 0x18 one unlocked smart object, 0x20 one embedded smart object, 0x240
// a selected unlocked embedded one, 0x100 an unlocked linked one in the document, 0x280 selected
// linked ones not all missing, 0x400 a linked file changed. The selection's mask target and
// sub-kind are its two markers.
unsigned GetSmartObjectCommandState(const DocumentData& document, const ActiveLayers& selection);

} // namespace Orvex::Document
