#pragma once
// PsdTextLayerReader: a type tool block ("TySh") as the metadata tree of its record, and that
// tree as a text layer's record (rich text, frame, placement, warp). Only horizontal text whose
// style runs keep unit scales and one baseline shift is reproduced; other text still yields a
// record, marked so that the loader hides it and keeps the record's pixels beside it.

#include "document/layers/TextLayer.h"
#include "document/metadata/MetaInfoTree.h"

#include <QByteArray>

namespace Orvex {
namespace Document {
namespace FileFormat {

// The block's tree: data node "Transform" (xx, xy, yx, yy, tx, ty), the text descriptor
// "TxLr", the warp descriptor "warp" and data node "Rectangle" (left, top, right, bottom; stored
// as 32-bit floats).
// An empty container when the block is too short for its fixed part.
ContainerNode::ptr_t ReadTypeToolBlock(const QByteArray& block);

struct PsdTextResult
{
    TextLayer::sDataHolder::ptr_t data;  // null: no text layer at all
    bool marked = false;                 // reproduced only in part: hide it, keep the pixels
};

// The text record of a type tool tree; left and top are the layer record's, the resolution the
// file's (pixels per inch).
PsdTextResult ReadPsdText(const ContainerNode::ptr_t& tree, double left, double top, double xResolution,
                          double yResolution);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
