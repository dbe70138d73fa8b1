#pragma once
// The fill settings of PSD fill and shape layers: the solid-colour ("SoCo") and gradient ("GdFl")
// fill descriptors, also met inside a shape's "vscg" block, as a shapes layer's fill; and the
// gradient objects ("Grad") they carry as gradient stops.

#include "algorithms/gradient/GradientData.h"
#include "document/layers/VectorPaint.h"
#include "document/metadata/MetaInfoTree.h"

#include <QByteArray>

#include <map>

namespace Orvex {
namespace Document {
namespace FileFormat {

struct PsdLayerRecord;

// The stops of the node's "Grad/Grdn" object: colour and opacity stops merged by location, each
// end completed from its nearest stop; white to black and fully opaque when a kind has fewer
// than two stops. Emptied when the node has no gradient.
void ReadDescriptorGradient(DataStorage::GradientData& gradient, const ContainerNode& node);
// A "GdFl" tree: fill kind 2 and its settings when it holds a "null" object (true); else
// unchanged (false).
bool ReadGradientFill(sFillParams& fill, const ContainerNode& node);
// A "SoCo" tree: its "/null/Clr " colour as the fill colour (true); the fill kind unchanged. False
// when it names no colour.
bool ReadSolidColorFill(sFillParams& fill, const ContainerNode& node);

// The record's fill ("vscg" first, then "SoCo" or "GdFl"); false when it has none. painted, when
// given, tells whether the block named its colour or gradient (a damaged one may name neither).
bool ReadPsdRecordFill(const PsdLayerRecord& record, sFillParams& fill, bool* painted = nullptr);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
