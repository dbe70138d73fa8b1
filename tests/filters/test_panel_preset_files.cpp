// The presets of the adjustment panels through their files: a preset of each kind, stored under
// a name of any characters in a user file in a folder of any characters, reads back equal; exported
// and imported with replace over another preset of the same name, it is the exported one, with
// nothing of the replaced one left over (ranges and channels the imported one leaves at their
// defaults included).

#include "filters/adjustments/panels/Adj_BlackAndWhiteUI.h"
#include "filters/adjustments/panels/Adj_BrightnessContrastUI.h"
#include "filters/adjustments/panels/Adj_ColorBalanceUI.h"
#include "filters/adjustments/panels/Adj_CurvesUI.h"
#include "filters/adjustments/panels/Adj_ExposureUI.h"
#include "filters/adjustments/panels/Adj_HueSaturationUI.h"
#include "filters/adjustments/panels/Adj_LevelsUI.h"
#include "filters/adjustments/panels/Adj_PhotoFilterUI.h"
#include "filters/adjustments/panels/Adj_ThresholdUI.h"
#include "filters/adjustments/panels/SelectiveColorUI.h"
#include "foundation/SettingsXML.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <functional>
#include <memory>

using namespace Orvex;
using namespace Orvex::Document;

namespace {

using Make = std::function<Presets::Preset::ptr_t()>;

// Turns a function that fills in a preset into a factory. Each call gives a new preset starting
// from its defaults, so a fill names just the values that differ.
template <class PresetT, class Fill>
Make preset(Fill fill)
{
    // The fill is captured by value, because the factory lives in a static table long after this
    // call has returned.
    return [fill] {
        auto* p = new PresetT();
        fill(*p);
        // From here the shared handle owns the preset.
        return Presets::Preset::ptr_t(p);
    };
}

// One kind of preset with all that the test needs to handle it without knowing its type.
struct Kind
{
    // Also part of the file names and of the trace, so it should differ from kind to kind.
    const char* list;
    // A factory and not a list, because each kind needs three separate lists: one to write, one to
    // read back and one to import into.
    std::function<std::unique_ptr<Presets>()> makeList;
    Make exported; // the preset written to the file
    Make replaced; // another one, in the list before the import
};

template <class PresetT>
std::function<std::unique_ptr<Presets>()> listOf(const char* name)
{
    // Just the pointer is captured, so the name has to be a literal or something else that lives
    // as long as the table.
    return [name] { return std::make_unique<PresetsOf<PresetT>>(name); };
}

using LevelsPreset = Adj_LevelsUI::sPreset;
using CurvesPreset = Adj_CurvesUI::sPreset;

// A curve through both ends with its middle moved to midY; 0.5 would lie on the straight line and
// change nothing.
Adjustment_Curves::sCurve curve(float midY)
{
    Adjustment_Curves::sCurve c;
    c.points = {{0, 0}, {0.5f, midY}, {1, 1}};
    return c;
}

// In each row the exported preset must differ from the defaults, and the replaced one from the
// exported. Where a kind has several values, the replaced preset also sets one that the exported
// leaves alone, so that a merge instead of a replacement shows. Threshold and Posterize have a
// single value, so there the two differ in that alone.
const Kind kKinds[] = {
    {"Levels", listOf<LevelsPreset>("Levels"), preset<LevelsPreset>([](LevelsPreset& p) {
         p.ColorSpace = 2;
         p.map[2].Gamma = 0.5f;
     }),
     preset<LevelsPreset>([](LevelsPreset& p) {
         p.ColorSpace = 2;
         p.map[2].Gamma = 2.0f;
         // The exported preset has nothing for channel 3. An import that merged would end with
         // gamma 0.5 in channel 2 and this 0.25 still in channel 3.
         p.map[3].SrcDark = 0.25f;
     })},
    {"Curves", listOf<CurvesPreset>("Curves"), preset<CurvesPreset>([](CurvesPreset& p) {
         p.ColorSpace = 2;
         p.map[2] = curve(0.7f);
     }),
     preset<CurvesPreset>([](CurvesPreset& p) {
         p.ColorSpace = 2;
         p.map[2] = curve(0.3f);
         // A curve for a channel that the exported preset does not mention; it has to be gone
         // after the import.
         p.map[4] = curve(0.6f);
     })},
    {"HueSaturation", listOf<HueSaturationPreset>("HueSaturation"),
     preset<HueSaturationPreset>([](HueSaturationPreset& p) { p.params.ranges[0].hue = 30; }),
     preset<HueSaturationPreset>([](HueSaturationPreset& p) {
         p.params.ranges[0].hue = -10;
         // A second range, which the exported preset leaves at its defaults.
         p.params.ranges[2].saturation = -50;
     })},
    {"ColorBalance", listOf<ColorBalancePreset>("ColorBalance"),
     preset<ColorBalancePreset>([](ColorBalancePreset& p) { p.params.shifts[4] = 20; }),
     preset<ColorBalancePreset>([](ColorBalancePreset& p) {
         p.params.shifts[0] = -30;
         // Flipped instead of set, so it differs from the default whichever way the default
         // stands.
         p.params.preserveLuminosity = !p.params.preserveLuminosity;
     })},
    {"PhotoFilter", listOf<PhotoFilterPreset>("PhotoFilter"),
     preset<PhotoFilterPreset>([](PhotoFilterPreset& p) { p.params.density = 60; }),
     preset<PhotoFilterPreset>([](PhotoFilterPreset& p) {
         p.params.density = 10;
         p.params.preserveLuminosity = !p.params.preserveLuminosity;
     })},
    {"Exposure", listOf<ExposurePreset>("Exposure"),
     preset<ExposurePreset>([](ExposurePreset& p) { p.params.exposition = 1.5f; }),
     preset<ExposurePreset>([](ExposurePreset& p) {
         // Offset and gamma are set here and exposition in the exported preset, so each side has
         // values that the other leaves at their defaults.
         p.params.offset = 0.1f;
         p.params.gamma = 2.0f;
     })},
    {"Threshold", listOf<ThresholdPreset>("Threshold"), preset<ThresholdPreset>([](ThresholdPreset& p) { p.value = 77; }),
     preset<ThresholdPreset>([](ThresholdPreset& p) { p.value = 12; })},
    {"Posterize", listOf<PosterizePreset>("Posterize"), preset<PosterizePreset>([](PosterizePreset& p) { p.value = 9; }),
     preset<PosterizePreset>([](PosterizePreset& p) { p.value = 2; })},
    {"BlackAndWhite", listOf<BlackAndWhitePreset>("BlackAndWhite"),
     preset<BlackAndWhitePreset>([](BlackAndWhitePreset& p) { p.params.weights[1] = 0.8f; }),
     preset<BlackAndWhitePreset>([](BlackAndWhitePreset& p) {
         p.params.weights[4] = 0.1f;
         p.params.saturation = 0.5f;
     })},
    {"SelectiveColor", listOf<SelectiveColorPreset>("SelectiveColor"),
     preset<SelectiveColorPreset>([](SelectiveColorPreset& p) {
         p.params.range(Adjustment_SelectiveColor::Whites)[Adjustment_SelectiveColor::Yellow] = 0.5f;
     }),
     preset<SelectiveColorPreset>([](SelectiveColorPreset& p) {
         p.params.relative = !p.params.relative;
         p.params.range(Adjustment_SelectiveColor::Whites)[Adjustment_SelectiveColor::Yellow] = -0.25f;
     })},
    {"VibranceSaturation", listOf<Adj_VibranceSaturationUI::sPreset>("VibranceSaturation"),
     preset<Adj_VibranceSaturationUI::sPreset>([](auto& p) { p.second = -60; }),
     preset<Adj_VibranceSaturationUI::sPreset>([](auto& p) { p.first = 10; })},
    {"BrightnessContrast", listOf<Adj_BrightnessContrastUI::sPreset>("BrightnessContrast"),
     preset<Adj_BrightnessContrastUI::sPreset>([](auto& p) { p.first = -20; }),
     preset<Adj_BrightnessContrastUI::sPreset>([](auto& p) {
         p.first = 5;
         p.second = 35.5;
     })},
};

// An umlaut, a sign outside Latin-1, spaces and a number sign: a name that would break if it were
// used as an XML element name or passed through an 8-bit encoding.
const QString kName = QStringLiteral("W\u00e4rme \u2713 #1");

} // namespace

// Sends each kind through two files, the user file and then an exchange file exported from what
// was read back. A loss in the first file would therefore show in the second as well.
TEST(PanelPresetFiles, EveryKindReadsBackAndReplacesWhole)
{
    // Removes the folder and its files at the end of the test, also after a failed ASSERT.
    QTemporaryDir dir;
    // The temporary directory exists already, but this folder inside it does not, so it has to be
    // made before a file can be saved there.
    const QString folder = dir.filePath(QStringLiteral("Vorgaben \u00fcberall"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.list);
        const Presets::Preset::ptr_t exported = k.exported();
        // A default preset could come back equal even if nothing had been read from the file, and
        // would prove nothing.
        ASSERT_FALSE(exported->isDefault());
        // If the two were equal, an import that did nothing would pass.
        ASSERT_FALSE(k.replaced()->isEqual(exported.get()));
        // The user file.
        const QString user = folder + QStringLiteral("/%1 \u00e9t\u00e9.presets").arg(QLatin1String(k.list));
        {
            // The writing list is gone at the end of this block, so the list that reads back can
            // have the preset from the file alone.
            std::unique_ptr<Presets> list = k.makeList();
            list->setUserFilePath(user);
            list->store(kName, exported);
            list->saveFile();
        }
        std::unique_ptr<Presets> back = k.makeList();
        back->setUserFilePath(user);
        back->loadFile(false);
        // Checked with ASSERT because the next line goes through the pointer.
        ASSERT_TRUE(back->find(kName));
        EXPECT_TRUE(back->find(kName)->isEqual(exported.get()));
        // An exchange file, imported with replace over another preset of the name.
        const QString exchange = folder + QStringLiteral("/%1 exchange.presets").arg(QLatin1String(k.list));
        {
            // The store is synced and then closed with its block, before the same file is opened
            // for the import.
            SettingsXML store(exchange, false);
            back->exportTo(store, {kName});
            store.sync();
        }
        std::unique_ptr<Presets> other = k.makeList();
        // Puts a different preset under the same name first, so that the import meets a conflict
        // and has to replace.
        other->store(kName, k.replaced());
        std::unique_ptr<SettingsXML> store = Presets::openFile(exchange);
        ASSERT_TRUE(store);
        other->importFrom(*store, {kName}, true, false);
        ASSERT_TRUE(other->find(kName));
        // Equality with the whole exported preset also rules out leftovers of the replaced one.
        EXPECT_TRUE(other->find(kName)->isEqual(exported.get()));
    }
}
