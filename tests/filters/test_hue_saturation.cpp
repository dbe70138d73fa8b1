// Hue and saturation on CMYK and Lab planes, checked against what the corrections mean there:
// CMYK is RGB of the inks' light (the RGB result, inverted back), black untouched; Lab turns and
// stretches the chroma around the neutral centre (a rotation and a scale written here) and
// changes L; colorize puts every pixel on one chroma point. Planes of other colour sets stay.

#include "filters/adjustments/Adjustment_HueSaturation.h"
#include "storage/ChannelRegions.h"
#include "storage/ChannelType.h"
#include "storage/PixelPlane.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>

using namespace Orvex;
using namespace Orvex::Document;
using Orvex::DataStorage::ChannelRegions;
using Orvex::DataStorage::PixelPlane;

namespace {

using Pixel = std::vector<double>; // one value per channel id of the set, in id order

double top(int type)
{
    return type == DataStorage::ChannelU8 ? 255 : type == DataStorage::ChannelU16 ? 65535 : 1;
}

std::vector<int> idsOf(unsigned mask)
{
    std::vector<int> ids;
    for (int id = 1; id <= 12; ++id)
        if (mask & (1u << id))
            ids.push_back(id);
    return ids;
}

template <typename T>
void setChannel(PixelPlane& plane, int id, const std::vector<double>& v)
{
    std::vector<T> s(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        s[i] = T(v[i]);
    auto* ch = plane.channelRW(DataStorage::ChannelId(id));
    DataStorage::setData(*ch, ch->rect(), s.data(), unsigned(v.size() * sizeof(T)));
}

template <typename T>
std::vector<double> getChannel(const PixelPlane& plane, int id)
{
    const auto* ch = plane.channel(DataStorage::ChannelId(id));
    std::vector<T> s(size_t(ch->width()) * size_t(ch->height()));
    DataStorage::getData(*ch, ch->rect(), s.data(), unsigned(ch->width() * int(sizeof(T))));
    return std::vector<double>(s.begin(), s.end());
}

// A w x 1 plane of the channel set holding the pixels; the adjustment applied over the region
// mask `regionMask` (0: the whole set); the pixels read back.
std::vector<Pixel> applied(const Adjustment_HueSaturation& hs, unsigned mask, int type, const std::vector<Pixel>& px,
                           unsigned regionMask = 0, PrecalcHolder* kept = nullptr)
{
    const std::vector<int> ids = idsOf(mask);
    PixelPlane plane(mask, type, ISize(int(px.size()), 1));
    for (size_t c = 0; c < ids.size(); ++c) {
        std::vector<double> v(px.size());
        for (size_t i = 0; i < px.size(); ++i)
            v[i] = px[i][c];
        if (type == DataStorage::ChannelU8)
            setChannel<uint8_t>(plane, ids[c], v);
        else if (type == DataStorage::ChannelU16)
            setChannel<uint16_t>(plane, ids[c], v);
        else
            setChannel<float>(plane, ids[c], v);
    }
    ChannelRegions regions;
    regions.add(regionMask ? regionMask : mask, plane.rect());
    PrecalcHolder context;
    hs.Apply(plane, plane, regions, 0, nullptr, kept ? *kept : context);
    std::vector<Pixel> out(px.size(), Pixel(ids.size()));
    for (size_t c = 0; c < ids.size(); ++c) {
        const std::vector<double> v = type == DataStorage::ChannelU8    ? getChannel<uint8_t>(plane, ids[c])
                                      : type == DataStorage::ChannelU16 ? getChannel<uint16_t>(plane, ids[c])
                                                                        : getChannel<float>(plane, ids[c]);
        for (size_t i = 0; i < px.size(); ++i)
            out[i][c] = v[i];
    }
    return out;
}

std::vector<Pixel> randomPixels(int n, int channels, int type, std::mt19937& rng)
{
    std::uniform_real_distribution<double> d(0, top(type));
    std::vector<Pixel> px(size_t(n), Pixel(size_t(channels), 0.0));
    for (Pixel& p : px)
        for (double& v : p)
            v = type == DataStorage::ChannelF32 ? double(float(d(rng))) : std::floor(d(rng));
    return px;
}

double tolerance(int type)
{
    return type == DataStorage::ChannelF32 ? 2e-4 : 1.0;
}

const int kTypes[] = {DataStorage::ChannelU8, DataStorage::ChannelU16, DataStorage::ChannelF32};

// Lab pixels whose chroma points in `degrees` (direction of (a, b) from the centre) at max-norm
// lengths up to 0.8 of the half range.
std::vector<Pixel> labPixels(int n, double degrees, double spread, int type, std::mt19937& rng)
{
    const double T = top(type);
    std::uniform_real_distribution<double> angle(degrees - spread, degrees + spread), length(0.05, 0.8), l(0, T);
    std::vector<Pixel> px;
    for (int i = 0; i < n; ++i) {
        const double a = angle(rng) * M_PI / 180, r = length(rng) / std::max(std::fabs(std::cos(a)), std::fabs(std::sin(a)));
        Pixel p{l(rng), (0.5 + 0.5 * r * std::cos(a)) * T, (0.5 + 0.5 * r * std::sin(a)) * T};
        if (type != DataStorage::ChannelF32)
            for (double& v : p)
                v = std::floor(v);
        px.push_back(p);
    }
    return px;
}

// The chroma of a Lab pixel in units of the half range: (2 (a / T - 0.5), 2 (b / T - 0.5)).
std::pair<double, double> chroma(const Pixel& p, double T)
{
    return {2 * (p[1] / T - 0.5), 2 * (p[2] / T - 0.5)};
}

} // namespace

// A hue shift turns the chroma around the neutral centre by the angle and keeps L (a turn that
// leaves the square of valid chroma is drawn back to its edge): the master shift for every colour, a range's shift for the colours inside that range (cyans: standard
// hue 180 degrees, the chroma direction 225 degrees).
TEST(HueSaturationModels, LabHueShiftsRotateTheChroma)
{
    struct Case
    {
        const char* name;
        int range;
        float shift;
        double direction, spread;
    } cases[] = {{"master", 0, 1.0f, 0, 180}, {"master, negative", 0, -2.5f, 0, 180}, {"cyans", 4, 0.7f, 225, 12}};
    std::mt19937 rng(3);
    for (const Case& c : cases)
        for (int type : kTypes) {
            Adjustment_HueSaturation hs;
            hs.params.ranges[c.range].hue = c.shift;
            const double T = top(type);
            const std::vector<Pixel> px = labPixels(60, c.direction, c.spread, type, rng);
            const std::vector<Pixel> out = applied(hs, 0xE00u, type, px);
            for (size_t i = 0; i < px.size(); ++i) {
                const auto [x, y] = chroma(px[i], T);
                double rx = x * std::cos(c.shift) - y * std::sin(c.shift);
                double ry = x * std::sin(c.shift) + y * std::cos(c.shift);
                // a turn past the edge of the (a, b) square comes back to it along its direction
                const double f = std::max({std::fabs(rx), std::fabs(ry), 1.0});
                rx /= f, ry /= f;
                const double ea = (0.5 * rx + 0.5) * T, eb = (0.5 * ry + 0.5) * T;
                ASSERT_NEAR(out[i][0], px[i][0], tolerance(type)) << c.name << " type " << type << " px " << i;
                ASSERT_NEAR(out[i][1], ea, tolerance(type) + 1e-6 * T) << c.name << " type " << type << " px " << i;
                ASSERT_NEAR(out[i][2], eb, tolerance(type) + 1e-6 * T) << c.name << " type " << type << " px " << i;
            }
        }
}

// Saturation scales the chroma's max-norm length in its own direction (-1: neutral; +0.5 about
// doubles it, up to the edge); lightness moves L towards white or black and leaves the chroma.
TEST(HueSaturationModels, LabSaturationAndLightness)
{
    std::mt19937 rng(4);
    for (int type : kTypes) {
        const double T = top(type);
        const std::vector<Pixel> px = labPixels(80, 0, 180, type, rng);

        Adjustment_HueSaturation grey;
        grey.params.ranges[0].saturation = -1;
        std::vector<Pixel> out = applied(grey, 0xE00u, type, px);
        for (size_t i = 0; i < px.size(); ++i) {
            ASSERT_NEAR(out[i][0], px[i][0], tolerance(type));
            ASSERT_NEAR(out[i][1], T / 2, 0.5 + tolerance(type) / 2) << type;
            ASSERT_NEAR(out[i][2], T / 2, 0.5 + tolerance(type) / 2) << type;
        }

        Adjustment_HueSaturation vivid;
        vivid.params.ranges[0].saturation = 0.5f;
        out = applied(vivid, 0xE00u, type, px);
        for (size_t i = 0; i < px.size(); ++i) {
            const auto [x, y] = chroma(px[i], T);
            const double f = std::max(std::fabs(x), std::fabs(y));
            if (f < 0.05)
                continue;
            const double k = std::min(2 * f, 1.0) / f;
            ASSERT_NEAR(out[i][1], (0.5 * k * x + 0.5) * T, 2 * tolerance(type)) << type << " px " << i;
            ASSERT_NEAR(out[i][2], (0.5 * k * y + 0.5) * T, 2 * tolerance(type)) << type << " px " << i;
        }

        for (float c : {0.4f, -0.6f}) {
            Adjustment_HueSaturation light;
            light.params.ranges[0].lightness = c;
            out = applied(light, 0xE00u, type, px);
            for (size_t i = 0; i < px.size(); ++i) {
                const double l = px[i][0] / T;
                const double expected = (c > 0 ? l + (1 - l) * c : l * (1 + c)) * T;
                ASSERT_NEAR(out[i][0], expected, tolerance(type)) << type << " c " << c;
                ASSERT_NEAR(out[i][1], px[i][1], tolerance(type));
                ASSERT_NEAR(out[i][2], px[i][2], tolerance(type));
            }
        }
    }
}

// CMYK is worked on as the light of its inks: the result is the RGB result of (T - C, T - M,
// T - Y), turned back into ink; black stays as it was.
TEST(HueSaturationModels, CmykFollowsTheRgbOfItsInksLight)
{
    struct Case
    {
        const char* name;
        int range;
        float hue, saturation, lightness;
    } cases[] = {{"master hue", 0, 2.0f, 0, 0},
                 {"master saturation up", 0, 0, 0.6f, 0},
                 {"master saturation down, darker", 0, 0, -0.5f, -0.3f},
                 {"reds shifted and lighter", 1, 0.8f, 0.3f, 0.4f},
                 {"blues desaturated", 5, 0, -0.8f, 0}};
    std::mt19937 rng(5);
    for (const Case& c : cases)
        for (int type : kTypes) {
            Adjustment_HueSaturation hs;
            hs.params.ranges[c.range].hue = c.hue;
            hs.params.ranges[c.range].saturation = c.saturation;
            hs.params.ranges[c.range].lightness = c.lightness;
            const double T = top(type);
            const std::vector<Pixel> cmyk = randomPixels(120, 4, type, rng);
            std::vector<Pixel> rgb;
            for (const Pixel& p : cmyk)
                rgb.push_back({T - p[0], T - p[1], T - p[2]});
            const std::vector<Pixel> outCmyk = applied(hs, 0x1E0u, type, cmyk);
            const std::vector<Pixel> outRgb = applied(hs, 0x1Cu, type, rgb);
            for (size_t i = 0; i < cmyk.size(); ++i) {
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_NEAR(outCmyk[i][size_t(ch)], T - outRgb[i][size_t(ch)], tolerance(type))
                        << c.name << " type " << type << " px " << i << " ch " << ch;
                ASSERT_EQ(outCmyk[i][3], cmyk[i][3]) << c.name << " black";
            }
        }
}

// Colorize: Lab pixels all take the chroma 0.8 x saturation in the direction hue + 45 degrees
// and keep L changed by the colorize lightness; CMYK pixels take the RGB colorize of their light
// with the common grey moved into black.
TEST(HueSaturationModels, ColorizeOnLabAndCmyk)
{
    std::mt19937 rng(6);
    for (int type : kTypes) {
        const double T = top(type);
        for (float hue : {0.0f, 1.2f, 2.7f}) {
            Adjustment_HueSaturation hs;
            hs.params.colorize = true;
            hs.params.hueColorize = hue;
            hs.params.saturationColorize = 0.6f;
            hs.params.lightnessColorize = 0.3f;
            const std::vector<Pixel> px = labPixels(40, 0, 180, type, rng);
            const std::vector<Pixel> out = applied(hs, 0xE00u, type, px);
            const double theta = (hue * 100 + 45) * M_PI / 180;
            for (size_t i = 0; i < px.size(); ++i) {
                const auto [x, y] = chroma(out[i], T);
                ASSERT_NEAR(std::max(std::fabs(x), std::fabs(y)), 0.8 * 0.6, 2 * tolerance(type) / T + 1e-5) << type;
                ASSERT_NEAR(std::remainder(std::atan2(y, x) - theta, 2 * M_PI), 0, 0.02) << type << " hue " << hue;
                const double l = px[i][0] / T;
                ASSERT_NEAR(out[i][0], (l + (1 - l) * 0.3) * T, tolerance(type)) << type;
            }
        }

        Adjustment_HueSaturation hs;
        hs.params.colorize = true;
        hs.params.hueColorize = 2.1f;
        hs.params.saturationColorize = 0.5f;
        hs.params.lightnessColorize = -0.2f;
        std::vector<Pixel> cmyk = randomPixels(120, 4, type, rng);
        // The light of an ink with black is (1 - c)(1 - k): exact in RGB samples only for floats.
        if (type != DataStorage::ChannelF32)
            for (Pixel& p : cmyk)
                p[3] = 0;
        std::vector<Pixel> rgb;
        for (const Pixel& p : cmyk) {
            const double k = p[3] / T;
            rgb.push_back({(T - p[0]) * (1 - k), (T - p[1]) * (1 - k), (T - p[2]) * (1 - k)});
        }
        const std::vector<Pixel> outCmyk = applied(hs, 0x1E0u, type, cmyk);
        const std::vector<Pixel> outRgb = applied(hs, 0x1Cu, type, rgb);
        for (size_t i = 0; i < cmyk.size(); ++i) {
            const double o[3] = {1 - outRgb[i][0] / T, 1 - outRgb[i][1] / T, 1 - outRgb[i][2] / T};
            const double K = std::min({1.0, o[0], o[1], o[2]});
            ASSERT_NEAR(outCmyk[i][3], K * T, 2 * tolerance(type)) << type << " px " << i;
            if (K > 0.95)
                continue; // the ink's share is ill-conditioned near full black
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_NEAR(outCmyk[i][size_t(ch)], (o[ch] - K) / (1 - K) * T, 3 * tolerance(type) / (1 - K))
                    << type << " px " << i << " ch " << ch;
        }
    }
}

// The textbook HSL colour (as colorsys.hls_to_rgb gives it) of a hue in degrees and a saturation
// and lightness in 0..1, on 0..1.
Pixel hslColour(double hue, double s, double l)
{
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
    const auto channel = [&](double h) {
        h = h - std::floor(h);
        if (h < 1.0 / 6)
            return p + (q - p) * 6 * h;
        if (h < 0.5)
            return q;
        if (h < 2.0 / 3)
            return p + (q - p) * (2.0 / 3 - h) * 6;
        return p;
    };
    const double h = hue / 360;
    return {channel(h + 1.0 / 3), channel(h), channel(h - 1.0 / 3)};
}

// Colorize on RGB: every pixel becomes the HSL colour of the colorize hue and saturation at its
// own HSL lightness ((max + min) / 2) changed by the colorize lightness; the panel's ends included.
TEST(HueSaturationModels, ColorizeOnRgbIsTheHslColourOfTheLightness)
{
    const struct
    {
        float hue, saturation, lightness;
    } cases[] = {{0.0f, 0.25f, 0.0f}, {1.2f, 0.6f, 0.3f},  {2.7f, 1.0f, -0.4f}, {3.6f, 0.5f, 0.0f},
                 {0.9f, 0.0f, 0.2f},  {1.8f, 1.0f, 1.0f},  {3.0f, 0.75f, -1.0f}};
    std::mt19937 rng(8);
    for (int type : kTypes) {
        const double T = top(type);
        const std::vector<Pixel> px = randomPixels(60, 3, type, rng);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << type << " hue " << c.hue << " saturation " << c.saturation
                                            << " lightness " << c.lightness);
            Adjustment_HueSaturation hs;
            hs.params.colorize = true;
            hs.params.hueColorize = c.hue;
            hs.params.saturationColorize = c.saturation;
            hs.params.lightnessColorize = c.lightness;
            const std::vector<Pixel> out = applied(hs, 0x1Cu, type, px);
            for (size_t i = 0; i < px.size(); ++i) {
                // The pixel's HSL lightness, 0..1.
                const Pixel& p = px[i];
                const double l = (std::max({p[0], p[1], p[2]}) + std::min({p[0], p[1], p[2]})) / (2 * T);
                const double changed = c.lightness > 0 ? l + (1 - l) * c.lightness : l * (1 + c.lightness);
                const Pixel want = hslColour(c.hue * 100.0, c.saturation, std::min(1.0, std::max(0.0, changed)));
                for (size_t ch = 0; ch < 3; ++ch) {
                    const double w = type == DataStorage::ChannelF32 ? want[ch] : std::floor(want[ch] * T + 0.5);
                    ASSERT_NEAR(out[i][ch], w, tolerance(type)) << "pixel " << i << " channel " << ch;
                }
            }
        }
    }
}

// Nothing happens where the model is incomplete or not a colour model the correction knows.
TEST(HueSaturationModels, OtherChannelSetsStayUnchanged)
{
    Adjustment_HueSaturation hs;
    hs.params.ranges[0].hue = 1.5f;
    hs.params.ranges[0].saturation = 0.5f;
    struct Case
    {
        const char* name;
        unsigned mask, regionMask;
    } cases[] = {{"grey", 0x2u, 0}, {"CMY without black", 0xE0u, 0}, {"a and b without L", 0xC00u, 0},
                 {"Lab, the region without L", 0xE00u, 0xC00u}, {"CMYK, the region without black", 0x1E0u, 0xE0u},
                 {"RGB and an extra channel", 0x101Cu, 0}};
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        const std::vector<Pixel> px = randomPixels(30, int(idsOf(c.mask).size()), DataStorage::ChannelU8, rng);
        EXPECT_EQ(applied(hs, c.mask, DataStorage::ChannelU8, px, c.regionMask), px) << c.name;
    }
}

// One holder kept through changed parameters, colour models and sample types gives what a fresh
// holder gives every time; its table carries the master shifts of the last record applied.
TEST(HueSaturationModels, CacheInTheHolderGivesWhatAFreshOneGives)
{
    Adjustment_HueSaturation plain, reds, master, colorized, darker;
    reds.params.ranges[1].hue = 1.0f;
    reds.params.ranges[2].saturation = 0.6f;
    reds.params.ranges[3].lightness = -0.4f;
    master.params.ranges[0].hue = -0.7f;
    master.params.ranges[0].saturation = 0.5f;
    master.params.ranges[0].lightness = 0.2f;
    colorized.params.colorize = true;
    colorized.params.hueColorize = 2.1f;
    darker.params = colorized.params;
    darker.params.lightnessColorize = -0.3f;
    const struct
    {
        unsigned mask;
        int channels;
    } models[] = {{0x1Cu, 3}, {0x1E0u, 4}, {0xE00u, 3}};
    std::mt19937 rng(11);
    PrecalcHolder kept;
    for (const Adjustment_HueSaturation* a : {&reds, &master, &colorized, &darker, &master, &plain, &reds})
        for (const auto& m : models)
            for (int type : kTypes) {
                SCOPED_TRACE(testing::Message() << "mask " << m.mask << " type " << type);
                const std::vector<Pixel> px = randomPixels(300, m.channels, type, rng);
                ASSERT_EQ(applied(*a, m.mask, type, px, 0, &kept), applied(*a, m.mask, type, px));
            }
    const auto cache = kept.get<Adjustment_HueSaturation::sPrecalcParams>(QStringLiteral("HueSaturation"), false);
    ASSERT_TRUE(cache);
    EXPECT_TRUE(Adjustment_HueSaturation::sParams::equals(cache->params, reds.params));
    // Refreshed even when the regions hold no colour channel.
    PixelPlane dot(0x1Cu, DataStorage::ChannelU8, ISize(1, 1));
    master.Apply(dot, dot, ChannelRegions(), 0, nullptr, kept);
    for (const float* entry : {cache->table[0], cache->table[512], cache->table[1024]}) {
        EXPECT_EQ(entry[0], 0.0f);
        EXPECT_EQ(entry[4], -0.7f);
        EXPECT_EQ(entry[5], 0.5f);
        EXPECT_EQ(entry[6], 0.2f);
    }
}

// A colour range's band turned by 120 or 240 degrees acts on RGB turned the same way, R to G to
// B: a band edited on the range strip may cross 0/360 degrees anywhere (the strip stores each
// edge as angle - pi in -pi..pi), and the reds band may be dragged off its crossing. The bands
// below rise from a start that does not cross; turned, their outer end, their core or their left
// side crosses 0 degrees, or the reds band lies clear of it.
TEST(HueSaturationModels, BandsAcrossZeroDegreesActAsTheSameBandTurned)
{
    struct Band
    {
        const char* what;
        int range;
        std::array<double, 4> degrees; // rising, below 360
    };
    const Band bands[] = {
        {"wide band", 2, {100, 150, 200, 250}},
        {"band of a wide core", 3, {50, 110, 170, 230}},
        {"narrow band", 5, {90, 140, 160, 200}},
        {"reds band", 1, {75, 105, 135, 165}},
    };
    const auto radians = [](double degrees) { return float(std::fmod(degrees, 360.0) * M_PI / 180 - M_PI); };
    const auto turned = [](const Pixel& p, int k) {
        // Turning the hue by 120 degrees k times moves red to green, green to blue, blue to red.
        Pixel q(3);
        for (int c = 0; c < 3; ++c)
            q[size_t((c + k) % 3)] = p[size_t(c)];
        return q;
    };
    std::mt19937 rng(23);
    for (const Band& b : bands)
        for (int type : kTypes) {
            const std::vector<Pixel> px = randomPixels(600, 3, type, rng);
            std::vector<Pixel> results[3];
            for (int k = 0; k < 3; ++k) {
                Adjustment_HueSaturation hs;
                auto& r = hs.params.ranges[b.range];
                float* edges[4] = {&r.pH0, &r.pH1, &r.pH2, &r.pH3};
                for (int e = 0; e < 4; ++e)
                    *edges[e] = radians(b.degrees[size_t(e)] + 120.0 * k);
                r.hue = 0.4f;
                r.saturation = -0.7f;
                r.lightness = 0.3f;
                std::vector<Pixel> in;
                for (const Pixel& p : px)
                    in.push_back(turned(p, k));
                results[k] = applied(hs, 0x1Cu, type, in);
            }
            int changed = 0;
            for (size_t i = 0; i < px.size(); ++i) {
                changed += results[0][i] != px[i];
                for (int k = 1; k < 3; ++k) {
                    const Pixel want = turned(results[0][i], k);
                    for (int c = 0; c < 3; ++c)
                        ASSERT_NEAR(results[k][i][size_t(c)], want[size_t(c)], tolerance(type))
                            << b.what << " turned " << 120 * k << ", type " << type << ", pixel " << i << " ("
                            << px[i][0] << ", " << px[i][1] << ", " << px[i][2] << "), channel " << c;
                }
            }
            EXPECT_GT(changed, 100) << b.what << ", type " << type << ": the band holds many of the pixels";
        }
}

// A master hue shift of very many turns, as a presets file may hold, acts as its remainder after
// whole turns of the kernel's turn (the float 2 pi); shifts so large that adding a turn leaves
// them unchanged used to keep the apply turning forever.
TEST(HueSaturationModels, HugeMasterHueShiftsActAsTheirRemainder)
{
    const double turn = double(6.2831855f);
    const float shifts[] = {1e30f, -1e30f, 3.0e9f, -7.5e7f, 1.0e5f};
    const struct
    {
        unsigned mask;
        int channels;
    } models[] = {{0x1Cu, 3}, {0x1E0u, 4}};
    std::mt19937 rng(29);
    for (float shift : shifts)
        for (const auto& m : models)
            for (int type : kTypes) {
                SCOPED_TRACE(testing::Message() << "shift " << shift << " mask " << m.mask << " type " << type);
                Adjustment_HueSaturation huge, remainder;
                huge.params.ranges[0].hue = shift;
                huge.params.ranges[0].saturation = 0.2f;
                remainder.params.ranges[0] = huge.params.ranges[0];
                remainder.params.ranges[0].hue = float(std::fmod(double(shift), turn));
                const std::vector<Pixel> px = randomPixels(200, m.channels, type, rng);
                const std::vector<Pixel> got = applied(huge, m.mask, type, px);
                const std::vector<Pixel> want = applied(remainder, m.mask, type, px);
                for (size_t i = 0; i < px.size(); ++i)
                    for (size_t c = 0; c < want[i].size(); ++c)
                        ASSERT_NEAR(got[i][c], want[i][c], tolerance(type)) << "pixel " << i << " channel " << c;
            }
}

namespace {

// The adjustment applied to random pixels (the first one black) of RGB, CMYK and Lab planes of
// every sample type: every sample it leaves is a number within the type's range.
void expectSamplesInRange(const Adjustment_HueSaturation& hs, std::mt19937& rng)
{
    const struct
    {
        unsigned mask;
        int channels;
    } models[] = {{0x1Cu, 3}, {0x1E0u, 4}, {0xE00u, 3}};
    for (const auto& m : models)
        for (int type : kTypes) {
            SCOPED_TRACE(testing::Message() << "mask " << m.mask << " type " << type);
            std::vector<Pixel> px = randomPixels(200, m.channels, type, rng);
            px[0].assign(size_t(m.channels), 0.0); // black, where an infinite saturation meets L = 0
            for (const Pixel& p : applied(hs, m.mask, type, px))
                for (double v : p) {
                    ASSERT_TRUE(std::isfinite(v));
                    ASSERT_GE(v, 0);
                    ASSERT_LE(v, top(type));
                }
        }
}

} // namespace

// Range shifts of huge or infinite size, and an infinite master shift, still finish and leave
// every sample a number within the type's range, in every colour model.
TEST(HueSaturationModels, HostileHueShiftsFinishWithSamplesInRange)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* name;
        float master, ranges;
    } cases[] = {{"huge range shifts", 0, 3e28f}, {"huge negative range shifts", 0, -3e28f},
                 {"infinite range shifts", 0, inf}, {"infinite master shift", inf, 0},
                 {"negative infinite master shift", -inf, 0.5f}};
    std::mt19937 rng(31);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Adjustment_HueSaturation hs;
        hs.params.ranges[0].hue = c.master;
        for (int r = 1; r <= 6; ++r)
            hs.params.ranges[r].hue = c.ranges;
        expectSamplesInRange(hs, rng);
    }
}

// Colorize values far past their ranges, as a presets file may hold them (the hue and saturation
// overflow to infinities when turned into degrees and per cent), leave every sample a number
// within the type's range in every colour model.
TEST(HueSaturationModels, HostileColorizeValuesGiveSamplesInRange)
{
    const struct
    {
        const char* name;
        float hue, saturation, lightness;
    } cases[] = {{"huge hue", 1e38f, 0.5f, 0}, {"huge negative hue", -1e38f, 0.5f, 0.2f},
                 {"huge saturation", 1.0f, 1e38f, 0}, {"huge negative saturation", 1.0f, -1e38f, 0},
                 {"huge lightness", 1.0f, 0.5f, 1e38f}, {"huge negative lightness", 1.0f, 0.5f, -1e38f}};
    std::mt19937 rng(37);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Adjustment_HueSaturation hs;
        hs.params.colorize = true;
        hs.params.hueColorize = c.hue;
        hs.params.saturationColorize = c.saturation;
        hs.params.lightnessColorize = c.lightness;
        expectSamplesInRange(hs, rng);
    }
}
