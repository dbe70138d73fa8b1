#pragma once
// Planes of any channel set for the adjustment engine tests: built from a function of channel
// and position in the type's units, read back per channel, an adjustment applied in place, and
// ImageMagick run as an oracle on raw samples.

#include "document/layers/Adjustment.h"
#include "storage/PixelPlane.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <vector>

namespace EngineTest {

// Channel masks (grey, the three RGB channels, CMYK, Lab, alpha) and the sample types the planes
// are built in.
constexpr unsigned kGrey = 0x2u, kRgb = 0x1Cu, kCmyk = 0x1E0u, kLab = 0xE00u, kAlpha = 1u << 13;
constexpr int kU8 = Orvex::DataStorage::ChannelU8, kU16 = Orvex::DataStorage::ChannelU16,
              kF32 = Orvex::DataStorage::ChannelF32, kF64 = Orvex::DataStorage::ChannelF64;

using Value = std::function<double(Orvex::DataStorage::ChannelId id, int x, int y)>;

Orvex::DataStorage::PixelPlane planeOf(unsigned mask, int type, int width, int height, const Value& value);
// Samples of one channel, row by row, in the type's units.
std::vector<double> samplesOf(const Orvex::DataStorage::PixelPlane& plane, Orvex::DataStorage::ChannelId id);
// The adjustment applied in place over the whole plane for the channels of mask.
void applyOver(const Orvex::Document::Adjustment& a, Orvex::DataStorage::PixelPlane& plane, unsigned mask);
// The top of a sample type: 255, 65535 or 1.
double topOf(int type);

// convert's standard output for the arguments with input on its standard input; empty when the
// program is missing or fails.
QByteArray imageMagick(const QStringList& args, const QByteArray& input);
bool haveImageMagick();

} // namespace EngineTest
