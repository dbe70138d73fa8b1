#include "restore/engines/core/detail/FillOrder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

// A disc hole of the given radius as the fill's loop on many threads sees it: after each paste
// the priorities around it change, and the picks of the targets that come next (one window each,
// as many as the loops ahead) go to searches ahead. The rim holds the priorities; the inside,
// with no known pixel near, is 0.
struct DiscFill
{
    int r, w, h;
    std::vector<std::uint8_t> known;
    std::vector<float> weight, energy, priority;
    std::vector<std::pair<int, int>> pastes;

    explicit DiscFill(int radius)
        : r(radius), w(2 * radius + 20), h(2 * radius + 20), known(std::size_t(w) * h, 1),
          weight(known.size(), 1.0f), energy(known.size(), 0.0f), priority(known.size(), -1.0f)
    {
        std::mt19937 rng(3);
        const int c = w / 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int d2 = (x - c) * (x - c) + (y - c) * (y - c);
                if (d2 >= r * r)
                    continue;
                const std::size_t i = std::size_t(y) * w + x;
                known[i] = 0;
                priority[i] = d2 > (r - 4) * (r - 4) ? float(rng() % 1000) : 0.0f;
            }
        for (int i = 0; i < 1024; ++i) {
            const double a = i * 0.37;
            pastes.emplace_back(c + int((r - 2) * std::cos(a)), c + int((r - 2) * std::sin(a)));
        }
    }
    FillField field() { return FillField{w, h, known.data(), weight.data(), energy.data(), priority.data()}; }
};

// Args: hole radius, picks a call (the loops ahead), window half side (patch radius and margin).
void BM_PickInTurn(benchmark::State& state)
{
    DiscFill fill(int(state.range(0)));
    const int most = int(state.range(1)), span = int(state.range(2));
    const HoleBox box{0, fill.w - 1, 0, fill.h - 1};
    TargetPicker picker(fill.field());
    std::mt19937 rng(9);
    auto window = [&](int u, int v) { return HoleBox{u - span, u + span, v - span, v + span}; };
    std::vector<HoleBox> excluded;
    std::size_t next = 0;
    for (auto _ : state) {
        // A paste's priority window changed (its values only: the hole stays as it is).
        const auto [px, py] = fill.pastes[next++ % fill.pastes.size()];
        state.PauseTiming();
        for (int v = std::max(0, py - span); v <= std::min(fill.h - 1, py + span); ++v)
            for (int u = std::max(0, px - span); u <= std::min(fill.w - 1, px + span); ++u) {
                const std::size_t i = std::size_t(v) * fill.w + u;
                if (!fill.known[i])
                    fill.priority[i] = float(rng() % 1000);
            }
        state.ResumeTiming();
        picker.invalidate(px - span, px + span, py - span, py + span);
        excluded.assign(1, window(px, py));
        int taken = 0;
        picker.pickInTurn(box, excluded, window, [&](int, int) { return ++taken < most; });
        benchmark::DoNotOptimize(taken);
    }
}
// The 12 MP object hole's fill at full resolution (radius 684, 14 loops ahead, windows of 31)
// and its reduced fill (radius 342, windows of 17).
BENCHMARK(BM_PickInTurn)->Name("TargetPicker/pickInTurn")->Args({684, 14, 31})->Args({342, 14, 17})->Args({684, 2, 31});

} // namespace
