#pragma once

#include "foundation/ProgressData.h"
#include "foundation/RectT.h"
#include "storage/TileReader.h"

#include <cstdint>

// Finds the bounding rectangle of the elements of an 8-bit channel (a stroke map) that hold one
// value: the engines locate their hole with it before they allocate anything.
//
// The scan walks the 64 x 64 tiles that cover the scanned rectangle, row by row. A uniform tile
// is taken whole: when it holds the value, its square clipped to the scanner's clip rectangle
// (not to the scanned rectangle) joins the result; callers scan tile-aligned rectangles. Other
// tiles are read pixel by pixel inside the scanned rectangle. With a progress record each tile
// is one step and a set cancel flag stops the scan after the tile.
//
// One scanner per thread; it pins one tile at a time, so the channel must outlive it and not be
// resized meanwhile. A channel of another element size than 1 gives an empty result.

namespace Orvex {
namespace DataStorage {

class ValueBoundsScanner
{
public:
    ValueBoundsScanner(const DataChannel& channel, const IRect& clip, std::uint8_t value,
                       ProgressData* progress = nullptr);

    // Grows the result over rect (clipped to the channel).
    void scan(const IRect& rect);

    // Right and bottom exclusive; empty (0, 0, 0, 0) until something was found.
    const IRect& result() const { return m_result; }

private:
    void include(int x, int y);

    const DataChannel& m_channel;
    TileReader m_reader;
    IRect m_clip;
    std::uint8_t m_value;
    ProgressData* m_progress;
    int m_tileX = -1;
    int m_tileY = -1;
    IRect m_result;
};

// The bounding rectangle of the channel's elements equal to value inside rect; (0, 0, 0, 0) when
// there is none.
IRect valueBounds(const DataChannel& channel, std::uint8_t value, const IRect& rect);

} // namespace DataStorage
} // namespace Orvex
