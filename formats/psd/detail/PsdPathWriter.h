#pragma once
// Path records of PSD files written from the system's path sets: one fill-rule record, the
// initial fill record, then per VPath a subpath length record and its knots (Bezier anchors with
// their control points as signed 8.24 fractions of the document, vertical first). Used for the
// document's paths (image resources 1025 and 2000 to 2997) and for vector masks ("vmsk").

#include "algorithms/paths/VPaths.h"
#include "document/layers/DocPath.h"
#include "foundation/AffineTransform.h"

#include <QByteArray>

#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

// What places a document path or a layer's vector mask in the document: path coordinates
// through the path's placement (origin, rotation, scale, shear, perspective) to pixels.
DAffineTransform PsdDocPathPlacement(const DocPath& path);

// The records of a path set, each point mapped through m, for a width x height document.
QByteArray WritePathRecords(const DataStorage::VPaths& paths, const DAffineTransform& m, quint32 width,
                          quint32 height);

// The length record and knots of one VPath whose points are in document pixels; nothing for a
// path without a segment.
QByteArray WriteSubpathRecords(const DataStorage::VPath& path, quint32 width, quint32 height);

// The path image resources of the document's paths, framed ("8BIM", id, name, length, records):
// path 1 as the work path (1025), the others from 2000 on; at most 998 named paths.
QByteArray WritePathResources(const std::vector<DocPath::ptr_t>& paths, quint32 width, quint32 height);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
