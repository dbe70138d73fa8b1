#include "restore/engines/core/detail/AheadWorkers.h"
#include "restore/engines/core_v3/detail/StagesAhead.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

using Orvex::DataStorage::AheadSearch;
using Orvex::DataStorage::AheadWorkers;
using Orvex::ns_Pentimore_v3::StagesAhead;
using Point = StagesAhead::Point;

namespace {

constexpr std::size_t kRoom = 256;
constexpr int kNodes = 32;

// A list of range points standing for the candidate list of a node, with `steps` rounds of a
// little arithmetic per point as its build's cost.
std::size_t fakeList(int node, int list, Point* out, bool& flag, int points, int steps)
{
    flag = node % 2 != 0;
    for (int i = 0; i < points; ++i) {
        std::uint32_t v = std::uint32_t(node * 977 + i + list);
        for (int k = 0; k < steps; ++k)
            v = v * 1664525u + 1013904223u;
        out[i] = Point{int(v & 0xffff), int(v >> 16)};
    }
    return std::size_t(points);
}

// A crew of two loops, or the benchmark skipped without a job pool.
bool startCrew(AheadWorkers& crew, benchmark::State& state)
{
    if (crew.start(2, [](AheadSearch& s) { s.state.store(AheadSearch::kFinished); }))
        return true;
    state.SkipWithError("no job pool");
    return false;
}

// take() of lists built already (no wait): the fill's cost per list taken when the crew is ahead.
void BM_StagesAheadTakeBuilt(benchmark::State& state)
{
    const int points = int(state.range(0));
    AheadWorkers crew;
    if (!startCrew(crew, state))
        return;
    StagesAhead ahead(kNodes, 4, 1);
    ahead.start(&crew, kNodes, kRoom, [points](int node, int list, Point* out, bool& flag) {
        return fakeList(node, list, out, flag, points, 1);
    });
    for (int node = 0; node < kNodes; ++node)
        ahead.ask(node);
    ahead.send();
    for (int node = 0; node < kNodes; ++node)
        while (!ahead.built(node))
            std::this_thread::yield();
    std::vector<Point> out(kRoom);
    std::size_t count = 0;
    bool flag = false;
    int node = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ahead.take(node, 0, out.data(), count, flag));
        benchmark::DoNotOptimize(out.data());
        node = (node + 1) % kNodes;
    }
    ahead.finish();
    crew.stop();
    state.SetItemsProcessed(state.iterations());
}

// Ask, send and take kNodes lists of range(0) steps a point on a crew of two loops: the takes
// wait for builds under way, the round trip of the fill's thread and a loop.
void BM_StagesAheadAskAndTake(benchmark::State& state)
{
    const int steps = int(state.range(0));
    AheadWorkers crew;
    if (!startCrew(crew, state))
        return;
    StagesAhead ahead(kNodes, 4, 1);
    std::vector<Point> out(kRoom);
    std::size_t count = 0;
    bool flag = false;
    std::int64_t taken = 0;
    for (auto _ : state) {
        ahead.start(&crew, kNodes, kRoom,
                    [steps](int node, int list, Point* o, bool& f) { return fakeList(node, list, o, f, 64, steps); });
        for (int node = 0; node < kNodes; ++node) {
            ahead.ask(node);
            if (node % 4 == 3)
                ahead.send();
        }
        for (int node = 0; node < kNodes; ++node)
            taken += ahead.take(node, 0, out.data(), count, flag) ? 1 : 0;
        ahead.finish();
    }
    crew.stop();
    state.counters["taken"] = benchmark::Counter(double(taken), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kNodes);
}

// finish() of batches whose lists are all built (no wait): the fill's cost at each fill's end
// when the crew kept up. Only finish() is timed.
void BM_StagesAheadFinishOver(benchmark::State& state)
{
    AheadWorkers crew;
    if (!startCrew(crew, state))
        return;
    StagesAhead ahead(kNodes, 4, 1);
    for (auto _ : state) {
        state.PauseTiming();
        ahead.start(&crew, kNodes, kRoom,
                    [](int node, int list, Point* o, bool& f) { return fakeList(node, list, o, f, 16, 1); });
        for (int node = 0; node < kNodes; ++node) {
            ahead.ask(node);
            if (node % 8 == 7)
                ahead.send();
        }
        for (int node = 0; node < kNodes; ++node)
            while (!ahead.built(node))
                std::this_thread::yield();
        state.ResumeTiming();
        ahead.finish();
    }
    crew.stop();
}

} // namespace

BENCHMARK(BM_StagesAheadFinishOver)->Name("StagesAhead/finishOver");
BENCHMARK(BM_StagesAheadTakeBuilt)->Name("StagesAhead/takeBuilt")->ArgNames({"points"})->Arg(16)->Arg(256);
BENCHMARK(BM_StagesAheadAskAndTake)
    ->Name("StagesAhead/askAndTake")
    ->ArgNames({"steps"})
    ->Arg(1)
    ->Arg(200)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
