#pragma once
// Drawing of a texture grid's nodes in one of the painter's image modes, shared by the image draw
// item and the image decoration shape. Modes by number: 0 ImageOverPattern (checker pattern),
// 1 PatternThroughAlpha (overlay pattern, opacity), 2 and 7 PlainImage (opacity, the grid's
// format), 3 AlphaAsGrey, 4 ThreeToneMask, 5 ColourOverlay by inverted alpha, 6 and 8 ColourOverlay
// by direct alpha (mask colour, checker pattern), 9 ContrastMask; others draw nothing.

#include "gpu/grid/TextureGrid.h"

namespace Orvex::GPU {

class FastViewport;
class RectList;

// Begins the mode, draws every loaded node with a device texture whose view box meets the region
// (marking it drawn), ends the mode. Nothing when the mode's Begin refuses.
void drawGridNodes(FastViewport* viewport, cTextureGrid& grid, RectList& region, int mode, float opacity);

}  // namespace Orvex::GPU
