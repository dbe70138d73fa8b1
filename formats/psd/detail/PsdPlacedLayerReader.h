#pragma once
// The placed-layer block ("PlLd") of a smart object's layer record as a metadata tree: "Unique
// ID" (bytes), "Page number", "Total pages", "Anti alias policy" (unsigned), "Placed layer type"
// ("Vector", "Raster", "Image stack" or "Unknown"), "Transformation" (the four corners' x and y)
// and the warp descriptor. A block cut short keeps the fields before the cut.

#include "document/metadata/MetaInfoTree.h"

#include <QByteArray>

namespace Orvex {
namespace Document {
namespace FileFormat {

ContainerNode::ptr_t ReadPlacedLayerBlock(const QByteArray& block);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
