#pragma once
// What the scene graph needs of the main viewport that shows its composite: the visible part of
// the image and the zoom. The fast viewport of the view layer implements it (with the image it
// displays); the scene graph only reads it, on the GUI thread, and never owns it.

#include "foundation/DRect.h"

namespace Orvex::Document {

class IViewportGeometry
{
public:
    virtual ~IViewportGeometry();
    // The visible rectangle in full-resolution image pixels, optionally clipped to the image.
    virtual DRect visibleImageRect(bool clip) const = 0;
    // Image pixels to screen pixels, horizontally.
    virtual double zoomFactor() const = 0;
};

} // namespace Orvex::Document
