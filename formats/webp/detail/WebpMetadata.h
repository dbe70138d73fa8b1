#pragma once
// The metadata chunks of WebP files, in the tree the JPEG and TIFF readers build too, so that a
// document keeps its metadata from one format to the other.
//
// ImportXmpChunk: the "XMP " packet (from "<x:xmpmeta" to its closing tag) into "XMP"/"XMLPacket",
// and the properties of XmpToStd into "STD" where the EXIF chunk gave none ("exif:" names before
// the others). Damaged data adds what could be read; nothing throws.

#include "document/metadata/MetaInfoTree.h"

#include <QByteArray>

namespace Orvex {
namespace Document {
namespace FileFormat {

void ImportXmpChunk(const ContainerNode::ptr_t& root, const QByteArray& payload);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
