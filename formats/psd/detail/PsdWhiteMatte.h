#pragma once
// The merged image of a document with transparency holds its colours blended over white, its
// transparency beside: readers of the file that ignore the transparency show the document on
// white, and readers that use it take the white out again.
#include "storage/PixelPlane.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

// The colour channels of the set (bits by channel id) that take the matte; white is the top
// value of the sample type, or 0 for ink amounts (CMYK held as ink).
struct PsdMatte
{
    unsigned colours = 0;
    bool whiteIsZero = false;
};

// The matte of a PSD colour kind (1 grey, 2 RGB, 3 CMYK) at a depth; no colours for the others:
// Lab is stored and read as it is, as other readers take it (none takes Lab's white out), and
// its transparency goes without the mark of a matte.
PsdMatte PsdMatteOf(int colorKind, int depth);

// Takes the white out of the colours in place where the transparency is partial; fully
// transparent and opaque pixels keep their colours.
void RemoveWhiteMatte(DataStorage::PixelPlane& plane, const PsdMatte& matte);

// A plane of the same channels, the colours blended over white (white where fully transparent).
DataStorage::PixelPlane WithWhiteMatte(const DataStorage::PixelPlane& plane, const PsdMatte& matte);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
