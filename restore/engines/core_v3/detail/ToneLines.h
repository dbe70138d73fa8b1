#pragma once

#include "restore/solver/MembraneFill.h"

#include <cstdint>
#include <vector>

// Straight structures across a large hole, for the tone guide (ToneGuide). A membrane blurs a
// band that crosses the hole down to the mean of the whole rim, so deep targets on the band's
// line were steered to the surrounding tone and the band stopped at the rim on both sides.
//
// continueToneLines() joins two rim blocks (known blocks beside a hole block) by the straight run
// of hole blocks between them where both show one oriented structure along that run (the
// structure tensor of the known pixels over the 3 x 3 blocks around each: coherent, its edges
// within kLineAngleSine of the run; of central differences, or of Sobel gradients where those read
// it at least kLineStepGain more coherent: a hard edge at a slant), their tones lie much closer to
// each other than the membrane's tone halfway (kLineShare) and that gap is marked (kLineContrast).
// Each hole block of such a run takes the tone between the two ends by its place, the mean where
// runs cross (level runs before slant ones, kLineAcross); the membrane's tone stays everywhere
// else (solved again around the lines, it spread their tone over the blocks beside them). A grain or a smooth tone has no coherent orientation at
// the rim and gets no line; nor do most edges of a photo, whose far side lies elsewhere.
//
// A soft edge (a stem out of focus) under grain reads coherent only at a coarser scale (Sobel
// gradients of the smoothed luma over a wider window). A run that such a reading starts needs the
// known pixels beside its two ends to show the same band across it, and its blocks take the
// ends' profiles rather than the rim blocks' tones: with soft edges the mean of what of a rim
// block is known depends on where the block sits across the band. The profiles are laid over
// every hole block between the ends within their reach of the run, from one end's to the other's.
//
// tone: the three channels' block tones with the hole solved as a membrane, changed in place;
// known: of each block, it holds a known pixel; onLine: of each block, it lies on a run.
// Plain values on the calling thread.

namespace Orvex {
namespace ns_Pentimore_v3 {

// The least coherence, (l1 - l2) / (l1 + l2) of the structure tensor, of a rim block that starts
// a line, the largest angle between its edges and the run, the share and the gap.
constexpr double kLineCoherence = 0.85;
constexpr double kLineStepGain = 0.17;
constexpr double kLineAngleSine = 0.12; // about 7 degrees
// A run whose ends lie this many blocks apart across the structure or more is a slant one: its
// middle blends the bands stacked beside its own. A block that a level run reaches takes only
// the level runs' tones, the slant ones' only where no level run reaches.
constexpr double kLineAcross = 1.0;
constexpr double kLineShare = 0.25;
constexpr double kLineContrast = 1000.0;
// The coarse reading: Sobel gradients of the luma smoothed by a Gaussian of kCoarseSigma
// (kCoarseRadius each side), over the blocks within kCoarseReach of the rim block. Its runs need
// one band across them at both ends (BandProfile.h).
constexpr double kCoarseSigma = 1.5;
constexpr int kCoarseRadius = 4;
constexpr int kCoarseReach = 2;

void continueToneLines(const std::uint32_t* pixels, int pixelStride, const std::uint8_t* mask, std::uint8_t knownMarker,
                       int width, int height, int block, const std::vector<std::uint8_t>& known,
                       int across, int down, DataStorage::MembraneValues (&tone)[3], std::vector<std::uint8_t>& onLine);

} // namespace ns_Pentimore_v3
} // namespace Orvex
