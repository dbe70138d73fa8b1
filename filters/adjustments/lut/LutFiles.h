#pragma once
// The .cube and .3dl LUT files: read into a new table with the header texts and the preset block, and
// written from a table. A read that fails leaves the parameters as they were and says why in
// error ("Error parsing file, line: N"); sizes beyond what the table takes are refused before
// anything is allocated. Writing to a path goes through a save file that replaces the target
// only when complete.

#include "filters/adjustments/lut/LutTable.h"

class QIODevice;

namespace Orvex::Document {

bool readLUTCube(QIODevice& device, LutParams& params, QString* error = nullptr);
bool readLUT3dl(QIODevice& device, LutParams& params, QString* error = nullptr);
bool writeLUT3dl(QIODevice& device, const LutParams& params);
// The bit depth of a .3dl value set from its largest value: 8, 10, 12 or 16 (-1 below 0).
int bitDepthForMaximum(int largest);
bool writeLUTCube(QIODevice& device, const LutParams& params);
// The trailing block that carries the LUT editor's settings (nothing when they are empty).
bool writeLutPresetBlock(QIODevice& device, const QByteArray& presetData);
// By the path's suffix (.cube, .3dl); false, with the target untouched, when the file could not be
// written completely or the suffix has no writer.
bool writeLUTFile(const LutParams& params, const QString& path);

} // namespace Orvex::Document
