#pragma once
// Colour models of planes, colour values and profiles (0 none / one named channel, 1 Gray, 2 RGB,
// 3 CMYK, 4 Lab, 5 indexed colour) and their channel masks. Pure functions, any thread.
#include <QtGlobal>

namespace Orvex::CMM {

// Model of an ICC colour-space signature: 'GRAY' 1, 'RGB ' 2, 'CMYK' 3, 'Lab ' 4, else 0.
int ColorModelFromSignature(quint32 signature);
// Model of a pixel-format colour space (4 Lab, 5 Gray, 6 RGB, 8 CMYK); 0 for any other.
int colorModelOfSpace(int space);
// Channel mask of a model (0..5), with or without the transparency channel; 0 outside 0..5.
quint32 colorModelMask(int model, bool withAlpha);
// Model of the exact colour bits (ids 1..12) of a channel mask; 0 when they form none.
int colorModelOfMask(quint32 channelMask);

} // namespace Orvex::CMM
