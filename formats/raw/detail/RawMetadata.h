#pragma once
// The metadata LibRaw reads from a RAW file, into the document's sections: "/TMP/LensInfo" (with
// "dng"), "/STD" (author, software, comment, creation date, make, model), "/XMP" (the packet),
// "/GPS" (when the file has a position) and "/EXIF" (LibRaw's shooting and image fields under
// LibRaw's names).

#include "document/metadata/MetaData.h"

class LibRaw;

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

// Nothing for null metadata; the metadata is detached first.
void FillRawMetaInfo(const LibRaw& processor, MetaData::ptr_t& metadata);

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
