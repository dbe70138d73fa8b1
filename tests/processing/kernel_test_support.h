#pragma once
// Shared by the kernel tests: an independent model of the sample arithmetic (written from the
// formulas, not from the library), random tile buffers, and a checker that runs a kernel on one
// block and compares every element with a model, printing the first mismatch with its inputs.

#include "foundation/SizeT.h"
#include "simd/SimdLevel.h"
#include "storage/ChannelType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace KernelTest {

using Orvex::ISize;
using Orvex::DataStorage::ChannelF32;
using Orvex::DataStorage::ChannelF64;
using Orvex::DataStorage::ChannelU16;
using Orvex::DataStorage::ChannelU8;

// The sample types that kernels exist for.
inline constexpr int kKernelTypes[] = {ChannelU8, ChannelU16, ChannelF32};

template <int C> struct SampleOf;
template <> struct SampleOf<ChannelU8> { using type = uint8_t; };
template <> struct SampleOf<ChannelU16> { using type = uint16_t; };
template <> struct SampleOf<ChannelF32> { using type = float; };
template <int C> using S = typename SampleOf<C>::type;

// How a float becomes an integer sample: the scalar loops add one half and truncate; the SSE2
// forms round to nearest, halves to even, and an 8-bit result keeps the low byte of the value
// saturated to int16. Out-of-range and NaN give INT32_MIN (low bits 0) in both.
enum class Rounding { HalfUp, NearestEven };

inline float k8() { return float(1.0 / 255.0); }
inline float k16() { return float(1.0 / 65535.0); }

inline int32_t toInt32(float y, Rounding r)
{
    if (r == Rounding::HalfUp) {
        const float t = y + 0.5f;
        return (t >= -2147483648.0f && t < 2147483648.0f) ? int32_t(t) : std::numeric_limits<int32_t>::min();
    }
    return (y >= -2147483648.0f && y < 2147483648.0f) ? int32_t(std::nearbyint(y))
                                                        : std::numeric_limits<int32_t>::min();
}

inline uint8_t floatTo8(float v, Rounding r)
{
    int32_t i = toInt32(v * 255.0f, r);
    if (r == Rounding::NearestEven)
        i = i < -32768 ? -32768 : (i > 32767 ? 32767 : i);
    return uint8_t(uint32_t(i) & 0xFFu);
}

inline uint16_t floatTo16(float v, Rounding r)
{
    return uint16_t(uint32_t(toInt32(v * 65535.0f, r)) & 0xFFFFu);
}

template <typename To, typename From> To conv(From v, Rounding r)
{
    if constexpr (std::is_same_v<To, From>)
        return v;
    else if constexpr (std::is_same_v<From, uint8_t> && std::is_same_v<To, uint16_t>)
        return uint16_t(v * 257);
    else if constexpr (std::is_same_v<From, uint16_t> && std::is_same_v<To, uint8_t>)
        return uint8_t((unsigned(v) + 127) / 257);
    else if constexpr (std::is_same_v<From, uint8_t>)
        return float(v) * k8();
    else if constexpr (std::is_same_v<From, uint16_t>)
        return float(v) * k16();
    else if constexpr (std::is_same_v<To, uint8_t>)
        return floatTo8(v, r);
    else
        return floatTo16(v, r);
}

template <typename T> constexpr T full()
{
    if constexpr (std::is_same_v<T, float>)
        return 1.0f;
    else
        return std::numeric_limits<T>::max();
}

template <typename T> T mul(T a, T b)
{
    if constexpr (std::is_same_v<T, float>)
        return a * b;
    else {
        const uint64_t f = full<T>();
        return T((uint64_t(a) * b + f / 2) / f);
    }
}

template <typename T> T inv(T v)
{
    if constexpr (std::is_same_v<T, float>)
        return 1.0f - v;
    else
        return T(full<T>() - v);
}

template <typename T> T lerp(T a, T b, T k)
{
    if constexpr (std::is_same_v<T, float>) {
        const float c = 1.0f - k;
        const float p = a * c;
        const float q = b * k;
        return p + q;
    } else {
        const uint64_t f = full<T>();
        return T((uint64_t(a) * (f - k) + uint64_t(b) * k + f / 2) / f);
    }
}

// 16-bit if any is 16-bit, else 8-bit if any is 8-bit, else float.
template <typename... T> struct WorkOf {
    using type = std::conditional_t<(std::is_same_v<T, uint16_t> || ...), uint16_t,
                                    std::conditional_t<(std::is_same_v<T, uint8_t> || ...), uint8_t, float>>;
};
template <typename... T> using Work = typename WorkOf<T...>::type;

template <typename T> bool sameSample(T a, T b)
{
    if constexpr (std::is_same_v<T, float>) {
        if (std::isnan(a) || std::isnan(b))
            return std::isnan(a) && std::isnan(b);
        return std::memcmp(&a, &b, sizeof a) == 0;
    } else {
        return a == b;
    }
}

template <typename T> std::string show(T v)
{
    std::ostringstream s;
    if constexpr (std::is_same_v<T, float>)
        s.precision(9), s << v;
    else
        s << unsigned(v);
    return s.str();
}

template <int C> const char* typeName()
{
    return C == ChannelU8 ? "u8" : (C == ChannelU16 ? "u16" : "f32");
}

// How far one step of working type W moves a destination of type D (after the conversion W → D).
template <typename D, typename W> double workStepIn()
{
    if constexpr (std::is_same_v<W, float>)
        return 0.0;
    else if constexpr (std::is_same_v<D, float>)
        return std::is_same_v<W, uint8_t> ? 1.0 / 255 : 1.0 / 65535;
    else if constexpr (std::is_same_v<D, uint16_t> && std::is_same_v<W, uint8_t>)
        return 257.0;
    else
        return 1.0;
}

// How far a kernel's SSE2 form may stray from its scalar loop when it works in W, for samples in
// 0…1: the two round a float into an integer differently (halves to even against half up), so
// one step of W per float operand rounded into an integer W, or one step of an integer
// destination when W is float. Integer-only combinations must agree exactly.
template <typename D, typename W, typename... Src> double roundingBound()
{
    constexpr int floats = (int(std::is_same_v<Src, float>) + ... + 0);
    if constexpr (std::is_same_v<W, float>)
        return std::is_same_v<D, float> ? 0.0 : 1.0;
    else
        return floats * workStepIn<D, W>() * 1.01;  // float results carry their own last-place rounding
}

// ---- tile buffers ----

// One 64×64 tile of T (plus room for a misaligned start), rows 64 elements apart.
template <typename T> struct TileBuffer
{
    explicit TileBuffer(int misalign = 0)
        : storage(4096 + 64)
    {
        uintptr_t a = reinterpret_cast<uintptr_t>(storage.data());
        const uintptr_t aligned = (a + 63) & ~uintptr_t(63);
        tile = reinterpret_cast<T*>(aligned) + misalign;
    }
    T* at(int x, int y) { return tile + y * 64 + x; }
    T& operator[](int i) { return tile[i]; }
    const T& operator[](int i) const { return tile[i]; }

    std::vector<T> storage;
    T* tile;
};

enum class Range { Nominal, Wide };

template <typename T> T randomSample(std::mt19937& rng, Range range)
{
    std::uniform_int_distribution<int> pick(0, 99);
    const int c = pick(rng);
    if constexpr (std::is_same_v<T, float>) {
        if (range == Range::Wide && c < 12) {
            static const float odd[] = {-0.0f, -0.003f, -1.0f / 255, -0.5f, -1.0f, 1.002f, 1.5f, 2.0f, 200.0f, -200.0f,
                                        1e10f, std::numeric_limits<float>::quiet_NaN(),
                                        std::numeric_limits<float>::infinity()};
            return odd[std::uniform_int_distribution<int>(0, 12)(rng)];
        }
        if (c < 20)
            return float(std::uniform_int_distribution<int>(0, 255)(rng)) / 255.0f;
        if (c < 30)
            return (float(std::uniform_int_distribution<int>(0, 254)(rng)) + 0.5f) / 255.0f;
        if (c < 35)
            return (float(std::uniform_int_distribution<int>(0, 65534)(rng)) + 0.5f) / 65535.0f;
        if (c < 38)
            return 0.0f;
        if (c < 41)
            return 1.0f;
        if (c < 43)
            return 0.5f;
        if (range == Range::Wide && c < 50)
            return std::uniform_real_distribution<float>(-2.0f, 3.0f)(rng);
        return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
    } else {
        const int f = full<T>();
        if (c < 8)
            return 0;
        if (c < 16)
            return T(f);
        if (c < 22)
            return T(f / 2 + std::uniform_int_distribution<int>(-2, 2)(rng));
        if (c < 28)
            return T(std::uniform_int_distribution<int>(0, 3)(rng));
        return T(std::uniform_int_distribution<int>(0, f)(rng));
    }
}

template <typename T> void fillRandom(TileBuffer<T>& b, std::mt19937& rng, Range range)
{
    for (auto& v : b.storage)
        v = randomSample<T>(rng, range);
}

// Fills each buffer in turn, in argument order.
template <typename... T> void fillAllRandom(std::mt19937& rng, Range range, TileBuffer<T>&... b)
{
    (fillRandom(b, rng, range), ...);
}

// A sentinel that no kernel result is compared against by accident.
template <typename T> T sentinel()
{
    if constexpr (std::is_same_v<T, float>)
        return -12345.0f;
    else
        return T(0x5A5A);
}

// A block of a tile: start (x, y), width, height; rows 64 apart. A whole tile may be passed as one
// row of 4096 (x = y = 0, w = 4096, h = 1).
struct Block
{
    int x, y, w, h;
    int misalign;  // elements added to every buffer's start
};

// The blocks of the fast-form twin tests: every width 1…40 at columns 0, 1, 9 and the row's end,
// whole tiles, and a whole tile passed as one row of 4096 (x, y, width, height).
inline std::vector<Block> twinBlocks()
{
    std::vector<Block> b;
    for (int w = 1; w <= 40; ++w)
        for (int x : {0, 1, 9, 64 - w})
            b.push_back({x, w % 3, w, 64 - (w % 3) - (w % 5), 0});
    b.push_back({0, 0, 64, 64, 0});
    b.push_back({0, 0, 48, 7, 0});
    b.push_back({0, 0, 4096, 1, 0});
    return b;
}

// The first element of block b where the fast form's tile differs from the plain one's, as
// "block (x,y) wxh element (x,y): x1 .. a1 .. x2 .. a2 .. fast .. plain .."; empty when none does.
template <typename D, typename X1, typename X2, typename A2>
std::string firstTwinDifference(const Block& b, const TileBuffer<D>& got, const TileBuffer<D>& want,
                                const TileBuffer<X1>& x1, const TileBuffer<X1>& a1, const TileBuffer<X2>& x2,
                                const TileBuffer<A2>& a2)
{
    const int rows = b.w == 4096 ? 64 : b.h, cols = b.w == 4096 ? 64 : b.w;
    for (int y = b.y; y < b.y + rows; ++y)
        for (int x = b.x; x < b.x + cols; ++x) {
            const int i = y * 64 + x;
            if (sameSample(got[i], want[i]))
                continue;
            std::ostringstream os;
            os << "block (" << b.x << "," << b.y << ") " << b.w << "x" << b.h << " element (" << x << "," << y
               << "): x1 " << show(x1[i]) << " a1 " << show(a1[i]) << " x2 " << show(x2[i]) << " a2 "
               << show(a2[i]) << " fast " << show(got[i]) << " plain " << show(want[i]);
            return os.str();
        }
    return {};
}

inline const std::vector<Block>& testBlocks()
{
    static const std::vector<Block> blocks = {
        {0, 0, 4096, 1, 0}, {0, 0, 64, 64, 0}, {0, 0, 16, 1, 0}, {8, 3, 16, 5, 0}, {0, 0, 48, 64, 1},
        {16, 2, 32, 62, 3}, {5, 7, 59, 57, 0}, {0, 0, 1, 1, 0},  {3, 2, 24, 10, 0}, {1, 0, 63, 64, 2},
        {0, 5, 17, 1, 0},   {32, 0, 32, 64, 1}, {0, 0, 0, 4, 0},  {0, 0, 16, 0, 0},
    };
    return blocks;
}

// Caps simdLevel() for the guard's lifetime; kernels created meanwhile choose their loops by it.
class SimdCap
{
public:
    explicit SimdCap(int level) { Orvex::DataStorage::setSimdLevelOverride(level); }
    ~SimdCap() { Orvex::DataStorage::setSimdLevelOverride(-1); }
    SimdCap(const SimdCap&) = delete;
    SimdCap& operator=(const SimdCap&) = delete;
};

// Runs `run(dst, src..., size)` on block b of fresh buffers and checks every element against
// model(index in block, src block pointers...). Elements outside the block must keep their
// sentinel. Returns false after reporting the first mismatch.
template <typename D, typename... Src, class Run, class Model>
bool checkBlock(const Block& b, const std::string& what, Run&& run, Model&& model,
                TileBuffer<Src>&... src)
{
    TileBuffer<D> dst(b.misalign);
    for (auto& v : dst.storage)
        v = sentinel<D>();
    const ISize size(b.w, b.h);
    D* d = dst.at(b.x, b.y);
    run(d, static_cast<const Src*>(src.at(b.x, b.y))..., &size);

    for (int i = 0; i < 4096; ++i) {
        const int bx = i % 64 - b.x, by = i / 64 - b.y;
        int rel = -1;
        if (b.w == 4096)
            rel = i;
        else if (bx >= 0 && bx < b.w && by >= 0 && by < b.h)
            rel = by * 64 + bx;
        const D got = dst[i];
        if (rel < 0) {
            if (!sameSample(got, sentinel<D>())) {
                ADD_FAILURE() << what << ": element " << i << " outside the block was written (" << show(got) << ")";
                return false;
            }
            continue;
        }
        const D want = model(rel, static_cast<const Src*>(src.at(b.x, b.y))...);
        if (!sameSample(got, want)) {
            std::ostringstream in;
            ((in << show(src.at(b.x, b.y)[rel]) << ' '), ...);
            ADD_FAILURE() << what << ": block (" << b.x << "," << b.y << " " << b.w << "x" << b.h << " +" << b.misalign
                          << ") element " << rel << " got " << show(got) << " want " << show(want) << " inputs " << in.str();
            return false;
        }
    }
    return true;
}

// "family<u8,u16,f32>" for the kernel's type codes, the name failures report.
template <int... T> std::string kernelName(const std::string& family)
{
    std::string s = family + "<";
    int i = 0;
    ((s += (i++ ? "," : ""), s += typeName<T>()), ...);
    return s + ">";
}

// Whether a kernel created with SSE2 takes its SSE2 form on block b, and the rounding that
// path then applies.
inline bool takesSse2(bool simd, const Block& b)
{
    return simd && b.w >= 2 && b.w % 16 == 0;
}
inline Rounding blockRounding(bool simd, const Block& b)
{
    return takesSse2(simd, b) ? Rounding::NearestEven : Rounding::HalfUp;
}

// For both sample ranges and every test block: fresh source buffers of the block's misalignment,
// filled at random in argument order, handed to f(block, buffers...). Stops at the first f that
// returns false and returns false then.
template <typename... Src, class F> bool forRandomBlocks(std::mt19937& rng, F&& f)
{
    for (Range range : {Range::Nominal, Range::Wide}) {
        for (const Block& blk : testBlocks()) {
            // Built in place: a buffer's tile pointer points into its own storage.
            std::tuple<TileBuffer<Src>...> buffers(((void)sizeof(Src), blk.misalign)...);
            const bool ok = std::apply(
                [&](auto&... b) {
                    (fillRandom(b, rng, range), ...);
                    return f(blk, b...);
                },
                buffers);
            if (!ok)
                return false;
        }
    }
    return true;
}

// Calls f(std::integral_constant<int, i>) for i in [0, N).
template <class F, std::size_t... I> void forEachIndexImpl(F&& f, std::index_sequence<I...>)
{
    (f(std::integral_constant<int, int(I)>{}), ...);
}
template <int N, class F> void forEachIndex(F&& f)
{
    forEachIndexImpl(f, std::make_index_sequence<N>{});
}

// Type code at position pos (0 first) of combination `index` of n positions, last fastest.
constexpr int comboCode(int index, int pos, int n)
{
    int div = 1;
    for (int i = pos + 1; i < n; ++i)
        div *= 3;
    return -((index / div) % 3) - 1;
}

} // namespace KernelTest
