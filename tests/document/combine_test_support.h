#pragma once
// Planes of random samples for the compositing tests, read back as unit values, and the HSL blend
// colours computed here from the formulas (double precision) as the reference of the whole-colour
// modes.

#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <cstdint>
#include <random>
#include <vector>

namespace DocTest {

using Orvex::DataStorage::DataChannel;
using Orvex::DataStorage::PixelPlane;

// Unit values of a whole channel, row by row.
std::vector<double> unitValues(const DataChannel& channel);
// Fills a channel with random samples: mostly uniform values, with a share of exact 0 and full.
void fillRandom(DataChannel& channel, std::mt19937& rng);
// A plane with a random channel for every id of the mask.
PixelPlane::ptr_t randomPlane(unsigned mask, int type, int width, int height, std::mt19937& rng);
// One random channel.
DataChannel::ptr_t randomChannel(int type, int width, int height, std::mt19937& rng);
// The tolerance of a stored sample as a fraction of the full scale.
double sampleTolerance(int type);

// ---- The whole-colour blends, unit values in and out.
enum class Whole { Hue, Saturation, Color, Luminosity, Darker, Lighter };
void hslRgb(Whole mode, const double b[3], const double l[3], double out[3]);
void hslCmyk(Whole mode, const double b[4], const double l[4], double out[4]);
void hslLab(Whole mode, const double b[3], const double l[3], double out[3]);

} // namespace DocTest
