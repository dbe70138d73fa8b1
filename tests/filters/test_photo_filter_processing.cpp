// The photo filter routine against its equations written here in double precision over 8-bit,
// 16-bit and float RGB, Lab and CMYK inks on planes of several tiles: the filter colours, the XYZ
// blend, kept luma, kept L, the inks' complements with black unchanged; the plain channels, the
// region, two planes against one, and CMYK through a working RGB copy (a test transform) that is
// filtered as RGB is.

#include "engine_test_support.h"
#include "tile_pattern.h"

#include "filters/adjustments/Adjustment_PhotoFilter.h"
#include "filters/adjustments/panels/PhotoFilterProcessing.h"
#include "cmm/engine/Profile.h"
#include "cmm/engine/Signatures.h"
#include "storage/ColorProcessing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

using namespace Orvex;
using namespace Orvex::Document;
using namespace EngineTest;
using namespace TilePattern;
using Orvex::DataStorage::PixelPlane;

namespace {

// Checks the photo filter against a slow double-precision model of the same equations. scales()
// turns a filter's settings into one factor for each of X, Y and Z, and expected() applies these
// to a pixel in its own model and returns the samples the filter should store. The tests fill
// planes with a pattern, run the filter, and compare with a tolerance of one integer step or a
// small float error. Two tests install a process-wide colour processing factory first and must
// clear it at the end, so that later tests do not convert through it.
constexpr int U8 = DataStorage::ChannelU8, U16 = DataStorage::ChannelU16, F32 = DataStorage::ChannelF32;

double clampTo(double v, double top)
{
    return std::min(top, std::max(0.0, v));
}

double decode(double c)
{
    return c > 0.03928 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92;
}

// Inverse of decode(). The matrix in toRgb() can yield negative values for strongly filtered
// colours; they stay on the linear branch and come out negative, not NaN, for the caller to clamp.
double encode(double c)
{
    return c > 0.00304 ? 1.055 * std::pow(c, 1 / 2.4) - 0.055 : 12.92 * c;
}

// XYZ on a 0..100 scale from samples in 0..max. White sums to 95.05, 100 and 108.9, so Z may
// rightly exceed 100 and must not be clamped there.
std::array<double, 3> toXyz(double r, double g, double b, double max)
{
    const double R = decode(r / max), G = decode(g / max), B = decode(b / max);
    return {41.24 * R + 35.76 * G + 18.05 * B, 21.26 * R + 71.52 * G + 7.22 * B, 1.93 * R + 11.92 * G + 95.05 * B};
}

// Results are in units of max but not limited to 0..max; filteredRgb() clamps them.
std::array<double, 3> toRgb(const std::array<double, 3>& X, double max)
{
    const double x = X[0] / 100, y = X[1] / 100, z = X[2] / 100;
    return {encode(3.241 * x - 1.5374 * y - 0.4986 * z) * max, encode(-0.9692 * x + 1.876 * y + 0.0416 * z) * max,
            encode(0.0556 * x - 0.204 * y + 1.057 * z) * max};
}

// The cube is tested instead of f, so the switch falls at the same 0.008856 as in labForward().
// Below it the result can be negative, which scales() clamps.
double labInverse(double f)
{
    return f * f * f > 0.008856 ? f * f * f : (f - 16.0 / 116) / 7.787;
}

double labForward(double v)
{
    return v > 0.008856 ? std::cbrt(v) : 7.787 * v + 16.0 / 116;
}

// X, Y and Z are all relative to a white of 100, unlike toXyz(), whose white is 95.05, 100, 108.9.
// L = 100 with a = b = 0 therefore gives 100, 100, 100, and the two results need different
// divisors in scales().
std::array<double, 3> labToXyz(double L, double a, double b)
{
    const double fy = (L + 16) / 116;
    return {labInverse(fy + a / 500) * 100, labInverse(fy) * 100, labInverse(fy - b / 200) * 100};
}

// The filter table: L*a*b* (1) or sRGB (0).
const double kFilters[20][4] = {
    {1, 67, 32, 120},   {1, 71, 32, 120},   {1, 76, 13, 76},    {1, 45, 18, -123}, {1, 48, 48, -122},
    {1, 61, -59, -119}, {0, 234, 26, 26},   {0, 243, 132, 23},  {0, 249, 227, 28}, {0, 25, 201, 25},
    {0, 29, 203, 234},  {0, 29, 53, 234},   {0, 155, 29, 234},  {0, 227, 24, 227}, {0, 172, 122, 51},
    {1, 51, 115, 115},  {1, 14, 32, -110},  {1, 46, -107, 106}, {1, 87, 3, 120},   {1, 70, -47, -4}};

// d * f + 1 - d for X, Y and Z.
std::array<double, 3> scales(const PhotoFilterParams& p)
{
    // Filter 0 at density 50, for example: Lab 67, 32, 120 gives fractions 0.474, 0.366 and
    // -0.003. The last is clamped to 0, and mixing half of each with 0.5 gives the factors 0.737,
    // 0.683 and 0.5.
    std::array<double, 3> f;
    // An index outside 0..19 falls back to the custom colour even when isFilter is set.
    const bool table = p.isFilter && p.filterType >= 0 && p.filterType < 20;
    const double* e = table ? kFilters[p.filterType] : nullptr;
    if (e && e[0] != 0) {
        f = labToXyz(e[1], e[2], e[3]);
        for (double& v : f)
            v /= 100;
    } else {
        // An RGB colour is divided by its own white point, so a white filter has the factors 1, 1,
        // 1 and changes nothing. The alpha of the custom colour is not read.
        f = e ? toXyz(e[1], e[2], e[3], 255) : toXyz(p.color.red(), p.color.green(), p.color.blue(), 255);
        f = {f[0] / 95.05, f[1] / 100, f[2] / 108.9};
    }
    // Density 0 makes each factor exactly 1 whatever the colour. Clamping the fractions first
    // keeps the factors between 1 - d and 1, so a filter can only take light away.
    const double d = p.density / 100.0;
    for (double& v : f)
        v = d * clampTo(v, 1) + 1 - d;
    return f;
}

// RGB in units of max through the filter, clamped; with keepLuma the input's luma and the chroma
// scaled toward 0 by the six gamut tests in turn.
std::array<double, 3> filteredRgb(const std::array<double, 3>& in, const std::array<double, 3>& k, double max,
                                  bool keepLuma)
{
    auto X = toXyz(in[0], in[1], in[2], max);
    for (size_t c = 0; c < 3; ++c)
        X[c] *= k[c];
    auto out = toRgb(X, max);
    for (double& v : out)
        v = clampTo(v, max);
    if (keepLuma) {
        // Luma comes from the unfiltered input, while cb and cr below come from the filtered and
        // already clamped colour.
        const double y = 0.299 * in[0] + 0.587 * in[1] + 0.114 * in[2];
        double cb = -0.16874 * out[0] - 0.33126 * out[1] + 0.5 * out[2];
        double cr = 0.5 * out[0] - 0.41869 * out[1] - 0.08131 * out[2];
        // Both chroma values shrink by the same factor, which keeps their ratio and so the hue.
        // The lambda changes cb and cr in place, so each later test sees the chroma left by the
        // earlier ones.
        const auto scale = [&](double s) {
            cb *= s;
            cr *= s;
        };
        const auto green = [&] { return y - 0.34414 * cb - 0.71414 * cr; };
        // With y in 0..max a failing test implies a nonzero divisor, and the factor brings that
        // channel exactly to its limit. For red with max 255, y = 200 and cr = 60 give 284.1; the
        // factor 55 / 84.12 = 0.654 makes cr 39.2 and red 255. Since each factor pulls all
        // channels toward y, limits met earlier stay met.
        if (green() < 0)
            scale(y / (0.34414 * cb + 0.71414 * cr));
        if (green() > max)
            scale((y - max) / (0.34414 * cb + 0.71414 * cr));
        if (y + 1.772 * cb < 0)
            scale(-y / (1.772 * cb));
        if (y + 1.772 * cb > max)
            scale((max - y) / (1.772 * cb));
        if (y + 1.402 * cr < 0)
            scale(-y / (1.402 * cr));
        if (y + 1.402 * cr > max)
            scale((max - y) / (1.402 * cr));
        out = {y + 1.402 * cr, y - 0.34414 * cb - 0.71414 * cr, y + 1.772 * cb};
        // Still needed after the gamut tests, because float input reaches a little beyond 0..1 and
        // its luma can itself lie out of range.
        for (double& v : out)
            v = clampTo(v, max);
    }
    return out;
}

// The stored sample of a result in the type's units: integers truncated.
double stored(double v, int type)
{
    // Clamped before truncation, so an integer result stays within the type's range: 127.9 is
    // stored as 127, and -0.3 as 0 instead of -1.
    const double c = clampTo(v, topOf(type));
    return type == F32 ? c : std::floor(c);
}

// The expected samples of one pixel of a model (first channel id 2, 5 or 9).
std::vector<double> expected(const PhotoFilterParams& p, int first, const std::vector<double>& in, int type)
{
    const double max = topOf(type);
    const auto k = scales(p);
    if (first == 9) {
        // All three Lab channels are stored as 0..max, with a and b spread over -120..120. The
        // 8-bit sample 128 is thus a = 0.47, not quite neutral.
        const double L = in[0] / max * 100, a = in[1] / max * 240 - 120, b = in[2] / max * 240 - 120;
        auto X = labToXyz(L, a, b);
        for (size_t c = 0; c < 3; ++c)
            X[c] *= k[c];
        const double fx = labForward(X[0] / 100), fy = labForward(X[1] / 100), fz = labForward(X[2] / 100);
        // Keeping luminosity puts the old L back, but a and b still come from the filtered XYZ, so
        // only the colour shifts.
        const double L2 = p.preserveLuminosity ? L : 116 * fy - 16;
        return {stored(L2 / 100 * max, type), stored((500 * (fx - fy) + 120) / 240 * max, type),
                stored((200 * (fy - fz) + 120) / 240 * max, type)};
    }
    if (first == 5) {
        // Luma is kept here whatever the setting says. With the setting off the filter works
        // through an RGB copy instead, so callers must not use this branch for that case.
        const auto out = filteredRgb({max - in[0], max - in[1], max - in[2]}, k, max, true);
        return {stored(max - out[0], type), stored(max - out[1], type), stored(max - out[2], type), stored(in[3], type)};
    }
    const auto out = filteredRgb({in[0], in[1], in[2]}, k, max, p.preserveLuminosity);
    return {stored(out[0], type), stored(out[1], type), stored(out[2], type)};
}

// A sample in the type's units that varies with channel and place; float a little beyond 0..1.
double patternValue(int type, DataStorage::ChannelId id, int x, int y)
{
    const double u = unit(id, x, y);
    return type == F32 ? u * 1.1 - 0.05 : std::round(u * topOf(type));
}

PhotoFilterParams params(int density, bool isFilter, int index, QColor colour, bool keep)
{
    // colour matters only when scales() does not use the table, so the Qt::gray passed along with
    // table filters has no effect.
    PhotoFilterParams p;
    p.density = density;
    p.isFilter = isFilter;
    p.filterType = index;
    p.color = colour;
    p.preserveLuminosity = keep;
    return p;
}

} // namespace

TEST(PhotoFilterProcessing, EveryModelAndTypeFollowsTheEquations)
{
    // Besides table filters from both colour spaces, the rows cover a custom colour with index 0,
    // which must not pick table entry 0, an index of 20 just past the table's end, and density 0,
    // where the factors are all 1.
    const PhotoFilterParams settings[] = {params(50, true, 0, Qt::gray, false),
                                          params(100, true, 3, Qt::gray, true),
                                          params(80, true, 17, Qt::gray, false),
                                          params(35, true, 9, Qt::gray, true),
                                          params(70, false, 0, QColor(20, 200, 90, 3), false),
                                          params(60, true, 20, QColor(240, 30, 60), true),
                                          params(0, true, 5, Qt::gray, false)};
    for (const Model& m : kModels)
        for (int type : {U8, U16, F32})
            for (const PhotoFilterParams& p : settings) {
                if (m.first == 5 && !p.preserveLuminosity)
                    continue; // through a working RGB copy, below
                SCOPED_TRACE(testing::Message() << "model " << m.first << " type " << type << " filter "
                                                << p.filterType << " density " << p.density << " keep "
                                                << p.preserveLuminosity);
                // Channel 13 holds a constant 9 in every type, and expected() gives no value for
                // it, as the filter is not meant to change it.
                const Value value = [type](DataStorage::ChannelId id, int x, int y) {
                    return id == 13 ? 9.0 : patternValue(type, id, x, y);
                };
                const PixelPlane source = planeOf(m.mask, type, kWidth, kHeight, value);
                PixelPlane destination = planeOf(m.mask, type, kWidth, kHeight, [](DataStorage::ChannelId, int, int) {
                    return 0.0;
                });
                ApplyPhotoFilter(source, destination, p, twoRects(), nullptr);
                // Single against double precision: at most one step, or 2e-4 in float.
                RegionCheck check;
                checkRegion(destination, m, value, type == F32 ? 2e-4 : 1.0,
                            [&](const std::vector<double>& in) { return expected(p, m.first, in, type); }, check);
                // A step off only where the formula lands next to a whole number. (Lab's scalings to
                // 0..100 and back land just below whole numbers in single precision: their
                // truncation takes a step there, checked below.)
                if (m.first != 9 && type != F32) {
                    // Allows fewer than one pixel in twenty. The division is integral and the
                    // comparison strict, so the region must hold at least 20 pixels for this to
                    // pass at all.
                    EXPECT_LT(check.off, check.pixels / 20) << check.off << " of " << check.pixels << " pixels a step off";
                }
            }
}

// Pins the exact stored value that the one-step tolerance above would hide. L sample 45 becomes
// 17.647 on the 0..100 scale; scaled back in single precision it lands just under 45 and is
// truncated to 44.
TEST(PhotoFilterProcessing, KeptLightnessComesBackTruncated)
{
    PixelPlane p = planeOf(0xE00u, U8, 1, 1, [](DataStorage::ChannelId id, int, int) { return id == 9 ? 45.0 : 128.0; });
    ApplyPhotoFilter(p, p, params(70, true, 0, Qt::gray, true), RectRegion(p.rect()), nullptr);
    EXPECT_EQ(samplesOf(p, 9)[0], 44);
}

TEST(PhotoFilterProcessing, OnePlaneEqualsTwoAndOtherSetsAreLeftAlone)
{
    const PhotoFilterParams p = params(75, true, 14, Qt::gray, true);
    expectOnePlaneAsTwo([&](const PixelPlane& source, PixelPlane& destination) {
        ApplyPhotoFilter(source, destination, p, twoRects(), nullptr);
    }, [](DataStorage::ChannelId id, int x, int y) { return patternValue(U16, id, x, y); }, U16);
}

namespace {

// A stand-in for the colour manager: CMYK inks are the complements of RGB (black dropped) and
// RGB becomes CMYK with no black.
class InkTransform : public DataStorage::ColorProcessing
{
public:
    // toRgb picks the direction: true reads four ink samples and writes three RGB samples per
    // pixel, false does the reverse.
    explicit InkTransform(bool toRgb) : toRgb_(toRgb) {}
    DataStorage::PixelFormat inputFormat() const override { return format(!toRgb_); }
    DataStorage::PixelFormat outputFormat() const override { return format(toRgb_); }
    void process(const void* in, void* out, int count) const override
    {
        // Samples are interleaved 8-bit and count is in pixels. The strides differ between input
        // and output, so the two buffers must not overlap.
        const auto* s = static_cast<const uint8_t*>(in);
        auto* d = static_cast<uint8_t*>(out);
        for (int i = 0; i < count; ++i) {
            if (toRgb_) {
                for (int c = 0; c < 3; ++c)
                    d[3 * i + c] = uint8_t(255 - s[4 * i + c]);
            } else {
                for (int c = 0; c < 3; ++c)
                    d[4 * i + c] = uint8_t(255 - s[3 * i + c]);
                d[4 * i + 3] = 0;
            }
        }
    }

private:
    static DataStorage::PixelFormat format(bool rgb)
    {
        // Bit n of the mask stands for channel id n: 0x1C holds ids 2 to 4 (RGB), 0x1E0 ids 5 to 8
        // (CMYK).
        return DataStorage::PixelFormat(rgb ? 0x1Cu : 0x1E0u, DataStorage::ChannelU8);
    }
    bool toRgb_;
};

// A stand-in for an RGB profile other than the working one: red and blue exchanged.
class SwapTransform : public DataStorage::ColorProcessing
{
public:
    DataStorage::PixelFormat inputFormat() const override { return DataStorage::PixelFormat(0x1Cu, U8); }
    DataStorage::PixelFormat outputFormat() const override { return DataStorage::PixelFormat(0x1Cu, U8); }
    // The exchange is its own inverse, so one class serves both into and out of the working
    // profile. Buffers must be separate, since the first sample is written before it is read for
    // the third.
    void process(const void* in, void* out, int count) const override
    {
        const auto* s = static_cast<const uint8_t*>(in);
        auto* d = static_cast<uint8_t*>(out);
        for (int i = 0; i < count; ++i) {
            d[3 * i] = s[3 * i + 2];
            d[3 * i + 1] = s[3 * i + 1];
            d[3 * i + 2] = s[3 * i];
        }
    }
};

DataStorage::ColorProcessing::ptr_t inkFactory(const DataStorage::PixelFormat& src, const DataStorage::ProfilePtr& from,
                                               const DataStorage::PixelFormat& dst, const DataStorage::ProfilePtr& to)
{
    // Keeps bits 1 to 12 only, so extra channels do not affect the match: 0x201C, RGB plus channel
    // 13, counts as 0x1C.
    const unsigned s = src.channelMask() & 0x1FFEu, d = dst.channelMask() & 0x1FFEu;
    // Profiles are compared by object identity, not content. RGB to RGB under the same profile
    // object falls through to nullptr, as do all other unlisted pairs.
    if (s == 0x1Cu && d == 0x1Cu && from.get() != to.get())
        return DataStorage::ColorProcessing::ptr_t(new SwapTransform);
    if (s == 0x1E0u && d == 0x1Cu)
        return DataStorage::ColorProcessing::ptr_t(new InkTransform(true));
    if (s == 0x1Cu && d == 0x1E0u)
        return DataStorage::ColorProcessing::ptr_t(new InkTransform(false));
    return nullptr;
}

} // namespace

TEST(PhotoFilterProcessing, CmykWithoutKeptLuminosityIsFilteredAsItsRgb)
{
    DataStorage::setColorProcessingFactory(inkFactory);
    const Value value = [](DataStorage::ChannelId id, int x, int y) { return patternValue(U8, id, x, y); };
    // Density 0 and a cooling filter at full density: white stays white, as in RGB (no XYZ clamp).
    for (const PhotoFilterParams& p : {params(0, true, 3, Qt::gray, false), params(100, true, 4, Qt::gray, false),
                                       params(60, true, 7, Qt::gray, false)}) {
        const PixelPlane source = planeOf(0x1E0u, U8, kWidth, kHeight, value);
        PixelPlane destination = planeOf(0x1E0u, U8, kWidth, kHeight, [](DataStorage::ChannelId, int, int) {
            return 0.0;
        });
        ApplyPhotoFilter(source, destination, p, twoRects(), nullptr);
        std::vector<std::vector<double>> out;
        for (int c = 0; c < 4; ++c)
            out.push_back(samplesOf(destination, 5 + c));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (!inRegion(x, y))
                    continue;
                const size_t i = size_t(y * kWidth + x);
                // The inks are complemented as InkTransform does and checked as RGB (first id 2),
                // and the result is complemented back. An ink of 55, for example, enters the
                // equations as 200.
                const auto want = expected(p, 2, {255 - value(5, x, y), 255 - value(6, x, y), 255 - value(7, x, y)}, U8);
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(out[size_t(c)][i], 255 - want[size_t(c)], 1.0) << "ink " << c << " at " << x << "," << y;
                // The source pattern carries black too, but it is dropped on the way to RGB, and
                // the way back writes 0.
                ASSERT_EQ(out[3][i], 0) << "black comes from the transform";
            }
        PixelPlane white = planeOf(0x1E0u, U8, 64, 64, [](DataStorage::ChannelId, int, int) { return 0.0; });
        ApplyPhotoFilter(white, white, p, RectRegion(white.rect()), nullptr);
        // Clamping Z to 100 would take white's yellow ink to 11 at density 0.
        if (p.density == 0 || p.filterType == 4) {
            // Filter 4 has a Z fraction of about 1.57, clamped to 1, so white keeps its Z of 108.9
            // and blue stays at full. Filter 7 is left out because it really does lower blue.
            EXPECT_LE(samplesOf(white, 7)[0], 1) << "white keeps its blue";
        }
    }
    DataStorage::setColorProcessingFactory(nullptr);
}

TEST(PhotoFilterProcessing, TheAdjustmentHandsItsParametersOver)
{
    Adjustment_PhotoFilter a;
    a.params = params(65, true, 12, Qt::gray, true);
    const Value value = [](DataStorage::ChannelId id, int x, int y) { return patternValue(U8, id, x, y); };
    PixelPlane viaAdjustment = planeOf(0x201Cu, U8, kWidth, kHeight, value);
    applyOver(a, viaAdjustment, 0x201Cu);
    PixelPlane direct = planeOf(0x201Cu, U8, kWidth, kHeight, value);
    applyPhotoFilter(direct, direct, a.params, RectRegion(direct.rect()), nullptr);
    // Compared exactly, without a tolerance: both planes start from the same pattern and use the
    // same parameters. Channel 13 is included to show that the extra channel also ends up the
    // same.
    for (int id : {2, 3, 4, 13})
        EXPECT_EQ(samplesOf(viaAdjustment, id), samplesOf(direct, id)) << id;
}

TEST(PhotoFilterProcessing, AProfiledSourceIsFilteredInTheWorkingProfile)
{
    DataStorage::setColorProcessingFactory(inkFactory);
    DataStorage::ProfilePtr profile(new CMM::cProfile);
    // The signature has four characters, so the trailing space is part of it.
    profile->setColorSpace(CMM::sig("RGB "));
    const Value value = [](DataStorage::ChannelId id, int x, int y) { return patternValue(U8, id, x, y); };
    const PhotoFilterParams p = params(60, true, 7, Qt::gray, false);
    PixelPlane plane = planeOf(0x1Cu, U8, kWidth, kHeight, value);
    // Giving the plane its own profile object is what makes the factory hand out SwapTransform.
    plane.setProfile(profile);
    ApplyPhotoFilter(plane, plane, p, twoRects(), nullptr);
    std::vector<std::vector<double>> out;
    for (int c = 0; c < 3; ++c)
        out.push_back(samplesOf(plane, 2 + c));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = size_t(y * kWidth + x);
            // Into the working profile (red and blue exchanged), filtered, and back.
            const auto want = inRegion(x, y) ? expected(p, 2, {value(4, x, y), value(3, x, y), value(2, x, y)}, U8)
                                             : std::vector<double>{value(4, x, y), value(3, x, y), value(2, x, y)};
            ASSERT_NEAR(out[0][i], want[2], 1.0) << x << "," << y;
            ASSERT_NEAR(out[1][i], want[1], 1.0) << x << "," << y;
            ASSERT_NEAR(out[2][i], want[0], 1.0) << x << "," << y;
        }
    DataStorage::setColorProcessingFactory(nullptr);
}
