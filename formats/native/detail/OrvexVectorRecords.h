#pragma once
// The records of the native format's vector layers: the fill and stroke records embedded in the
// fixed fields of shapes and text-on-path layers, the gradient (tag 31) and its settings (tag 32),
// the shape geometry (tag 38, older path lists 37, 36, 33) and the text-on-path fixed fields.
// Refusals as in OrvexPayloads.h, plus "Damaged file!" for a dash pattern or a stop list
// declaring more entries than its block can hold.

#include "document/layers/DocPath.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/TextOnPathLayer.h"
#include "formats/native/OrvexFileStruct.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

// Kind, colour (for kinds other than a gradient its alpha carries the fill opacity), the flag.
void ReadFillRecord(BaseReadWrite& block, sFillParams& fill);
qint64 WriteFillRecord(BaseReadWrite& stream, const sFillParams& fill);
// Kind, cap, join, width, colour, opacity, dash style with its custom pattern.
void ReadStrokeRecord(BaseReadWrite& block, sStrokeParams& stroke);
qint64 WriteStrokeRecord(BaseReadWrite& stream, const sStrokeParams& stroke);

// Smoothness and stops; fewer than two stops stored leave the gradient's own.
void ReadGradient(BaseReadWrite& block, DataStorage::GradientData& gradient);
qint64 WriteGradient(BaseReadWrite& stream, const DataStorage::GradientData& gradient);
// The fill-style record: opacity, interpolation, reverse and dither flags, the gradient type
// (a byte beyond 0 to 4 gives 0), offset x and y, angle and scale.
sGradientParams ReadFillStyleRecord(BaseReadWrite& block);
qint64 WriteFillStyleRecord(BaseReadWrite& stream, const sGradientParams& params);

// Tag 38: origin, the shape transform, the path set. The older forms (form 3, 2, 1 for tags 37,
// 36, 33) carry no origin, no perspective and no shear beyond the first four values.
void ReadShapeGeometry(BaseReadWrite& block, ShapesLayer::sDataHolder& shape);
void ReadOldShapeGeometry(BaseReadWrite& block, int form, ShapesLayer::sDataHolder& shape);
qint64 WriteShapeGeometry(BaseReadWrite& stream, const ShapesLayer::sDataHolder& shape);

// The fixed fields of a text-on-path layer block of the tag (0x800014 to 0x800016); returns the
// id of the shapes layer the older forms follow (0: none). The writer produces 0x800016.
quint32 ReadTextOnPathFields(BaseReadWrite& block, quint32 tag, TextOnPathLayer::sDataHolder& text);
qint64 WriteTextOnPathFields(BaseReadWrite& stream, const TextOnPathLayer::sDataHolder& text);

// The path of a shapes layer with the matrix that places it in the document.
void ShapePathForText(const ShapesLayer::sDataHolder& shape, TextOnPathLayer::sDataHolder& text,
                      BufferMgr& buffers);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
