#pragma once

#include "foundation/RectT.h"

#include <cstdint>

// PentimoreCore_v3, the engine of the algorithm choice "Small Details": rebuilds the pixels of the
// work plane that the stroke map marks with holeValue inside workRect, pixel by pixel, with the
// restorer ns_Pentimore_v3::ImageRestorerImpl1 (ImageRestorerImpl1.h). The processing rectangle
// is the hole's bounds grown by Search + Compare and aligned outward to the 64-pixel grid,
// clipped to the plane. Where the known image around the hole repeats (PeriodCopies.h), it is
// grown further, by the bounds' longer side up to 640 px, so that the rim shows its period; the
// pixels of holeValue that the narrower rectangle leaves out are protected there, and when the
// wider one does not fit in memory the narrower one is taken. Inside it unmarked pixels are
// known; kStrokeExclusion and every other stroke value are protected (never copied from, never
// compared, never changed).
//
// Every rebuilt pixel copies all colour channels (ids 1 to 12) of one known pixel at the plane's
// own depth; its stroke mark becomes 0 and its 64 x 64 tile joins the filter's update list
// (emptied first). No other pixel, and no alpha, mask or selection channel, is changed.
//
// progress null: live mode on the filter's own record; batches of pixels reach the plane and are
// shown (kReportPartial through the filter's signal, which blocks) at most every 200 ms. progress
// given: batch mode; the plane is written once, at the end.
//
// Returns true when the marked pixels were rebuilt or there were none. Returns false when
// cancelled (live batches already applied stay), when too little known image surrounds the hole
// (error text "Too few known pixels"), when the plane's samples are not 8-bit, 16-bit or float
// of one type, when the stroke map's size is not the plane's, or when memory runs out. Runs on
// the filter's worker thread; calls must not overlap (the restorer's state is process-wide).

class QString;

namespace Orvex {
class ISettings;
class SettingsGroupRO;
namespace DataStorage {
class ProgressData;
}
namespace Document {
namespace Filters {

class RestoreContext;

// The settings of the group "Filter_v3", process-wide, read once at the start of every call.
struct PentimoreCoreV3Params
{
    int search = 20;  // "Search": half side of the full-search box
    int compare = 12; // "Compare": half side of the compared neighbourhood
    int variance = 7; // "Variance": acceptance margin in percent

    // Values a run can use: Search 1..1000, Compare 1..50, Variance 0..100. A zero neighbourhood
    // could never match, a huge one would be a huge kernel, and a negative margin could drop the
    // best candidate itself.
    PentimoreCoreV3Params sanitized() const;

    // The values the next call reads (defaults until set); any thread.
    static PentimoreCoreV3Params current();
    static void setCurrent(const PentimoreCoreV3Params& params);
};

constexpr const char* kFilterV3SettingsGroup = "Filter_v3";

// "Search", "Compare" and "Variance" of the group (defaults for missing keys).
PentimoreCoreV3Params readPentimoreCoreV3Params(const SettingsGroupRO& group);
// Reads the group "Filter_v3" of the store into the current values; nothing for a null store.
void loadPentimoreCoreV3Params(ISettings* store);

bool PentimoreCore_v3(RestoreContext& filter, std::uint8_t holeValue, const IRect& workRect,
                      DataStorage::ProgressData* progress);

} // namespace Filters
} // namespace Document
} // namespace Orvex
