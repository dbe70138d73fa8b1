// Stages 1 and 3 of the blend modes' row loop (detail/SeparableFrame.h): one read loop per sample
// type and one store loop per pair of destination and backdrop types, shared by every mode.

#include "processing/detail/SeparableFrame.h"

#include "processing/detail/SSE2Lanes.h"
#include "processing/detail/SimdDispatch.h"
#include "foundation/CpuFeatures.h"
#include "simd/SimdLevel.h"
#include "storage/ChannelType.h"

#include <algorithm>

namespace Orvex::DataStorage::SeparableFrame {

namespace {

// Stage 1: n elements of a source as floats; the row to read, `buf` or the source itself. The
// SSE2 forms take 16 elements at a time with the same single-precision operations (an integer
// converts to float exactly, then one multiplication), so both give the same floats.
using ReadFn = const float* (*)(int n, const void* src, float* buf);

enum class Read { Plain, Complement };

// An integer colour is complemented as stored (max − v), then converted: (255 − v)·k8 is not
// always the float 1 − v·k8.
template <Read How, typename T> inline float readOne(T v)
{
    if constexpr (How == Read::Complement)
        return std::is_same_v<T, float> ? 1.0f - v : convertSample<float>(invertSample(v));
    else
        return convertSample<float>(v);
}

template <Read How, typename T> inline Sse2::LanesF readLanes(const T* s)
{
    if constexpr (How == Read::Complement)
        return Sse2::convertLanes<float>(Sse2::invertSamples(Sse2::loadRaw(s)));
    else
        return Sse2::load<float>(s);
}

template <typename T, Read How, bool SSE2> const float* readRow(int n, const void* src, float* buf)
{
    const T* s = static_cast<const T*>(src);
    if constexpr (std::is_same_v<T, float> && How == Read::Plain)
        return s;
    int i = 0;
    if constexpr (SSE2) {
        for (; i + 16 <= n; i += 16)
            Sse2::storeRaw(buf + i, readLanes<How>(s + i), false);
    }
    for (; i < n; ++i)
        buf[i] = readOne<How>(s[i]);
    return buf;
}

// Stage 3: n results into the destination, x1 where ar is 0.
using StoreFn = void (*)(int n, const float* q, const float* ar, const void* x1, void* dst);

template <typename Dst, typename C1, bool Complement>
void storeScalar(int n, const float* q, const float* ar, const void* x1V, void* dstV)
{
    const C1* x1 = static_cast<const C1*>(x1V);
    Dst* dst = static_cast<Dst*>(dstV);
    for (int i = 0; i < n; ++i) {
        if (ar[i] == 0.0f) {
            // With the flag, the complemented backdrop converted and complemented back; a float
            // destination keeps the backdrop's value (1 − (1 − v) would lose its low bits).
            if constexpr (Complement && !std::is_same_v<Dst, float>)
                dst[i] = invertSample(convertSample<Dst>(invertSample(x1[i])));
            else
                dst[i] = convertSample<Dst>(x1[i]);
        } else {
            const Dst r = convertSample<Dst>(q[i]);
            dst[i] = Complement ? invertSample(r) : r;
        }
    }
}

// The scalar conversion of a float sample, trunc(v·max + 0.5) keeping the low bits, on 16 lanes:
// the same multiplication and addition, and the processor's truncation gives INT32_MIN where
// int32 cannot hold the value, as the scalar code does.
template <typename Dst> inline Sse2::LanesT<Dst> halfUpLanes(const Sse2::LanesF& v)
{
    if constexpr (std::is_same_v<Dst, float>) {
        return v;
    } else {
        const __m128 scale = _mm_set1_ps(std::is_same_v<Dst, uint8_t> ? 255.0f : 65535.0f);
        const __m128 half = _mm_set1_ps(0.5f);
        __m128i t[4];
        Sse2::Detail::eachQuarter([&](auto k) { t[k] = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v.q[k], scale), half)); });
        if constexpr (std::is_same_v<Dst, uint16_t>) {
            return {Sse2::Detail::packLow16(t[0], t[1]), Sse2::Detail::packLow16(t[2], t[3])};
        } else {
            const __m128i low = _mm_set1_epi32(255);
            const __m128i lo = _mm_packs_epi32(_mm_and_si128(t[0], low), _mm_and_si128(t[1], low));
            const __m128i hi = _mm_packs_epi32(_mm_and_si128(t[2], low), _mm_and_si128(t[3], low));
            return {_mm_packus_epi16(lo, hi)};
        }
    }
}

// A sample as the scalar convertSample gives it in Dst, on 16 lanes (integers convert exactly).
template <typename Dst, class L> inline Sse2::LanesT<Dst> convertLanesHalfUp(const L& v)
{
    if constexpr (std::is_same_v<L, Sse2::LanesF>)
        return halfUpLanes<Dst>(v);
    else
        return Sse2::convertLanes<Dst>(v);
}

// Stage 3 with the scalar rule, 16 elements at a time, the rest one by one: the same values as
// storeScalar, so that an element's value never depends on the width of the block it came in.
template <typename Dst, typename C1, bool Complement>
void storeLanes(int n, const float* q, const float* ar, const void* x1V, void* dstV)
{
    const C1* x1 = static_cast<const C1*>(x1V);
    Dst* dst = static_cast<Dst*>(dstV);
    const __m128 zero = _mm_setzero_ps();
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128 z[4];
        int any = 0;
        for (int k = 0; k < 4; ++k) {
            z[k] = _mm_cmpeq_ps(_mm_loadu_ps(ar + i + 4 * k), zero);
            any |= _mm_movemask_ps(z[k]);
        }
        // Lanes with ar 0 may hold anything in q; they are replaced below.
        Sse2::LanesF qv;
        for (int k = 0; k < 4; ++k)
            qv.q[k] = _mm_andnot_ps(z[k], _mm_loadu_ps(q + i + 4 * k));
        Sse2::LanesT<Dst> r = halfUpLanes<Dst>(qv);
        if constexpr (Complement)
            r = Sse2::invertSamples(r);
        if (any != 0) {
            constexpr bool kInvertKept = Complement && !std::is_same_v<Dst, float>;
            auto under = Sse2::loadRaw(x1 + i);
            if constexpr (kInvertKept)
                under = Sse2::invertSamples(under);
            Sse2::LanesT<Dst> kept = convertLanesHalfUp<Dst>(under);
            if constexpr (kInvertKept)
                kept = Sse2::invertSamples(kept);
            r = Sse2::Detail::mergeLanes<Dst>(z, kept, r);
        }
        Sse2::storeRaw(dst + i, r, false);
    }
    if (i < n)
        storeScalar<Dst, C1, Complement>(n - i, q + i, ar + i, x1 + i, dst + i);
}

// The table index of a sample type; a kernel instance only has ChannelU8, ChannelU16, ChannelF32.
int typeIndex(int type)
{
    return type == ChannelU8 ? 0 : (type == ChannelU16 ? 1 : 2);
}

// Indexed by how, whether the kernel was made with SSE2, and sample type.
#define ORVEX_SEPARABLE_READERS_(how, sse2)                                                                           \
    {&readRow<uint8_t, how, sse2>, &readRow<uint16_t, how, sse2>, &readRow<float, how, sse2>}
#define ORVEX_SEPARABLE_READ_(how) {ORVEX_SEPARABLE_READERS_(how, false), ORVEX_SEPARABLE_READERS_(how, true)}
constexpr ReadFn kReaders[2][2][3] = {ORVEX_SEPARABLE_READ_(Read::Plain), ORVEX_SEPARABLE_READ_(Read::Complement)};
#undef ORVEX_SEPARABLE_READ_
#undef ORVEX_SEPARABLE_READERS_

ReadFn readerFor(Read how, bool simd, int type)
{
    return kReaders[int(how)][simd][typeIndex(type)];
}

// How stage 3 converts: the scalar rule one by one or 16 at a time.
enum class Store { Scalar, Lanes };

template <int D, int X, Store How, bool Complement>
void storeOf(int n, const float* q, const float* ar, const void* x1, void* dst)
{
    if constexpr (How == Store::Scalar)
        storeScalar<KSample<D>, KSample<X>, Complement>(n, q, ar, x1, dst);
    else
        storeLanes<KSample<D>, KSample<X>, Complement>(n, q, ar, x1, dst);
}

// Indexed by how, the complement flag, and destination and backdrop type (the backdrop fastest).
#define ORVEX_SEPARABLE_STORE_(d, x) &storeOf<d, x, How, Complement>,
template <Store How, bool Complement>
constexpr std::array<StoreFn, 9> kStoresOf = {ORVEX_FOR_EACH_KERNEL_TYPE2(ORVEX_SEPARABLE_STORE_)};
#undef ORVEX_SEPARABLE_STORE_
#define ORVEX_SEPARABLE_STORES_(how) {kStoresOf<how, false>, kStoresOf<how, true>}
constexpr std::array<StoreFn, 9> kStores[2][2] = {ORVEX_SEPARABLE_STORES_(Store::Scalar),
                                                  ORVEX_SEPARABLE_STORES_(Store::Lanes)};
#undef ORVEX_SEPARABLE_STORES_

StoreFn storeFor(Store how, bool complement, int dst, int x1)
{
    return kStores[int(how)][complement][typeIndex(dst) * 3 + typeIndex(x1)];
}

// The element at index `at` of a row of samples of `type`.
template <typename P> P* advance(P* p, int type, int at)
{
    using Byte = std::conditional_t<std::is_const_v<P>, const char, char>;
    return reinterpret_cast<P*>(reinterpret_cast<Byte*>(p) + std::ptrdiff_t(at) * elementSizeOf(type));
}

} // namespace

void runBlock(const ModeRows& mode, const Operands& t, float opacity, bool complement, bool simd, void* dst,
              const void* x1, const void* a1, const void* x2, const void* a2, const float* blend, const ISize& size)
{
    const bool sse2 = mode.sse2[0] && sse2TakesBlock(simd, size.width);
    // The layer alpha is left as read only at opacity exactly 1 without the complement flag.
    const bool scaleAlpha = complement || opacity != 1.0f;
    const bool sameValues = !sse2 && mode.sameValuesSse2[0] && sse2TakesBlock(simd, size.width);
    const ComposeFn compose = (sse2 ? mode.sse2 : sameValues ? mode.sameValuesSse2 : mode.scalar)[scaleAlpha];
    const Read colour = complement ? Read::Complement : Read::Plain;
    const ReadFn readX1 = readerFor(colour, simd, t.x1);
    const ReadFn readA1 = readerFor(Read::Plain, simd, t.x1);
    const ReadFn readX2 = readerFor(colour, simd, t.x2);
    const ReadFn readA2 = readerFor(Read::Plain, simd, t.a2);
    const Store storing = simd ? Store::Lanes : Store::Scalar;
    const StoreFn store = storeFor(storing, complement, t.dst, t.x1);
    // A float destination over a float backdrop read as it is takes the scalar form's results as
    // they come: x1 where ar is 0, else q. Stage 3 then has nothing to do.
    const bool inPlace = !sse2 && !complement && t.dst == ChannelF32 && t.x1 == ChannelF32;

    if (sse2 && t.dst == ChannelU8 && t.x1 == ChannelU8 && t.x2 == ChannelU8 && t.a2 == ChannelU8 &&
        mode.fusedU8[scaleAlpha][complement]) {
        const FusedRowU8 avx = mode.fusedU8Avx[scaleAlpha][complement];
        const FusedRowU8 fused = avx && cpuHasAVX() ? avx : mode.fusedU8[scaleAlpha][complement];
        auto* d = static_cast<uint8_t*>(dst);
        const auto* u = static_cast<const uint8_t*>(x1);
        const auto* ua = static_cast<const uint8_t*>(a1);
        const auto* l = static_cast<const uint8_t*>(x2);
        const auto* la = static_cast<const uint8_t*>(a2);
        for (int y = 0; y < size.height; ++y) {
            fused(size.width, opacity, d, u, ua, l, la);
            d += KernelRowPitch;
            u += KernelRowPitch;
            ua += KernelRowPitch;
            l += KernelRowPitch;
            la += KernelRowPitch;
        }
        return;
    }

    alignas(16) float cb[kPass], ab[kPass], cs[kPass], as[kPass], q[kPass], ar[kPass];
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; x += kPass) {
            const int n = std::min(kPass, size.width - x);
            const void* u = advance(x1, t.x1, x);
            const Pass pass{n,
                            readX1(n, u, cb),
                            readA1(n, advance(a1, t.x1, x), ab),
                            readX2(n, advance(x2, t.x2, x), cs),
                            readA2(n, advance(a2, t.a2, x), as),
                            blend ? blend + x : nullptr,
                            opacity};
            if (inPlace) {
                compose(pass, static_cast<float*>(advance(dst, t.dst, x)), ar);
                continue;
            }
            compose(pass, q, ar);
            store(n, q, ar, u, advance(dst, t.dst, x));
        }
        dst = advance(dst, t.dst, KernelRowPitch);
        x1 = advance(x1, t.x1, KernelRowPitch);
        a1 = advance(a1, t.x1, KernelRowPitch);
        x2 = advance(x2, t.x2, KernelRowPitch);
        a2 = advance(a2, t.a2, KernelRowPitch);
        if (blend)
            blend += KernelRowPitch;
    }
}

} // namespace Orvex::DataStorage::SeparableFrame
