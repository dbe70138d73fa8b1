/*
 * Draws pen strokes as stamps and segments into the stroke map and, for the brush tools, into a
 * 16-bit coverage. Each drawing call clips a box, reads it into the row buffers, changes pixels
 * there and writes back only the rectangle that changed, which also feeds the region lists.
 * UpdatePenSource later consumes the pending list and resamples the clone source below the painted
 * tiles when it is scaled or mirrored, so it has to run after the drawing and before that source
 * is read.
 */
#include "restore/pens/PenStroke.h"

#include "algorithms/resampling/SupersampledTransform.h"
#include "storage/ChannelType.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Orvex {
namespace Document {
namespace Filters {

using DataStorage::DataChannel;
using DataStorage::PixelPlane;

namespace {

// Coordinates far outside any channel are cut to a range whose arithmetic cannot overflow: a
// box from -lim to lim + 1 still has a width an int holds.
int truncToInt(float v)
{
    // Only NaN differs from itself. Without this test std::min(lim, v) would turn it into lim.
    if (!(v == v))
        return 0;
    constexpr float lim = float(1 << 29);
    return int(std::max(-lim, std::min(lim, v)));
}

void growChanged(IRect& changed, int x, int y)
{
    changed.unite(IRect(x, y, x + 1, y + 1));
}

} // namespace

float penRound(float v)
{
    // Halves go away from zero: 2.5 gives 3 and −2.5 gives −3.
    return std::trunc(v < 0 ? v - 0.5f : v + 0.5f);
}

IRect alignRectOut64(const IRect& r)
{
    if (r.isEmpty())
        return r;
    // The mask rounds down for negative values too: −1 becomes −64. A right edge of 65 becomes
    // 128, while 64 stays 64.
    return IRect(r.left & ~63, r.top & ~63, (r.right + 63) & ~63, (r.bottom + 63) & ~63);
}

PenStroke::PenStroke(DataChannel& map, RectRegion& dirty)
    : strokeMap(map), brushCoverage(map.size(), DataStorage::ChannelU16), dirtyTiles(dirty)
{
}

PenStroke::SourceResampler PenStroke::defaultSourceResampler()
{
    // The instance follows the type of the plane written, as PenSourceTransform checks it.
    return [](const PixelPlane& from, PixelPlane& to, const IRect& rect, const DAffineTransform& toSource) {
        switch (to.channelType(0)) {
        case DataStorage::ChannelU8:
            DataStorage::transformPlaneSupersampled<uint8_t>(from, to, rect, toSource, nullptr, nullptr);
            break;
        case DataStorage::ChannelU16:
            DataStorage::transformPlaneSupersampled<uint16_t>(from, to, rect, toSource, nullptr, nullptr);
            break;
        case DataStorage::ChannelF32:
            DataStorage::transformPlaneSupersampled<float>(from, to, rect, toSource, nullptr, nullptr);
            break;
        default:
            break;
        }
    };
}

// The value that drawing must not overwrite, besides the one being drawn. Outside general
// processing only erasing protects anything, namely exclusion marks; in general processing the
// keep flags decide, so drawing a selection spares exclusion marks only when keepExclusion is set.
int PenStroke::protectedValue() const
{
    if (algorithm != AlgorithmGeneralProcessing)
        return strokeValue == kStrokeUnmarked ? kStrokeExclusion : kStrokeNoValue;
    switch (strokeValue) {
    case kStrokeSelection:
        return keepExclusion ? kStrokeExclusion : kStrokeNoValue;
    case kStrokeExclusion:
        return keepSelection ? kStrokeSelection : kStrokeNoValue;
    case kStrokeUnmarked:
        return keepSelection ? kStrokeSelection : keepExclusion ? kStrokeExclusion : kStrokeNoValue;
    default:
        return kStrokeNoValue;
    }
}

// Clips the caller's box in place; afterwards the row buffers hold it with box.width() elements
// per row, and the callers index them from the clipped corner. False means that nothing is left to
// draw.
bool PenStroke::readBox(IRect& box, bool withCoverage)
{
    if (box.isEmpty())
        return false;
    box.intersect(bounds);
    box.intersect(strokeMap.rect());
    if (box.isEmpty())
        return false;
    const size_t n = size_t(box.width()) * size_t(box.height());
    // The buffers only grow, so a run of stamps does not reallocate; elements past n are left over
    // from earlier boxes.
    if (rowBuffer8.size() < n)
        rowBuffer8.resize(n);
    DataStorage::getData(strokeMap, box, rowBuffer8.data(), unsigned(box.width()));
    if (withCoverage) {
        // The coverage must match the map pixel for pixel, so it is made anew when the map has
        // changed its size.
        if (brushCoverage.size() != strokeMap.size() || brushCoverage.type() != DataStorage::ChannelU16)
            brushCoverage = DataChannel(strokeMap.size(), DataStorage::ChannelU16);
        if (rowBuffer16.size() < n)
            rowBuffer16.resize(n);
        DataStorage::getData(brushCoverage, box, rowBuffer16.data(), unsigned(box.width()) * 2u);
    }
    return true;
}

void PenStroke::writeBack(const IRect& box, const IRect& changed, bool withCoverage)
{
    if (changed.isEmpty())
        return;
    // Counted in elements, which suits both buffers; only the strides are in bytes. Example: in a
    // box at (10, 20) that is 40 wide, a change starting at (15, 22) begins at 2 × 40 + 5 = 85.
    const size_t offset = size_t(changed.top - box.top) * size_t(box.width()) + size_t(changed.left - box.left);
    DataStorage::setData(strokeMap, changed, rowBuffer8.data() + offset, unsigned(box.width()));
    if (withCoverage)
        DataStorage::setData(brushCoverage, changed, rowBuffer16.data() + offset, unsigned(box.width()) * 2u);
    // The tile lists get whole 64-pixel tiles cut to the bounds, while strokeRects keeps the exact
    // rectangle.
    IRect aligned = alignRectOut64(changed).intersected(bounds);
    dirtyTiles.add(aligned);
    pendingSourceRects.add(aligned);
    strokeRects.add(changed);
}

void PenStroke::PenStamp(float x, float y, float radius)
{
    // A centre that is no number, or infinitely far, has no pixel: the box would fall back to the
    // map's corner.
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    const bool brushTool = isBrushTool();
    float w, h;
    int n = 0;
    if (brushTool) {
        w = float(brush.footprintWidth);
        h = float(brush.footprintHeight);
    } else {
        n = truncToInt(penRound(2.0f * radius));
        w = h = float(n);
    }
    IRect box(truncToInt(x - w / 2), truncToInt(y - h / 2), truncToInt(x + w / 2) + 1, truncToInt(y + h / 2) + 1);
    if (!readBox(box, brushTool))
        return;

    IRect changed;
    if (brushTool) {
        stampBrush(box, x, y, changed);
    } else {
        // An odd diameter centres on a pixel, an even one between two. At x = 10.7, radius 1.5 (n
        // = 3) gives cx = 10 and columns 9 to 11 on the centre row; radius 1 (n = 2) gives cx =
        // 10.5 and columns 10 and 11.
        const float cx = (n & 1) ? std::floor(x) : penRound(x) - 0.5f;
        const float cy = (n & 1) ? std::floor(y) : penRound(y) - 0.5f;
        const float r2 = radius * radius;
        const int value = strokeValue, prot = protectedValue();
        for (int py = box.top; py < box.bottom; ++py) {
            uint8_t* row = rowBuffer8.data() + size_t(py - box.top) * size_t(box.width());
            const float dy = float(py) - cy;
            for (int px = box.left; px < box.right; ++px) {
                uint8_t& v = row[px - box.left];
                // Pixels that already hold the value do not grow the changed rectangle, so
                // repeating a stamp writes nothing and queues no tiles.
                if (v == value || v == prot)
                    continue;
                const float dx = float(px) - cx;
                if (dx * dx + dy * dy <= r2) {
                    v = uint8_t(value);
                    growChanged(changed, px, py);
                }
            }
        }
    }
    writeBack(box, changed, brushTool);
}

// Adds one brush stamp to the buffered box. The centre is split into a whole anchor and a
// fraction; the fraction becomes four integer weights that shift the mask by less than a pixel,
// and the shifted mask is united with the coverage so far.
void PenStroke::stampBrush(const IRect& box, float x, float y, IRect& changed)
{
    PenBrush& b = brush;
    b.lastCentre[0] = x;
    b.lastCentre[1] = y;
    const float c[2] = {x, y};
    const int maskSize[2] = {b.maskWidth, b.maskHeight};
    float f[2];
    for (int i = 0; i < 2; ++i) {
        int a = truncToInt(c[i]);
        // The cast cuts toward zero, so negative centres are moved down by one: −0.3 gives anchor
        // −1 and fraction 0.7.
        if (c[i] < 0)
            a -= 1;
        f[i] = c[i] - float(a);
        // An even mask has its centre between pixels, so the fraction is brought into −0.5 to 0.5:
        // 10.7 becomes anchor 11 and −0.3. Odd masks reach the same range below by subtracting
        // 0.5.
        if ((maskSize[i] & 1) == 0 && f[i] >= 0.5f) {
            a += 1;
            f[i] = c[i] - float(a);
        }
        b.anchor[i] = a;
    }
    if (b.mode == PenBrush::kHardMask) {
        // With all the weight on one mask pixel and no step, the four-term sum below reduces to
        // the plain mask value.
        b.step[0] = b.step[1] = 0;
        b.w00 = 10000;
        b.w10 = b.w01 = b.w11 = 0;
    } else {
        for (int i = 0; i < 2; ++i) {
            if (maskSize[i] & 1)
                f[i] -= 0.5f;
            // A stamp shifted to higher coordinates mixes in the mask neighbour on the lower side,
            // hence the opposite sign.
            b.step[i] = f[i] >= 0 ? -1 : 1;
        }
        const int gx = truncToInt(penRound(std::fabs(f[0]) * 10000.0f));
        const int gy = truncToInt(penRound(std::fabs(f[1]) * 10000.0f));
        // Weights are in ten-thousandths. Shifts of 0.2 and 0.3 give 5600, 1400, 2400 and 600,
        // which add up to 10000.
        b.w00 = (10000 - gx) * (10000 - gy) / 10000;
        b.w10 = gx * (10000 - gy) / 10000;
        b.w01 = (10000 - gx) * gy / 10000;
        b.w11 = gx * gy / 10000;
    }

    const int value = strokeValue;
    const int halfW = b.maskWidth / 2, halfH = b.maskHeight / 2;
    for (int py = box.top; py < box.bottom; ++py) {
        const size_t rowOffset = size_t(py - box.top) * size_t(box.width());
        uint8_t* mapRow = rowBuffer8.data() + rowOffset;
        uint16_t* covRow = rowBuffer16.data() + rowOffset;
        const int row = py - b.anchor[1] + halfH;
        for (int px = box.left; px < box.right; ++px) {
            uint16_t& cov = covRow[px - box.left];
            if (cov == 65535)
                continue;
            // The anchor falls on mask index maskWidth / 2: for width 5 and anchor 10, pixel 8
            // reads column 0 and pixel 12 column 4. The neighbour step can leave the mask by one,
            // so at() has to accept such positions.
            const int col = px - b.anchor[0] + halfW;
            // This tool has no soft edge: a nonzero mask value gives full coverage at once,
            // without weights or build-up.
            if (taskKind == eTaskMorvanePen) {
                if (b.at(col, row) != 0) {
                    cov = 65535;
                    mapRow[px - box.left] = uint8_t(value);
                    growChanged(changed, px, py);
                }
                continue;
            }
            const long long sum = (long long)b.at(col, row) * b.w00 + (long long)b.at(col + b.step[0], row) * b.w10 +
                                  (long long)b.at(col, row + b.step[1]) * b.w01 +
                                  (long long)b.at(col + b.step[0], row + b.step[1]) * b.w11;
            const long long stamp = std::min<long long>((sum + 5000) / 10000, 65535);
            if (stamp == 0)
                continue;
            const unsigned long long cv = cov;
            // Union a + b − a × b, scaled to 65535, so overlapping stamps build up without passing
            // full: 32768 over 32768 gives 65536 − 16384 = 49152.
            const unsigned long long united = cv + (unsigned long long)stamp - cv * (unsigned long long)stamp / 65535u;
            cov = uint16_t(std::min<unsigned long long>(united, 65535u));
            growChanged(changed, px, py);
            // The map is marked only at full coverage; softer pixels live in the coverage alone
            // but still count as changed.
            if (cov == 65535)
                mapRow[px - box.left] = uint8_t(value);
        }
    }
}

// Marks the pixels within radius of the line between the two snapped ends, round caps included.
// Equal ends draw nothing, so a single dot needs PenStamp.
void PenStroke::PenSegment(float x0, float y0, float x1, float y1, float radius)
{
    if (x0 == x1 && y0 == y1)
        return;
    // Halving an infinite or undefined segment never reaches a small box.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return;
    const int n = truncToInt(penRound(2.0f * radius));
    auto snap = [n](float v) { return (n & 1) ? std::floor(v) : penRound(v) - 0.5f; };
    const double ax = snap(x0), ay = snap(y0), bx = snap(x1), by = snap(y1);
    // Different ends can snap to the same centre (10.2 and 10.8 both give 10 for an odd diameter).
    // Leaving here also keeps len2 above zero for the division below.
    if (ax == bx && ay == by)
        return;

    float ux1 = x1, uy1 = y1;
    if (x0 == ux1)
        ux1 = std::nextafter(ux1, std::numeric_limits<float>::infinity());
    if (y0 == uy1)
        uy1 = std::nextafter(uy1, std::numeric_limits<float>::infinity());
    const float xmin = std::min(x0, ux1), xmax = std::max(x0, ux1);
    const float ymin = std::min(y0, uy1), ymax = std::max(y0, uy1);
    IRect box(truncToInt(xmin - radius), truncToInt(ymin - radius), truncToInt(xmax + radius) + 1,
              truncToInt(ymax + radius) + 1);

    const long long area = (long long)box.height() * box.width();
    // Splits boxes that are large and mostly empty. A diagonal with a 300 × 300 box and n = 20
    // splits, as 280 × 280 = 78400 exceeds 45000; a level line of 1000 × 21 does not, as 980 × 1
    // is below 10500.
    if (area > 16384 && (long long)(box.height() - n) * (box.width() - n) > area / 2) {
        // Halves first: the sum of two far ends overflows, the halves' sum does not.
        const float mx = x0 * 0.5f + x1 * 0.5f, my = y0 * 0.5f + y1 * 0.5f;
        // Both halves snap the shared midpoint to the same centre, so their round caps meet
        // without a gap.
        PenSegment(x0, y0, mx, my, radius);
        PenSegment(mx, my, x1, y1, radius);
        return;
    }
    if (isBrushTool())
        return; // the brush tools draw by stamps only
    if (!readBox(box, false))
        return;

    const double ex = bx - ax, ey = by - ay;
    const double len2 = ex * ex + ey * ey;
    const float r2 = radius * radius;
    const int value = strokeValue, prot = protectedValue();
    IRect changed;
    for (int py = box.top; py < box.bottom; ++py) {
        uint8_t* row = rowBuffer8.data() + size_t(py - box.top) * size_t(box.width());
        for (int px = box.left; px < box.right; ++px) {
            uint8_t& v = row[px - box.left];
            if (v == value || v == prot)
                continue;
            const double qx = px, qy = py;
            double d2;
            // Beyond either end the distance is taken to that end. Between them it is the cross
            // product over the length: for ends 10 apart and a pixel 3 off the line, 30² / 100 =
            // 9, which radius 3 still covers.
            if ((bx - qx) * ex + (by - qy) * ey < 0) {
                d2 = (bx - qx) * (bx - qx) + (by - qy) * (by - qy);
            } else if ((qx - ax) * ex + (qy - ay) * ey < 0) {
                d2 = (qx - ax) * (qx - ax) + (qy - ay) * (qy - ay);
            } else {
                const double cr = (qx - ax) * ey - (qy - ay) * ex;
                d2 = cr * cr / len2;
            }
            if (float(d2) <= r2) {
                v = uint8_t(value);
                growChanged(changed, px, py);
            }
        }
    }
    writeBack(box, changed, false);
}

void PenStroke::UpdatePenSource()
{
    const bool cloneTool = taskKind == eTaskClonePen || taskKind == eTaskMorvanePen;
    // The pending rectangles stay queued on this path, so they are still there if a scale or flip
    // is set later.
    if (ctrlHeld || !cloneTool || (cloneScale == 1.0f && flipFlags == 0))
        return;
    if (pendingSourceRects.isEmpty())
        return;
    const int W = sourcePlane.width(), H = sourcePlane.height();
    IRect b = alignRectOut64(pendingSourceRects.boundingRect());
    if (!b.isEmpty())
        b.intersect(IRect(0, 0, W, H));
    // Partial tiles at the edge count as tiles: a width of 130 gives 3.
    const int tilesAcross = (W + 63) / 64, tilesDown = (H + 63) / 64;
    const size_t tileCount = size_t(tilesAcross) * size_t(tilesDown);
    if (tileDone.size() < tileCount)
        tileDone.resize(tileCount, 0);

    if (!b.isEmpty() && snapshot) {
        const int tx0 = b.left / 64, ty0 = b.top / 64;
        const int tx1 = std::min(tilesAcross, tx0 + (b.width() + 63) / 64);
        const int ty1 = std::min(tilesDown, ty0 + (b.height() + 63) / 64);
        // The first update resamples the whole rectangle in one call; later ones go tile by tile
        // and skip finished tiles. The flags are not cleared here, so new anchors, scale or flips
        // do not reach finished tiles until the flags are reset elsewhere.
        if (!sourceTransformedOnce) {
            PenSourceTransform(b, *snapshot, sourcePlane);
            for (int ty = ty0; ty < ty1; ++ty)
                for (int tx = tx0; tx < tx1; ++tx)
                    tileDone[size_t(ty) * size_t(tilesAcross) + size_t(tx)] = 1;
            sourceTransformedOnce = true;
        } else {
            for (int ty = ty0; ty < ty1; ++ty) {
                for (int tx = tx0; tx < tx1; ++tx) {
                    uint8_t& done = tileDone[size_t(ty) * size_t(tilesAcross) + size_t(tx)];
                    if (done)
                        continue;
                    PenSourceTransform(IRect(tx * 64, ty * 64, tx * 64 + 64, ty * 64 + 64).intersected(IRect(0, 0, W, H)),
                                       *snapshot, sourcePlane);
                    done = 1;
                }
            }
        }
    }
    pendingSourceRects.clear();
}

// Maps a destination point to the source as src + (q − dst) / scale, with the sign turned on a
// flipped axis. For src.x = 100, dst.x = 300 and scale 2, x = 310 reads 105, or 95 when flipped
// horizontally.
DAffineTransform PenStroke::cloneTransform(const IPoint& src, const IPoint& dst, double scale, int flipFlags)
{
    const double fx = (flipFlags & 1) ? -1.0 : 1.0;
    const double fy = (flipFlags & 2) ? -1.0 : 1.0;
    DAffineTransform m = DAffineTransform::translation(src.x, src.y);
    m.multiply(DAffineTransform::scaling(fx / scale, fy / scale));
    m.multiply(DAffineTransform::translation(-dst.x, -dst.y));
    return m;
}

void PenStroke::PenSourceTransform(const IRect& rect, const PixelPlane& from, PixelPlane& to)
{
    // A scale of 0 or below (or not a number) has no inverse image; nothing is cloned then.
    if (!(cloneScale > 0.0f) || !std::isfinite(cloneScale) || !resampler)
        return;
    // The first channel's type stands for the whole plane, and a replaced resampler is held to the
    // same three types as the default one.
    const DataStorage::ChannelType type = to.channelType(0);
    if (type != DataStorage::ChannelU8 && type != DataStorage::ChannelU16 && type != DataStorage::ChannelF32)
        return;
    resampler(from, to, rect, cloneTransform(sourceAnchor, destAnchor, double(cloneScale), flipFlags));
}

} // namespace Filters
} // namespace Document
} // namespace Orvex
