#pragma once
// The path records of PSD files (26 bytes each: subpath length records, knots as 8.24 fractions
// of the document, fill-rule records) as a VPaths set in pixels, moved so that its bounding
// corner lies at the origin; and a layer record's vector mask ("vmsk", "vsms") made from them.

#include "algorithms/paths/VPaths.h"
#include "document/layers/DocPath.h"
#include "foundation/PointT.h"

#include <QByteArray>

namespace Orvex {
namespace Document {
namespace FileFormat {

// The records in `count` bytes of `bytes` from `offset` (whole records only, cut to the data) for
// a width × height document; `corner` receives the corner the set was moved by. A subpath whose
// operation word is all ones is a figure of the path before it. For a mask, a first shape that
// takes away starts from the document's rectangle.
DataStorage::VPaths::ptr_t ReadPathRecords(const QByteArray& bytes, qint64 offset, qint64 count, quint32 width,
                                              quint32 height, DPoint& corner, bool mask);

// A path set placed at its corner as a DocPath, drawn into its raster; none for an empty set.
DocPath::ptr_t MakePsdDocPath(const DataStorage::VPaths::ptr_t& paths, const DPoint& corner);

// A "vmsk" or "vsms" block: its flags (bit 0 inverted, 1 not linked, 2 disabled) and the mask as a
// DocPath placed at its corner, drawn into its raster; none when it holds no path.
DocPath::ptr_t ReadVectorMask(const QByteArray& block, quint32 width, quint32 height, quint32& flags);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
