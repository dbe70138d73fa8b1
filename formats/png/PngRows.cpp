// PngFileStruct's rows: PNG scanlines of every depth and colour type to and from planes, with
// palettes, tRNS (and bKGD), Adam7 and reduced decodes.
//
// Non-interlaced rows go to the planes in bands of one tile row (each tile written and checked
// for a uniform value once); interlaced rows are merged in the plane itself, row by row through
// tile cursors, so no buffer of the whole image exists in either case.
#include "formats/png/detail/PngFileStruct.h"

#include "formats/framework/BandTransfer.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/LargestDocument.h"
#include "formats/framework/FormatProgress.h"
#include "formats/png/detail/PngZipCodec.h"
#include "storage/InterleaveRow.h"
#include "storage/PlaneTransfer.h"

#include <algorithm>
#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

// One Adam7 pass holds the pixels at rows row0 + i * rowStep and columns col0 + j * colStep. The
// table keeps the order in which passes are stored in a PNG, so index p in the loops below is the
// standard's pass p + 1.
struct Pass
{
    int row0, col0, rowStep, colStep;
};
constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                            {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};

// Rounds up, so a pass counts a row as soon as it starts inside the image. Ten rows in the third
// pass (start 4, step 8) give (10 - 4 + 7) / 8 = 1, which is row 4. For a height of at least 1 the
// numerator cannot go negative, and a pass starting beyond the edge gives 0.
int passRows(const Pass& p, int height) { return (height - p.row0 + p.rowStep - 1) / p.rowStep; }
int passCols(const Pass& p, int width) { return (width - p.col0 + p.colStep - 1) / p.colStep; }
// Passes that hold every pixel whose row and column are multiples of f.
int passesFor(int f) { return f >= 8 ? 1 : f >= 4 ? 3 : f >= 2 ? 5 : 7; }

// Counts the sampled positions 0, f, 2f, ... that lie below a: a = 10 with f = 4 gives 3, for 0, 4
// and 8.
int ceilDiv(int a, int f) { return (a + f - 1) / f; }

// fn(index, pass, rows, columns) for each of the first `passes` Adam7 passes that is not empty.
template <typename F>
void forEachPass(int passes, int width, int height, F&& fn)
{
    for (int p = 0; p < passes; ++p) {
        const Pass& pass = kAdam7[p];
        const int nr = passRows(pass, height), nc = passCols(pass, width);
        // PNG stores nothing for an empty pass, not even filter-type bytes, so visiting one would
        // shift all later data. At width 3 the second pass has (3 - 4 + 7) / 8 = 0 columns and is
        // skipped.
        if (nr > 0 && nc > 0)
            fn(p, pass, nr, nc);
    }
}

// Rows of a plane written in order, each straight into the tiles of its tile row.
template <typename T>
class BandRows
{
public:
    BandRows(PixelPlane& plane, const PixelFormat& format, int k)
        : m_writer(plane, format), m_row(size_t(plane.width()) * size_t(k))
    {
    }

    // The work row for row y; the previous one is written first.
    T* row(int y)
    {
        // The same buffer is handed out for each row, so the pending row must leave it first. A
        // pointer from an earlier call therefore refers to the new row's buffer from here on.
        put();
        m_y = y;
        return m_row.data();
    }
    // Needed after the last row, because row() writes a row only once the next one is requested. A
    // second call does not write the pending row again, since put() resets m_y to -1; readRows
    // relies on this when it flushes on cancellation and once more in its catch block.
    void flush()
    {
        put();
        m_writer.Flush();
    }

private:
    void put()
    {
        if (m_y >= 0)
            m_writer.WriteRow(m_y, m_row.data());
        m_y = -1;
    }

    PlaneBandWriter m_writer;
    std::vector<T> m_row;
    int m_y = -1;
};

// Single rows of a plane read and written in place through tile cursors (interlaced merging).
class PlaneRows
{
public:
    PlaneRows(PixelPlane& plane, const PixelFormat& format) : m_plane(plane), m_format(format)
    {
        // One slot per format entry; an entry with id 0 gets a null slot. read() and write() pass
        // over null slots, so their cursor arrays are packed and hold only real channels.
        for (int i = 0; i < format.count(); ++i)
            m_channels.push_back(format.id(i) ? plane.channelRW(format.id(i)) : nullptr);
    }

    // Gathers row y from each tile it crosses into one interleaved buffer, which needs room for
    // plane width times pixelSize bytes.
    void read(int y, void* buffer) const
    {
        auto* out = static_cast<uint8_t*>(buffer);
        const int ty = y >> TileShift;
        for (int tx = 0; tx * TileSide < m_plane.width(); ++tx) {
            TileReadOnly cursors[PixelFormat::MaxEntries];
            int c = 0;
            for (DataChannel* ch : m_channels)
                if (ch)
                    cursors[c++] = TileReadOnly(ch, ch->tileNumber(tx, ty));
            const int x0 = tx * TileSide;
            // The last tile column can reach beyond the plane, so the count is cut to the pixels
            // that exist there.
            const int count = std::min(TileSide, m_plane.width() - x0);
            interleaveRow(out + size_t(x0) * size_t(m_format.pixelSize()), cursors, m_format, (y & TileMask) * TileSide,
                          count);
        }
    }
    // Stores the whole width, not just the columns of one pass. The buffer must therefore already
    // contain the pixels decoded earlier for this row, or they are overwritten; the interlaced
    // loops call read() first for that reason.
    void write(int y, const void* buffer)
    {
        const auto* in = static_cast<const uint8_t*>(buffer);
        const int ty = y >> TileShift;
        for (int tx = 0; tx * TileSide < m_plane.width(); ++tx) {
            TileReadWrite cursors[PixelFormat::MaxEntries];
            int c = 0;
            for (DataChannel* ch : m_channels)
                if (ch)
                    cursors[c++] = TileReadWrite(ch, ch->tileNumber(tx, ty), 0);
            const int x0 = tx * TileSide;
            const int count = std::min(TileSide, m_plane.width() - x0);
            deinterleaveRow(cursors, in + size_t(x0) * size_t(m_format.pixelSize()), m_format,
                            (y & TileMask) * TileSide, count);
        }
    }

private:
    PixelPlane& m_plane;
    PixelFormat m_format;
    std::vector<DataChannel*> m_channels;
};

}  // namespace

namespace Detail {

// Everything the pixel conversion needs of one image.
struct PngPixels
{
    const PngFileStruct& s;
    int k;            // samples per work pixel
    // When set, alpha is the last sample of the work pixel: index 1 for grey, index 3 for RGB.
    bool alpha;       // the work pixel carries transparency
    bool trns;        // an accepted tRNS chunk applies (image without alpha of its own)
    bool background;  // bKGD read and accepted
    int depth;

    // Stretches the largest sample of a depth to 255: 1 * 255, 3 * 85 and 15 * 17. Depths 8 and 16
    // already use their full range.
    static int scale(int depth) { return depth == 1 ? 255 : depth == 2 ? 85 : depth == 4 ? 17 : 1; }

    // File pixels srcStart + j * srcStep, j < count, into work pixels dstStart + j * dstStep.
    template <int Depth, typename T>
    void convert(const void* fileRow, int srcStart, int srcStep, int count, T* work, int dstStart, int dstStep) const
    {
        const int spp = s.samplesPerPixel;
        const bool palette = (s.colorType & 1) != 0;
        const auto* bytes = static_cast<const quint8*>(fileRow);
        const auto* words = static_cast<const quint16*>(fileRow);
        auto sample = [&](int pixel, int i) -> unsigned {
            if constexpr (Depth == 16)
                return words[size_t(pixel) * spp + i];
            else if constexpr (Depth == 8)
                return bytes[size_t(pixel) * spp + i];
            else {
                // Samples narrower than a byte are packed from the high bits down. At depth 2,
                // pixel 5 starts at bit 10: byte 1, shifted right by 8 - 2 - 2 = 4, masked with 3.
                // One sample per pixel is assumed here, which holds for grey and palette images,
                // the only PNG types with such depths.
                const size_t bit = size_t(pixel) * Depth;
                return (bytes[bit >> 3] >> (8 - Depth - (bit & 7))) & ((1u << Depth) - 1);
            }
        };
        const T full = T(Depth == 16 ? 0xFFFF : 0xFF);
        if (!palette && !trns) {
            // A block copy works only if both sides have whole-byte samples, the same number of
            // samples per pixel and no gaps between pixels. Spread-out Adam7 columns and reduced
            // rows take the loop below.
            if ((Depth == 8 || Depth == 16) && srcStep == 1 && dstStep == 1 && k == spp) {
                std::memcpy(work + size_t(dstStart) * k, static_cast<const T*>(fileRow) + size_t(srcStart) * spp,
                            size_t(count) * size_t(spp) * sizeof(T));
                return;
            }
            const int sc = scale(Depth);
            for (int j = 0; j < count; ++j) {
                T* out = work + size_t(dstStart + j * dstStep) * k;
                const int px = srcStart + j * srcStep;
                for (int i = 0; i < spp; ++i)
                    out[i] = T(sample(px, i) * sc);
            }
            return;
        }
        if (palette) {
            const auto& pal = s.palette;
            const auto& pa = s.paletteAlpha;
            for (int j = 0; j < count; ++j) {
                T* out = work + size_t(dstStart + j * dstStep) * k;
                const unsigned idx = sample(srcStart + j * srcStep, 0);
                static constexpr std::array<quint8, 3> black{};
                // An index past the end of the palette becomes black instead of reading outside
                // the vector.
                const std::array<quint8, 3>& e = idx < pal.size() ? pal[idx] : black;
                int o = 0;
                // With k of 1 or 2 the work pixel has a single colour sample, and the entry's
                // first component supplies it.
                if (k > 2) {
                    out[o++] = T(e[0]);
                    out[o++] = T(e[1]);
                    out[o++] = T(e[2]);
                } else {
                    out[o++] = T(e[0]);
                }
                // paletteAlpha may be shorter than the palette; entries beyond its end are opaque.
                // Palette transparency is handled here because trns is false for palette images.
                if (alpha)
                    out[o] = T(idx < pa.size() ? pa[idx] : 255);
            }
            return;
        }
        // tRNS on a grey or RGB image: one colour is transparent (or becomes the background)
        const int sc = scale(Depth);
        const bool grey = (s.colorType & 2) == 0;
        for (int j = 0; j < count; ++j) {
            T* out = work + size_t(dstStart + j * dstStep) * k;
            const int px = srcStart + j * srcStep;
            if (grey) {
                const unsigned v = sample(px, 0);
                // The key is compared with the sample as stored, before scaling. In a 4-bit image
                // with transparentGrey 7, a sample of 7 matches and is written as 7 * 17 = 119
                // with alpha 0.
                if (v == s.transparentGrey) {
                    if (background) {
                        // The background grey is in file units too and needs the same scale: 2 at
                        // depth 2 becomes 2 * 85 = 170. The pixel turns opaque because the
                        // background replaces it.
                        out[0] = Depth == 16 ? T(s.backgroundGrey) : T((unsigned(s.backgroundGrey) * sc) & 0xFF);
                        out[1] = full;
                    } else {
                        out[0] = T(v * sc);
                        out[1] = 0;
                    }
                } else {
                    out[0] = T(v * sc);
                    out[1] = full;
                }
            } else {
                const unsigned r = sample(px, 0), g = sample(px, 1), b = sample(px, 2);
                // All three samples have to match. No scale is applied in this branch, as PNG
                // allows RGB only at 8 and 16 bits.
                const bool match = r == s.transparentRgb[0] && g == s.transparentRgb[1] && b == s.transparentRgb[2];
                if (match && background) {
                    for (int i = 0; i < 3; ++i)
                        out[i] = Depth == 16 ? T(s.backgroundRgb[i]) : T(s.backgroundRgb[i] & 0xFF);
                    out[3] = full;
                } else {
                    out[0] = T(r);
                    out[1] = T(g);
                    out[2] = T(b);
                    out[3] = match ? T(0) : full;
                }
            }
        }
    }
};

}  // namespace Detail

namespace {

// Bytes of one filtered file row of that many pixels (without the filter-type byte).
size_t fileRowBytes(const PngFileStruct& s, int pixels)
{
    // Rows are padded to a whole byte: 10 one-bit pixels take (10 + 7) / 8 = 2 bytes.
    return (size_t(s.bitDepth) * s.samplesPerPixel * size_t(pixels) + 7) / 8;
}

// Row must hold the previous unfiltered row of the same pass on entry. The 16-bit variant takes a
// count of samples, the other a count of bytes. On false the row is unchanged, because unfiltering
// starts only after a complete decode.
template <int Depth>
bool unfilterFileRow(PngFileStruct& s, std::vector<quint8>& row, int pixels)
{
    if constexpr (Depth == 16)
        return s.UnfilterRow16(reinterpret_cast<quint16*>(row.data()), int(size_t(pixels) * s.samplesPerPixel));
    else
        return s.UnfilterRow(row.data(), int(fileRowBytes(s, pixels)));
}

PixelFormat workFormat(const PixelPlane& plane, bool alpha)
{
    return plane.pixelFormat(alpha ? ChannelMasks::RegionIds : ChannelMasks::Color);
}

// Used when the work format has no alpha: the row writers then never touch the plane's alpha
// channel, so it is filled with the maximum for its sample type in one go.
void fillOpaque(PixelPlane& plane)
{
    if (!plane.hasChannel(ChannelIds::Alpha) || plane.width() <= 0)
        return;
    const quint16 full16 = 0xFFFF;
    const quint8 full8 = 0xFF;
    DataChannel* a = plane.channelForOverwrite(ChannelIds::Alpha);
    a->fillRect(plane.rect(), a->type() == ChannelU16 ? static_cast<const void*>(&full16)
                                                      : static_cast<const void*>(&full8));
}

}  // namespace

// Decodes the full image into result and, for f > 1, picks every f-th pixel of every f-th row for
// preview in the same run, so the data is decompressed once. At f == 1 preview is left alone and
// ReadImage shares the result instead.
template <int Depth>
void PngFileStruct::readRows(PixelPlane& result, PixelPlane& preview, int f, bool alpha, ProgressData* progress)
{
    using T = std::conditional_t<Depth == 16, quint16, quint8>;
    const int W = int(width), H = int(height);
    const PixelFormat format = workFormat(result, alpha);
    const int k = format.count();
    // trns holds only for grey or RGB without an alpha channel. Palette images and images with
    // their own alpha are excluded, and bKGD is read only when trns is set.
    Detail::PngPixels px{*this, k, alpha, alpha && !(colorType & 4) && !(colorType & 1), false, Depth};
    if (px.trns)
        px.background = ReadBackground();
    const int PW = preview.width();
    // Starts as zeros because PNG filters treat the row above the first one as all zero.
    std::vector<quint8> fileRow(fileRowBytes(*this, W) + 2, 0);

    ProgressRange guard;
    BeginProgressRange(guard, progress, H);
    if (!interlaceMethod) {
        BandRows<T> rows(result, format, k);
        BandRows<T> previewRows(preview, format, k);
        try {
            for (int y = 0; y < H; ++y) {
                unfilterFileRow<Depth>(*this, fileRow, W);
                T* work = rows.row(y);
                // Conversion goes to a separate buffer: fileRow has to keep the unfiltered file
                // bytes, which the next row's filter refers to.
                px.template convert<Depth>(fileRow.data(), 0, 1, W, work, 0, 1);
                if (f > 1 && y % f == 0) {
                    T* pw = previewRows.row(y / f);
                    // The last sample is at (PW - 1) * f, still inside the row as PW is rounded
                    // up: W = 10 and f = 4 give PW = 3 and x = 0, 4, 8.
                    for (int x = 0; x < PW; ++x)
                        std::memcpy(pw + size_t(x) * k, work + size_t(x) * f * k, sizeof(T) * size_t(k));
                }
                if (guard.progress() && guard.progress()->IsCanceled()) {
                    rows.flush();
                    previewRows.flush();
                }
                ThrowIfCanceled(guard);
            }
        } catch (...) {
            // Keeps the rows finished before the failure or cancellation in the planes; without
            // the flush the pending ones would be lost.
            rows.flush();
            previewRows.flush();
            throw;
        }
        rows.flush();
        previewRows.flush();
    } else {
        PlaneRows rows(result, format);
        PlaneRows previewRows(preview, format);
        std::vector<T> work(size_t(W) * k), pw(size_t(PW) * k);
        const int P = passesFor(f);
        forEachPass(7, W, H, [&](int p, const Pass& pass, int nr, int nc) {
            // Each pass is filtered as an image of its own, so its first row must see zeros and
            // not the last row of the pass before.
            std::fill(fileRow.begin(), fileRow.end(), 0);
            for (int i = 0; i < nr; ++i) {
                const int y = pass.row0 + i * pass.rowStep;
                if (p % 2 == 1)
                    rows.read(y, work.data());  // passes 2, 4, 6 add to rows that hold pixels already
                unfilterFileRow<Depth>(*this, fileRow, nc);
                px.template convert<Depth>(fileRow.data(), 0, 1, nc, work.data(), pass.col0, pass.colStep);
                rows.write(y, work.data());
                // Passes from index P on hold no pixel whose row and column are both multiples of
                // f, so they cannot change the preview. With f = 4, P is 3 and the last four
                // passes are skipped here.
                if (f > 1 && p < P && y % f == 0) {
                    for (int x = 0; x < PW; ++x)
                        std::memcpy(pw.data() + size_t(x) * k, work.data() + size_t(x) * f * k, sizeof(T) * size_t(k));
                    previewRows.write(y / f, pw.data());
                }
                ThrowIfCanceled(guard);
            }
        });
    }
    ReadRemainingIdat();
    if (!alpha) {
        fillOpaque(result);
        if (f > 1)
            fillOpaque(preview);
    }
}

// Builds the reduced plane directly, without ever holding the full-size image. It keeps the pixels
// whose row and column are multiples of f, as the preview in readRows does.
template <int Depth>
void PngFileStruct::readReducedRows(PixelPlane& result, int f, bool alpha, ProgressData* progress)
{
    using T = std::conditional_t<Depth == 16, quint16, quint8>;
    const int W = int(width), H = int(height);
    const int RW = result.width(), RH = result.height();
    const PixelFormat format = workFormat(result, alpha);
    const int k = format.count();
    Detail::PngPixels px{*this, k, alpha, alpha && !(colorType & 4) && !(colorType & 1), false, Depth};
    if (px.trns)
        px.background = ReadBackground();
    std::vector<quint8> fileRow(fileRowBytes(*this, W) + 2, 0);

    ProgressRange guard;
    BeginProgressRange(guard, progress, RH);
    if (!interlaceMethod) {
        BandRows<T> rows(result, format, k);
        try {
            for (int r = 0; r < RH; ++r) {
                unfilterFileRow<Depth>(*this, fileRow, W);
                px.template convert<Depth>(fileRow.data(), 0, f, RW, rows.row(r), 0, 1);
                // Skipped rows are still unfiltered, since each row may depend on the one above.
                // After the last kept row nothing more is read: H = 10 with f = 4 keeps rows 0, 4
                // and 8 and never decodes row 9.
                if (r + 1 < RH)
                    for (int skip = 1; skip < f; ++skip)
                        unfilterFileRow<Depth>(*this, fileRow, W);
                if (guard.progress() && guard.progress()->IsCanceled())
                    rows.flush();
                ThrowIfCanceled(guard);
            }
        } catch (...) {
            rows.flush();
            throw;
        }
        rows.flush();
    } else {
        PlaneRows rows(result, format);
        std::vector<T> work(size_t(RW) * k);
        // The early passes contain all the pixels needed, so the rest of the file is not decoded
        // when f > 1.
        forEachPass(passesFor(f), W, H, [&](int p, const Pass& pass, int nr, int nc) {
            std::fill(fileRow.begin(), fileRow.end(), 0);
            for (int i = 0; i < nr; ++i) {
                const int y = pass.row0 + i * pass.rowStep;
                if (p % 2 == 1)
                    rows.read(y / f, work.data());
                unfilterFileRow<Depth>(*this, fileRow, nc);
                // These divisions are exact because each pass taken starts and steps in multiples
                // of f. For f = 4 the second pass (column 4, step 8) lands on columns 1, 3, 5, ...
                // of the reduced row.
                px.template convert<Depth>(fileRow.data(), 0, 1, nc, work.data(), pass.col0 / f, pass.colStep / f);
                rows.write(y / f, work.data());
                ThrowIfCanceled(guard);
            }
        });
    }
    // Only a full decode has consumed all the rows; for larger factors the loops stop early and
    // the rest stays unread.
    if (f == 1)
        ReadRemainingIdat();
    if (!alpha)
        fillOpaque(result);
}

namespace {

// Turns the run-time depth into a compile-time constant, so the row readers and convert are
// instantiated per depth and the inner loops carry no depth switch.
template <typename F>
void byDepth(int depth, F&& f)
{
    switch (depth) {
    case 1: f(std::integral_constant<int, 1>()); break;
    case 2: f(std::integral_constant<int, 2>()); break;
    case 4: f(std::integral_constant<int, 4>()); break;
    case 8: f(std::integral_constant<int, 8>()); break;
    case 16: f(std::integral_constant<int, 16>()); break;
    default: ThrowFileFormatError("Read Error");
    }
}

// Both masks include 0x2000, the bit writeImage uses for alpha, so decoded planes have an alpha
// channel even for opaque images. That is the channel fillOpaque fills.
unsigned planeMask(quint32 colorModel)
{
    return colorModel == 1 ? 0x2002u : 0x201Cu;
}

}  // namespace

// Prepares the planes, binds the codec, settles transparency and then decodes. The codec must be
// bound before the first row, because the unfilter routines pull their bytes through it.
void PngFileStruct::ReadImage(PixelPlane& result, PixelPlane& preview, int side, ProgressData* progress)
{
    if (bitDepth != 1 && bitDepth != 2 && bitDepth != 4 && bitDepth != 8 && bitDepth != 16)
        ThrowFileFormatError("Read Error");
    checkDeclaredSize();
    LargestDocument::Check(width, height);
    const int W = int(width), H = int(height);
    int f = 1;
    // Takes the largest factor that still leaves one edge at least side long. For side 256, a 600
    // x 400 image fails at 8 (75) and 4 (150) but passes at 2 (300), giving a 300 x 200 preview.
    // If none fits, f stays 1.
    for (int c : {8, 4, 2})
        if (W / c >= side || H / c >= side) {
            f = c;
            break;
        }
    {
        // at factor 1 the preview is the image itself: its channels are shared once decoded
        PixelPlane full(planeMask(colorModel), sampleType, ISize(W, H));
        PixelPlane small = f > 1 ? PixelPlane(planeMask(colorModel), sampleType, ISize(ceilDiv(W, f), ceilDiv(H, f)))
                                 : PixelPlane();
        // Both planes are built before either swap, so a failed construction leaves the caller's
        // planes as they were. The old contents are released at the end of this block, before
        // decoding begins.
        result.swap(full);
        preview.swap(small);
    }
    SetCodec(std::make_shared<Codecs::PngZipCodec>(this, samplesPerPixel, cgbi, -1));
    // ReadTransparency runs only for colour types without an alpha channel; its answer decides
    // whether the work pixels carry alpha.
    const bool alpha = (colorType & 4) || ReadTransparency();
    try {
        byDepth(bitDepth, [&](auto depth) { readRows<decltype(depth)::value>(result, preview, f, alpha, progress); });
    } catch (...) {
        // The preview also gets whatever was decoded before the error, so both planes show the
        // same partial image when the exception reaches the caller.
        if (f == 1)
            preview = result;
        throw;
    }
    if (f == 1)
        preview = result;
}

void PngFileStruct::ReadReducedImage(PixelPlane& result, int factor, ProgressData* progress)
{
    if (bitDepth != 1 && bitDepth != 2 && bitDepth != 4 && bitDepth != 8 && bitDepth != 16)
        ThrowFileFormatError("Read Error");
    checkDeclaredSize();
    // Rounds down to a supported power of two: 5 becomes 4, 100 becomes 8, and 1 or less means
    // full size.
    const int f = factor >= 8 ? 8 : factor >= 4 ? 4 : factor >= 2 ? 2 : 1;
    LargestDocument::Check(width, height);  // a picture too large to open gets no thumbnail either
    {
        PixelPlane reduced(planeMask(colorModel), sampleType, ISize(ceilDiv(int(width), f), ceilDiv(int(height), f)));
        result.swap(reduced);
    }
    SetCodec(std::make_shared<Codecs::PngZipCodec>(this, samplesPerPixel, cgbi, -1));
    const bool alpha = (colorType & 4) || ReadTransparency();
    byDepth(bitDepth, [&](auto depth) { readReducedRows<decltype(depth)::value>(result, f, alpha, progress); });
}

// Width, height, colorModel, samplesPerPixel and interlaceMethod come from the struct, so they
// must describe the plane before the call.
void PngFileStruct::writeImage(const PixelPlane& plane, bool withAlpha, int level, ProgressData* progress, bool sixteen)
{
    SetCodec(std::make_shared<Codecs::PngZipCodec>(this, samplesPerPixel, false, level));
    const ChannelType type = sixteen ? ChannelU16 : ChannelU8;
    const PixelFormat format((colorModel == 1 ? 0x2u : 0x1Cu) | (withAlpha ? 0x2000u : 0u), type);
    const int k = format.count();
    const int W = int(width), H = int(height);
    const int es = sixteen ? 2 : 1;
    // Holds one tile row of interleaved pixels; the interlaced branch uses only its first row.
    std::vector<quint8> band(size_t(W) * size_t(k) * size_t(es) * TileSide);
    std::vector<quint8> gathered(size_t(W) * size_t(k) * size_t(es));
    auto encode = [&](const quint8* row, int pixels) {
        if (sixteen)
            EncodeU16s(reinterpret_cast<const quint16*>(row), pixels * k);
        else
            EncodeBytes(row, pixels * k);
    };

    ProgressRange guard;
    BeginProgressRange(guard, progress, H);
    const size_t rowSize = size_t(W) * size_t(k) * size_t(es);
    const PlaneBandReader reader(plane, format);
    if (!interlaceMethod) {
        for (int y0 = 0; y0 < H; y0 += TileSide) {
            const int rows = std::min(TileSide, H - y0);
            reader.Read(IRect(0, y0, W, y0 + rows), band.data(), int(rowSize));
            for (int j = 0; j < rows; ++j) {
                encode(band.data() + rowSize * size_t(j), W);
                ThrowIfCanceled(guard);
            }
        }
    } else {
        forEachPass(7, W, H, [&](int, const Pass& pass, int nr, int nc) {
            for (int i = 0; i < nr; ++i) {
                const int y = pass.row0 + i * pass.rowStep;
                // The full row is read for each pass and the pass's columns are then packed
                // together in gathered, since a pass row is encoded as a short row of nc pixels.
                reader.Read(IRect(0, y, W, y + 1), band.data(), int(rowSize));
                const size_t pixel = size_t(k) * size_t(es);
                for (int j = 0; j < nc; ++j)
                    std::memcpy(gathered.data() + pixel * size_t(j),
                                band.data() + pixel * size_t(pass.col0 + j * pass.colStep), pixel);
                encode(gathered.data(), nc);
                ThrowIfCanceled(guard);
            }
            // The next pass has another row length and must not be filtered against this one's
            // last row.
            GetCodec()->Restart();
        });
    }
    // Ending a deflate stream can still produce output, so this has to come before the IDAT flush.
    GetCodec()->Finish();
    FlushIdat();
}

// Differs from WriteImage16 only in the last flag, which selects one byte per sample and
// EncodeBytes instead of two and EncodeU16s.
void PngFileStruct::WriteImage8(const PixelPlane& plane, bool withAlpha, int level, ProgressData* progress)
{
    writeImage(plane, withAlpha, level, progress, false);
}

void PngFileStruct::WriteImage16(const PixelPlane& plane, bool withAlpha, int level, ProgressData* progress)
{
    writeImage(plane, withAlpha, level, progress, true);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
