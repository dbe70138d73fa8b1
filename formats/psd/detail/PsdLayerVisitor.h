#pragma once
// PsdLayerVisitor: a document's layer tree as the flat list of PSD layer records, bottom layer
// first: one record per written layer, and for every group a bounding section divider before its
// members and a folder record after them. Text-on-path and smart-object layers give no record.
// Record ids count from nextLayerId in visiting order; the ids of selected layers' records are
// collected in selectedRecordIds. One visitor per save, on the saving thread.

#include "document/layers/LayerVisitor.h"
#include "formats/psd/detail/PsdWriteRecord.h"
#include "foundation/RectT.h"

#include <cstdint>
#include <set>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

class PsdLayerVisitor : public LayerVisitor
{
public:
    PsdLayerVisitor();
    ~PsdLayerVisitor() override;

    void EnterGroup(LayerGroup& group) override;
    void LeaveGroup(LayerGroup& group) override;
    void VisitAdjustLayer(AdjustLayer& layer) override;
    void VisitRasterLayer(RasterLayer& layer) override;
    void VisitShapesLayer(ShapesLayer& layer) override;
    void VisitTextLayer(TextLayer& layer) override;

    int nextLayerId = 1;
    unsigned channelMask = 0;  // the document's colour channels
    IRect imageRect;
    std::vector<uint32_t> selectedIds;
    int channelType = -1;
    bool writeText = false;
    bool writeShapes = false;
    std::vector<PsdWriteRecord> records;
    std::set<quint32> selectedRecordIds;

private:
    void visitPixels(Layer& layer, quint32 nameSource, quint8 flags);
    void addEmptyChannels(PsdWriteRecord& record) const;
};

// Fills a record from a layer: id, name, bounds, flags, locks, blend options, "Blend If", the
// user mask, the effects and the channels (a layer without pixels gets empty channels and an
// empty rectangle).
void FillRecord(PsdLayerVisitor& visitor, PsdWriteRecord& record, Layer& layer);
inline void FillLayerRecord(PsdLayerVisitor& visitor, PsdWriteRecord& record, Layer& layer)
{
    FillRecord(visitor, record, layer);
}

// The layer record key of a blend mode id ("pass" for pass through, "norm" for unknown ids).
quint32 BlendModeToKey(int mode);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
