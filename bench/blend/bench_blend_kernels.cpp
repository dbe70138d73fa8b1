// The kernel families under the blend: masked interpolation (per-element mask at full opacity,
// mask times an opacity, one weight per tile), over into a float destination, and the two-way
// and three-way multiply. Each case runs the kernel object's process on 64 tiles of random
// samples, every tile as one row of 4096 elements (as the runners pass it), after the classify
// call that picks the case; operands all of one type (u8, u16, f32).
//
// Cases <case>_<type>/scalar (the object's scalar loop, SIMD capped at creation) and
// <case>_<type>/sse2 (the same object with SSE2); items = elements. Cases <case>_<type>_w63/… pass
// each tile as a part 63 columns wide and 64 rows high (a tile at a ragged edge), for the kernels
// whose integer members send the 16-column groups of such parts to SSE2.

#include "processing/ProcessingFactories.h"
#include "simd/SimdLevel.h"
#include "storage/ChannelType.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

constexpr int Tiles = 64;
constexpr int TileElements = 4096;

int sampleBytes(int type)
{
    return type == ChannelU8 ? 1 : type == ChannelU16 ? 2 : 4;
}

// Tiles of random samples; alphas and masks stay clear of 0 and full so that no tile is settled
// without work.
struct TileSet
{
    TileSet(int type, unsigned seed, bool alpha)
        : type(type), bytes(std::size_t(Tiles) * TileElements * sampleBytes(type) + 64)
    {
        std::mt19937 rng(seed);
        for (int i = 0; i < Tiles * TileElements; ++i) {
            if (type == ChannelF32) {
                std::uniform_real_distribution<float> d(alpha ? 0.02f : 0.0f, alpha ? 0.98f : 1.0f);
                reinterpret_cast<float*>(base())[i] = d(rng);
            } else {
                const int full = type == ChannelU8 ? 255 : 65535;
                std::uniform_int_distribution<int> d(alpha ? full / 50 : 0, alpha ? full - full / 50 : full);
                if (type == ChannelU8)
                    base()[i] = uint8_t(d(rng));
                else
                    reinterpret_cast<uint16_t*>(base())[i] = uint16_t(d(rng));
            }
        }
    }
    uint8_t* base() { return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(bytes.data()) + 63) & ~uintptr_t(63)); }
    void* tile(int t) { return base() + std::size_t(t) * TileElements * sampleBytes(type); }

    int type;
    std::vector<uint8_t> bytes;
};

enum class Case { LerpMask, LerpMaskOpacity, LerpWeight, Over, Mul, Mul3 };

const char* caseName(Case c)
{
    switch (c) {
    case Case::LerpMask: return "lerp_mask";
    case Case::LerpMaskOpacity: return "lerp_mask_opacity";
    case Case::LerpWeight: return "lerp_weight";
    case Case::Over: return "over";
    case Case::Mul: return "mul";
    case Case::Mul3: return "mul3";
    }
    return "";
}

BaseDataProcessing::ptr_t makeKernel(Case c, int t)
{
    switch (c) {
    case Case::LerpMask:
    case Case::LerpMaskOpacity:
    case Case::LerpWeight: return createIpol3Processing(t, t, t, t);
    case Case::Over: return createBlendProcessing(t, t, t, t);
    case Case::Mul: return createMulProcessing(t, t, t);
    case Case::Mul3: return createMul3Processing(t, t, t, t);
    }
    return {};
}

void runCase(benchmark::State& state, Case c, int type, bool simd, ISize row = ISize(TileElements, 1))
{
    TileSet dst(type, 1, false), a(type, 2, false), b(type, 3, true), m(type, 4, true), d(type, 5, true);
    setSimdLevelOverride(simd ? -1 : 0);
    BaseDataProcessing::ptr_t k = makeKernel(c, type);
    setSimdLevelOverride(-1);
    k->setOpacity(c == Case::LerpMaskOpacity ? 0.6f : 1.0f);
    // A uniform mask value for the one-weight case: the mask's first element, as a tile would hold it.
    const void* uniformMask = m.tile(0);

    for (auto _ : state) {
        for (int t = 0; t < Tiles; ++t) {
            switch (c) {
            case Case::LerpMask:
            case Case::LerpMaskOpacity:
                k->classify(nullptr, nullptr, nullptr);
                k->process(dst.tile(t), a.tile(t), b.tile(t), m.tile(t), &row, t);
                break;
            case Case::LerpWeight:
                k->classify(nullptr, nullptr, uniformMask);
                k->process(dst.tile(t), a.tile(t), b.tile(t), m.tile(t), &row, t);
                break;
            case Case::Over:
                k->classify(nullptr, nullptr, nullptr, nullptr);
                k->process(dst.tile(t), a.tile(t), b.tile(t), d.tile(t), m.tile(t), &row, t);
                break;
            case Case::Mul:
                k->process(dst.tile(t), a.tile(t), b.tile(t), &row, t);
                break;
            case Case::Mul3:
                k->process(dst.tile(t), a.tile(t), b.tile(t), m.tile(t), &row, t);
                break;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(Tiles) * row.width * row.height);
}

const int registered = [] {
    const std::pair<int, const char*> types[] = {{ChannelU8, "u8"}, {ChannelU16, "u16"}, {ChannelF32, "f32"}};
    for (Case c : {Case::LerpMask, Case::LerpMaskOpacity, Case::LerpWeight, Case::Over, Case::Mul, Case::Mul3}) {
        for (auto [type, name] : types) {
            for (bool simd : {false, true}) {
                const std::string n = std::string(caseName(c)) + "_" + name + (simd ? "/sse2" : "/scalar");
                benchmark::RegisterBenchmark(n.c_str(), [c, type = type, simd](benchmark::State& s) {
                    runCase(s, c, type, simd);
                })->Unit(benchmark::kMicrosecond);
            }
        }
    }
    for (Case c : {Case::LerpMaskOpacity, Case::Mul, Case::Mul3}) {
        for (auto [type, name] : types) {
            for (bool simd : {false, true}) {
                const std::string n = std::string(caseName(c)) + "_" + name + "_w63" + (simd ? "/sse2" : "/scalar");
                benchmark::RegisterBenchmark(n.c_str(), [c, type = type, simd](benchmark::State& s) {
                    runCase(s, c, type, simd, ISize(63, 64));
                })->Unit(benchmark::kMicrosecond);
            }
        }
    }
    return 0;
}();

} // namespace
