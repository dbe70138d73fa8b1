#pragma once
// The metadata LibRaw reads from a RAW file, as a tree for MergeMetaInfo: "TMP"/"LensInfo" (with
// "dng", "makernotes" and "nikon"), "STD" (author, software, comment, creation date, the raw size,
// make, model), "XMP" (the packet), "GPS" (zeros when the file has no position) and "EXIF"
// (LibRaw's shooting and image fields under LibRaw's names).

#include "document/metadata/MetaInfoTree.h"

class LibRaw;

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

void FillRawMetaInfo(const ContainerNode::ptr_t& container, const LibRaw& processor);

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
