// PNG decode and encode of the 24 MP RGB photo, single-threaded (run with
// ORVEX_OVERRIDE_THREADS=1), ours beside libpng and libspng when they are installed. Decoding
// goes from memory into a new tiled plane (ours) or a new packed buffer (the references), as each
// load makes a new image; encoding uses zlib level 6 with each library's own filter choice.
// Counters: output bytes, for the size goal.

#include "bench_photo.h"

#include "formats/png/detail/PngFileStruct.h"
#include "simd/SimdLevel.h"

#include <QBuffer>
#include <benchmark/benchmark.h>

#ifdef ORVEX_HAVE_LIBPNG
#include <png.h>
#endif
#ifdef ORVEX_HAVE_SPNG
#include <spng.h>
#endif

#include <cstring>
#include <memory>

using namespace Orvex::DataStorage;
using namespace Orvex::Document::FileFormat;
using namespace formatbench;

namespace {

QByteArray encodeOurs(int level)
{
    QByteArray out;
    // 80 MiB is more than the 72,000,000 raw pixel bytes, so the buffer should not have to grow
    // and copy itself during a timed encode.
    out.reserve(80 << 20);
    QBuffer dev(&out);
    dev.open(QIODevice::WriteOnly);
    PngFileStruct png(&dev);
    // The header fields must be set before WriteHeader. Colour type 2 is PNG's truecolour: three
    // 8-bit samples a pixel, so 18,000 bytes a row.
    png.width = kWidth;
    png.height = kHeight;
    png.bitDepth = 8;
    png.colorType = 2;
    png.colorModel = 2;
    png.samplesPerPixel = 3;
    png.WriteHeader();
    png.WriteImage8(photoPlane(), false, level, nullptr);
    png.WriteEnd();
    return out;
}

// The one input of all the decode benchmarks. Our encoder writes it at level 6 on the first call,
// so every decoder faces the same filters and the same deflate stream.
const QByteArray& photoPng()
{
    static const QByteArray file = encodeOurs(6);
    return file;
}

void PngDecode_ours(benchmark::State& state)
{
    // Fetched before the level is overridden, so that a first call encodes the file outside both
    // the override and the timing.
    const QByteArray& file = photoPng();
    setSimdLevelOverride(int(state.range(0)));  // 0: the portable kernels
    for (auto _ : state) {
        // QBuffer needs a non-const array. The copy shares its bytes with the static file, so it
        // adds next to nothing to the time.
        QByteArray data = file;
        QBuffer dev(&data);
        dev.open(QIODevice::ReadOnly);
        PngFileStruct png(&dev);
        png.ReadChunkDirectory();
        PixelPlane plane;
        png.ReadReducedImage(plane, 1, nullptr);
        benchmark::DoNotOptimize(plane.channel(ChannelIds::Red));
    }
    // Puts back -1, the value the plain run passes too; otherwise the portable setting would carry
    // over to benchmarks that run later.
    setSimdLevelOverride(-1);
    // Counts decoded bytes, 72,000,000 an iteration, not compressed ones, so the rates of the
    // libraries compare directly. The 64-bit type is needed: 30 iterations already exceed a 32-bit
    // int.
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(PngDecode_ours)->Name("PngDecode24MP/ours")->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PngDecode_ours)->Name("PngDecode24MP/ours_portable")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void PngEncode_ours(benchmark::State& state)
{
    // Builds the photo before the loop; otherwise the first encode would be charged for it.
    photoPlane();
    qint64 size = 0;
    for (auto _ : state)
        size = encodeOurs(6).size();
    state.counters["bytes"] = double(size);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(PngEncode_ours)->Name("PngEncode24MP/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef ORVEX_HAVE_LIBPNG
// Read cursor over a PNG in memory. It borrows the array, which must outlive it, and pos is the
// offset of the next unread byte.
struct Reader
{
    const QByteArray* data;
    size_t pos;
};

void libpngRead(png_structp png, png_bytep out, size_t n)
{
    // libpng asks for its bytes strictly in order, so copying n bytes and moving pos on is all the
    // state needed.
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    std::memcpy(out, r->data->constData() + r->pos, n);
    r->pos += n;
}

void libpngWrite(png_structp png, png_bytep in, size_t n)
{
    // The io pointer is the output array given to png_set_write_fn; libpng delivers the file in
    // pieces, which are joined here.
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(in), int(n));
}

void PngDecode_libpng(benchmark::State& state)
{
    const QByteArray& file = photoPng();
    for (auto _ : state) {
        // Plain new[] leaves the bytes unset, so no zero fill is timed; a std::vector would clear
        // 72 MB first.
        std::unique_ptr<unsigned char[]> image(new unsigned char[size_t(kWidth) * kHeight * 3]);
        unsigned char* rgb = image.get();
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // A new cursor for each decode, since every iteration must start again at byte 0.
        Reader r{&file, 0};
        png_set_read_fn(png, &r, libpngRead);
        png_read_info(png, info);
        // No transformations are requested, so rows arrive as stored: 8-bit RGB, 18,000 bytes
        // each. Row y therefore starts at y * 18,000 in the packed buffer.
        for (int y = 0; y < kHeight; ++y)
            png_read_row(png, rgb + size_t(y) * kWidth * 3, nullptr);
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(rgb);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(PngDecode_libpng)->Name("PngDecode24MP/libpng")->Unit(benchmark::kMillisecond)->UseRealTime();

void PngEncode_libpng(benchmark::State& state)
{
    const std::vector<unsigned char>& rgb = photoRgb();
    qint64 size = 0;
    for (auto _ : state) {
        QByteArray out;
        // The same reserve as in encodeOurs, so that array growth favours neither side.
        out.reserve(80 << 20);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(png, &out, libpngWrite, nullptr);
        png_set_compression_level(png, 6);
        // The header must be complete before png_write_info, which writes it out.
        png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < kHeight; ++y)
            png_write_row(png, rgb.data() + size_t(y) * kWidth * 3);
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        // Taken here because the output array is gone at the end of the iteration.
        size = out.size();
    }
    state.counters["bytes"] = double(size);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(PngEncode_libpng)->Name("PngEncode24MP/libpng")->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

#ifdef ORVEX_HAVE_SPNG
void PngDecode_spng(benchmark::State& state)
{
    const QByteArray& file = photoPng();
    const size_t size = size_t(kWidth) * kHeight * 3;
    for (auto _ : state) {
        std::unique_ptr<unsigned char[]> rgb(new unsigned char[size]);
        spng_ctx* ctx = spng_ctx_new(0);
        // libspng reads from this memory without copying it, so the array has to outlive the
        // context; the static file does.
        spng_set_png_buffer(ctx, file.constData(), size_t(file.size()));
        // The size passed must cover the whole RGB8 image, 6000 * 4000 * 3 bytes.
        spng_decode_image(ctx, rgb.get(), size, SPNG_FMT_RGB8, 0);
        spng_ctx_free(ctx);
        benchmark::DoNotOptimize(rgb.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(PngDecode_spng)->Name("PngDecode24MP/spng")->Unit(benchmark::kMillisecond)->UseRealTime();

void PngEncode_spng(benchmark::State& state)
{
    std::vector<unsigned char> rgb = photoRgb();
    qint64 size = 0;
    for (auto _ : state) {
        spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
        // Makes libspng collect the file in memory of its own instead of calling a write function;
        // this has to be chosen before encoding starts.
        spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
        spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 6);
        // Zeroed so that the fields not set below hold PNG's standard compression and filter
        // methods and no interlacing.
        spng_ihdr ihdr{};
        ihdr.width = kWidth;
        ihdr.height = kHeight;
        ihdr.bit_depth = 8;
        ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
        spng_set_ihdr(ctx, &ihdr);
        // SPNG_FMT_PNG says the pixels are already laid out as the header describes. The finalize
        // flag ends the file, which must be done before the buffer is fetched.
        spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
        size_t n = 0;
        int error = 0;
        // This hands the buffer over to the caller, so it is released with free here and not by
        // spng_ctx_free.
        void* png = spng_get_png_buffer(ctx, &n, &error);
        free(png);
        spng_ctx_free(ctx);
        size = qint64(n);
    }
    state.counters["bytes"] = double(size);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(PngEncode_spng)->Name("PngEncode24MP/spng")->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
