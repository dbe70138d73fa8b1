#include "restore/solver/SeamBlend.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

// A textured 1024 x 1024 picture whose disc of radius r was filled with 24 x 24 squares copied
// from random places outside it, as a fill of copied squares leaves it; the blend alone is timed
// (compare with PentimoreCore512 for the share of a fill).
struct BlendScene
{
    static constexpr int kSide = 1024;
    std::vector<std::uint8_t> image;
    std::vector<std::int32_t> source;
    std::vector<std::uint8_t> usable;

    explicit BlendScene(int r)
        : image(std::size_t(kSide) * kSide * 3), source(std::size_t(kSide) * kSide, -1),
          usable(std::size_t(kSide) * kSide, 1)
    {
        std::mt19937 rng(5);
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = std::uint8_t(((i / 3) % kSide) / 6 + (i / 3 / kSide) / 8 + (rng() & 31));
        const int c = kSide / 2;
        for (int by = c - r; by <= c + r; by += 24)
            for (int bx = c - r; bx <= c + r; bx += 24) {
                // A source square well outside the disc: the top band.
                const int sx = int(rng() % unsigned(kSide - 48)), sy = int(rng() % 200u);
                for (int y = by; y < by + 24 && y <= c + r; ++y)
                    for (int x = bx; x < bx + 24 && x <= c + r; ++x) {
                        if ((x - c) * (x - c) + (y - c) * (y - c) > r * r)
                            continue;
                        const int s = (sy + y - by) * kSide + sx + x - bx;
                        source[std::size_t(y) * kSide + x] = s;
                        for (int k = 0; k < 3; ++k)
                            image[(std::size_t(y) * kSide + x) * 3 + k] = image[std::size_t(s) * 3 + k];
                    }
            }
    }
};

void BM_SeamBlendDisc(benchmark::State& state)
{
    const int r = int(state.range(0));
    const BlendScene scene(r);
    std::vector<std::uint8_t> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = scene.image;
        state.ResumeTiming();
        const SeamBlend blend(BlendScene::kSide, BlendScene::kSide, scene.source.data(), scene.usable.data());
        benchmark::DoNotOptimize(blend.blend(work.data(), 3, 3));
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(3.14159 * r * r));
}
BENCHMARK(BM_SeamBlendDisc)->Name("SeamBlend/disc")->Arg(48)->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond);

} // namespace
