// Colour values: construction from pixels and QColors, conversion into layouts and profiles,
// comparison, settings and drag and drop.
#include "test_manager_env.h"

#include "cmm/manager/ColorExchange.h"
#include "cmm/manager/ColorModels.h"
#include "cmm/manager/DragAndDropColorExchange.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "cmm/manager/ProcessingFactory.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsXML.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace Orvex;
using namespace Orvex::CMM;
using namespace Orvex::DataStorage;

namespace {
managertest::Environment *g_world =
    static_cast<managertest::Environment *>(::testing::AddGlobalTestEnvironment(new managertest::Environment));

cProfile::ptr_t named(const char *name) { return cManagerCMM_Profile::instance()->profile(QLatin1String(name)); }
PixelFormat one(int id, int type)
{
    PixelFormat f;
    f.add(id, type);
    return f;
}
} // namespace

TEST(ManagerColorExchange, Construction)
{
    const ColorExchange c(QColor(255, 0, 0, 128));
    EXPECT_EQ(c.colorModel(), 2);
    EXPECT_FALSE(c.profile());
    EXPECT_EQ(c.component(0), 1.0f);
    EXPECT_EQ(c.component(1), 0.0f);
    EXPECT_NEAR(c.component(3), 0.502f, 0.001f);

    const ColorExchange lab(50.0f, 0.0f, -128.0f);
    EXPECT_EQ(lab.colorModel(), 4);
    EXPECT_FLOAT_EQ(lab.component(0), 0.5f);
    EXPECT_FLOAT_EQ(lab.component(1), 128.0f / 255.99609375f);
    EXPECT_EQ(lab.component(2), 0.0f);
    EXPECT_EQ(lab.component(3), 1.0f);

    // from a pixel: 16-bit B G R without alpha; the missing alpha is opaque
    PixelFormat bgr;
    for (int id : {4, 3, 2})
        bgr.add(id, ChannelU16);
    const quint16 px[3] = {65535, 0, 32768};
    const ColorExchange p(bgr, named("*sRGB"), px);
    EXPECT_EQ(p.colorModel(), 2);
    EXPECT_EQ(p.profile(), named("*sRGB"));
    EXPECT_NEAR(p.component(0), 0.5f, 1e-4f);
    EXPECT_EQ(p.component(2), 1.0f);
    EXPECT_EQ(p.component(3), 1.0f);
    // any subset of R, G, B is RGB; a mask channel alone is a model-0 value
    EXPECT_EQ(ColorExchange::modelOfLayout(0x8), 2);
    EXPECT_EQ(ColorExchange::modelOfLayout(0x1002), 0);
    const quint8 m = 51;
    const ColorExchange mask(one(14, ChannelU8), named("*sRGB"), &m);
    EXPECT_EQ(mask.colorModel(), 0);
    EXPECT_EQ(mask.channelId(), 14);
    EXPECT_FALSE(mask.profile());
    EXPECT_FLOAT_EQ(mask.component(0), 0.2f);
}

TEST(ManagerColorExchange, ConvertTo)
{
    // a model-0 value into an 8-bit layout of transparency alone
    const float half = 0.5f;
    const ColorExchange t(one(13, ChannelF32), nullptr, &half);
    quint8 a = 0;
    t.convertTo(one(13, ChannelU8), nullptr, &a);
    EXPECT_EQ(a, 128);
    // into grey: the value as grey, the extra channels full
    quint8 ga[2] = {};
    t.convertTo(PixelFormat(0x2002, ChannelU8), nullptr, ga);
    EXPECT_EQ(ga[0], 128);
    EXPECT_EQ(ga[1], 255);

    // same model, no profiles: copied directly with the target's scaling
    const ColorExchange red(QColor(255, 0, 0));
    quint16 rgba[4] = {};
    red.convertTo(PixelFormat(0x201C, ChannelU16), nullptr, rgba);
    EXPECT_EQ(rgba[0], 65535);
    EXPECT_EQ(rgba[1], 0);
    EXPECT_EQ(rgba[3], 65535);

    // through a transform into CMYK, equal to the plane conversion of the same pixel
    quint8 cmyk[4] = {}, viaValue[4] = {};
    const quint8 px[3] = {255, 0, 0};
    CreateColorProcessing(PixelFormat(0x1C, ChannelU8), named("*sRGB"), PixelFormat(0x1E0, ChannelU8), named("*CMYK"))
        ->Process(px, cmyk, 1);
    red.convertTo(PixelFormat(0x1E0, ChannelU8), named("*CMYK"), viaValue);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(viaValue[k], cmyk[k], 1) << k;
    EXPECT_GT(viaValue[1], 200); // magenta
    EXPECT_GT(viaValue[2], 200); // yellow

    // convertLike: this value in the other's model and profile
    ColorExchange target(3);
    red.convertLike(target);
    EXPECT_NEAR(target.component(1) * 255, viaValue[1], 1.5);
    EXPECT_EQ(target.component(4), 1.0f);
}

namespace {
struct ColourCase
{
    const char *name;
    quint32 mask; // the value's own float layout
    float c[5];
};
const ColourCase kColours[] = {
    {"grey", 0x2002, {0.3f, 0.8f}},
    {"rgb", 0x201C, {0.2f, 0.6f, 0.9f, 0.5f}},
    {"cmyk", 0x21E0, {0.1f, 0.5f, 0.7f, 0.2f, 0.75f}},
    {"lab", 0x2E00, {0.6f, 0.58f, 0.36f, 0.4f}},
    {"transparency", 0x2000, {0.35f}},
};
const quint32 kTargets[] = {0x2002, 0x201C, 0x21E0, 0x2E00, 0x2000, 0x001C};

template <class T>
std::vector<T> converted(const ColorExchange &c, quint32 mask, ChannelType type, T fill)
{
    const PixelFormat f(mask, type);
    std::vector<T> px(size_t(f.count()) + 4, fill);
    c.convertTo(f, nullptr, px.data());
    return px;
}

// The documented integer scaling of a float sample: clamped, x · full + 0.5 truncated.
int quantized(float x, float full) { return int(std::clamp(x, 0.0f, 1.0f) * full + 0.5f); }
} // namespace

// Every colour into every layout and sample type: double samples are the float result widened
// (transforms end in single precision) and integer samples its scaling.
TEST(ManagerColorExchange, ConvertToEverySampleType)
{
    for (const ColourCase &cc : kColours)
        for (quint32 mask : kTargets) {
            SCOPED_TRACE(testing::Message() << cc.name << " into 0x" << std::hex << mask);
            const ColorExchange c(PixelFormat(cc.mask, ChannelF32), nullptr, cc.c);
            const std::vector<float> f32 = converted<float>(c, mask, ChannelF32, -7.0f);
            const std::vector<double> f64 = converted<double>(c, mask, ChannelF64, -7.0);
            const std::vector<quint8> u8 = converted<quint8>(c, mask, ChannelU8, 7);
            const std::vector<quint16> u16 = converted<quint16>(c, mask, ChannelU16, 7);
            const int n = PixelFormat(mask, ChannelF32).count();
            bool written = false;
            for (int i = 0; i < n + 4; ++i) {
                // unwritten samples stay as they were in every type
                EXPECT_EQ(f64[size_t(i)], double(f32[size_t(i)])) << i;
                if (i >= n || f32[size_t(i)] == -7.0f) {
                    EXPECT_EQ(u8[size_t(i)], 7) << i;
                    EXPECT_EQ(u16[size_t(i)], 7) << i;
                    continue;
                }
                written = true;
                EXPECT_NEAR(u8[size_t(i)], quantized(f32[size_t(i)], 255.0f), 1) << i;
                EXPECT_NEAR(u16[size_t(i)], quantized(f32[size_t(i)], 65535.0f), 2) << i;
            }
            EXPECT_TRUE(written);
        }
}

// The same model and no profiles: a direct copy, exact in every type.
TEST(ManagerColorExchange, ConvertToOwnModelIsExact)
{
    for (const ColourCase &cc : kColours) {
        SCOPED_TRACE(cc.name);
        const ColorExchange c(PixelFormat(cc.mask, ChannelF32), nullptr, cc.c);
        const PixelFormat f(cc.mask, ChannelF32);
        const std::vector<double> f64 = converted<double>(c, cc.mask, ChannelF64, -7.0);
        const std::vector<quint8> u8 = converted<quint8>(c, cc.mask, ChannelU8, 7);
        const std::vector<quint16> u16 = converted<quint16>(c, cc.mask, ChannelU16, 7);
        for (int i = 0; i < f.count(); ++i) {
            EXPECT_EQ(f64[size_t(i)], double(cc.c[i])) << i;
            EXPECT_EQ(u8[size_t(i)], quantized(cc.c[i], 255.0f)) << i;
            EXPECT_EQ(u16[size_t(i)], quantized(cc.c[i], 65535.0f)) << i;
        }
    }
}

TEST(ManagerColorExchange, ToQColorAndSameAs)
{
    const float q = 0.25f;
    const QColor grey = ColorExchange(one(15, ChannelF32), nullptr, &q).toQColor();
    EXPECT_NEAR(grey.redF(), 0.25, 1e-4); // QColor keeps 16 bits
    EXPECT_EQ(grey.alphaF(), 1.0);
    EXPECT_EQ(ColorExchange(QColor(10, 20, 30)).toQColor(), QColor(10, 20, 30));

    ColorExchange a(QColor(10, 20, 30, 255)), b(QColor(10, 20, 30, 40));
    EXPECT_TRUE(a.sameAs(b, true));
    EXPECT_FALSE(a.sameAs(b, false));
    const quint8 px[3] = {10, 20, 30};
    const ColorExchange withWorking(PixelFormat(0x1C, ChannelU8), named("*sRGB"), px);
    const ColorExchange without(PixelFormat(0x1C, ChannelU8), nullptr, px);
    EXPECT_TRUE(withWorking.sameAs(without, false));
    const ColorExchange other(PixelFormat(0x1C, ChannelU8), named("+Test Adobe RGB"), px);
    EXPECT_FALSE(other.sameAs(without, false));
    ColorExchange nan(QColor(10, 20, 30));
    nan.setComponent(0, std::nanf(""));
    EXPECT_FALSE(nan.sameAs(nan, false));
    EXPECT_FALSE(ColorExchange(5).sameAs(ColorExchange(5), false));
}

TEST(ManagerColorExchange, Settings)
{
    SettingsGroupRW root(&g_world->settings, QStringLiteral("Colors"));
    const ColorExchange red(QColor(255, 0, 0));
    ColorExchange::writeSettings(root, QStringLiteral("fg"), red);
    EXPECT_EQ(g_world->settings.value(QStringLiteral("Colors/fg/colorSpace")).toInt(), 2);
    EXPECT_TRUE(g_world->settings.contains(QStringLiteral("Colors/fg/R")));
    EXPECT_FALSE(g_world->settings.contains(QStringLiteral("Colors/fg/T")));
    EXPECT_TRUE(ColorExchange::readSettings(root, QStringLiteral("fg"), ColorExchange(1)).sameAs(red, false));

    const float v = 0.75f;
    ColorExchange::writeSettings(root, QStringLiteral("mask"), ColorExchange(one(13, ChannelF32), nullptr, &v));
    EXPECT_EQ(g_world->settings.value(QStringLiteral("Colors/mask/colorSpace")).toInt(), 0);
    EXPECT_EQ(g_world->settings.value(QStringLiteral("Colors/mask/Extra")).toInt(), 13);
    const ColorExchange back = ColorExchange::readSettings(root, QStringLiteral("mask"), ColorExchange(1));
    EXPECT_EQ(back.channelId(), 13);
    EXPECT_EQ(back.component(0), 0.75f);
    g_world->settings.setValue(QStringLiteral("Colors/mask/Extra"), 12);
    EXPECT_EQ(ColorExchange::readSettings(root, QStringLiteral("mask"), ColorExchange(3)).colorModel(), 3);

    // a colour in a profile other than its model's default is kept as Lab; rewriting clears old keys
    const quint8 px[3] = {200, 30, 60};
    ColorExchange::writeSettings(root, QStringLiteral("fg"),
                                 ColorExchange(PixelFormat(0x1C, ChannelU8), named("+Test Adobe RGB"), px));
    EXPECT_EQ(g_world->settings.value(QStringLiteral("Colors/fg/colorSpace")).toInt(), 4);
    EXPECT_FALSE(g_world->settings.contains(QStringLiteral("Colors/fg/R")));
    const ColorExchange lab = ColorExchange::readSettings(root, QStringLiteral("fg"), ColorExchange(1));
    EXPECT_EQ(lab.colorModel(), 4);
    EXPECT_FALSE(lab.profile());
    // in the default profile it stays in its model
    ColorExchange::writeSettings(root, QStringLiteral("bg"),
                                 ColorExchange(PixelFormat(0x1C, ChannelU8), named("*sRGB"), px));
    EXPECT_EQ(g_world->settings.value(QStringLiteral("Colors/bg/colorSpace")).toInt(), 2);
}

// Every model, with and without opacity, and the extra channels, written into a settings file
// and read back from it after a restart, is the same colour (values of at most six decimals, as
// the file's text keeps them).
TEST(ManagerColorExchange, SettingsFileRoundTripOfEveryModel)
{
    const struct
    {
        const char* what;
        int model;
        std::vector<float> values; // the model's components, then the opacity
    } cases[] = {
        {"grey", 1, {0.25f, 1.0f}},
        {"grey, translucent", 1, {0.8f, 0.375f}},
        {"RGB", 2, {0.1f, 0.5f, 0.999999f, 1.0f}},
        {"RGB, translucent", 2, {0, 1, 0.123457f, 0.0f}},
        {"CMYK", 3, {0.2f, 0.4f, 0.6f, 0.8f, 0.5f}},
        {"Lab", 4, {53.2408f, 80.0925f, -67.2032f, 1.0f}},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Farben \u00fc.xml"));
    std::vector<ColorExchange> written;
    {
        SettingsXML store(path, false);
        SettingsGroupRW root(&store, QStringLiteral("Colors"));
        for (const auto& c : cases) {
            written.emplace_back(PixelFormat(colorModelMask(c.model, true), ChannelF32), nullptr, c.values.data());
            ColorExchange::writeSettings(root, QString::fromLatin1(c.what), written.back());
        }
        for (int id = 13; id <= 16; ++id) {
            const float v = 0.0625f * float(id);
            written.emplace_back(one(id, ChannelF32), nullptr, &v);
            ColorExchange::writeSettings(root, QStringLiteral("extra %1").arg(id), written.back());
        }
        store.sync();
        ASSERT_EQ(store.status(), 0);
    }
    SettingsXML store(path, true);
    const SettingsGroupRO root(&store, QStringLiteral("Colors"));
    size_t k = 0;
    for (const auto& c : cases) {
        const ColorExchange back = ColorExchange::readSettings(root, QString::fromLatin1(c.what), ColorExchange(5));
        EXPECT_TRUE(back.sameAs(written[k++], false)) << c.what;
    }
    for (int id = 13; id <= 16; ++id) {
        const ColorExchange back = ColorExchange::readSettings(root, QStringLiteral("extra %1").arg(id), ColorExchange(5));
        EXPECT_EQ(back.channelId(), id);
        EXPECT_TRUE(back.sameAs(written[k++], false)) << id;
    }
}

// A colour of another profile is kept as Lab; read back, it shows as the same 8-bit colour it
// showed before, dark and out-of-gamut colours too. The direct conversion is the oracle: the way
// through Lab must not add error of its own.
TEST(ManagerColorExchange, ColoursKeptAsLabShowAsBefore)
{
    const struct
    {
        quint8 rgb[3];
        const char *what;
    } cases[] = {
        {{0, 48, 76}, "dark blue"},   {{10, 20, 30}, "near black"}, {{32, 48, 64}, "dark slate"},
        {{1, 1, 1}, "one above black"}, {{255, 5, 19}, "saturated red"}, {{0, 255, 0}, "green"},
        {{128, 128, 128}, "grey"},    {{255, 255, 255}, "white"},   {{0, 0, 0}, "black"},
    };
    SettingsGroupRW root(&g_world->settings, QStringLiteral("Kept"));
    for (const cProfile::ptr_t &profile : {named("+Test Adobe RGB"), cProfile::ptr_t()}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            const ColorExchange colour(PixelFormat(0x1C, ChannelU8), profile, c.rgb);
            const QColor before = colour.toQColor();
            ColorExchange lab(4);
            colour.convertLike(lab);
            if (profile) {
                ColorExchange::writeSettings(root, QStringLiteral("c"), colour);
                lab = ColorExchange::readSettings(root, QStringLiteral("c"), ColorExchange(1));
                ASSERT_EQ(lab.colorModel(), 4);
            }
            const QColor after = lab.toQColor();
            EXPECT_LE(std::abs(after.red() - before.red()), 1) << profile.get();
            EXPECT_LE(std::abs(after.green() - before.green()), 1) << profile.get();
            EXPECT_LE(std::abs(after.blue() - before.blue()), 1) << profile.get();
        }
    }
}

TEST(ManagerColorExchange, DragAndDrop)
{
    const ColorExchange red(QColor(255, 0, 0));
    DragAndDropColorExchange drag(red);
    drag.setText(QStringLiteral("red"));
    EXPECT_TRUE(drag.hasFormat(QStringLiteral("application/orvex-color-drag&drop")));
    EXPECT_TRUE(drag.hasFormat(QStringLiteral("text/plain")));
    ASSERT_FALSE(drag.formats().isEmpty());
    EXPECT_EQ(drag.formats().last(), QStringLiteral("application/orvex-color-drag&drop"));
    const auto carried = DragAndDropColorExchange::fromMimeData(&drag);
    ASSERT_TRUE(carried);
    EXPECT_TRUE(carried->sameAs(red, false));
    QMimeData plain;
    EXPECT_FALSE(DragAndDropColorExchange::fromMimeData(&plain));
    EXPECT_FALSE(DragAndDropColorExchange::fromMimeData(nullptr));
    EXPECT_EQ(QMetaType::type("Orvex::DataStorage::ColorExchange"), qMetaTypeId<ColorExchange>());
}
