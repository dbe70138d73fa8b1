// Row conversions between 8-bit, 16-bit and float samples through convertSamples, with the SSE2
// converters (…/sse2) and with them switched off (…/scalar), against memcpy of the bytes written.
// Rows of 64 (one tile row) and 4096 (one tile) elements 16-byte aligned, and 4093 elements one
// element off alignment (unaligned path plus a tail); 2^20 and 2^24 elements aligned, on either
// side of the size where the converters switch to non-temporal stores.

#include "simd/SimdLevel.h"
#include "storage/SampleConversion.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

// The primary template is only declared, so a sample type without a specialization fails to
// compile. In each specialization, type is what convertSamples receives and name becomes part of
// the benchmark's name.
template <typename T> struct Traits;
template <> struct Traits<uint8_t> { static constexpr int type = ChannelU8; static constexpr const char* name = "u8"; };
template <> struct Traits<uint16_t> {
    static constexpr int type = ChannelU16;
    static constexpr const char* name = "u16";
};
template <> struct Traits<float> { static constexpr int type = ChannelF32; static constexpr const char* name = "f32"; };

// Integer samples keep the low bits of the 32-bit draw and so cover their full range; floats are
// drawn from [0, 1).
template <typename T> T sampleFor(std::mt19937& rng)
{
    if constexpr (std::is_same_v<T, float>)
        return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
    else
        return T(rng());
}

// 64-byte aligned storage; offset in elements.
template <typename T> T* alignedAt(std::vector<unsigned char>& raw, int offset)
{
    // Rounds up to the next multiple of 64: an address ending in 100 moves to 128. This skips at
    // most 63 bytes, which the 64 spare bytes in each caller's vector cover; the offset needs
    // spare elements of its own.
    auto p = reinterpret_cast<std::uintptr_t>(raw.data());
    return reinterpret_cast<T*>((p + 63) & ~std::uintptr_t(63)) + offset;
}

template <typename From, typename To> void convertRow(benchmark::State& state, int n, int offset, bool simd)
{
    // The 16 extra elements leave room for the offset, the 64 extra bytes for the rounding in
    // alignedAt.
    std::vector<unsigned char> srcRaw((n + 16) * sizeof(From) + 64), dstRaw((n + 16) * sizeof(To) + 64);
    From* src = alignedAt<From>(srcRaw, offset);
    To* dst = alignedAt<To>(dstRaw, offset);
    // The fixed seed gives the scalar and the SSE2 run of a pair the same row.
    std::mt19937 rng(1);
    for (int i = 0; i < n; ++i)
        src[i] = sampleFor<From>(rng);
    // Must precede the simdLevel() check, which would otherwise read the level an earlier setting
    // left.
    setSimdLevelOverride(simd ? -1 : 0);
    if (simd && simdLevel() < 1)
        state.SkipWithError("no SSE2");
    for (auto _ : state) {
        convertSamples(dst, src, Traits<To>::type, Traits<From>::type, n);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
    // Also reached after SkipWithError, which only makes the loop above end at once, so a forced
    // scalar level does not outlast this run.
    setSimdLevelOverride(-1);
    // Counts bytes written, not read: 4096 elements from u8 to f32 count as 16384, comparable with
    // BM_Memcpy/16384.
    state.SetBytesProcessed(int64_t(state.iterations()) * n * int64_t(sizeof(To)));
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void memcpyBytes(benchmark::State& state, int bytes)
{
    std::vector<unsigned char> srcRaw(bytes + 64, 1), dstRaw(bytes + 64);
    unsigned char* src = alignedAt<unsigned char>(srcRaw, 0);
    unsigned char* dst = alignedAt<unsigned char>(dstRaw, 0);
    for (auto _ : state) {
        std::memcpy(dst, src, std::size_t(bytes));
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

template <typename From, typename To> void registerPair()
{
    const std::string base = std::string("BM_RowConvert_") + Traits<From>::name + "_" + Traits<To>::name + "/";
    const struct {
        int n, offset;
        const char* label;
    } shapes[] = {{64, 0, "64"}, {4096, 0, "4096"}, {4093, 1, "4093_unaligned"}, {1 << 20, 0, "1048576"}, {1 << 24, 0, "16777216"}};
    for (const auto& s : shapes)
        for (bool simd : {false, true}) {
            // The lambda runs after shapes has gone out of scope, so it captures values.
            const int n = s.n, offset = s.offset;
            benchmark::RegisterBenchmark((base + s.label + (simd ? "/sse2" : "/scalar")).c_str(),
                                         [=](benchmark::State& st) { convertRow<From, To>(st, n, offset, simd); });
        }
}

bool registerAll()
{
    registerPair<uint8_t, uint16_t>();
    registerPair<uint16_t, uint8_t>();
    registerPair<uint8_t, float>();
    registerPair<float, uint8_t>();
    registerPair<uint16_t, float>();
    registerPair<float, uint16_t>();
    // The sizes are the aligned element counts times 1, 2 and 4 bytes per sample: 64 elements give
    // 64, 128 and 256.
    for (int bytes : {64, 128, 256, 4096, 8192, 16384, 1 << 20, 2 << 20, 4 << 20, 16 << 20, 32 << 20, 64 << 20})
        benchmark::RegisterBenchmark(("BM_Memcpy/" + std::to_string(bytes)).c_str(),
                                     [=](benchmark::State& st) { memcpyBytes(st, bytes); });
    return true;
}

const bool registered = registerAll();

} // namespace
