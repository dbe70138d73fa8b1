#pragma once
// The stroke of a shape layer written as a vector layer: the "vstk" descriptor "strokeStyle"
// (enabled switches, width in points at the document's resolution, caps, joins, dashes, opacity
// and the colour as "solidColorLayer" content). A shape with a fill and no stroke whose stroke
// settings are the defaults needs no block: readers take its absence for exactly that.

#include "document/layers/VectorPaint.h"

#include <QByteArray>

namespace Orvex {
namespace Document {
namespace FileFormat {

// Whether a shape with this fill and stroke gets a "vstk" block.
bool PsdNeedsVectorStroke(const sFillParams& fill, const sStrokeParams& stroke);
// The block's data: the descriptor version 16 and the descriptor.
QByteArray WriteVectorStroke(const sFillParams& fill, const sStrokeParams& stroke, double resolution);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
