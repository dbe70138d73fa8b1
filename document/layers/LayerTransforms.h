#pragma once
// The shared routines of the placement transforms of layers, masks, selections and smart
// objects (the operations themselves are members of those classes, in LayerTransforms.cpp and
// SmartObjectLayer.cpp).
//
// Matrices map row vectors (tAffineTransform). "A, then B" is the product that applies A first
// (Then below). Planes and channels that a transform allocates start on the 64-pixel tile grid of
// the document: a BoundsResult's plane pixel (0, 0) lies on a multiple of 64 (rounded towards
// minus infinity) plus the fraction of the mapped position, and the covered rectangle starts at
// `offset` inside the plane. Pure functions; any thread.

#include "foundation/AffineTransform.h"
#include "foundation/PointT.h"
#include "foundation/RectT.h"
#include "foundation/SizeT.h"
#include "storage/DataChannel.h"

namespace Orvex::Document {

struct BoundsResult
{
    IRect rect;       // document pixels covered (right and bottom exclusive)
    ISize size;       // of the plane to allocate: rect's size widened by offset
    DPoint position;  // document position of the plane's pixel (0, 0)
    IPoint offset;    // where rect's top-left lies inside the plane
};

// A first, then B.
DAffineTransform Then(const DAffineTransform& a, const DAffineTransform& b);

// The rectangle B mapped through M, with edges within 1e-6 of an integer snapped to it and a
// zero extent widened to one pixel, placed on the tile grid as above.
BoundsResult TransformedBounds(const IRect& b, const DAffineTransform& m);
// The same, except for a perspective whose vanishing line crosses B: its far side maps to no
// place and its corners to a meaningless box, so only the part of the image inside clip (the
// document) is bounded. An empty clip, or no overlap with it, falls back to TransformedBounds.
BoundsResult TransformedBoundsWithin(const IRect& b, const DAffineTransform& m, const IRect& clip);
// A pure translation (exactly the identity elsewhere) gets its offsets rounded down.
void SnapTranslation(DAffineTransform& m);
// The source rectangle that the destination rectangle reads through toSource (toDest its
// inverse): the mapped corners when the map is affine or the mapped quadrilateral convex, else
// the projected box clipped to the source bounds; rounded outward.
IRect SourceRegionBounds(const IRect& destination, const IRect& sourceBounds, const DAffineTransform& toSource,
                         const DAffineTransform& toDest);
// The channel in the slot made private to it (tiles stay shared until written); null for none.
DataStorage::DataChannel* DetachDataChannel(DataStorage::DataChannel::ptr_t& slot);

} // namespace Orvex::Document
