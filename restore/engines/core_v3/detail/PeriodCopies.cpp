/*
 * Finds known pixels that hole pixels can copy from a whole number of periods away. Both entry
 * points split the picture into colour bytes and marks, average it into coarse cells and look for
 * a period along each axis there; rimRepeats() stops at that answer. findPeriodCopies() goes on to
 * refine each period at full resolution, lists the shifts by whole periods and gives each hole
 * pixel the shortest one that lands on a usable source. The helpers keep no state between calls.
 */
#include "restore/engines/core_v3/detail/PeriodCopies.h"

#include "restore/engines/core/detail/ClearSquares.h"
#include "restore/engines/core/detail/RimPeriod.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace Orvex {
namespace ns_Pentimore_v3 {

namespace {

// The known pixels as three bytes each (blue, green, red) and their marks (0 known, 1 not).
void splitPixels(const std::uint32_t* pixels, int pixelStride, const std::uint8_t* mask, std::uint8_t knownMarker,
                 int w, int h, std::vector<std::uint8_t>& rgb, std::vector<std::uint8_t>& marks)
{
    // Both outputs are packed w to a row whatever pixelStride is, so one index serves rgb, marks
    // and mask. The top byte of a pixel is dropped.
    rgb.assign(std::size_t(w) * h * 3, 0);
    marks.assign(std::size_t(w) * h, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            const std::uint32_t p = pixels[std::size_t(y) * pixelStride + x];
            for (int k = 0; k < 3; ++k)
                rgb[i * 3 + k] = std::uint8_t(p >> (8 * k));
            marks[i] = mask[i] == knownMarker ? 0 : 1;
        }
}

// Cells of g x g pixels: their mean, marked known only when every pixel of theirs is.
void reduce(int w, int h, int g, const std::vector<std::uint8_t>& rgb, const std::vector<std::uint8_t>& marks,
            std::vector<std::uint8_t>& cells, std::vector<std::uint8_t>& cellMarks)
{
    // Rows and columns beyond the last whole cell are left out: at g = 4 a width of 103 gives 25
    // cells, and the last 3 columns go unread.
    const int cw = w / g, ch = h / g;
    cells.assign(std::size_t(cw) * ch * 3, 0);
    cellMarks.assign(std::size_t(cw) * ch, 0);
    for (int cy = 0; cy < ch; ++cy)
        for (int cx = 0; cx < cw; ++cx) {
            int sum[3] = {0, 0, 0};
            std::uint8_t marked = 0;
            for (int y = cy * g; y < cy * g + g; ++y)
                for (int x = cx * g; x < cx * g + g; ++x) {
                    const std::size_t i = std::size_t(y) * w + x;
                    // One unknown pixel is enough to mark the cell, since its colour goes into the
                    // mean as well.
                    marked |= marks[i];
                    for (int k = 0; k < 3; ++k)
                        sum[k] += rgb[i * 3 + k];
                }
            const std::size_t c = std::size_t(cy) * cw + cx;
            cellMarks[c] = marked;
            // Half the divisor is added to round to nearest: at g = 4 a sum of 40 gives (40 + 8) /
            // 16 = 3, where plain division would give 2.
            for (int k = 0; k < 3; ++k)
                cells[c * 3 + k] = std::uint8_t((sum[k] + g * g / 2) / (g * g));
        }
}

// Whole periods along the axes that repeat, the shortest first.
std::vector<std::pair<int, int>> wholePeriods(int w, int h, int px, int py)
{
    std::vector<std::pair<int, int>> shifts;
    // The px > 0 test keeps a period of 0 from looping forever. With w = 100 and px = 30 the
    // shifts are 30, 60 and 90 either way; a shift of w or more could not land inside the picture.
    for (int d = px; px > 0 && d < w; d += px) {
        shifts.emplace_back(-d, 0);
        shifts.emplace_back(d, 0);
    }
    for (int d = py; py > 0 && d < h; d += py) {
        shifts.emplace_back(0, -d);
        shifts.emplace_back(0, d);
    }
    // Stable, so that equal lengths keep the order they were added in: left before right, up
    // before down, x before y.
    std::stable_sort(shifts.begin(), shifts.end(), [](const std::pair<int, int>& a, const std::pair<int, int>& b) {
        return a.first * a.first + a.second * a.second < b.first * b.first + b.second * b.second;
    });
    return shifts;
}

// The rim's periods in cells of the reduced copy (0: that axis does not repeat).
std::pair<int, int> cellPeriods(int w, int h, const std::vector<std::uint8_t>& rgb,
                                const std::vector<std::uint8_t>& marks)
{
    std::vector<std::uint8_t> cells, cellMarks;
    const int g = PeriodCopies::kReduction;
    reduce(w, h, g, rgb, marks, cells, cellMarks);
    const int cw = w / g, ch = h / g;
    return {DataStorage::rimPeriod(cw, ch, cells, cellMarks, true), DataStorage::rimPeriod(cw, ch, cells, cellMarks, false)};
}

bool usable(const std::uint32_t* pixels, int pixelStride, const std::uint8_t* mask, int width, int height)
{
    // The size limits leave reduce() at least one whole cell each way.
    return pixels && mask && width >= PeriodCopies::kReduction && height >= PeriodCopies::kReduction &&
           pixelStride >= width;
}

} // namespace

// Runs the same coarse test that findPeriodCopies() starts with, so false here means that call
// would give no copies for the same picture.
bool rimRepeats(const std::uint32_t* pixels, int pixelStride, const std::uint8_t* mask, std::uint8_t knownMarker,
                int width, int height)
{
    if (!usable(pixels, pixelStride, mask, width, height))
        return false;
    std::vector<std::uint8_t> rgb, marks;
    splitPixels(pixels, pixelStride, mask, knownMarker, width, height, rgb, marks);
    const std::pair<int, int> p = cellPeriods(width, height, rgb, marks);
    return p.first || p.second;
}

PeriodCopies findPeriodCopies(const std::uint32_t* pixels, int pixelStride, const std::uint8_t* mask,
                              std::uint8_t knownMarker, int width, int height, int reach)
{
    PeriodCopies copies;
    if (!usable(pixels, pixelStride, mask, width, height))
        return copies;
    const int g = PeriodCopies::kReduction;
    std::vector<std::uint8_t> rgb, marks;
    splitPixels(pixels, pixelStride, mask, knownMarker, width, height, rgb, marks);
    const std::pair<int, int> p = cellPeriods(width, height, rgb, marks);
    if (!p.first && !p.second)
        return copies;
    // refinePeriod() is given 1 for known, the reverse of marks, which clearSquareCentres() takes
    // as they are.
    std::vector<std::uint8_t> known(marks.size());
    for (std::size_t i = 0; i < marks.size(); ++i)
        known[i] = std::uint8_t(marks[i] ^ 1);
    // A period of 7 cells enters the refinement as 28 px. An axis without a coarse period stays at
    // 0 and adds no shifts.
    copies.periodX = p.first ? DataStorage::refinePeriod(width, height, rgb.data(), known.data(), true, g * p.first, g) : 0;
    copies.periodY = p.second ? DataStorage::refinePeriod(width, height, rgb.data(), known.data(), false, g * p.second, g) : 0;
    const std::vector<std::uint8_t> clear = DataStorage::clearSquareCentres(width, height, marks, std::max(reach, 0));
    const std::vector<std::pair<int, int>> shifts = wholePeriods(width, height, copies.periodX, copies.periodY);
    // Known pixels, and hole pixels that find no source, keep -1. After the early returns above
    // the vector has no elements at all, so empty() has to be checked before indexing it.
    copies.source.assign(marks.size(), -1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!marks[std::size_t(y) * width + x])
                continue;
            // The shifts come shortest first, so the first fit is the nearest. With width 100,
            // periodX 30 and periodY 0, pixel (50, 10) tries x = 20 and then x = 80, storing 1020
            // or 1080; x = -10 and x = 110 fall outside.
            for (const std::pair<int, int>& s : shifts) {
                const int sx = x + s.first, sy = y + s.second;
                // The bounds are tested first because clear may only be indexed inside the
                // picture.
                if (sx >= 0 && sy >= 0 && sx < width && sy < height && clear[std::size_t(sy) * width + sx]) {
                    copies.source[std::size_t(y) * width + x] = sy * width + sx;
                    break;
                }
            }
        }
    return copies;
}

} // namespace ns_Pentimore_v3
} // namespace Orvex
