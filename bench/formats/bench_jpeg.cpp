// JPEG decode and encode of the 24 MP RGB photo through our stream, single-threaded (run with
// ORVEX_OVERRIDE_THREADS=1), beside libjpeg-turbo's TurboJPEG API when it is installed: the same
// file (quality 90, 4:2:0, libjpeg's default DCT and upsampling), decoded into a tiled plane
// (ours) or a new packed RGB buffer (TurboJPEG), each decode making a new image as a load does;
// encoded from the plane (ours) or the buffer.

#include "bench_photo.h"

#include "formats/framework/BandTransfer.h"
#include "formats/jpeg/JpegFileStruct.h"

#include <QBuffer>
#include <memory>
#include <benchmark/benchmark.h>

#ifdef ORVEX_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif

using namespace Orvex::DataStorage;
using namespace Orvex::Document::FileFormat;
using namespace formatbench;

namespace {

QByteArray encodeOurs(int quality)
{
    QByteArray out;
    out.reserve(32 << 20);
    QBuffer dev(&out);
    dev.open(QIODevice::WriteOnly);
    JpegFileStruct jpeg(&dev);
    jpeg_compress_struct* c = jpeg.Compressor();
    c->image_width = kWidth;
    c->image_height = kHeight;
    c->input_components = 3;
    c->in_color_space = JCS_RGB;
    jpeg.SetDefaults();
    jpeg_set_quality(c, quality, TRUE);  // libjpeg's default 4:2:0, as TurboJPEG is asked below
    jpeg.StartCompress(true);
    jpeg.WritePlaneRows(photoPlane(), PixelFormat(0x1Cu, ChannelU8), false, nullptr);
    jpeg.FinishCompress();
    return out;
}

const QByteArray& photoJpeg()
{
    static const QByteArray file = encodeOurs(90);
    return file;
}

void JpegDecode_ours(benchmark::State& state)
{
    const QByteArray& file = photoJpeg();
    for (auto _ : state) {
        QByteArray data = file;
        QBuffer dev(&data);
        dev.open(QIODevice::ReadOnly);
        JpegFileStruct jpeg(&dev, 0);
        jpeg.SaveMarkers(true, true);
        PixelPlane plane;
        jpeg.DecodeImage(plane, 1, false, 1, nullptr);
        benchmark::DoNotOptimize(plane.channel(ChannelIds::Red));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(JpegDecode_ours)->Name("JpegDecode24MP/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

void JpegEncode_ours(benchmark::State& state)
{
    photoPlane();
    qint64 size = 0;
    for (auto _ : state)
        size = encodeOurs(90).size();
    state.counters["bytes"] = double(size);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(JpegEncode_ours)->Name("JpegEncode24MP/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef ORVEX_HAVE_TURBOJPEG
void JpegDecode_turbojpeg(benchmark::State& state)
{
    const QByteArray& file = photoJpeg();
    tjhandle tj = tjInitDecompress();
    for (auto _ : state) {
        // a new image each time, as every load makes one
        std::unique_ptr<unsigned char[]> rgb(new unsigned char[size_t(kWidth) * kHeight * 3]);
        tjDecompress2(tj, reinterpret_cast<const unsigned char*>(file.constData()), (unsigned long)file.size(),
                      rgb.get(), kWidth, 0, kHeight, TJPF_RGB, 0);
        benchmark::DoNotOptimize(rgb.get());
    }
    tjDestroy(tj);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(JpegDecode_turbojpeg)->Name("JpegDecode24MP/turbojpeg")->Unit(benchmark::kMillisecond)->UseRealTime();

void JpegEncode_turbojpeg(benchmark::State& state)
{
    const std::vector<unsigned char>& rgb = photoRgb();
    tjhandle tj = tjInitCompress();
    unsigned long size = 0;
    for (auto _ : state) {
        unsigned char* out = nullptr;
        tjCompress2(tj, rgb.data(), kWidth, 0, kHeight, TJPF_RGB, &out, &size, TJSAMP_420, 90, 0);
        tjFree(out);
    }
    tjDestroy(tj);
    state.counters["bytes"] = double(size);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(JpegEncode_turbojpeg)->Name("JpegEncode24MP/turbojpeg")->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
