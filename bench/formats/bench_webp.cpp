// WebP decode of the 24 MP photo (lossy, quality 80) from memory, single-threaded: ours through
// the format (the RIFF walk, libwebp's decoder, the rows into a new tiled plane) beside libwebp's
// own WebPDecode into a new RGBA buffer, the same file and output layout. Items: pixels.

#include "bench_photo.h"

#include "formats/webp/FileFormatWebp.h"

#include <QBuffer>
#include <benchmark/benchmark.h>

#include <webp/decode.h>
#include <webp/encode.h>

#include <memory>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;
using namespace formatbench;

namespace {

const QByteArray& photoWebp()
{
    static const QByteArray file = [] {
        uint8_t* out = nullptr;
        const size_t n = WebPEncodeRGB(photoRgb().data(), kWidth, kHeight, kWidth * 3, 80.0f, &out);
        QByteArray bytes(reinterpret_cast<const char*>(out), int(n));
        WebPFree(out);
        return bytes;
    }();
    return file;
}

void WebpDecode_ours(benchmark::State& state)
{
    QByteArray data = photoWebp();
    FileFormatWebp format;
    for (auto _ : state) {
        QBuffer dev(&data);
        PixelPlane plane;
        ProfilePtr profile;
        MetaData::ptr_t metadata;
        if (!format.LoadPlane(&dev, plane, profile, metadata, nullptr, nullptr))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(plane);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(WebpDecode_ours)->Name("WebpDecode24MP/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

void WebpDecode_libwebp(benchmark::State& state)
{
    const QByteArray& data = photoWebp();
    for (auto _ : state) {
        WebPDecoderConfig config;
        WebPInitDecoderConfig(&config);
        const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
        WebPGetFeatures(bytes, size_t(data.size()), &config.input);
        config.output.colorspace = MODE_RGBA;
        if (WebPDecode(bytes, size_t(data.size()), &config) != VP8_STATUS_OK)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(config.output.u.RGBA.rgba);
        WebPFreeDecBuffer(&config.output);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(WebpDecode_libwebp)->Name("WebpDecode24MP/libwebp")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
