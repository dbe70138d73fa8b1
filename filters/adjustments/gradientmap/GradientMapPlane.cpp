#include "filters/adjustments/gradientmap/GradientMapPlane.h"

#include "cmm/manager/ColorExchange.h"
#include "filters/adjustments/detail/ChannelMap.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Orvex::Document::GradientMap {

using namespace DataStorage;

namespace {

float clamp01(float v)
{
    return v < 0 ? 0.0f : (v > 1 ? 1.0f : v);
}

unsigned maskOf(Model m)
{
    switch (m) {
    case Model::Grey: return 0x2u;
    case Model::Rgb: return 0x1Cu;
    case Model::Cmyk: return 0x1E0u;
    case Model::Lab: return 0xE00u;
    default: return 0;
    }
}

float luminance(Model m, const float* px)
{
    switch (m) {
    case Model::Grey: return px[0];
    case Model::Rgb: return lumaRec601(px[0], px[1], px[2]);
    case Model::Lab: return px[0];
    default: return clamp01((1 - px[3]) * lumaRec601(1 - px[0], 1 - px[1], 1 - px[2]));
    }
}

template <typename T>
T store(float v, bool round)
{
    const float top = detail::sampleTop<T>();
    if constexpr (std::is_same_v<T, float>) {
        return clamp01(v);
    } else {
        const float c = std::min(top, std::max(0.0f, top * v)); // a NaN gives 0
        return T(round ? roundHalfAway(c) : std::trunc(c));
    }
}

template <typename T>
void mapRows(PixelPlane& destination, const PixelPlane& source, const IRect& rect, Model model, bool useOpacity,
             bool round, const ColourAt& colourAt, ProgressData* progress)
{
    std::vector<ChannelId> ids;
    for (ChannelIdIterator it(maskOf(model)); !it.atEnd(); ++it)
        ids.push_back(*it);
    const bool alpha = useOpacity && source.channel(13) && destination.channel(13);
    if (alpha)
        ids.push_back(13);
    std::vector<DataChannel::ptr_t> from;
    for (ChannelId id : ids) {
        from.emplace_back(source.channel(id));
        if (!from.back() || !destination.channel(id))
            return;
    }
    const int n = colourCount(model), w = rect.width();
    const float top = detail::sampleTop<T>();
    std::vector<std::vector<T>> rows(ids.size());
    // A step per band of 64 rows.
    detail::ProgressLevel level(progress);
    if (detail::staged(progress))
        progress->SetStepCount((rect.height() + 63) / 64);
    for (int y0 = rect.top; y0 < rect.bottom; y0 += 64) {
        if (detail::cancelled(progress))
            return;
        const IRect band(rect.left, y0, rect.right, std::min(rect.bottom, y0 + 64));
        const size_t count = size_t(w) * size_t(band.height());
        for (size_t c = 0; c < ids.size(); ++c) {
            rows[c].resize(count);
            getData(*from[c], band, rows[c].data(), unsigned(w * sizeof(T)));
        }
        for (size_t i = 0; i < count; ++i) {
            float px[4], out[4] = {0, 0, 0, 0}, opacity = 1;
            for (int c = 0; c < n; ++c)
                px[c] = float(rows[size_t(c)][i]) / top;
            colourAt(luminance(model, px), out, opacity);
            if (model == Model::Grey)
                out[0] = (out[0] + out[1] + out[2]) / 3;
            for (int c = 0; c < n; ++c)
                rows[size_t(c)][i] = store<T>(out[c], round);
            if (alpha)
                rows[size_t(n)][i] = store<T>(float(rows[size_t(n)][i]) / top * opacity, round);
        }
        for (size_t c = 0; c < ids.size(); ++c)
            setData(*destination.channelRW(ids[c]), band, rows[c].data(), unsigned(w * sizeof(T)));
        detail::countTile(progress);
    }
}

} // namespace

Model modelOf(const PixelPlane& plane)
{
    switch (plane.channelMask(0x1FFEu)) {
    case 0x2u: return Model::Grey;
    case 0x1Cu: return Model::Rgb;
    case 0x1E0u: return Model::Cmyk;
    case 0xE00u: return Model::Lab;
    default: return Model::None;
    }
}

int colourCount(Model model)
{
    return model == Model::Grey ? 1 : model == Model::Cmyk ? 4 : 3;
}

float lumaRec601(float r, float g, float b)
{
    return 0.299f * r + 0.587f * g + 0.114f * b;
}

float roundHalfAway(float x)
{
    return x >= 0 ? std::trunc(x + 0.5f) : std::trunc(x - 0.5f);
}

void convertColour(const float in[3], bool fromLab, Model to, float out[4])
{
    if ((to == Model::Rgb && !fromLab) || (to == Model::Lab && fromLab)) {
        std::copy(in, in + 3, out);
        return;
    }
    const float samples[4] = {in[0], in[1], in[2], 1.0f};
    const ColorExchange colour(PixelFormat(fromLab ? 0x2E00u : 0x201Cu, ChannelF32), CMM::cProfile::ptr_t(), samples);
    float converted[5] = {0, 0, 0, 0, 0};
    colour.convertTo(PixelFormat(maskOf(to) | 0x2000u, ChannelF32), CMM::cProfile::ptr_t(), converted);
    if (to == Model::Grey)
        out[0] = out[1] = out[2] = converted[0];
    else
        std::copy(converted, converted + colourCount(to), out);
}

void mapPixels(PixelPlane& destination, const PixelPlane& source, const IRect& rect, bool useOpacity, bool round,
               const ColourAt& colourAt, ProgressData* progress)
{
    const Model model = modelOf(source);
    if (model == Model::None || rect.isEmpty())
        return;
    detail::forSampleType(destination.channelType(0), [&](auto sample) {
        mapRows<decltype(sample)>(destination, source, rect, model, useOpacity, round, colourAt, progress);
    });
}

} // namespace Orvex::Document::GradientMap
