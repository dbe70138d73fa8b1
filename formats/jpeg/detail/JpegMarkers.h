#pragma once
// The marker readers that collect metadata payloads while libjpeg reads a header: APP1 (EXIF,
// XMP), APP2 (ICC profile chunks), APP13 (IPTC in a Photoshop resource block) and COM. Each reads
// through libjpeg's source and consumes exactly its marker's payload; no field that claims more
// than the marker holds is followed beyond it. The payloads land in the decompressor's
// MyJpegSourceMgr.

#include "formats/jpeg/detail/JpegSourceMgr.h"

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Detail {

boolean JpegReadApp1(j_decompress_ptr cinfo);
boolean JpegReadApp2(j_decompress_ptr cinfo);
boolean JpegReadApp13(j_decompress_ptr cinfo);
boolean JpegReadCom(j_decompress_ptr cinfo);

}  // namespace Detail
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
