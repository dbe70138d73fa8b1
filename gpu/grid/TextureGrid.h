#pragma once
// cTextureGrid: the part of one pyramid level that a view shows, as a grid of 128 x 128 node
// textures, loaded a batch per frame nearest to the view's focus first (the batch sized from the
// measured upload speed so that one batch takes about 33 ms, 5 to 500 nodes). Owners (the image
// draw item, the image decoration shape) call each frame prepareSource, update, draw the loaded
// nodes themselves, then collectUndrawn. invalidate unloads the nodes under the pyramid's changed
// areas, reset everything; releaseTextures drops the device textures (lost or cleaned-up device).
// A drawn node that changed in part keeps its texture: only the changed texels are uploaded again
// and only their view area waits to be drawn (a dab at 6400 % is a small part of an 8192-pixel
// node).
//
// The conversion of pyramid pixels into texture pixels belongs to the shared sCacheEntry (one per
// pyramid and channel set, kept in a process-wide list; CacheEntry.cpp): every grid showing the
// same pyramid with the same channels uses it.
//
// GUI thread only; the entry list is not locked (entries are reference-counted atomically).

#include "algorithms/pyramid/DataPyramid.h"
#include "cmm/engine/Processing.h"
#include "cmm/engine/Profile.h"
#include "cmm/engine/XForm.h"
#include "foundation/AffineTransform.h"
#include "foundation/MatrixDynamic.h"
#include "foundation/RefCounted.h"
#include "foundation/RefPtr.h"
#include "gpu/texture/Texture.h"
#include "storage/PixelFormat.h"
#include "algorithms/pyramid/PlanePyramid.h"

#include <vector>

namespace Orvex::GPU {

class RectList;

class cTextureGrid
{
public:
    static constexpr int kNodeSize = 128;
    static constexpr int kMinBatch = 5;
    static constexpr int kMaxBatch = 500;
    static constexpr int kWindowMs = 33;
    static constexpr int kSparePool = 256;

    // How the pixels of one pyramid, seen through one channel set, become texture pixels.
    struct sCacheEntry : public RefCounted<MultiThreadedLocks>
    {
        using ptr_t = RefPtr<sCacheEntry>;
        enum Mode { Direct = 0, ConvertedPlanes = 1, Palette = 2 };

        explicit sCacheEntry(const DataStorage::DataPyramid* pyramid) : pyramid(pyramid) {}
        ~sCacheEntry() override;

        // Sets every field for the transaction, channel set and monitor profile.
        void configure(int transaction, int channelSet, const CMM::cProfile::ptr_t& displayProfile);
        // Writes the level pixels of rect (inside the level) at bits, rows pitch bytes apart, by the
        // texture layout (palette colours for indexed sources). False only for format 8.
        bool fillTexture(int levelIndex, const IRect& rect, uint8_t* bits, int pitch);
        // The converter of a transform (a fixed pair into 8-bit BGR or BGRA), or none.
        static CMM::cProcessing::ptr_t makeConverter(const CMM::cXForm::ptr_t& transform);
        // Marks the areas (level-0 pixels, aligned out to 64) dirty on every level of the converted
        // planes, for the texture layout's channels.
        void markConvertedDirty(const RectRegion& region);

        const DataStorage::DataPyramid* pyramid;
        int channelSet = 0;
        int textureFormat = TextureNone;
        DataStorage::PixelFormat textureLayout;
        int transformInput = 0, transformOutput = 0;
        CMM::cXForm::ptr_t transform;
        CMM::cProcessing::ptr_t converter;
        DataStorage::PixelFormat sourceLayout;
        // The source layout with the excluded colour channels in their places.
        DataStorage::PixelFormat fullSourceLayout;
        DataStorage::PixelFormat conversionLayout;
        int mode = Direct;
        int transaction = 0;
        // The monitor profile of the last configuration.
        CMM::cProfile::ptr_t displayProfile;
        DataStorage::PlanePyramid convertedPlanes;
        DataStorage::DataPalette palette;
        bool paletteDirty = false;
        bool hiddenChannels = false;
        // Colour channels of the configured set that the source layout skips.
        unsigned excluded = 0;

    private:
        void updateConvertedPlane(int levelIndex, const IRect& rect);
        void convertTiles(DataStorage::PixelPlane& destination, const DataStorage::DataPyramid::Level& level,
                          const IRect& rect);
        // Float samples: copied channel by channel, clamped to the 8-bit scale.
        bool floatSource() const;
        void copyChannels(const DataStorage::DataPyramid::Level& level, const IRect& rect, uint8_t* bits, int pitch,
                          bool hide);
    };

    struct sNodeInfo
    {
        // KeepsRest: the texture, not loaded, still holds the node outside stale. DrawStale: only
        // the view area of stale waits to be drawn.
        enum Flags : int { Loaded = 1, Drawn = 2, KeepsRest = 4, DrawStale = 8 };
        int flags = 0;
        IRect stale;                 // level pixels changed since the node was last drawn
        Texture* texture = nullptr;  // owned by the grid
        float corners[4][2] = {};    // (x0, y0), (x1, y0), (x1, y1), (x0, y1) in view pixels
        IRect viewBox;
        int dataWidth = 0, dataHeight = 0;
    };

    cTextureGrid();
    ~cTextureGrid();
    cTextureGrid(const cTextureGrid&) = delete;
    cTextureGrid& operator=(const cTextureGrid&) = delete;

    bool prepareSource(const DataStorage::DataPyramid* pyramid, unsigned channelSet,
                       const CMM::cProfile::ptr_t& displayProfile);
    // Returns the number of nodes still pending.
    int update(const IRect& nodeRange, int levelIndex, const DPoint& levelScale, const DAffineTransform& levelToView,
               bool smoothMinify, bool smoothMagnify, bool checkUniform);
    void collectUndrawn(RectList& region, const IRect& clip) const;
    void releaseTextures();
    void reset(int transaction);
    void invalidate(int transaction);

    int textureFormat() const { return entry_ ? entry_->textureFormat : TextureNone; }
    bool hasTextures() const;
    bool isReady() const;
    bool isUnconverted() const;

    // For the owners' drawing.
    MatrixDynamic<sNodeInfo>& nodes() { return nodes_; }
    const MatrixDynamic<sNodeInfo>& nodes() const { return nodes_; }
    const IRect& nodeRange() const { return range_; }
    int levelIndex() const { return level_; }
    int pending() const { return pending_; }
    int batchSize() const { return batch_; }
    void setBatchSize(int n) { batch_ = n; }
    const sCacheEntry* entry() const { return entry_.get(); }
    int queueLength() const { return int(queue_.size()); }
    // The node rectangle (level pixels) of queue entry i.
    IRect queuedRect(int i) const { return queue_[size_t(i)].rect; }
    // Nodes loaded since construction (tests read it).
    int loads() const { return loads_; }

    // The process-wide entry list (tests read its size).
    static std::vector<sCacheEntry::ptr_t>& entryList();

private:
    struct QueueEntry
    {
        int distance;
        IRect rect;
        sNodeInfo* node;
    };
    IRect nodeRect(int column, int row) const;
    void detachEntry();
    void setView(const IRect& range, const IRect& levelBounds, int level, const DPoint& scale,
                 const DAffineTransform& toView, int minify, int magnify);
    void computeGeometry(const DAffineTransform& toView);
    void buildQueue(int dx, int dy);
    void loadNode(sNodeInfo& node, const IRect& rect, bool checkUniform);
    // Uploads the node's stale texels into the texture it keeps; false when it cannot.
    bool reloadStale(sNodeInfo& node, const IRect& rect, int format);
    void markChanged(sNodeInfo& node, const IRect& rect, const IRect& changed);
    // The view pixels the texels of part (inside the node's rect) can reach.
    IRect staleViewBox(const sNodeInfo& node, const IRect& rect, const IRect& part) const;

    IRect levelBounds_;
    IRect range_;
    int level_ = -1;
    DPoint scale_;
    IRect viewBox_;
    int minify_ = 3, magnify_ = 0;
    MatrixDynamic<sNodeInfo> nodes_;
    int pending_ = 0;
    std::vector<QueueEntry> queue_;
    int batch_ = -1;
    bool reconfigure_ = true;
    int transaction_ = -1;
    sCacheEntry::ptr_t entry_;
    DAffineTransform toView_;
    int loads_ = 0;
};

// Test seam: the millisecond clock that sizes the load batches (null: the C library clock).
void setTextureGridClock(int (*clock)());

}  // namespace Orvex::GPU
