#pragma once
// RafLayout: sensors whose photosites lie on a grid turned by 45 degrees (Fuji SuperCCD). Their
// samples are first arranged as a staggered plane, in which each row is one diagonal of the
// sensor zig-zagging across two rows of photosites: even columns on one, odd columns on the next,
// so the four neighbours of site (y, x) are (y, x +- 1) and (y - 1, x +- 1) for even x,
// (y + 1, x +- 1) for odd x. DemosaicRafImage fills the missing colours on that plane and
// RotateRafImage resamples it onto an upright grid of about W / sqrt 2 by H * sqrt 2.
// Threads: any; every call owns its buffers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

// The staggered plane of an unpacked file, in LibRaw's geometry (layout 0: a stored row is one
// staggered row; layout 1: two stored rows interleave into one).
struct RafGeometry
{
    int layout = 0;
    int top = 0, left = 0;      // LibRaw's margins of the stored samples
    int columns = 0, rows = 0;  // stored samples used, from the margins
    int width = 0, height = 0;  // the staggered plane
    int uprightWidth = 0, uprightHeight = 0;
    // Colour (0 R, 1 G, 2 B) of staggered site (y, x): cell (y mod 4) * 4 + (x mod 4).
    std::array<uint8_t, 16> cfa{};

    // Staggered position of stored sample (row, column), both counted from the margins.
    void Place(int row, int column, int* y, int* x) const
    {
        if (layout) {
            *y = row >> 1;
            *x = 2 * column + (row & 1);
        } else {
            *y = row;
            *x = column;
        }
    }
    int ColorAt(int x, int y) const { return cfa[size_t((y & 3) * 4 + (x & 3))]; }
};

// Full colour (three floats a site) of a staggered mosaic of width x height samples, streamed
// with a few rows of buffers; rowDone (when set) runs after each output row and may throw to
// cancel.
void DemosaicRafImage(int width, int height, const RafGeometry& g, const float* mosaic, float* rgb,
                      const std::function<void()>& rowDone = {});

// The staggered colour plane resampled upright: g.uprightWidth x g.uprightHeight triples;
// rowDone as for the demosaic, after each upright row.
void RotateRafImage(const RafGeometry& g, const float* rgb, float* out, const std::function<void()>& rowDone = {});

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
