#pragma once
// Operations on channel region sets (storage's ChannelRegions: one update area shared by the
// colour channels 1-12 and one each for ids 13-17) as the compositing nodes and the layer effects
// use them, and the refresh of a pyramid before compositing into it.
//
// Two rules hold after every operation: when the colour region becomes empty all twelve colour
// bits go together; when one of the five other regions becomes empty its bit goes. Plain values,
// no locks: a caller that shares a set between threads serialises its calls.

#include "storage/ChannelRegions.h"
#include "storage/ColorProcessing.h"
#include "storage/PixelFormat.h"
#include "algorithms/pyramid/PlanePyramid.h"

namespace Orvex::Document {

using DataStorage::ChannelRegions;

// The mask as given, every group of it holding a copy of the area; nothing for an empty area.
ChannelRegions MakeChannelRegions(unsigned mask, const RectRegion& area);
void IntersectRegions(ChannelRegions& set, const ChannelRegions& other);
void IntersectRegions(ChannelRegions& set, const IRect& rect);
// Removes the area from the groups of mask; whether anything changed.
bool SubtractRegions(ChannelRegions& set, unsigned mask, const RectRegion& area);
// Removes the area from one channel's group (the shared colour region for a colour id).
bool SubtractChannelRegion(ChannelRegions& set, int id, const RectRegion& area);
// The region replaced by its intersection with another (an empty other empties it).
void IntersectRegion(RectRegion& region, const RectRegion& other);

// 1 when the pyramid was rebuilt for the format, size and profile; -1 when only the profile
// changed; 0 when nothing did.
int RefreshPyramid(DataStorage::PlanePyramid& pyramid, const DataStorage::PixelFormat& format, const ISize& size,
                   const DataStorage::ProfilePtr& profile, int minimumSide);

} // namespace Orvex::Document
