#pragma once
// Row access for the post-correction adjustments: the channels `ids` of a source plane over each
// rectangle of a region, read as samples of their own type, handed to a per-pixel function and
// written into the destination (which may be the source). Channels missing in either plane make
// the call do nothing. Threads: the planes' writer rules.

#include "foundation/RectRegion.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <array>
#include <type_traits>
#include <cstdint>
#include <vector>

namespace Orvex::Document::detail {

template <typename T>
constexpr float sampleTop()
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return 255.0f;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return 65535.0f;
    else
        return 1.0f;
}

// fn(std::array<T*, N>& samples, int count) changes one row of every channel in place.
template <typename T, size_t N, class Fn>
void processRows(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
                 const RectRegion& region, const std::array<DataStorage::ChannelId, N>& ids, Fn fn)
{
    std::array<DataStorage::DataChannel::ptr_t, N> from;
    for (size_t i = 0; i < N; ++i) {
        // Held: writing the destination (possibly the same plane) may replace the channel object.
        from[i] = DataStorage::DataChannel::ptr_t(source.channel(ids[i]));
        if (!from[i] || !destination.channel(ids[i]))
            return;
    }
    std::array<std::vector<T>, N> rows;
    for (const IRect& r : region) {
        const IRect c = r.intersected(from[0]->rect()).intersected(IRect(destination.size()));
        if (c.isEmpty())
            continue;
        const size_t count = size_t(c.width()) * size_t(c.height());
        std::array<T*, N> ptr;
        for (size_t i = 0; i < N; ++i) {
            rows[i].resize(count);
            DataStorage::getData(*from[i], c, rows[i].data(), unsigned(c.width() * sizeof(T)));
            ptr[i] = rows[i].data();
        }
        fn(ptr, int(count));
        for (size_t i = 0; i < N; ++i)
            DataStorage::setData(*destination.channelRW(ids[i]), c, rows[i].data(), unsigned(c.width() * sizeof(T)));
    }
}

// Half away from zero, then clamped to [0, top]; floats only clamped to [0, 1].
template <typename T>
T storeSample(float v)
{
    if constexpr (std::is_same_v<T, float>) {
        return v > 1.0f ? 1.0f : (v < 0.0f ? 0.0f : v);
    } else {
        const float top = sampleTop<T>();
        const float r = v < 0 ? float(int64_t(v - 0.5f)) : float(int64_t(v + 0.5f));
        return T(r < 0 ? 0 : (r > top ? top : r));
    }
}

} // namespace Orvex::Document::detail
