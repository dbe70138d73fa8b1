// Development of a 24 MP synthetic Bayer DNG (6000 x 4000, RGGB, 12-bit samples of smooth
// gradients with fine detail), from the file in memory to the finished image: ours (LibRaw opens
// and unpacks, our bands on every core) beside LibRaw's own dcraw_process of the same buffer with
// PPG (-q 2, the directional colour-difference interpolation our algorithm is a kind of) and AHD
// (-q 3, dcraw's default), 16-bit linear output as dcraw_emu -4 -w writes, without the file write.

#include "../../tests/formats/raw/dng_writer.h"

#include "formats/raw/FileFormatLibRaw.h"
#include "storage/ChannelId.h"

#include <QBuffer>
#include <cmath>
#include <benchmark/benchmark.h>
#include <libraw/libraw.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

constexpr int kW = 6000, kH = 4000;

const QByteArray& syntheticDng()
{
    static const QByteArray file = [] {
        dngtest::Dng d;
        d.width = kW;
        d.height = kH;
        d.samples.resize(size_t(kW) * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int c = d.cfa[size_t((y & 1) * 2 + (x & 1))];
                const double base = c == 0 ? x / double(kW) : c == 1 ? y / double(kH) : 1 - x / double(kW);
                const double detail = 0.1 * std::sin(x * 0.05) * std::cos(y * 0.07);
                const double v = std::clamp(0.1 + 0.7 * base + detail, 0.0, 1.0);
                d.samples[size_t(y) * kW + size_t(x)] = uint16_t(d.black + v * (d.white - d.black));
            }
        return dngtest::makeDng(d);
    }();
    return file;
}

void RawDevelop_ours(benchmark::State& state)
{
    const QByteArray& file = syntheticDng();
    FileFormatLibRaw format;
    for (auto _ : state) {
        QByteArray data = file;
        QBuffer dev(&data);
        dev.open(QIODevice::ReadOnly);
        PixelPlane plane;
        ProfilePtr profile;
        MetaData::ptr_t metadata;
        if (!format.LoadPlane(&dev, plane, profile, metadata, nullptr, nullptr))
            state.SkipWithError("development failed");
        benchmark::DoNotOptimize(plane.channel(ChannelIds::Red));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}
BENCHMARK(RawDevelop_ours)->Name("RawDevelop24MP/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void developLibRaw(benchmark::State& state, int quality)
{
    const QByteArray& file = syntheticDng();
    for (auto _ : state) {
        auto p = std::make_unique<LibRaw>(0);
        p->imgdata.params.user_qual = quality;
        p->imgdata.params.output_bps = 16;
        p->imgdata.params.gamm[0] = p->imgdata.params.gamm[1] = 1;
        p->imgdata.params.no_auto_bright = 1;
        p->imgdata.params.use_camera_wb = 1;
        p->imgdata.params.output_color = 1;
        if (p->open_buffer(const_cast<char*>(file.constData()), size_t(file.size())) != 0 || p->unpack() != 0 ||
            p->dcraw_process() != 0)
            state.SkipWithError("LibRaw failed");
        int code = 0;
        libraw_processed_image_t* image = p->dcraw_make_mem_image(&code);
        benchmark::DoNotOptimize(image);
        LibRaw::dcraw_clear_mem(image);
        p->recycle();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

void RawDevelop_libraw_ppg(benchmark::State& state)
{
    developLibRaw(state, 2);
}
BENCHMARK(RawDevelop_libraw_ppg)->Name("RawDevelop24MP/libraw-ppg")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void RawDevelop_libraw_ahd(benchmark::State& state)
{
    developLibRaw(state, 3);
}
BENCHMARK(RawDevelop_libraw_ahd)->Name("RawDevelop24MP/libraw-ahd")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
