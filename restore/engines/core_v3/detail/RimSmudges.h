#pragma once

#include <cstdint>
#include <vector>

// Small blots on the rim of a large hole that stand alone on a flat ground: most often the edge of
// the removed object that the mask missed. Left as sources, such a blot is copied again and again
// wherever the fronts cross the flat ground, since nothing else on the rim looks like it (a comb
// of dark dashes across a sky, each dash of many sources).
//
// A rim pixel's measure is its RGB distance from the mean of the known pixels of the square of
// half side kMeanRadius around it, taken again without the pixels that stood out the first time.
// Rarity is judged against the whole rim band, not the pixel's neighbourhood: an outlier exceeds
// the kTailShare tail of the band's measures and kSpreads robust spreads above their median, so
// grain or edges common along the rim stay sources. A run of outliers (8-connected) is a blot when
// it comes within kTouch px of the hole, reaches no farther than kMostDepth px from it, spans less
// than kMostExtent px either way and holds at most kMostArea pixels (an edge crossing or running
// along the rim is longer); the blot then takes its halo, the region around it at ever lower
// levels (each kHaloStep of the one before, down to kHaloFloor) as long as that stays a blot. It
// is left out only when it holds kLeastArea pixels or more, the hole beside it is kDeepHole px
// deep or more (across a thin hole it would reach no farther than its own continuation) and its
// peak is kFlatRatio times the kGroundQuantile measure of the ground around it (a blot among
// grain or beside an edge is one detail among others).
//
// Aqua's object hole: a comb of three dark dashes across the sky gone (the fill's dark outliers
// 5157 -> 933 px, +2.5 dB). Of the other 71 fills of objects and strokes over the 12 photos (hole
// sets 0-2) one changed: TwoWings, the specks strewn from a streak's tip gone (-0.4 dB). Halo
// levels halved down to 8 levels left a faint grey blob of the halo's copies (1262 px). Judged
// against the pixel's own neighbourhood instead, blots were found in grain everywhere (gradient
// ratio 0.83 -> 0.78); with the median of the ground instead of a high quantile, dark kinks on
// edges were left out and the edges stopped at the rim.

namespace Orvex {
namespace ns_Pentimore_v3 {

// How far from the hole the rim band reaches, px: about the widest full-search box plus window.
constexpr int kRimBand = 32;

// Sets `excluded` in mask (w x h, row-major) on the blots of the rim and their halos. Pixels
// marked 0 are known, `excluded` protected, anything else is to be rebuilt. px holds 32-bit
// pixels (blue, green, red bytes first) with a row stride of stride pixels. Returns the number
// of pixels marked.
int excludeRimSmudges(const std::uint32_t* px, int stride, std::vector<std::uint8_t>& mask, int w, int h,
                      std::uint8_t excluded);

} // namespace ns_Pentimore_v3
} // namespace Orvex
