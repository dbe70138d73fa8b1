#pragma once
// ApplyOrientation: turns a plane into its upright form as the EXIF orientation tag defines
// it: 2 mirror left-right, 3 rotate 180 degrees, 4 mirror top-bottom, 5 transpose, 6 rotate 90
// degrees clockwise, 7 transverse, 8 rotate 90 degrees anticlockwise; 1 and every other value
// leave the plane alone. 5 to 8 swap width and height. The plane is rebuilt with the same
// channels, types and profile; the work goes in bands of 64 rows, so it needs the new plane and
// one band per channel besides the old plane.
//
// Threads: the caller's; the plane must not be used by another thread meanwhile.

#include "storage/PixelPlane.h"

#include <QtGlobal>

namespace Orvex {
namespace Document {
namespace FileFormat {

void ApplyOrientation(DataStorage::PixelPlane& plane, quint16 orientation);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
