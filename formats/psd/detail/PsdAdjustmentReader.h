#pragma once
// The adjustment blocks of a PSD layer record that become adjustment objects: "hue2" (hue and
// saturation, colorized or by master and six hue ranges), "nvrt" (invert), "levl" (levels) and
// "curv" (curves), the last two per channel of the document (channels: its colour channel ids in
// file order). They are made through the adjustments registry and set up through their
// settings; a record without such a block, or an adjustment nobody registered, gives none.

#include "document/layers/Adjustment.h"

#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

struct PsdLayerRecord;

Adjustment::ptr_t ReadPsdAdjustment(const PsdLayerRecord& record, const std::vector<int>& channels);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
