#pragma once
// MaskOutline: the moving outline of a selection mask (marching ants). The border of the mask is
// traced once (after an invalidation) into chains of image-space points; each view change only
// maps the chains to screen space, grouped into at most 50 buckets with screen bounds, so that
// only the parts meeting a repaint region are drawn. At zoom factors below 0.5 a simplified
// contour is used. Owners: the selection draw item and the image decoration shape in outline
// style; they draw the buckets with the painter's textured lines.
//
// GUI thread only; no locks.

#include "foundation/AffineTransform.h"
#include "gpu/base/ViewGeometry.h"

#include <cstdint>
#include <vector>

namespace Orvex::DataStorage {
class DataChannel;
class DataPyramid;
class PixelPlane;
struct OutlinePoint;
}  // namespace Orvex::DataStorage

namespace Orvex::GPU {

class RectList;

class MaskOutline
{
public:
    struct sChain
    {
        int32_t first = 0;  // index of the first point
        int32_t count = 0;
        IRect bounds;       // image space, right and bottom exclusive
    };
    struct sBucket
    {
        enum State : int32_t { HoldsPoints = 1, Drawn = 2 };
        int32_t state = 0;
        IRect screenBounds;
        std::vector<float> segments;  // x, y pairs drawn as a line list
        std::vector<float> strip;     // x, y pairs drawn as one line strip
    };
    static constexpr int kMaxBuckets = 50;

    MaskOutline();
    ~MaskOutline();
    MaskOutline(const MaskOutline&) = delete;
    MaskOutline& operator=(const MaskOutline&) = delete;

    void Invalidate();
    // True at once while nothing was invalidated; else true when no channel was chosen, otherwise
    // whether at least one chain was found.
    bool RebuildFromPyramid(const DataStorage::DataPyramid& pyramid);
    bool RebuildFromPlane(const DataStorage::PixelPlane& plane);
    // viewRect in image pixels; transform from image to screen.
    void UpdateForView(const IRect& viewRect, const DAffineTransform& transform);
    bool CollectRepaint(RectList& region, const IRect& clip);
    bool FlushPending(RectList& region, const IRect& clip);
    // Of all chains with more than one point; empty while a rebuild is due.
    DRectT Bounds() const;

    std::vector<sBucket>& buckets() { return buckets_; }
    const std::vector<sBucket>& buckets() const { return buckets_; }
    bool needsRebuild() const { return rebuild_; }
    int fullChainCount() const { return fullCount_; }
    int simplifiedChainCount() const { return simplifiedCount_; }
    bool usesSimplified() const { return simplified_; }
    const std::vector<sChain>& chains() const { return chains_; }
    // Times the border was traced (tests read it).
    int traceCount() const { return traces_; }

private:
    void reset();
    bool trace(const DataStorage::DataChannel* channel);
    void buildChains(const std::vector<DataStorage::OutlinePoint>& points);
    const std::vector<DataStorage::OutlinePoint>& activePoints() const;

    bool rebuild_ = true;
    IRect keyRect_;
    double keyScaleX_ = -1.0, keyScaleY_ = -1.0;
    int32_t keyOriginX_ = 0, keyOriginY_ = 0;
    std::vector<sChain> chains_;
    std::vector<sBucket> buckets_;
    bool simplified_ = false;
    int32_t fullCount_ = 0, simplifiedCount_ = 0;
    std::vector<DataStorage::OutlinePoint>* simplifiedPoints_;
    std::vector<DataStorage::OutlinePoint>* fullPoints_;
    std::vector<IRect> pending_;
    int traces_ = 0;
};

}  // namespace Orvex::GPU
