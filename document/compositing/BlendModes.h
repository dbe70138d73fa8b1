#pragma once
// The blend-mode table of the document: the rows of processing/blend/BlendModeTable.h (30 modes
// with their ids, names and hint keys, translation sources in the context "Combiners") with the
// combine function each selects, in the order of the box. Lookups walk the table in order and
// stop at the first match. Ids 61 and 62 ("Linear Height", "Height") come from files, keep their
// id and name and composite as "Normal", like every id outside the table (which has no name).

#include "document/compositing/CombineFunction.h"
#include "processing/blend/BlendModeTable.h"

#include <QString>

#include <vector>

namespace Orvex::Document {

// The stored codes and the identifiers of the modes, from the mode table.
#define ORVEX_BLEND_MODE_ENUM_(m, code, stem, ...) Mode##stem = code,
enum BlendMode : int { ORVEX_BLEND_MODE_TABLE(ORVEX_BLEND_MODE_ENUM_, ORVEX_BLEND_MODE_ENUM_, _) };
#undef ORVEX_BLEND_MODE_ENUM_

// Where a mode stands in the blend-mode box.
enum BlendModeBox : int {
    BoxItem,
    BoxGroupEnd,  // a separator follows
    BoxHidden,    // not offered (Pass Through is added on its own)
};

struct BlendModeEntry
{
    int id;
    const char* name;
    const char* hintKey;
    CombineFunction function;  // null for "Pass Through"
    const char* description;   // the English hint text
    BlendModeBox box;
};

const std::vector<BlendModeEntry>& BlendModeTable();
// The entry of an id, or null.
const BlendModeEntry* FindBlendMode(int id);
// The mode's name translated in "Combiners"; empty for ids outside the table.
QString BlendModeName(int id);
// The mode's hint translated in "Combiners"; without a catalogue entry, the English rich text.
QString BlendModeHint(int id);

} // namespace Orvex::Document
