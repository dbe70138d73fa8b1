/*
 * Grows a region from a seed pixel as two nested waves, one over tiles and one over the pixels of
 * the open tile. run queues the seed, then moves from each processed tile to the side neighbours
 * that have points waiting. process decides such a tile whole or pixel by pixel, and either way
 * the pixels just across a border go into the neighbour's queue. The marks in the output are the
 * sole record of what was visited, so queues may hold duplicates. State carries queues, open tile
 * and limits between the steps, and replaceRejected clears the rejected marks once the wave is
 * over.
 */
#include "algorithms/region/SeedWave.h"

#include "algorithms/region/TilePass.h"
#include "storage/DataChannel.h"

#include <utility>
#include <vector>

namespace Orvex {
namespace DataStorage {

namespace {

// Up, left, right, down: for neighbour pixels and neighbour tiles alike.
constexpr int neighbourOffsets[4][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};

// Capacity given to a queue on first use, so that growing fronts seldom reallocate; queues of
// tiles the wave never reaches take no memory.
constexpr size_t kQueueReserve = 256;

inline int tileIndex(const IPoint& p) { return ((p.y & TileMask) << TileShift) | (p.x & TileMask); }

inline void grow(IRect& r, const IPoint& p) { r.unite(IRect(p.x, p.y, p.x + 1, p.y + 1)); }

inline void reserveFirst(std::vector<IPoint>& q)
{
    if (q.capacity() < kQueueReserve)
        q.reserve(kQueueReserve);
}

} // namespace

struct cSeedWave::State
{
    State(cSeedWave& o, DataChannel& out)
        : owner(o), output(out), cursor(&out, -1, 0), channelRect(out.rect()),
          gridRect(0, 0, out.sizeInTiles().width, out.sizeInTiles().height)
    {
    }

    int tileOf(const IPoint& p) const { return (p.y >> TileShift) * gridRect.right + (p.x >> TileShift); }
    IRect clippedTile(int tx, int ty) const
    {
        return IRect(tx << TileShift, ty << TileShift, (tx + 1) << TileShift, (ty + 1) << TileShift)
            .intersected(channelRect);
    }
    // False for a tile of mixed values as well, so true proves that the tile holds no pixel equal
    // to value.
    bool outputUniformNot(int n, uint8_t value)
    {
        if (!output.isTileUniform(n))
            return false;
        uint8_t v = 0;
        output.tileValue(n, &v);
        return v != value;
    }

    void process(int tx, int ty);
    void processUniformTile(int tx, int ty);
    void processTile(int tx, int ty);
    void replaceRejected();

    cSeedWave& owner;
    DataChannel& output;
    DataChannel::TileReadWrite cursor;
    uint8_t* tileData = nullptr;
    IRect channelRect;
    // In tiles. It starts at 0, so its right edge doubles as the number of tiles in a row wherever
    // a tile number is computed.
    IRect gridRect;
    IRect bounds;
    uint8_t unvisited = 0;
    uint8_t accepted = 1;
    uint8_t rejected = 2;
    // One queue per tile, indexed by tile number. run sizes the outer vector before the wave
    // starts, so a reference to one queue stays valid while points are pushed to others.
    std::vector<std::vector<IPoint>> queues;
    std::vector<IPoint> local;
    // Without a limit these are 0 and -1, so stepLimit <= stepCounter never holds; with a limit of
    // 3 the counter runs 0, 1, 2 and the pixel wave stops at 3.
    int stepLimit = 0;
    int stepCounter = -1;
};

void cSeedWave::State::process(int tx, int ty)
{
    const int n = ty * gridRect.right + tx;
    const IRect c = clippedTile(tx, ty);
    // A tile cut by the bounds must go pixel by pixel, because a whole-tile write would mark
    // pixels outside them.
    if (owner.isTileUniform(n) && bounds.contains(c)) {
        // The tile is decided as a whole below: its pending pixel writes must land first.
        if (cursor.tileNumber() == n) {
            cursor.switchTo(-1);
            tileData = nullptr;
        }
        // Only an output tile of one value may be decided at once: a whole-tile write would
        // overwrite walls and earlier marks, which the wave never changes.
        if (output.isTileUniform(n)) {
            processUniformTile(tx, ty);
            return;
        }
    }
    cursor.switchTo(n);
    tileData = cursor.data();
    processTile(tx, ty);
}

// One waiting point is enough to decide the tile: its pixels share one source value and are
// 4-connected among themselves, so it does not matter which of them was reached.
void cSeedWave::State::processUniformTile(int tx, int ty)
{
    const int n = ty * gridRect.right + tx;
    queues[size_t(n)].clear();
    // Uniform but not unvisited means walls or an earlier decision, so nothing is left to take.
    if (outputUniformNot(n, unvisited))
        return;
    if (!owner.acceptsTile(n)) {
        output.fillTile(n, &rejected);
        return;
    }
    output.fillTile(n, &accepted);
    const IRect c = clippedTile(tx, ty);
    owner.resultRect.unite(c);
    for (const auto& d : neighbourOffsets) {
        const int mx = tx + d[0], my = ty + d[1];
        if (!gridRect.contains(mx, my))
            continue;
        const int m = my * gridRect.right + mx;
        if (owner.isTileUniform(m) && outputUniformNot(m, unvisited))
            continue;
        // Shifting the tile by one pixel and cutting it with the neighbour leaves the neighbour's
        // row or column that faces this tile.
        const IRect l = c.translated(d[0], d[1]).intersected(clippedTile(mx, my));
        std::vector<IPoint>& q = queues[size_t(m)];
        reserveFirst(q);
        for (int y = l.top; y < l.bottom; ++y)
            for (int x = l.left; x < l.right; ++x)
                q.emplace_back(x, y);
    }
}

void cSeedWave::State::processTile(int tx, int ty)
{
    const int n = ty * gridRect.right + tx;
    const IRect r = clippedTile(tx, ty).intersected(bounds);
    if (r.isEmpty())
        return;
    // Points of inner have all four neighbours in r, which spares them the containment test. When
    // r is under three pixels wide or high, inner holds no point and each neighbour is tested.
    const IRect inner(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
    owner.switchTile(n);
    uint8_t* data = tileData;
    std::vector<IPoint>& queue = queues[size_t(n)];

    // Entry pass. A queued point may lie outside the bounds when a uniform neighbour queued its
    // facing row: such points are not the wave's to take.
    local.clear();
    reserveFirst(local);
    for (const IPoint& p : queue) {
        if (!r.contains(p.x, p.y))
            continue;
        uint8_t& v = data[tileIndex(p)];
        // The same point may have been queued several times; the first visit changes its mark and
        // later ones stop here.
        if (v != unvisited)
            continue;
        if (owner.accepts(p)) {
            v = accepted;
            local.push_back(p);
            grow(owner.resultRect, p);
        } else {
            v = rejected;
        }
    }
    // The accepted entry points become the first frontier.
    queue.swap(local);
    local.clear();

    while (!queue.empty()) {
        // Points left in the queue by this stop are already marked accepted, so the entry pass
        // drops them if the tile is processed again. Entry points do not count as a step and are
        // still taken after the limit is reached.
        if (stepLimit <= stepCounter)
            break;
        local.swap(queue);
        queue.clear();
        for (const IPoint& p : local) {
            const bool innerPoint = inner.contains(p.x, p.y);
            for (const auto& d : neighbourOffsets) {
                const IPoint q(p.x + d[0], p.y + d[1]);
                if (innerPoint || r.contains(q.x, q.y)) {
                    uint8_t& v = data[tileIndex(q)];
                    if (v != unvisited)
                        continue;
                    if (owner.accepts(q)) {
                        v = accepted;
                        queue.push_back(q);
                        grow(owner.resultRect, q);
                    } else {
                        v = rejected;
                    }
                } else if (bounds.contains(q.x, q.y)) {
                    std::vector<IPoint>& other = queues[size_t(tileOf(q))];
                    reserveFirst(other);
                    other.push_back(q);
                }
            }
        }
        local.clear();
        if (stepLimit > 0)
            ++stepCounter;
    }
}

// A rejected pixel lies next to an accepted one or in a uniform tile beside the region, so the
// tiles of the result plus one more on each side cover them all. A rejected seed is covered
// through its own one-pixel result.
void cSeedWave::State::replaceRejected()
{
    const IRect& res = owner.resultRect;
    const IRect area = IRect((res.left & ~TileMask) - TileSide, (res.top & ~TileMask) - TileSide,
                             ((res.right + TileMask) & ~TileMask) + TileSide,
                             ((res.bottom + TileMask) & ~TileMask) + TileSide)
                           .intersected(channelRect);
    const uint8_t from = rejected, to = unvisited;
    DataChannel::TileReadOnly reader(&output, -1);
    DataChannel::TileReadWrite writer(&output, -1, 0);
    TilePass(area, gridRect.right).run([&](const TilePass::Step& s) {
        if (output.isTileUniform(s.number)) {
            uint8_t v = 0;
            output.tileValue(s.number, &v);
            if (v == from)
                output.fillTile(s.number, &to);
            return;
        }
        // Reading first keeps tiles without rejected marks shared.
        reader.switchTo(s.number);
        const uint8_t* src = reader.data();
        bool found = false;
        for (int y = s.part.top; y < s.part.bottom && !found; ++y) {
            const uint8_t* row = src + ((y & TileMask) << TileShift);
            for (int x = s.part.left; x < s.part.right; ++x)
                if (row[x & TileMask] == from) {
                    found = true;
                    break;
                }
        }
        // The reader lets go before the writer opens the same tile.
        reader.switchTo(-1);
        if (!found)
            return;
        writer.switchTo(s.number);
        uint8_t* dst = writer.data();
        for (int y = s.part.top; y < s.part.bottom; ++y) {
            uint8_t* row = dst + ((y & TileMask) << TileShift);
            for (int x = s.part.left; x < s.part.right; ++x)
                if (row[x & TileMask] == from)
                    row[x & TileMask] = to;
        }
        writer.commit();
    });
}

cSeedWave::cSeedWave(DataChannel& output) : state_(std::make_unique<State>(*this, output)) {}

cSeedWave::~cSeedWave()
{
    state_->queues.clear();
    state_->cursor.switchTo(-1);
}

void cSeedWave::setSeed(const IPoint&) {}

// The three values must differ: the wave ends because a visited pixel no longer reads as
// unvisited, and the final sweep would erase the region if accepted equalled rejected.
void cSeedWave::setMarks(uint8_t unvisited, uint8_t accepted, uint8_t rejected)
{
    state_->unvisited = unvisited;
    state_->accepted = accepted;
    state_->rejected = rejected;
}

// Null until a tile is first opened for pixel work, and again after the wave has ended.
uint8_t* cSeedWave::currentTileData() const { return state_->tileData; }

void cSeedWave::run(const IPoint& seed, int stepLimit, IRect& bounds)
{
    State& s = *state_;
    if (!bounds.isEmpty())
        bounds.intersect(s.channelRect);
    else
        bounds = s.channelRect;
    if (bounds.isEmpty())
        return;
    s.bounds = bounds;
    const int across = s.gridRect.right;
    s.queues.assign(size_t(across) * size_t(s.gridRect.bottom), std::vector<IPoint>());
    s.stepLimit = stepLimit > 0 ? stepLimit : 0;
    s.stepCounter = stepLimit > 0 ? 0 : -1;
    if (!bounds.contains(seed.x, seed.y))
        return;

    const int sx = seed.x >> TileShift, sy = seed.y >> TileShift;
    std::vector<IPoint>& seedQueue = s.queues[size_t(s.tileOf(seed))];
    seedQueue.reserve(kQueueReserve);
    seedQueue.push_back(seed);
    // Set before the seed is judged, so even a rejected seed leaves its rectangle. setSeed must
    // also precede the first process call, whose accepts calls may depend on it.
    resultRect = IRect(seed.x, seed.y, seed.x + 1, seed.y + 1);
    setSeed(seed);

    s.process(sx, sy);
    // Points are handed only to side neighbours, so checking the four neighbours of the tiles just
    // processed finds all waiting work. A tile may be processed again whenever new points reach
    // it.
    std::vector<IPoint> current{IPoint(sx, sy)}, next;
    while (!current.empty()) {
        next.clear();
        for (const IPoint& t : current) {
            for (const auto& d : neighbourOffsets) {
                const int nx = t.x + d[0], ny = t.y + d[1];
                if (!s.gridRect.contains(nx, ny))
                    continue;
                if (s.queues[size_t(ny * across + nx)].empty())
                    continue;
                // A uniform tile queues its strip without regard to the bounds, so a tile wholly
                // outside them can hold points; they are discarded after the loop.
                if (!s.clippedTile(nx, ny).intersects(bounds))
                    continue;
                s.process(nx, ny);
                next.emplace_back(nx, ny);
            }
        }
        current.swap(next);
    }

    // The last open tile must be written back before replaceRejected visits it with cursors of its
    // own.
    s.cursor.switchTo(-1);
    s.tileData = nullptr;
    for (auto& q : s.queues)
        q.clear();
    s.replaceRejected();
}

} // namespace DataStorage
} // namespace Orvex
