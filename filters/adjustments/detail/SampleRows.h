#pragma once
// Row access for the adjustments that mix channels: the channels `ids` of a source plane over each
// rectangle of a region, walked tile by tile by a tile kernel (detail/TileKernel.h) whose readers
// take the source channels and whose writers take the destination's (which may be the source);
// the samples are handed to a per-pixel function in the writers' tiles. A tile that is uniform in
// every channel and wholly inside the rectangle is mapped as one pixel and stays uniform. In
// bands of tile rows on the job pool, a kernel each (the per-pixel function must be safe on
// several threads at once). Channels missing in either
// plane make the call do nothing. Progress: a stage per rectangle, a step per tile, a stop between
// tiles once cancelled (detail/ApplyProgress.h). Threads: the planes' writer rules.

#include "filters/adjustments/detail/ApplyProgress.h"
#include "filters/adjustments/detail/TileKernel.h"
#include "foundation/JobsPool.h"
#include "foundation/RectRegion.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <cstdint>
#include <cstring>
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

// The part of the current tiles: every reader's samples into its writer's tile (the same block
// when working in place), then fn on the writers' samples, all rows at once when they are
// contiguous (a part as wide as the tile), else row by row.
template <typename T, size_t N, class Fn>
void mapTilePart(TileKernel& kernel, const IRect& part, Fn& fn)
{
    std::array<T*, N> ptr;
    const bool whole = part.width() == DataStorage::TileSide;
    const int runs = whole ? 1 : part.height(), count = whole ? part.width() * part.height() : part.width();
    for (int k = 0; k < runs; ++k) {
        const int y = part.top + k;
        for (size_t i = 0; i < N; ++i) {
            const T* in = kernel.readers[i].row<T>(y) + (part.left & DataStorage::TileMask);
            T* out = kernel.writers[i].row<T>(y) + (part.left & DataStorage::TileMask);
            if (in != out)
                std::memcpy(out, in, size_t(count) * sizeof(T));
            ptr[i] = out;
        }
        fn(ptr, count);
    }
}

// fn(std::array<T*, N>& samples, int count) changes the samples of every channel in place, for
// count pixels (a run of a tile row, all the rows of a part as wide as the tile, or one pixel
// standing for a uniform tile).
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
    const auto make = [&] {
        TileKernel kernel;
        kernel.readers.reserve(N);
        kernel.writers.reserve(N);
        for (size_t i = 0; i < N; ++i)
            kernel.read(from[i].get());
        for (size_t i = 0; i < N; ++i)
            kernel.write(to[i]);
        return kernel;
    };
    runTileKernels(region, bounds, progress, make, [&](TileKernel& kernel, int tx, int ty, const IRect& part) {
        if (sameLayout && uniformTile(from, part, tx, ty)) {
            // A uniform tile the part covers takes the mapped value as a whole.
            const int n = from[0]->tileNumber(tx, ty);
            std::array<T, N> v;
            std::array<T*, N> ptr;
            for (size_t i = 0; i < N; ++i) {
                from[i]->tileValue(n, &v[i]);
                ptr[i] = &v[i];
            }
            fn(ptr, 1);
            for (size_t i = 0; i < N; ++i)
                to[i]->fillTile(n, &v[i]);
            return;
        }
        kernel.switchTo(tx, ty);
        mapTilePart<T, N>(kernel, part, fn);
    });
}

// Half away from zero, then clamped to [0, top]; floats only clamped to [0, 1].
template <typename T>
T storeSample(float v)
{
    if constexpr (std::is_same_v<T, float>) {
        return v > 1.0f ? 1.0f : (v < 0.0f ? 0.0f : v);
    } else {
        // Clamped before the conversion: a NaN or a value past int64 has no integer (NaN gives 0).
        const float top = sampleTop<T>();
        if (!(v > 0))
            return T(0);
        return v >= top ? T(top) : T(int64_t(v + 0.5f));
    }
}

} // namespace Orvex::Document::detail
