#pragma once

#include <QColor>

// The vignette's parameters: a colour laid over the image's borders through a mask that is 0 in
// an elliptical or rounded-rectangular centre and 255 outside a wider curve. A record equal to
// the defaults means no vignette.

namespace Orvex::Document {

struct VignetteParams
{
    QColor color = QColor(255, 255, 255);
    int amount = 0;     // opacity abs(amount) / 100; panel range 0..100
    int midpoint = 50;  // size of the clear centre; 50 keeps the half-size radii; 1..100
    int roundness = 0;  // below 0 squarer, above 0 rounder (100: a circle); -100..100
    int feather = 35;   // width of the transition; 0..100
    int shiftX = 0;     // centre shift in hundredths of half the width, to the right; -100..100
    int shiftY = 0;     // centre shift in hundredths of half the height, upwards; -100..100

    // Everything but the colour back to the defaults.
    void reset()
    {
        amount = 0;
        midpoint = 50;
        roundness = 0;
        feather = 35;
        shiftX = 0;
        shiftY = 0;
    }

    bool operator==(const VignetteParams& o) const
    {
        return color == o.color && amount == o.amount && midpoint == o.midpoint && roundness == o.roundness &&
               feather == o.feather && shiftX == o.shiftX && shiftY == o.shiftY;
    }
    bool operator!=(const VignetteParams& o) const { return !(*this == o); }
};

} // namespace Orvex::Document
