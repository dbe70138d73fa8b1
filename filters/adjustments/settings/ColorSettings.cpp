// The colour adjustments' settings: hue/saturation, black and white, photo filter, colour
// balance and selective colour, each in its own sub-group.
#include "filters/adjustments/Adjustment_BlackAndWhite.h"
#include "filters/adjustments/Adjustment_ColorBalance.h"
#include "filters/adjustments/Adjustment_HueSaturation.h"
#include "filters/adjustments/Adjustment_PhotoFilter.h"
#include "filters/adjustments/Adjustment_SelectiveColor.h"
#include "filters/adjustments/detail/SettingsValues.h"

#include "foundation/SettingsArray.h"

#include <algorithm>
#include <cmath>

namespace Orvex::Document {

using detail::readBool;
using detail::readDouble;
using detail::readFloat;
using detail::readInt;

namespace {

// Runs parallel to kEdges: entry e names the stored value of the field that kEdges[e] points to,
// so both tables must keep the same order.
const char* const kEdgeKeys[4] = {"pH0", "pH1", "pH2", "pH3"};

using Range = Adjustment_HueSaturation::sRange;
// Pointers to members let writeParams and readParams handle the four edge fields in one loop over
// e.
float Range::* const kEdges[4] = {&Range::pH0, &Range::pH1, &Range::pH2, &Range::pH3};

// Decides whether writeParams stores a range at all. The edges do not count: a range whose edges
// were moved but whose three shifts are all within 1e-6 of zero is left out.
bool shifts(const Adjustment_HueSaturation::sRange& r)
{
    return std::fabs(r.hue) > 1e-6f || std::fabs(r.saturation) > 1e-6f || std::fabs(r.lightness) > 1e-6f;
}

} // namespace

void Adjustment_HueSaturation::writeParams(const sParams& params, SettingsGroupRW& group)
{
    // How many ranges shift only comes out of the loop below, so -1 is passed in place of a size.
    SettingsArrayRW array(group, QStringLiteral("Params"), -1);
    // The colorize values are set before the first setIndex, and readParams reads them at the same
    // point; the two sides have to stay in step.
    array.setValue(QStringLiteral("Colorize"), params.colorize);
    array.setValue(QStringLiteral("HueColorize"), double(params.hueColorize));
    array.setValue(QStringLiteral("SaturationColorize"), double(params.saturationColorize));
    array.setValue(QStringLiteral("LightnessColorize"), double(params.lightnessColorize));
    int element = 0;
    for (int r = 0; r < 7; ++r) {
        const sRange& range = params.ranges[r];
        if (!shifts(range))
            continue;
        // Elements are packed, so their index is not the range's. If only ranges 0 and 3 shift,
        // they become elements 0 and 1, and Model (0 and 3) tells the reader where each belongs.
        array.setIndex(element++);
        array.setValue(QStringLiteral("Model"), r);
        array.setValue(QStringLiteral("Hue"), double(range.hue));
        array.setValue(QStringLiteral("Saturation"), double(range.saturation));
        array.setValue(QStringLiteral("Lightness"), double(range.lightness));
        for (int e = 0; e < 4; ++e)
            array.setValue(QLatin1String(kEdgeKeys[e]), double(range.*kEdges[e]));
    }
}

// The colorize values fall back to those of initParams, but a range without an element is not
// touched and keeps what params already held. As the writer skips ranges without shifts, the
// result depends on the state of params before the call.
void Adjustment_HueSaturation::readParams(sParams& params, const SettingsGroupRO& group)
{
    sParams defaults;
    initParams(defaults);
    SettingsArrayRO array(group, QStringLiteral("Params"));
    params.colorize = readBool(array, QStringLiteral("Colorize"), defaults.colorize);
    params.hueColorize = readFloat(array, QStringLiteral("HueColorize"), defaults.hueColorize);
    params.saturationColorize = readFloat(array, QStringLiteral("SaturationColorize"), defaults.saturationColorize);
    params.lightnessColorize = readFloat(array, QStringLiteral("LightnessColorize"), defaults.lightnessColorize);
    // The writer makes one element per range at most; a hostile size is not believed beyond.
    const int n = std::min(array.size(), 7);
    for (int i = 0; i < n; ++i) {
        array.setIndex(i);
        // An element without a range index is the master range's.
        const int model = readInt(array, QStringLiteral("Model"), 0);
        // The index is checked before it reaches the seven ranges. A bad one ends the whole read,
        // and the elements before it stay applied.
        if (model < 0 || model > 6)
            return;
        // If two elements carry the same Model, the later one overwrites the shifts of the
        // earlier.
        sRange& range = params.ranges[model];
        range.hue = readFloat(array, QStringLiteral("Hue"), 0.0f);
        range.saturation = readFloat(array, QStringLiteral("Saturation"), 0.0f);
        range.lightness = readFloat(array, QStringLiteral("Lightness"), 0.0f);
        // A missing shift reads as 0, but a missing edge keeps the value the range has now, so a
        // partly stored element does not collapse the edges to 0.
        for (int e = 0; e < 4; ++e)
            range.*kEdges[e] = readFloat(array, QLatin1String(kEdgeKeys[e]), range.*kEdges[e]);
    }
}

void Adjustment_HueSaturation::SaveSettings(SettingsGroupRW& group) const
{
    SettingsGroupRW own(group, QStringLiteral("HueSaturation"));
    writeParams(params, own);
}

void Adjustment_HueSaturation::LoadSettings(const SettingsGroupRO& group)
{
    readParams(params, SettingsGroupRO(group, QStringLiteral("HueSaturation")));
}

void Adjustment_BlackAndWhite::writeParams(const sParams& params, SettingsGroupRW& group)
{
    group.setValue(QStringLiteral("Coloration"), double(params.coloration));
    group.setValue(QStringLiteral("Hue"), double(params.hue));
    group.setValue(QStringLiteral("Saturation"), double(params.saturation));
    // All six weights are stored, zeros included, so the array size is known up front and the
    // index is the weight's own.
    SettingsArrayRW mixer(group, QStringLiteral("MixerParams"), 6);
    for (int i = 0; i < 6; ++i) {
        mixer.setIndex(i);
        mixer.setValue(QStringLiteral("V"), double(params.weights[i]));
    }
}

// The three single values fall back to 0 when missing, whatever params held before.
void Adjustment_BlackAndWhite::readParams(sParams& params, const SettingsGroupRO& group)
{
    params.coloration = readFloat(group, QStringLiteral("Coloration"), 0.0f);
    params.hue = readFloat(group, QStringLiteral("Hue"), 0.0f);
    params.saturation = readFloat(group, QStringLiteral("Saturation"), 0.0f);
    // Weights the array does not reach keep their values.
    SettingsArrayRO mixer(group, QStringLiteral("MixerParams"));
    const int n = std::min(mixer.size(), 6);
    for (int i = 0; i < n; ++i) {
        mixer.setIndex(i);
        // An element that exists but lacks its value sets the weight to 0, unlike one past the end
        // of the array.
        params.weights[i] = readFloat(mixer, QStringLiteral("V"), 0.0f);
    }
}

void Adjustment_BlackAndWhite::SaveSettings(SettingsGroupRW& group) const
{
    SettingsGroupRW own(group, QStringLiteral("BlackAndWhite"));
    writeParams(params, own);
}

void Adjustment_BlackAndWhite::LoadSettings(const SettingsGroupRO& group)
{
    readParams(params, SettingsGroupRO(group, QStringLiteral("BlackAndWhite")));
}

void Adjustment_PhotoFilter::SaveSettings(SettingsGroupRW& group) const
{
    SettingsGroupRW own(group, QStringLiteral("PhotoFilter"));
    own.setValue(QStringLiteral("coef_lightness"), params.density);
    own.setValue(QStringLiteral("color1"), colorToSettingsString(params.color));
    // This key holds the filter type; the colour itself is stored as text under color1.
    // LoadSettings pairs them the same way.
    own.setValue(QStringLiteral("filterColor"), params.filterType);
    own.setValue(QStringLiteral("preserve_luminosity"), params.preserveLuminosity);
    own.setValue(QStringLiteral("_IsFilter"), params.isFilter);
}

void Adjustment_PhotoFilter::LoadSettings(const SettingsGroupRO& group)
{
    const SettingsGroupRO own(group, QStringLiteral("PhotoFilter"));
    // A default-constructed sParams supplies the fallbacks, so a missing key resets its field
    // instead of keeping the current value.
    const sParams defaults;
    params.density = readInt(own, QStringLiteral("coef_lightness"), defaults.density);
    // The fallback has to be text as well, so the default colour is turned into its settings
    // string and parsed back by the same path as a stored one.
    params.color = colorFromSettingsString(
        detail::readText(own, QStringLiteral("color1"), colorToSettingsString(defaults.color)));
    params.filterType = readInt(own, QStringLiteral("filterColor"), defaults.filterType);
    params.preserveLuminosity = readBool(own, QStringLiteral("preserve_luminosity"), defaults.preserveLuminosity);
    params.isFilter = readBool(own, QStringLiteral("_IsFilter"), defaults.isFilter);
}

namespace {

// The position in this table is the index into params.shifts: three tones of three axes each, so
// Midtones_Yellow_Blue is 3 * 1 + 2 = 5. Reordering the names would send stored shifts to other
// tones or axes.
const char* const kBalanceKeys[9] = {
    "Shadows_Cyan_Red",    "Shadows_Magenta_Green",    "Shadows_Yellow_Blue",
    "Midtones_Cyan_Red",   "Midtones_Magenta_Green",   "Midtones_Yellow_Blue",
    "Highlights_Cyan_Red", "Highlights_Magenta_Green", "Highlights_Yellow_Blue"};

} // namespace

void Adjustment_ColorBalance::SaveSettings(SettingsGroupRW& group) const
{
    SettingsGroupRW own(group, QStringLiteral("ColorBalance"));
    for (int i = 0; i < 9; ++i)
        own.setValue(QLatin1String(kBalanceKeys[i]), params.shifts[size_t(i)]);
    own.setValue(QStringLiteral("Preserve_Luminocity"), params.preserveLuminosity);
}

// Missing keys give neutral values, 0 for a shift and false for the luminosity switch, and not
// what the object held before.
void Adjustment_ColorBalance::LoadSettings(const SettingsGroupRO& group)
{
    const SettingsGroupRO own(group, QStringLiteral("ColorBalance"));
    for (int i = 0; i < 9; ++i)
        params.shifts[size_t(i)] = readInt(own, QLatin1String(kBalanceKeys[i]), 0);
    params.preserveLuminosity = readBool(own, QStringLiteral("Preserve_Luminocity"), false);
}

namespace {

// The order gives r, and that of kInkNames gives k, in the index 4 * r + k that writeParams and
// readParams share. Both tables must follow the layout of params.ranges.
const char* const kRangeNames[Adjustment_SelectiveColor::RangeCount] = {
    "Reds", "Yellows", "Greens", "Cyans", "Blues", "Magentas", "Whites", "Neutrals", "Blacks"};
const char* const kInkNames[Adjustment_SelectiveColor::InkCount] = {"Cyan", "Magenta", "Yellow", "Black"};

} // namespace

void Adjustment_SelectiveColor::writeParams(const sParams& params, SettingsGroupRW& group)
{
    group.setValue(QStringLiteral("Realtive"), params.relative);
    for (int r = 0; r < RangeCount; ++r) {
        SettingsGroupRW range(group, QLatin1String(kRangeNames[r]));
        // The shifts lie range by range: Greens (r = 2) with Magenta (k = 1) is entry 4 * 2 + 1 =
        // 9. The value is stored as text with six significant digits, so 0.12345678 is kept as
        // 0.123457 and loads back rounded.
        for (int k = 0; k < InkCount; ++k)
            range.setValue(QLatin1String(kInkNames[k]), QString::number(double(params.ranges[size_t(4 * r + k)]), 'g', 6));
    }
}

// Without stored values the mode is relative and the shifts are 0; a range whose sub-group is
// absent gets 0 for its four inks.
void Adjustment_SelectiveColor::readParams(sParams& params, const SettingsGroupRO& group)
{
    params.relative = readBool(group, QStringLiteral("Realtive"), true);
    for (int r = 0; r < RangeCount; ++r) {
        const SettingsGroupRO range(group, QLatin1String(kRangeNames[r]));
        for (int k = 0; k < InkCount; ++k)
            params.ranges[size_t(4 * r + k)] = readFloat(range, QLatin1String(kInkNames[k]), 0.0f);
    }
}

void Adjustment_SelectiveColor::SaveSettings(SettingsGroupRW& group) const
{
    SettingsGroupRW own(group, QStringLiteral("SelectiveColor"));
    writeParams(params, own);
}

void Adjustment_SelectiveColor::LoadSettings(const SettingsGroupRO& group)
{
    readParams(params, SettingsGroupRO(group, QStringLiteral("SelectiveColor")));
}

} // namespace Orvex::Document
