#pragma once
// PsdWriteRecord: a layer record on its way into a file: the record as the reader knows it plus
// what only the writer needs: the lock word, the excluded colour channels ("brst") and the
// additional-information blocks built from the layer (the effects descriptor), in write order;
// a shape layer's data and a vector mask stay objects until the writer knows the resolution.

#include "algorithms/paths/VPaths.h"
#include "document/layers/ShapesLayer.h"
#include "formats/psd/detail/PsdLayerRecord.h"
#include "foundation/AffineTransform.h"

#include <set>
#include <utility>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

struct PsdWriteRecord : PsdLayerRecord
{
    quint32 locks = 0;             // the layer's lock word (1 position, 2 pixels, 4 transparency, 0x10 all)
    std::set<quint32> excluded;    // indices of colour channels the layer leaves out
    // "lfx2" data after its two version words: the effects descriptor, empty for none.
    QByteArray effects;
    QByteArray typeTool;      // "TySh" data of a text layer, empty for none
    QByteArray adjustmentKey, adjustmentData;  // an adjustment layer's block, empty for none
    ShapesLayer::DataPtr shape;    // kind "shap": the fill ("SoCo", "GdFl") and stroke ("vstk")
    // The vector mask ("vmsk"), none when vectorPaths is null: the paths in their own coordinates,
    // what places them in the document, the flags (0x2 not linked, 0x4 disabled).
    DataStorage::VPaths::ptr_t vectorPaths;
    DAffineTransform vectorPlacement;
    quint32 vectorMaskFlags = 0;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
