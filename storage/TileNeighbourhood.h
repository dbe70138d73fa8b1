#pragma once
// Five read cursors on one channel: a centre tile and its four neighbours (above, left, right,
// below), for filters that look across tile borders. A neighbour outside the grid is an empty
// cursor. Not thread-safe; one per thread.

#include "storage/DataChannel.h"

namespace Orvex {
namespace DataStorage {

class TileNeighbourhood
{
public:
    enum Slot { Centre = 0, Above = 1, Left = 2, Right = 3, Below = 4 };

    explicit TileNeighbourhood(const DataChannel* channel);
    explicit TileNeighbourhood(const DataChannel& channel) : TileNeighbourhood(&channel) {}

    // Moves to grid position (x, y), x >= 0 and y >= 0: centre, then above, left, right, below.
    void switchTo(int x, int y);
    // All five cursors to no tile.
    void reset();

    const DataChannel::TileReadOnly& cursor(Slot s) const noexcept { return tiles_[s]; }
    const DataChannel::TileReadOnly& centre() const noexcept { return tiles_[Centre]; }
    const DataChannel::TileReadOnly& above() const noexcept { return tiles_[Above]; }
    const DataChannel::TileReadOnly& left() const noexcept { return tiles_[Left]; }
    const DataChannel::TileReadOnly& right() const noexcept { return tiles_[Right]; }
    const DataChannel::TileReadOnly& below() const noexcept { return tiles_[Below]; }
    int x() const noexcept { return x_; }
    int y() const noexcept { return y_; }

private:
    const DataChannel* channel_;
    DataChannel::TileReadOnly tiles_[5];
    int x_ = -1;
    int y_ = -1;
};

} // namespace DataStorage
} // namespace Orvex
