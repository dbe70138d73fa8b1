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
