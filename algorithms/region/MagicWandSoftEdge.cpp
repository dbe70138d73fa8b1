#include "algorithms/region/detail/MagicWandSoftEdge.h"

#include "algorithms/region/TilePass.h"
#include "storage/ChannelId.h"
#include "storage/PixelPlane.h"
#include "storage/TileNeighbourhood.h"
#include "storage/TileReader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

namespace Orvex {
namespace DataStorage {

namespace {

constexpr uint8_t kSelected = 255;
constexpr uint8_t kLargestRaw = 251;

// The raw ring value of a worst-channel difference d: 1 (like the seed) to 251 (most unlike).
inline uint8_t rawValue(uint8_t d) { return uint8_t(1 + 250 * int(d) / 255); }
inline uint8_t rawValue(uint16_t d) { return uint8_t(1 + 250 * int(d) / 65535); }
inline uint8_t rawValue(float d)
{
    const float v = 250.0f * d + 1.0f;
    if (!(v < float(kLargestRaw)))  // beyond 1 (or NaN) counts as the largest difference
        return kLargestRaw;
    return uint8_t(int(v));
}

template <typename T>
inline T difference(T a, T b)
{
    return a > b ? T(a - b) : T(b - a);
}

// The difference that grades a ring pixel: equal samples are alike (inf - inf would be NaN), and
// a NaN is as unlike as can be rather than vanishing from the worst-channel maximum.
template <typename T>
inline T ringDifference(T seed, T v)
{
    if (seed == v)
        return T(0);
    const T d = difference(seed, v);
    if constexpr (std::is_floating_point_v<T>)
        return d == d ? d : std::numeric_limits<T>::infinity();
    return d;
}

// Reads the mask around pixels of one tile: side neighbours from the neighbourhood, corner
// neighbours from the diagonal tile, opened for the moment. Pixels outside ringRect are never
// selected, so they read as 0.
class MaskNeighbours
{
public:
    MaskNeighbours(const DataChannel& mask, const IRect& ring) : mask_(mask), ring_(ring), nb_(mask), diag_(&mask, -1) {}

    void switchTo(int tx, int ty, const uint8_t* centre)
    {
        nb_.switchTo(tx, ty);
        tx_ = tx;
        ty_ = ty;
        centre_ = centre;
    }

    uint8_t at(int x, int y)
    {
        if (!ring_.contains(x, y))
            return 0;
        const int dx = (x >> TileShift) - tx_, dy = (y >> TileShift) - ty_;
        const int i = ((y & TileMask) << TileShift) | (x & TileMask);
        const uint8_t* block = nullptr;
        if (dx == 0 && dy == 0)
            block = centre_;
        else if (dx == 0)
            block = dy < 0 ? nb_.above().data() : nb_.below().data();
        else if (dy == 0)
            block = dx < 0 ? nb_.left().data() : nb_.right().data();
        else {
            diag_.switchTo(mask_.tileNumber(tx_ + dx, ty_ + dy));
            block = diag_.data();
        }
        return block ? block[i] : 0;
    }

    // Whether one of the 8 neighbours of (x, y) is selected.
    bool touchesSelection(int x, int y)
    {
        const int lx = x & TileMask, ly = y & TileMask;
        if (lx > 0 && lx < TileMask && ly > 0 && ly < TileMask && ring_.contains(x - 1, y - 1) &&
            ring_.contains(x + 1, y + 1)) {
            const uint8_t* p = centre_ + ((ly << TileShift) | lx);
            return p[-TileSide - 1] == kSelected || p[-TileSide] == kSelected || p[-TileSide + 1] == kSelected ||
                   p[-1] == kSelected || p[1] == kSelected || p[TileSide - 1] == kSelected ||
                   p[TileSide] == kSelected || p[TileSide + 1] == kSelected;
        }
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if ((dx || dy) && at(x + dx, y + dy) == kSelected)
                    return true;
        return false;
    }

private:
    const DataChannel& mask_;
    IRect ring_;
    TileNeighbourhood nb_;
    DataChannel::TileReadOnly diag_;
    int tx_ = 0, ty_ = 0;
    const uint8_t* centre_ = nullptr;
};

// The record of one run: the seed values, the cursors and the range of the raw values written.
template <typename T>
struct SoftEdge
{
    SoftEdge(DataChannel& m, const PixelPlane& plane, unsigned channelMask, const IPoint& seed, const IRect& ring)
        : mask(m), ringRect(ring), neighbours(m, ring), writer(m)
    {
        for (ChannelIdIterator it(channelMask); !it.atEnd(); ++it) {
            const DataChannel* c = plane.channel(*it);
            DataChannel::TileReadOnly r(c, c->tileNumber(seed.x >> TileShift, seed.y >> TileShift));
            seedValues.push_back(
                reinterpret_cast<const T*>(r.data())[((seed.y & TileMask) << TileShift) | (seed.x & TileMask)]);
            readers.emplace_back(c);
        }
    }

    bool uniformWith(int n, uint8_t& v) const
    {
        if (!mask.isTileUniform(n))
            return false;
        mask.tileValue(n, &v);
        return true;
    }

    DataChannel& mask;
    IRect ringRect;
    MaskNeighbours neighbours;
    TileWriter writer;
    std::vector<T> seedValues;
    std::vector<TileReader> readers;
    uint8_t smallest = 255;
    uint8_t largest = 0;
};

// First pass: the raw value of every ring pixel, and the smallest and largest of them.
template <typename T>
struct SoftEdgeRingPass
{
    SoftEdge<T>& e;

    void operator()(const TilePass::Step& s) const
    {
        uint8_t v = 0;
        if (e.uniformWith(s.number, v) && v != 0)
            return;
        for (TileReader& r : e.readers)
            r.switchTo(s.tx, s.ty);
        e.writer.switchTo(s.tx, s.ty);
        uint8_t* m = e.writer.data();
        e.neighbours.switchTo(s.tx, s.ty, m);
        std::vector<const T*> rows(e.readers.size());
        for (int y = s.part.top; y < s.part.bottom; ++y) {
            uint8_t* mrow = m + ((y & TileMask) << TileShift);
            for (size_t k = 0; k < e.readers.size(); ++k)
                rows[k] = e.readers[k].template row<T>(y);
            for (int x = s.part.left; x < s.part.right; ++x) {
                if (mrow[x & TileMask] != 0 || !e.neighbours.touchesSelection(x, y))
                    continue;
                T d = T();
                for (size_t k = 0; k < rows.size(); ++k)
                    d = std::max(d, ringDifference(e.seedValues[k], rows[k][x & TileMask]));
                const uint8_t raw = rawValue(d);
                mrow[x & TileMask] = raw;
                e.smallest = std::min(e.smallest, raw);
                e.largest = std::max(e.largest, raw);
            }
        }
        e.writer.commit();
    }
};

// Second pass: raw values lo .. hi mapped linearly and inverted onto top .. 0.
template <typename T>
struct SoftEdgeRemapPass
{
    SoftEdge<T>& e;
    int lo, hi, top;

    void operator()(const TilePass::Step& s) const
    {
        uint8_t v = 0;
        if (e.uniformWith(s.number, v) && (v == 0 || v == top))
            return;
        e.writer.switchTo(s.tx, s.ty);
        uint8_t* m = e.writer.data();
        for (int y = s.part.top; y < s.part.bottom; ++y) {
            uint8_t* row = m + ((y & TileMask) << TileShift);
            for (int x = s.part.left; x < s.part.right; ++x) {
                const int r = row[x & TileMask];
                if (r >= lo && r <= hi)
                    row[x & TileMask] = uint8_t(top - (r - lo) * top / (hi - lo));
            }
        }
        e.writer.commit();
    }
};

} // namespace

template <typename T>
bool softEdge(DataChannel& mask, const PixelPlane& plane, unsigned channelMask, const IPoint& seed,
              const IRect& bounds, IRect& result)
{
    IRect ringRect(result.left - 1, result.top - 1, result.right + 1, result.bottom + 1);
    if (!ringRect.isEmpty())
        ringRect.intersect(bounds);
    if (ringRect.isEmpty() || !plane.rect().contains(seed.x, seed.y))
        return true;
    channelMask = plane.channelMask(channelMask);
    SoftEdge<T> e(mask, plane, channelMask, seed, ringRect);
    const int across = mask.sizeInTiles().width;
    TilePass(ringRect, across).run(SoftEdgeRingPass<T>{e});
    if (e.smallest > e.largest)
        return true;  // no ring: the selection fills the bounds, or nothing was selected
    int lo = e.smallest, hi = e.largest;
    if (lo == hi) {
        // One raw value only: grade it on the raw scale itself.
        lo = 1;
        hi = kLargestRaw;
    }
    TilePass(ringRect, across).run(SoftEdgeRemapPass<T>{e, lo, hi, kSelected});
    result = ringRect;
    return true;
}

template bool softEdge<uint8_t>(DataChannel&, const PixelPlane&, unsigned, const IPoint&, const IRect&, IRect&);
template bool softEdge<uint16_t>(DataChannel&, const PixelPlane&, unsigned, const IPoint&, const IRect&, IRect&);
template bool softEdge<float>(DataChannel&, const PixelPlane&, unsigned, const IPoint&, const IRect&, IRect&);

} // namespace DataStorage
} // namespace Orvex
