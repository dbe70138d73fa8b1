// The contrast and comparing modes (linear light, vivid light, pin light, hard mix, difference,
// exclusion, subtract, divide): hand-checked values, every 8-bit pair against a double-precision
// reference of the blend function, and the SSE2 forms against the scalar ones for every operand
// type combination, block shape and value range.

#include "blend_mode_references.h"
#include "kernel_test_support.h"

#include "processing/SeparableModes.h"
#include "simd/SimdLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace KernelTest;

namespace {

using Factory = BaseDataProcessing::ptr_t (*)(int, int, int, int);

struct Mode
{
    const char* name;
    Factory create;
    BlendReference::RefFn ref;
    bool sse2;
};

const Mode modes[] = {
    {"linear_light", createLinearLightProcessing, BlendReference::linearLightRef, false},
    {"vivid_light", createVividLightProcessing, BlendReference::vividLightRef, false},
    {"pin_light", createPinLightProcessing, BlendReference::pinLightRef, false},
    {"hard_mix", createHardMixProcessing, BlendReference::hardMixRef, false},
    {"difference", createDifferenceProcessing, BlendReference::differenceRef, true},
    {"exclusion", createExclusionProcessing, BlendReference::exclusionRef, true},
    {"subtract", createSubtractProcessing, BlendReference::subtractRef, true},
    {"divide", createDivideProcessing, BlendReference::divideRef, true},
};

const Mode& mode(const char* name)
{
    for (const Mode& m : modes)
        if (std::strcmp(m.name, name) == 0)
            return m;
    ADD_FAILURE() << name;
    return modes[0];
}

// One 8-bit element through a kernel of the given SIMD level: a block of 16 equal elements, so that
// a kernel made with SSE2 takes its SSE2 form and one made without takes the scalar one.
int run8(const Mode& m, int level, int x1, int a1, int x2, int a2, float opacity, bool complement)
{
    SimdCap cap(level);
    auto k = m.create(ChannelU8, ChannelU8, ChannelU8, ChannelU8);
    k->setOpacity(opacity);
    k->complement = complement;
    uint8_t d[16], b[16], ba[16], l[16], la[16];
    std::memset(b, x1, 16), std::memset(ba, a1, 16), std::memset(l, x2, 16), std::memset(la, a2, 16);
    const ISize size(16, 1);
    k->process(d, b, ba, l, la, &size, 0);
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(d[i], d[0]);
    return d[0];
}

// Worked values, the same from the scalar and the SSE2 form (halves round up in both: a value must
// not depend on the block width).
TEST(LightDifferenceModes, HandCheckedValues)
{
    struct Case
    {
        const char* mode;
        int x1, a1, x2, a2;
        float opacity;
        bool complement;
        int want;
    };
    const Case cases[] = {
        // 2·Cs + Cb − 1 at the clamps and across the middle.
        {"linear_light", 0, 255, 0, 255, 1, false, 0},
        {"linear_light", 255, 255, 255, 255, 1, false, 255},
        {"linear_light", 255, 255, 0, 255, 1, false, 0},
        {"linear_light", 0, 255, 255, 255, 1, false, 255},
        {"linear_light", 0, 255, 128, 255, 1, false, 1},
        {"linear_light", 1, 255, 127, 255, 1, false, 0},  // g = 2^-23
        {"linear_light", 100, 255, 128, 255, 1, false, 101},
        {"linear_light", 255, 255, 127, 255, 1, false, 254},
        {"linear_light", 95, 88, 253, 142, 1, false, 220},
        {"linear_light", 95, 88, 253, 142, 1, true, 219},
        // The ends of the layer colour win over the backdrop; the halves burn and dodge.
        {"vivid_light", 0, 255, 255, 255, 1, false, 255},
        {"vivid_light", 255, 255, 0, 255, 1, false, 0},
        {"vivid_light", 0, 255, 254, 255, 1, false, 0},
        {"vivid_light", 255, 255, 1, 255, 1, false, 255},
        {"vivid_light", 100, 255, 128, 255, 1, false, 100},
        {"vivid_light", 100, 255, 127, 255, 1, false, 99},
        {"vivid_light", 128, 255, 128, 255, 1, false, 129},
        {"vivid_light", 127, 255, 127, 255, 1, false, 126},
        {"vivid_light", 1, 255, 254, 255, 1, false, 128},
        {"vivid_light", 2, 255, 254, 255, 1, false, 255},
        {"vivid_light", 253, 255, 1, 255, 1, false, 0},
        {"vivid_light", 200, 255, 64, 255, 1, false, 145},
        {"vivid_light", 60, 255, 192, 255, 1, false, 121},
        {"vivid_light", 84, 255, 95, 255, 1, false, 25},
        {"vivid_light", 86, 255, 85, 255, 1, false, 1},
        {"vivid_light", 100, 255, 200, 128, 1, false, 166},
        {"vivid_light", 100, 128, 200, 128, 1, false, 177},
        {"vivid_light", 255, 255, 0, 128, 1, false, 127},
        {"vivid_light", 100, 255, 200, 255, 0.5f, false, 166},
        {"vivid_light", 100, 128, 200, 255, 0.3f, false, 153},
        {"vivid_light", 100, 255, 200, 255, 1, true, 232},
        {"vivid_light", 1, 255, 254, 255, 1, true, 127},
        // Hard mix: 1 − Cb rounded first; a full backdrop gives 1 whatever the layer.
        {"hard_mix", 200, 255, 56, 255, 1, false, 255},
        {"hard_mix", 100, 255, 100, 255, 1, false, 0},
        {"hard_mix", 255, 255, 0, 255, 1, false, 255},
        {"pin_light", 100, 255, 200, 255, 1, false, 145},
        {"pin_light", 100, 255, 20, 255, 1, false, 40},
        {"pin_light", 100, 255, 128, 255, 1, false, 100},
        // Difference.
        {"difference", 200, 255, 50, 255, 1, false, 150},
        {"difference", 200, 255, 50, 255, 1, true, 105},
        {"difference", 200, 255, 50, 255, 0.5f, false, 175},
        {"difference", 200, 255, 50, 255, 0.5f, true, 152},
        {"difference", 255, 255, 0, 255, 1, false, 255},
        {"difference", 255, 255, 0, 255, 1, true, 0},
        {"difference", 255, 255, 255, 128, 1, false, 127},
        {"difference", 255, 255, 0, 128, 1, false, 255},
        {"difference", 255, 128, 0, 255, 1, false, 128},
        {"difference", 255, 128, 255, 255, 1, false, 127},
        {"difference", 158, 204, 190, 68, 1, false, 129},
        // Exclusion.
        {"exclusion", 128, 255, 128, 255, 1, false, 127},
        {"exclusion", 200, 255, 100, 128, 0.5f, false, 186},
        {"exclusion", 200, 255, 100, 128, 0.5f, true, 178},
        {"exclusion", 19, 66, 0, 110, 1, false, 9},
        {"exclusion", 153, 238, 180, 210, 1, false, 127},
        {"exclusion", 19, 66, 0, 110, 1, true, 50},
        {"exclusion", 153, 238, 180, 210, 1, true, 143},
        // Subtract.
        {"subtract", 200, 255, 50, 255, 1, false, 150},
        {"subtract", 50, 255, 200, 255, 1, false, 0},
        // Divide: a black layer gives white, also over black (no division by zero).
        {"divide", 100, 255, 200, 255, 1, false, 128},
        {"divide", 1, 255, 2, 255, 1, false, 128},
        {"divide", 3, 255, 10, 255, 1, false, 77},
        {"divide", 128, 255, 129, 255, 1, false, 253},
        {"divide", 254, 255, 255, 255, 1, false, 254},
        {"divide", 0, 255, 0, 255, 1, false, 255},
        {"divide", 77, 255, 0, 255, 1, false, 255},
        {"divide", 200, 255, 200, 255, 1, false, 255},
        {"divide", 100, 128, 200, 128, 1, false, 142},
        {"divide", 100, 128, 200, 64, 1, false, 125},
        {"divide", 100, 255, 200, 255, 0.5f, false, 114},
        {"divide", 100, 255, 200, 255, 0.0f, false, 100},
        {"divide", 60, 255, 120, 255, 1, true, 0},
        {"divide", 100, 0, 200, 255, 1, true, 200},
        {"divide", 100, 0, 50, 0, 1, true, 100},
    };
    const bool sse2 = simdLevel() >= 1;
    for (const Case& c : cases) {
        const Mode& m = mode(c.mode);
        EXPECT_EQ(run8(m, 0, c.x1, c.a1, c.x2, c.a2, c.opacity, c.complement), c.want)
            << c.mode << " " << c.x1 << "," << c.a1 << "," << c.x2 << "," << c.a2 << " o " << c.opacity << " c "
            << c.complement;
        if (sse2) {
            EXPECT_EQ(run8(m, 1, c.x1, c.a1, c.x2, c.a2, c.opacity, c.complement), c.want)
                << c.mode << " sse2 " << c.x1 << "," << c.a1 << "," << c.x2 << "," << c.a2;
        }
    }
}

// All 65,536 opaque 8-bit pairs, scalar form, against the blend function in double precision
// rounded half up: at most one step off (single-precision steps and halves), and the differing
// pairs few.
TEST(LightDifferenceModes, OpaquePairsFollowTheBlendFunction)
{
    SimdCap scalar(0);
    for (const Mode& m : modes) {
        auto k = m.create(ChannelU8, ChannelU8, ChannelU8, ChannelU8);
        std::vector<uint8_t> x1(65536), x2(65536), a(65536, 255), d(65536);
        for (int i = 0; i < 65536; ++i)
            x1[i] = uint8_t(i >> 8), x2[i] = uint8_t(i);
        // One 64-wide row of every tile-sized run; the kernel walks a run of 4096 as one row.
        const ISize run(4096, 1);
        for (int t = 0; t < 16; ++t)
            k->process(&d[t * 4096], &x1[t * 4096], &a[t * 4096], &x2[t * 4096], &a[t * 4096], &run, 0);
        int off = 0;
        for (int i = 0; i < 65536; ++i) {
            // Hard mix's step lies exactly on x1 + x2 = 255, where the rounded 1 − Cb decides.
            if (m.ref == BlendReference::hardMixRef && x1[i] + x2[i] == 255)
                continue;
            const double want = std::floor(m.ref(x1[i] / 255.0, x2[i] / 255.0) * 255.0 + 0.5);
            const int diff = std::abs(int(d[i]) - int(want));
            ASSERT_LE(diff, 1) << m.name << " x1 " << int(x1[i]) << " x2 " << int(x2[i]);
            off += diff;
        }
        EXPECT_LT(off, 2000) << m.name;
    }
}

// Raw tiles of any sample type.
struct RawTile
{
    explicit RawTile(int type, int misalign)
        : type(type), storage(4096 * 4 + 256)
    {
        const uintptr_t a = reinterpret_cast<uintptr_t>(storage.data());
        base = reinterpret_cast<char*>((a + 63) & ~uintptr_t(63)) + misalign * size();
    }
    int size() const { return type == ChannelU8 ? 1 : type == ChannelU16 ? 2 : 4; }
    void* at(int i) { return base + i * size(); }
    void fill(std::mt19937& rng, Range range, bool uniform)
    {
        for (int i = 0; i < 4096; ++i) {
            if (uniform && i > 0) {
                std::memcpy(at(i), at(0), size());
                continue;
            }
            if (type == ChannelU8)
                *static_cast<uint8_t*>(at(i)) = randomSample<uint8_t>(rng, range);
            else if (type == ChannelU16)
                *static_cast<uint16_t*>(at(i)) = randomSample<uint16_t>(rng, range);
            else
                *static_cast<float*>(at(i)) = randomSample<float>(rng, range);
        }
    }
    int type;
    std::vector<char> storage;
    char* base;
};

int maxOf(int type)
{
    return type == ChannelU8 ? 255 : 65535;
}

// The SSE2 form against the scalar one for every operand type combination of the four modes that
// have one: float destinations bit for bit (where the scalar value is not NaN: the SSE2 form gives
// a NaN ratio 1), integer ones equal but where the SSE2 form rounds a half down to even.
TEST(LightDifferenceModes, Sse2MatchesScalarForEveryTypeCombination)
{
    if (simdLevel() < 1)
        GTEST_SKIP() << "no SSE2";
    struct Shape
    {
        int w, h, misalign;
        bool uniform;
        Range range;
    };
    const Shape shapes[] = {
        {64, 64, 0, false, Range::Nominal}, {4096, 1, 0, false, Range::Nominal}, {48, 64, 1, false, Range::Nominal},
        {16, 7, 3, false, Range::Nominal},  {32, 64, 0, true, Range::Nominal},   {64, 64, 0, false, Range::Wide},
        {16, 64, 5, false, Range::Wide},
    };
    std::mt19937 rng(1234);
    int halves = 0, compared = 0;
    for (const Mode& m : modes) {
        if (!m.sse2)
            continue;
        for (int d : kKernelTypes)
            for (int t1 : kKernelTypes)
                for (int t2 : kKernelTypes)
                    for (int t3 : kKernelTypes)
                        for (const Shape& s : shapes)
                            for (bool complement : {false, true}) {
                                RawTile x1(t1, s.misalign), a1(t1, s.misalign), x2(t2, s.misalign),
                                    a2(t3, s.misalign), ds(d, s.misalign), dv(d, s.misalign);
                                x1.fill(rng, s.range, s.uniform), a1.fill(rng, s.range, s.uniform);
                                x2.fill(rng, s.range, s.uniform), a2.fill(rng, s.range, s.uniform);
                                const float opacity = complement ? 0.7f : 1.0f;
                                BaseDataProcessing::ptr_t ks, kv;
                                {
                                    SimdCap cap(0);
                                    ks = m.create(d, t1, t2, t3);
                                }
                                kv = m.create(d, t1, t2, t3);
                                for (auto* k : {ks.get(), kv.get()}) {
                                    k->setOpacity(opacity);
                                    k->complement = complement;
                                }
                                const ISize size(s.w, s.h);
                                ks->process(ds.at(0), x1.at(0), a1.at(0), x2.at(0), a2.at(0), &size, 0);
                                kv->process(dv.at(0), x1.at(0), a1.at(0), x2.at(0), a2.at(0), &size, 0);
                                for (int y = 0; y < s.h; ++y)
                                    for (int x = 0; x < s.w; ++x) {
                                        const int i = y * 64 + x;
                                        ++compared;
                                        if (d == ChannelF32) {
                                            const float a = *static_cast<float*>(ds.at(i));
                                            const float b = *static_cast<float*>(dv.at(i));
                                            if (std::isnan(a) && s.range == Range::Wide)
                                                continue;
                                            ASSERT_EQ(std::memcmp(&a, &b, 4), 0)
                                                << m.name << " <" << d << t1 << t2 << t3 << "> " << i << " scalar "
                                                << a << " sse2 " << b;
                                            continue;
                                        }
                                        if (s.range == Range::Wide)
                                            continue;  // integer stores of out-of-range floats keep low bits
                                        const int mx = maxOf(d);
                                        auto value = [&](RawTile& t) {
                                            const int v = d == ChannelU8 ? *static_cast<uint8_t*>(t.at(i))
                                                                         : *static_cast<uint16_t*>(t.at(i));
                                            return complement ? mx - v : v;
                                        };
                                        const int vs = value(ds), vv = value(dv);
                                        if (vs == vv)
                                            continue;
                                        ASSERT_TRUE(vv == vs - 1 && vv % 2 == 0)
                                            << m.name << " <" << d << t1 << t2 << t3 << "> " << i << " scalar " << vs
                                            << " sse2 " << vv;
                                        ++halves;
                                    }
                            }
    }
    EXPECT_LT(halves * 100, compared);
}

// The light modes and hard mix: a kernel made with SSE2 runs their four-lane formulas, which must
// give the scalar kernel's values exactly, in every type combination, at the ends and outside
// 0…1 too (a float NaN only needs to be a NaN on both sides).
TEST(LightDifferenceModes, LightModesWithSse2EqualScalarBitForBit)
{
    if (simdLevel() < 1)
        GTEST_SKIP() << "no SSE2";
    struct Shape
    {
        int w, h, misalign;
        bool uniform;
        Range range;
    };
    const Shape shapes[] = {{64, 64, 0, false, Range::Nominal}, {48, 64, 1, false, Range::Nominal},
                            {32, 64, 0, true, Range::Nominal},  {64, 64, 0, false, Range::Wide},
                            {16, 64, 5, false, Range::Wide}};
    std::mt19937 rng(4321);
    int compared = 0;
    for (const Mode& m : modes) {
        if (m.sse2)
            continue;
        for (int d : kKernelTypes)
            for (int t1 : kKernelTypes)
                for (int t2 : kKernelTypes)
                    for (int t3 : kKernelTypes)
                        for (const Shape& s : shapes)
                            for (bool complement : {false, true}) {
                                RawTile x1(t1, s.misalign), a1(t1, s.misalign), x2(t2, s.misalign),
                                    a2(t3, s.misalign), ds(d, s.misalign), dv(d, s.misalign);
                                x1.fill(rng, s.range, s.uniform), a1.fill(rng, s.range, s.uniform);
                                x2.fill(rng, s.range, s.uniform), a2.fill(rng, s.range, s.uniform);
                                BaseDataProcessing::ptr_t ks, kv;
                                {
                                    SimdCap cap(0);
                                    ks = m.create(d, t1, t2, t3);
                                }
                                kv = m.create(d, t1, t2, t3);
                                for (auto* k : {ks.get(), kv.get()}) {
                                    k->setOpacity(complement ? 0.7f : 1.0f);
                                    k->complement = complement;
                                }
                                const ISize size(s.w, s.h);
                                ks->process(ds.at(0), x1.at(0), a1.at(0), x2.at(0), a2.at(0), &size, 0);
                                kv->process(dv.at(0), x1.at(0), a1.at(0), x2.at(0), a2.at(0), &size, 0);
                                const int bytes = d == ChannelU8 ? 1 : d == ChannelU16 ? 2 : 4;
                                for (int y = 0; y < s.h; ++y)
                                    for (int x = 0; x < s.w; ++x) {
                                        const int i = y * 64 + x;
                                        ++compared;
                                        if (d == ChannelF32 && std::isnan(*static_cast<float*>(ds.at(i)))) {
                                            ASSERT_TRUE(std::isnan(*static_cast<float*>(dv.at(i)))) << m.name << i;
                                            continue;
                                        }
                                        ASSERT_EQ(std::memcmp(ds.at(i), dv.at(i), size_t(bytes)), 0)
                                            << m.name << " <" << d << t1 << t2 << t3 << "> " << i << " w " << s.w
                                            << (complement ? " complement" : "");
                                    }
                            }
    }
    EXPECT_GT(compared, 1000000);
}

// Float operands outside 0…1: the light modes keep their blend value within 0…1 (NaN passes), so a
// float result over an opaque backdrop with an opaque layer is the blend value itself.
TEST(LightDifferenceModes, FloatBlendValuesOutsideTheUnitRange)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* mode;
        float cb, cs, want;
    };
    const Case cases[] = {
        {"vivid_light", 0.25f, 0.75f, 0.5f},  {"vivid_light", 0.75f, 0.25f, 0.5f}, {"vivid_light", 0.25f, 0.375f, 0.0f},
        {"vivid_light", 0.5f, 0.875f, 1.0f},  {"vivid_light", 1.5f, 0.75f, 1.0f},  {"vivid_light", -0.5f, 0.75f, 0.0f},
        {"vivid_light", 1.5f, 0.25f, 1.0f},   {"vivid_light", -0.5f, 0.25f, 0.0f}, {"vivid_light", 0.0f, 1.5f, 1.0f},
        {"vivid_light", 1.0f, -0.5f, 0.0f},   {"vivid_light", 1.0f, 1.4e-45f, 1.0f},
        {"vivid_light", 0.5f, 1.4e-45f, 0.0f}, {"vivid_light", 0.3f, 0.5f, 0.3f},
        {"linear_light", 0.1f, 0.5f, 0.100000024f}, {"linear_light", 0.5f, inf, 1.0f},
        {"linear_light", 2.0f, -3.0f, 0.0f},  {"pin_light", 3.0f, 0.9f, 1.0f},     {"pin_light", -1.0f, 0.2f, 0.0f},
    };
    for (const Case& c : cases) {
        const float b = internalFuncVividLight::blend(c.cb, c.cs);
        const float got = std::strcmp(c.mode, "vivid_light") == 0    ? b
                          : std::strcmp(c.mode, "linear_light") == 0 ? internalFuncLinearLight::blend(c.cb, c.cs)
                                                                      : internalFuncPinLight::blend(c.cb, c.cs);
        EXPECT_EQ(got, c.want) << c.mode << " " << c.cb << " " << c.cs;
    }
    EXPECT_TRUE(std::isnan(internalFuncVividLight::blend(std::nanf(""), 0.3f)));
    EXPECT_TRUE(std::isnan(internalFuncLinearLight::blend(std::nanf(""), 0.3f)));

    // Through a float kernel: opaque alphas make the stored value the blend value.
    for (const Mode& m : modes) {
        auto k = m.create(ChannelF32, ChannelF32, ChannelF32, ChannelF32);
        float one = 1.0f, d = 0.0f;
        const ISize px(1, 1);
        for (float cb : {0.0f, 0.2f, 0.5f, 1.0f})
            for (float cs : {0.0f, 0.3f, 0.5f, 0.85f, 1.0f}) {
                k->process(&d, &cb, &one, &cs, &one, &px, 0);
                EXPECT_NEAR(d, m.ref(cb, cs), 2e-6) << m.name << " " << cb << " " << cs;
            }
    }
}

} // namespace
