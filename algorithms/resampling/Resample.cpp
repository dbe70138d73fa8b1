/*
 * Resamples a rectangle of one channel into a rectangle of another, by nearest sample or with a 4
 * x 4 bicubic kernel. The public entries check that the types match and dispatch to a template for
 * the sample type. Both templates hand a per-piece function to forResamplePieces, which walks the
 * destination tiles, fills flat areas directly and counts progress. Positions are always derived
 * from the unclipped rectangles, and clipping just decides which pixels are written.
 */
#include "algorithms/resampling/Resample.h"

#include "algorithms/resampling/detail/ResampleSupport.h"
#include "storage/StorageLog.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Orvex {
namespace DataStorage {

using namespace Detail;

// Precomputes, for each destination position along one axis, the first inner source sample and
// four weights, for the samples at index - 1 to index + 2. Pixel centres are aligned: 8 samples
// into 4 give c = 2, so position 0 maps to 0.5, with index 0 and weights -0.09375, 0.59375,
// 0.59375, -0.09375, which sum to 1. The window stays four samples wide at any scale, also when
// shrinking.
void buildBicubicTaps(std::vector<BicubicTap>& taps, int srcLen, int dstLen)
{
    taps.resize(dstLen > 0 ? size_t(dstLen) : 0);
    if (dstLen <= 0)
        return;
    const float c = float(srcLen) / float(dstLen);
    for (int k = 0; k < dstLen; ++k) {
        float p = (float(k) + 0.5f) * c - 0.5f;
        // When enlarging, the first centres fall before sample 0: 2 into 4 gives -0.25. Clamping
        // keeps the index and the fraction non-negative, and position 0 then takes sample 0 with
        // weight 1.
        p = std::max(0.f, p);
        BicubicTap& t = taps[size_t(k)];
        t.index = int(p);
        const float f = p - float(t.index);
        // The two halves of the cubic convolution kernel with a = -0.75: inner for distances 0 to
        // 1, outer for 1 to 2.
        auto inner = [](float u) { return ((1.25f * u + 0.75f) - 3.f) * u * u + 1.f; };
        auto outer = [](float v) { return (-6.f - (v - 5.f) * 0.75f * v) * v + 3.f; };
        t.weights[0] = outer(f + 1.f);
        t.weights[1] = inner(f);
        t.weights[2] = inner(1.f - f);
        t.weights[3] = outer(2.f - f);
        // Set when the window index - 1 to index + 2 leaves the source: of 8 samples, indices 1 to
        // 5 are interior.
        t.edge = !(t.index > 0 && t.index < srcLen - 2);
    }
}

namespace {

// Walks the destination tiles over D: a piece whose source rectangle R lies in the channel and
// is uniform, together with the `reach` samples beyond it that its kernel reads, becomes that
// value; any other piece that reaches the source goes to resamplePiece(P, R, tx, ty, writer),
// which switches the writer to the piece's tile itself. One progress step per piece; false when
// cancelled.
template <typename T, class Piece>
bool forResamplePieces(DataChannel& dst, const DataChannel& src, const IRect& D, const IRect& dstRect,
                       const IRect& srcRect, int reach, ProgressData* progress, Piece&& resamplePiece)
{
    ProgressStage stage(progress, area(D));
    // Starts on no tile; the piece function switches it to the tile it writes.
    TileReadWrite writer(&dst, -1, 0);
    return forTileParts(D, [&](int tx, int ty, const IRect& P) {
        const IRect R = mapToSource(P, dstRect, srcRect);
        if (!R.intersected(src.rect()).isEmpty()) {
            T value;
            // A kernel with reach mixes in samples outside R, so R being flat would not be enough
            // for the shortcut.
            const IRect read = IRect(R.left - reach, R.top - reach, R.right + reach, R.bottom + reach)
                                   .intersected(src.rect());
            // R must lie wholly inside the channel: a piece that sticks out has pixels that must
            // stay unwritten, and a fill would cover them.
            if (R.left >= 0 && R.top >= 0 && R.right <= src.width() && R.bottom <= src.height() &&
                src.isUniform(read, &value)) {
                // Lets go of the current tile before fillRect writes to the same channel.
                writer.switchTo(-1);
                dst.fillRect(P, &value);
            } else {
                resamplePiece(P, R, tx, ty, writer);
            }
        }
        // Counted for skipped and filled pieces too, so that the steps add up to the area of D.
        return stage.step(int(area(P)));
    });
}

}  // namespace

// Each destination pixel takes the source sample nearest to its mapped centre. Pixels whose sample
// falls outside the source rectangle or the channel keep their value, and with nothing to write
// the result is true.
template <typename T>
bool resampleNearest(DataChannel& dst, const DataChannel& src, const IRect& dstRect, const IRect& srcRect,
                     ProgressData* progress)
{
    if (dstRect.isEmpty() || srcRect.isEmpty())
        return true;
    const IRect D = dstRect.intersected(dst.rect());
    const IRect V = srcRect.intersected(src.rect());
    if (D.isEmpty() || V.isEmpty())
        return true;
    // Taken from the whole rectangles, not from D and V, so clipping never shifts the sampling. 8
    // samples into 4 give fx = 2 and positions 0.5, 2.5, 4.5 and 6.5, which round away from zero
    // to 1, 3, 5 and 7.
    const float fx = float(srcRect.width()) / float(dstRect.width());
    const float fy = float(srcRect.height()) / float(dstRect.height());

    TileReadOnly reader(&src, -1);
    const int stw = src.sizeInTiles().width;
    // One entry per column of a piece is enough, as a piece never extends past its tile.
    int sx[TileSide];
    return forResamplePieces<T>(dst, src, D, dstRect, srcRect, 0, progress,
                                [&](const IRect& P, const IRect&, int tx, int ty, TileReadWrite& writer) {
        writer.switchTo(dst.tileNumber(tx, ty));
        T* block = reinterpret_cast<T*>(writer.data());
        for (int x = P.left; x < P.right; ++x) {
            const int s = srcRect.left + int(roundHalfAway((float(x - dstRect.left) + 0.5f) * fx - 0.5f));
            // The column mapping is the same for each row of the piece, so it is worked out once;
            // -1 marks a column without a source sample.
            sx[x - P.left] = (s >= V.left && s < V.right) ? s : -1;
        }
        // With no tile data to write to, the rows are skipped, but the piece still counts as
        // progress.
        for (int y = P.top; block && y < P.bottom; ++y) {
            const int sy = srcRect.top + int(roundHalfAway((float(y - dstRect.top) + 0.5f) * fy - 0.5f));
            if (sy < V.top || sy >= V.bottom)
                continue;
            T* drow = block + ((y & TileMask) << TileShift);
            // Tiles are numbered row by row, so this is the number of the first tile in the row
            // that holds sy.
            const int srow = (sy >> TileShift) * stw;
            for (int x = P.left; x < P.right; ++x) {
                const int s = sx[x - P.left];
                if (s < 0)
                    continue;
                const int n = srow + (s >> TileShift);
                // Neighbouring pixels often read from the same tile, so the reader switches just
                // when the number changes.
                if (reader.tileNumber() != n)
                    reader.switchTo(n);
                drow[x & TileMask] = reinterpret_cast<const T*>(reader.data())[tileIndex(s, sy)];
            }
        }
    });
}

namespace {

template <typename T>
inline T storeBicubic(float sum)
{
    // The outer weights are negative, so the sum can overshoot: samples 0, 255, 255, 0 at fraction
    // 0.5 give about 302.8, stored as 255. Integers are rounded before the clamp; float and double
    // are clamped to 0..1.
    if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>) {
        const float hi = std::is_same_v<T, uint8_t> ? 255.f : 65535.f;
        const float v = roundHalfAway(sum);
        return T(v <= 0.f ? 0.f : (v >= hi ? hi : v));
    } else {
        return T(sum <= 0.f ? 0.f : (sum >= 1.f ? 1.f : sum));
    }
}

}  // namespace

template <typename T>
bool resampleBicubic(DataChannel& dst, const DataChannel& src, const IRect& dstRect, const IRect& srcRect,
                     ProgressData* progress)
{
    if (dstRect.isEmpty() || srcRect.isEmpty())
        return true;
    std::vector<BicubicTap> colTaps, rowTaps;
    // Built for the full rectangles, because the lookups below subtract dstRect's origin; entries
    // for clipped pixels are simply not used.
    buildBicubicTaps(colTaps, srcRect.width(), dstRect.width());
    buildBicubicTaps(rowTaps, srcRect.height(), dstRect.height());
    const IRect D = dstRect.intersected(dst.rect());
    const IRect V = srcRect.intersected(src.rect());
    if (D.isEmpty() || V.isEmpty())
        return true;

    // Declared outside the pieces so that its memory is reused from one to the next.
    std::vector<T> window;
    // The kernel reads two samples beyond R on every side.
    const int reach = 2;
    return forResamplePieces<T>(dst, src, D, dstRect, srcRect, reach, progress,
                                [&](const IRect& P, const IRect& R, int tx, int ty, TileReadWrite& writer) {
        const IRect G =
            IRect(R.left - reach, R.top - reach, R.right + reach, R.bottom + reach).intersected(src.rect());
        const int gW = G.width();
        window.resize(size_t(gW) * size_t(G.height()));
        // Copies the piece's source area into one contiguous block, so the kernel can cross tile
        // borders without switching tiles for each sample.
        getData(src, G, window.data(), unsigned(gW * sizeof(T)));
        writer.switchTo(dst.tileNumber(tx, ty));
        T* block = reinterpret_cast<T*>(writer.data());
        for (int y = P.top; block && y < P.bottom; ++y) {
            const BicubicTap& rt = rowTaps[size_t(y - dstRect.top)];
            const int sy = rt.index + srcRect.top;
            // Tests just the tap's index sample. The other samples of the window may lie outside
            // srcRect, where they are still read as long as the channel has them.
            if (sy < V.top || sy >= V.bottom)
                continue;
            // Every window lies inside G unless it leaves the channel, where G's edge
            // is the channel's: clamping to G is the channel clamp of edge taps.
            const T* wrow[4];
            // At the channel's top edge, sy = 0 asks for rows -1, 0, 1 and 2 and gets 0, 0, 1 and
            // 2.
            for (int j = 0; j < 4; ++j)
                wrow[j] = window.data() + size_t(std::clamp(sy - 1 + j, G.top, G.bottom - 1) - G.top) * gW;
            T* drow = block + ((y & TileMask) << TileShift);
            for (int x = P.left; x < P.right; ++x) {
                const BicubicTap& ct = colTaps[size_t(x - dstRect.left)];
                const int sx = ct.index + srcRect.left;
                if (sx < V.left || sx >= V.right)
                    continue;
                int cx[4];
                for (int i = 0; i < 4; ++i)
                    cx[i] = std::clamp(sx - 1 + i, G.left, G.right - 1) - G.left;
                float sum = 0.f;
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i) {
                        // Double samples are multiplied in double, but the running sum goes back
                        // to float after each term.
                        if constexpr (std::is_same_v<T, double>)
                            sum = float(double(sum) + wrow[j][cx[i]] * double(ct.weights[i]) *
                                                          double(rt.weights[j]));
                        else
                            sum += float(wrow[j][cx[i]]) * ct.weights[i] * rt.weights[j];
                    }
                drow[x & TileMask] = storeBicubic<T>(sum);
            }
        }
    });
}

// The template bodies live in this source file, so other files can link just to the types listed
// here. A new sample type needs its lines here and a case in bySampleType.
template bool resampleNearest<uint8_t>(DataChannel&, const DataChannel&, const IRect&, const IRect&, ProgressData*);
template bool resampleNearest<uint16_t>(DataChannel&, const DataChannel&, const IRect&, const IRect&, ProgressData*);
template bool resampleNearest<float>(DataChannel&, const DataChannel&, const IRect&, const IRect&, ProgressData*);
template bool resampleNearest<double>(DataChannel&, const DataChannel&, const IRect&, const IRect&, ProgressData*);
template bool resampleBicubic<uint8_t>(DataChannel&, const DataChannel&, const IRect&, const IRect&, ProgressData*);
template bool resampleBicubic<uint16_t>(DataChannel&, const DataChannel&, const IRect&, const IRect&, ProgressData*);
template bool resampleBicubic<float>(DataChannel&, const DataChannel&, const IRect&, const IRect&, ProgressData*);
template bool resampleBicubic<double>(DataChannel&, const DataChannel&, const IRect&, const IRect&, ProgressData*);

namespace {

// Writing samples of the source's width into a channel of another element size would overrun its
// tiles, so a type mismatch is refused instead of trusted.
bool sameType(const DataChannel& dst, const DataChannel& src, const char* who)
{
    if (dst.type() == src.type())
        return true;
    qCCritical(lcStorage, "%s: destination type %d differs from source type %d", who, dst.type(), src.type());
    return false;
}

// run(sample) with a value of the channel type's sample type; false for other types.
template <typename Run>
bool bySampleType(ChannelType type, Run run)
{
    // The argument carries just a type; the callers read it with decltype.
    switch (type) {
    case ChannelU8: return run(uint8_t());
    case ChannelU16: return run(uint16_t());
    case ChannelF32: return run(float());
    case ChannelF64: return run(double());
    default: return false;
    }
}

}  // namespace

bool resampleRect(DataChannel& dst, const DataChannel& src, const IRect& dstRect, const IRect& srcRect,
                  ProgressData* progress)
{
    // The type check comes before the rectangles are looked at, so a mismatch gives false even
    // when there is nothing to resample. Once it passes, the source's type stands for both
    // channels.
    return sameType(dst, src, "resampleRect") && bySampleType(src.type(), [&](auto sample) {
               return resampleNearest<decltype(sample)>(dst, src, dstRect, srcRect, progress);
           });
}

bool resampleRectBicubic(DataChannel& dst, const DataChannel& src, const IRect& dstRect, const IRect& srcRect,
                         ProgressData* progress)
{
    return sameType(dst, src, "resampleRectBicubic") && bySampleType(src.type(), [&](auto sample) {
               return resampleBicubic<decltype(sample)>(dst, src, dstRect, srcRect, progress);
           });
}

}  // namespace DataStorage
}  // namespace Orvex
