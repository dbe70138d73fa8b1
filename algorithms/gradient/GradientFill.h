#pragma once
// Gradient fill: a GradientData drawn into every channel of a plane over an update area, in one
// of five shapes, optionally only where a mask channel is not zero. placeGradient lays a gradient
// out in a rectangle (centre offset, angle, scale of the half extent); drawGradient overwrites
// the channels (no blending): the colour columns take the stops' colours converted to the
// plane's format and profile, the transparency column the stops' opacities.
//
// Runs on the calling thread; the plane must not be written by anyone else meanwhile. Planes of
// mixed or user sample types, masks of other sizes than the plane and empty areas draw nothing.

#include "algorithms/gradient/GradientData.h"
#include "foundation/PointT.h"
#include "foundation/ProgressData.h"
#include "foundation/RectRegion.h"
#include "storage/PixelPlane.h"

namespace Orvex::DataStorage {

enum GradientShape : int { Linear = 0, Radial = 1, Angle = 2, Reflected = 3, Diamond = 4 };

struct GradientParams
{
    int shape = Linear;
    int opacity = 100;    // carried for the caller
    int blendMode = 2;    // carried for the caller
    bool reverse = false;
    bool dither = false;
    DPoint start;
    DPoint end;
};

struct GradientPlacement
{
    int shape = Linear;
    int opacity = 100;
    int blendMode = 2;
    bool reverse = false;
    bool dither = false;
    double offsetX = 0.0, offsetY = 0.0;  // centre offset in units of the rectangle's size
    double angle = 0.0;                   // degrees, counter-clockwise on screen (90 points up)
    double scale = 1.0;                   // of the half extent along the direction
};

// The dither's draw, 0..32767, from the pixel and the channel alone: a dithered picture is the
// same whenever, on whichever thread and in whatever pieces it is drawn, so the view, a render
// again under a new layer, the saved file and the print all agree.
int ditherDraw(int x, int y, int channel);
// Distance from the centre of (x1, y1, x2, y2) to its border along the angle (degrees).
double rectHalfExtent(double x1, double y1, double x2, double y2, double angleDegrees);
// Start and end points for the layout in the rectangle; both (0, 0) for an empty rectangle.
void placeGradient(GradientParams& out, const GradientPlacement& layout, const IRect& rect);
// Draws into every channel (ids 1..30) of the plane over the area; the points are at full
// resolution and scaled by 2^-level. A cancelled progress record stops after the current tile.
void drawGradient(PixelPlane& plane, const GradientData& gradient, const GradientParams& params,
                  const RectRegion& area, const DataChannel* mask = nullptr, int level = 0,
                  ProgressData* progress = nullptr);

} // namespace Orvex::DataStorage
