/*
 * Halves a channel in both directions, either by averaging each 2 x 2 block or by picking one of
 * its samples. The entry points check rectangles and types, then choose a body by sample type from
 * a table. The body walks the source tiles covering the rectangle and hands each to a reducer,
 * which writes one quadrant of a destination tile. Integer types go through row kernels chosen by
 * SIMD level, floating types through plain loops. An odd right column or bottom row has no
 * partner, so it is reduced in pairs, and the corner sample is copied.
 */
#include "algorithms/resampling/Halve.h"

#include "simd/SimdLevel.h"
#include "algorithms/resampling/detail/HalveRows.h"
#include "algorithms/resampling/detail/ResampleSupport.h"
#include "storage/StorageLog.h"

#include <cstdint>
#include <type_traits>

namespace Orvex {
namespace DataStorage {

using namespace Detail;

namespace {

inline int at(int x, int y) { return tileIndex(x, y); }

// Box rule of the integer types: rounded means, in int so 4 x 65535 cannot overflow.
template <typename T>
struct BoxInt
{
    // Adding 2 before the shift rounds to nearest with halves up: 1, 2, 2, 2 sum to 7 and give 2.
    static T block(T a, T b, T c, T d) { return T((int(a) + b + c + d + 2) >> 2); }
    static T pair(T a, T b) { return T((int(a) + b + 1) >> 1); }
};

// Truncation toward zero to 64 bits, of which the low 32 bits feed the pick hash. Values that do
// not fit take the processor's "integer indefinite" (low bits 0) instead of undefined behaviour.
template <typename T>
inline uint32_t pickBits(T v)
{
    if constexpr (std::is_integral_v<T>) {
        return uint32_t(v);
    } else {
        const double d = double(v);
        // Written as a negated range test so that NaN, for which both comparisons are false, also
        // ends up here.
        if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0))
            return 0u;
        return uint32_t(uint64_t(int64_t(d)));
    }
}

// Keeps an existing sample instead of mixing values. The choice depends only on the samples, so
// the same input always gives the same output.
template <typename T>
struct Pick
{
    static T block(T tl, T tr, T bl, T br)
    {
        if constexpr (std::is_integral_v<T>) {
            return tr;  // samples below 65536 always hash to the top-right one
        } else {
            const T v[4] = {tl, tr, bl, br};
            // Only bits 16 and 17 of the hash matter. If the samples leave them unchanged, 0x29 &
            // 3 = 1 selects tr, the constant result of the integer branch. One sample of -1 among
            // zeros flips all bits, and 0xffd6 & 3 = 2 selects bl.
            return v[((pickBits(tl) ^ pickBits(tr) ^ pickBits(bl) ^ pickBits(br) ^ 0x29e2c0u) >> 16) & 3u];
        }
    }
    static T pair(T a, T b)
    {
        // The same hash cut to one bit: 0x29 & 1 = 1, so integers always take b, the lower or the
        // right sample of the pair.
        if constexpr (std::is_integral_v<T>)
            return b;
        else
            return ((pickBits(a) ^ pickBits(b) ^ 0x29e2c0u) >> 16) & 1u ? b : a;
    }
};

// Reduces one source tile part (even left and top) into the destination tile block.
template <typename T, typename Rule>
void reducePart(T* d, const T* s, const IRect& p)
{
    // With left = 0 and right = 5, xe is 4: blocks start at columns 0 and 2, and column 4 is
    // paired vertically into destination column 2.
    const int xe = p.right - (p.right & 1);
    const int ye = p.bottom - (p.bottom & 1);
    const bool oddX = p.right & 1, oddY = p.bottom & 1;
    for (int y = p.top; y < ye; y += 2) {
        for (int x = p.left; x < xe; x += 2)
            d[at(x >> 1, y >> 1)] = Rule::block(s[at(x, y)], s[at(x + 1, y)], s[at(x, y + 1)], s[at(x + 1, y + 1)]);
        if (oddX)
            d[at(xe >> 1, y >> 1)] = Rule::pair(s[at(xe, y)], s[at(xe, y + 1)]);
    }
    if (oddY) {
        for (int x = p.left; x < xe; x += 2)
            d[at(x >> 1, ye >> 1)] = Rule::pair(s[at(x, ye)], s[at(x + 1, ye)]);
        if (oddX)
            d[at(xe >> 1, ye >> 1)] = s[at(xe, ye)];
    }
}

// The integer rules by rows: whole blocks through the row kernel, edge pairs and the corner here.
template <typename T, typename Rule>
void reducePartRows(T* d, const T* s, const IRect& p, HalveRow<T> row)
{
    const int xe = p.right - (p.right & 1);
    const int ye = p.bottom - (p.bottom & 1);
    const int n = (xe - p.left) >> 1;
    const bool oddX = p.right & 1, oddY = p.bottom & 1;
    for (int y = p.top; y < ye; y += 2) {
        const T* s0 = s + at(p.left, y);
        T* dr = d + at(p.left >> 1, y >> 1);
        // Reads 2 * n samples from each of two adjacent tile rows and writes n. The kernel must
        // follow the same rule as Rule, or the edge pixels would be reduced differently from the
        // rest.
        row(dr, s0, s0 + TileSide, n);
        if (oddX)
            dr[n] = Rule::pair(s0[2 * n], s0[TileSide + 2 * n]);
    }
    if (oddY) {
        for (int x = p.left; x < xe; x += 2)
            d[at(x >> 1, ye >> 1)] = Rule::pair(s[at(x, ye)], s[at(x + 1, ye)]);
        if (oddX)
            d[at(xe >> 1, ye >> 1)] = s[at(xe, ye)];
    }
}

// The conversion to HalveRow<T> selects the kernel for this sample type.
template <typename T>
HalveRow<T> boxRow()
{
    return simdLevel() >= 1 ? HalveRow<T>(halveBoxRowSSE2) : HalveRow<T>(halveBoxRowScalar);
}

template <typename T>
HalveRow<T> pickRow()
{
    return simdLevel() >= 1 ? HalveRow<T>(halvePickRowSSE2) : HalveRow<T>(halvePickRowScalar);
}

template <typename T>
void halveBoxTileT(T* dst, const IPoint& origin, const T* src, const IRect& part)
{
    const int x = part.left;
    const int n = ((part.right & ~1) - x) / 2;
    const int yEnd = part.bottom & ~1;
    const T quarter = T(0.25), half = T(0.5);
    // Only the position within the tile is used, so callers may pass channel-wide coordinates, as
    // halveBox does.
    int dy = origin.y & TileMask;
    const int dx = origin.x & TileMask;
    int y = part.top;
    for (; y < yEnd; y += 2, ++dy) {
        const T* s0 = src + ((y & TileMask) << TileShift) + (x & TileMask);
        const T* s1 = s0 + TileSide;
        T* d = dst + (dy << TileShift) + dx;
        int k = 0;
        // Groups of four with the same order of additions as the remainder loop below, so a
        // pixel's floating-point result does not depend on which loop computes it.
        for (; k + 4 <= n; k += 4)
            for (int u = 0; u < 4; ++u)
                d[k + u] = (((s0[2 * (k + u)] + s0[2 * (k + u) + 1]) + s1[2 * (k + u)]) + s1[2 * (k + u) + 1]) * quarter;
        for (; k < n; ++k)
            d[k] = (((s0[2 * k] + s0[2 * k + 1]) + s1[2 * k]) + s1[2 * k + 1]) * quarter;
        if (part.right & 1)
            d[n] = (s0[2 * n] + s1[2 * n]) * half;
    }
    // y and dy have been advanced past the last whole block, so they already address the unpaired
    // bottom row and its destination row.
    if (part.bottom & 1) {
        const T* s0 = src + ((y & TileMask) << TileShift) + (x & TileMask);
        T* d = dst + (dy << TileShift) + dx;
        for (int k = 0; k < n; ++k)
            d[k] = (s0[2 * k] + s0[2 * k + 1]) * half;
        if (part.right & 1)
            d[n] = s0[2 * n];
    }
}

// Four source tiles share one destination tile: source tile (3, 2) fills the upper right quadrant
// of tile (1, 1). The result is false only when progress stops the walk, and the tiles reduced
// until then stay written.
template <typename T, typename Reduce>
bool halveWalk(DataChannel& dst, const DataChannel& src, const IRect& S, ProgressData* progress, Reduce reduce)
{
    const TileSpan rows(S.top, S.bottom), cols(S.left, S.right);
    ProgressStage stage(progress, (long long)rows.count() * cols.count());
    const ISize st = src.sizeInTiles(), dt = dst.sizeInTiles();
    TileReadOnly reader(&src, -1);
    TileReadWrite writer(&dst, -1, 0);
    for (int ty = rows.first; ty < rows.end; ++ty) {
        for (int tx = cols.first; tx < cols.end; ++tx) {
            const IRect part = tileSquare(tx, ty).intersected(S);
            // Tiles outside either grid have nothing to read or nowhere to go.
            if (!part.isEmpty() && tx >= 0 && ty >= 0 && tx < st.width && ty < st.height && (tx >> 1) < dt.width &&
                (ty >> 1) < dt.height) {
                writer.switchTo(dst.tileNumber(tx >> 1, ty >> 1));
                T* d = reinterpret_cast<T*>(writer.data());
                const int n = src.tileNumber(tx, ty);
                // Reducing equal samples returns the same value (for 7 the box rule gives (28 + 2)
                // >> 2 = 7), so the value is written without opening the source tile.
                if (src.isTileUniform(n)) {
                    T v;
                    src.tileValue(n, &v);
                    // The ends round up so that an odd last row or column gets its destination
                    // pixel too.
                    for (int y = part.top >> 1; y < (part.bottom + 1) >> 1; ++y)
                        for (int x = part.left >> 1; x < (part.right + 1) >> 1; ++x)
                            d[at(x, y)] = v;
                } else {
                    reader.switchTo(n);
                    reduce(d, reinterpret_cast<const T*>(reader.data()), part);
                }
            }
            // Skipped tiles are stepped as well, because the stage was sized for the full span of
            // tiles.
            if (!stage.step())
                return false;
        }
    }
    return true;
}

using Body = bool (*)(DataChannel&, const DataChannel&, const IRect&, ProgressData*);

bool dispatch2x(DataChannel& dst, const DataChannel& src, const IRect& dstRect, const IRect& srcRect,
                ProgressData* progress, const Body bodies[4], const char* who)
{
    // The far edges round up: a source of 0 to 5 needs a destination of exactly 0 to 3, and any
    // other dstRect is refused without a write.
    const IRect half(srcRect.left / 2, srcRect.top / 2, (srcRect.right + 1) / 2, (srcRect.bottom + 1) / 2);
    if (dstRect != half)
        return false;
    // Has to come before the table lookup, which uses the type as an index.
    if (!isStandardType(src.type()))
        return false;
    if (dst.type() != src.type()) {
        // Samples of the source's width would overrun the destination's tiles.
        qCCritical(lcStorage, "%s: destination type %d differs from source type %d", who, dst.type(), src.type());
        return false;
    }
    // Types -1 to -4 map to entries 0 to 3.
    return bodies[-src.type() - 1](dst, src, srcRect, progress);
}

}  // namespace

void halveBoxTile(float* dst, const IPoint& dstOrigin, const float* src, const IRect& part)
{
    halveBoxTileT(dst, dstOrigin, src, part);
}

void halveBoxTile(double* dst, const IPoint& dstOrigin, const double* src, const IRect& part)
{
    halveBoxTileT(dst, dstOrigin, src, part);
}

template <typename T>
bool halveBox(DataChannel& dst, const DataChannel& src, const IRect& srcRect, ProgressData* progress)
{
    if constexpr (std::is_integral_v<T>) {
        // The kernel is chosen once per call and captured, not looked up for each tile.
        const HalveRow<T> row = boxRow<T>();
        return halveWalk<T>(dst, src, srcRect, progress,
                            [row](T* d, const T* s, const IRect& p) { reducePartRows<T, BoxInt<T>>(d, s, p, row); });
    } else {
        return halveWalk<T>(dst, src, srcRect, progress, [](T* d, const T* s, const IRect& p) {
            halveBoxTile(d, IPoint(p.left / 2, p.top / 2), s, p);
        });
    }
}

template <typename T>
bool halvePick(DataChannel& dst, const DataChannel& src, const IRect& srcRect, ProgressData* progress)
{
    if constexpr (std::is_integral_v<T>) {
        const HalveRow<T> row = pickRow<T>();
        return halveWalk<T>(dst, src, srcRect, progress,
                            [row](T* d, const T* s, const IRect& p) { reducePartRows<T, Pick<T>>(d, s, p, row); });
    } else {
        // The floating types go sample by sample, since the pick depends on the values of each
        // block.
        return halveWalk<T>(dst, src, srcRect, progress,
                            [](T* d, const T* s, const IRect& p) { reducePart<T, Pick<T>>(d, s, p); });
    }
}

template bool halveBox<uint8_t>(DataChannel&, const DataChannel&, const IRect&, ProgressData*);
template bool halveBox<uint16_t>(DataChannel&, const DataChannel&, const IRect&, ProgressData*);
template bool halveBox<float>(DataChannel&, const DataChannel&, const IRect&, ProgressData*);
template bool halveBox<double>(DataChannel&, const DataChannel&, const IRect&, ProgressData*);
template bool halvePick<uint8_t>(DataChannel&, const DataChannel&, const IRect&, ProgressData*);
template bool halvePick<uint16_t>(DataChannel&, const DataChannel&, const IRect&, ProgressData*);
template bool halvePick<float>(DataChannel&, const DataChannel&, const IRect&, ProgressData*);
template bool halvePick<double>(DataChannel&, const DataChannel&, const IRect&, ProgressData*);

bool downsample2x(DataChannel& dst, const DataChannel& src, const IRect& dstRect, const IRect& srcRect,
                  ProgressData* progress)
{
    // The order must match the type numbering used by dispatch2x: 8-bit, 16-bit, float, double.
    static const Body bodies[4] = {halvePick<uint8_t>, halvePick<uint16_t>, halvePick<float>, halvePick<double>};
    return dispatch2x(dst, src, dstRect, srcRect, progress, bodies, "downsample2x");
}

// Averages where downsample2x picks: an 8-bit block with 0, 255 above 255, 0 becomes (510 + 2) >>
// 2 = 128 here and 255 there.
bool downsample2xBox(DataChannel& dst, const DataChannel& src, const IRect& dstRect, const IRect& srcRect,
                     ProgressData* progress)
{
    static const Body bodies[4] = {halveBox<uint8_t>, halveBox<uint16_t>, halveBox<float>, halveBox<double>};
    return dispatch2x(dst, src, dstRect, srcRect, progress, bodies, "downsample2xBox");
}

}  // namespace DataStorage
}  // namespace Orvex
