#pragma once
// The relief of the emboss family: a signed distance field around the layer's edge (at the
// Border level, with sub-pixel edge points), its smoothed gradient taken as the surface normal,
// lit from Angle and Altitude and split into a highlight and a shadow intensity. The effect
// plane receives the highlight colour in its colour channels with the highlight transparency
// (13), the shadow transparency in channel 16 and the shadow colour in channels 18, 19, ... (one
// per colour id of the plane's model), which the compositor blends with the second combiner.
// Worked in tiles of at most 1024 x 1024 pixels over the scratch owner's named blocks ("Data_buf",
// "Data_buf2", "Mask_buf", "Float_buf" to "Float_buf5") and its plane "tmp_pp"; the cancel flag is
// read between the steps.

#include "cmm/manager/ColorExchange.h"
#include "document/core/BufferMgr.h"
#include "storage/ChannelRegions.h"

#include <atomic>

namespace Orvex::DataStorage {
class DataChannel;
class PixelPlane;
} // namespace Orvex::DataStorage

namespace Orvex::Document {

struct EmbossJob
{
    bool isUp = true;
    int size = 8, smooth = 3, angle = 35, altitude = 6, depth = 29, border = 50, position = 1;
    DataStorage::ColorExchange highlight, shadow;
};

// The reach around the layer's pixels: Size + Smooth + min(max(Smooth, 2), 15) + 1.
int embossMargin(int size, int smooth);

void renderEmboss(const EmbossJob& job, const DataStorage::ChannelRegions& changes, IRect& area,
                  const DataStorage::DataChannel& transparency, DataStorage::PixelPlane& output,
                  const std::atomic<int>& cancel, BufferMgr& buffers);

} // namespace Orvex::Document
