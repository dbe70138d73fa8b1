#pragma once

#include "foundation/RectT.h"

#include <QString>

#include <cstdint>
#include <functional>

// The "AI Content-Aware" restoration engine: turns the stroke-map pixels of holeValue inside
// workRect into a hole mask (255 = hole), optionally shrinks it and softens its edge by
// "MaskBluring" percent of the hole's smaller side (a hole that the shrinking would remove
// entirely keeps its hard edge), and hands the work plane and the mask to the inpainting service.
// On success every stroke mark inside the hole's bounding rectangle becomes 0 and that rectangle
// is the filter's update list.
//
// Returns true when the hole was restored or there was none (update list untouched then); false
// when cancelled, when the service failed (its message becomes the filter's error text, the
// update list is left empty and the stroke map unchanged) or when memory ran out (kMemoryText).
// Runs on the filter's worker thread; progress null means the filter's own record.

namespace Orvex {
class ISettings;
class SettingsGroupRO;
namespace DataStorage {
class DataChannel;
class PixelPlane;
class ProgressData;
} // namespace DataStorage
namespace Document {
namespace Filters {

class RestoreContext;

// The settings of the group "Filter_ai", process-wide, read at the moment they are used.
struct PentimoreCoreAiParams
{
    int boundExpand = 25; // "BoundExpand": context margin around the hole, percent
    int maskBluring = 0;  // "MaskBluring": edge softening, percent of the hole size
    int typeScale = -1;   // "TypeScale": enlargement method of the service

    static PentimoreCoreAiParams current();
    static void setCurrent(const PentimoreCoreAiParams& params);
};

constexpr const char* kFilterAiSettingsGroup = "Filter_ai";

PentimoreCoreAiParams readPentimoreCoreAiParams(const SettingsGroupRO& group);
// Reads the group "Filter_ai" of the store into the current values; nothing for a null store.
void loadPentimoreCoreAiParams(ISettings* store);

// Whole uniform tiles that rect touches become uniform 255 (value equal) or 0; elsewhere each
// element inside rect becomes 255 when equal to value, else 0. False when cancelled.
bool makeHoleMask(DataStorage::DataChannel& channel, const IRect& rect, uint8_t value,
                  DataStorage::ProgressData* progress = nullptr);
// Every element inside rect becomes 0 (a uniform tile of value becomes uniform 0 as a whole).
bool clearStrokeRect(DataStorage::DataChannel& strokeMap, const IRect& rect, uint8_t value,
                     DataStorage::ProgressData* progress = nullptr);

// The softening width for a hole's bounding rectangle: ((min(w, h) + 9) / 10) * maskBluring / 100.
int aiSofteningWidth(const IRect& holeBounds, int maskBluring);

// The inpainting service's contract (NN::NN_RemoveSubject).
using InpaintingService = std::function<bool(DataStorage::PixelPlane& plane, const DataStorage::DataChannel& mask,
                                             int boundExpand, int typeScale, QString& error,
                                             DataStorage::ProgressData* progress)>;

bool PentimoreCore_ai(RestoreContext& filter, uint8_t holeValue, const IRect& workRect,
                      DataStorage::ProgressData* progress);
// The same with another service (the neural-network subsystem's by default) and given settings.
bool PentimoreCore_ai(RestoreContext& filter, uint8_t holeValue, const IRect& workRect,
                      DataStorage::ProgressData* progress, const PentimoreCoreAiParams& params,
                      const InpaintingService& service);

} // namespace Filters
} // namespace Document
} // namespace Orvex
