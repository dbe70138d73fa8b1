// The stored layouts of the adjustments through the native format's registry: every listed
// class is found by its type and made by it, its values come back through a write and a read,
// values no panel gives are limited, and the hue/saturation block's short and long forms.

#include "filters/adjustments/AdjustmentRegistry.h"
#include "filters/adjustments/Adjustment_BlackAndWhite.h"
#include "filters/adjustments/Adjustment_BrightnessContrast.h"
#include "filters/adjustments/Adjustment_ColorBalance.h"
#include "filters/adjustments/Adjustment_Curves.h"
#include "filters/adjustments/Adjustment_Exposure.h"
#include "filters/adjustments/Adjustment_GradientMapNoise.h"
#include "filters/adjustments/Adjustment_GradientMapSolid.h"
#include "filters/adjustments/Adjustment_HueSaturation.h"
#include "filters/adjustments/Adjustment_Invert.h"
#include "filters/adjustments/Adjustment_LUT3D.h"
#include "filters/adjustments/Adjustment_Levels.h"
#include "filters/adjustments/Adjustment_PhotoFilter.h"
#include "filters/adjustments/Adjustment_Posterize.h"
#include "filters/adjustments/Adjustment_SelectiveColor.h"
#include "filters/adjustments/Adjustment_Threshold.h"
#include "filters/adjustments/Adjustment_VibranceSaturation.h"
#include "filters/adjustments/lut/LutLibrary.h"
#include "filters/adjustments/Adjustment_Vignette.h"
#include "formats/native/OrvexFileStruct.h"
#include "formats/native/OrvexPayloads.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <functional>
#include <limits>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

// A fresh adjustment of the payload's class read from the block that fill writes (fill returns
// the bytes it wrote).
Adjustment::ptr_t readBack(const OrvexAdjustmentPayload& payload, const std::function<qint64(OrvexFileStruct&)>& fill)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    OrvexFileStruct f(&buffer);
    const qint64 n = fill(f);
    EXPECT_EQ(n, buffer.size());
    BlockFileStruct block(f, 0, buffer.size());
    block.SetPos(0);
    Adjustment::ptr_t read(payload.create());
    payload.read(block, *read);
    return read;
}

// The adjustment read back from what the payload wrote for it.
Adjustment::ptr_t roundTrip(const OrvexAdjustmentPayload& payload, const Adjustment& written)
{
    return readBack(payload, [&](OrvexFileStruct& f) { return payload.write(f, written); });
}

// A block of n floats (or doubles) of one value, read by the payload.
Adjustment::ptr_t readFloats(const OrvexAdjustmentPayload& payload, int n, float value, bool doubles)
{
    return readBack(payload, [&](OrvexFileStruct& f) {
        qint64 bytes = 0;
        for (int i = 0; i < n; ++i)
            bytes += doubles ? f.WriteDouble(double(value)) : f.WriteFloat(value);
        return bytes;
    });
}

} // namespace

TEST(AdjustmentPayloads, EveryListedAdjustmentComesBackThroughItsLayout)
{
    RegisterAdjustmentPayloads();
    RegisterAdjustmentPayloads(); // a second call changes nothing

    Adjustment_BrightnessContrast bc;
    bc.brightness = -37.5;
    bc.contrast = 81.25;
    Adjustment_HueSaturation hs;
    hs.params.colorize = true;
    hs.params.hueColorize = 2.5f;
    hs.params.saturationColorize = 0.6f;
    hs.params.lightnessColorize = -0.3f;
    for (int r = 0; r < 7; ++r) {
        hs.params.ranges[r].hue = 0.1f * float(r) - 0.2f;
        hs.params.ranges[r].saturation = -0.05f * float(r);
        hs.params.ranges[r].lightness = 0.07f * float(r);
    }
    Adjustment_BlackAndWhite bw;
    bw.params.hue = 0.1f;
    bw.params.saturation = 0.3f;
    bw.params.coloration = 12;
    for (int i = 0; i < 6; ++i)
        bw.params.weights[i] = 0.15f * float(i) - 0.1f;

    Adjustment_Levels lv;
    lv.channels[0].Gamma = 1.7f;
    lv.channels[3].SrcDark = 0.25f;
    lv.channels[3].DstLight = 0.5f;
    Adjustment_Threshold th;
    th.threshold = 63;
    Adjustment_Posterize po;
    po.levels = 9;
    po.secondValue = 5;
    Adjustment_Curves cu;
    cu.channels[0].points = {{0, 0.1f}, {0.5f, 0.4f}, {1, 1}};
    cu.channels[4].splineMode = false;
    cu.channels[4].values = {0.2f, 0.5f, 0.9f, 1.0f};
    cu.channels[4].points = {{0.5f, 0.5f}};
    Adjustment_Exposure ex;
    ex.exposition = -1.25f;
    ex.offset = 0.125f;
    ex.gamma = 1.8f;
    Adjustment_VibranceSaturation vs;
    vs.vibrance = 42.5;
    vs.saturation = -12.25;
    Adjustment_SelectiveColor sc;
    sc.params.relative = false;
    sc.params.range(Adjustment_SelectiveColor::Neutrals)[Adjustment_SelectiveColor::Black] = 0.25f;
    sc.params.range(Adjustment_SelectiveColor::Reds)[Adjustment_SelectiveColor::Cyan] = -0.5f;
    Adjustment_PhotoFilter pf;
    pf.params.density = 73;
    pf.params.isFilter = false;
    pf.params.filterType = 14;
    pf.params.color = QColor(12, 200, 99);
    pf.params.preserveLuminosity = true;
    Adjustment_ColorBalance cb;
    cb.params.shifts = {-100, 5, 0, 33, -1, 100, 0, 0, 64};
    cb.params.preserveLuminosity = true;
    Adjustment_GradientMapNoise gn;
    gn.params.colorModel = 2;
    gn.params.seed = -77;
    gn.params.minimum[1] = 0.25f;
    gn.params.maximum[2] = 0.5f;
    gn.params.roughness = 12.5f;
    gn.params.dithering = true;
    Adjustment_GradientMapSolid gs;
    gs.params.smoothness = 35;
    gs.params.useAlpha = true;
    gs.params.gradient.smooth = 70;
    DataStorage::GradientStop mid;
    mid.position = 0.4f;
    mid.opacity = 55;
    mid.opacityEnabled = false;
    mid.color = DataStorage::ColorExchange(60.0f, 20.0f, -30.0f);
    gs.params.gradient.stops.insert(1, mid);
    Adjustment_LUT3D lut;
    lut.params.name = QStringLiteral("Payload.cube");
    lut.params.trilinear = true;
    lut.params.table = std::make_shared<cLUT_1D3_3D>();
    lut.params.table->resize3D(2);
    lut.params.table->gridActive = true;
    lut.params.table->grid.values()[5] = 0.25f;

    const struct
    {
        const Adjustment* written;
        int type;
        qint64 bytes;
    } cases[] = {{&bc, 2, 16}, {&hs, 4, 212}, {&bw, 9, 36}, {&lv, 0, 52}, {&th, 7, 4}, {&po, 8, 8}, {&ex, 15, 12}, {&vs, 3, 16}, {&sc, 13, 145}, {&pf, 10, 13}, {&cb, 5, 37}, {&gn, 12, 38}, {&gs, 11, 13 + 3 * 34}, {&lut, 14, 2 * 13 + 1 + 1 + 38 + 30 + 96}, {&cu, 1, 4 + 2 * 13 + 3 * 8 + 1 * 8 + 4 * 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(c.written->GetAdjustmentType(), c.type);
        EXPECT_NE(AdjustmentCode(c.type), 0u);
        const OrvexAdjustmentPayload* payload = FindOrvexAdjustment(c.type);
        ASSERT_TRUE(payload && payload->create && payload->read && payload->write);
        const Adjustment::ptr_t made(payload->create());
        EXPECT_EQ(made->GetAdjustmentType(), c.type);
        EXPECT_FALSE(made->IsEqual(*c.written)) << "the case must differ from the defaults";
        QBuffer sized;
        sized.open(QIODevice::ReadWrite);
        OrvexFileStruct s(&sized);
        EXPECT_EQ(payload->write(s, *c.written), c.bytes);
        const Adjustment::ptr_t read = roundTrip(*payload, *c.written);
        EXPECT_TRUE(read->IsEqual(*c.written));
    }
    // The 3D LUT's table travels with it.
    const Adjustment::ptr_t lutBack = roundTrip(*FindOrvexAdjustment(14), lut);
    const auto* l = qobject_cast<const Adjustment_LUT3D*>(lutBack.get());
    ASSERT_TRUE(l && l->params.table);
    EXPECT_EQ(l->params.table->grid.values(), lut.params.table->grid.values());
    EXPECT_TRUE(l->params.table->gridActive);
    // Invert has no values: an empty block.
    const OrvexAdjustmentPayload* invert = FindOrvexAdjustment(6);
    ASSERT_TRUE(invert && invert->create && invert->write);
    EXPECT_EQ(Adjustment::ptr_t(invert->create())->GetAdjustmentType(), 6);
    EXPECT_NE(AdjustmentCode(6), 0u);
    QBuffer none;
    none.open(QIODevice::ReadWrite);
    OrvexFileStruct n(&none);
    EXPECT_EQ(invert->write(n, Adjustment_Invert()), 0);
    // The vignette has no stored layout.
    EXPECT_EQ(FindOrvexAdjustment(Adjustment_Vignette().GetAdjustmentType()), nullptr);
}

TEST(AdjustmentPayloads, ValuesNoPanelGivesAreLimited)
{
    RegisterAdjustmentPayloads();
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const OrvexAdjustmentPayload* bcp = FindOrvexAdjustment(2);
    const OrvexAdjustmentPayload* bwp = FindOrvexAdjustment(9);
    const OrvexAdjustmentPayload* vsp = FindOrvexAdjustment(3);
    ASSERT_TRUE(bcp && bwp && vsp);
    const struct
    {
        float stored;
        double brightness; // and contrast
        float weight;      // each black-and-white weight
    } cases[] = {{1e30f, 100, 100}, {-1e30f, -100, -100}, {inf, 0, 0.5f}, {nan, 0, 0.5f}, {42, 42, 42}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const Adjustment::ptr_t bc = readFloats(*bcp, 2, c.stored, true);
        const auto& b = static_cast<const Adjustment_BrightnessContrast&>(*bc);
        EXPECT_EQ(b.brightness, c.brightness);
        EXPECT_EQ(b.contrast, c.brightness);
        const Adjustment::ptr_t bw = readFloats(*bwp, 9, c.stored, false);
        for (float w : static_cast<const Adjustment_BlackAndWhite&>(*bw).params.weights)
            EXPECT_EQ(w, c.weight);
        const Adjustment::ptr_t vs = readFloats(*vsp, 2, c.stored, true);
        EXPECT_EQ(static_cast<const Adjustment_VibranceSaturation&>(*vs).vibrance, c.brightness);
        EXPECT_EQ(static_cast<const Adjustment_VibranceSaturation&>(*vs).saturation, c.brightness);
    }
}

// The stored hue/saturation block: the short form (seven ranges only) keeps colorize off with its
// defaults, the long one reads colorize first; values no panel gives become the defaults.
TEST(AdjustmentPayloads, HueSaturationBlocksShortLongAndDamaged)
{
    RegisterAdjustmentPayloads();
    const OrvexAdjustmentPayload* payload = FindOrvexAdjustment(Adjustment_HueSaturation().GetAdjustmentType());
    ASSERT_TRUE(payload && payload->read);
    const auto readBlock = [&](bool colorize, float hue) {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        OrvexFileStruct f(&buffer);
        if (colorize) {
            f.WriteU32(1);
            for (float v : {1.5f, 0.75f, -0.5f})
                f.WriteFloat(v);
        }
        for (int r = 0; r < 7; ++r)
            for (int k = 0; k < 7; ++k)
                f.WriteFloat(k == 0 ? hue : 0.125f * float(k));
        EXPECT_EQ(buffer.size(), colorize ? 212 : 196);
        BlockFileStruct block(f, 0, buffer.size());
        block.SetPos(0);
        Adjustment_HueSaturation hs;
        hs.params.colorize = true;
        payload->read(block, hs);
        return hs.params;
    };
    const auto shortForm = readBlock(false, 0.5f);
    EXPECT_FALSE(shortForm.colorize);
    EXPECT_EQ(shortForm.hueColorize, 0.0f);
    EXPECT_EQ(shortForm.saturationColorize, 0.25f);
    EXPECT_EQ(shortForm.lightnessColorize, 0.0f);
    EXPECT_EQ(shortForm.ranges[6].hue, 0.5f);
    EXPECT_EQ(shortForm.ranges[6].pH3, 0.75f);
    const auto longForm = readBlock(true, 0.5f);
    EXPECT_TRUE(longForm.colorize);
    EXPECT_EQ(longForm.hueColorize, 1.5f);
    EXPECT_EQ(longForm.saturationColorize, 0.75f);
    EXPECT_EQ(longForm.lightnessColorize, -0.5f);
    EXPECT_EQ(longForm.ranges[0].saturation, 0.125f);
    const auto damaged = readBlock(false, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(damaged.ranges[3].hue, 0.0f);
    EXPECT_EQ(readBlock(false, 1e30f).ranges[3].hue, 3.14159265358979f);
}

// Levels blocks: a count is believed only as far as the block holds entries; the first entry with
// a key or value no panel gives ends the read and keeps the entries before it. Posterize levels
// are limited to what the panel gives.
TEST(AdjustmentPayloads, LevelsAndPosterizeBlocksDamaged)
{
    RegisterAdjustmentPayloads();
    const OrvexAdjustmentPayload* levels = FindOrvexAdjustment(0);
    const OrvexAdjustmentPayload* posterize = FindOrvexAdjustment(8);
    ASSERT_TRUE(levels && posterize);
    struct Entry
    {
        qint32 key;
        float values[5];
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Entry good{2, {0.1f, 0.9f, 1.5f, 0, 1}};
    const struct
    {
        quint32 count;
        std::vector<Entry> entries;
        size_t kept;
    } cases[] = {
        {2, {good, {3, {0, 1, 2, 0.25f, 1}}}, 2},
        {0xFFFFFFFFu, {good}, 1},          // a giant count over one entry
        {3, {good, {4, {0, 1, 10, 0, 1}}, {5, {0, 1, 2, 0, 1}}}, 1}, // gamma 10 ends the read
        {2, {good, {3, {nan, 1, 1, 0, 1}}}, 1},
        {2, {good, {13, {0, 1, 2, 0, 1}}}, 1},  // no such channel
        {2, {good, {3, {0, 1.5f, 1, 0, 1}}}, 1},
        {1, {{1, {1, 1, 0.5f, 0, 1}}}, 1},      // SrcDark exactly 1 is taken
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const Adjustment::ptr_t read = readBack(*levels, [&](OrvexFileStruct& f) {
            qint64 n = f.WriteU32(c.count);
            for (const Entry& e : c.entries) {
                n += f.WriteU32(quint32(e.key));
                for (float v : e.values)
                    n += f.WriteFloat(v);
            }
            return n;
        });
        const auto& map = static_cast<const Adjustment_Levels&>(*read).channels;
        ASSERT_EQ(map.size(), c.kept);
        EXPECT_EQ(map.begin()->second.Gamma, c.entries[0].values[2]);
    }
    for (const auto& [storedLevels, kept] : {std::pair<qint32, qint32>{0, 2}, {-7, 2}, {1000, 255}, {17, 17}}) {
        const qint32 stored = storedLevels;
        const Adjustment::ptr_t read = readBack(*posterize, [&](OrvexFileStruct& f) {
            return f.WriteU32(quint32(stored)) + f.WriteU32(3);
        });
        EXPECT_EQ(static_cast<const Adjustment_Posterize&>(*read).levels, kept) << stored;
        EXPECT_EQ(static_cast<const Adjustment_Posterize&>(*read).secondValue, 3);
    }
}

// Curves blocks: counts beyond the block end the read; a point out of order or a value outside
// 0..1 ends its own list, and the channel is still kept.
TEST(AdjustmentPayloads, CurvesBlocksDamaged)
{
    RegisterAdjustmentPayloads();
    const OrvexAdjustmentPayload* payload = FindOrvexAdjustment(1);
    ASSERT_TRUE(payload);
    const auto read = [&](quint32 count, quint32 points, const std::vector<float>& xy, const std::vector<float>& m) {
        const Adjustment::ptr_t a = readBack(*payload, [&](OrvexFileStruct& f) {
            qint64 n = f.WriteU32(count) + f.WriteU32(2) + f.WriteU8(1) + f.WriteU32(points) + f.WriteU32(quint32(m.size()));
            for (float v : xy)
                n += f.WriteFloat(v);
            for (float v : m)
                n += f.WriteFloat(v);
            return n;
        });
        return static_cast<const Adjustment_Curves&>(*a).channels;
    };
    const auto good = read(1, 3, {0, 0, 0.5f, 0.7f, 1, 1}, {0.25f});
    ASSERT_EQ(good.size(), 1u);
    EXPECT_EQ(good.at(2).points.size(), 3u);
    EXPECT_EQ(good.at(2).values, std::vector<float>{0.25f});
    EXPECT_TRUE(read(1, 0x40000000u, {0, 0, 1, 1}, {}).empty()) << "a point count beyond the block";
    EXPECT_EQ(read(5, 3, {0, 0, 0.5f, 0.7f, 1, 1}, {}).size(), 1u) << "a channel count beyond the block";
    const auto unordered = read(1, 4, {0, 0, 0.5f, 0.2f, 0.4f, 0.3f, 1, 1}, {0.5f, 1.5f, 0.2f});
    ASSERT_EQ(unordered.size(), 1u);
    EXPECT_EQ(unordered.at(2).points.size(), 2u);
    EXPECT_EQ(unordered.at(2).values, std::vector<float>{0.5f});
}

TEST(AdjustmentPayloads, LutBlocksDamaged)
{
    RegisterAdjustmentPayloads();
    const OrvexAdjustmentPayload* payload = FindOrvexAdjustment(14);
    ASSERT_TRUE(payload);
    // name, interpolation, table flag, then the table's head with a curve and a grid size.
    const auto block = [&](quint32 curveSize, quint32 gridSize, int floats) {
        return readBack(*payload, [&](OrvexFileStruct& f) {
            qint64 n = WriteWideString(f, QStringLiteral("Damaged.cube")) + f.WriteU8(0) + f.WriteU8(1);
            n += f.WriteU32(3) + f.WriteU32(3) + f.WriteU32(curveSize) + f.WriteU8(1) + f.WriteU8(0);
            for (int i = 0; i < 6; ++i)
                n += f.WriteFloat(i < 3 ? 1.0f : 0.0f);
            for (quint32 i = 0; i < 3 * curveSize && curveSize <= 4096; ++i)
                n += f.WriteFloat(0.5f);
            n += f.WriteU32(gridSize) + f.WriteU8(1) + f.WriteU8(0);
            for (int i = 0; i < 6; ++i)
                n += f.WriteFloat(i < 3 ? 1.0f : 0.0f);
            for (int i = 0; i < floats; ++i)
                n += f.WriteFloat(0.5f);
            return n;
        });
    };
    const struct
    {
        quint32 curveSize, gridSize;
        int floats;
        bool table;
    } cases[] = {
        {0, 2, 24, true},           // whole
        {0, 2, 23, false},          // a grid cut short
        {0, 0x7FFFFFFF, 0, false},  // a grid that would not fit in memory: refused before allocating
        {0, 257, 0, false},         // beyond the largest grid a table takes
        {5000, 2, 24, false},       // beyond the largest curve
        {4, 0, 0, true},            // curves only
    };
    for (const auto& c : cases) {
        const Adjustment::ptr_t read = block(c.curveSize, c.gridSize, c.floats);
        const auto* l = qobject_cast<const Adjustment_LUT3D*>(read.get());
        ASSERT_TRUE(l);
        EXPECT_EQ(l->params.name, QStringLiteral("Damaged.cube"));
        EXPECT_EQ(bool(l->params.table), c.table) << c.curveSize << " " << c.gridSize << " " << c.floats;
    }
    // Only a name: the table is the library's.
    const Adjustment::ptr_t named = readBack(*payload, [](OrvexFileStruct& f) {
        return WriteWideString(f, QStringLiteral("Other.cube")) + f.WriteU8(1);
    });
    const auto* l = qobject_cast<const Adjustment_LUT3D*>(named.get());
    ASSERT_TRUE(l);
    EXPECT_TRUE(l->params.trilinear);
    EXPECT_FALSE(l->params.table);
    // A table carried under a name that is not a file name is applied but not registered.
    const Adjustment::ptr_t hostile = readBack(*payload, [](OrvexFileStruct& f) {
        qint64 n = WriteWideString(f, QStringLiteral("../../Evil.cube")) + f.WriteU8(0) + f.WriteU8(1);
        n += f.WriteU32(3) + f.WriteU32(3) + f.WriteU32(0) + f.WriteU8(0) + f.WriteU8(0);
        for (int i = 0; i < 6; ++i)
            n += f.WriteFloat(1.0f);
        n += f.WriteU32(2) + f.WriteU8(1) + f.WriteU8(0);
        for (int i = 0; i < 6 + 24; ++i)
            n += f.WriteFloat(0.5f);
        return n;
    });
    EXPECT_TRUE(qobject_cast<const Adjustment_LUT3D*>(hostile.get())->params.table);
    EXPECT_EQ(LUTLibrary::instance().entries().count(QStringLiteral("../../Evil.cube")), 0u);
}

// A carried table with an entry that is no finite number would draw black: it is dropped as a
// damaged one is, whether the entry sits in a curve or in the grid.
TEST(AdjustmentPayloads, LutTablesWithEntriesThatAreNotFiniteAreDropped)
{
    RegisterAdjustmentPayloads();
    const OrvexAdjustmentPayload* payload = FindOrvexAdjustment(14);
    ASSERT_TRUE(payload);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    constexpr int kCurve = 4, kGridFloats = 24; // three curves of 4, a grid of 2 points per axis
    const struct
    {
        const char* name;
        int at; // the entry replaced: curves first, then the grid
        float stored;
        bool table;
    } cases[] = {
        {"finite", 5, 0.25f, true},
        {"curve nan", 0, nan, false},
        {"curve -inf", 3 * kCurve - 1, -inf, false},
        {"grid inf", 3 * kCurve, inf, false},
        {"grid nan", 3 * kCurve + kGridFloats - 1, nan, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Adjustment::ptr_t read = readBack(*payload, [&](OrvexFileStruct& f) {
            // Not a file name, so the table read is not entered into the library.
            qint64 n = WriteWideString(f, QStringLiteral("../NotFinite.cube")) + f.WriteU8(0) + f.WriteU8(1);
            n += f.WriteU32(3) + f.WriteU32(3) + f.WriteU32(kCurve) + f.WriteU8(1) + f.WriteU8(0);
            for (int i = 0; i < 6; ++i)
                n += f.WriteFloat(i < 3 ? 1.0f : 0.0f);
            int entry = 0;
            for (; entry < 3 * kCurve; ++entry)
                n += f.WriteFloat(entry == c.at ? c.stored : 0.5f);
            n += f.WriteU32(2) + f.WriteU8(1) + f.WriteU8(0);
            for (int i = 0; i < 6; ++i)
                n += f.WriteFloat(i < 3 ? 1.0f : 0.0f);
            for (; entry < 3 * kCurve + kGridFloats; ++entry)
                n += f.WriteFloat(entry == c.at ? c.stored : 0.5f);
            return n;
        });
        const auto* l = qobject_cast<const Adjustment_LUT3D*>(read.get());
        ASSERT_TRUE(l);
        EXPECT_EQ(l->params.name, QStringLiteral("../NotFinite.cube"));
        EXPECT_EQ(bool(l->params.table), c.table);
    }
}
