// What the viewport shows at 100 % against the plane's own conversion to a Qt image for the
// monitor profile, for each colour model (RGB in a profile other than the monitor's, CMYK, Lab,
// grey, indexed) in 8-bit, 16-bit and float samples, with colour channels left out, and with
// float samples past the scale.
#include "viewport_test_support.h"

#include "adobe_rgb_profile.h"
#include "cmm/manager/ColorExchange.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "storage/DataChannel.h"

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <vector>

using namespace Orvex;
using namespace Orvex::GPU;
using namespace Orvex::DataStorage;

namespace {

constexpr int kW = 96, kH = 72;

// An 8-bit value per channel and pixel: varied colours, with whole 64-pixel tiles of one value
// on the right (uniform tiles take their own path).
uint8_t sample(int id, int x, int y)
{
    if (x >= 64 && y < 64)
        return uint8_t(40 + id * 23);
    return uint8_t((x * 37 + y * 11 + id * 53) & 255);
}

PixelPlane makeDocument(unsigned mask, ChannelType type, const CMM::cProfile::ptr_t& profile)
{
    PixelPlane plane(mask, type, ISize(kW, kH), profile);
    for (ChannelIdIterator it(mask); !it.atEnd(); ++it) {
        const int id = *it;
        const size_t n = size_t(kW) * kH;
        std::vector<uint8_t> u8(n);
        std::vector<uint16_t> u16(n);
        std::vector<float> f32(n);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint8_t v = sample(id, x, y);
                u8[size_t(y) * kW + x] = v;
                u16[size_t(y) * kW + x] = uint16_t(v * 257);
                f32[size_t(y) * kW + x] = v / 255.0f;
            }
        const void* data = type == ChannelU8 ? static_cast<const void*>(u8.data())
                           : type == ChannelU16 ? static_cast<const void*>(u16.data())
                                                : static_cast<const void*>(f32.data());
        setData(*plane.channelRW(ChannelId(id)), plane.rect(), data, unsigned(kW * elementSizeOf(type)));
    }
    return plane;
}

struct Case
{
    const char* name;
    unsigned mask;
    ChannelType type;
    int model;  // default profile of the model; 0 Adobe RGB
};

// The plane's own conversion for the monitor. Grey is shown as its samples, without a transform;
// an indexed plane as its palette colours, each converted as an RGB pixel of the plane's profile.
QImage expectedImage(const PixelPlane& plane, const CMM::cProfile::ptr_t& monitor)
{
    QImage out;
    if (plane.hasChannel(ChannelIds::Gray)) {
        out = QImage(kW, kH, QImage::Format_RGB32);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int v = sample(ChannelIds::Gray, x, y);
                out.setPixel(x, y, qRgb(v, v, v));
            }
        return out;
    }
    if (!plane.hasChannel(ChannelIds::Indexed)) {
        PixelPlane::makeQImage(out, monitor, plane, true);
        return out;
    }
    const DataPalette& palette = *plane.palette();
    const PixelPlane colours = GpuTest::makePlane(0x1Cu, 256, 1, [&](int id, int x, int) {
        const uint32_t c = palette.color(x);
        return uint8_t(id == ChannelIds::Red ? c >> 16 : id == ChannelIds::Green ? c >> 8 : c);
    });
    PixelPlane profiled(colours);
    profiled.setProfile(plane.profile());
    QImage converted;
    PixelPlane::makeQImage(converted, monitor, profiled, true);
    out = QImage(kW, kH, QImage::Format_RGB32);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            out.setPixel(x, y, converted.pixel(sample(ChannelIds::Indexed, x, y), 0));
    return out;
}

// The first image pixel whose screen pixel differs from the oracle by more than 2 in a channel
// (the texture path widens to 16 bits, the Qt image path may not), or "".
std::string firstDifference(const QImage& img, const FastViewport& vp, const QImage& oracle)
{
    int wrong = 0, worst = 0;
    std::string first;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const DPoint v = vp.imageToViewport(DPoint(x + 0.5, y + 0.5));
            const QRgb got = img.pixel(vp.area().left + int(v.x), vp.area().top + int(v.y));
            const QRgb want = oracle.pixel(x, y);
            const int d = std::max({std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want)),
                                    std::abs(qBlue(got) - qBlue(want))});
            worst = std::max(worst, d);
            if (d > 2 && !wrong++) {
                std::ostringstream s;
                s << "pixel " << x << "," << y << std::hex << " shows " << (got & 0xFFFFFF) << " want "
                  << (want & 0xFFFFFF);
                first = s.str();
            }
        }
    if (!wrong)
        return std::string();
    return first + " and " + std::to_string(wrong - 1) + " more, worst difference " + std::to_string(worst);
}

// The plane shown at 100 % in a view with the monitor profile (only the given colour channels
// when not 0), against the oracle: firstDifference's answer.
std::string shownAgainst(const PixelPlane& plane, unsigned channels, const CMM::cProfile::ptr_t& monitor,
                         const QImage& oracle)
{
    auto pyramid = std::make_unique<DataPyramid>(plane);
    GpuTest::ViewportScene scene(kW + 20, kH + 20);
    FastViewport& vp = scene.viewport();
    vp.MonitorProfileChanged(monitor, vp.monitorProfile());
    if (vp.monitorProfile().get() != monitor.get())
        return "the view did not take the monitor profile";
    vp.connectSource(pyramid.get(), DPoint(), 0);
    if (channels)
        vp.setSourceChannels(pyramid.get(), channels, false);
    vp.setPivotZoom(DPoint(kW / 2.0, kH / 2.0), DPoint(1, 1), false);
    return firstDifference(scene.settle(200), vp, oracle);
}

std::string typeName(ChannelType t) { return t == ChannelU8 ? "8-bit" : t == ChannelU16 ? "16-bit" : "float"; }

}  // namespace

TEST(ViewportColour, EveryModelShowsItsOwnConversionAtFullSize)
{
    GpuTest::resetGpuState();
    cManagerCMM_Profile* manager = cManagerCMM_Profile::instance();
    const CMM::cProfile::ptr_t srgb = manager->profile(cManagerCMM_Profile::defaultProfileName(2));
    ASSERT_TRUE(srgb);
    const CMM::cProfile::ptr_t adobe = testprofiles::adobeRGB();
    std::vector<Case> cases;
    for (ChannelType t : {ChannelU8, ChannelU16, ChannelF32}) {
        cases.push_back({"RGB", 0x1Cu, t, 0});
        cases.push_back({"CMYK", 0x1E0u, t, 3});
        cases.push_back({"Lab", 0xE00u, t, 4});
        cases.push_back({"grey", 0x2u, t, 1});
        cases.push_back({"indexed", 0x1000u, t, 0});
    }
    for (const Case& c : cases) {
        const std::string name = std::string(c.name) + " " + typeName(c.type);
        SCOPED_TRACE(name);
        const CMM::cProfile::ptr_t profile =
            c.model ? manager->profile(cManagerCMM_Profile::defaultProfileName(c.model)) : adobe;
        ASSERT_TRUE(profile);
        if (c.mask == 0x1000u && c.type != ChannelU8)
            continue;
        PixelPlane plane = makeDocument(c.mask, c.type, profile);
        if (c.mask == 0x1000u) {
            std::vector<uint32_t> colours(256);
            for (int i = 0; i < 256; ++i)
                colours[size_t(i)] = 0xFF000000u | uint32_t(i * 0x10307);
            plane.setPalette(DataPalette::ptr_t(new DataPalette(colours.data(), 256)));
        }
        const QImage oracle = expectedImage(plane, srgb);
        ASSERT_EQ(oracle.size(), QSize(kW, kH));
        GpuTest::resetGpuState();
        EXPECT_EQ(shownAgainst(plane, 0, srgb, oracle), "");
    }
}

// Several colour channels shown out of all of them: the ones left out take the neutral value
// (0, or L 50 a 0 b 0 in a Lab plane) before the conversion, as a plane holding those values
// shows in full.
TEST(ViewportColour, ChannelsLeftOutConvertAsTheirNeutralValue)
{
    GpuTest::resetGpuState();
    cManagerCMM_Profile* manager = cManagerCMM_Profile::instance();
    const CMM::cProfile::ptr_t srgb = manager->profile(cManagerCMM_Profile::defaultProfileName(2));
    ASSERT_TRUE(srgb);
    struct Subset
    {
        const char* name;
        unsigned mask, shown;
        int model;
    };
    const Subset subsets[] = {
        {"RGB red and green", 0x1Cu, 0x0Cu, 0},      {"RGB green and blue", 0x1Cu, 0x18u, 0},
        {"CMYK cyan and magenta", 0x1E0u, 0x60u, 3}, {"CMYK without black", 0x1E0u, 0xE0u, 3},
        {"Lab lightness and a", 0xE00u, 0x600u, 4},  {"Lab a and b", 0xE00u, 0xC00u, 4},
    };
    for (ChannelType t : {ChannelU8, ChannelU16, ChannelF32})
        for (const Subset& c : subsets) {
            SCOPED_TRACE(std::string(c.name) + " " + typeName(t));
            const CMM::cProfile::ptr_t profile =
                c.model ? manager->profile(cManagerCMM_Profile::defaultProfileName(c.model)) : testprofiles::adobeRGB();
            const PixelPlane plane = makeDocument(c.mask, t, profile);
            PixelPlane neutralised = makeDocument(c.mask, t, profile);
            const PixelFormat all = plane.pixelFormat(c.mask);
            std::vector<uint8_t> neutral(size_t(all.pixelSize()), 0);
            if (c.mask == 0xE00u)
                ColorExchange(50.0f, 0.0f, 0.0f).convertTo(all, profile, neutral.data());
            for (int e = 0; e < all.count(); ++e)
                if (!(c.shown & (1u << all.id(e)))) {
                    PixelFormat one;
                    one.add(all.id(e), all.type(e));
                    one.update();
                    neutralised.fillRect(neutralised.rect(), neutral.data() + all.offset(e), one);
                }
            QImage oracle;
            ASSERT_TRUE(PixelPlane::makeQImage(oracle, srgb, neutralised, true));
            EXPECT_EQ(shownAgainst(plane, c.shown, srgb, oracle), "");
        }
}

// Float samples past the scale (a composite may hold them), infinite or NaN, through the monitor
// transform: shown as the plane whose samples are clamped to 0 .. 1 (NaN as 0) shows. Lab words
// are v * 65280 limited to the 16-bit range, so a float Lab sample tops out at 65535 / 65280.
TEST(ViewportColour, FloatSamplesPastTheScaleConvertClamped)
{
    GpuTest::resetGpuState();
    cManagerCMM_Profile* manager = cManagerCMM_Profile::instance();
    const CMM::cProfile::ptr_t srgb = manager->profile(cManagerCMM_Profile::defaultProfileName(2));
    ASSERT_TRUE(srgb);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float extremes[] = {nan, -inf, -1.0f, -0.001f, 1.001f, 1.5f, 40.0f, inf};
    const Case cases[] = {{"RGB", 0x1Cu, ChannelF32, 0}, {"CMYK", 0x1E0u, ChannelF32, 3}, {"Lab", 0xE00u, ChannelF32, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CMM::cProfile::ptr_t profile =
            c.model ? manager->profile(cManagerCMM_Profile::defaultProfileName(c.model)) : testprofiles::adobeRGB();
        PixelPlane plane = makeDocument(c.mask, ChannelF32, profile);
        PixelPlane clamped = makeDocument(c.mask, ChannelF32, profile);
        // Column band k of the left half takes extremes[k] in one channel (by row band).
        const size_t n = size_t(kW) * kH;
        int channel = 0;
        for (ChannelIdIterator it(c.mask); !it.atEnd(); ++it, ++channel) {
            std::vector<float> wild(n), tame(n);
            getData(*plane.channel(*it), plane.rect(), wild.data(), unsigned(kW * 4));
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW / 2; ++x) {
                    if (y * 4 / kH != channel % 4)
                        continue;
                    wild[size_t(y) * kW + x] = extremes[x * 8 / (kW / 2)];
                }
            const float top = c.mask == 0xE00u ? 65535.0f / 65280.0f : 1.0f;
            for (size_t i = 0; i < n; ++i)
                tame[i] = wild[i] > 0.0f ? std::min(wild[i], top) : 0.0f;
            setData(*plane.channelRW(*it), plane.rect(), wild.data(), unsigned(kW * 4));
            setData(*clamped.channelRW(*it), clamped.rect(), tame.data(), unsigned(kW * 4));
        }
        QImage oracle;
        ASSERT_TRUE(PixelPlane::makeQImage(oracle, srgb, clamped, true));
        EXPECT_EQ(shownAgainst(plane, 0, srgb, oracle), "");
    }
}
