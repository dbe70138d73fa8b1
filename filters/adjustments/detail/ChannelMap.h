#pragma once
// One channel mapped sample by sample through a function of the sample alone (invert, posterize,
// levels, exposure): 8- and 16-bit samples through a table of every sample value built once per
// call, so each sample costs one lookup (in place straight in the tiles); float samples through
// the function itself. fn(T) -> T must be
// safe on several threads at once. Threads: the planes' writer rules (detail/SampleRows.h).

#include "filters/adjustments/detail/SampleRows.h"
#include "storage/TileCursor.h"

#include <cstring>
#include <vector>

namespace Orvex::Document::detail {

// The table of an integer sample type: entry v is fn(v).
template <typename T, class Fn>
std::vector<T> sampleTable(Fn fn)
{
    static_assert(!std::is_same_v<T, float>, "float samples have no table");
    std::vector<T> table(size_t(sampleTop<T>()) + 1);
    for (size_t v = 0; v < table.size(); ++v)
        table[v] = fn(T(v));
    return table;
}

// One run of samples through a table. 8-bit samples go eight at a time through one 64-bit load
// and store, so that the table loads are not held up behind a store per byte.
template <typename T>
inline void mapRun(T* p, int count, const T* lut)
{
    int i = 0;
    if constexpr (sizeof(T) == 1) {
        for (; i + 8 <= count; i += 8) {
            uint64_t v;
            std::memcpy(&v, p + i, 8);
            uint64_t out = 0;
            for (int k = 0; k < 8; ++k)
                out |= uint64_t(lut[(v >> (8 * k)) & 0xFF]) << (8 * k);
            std::memcpy(p + i, &out, 8);
        }
    }
    for (; i < count; ++i)
        p[i] = lut[p[i]];
}

// In place: straight into the tiles, bands of tile rows on the job pool; a uniform tile that the
// region covers takes its mapped value as a whole.
template <typename T>
void mapTilesInPlace(DataStorage::DataChannel& channel, const RectRegion& region, const T* lut)
{
    for (const IRect& area : region) {
        const IRect r = area.intersected(channel.rect());
        if (r.isEmpty())
            continue;
        const int tx0 = r.left / 64, tx1 = (r.right - 1) / 64 + 1;
        JobsPool::parallelFor(unsigned(r.top / 64), unsigned((r.bottom - 1) / 64 + 1), [&](unsigned b0, unsigned b1) {
            for (int ty = int(b0); ty < int(b1); ++ty)
                for (int tx = tx0; tx < tx1; ++tx) {
                    const int n = channel.tileNumber(tx, ty);
                    const IRect c = channel.validTileRect(n).intersected(r);
                    if (c == channel.validTileRect(n) && channel.isTileUniform(n)) {
                        T v;
                        channel.tileValue(n, &v);
                        const T mapped = lut[v];
                        channel.fillTile(n, &mapped);
                        continue;
                    }
                    DataStorage::TileReadWrite w(&channel, n);
                    for (int y = c.top; y < c.bottom; ++y)
                        mapRun(reinterpret_cast<T*>(w.element(c.left, y)), c.width(), lut);
                }
        });
    }
}

// Channel id of source over region into destination through a table of every sample value.
template <typename T>
void mapChannelByTable(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
                       const RectRegion& region, DataStorage::ChannelId id, const std::vector<T>& table)
{
    const T* lut = table.data();
    if (&destination == &source) {
        if (DataStorage::DataChannel* channel = destination.channel(id) ? destination.channelRW(id) : nullptr)
            mapTilesInPlace<T>(*channel, region, lut);
        return;
    }
    processRows<T, 1>(destination, source, region, {id},
                      [lut](std::array<T*, 1>& s, int count) { mapRun(s[0], count, lut); });
}

template <typename T, class Fn>
void mapChannel(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
                const RectRegion& region, DataStorage::ChannelId id, Fn fn)
{
    if constexpr (std::is_same_v<T, float>) {
        processRows<float, 1>(destination, source, region, {id}, [&fn](std::array<float*, 1>& s, int count) {
            float* p = s[0];
            for (int i = 0; i < count; ++i)
                p[i] = fn(p[i]);
        });
    } else {
        mapChannelByTable<T>(destination, source, region, id, sampleTable<T>(fn));
    }
}

// Calls body(T()) for the plane's sample type T (8-bit, 16-bit or float); false for any other
// type, which the adjustments leave alone.
template <class Body>
bool forSampleType(int type, Body&& body)
{
    switch (type) {
    case DataStorage::ChannelU8:
        body(uint8_t());
        return true;
    case DataStorage::ChannelU16:
        body(uint16_t());
        return true;
    case DataStorage::ChannelF32:
        body(float());
        return true;
    default:
        return false;
    }
}

} // namespace Orvex::Document::detail
