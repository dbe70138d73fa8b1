// The supersampling bicubic resampler on a 1024 x 1024 RGB(A) plane: the opaque fast path
// (rotation), block averaging first (reduction by 2.5), the transparency-weighted general path,
// and float samples. Items are destination pixels.

#include "algorithms/resampling/SupersampledTransform.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

constexpr int kSide = 1024;

// T decides the channel type by its size: one byte gives ChannelU8, anything else ChannelF32, so
// float is the only wider type that fits. Channels 2, 3 and 4 are always present, and alpha adds
// channel 13.
template <typename T>
PixelPlane makePlane(bool alpha)
{
    const unsigned mask = 0x1cu | (alpha ? 1u << 13 : 0u);
    const ChannelType type = sizeof(T) == 1 ? ChannelU8 : ChannelF32;
    PixelPlane p(mask, type, ISize(kSide, kSide));
    std::mt19937 rng(1);
    std::vector<T> v(size_t(kSide) * kSide);
    for (int id = 2; id <= 13; ++id) {
        if (!(mask & (1u << id)))
            continue;
        // A smooth gradient with noise: no uniform tiles to shortcut.
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // The peak is (199 + 49) / 255, about 0.97, so the 8-bit value ends at 248 at most
                // and the cast cannot overflow. Multiplying y by id gives each channel its own
                // slope.
                const float f = float((x + y * id) % 200) / 255.f + float(rng() % 50) / 255.f;
                v[size_t(y) * kSide + x] = sizeof(T) == 1 ? T(f * 255.f) : T(f);
            }
        setData(*p.channelRW(id), p.rect(), v.data(), unsigned(kSide * sizeof(T)));
    }
    return p;
}

// Maps destination to source, so k above 1 shrinks the picture. The translation keeps the centre
// (512, 512) in place for any angle and scale.
DAffineTransform rotation(double degrees, double k)
{
    const double a = degrees * M_PI / 180.0, c = std::cos(a) * k, s = std::sin(a) * k;
    const double cx = kSide / 2.0;
    return DAffineTransform(c, s, 0, -s, c, 0, cx - (c * cx - s * cx), cx - (s * cx + c * cx), 1);
}

template <typename T>
void run(benchmark::State& state, bool alpha, const DAffineTransform& t)
{
    static const PixelPlane src = makePlane<T>(alpha);
    PixelPlane dst(0x1cu | (alpha ? 1u << 13 : 0u), sizeof(T) == 1 ? ChannelU8 : ChannelF32, ISize(kSide, kSide));
    for (auto _ : state) {
        transformPlaneSupersampled<T>(src, dst, dst.rect(), t, nullptr, nullptr);
        benchmark::ClobberMemory();
    }
    // Counts the full destination, 1,048,576 pixels per iteration, however much of it the source
    // covers.
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_RotateOpaque(benchmark::State& s) { run<uint8_t>(s, false, rotation(15, 1.0)); }
// With k = 2.5 the offset is 512 - 2.5 * 512 = -768, so destination x = 0 maps to -768 and only x
// from about 307 to 717 falls on the source. The rest of the plane lies outside it.
void BM_Reduce25Opaque(benchmark::State& s) { run<uint8_t>(s, false, rotation(0, 2.5)); }
void BM_RotateWeighted(benchmark::State& s) { run<uint8_t>(s, true, rotation(15, 1.0)); }
void BM_Reduce25Weighted(benchmark::State& s) { run<uint8_t>(s, true, rotation(0, 2.5)); }
void BM_RotateOpaqueFloat(benchmark::State& s) { run<float>(s, false, rotation(15, 1.0)); }

} // namespace

// Name replaces the function name in the report, and --benchmark_filter matches against it.
BENCHMARK(BM_RotateOpaque)->Name("rotate15/u8")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reduce25Opaque)->Name("reduce2.5/u8")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotateWeighted)->Name("rotate15_alpha/u8")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reduce25Weighted)->Name("reduce2.5_alpha/u8")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotateOpaqueFloat)->Name("rotate15/f32")->Unit(benchmark::kMillisecond);
