#pragma once
// Crops the workspace's document inside its open transaction to a rectangle of image pixels: the
// canvas becomes the rectangle's size and every layer moves by minus its top-left corner. With
// hide false ("Delete Cropped Area") raster layers also lose their pixels outside the new canvas;
// with hide true ("Hide Cropped Area") they keep them outside it. Returns the change word for
// WorkSpace::NotifyChanges, 0 when the rectangle is empty, the canvas would be smaller than one
// pixel, the progress record is cancelled, or a placement with a box (a rotated or scaled frame)
// is given: resampling the layers into a placed frame is not built yet. GUI thread (it edits the
// workspace's document).

#include "document/layers/XFormParams.h"
#include "foundation/RectT.h"

namespace Orvex::DataStorage {
class ProgressData;
}

namespace Orvex::Document {
class WorkSpace;
}

namespace Orvex::Document::Filters {

unsigned CropDocument(DataStorage::ProgressData* progress, WorkSpace& ws, const IRect& rect,
                      const XFormUtils::XFormParams& placement, bool hide);

} // namespace Orvex::Document::Filters
