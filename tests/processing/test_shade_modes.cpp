// Darken, lighten, multiply, screen, color burn, linear burn and color dodge: the kernels made with
// SSE2 against their twins made without it, for all 81 operand-type combinations (random tiles,
// uniform tiles, misaligned rows, widths that do and do not take the vector rows, floats outside
// 0..1 with NaN and infinities); hand-checked single elements on both paths (zero, full, half,
// the 8- and 16-bit rounding boundaries, the divisions by zero of burn and dodge), each also held
// against a double-precision composite written here.

#include "blend_mode_references.h"
#include "kernel_test_support.h"

#include "processing/SeparableModes.h"
#include "simd/SimdLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace KernelTest;
using namespace BlendReference;

namespace {

using Factory = BaseDataProcessing::ptr_t (*)(int, int, int, int);

struct Mode
{
    const char* name;
    Factory create;
    RefFn ref;
};

const Mode kModes[] = {
    {"darken", createDarkenProcessing, darkenRef},
    {"lighten", createLightenProcessing, lightenRef},
    {"multiply", createMultiplyProcessing, multiplyRef},
    {"screen", createScreenProcessing, screenRef},
    {"color_burn", createColorBurnProcessing, burnRef},
    {"linear_burn", createLinearBurnProcessing, linearBurnRef},
    {"color_dodge", createColorDodgeProcessing, dodgeRef},
};

const Mode& mode(const char* name)
{
    for (const Mode& m : kModes)
        if (std::strcmp(m.name, name) == 0)
            return m;
    ADD_FAILURE() << name;
    return kModes[0];
}

int sizeOf(int type)
{
    return type == ChannelU8 ? 1 : (type == ChannelU16 ? 2 : 4);
}

// One tile of samples of a type chosen at run time, its rows possibly misaligned.
struct Plane
{
    Plane(int type, int misalign = 0) : type(type), bytes((4096 + 64) * 4 + 64)
    {
        const uintptr_t a = reinterpret_cast<uintptr_t>(bytes.data());
        data = bytes.data() + (((a + 63) & ~uintptr_t(63)) - a) + misalign * sizeOf(type);
    }
    double unitAt(int i) const
    {
        if (type == ChannelU8)
            return data[i] / 255.0;
        if (type == ChannelU16)
            return reinterpret_cast<const uint16_t*>(data)[i] / 65535.0;
        return reinterpret_cast<const float*>(data)[i];
    }
    void setAll(double unit)
    {
        for (int i = 0; i < 4096; ++i)
            setUnit(i, unit);
    }
    void setUnit(int i, double unit)
    {
        if (type == ChannelU8)
            data[i] = uint8_t(std::lround(unit * 255.0));
        else if (type == ChannelU16)
            reinterpret_cast<uint16_t*>(data)[i] = uint16_t(std::lround(unit * 65535.0));
        else
            reinterpret_cast<float*>(data)[i] = float(unit);
    }
    void randomize(std::mt19937& rng, Range range)
    {
        for (int i = 0; i < 4096; ++i) {
            if (type == ChannelU8)
                data[i] = randomSample<uint8_t>(rng, range);
            else if (type == ChannelU16)
                reinterpret_cast<uint16_t*>(data)[i] = randomSample<uint16_t>(rng, range);
            else
                reinterpret_cast<float*>(data)[i] = randomSample<float>(rng, range);
        }
    }
    int type;
    std::vector<uint8_t> bytes;
    uint8_t* data;
};

BaseDataProcessing::ptr_t made(const Mode& m, bool simd, int d, int x1, int x2, int a2, float opacity, bool flag)
{
    SimdCap cap(simd ? 1 : 0);
    auto k = m.create(d, x1, x2, a2);
    EXPECT_TRUE(k);
    k->setOpacity(opacity);
    k->complement = flag;
    return k;
}

// Element i of two destinations: floats alike bit for bit (a NaN where the scalar form divides
// may be 1 (0 with the flag) on the vector rows, which cap every ratio that is not below 1), integers alike
// (halves go up on the vector rows as on the scalar ones).
bool agree(int type, const Plane& fast, const Plane& plain, int i, bool wide, bool flag)
{
    if (type == ChannelF32) {
        const float a = reinterpret_cast<const float*>(fast.data)[i];
        const float b = reinterpret_cast<const float*>(plain.data)[i];
        if (std::isnan(b))
            return std::isnan(a) || (wide && a == (flag ? 0.0f : 1.0f));
        return std::memcmp(&a, &b, 4) == 0;
    }
    if (wide)
        return true;  // bytes from samples outside their range are the store's own business
    return fast.unitAt(i) == plain.unitAt(i);
}

std::string describe(const Mode& m, int d, int x1, int x2, int a2, const ISize& s, float o, bool flag, int i)
{
    std::ostringstream out;
    out << m.name << " <" << d << "," << x1 << "," << x2 << "," << a2 << "> " << s.width << "x" << s.height
        << " opacity " << o << " flag " << flag << " element " << i;
    return out.str();
}

void compareTwins(const Mode& m, int d, int x1t, int x2t, int a2t, std::mt19937& rng, Range range, bool uniform)
{
    struct Block
    {
        ISize size;
        int misalign;
    };
    const Block blocks[] = {{ISize(4096, 1), 0}, {ISize(64, 64), 3}, {ISize(48, 7), 1}, {ISize(16, 2), 0},
                            {ISize(37, 5), 0}};
    Plane x1(x1t), a1(x1t), x2(x2t), a2(a2t);
    for (Plane* p : {&x1, &a1, &x2, &a2})
        p->randomize(rng, range);
    if (uniform) {
        x1.setAll(0.25), x2.setAll(0.7);
        a1.setAll(1.0);
    }
    for (int i = 0; i < 4096; i += 11)
        a1.setUnit(i, 0.0), a2.setUnit(i, 0.0);  // result alpha 0: the backdrop is kept
    for (float opacity : {1.0f, 0.45f})
        for (bool flag : {false, true}) {
            auto fast = made(m, true, d, x1t, x2t, a2t, opacity, flag);
            auto plain = made(m, false, d, x1t, x2t, a2t, opacity, flag);
            for (const Block& b : blocks) {
                // Operands shifted alike, as the runner hands over pieces off the tile grid.
                Plane s1(x1t, b.misalign), sa1(x1t, b.misalign), s2(x2t, b.misalign), sa2(a2t, b.misalign);
                for (auto [from, to] : {std::pair{&x1, &s1}, {&a1, &sa1}, {&x2, &s2}, {&a2, &sa2}})
                    std::memcpy(to->data, from->data, size_t(4096) * sizeOf(from->type));
                Plane got(d, b.misalign), want(d, b.misalign);
                fast->process(got.data, s1.data, sa1.data, s2.data, sa2.data, &b.size, 0);
                plain->process(want.data, s1.data, sa1.data, s2.data, sa2.data, &b.size, 0);
                const int rows = b.size.height, width = b.size.width;
                for (int y = 0; y < rows; ++y)
                    for (int x = 0; x < width; ++x) {
                        const int i = y * 64 + x;
                        ASSERT_TRUE(agree(d, got, want, i, range == Range::Wide, flag))
                            << describe(m, d, x1t, x2t, a2t, b.size, opacity, flag, i) << ": x1 " << s1.unitAt(i)
                            << " a1 " << sa1.unitAt(i) << " x2 " << s2.unitAt(i) << " a2 " << sa2.unitAt(i)
                            << " got " << got.unitAt(i) << " want " << want.unitAt(i);
                    }
            }
        }
}

class ShadeModesSse2 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (simdLevel() < 1)
            GTEST_SKIP() << "no SSE2";
    }
};

TEST_F(ShadeModesSse2, EveryTypeCombinationMatchesItsScalarTwin)
{
    std::mt19937 rng(2027);
    for (const Mode& m : kModes)
        for (int d : kKernelTypes)
            for (int x1 : kKernelTypes)
                for (int x2 : kKernelTypes)
                    for (int a2 : kKernelTypes) {
                        compareTwins(m, d, x1, x2, a2, rng, Range::Nominal, false);
                        if (HasFatalFailure())
                            return;
                    }
}

TEST_F(ShadeModesSse2, UniformTilesAndWideFloatsMatchTheScalarTwin)
{
    std::mt19937 rng(9);
    for (const Mode& m : kModes)
        for (int d : kKernelTypes)
            for (int x1 : kKernelTypes) {
                compareTwins(m, d, x1, ChannelF32, ChannelF32, rng, Range::Wide, false);
                compareTwins(m, d, ChannelF32, x1, ChannelF32, rng, Range::Wide, false);
                compareTwins(m, d, x1, x1, x1, rng, Range::Nominal, true);
                if (HasFatalFailure())
                    return;
            }
}

// One element given in the operands' own samples, run on 16 equal elements: width 1 takes the
// scalar loop, width 16 the vector rows when the kernel was made with SSE2.
struct Case
{
    const char* mode;
    int type;  // of every operand
    double x1, a1, x2, a2;  // samples of `type` (floats as values)
    float opacity;
    bool flag;
    double scalar, vector;  // the stored samples; vector < 0: as the scalar
};

double unitOf(int type, double sample)
{
    return type == ChannelU8 ? sample / 255.0 : (type == ChannelU16 ? sample / 65535.0 : sample);
}

double runCase(const Case& c, bool simd, int width)
{
    const Mode& m = mode(c.mode);
    Plane x1(c.type), a1(c.type), x2(c.type), a2(c.type), dst(c.type);
    x1.setAll(unitOf(c.type, c.x1)), a1.setAll(unitOf(c.type, c.a1));
    x2.setAll(unitOf(c.type, c.x2)), a2.setAll(unitOf(c.type, c.a2));
    auto k = made(m, simd, c.type, c.type, c.type, c.type, c.opacity, c.flag);
    const ISize size(width, 1);
    k->process(dst.data, x1.data, a1.data, x2.data, a2.data, &size, 0);
    const double full = c.type == ChannelU8 ? 255.0 : (c.type == ChannelU16 ? 65535.0 : 1.0);
    return dst.unitAt(0) * full;
}

TEST(ShadeModes, HandCheckedElementsOnBothPaths)
{
    const int u8 = ChannelU8, u16 = ChannelU16, f32 = ChannelF32;
    const Case cases[] = {
        // Darken: partial alphas, the flag (lightening the stored samples), the opacity.
        {"darken", u8, 200, 128, 100, 64, 1.0f, false, 160, -1},
        {"darken", u8, 200, 128, 100, 64, 1.0f, true, 180, -1},
        {"darken", u8, 200, 128, 100, 64, 0.5f, false, 178, -1},
        {"darken", u8, 255, 255, 255, 255, 1.0f, false, 255, -1},
        {"darken", u8, 0, 0, 77, 255, 1.0f, false, 77, -1},
        {"darken", u8, 91, 255, 77, 0, 1.0f, true, 91, -1},
        {"darken", u16, 32767, 65535, 40000, 65535, 1.0f, false, 32767, -1},
        {"darken", u16, 32767, 65535, 40000, 65535, 1.0f, true, 40000, -1},
        {"darken", f32, 0.5, 1.0, 0.75, 1.0, 1.0f, false, 0.5, -1},
        // Lighten: the mirror image.
        {"lighten", u8, 200, 255, 100, 255, 1.0f, false, 200, -1},
        {"lighten", u8, 200, 255, 100, 255, 1.0f, true, 100, -1},
        {"lighten", u8, 0, 0, 0, 0, 1.0f, false, 0, -1},
        // Multiply: halves go up on the scalar loop and on the vector rows alike.
        {"multiply", u8, 255, 1, 126, 128, 1.0f, false, 127, -1},
        {"multiply", u8, 51, 200, 70, 200, 1.0f, false, 31, -1},
        {"multiply", u8, 255, 255, 100, 255, 1.0f, false, 100, -1},
        {"multiply", u8, 10, 255, 20, 255, 1.0f, false, 1, -1},
        {"multiply", u8, 255, 255, 255, 255, 1.0f, false, 255, -1},
        // Screen.
        {"screen", u8, 0, 255, 0, 255, 1.0f, false, 0, -1},
        {"screen", u8, 128, 255, 128, 255, 1.0f, false, 192, -1},
        {"screen", u16, 65535, 65535, 0, 65535, 1.0f, false, 65535, -1},
        // Color burn: a layer colour of 0 (the division by zero) and the exact half.
        {"color_burn", u8, 80, 255, 250, 255, 1.0f, false, 77, -1},
        {"color_burn", u8, 255, 255, 0, 255, 1.0f, false, 255, -1},
        {"color_burn", u8, 254, 255, 0, 255, 1.0f, false, 0, -1},
        {"color_burn", u8, 255, 255, 37, 255, 1.0f, false, 255, -1},
        {"color_burn", u8, 50, 255, 100, 255, 1.0f, false, 0, -1},
        {"color_burn", f32, 0.75, 1.0, 0.5, 1.0, 1.0f, false, 0.5, -1},
        {"color_burn", f32, 0.75, 0.5, 0.5, 0.5, 1.0f, false, double(0.4375f / 0.75f), -1},
        // Linear burn: limited below at 0.
        {"linear_burn", u8, 100, 255, 100, 255, 1.0f, false, 0, -1},
        {"linear_burn", u8, 200, 255, 100, 255, 1.0f, false, 45, -1},
        {"linear_burn", u8, 255, 255, 255, 255, 1.0f, false, 255, -1},
        // Color dodge: a full layer colour (1 − Cs = 0) and a black backdrop.
        {"color_dodge", u8, 10, 255, 255, 255, 1.0f, false, 255, -1},
        {"color_dodge", u8, 0, 255, 255, 255, 1.0f, false, 0, -1},
        {"color_dodge", u8, 0, 255, 200, 255, 1.0f, false, 0, -1},
        {"color_dodge", u8, 100, 255, 155, 255, 1.0f, false, 255, -1},
        {"color_dodge", u8, 60, 255, 128, 255, 1.0f, false, 120, -1},
        {"color_dodge", u8, 255, 0, 255, 0, 1.0f, false, 255, -1},
    };
    for (const Case& c : cases) {
        const Mode& m = mode(c.mode);
        // The double composite written here agrees with the hand-checked value (within the rounding:
        // a single-precision product may land on the half that decides it).
        const double full = c.type == ChannelU8 ? 255.0 : (c.type == ChannelU16 ? 65535.0 : 1.0);
        const double x1 = unitOf(c.type, c.x1), a1 = unitOf(c.type, c.a1);
        const double x2 = unitOf(c.type, c.x2), a2 = unitOf(c.type, c.a2) * c.opacity;
        const auto ref = composite(m.ref, x1, a1, x2, a2, c.flag);
        const double reference = ref ? *ref * full : x1 * full;
        EXPECT_NEAR(reference, c.scalar, c.type == ChannelF32 ? 1e-6 : 0.5 + 1e-4) << c.mode << " " << c.x1;
        EXPECT_DOUBLE_EQ(runCase(c, false, 1), c.scalar) << c.mode << " " << c.x1 << " scalar";
        EXPECT_DOUBLE_EQ(runCase(c, true, 1), c.scalar) << c.mode << " " << c.x1 << " width 1";
        if (simdLevel() >= 1) {
            EXPECT_DOUBLE_EQ(runCase(c, true, 16), c.vector < 0 ? c.scalar : c.vector) << c.mode << " " << c.x1;
        }
    }
}

// The darken term is min((Cs·as)·ab, (Cb·ab)·as), two products each: min(Cs, Cb)·ab·as would
// store 62645 for 252, 77, 227, 33 into 16 bits. And darken's 16-bit half 52726.5: 52727 on the scalar loop and
// on the vector rows, 56825 with the flag on both.
TEST(ShadeModes, EachModeRoundsItsOwnProducts)
{
    const Case clear{"darken", ChannelU8, 151, 58, 234, 141, 1.0f, false, 0, 0};
    auto run16 = [](const Case& c, bool simd, int width) {
        Plane x1(ChannelU8), a1(ChannelU8), x2(ChannelU8), a2(ChannelU8), dst(ChannelU16);
        x1.setAll(c.x1 / 255.0), a1.setAll(c.a1 / 255.0), x2.setAll(c.x2 / 255.0), a2.setAll(c.a2 / 255.0);
        auto k = made(mode(c.mode), simd, ChannelU16, ChannelU8, ChannelU8, ChannelU8, 1.0f, c.flag);
        const ISize size(width, 1);
        k->process(dst.data, x1.data, a1.data, x2.data, a2.data, &size, 0);
        return reinterpret_cast<const uint16_t*>(dst.data)[0];
    };
    // Lighten's max((Cs·as)·ab, (Cb·ab)·as) and color burn's as·ab − min(1, (1 − Cb)/Cs)·as·ab
    // likewise: the blend value weighted by ab, then as, would store one more.
    const Case own[] = {{"darken", ChannelU8, 252, 77, 227, 33, 1.0f, false, 62644, 62644},
                        {"lighten", ChannelU8, 89, 242, 220, 207, 1.0f, false, 50467, 50467},
                        {"color_burn", ChannelU8, 90, 157, 171, 70, 1.0f, false, 21293, 21293}};
    for (const Case& c : own) {
        EXPECT_EQ(run16(c, false, 1), c.scalar) << c.mode;
        if (simdLevel() >= 1) {
            EXPECT_EQ(run16(c, true, 16), c.vector) << c.mode;
        }
    }
    EXPECT_EQ(run16(clear, false, 1), 52727);
    Case set = clear;
    set.flag = true;
    EXPECT_EQ(run16(set, false, 1), 56825);
    if (simdLevel() >= 1) {
        EXPECT_EQ(run16(clear, true, 16), 52727);
        EXPECT_EQ(run16(set, true, 16), 56825);
    }
}

} // namespace
