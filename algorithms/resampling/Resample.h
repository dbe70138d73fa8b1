#pragma once
// Resampling of one DataChannel rectangle into another of any size: nearest sample and bicubic
// (Keys kernel, a = -0.75). Each entry is called with the destination channel first, dispatches on
// the source type (ChannelU8 .. ChannelF64) and returns false for any other type, for a destination
// of another type than the source (nothing is written then), and when the progress record reports a
// cancel (what was written stays). Rectangles that miss the channels write nothing and give true.
//
// Destination samples whose source position falls outside the source channel keep their value.
// A uniform source area becomes a fill, so uniform regions stay shared tiles.
//
// Runs on the calling thread, holding at most one write cursor and one read cursor; source and
// destination must be different channels.

#include "foundation/ProgressData.h"
#include "storage/DataChannel.h"

#include <cmath>
#include <vector>

namespace Orvex {
namespace DataStorage {

// One destination position of one axis: weights of the source samples index-1 .. index+2.
struct BicubicTap
{
    float weights[4];
    int index;  // relative to the source rectangle's origin
    bool edge;  // the four-sample window needs clamping
};

// Rebuilds the table for dstLen positions over srcLen samples.
void buildBicubicTaps(std::vector<BicubicTap>& taps, int srcLen, int dstLen);

bool resampleRect(DataChannel& dst, const DataChannel& src, const IRect& dstRect, const IRect& srcRect,
                  ProgressData* progress);
bool resampleRectBicubic(DataChannel& dst, const DataChannel& src, const IRect& dstRect,
                         const IRect& srcRect, ProgressData* progress);

// The per-type bodies (T = uint8_t, uint16_t, float, double); dst must have src's type.
template <typename T>
bool resampleNearest(DataChannel& dst, const DataChannel& src, const IRect& dstRect, const IRect& srcRect,
                     ProgressData* progress);
template <typename T>
bool resampleBicubic(DataChannel& dst, const DataChannel& src, const IRect& dstRect, const IRect& srcRect,
                     ProgressData* progress);

namespace Detail {
// Halves away from zero, as every resampling body rounds.
inline float roundHalfAway(float v) { return v >= 0.f ? std::trunc(v + 0.5f) : std::trunc(v - 0.5f); }
}  // namespace Detail

}  // namespace DataStorage
}  // namespace Orvex
