#pragma once

#include <QImage>

// The sheets of the system's own widgets (parameter widgets, colour widgets and gradients, docks
// and dialogs), each built from real widgets under the application's current style and grabbed.
namespace Gallery {

// Parameter widgets: scaled and power parameters, sliders, spin boxes, popup sliders, the angle
// and dual-range parameters, grey mixer, hue disc, shift picker, colour button, tabs.
QImage parameterSheet();
// Colour swatches, colour-space sliders, recent colours, palette field, gradient editor, stop
// panel, range slider, histogram picture, gradient library.
QImage colourSheet();
// The colour dialog on its own.
QImage colourDialogSheet();
// A main window with docks on four sides (tool palettes, panel groups), a floating dock, roll-up
// bar and box, popup dialog, message boxes and a frameless dialog.
QImage dockSheet();

} // namespace Gallery
