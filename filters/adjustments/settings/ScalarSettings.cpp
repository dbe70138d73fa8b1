// The adjustments whose parameters are a few plain values, each in its own sub-group:
// brightness/contrast, exposure, vibrance/saturation, threshold and posterize.
#include "filters/adjustments/Adjustment_BrightnessContrast.h"
#include "filters/adjustments/Adjustment_Exposure.h"
#include "filters/adjustments/Adjustment_Posterize.h"
#include "filters/adjustments/Adjustment_Threshold.h"
#include "filters/adjustments/Adjustment_VibranceSaturation.h"
#include "filters/adjustments/detail/SettingsValues.h"

#include "foundation/SettingsGroup.h"

namespace Orvex::Document {

using detail::readDouble;
using detail::readFloat;
using detail::readInt;

// Works on the values handed in, not on the object, and expects a group already opened at the
// sub-group that holds the keys. Both results are doubles, so swapped arguments would compile and
// silently exchange the two settings.
void Adjustment_BrightnessContrast::readParams(double& brightness, double& contrast, const SettingsGroupRO& group)
{
    // The key spelling has to match writeParams exactly: a key that is not found yields the
    // fallback, here 0, and this method does not report it.
    brightness = readDouble(group, QStringLiteral("Brightness"), 0.0);
    contrast = readDouble(group, QStringLiteral("Contrast"), 0.0);
}

void Adjustment_BrightnessContrast::writeParams(double brightness, double contrast, SettingsGroupRW& group)
{
    group.setValue(QStringLiteral("Brightness"), brightness);
    group.setValue(QStringLiteral("Contrast"), contrast);
}

// The sub-group is a named object because writeParams takes a non-const reference, to which a
// temporary could not bind; LoadSettings can pass a temporary since readParams takes a const one.
void Adjustment_BrightnessContrast::SaveSettings(SettingsGroupRW& group) const
{
    SettingsGroupRW own(group, QStringLiteral("BrightnessContrast"));
    writeParams(brightness, contrast, own);
}

void Adjustment_BrightnessContrast::LoadSettings(const SettingsGroupRO& group)
{
    readParams(brightness, contrast, SettingsGroupRO(group, QStringLiteral("BrightnessContrast")));
}

void Adjustment_Exposure::SaveSettings(SettingsGroupRW& group) const
{
    SettingsGroupRW own(group, QStringLiteral("Exposure"));
    // These values go out as double and come back through readFloat. A float converts to double
    // and back without loss, so a save followed by a load keeps the value.
    own.setValue(QStringLiteral("exposition"), double(exposition));
    own.setValue(QStringLiteral("offset"), double(offset));
    own.setValue(QStringLiteral("gamma"), double(gamma));
}

void Adjustment_Exposure::LoadSettings(const SettingsGroupRO& group)
{
    const SettingsGroupRO own(group, QStringLiteral("Exposure"));
    exposition = readFloat(own, QStringLiteral("exposition"), 0.0f);
    offset = readFloat(own, QStringLiteral("offset"), 0.0f);
    // Gamma falls back to 1, the exponent that changes nothing, whereas the two values above fall
    // back to 0.
    gamma = readFloat(own, QStringLiteral("gamma"), 1.0f);
}

void Adjustment_VibranceSaturation::readParams(double& vibrance, double& saturation, const SettingsGroupRO& group)
{
    vibrance = readDouble(group, QStringLiteral("Vibrance"), 0.0);
    saturation = readDouble(group, QStringLiteral("Saturation"), 0.0);
}

void Adjustment_VibranceSaturation::writeParams(double vibrance, double saturation, SettingsGroupRW& group)
{
    group.setValue(QStringLiteral("Vibrance"), vibrance);
    group.setValue(QStringLiteral("Saturation"), saturation);
}

void Adjustment_VibranceSaturation::SaveSettings(SettingsGroupRW& group) const
{
    SettingsGroupRW own(group, QStringLiteral("VibranceSaturation"));
    writeParams(vibrance, saturation, own);
}

// Assigns both fields whatever the group holds, so loading from a group without these keys puts
// them back to 0 instead of keeping the current values.
void Adjustment_VibranceSaturation::LoadSettings(const SettingsGroupRO& group)
{
    readParams(vibrance, saturation, SettingsGroupRO(group, QStringLiteral("VibranceSaturation")));
}

void Adjustment_Threshold::readParams(int32_t& level, const SettingsGroupRO& group)
{
    // The word Threshold serves twice, as the sub-group opened by the callers and as the key
    // inside it; 50 is the fallback level.
    level = readInt(group, QStringLiteral("Threshold"), 50);
}

void Adjustment_Threshold::writeParams(int32_t level, SettingsGroupRW& group)
{
    group.setValue(QStringLiteral("Threshold"), int(level));
}

void Adjustment_Threshold::SaveSettings(SettingsGroupRW& group) const
{
    SettingsGroupRW own(group, QStringLiteral("Threshold"));
    writeParams(threshold, own);
}

void Adjustment_Threshold::LoadSettings(const SettingsGroupRO& group)
{
    readParams(threshold, SettingsGroupRO(group, QStringLiteral("Threshold")));
}

// Returns the count instead of filling a reference, and LoadSettings assigns it to levels. Without
// a stored key the result is 4.
int32_t Adjustment_Posterize::readLevels(const SettingsGroupRO& group)
{
    return readInt(group, QStringLiteral("Levels"), 4);
}

void Adjustment_Posterize::writeLevels(int32_t value, SettingsGroupRW& group)
{
    group.setValue(QStringLiteral("Levels"), int(value));
}

void Adjustment_Posterize::SaveSettings(SettingsGroupRW& group) const
{
    SettingsGroupRW own(group, QStringLiteral("Posterize"));
    writeLevels(levels, own);
}

void Adjustment_Posterize::LoadSettings(const SettingsGroupRO& group)
{
    levels = readLevels(SettingsGroupRO(group, QStringLiteral("Posterize")));
}

} // namespace Orvex::Document
