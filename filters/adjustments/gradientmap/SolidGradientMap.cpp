/*
 * Renders a gradient map whose colours come from a list of stops. Colours and opacities become two
 * separate stop lists, each compacted once before the pixel pass; mapPixels then calls back per
 * pixel, and the callback samples the lists at the pixel's luminance. Colours are mixed in the
 * plane's own model, since the conversion is done on the stops and not on the blended result.
 * Cancellation is checked at the start and whenever progress is booked.
 */
#include "filters/adjustments/gradientmap/SolidGradientMap.h"

#include "filters/adjustments/detail/ApplyProgress.h"
#include "filters/adjustments/detail/ChannelMap.h"
#include "filters/adjustments/gradientmap/GradientMapPlane.h"
#include "filters/adjustments/gradientmap/SolidGradient.h"
#include "storage/PixelPlane.h"

#include <cstdint>

namespace Orvex::Document {

using namespace DataStorage;
using namespace GradientMap;

namespace {

// Every stop gets this midpoint, for colour and opacity alike: the half-and-half mix sits 33
// percent of the way from one stop to the next.
constexpr float kMidpoint = 0.33f;

// Every stop's colour in the plane's model: RGB planes take the colour's fractions, the others
// its 8-bit form through the colour engine.
SolidStops colourStops(const GradientData& gradient, Model model)
{
    // Four values a stop leave room for Cmyk; mapPixels reads only as many as the model has
    // colours.
    SolidStops stops(4);
    const PlaneColourConverter converter(PixelFormat::bgra8(), model);
    for (const GradientStop& stop : gradient.stops) {
        const QColor q = stop.color.toQColor();
        float values[4] = {float(q.redF()), float(q.greenF()), float(q.blueF()), 0};
        if (model != Model::Rgb) {
            const auto byte = [](float f) { return uint8_t(roundHalfAway(f * 255)); };
            const uint8_t bgra[4] = {byte(values[2]), byte(values[1]), byte(values[0]), 255};
            // convert overwrites all four values, so no RGB fraction stays behind in a stop of
            // another model.
            converter.convert(bgra, values);
        }
        stops.add(stop.position, values, kMidpoint);
    }
    return compactStops(stops);
}

SolidStops opacityStops(const GradientData& gradient)
{
    SolidStops stops(1);
    // Stops with opacity disabled are skipped, so the opacity segments can differ from the colour
    // segments and the list may end up empty.
    for (const GradientStop& stop : gradient.stops)
        if (stop.opacityEnabled) {
            const float opacity = float(stop.opacity) * 0.01f;
            stops.add(stop.position, &opacity, kMidpoint);
        }
    return compactStops(stops);
}

} // namespace

template <typename T>
void renderGradientMapSolid(const PixelPlane& source, PixelPlane& destination, const GradientData& gradient,
                            float smoothness, bool useAlpha, const RectRegion& area, ProgressData* progress)
{
    // Smoothness 100 gives s = 0.5, equal shares of curve and straight line; 0 leaves only the
    // midpoint bend.
    const float s = smoothness / 200;
    const Model model = modelOf(source);
    if (detail::cancelled(progress))
        return;
    detail::ProgressLevel level(progress);
    // Rgb planes book 3 + 3 + 3 + 10 + 15 = 34; grey, Lab and Cmyk planes book 3 + 3 + 25 = 31.
    if (detail::staged(progress))
        progress->SetStepCount(34);
    const IRect rect = mappedRect(area, source, destination);
    // An indexed plane passes this test; mapPixels later copies it without sampling the gradient.
    if (rect.isEmpty() || model == Model::None)
        return;
    // No stops leave the image as it is, also when it goes into another plane.
    if (gradient.stops.isEmpty()) {
        // sampleGradient needs at least one stop, so this case must return before the pass. The
        // copy follows the area's own pieces and not their bounding rectangle, and its mask leaves
        // out bit 13, transparency.
        if (&destination != &source)
            for (const IRect& piece : area) {
                const IRect r = piece.intersected(rect);  // inside both planes, as the map's own rows
                if (!r.isEmpty())
                    destination.copyChannelsRect(source, source.channelMask(0x1FFEu), r, r.topLeft());
            }
        return;
    }
    const SolidStops colours = colourStops(gradient, model);
    if (!book(progress, 3))
        return;
    const SolidStops opacities = opacityStops(gradient);
    if (!book(progress, 3))
        return;
    // The count test also keeps sampleGradient from being called with an empty list. When the flag
    // is false, mapPixels neither reads nor writes transparency.
    const bool withOpacity = useAlpha && opacities.count() > 0;
    const auto sample = [s](const SolidStops& stops, float l, float* out) {
        sampleGradient(l, stops.positions.data(), stops.values.data(), stops.midpoints.data(), stops.valuesPerStop,
                       stops.count(), out, s);
    };
    // The second flag is false, so integer samples are truncated: with a top of 255, 0.5 is stored
    // as 127.
    mapPixels<T>(
        destination, source, rect, withOpacity, false,
        [&](float l, float* out, float& alpha, const IPoint&) {
            // Colour stops hold four values, matching the four floats mapPixels provides; opacity
            // stops hold one, so the write through alpha's address stays within it.
            sample(colours, l, out);
            if (withOpacity)
                sample(opacities, l, &alpha);
        },
        PassSteps{3, 10, 15, 25}, progress);
}

void applyGradientMapSolid(const PixelPlane& source, PixelPlane& destination, const RectRegion& area,
                           GradientData gradient, float smoothness, bool useAlpha, ProgressData* progress)
{
    detail::forSampleType(source.channelType(0), [&](auto sample) {
        renderGradientMapSolid<decltype(sample)>(source, destination, gradient, smoothness, useAlpha, area, progress);
    });
}

template void renderGradientMapSolid<uint8_t>(const PixelPlane&, PixelPlane&, const GradientData&, float, bool,
                                              const RectRegion&, ProgressData*);
template void renderGradientMapSolid<uint16_t>(const PixelPlane&, PixelPlane&, const GradientData&, float, bool,
                                               const RectRegion&, ProgressData*);
template void renderGradientMapSolid<float>(const PixelPlane&, PixelPlane&, const GradientData&, float, bool,
                                            const RectRegion&, ProgressData*);

} // namespace Orvex::Document
