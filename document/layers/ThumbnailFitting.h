#pragma once
// Fitting a layer's plane, a mask or a selection mask to its document after a change: the object
// is reallocated so that it covers the document (and whatever of its content lies outside, with
// negative origins aligned to the 64-pixel tile grid), or, for a live object, exactly the
// document with the content outside cut away. The validations of UpdateThumbnail run it.
//
// Pure computation; the copies are made by the callers (ThumbnailFitting.cpp).

#include "foundation/PointT.h"
#include "foundation/RectT.h"
#include "foundation/SizeT.h"

namespace Orvex::Document {

struct sDocumentFit
{
    bool changed = false;  // false: the object already fits, nothing to do
    IRect target;          // document rectangle of the new object (its origin is the new position)
    IRect content;         // the content bounds in the old object's coordinates
    IPoint contentOffset;  // where content's top-left goes in the new object
    IRect bounds;          // the new cached bounds (new object's coordinates)
};

// size: the object's size; bounds: its cached content bounds (empty: the whole object);
// position: its position rounded down; live: cut to the document.
sDocumentFit FitToDocument(const ISize& size, const IRect& bounds, const IPoint& position, bool live,
                           const ISize& document);

} // namespace Orvex::Document
