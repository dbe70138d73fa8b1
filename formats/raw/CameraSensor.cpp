/*
 * Turns what LibRaw parsed from a raw file into the CameraSensor that the development reads.
 * FillFromLibRaw copies sizes and flags first, refuses layouts it has no path for, then decodes
 * the mosaic into colour numbers. A staggered sensor next has its geometry replaced by an upright
 * one, and last come black levels, colour matrices and the neutral. The helpers share the sensor
 * and branch on flags such as gmcy, monochrome and isDng, so those must be set before they run. A
 * refusal returns false with a text in reason.
 */
#include "formats/raw/detail/CameraSensor.h"

#include "formats/framework/FormatLog.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <cmath>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

namespace {

int ColorOfLetter(char letter)
{
    switch (letter) {
    case 'R': return 0;
    case 'G': return 1;
    case 'B': return 2;
    case 'E': return 1;  // the second green of four-colour descriptions
    default: return -1;
    }
}

// The first three rows and columns of a LibRaw matrix; none when a value is not finite.
template <int Columns>
Mat3 Matrix3Of(const float (*rows)[Columns])
{
    Mat3 m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // One bad value discards the whole matrix, so callers need just the IsZero test to
            // move on to their next source.
            if (!std::isfinite(rows[i][j]))
                return Mat3();
            m.m[i][j] = rows[i][j];
        }
    return m;
}

// XYZ -> camera for a file without a colour matrix: LibRaw's camera -> sRGB (D65) matrix taken
// back through the sRGB primaries.
Mat3 MatrixFromRgbCam(const libraw_colordata_t& color)
{
    static const Mat3 xyzFromSrgb = {{{0.412453, 0.357580, 0.180423},
                                      {0.212671, 0.715160, 0.072169},
                                      {0.019334, 0.119193, 0.950227}}};
    Mat3 rgbCam;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            rgbCam.m[i][j] = color.rgb_cam[i][j];
    // An all-zero matrix has no inverse, so identity stands in.
    if (rgbCam.IsZero())
        return Mat3::Identity();
    // The product goes camera -> sRGB -> XYZ; its inverse is the XYZ -> camera direction of the
    // other colour matrices.
    return Invert(xyzFromSrgb * rgbCam);
}

Mat43 Matrix4Of(const float (*rows)[3])
{
    Mat43 m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            if (!std::isfinite(rows[i][j]))
                return Mat43();
            m.m[i][j] = rows[i][j];
        }
    return m;
}

// The four-row matrices of a four-colour sensor: the DNG's, else LibRaw's camera matrix.
void FillColorMatrices4(CameraSensor& s, const libraw_colordata_t& color)
{
    s.colorMatrix4_1 = Matrix4Of(color.dng_color[0].colormatrix);
    s.colorMatrix4_2 = Matrix4Of(color.dng_color[1].colormatrix);
    // The first slot tries the DNG's first matrix, its second, then cam_xyz; the second slot
    // copies the first if it is empty. With no source at all both stay zero.
    if (s.colorMatrix4_1.IsZero())
        s.colorMatrix4_1 = s.colorMatrix4_2;
    if (s.colorMatrix4_1.IsZero())
        s.colorMatrix4_1 = Matrix4Of(color.cam_xyz);
    if (s.colorMatrix4_2.IsZero())
        s.colorMatrix4_2 = s.colorMatrix4_1;
}

// The forward matrices, camera calibrations and analog balance of a three-colour DNG.
void FillForwardData(CameraSensor& s, const libraw_colordata_t& color)
{
    s.forwardMatrix1 = Matrix3Of(color.dng_color[0].forwardmatrix);
    s.forwardMatrix2 = Matrix3Of(color.dng_color[1].forwardmatrix);
    // A file calibrated under one illuminant gives its calibration for both.
    s.cameraCalibration1 = Matrix3Of(color.dng_color[0].calibration);
    s.cameraCalibration2 = Matrix3Of(color.dng_color[1].calibration);
    if (s.cameraCalibration1.IsZero())
        s.cameraCalibration1 = s.cameraCalibration2.IsZero() ? Mat3::Identity() : s.cameraCalibration2;
    if (s.cameraCalibration2.IsZero())
        s.cameraCalibration2 = s.cameraCalibration1;
    const float* ab = color.dng_levels.analogbalance;
    for (size_t c = 0; c < 3; ++c)
        s.analogBalance[c] = ab[c] > 0 && std::isfinite(ab[c]) ? ab[c] : 1.0;
}

void FillColorMatrices(CameraSensor& s, const libraw_colordata_t& color)
{
    if (s.gmcy) {
        FillColorMatrices4(s, color);
        return;
    }
    s.colorMatrix1 = Matrix3Of(color.dng_color[0].colormatrix);
    s.colorMatrix2 = Matrix3Of(color.dng_color[1].colormatrix);
    if (s.colorMatrix1.IsZero() && !s.colorMatrix2.IsZero())
        s.colorMatrix1 = s.colorMatrix2;
    if (s.colorMatrix1.IsZero()) {
        s.colorMatrix1 = Matrix3Of(color.cam_xyz);
        if (s.colorMatrix1.IsZero()) {
            qCCritical(lcFileFormat, "FillCameraSensorWithExtendedData: empty ColorMatrix, use default");
            s.colorMatrix1 = MatrixFromRgbCam(color);
        }
    }
    if (s.colorMatrix2.IsZero())
        s.colorMatrix2 = s.colorMatrix1;
    // One channel has no colour to convert, so identity overrides whatever was found above, and a
    // monochrome DNG skips its forward data too.
    if (s.monochrome)
        s.colorMatrix1 = s.colorMatrix2 = Mat3::Identity();
    else if (s.isDng)
        FillForwardData(s, color);
}

// The file's own neutral: the DNG as-shot neutral, else the reciprocal camera multipliers.
void FillNeutral(CameraSensor& s, const libraw_colordata_t& color)
{
    const float* n = color.dng_levels.asshotneutral;
    // Without four usable values the neutral stays as it was; Develop tests for an empty one and
    // may then use the measured level ratios.
    if (s.gmcy) {
        if (n[0] > 0 && n[1] > 0 && n[2] > 0 && n[3] > 0 && std::isfinite(n[0] + n[1] + n[2] + n[3]))
            s.asShotNeutral = {n[0], n[1], n[2], n[3]};
        return;
    }
    if (n[0] > 0 && n[1] > 0 && n[2] > 0 && std::isfinite(n[0] + n[1] + n[2])) {
        s.asShotNeutral = {n[0], n[1], n[2]};
        return;
    }
    const float* m = color.cam_mul;
    // Multipliers are gains, so the neutral is their inverse scaled to green 1: multipliers 2, 1,
    // 1.5 give 0.5, 1, 0.667.
    if (m[0] > 0 && m[1] > 0 && m[2] > 0 && std::isfinite(m[0] + m[1] + m[2])) {
        const double g = m[1];
        s.asShotNeutral = {g / m[0], 1.0, g / m[2]};
    }
}

void FillBlack(CameraSensor& s, const libraw_colordata_t& color)
{
    // cblack holds four per-channel offsets, then the pattern's rows and columns, then its cells
    // from index 6.
    const unsigned rows = color.cblack[4], cols = color.cblack[5];
    const int colours = s.gmcy ? 4 : 3;
    for (int c = 0; c < colours; ++c) {
        // For example, black 512, no channel offsets and an RGGB 2x2 pattern of 10, 12, 14, 16
        // give green 512 + (12 + 14) / 2 = 525.
        double level = color.black + color.cblack[c];
        if (rows && cols && rows * cols <= LIBRAW_CBLACK_SIZE - 6) {
            // The mean of the repeat pattern over the cells of this colour.
            double sum = 0;
            int count = 0;
            for (unsigned y = 0; y < rows; ++y)
                for (unsigned x = 0; x < cols; ++x)
                    if (s.fullColor || s.ColorAt(int(x), int(y)) == c) {
                        sum += color.cblack[6 + y * cols + x];
                        ++count;
                    }
            // A colour may have no cell in a small pattern; the test avoids dividing by zero.
            if (count)
                level += sum / count;
        }
        s.black[size_t(c)] = float(level);
    }
    if (!s.gmcy)
        s.black[3] = s.black[1];
}

// The staggered plane of a rotated sensor in LibRaw's own geometry, checked against the stored
// samples (a directory may state any size), and its upright size.
bool FillRafGeometry(CameraSensor& s, LibRaw& processor, QString* reason)
{
    RafGeometry& g = s.raf;
    g.layout = processor.get_internal_data_pointer()->unpacker_data.fuji_layout ? 1 : 0;
    // Layout 1 stores fujiWidth columns a row, the other twice that. A fujiWidth of 2000 gives
    // width 4000 either way, while layout 1 halves the height.
    const long long wanted = (long long)s.fujiWidth << (g.layout ? 0 : 1);
    g.columns = int(std::min<long long>(wanted, std::max(0, s.rawWidth - s.leftMargin)));
    g.rows = s.rawHeight - 2 * s.topMargin;
    g.width = g.layout ? 2 * g.columns : g.columns;
    g.height = g.layout ? g.rows / 2 : g.rows;
    const unsigned f = s.filters;
    // The filters test accepts just patterns that repeat every two rows (all four bytes equal),
    // which lets the 4x4 table below describe the whole plane.
    if (wanted > s.rawWidth - s.leftMargin || s.leftMargin < 0 || s.topMargin < 0 || g.width < 6 || g.height < 6 ||
        (f >> 16) != (f & 0xffff) || ((f >> 8) & 0xff) != (f & 0xff)) {
        *reason = g.layout ? QStringLiteral("ReadRafImage: Access violation in read image")
                           : QStringLiteral("ReadDirectRafImage: Access violation in read image");
        return false;
    }
    // Rounded to nearest: the width shrinks by the square root of 2 and the height grows by it, so
    // 4000 x 1500 becomes 2828 x 2121.
    g.uprightWidth = int(std::floor(g.width * 0.70710677 + 0.5));
    g.uprightHeight = int(std::floor(g.height * 1.4142135 + 0.5));
    // A staggered site's colour is LibRaw's for its place on the 45-degree sensor grid.
    const QByteArray cdesc(processor.imgdata.idata.cdesc);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Two steps in x go one row up and one column on in LibRaw's grid; one step in y goes
            // one row down and one column on.
            const int r = s.fujiWidth - 1 + y - x / 2, c = y + (x + 1) / 2;
            const int letter = int((f >> ((((r & 7) << 1) | (c & 1)) << 1)) & 3);
            const int code = letter < cdesc.size() ? ColorOfLetter(cdesc.at(letter)) : -1;
            if (code < 0) {
                *reason = QStringLiteral("color_num_by_char: unknown component in raw data");
                return false;
            }
            g.cfa[size_t(y * 4 + x)] = uint8_t(code);
        }
    // The margins move to raf before they are cleared; from here s describes the upright image,
    // which has no border and square pixels.
    g.top = s.topMargin;
    g.left = s.leftMargin;
    s.width = g.uprightWidth;
    s.height = g.uprightHeight;
    s.topMargin = s.leftMargin = 0;
    s.pixelAspect = 1;
    return true;
}

}  // namespace

// Fields already filled keep their values when this returns false; LoadMetaInfo goes on with such
// a sensor and ignores the result.
bool CameraSensor::FillFromLibRaw(const LibRaw& processor, QString* reason)
{
    const libraw_data_t& d = processor.imgdata;
    flip = d.sizes.flip;
    make = QString::fromLatin1(d.idata.make);
    model = QString::fromLatin1(d.idata.model);
    bitsPerSample = d.color.raw_bps;
    iso = d.other.iso_speed > 0 ? unsigned(d.other.iso_speed) : 0;
    shotCount = d.idata.raw_count;
    exposureTime = d.other.shutter;
    focalLength = d.other.focal_len;
    aperture = d.other.aperture;
    filters = d.idata.filters;
    const QByteArray cdesc(d.idata.cdesc);
    rgbg = cdesc == "RGBG";
    gmcy = cdesc == "GMCY" && d.idata.colors == 4;
    colors = d.idata.colors == 4 && rgbg ? 3 : d.idata.colors;
    monochrome = d.idata.colors == 1;
    // LibRaw marks a 6x6 X-Trans mosaic with 9 and samples without a mosaic with 0; a Bayer value
    // packs an 8x2 pattern, two bits a site.
    xtrans = filters == 9;
    fullColor = filters == 0;
    fujiWidth = d.rawdata.ioparams.fuji_width;
    isDng = d.idata.dng_version != 0;
    pixelAspect = float(d.sizes.pixel_aspect);
    rawWidth = d.sizes.raw_width;
    rawHeight = d.sizes.raw_height;
    width = d.sizes.width;
    height = d.sizes.height;
    topMargin = d.sizes.top_margin;
    leftMargin = d.sizes.left_margin;
    whiteLevel = std::max(1u, d.color.maximum);

    if (fullColor && !(monochrome || colors == 3 || gmcy)) {
        // Two colours, or four without a colour description to develop them by.
        *reason = QStringLiteral("ReadFullColorImage: empty data-source");
        return false;
    }
    if (!fullColor) {
        // A staggered sensor passes only if it is RGBG and not from a DNG; other mosaics must be
        // RGBG or GMCY.
        if ((fujiWidth > 0 && (isDng || !rgbg)) || !(rgbg || gmcy)) {
            *reason = QStringLiteral("ReadImage: unknown colorspace type");
            return false;
        }
        if (gmcy && bitsPerSample <= 8) {
            *reason = QStringLiteral("ReadGMCYImage: not supported color space");
            return false;
        }
        for (int i = 0; i < 36 && xtrans; ++i) {
            const int letter = d.idata.xtrans[i / 6][i % 6];
            const int code = letter >= 0 && letter < cdesc.size() ? ColorOfLetter(cdesc.at(letter)) : -1;
            if (code < 0) {
                *reason = QStringLiteral("color_num_by_char: unknown component in raw data");
                return false;
            }
            xtransCfa[size_t(i)] = uint8_t(code);
        }
        // The pattern seen from the visible area's origin, as LibRaw's FC() gives it.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 2; ++x) {
                // Site (x, y) sits at bit 4y + 2x: filters 0x94949494 gives 0, 1 on row 0 and 1, 2
                // on row 1, which RGBG reads as RG over GB. Number 3, the second green, becomes 1
                // by its letter.
                const int letter = int((filters >> (((y << 1 & 14) | (x & 1)) << 1)) & 3);
                // four colours keep LibRaw's numbers; three go by their letters
                const int code = gmcy ? letter : letter < cdesc.size() ? ColorOfLetter(cdesc.at(letter)) : -1;
                if (code < 0) {
                    *reason = QStringLiteral("color_num_by_char: unknown component in raw data");
                    return false;
                }
                cfa[size_t(y * 2 + x)] = uint8_t(code);
            }
    }
    if (fujiWidth > 0 && !fullColor && !FillRafGeometry(*this, const_cast<LibRaw&>(processor), reason))
        return false;
    // These come last since FillBlack needs the pattern for ColorAt and all three read the flags.
    FillBlack(*this, d.color);
    FillColorMatrices(*this, d.color);
    FillNeutral(*this, d.color);
    return true;
}

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
