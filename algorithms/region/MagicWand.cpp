/*
 * Selects into a byte mask the pixels whose samples lie within a tolerance of the seed pixel's in
 * the chosen channels. magicWandSelect settles bounds, mask and channels, then calls selectTyped
 * for the plane's sample type. That runs either cMagicWand, a wave starting at the seed, or
 * GlobalSelect, a pass over the tiles of the bounds, and afterwards expands or softens the
 * selection if asked. Both routes compare through within, and the mask must be cleared before
 * either starts.
 */
#include "algorithms/region/MagicWand.h"

#include "algorithms/region/detail/MagicWandSoftEdge.h"
#include "algorithms/region/SelectionExpansion.h"
#include "algorithms/region/TilePass.h"
#include "storage/ChannelId.h"
#include "storage/PixelPlane.h"
#include "storage/TileReader.h"

#include <limits>
#include <type_traits>

namespace Orvex {
namespace DataStorage {

namespace {

// Subtracts the smaller from the larger so that unsigned types do not wrap: 10 and 250 differ by
// 240, while uint8_t(10 - 250) would be 16.
template <typename T>
inline T difference(T a, T b)
{
    return a > b ? T(a - b) : T(b - a);
}

// Written as "within" rather than "not beyond" so that a NaN sample matches nothing; equal
// samples always match, which keeps an infinite seed's own pixels (inf - inf is NaN).
template <typename T>
inline bool within(T seed, T v, T tolerance)
{
    return seed == v || difference(seed, v) <= tolerance;
}

// The seed pixel's rectangle; a seed on the last int has no pixel beyond it, so the rectangle
// ends there empty instead of overflowing.
IRect seedRect(const IPoint& seed)
{
    const auto next = [](int v) { return v == std::numeric_limits<int>::max() ? v : v + 1; };
    return IRect(seed.x, seed.y, next(seed.x), next(seed.y));
}

// The pointers belong to the plane, which must outlive them. Seed values and readers are built in
// this same order and matched by index.
template <typename T>
std::vector<const DataChannel*> channelsOf(const PixelPlane& plane, unsigned channelMask)
{
    std::vector<const DataChannel*> out;
    for (ChannelIdIterator it(channelMask); !it.atEnd(); ++it)
        out.push_back(plane.channel(*it));
    return out;
}

// p must lie inside the channel; the callers make sure of it beforehand.
template <typename T>
T sampleAt(const DataChannel& c, const IPoint& p)
{
    DataChannel::TileReadOnly r(&c, c.tileNumber(p.x >> TileShift, p.y >> TileShift));
    return reinterpret_cast<const T*>(r.data())[((p.y & TileMask) << TileShift) | (p.x & TileMask)];
}

// The non-contiguous selection: every matching pixel inside the bounds.
template <typename T>
class GlobalSelect
{
public:
    // The seed may lie outside the bounds: it only supplies the samples to compare with, and
    // result starts at its pixel either way.
    GlobalSelect(DataChannel& mask, const PixelPlane& plane, unsigned channelMask, T tolerance, const IPoint& seed,
                 const IRect& bounds)
        : result(seed.x, seed.y, seed.x + 1, seed.y + 1), mask_(mask), writer_(mask), tolerance_(tolerance),
          bounds_(bounds)
    {
        channels_ = channelsOf<T>(plane, channelMask);
        for (const DataChannel* c : channels_) {
            seedValues_.push_back(sampleAt<T>(*c, seed));
            readers_.emplace_back(c);
        }
    }

    void run()
    {
        TilePass(bounds_, mask_.sizeInTiles().width).run([this](const TilePass::Step& s) { tile(s); });
        writer_.commit();
    }

    IRect result;

private:
    bool matches(const T* const* rows, int x) const
    {
        for (size_t k = 0; k < channels_.size(); ++k)
            if (!within(seedValues_[k], rows[k][x & TileMask], tolerance_))
                return false;
        return true;
    }

    void tile(const TilePass::Step& s)
    {
        bool uniform = true;
        for (const DataChannel* c : channels_)
            if (!c->isTileUniform(s.number)) {
                uniform = false;
                break;
            }
        // One comparison per channel decides a tile that is uniform in all of them; a single
        // failure leaves the mask tile untouched.
        if (uniform) {
            for (size_t k = 0; k < channels_.size(); ++k) {
                T v;
                channels_[k]->tileValue(s.number, &v);
                if (!within(seedValues_[k], v, tolerance_))
                    return;
            }
            const IRect c = mask_.validTileRect(s.number);
            // A matching tile that the bounds cut goes on to the pixel loop: with bounds ending at
            // x = 100 on a wider plane, the tile starting at 64 is filled only up to 99.
            if (bounds_.contains(c)) {
                mask_.fillTile(s.number, &fill_);
                result.unite(c);
                return;
            }
        }
        for (TileReader& r : readers_)
            r.switchTo(s.tx, s.ty);
        std::vector<const T*> rows(channels_.size());
        bool open = false;
        for (int y = s.part.top; y < s.part.bottom; ++y) {
            for (size_t k = 0; k < channels_.size(); ++k)
                rows[k] = readers_[k].template row<T>(y);
            for (int x = s.part.left; x < s.part.right; ++x) {
                if (!matches(rows.data(), x))
                    continue;
                // Only tiles that receive a pixel are made private.
                if (!open) {
                    writer_.switchTo(s.tx, s.ty);
                    open = true;
                }
                writer_.row<uint8_t>(y)[x & TileMask] = fill_;
                result.unite(IRect(x, y, x + 1, y + 1));
            }
        }
    }

    DataChannel& mask_;
    TileWriter writer_;
    std::vector<const DataChannel*> channels_;
    std::vector<T> seedValues_;
    std::vector<TileReader> readers_;
    T tolerance_;
    const uint8_t fill_ = 255;
    IRect bounds_;
};

// Brings a tolerance on the 0 to 255 scale to the range of T: 32 stays 32 for bytes, becomes 32 *
// 257 = 8224 for 16 bits (255 gives 65535) and about 0.125 for float. Nothing is clamped: for
// bytes, 300 keeps its low eight bits, 44.
template <typename T>
T convertTolerance(int tolerance)
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return uint8_t(tolerance & 255);
    else if constexpr (std::is_same_v<T, uint16_t>)
        return uint16_t(uint32_t(tolerance) * 257u);
    else
        return float(tolerance) / 255.0f;
}

template <typename T>
IRect selectTyped(DataChannel& mask, const PixelPlane& plane, unsigned channelMask, const IPoint& seed,
                  int tolerance, bool contiguous, bool soft, int expansion, const IRect& bounds, IRect result)
{
    const T tol = convertTolerance<T>(tolerance);
    if (contiguous) {
        if (!bounds.contains(seed.x, seed.y))
            return result;  // the wave places no seed and selects nothing
        cMagicWand<T> wand(mask, plane, channelMask, tol);
        wand.setMarks(0, 255, 1);
        // The wave gets its own copy, so the expansion and the soft edge below still work with the
        // bounds as passed in.
        IRect b = bounds;
        wand.run(seed, 0, b);
        result = wand.resultRect;
    } else {
        GlobalSelect<T> global(mask, plane, channelMask, tol, seed, bounds);
        global.run();
        result = global.result;
    }
    // The expansion takes the soft flag along, so softEdge runs only when there is no expansion.
    if (expansion > 0)
        expandSelection(mask, bounds, expansion, soft, result);
    else if (soft)
        softEdge<T>(mask, plane, channelMask, seed, bounds, result);
    return result;
}

} // namespace

// The buffers are null until switchTile and the seed values zero until setSeed, so accepts must
// not be called before the first and means nothing before the second.
template <typename T>
cMagicWand<T>::cMagicWand(DataChannel& mask, const PixelPlane& plane, unsigned channelMask, T tol)
    : cSeedWave(mask), tolerance(tol)
{
    channels_ = channelsOf<T>(plane, channelMask);
    seedValues.assign(channels_.size(), T());
    for (const DataChannel* c : channels_)
        cursors_.emplace_back(c, -1);
    buffers_.assign(channels_.size(), nullptr);
}

template <typename T>
cMagicWand<T>::~cMagicWand() = default;

// p must lie in the tile last given to switchTile, because the index keeps only the position
// inside a tile: x = 70, y = 65 gives 1 * 64 + 6 = 70.
template <typename T>
bool cMagicWand<T>::accepts(const IPoint& p)
{
    const int i = ((p.y & TileMask) << TileShift) | (p.x & TileMask);
    for (size_t k = 0; k < buffers_.size(); ++k)
        if (!within(seedValues[k], buffers_[k][i], tolerance))
            return false;
    return true;
}

template <typename T>
bool cMagicWand<T>::isTileUniform(int n)
{
    for (const DataChannel* c : channels_)
        if (!c->isTileUniform(n))
            return false;
    return true;
}

// Valid only where isTileUniform(n) holds, as one value per channel stands for the whole tile.
template <typename T>
bool cMagicWand<T>::acceptsTile(int n)
{
    for (size_t k = 0; k < channels_.size(); ++k) {
        T v;
        channels_[k]->tileValue(n, &v);
        if (!within(seedValues[k], v, tolerance))
            return false;
    }
    return true;
}

template <typename T>
void cMagicWand<T>::switchTile(int n)
{
    for (size_t k = 0; k < cursors_.size(); ++k) {
        cursors_[k].switchTo(n);
        buffers_[k] = reinterpret_cast<const T*>(cursors_[k].data());
    }
}

template <typename T>
void cMagicWand<T>::setSeed(const IPoint& p)
{
    if (channels_.empty())
        return;
    const DataChannel& first = *channels_.front();
    // A seed outside leaves the earlier seed values in place. Only the first channel's size is
    // tested, so all channels must share it.
    if (first.width() <= 0 || first.height() <= 0 || p.x < 0 || p.y < 0 || p.x >= first.width() ||
        p.y >= first.height())
        return;
    for (size_t k = 0; k < channels_.size(); ++k)
        seedValues[k] = sampleAt<T>(*channels_[k], p);
}

// The member bodies live in this source file, so other files can link only against the types
// instantiated here; a further sample type needs its own line.
template class cMagicWand<uint8_t>;
template class cMagicWand<uint16_t>;
template class cMagicWand<float>;

IRect magicWandSelect(DataChannel& mask, const PixelPlane& plane, unsigned channelMask, const IPoint& seed,
                      int tolerance, bool contiguous, bool softEdge, int expansion, IRect& bounds)
{
    // An empty rectangle stands for the whole plane. The caller gets the clipped bounds back: (50,
    // 50, 200, 200) on a 100 x 80 plane becomes (50, 50, 100, 80).
    if (!bounds.isEmpty())
        bounds.intersect(plane.rect());
    else
        bounds = plane.rect();
    // Returns before the mask is touched, so it keeps its old size and content.
    if (bounds.isEmpty())
        return IRect();
    const IRect result = seedRect(seed);

    // Both branches have to leave a cleared mask of the plane's size: GlobalSelect writes nothing
    // where a pixel fails, and it uses the same tile numbers for mask and plane.
    if (mask.size() == plane.size() && mask.type() == ChannelU8) {
        mask.fillRect(mask.rect(), nullptr);
    } else {
        DataChannel fresh(plane.size(), ChannelU8);
        mask.swap(fresh);
    }

    // A channel the plane lacks, or a seed whose samples do not exist, selects nothing rather
    // than reading missing data.
    channelMask = plane.channelMask(channelMask);
    // Past this test the seed has samples to read, and the seed.x + 1 in GlobalSelect cannot
    // overflow. Before it, the returned rectangle covers the seed although the mask is empty.
    if (!plane.rect().contains(seed.x, seed.y))
        return result;
    // Samples are read by casting to T, so every selected channel must have the type reported
    // here.
    switch (plane.channelType(0)) {
    case ChannelU8:
        return selectTyped<uint8_t>(mask, plane, channelMask, seed, tolerance, contiguous, softEdge, expansion,
                                    bounds, result);
    case ChannelU16:
        return selectTyped<uint16_t>(mask, plane, channelMask, seed, tolerance, contiguous, softEdge, expansion,
                                     bounds, result);
    case ChannelF32:
        return selectTyped<float>(mask, plane, channelMask, seed, tolerance, contiguous, softEdge, expansion,
                                  bounds, result);
    default:
        return result;
    }
}

IRect magicWandSelectColor(DataChannel& mask, const PixelPlane& plane, const IPoint& seed, int tolerance,
                           bool contiguous, bool softEdge, int expansion, IRect& bounds)
{
    // bounds is handed through, so this caller receives the clipped rectangle as well.
    return magicWandSelect(mask, plane, plane.channelMask(ChannelMasks::Color), seed, tolerance, contiguous, softEdge,
                           expansion, bounds);
}

} // namespace DataStorage
} // namespace Orvex
