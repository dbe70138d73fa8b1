/*
 * Crops the document by moving its layers, without resampling them. The layer ids are listed
 * first, then the document is detached and resized, and each layer is fetched by id for editing,
 * shifted and, if asked, cut. The caller opens the transaction beforehand and afterwards notifies
 * and commits with the returned flags.
 */
#include "filters/crop/CropDocument.h"

#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/workspace/WorkSpace.h"
#include "foundation/ProgressData.h"

#include <cmath>
#include <functional>

namespace Orvex::Document::Filters {

namespace {

// Depth first, a group before its children; the id of the group passed in is not listed.
void collectIds(const LayerGroup& group, std::vector<uint32_t>& ids)
{
    for (const Layer::ptr_t& child : group.children()) {
        ids.push_back(child->GetId());
        if (auto* g = qobject_cast<const LayerGroup*>(child.get()))
            collectIds(*g, ids);
    }
}

} // namespace

unsigned CropDocument(DataStorage::ProgressData* progress, WorkSpace& ws, const IRect& rect,
                      const XFormUtils::XFormParams& placement, bool hide)
{
    // The refusals come before DetachDocument, so a result of 0 leaves the document as it was.
    if (rect.isEmpty() || rect.width() < 1 || rect.height() < 1 || !ws.InTransaction() || !ws.GetDocument())
        return 0;
    if (placement.sizeX > 0 && placement.sizeY > 0)
        return 0;
    if (progress && progress->IsCanceled())
        return 0;
    std::vector<uint32_t> ids;
    collectIds(ws.GetDocument()->GetRoot(), ids);
    DocumentData* doc = ws.DetachDocument();
    doc->SetSize(rect.width(), rect.height());
    for (uint32_t id : ids) {
        Layer* layer = ws.EditLayer(id).get();
        if (!layer)
            continue;
        const DPoint pos = layer->GetPosition();
        double nx = pos.x - rect.left, ny = pos.y - rect.top;
        auto* raster = qobject_cast<RasterLayer*>(layer);
        if (!hide && raster && raster->GetPlane()) {
            // Keep only the pixels inside the new canvas.
            const DataStorage::PixelPlane& plane = *raster->GetPlane();
            // Floor, not truncation: a position of -70.25 starts at pixel -71, and the fraction
            // 0.75 is added back after the cut.
            const int ox = int(std::floor(nx)), oy = int(std::floor(ny));
            const IRect inside = IRect(ox, oy, ox + plane.width(), oy + plane.height())
                                     .intersected(IRect(0, 0, rect.width(), rect.height()));
            if (!inside.isEmpty() && !(inside == IRect(ox, oy, ox + plane.width(), oy + plane.height()))) {
                DataStorage::PixelPlane::ptr_t cropped(new DataStorage::PixelPlane(
                    plane.channelMask(~0u), plane.commonType(), ISize(inside.width(), inside.height()), plane.profile()));
                // The kept part is in canvas pixels: with ox = -71 its column 0 is column 71 of
                // the old plane.
                cropped->copyRect(plane, inside.translated(-ox, -oy), IPoint(0, 0));
                raster->SetPlane(cropped);
                nx = inside.left + (nx - ox);
                ny = inside.top + (ny - oy);
            }
        }
        layer->SetPosition(nx, ny);
    }
    return Changes::Content | Changes::Structure | Changes::Overlays;
}

} // namespace Orvex::Document::Filters
