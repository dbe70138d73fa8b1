#pragma once
// The outline stroke of PSD shape and fill layers: the "vstk" block, a descriptor of class
// "strokeStyle", as a shapes layer's stroke settings (Qt pen style, cap and join numbers), with
// the block's stroke-enabled and fill-enabled switches.

#include "document/layers/VectorPaint.h"
#include "document/metadata/MetaInfoTree.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

struct PsdLayerRecord;

// What a record's stroke block switches on or off; a record without one keeps the defaults.
struct PsdShapeSwitches
{
    bool strokeEnabled = false;
    bool fillEnabled = true;
};

// Reads the "strokeStyle" object of the tree into `stroke` (width 1, solid, flat, miter and 100 %
// first, then every entry present) and the switches; nothing without that object. A content other
// than a solid colour keeps the stroke's colour.
void ReadVectorStrokeContent(const ContainerNode& tree, sStrokeParams& stroke, PsdShapeSwitches& switches);

// The record's "vstk" block read as above; the switches at their defaults without one.
PsdShapeSwitches ReadPsdRecordStroke(const PsdLayerRecord& record, sStrokeParams& stroke);

// The switches applied to a shape's settings: no fill when the fill is off, a stroke kind of 0
// raised to a colour stroke when the stroke is on.
void ApplyShapeSwitches(const PsdShapeSwitches& switches, sFillParams& fill, sStrokeParams& stroke);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
