#pragma once
// CameraSensor: what one RAW load knows about the camera and its development: the facts taken
// from LibRaw after unpacking (layout flags, margins, levels, colour matrices, the as-shot
// neutral), the colour-filter pattern, and the white-balance results of the calibration.
// Made per load and never shared.

#include "formats/raw/detail/RafLayout.h"
#include "formats/raw/detail/RawColorMath4.h"
#include "formats/raw/detail/RawFunctions.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class LibRaw;

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

struct CameraSensor
{
    int flip = 0;  // LibRaw's code (0, 3, 5, 6)
    QString make, model;
    unsigned bitsPerSample = 0, iso = 0, shotCount = 0;
    float exposureTime = 0, focalLength = 0, aperture = 0;  // seconds, millimetres, f-number
    int colors = 0;  // 3 for an RGBG Bayer sensor
    unsigned filters = 0;
    bool rgbg = false, gmcy = false, xtrans = false, fullColor = false, monochrome = false;
    int fujiWidth = 0;
    RafGeometry raf;  // of a rotated sensor (fujiWidth > 0); width, height are then its upright size
    bool isDng = false;
    float pixelAspect = 1;
    float scaleH = 1, scaleV = 1;  // the stretch of non-square pixels

    int rawWidth = 0, rawHeight = 0;
    int width = 0, height = 0;  // the visible area
    int topMargin = 0, leftMargin = 0;

    // Colour code (0 R, 1 G, 2 B) of the visible pattern: cell (y mod 8) * 2 + (x mod 2), or for
    // X-Trans cell (y mod 6) * 6 + (x mod 6). A four-colour sensor has LibRaw's colour numbers
    // there (0 ... 3, the letters of "GMCY").
    std::array<uint8_t, 16> cfa{};
    std::array<uint8_t, 36> xtransCfa{};
    uint32_t whiteLevel = 0;
    std::array<float, 4> black{};  // per colour, in sensor units
    std::vector<uint32_t> linearizationCurve;  // empty: the identity
    std::vector<float> linearizationTable;     // 65536 entries, BuildLinearizationTable
    const DataStorage::raw_1d_function* toneCurve = &DataStorage::raw_tone_curve_acr3_default::Instance();
    DataStorage::raw_1d_table toneCurveTable{4096};  // BuildToneCurveTable

    double calibrationTemperature1 = 2850, calibrationTemperature2 = 7500;
    Mat3 colorMatrix1, colorMatrix2;  // XYZ -> camera
    Mat43 colorMatrix4_1, colorMatrix4_2;  // the same of a four-colour sensor
    // Of a three-colour DNG: camera -> XYZ D50 (zero when the file has none), the per-camera
    // correction (identity when none) and the analog gains (1 when none).
    Mat3 forwardMatrix1, forwardMatrix2;
    Mat3 cameraCalibration1 = Mat3::Identity(), cameraCalibration2 = Mat3::Identity();
    Vec3 analogBalance{1, 1, 1};
    std::vector<double> asShotNeutral;
    // The automatic neutral measured on the samples (SensorLevels.h), one ratio a colour.
    std::vector<double> levelRatios;
    Chromaticity whiteXY{0.3324, 0.3474};

    // Results of SetupWhiteBalance.
    Vec3 cameraWhite{1, 1, 1};
    std::array<float, 4> multipliers{1, 1, 1, 1};
    Mat3 cameraToPcs = Mat3::Identity();
    Mat34 cameraToPcs4;  // of a four-colour sensor
    int asShotTemperature = 0, asShotTint = 0;
    int autoTemperature = 0, autoTint = 0;  // of the level ratios, when they make a neutral

    int ColorAt(int x, int y) const
    {
        return xtrans ? xtransCfa[size_t(y % 6 * 6 + x % 6)] : cfa[size_t((y & 7) * 2 + (x & 1))];
    }
    // The pattern's period along each axis, which the padding past the edges keeps (the
    // four-colour patterns repeat down the whole eight rows of the table).
    int Period() const { return xtrans ? 6 : gmcy ? 8 : 2; }

    // Facts of an unpacked file; false with a reason for a layout the development cannot take.
    bool FillFromLibRaw(const LibRaw& processor, QString* reason);
};

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
