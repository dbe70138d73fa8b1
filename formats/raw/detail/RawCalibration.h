#pragma once
// The camera colour calibration of the DNG camera model: the two colour matrices interpolated
// by inverse temperature, the white of the shot found from its neutral, the white-balance
// multipliers, the camera -> PCS (XYZ D50) matrix (through the forward matrices when the file has
// them, else through the inverse colour matrix), and the shot's temperature and tint.

#include "formats/raw/detail/CameraSensor.h"

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

// The colour matrix for a white; on request the forward matrix (zero when the file has none) and
// the camera calibration for it too.
Mat3 InterpolateColorMatrices(const CameraSensor& s, Chromaticity white, Mat3* forward = nullptr,
                              Mat3* calibration = nullptr);
// The white whose camera response is the neutral (iterated, as the matrix depends on the white).
Chromaticity NeutralToWhite(const CameraSensor& s, const std::vector<double>& neutral);
// Camera white, multipliers and camera -> PCS for that white.
void SetWhitePoint(CameraSensor& s, Chromaticity white);
// A neutral the calibration can take: one value a colour of the sensor, each above 0.
bool IsUsableNeutral(const CameraSensor& s, const std::vector<double>& neutral);
// The as-shot white (the record's as-shot neutral, else its white chromaticity) with its
// temperature and tint, and the temperature and tint of the level ratios when they are usable.
void SetupWhiteBalance(CameraSensor& s);

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
