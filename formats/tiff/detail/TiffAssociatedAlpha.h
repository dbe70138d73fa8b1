#pragma once
// Associated alpha (ExtraSamples 1) divided out of the colour samples once an image is decoded:
// the planes hold straight colour, as the editor composites it and as the TIFF writer stores it
// (unassociated alpha). Integer samples are rounded half up and held to full scale, float samples
// held to 1; a clear pixel keeps what the file stores. Any thread, one plane at a time.

#include "storage/PixelPlane.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

void DivideOutAssociatedAlpha(DataStorage::PixelPlane& plane);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
