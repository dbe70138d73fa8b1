// The contract every SSE2 tile kernel keeps, checked on every member of every family through its
// step thunk: the step thunk's forwarding, the guards' width rule, which elements get written,
// the aligned and unaligned paths, a whole tile passed as one row, and a destination that is also
// a source.

#include "kernel_test_support.h"

#include "processing/ProcessingFactories.h"
#include "processing/detail/SimdDispatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace Orvex::DataStorage;
using namespace KernelTest;

namespace {

// ---- the thunk, against a kernel that records what it received ----

struct Received {
    const ISize* size = nullptr;
    int step = 0;
    int weight = -1;
    float opacity = 0.0f;
    const void* ptrs[3] = {};
};
Received received;

void recordInt(const ISize* size, int step, int weight, uint8_t* dst, const uint16_t* src)
{
    received = Received{size, step, weight, 0.0f, {dst, src, nullptr}};
}
void recordFloat(const ISize* size, int step, float opacity, float* dst, const uint8_t* a, const float* b)
{
    received = Received{size, step, -1, opacity, {dst, a, b}};
}

// ---- every member, type-erased ----

struct Member {
    std::string name;
    int dst;
    std::vector<int> src;
    std::function<void(const ISize*, void*, const std::vector<const void*>&)> run;
};

int sampleBytes(int code)
{
    return code == ChannelU8 ? 1 : code == ChannelU16 ? 2 : 4;
}

template <int... C> std::string nameOf(const char* family)
{
    std::string s = std::string(family) + "<";
    ((s += std::string(typeName<C>()) + ","), ...);
    s.back() = '>';
    return s;
}

template <int C> auto ptr(const void* p)
{
    return static_cast<const S<C>*>(p);
}
template <int C> auto out(void* p)
{
    return static_cast<S<C>*>(p);
}

// Weights and opacities away from 0 and full, so that every term of the arithmetic takes part.
// Callers take the weight into a local first: clang 14 rejects someWeight<W>() as an argument
// of a call whose callee depends on the enclosing generic lambda.
template <int W> Sse2ScalarT<W> someWeight()
{
    if constexpr (W == -1)
        return 178;
    else if constexpr (W == -2)
        return 45874;
    else
        return 0.7f;
}

std::vector<Member> allMembers()
{
    std::vector<Member> m;
    forEachIndex<27>([&](auto i) {
        constexpr int D = comboCode(i.value, 0, 3), A = comboCode(i.value, 1, 3), B = comboCode(i.value, 2, 3);
        m.push_back({nameOf<D, A, B>("mulSSE2"), D, {A, B}, [](const ISize* s, void* d, const auto& p) {
                         sse2KernelThunk<&mulSSE2<D, A, B>>(s, out<D>(d), ptr<A>(p[0]), ptr<B>(p[1]));
                     }});
        m.push_back({nameOf<D, A, B>("invertMulSSE2"), D, {A, B}, [](const ISize* s, void* d, const auto& p) {
                         sse2KernelThunk<&invertMulSSE2<D, A, B>>(s, out<D>(d), ptr<A>(p[0]), ptr<B>(p[1]));
                     }});
        m.push_back({nameOf<D, A, B>("alphaBlendSSE2"), D, {A, B}, [](const ISize* s, void* d, const auto& p) {
                         sse2KernelThunk<&alphaBlendSSE2<D, A, B>>(s, 0.6f, out<D>(d), ptr<A>(p[0]), ptr<B>(p[1]));
                     }});
        m.push_back({nameOf<D, A, B>("alphaUnionSSE2"), D, {A, B}, [](const ISize* s, void* d, const auto& p) {
                         sse2KernelThunk<&alphaUnionSSE2<D, A, B>>(s, out<D>(d), ptr<A>(p[0]), ptr<B>(p[1]));
                     }});
        // The constant-weight members: every pair with a 16-bit weight, pairs of 8-bit and float
        // with an 8-bit weight, two floats with a float weight.
        m.push_back({nameOf<D, A, B, -2>("ipol3ConstSSE2"), D, {A, B}, [](const ISize* s, void* d, const auto& p) {
                         const auto w = someWeight<-2>();
                         sse2KernelThunk<&ipol3ConstSSE2<D, A, B, -2>>(s, w, out<D>(d), ptr<A>(p[0]), ptr<B>(p[1]));
                     }});
        if constexpr (A != -2 && B != -2)
            m.push_back({nameOf<D, A, B, -1>("ipol3ConstSSE2"), D, {A, B}, [](const ISize* s, void* d, const auto& p) {
                             const auto w = someWeight<-1>();
                             sse2KernelThunk<&ipol3ConstSSE2<D, A, B, -1>>(s, w, out<D>(d), ptr<A>(p[0]), ptr<B>(p[1]));
                         }});
        if constexpr (A == -3 && B == -3)
            m.push_back({nameOf<D, A, B, -3>("ipol3ConstSSE2"), D, {A, B}, [](const ISize* s, void* d, const auto& p) {
                             const auto w = someWeight<-3>();
                             sse2KernelThunk<&ipol3ConstSSE2<D, A, B, -3>>(s, w, out<D>(d), ptr<A>(p[0]), ptr<B>(p[1]));
                         }});
    });
    forEachIndex<9>([&](auto i) {
        constexpr int D = comboCode(i.value, 0, 2), A = comboCode(i.value, 1, 2);
        m.push_back({nameOf<D, A>("alphaScaleSSE2"), D, {A}, [](const ISize* s, void* d, const auto& p) {
                         sse2KernelThunk<&alphaScaleSSE2<D, A>>(s, 0.7f, out<D>(d), ptr<A>(p[0]));
                     }});
        if constexpr (invertTakesNoStep(D, A))
            m.push_back({nameOf<D, A>("invertSSE2"), D, {A}, [](const ISize* s, void* d, const auto& p) {
                             invertSSE2<D, A>(s, out<D>(d), ptr<A>(p[0]));
                         }});
        else
            m.push_back({nameOf<D, A>("invertSSE2"), D, {A}, [](const ISize* s, void* d, const auto& p) {
                             sse2KernelThunk<&invertSSE2<D, A>>(s, out<D>(d), ptr<A>(p[0]));
                         }});
    });
    forEachIndex<81>([&](auto i) {
        constexpr int D = comboCode(i.value, 0, 4), A = comboCode(i.value, 1, 4);
        constexpr int B = comboCode(i.value, 2, 4), M = comboCode(i.value, 3, 4);
        m.push_back({nameOf<D, A, B, M>("mul3SSE2"), D, {A, B, M}, [](const ISize* s, void* d, const auto& p) {
                         sse2KernelThunk<&mul3SSE2<D, A, B, M>>(s, out<D>(d), ptr<A>(p[0]), ptr<B>(p[1]), ptr<M>(p[2]));
                     }});
        m.push_back({nameOf<D, A, B, M>("lerpByMaskSSE2"), D, {A, B, M}, [](const ISize* s, void* d, const auto& p) {
                         sse2KernelThunk<&lerpByMaskSSE2<D, A, B, M>>(s, out<D>(d), ptr<A>(p[0]), ptr<B>(p[1]),
                                                                      ptr<M>(p[2]));
                     }});
        m.push_back({nameOf<D, A, B, M>("lerpByMaskConstSSE2"), D, {A, B, M},
                     [](const ISize* s, void* d, const auto& p) {
                         constexpr int W = workingSampleType({A, B, M});
                         sse2KernelThunk<&lerpByMaskConstSSE2<D, A, B, M>>(s, someWeight<W>(), out<D>(d),
                                                                           ptr<A>(p[0]), ptr<B>(p[1]), ptr<M>(p[2]));
                     }});
        // Over: x1 = A with its alpha of the same type, x2 = B, a2 = M.
        m.push_back({nameOf<D, A, A, B, M>("blendOverSSE2"), D, {A, A, B, M},
                     [](const ISize* s, void* d, const auto& p) {
                         sse2KernelThunk<&blendOverSSE2<D, A, B, M>>(s, out<D>(d), ptr<A>(p[0]), ptr<A>(p[1]),
                                                                     ptr<B>(p[2]), ptr<M>(p[3]));
                     }});
    });
    return m;
}

// One tile of raw samples with room to start at any byte offset.
struct RawTile {
    explicit RawTile(int code)
        : code(code), bytes(sampleBytes(code)), storage(4096 * 4 + 128)
    {
        base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage.data()) + 63) & ~uintptr_t(63));
    }
    uint8_t* at(int shift, int element) { return base + shift + element * bytes; }
    int code, bytes;
    std::vector<uint8_t> storage;
    uint8_t* base;
};

template <typename T> void fillSamples(uint8_t* p, std::mt19937& rng)
{
    for (int i = 0; i < 4096; ++i) {
        const T v = randomSample<T>(rng, Range::Wide);
        std::memcpy(p + i * sizeof(T), &v, sizeof(T));
    }
}
void fillRaw(int code, uint8_t* p, std::mt19937& rng)
{
    if (code == ChannelU8)
        fillSamples<uint8_t>(p, rng);
    else if (code == ChannelU16)
        fillSamples<uint16_t>(p, rng);
    else
        fillSamples<float>(p, rng);
}

// One tile of random samples (wide range) per source of the member, in source order.
std::vector<std::vector<uint8_t>> randomInputs(const Member& m, std::mt19937& rng)
{
    std::vector<std::vector<uint8_t>> inputs;
    for (int code : m.src) {
        inputs.emplace_back(4096 * sampleBytes(code));
        fillRaw(code, inputs.back().data(), rng);
    }
    return inputs;
}

// Runs a member on fresh copies of the given inputs; the destination starts as 0xA5 bytes.
// shifts[k] is the byte offset of operand k (0 the destination) from a 64-byte boundary;
// inPlace ≥ 0 makes the destination the same tile as that source.
struct MemberRun {
    const Member& m;
    const std::vector<std::vector<uint8_t>>& inputs;  // 4096 samples per source

    std::vector<uint8_t> operator()(ISize size, int x, int y, const std::vector<int>& shifts, int inPlace = -1) const
    {
        RawTile d(m.dst);
        std::vector<RawTile> src;
        for (std::size_t k = 0; k < m.src.size(); ++k) {
            src.emplace_back(m.src[k]);
            std::memcpy(src[k].at(shifts[k + 1], 0), inputs[k].data(), inputs[k].size());
        }
        std::memset(d.at(shifts[0], 0), 0xA5, 4096 * d.bytes);
        const int first = y * 64 + x;
        uint8_t* dst = d.at(shifts[0], first);
        if (inPlace >= 0)
            std::memcpy(d.at(shifts[0], 0), inputs[inPlace].data(), inputs[inPlace].size());
        std::vector<const void*> p;
        for (std::size_t k = 0; k < src.size(); ++k)
            p.push_back(inPlace == int(k) ? dst : src[k].at(shifts[k + 1], first));
        m.run(&size, dst, p);
        return std::vector<uint8_t>(d.at(shifts[0], 0), d.at(shifts[0], 4096));
    }
};

bool sameElement(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int i, int bytes)
{
    return std::memcmp(a.data() + i * bytes, b.data() + i * bytes, bytes) == 0;
}

} // namespace

TEST(Sse2Contract, ThunkInsertsTheStepAndForwardsTheRest)
{
    const ISize size(48, 3);
    uint8_t d8 = 0;
    uint16_t s16 = 0;
    const uint8_t w8 = 200;
    sse2KernelThunk<&recordInt>(&size, w8, &d8, &s16);
    EXPECT_EQ(received.size, &size);
    EXPECT_EQ(received.step, 16);
    EXPECT_EQ(received.weight, 200);  // zero-extended, not sign-extended
    EXPECT_EQ(received.ptrs[0], &d8);
    EXPECT_EQ(received.ptrs[1], &s16);
    const uint16_t w16 = 65535;
    sse2KernelThunk<&recordInt>(&size, w16, &d8, &s16);
    EXPECT_EQ(received.weight, 65535);

    float df = 0.0f, b = 0.0f;
    uint8_t a = 0;
    sse2KernelThunk<&recordFloat>(&size, 1.3f, &df, &a, &b);  // an opacity above 1 passes unclamped
    EXPECT_EQ(received.step, 16);
    EXPECT_EQ(received.opacity, 1.3f);
    EXPECT_EQ(received.ptrs[0], &df);
    EXPECT_EQ(received.ptrs[1], &a);
    EXPECT_EQ(received.ptrs[2], &b);
}

TEST(Sse2Contract, GuardsTakeOnlyPositiveMultiplesOfSixteen)
{
    for (int w : {-16, 0, 1, 8, 17, 40, 63, 65})
        EXPECT_FALSE(sse2TakesBlock(kernelSimdAvailable(), w)) << w;
    for (int w : {16, 32, 48, 64, 128, 4096})
        EXPECT_TRUE(sse2TakesBlock(kernelSimdAvailable(), w)) << w;
    // The kernel's choice at its creation decides, not what the processor has now.
    EXPECT_FALSE(sse2TakesBlock(false, 64));
    SimdCap cap(0);
    EXPECT_FALSE(sse2TakesBlock(kernelSimdAvailable(), 16));
    TileBuffer<uint8_t> d, a, b;
    std::fill(d.tile, d.tile + 4096, uint8_t(7));
    const ISize size(16, 1);
    EXPECT_FALSE(
        (tryLerpRowsSimd8<ChannelU8, ChannelU8, ChannelU8>(kernelSimdAvailable(), &size, 128, d.tile, a.tile, b.tile)));
    EXPECT_FALSE((tryScaleRowsSimd<ChannelU8, ChannelU8>(kernelSimdAvailable(), &size, 1.0f, d.tile, a.tile)));
    EXPECT_EQ(d[0], 7);
}

// Every member of every family: a whole tile as one row of 4096 equals 64 rows of 64; a part
// writes exactly its elements; empty parts write nothing.
TEST(Sse2Contract, EveryMemberWritesExactlyItsPart)
{
    const std::vector<Member> members = allMembers();
    EXPECT_EQ(members.size(), std::size_t(27 * 5 + 12 + 3 + 9 * 2 + 81 * 4));
    std::mt19937 rng(1601);
    for (const Member& m : members) {
        const std::vector<std::vector<uint8_t>> inputs = randomInputs(m, rng);
        const MemberRun run{m, inputs};
        const std::vector<int> aligned(m.src.size() + 1, 0);
        const int bytes = sampleBytes(m.dst);
        const std::vector<uint8_t> tile = run(ISize(64, 64), 0, 0, aligned);
        const std::vector<uint8_t> row = run(ISize(4096, 1), 0, 0, aligned);
        ASSERT_EQ(tile, row) << m.name << ": one row of 4096 differs from 64 rows of 64";
        const std::vector<uint8_t> untouched = run(ISize(0, 64), 0, 0, aligned);
        for (ISize empty : {ISize(64, 0), ISize(16, -1), ISize(-16, 4)})
            ASSERT_EQ(run(empty, 0, 0, aligned), untouched) << m.name << ": an empty part wrote";
        ASSERT_EQ(std::count(untouched.begin(), untouched.end(), uint8_t(0xA5)), long(untouched.size())) << m.name;

        // A 32×5 part from (16, 3) and a 16×1 part from (48, 63): the tile's values there, the
        // start value everywhere else.
        struct Part { int x, y, w, h; };
        for (Part part : {Part{16, 3, 32, 5}, Part{48, 63, 16, 1}}) {
            const std::vector<uint8_t> got = run(ISize(part.w, part.h), part.x, part.y, aligned);
            for (int i = 0; i < 4096; ++i) {
                const int x = i % 64, y = i / 64;
                const bool inside = x >= part.x && x < part.x + part.w && y >= part.y && y < part.y + part.h;
                // Pointers and sources move together, so inside the part every element has the
                // whole tile's value.
                ASSERT_TRUE(sameElement(got, inside ? tile : untouched, i, bytes))
                    << m.name << ": element (" << x << "," << y << ")" << (inside ? " differs" : " was written");
            }
        }
    }
}

// Any one operand off 16-byte alignment takes the unaligned path with the same values; so does a
// destination that is the same tile as a source of its type.
TEST(Sse2Contract, EveryMemberGivesTheSameValuesOnBothPathsAndInPlace)
{
    const std::vector<Member> members = allMembers();
    std::mt19937 rng(1602);
    for (const Member& m : members) {
        const std::vector<std::vector<uint8_t>> inputs = randomInputs(m, rng);
        const MemberRun run{m, inputs};
        const std::size_t n = m.src.size() + 1;
        const std::vector<int> aligned(n, 0);
        const std::vector<uint8_t> want = run(ISize(48, 64), 0, 0, aligned);
        for (std::size_t k = 0; k < n; ++k) {
            for (int shift : {1, 2, 4, 8}) {
                const int codeK = k == 0 ? m.dst : m.src[k - 1];
                if (shift % sampleBytes(codeK) != 0)
                    continue;  // keep every operand on its sample boundary
                std::vector<int> shifts = aligned;
                shifts[k] = shift;
                ASSERT_EQ(run(ISize(48, 64), 0, 0, shifts), want)
                    << m.name << ": operand " << k << " moved by " << shift << " bytes";
            }
        }
        // In place the elements right of the part keep the source's values, so compare the part.
        const int bytes = sampleBytes(m.dst);
        auto samePart = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
            for (int y = 0; y < 64; ++y)
                if (std::memcmp(a.data() + y * 64 * bytes, b.data() + y * 64 * bytes, 48 * bytes) != 0)
                    return false;
            return true;
        };
        for (std::size_t k = 0; k < m.src.size(); ++k) {
            if (m.src[k] != m.dst)
                continue;
            ASSERT_TRUE(samePart(run(ISize(48, 64), 0, 0, aligned, int(k)), want))
                << m.name << ": in place over source " << k;
            ASSERT_TRUE(samePart(run(ISize(48, 64), 0, 0, std::vector<int>(n, 4), int(k)), want))
                << m.name << ": in place over source " << k << ", unaligned";
        }
    }
}

TEST(Sse2Contract, IntegerPartsOfAnyWidthMatchTheScalarLoops)
{
    // The integer members of the multiply, the three-way multiply and both masked interpolations
    // send the 16-column groups of a part of any width to SSE2 and loop over the last columns:
    // every element equals the scalar loop's, and nothing right of the part is written.
    enum Family { Mul, Mul3, ByMask, ByMaskOpacity };
    const int ints[] = {ChannelU8, ChannelU16};
    std::mt19937 rng(63);
    for (Family f : {Mul, Mul3, ByMask, ByMaskOpacity}) {
        for (int code = 0; code < 16; ++code) {
            const int d = ints[code & 1], a = ints[code >> 1 & 1], b = ints[code >> 2 & 1], c = ints[code >> 3];
            if (f == Mul && c != ChannelU8)
                continue;  // two sources
            auto make = [&](int level) {
                SimdCap cap(level);
                BaseDataProcessing::ptr_t k = f == Mul    ? createMulProcessing(d, a, b)
                                              : f == Mul3 ? createMul3Processing(d, a, b, c)
                                                          : createIpol3Processing(d, a, b, c);
                k->setOpacity(f == ByMaskOpacity ? 0.6f : 1.0f);
                return k;
            };
            const BaseDataProcessing::ptr_t forms[2] = {make(0), make(-1)};
            std::vector<uint8_t> src[3];
            for (auto& s : src) {
                s.resize(8192);
                for (auto& v : s)
                    v = uint8_t(rng());
            }
            for (const ISize size : {ISize(17, 3), ISize(40, 64), ISize(63, 64), ISize(15, 2), ISize(33, 1)}) {
                std::vector<uint8_t> out[2];
                for (int i = 0; i < 2; ++i) {
                    out[i].assign(8192, 0x5A);
                    BaseDataProcessing& k = *forms[i];
                    if (f == Mul) {
                        k.process(out[i].data(), src[0].data(), src[1].data(), &size, 0);
                    } else {
                        k.classify(nullptr, nullptr, nullptr);
                        k.process(out[i].data(), src[0].data(), src[1].data(), src[2].data(), &size, 0);
                    }
                }
                const std::string what = "family " + std::to_string(int(f)) + " types " + std::to_string(d) + "," +
                                         std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) +
                                         " part " + std::to_string(size.width) + "x" + std::to_string(size.height);
                ASSERT_EQ(out[1], out[0]) << what;
                const int bytes = d == ChannelU8 ? 1 : 2;
                for (int y = 0; y < 64; ++y)
                    for (int x = size.width * bytes; x < 64 * bytes; ++x)
                        ASSERT_EQ(out[1][size_t(y * 64 * bytes + x)], 0x5A) << what << " wrote (" << x << "," << y << ")";
            }
        }
    }
}
