#include "formats/raw/detail/RawCalibration.h"

#include "formats/framework/FileFormatError.h"

#include <algorithm>
#include <cmath>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

namespace {

// The weight of colour matrix 1 at a white: 1 up to its calibration temperature, 0 from that
// of matrix 2, between them linear in inverse temperature.
double MatrixWeight(const CameraSensor& s, Chromaticity white)
{
    const double t = TemperatureFromChromaticity(white).temperature;
    const double t1 = s.calibrationTemperature1, t2 = s.calibrationTemperature2;
    if (t1 >= t)
        return 1;
    if (t >= t2)
        return 0;
    return std::clamp((1 / t - 1 / t2) / (1 / t1 - 1 / t2), 0.0, 1.0);
}

// The fixed point of white -> chromaticity of xyzOf(white), from the PCS white; at the last
// round the mean of the last two.
template <class XyzOf>
Chromaticity IterateWhite(XyzOf xyzOf)
{
    Chromaticity xy = PcsWhiteChromaticity();
    for (int i = 0; i < 30; ++i) {
        Chromaticity next = XYZToChromaticity(xyzOf(xy));
        if (std::fabs(next.x - xy.x) + std::fabs(next.y - xy.y) < 1e-7)
            return next;
        if (i == 29)
            next = {(xy.x + next.x) / 2, (xy.y + next.y) / 2};
        xy = next;
    }
    return xy;
}

// A camera -> PCS matrix holds values of the order of 1; one far beyond comes from a matrix that
// is singular in all but name (and would not fit the single-precision pixel loops).
template <size_t Rows, size_t Columns>
void CheckUsable(const double (&m)[Rows][Columns])
{
    for (const auto& row : m)
        for (double v : row)
            if (!(std::fabs(v) < 1e6))
                ThrowFileFormatError("Matrix Invert3by3 error");
}

Mat43 InterpolateColorMatrices4(const CameraSensor& s, Chromaticity white)
{
    const double w = MatrixWeight(s, white);
    return s.colorMatrix4_1 * w + s.colorMatrix4_2 * (1 - w);
}

Chromaticity NeutralToWhite4(const CameraSensor& s, const std::vector<double>& neutral)
{
    if (neutral.size() != 4)
        return PcsWhiteChromaticity();
    const Vec4 n{neutral[0], neutral[1], neutral[2], neutral[3]};
    return IterateWhite([&](Chromaticity xy) { return PseudoInverse(InterpolateColorMatrices4(s, xy)) * n; });
}

// The four-colour form of SetWhitePoint: four multipliers, a 3 x 4 camera -> PCS matrix.
void SetWhitePoint4(CameraSensor& s, Chromaticity white)
{
    const Mat43 cm = InterpolateColorMatrices4(s, white);
    Vec4 c = cm * ChromaticityToXYZ(white);
    const double m = std::max({c[0], c[1], c[2], c[3]});
    const double g = (m == 0 || m == 1) ? 1 : 1 / m;
    for (int i = 0; i < 4; ++i) {
        c[size_t(i)] = std::clamp(g * c[size_t(i)], 0.001, 1.0);
        s.multipliers[size_t(i)] = float(1 / c[size_t(i)]);
    }
    s.cameraWhite = {c[0], c[1], c[2]};
    Mat43 p = cm * BradfordAdaptation(PcsWhiteChromaticity(), white);
    const Vec4 v = p * PcsWhiteXYZ();
    const double k = std::max({v[0], v[1], v[2], v[3]});
    if (k != 0)
        p = p * (1 / k);
    s.cameraToPcs4 = PseudoInverse(p);
    CheckUsable(s.cameraToPcs4.m);
}

}  // namespace

Mat3 InterpolateColorMatrices(const CameraSensor& s, Chromaticity white, Mat3* forward, Mat3* calibration)
{
    const double w = MatrixWeight(s, white);
    const auto weighted = [w](const Mat3& m1, const Mat3& m2) {
        return w >= 1 ? m1 : w <= 0 ? m2 : m1 * w + m2 * (1 - w);
    };
    if (forward)
        *forward = s.forwardMatrix1.IsZero() ? s.forwardMatrix2
                   : s.forwardMatrix2.IsZero() ? s.forwardMatrix1
                                               : weighted(s.forwardMatrix1, s.forwardMatrix2);
    if (calibration)
        *calibration = weighted(s.cameraCalibration1, s.cameraCalibration2);
    return weighted(s.colorMatrix1, s.colorMatrix2);
}

Chromaticity NeutralToWhite(const CameraSensor& s, const std::vector<double>& neutral)
{
    Chromaticity xy = PcsWhiteChromaticity();
    if (neutral.size() != 3)
        return xy;
    const Vec3 n{neutral[0], neutral[1], neutral[2]};
    return IterateWhite([&](Chromaticity w) { return Invert(InterpolateColorMatrices(s, w)) * n; });
}

void SetWhitePoint(CameraSensor& s, Chromaticity white)
{
    Mat3 fm, cc;
    const Mat3 cm = InterpolateColorMatrices(s, white, &fm, &cc);
    Vec3 c = cm * ChromaticityToXYZ(white);
    const double m = std::max({c[0], c[1], c[2]});
    const double g = (m == 0 || m == 1) ? 1 : 1 / m;
    for (int i = 0; i < 3; ++i) {
        c[size_t(i)] = std::clamp(g * c[size_t(i)], 0.001, 1.0);
        s.multipliers[size_t(i)] = float(1 / c[size_t(i)]);
    }
    s.multipliers[3] = s.multipliers[1];
    s.cameraWhite = c;

    if (!fm.IsZero()) {
        // The forward matrix takes the white-balanced reference (the camera white with the
        // analog gains and the calibration taken out) to XYZ D50.
        const Mat3 a = Invert(Mat3::Diagonal(s.analogBalance) * cc);
        const Vec3 r = a * c;
        s.cameraToPcs = fm * Invert(Mat3::Diagonal(r)) * a;
    } else {
        // PCS -> camera, scaled so that the PCS white reaches 1 in the largest channel.
        Mat3 p = cm * BradfordAdaptation(PcsWhiteChromaticity(), white);
        const Vec3 v = p * PcsWhiteXYZ();
        const double k = std::max({v[0], v[1], v[2]});
        if (k != 0)
            p = p * (1 / k);
        s.cameraToPcs = Invert(p);
    }
    CheckUsable(s.cameraToPcs.m);
}

bool IsUsableNeutral(const CameraSensor& s, const std::vector<double>& neutral)
{
    if (neutral.size() != size_t(s.monochrome ? 1 : s.gmcy ? 4 : 3))
        return false;
    for (double v : neutral)
        if (!(v > 0) || !std::isfinite(v))
            return false;
    return true;
}

void SetupWhiteBalance(CameraSensor& s)
{
    Chromaticity xy = s.whiteXY;
    if (s.gmcy) {
        if (!s.asShotNeutral.empty())
            xy = NeutralToWhite4(s, s.asShotNeutral);
        SetWhitePoint4(s, xy);
    } else {
        if (!s.asShotNeutral.empty())
            xy = NeutralToWhite(s, s.asShotNeutral);
        SetWhitePoint(s, xy);
    }
    const TemperatureTint tt = TemperatureFromChromaticity(xy);
    s.asShotTemperature = int(std::lround(tt.temperature));
    s.asShotTint = int(std::lround(tt.tint));
    if (!IsUsableNeutral(s, s.levelRatios))
        return;
    const Chromaticity automatic = s.gmcy ? NeutralToWhite4(s, s.levelRatios) : NeutralToWhite(s, s.levelRatios);
    const TemperatureTint at = TemperatureFromChromaticity(automatic);
    s.autoTemperature = int(std::lround(at.temperature));
    s.autoTint = int(std::lround(at.tint));
}

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
