// Adjustment parameters in settings groups: every engine comes back equal through a memory
// store and through an XML preset document, the key and group names are the stored format
// other files rely on, and hand-written groups (keys missing, wrong types, unknown channel
// names, values out of range, hostile array sizes) load the documented defaults.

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
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"
#include "foundation/SettingsXML.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

using namespace Orvex;
using namespace Orvex::Document;

namespace {

// Round-trips and hand-fed loads check how adjustment engines write themselves into a settings
// group and read themselves back. The engine table pairs a default factory with a changed one; the
// round-trip and empty-group tests walk it, saving into a store and loading a new engine from it
// through the shared helpers. The other tests put single keys into a store by hand, or compare
// written keys and values with literal lists, then look at engine fields one by one. Stores are
// local to a test, so no state passes between tests, while inside a test several engines may share
// one store because their keys don't overlap. Saving has to finish before a store is read.
const QString kRoot = QStringLiteral("Adj");

// One row of the table below. Both factories return a raw pointer from new that the caller owns,
// so calls are wrapped in a unique_ptr at once; a bare call would leak an engine.
struct Engine
{
    const char* name;
    std::function<Adjustment*()> made;    // a new engine with its defaults
    std::function<Adjustment*()> changed; // one whose every stored value differs from them
};

// Both numbers are exact binary fractions, so a trip through decimal text can't shift them and the
// equality check needs no tolerance.
Adjustment* brightnessContrast()
{
    auto* a = new Adjustment_BrightnessContrast;
    a->brightness = -37.5;
    a->contrast = 81.25;
    return a;
}

// Touches the colorize fields and all seven ranges, edge angle included. StoredValueForms also
// uses this engine and counts on seven stored elements, so keep a shift in each range.
Adjustment* hueSaturation()
{
    auto* a = new Adjustment_HueSaturation;
    a->params.colorize = true;
    a->params.hueColorize = 2.5f;
    a->params.saturationColorize = 0.6f;
    a->params.lightnessColorize = -0.3f;
    for (int r = 0; r < 7; ++r) {
        a->params.ranges[r].hue = 0.1f * float(r) - 0.2f;
        // Runs from -0.05 at range 0 to -0.35 at range 6 and is never 0. Hue is 0 at range 2 and
        // lightness is 0 at range 0, so saturation is what guarantees that each range counts as
        // shifted and gets written.
        a->params.ranges[r].saturation = -0.05f * float(r + 1);
        a->params.ranges[r].lightness = 0.07f * float(r);
        // Moves one edge angle off its default, so a reader that left the record's own edges in
        // place would fail the comparison.
        a->params.ranges[r].pH2 += 0.01f;
    }
    return a;
}

Adjustment* exposure()
{
    auto* a = new Adjustment_Exposure;
    a->exposition = -1.25f;
    a->offset = 0.125f;
    a->gamma = 1.8f;
    return a;
}

// Channels are a map from channel id to record, and indexing creates the entry. Ids 0, 3 and 9 are
// the composite, Green and L, the names used by the stored groups.
Adjustment* levels()
{
    auto* a = new Adjustment_Levels;
    a->channels[0].Gamma = 1.7f;
    a->channels[3].SrcDark = 0.25f;
    a->channels[3].DstLight = 0.5f;
    a->channels[9] = {0.1f, 0.9f, 0.5f, 0.2f, 0.8f};
    return a;
}

// Covers both forms of a channel: channel 0 is a spline through points, channel 4 is a value list
// with spline mode off. Channel 4 also holds a lone point, so the comparison has to come out equal
// for a channel that carries both lists.
Adjustment* curves()
{
    auto* a = new Adjustment_Curves;
    a->channels[0].points = {{0, 0.1f}, {0.5f, 0.4f}, {1, 1}};
    a->channels[4].splineMode = false;
    a->channels[4].values = {0.2f, 0.5f, 0.9f, 1.0f};
    a->channels[4].points = {{0.5f, 0.5f}};
    return a;
}

Adjustment* blackAndWhite()
{
    auto* a = new Adjustment_BlackAndWhite;
    a->params.hue = 0.1f;
    a->params.saturation = 0.3f;
    a->params.coloration = 12;
    // Gives -0.25, -0.125, 0, 0.125, 0.25 and 0.375, six different weights, so a weight read into
    // the wrong slot shows up as a difference.
    for (int i = 0; i < 6; ++i)
        a->params.weights[i] = 0.125f * float(i) - 0.25f; // exact in a preset's six decimals
    return a;
}

Adjustment* vibrance()
{
    auto* a = new Adjustment_VibranceSaturation;
    a->vibrance = 42.5;
    a->saturation = -12.25;
    return a;
}

Adjustment* threshold()
{
    auto* a = new Adjustment_Threshold;
    a->threshold = 63;
    return a;
}

Adjustment* posterize()
{
    auto* a = new Adjustment_Posterize;
    a->levels = 9;
    return a;
}

Adjustment* photoFilter()
{
    auto* a = new Adjustment_PhotoFilter;
    a->params.density = 73;
    a->params.isFilter = false;
    a->params.filterType = 14;
    // The colour is stored as fractions with five decimals: 12/255 becomes 0.04706, and 0.04706 *
    // 255 = 12.0003 rounds back to 12. StoredValueForms checks this exact text, so a change here
    // needs one there.
    a->params.color = QColor(12, 200, 99);
    a->params.preserveLuminosity = true;
    return a;
}

Adjustment* colorBalance()
{
    auto* a = new Adjustment_ColorBalance;
    // Nine different values. If the writer and the reader disagreed about which key holds which
    // shift, a repeated number could hide it; here any such swap breaks equality.
    a->params.shifts = {-100, 5, 1, 33, -1, 100, 7, 2, 64};
    a->params.preserveLuminosity = true;
    return a;
}

Adjustment* gradientMapNoise()
{
    auto* a = new Adjustment_GradientMapNoise;
    a->params.colorModel = 2;
    a->params.seed = -77;
    // The six channel limits differ from each other, so mixing up channels, or minimum with
    // maximum, on one side of the trip can't go unnoticed.
    a->params.minimum[0] = 0.125f;
    a->params.minimum[1] = 0.25f;
    a->params.minimum[2] = 0.375f;
    a->params.maximum[0] = 0.75f;
    a->params.maximum[1] = 0.625f;
    a->params.maximum[2] = 0.5f;
    a->params.roughness = 12.5f;
    a->params.useTransparency = true;
    a->params.dithering = true;
    return a;
}

Adjustment* gradientMapSolid()
{
    auto* a = new Adjustment_GradientMapSolid;
    a->params.smoothness = 35;
    a->params.useAlpha = true;
    a->params.gradient.smooth = 70;
    DataStorage::GradientStop mid;
    mid.position = 0.4f;
    mid.opacity = 55;
    mid.opacityEnabled = false;
    mid.color = DataStorage::ColorExchange(QColor(51, 102, 204));
    // The default gradient has two stops, so this one lands between them at index 1. Stored
    // elements count from 1, which makes it gradientsPoints/2 of three; StoredValueForms reads it
    // there.
    a->params.gradient.stops.insert(1, mid);
    return a;
}

Adjustment* selectiveColor()
{
    auto* a = new Adjustment_SelectiveColor;
    a->params.relative = false;
    // The flat array runs range by range with four inks each, and the values cycle through -0.375
    // to 0.375 in eighths. Index 0 (Reds, Cyan) gets -0.375 and index 3 (Reds, Black) gets 0, the
    // two texts StoredValueForms expects.
    for (int i = 0; i < int(a->params.ranges.size()); ++i)
        a->params.ranges[size_t(i)] = float(i % 7) * 0.125f - 0.375f;
    // Small enough that general notation switches to an exponent, so the trip also covers text
    // such as 1e-05.
    a->params.range(Adjustment_SelectiveColor::Neutrals)[Adjustment_SelectiveColor::Black] = 1e-05f;
    return a;
}

// The name is the one value this engine stores. WrongTypesAndMissingKeysGiveDefaults covers how a
// load treats its other fields.
Adjustment* lut3d()
{
    auto* a = new Adjustment_LUT3D;
    a->params.name = QStringLiteral("Film look.cube");
    return a;
}

// Wraps new T in a function with the common signature, so engines of different classes fit in one
// table; the T pointer converts to the base pointer on return.
template <class T>
std::function<Adjustment*()> fresh()
{
    return [] { return new T; };
}

// An engine gets the round-trip and empty-group checks by having a row here. The names are more
// than trace labels: EmptyGroupGivesTheDefaults compares them to pick its special cases, so a
// renamed row must be renamed there too. Adjustment_Invert has no row; it writes no keys, and the
// key-name test checks just that.
const Engine kEngines[] = {
    {"BrightnessContrast", fresh<Adjustment_BrightnessContrast>(), brightnessContrast},
    {"HueSaturation", fresh<Adjustment_HueSaturation>(), hueSaturation},
    {"Exposure", fresh<Adjustment_Exposure>(), exposure},
    {"Levels", fresh<Adjustment_Levels>(), levels},
    {"Curves", fresh<Adjustment_Curves>(), curves},
    {"BlackAndWhite", fresh<Adjustment_BlackAndWhite>(), blackAndWhite},
    {"VibranceSaturation", fresh<Adjustment_VibranceSaturation>(), vibrance},
    {"Threshold", fresh<Adjustment_Threshold>(), threshold},
    {"Posterize", fresh<Adjustment_Posterize>(), posterize},
    {"PhotoFilter", fresh<Adjustment_PhotoFilter>(), photoFilter},
    {"ColorBalance", fresh<Adjustment_ColorBalance>(), colorBalance},
    {"GradientMapNoise", fresh<Adjustment_GradientMapNoise>(), gradientMapNoise},
    {"GradientMapSolid", fresh<Adjustment_GradientMapSolid>(), gradientMapSolid},
    {"SelectiveColor", fresh<Adjustment_SelectiveColor>(), selectiveColor},
    {"LUT3D", fresh<Adjustment_LUT3D>(), lut3d},
};

// Builds a default engine and loads it from the root group of the store. Taking the ISettings
// interface lets the memory map and the XML document go through the same path. The caller owns the
// result, and the store must live through the call.
std::unique_ptr<Adjustment> loaded(const Engine& e, ISettings& store)
{
    std::unique_ptr<Adjustment> a(e.made());
    a->LoadSettings(SettingsGroupRO(&store, kRoot));
    return a;
}

// The keys below the root, as written.
QStringList writtenKeys(const Adjustment& a)
{
    // A store of its own, so the list holds what this one engine wrote and nothing else. The keys
    // come back relative to the root and therefore begin with the engine's sub-group, as in
    // Threshold/Threshold.
    SettingsMap store;
    SettingsGroupRW group(&store, kRoot);
    a.SaveSettings(group);
    return SettingsGroupRO(&store, kRoot).allKeys();
}

} // namespace

TEST(AdjustmentSettings, EveryEngineComesBackEqualThroughMemoryAndXml)
{
    for (const Engine& e : kEngines) {
        SCOPED_TRACE(e.name);
        const std::unique_ptr<Adjustment> written(e.changed());
        // Without this guard a changed engine that equals the defaults would pass the checks below
        // even if loading did nothing. ASSERT leaves the whole test, so the engines after a
        // failing one are not run.
        ASSERT_FALSE(std::unique_ptr<Adjustment>(e.made())->IsEqual(*written)) << "must differ from defaults";

        SettingsMap memory;
        SettingsGroupRW group(&memory, kRoot);
        written->SaveSettings(group);
        EXPECT_TRUE(loaded(e, memory)->IsEqual(*written));

        // A preset document keeps its values as text; they read back the same.
        QByteArray bytes;
        {
            // The writer works on a pointer to bytes. The inner scope makes sure it has synced and
            // is gone before the same buffer is checked and opened for reading.
            SettingsXML xml(&bytes, false);
            SettingsGroupRW xgroup(&xml, kRoot);
            written->SaveSettings(xgroup);
            xml.sync();
        }
        ASSERT_FALSE(bytes.isEmpty());
        SettingsXML reread(&bytes, true);
        // Checked ahead of the comparison, so a document that fails to parse is reported as such
        // and not just as an engine that differs.
        EXPECT_EQ(reread.status(), 0);
        EXPECT_TRUE(loaded(e, reread)->IsEqual(*written));

        // A second write of what was read writes the same keys.
        EXPECT_EQ(writtenKeys(*loaded(e, memory)), writtenKeys(*written));
    }
}

TEST(AdjustmentSettings, EmptyGroupGivesTheDefaults)
{
    for (const Engine& e : kEngines) {
        SCOPED_TRACE(e.name);
        // Loads go through a read-only group, so the same empty store can serve the second load
        // further down.
        SettingsMap empty;
        const std::unique_ptr<Adjustment> a = loaded(e, empty);
        // Wrapped in std::string because == on two char pointers would compare addresses, not
        // text.
        if (std::string(e.name) == "GradientMapSolid") {
            // The stops come from the array alone: none stored, none kept.
            const auto* s = static_cast<const Adjustment_GradientMapSolid*>(a.get());
            EXPECT_TRUE(s->params.gradient.stops.isEmpty());
            EXPECT_EQ(s->params.smoothness, 100.0f);
            EXPECT_EQ(s->params.gradient.smooth, 100);
            EXPECT_FALSE(s->params.useAlpha);
            // A new engine starts with two stops while the loaded one has none, so the general
            // IsEqual check below can't hold for this engine; its fields are compared one by one
            // instead.
            continue;
        }
        EXPECT_TRUE(a->IsEqual(*std::unique_ptr<Adjustment>(e.made())));
        // Loading an empty group over a changed engine also gives the defaults where the format
        // names every value (the maps and the mixer weights only add to what is there).
        const std::string n = e.name;
        // For these four an empty group leaves existing entries alone. With no stored mixer
        // weights, for example, the weights set by blackAndWhite() would stay, and comparing with
        // a new engine would fail.
        if (n == "Levels" || n == "Curves" || n == "BlackAndWhite" || n == "HueSaturation")
            continue;
        // Starts from changed values, so a field that the load skips when its key is absent keeps
        // its old value and is caught. A load into a new engine can't tell a field set to its
        // default from one never touched.
        std::unique_ptr<Adjustment> over(e.changed());
        over->LoadSettings(SettingsGroupRO(&empty, kRoot));
        EXPECT_TRUE(over->IsEqual(*std::unique_ptr<Adjustment>(e.made())));
    }
}

// Compares what an engine writes with a list typed out by hand. A renamed key still passes the
// round trip when writer and reader change together; here it fails. Names are matched letter for
// letter, Realtive and Preserve_Luminocity included, and since stored files depend on them these
// lists should follow a deliberate change of format only.
TEST(AdjustmentSettings, KeyAndGroupNamesAreTheStoredFormat)
{
    const struct
    {
        std::function<Adjustment*()> make;
        QStringList keys;
    } cases[] = {
        {brightnessContrast, {"BrightnessContrast/Brightness", "BrightnessContrast/Contrast"}},
        {exposure, {"Exposure/exposition", "Exposure/gamma", "Exposure/offset"}},
        {vibrance, {"VibranceSaturation/Saturation", "VibranceSaturation/Vibrance"}},
        {threshold, {"Threshold/Threshold"}},
        {posterize, {"Posterize/Levels"}},
        {[] { return new Adjustment_Invert; }, {}},
        {lut3d, {"LUT3D/Name"}},
        {photoFilter,
         {"PhotoFilter/_IsFilter", "PhotoFilter/coef_lightness", "PhotoFilter/color1", "PhotoFilter/filterColor",
          "PhotoFilter/preserve_luminosity"}},
        {colorBalance,
         {"ColorBalance/Highlights_Cyan_Red", "ColorBalance/Highlights_Magenta_Green",
          "ColorBalance/Highlights_Yellow_Blue", "ColorBalance/Midtones_Cyan_Red", "ColorBalance/Midtones_Magenta_Green",
          "ColorBalance/Midtones_Yellow_Blue", "ColorBalance/Preserve_Luminocity", "ColorBalance/Shadows_Cyan_Red",
          "ColorBalance/Shadows_Magenta_Green", "ColorBalance/Shadows_Yellow_Blue"}},
        {gradientMapNoise,
         {"GradientMapNoise/Channel1Max", "GradientMapNoise/Channel1Min", "GradientMapNoise/Channel2Max",
          "GradientMapNoise/Channel2Min", "GradientMapNoise/Channel3Max", "GradientMapNoise/Channel3Min",
          "GradientMapNoise/ColorModelType", "GradientMapNoise/Dithering", "GradientMapNoise/Roughness",
          "GradientMapNoise/Seed", "GradientMapNoise/UseTransparency"}},
        {[] {
             auto* a = new Adjustment_Levels;
             a->channels[0] = {};    // identity: not written
             // One changed value is enough to have the channel written, and then all five of its
             // keys appear, not just Gamma. Id 3 is stored under the name Green.
             a->channels[3].Gamma = 2;
             return a;
         },
         {"Levels/Channels/Green/DstDark", "Levels/Channels/Green/DstLight", "Levels/Channels/Green/Gamma",
          "Levels/Channels/Green/SrcDark", "Levels/Channels/Green/SrcLight"}},
        {[] {
             auto* a = new Adjustment_Curves;
             a->channels[0].points = {{0, 0}, {1, 1}}; // identity: not written
             // Channel 11 is stored as B. A spline channel writes its points as a one-based array
             // with a size key, and SplineMode beside it.
             a->channels[11].points = {{0, 0.5f}, {1, 1}};
             // With spline mode off the channel, here Gray, writes its list as Curves/n/M and has
             // no Points keys.
             a->channels[1].splineMode = false;
             a->channels[1].values = {1.0f, 0.0f};
             return a;
         },
         {"Curves/Channels/B/Points/1/X", "Curves/Channels/B/Points/1/Y", "Curves/Channels/B/Points/2/X",
          "Curves/Channels/B/Points/2/Y", "Curves/Channels/B/Points/size", "Curves/Channels/B/SplineMode",
          "Curves/Channels/Gray/Curves/1/M", "Curves/Channels/Gray/Curves/2/M", "Curves/Channels/Gray/Curves/size",
          "Curves/Channels/Gray/SplineMode"}},
        {[] {
             // Array elements count what is written, not the range number: range 3 is the only one
             // that shifts, so it is stored as element 1, and its Model key carries the 3. The
             // colorize keys are written even when colorize is left alone.
             auto* a = new Adjustment_HueSaturation;
             a->params.ranges[3].lightness = 0.5f; // only the ranges that shift are written
             return a;
         },
         {"HueSaturation/Params/1/Hue", "HueSaturation/Params/1/Lightness", "HueSaturation/Params/1/Model",
          "HueSaturation/Params/1/Saturation", "HueSaturation/Params/1/pH0", "HueSaturation/Params/1/pH1",
          "HueSaturation/Params/1/pH2", "HueSaturation/Params/1/pH3", "HueSaturation/Params/Colorize",
          "HueSaturation/Params/HueColorize", "HueSaturation/Params/LightnessColorize",
          "HueSaturation/Params/SaturationColorize", "HueSaturation/Params/size"}},
        {[] { return new Adjustment_BlackAndWhite; },
         {"BlackAndWhite/Coloration", "BlackAndWhite/Hue", "BlackAndWhite/MixerParams/1/V",
          "BlackAndWhite/MixerParams/2/V", "BlackAndWhite/MixerParams/3/V", "BlackAndWhite/MixerParams/4/V",
          "BlackAndWhite/MixerParams/5/V", "BlackAndWhite/MixerParams/6/V", "BlackAndWhite/MixerParams/size",
          "BlackAndWhite/Saturation"}},
        {[] { return new Adjustment_GradientMapSolid; },
         {"GradientMapSolid/GradientSmooth", "GradientMapSolid/Smoothness", "GradientMapSolid/UseAlpha",
          "gradientsPoints/1/color", "gradientsPoints/1/colorEnabled", "gradientsPoints/1/opacity",
          "gradientsPoints/1/opacityEnabled", "gradientsPoints/1/position", "gradientsPoints/2/color",
          "gradientsPoints/2/colorEnabled", "gradientsPoints/2/opacity", "gradientsPoints/2/opacityEnabled",
          "gradientsPoints/2/position", "gradientsPoints/size"}},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<Adjustment> a(c.make());
        QStringList keys = writtenKeys(*a);
        // Both lists are sorted, so the order in which a store returns its keys doesn't matter,
        // while a key too many or too few still fails.
        keys.sort();
        QStringList expected = c.keys;
        expected.sort();
        // The cases carry no name of their own, so the class name tells which engine failed.
        EXPECT_EQ(keys, expected) << a->metaObject()->className();
    }

    // Selective colour: one sub-group per range in range order, the shifts as general-notation text.
    QStringList expected{"SelectiveColor/Realtive"};
    // Nine ranges by four inks plus the flag make 37 keys. Shifts of 0 are written too:
    // selectiveColor() leaves Reds/Black at 0 and its key is still expected.
    for (const char* range : {"Reds", "Yellows", "Greens", "Cyans", "Blues", "Magentas", "Whites", "Neutrals", "Blacks"})
        for (const char* ink : {"Cyan", "Magenta", "Yellow", "Black"})
            expected << QStringLiteral("SelectiveColor/%1/%2").arg(QLatin1String(range), QLatin1String(ink));
    expected.sort();
    const std::unique_ptr<Adjustment> sc(selectiveColor());
    QStringList keys = writtenKeys(*sc);
    keys.sort();
    EXPECT_EQ(keys, expected);
}

TEST(AdjustmentSettings, StoredValueForms)
{
    SettingsMap store;
    SettingsGroupRW group(&store, kRoot);
    // Four engines save into the same root group without clashing, since their key prefixes
    // differ. Each temporary engine is deleted at the end of its statement; the values stay in the
    // store.
    std::unique_ptr<Adjustment>(photoFilter())->SaveSettings(group);
    std::unique_ptr<Adjustment>(selectiveColor())->SaveSettings(group);
    std::unique_ptr<Adjustment>(gradientMapSolid())->SaveSettings(group);
    std::unique_ptr<Adjustment>(hueSaturation())->SaveSettings(group);
    const SettingsGroupRO ro(&store, kRoot);
    // Colours as "RGB(r/g/b)" fractions with five decimals, no alpha.
    EXPECT_EQ(ro.value("PhotoFilter/color1").toString(), QStringLiteral("RGB(0.04706/0.78431/0.38824)"));
    // Element 2 is the stop that gradientMapSolid() inserts at index 1. 51/255, 102/255 and
    // 204/255 are exactly 0.2, 0.4 and 0.8, and the text still shows all five decimals.
    EXPECT_EQ(ro.value("gradientsPoints/2/color").toString(), QStringLiteral("RGB(0.20000/0.40000/0.80000)"));
    EXPECT_EQ(ro.value("gradientsPoints/size").toInt(), 3);
    EXPECT_EQ(ro.value("GradientMapSolid/GradientSmooth").toInt(), 70);
    // Shifts as %g text with six significant digits.
    EXPECT_EQ(ro.value("SelectiveColor/Neutrals/Black").toString(), QStringLiteral("1e-05"));
    EXPECT_EQ(ro.value("SelectiveColor/Reds/Cyan").toString(), QStringLiteral("-0.375"));
    EXPECT_EQ(ro.value("SelectiveColor/Reds/Black").toString(), QStringLiteral("0"));
    EXPECT_EQ(ro.value("SelectiveColor/Realtive").toBool(), false);
    // Hue/saturation: every range shifts, so seven elements with their own range numbers.
    EXPECT_EQ(ro.value("HueSaturation/Params/size").toInt(), 7);
    // Elements count from 1 and ranges from 0, so element 1 holds Model 0 and element 7 holds
    // Model 6.
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(ro.value(QStringLiteral("HueSaturation/Params/%1/Model").arg(i)).toInt(), i - 1);
}

// Puts entries for many engines into one store, then loads each engine from the same group and
// checks its fields. Some fields are first set to a value that is not the default, so that a load
// which leaves them alone can't pass.
TEST(AdjustmentSettings, WrongTypesAndMissingKeysGiveDefaults)
{
    SettingsMap store;
    // Prefixes the root, so the entries below are written as an engine sees them, starting at its
    // sub-group.
    const auto set = [&](const char* key, const QVariant& v) { store.setValue(kRoot + "/" + key, v); };
    set("Exposure/exposition", "bright");
    set("Exposure/gamma", "very");
    set("Exposure/offset", "0.5"); // a number as text is a number
    set("Threshold/Threshold", "high");
    set("Posterize/Levels", QVariantList{1, 2});
    set("BrightnessContrast/Brightness", "12.5");
    set("BrightnessContrast/Contrast", "x");
    set("PhotoFilter/_IsFilter", "perhaps");
    set("PhotoFilter/preserve_luminosity", "TRUE");
    set("PhotoFilter/coef_lightness", "1e9x");
    set("ColorBalance/Shadows_Cyan_Red", 1e12); // beyond int: held at the largest
    set("ColorBalance/Midtones_Cyan_Red", -7.6);
    set("ColorBalance/Preserve_Luminocity", 1);
    set("SelectiveColor/Reds/Cyan", "lots");
    set("SelectiveColor/Reds/Black", "-0.25");
    set("VibranceSaturation/Vibrance", QVariant());
    set("GradientMapNoise/Roughness", "rough");
    set("GradientMapNoise/Channel2Max", "0.5");
    set("LUT3D/Name", "Look.3dl");
    const SettingsGroupRO group(&store, kRoot);

    Adjustment_Exposure ex;
    ex.LoadSettings(group);
    EXPECT_EQ(ex.exposition, 0.0f);
    EXPECT_EQ(ex.gamma, 1.0f);
    EXPECT_EQ(ex.offset, 0.5f);
    Adjustment_Threshold th;
    // The stored text is "high", so the load has to put 50 over this 3; keeping the old value on a
    // bad type would fail.
    th.threshold = 3;
    th.LoadSettings(group);
    EXPECT_EQ(th.threshold, 50);
    Adjustment_Posterize po;
    // A list is stored where a number belongs. The result must be the default 4, neither this 17
    // nor something taken out of the list.
    po.levels = 17;
    po.LoadSettings(group);
    EXPECT_EQ(po.levels, 4);
    Adjustment_BrightnessContrast bc;
    bc.LoadSettings(group);
    EXPECT_EQ(bc.brightness, 12.5);
    EXPECT_EQ(bc.contrast, 0.0);
    Adjustment_PhotoFilter pf;
    pf.LoadSettings(group);
    EXPECT_TRUE(pf.params.isFilter);
    EXPECT_TRUE(pf.params.preserveLuminosity);
    // One trailing letter spoils the whole text: "1e9x" doesn't count as 1e9, and the default 50
    // is used.
    EXPECT_EQ(pf.params.density, 50);
    EXPECT_EQ(pf.params.color, QColor(128, 128, 128));
    Adjustment_ColorBalance cb;
    cb.LoadSettings(group);
    // 1e12 doesn't fit an int, and converting such a double directly is undefined in C++. The
    // reader has to limit the value before it converts.
    EXPECT_EQ(cb.params.shifts[0], std::numeric_limits<int>::max());
    // -7.6 is rounded to the nearest integer; cutting off the fraction would give -7.
    EXPECT_EQ(cb.params.shifts[3], -8);
    EXPECT_EQ(cb.params.shifts[1], 0);
    EXPECT_TRUE(cb.params.preserveLuminosity);
    Adjustment_SelectiveColor sc;
    sc.LoadSettings(group);
    EXPECT_TRUE(sc.params.relative);
    EXPECT_EQ(sc.params.range(Adjustment_SelectiveColor::Reds)[Adjustment_SelectiveColor::Cyan], 0.0f);
    EXPECT_EQ(sc.params.range(Adjustment_SelectiveColor::Reds)[Adjustment_SelectiveColor::Black], -0.25f);
    Adjustment_VibranceSaturation vs;
    // The stored entry is an invalid QVariant. It counts like an absent key, so 30 is replaced by
    // the default 0.
    vs.vibrance = 30;
    vs.LoadSettings(group);
    EXPECT_EQ(vs.vibrance, 0.0);
    Adjustment_GradientMapNoise gn;
    gn.LoadSettings(group);
    EXPECT_EQ(gn.params.roughness, 50.0f);
    // Index 1 belongs to Channel2, stored as the text "0.5". Channel1Max is not in the store, so
    // index 0 below gets its default of 1.
    EXPECT_EQ(gn.params.maximum[1], 0.5f);
    EXPECT_EQ(gn.params.maximum[0], 1.0f);
    Adjustment_LUT3D lut;
    // Both fields are set away from their resting state to show the difference: a load clears
    // reloadPending but leaves trilinear as it was.
    lut.params.reloadPending = 1;
    lut.params.trilinear = true;
    lut.LoadSettings(group);
    EXPECT_EQ(lut.params.name, QStringLiteral("Look.3dl"));
    EXPECT_EQ(lut.params.reloadPending, 0);
    EXPECT_TRUE(lut.params.trilinear); // not stored: kept
}

// Two outcomes have to be told apart. A group that is passed over lets reading go on: Alpha and
// Gray are skipped and Magenta still loads. A group that ends the read also drops what follows:
// Cyan loads, Green has gamma 10, Red is never taken. In the cases that end early the groups are
// entered in alphabetical order, so entry order and sorted order agree.
TEST(AdjustmentSettings, LevelsChannelGroupsByName)
{
    const struct
    {
        const char* what;
        QList<QPair<QString, QVariant>> entries;
        QMap<int, QVector<float>> expected; // key -> SrcDark, SrcLight, Gamma, DstDark, DstLight
    } cases[] = {
        {"names give keys; unknown names are the composite",
         {{"Blue/Gamma", 2.0}, {"Blue/SrcLight", 1.0}, {"Blue/DstLight", 1.0},
          {"Nonsense/Gamma", 0.5}, {"Nonsense/SrcLight", 1.0}, {"Nonsense/DstLight", 1.0}},
         {{4, {0, 1, 2, 0, 1}}, {0, {0, 1, 0.5f, 0, 1}}}},
        {"a missing key reads as 0, not as the identity", {{"Red/Gamma", 1.5}}, {{2, {0, 0, 1.5f, 0, 0}}}},
        {"a missing gamma is 0, refused", {{"Red/SrcDark", 0.5}}, {}},
        {"gamma 10 ends the read, later groups too",
         {{"Cyan/Gamma", 2.0}, {"Cyan/SrcLight", 1.0}, {"Cyan/DstLight", 1.0},
          {"Green/Gamma", 10.0}, {"Green/SrcLight", 1.0}, {"Green/DstLight", 1.0},
          {"Red/Gamma", 2.0}, {"Red/SrcLight", 1.0}, {"Red/DstLight", 1.0}},
         {{5, {0, 1, 2, 0, 1}}}},
        {"SrcDark 1 is taken, a text gamma is 0 and refused",
         {{"L/SrcDark", 1.0}, {"L/SrcLight", 1.0}, {"L/Gamma", "2"}, {"L/DstLight", 1.0},
          {"Yellow/Gamma", "two"}, {"Yellow/SrcLight", 1.0}, {"Yellow/DstLight", 1.0}},
         {{9, {1, 1, 2, 0, 1}}}},
        {"identity groups and channels outside the colour ids are passed over",
         {{"Alpha/Gamma", 2.0}, {"Alpha/SrcLight", 1.0}, {"Alpha/DstLight", 1.0},
          {"Gray/Gamma", 1.0}, {"Gray/SrcLight", 1.0}, {"Gray/DstLight", 1.0},
          {"Magenta/Gamma", 0.25}, {"Magenta/SrcLight", 1.0}, {"Magenta/DstLight", 1.0}},
         {{6, {0, 1, 0.25f, 0, 1}}}},
        {"a value out of 0..1 or NaN ends the read",
         {{"A/Gamma", 2.0}, {"A/SrcLight", 1.0}, {"A/DstLight", 1.0001},
          {"B/Gamma", 2.0}, {"B/SrcLight", 1.0}, {"B/DstLight", 1.0}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsMap store;
        for (const auto& [key, value] : c.entries)
            store.setValue("Adj/Levels/Channels/" + key, value);
        Adjustment_Levels lv;
        lv.LoadSettings(SettingsGroupRO(&store, kRoot));
        // The size check catches channels that should have been refused; the loop below looks just
        // at the expected ids and wouldn't notice an extra one.
        ASSERT_EQ(int(lv.channels.size()), c.expected.size());
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it) {
            // Asserted before the lookup, because indexing the map with an absent id would create
            // that channel instead of failing.
            ASSERT_TRUE(lv.channels.count(it.key())) << it.key();
            const auto& p = lv.channels[it.key()];
            EXPECT_EQ((QVector<float>{p.SrcDark, p.SrcLight, p.Gamma, p.DstDark, p.DstLight}), it.value()) << it.key();
        }
    }
    // Reading adds to the map rather than replacing it.
    SettingsMap store;
    store.setValue("Adj/Levels/Channels/Red/Gamma", 2.0);
    Adjustment_Levels lv;
    // Blue has no stored group, so it must come through the load untouched. Red is read from the
    // store, which makes two channels.
    lv.channels[4].Gamma = 3;
    lv.LoadSettings(SettingsGroupRO(&store, kRoot));
    EXPECT_EQ(lv.channels.size(), 2u);
    EXPECT_EQ(lv.channels[4].Gamma, 3.0f);
}

TEST(AdjustmentSettings, CurvesListsEndAtTheirFirstBadEntry)
{
    SettingsMap store;
    const auto set = [&](const QString& key, const QVariant& v) { store.setValue("Adj/Curves/Channels/" + key, v); };
    // Red: the third point is not right of the second; the list stops there.
    set("Red/Points/size", 4);
    // The third x equals the second. Points must move strictly to the right, so equal is already
    // bad, and the valid fourth point is lost as well: two points remain.
    const float red[][2] = {{0, 0.2f}, {0.5f, 0.6f}, {0.5f, 0.7f}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        set(QStringLiteral("Red/Points/%1/X").arg(i + 1), red[i][0]);
        set(QStringLiteral("Red/Points/%1/Y").arg(i + 1), red[i][1]);
    }
    // Blue: values end at 1.5; a missing SplineMode is spline mode.
    set("Blue/SplineMode", false);
    set("Blue/Curves/size", 3);
    set("Blue/Curves/1/M", 0.25);
    set("Blue/Curves/2/M", 1.5);
    set("Blue/Curves/3/M", 0.75);
    // Green: a hostile array size with one element stored; the list is not believed that far.
    set("Green/SplineMode", false);
    set("Green/Curves/size", 2000000000);
    set("Green/Curves/1/M", 0.5);
    // Gray: one point only is the identity, not stored.
    set("Gray/Points/size", 1);
    set("Gray/Points/1/X", 0.3);
    set("Gray/Points/1/Y", 0.9);
    // "Foo" is the composite; a missing coordinate reads as 0, and the third point is not right
    // of the second.
    set("Foo/Points/size", 3);
    set("Foo/Points/1/X", 0.0);
    set("Foo/Points/1/Y", 0.5);
    set("Foo/Points/2/X", 0.5);
    set("Foo/Points/3/X", 0.4);
    set("Foo/Points/3/Y", 1.0);

    Adjustment_Curves cu;
    cu.LoadSettings(SettingsGroupRO(&store, kRoot));
    // Composite, Red, Green and Blue. The count comes before the lookups below, since indexing
    // with an absent id adds a channel and would spoil it.
    ASSERT_EQ(cu.channels.size(), 4u);
    const auto& r = cu.channels[2];
    EXPECT_TRUE(r.splineMode);
    ASSERT_EQ(r.points.size(), 2u);
    EXPECT_EQ(r.points[1].x, 0.5f);
    EXPECT_EQ(r.points[1].y, 0.6f);
    const auto& b = cu.channels[4];
    EXPECT_FALSE(b.splineMode);
    // 1.5 lies outside the accepted values, so the list stops before it, and the valid 0.75 behind
    // it is not picked up.
    EXPECT_EQ(b.values, std::vector<float>{0.25f});
    const auto& g = cu.channels[3];
    EXPECT_EQ(g.values.front(), 0.5f);
    // Just an upper limit: the stored size of two thousand million must not drive the allocation.
    // How many values follow the first is left open.
    EXPECT_LE(g.values.size(), 4096u);
    const auto& composite = cu.channels[0];
    // The second point has no Y and becomes (0.5, 0). The third has x 0.4, left of 0.5, and ends
    // the list.
    ASSERT_EQ(composite.points.size(), 2u);
    EXPECT_EQ(composite.points[0].y, 0.5f);
    EXPECT_EQ(composite.points[1].x, 0.5f);
    EXPECT_EQ(composite.points[1].y, 0.0f);
    // Uses count and not indexing, which would create the Gray channel it is meant to find absent.
    EXPECT_EQ(cu.channels.count(1), 0u);
}

TEST(AdjustmentSettings, ArraysOfHueSaturationMixerAndStops)
{
    // Hue/saturation: elements name their range; a range number out of 0..6 ends the list;
    // missing edge angles keep the record's.
    SettingsMap store;
    // One store is filled step by step through this test, first for hue/saturation, then for the
    // mixer, then for the gradient. An engine loaded later also has the earlier keys in front of
    // it and must pick out its own.
    const auto set = [&](const QString& key, const QVariant& v) { store.setValue("Adj/" + key, v); };
    set("HueSaturation/Params/size", 3);
    set("HueSaturation/Params/1/Model", 2);
    set("HueSaturation/Params/1/Hue", 0.5);
    set("HueSaturation/Params/1/pH1", 0.125);
    set("HueSaturation/Params/2/Model", 7);
    set("HueSaturation/Params/2/Hue", 0.25);
    set("HueSaturation/Params/3/Model", 1);
    set("HueSaturation/Params/3/Hue", 0.25);
    set("HueSaturation/Params/Colorize", "true");
    Adjustment_HueSaturation hs;
    // A copy of the defaults taken before the load. The edge angles that are not stored are
    // compared with it, so the test need not repeat their numbers.
    const Adjustment_HueSaturation::sParams before = hs.params;
    hs.LoadSettings(SettingsGroupRO(&store, kRoot));
    EXPECT_TRUE(hs.params.colorize);
    EXPECT_EQ(hs.params.saturationColorize, 0.25f);
    EXPECT_EQ(hs.params.ranges[2].hue, 0.5f);
    EXPECT_EQ(hs.params.ranges[2].pH1, 0.125f);
    EXPECT_EQ(hs.params.ranges[2].pH0, before.ranges[2].pH0);
    EXPECT_EQ(hs.params.ranges[2].pH3, before.ranges[2].pH3);
    // Element 2 names range 7, outside 0..6, so reading stops there and element 3, valid by
    // itself, never reaches range 1.
    EXPECT_EQ(hs.params.ranges[1].hue, 0.0f) << "elements after the bad one are not read";
    SettingsMap noModel;
    noModel.setValue("Adj/HueSaturation/Params/size", 1);
    noModel.setValue("Adj/HueSaturation/Params/1/Hue", 0.5);
    Adjustment_HueSaturation master;
    master.LoadSettings(SettingsGroupRO(&noModel, kRoot));
    EXPECT_EQ(master.params.ranges[0].hue, 0.5f) << "an element without a range index is the master's";
    // A hostile size is not believed beyond the seven ranges' elements.
    noModel.setValue("Adj/HueSaturation/Params/size", 1000);
    noModel.setValue("Adj/HueSaturation/Params/9/Model", 3);
    noModel.setValue("Adj/HueSaturation/Params/9/Hue", 0.75);
    // A new engine is needed here: range 3 must still have its default hue after the load, with no
    // trace of an earlier one.
    Adjustment_HueSaturation hostile;
    hostile.LoadSettings(SettingsGroupRO(&noModel, kRoot));
    EXPECT_EQ(hostile.params.ranges[3].hue, Adjustment_HueSaturation().params.ranges[3].hue) << "the ninth element is none of the writer's";

    // Black and white: fewer than six weights keep the rest; more than six are ignored.
    set("BlackAndWhite/MixerParams/size", 2);
    set("BlackAndWhite/MixerParams/1/V", 0.9);
    set("BlackAndWhite/MixerParams/2/V", "no");
    Adjustment_BlackAndWhite bw;
    // Tells two cases apart. Weight 2 has no stored element and keeps this 0.7, while weight 1 has
    // one that isn't a number ("no") and becomes 0 instead of keeping its old value.
    bw.params.weights[2] = 0.7f;
    bw.LoadSettings(SettingsGroupRO(&store, kRoot));
    EXPECT_EQ(bw.params.weights[0], 0.9f);
    EXPECT_EQ(bw.params.weights[1], 0.0f);
    EXPECT_EQ(bw.params.weights[2], 0.7f);
    EXPECT_EQ(bw.params.weights[5], 0.5f);

    // Solid gradient map: stops as stored, not sorted; missing keys give black, 0, off; a hostile
    // size is not believed.
    set("GradientMapSolid/UseAlpha", true);
    set("gradientsPoints/size", 1000000000);
    set("gradientsPoints/1/position", 0.75);
    set("gradientsPoints/1/color", "RGB(1/0/0)");
    set("gradientsPoints/1/colorEnabled", true);
    set("gradientsPoints/2/position", 0.25);
    set("gradientsPoints/2/opacity", "half");
    Adjustment_GradientMapSolid gs;
    gs.LoadSettings(SettingsGroupRO(&store, kRoot));
    EXPECT_TRUE(gs.params.useAlpha);
    const auto& stops = gs.params.gradient.stops;
    // Asserted first because the checks below index the first two stops. The upper limit keeps the
    // stored size of a thousand million from deciding how much is allocated.
    ASSERT_GE(stops.size(), 2);
    EXPECT_LE(stops.size(), 1024);
    // Element 1 is at 0.75 and element 2 at 0.25, and they stay in that order. The default stops
    // are gone: the stored ones replace them, they are not appended.
    EXPECT_EQ(stops[0].position, 0.75f);
    EXPECT_EQ(stops[0].color.toQColor(), QColor(255, 0, 0));
    EXPECT_TRUE(stops[0].colorEnabled);
    EXPECT_EQ(stops[1].position, 0.25f);
    EXPECT_EQ(stops[1].opacity, 0);
    EXPECT_FALSE(stops[1].colorEnabled);
    EXPECT_FALSE(stops[1].opacityEnabled);
    EXPECT_EQ(stops[1].color.toQColor(), QColor(0, 0, 0));
}

// Uses the static write and read functions, which need no engine. They put their keys straight
// into the group they are given, so the result is Preset/Threshold and not
// Preset/Threshold/Threshold. Five kinds of settings share one group here, which works because no
// two use the same key.
TEST(AdjustmentSettings, PresetFormsSitDirectlyInTheirGroup)
{
    // The panels' presets keep the same keys without the engine's sub-group.
    SettingsMap store;
    SettingsGroupRW preset(&store, QStringLiteral("Preset"));
    Adjustment_BrightnessContrast::writeParams(-20, 35.5, preset);
    Adjustment_VibranceSaturation::writeParams(10, -60, preset);
    Adjustment_Threshold::writeParams(77, preset);
    Adjustment_Posterize::writeLevels(6, preset);
    Adjustment_Levels::ChannelMap levelsMap;
    levelsMap[2].Gamma = 0.5f;
    Adjustment_Levels::writeChannelMap(levelsMap, preset);
    QStringList keys = SettingsGroupRO(&store, QStringLiteral("Preset")).allKeys();
    keys.sort();
    EXPECT_EQ(keys, QStringList({"Brightness", "Channels/Red/DstDark", "Channels/Red/DstLight", "Channels/Red/Gamma",
                                 "Channels/Red/SrcDark", "Channels/Red/SrcLight", "Contrast", "Levels", "Saturation",
                                 "Threshold", "Vibrance"}));

    const SettingsGroupRO ro(&store, QStringLiteral("Preset"));
    // Each starts at 0 and each expected value is different from 0, so a read that doesn't set its
    // output is noticed.
    double b = 0, c = 0, v = 0, s = 0;
    Adjustment_BrightnessContrast::readParams(b, c, ro);
    Adjustment_VibranceSaturation::readParams(v, s, ro);
    int32_t level = 0;
    Adjustment_Threshold::readParams(level, ro);
    EXPECT_EQ(b, -20.0);
    EXPECT_EQ(c, 35.5);
    EXPECT_EQ(v, 10.0);
    EXPECT_EQ(s, -60.0);
    EXPECT_EQ(level, 77);
    EXPECT_EQ(Adjustment_Posterize::readLevels(ro), 6);
    Adjustment_Levels::ChannelMap back;
    Adjustment_Levels::readChannelMap(back, ro);
    // One entry, the Red channel changed above. Checked before indexing, which could otherwise
    // create the channel and hide its absence.
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(back[2].equals(levelsMap[2]));

    // An engine's own read does not see a preset's keys: they are not in its sub-group.
    Adjustment_Threshold th;
    th.LoadSettings(ro);
    EXPECT_EQ(th.threshold, 50);
    // The selective colour block and the black-and-white record the same way.
    Adjustment_SelectiveColor::sParams block;
    // Differs from the default true, so the comparison below also shows that the flag was stored
    // and read.
    block.relative = false;
    block.range(Adjustment_SelectiveColor::Whites)[Adjustment_SelectiveColor::Yellow] = 0.5f;
    SettingsGroupRW other(&store, QStringLiteral("Other"));
    Adjustment_SelectiveColor::writeParams(block, other);
    Adjustment_SelectiveColor::sParams readBlock;
    Adjustment_SelectiveColor::readParams(readBlock, SettingsGroupRO(&store, QStringLiteral("Other")));
    EXPECT_TRUE(readBlock == block);
    // Goes to the store by full path, without a group, to pin down both the place of the key and
    // its form as text.
    EXPECT_EQ(store.value("Other/Whites/Yellow").toString(), QStringLiteral("0.5"));
}

// Numbers that are not finite, as a text store ("nan", "inf") or a typed one (doubles) holds them,
// and a double beyond a float: each field reads its default, as a missing key does, since the
// engines would draw such a value black. A finite number beside them still passes.
TEST(AdjustmentSettings, ValuesThatAreNotFiniteGiveTheDefaults)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    using Read = std::function<double(const SettingsGroupRO&)>;
    // Makes a reader for one field: each call builds a default engine, loads the group into it and
    // returns the field as a double. Widening a float to double is exact, so results can be
    // compared without a tolerance. The two lambdas are captured by copy and stay valid after
    // field returns.
    const auto field = [](auto make, auto get) -> Read {
        return [make, get](const SettingsGroupRO& g) {
            auto a = make();
            a.LoadSettings(g);
            return double(get(a));
        };
    };
    const Read exposition = field([] { return Adjustment_Exposure(); }, [](auto& a) { return a.exposition; });
    const Read offset = field([] { return Adjustment_Exposure(); }, [](auto& a) { return a.offset; });
    const Read gamma = field([] { return Adjustment_Exposure(); }, [](auto& a) { return a.gamma; });
    const Read brightness =
        field([] { return Adjustment_BrightnessContrast(); }, [](auto& a) { return a.brightness; });
    const Read vibrance = field([] { return Adjustment_VibranceSaturation(); }, [](auto& a) { return a.vibrance; });
    const Read roughness =
        field([] { return Adjustment_GradientMapNoise(); }, [](auto& a) { return a.params.roughness; });
    const Read cyan = field([] { return Adjustment_SelectiveColor(); },
        [](auto& a) { return a.params.range(Adjustment_SelectiveColor::Reds)[Adjustment_SelectiveColor::Cyan]; });
    const struct
    {
        const char* key;
        QVariant stored;
        // A reference to one of the readers above, not a copy; they are locals of the same test
        // and outlive the table.
        const Read& read;
        // Gamma and roughness default to 1 and 50, so their rows show that a bad value gives the
        // field's own default and not simply 0. 1e39 is above the largest float, about 3.4e38: the
        // float exposition falls back to 0, while brightness is a double and keeps it.
        double want;
    } cases[] = {
        {"Exposure/exposition", "nan", exposition, 0.0},
        {"Exposure/exposition", "-inf", exposition, 0.0},
        {"Exposure/exposition", nan, exposition, 0.0},
        {"Exposure/exposition", "1e39", exposition, 0.0}, // beyond a float
        {"Exposure/exposition", "2.5", exposition, 2.5},
        {"Exposure/offset", "inf", offset, 0.0},
        {"Exposure/offset", -inf, offset, 0.0},
        {"Exposure/gamma", "nan", gamma, 1.0},
        {"Exposure/gamma", inf, gamma, 1.0},
        {"Exposure/gamma", " -nan ", gamma, 1.0},
        {"Exposure/gamma", "0.5", gamma, 0.5},
        {"BrightnessContrast/Brightness", "inf", brightness, 0.0},
        {"BrightnessContrast/Brightness", nan, brightness, 0.0},
        {"BrightnessContrast/Brightness", "1e39", brightness, 1e39}, // a double holds it
        {"VibranceSaturation/Vibrance", "-inf", vibrance, 0.0},
        {"GradientMapNoise/Roughness", "nan", roughness, 50.0},
        {"GradientMapNoise/Roughness", -inf, roughness, 50.0},
        {"SelectiveColor/Reds/Cyan", "inf", cyan, 0.0},
    };
    for (const auto& c : cases) {
        // Several rows share a key, so the trace adds the stored value to tell them apart.
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.toString().toStdString());
        SettingsMap store;
        store.setValue(kRoot + "/" + c.key, c.stored);
        // NaN compares unequal to everything, itself included, so a NaN that got through the load
        // would fail here whatever value is wanted.
        EXPECT_EQ(c.read(SettingsGroupRO(&store, kRoot)), c.want);
    }
}
