#pragma once
// CropDocument: a crop applied to the whole document inside the caller's open transaction. Every
// selection, path, layer, mask and vector mask is moved (plain crop) or resampled through the
// frame (rotated, sheared or in perspective) so that the frame becomes the new canvas; guides
// follow a plain crop. Runs on the crop editor's worker thread with progress and cancel.
//
// Result: 0 when the crop failed or was cancelled (the caller rolls the transaction back);
// otherwise 0x11, with 0x40 when a layer, 0x200 when a selection, 0x1000 when a path was
// processed and 0x2000000 when guides moved.

#include "document/layers/LayerVisitor.h"
#include "document/workspace/WorkSpace.h"

namespace Orvex::Document {

// The layers a crop processes: groups with an id, and other layers with pixels, a mask or a
// vector mask.
class CollectValidateLayers : public LayerVisitor
{
public:
    CollectValidateLayers() : LayerVisitor(true, true) {}
    void VisitLayer(Layer& layer) override;
    std::vector<Layer*> layers;
};

unsigned CropDocument(DataStorage::ProgressData* progress, WorkSpace& ws, const IRect& rect,
                      const XFormUtils::XFormParams& frame, bool mode);

} // namespace Orvex::Document
