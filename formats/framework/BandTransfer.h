#pragma once
// PlaneBandWriter / PlaneBandReader: rows of interleaved samples to and from the channels of a plane, tile by tile on
// the calling thread, for readers and writers that move an image one band of rows at a time.
// 8-bit layouts of one to four channels whose ids the plane holds at 8 bits take SSE2 row
// kernels (chosen once, at construction) straight into the tiles; every other layout goes
// through tSetData / tGetData. Written tiles are not scanned for a uniform value here: the
// readers mark uniform tiles once at the end of a load. A uniform tile (all of a new plane) is
// not copied before rows are written into it: what they leave out gets its value at Flush.
//
// The buffer's first byte is the rectangle's top-left pixel, rows stride bytes apart; the
// rectangle must lie inside the plane. The plane must not be used by another thread meanwhile.

#include "formats/framework/detail/Interleave8.h"
#include "storage/PixelPlane.h"
#include "storage/TileCursor.h"

#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

class PlaneBandWriter
{
public:
    PlaneBandWriter(DataStorage::PixelPlane& plane, const DataStorage::PixelFormat& format);
    ~PlaneBandWriter();
    PlaneBandWriter(const PlaneBandWriter&) = delete;
    PlaneBandWriter& operator=(const PlaneBandWriter&) = delete;

    // One row of the plane's full width. Rows of one tile row go straight into its tiles, which
    // stay open until a row of another tile row comes or Flush; the general path gathers the
    // tile row's rows and writes them then.
    void WriteRow(int y, const void* row);
    // A rectangle at once (the pending rows are flushed first).
    void Write(const IRect& rect, const void* buffer, int stride);
    // Ends the open tile row.
    void Flush();

private:
    void open(int tileRow);
    void fillUnwritten();

    DataStorage::PixelPlane& m_plane;
    DataStorage::PixelFormat m_format;
    int m_k;
    DataStorage::DataChannel* m_channels[4] = {};
    Detail::SplitRow8 m_split = nullptr;  // null: the general path
    Detail::SplitRow8 m_splitWhole = nullptr;  // whole tile rows of a plane far larger than the cache
    std::vector<DataStorage::TileReadWrite> m_cursors;  // the open tile row, channel-major
    // per cursor: the value of a uniform tile opened without its copy (-1: copied as usual)
    std::vector<int> m_fill;
    int m_openRow = -1;
    std::vector<uint8_t> m_band;  // the general path's rows of the open tile row
    uint64_t m_bandRows = 0;      // which rows of the open tile row were written
};

class PlaneBandReader
{
public:
    PlaneBandReader(const DataStorage::PixelPlane& plane, const DataStorage::PixelFormat& format);
    void Read(const IRect& rect, void* buffer, int stride) const;

private:
    const DataStorage::PixelPlane& m_plane;
    DataStorage::PixelFormat m_format;
    const DataStorage::DataChannel* m_channels[4] = {};
    Detail::JoinRow8 m_join = nullptr;  // null: the general path
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
