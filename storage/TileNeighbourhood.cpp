/*
 * Turns a grid position into tile numbers and moves one channel's read cursors there: centre and
 * sides at each move, a diagonal only when asked for, from the position the last move stored.
 */
#include "storage/TileNeighbourhood.h"

namespace Orvex {
namespace DataStorage {

TileNeighbourhood::TileNeighbourhood(const DataChannel* channel) : channel_(channel)
{
    for (auto& t : tiles_)
        t = DataChannel::TileReadOnly(channel, -1);
    for (auto& t : diagonals_)
        t = DataChannel::TileReadOnly(channel, -1);
}

void TileNeighbourhood::switchTo(int x, int y)
{
    if (!channel_ || x < 0 || y < 0) {
        reset();
        return;
    }
    const int tw = channel_->sizeInTiles().width;
    const int th = channel_->sizeInTiles().height;
    // Tested apart because a centre outside the grid can have a neighbour inside: at x = tw, Left
    // still gets column tw - 1.
    const bool inColumn = x < tw;
    const bool inRow = y < th;
    for (auto& t : diagonals_)
        t.switchTo(-1);
    tiles_[Centre].switchTo(inColumn && inRow ? y * tw + x : -1);
    x_ = x;
    y_ = y;
    tiles_[Above].switchTo(inColumn && y > 0 && y - 1 < th ? (y - 1) * tw + x : -1);
    tiles_[Left].switchTo(x > 0 && x - 1 < tw && inRow ? y * tw + x - 1 : -1);
    // Without the column test, x = 4 in a grid 5 wide would wrap to the first tile of the next
    // row.
    tiles_[Right].switchTo(x + 1 < tw && inRow ? y * tw + x + 1 : -1);
    tiles_[Below].switchTo(inColumn && y + 1 < th ? (y + 1) * tw + x : -1);
}

void TileNeighbourhood::reset()
{
    for (auto& t : tiles_)
        t.switchTo(-1);
    for (auto& t : diagonals_)
        t.switchTo(-1);
}

const uint8_t* TileNeighbourhood::diagonal(int dx, int dy) const
{
    if (!channel_ || x_ < 0 || y_ < 0)
        return nullptr;
    const int x = x_ + dx;
    const int y = y_ + dy;
    const int tw = channel_->sizeInTiles().width;
    const int th = channel_->sizeInTiles().height;
    if (x < 0 || y < 0 || x >= tw || y >= th)
        return nullptr;
    // The signs pick the slot: (1, -1) gives 1 and (-1, 1) gives 2.
    DataChannel::TileReadOnly& t = diagonals_[(dy > 0 ? 2 : 0) + (dx > 0 ? 1 : 0)];
    const int n = y * tw + x;
    if (!t.isOnTile() || t.tileNumber() != n)
        t.switchTo(n);
    return t.data();
}

} // namespace DataStorage
} // namespace Orvex
