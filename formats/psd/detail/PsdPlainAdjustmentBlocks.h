#pragma once
// The PSD blocks of the adjustments held in a few plain values, written as the settings their
// adjustments read: "post" (levels), "thrs" (the level 1..255, kept as a whole per cent), "expA"
// (exposure, offset, gamma), "brit" and the newer "CgEd" descriptor (brightness and contrast;
// the descriptor wins), "vibA" (vibrance and saturation), "blnc" (colour balance), "selc"
// (selective colour, its per cents as fractions) and "blwh" (black and white: six weights in per
// cent and the tint colour's hue and saturation). Values are held to what the
// adjustments take; a value that is not a finite number keeps the adjustment's default.

#include <QByteArray>

#include <map>

namespace Orvex {
class SettingsMap;
namespace Document {
namespace FileFormat {

// The adjustment type the record's blocks describe, its settings written into map; -1 (nothing
// written) when the record holds none of these blocks whole.
int WritePsdPlainAdjustment(const std::map<quint32, QByteArray>& blocks, SettingsMap& map);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
