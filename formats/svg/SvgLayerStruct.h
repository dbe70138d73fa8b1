#pragma once
// SVGLayerStruct: the light record between SVG elements and document layers, in both directions.
// The reader's converters make a tree of them and the loader turns it into layers; the writer's
// visitor copies a layer tree into them. Children are in painting order, bottom first.

#include "document/layers/ShapesLayer.h"
#include "document/layers/TextLayer.h"
#include "document/layers/TextOnPathLayer.h"
#include "foundation/AffineTransform.h"
#include "foundation/RectT.h"
#include "storage/PixelPlane.h"

#include <QString>

#include <memory>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

struct SVGLayerStruct
{
    enum Kind { Group = 0, Defs = 1, Shapes = 2, Image = 3, Text = 4, TextOnPath = 5 };

    qint32 layerId = 0;
    qint32 kind = Group;
    QString name;
    qint32 x = 0, y = 0;
    qint32 width = 0, height = 0;
    IRect bounds;
    double opacity = 1.0;
    // False for an element that a style sets to "display: none": kept as a hidden layer.
    bool visible = true;
    DAffineTransform transform;
    double pathLength = 0;
    ShapesLayer::DataPtr shapesData;
    TextLayer::sDataHolder::ptr_t textData;
    TextOnPathLayer::DataPtr textOnPathData;
    DataStorage::PixelPlane plane;
    std::vector<std::shared_ptr<SVGLayerStruct>> children;

    // Places a text record: its box mapped through the transform (shifted by the anchor when the
    // box is automatic), the transform's rotation, scales and shear into the text data.
    void FinishText(const DAffineTransform& m, int alignment);
    // Completes a text-on-path record: its resolution scaled by the transform's scales.
    void FinishTextOnPath(const DAffineTransform& m);
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
