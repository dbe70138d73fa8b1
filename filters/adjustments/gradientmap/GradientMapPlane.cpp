/*
 * Turns the pixels of a rectangle into luminances, asks a callback for a colour and an opacity,
 * and writes the answer back in the plane's own model and sample type. modelOf picks the model
 * from the channel mask, and that choice decides the channel list, the number of colours and the
 * luminance formula. mapPixels reads whole channels into buffers, works there and writes last, so
 * source and destination may be the same plane. PlaneColourConverter stands apart from that pass:
 * callers use it beforehand to bring gradient colours into the plane's model, which keeps the
 * colour engine out of the pixel loop.
 */
#include "filters/adjustments/gradientmap/GradientMapPlane.h"

#include "cmm/engine/ColorFormat.h"
#include "cmm/manager/ProcessingFactory.h"
#include "filters/adjustments/detail/ChannelMap.h"
#include "foundation/ProgressData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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
    // Bit n stands for channel id n, so Rgb is ids 2 to 4 and Cmyk ids 5 to 8. The values must
    // stay in step with the cases in modelOf, which reads the same masks the other way.
    switch (m) {
    case Model::Grey: return 0x2u;
    case Model::Rgb: return 0x1Cu;
    case Model::Cmyk: return 0x1E0u;
    case Model::Lab: return 0xE00u;
    case Model::Indexed: return 0x1000u;
    default: return 0;
    }
}

float luminance(Model m, const float* px)
{
    switch (m) {
    case Model::Grey: return px[0];
    case Model::Rgb: return lumaRec601(px[0], px[1], px[2]);
    case Model::Lab: return px[0];
    // Cmyk lands here: with inks 0.2, 0.2, 0.2 and black 0.5 the complements have a luma of 0.8,
    // and the black leaves 0.5 * 0.8 = 0.4.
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
        // Clamping comes before the conversion to T, because converting an out-of-range float to
        // an integer type is undefined. With a top of 255, 0.5 becomes 127.5, stored as 128 when
        // rounded and 127 when truncated.
        const float c = std::min(top, std::max(0.0f, top * v)); // a NaN gives 0
        return T(round ? roundHalfAway(c) : std::trunc(c));
    }
}

// The model's colour channels, then transparency when it takes part; empty when one is missing.
std::vector<ChannelId> channelsOf(const PixelPlane& destination, const PixelPlane& source, Model model, bool alpha)
{
    // Colours come first and transparency last, so mapPixels can address colour c as buffer c and
    // transparency as buffer n.
    std::vector<ChannelId> ids;
    for (ChannelIdIterator it(maskOf(model)); !it.atEnd(); ++it)
        ids.push_back(*it);
    if (alpha)
        ids.push_back(13);
    for (ChannelId id : ids)
        if (!source.channel(id) || !destination.channel(id))
            return {};
    return ids;
}

} // namespace

Model modelOf(const PixelPlane& plane)
{
    // The mask leaves out bit 13, so transparency does not affect the answer. The match is exact:
    // a plane with only two of the Rgb channels, or with channels of two models, gives None.
    switch (plane.channelMask(0x1FFEu)) {
    case 0x2u: return Model::Grey;
    case 0x1Cu: return Model::Rgb;
    case 0x1E0u: return Model::Cmyk;
    case 0xE00u: return Model::Lab;
    case 0x1000u: return Model::Indexed;
    default: return Model::None;
    }
}

int colourCount(Model model)
{
    return model == Model::Grey || model == Model::Indexed ? 1 : model == Model::Cmyk ? 4 : 3;
}

float lumaRec601(float r, float g, float b)
{
    return 0.299f * r + 0.587f * g + 0.114f * b;
}

float roundHalfAway(float x)
{
    return x >= 0 ? std::trunc(x + 0.5f) : std::trunc(x - 0.5f);
}

PlaneColourConverter::PlaneColourConverter(const PixelFormat& from, Model to)
    : to_(to),
      processing_(transformPlaneColors(from, CMM::cProfile::ptr_t(), PixelFormat(maskOf(to) | 0x2000u, ChannelF32),
                                       CMM::cProfile::ptr_t()))
{
    // The layout the engine really produces is kept, because convert locates each channel by it.
    if (processing_)
        produced_ = CMM::cColorFormat::toChannelFormat(processing_->xform()->outputFormat);
}

void PlaneColourConverter::convert(const void* pixel, float out[4]) const
{
    // Zeroing first means that a channel the converter does not deliver as a 32-bit float reads as
    // 0.
    std::fill(out, out + 4, 0.0f);
    if (!processing_)
        return;
    alignas(8) unsigned char converted[16 * 8] = {};
    processing_->Process(pixel, converted, 1);
    // Placed by channel id: the converter may produce another layout than the one asked for.
    int k = 0;
    for (ChannelIdIterator it(maskOf(to_)); !it.atEnd(); ++it, ++k) {
        const int j = produced_.slot(*it);
        if (j >= 0 && produced_.type(j) == ChannelF32)
            std::memcpy(&out[k], converted + produced_.offset(j), sizeof(float));
    }
    if (to_ == Model::Grey)
        out[1] = out[2] = out[0];
}

IRect mappedRect(const RectRegion& area, const PixelPlane& source, const PixelPlane& destination)
{
    return area.boundingRect().intersected(source.rect()).intersected(destination.rect());
}

bool book(ProgressData* progress, int n)
{
    // The check runs even for n = 0, so a caller can book nothing and still learn of a
    // cancellation.
    if (detail::cancelled(progress))
        return false;
    if (progress && n > 0)
        progress->step(n);
    return true;
}

template <typename T>
bool mapPixels(PixelPlane& destination, const PixelPlane& source, const IRect& rect, bool useOpacity, bool round,
               const ColourAt& colourAt, const PassSteps& steps, ProgressData* progress)
{
    const Model model = modelOf(source);
    // Transparency takes part only when both planes hold channel 13; otherwise the colours are
    // still mapped and the opacity is dropped.
    const bool alpha = model != Model::Indexed && useOpacity && source.channel(13) && destination.channel(13);
    const std::vector<ChannelId> ids = channelsOf(destination, source, model, alpha);
    // True here means not cancelled: with an empty rectangle, or a channel missing in either
    // plane, no pixel is touched.
    if (ids.empty() || rect.isEmpty())
        return true;
    const int n = colourCount(model), w = rect.width();
    const float top = detail::sampleTop<T>();
    const size_t count = size_t(w) * size_t(rect.height());
    std::vector<std::vector<T>> planes(ids.size());
    for (size_t c = 0; c < ids.size(); ++c) {
        planes[c].resize(count);
        getData(*source.channel(ids[c]), rect, planes[c].data(), unsigned(w * sizeof(T)));
    }
    const bool rgb = model == Model::Rgb;
    // Indexed samples skip this block, so the buffers read above go out unchanged.
    if (model != Model::Indexed) {
        if (rgb && !book(progress, steps.unpack))
            return false;
        for (size_t i = 0; i < count; ++i) {
            float px[4], out[4] = {0, 0, 0, 0}, opacity = 1;
            for (int c = 0; c < n; ++c)
                px[c] = float(planes[size_t(c)][i]) / top;
            // The index runs row by row: with w = 4, i = 9 is column 1 of row 2, counted from the
            // rectangle's corner.
            const IPoint at(rect.left + int(i % size_t(w)), rect.top + int(i / size_t(w)));
            colourAt(luminance(model, px), out, opacity, at);
            for (int c = 0; c < n; ++c)
                planes[size_t(c)][i] = store<T>(out[c], round);
            if (alpha)
                planes[size_t(n)][i] = store<T>(float(planes[size_t(n)][i]) / top * opacity, round);
        }
        // The last chance to cancel: returning here leaves the destination untouched, since the
        // write follows.
        if (rgb ? !book(progress, steps.pass) || !book(progress, steps.pack) : !book(progress, steps.other))
            return false;
    }
    for (size_t c = 0; c < ids.size(); ++c)
        setData(*destination.channelRW(ids[c]), rect, planes[c].data(), unsigned(w * sizeof(T)));
    return true;
}

// The template body lives in this source file, so other files can link only against the sample
// types instantiated here.
template bool mapPixels<uint8_t>(PixelPlane&, const PixelPlane&, const IRect&, bool, bool, const ColourAt&,
                                 const PassSteps&, ProgressData*);
template bool mapPixels<uint16_t>(PixelPlane&, const PixelPlane&, const IRect&, bool, bool, const ColourAt&,
                                  const PassSteps&, ProgressData*);
template bool mapPixels<float>(PixelPlane&, const PixelPlane&, const IRect&, bool, bool, const ColourAt&,
                               const PassSteps&, ProgressData*);

} // namespace Orvex::Document::GradientMap
