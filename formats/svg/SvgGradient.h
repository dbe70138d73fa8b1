#pragma once
// SVG::Gradient: a linear or radial SVG gradient in the form the layer model fills with: a type,
// a direction, a length relative to the painted object's box, the centre's offset from the box
// centre, and colour-and-opacity stops from 0 to 1.

#include "algorithms/gradient/GradientData.h"
#include "document/layers/VectorPaint.h"
#include "foundation/AffineTransform.h"
#include "foundation/PointT.h"
#include "foundation/RectT.h"

#include <QMetaType>
#include <QVector>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace SVG {

struct Gradient
{
    qint32 type = 0;  // 0 linear, 1 radial
    double scale = 1.0;
    double angle = 0;  // degrees, counter-clockwise on the screen
    double offsetX = 0, offsetY = 0;  // box widths and heights from the box centre
    double dx = 0, dy = 0;  // start to end of a linear gradient, for the writer
    QVector<DataStorage::GradientStop> stops;
};

int GradientTypeId();

// How a paint fills: shapes keep the gradient with the layer, undithered; text on a path has it
// in document space, dithered.
enum FillUse { ShapeFill, TextOnPathFill };
// A colour or gradient paint set into fill parameters. A shape's fill without a usable paint is
// left as it is; text on a path gets the invalid colour for it, and no fill for an invalid colour.
void applyGradientFill(sFillParams& fill, const QVariant& paint, FillUse use);

// The gradient's direction, length and offset from its two points mapped through g.
void LinearGradientGeometry(Gradient& gradient, const DAffineTransform& g, DPoint p1, DPoint p2, const IRect& box);
void RadialGradientGeometry(Gradient& gradient, const DAffineTransform& g, DPoint centre, DPoint onCircle,
                            const IRect& box);

}  // namespace SVG
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex

Q_DECLARE_METATYPE(Orvex::Document::FileFormat::SVG::Gradient)
