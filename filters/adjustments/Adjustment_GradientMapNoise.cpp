#include "filters/adjustments/Adjustment_GradientMapNoise.h"

#include "filters/adjustments/gradientmap/GradientMapPlane.h"
#include "filters/adjustments/gradientmap/NoiseGradient.h"

#include <algorithm>
#include <cmath>

namespace Orvex::Document {

using namespace DataStorage;
using namespace GradientMap;

namespace {

// The gradient's colours in the plane's model, four values an entry.
std::vector<float> tableFor(const Adjustment_GradientMapNoise::sParams& p, const NoiseGradient& g, Model model)
{
    std::vector<float> table(g.opacity.size() * 4, 0.0f);
    for (size_t k = 0; k < g.opacity.size(); ++k) {
        float in[3] = {g.colours[3 * k], g.colours[3 * k + 1], g.colours[3 * k + 2]};
        float* out = table.data() + 4 * k;
        if (p.colorModel < 0 || p.colorModel > 2) {
            // An unknown model converts nothing (and leaves inks at zero).
            if (model != Model::Cmyk)
                std::copy(in, in + 3, out);
            continue;
        }
        if (p.colorModel == 1) {
            const auto rgb = hsbToRgb255(in[0] * 360, in[1] * 100, in[2] * 100);
            for (int c = 0; c < 3; ++c)
                in[c] = float(rgb[size_t(c)]) / 255;
        }
        convertColour(in, p.colorModel == 2, model, out);
    }
    return table;
}

} // namespace

bool Adjustment_GradientMapNoise::sParams::operator==(const sParams& o) const
{
    for (int c = 0; c < 3; ++c)
        if (!(minimum[c] == o.minimum[c]) || !(maximum[c] == o.maximum[c]))
            return false;
    return colorModel == o.colorModel && seed == o.seed && roughness == o.roughness &&
           useTransparency == o.useTransparency && dithering == o.dithering;
}

bool Adjustment_GradientMapNoise::IsEqual(const Adjustment& other) const
{
    const auto* o = qobject_cast<const Adjustment_GradientMapNoise*>(&other);
    return o && o->params == params;
}

void Adjustment_GradientMapNoise::Apply(PixelPlane& destination, const PixelPlane& source,
                                        const ChannelRegions& regions, int, ProgressData* progress,
                                        PrecalcHolder&) const
{
    const Model model = modelOf(source);
    const IRect rect = regions.colorRegion().boundingRect();
    if (model == Model::None || rect.isEmpty())
        return;
    Lcg random(uint32_t(params.seed));
    const NoiseGradient g =
        makeNoiseGradient(random, params.roughness, params.minimum, params.maximum, params.useTransparency);
    const std::vector<float> table = tableFor(params, g, model);
    const int last = int(g.opacity.size()) - 1;
    const bool dither = params.dithering, opacity = params.useTransparency;
    mapPixels(
        destination, source, rect, opacity, true,
        [&](float l, float* out, float& alpha) {
            float d = 0;
            if (dither)
                d = float(random.next() % 11 - 5) / 5.0f * 0.0031372549f;
            const float x = roundHalfAway((l + d) * float(last));
            const int i = x >= 0 ? (x < float(last) ? int(x) : last) : 0; // a NaN takes entry 0
            std::copy(table.begin() + 4 * i, table.begin() + 4 * i + 4, out);
            alpha = g.opacity[size_t(i)];
        },
        progress);
}

} // namespace Orvex::Document
