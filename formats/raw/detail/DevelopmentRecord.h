#pragma once
// The record of how a RAW file was developed, in the metadata section "/TMP/FILTER_Raw": the
// orientation, white balance, shooting data, camera, scale and the camera -> PCS matrix.

#include "document/metadata/MetaData.h"
#include "formats/raw/detail/CameraSensor.h"

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

// Nothing for null metadata; the metadata is detached first.
void WriteDevelopmentRecord(const CameraSensor& sensor, MetaData::ptr_t& metadata);

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
