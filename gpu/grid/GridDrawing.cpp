/*
 * Draws a texture grid's nodes through one of the widget's Begin, tile and End triples. The mode
 * picks the triple as member pointers, so a single loop serves every mode and hands each node's
 * rounded corners and data size to the tile call. Nodes that get drawn are flagged, which keeps
 * cTextureGrid::collectUndrawn from reporting them.
 */
#include "gpu/grid/GridDrawing.h"

#include "gpu/base/RectList.h"
#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"

namespace Orvex::GPU {

void drawGridNodes(FastViewport* viewport, cTextureGrid& grid, RectList& region, int mode, float opacity)
{
    GPUWidget* w = viewport->widget();
    if (!w)
        return;
    using TileOp = void (GPUWidget::*)(const GPUPoint*, const GPUPoint&, int, int, const Texture*);
    TileOp tile = nullptr;
    void (GPUWidget::*end)() = nullptr;
    bool begun = false;
    switch (mode) {
    case 0:
        begun = w->BeginImageOverPattern(viewport->checkerPatternTexture());
        tile = &GPUWidget::DrawImageTileImageOverPattern;
        end = &GPUWidget::EndImageOverPattern;
        break;
    case 1:
        begun = w->BeginPatternThroughAlpha(viewport->overlayPatternTexture(), opacity);
        tile = &GPUWidget::DrawImageTilePatternThroughAlpha;
        end = &GPUWidget::EndPatternThroughAlpha;
        break;
    case 2:
    case 7:
        begun = w->BeginPlainImage(opacity, grid.textureFormat());
        tile = &GPUWidget::DrawImageTilePlainImage;
        end = &GPUWidget::EndPlainImage;
        break;
    case 3:
        begun = w->BeginAlphaAsGrey();
        tile = &GPUWidget::DrawImageTileAlphaAsGrey;
        end = &GPUWidget::EndAlphaAsGrey;
        break;
    case 4:
        begun = w->BeginThreeToneMask();
        tile = &GPUWidget::DrawImageTileThreeToneMask;
        end = &GPUWidget::EndThreeToneMask;
        break;
    case 5:
    case 6:
    case 8:
        begun = w->BeginColourOverlay(viewport->checkerPatternTexture(), viewport->maskColor(), mode != 5);
        tile = &GPUWidget::DrawImageTileColourOverlay;
        end = &GPUWidget::EndColourOverlay;
        break;
    case 9:
        begun = w->BeginContrastMask();
        tile = &GPUWidget::DrawImageTileContrastMask;
        end = &GPUWidget::EndContrastMask;
        break;
    default:
        return;
    }
    // A refused Begin returns before any tile and without calling End, so End runs just for a mode
    // that really began.
    if (!begun)
        return;
    MatrixDynamic<cTextureGrid::sNodeInfo>& nodes = grid.nodes();
    // The bounding box is a cheap first test; a node that meets it may still miss the region's
    // separate rectangles, so region.meets decides. An empty region draws no tile, yet Begin and
    // End still run.
    const IRect bounds = region.isEmpty() ? IRect() : region.boundingRect();
    // Each tile gets the same origin, the first corner of node (0, 0), even when that node itself
    // is skipped. It stays at zero for a grid without nodes, where there is no such corner to
    // read.
    GPUPoint origin{0, 0};
    if (nodes.rows() > 0 && nodes.columns() > 0)
        origin = GPUPoint{nodes(0, 0).corners[0][0], nodes(0, 0).corners[0][1]};
    for (int r = 0; r < nodes.rows(); ++r)
        for (int c = 0; c < nodes.columns(); ++c) {
            cTextureGrid::sNodeInfo& n = nodes(r, c);
            if (region.isEmpty() || n.viewBox.isEmpty() || !rectsMeet(n.viewBox, bounds) || !region.meets(n.viewBox))
                continue;
            // Nodes still waiting for their texels are passed over without the Drawn flag, so
            // collectUndrawn goes on reporting them.
            if (!(n.flags & cTextureGrid::sNodeInfo::Loaded) || !n.texture || !n.texture->hasDeviceTexture())
                continue;
            n.flags |= cTextureGrid::sNodeInfo::Drawn;
            const GPUPoint q[4] = {{n.corners[0][0], n.corners[0][1]},
                                   {n.corners[1][0], n.corners[1][1]},
                                   {n.corners[2][0], n.corners[2][1]},
                                   {n.corners[3][0], n.corners[3][1]}};
            (w->*tile)(q, origin, n.dataWidth, n.dataHeight, n.texture);
        }
    (w->*end)();
}

}  // namespace Orvex::GPU
