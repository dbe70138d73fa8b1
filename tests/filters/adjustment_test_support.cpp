/*
 * Packs Rgb pixels into the colour channels of a plane and reads them back as doubles, so that an
 * adjustment can be checked on plain numbers. The usual path is randomPixels, then applied, which
 * calls rowPlane, runs the adjustment and returns pixelsOf. The sample type must be the same along
 * that path, because it sets both the buffer's element size and the row stride in bytes.
 */
#include "adjustment_test_support.h"

#include "storage/ChannelRegions.h"

#include <algorithm>
#include <cmath>

using namespace Orvex;
using namespace Orvex::Document;
using Orvex::DataStorage::ChannelRegions;
using Orvex::DataStorage::PixelPlane;

namespace AdjustmentTest {

PixelPlane rowPlane(const std::vector<Rgb>& px, int type, int width)
{
    // Without a width the pixels form one row. The pixel count should be a multiple of w, since
    // the division drops a partial row: 7 pixels at width 3 give 2 rows.
    const int w = width > 0 ? width : int(px.size());
    PixelPlane plane(0x1Cu, type, ISize(w, int(px.size()) / w));
    for (int c = 0; c < 3; ++c) {
        auto* ch = plane.channelRW(DataStorage::ChannelId(2 + c));
        if (type == DataStorage::ChannelU8) {
            // The casts below cut off fractions, so 99.9 is stored as 99, and samples must already
            // lie within the type's range.
            std::vector<uint8_t> v(px.size());
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = uint8_t(c == 0 ? px[i].r : c == 1 ? px[i].g : px[i].b);
            DataStorage::setData(*ch, ch->rect(), v.data(), unsigned(w));
        } else if (type == DataStorage::ChannelU16) {
            std::vector<uint16_t> v(px.size());
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = uint16_t(c == 0 ? px[i].r : c == 1 ? px[i].g : px[i].b);
            DataStorage::setData(*ch, ch->rect(), v.data(), unsigned(w * 2));
        } else {
            std::vector<float> v(px.size());
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = float(c == 0 ? px[i].r : c == 1 ? px[i].g : px[i].b);
            DataStorage::setData(*ch, ch->rect(), v.data(), unsigned(w * 4));
        }
    }
    return plane;
}

std::vector<Rgb> pixelsOf(const PixelPlane& plane, int type)
{
    // Here w is the pixel count of the whole plane, not its width: a 4 x 2 plane gives 8. The
    // strides below therefore come from the channel.
    const int w = plane.width() * plane.height();
    std::vector<Rgb> out(static_cast<size_t>(w));
    for (int c = 0; c < 3; ++c) {
        const auto* ch = plane.channel(DataStorage::ChannelId(2 + c));
        std::vector<double> v(static_cast<size_t>(w));
        if (type == DataStorage::ChannelU8) {
            std::vector<uint8_t> s(static_cast<size_t>(w));
            DataStorage::getData(*ch, ch->rect(), s.data(), unsigned(ch->width()));
            std::copy(s.begin(), s.end(), v.begin());
        } else if (type == DataStorage::ChannelU16) {
            std::vector<uint16_t> s(static_cast<size_t>(w));
            DataStorage::getData(*ch, ch->rect(), s.data(), unsigned(ch->width() * 2));
            std::copy(s.begin(), s.end(), v.begin());
        } else {
            std::vector<float> s(static_cast<size_t>(w));
            DataStorage::getData(*ch, ch->rect(), s.data(), unsigned(ch->width() * 4));
            std::copy(s.begin(), s.end(), v.begin());
        }
        for (int i = 0; i < w; ++i)
            (c == 0 ? out[size_t(i)].r : c == 1 ? out[size_t(i)].g : out[size_t(i)].b) = v[size_t(i)];
    }
    return out;
}

std::vector<Rgb> applied(const Adjustment& a, const std::vector<Rgb>& px, int type)
{
    PixelPlane plane = rowPlane(px, type);
    ChannelRegions regions;
    regions.add(0x1Cu, plane.rect());
    PrecalcHolder context;
    // The plane is both source and destination, so pixelsOf reads the result from the plane that
    // held the input.
    a.Apply(plane, plane, regions, 0, nullptr, context);
    return pixelsOf(plane, type);
}

std::vector<Rgb> randomPixels(int n, double top, std::mt19937& rng)
{
    std::uniform_real_distribution<double> d(0, top);
    std::vector<Rgb> px(static_cast<size_t>(n));
    for (Rgb& p : px) {
        // Braces evaluate left to right, so r, g and b take successive draws and a seed gives a
        // repeatable row.
        p = {d(rng), d(rng), d(rng)};
        if (top > 1)
            p = {std::floor(p.r), std::floor(p.g), std::floor(p.b)};
    }
    return px;
}

} // namespace AdjustmentTest
