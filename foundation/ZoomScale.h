#pragma once

#include <array>

// The fixed scale of view zoom factors (1.0: one image pixel per screen pixel): the steps the
// zoom commands go through and the piecewise-linear map of the navigator's zoom slider, whose
// lower half holds the ten points 0.01 .. 1.0 and whose upper half the fifteen points 1.0 .. 64.
// Pure functions; any thread.

namespace Orvex {

inline constexpr std::array<double, 24> zoomSteps = {0.01, 0.05, 0.1, 0.15, 0.2, 0.25, 0.33, 0.5,
                                                      0.66, 1.0,  1.25, 1.5,  1.75, 2.0, 3.0,  4.0,
                                                      5.0,  6.0,  8.0,  10.0, 12.0, 16.0, 32.0, 64.0};
inline constexpr double MinImageZoom = 0.01;
inline constexpr double MaxImageZoom = 64.0;

// The first step above zoom + 0.001; 64 when there is none.
double nextZoomStep(double zoom);
// The last step below zoom - 0.001; 0.01 when there is none.
double previousZoomStep(double zoom);
// The step from zoom the zoom commands take, smaller when out; zoom itself when there is none that
// way (a fit of a very wide image leaves the zoom below the table, whose first entry lies the
// other way).
double zoomStepToward(double zoom, bool out);
// The held glide's step from zoom, a small move of the slider's position; likewise zoom itself.
double zoomGlideToward(double zoom, bool out);
// A slider position in [0, 1]; 1.0 is 0.5.
double zoomToSliderPosition(double zoom);
// The inverse map.
double sliderPositionToZoom(double position);

} // namespace Orvex
