#pragma once

#include "cmm/manager/ColorExchange.h"

// A colour value's float components in another colour model (its working profile), and the
// channel sets of the models (1 grey, 2 RGB, 3 CMYK, 4 Lab, 5 single channel).

namespace Orvex::GUI {

unsigned channelMaskOfModel(int model);
// The components of `color` converted into `model` (up to four; alpha not included), in the
// given profile (none: the model's working profile).
void componentsIn(const DataStorage::ColorExchange& color, int model, float out[4],
                  const CMM::cProfile::ptr_t& profile = CMM::cProfile::ptr_t());
// A colour value of the model with these components, alpha 1 and the given profile.
DataStorage::ColorExchange colorOfModel(int model, const float components[4],
                                        CMM::cProfile::ptr_t profile = CMM::cProfile::ptr_t());

// Slider values from scaled components. A colour taken from float pixels can hold any float,
// NaN included, whose cast to int is undefined: these saturate, and NaN gives 0.
int roundedComponent(double v);   // half away from zero
int truncatedComponent(double v); // toward zero
int labAxisValue(double v);       // rounded half away, less 128 (the a and b sliders)

} // namespace Orvex::GUI
