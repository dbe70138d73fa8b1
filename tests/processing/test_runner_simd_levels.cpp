// A processor that reports no SSE2 runs the plain loops, and those give what the SSE2 loops give:
// every kernel family of the factories, every combination of 8-bit, 16-bit and float operands,
// run through the runners over channels with random, zero, full and mid-valued shared tiles and
// edge tiles, with sources aligned to the tiles and shifted by 16 (so that narrower blocks take
// the SSE2 loops too), at full and partial opacity. The kernels made with simdLevel() capped at 0
// are compared with the others: bit for bit where no float sample becomes an integer (integer
// operands only, or floats only); elsewhere the SSE2 forms round exact halves to even where the
// plain loops round them up, so there they may differ by one step of the integer type.

#include "kernel_test_support.h"

#include "processing/ProcessingFactories.h"
#include "processing/ProcessingRunner.h"
#include "storage/DataChannel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace KernelTest;

namespace {

constexpr int kW = 150, kH = 100;
constexpr int kTypes[] = {ChannelU8, ChannelU16, ChannelF32};

int sizeOf(int type) { return type == ChannelU8 ? 1 : type == ChannelU16 ? 2 : 4; }

void putSample(int type, uint8_t* p, double v)  // v in 0 ... 1
{
    if (type == ChannelU8) {
        *p = uint8_t(v * 255.0 + 0.5);
    } else if (type == ChannelU16) {
        const uint16_t s = uint16_t(v * 65535.0 + 0.5);
        std::memcpy(p, &s, 2);
    } else {
        const float f = float(v);
        std::memcpy(p, &f, 4);
    }
}

// Random samples; tile (k + salt) mod 4 of the grid is uniform 0, full or one half where k is 1,
// 2 or 3, so that the classification paths of the families run as well.
DataChannel::ptr_t operand(int type, unsigned salt, std::mt19937& rng)
{
    DataChannel::ptr_t c(new DataChannel(ISize(kW, kH), type));
    const int es = sizeOf(type);
    std::vector<uint8_t> v(size_t(kW) * kH * es);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (size_t i = 0; i < size_t(kW) * kH; ++i)
        putSample(type, &v[i * es], unit(rng));
    setData(*c, c->rect(), v.data(), unsigned(kW * es));
    for (int n = 0; n < c->tileCount(); ++n) {
        const unsigned kind = (unsigned(n) + salt) % 4;
        if (kind == 0)
            continue;
        uint8_t value[4];
        putSample(type, value, kind == 1 ? 0.0 : kind == 2 ? 1.0 : 0.5);
        c->fillRect(c->tileRect(n), value);
    }
    return c;
}

std::string sampleText(int type, const uint8_t* p)
{
    if (type == ChannelU8)
        return std::to_string(*p);
    if (type == ChannelU16) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return std::to_string(v);
    }
    float f;
    std::memcpy(&f, p, 4);
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(f));
    return text;
}

// A sample on the 0 ... 1 scale.
double valueOf(int type, const uint8_t* p)
{
    if (type == ChannelU8)
        return *p / 255.0;
    if (type == ChannelU16) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v / 65535.0;
    }
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// How far the two forms may part: nothing unless a float sample meets an integer type; then one
// step of the coarsest integer type involved.
double roundingStep(const std::vector<int>& types)
{
    bool anyFloat = false, any8 = false, any16 = false;
    for (int t : types) {
        anyFloat = anyFloat || t == ChannelF32;
        any8 = any8 || t == ChannelU8;
        any16 = any16 || t == ChannelU16;
    }
    if (!anyFloat || (!any8 && !any16))
        return 0.0;
    return (any8 ? 1.0 / 255.0 : 1.0 / 65535.0) * 1.0001;
}

std::vector<uint8_t> bytesOf(const DataChannel& c)
{
    std::vector<uint8_t> v(size_t(c.width()) * c.height() * size_t(c.elementSize()));
    getData(c, c.rect(), v.data(), unsigned(c.width() * c.elementSize()));
    return v;
}

using Make = std::function<BaseDataProcessing::ptr_t(const std::vector<int>&)>;

struct Family
{
    const char* name;
    int sources;
    Make make;
};

const Family kFamilies[] = {
    {"AlphaBlend", 2, [](const std::vector<int>& t) { return createAlphaBlendProcessing(t[0], t[1], t[2]); }},
    {"CopyNotZero", 2, [](const std::vector<int>& t) { return createCopyNotZeroProcessing(t[0], t[1], t[2]); }},
    {"InvertMul", 2, [](const std::vector<int>& t) { return createInvertMulProcessing(t[0], t[1], t[2]); }},
    {"Mul", 2, [](const std::vector<int>& t) { return createMulProcessing(t[0], t[1], t[2]); }},
    {"Mul3", 3, [](const std::vector<int>& t) { return createMul3Processing(t[0], t[1], t[2], t[3]); }},
    {"Ipol3", 3, [](const std::vector<int>& t) { return createIpol3Processing(t[0], t[1], t[2], t[3]); }},
};

// The destination after one run of the family's kernel, made at the given SIMD cap.
std::vector<uint8_t> runOnce(const Family& f, const std::vector<int>& types, int cap, float opacity, IPoint shift,
                             unsigned seed)
{
    std::mt19937 rng(seed);
    DataChannel::ptr_t dst = operand(types[0], 0, rng);
    std::vector<DataChannel::ptr_t> src;
    for (int k = 1; k <= f.sources; ++k)
        src.push_back(operand(types[size_t(k)], unsigned(k), rng));
    BaseDataProcessing::ptr_t kernel;
    {
        SimdCap c(cap);
        kernel = f.make(types);
    }
    if (!kernel)
        return {};
    kernel->setOpacity(opacity);
    ProcessingTarget t;
    t.channel = dst.get();
    t.area = RectRegion(IRect(0, 0, kW, kH));
    const ProcessingSource s1{src[0].get(), IPoint()};
    const ProcessingSource last{src.back().get(), shift};
    if (f.sources == 2)
        runProcessing3(*kernel, t, s1, last);
    else
        runProcessing4(*kernel, t, s1, {src[1].get(), IPoint()}, last);
    return bytesOf(*dst);
}

class RunnerSimdLevels : public ::testing::TestWithParam<Family>
{
};

TEST_P(RunnerSimdLevels, NoSse2RunsThePlainLoopsWithTheSseResults)
{
    const Family& f = GetParam();
    std::vector<std::vector<int>> combos;
    for (int d : kTypes)
        for (int a : kTypes)
            for (int b : kTypes) {
                if (f.sources == 2) {
                    combos.push_back({d, a, b});
                } else {
                    for (int c : kTypes)
                        combos.push_back({d, a, b, c});
                }
            }
    unsigned seed = 1;
    int compared = 0;
    for (const std::vector<int>& types : combos)
        for (float opacity : {1.0f, 0.6f})
            for (IPoint shift : {IPoint(0, 0), IPoint(16, 3)}) {
                ++seed;
                const std::vector<uint8_t> plain = runOnce(f, types, 0, opacity, shift, seed);
                const std::vector<uint8_t> fast = runOnce(f, types, -1, opacity, shift, seed);
                if (plain.empty())
                    continue;  // a combination the family does not have
                ++compared;
                ASSERT_EQ(plain.size(), fast.size());
                const int es = sizeOf(types[0]);
                const double step = roundingStep(types);
                for (size_t i = 0; i < plain.size(); i += size_t(es))
                    if (std::fabs(valueOf(types[0], &plain[i]) - valueOf(types[0], &fast[i])) > step) {
                        const size_t e = i / size_t(es);
                        std::string t;
                        for (int x : types)
                            t += std::to_string(x) + " ";
                        FAIL() << f.name << " types " << t << "opacity " << opacity << " shift " << shift.x
                               << " differs at (" << e % kW << ", " << e / kW << "): " << sampleText(types[0], &plain[i])
                               << " without SSE2, " << sampleText(types[0], &fast[i]) << " with it";
                    }
            }
    EXPECT_GT(compared, 0);
}

INSTANTIATE_TEST_SUITE_P(Families, RunnerSimdLevels, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& i) { return std::string(i.param.name); });

} // namespace
