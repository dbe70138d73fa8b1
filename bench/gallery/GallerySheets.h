#pragma once

#include <QImage>

class QStyle;

// The sheets of the gallery, each drawn with the application's current style.
namespace Gallery {

// Real widgets (buttons, fields, sliders, bars, tabs, groups) laid out in a grid and grabbed.
QImage widgetSheet();
// Every interesting state of the standard elements, drawn straight through the style.
QImage stateSheet();
// The system's own elements: swatches, colour button, tab buttons, sliders, panels, dock frames,
// the frameless caption.
QImage customSheet();

} // namespace Gallery
