#pragma once
// The stroke's coverage: for every pixel near the shape's edge its Euclidean distance to a
// sub-pixel estimate of the edge (distances pushed from the edge pixels, in blocks of at most
// 1024 x 1024 pixels), turned into an anti-aliased band inside, centred on or outside the edge,
// optionally softened, written with the stroke colour into the effect plane. The per-pixel blocks
// ("Data_buf", "Mask_buf", "Float_buf") and the coverage plane ("tmp_pp") are the scratch owner's,
// reused between blocks and renders.

#include "cmm/manager/ColorExchange.h"
#include "document/core/BufferMgr.h"
#include "foundation/RectRegion.h"

#include <atomic>

namespace Orvex::DataStorage {
class DataChannel;
class PixelPlane;
} // namespace Orvex::DataStorage

namespace Orvex::Document {

struct StrokeJob
{
    int size = 3;      // 1..250
    int smooth = 0;    // 0..50
    int position = 1;  // 0 inner, 1 centre, 2 outer
    DataStorage::ColorExchange colour;
};

// The area grows by the stroke's reach (clipped to the layer) even when nothing is drawn. 0 when
// done, else the cancel flag's value. Transparencies other than 8-bit, 16-bit or float draw nothing.
int renderStrokeMask(const StrokeJob& job, const RectRegion& changes, IRect& area,
                     const DataStorage::DataChannel& transparency, DataStorage::PixelPlane& output,
                     const std::atomic<int>& cancel, BufferMgr& buffers);

} // namespace Orvex::Document
