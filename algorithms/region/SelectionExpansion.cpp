/*
 * Grows a selection of 255-valued pixels by stamping a disc on its boundary pixels.
 * expandSelection builds the disc once with expansionKernel, then walks the tiles of the selection
 * and lets Stamper write the disc into the mask itself, keeping the larger value where stamps
 * overlap. Stamps end at 250, so the scan can still tell selected pixels from grown ones in the
 * same mask, and grown pixels do not grow again. ExpansionRescalePass has to come last, because
 * stretching the stamps to the full range wipes out that distinction.
 */
#include "algorithms/region/SelectionExpansion.h"

#include "algorithms/region/TilePass.h"
#include "storage/DataChannel.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace Orvex {
namespace DataStorage {

namespace {

constexpr uint8_t kSelected = 255;
// Must stay below kSelected: if a stamp wrote 255, tiles scanned later would take it for a
// selected pixel and stamp it in turn.
constexpr uint8_t kStampTop = 250;
// Stamper relies on twice the radius fitting into TileSide, so that a stamp reaches no further
// than the next tile and never crosses two opposite borders.
constexpr int kMaxRadius = 31;

// Not clipped to the mask; the callers intersect it with a rectangle that is.
IRect tileRectOf(int tx, int ty)
{
    return IRect(tx << TileShift, ty << TileShift, (tx + 1) << TileShift, (ty + 1) << TileShift);
}

// The stamping state of one tile: the tile being examined and the (at most three) neighbour
// tiles its current region can reach, opened for writing on first use.
class Stamper
{
public:
    // Keeps references to mask and kernel, so both must outlive the Stamper. The right and bottom
    // edges of boundsTiles_ are rounded up, since a partly covered tile counts too.
    Stamper(DataChannel& mask, const IRect& bounds, const std::vector<uint8_t>& kernel, int r)
        : mask_(mask), bounds_(bounds), kernel_(kernel), r_(r), side_(2 * r + 1),
          boundsTiles_(bounds.left >> TileShift, bounds.top >> TileShift, (bounds.right + TileMask) >> TileShift,
                       (bounds.bottom + TileMask) >> TileShift),
          reader_(&mask, -1)
    {
        for (auto& r : neighbourReaders_)
            r = DataChannel::TileReadOnly(&mask, -1);
        for (auto& w : writers_)
            w = DataChannel::TileReadWrite(&mask, -1, 0);
    }

    // Takes the tile in nine regions to keep few neighbours open together. With r = 5, columns 0
    // to 4 can reach only the left neighbour, the last five only the right one and those between
    // neither; rows behave alike, so a corner region touches at most three neighbours.
    void tile(int tx, int ty, const IRect& piece, bool full)
    {
        tx_ = tx;
        ty_ = ty;
        reader_.switchTo(mask_.tileNumber(tx, ty));
        const uint8_t* cur = reader_.data();
        const int ox = tx << TileShift, oy = ty << TileShift;
        const int cuts[4] = {0, r_, TileSide - r_, TileSide};
        for (int ry = 0; ry < 3; ++ry) {
            for (int rx = 0; rx < 3; ++rx) {
                const IRect region = IRect(ox + cuts[rx], oy + cuts[ry], ox + cuts[rx + 1], oy + cuts[ry + 1])
                                         .intersected(piece);
                if (region.isEmpty())
                    continue;
                for (int y = region.top; y < region.bottom; ++y) {
                    const uint8_t* row = cur + ((y & TileMask) << TileShift);
                    const bool edgeRow = (y & TileMask) == 0 || (y & TileMask) == TileMask;
                    for (int x = region.left; x < region.right; ++x) {
                        // Inside a full tile every side neighbour is selected.
                        if (full && !edgeRow && (x & TileMask) != 0 && (x & TileMask) != TileMask)
                            continue;
                        if (row[x & TileMask] != kSelected || !isBoundary(x, y, cur))
                            continue;
                        stamp(x, y);
                    }
                }
                closeNeighbours();
            }
        }
        closeAll();
        reader_.switchTo(-1);
        for (auto& n : neighbourReaders_)
            n.switchTo(-1);
    }

private:
    // Maps offsets of -1 to 1 onto 0 to 8: (-1, -1) gives 0, the centre 4 and (1, 1) gives 8.
    int slot(int dx, int dy) const { return (dy + 1) * 3 + (dx + 1); }
    bool inBoundsTiles(int tx, int ty) const { return boundsTiles_.contains(tx, ty); }

    uint8_t valueAt(int x, int y, const uint8_t* cur)
    {
        const int dx = (x >> TileShift) - tx_, dy = (y >> TileShift) - ty_;
        const int i = ((y & TileMask) << TileShift) | (x & TileMask);
        if (dx == 0 && dy == 0)
            return cur[i];
        // A tile already written holds stamps, which are below 255 like what they replaced, so
        // either block answers the boundary test alike.
        DataChannel::TileReadOnly& r = neighbourReaders_[size_t(slot(dx, dy))];
        const int n = mask_.tileNumber(tx_ + dx, ty_ + dy);
        // The reader stays on its tile between calls, so a scan along a border need not reopen the
        // neighbour for each pixel.
        if (r.tileNumber() != n || !r.isOnTile())
            r.switchTo(n);
        return r.data() ? r.data()[i] : 0;
    }

    // A neighbour outside the bounds does not count, as nothing can grow there; a selection that
    // fills the bounds therefore has no boundary and is not stamped.
    bool isBoundary(int x, int y, const uint8_t* cur)
    {
        static constexpr int offsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& d : offsets) {
            const int qx = x + d[0], qy = y + d[1];
            if (!bounds_.contains(qx, qy))
                continue;
            if (valueAt(qx, qy, cur) != kSelected)
                return true;
        }
        return false;
    }

    uint8_t* writable(int dx, int dy)
    {
        DataChannel::TileReadWrite& w = writers_[size_t(slot(dx, dy))];
        // This asks whether the slot is on a tile, not on which one, so no writer may stay open
        // when tx_ and ty_ move on; closeAll at the end of tile sees to that.
        if (!w.isOnTile())
            w.switchTo(mask_.tileNumber(tx_ + dx, ty_ + dy));
        return w.data();
    }

    // The order of stamps does not matter: the maximum comes out the same in any order, and as no
    // stamp exceeds 250, a 255 is never altered.
    void stamp(int px, int py)
    {
        const IRect box = IRect(px - r_, py - r_, px + r_ + 1, py + r_ + 1).intersected(bounds_);
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int tx = tx_ + dx, ty = ty_ + dy;
                if (!inBoundsTiles(tx, ty))
                    continue;
                const IRect part = box.intersected(tileRectOf(tx, ty));
                if (part.isEmpty())
                    continue;
                uint8_t* block = writable(dx, dy);
                if (!block)
                    continue;
                for (int y = part.top; y < part.bottom; ++y) {
                    // Starts at the kernel cell over (part.left, y). With r = 2 and side_ = 5, a
                    // part that begins at px and a row y = py - 1 give row 1, column 2, hence
                    // index 7.
                    const uint8_t* k = kernel_.data() + size_t(y - py + r_) * size_t(side_) + size_t(part.left - px + r_);
                    uint8_t* row = block + ((y & TileMask) << TileShift);
                    for (int x = part.left; x < part.right; ++x, ++k) {
                        uint8_t& m = row[x & TileMask];
                        if (*k > m)
                            m = *k;
                    }
                }
            }
        }
    }

    void closeNeighbours()
    {
        // Slot 4 is the centre tile, which stays open for the remaining regions.
        for (int s = 0; s < 9; ++s)
            if (s != 4)
                writers_[size_t(s)].commit();
    }
    void closeAll()
    {
        for (auto& w : writers_)
            w.commit();
    }

    DataChannel& mask_;
    IRect bounds_;
    const std::vector<uint8_t>& kernel_;
    int r_;
    int side_;
    IRect boundsTiles_;
    int tx_ = 0, ty_ = 0;
    DataChannel::TileReadOnly reader_;
    std::array<DataChannel::TileReadOnly, 9> neighbourReaders_;
    std::array<DataChannel::TileReadWrite, 9> writers_;
};

// The last pass: stamped values 1..250 onto 1..255 (floor(v x 255 / 250)); tiles uniform with 0
// or with a value above 250 are left unopened.
struct ExpansionRescalePass
{
    DataChannel& mask;

    // Must not run twice over the same pixels: 125 becomes 127, and a second run would turn that
    // into 129. 0 and the values above 250 stay as they are.
    void operator()(const TilePass::Step& s) const
    {
        if (mask.isTileUniform(s.number)) {
            uint8_t v = 0;
            mask.tileValue(s.number, &v);
            if (v == 0 || v > kStampTop)
                return;
        }
        DataChannel::TileReadWrite w(&mask, s.number, 0);
        uint8_t* block = w.data();
        for (int y = s.part.top; y < s.part.bottom; ++y) {
            uint8_t* row = block + ((y & TileMask) << TileShift);
            for (int x = s.part.left; x < s.part.right; ++x) {
                uint8_t& v = row[x & TileMask];
                if (v >= 1 && v <= kStampTop)
                    v = uint8_t(int(v) * 255 / kStampTop);
            }
        }
    }
};

} // namespace

// Returns the cells row by row, each 0 to 250, with the centre at (r, r). The radius is clamped,
// so 40 is treated as 31 and gives a side of 63.
std::vector<uint8_t> expansionKernel(int radius, bool soft)
{
    const int r = std::min(std::max(radius, 0), kMaxRadius);
    const int side = 2 * r + 1;
    std::vector<uint8_t> k(size_t(side) * size_t(side), 0);
    const float fr = float(r);
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            const int dx = i - r, dy = j - r;
            const float d2 = float(dx * dx + dy * dy);
            uint8_t& cell = k[size_t(j) * size_t(side) + size_t(i)];
            if (!soft) {
                // The extra quarter pixel rounds off the disc. For r = 2 the limit is 5.0625, so
                // the offset (2, 1) with d2 = 5 is inside and (2, 2) with 8 is not; a plain radius
                // would leave (2, 1) out.
                const float lim = fr + 0.25f;
                cell = d2 <= lim * lim ? kStampTop : 0;
                continue;
            }
            const float dist = std::sqrt(d2);
            // 0.71 is just over half the diagonal of a pixel, so a pixel whose centre is further
            // than that from the circle lies wholly outside or wholly inside. Only the rim between
            // needs sampling.
            if (dist > fr + 0.71f) {
                cell = 0;
            } else if (dist <= fr - 0.71f) {
                cell = kStampTop;
            } else {
                float coverage = 0.0f;
                // Kernel coordinates put the middle pixel's centre at r + 0.5. The rim pixel is
                // sampled at the centres of a 9 x 9 grid, each sample adding about 1/81.
                const float c = fr + 0.5f;
                for (int a = 0; a < 9; ++a)
                    for (int b = 0; b < 9; ++b) {
                        const float sx = float(dx) + fr + 1.0f / 18.0f + float(a) / 9.0f;
                        const float sy = float(dy) + fr + 1.0f / 18.0f + float(b) / 9.0f;
                        if ((sx - c) * (sx - c) + (sy - c) * (sy - c) <= fr * fr)
                            coverage += 0.012345679f;
                    }
                // With 40 of the 81 samples inside, coverage is about 0.494 and the cell 123,
                // which the rescale later turns into 125.
                cell = uint8_t(int(coverage * 250.0f + 0.5f));
            }
        }
    }
    return k;
}

// Only selected pixels inside result are looked for, so on entry it must enclose the selection; on
// return it is the grown rectangle, clipped to the bounds and the mask. An expansion of 0 or less
// changes neither mask nor result.
bool expandSelection(DataChannel& mask, const IRect& bounds, int expansion, bool soft, IRect& result)
{
    if (expansion <= 0)
        return true;
    const int r = std::min(expansion, kMaxRadius);
    const std::vector<uint8_t> kernel = expansionKernel(r, soft);
    const IRect b = bounds.intersected(mask.rect());

    const IRect area = result.intersected(b);
    if (!area.isEmpty()) {
        Stamper stamper(mask, b, kernel, r);
        const int across = mask.sizeInTiles().width;
        for (int ty = area.top >> TileShift; ty <= (area.bottom - 1) >> TileShift; ++ty) {
            for (int tx = area.left >> TileShift; tx <= (area.right - 1) >> TileShift; ++tx) {
                const IRect piece = tileRectOf(tx, ty).intersected(area);
                if (piece.isEmpty())
                    continue;
                const int n = ty * across + tx;
                bool full = false;
                if (mask.isTileUniform(n)) {
                    uint8_t v = 0;
                    mask.tileValue(n, &v);
                    // A tile uniform with another value holds no selected pixel, and that includes
                    // one which earlier stamps filled with a single value.
                    if (v != kSelected)
                        continue;
                    full = true;
                }
                stamper.tile(tx, ty, piece, full);
            }
        }
    }

    // Grown in 64 bits: a rectangle at the ends of int would wrap round.
    const auto at = [](long long v) { return int(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
    IRect g(at(result.left - 1LL * r), at(result.top - 1LL * r), at(result.right + 1LL * r), at(result.bottom + 1LL * r));
    g.intersect(b);
    // Runs over the grown rectangle because stamps reach up to r pixels past the old one. Any
    // value from 1 to 250 in it is stretched, whether stamped or there before.
    TilePass(g, mask.sizeInTiles().width).run(ExpansionRescalePass{mask});
    result = g;
    return true;
}

} // namespace DataStorage
} // namespace Orvex
