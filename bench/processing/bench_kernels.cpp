// Kernel runs over a 4096 × 4096 channel through the runners: the scalar loops against the SSE2
// forms for the alpha blend, multiply, masked interpolation and three-factor multiply, 8-bit and
// float. Sources are random (no uniform tiles), so every tile reaches the kernel as one row.

#include "processing/ProcessingFactories.h"
#include "processing/ProcessingRunner.h"
#include "simd/SimdLevel.h"
#include "storage/DataChannel.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

// One channel holds 16,777,216 elements: 16 MiB in 8 bits, 64 MiB in float.
constexpr int Side = 4096;

// The seed fixes the contents, so runs are comparable. Any type but ChannelU8 is filled as float,
// so ChannelF32 is the only other one to pass. The stride given to setData is in bytes, hence Side
// * 4 for floats.
DataChannel::ptr_t randomChannel(int type, unsigned seed)
{
    DataChannel::ptr_t c(new DataChannel(ISize(Side, Side), type));
    std::mt19937 rng(seed);
    const size_t n = size_t(Side) * Side;
    if (type == ChannelU8) {
        std::vector<uint8_t> v(n);
        for (auto& x : v)
            x = uint8_t(rng());
        setData(*c, c->rect(), v.data(), Side);
    } else {
        std::vector<float> v(n);
        std::uniform_real_distribution<float> d(0.0f, 1.0f);
        for (auto& x : v)
            x = d(rng);
        setData(*c, c->rect(), v.data(), Side * 4);
    }
    return c;
}

// Channels shared by every case of one type: a destination and three sources.
struct Channels
{
    DataChannel::ptr_t dst, s1, s2, s3;
};

// Built on the first request for a type and kept until exit. The lookup comes before emplace
// because emplace's arguments would generate four channels even on a hit. References stay valid
// when the other type is added, as std::map does not move its elements.
Channels& channels(int type)
{
    static std::map<int, Channels> cache;
    auto it = cache.find(type);
    if (it == cache.end())
        it = cache.emplace(type, Channels{randomChannel(type, 1), randomChannel(type, 2), randomChannel(type, 3),
                                          randomChannel(type, 4)})
                 .first;
    return it->second;
}

enum class Op { AlphaBlend, Multiply, Ipol3, Mul3 };

void runCase(benchmark::State& state, Op op, int type, bool simd)
{
    Channels& c = channels(type);
    BaseDataProcessing::ptr_t k;
    {
        // The override is in force only while the kernel is created, so the choice between scalar
        // and SSE2 has to fall inside the create call. The timed loop runs with the override back
        // at -1.
        setSimdLevelOverride(simd ? -1 : 0);
        switch (op) {
        case Op::AlphaBlend: k = createAlphaBlendProcessing(type, type, type); break;
        case Op::Multiply: k = createMulProcessing(type, type, type); break;
        case Op::Ipol3: k = createIpol3Processing(type, type, type, type); break;
        case Op::Mul3: k = createMul3Processing(type, type, type, type); break;
        }
        setSimdLevelOverride(-1);
    }
    k->setOpacity(0.6f);
    ProcessingTarget t;
    t.channel = c.dst.get();
    t.area = RectRegion(c.dst->rect());
    const ProcessingSource a{c.s1.get(), {}}, b{c.s2.get(), {}}, m{c.s3.get(), {}};
    // Channels touched per run, destination included: two sources make 3, three make 4. The loop
    // sets the 4, so the byte count must be worked out after it. An 8-bit Multiply counts
    // 16,777,216 * 3 = 50,331,648 bytes per iteration, a float Mul3 16,777,216 * 4 * 4 =
    // 268,435,456.
    int operands = 3;
    for (auto _ : state) {
        if (op == Op::AlphaBlend || op == Op::Multiply) {
            runProcessing3(*k, t, a, b);
        } else {
            runProcessing4(*k, t, a, b, m);
            operands = 4;
        }
        benchmark::ClobberMemory();
    }
    const int64_t bytes = int64_t(Side) * Side * (type == ChannelU8 ? 1 : 4) * operands;
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetItemsProcessed(state.iterations() * int64_t(Side) * Side);
}

// Initialising this constant runs the lambda during static initialisation, which registers the
// cases before main starts. Four operations, two types and two levels give 16 cases, with names
// such as "AlphaBlend_u8/sse2".
const bool registered = [] {
    const struct {
        const char* name;
        Op op;
    } ops[] = {{"AlphaBlend", Op::AlphaBlend}, {"Multiply", Op::Multiply}, {"Ipol3", Op::Ipol3}, {"Mul3", Op::Mul3}};
    for (const auto& o : ops)
        for (int type : {ChannelU8, ChannelF32})
            for (bool simd : {false, true}) {
                const std::string name =
                    std::string(o.name) + (type == ChannelU8 ? "_u8" : "_f32") + (simd ? "/sse2" : "/scalar");
                const Op op = o.op;
                // Captures by value, since the benchmark runs long after ops and the loop
                // variables are gone.
                benchmark::RegisterBenchmark(name.c_str(), [op, type, simd](benchmark::State& s) {
                    runCase(s, op, type, simd);
                })->Unit(benchmark::kMillisecond);
            }
    return true;
}();

} // namespace
