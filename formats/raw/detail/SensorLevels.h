#pragma once
// The levels a RAW load measures on the sensor samples of the visible area (the staggered plane of
// a rotated sensor): one histogram of 65536 counts per colour, and from them the level ratios, the
// automatic neutral (each colour's upper 1/256 quantile above its black level, relative to the
// largest), which the colour calibration turns into the automatic temperature and tint.
// The black levels stay LibRaw's: a low quantile of the samples would be the black of a picture
// only when a part of it is black, and turns a flat field black.

#include "formats/raw/detail/CameraSensor.h"
#include "formats/raw/detail/RawDeveloper.h"

#include <cstdint>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

// The sensor's colours: 1 monochrome, 4 a four-colour sensor, else 3.
int SensorColours(const CameraSensor& s);
// Per colour, how many samples of the visible area hold each value.
std::vector<std::vector<int32_t>> SensorHistograms(const CameraSensor& s, const SensorSamples& samples);
// The record's level ratios from the samples.
void MeasureLevelRatios(CameraSensor& s, const SensorSamples& samples);

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
