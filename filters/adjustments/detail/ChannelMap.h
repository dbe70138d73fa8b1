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

// A table applied to runs of samples. For 8-bit samples over a large area it also keeps a table
// of sample pairs (128 KB, built once): eight samples go through one 64-bit load, four pair
// lookups and one store, several times faster than a lookup and a store per byte.
template <typename T>
class RunTable
{
public:
    RunTable(const T* lut, uint64_t samples) : lut_(lut)
    {
        if constexpr (sizeof(T) == 1)
            if (samples >= (uint64_t(1) << 18)) {
                pairs_.resize(65536);
                for (unsigned i = 0; i < 65536; ++i)
                    pairs_[i] = uint16_t(lut[i & 0xFF] | unsigned(lut[i >> 8]) << 8);
            }
    }

    void run(T* p, int count) const
    {
        int i = 0;
        if constexpr (sizeof(T) == 1) {
            if (!pairs_.empty()) {
                const uint16_t* t = pairs_.data();
                for (; i + 8 <= count; i += 8) {
                    uint64_t v;
                    std::memcpy(&v, p + i, 8);
                    const uint64_t out = uint64_t(t[v & 0xFFFF]) | uint64_t(t[(v >> 16) & 0xFFFF]) << 16 |
                                         uint64_t(t[(v >> 32) & 0xFFFF]) << 32 | uint64_t(t[v >> 48]) << 48;
                    std::memcpy(p + i, &out, 8);
                }
            }
        }
        const T* lut = lut_;
        for (; i < count; ++i)
            p[i] = lut[p[i]];
    }

private:
    const T* lut_;
    std::vector<uint16_t> pairs_;
};

inline uint64_t areaOf(const RectRegion& region)
{
    uint64_t n = 0;
    for (const IRect& r : region)
        n += uint64_t(std::max(0, r.width())) * uint64_t(std::max(0, r.height()));
    return n;
}

// In place: straight into the tiles, bands of tile rows on the job pool; a uniform tile that the
// region covers takes its mapped value as a whole.
template <typename T>
void mapTilesInPlace(DataStorage::DataChannel& channel, const RectRegion& region, const T* lut,
                     DataStorage::ProgressData* progress)
{
    const RunTable<T> table(lut, areaOf(region));
    processRegion(region, channel.rect(), progress, [&](const IRect& r) {
        const int tx0 = r.left / 64, tx1 = (r.right - 1) / 64 + 1;
        JobsPool::parallelFor(unsigned(r.top / 64), unsigned((r.bottom - 1) / 64 + 1), [&](unsigned b0, unsigned b1) {
            for (int ty = int(b0); ty < int(b1); ++ty)
                for (int tx = tx0; tx < tx1; ++tx) {
                    if (cancelled(progress))
                        return;
                    const int n = channel.tileNumber(tx, ty);
                    const IRect c = channel.validTileRect(n).intersected(r);
                    if (c == channel.validTileRect(n) && channel.isTileUniform(n)) {
                        T v;
                        channel.tileValue(n, &v);
                        const T mapped = lut[v];
                        channel.fillTile(n, &mapped);
                        countTile(progress);
                        continue;
                    }
                    {
                        DataStorage::TileReadWrite w(&channel, n);
                        for (int y = c.top; y < c.bottom; ++y)
                            table.run(reinterpret_cast<T*>(w.element(c.left, y)), c.width());
                    }
                    countTile(progress);
                }
        });
    });
}

// Channel id of source over region into destination through a table of every sample value.
template <typename T>
void mapChannelByTable(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
                       const RectRegion& region, DataStorage::ChannelId id, const std::vector<T>& table,
                       DataStorage::ProgressData* progress)
{
    const T* lut = table.data();
    if (&destination == &source) {
        if (DataStorage::DataChannel* channel = destination.channel(id) ? destination.channelRW(id) : nullptr)
            mapTilesInPlace<T>(*channel, region, lut, progress);
        return;
    }
    const RunTable<T> runs(lut, areaOf(region));
    processRows<T, 1>(destination, source, region, {id}, progress,
                      [&runs](std::array<T*, 1>& s, int count) { runs.run(s[0], count); });
}

template <typename T, class Fn>
void mapChannel(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
                const RectRegion& region, DataStorage::ChannelId id, DataStorage::ProgressData* progress, Fn fn)
{
    if constexpr (std::is_same_v<T, float>) {
        processRows<float, 1>(destination, source, region, {id}, progress, [&fn](std::array<float*, 1>& s, int count) {
            float* p = s[0];
            for (int i = 0; i < count; ++i)
                p[i] = fn(p[i]);
        });
    } else {
        mapChannelByTable<T>(destination, source, region, id, sampleTable<T>(fn), progress);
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
