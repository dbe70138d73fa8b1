#pragma once
// Row access for the post-correction adjustments: the channels `ids` of a source plane over each
// rectangle of a region, read as samples of their own type tile by tile, handed to a per-pixel
// function and written into the destination (which may be the source); a tile that is uniform in
// every channel and wholly inside the rectangle is mapped as one pixel and stays uniform. In bands
// of tile rows on the job pool
// (the per-pixel function must be safe on several threads at once). Channels missing in either
// plane make the call do nothing. Progress: a stage per rectangle, a step per tile, a stop between
// tiles once cancelled (detail/ApplyProgress.h). Threads: the planes' writer rules.

#include "filters/adjustments/detail/ApplyProgress.h"
#include "foundation/JobsPool.h"
#include "foundation/RectRegion.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <algorithm>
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

// The channel type code of a sample type.
template <typename T>
constexpr int sampleCode()
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return DataStorage::ChannelU8;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return DataStorage::ChannelU16;
    else
        return DataStorage::ChannelF32;
}

// Whether every channel's tile (tx, ty) is uniform and part covers all of it.
template <size_t N>
bool uniformTile(const std::array<DataStorage::DataChannel::ptr_t, N>& channels, const IRect& part, int tx, int ty)
{
    const int n = channels[0]->tileNumber(tx, ty);
    if (part != channels[0]->validTileRect(n))
        return false;
    for (const auto& channel : channels)
        if (!channel->isTileUniform(n))
            return false;
    return true;
}

// fn(std::array<T*, N>& samples, int count) changes the samples of every channel in place, for
// count pixels (a tile's part at a time, or one pixel standing for a uniform tile).
template <typename T, size_t N, class Fn>
void processRows(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
                 const RectRegion& region, const std::array<DataStorage::ChannelId, N>& ids,
                 DataStorage::ProgressData* progress, Fn fn)
{
    std::array<DataStorage::DataChannel::ptr_t, N> from;
    for (size_t i = 0; i < N; ++i) {
        // Held: writing the destination (possibly the same plane) may replace the channel object.
        from[i] = DataStorage::DataChannel::ptr_t(source.channel(ids[i]));
        if (!from[i] || !destination.channel(ids[i]))
            return;
    }
    std::array<DataStorage::DataChannel*, N> to;
    for (size_t i = 0; i < N; ++i)
        to[i] = destination.channelRW(ids[i]);
    const IRect bounds = from[0]->rect().intersected(IRect(destination.size()));
    // Whole tiles are handed over only between channels of one layout (tile numbers agree).
    bool sameLayout = true;
    for (size_t i = 0; i < N; ++i)
        sameLayout = sameLayout && to[i]->rect() == from[0]->rect() && from[i]->rect() == from[0]->rect();
    processRegion(region, bounds, progress, [&](const IRect& c) {
        // Bands of whole tile rows on the job pool: the pixels are independent of each other.
        const unsigned first = unsigned(c.top) / 64, last = unsigned(c.bottom - 1) / 64 + 1;
        JobsPool::parallelFor(first, last, [&](unsigned b0, unsigned b1) {
            std::array<std::vector<T>, N> rows;
            std::array<T*, N> ptr;
            for (int ty = int(b0); ty < int(b1); ++ty)
                for (int tx = c.left / 64, tx1 = (c.right - 1) / 64; tx <= tx1; ++tx) {
                    if (cancelled(progress))
                        return;
                    const IRect part = c.intersected(IRect(tx * 64, ty * 64, tx * 64 + 64, ty * 64 + 64));
                    if (sameLayout && uniformTile(from, part, tx, ty)) {
                        // A uniform tile the part covers takes the mapped value as a whole.
                        const int n = from[0]->tileNumber(tx, ty);
                        std::array<T, N> v;
                        for (size_t i = 0; i < N; ++i) {
                            from[i]->tileValue(n, &v[i]);
                            ptr[i] = &v[i];
                        }
                        fn(ptr, 1);
                        for (size_t i = 0; i < N; ++i)
                            to[i]->fillTile(n, &v[i]);
                        countTile(progress);
                        continue;
                    }
                    const size_t count = size_t(part.width()) * size_t(part.height());
                    for (size_t i = 0; i < N; ++i) {
                        rows[i].resize(count);
                        DataStorage::getData(*from[i], part, rows[i].data(), unsigned(part.width() * sizeof(T)));
                        ptr[i] = rows[i].data();
                    }
                    fn(ptr, int(count));
                    for (size_t i = 0; i < N; ++i)
                        DataStorage::setData(*to[i], part, rows[i].data(), unsigned(part.width() * sizeof(T)));
                    countTile(progress);
                }
        });
    });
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
