#pragma once

#include "foundation/AffineTransform.h"
#include "foundation/PointT.h"
#include "foundation/RectRegion.h"
#include "foundation/RectT.h"
#include "restore/shared/RetouchValues.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <cstdint>
#include <functional>
#include <vector>

// The pens of the retouching filter: they mark the stroke map (the values of RetouchValues.h)
// and, for the brush tools, grow a 16-bit coverage and keep a transformed copy of the clone
// source up to date.
//
// Plain pens (eTaskStrokePen: Selection Brush kStrokeSelection, Exclusion Tool kStrokeExclusion,
// Eraser kStrokeUnmarked) paint a disc or a round-capped segment and never overwrite their own
// value or the protected value of the engine setting. Brush tools (eTaskHistoryPen,
// eTaskClonePen, eTaskMorvanePen) stamp the brush mask, interpolated at the sub-pixel centre,
// and set the map to strokeValue where the coverage becomes full.
//
// Every mark is clipped to bounds and to the map; changed pixels go through one rectangle read
// and one write per stamp or segment. Changed areas are recorded 64-aligned in dirtyTiles and
// pendingSourceRects, exactly in strokeRects.
//
// Threads: the filter's evaluation thread inside a pen job; nothing else may touch the members
// meanwhile. The stroke map, the update list and the snapshot are borrowed from the filter and
// must outlive the calls. Nothing fails or reports: bad boxes, empty bounds or an unusable brush
// end the call without change.

namespace Orvex {
namespace Document {
namespace Filters {

// Rounds half away from zero, as every coordinate rule of the pens does.
float penRound(float v);
// The smallest 64-aligned rectangle holding r (r itself when empty).
IRect alignRectOut64(const IRect& r);

// The brush mask built by the filter for the brush tools, with the stamp state of the last stamp.
struct PenBrush
{
    static constexpr int kHardMask = 1; // the Morvane Brush's: full coverage wherever it is not 0
    static constexpr int kSoftMask = 2; // the History Brush's and the Clone Stamp Tool's: interpolated
    int mode = kSoftMask;
    int maskWidth = 0;
    int maskHeight = 0;
    std::vector<uint16_t> mask; // row-major, centred on (maskWidth / 2, maskHeight / 2)
    int footprintWidth = 0;     // size of the non-zero part
    int footprintHeight = 0;

    float lastCentre[2] = {0, 0};
    int anchor[2] = {0, 0};
    int step[2] = {0, 0};
    int w00 = 10000, w10 = 0, w01 = 0, w11 = 0; // in 1/10000

    // The sample at (col, row); 0 outside the mask, so a brush smaller than its footprint reads
    // nothing beyond its storage.
    int at(int col, int row) const
    {
        if (col < 0 || row < 0 || col >= maskWidth || row >= maskHeight ||
            size_t(row) * size_t(maskWidth) + size_t(col) >= mask.size())
            return 0;
        return mask[size_t(row) * size_t(maskWidth) + size_t(col)];
    }
};

class PenStroke
{
public:
    // The resampler of the clone source: resamples `from` into rect of `to`; the transform maps
    // destination coordinates to source coordinates. Starts as the supersampling bicubic plane
    // resampler (defaultSourceResampler); an empty one means the transformed source is never
    // produced.
    using SourceResampler = std::function<void(const DataStorage::PixelPlane& from, DataStorage::PixelPlane& to,
                                               const IRect& rect, const DAffineTransform& toSource)>;

    PenStroke(DataStorage::DataChannel& strokeMap, RectRegion& dirtyTiles);

    // Bicubic with block averaging when shrinking, the fill left at the type's maximum, no progress.
    static SourceResampler defaultSourceResampler();

    // Stamps the current tool once, centred on (x, y): a disc of the radius for plain pens, the
    // brush footprint for the brush tools.
    void PenStamp(float x, float y, float radius);
    // Plain pens only: marks every pixel within radius of the segment.
    void PenSegment(float x0, float y0, float x1, float y1, float radius);
    // Brings the transformed source up to date for pendingSourceRects and empties the list (only
    // for the Clone Stamp Tool and the Morvane Brush with a scale or a flip, without Ctrl).
    void UpdatePenSource();
    // Resamples from into rect of to through the clone transform.
    void PenSourceTransform(const IRect& rect, const DataStorage::PixelPlane& from, DataStorage::PixelPlane& to);

    // The value a plain pen never overwrites, kStrokeNoValue for none.
    int protectedValue() const;
    // Maps a point of the destination to the clone source: ((q - dest) * (fx, fy) / scale) + source.
    static DAffineTransform cloneTransform(const IPoint& sourceAnchor, const IPoint& destAnchor, double scale,
                                           int flipFlags);

    int taskKind = eTaskStrokePen;
    int strokeValue = kStrokeSelection;
    int algorithm = AlgorithmGeneralProcessing;
    bool keepSelection = false;
    bool keepExclusion = false;
    IRect bounds;
    DataStorage::DataChannel& strokeMap;
    DataStorage::DataChannel brushCoverage; // 16-bit, the map's size
    std::vector<uint8_t> rowBuffer8;
    std::vector<uint16_t> rowBuffer16;
    PenBrush brush;
    bool ctrlHeld = false;
    int flipFlags = 0; // bit 0 horizontal, bit 1 vertical
    float cloneScale = 1.0f;
    IPoint sourceAnchor;
    IPoint destAnchor;
    const DataStorage::PixelPlane* snapshot = nullptr;
    DataStorage::PixelPlane sourcePlane;
    bool sourceTransformedOnce = false;
    std::vector<uint8_t> tileDone;
    RectRegion pendingSourceRects;
    RectRegion& dirtyTiles;
    RectRegion strokeRects;
    SourceResampler resampler = defaultSourceResampler();

private:
    bool isBrushTool() const { return isStampBrushTask(taskKind); }
    // Clips the box to bounds and the map and reads it into the row buffers.
    bool readBox(IRect& box, bool withCoverage);
    void writeBack(const IRect& box, const IRect& changed, bool withCoverage);
    void stampBrush(const IRect& box, float x, float y, IRect& changed);
};

} // namespace Filters
} // namespace Document
} // namespace Orvex
