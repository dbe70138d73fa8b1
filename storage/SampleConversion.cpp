/*
 * Converts or copies sample memory whose types are known only at run time. The public functions
 * first check the type pair, then treat equal types as byte copies and send other pairs through a
 * table of template instances, one for contiguous runs and one for strided blocks. convertRun does
 * the contiguous work, with SSE2 row converters for the bulk and scalar code for the rest;
 * convertBlock reduces a block to such runs where its layout allows. convertSampleRun skips check
 * and table because its types are fixed at compile time. There is no shared mutable state here.
 */
#include "storage/SampleConversion.h"

#include "storage/StorageLog.h"

#include "simd/RowConverters.h"
#include "simd/SampleArithmetic.h"
#include "simd/SimdLevel.h"

#include <climits>
#include <cstring>
#include <type_traits>

namespace Orvex::DataStorage {

namespace {

// Used in an if constexpr, so convertRowSSE2 is not even instantiated for equal types or pairs
// with double.
template <typename To, typename From>
inline constexpr bool kHasRowConverter =
    !std::is_same_v<To, From> && !std::is_same_v<To, double> && !std::is_same_v<From, double>;

// Largest run handed to one converter call (its count is an int).
constexpr std::ptrdiff_t kMaxConverterRun = INT_MAX & ~std::ptrdiff_t(15);

// Loads and stores through memcpy: interleaved buffers need not align their samples.
template <typename T> inline T loadSample(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <typename T> inline void storeSample(unsigned char* p, T v)
{
    std::memcpy(p, &v, sizeof(T));
}

template <typename To, typename From>
void convertRun(unsigned char* dst, const unsigned char* src, std::ptrdiff_t count, bool simd)
{
    std::ptrdiff_t done = 0;
    if constexpr (kHasRowConverter<To, From>) {
        if (simd) {
            // The converter returns how many elements it handled, and the loop relies on that to
            // advance. The run limit is a multiple of 16, so splitting a huge run leaves no scalar
            // remainder in the middle. Of 37 elements, 32 go through here and 5 remain.
            while (count - done >= 16) {
                const int chunk = int(count - done < kMaxConverterRun ? count - done : kMaxConverterRun);
                done += convertRowSSE2(chunk, reinterpret_cast<To*>(dst + done * std::ptrdiff_t(sizeof(To))),
                                       reinterpret_cast<const From*>(src + done * std::ptrdiff_t(sizeof(From))));
            }
        }
    }
    // Scalar tail; it takes the whole run when SIMD is off, the pair has no row converter or there
    // are fewer than 16 elements.
    for (std::ptrdiff_t i = done; i < count; ++i)
        storeSample<To>(dst + i * std::ptrdiff_t(sizeof(To)),
                        convertSample<To>(loadSample<From>(src + i * std::ptrdiff_t(sizeof(From)))));
}

// Width counts elements, while steps and strides count bytes. Their ptrdiff_t type also makes
// products such as r * dstStride wider than int on 64-bit platforms.
struct Block {
    unsigned char* dst;
    const unsigned char* src;
    int width;
    int rows;
    std::ptrdiff_t dstStep, srcStep, dstStride, srcStride;
};

template <typename To, typename From> void convertBlock(const Block& b, bool simd)
{
    constexpr std::ptrdiff_t ds = sizeof(To), ss = sizeof(From);
    if (b.dstStep == ds && b.srcStep == ss) {
        // Rows without gaps are joined into one run, which lets narrow blocks use SIMD. A 10 x 10
        // block has rows too short for it, but as a run of 100 it sends 96 elements through the
        // converters.
        if (b.srcStride == b.width * ss && b.dstStride == b.width * ds) {
            convertRun<To, From>(b.dst, b.src, std::ptrdiff_t(b.width) * b.rows, simd);
            return;
        }
        // Padded rows are converted one at a time, so the bytes between them are not written.
        for (int r = 0; r < b.rows; ++r)
            convertRun<To, From>(b.dst + r * b.dstStride, b.src + r * b.srcStride, b.width, simd);
        return;
    }
    // Interleaved samples on either side are converted one by one without SIMD; bytes between the
    // written elements stay as they were.
    for (int r = 0; r < b.rows; ++r) {
        unsigned char* d = b.dst + r * b.dstStride;
        const unsigned char* s = b.src + r * b.srcStride;
        for (int i = 0; i < b.width; ++i)
            storeSample<To>(d + i * b.dstStep, convertSample<To>(loadSample<From>(s + i * b.srcStep)));
    }
}

using RunFn = void (*)(unsigned char*, const unsigned char*, std::ptrdiff_t, bool);
using BlockFn = void (*)(const Block&, bool);

// One table row for a fixed destination type. The entries must stay in the order uint8_t,
// uint16_t, float, double, because callers index by -type - 1: type -3 picks entry 2, float. The
// equal-type entries only complete the grid, since equal types are copied before any lookup.
template <typename To> struct PairTables {
    static constexpr RunFn runs[4] = {&convertRun<To, uint8_t>, &convertRun<To, uint16_t>,
                                      &convertRun<To, float>, &convertRun<To, double>};
    static constexpr BlockFn blocks[4] = {&convertBlock<To, uint8_t>, &convertBlock<To, uint16_t>,
                                          &convertBlock<To, float>, &convertBlock<To, double>};
};

// Indexed [destination][source] by -type - 1.
constexpr const RunFn* kRunTable[4] = {PairTables<uint8_t>::runs, PairTables<uint16_t>::runs,
                                       PairTables<float>::runs, PairTables<double>::runs};
constexpr const BlockFn* kBlockTable[4] = {PairTables<uint8_t>::blocks, PairTables<uint16_t>::blocks,
                                           PairTables<float>::blocks, PairTables<double>::blocks};

// The element size when the pair is a plain copy, else 0.
int copySize(ChannelType dstType, ChannelType srcType)
{
    // A nonzero result doubles as the flag for the copy path, so callers test and use it in one
    // step.
    return dstType == srcType ? elementSizeOf(dstType) : 0;
}

bool supported(ChannelType dstType, ChannelType srcType)
{
    // The first test admits equal user types, which the second would refuse; a user type never
    // converts to a different type.
    if (copySize(dstType, srcType) > 0 || (isStandardType(dstType) && isStandardType(srcType)))
        return true;
    qCCritical(lcStorage, "can't convert memory for src type: %d, dst type: %d\n", srcType, dstType);
    return false;
}

// With N known at compile time, memcpy can become a plain load and store instead of a call per
// element.
template <std::size_t N> void copyElements(const Block& b)
{
    for (int r = 0; r < b.rows; ++r) {
        unsigned char* d = b.dst + r * b.dstStride;
        const unsigned char* s = b.src + r * b.srcStride;
        for (int i = 0; i < b.width; ++i)
            std::memcpy(d + i * b.dstStep, s + i * b.srcStep, N);
    }
}

void copyBlock(const Block& b, int size)
{
    // Elements that are contiguous on both sides allow whole-row copies, and one single copy when
    // the rows have no gaps either. With gaps, copying row by row leaves the destination's padding
    // untouched.
    if (b.dstStep == size && b.srcStep == size) {
        const std::ptrdiff_t rowBytes = std::ptrdiff_t(b.width) * size;
        if (b.dstStride == b.srcStride && b.srcStride == rowBytes) {
            std::memcpy(b.dst, b.src, std::size_t(rowBytes * b.rows));
            return;
        }
        for (int r = 0; r < b.rows; ++r)
            std::memcpy(b.dst + r * b.dstStride, b.src + r * b.srcStride, std::size_t(rowBytes));
        return;
    }
    switch (size) {
    case 1: copyElements<1>(b); return;
    case 2: copyElements<2>(b); return;
    case 4: copyElements<4>(b); return;
    case 8: copyElements<8>(b); return;
    default: break;
    }
    // User elements of other sizes, such as 3 bytes, need the size at run time.
    for (int r = 0; r < b.rows; ++r) {
        unsigned char* d = b.dst + r * b.dstStride;
        const unsigned char* s = b.src + r * b.srcStride;
        for (int i = 0; i < b.width; ++i)
            std::memcpy(d + i * b.dstStep, s + i * b.srcStep, std::size_t(size));
    }
}

} // namespace

bool convertSamples(void* dst, const void* src, ChannelType dstType, ChannelType srcType,
                    std::ptrdiff_t count)
{
    // Checked before the count, so an unsupported pair is logged and refused even when there is
    // nothing to convert.
    if (!supported(dstType, srcType))
        return false;
    if (count <= 0)
        return true;
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    if (const int size = copySize(dstType, srcType)) {
        // Copying a buffer onto itself would change nothing, and memcpy does not permit
        // overlapping ranges.
        if (d != s)
            std::memcpy(d, s, std::size_t(count) * std::size_t(size));
        return true;
    }
    // Both types are standard here, so both indexes lie in 0 .. 3. From type -3 to type -2 the
    // lookup is kRunTable[1][2], which is convertRun<uint16_t, float>.
    kRunTable[-dstType - 1][-srcType - 1](d, s, count, simdLevel() >= 1);
    return true;
}

bool convertSamplesStrided(void* dst, const void* src, ChannelType dstType, ChannelType srcType,
                           int width, int rows, std::ptrdiff_t dstStep, std::ptrdiff_t srcStep,
                           std::ptrdiff_t dstStride, std::ptrdiff_t srcStride)
{
    if (!supported(dstType, srcType))
        return false;
    if (width <= 0 || rows <= 0)
        return true;
    const Block b{static_cast<unsigned char*>(dst), static_cast<const unsigned char*>(src), width, rows,
                  dstStep, srcStep, dstStride, srcStride};
    if (const int size = copySize(dstType, srcType)) {
        // Equal base pointers alone do not make the copy redundant; steps and strides must match
        // too, or the same start would address different elements.
        if (!(b.dst == b.src && dstStep == srcStep && dstStride == srcStride))
            copyBlock(b, size);
        return true;
    }
    kBlockTable[-dstType - 1][-srcType - 1](b, simdLevel() >= 1);
    return true;
}

// The unused branch is discarded at compile time, so equal types never reach convertRun.
template <typename To, typename From>
void convertSampleRun(To* dst, const From* src, std::ptrdiff_t count)
{
    if (count <= 0)
        return;
    if constexpr (std::is_same_v<To, From>) {
        if (static_cast<const void*>(dst) != static_cast<const void*>(src))
            std::memcpy(dst, src, std::size_t(count) * sizeof(To));
    } else {
        convertRun<To, From>(reinterpret_cast<unsigned char*>(dst), reinterpret_cast<const unsigned char*>(src),
                             count, simdLevel() >= 1);
    }
}

#define ORVEX_SAMPLE_RUN(To, From) template void convertSampleRun<To, From>(To*, const From*, std::ptrdiff_t);
// The template body is visible only in this source file, so each of the 4 x 4 type pairs must be
// instantiated here for other sources to link. A new sample type needs an entry in both lists.
#define ORVEX_SAMPLE_RUNS(To)                                                                                \
    ORVEX_SAMPLE_RUN(To, uint8_t) ORVEX_SAMPLE_RUN(To, uint16_t) ORVEX_SAMPLE_RUN(To, float)                  \
    ORVEX_SAMPLE_RUN(To, double)
ORVEX_SAMPLE_RUNS(uint8_t)
ORVEX_SAMPLE_RUNS(uint16_t)
ORVEX_SAMPLE_RUNS(float)
ORVEX_SAMPLE_RUNS(double)
#undef ORVEX_SAMPLE_RUNS
#undef ORVEX_SAMPLE_RUN

} // namespace Orvex::DataStorage
