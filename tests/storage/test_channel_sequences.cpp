// Long random sequences of channel operations on odd sizes and all four standard types, against a
// plain row-major model: fills, copies from a channel of another type at offsets that leave the
// channels, buffer writes and reads, single-element writes, uniformity queries, shrinking
// resizes and converting copies. The model converts with the formulas written out below, so a
// fault in the tile walk, the clipping or a conversion shows as a differing element.

#include "storage/DataChannel.h"

#include "storage/test_channel_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::DataStorage::testing;

namespace {

int sizeOf(int type) { return 1 << (-type - 1); }

// One sample as a double in the scale of its type (0 ... 255, 0 ... 65535, 0 ... 1).
double load(int type, const uint8_t* p)
{
    switch (type) {
    case ChannelU8: return *p;
    case ChannelU16: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    case ChannelF32: { float v; std::memcpy(&v, p, 4); return v; }
    default: { double v; std::memcpy(&v, p, 8); return v; }
    }
}

// The conversion formulas: integers scale by 257 and round with (v + 127) / 257; floats add 0.5
// and truncate; the float side multiplies by the nearest float or double to 1/255 and 1/65535.
void convertOne(int dt, uint8_t* d, int st, const uint8_t* s)
{
    if (dt == st) {
        std::memcpy(d, s, size_t(sizeOf(dt)));
        return;
    }
    const double v = load(st, s);
    const bool fromFloat = st == ChannelF32 || st == ChannelF64;
    if (dt == ChannelU8 || dt == ChannelU16) {
        const double top = dt == ChannelU8 ? 255.0 : 65535.0;
        long long t;
        if (fromFloat)
            t = st == ChannelF32 ? (long long)(float(float(v) * float(top)) + 0.5f) : (long long)(v * top + 0.5);
        else
            t = dt == ChannelU8 ? (long long)(v + 127) / 257 : (long long)v * 257;
        if (dt == ChannelU8)
            *d = uint8_t(t);
        else {
            const uint16_t w = uint16_t(t);
            std::memcpy(d, &w, 2);
        }
    } else if (dt == ChannelF32) {
        float f = st == ChannelU8 ? float(v) * 0.003921568859368563f
                  : st == ChannelU16 ? float(v) * 1.5259021893143654e-05f : float(v);
        std::memcpy(d, &f, 4);
    } else {
        double f = st == ChannelU8 ? v * 0.00392156862745098 : st == ChannelU16 ? v * 1.5259021896696422e-05 : v;
        std::memcpy(d, &f, 8);
    }
}

// A sample of a type; float samples are k / 255 or k / 65535, where rounding has no ties.
void randomSample(int type, uint8_t* p, std::mt19937& rng)
{
    const unsigned k = rng();
    switch (type) {
    case ChannelU8: *p = uint8_t(k & 7);  // few values, so that fills and writes meet uniform tiles
        break;
    case ChannelU16: { const uint16_t v = uint16_t((k & 7) * 9001); std::memcpy(p, &v, 2); break; }
    case ChannelF32: { const float v = (k & 1) ? float(k % 256) / 255.0f : float(k % 65536) / 65535.0f;
        std::memcpy(p, &v, 4); break; }
    default: { const double v = double(k % 256) / 255.0; std::memcpy(p, &v, 8); break; }
    }
}

struct Model
{
    int type, w, h;
    std::vector<uint8_t> px;
    Model(int t, int width, int height) : type(t), w(width), h(height), px(size_t(width) * height * sizeOf(t), 0) {}
    uint8_t* at(int x, int y) { return &px[(size_t(y) * w + x) * size_t(sizeOf(type))]; }
    IRect rect() const { return IRect(0, 0, w, h); }
};

// Every element of the channel against the model, bytes compared (NaN never occurs).
void expectEqual(const DataChannel& c, Model& m, const char* after, int step)
{
    ASSERT_EQ(c.width(), m.w);
    ASSERT_EQ(c.height(), m.h);
    const int es = sizeOf(m.type);
    DataChannel::TileReadOnly r(&c, -1);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            r.switchTo(c.tileNumber(x >> 6, y >> 6));
            if (std::memcmp(r.element(x, y), m.at(x, y), size_t(es)) != 0) {
                ADD_FAILURE() << after << " (step " << step << ") differs at (" << x << ", " << y << "): "
                              << load(m.type, r.element(x, y)) << " != " << load(m.type, m.at(x, y));
                return;
            }
        }
}

IRect randomRect(int w, int h, std::mt19937& rng)
{
    // Up to 40 elements outside on each side, often exactly on tile borders.
    auto edge = [&](int n) {
        const int k = int(rng() % 4);
        if (k == 0)
            return int(rng() % unsigned(n / 64 + 1)) * 64;
        return int(rng() % unsigned(n + 80)) - 40;
    };
    int l = edge(w), r = edge(w), t = edge(h), b = edge(h);
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    return IRect(l, t, r, b);
}

void fillStep(DataChannel& c, Model& m, std::mt19937& rng)
{
    const IRect r = randomRect(m.w, m.h, rng);
    uint8_t v[8];
    randomSample(m.type, v, rng);
    c.fillRect(r, v);
    const IRect k = r.intersected(m.rect());
    for (int y = k.top; y < k.bottom; ++y)
        for (int x = k.left; x < k.right; ++x)
            std::memcpy(m.at(x, y), v, size_t(sizeOf(m.type)));
}

void copyStep(DataChannel& c, Model& m, const DataChannel& s, Model& sm, std::mt19937& rng)
{
    const IRect r = randomRect(sm.w, sm.h, rng);
    const IPoint p(int(rng() % unsigned(m.w + 60)) - 30, int(rng() % unsigned(m.h + 60)) - 30);
    c.copyRect(s, r, p);
    if (r.isEmpty())
        return;
    const IRect q0 = r.intersected(sm.rect());
    if (q0.isEmpty())
        return;
    const int dx = p.x - r.left, dy = p.y - r.top;
    const IRect d = IRect(q0.left + dx, q0.top + dy, q0.right + dx, q0.bottom + dy).intersected(m.rect());
    for (int y = d.top; y < d.bottom; ++y)
        for (int x = d.left; x < d.right; ++x)
            convertOne(m.type, m.at(x, y), sm.type, sm.at(x - dx, y - dy));
}

IRect insideRect(int w, int h, std::mt19937& rng)
{
    const int l = int(rng() % unsigned(w)), t = int(rng() % unsigned(h));
    return IRect(l, t, l + 1 + int(rng() % unsigned(w - l)), t + 1 + int(rng() % unsigned(h - t)));
}

void bufferStep(DataChannel& c, Model& m, std::mt19937& rng)
{
    const IRect r = insideRect(m.w, m.h, rng);
    const int es = sizeOf(m.type);
    const unsigned stride = unsigned((r.right - r.left) * es + 8 * int(rng() % 3));
    std::vector<uint8_t> buf(size_t(stride) * size_t(r.bottom - r.top));
    const bool uniform = rng() % 3 == 0;
    uint8_t v[8];
    randomSample(m.type, v, rng);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            uint8_t* b = &buf[size_t(y - r.top) * stride + size_t(x - r.left) * es];
            if (!uniform)
                randomSample(m.type, v, rng);
            std::memcpy(b, v, size_t(es));
            std::memcpy(m.at(x, y), v, size_t(es));
        }
    setData(c, r, buf.data(), stride);
    // Reading back another rectangle through getData, against the model.
    const IRect g = insideRect(m.w, m.h, rng);
    std::vector<uint8_t> out(size_t(g.right - g.left) * size_t(g.bottom - g.top) * es);
    getData(c, g, out.data(), unsigned((g.right - g.left) * es));
    for (int y = g.top; y < g.bottom; ++y)
        for (int x = g.left; x < g.right; ++x) {
            const uint8_t* b = &out[(size_t(y - g.top) * size_t(g.right - g.left) + size_t(x - g.left)) * es];
            if (std::memcmp(b, m.at(x, y), size_t(es)) != 0) {
                ADD_FAILURE() << "getData differs at (" << x << ", " << y << ")";
                return;
            }
        }
}

void pokeStep(DataChannel& c, Model& m, std::mt19937& rng)
{
    const int x = int(rng() % unsigned(m.w)), y = int(rng() % unsigned(m.h));
    uint8_t v[8];
    randomSample(m.type, v, rng);
    DataChannel::TileReadWrite wr(&c, c.tileNumber(x >> 6, y >> 6), int(rng() % 2));
    std::memcpy(wr.element(x, y), v, size_t(sizeOf(m.type)));
    std::memcpy(m.at(x, y), v, size_t(sizeOf(m.type)));
}

void uniformStep(const DataChannel& c, Model& m, std::mt19937& rng, int step)
{
    const IRect r = randomRect(m.w, m.h, rng);
    const IRect k = r.isEmpty() ? r : r.intersected(m.rect());
    bool expected = true;
    for (int y = k.top; y < k.bottom && expected; ++y)
        for (int x = k.left; x < k.right && expected; ++x)
            expected = std::memcmp(m.at(x, y), m.at(k.left, k.top), size_t(sizeOf(m.type))) == 0;
    uint8_t out[8] = {0xab, 0xab, 0xab, 0xab, 0xab, 0xab, 0xab, 0xab};
    // A whole tile left NotUniform may be answered "not uniform" unscanned; a uniform answer must hold.
    const bool said = c.isUniform(r, out);
    ASSERT_TRUE(!said || expected) << "step " << step << " rect " << r.left << "," << r.top << ","
                                   << r.right << "," << r.bottom;
    if (said && !k.isEmpty()) {
        EXPECT_EQ(std::memcmp(out, m.at(k.left, k.top), size_t(sizeOf(m.type))), 0) << "step " << step;
    }
}

void shrinkStep(DataChannel& c, Model& m, std::mt19937& rng)
{
    const int w = 1 + int(rng() % unsigned(m.w)), h = 1 + int(rng() % unsigned(m.h));
    c.resize(ISize(w, h), true);
    Model n(m.type, w, h);
    // Shrinking keeps every element inside the new size.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memcpy(n.at(x, y), m.at(x, y), size_t(sizeOf(m.type)));
    m = n;
}

struct SequenceCase
{
    int type, w, h, sourceType, sw, sh;
    unsigned seed;
};

class ChannelSequences : public ::testing::TestWithParam<SequenceCase>
{
};

TEST_P(ChannelSequences, FollowTheModel)
{
    const SequenceCase k = GetParam();
    std::mt19937 rng(k.seed);
    DataChannel c(ISize(k.w, k.h), k.type);
    Model m(k.type, k.w, k.h);
    DataChannel s(ISize(k.sw, k.sh), k.sourceType);
    Model sm(k.sourceType, k.sw, k.sh);
    for (int i = 0; i < 6; ++i)
        bufferStep(s, sm, rng);
    expectEqual(s, sm, "source", -1);
    for (int step = 0; step < 160 && !HasFailure(); ++step) {
        switch (rng() % 7) {
        case 0: fillStep(c, m, rng); break;
        case 1: copyStep(c, m, s, sm, rng); break;
        case 2: bufferStep(c, m, rng); break;
        case 3: pokeStep(c, m, rng); break;
        case 4: uniformStep(c, m, rng, step); break;
        case 5: {
            // From a copy of the channel itself, which shares its tiles until either is written.
            const DataChannel snapshot(c);
            Model sn = m;
            copyStep(c, m, snapshot, sn, rng);
            break;
        }
        default:
            if (rng() % 8 == 0)
                shrinkStep(c, m, rng);
            else
                fillStep(c, m, rng);
        }
        if (step % 16 == 15)
            expectEqual(c, m, "sequence", step);
    }
    expectEqual(c, m, "sequence end", 160);
    // A converting copy of the result into every standard type, element by element.
    for (int t : {ChannelU8, ChannelU16, ChannelF32, ChannelF64}) {
        const DataChannel converted(c, t);
        Model cm(t, m.w, m.h);
        for (int y = 0; y < m.h; ++y)
            for (int x = 0; x < m.w; ++x)
                convertOne(t, cm.at(x, y), m.type, m.at(x, y));
        expectEqual(converted, cm, "converted", t);
    }
}

std::vector<SequenceCase> sequenceCases()
{
    std::vector<SequenceCase> cases;
    const int types[] = {ChannelU8, ChannelU16, ChannelF32, ChannelF64};
    const int sizes[][2] = {{1, 1}, {1, 130}, {130, 1}, {65, 65}, {129, 67}, {200, 257}};
    unsigned seed = 11;
    for (int t : types)
        for (const auto& sz : sizes) {
            const int st = types[seed % 4];
            cases.push_back({t, sz[0], sz[1], st, 1 + int(seed * 37 % 190), 1 + int(seed * 53 % 170), seed});
            ++seed;
        }
    return cases;
}

std::string caseName(const ::testing::TestParamInfo<SequenceCase>& i)
{
    auto name = [](int t) { return t == ChannelU8 ? "u8" : t == ChannelU16 ? "u16" : t == ChannelF32 ? "f32" : "f64"; };
    return std::string(name(i.param.type)) + "_" + std::to_string(i.param.w) + "x" + std::to_string(i.param.h) +
           "_from_" + name(i.param.sourceType) + "_" + std::to_string(i.param.seed);
}

INSTANTIATE_TEST_SUITE_P(OddSizesAllTypes, ChannelSequences, ::testing::ValuesIn(sequenceCases()), caseName);

} // namespace
