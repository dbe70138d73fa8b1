#pragma once

#include "cmm/engine/Profile.h"

#include <QColor>
#include <QRgb>

#include <vector>

class QImage;
class QWidget;

namespace Orvex::DataStorage {
class ColorExchange;
}

// Colour previews that stand for document colours are shown in the profile of the screen that
// shows the widget ("*SCREEN<n>"). When no transform exists (same profiles, no display profile
// registered) colours pass unchanged. GUI thread.

namespace Orvex::GUI {

// The display profile of the widget's screen; null when none is registered.
CMM::cProfile::ptr_t screenProfileFor(const QWidget* widget);
// The colour value as shown on the widget's screen.
QColor displayColor(const QWidget* widget, const DataStorage::ColorExchange& color);
// Working-RGB 8-bit BGRA pixels into the widget's screen profile, in place.
void convertRgbToDisplay(const QWidget* widget, QRgb* pixels, int count);
void convertToDisplay(const QWidget* widget, std::vector<QColor>& colors);
// A 32-bit image (RGB32 or ARGB32) converted in place.
void convertImageToDisplay(const QWidget* widget, QImage& image);

} // namespace Orvex::GUI
