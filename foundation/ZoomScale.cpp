/*
 * Moves a zoom factor along a table of steps and maps it to a slider position from 0 to 1 and
 * back. Zoom 1.0 sits at 0.5; the 9 intervals below it share the left half equally and the 14
 * above it the right half, with linear interpolation inside each. The two mappings must stay
 * inverse, since gliding goes through both.
 */
#include "foundation/ZoomScale.h"

namespace Orvex {

namespace {

constexpr int kUnitStep = 9; // zoomSteps[9] == 1.0
constexpr int kLowerIntervals = 9;
constexpr int kUpperIntervals = 14;
constexpr double kGlideStep = 0.002; // of the slider's position a tick

// n when it lies on the asked side of zoom, else zoom.
double towards(double zoom, double n, bool out) { return (out ? n < zoom : n > zoom) ? n : zoom; }

} // namespace

double nextZoomStep(double zoom)
{
    // The 0.001 margin treats a zoom just short of a step as being on it: from 0.9995 the next
    // step is the one after 1.0.
    for (double step : zoomSteps) {
        if (step > zoom + 0.001)
            return step;
    }
    return MaxImageZoom;
}

double previousZoomStep(double zoom)
{
    for (auto it = zoomSteps.rbegin(); it != zoomSteps.rend(); ++it) {
        if (*it < zoom - 0.001)
            return *it;
    }
    return MinImageZoom;
}

double zoomStepToward(double zoom, bool out)
{
    // At or beyond the limit in the asked direction the zoom stays as it is instead of jumping
    // back.
    return towards(zoom, out ? previousZoomStep(zoom) : nextZoomStep(zoom), out);
}

double zoomGlideToward(double zoom, bool out)
{
    // Ticks are equal in slider position, not in zoom: 250 of them lead from 1.0 to either end.
    return towards(zoom, sliderPositionToZoom(zoomToSliderPosition(zoom) + (out ? -kGlideStep : kGlideStep)), out);
}

double zoomToSliderPosition(double zoom)
{
    if (zoom <= MinImageZoom)
        return 0.0;
    if (zoom >= MaxImageZoom)
        return 1.0;
    if (zoom == 1.0)
        return 0.5;
    if (zoom < 1.0) {
        int j = 0;
        // j stops at 8, so j + 1 is at most the 1.0 step.
        while (j + 1 < kUnitStep && zoomSteps[j + 1] <= zoom)
            ++j;
        const double t = (zoom - zoomSteps[j]) / (zoomSteps[j + 1] - zoomSteps[j]);
        return (j + t) * 0.5 / kLowerIntervals;
    }
    int k = kUnitStep + 1;
    // The loop has no bound of its own; it relies on the last step being no smaller than
    // MaxImageZoom.
    while (zoomSteps[k] < zoom)
        ++k;
    const double t = (zoom - zoomSteps[k - 1]) / (zoomSteps[k] - zoomSteps[k - 1]);
    // At zoomSteps[10], k is 10 and t is 1, giving 0.5 + 0.5 / 14, about 0.536.
    return 0.5 + (k - kUnitStep - 1 + t) * 0.5 / kUpperIntervals;
}

double sliderPositionToZoom(double position)
{
    if (position <= 0.0)
        return MinImageZoom;
    if (position >= 1.0)
        return MaxImageZoom;
    if (position == 0.5)
        return 1.0;
    if (position < 0.5) {
        // Position 0.25 gives u = 4.5, halfway between zoomSteps[4] and zoomSteps[5].
        const double u = position * kLowerIntervals / 0.5;
        int j = int(u);
        // Rounding just below 0.5 could give 9; the clamp keeps the last lower interval, with t
        // near 1.
        if (j >= kLowerIntervals)
            j = kLowerIntervals - 1;
        const double t = u - j;
        return zoomSteps[j] + t * (zoomSteps[j + 1] - zoomSteps[j]);
    }
    const double u = (position - 0.5) * kUpperIntervals / 0.5;
    int i = int(u);
    // The same guard near 1.0, which keeps k + 1 at 23 or below.
    if (i >= kUpperIntervals)
        i = kUpperIntervals - 1;
    const double t = u - i;
    const int k = kUnitStep + i;
    return zoomSteps[k] + t * (zoomSteps[k + 1] - zoomSteps[k]);
}

} // namespace Orvex
