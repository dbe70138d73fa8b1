#pragma once
// The blend-mode table: 30 modes with their ids, names and hint keys (translation sources in the
// context "Combiners") and the combine function each selects. Lookups walk the table in order and
// stop at the first match. Ids 61 and 62 ("Linear Height", "Height") come from files, keep their
// id and name and composite as "Normal", like every id outside the table (which has no name).

#include "document/compositing/CombineFunction.h"

#include <QString>

#include <vector>

namespace Orvex::Document {

enum BlendMode : int {
    ModePassThrough = 1,
    ModeNormal = 2,
    ModeDissolve = 3,
    ModeDarken = 10,
    ModeMultiply = 11,
    ModeColorBurn = 12,
    ModeLinearBurn = 13,
    ModeDarkerColor = 14,
    ModeLighten = 20,
    ModeScreen = 21,
    ModeColorDodge = 22,
    ModeLinearDodge = 23,
    ModeLighterColor = 24,
    ModeOverlay = 30,
    ModeSoftLight = 31,
    ModeHardLight = 32,
    ModeLinearLight = 33,
    ModeVividLight = 34,
    ModePinLight = 35,
    ModeHardMix = 36,
    ModeDifference = 40,
    ModeExclusion = 41,
    ModeSubtract = 42,
    ModeDivide = 43,
    ModeHue = 51,
    ModeSaturation = 52,
    ModeColor = 53,
    ModeLuminosity = 54,
    ModeLinearHeight = 61,
    ModeHeight = 62,
};

struct BlendModeEntry
{
    int id;
    const char* name;
    const char* hintKey;
    CombineFunction function;  // null for "Pass Through"
    const char* description;   // the English hint text
};

const std::vector<BlendModeEntry>& BlendModeTable();
// The entry of an id, or null.
const BlendModeEntry* FindBlendMode(int id);
// The mode's name translated in "Combiners"; empty for ids outside the table.
QString BlendModeName(int id);
// The mode's hint translated in "Combiners"; without a catalogue entry, the English rich text.
QString BlendModeHint(int id);

} // namespace Orvex::Document
