#pragma once

#include "restore/solver/MembraneFill.h"

#include <cstdint>
#include <vector>

// Fades across a large hole, for the tone guide (ToneGuide). A membrane spreads a fade that is
// sharper than the hole is wide over the whole hole: under a dark ground fading into a light one
// (water under a blurred sky, an out-of-focus shade), half a hole's radius from its middle the
// membrane's tone lay 20 levels off the fade, and the fill followed it, lightening the dark half
// and darkening the light one.
//
// continueToneFades() reads the fade's course from the tones of the solid blocks (kSolidShare of
// their pixels known) around each hole of blocks: the structure tensor of their tone steps. Where
// those steps all run one way (coherence from kFadeCoherence, whole from kFadeWhole), each hole
// block casts a ray both ways along the level lines, across the steps, out of the hole, reads
// each end's tone between the solid blocks just beyond the rim, and takes the tone between the
// two ends by its place. It takes it the more, the better the two ends agree against how far
// that tone lies from the membrane's (kFadeShare): ends that disagree are no level line; and the
// less, the further its hole reaches along the line than across it (kFadeAspect: a stroke along
// a band, whose near rim lies across it and whose long rays slip off a thin band). The blocks on
// a run of ToneLines keep theirs; grain, texture and bent edges step every way at the rim and
// leave the membrane as it was.
//
// tone: the three channels' block tones with the hole solved as a membrane, changed in place;
// counts: of each block, its known pixels; onLine: of each block, it lies on a ToneLines run;
// sure: of each block, how well its line's ends agreed (kFadeAgree, squared RGB, gives half),
// times the shares above; 0 where it kept the membrane.
// Plain values on the calling thread.

namespace Orvex {
namespace ns_Pentimore_v3 {

constexpr double kSolidShare = 0.75;
constexpr double kFadeCoherence = 0.8;
constexpr double kFadeWhole = 0.9;
constexpr double kFadeShare = 0.25;
constexpr double kFadeAgree = 192.0;
// How far around a hole, in blocks, its rim's steps are read.
constexpr int kFadeRing = 4;
// A hole block whose hole reaches along the level line more than kFadeAspect times as far as
// across it takes the line that much less.
constexpr double kFadeAspect = 2.0;

void continueToneFades(const std::vector<std::uint32_t>& counts, int block, int across, int down,
                       const std::vector<std::uint8_t>& onLine, DataStorage::MembraneValues (&tone)[3],
                       std::vector<float>& sure);

} // namespace ns_Pentimore_v3
} // namespace Orvex
