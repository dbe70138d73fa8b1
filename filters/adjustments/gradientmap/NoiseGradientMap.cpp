/*
 * Renders a gradient map whose colours come from seeded noise. applyGradientMapNoise unpacks the
 * parameters and picks the template by sample type; renderGradientMapNoise then works in order:
 * noise gradient, colour table, pixel pass. The table is built once per call, so the pixel loop
 * only computes an index and copies an entry. Progress is booked between the stages, and each
 * booking is also a point where a cancelled run stops before the destination is touched.
 */
#include "filters/adjustments/gradientmap/NoiseGradientMap.h"

#include "algorithms/gradient/GradientFill.h"
#include "filters/adjustments/Adjustment_GradientMapNoise.h"
#include "filters/adjustments/detail/ApplyProgress.h"
#include "filters/adjustments/detail/ChannelMap.h"
#include "filters/adjustments/gradientmap/GradientMapPlane.h"
#include "filters/adjustments/gradientmap/NoiseGradient.h"
#include "storage/PixelPlane.h"

#include <algorithm>
#include <cstdint>

namespace Orvex::Document {

using namespace DataStorage;
using namespace GradientMap;

namespace {

constexpr int kEntries = 1024;

// Whether the colour table goes through a conversion step of its own.
bool convertsTable(int colorModel, Model model)
{
    // The answer only decides how many steps are booked; tableFor runs in either case.
    return colorModel >= 0 && colorModel <= 2 && !(model == Model::Grey && colorModel != 0);
}

// The gradient's colours in the plane's model, four values an entry.
std::vector<float> tableFor(int colorModel, const std::vector<float>& colours, Model model)
{
    // Three values come in per colour and four go out, so that a Cmyk entry fits.
    std::vector<float> table(colours.size() / 3 * 4, 0.0f);
    const bool fromLab = colorModel == 2;
    // Plain cases need no profile conversion because the colours are already in the plane's model.
    // HSB on an Rgb plane counts as plain, since it is first turned into RGB below.
    const bool plain = (model == Model::Rgb && !fromLab) || (model == Model::Lab && fromLab);
    const PlaneColourConverter converter(PixelFormat(fromLab ? 0x2E00u : 0x201Cu, ChannelF32), model);
    for (size_t k = 0; k < colours.size() / 3; ++k) {
        float in[4] = {colours[3 * k], colours[3 * k + 1], colours[3 * k + 2], 1.0f};
        float* out = table.data() + 4 * k;
        if (colorModel < 0 || colorModel > 2) {
            // An unknown model converts nothing (and leaves inks at zero).
            if (model != Model::Cmyk)
                std::copy(in, in + 3, out);
            continue;
        }
        if (colorModel == 1) {
            // The fractions become degrees and percent. The result comes in whole 0..255 steps, so
            // HSB colours are no finer than 8 bits a channel, even on float planes.
            const auto rgb = hsbToRgb255(in[0] * 360, in[1] * 100, in[2] * 100);
            for (int c = 0; c < 3; ++c)
                in[c] = float(rgb[size_t(c)]) / 255;
        }
        if (plain)
            std::copy(in, in + 3, out);
        else
            converter.convert(in, out);
    }
    return table;
}

} // namespace

template <typename T>
bool renderGradientMapNoise(const PixelPlane& source, PixelPlane& destination, int colorModelType, int seed,
                            float channel1Min, float channel1Max, float channel2Min, float channel2Max,
                            float channel3Min, float channel3Max, float roughness, bool useTransparency,
                            bool dithering, const RectRegion& area, ProgressData* progress)
{
    if (detail::cancelled(progress))
        return true;
    detail::ProgressLevel level(progress);
    // An Rgb plane with a known colour model uses them all: 7 + 7 + 7 + 1 + 15 + 20 = 57. Other
    // planes book fewer.
    if (detail::staged(progress))
        progress->SetStepCount(57);
    const Model model = modelOf(source);
    const IRect rect = mappedRect(area, source, destination);
    // The tests run left to right, so an empty rectangle or an unsupported channel set books no
    // progress.
    if (rect.isEmpty() || model == Model::None || !book(progress, 7))
        return false;
    const float minimum[3] = {channel1Min, channel2Min, channel3Min};
    const float maximum[3] = {channel1Max, channel2Max, channel3Max};
    Lcg random;
    std::vector<float> colours, opacity;
    // Seeding happens inside this call, so the state random starts with does not matter. Roughness
    // arrives in percent and goes on as a fraction; a negative seed wraps to a large unsigned
    // value.
    makeNoiseGradient(kEntries, random, uint32_t(seed), roughness / 100, minimum, maximum, 3, useTransparency,
                      colours, opacity);
    if (!book(progress, 7))
        return false;
    const std::vector<float> table = tableFor(colorModelType, colours, model);
    if (!book(progress, convertsTable(colorModelType, model) ? 7 : 0))
        return false;
    const int last = kEntries - 1;
    const bool grey = model == Model::Grey;
    mapPixels<T>(
        destination, source, rect, useTransparency, true,
        [&](float l, float* out, float& alpha, const IPoint& at) {
            // The draw belongs to the pixel: an update of a part of the picture, at any level,
            // gives each pixel the noise the whole picture gives it.
            const float d = dithering ? ditherOffset(ditherDraw(at.x, at.y, 0), 5, 0.0031372549f) : 0.0f;
            // With dithering the offset is at most 0.0031372549 * 1023, about 3.2 entries either
            // way. Without it a luminance of 0.5 gives 511.5, which rounds to entry 512.
            const float x = roundHalfAway((l + d) * float(last));
            // The range is tested on the float before the cast, so an offset past either end takes
            // the first or last entry instead of reading outside the table.
            const int i = x >= 0 ? (x < float(last) ? int(x) : last) : 0; // a NaN takes entry 0
            std::copy(table.begin() + 4 * i, table.begin() + 4 * i + 4, out);
            // Converted grey entries hold one value three times, so the average keeps it. For an
            // unknown colour model the entry holds three raw channel values, and the average makes
            // one grey of them.
            if (grey)
                out[0] = (out[0] + out[1] + out[2]) / 3;
            // The same index serves colour and opacity, so a dithered pixel takes both from one
            // place in the gradient.
            alpha = opacity[size_t(i)];
        },
        PassSteps{1, 15, 20, 35}, progress);
    return false;
}

bool applyGradientMapNoise(const PixelPlane& source, PixelPlane& destination, const GradientMapNoiseParams& p,
                           const RectRegion& area, ProgressData* progress)
{
    bool cancelled = false;
    // The sample argument only carries a type for decltype. If the lambda is not called, the
    // result stays false.
    detail::forSampleType(source.channelType(0), [&](auto sample) {
        cancelled = renderGradientMapNoise<decltype(sample)>(
            source, destination, p.colorModel, p.seed, p.minimum[0], p.maximum[0], p.minimum[1], p.maximum[1],
            p.minimum[2], p.maximum[2], p.roughness, p.useTransparency, p.dithering, area, progress);
    });
    return cancelled;
}

#define ORVEX_RENDER_NOISE(T)                                                                                     \
    template bool renderGradientMapNoise<T>(const PixelPlane&, PixelPlane&, int, int, float, float, float, float, \
                                            float, float, float, bool, bool, const RectRegion&, ProgressData*);
// These let other source files call renderGradientMapNoise directly, as its body is visible only
// here.
ORVEX_RENDER_NOISE(uint8_t)
ORVEX_RENDER_NOISE(uint16_t)
ORVEX_RENDER_NOISE(float)
#undef ORVEX_RENDER_NOISE

} // namespace Orvex::Document
