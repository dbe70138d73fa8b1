#pragma once
// The tone adjustment blocks of a PSD layer record, written as the settings the levels and curves
// adjustments read: "levl" (input and output black and white points, gamma × 100, per record) and
// "curv" (points as output, input pairs of 0..255, or 256-entry maps). Record or curve index 0 is
// the composite, index i the document's i-th colour channel; channels lists the document's
// colour channel ids in file order. The composite is kept only for RGB and CMYK documents, the
// only ones whose levels and curves take it.

#include <QByteArray>

#include <vector>

namespace Orvex {
class SettingsMap;
namespace Document {
namespace FileFormat {

// False (nothing written) for a block too short to hold its header.
bool WritePsdLevels(const QByteArray& block, const std::vector<int>& channels, SettingsMap& map);
bool WritePsdCurves(const QByteArray& block, const std::vector<int>& channels, SettingsMap& map);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
