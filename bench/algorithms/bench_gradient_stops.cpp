// A gradient of many stops that leave their colour and opacity to the ends (a library file's
// worst case): the fill-in of those values, and one stop sorted into place, which runs it again.

#include "algorithms/gradient/GradientData.h"

#include <benchmark/benchmark.h>

#include <QColor>

namespace ds = Orvex::DataStorage;

namespace {

ds::GradientData stopsWithoutValues(int n)
{
    ds::GradientData g;
    g.stops.clear();
    for (int i = 0; i < n; ++i) {
        ds::GradientStop stop;
        stop.position = float(i) / float(n - 1);
        const bool end = i == 0 || i == n - 1;
        stop.colorEnabled = stop.opacityEnabled = end;
        stop.color = ds::ColorExchange(QColor(i == 0 ? 0 : 255, 64, 0));
        stop.opacity = i == 0 ? 0 : 100;
        g.stops.append(stop);
    }
    return g;
}

void BM_UpdateStops(benchmark::State& state)
{
    ds::GradientData g = stopsWithoutValues(int(state.range(0)));
    for (auto _ : state) {
        g.updateStops();
        benchmark::DoNotOptimize(g.stops[1].color.component(0));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdateStops)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Stops alternating between colour stops and stops without one: every stop mixes its own pair.
void BM_UpdateStopsAlternating(benchmark::State& state)
{
    ds::GradientData g = stopsWithoutValues(int(state.range(0)));
    for (int i = 1; i < g.stops.size() - 1; i += 2)
        g.stops[i].colorEnabled = true;
    for (auto _ : state) {
        g.updateStops();
        benchmark::DoNotOptimize(g.stops[2].color.component(0));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdateStopsAlternating)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
