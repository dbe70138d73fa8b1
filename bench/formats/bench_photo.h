#pragma once
// The 24-megapixel RGB test photo of the format benchmarks (6000 x 4000): a real photograph of
// the test files (an 1800 x 1200 landscape) repeated mirrored, so that its pixel statistics are a
// camera's; a synthetic picture (smooth light, edges, texture, noise) when the file is missing.
// Built once per process, deterministic.
#include "storage/PixelPlane.h"

#include <QByteArray>

#include <vector>

namespace formatbench {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Interleaved RGB bytes, rows top first.
const std::vector<unsigned char>& photoRgb();
// The same picture as an 8-bit RGB plane (channels 2, 3, 4).
const Orvex::DataStorage::PixelPlane& photoPlane();

}  // namespace formatbench
