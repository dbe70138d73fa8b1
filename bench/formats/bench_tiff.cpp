// TIFF decode and encode of the 24 MP RGB photo, single-threaded: LZW with the horizontal
// predictor in strips, and Deflate in 256 x 256 tiles. Ours goes from memory into a new tiled
// plane and back; libtiff (when scripts/install-deps --bench has installed it) runs its own
// strip or tile loop (TIFFReadEncodedStrip / Tile, TIFFWriteEncodedStrip / Tile) on the same
// file through a memory stream that it maps, into a new image each time (one case also into an
// image reused across the runs). Items: pixels. Also the configuration read of a file of one-row
// strips from disk.
#include "bench_photo.h"

#include "formats/tiff/detail/TiffFileStruct.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryFile>
#include <benchmark/benchmark.h>

#ifdef ORVEX_HAVE_LIBTIFF
#include <tiffio.h>
#endif

#include <cstring>
#include <memory>
#include <vector>

using namespace Orvex::DataStorage;
using namespace Orvex::Document::FileFormat;
using namespace formatbench;

namespace {

// The two layouts under test: LZW (5) with the horizontal predictor (2) in strips of 16 rows, or
// Deflate (8) without a predictor (1) in tiles. encodeLibtiff() sets the same values through
// libtiff's tags, and the two have to change together for the comparison to hold.
TiffWriteSettings layout(bool tiles)
{
    TiffWriteSettings s;
    s.compression = tiles ? 8 : 5;
    s.predictor = tiles ? 1 : 2;
    s.tiled = tiles;
    s.tileSide = 256;
    s.rowsPerStrip = 16;
    return s;
}

QByteArray encodeOurs(bool tiles)
{
    QByteArray out;
    // 80 MiB up front, as in encodeLibtiff(), so that neither side spends its time on moving a
    // growing buffer.
    out.reserve(80 << 20);
    QBuffer dev(&out);
    dev.open(QIODevice::ReadWrite);
    TiffFileStruct tiff(&dev);
    tiff.WriteImage(photoPlane(), layout(tiles), nullptr);
    return out;
}

const QByteArray& photoTiff(bool tiles)
{
    // Both files are encoded on the first call, whichever is asked for. Our encoder writes them,
    // and decodeLibtiff() reads the same bytes as decodeOurs().
    static const QByteArray strips = encodeOurs(false), tiled = encodeOurs(true);
    return tiles ? tiled : strips;
}

void decodeOurs(benchmark::State& state, bool tiles)
{
    QByteArray file = photoTiff(tiles);
    // Each run parses the file from its start, header, then configuration, then image, and the new
    // plane makes its allocation part of the figure.
    for (auto _ : state) {
        QBuffer dev(&file);
        dev.open(QIODevice::ReadOnly);
        TiffFileStruct tiff(&dev);
        tiff.ReadHeader();
        tiff.ReadConfiguration(0, 1);
        PixelPlane plane;
        tiff.ReadImage(plane, 1, nullptr);
        benchmark::DoNotOptimize(plane.width());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void encodeBench(benchmark::State& state, bool tiles)
{
    // The output buffer is allocated and released within each run, so that cost is counted too.
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeOurs(tiles).size());
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

// The configuration of the photo stored a row a strip (thousands of offsets and byte counts),
// read from a file on disk: the strip tables are what it costs. Items: strips.
void configurationOfRowStrips(benchmark::State& state)
{
    // Written once and kept through a static pointer, so the file is still on disk when the
    // benchmark function is called again.
    static QTemporaryFile* file = [] {
        auto* f = new QTemporaryFile;
        f->open();
        TiffFileStruct tiff(f);
        TiffWriteSettings s = layout(false);
        s.rowsPerStrip = 1;
        tiff.WriteImage(photoPlane(), s, nullptr);
        // The loop opens the file by name through a second handle, which would miss data still in
        // this one's buffer.
        f->flush();
        return f;
    }();
    for (auto _ : state) {
        QFile dev(file->fileName());
        dev.open(QIODevice::ReadOnly);
        TiffFileStruct tiff(&dev);
        tiff.ReadHeader();
        tiff.ReadConfiguration(0, 1);
        benchmark::DoNotOptimize(tiff.ChunkOffsets.size());
    }
    // One row a strip means as many strips as the photo has rows.
    state.SetItemsProcessed(state.iterations() * int64_t(kHeight));
}

void TiffLzwStripsDecode_ours(benchmark::State& state) { decodeOurs(state, false); }
void TiffDeflateTilesDecode_ours(benchmark::State& state) { decodeOurs(state, true); }
void TiffLzwStripsEncode_ours(benchmark::State& state) { encodeBench(state, false); }
void TiffDeflateTilesEncode_ours(benchmark::State& state) { encodeBench(state, true); }

#ifdef ORVEX_HAVE_LIBTIFF
// A read-write memory stream for TIFFClientOpen.
struct Memory
{
    // The size of the vector is the length of the file; memSize() and seeks from the end rely on
    // that.
    std::vector<unsigned char> bytes;
    toff_t pos = 0;
};

tsize_t memRead(thandle_t h, tdata_t buf, tsize_t n)
{
    auto* m = static_cast<Memory*>(h);
    // A read at or past the end gives 0 bytes, and one that crosses it is cut short: with 100
    // bytes and pos 90, a request for 20 copies 10 and leaves pos at 100.
    const tsize_t left = m->pos < m->bytes.size() ? tsize_t(m->bytes.size() - m->pos) : 0;
    n = std::min(n, left);
    std::memcpy(buf, m->bytes.data() + m->pos, size_t(n));
    m->pos += toff_t(n);
    return n;
}
tsize_t memWrite(thandle_t h, tdata_t buf, tsize_t n)
{
    auto* m = static_cast<Memory*>(h);
    // Grows the file only when the write passes its end, and overwrites in place otherwise, which
    // libtiff needs to go back and fill in offsets. With 100 bytes and pos 90, writing 20 replaces
    // 10 and extends the file to 110. Growing can move the buffer, so an address from memMap()
    // does not outlast it.
    if (m->pos + toff_t(n) > m->bytes.size())
        m->bytes.resize(size_t(m->pos + toff_t(n)));
    std::memcpy(m->bytes.data() + m->pos, buf, size_t(n));
    m->pos += toff_t(n);
    return n;
}
toff_t memSeek(thandle_t h, toff_t off, int whence)
{
    auto* m = static_cast<Memory*>(h);
    // toff_t is unsigned, so a negative offset arrives wrapped, and the addition wraps it back:
    // pos 90 with an offset of -10 gives 80. Any whence other than SEEK_SET and SEEK_CUR counts
    // from the end.
    m->pos = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->pos + off : m->bytes.size() + off;
    return m->pos;
}
// Nothing to close: the caller owns the Memory and still reads its size after TIFFClose().
int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t h) { return static_cast<Memory*>(h)->bytes.size(); }
// The file lies in memory, as libtiff maps a file it opens for reading: chunks are read in place.
int memMap(thandle_t h, tdata_t* base, toff_t* size)
{
    auto* m = static_cast<Memory*>(h);
    *base = m->bytes.data();
    *size = m->bytes.size();
    // Nonzero tells libtiff that the mapping worked. The address points into the vector itself,
    // which is why memUnmap() has nothing to release.
    return 1;
}
void memUnmap(thandle_t, tdata_t, toff_t) {}

TIFF* openMemory(Memory& m, const char* mode)
{
    // The handle keeps the address of m, so m has to outlive it. The name serves only libtiff's
    // messages.
    return TIFFClientOpen("memory", mode, &m, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap);
}

// fresh: a new image each time, as every decode of ours makes a new plane; else one image
// reused across the runs (its pages already mapped).
void decodeLibtiff(benchmark::State& state, bool tiles, bool fresh = true)
{
    const QByteArray& file = photoTiff(tiles);
    Memory m;
    m.bytes.assign(file.constData(), file.constData() + file.size());
    const size_t bytes = size_t(kWidth) * kHeight * 3;
    std::unique_ptr<unsigned char[]> image(new unsigned char[bytes]);
    // Touches each page before the timing, so the reused image costs no page faults in the loop. A
    // fresh image is left uninitialised and meets them while it is decoded into.
    std::memset(image.get(), 0, bytes);
    for (auto _ : state) {
        // The new image is allocated before reset() frees the old one, so it cannot land on the
        // same memory.
        if (fresh)
            image.reset(new unsigned char[bytes]);
        m.pos = 0;
        TIFF* t = openMemory(m, "r");
        if (tiles) {
            const tmsize_t size = TIFFTileSize(t);
            std::vector<unsigned char> tile(static_cast<size_t>(size));
            // Tiles are numbered from left to right, then down. In an image 600 wide there are 3
            // across, so tile 5 starts at x = 512, y = 256, and only 88 of its 256 columns are
            // copied; the rest is padding. The loop condition below cuts off the rows past the
            // bottom in the same way.
            for (ttile_t i = 0; i < TIFFNumberOfTiles(t); ++i) {
                TIFFReadEncodedTile(t, i, tile.data(), size);
                // the tile goes into the image as our reader puts it into the plane
                const int across = (kWidth + 255) / 256, tx = int(i % across) * 256, ty = int(i / across) * 256;
                for (int r = 0; r < 256 && ty + r < kHeight; ++r)
                    std::memcpy(image.get() + (size_t(ty + r) * kWidth + tx) * 3, tile.data() + size_t(r) * 256 * 3,
                                size_t(std::min(256, kWidth - tx)) * 3);
            }
        } else {
            // The size of a full strip. Strips span the whole width, so strip i decodes straight
            // into its place at i * size, and the last one, which may have fewer rows, is limited
            // to the bytes left in the image.
            const tmsize_t size = TIFFStripSize(t);
            for (tstrip_t i = 0; i < TIFFNumberOfStrips(t); ++i)
                TIFFReadEncodedStrip(t, i, image.get() + size_t(i) * size_t(size),
                                     std::min<tmsize_t>(size, tmsize_t(bytes - size_t(i) * size_t(size))));
        }
        TIFFClose(t);
        benchmark::DoNotOptimize(image.get());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void encodeLibtiff(benchmark::State& state, bool tiles)
{
    const std::vector<unsigned char>& rgb = photoRgb();
    for (auto _ : state) {
        Memory m;
        m.bytes.reserve(80 << 20);
        TIFF* t = openMemory(m, "w");
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, tiles ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_LZW);
        // The tile or strip geometry has to be set before the chunks are counted, since the count
        // is worked out from it.
        if (tiles) {
            TIFFSetField(t, TIFFTAG_TILEWIDTH, 256);
            TIFFSetField(t, TIFFTAG_TILELENGTH, 256);
            std::vector<unsigned char> tile(size_t(256) * 256 * 3);
            const int across = (kWidth + 255) / 256;
            for (ttile_t i = 0; i < TIFFNumberOfTiles(t); ++i) {
                const int tx = int(i % across) * 256, ty = int(i / across) * 256;
                // Tiles at the right and bottom edges are filled only in part but written whole;
                // without the clearing their padding would hold pixels of the tile before and
                // change what is compressed.
                std::fill(tile.begin(), tile.end(), 0);
                for (int r = 0; r < 256 && ty + r < kHeight; ++r)
                    std::memcpy(tile.data() + size_t(r) * 256 * 3, rgb.data() + (size_t(ty + r) * kWidth + tx) * 3,
                                size_t(std::min(256, kWidth - tx)) * 3);
                TIFFWriteEncodedTile(t, i, tile.data(), tmsize_t(tile.size()));
            }
        } else {
            // The predictor tag belongs to the codec, so libtiff accepts it only once the
            // compression has been set.
            TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
            // The 16 has to match the rows per strip set above. The last strip passes just the
            // bytes that remain.
            const size_t strip = size_t(kWidth) * 3 * 16;
            for (tstrip_t i = 0; i < TIFFNumberOfStrips(t); ++i)
                TIFFWriteEncodedStrip(t, i, const_cast<unsigned char*>(rgb.data()) + i * strip,
                                      tmsize_t(std::min(strip, rgb.size() - i * strip)));
        }
        // Closing writes the directory, so the size is complete only after this.
        TIFFClose(t);
        benchmark::DoNotOptimize(m.bytes.size());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void TiffLzwStripsDecode_libtiff(benchmark::State& state) { decodeLibtiff(state, false); }
void TiffDeflateTilesDecode_libtiff(benchmark::State& state) { decodeLibtiff(state, true); }
// The one case with fresh = false; set against the case above, it shows what a new image costs in
// each run.
void TiffDeflateTilesDecodeReused_libtiff(benchmark::State& state) { decodeLibtiff(state, true, false); }
void TiffLzwStripsEncode_libtiff(benchmark::State& state) { encodeLibtiff(state, false); }
void TiffDeflateTilesEncode_libtiff(benchmark::State& state) { encodeLibtiff(state, true); }
#endif

}  // namespace

BENCHMARK(TiffLzwStripsDecode_ours)->Name("TiffLzwStripsDecode/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(configurationOfRowStrips)->Name("TiffRowStripsConfiguration/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(TiffDeflateTilesDecode_ours)->Name("TiffDeflateTilesDecode/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffLzwStripsEncode_ours)->Name("TiffLzwStripsEncode/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffDeflateTilesEncode_ours)->Name("TiffDeflateTilesEncode/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef ORVEX_HAVE_LIBTIFF
BENCHMARK(TiffLzwStripsDecode_libtiff)->Name("TiffLzwStripsDecode/libtiff")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffDeflateTilesDecode_libtiff)->Name("TiffDeflateTilesDecode/libtiff")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffDeflateTilesDecodeReused_libtiff)->Name("TiffDeflateTilesDecode/libtiff-reused-image")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffLzwStripsEncode_libtiff)->Name("TiffLzwStripsEncode/libtiff")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffDeflateTilesEncode_libtiff)->Name("TiffDeflateTilesEncode/libtiff")->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
