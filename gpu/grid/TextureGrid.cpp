/*
 * Keeps a grid of textures filled with the visible part of one pyramid level and tracks what must
 * be loaded and redrawn. prepareSource binds the grid to a cache entry that several grids can
 * share; update then places the nodes through setView and uploads texels, spreading slow work over
 * several calls. invalidate marks changed nodes for another load, and collectUndrawn tells which
 * view area still needs drawing. The node flags tie these steps together, while pending_ and
 * queue_ count and order the outstanding loads. The queue points into nodes_, so whoever replaces
 * that matrix must rebuild or clear it.
 */
#include "gpu/grid/TextureGrid.h"

#include "gpu/base/RectList.h"
#include "gpu/base/ViewGeometry.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace Orvex::GPU {

using DataStorage::DataPyramid;

namespace {

int (*g_clock)() = nullptr;

int nowMs()
{
    if (g_clock)
        return g_clock();
    return int(double(std::clock()) * 1000.0 / double(CLOCKS_PER_SEC));
}

// Colour class of a channel set: 0 none or mixed, 1 grey, 2 RGB, 3 CMYK, 4 Lab, 5 indexed.
int colourClass(unsigned set)
{
    const unsigned c = set & DataStorage::ChannelMasks::Color;
    if (c == 0)
        return 0;
    if (c == 0x2u)
        return 1;
    if ((c & ~0x1Cu) == 0)
        return 2;
    if ((c & ~0x1E0u) == 0)
        return 3;
    if ((c & ~0xE00u) == 0)
        return 4;
    if (c == 0x1000u)
        return 5;
    return 0;
}

bool isSingle(unsigned set) { return set != 0 && (set & (set - 1)) == 0; }

}  // namespace

void setTextureGridClock(int (*clock)()) { g_clock = clock; }

std::vector<cTextureGrid::sCacheEntry::ptr_t>& cTextureGrid::entryList()
{
    static std::vector<sCacheEntry::ptr_t> list;
    return list;
}

cTextureGrid::cTextureGrid() = default;

cTextureGrid::~cTextureGrid()
{
    detachEntry();
    for (int r = 0; r < nodes_.rows(); ++r)
        for (int c = 0; c < nodes_.columns(); ++c)
            delete nodes_(r, c).texture;
}

// Drops this grid's hold on its entry, and takes the entry off the shared list when no other grid
// uses it. Just two references are left then, the list's and entry_; a further copy held during
// the call would keep the entry listed.
void cTextureGrid::detachEntry()
{
    if (!entry_)
        return;
    if (entry_->refCount() <= 2) {
        auto& list = entryList();
        list.erase(std::remove(list.begin(), list.end(), entry_), list.end());
    }
    entry_.reset();
}

bool cTextureGrid::isReady() const
{
    return entry_ && entry_->pyramid && entry_->pyramid->levelCount() > 0 && entry_->textureFormat != TextureNone;
}

bool cTextureGrid::isUnconverted() const
{
    return isReady() && entry_->transformInput == 0 && entry_->transformOutput == 0;
}

bool cTextureGrid::hasTextures() const
{
    for (int r = 0; r < nodes_.rows(); ++r)
        for (int c = 0; c < nodes_.columns(); ++c)
            if (nodes_(r, c).texture && nodes_(r, c).texture->hasDeviceTexture())
                return true;
    return false;
}

bool cTextureGrid::prepareSource(const DataPyramid* pyramid, unsigned channelSet,
                                 const CMM::cProfile::ptr_t& displayProfile)
{
    if (!reconfigure_)
        return isReady();
    reconfigure_ = false;
    if (!pyramid)
        return false;
    const unsigned pyramidColours =
        pyramid->levelCount() > 0 ? pyramid->level(0).channelMask(DataStorage::ChannelMasks::Color) : 0u;
    const unsigned requested = channelSet & DataStorage::ChannelMasks::Color;
    // When the request belongs to another colour class than the data, the data's own colours win:
    // asking for grey 0x2 of an RGB pyramid 0x1C gives 0x1C. Asking for 0x4 of that pyramid stays
    // within the class and is kept.
    const unsigned set = colourClass(pyramidColours) != colourClass(requested) ? pyramidColours : requested;

    auto& list = entryList();
    for (const sCacheEntry::ptr_t& found : list) {
        if (found->pyramid != pyramid)
            continue;
        const unsigned es = unsigned(found->channelSet);
        if (es != set && !(isSingle(es) && isSingle(set)))
            continue;
        // A copy: letting go of the old entry may erase it from the list that `found` lies in.
        const sCacheEntry::ptr_t e = found;
        if (e != entry_) {
            detachEntry();
            entry_ = e;
        }
        // A new monitor profile needs a new transform even when the pyramid has not changed.
        if ((transaction_ != 0 && transaction_ != e->transaction) || es != set ||
            e->displayProfile.get() != displayProfile.get())
            e->configure(transaction_, int(set), displayProfile);
        return isReady();
    }
    detachEntry();
    sCacheEntry::ptr_t e(new sCacheEntry(pyramid));
    e->configure(0, int(set), displayProfile);
    entry_ = e;
    list.push_back(e);
    return isReady();
}

// The clip cuts nodes at the level's edge: with 128-texel nodes, column 2 of a level 300 wide
// covers 256 to 300. A node wholly outside comes out empty, which callers must check.
IRect cTextureGrid::nodeRect(int column, int row) const
{
    return IRect(column * kNodeSize, row * kNodeSize, column * kNodeSize + kNodeSize, row * kNodeSize + kNodeSize)
        .intersected(levelBounds_);
}

// Maps each node's texel rectangle to the view and forgets what was drawn, so the whole grid is
// reported for redrawing. Loaded is kept, as moving a node does not spoil its texels. range_ and
// levelBounds_ must be set first, because the node rectangles come from them.
void cTextureGrid::computeGeometry(const DAffineTransform& toView)
{
    toView_ = toView;
    for (int r = 0; r < nodes_.rows(); ++r)
        for (int c = 0; c < nodes_.columns(); ++c) {
            sNodeInfo& n = nodes_(r, c);
            n.flags &= ~(sNodeInfo::Drawn | sNodeInfo::DrawStale);
            const IRect rect = nodeRect(range_.left + c, range_.top + r);
            if (rect.isEmpty()) {
                n.viewBox = IRect();
                continue;
            }
            n.dataWidth = rect.width();
            n.dataHeight = rect.height();
            const DPoint pts[4] = {DPoint(rect.left, rect.top), DPoint(rect.right, rect.top),
                                   DPoint(rect.right, rect.bottom), DPoint(rect.left, rect.bottom)};
            double minX = 0, minY = 0, maxX = 0, maxY = 0;
            for (int k = 0; k < 4; ++k) {
                const DPoint p = toView.map(pts[k]);
                // Neighbours map a shared level point to the same rounded pixel, so no seam opens
                // between them.
                n.corners[k][0] = float(roundHalfAway(p.x));
                n.corners[k][1] = float(roundHalfAway(p.y));
                if (k == 0 || n.corners[k][0] < minX)
                    minX = n.corners[k][0];
                if (k == 0 || n.corners[k][1] < minY)
                    minY = n.corners[k][1];
                if (k == 0 || n.corners[k][0] > maxX)
                    maxX = n.corners[k][0];
                if (k == 0 || n.corners[k][1] > maxY)
                    maxY = n.corners[k][1];
            }
            n.viewBox = IRect(int(std::floor(minX)), int(std::floor(minY)), int(std::ceil(maxX)), int(std::ceil(maxY)));
            // At strong reduction both edges can round to the same value, such as 40 and 40; the
            // box then becomes 40 to 41, so the node is not taken for empty and skipped.
            if (n.viewBox.right == n.viewBox.left)
                ++n.viewBox.right;
            if (n.viewBox.bottom == n.viewBox.top)
                ++n.viewBox.bottom;
        }
}

// Orders the nodes still to load by squared distance from a focus node, ties going by row and then
// column. Nothing is queued unless batch_ is set and smaller than pending_; with an empty queue,
// update loads everything in one sweep.
void cTextureGrid::buildQueue(int dx, int dy)
{
    queue_.clear();
    if (!(batch_ >= 0 && batch_ < pending_))
        return;
    // dx and dy are the old origin minus the new one. A left edge moving from 2 to 4 gives dx =
    // -2, and the focus becomes the rightmost column, where scrolling has just uncovered nodes.
    // Zero puts the focus in the middle.
    const int fc = dx < 0 ? range_.right - 1 : dx > 0 ? range_.left : (range_.left + range_.right) / 2;
    const int fr = dy < 0 ? range_.bottom - 1 : dy > 0 ? range_.top : (range_.top + range_.bottom) / 2;
    auto less = [](const QueueEntry& a, const QueueEntry& b) {
        if (a.distance != b.distance)
            return a.distance < b.distance;
        if (a.rect.top != b.rect.top)
            return a.rect.top < b.rect.top;
        return a.rect.left < b.rect.left;
    };
    for (int r = 0; r < nodes_.rows(); ++r)
        for (int c = 0; c < nodes_.columns(); ++c) {
            sNodeInfo& n = nodes_(r, c);
            const int col = range_.left + c, row = range_.top + r;
            const IRect rect = nodeRect(col, row);
            if ((n.flags & sNodeInfo::Loaded) || rect.isEmpty())
                continue;
            const QueueEntry e{(col - fc) * (col - fc) + (row - fr) * (row - fr), rect, &n};
            queue_.insert(std::lower_bound(queue_.begin(), queue_.end(), e, less), e);
        }
}

// Brings the nodes in line with a new range, level, filter or placement and keeps what it can: a
// placement change recomputes geometry, a filter change adjusts the live textures, a scroll keeps
// the overlap, and another level reuses the texture objects alone. Each path that replaces nodes_
// ends in buildQueue, which drops the pointers into the old matrix.
void cTextureGrid::setView(const IRect& range, const IRect& levelBounds, int level, const DPoint& scale,
                           const DAffineTransform& toView, int minify, int magnify)
{
    // The box of the bounds being set: the stored ones are still those of the previous call (empty
    // at first), and a box taken from them would redraw every node once more on the next frame.
    const IRect viewBox = outwardRect(mapRectBounds(toView, DRectT(levelBounds.left, levelBounds.top,
                                                                   levelBounds.right, levelBounds.bottom)));
    if (range == range_ && level == level_ && minify == minify_ && magnify == magnify_ && nodes_.rows() > 0) {
        if (levelBounds == levelBounds_ && scale.x == scale_.x && scale.y == scale_.y && viewBox == viewBox_ &&
            toView == toView_)
            return;
        levelBounds_ = levelBounds;
        scale_ = scale;
        viewBox_ = viewBox;
        computeGeometry(toView);
        return;
    }
    levelBounds_ = levelBounds;
    viewBox_ = viewBox;
    const int columns = std::max(0, range.width()), rows = std::max(0, range.height());
    if (nodes_.rows() == 0 || nodes_.columns() == 0) {
        range_ = range;
        level_ = level;
        scale_ = scale;
        minify_ = minify;
        magnify_ = magnify;
        nodes_ = MatrixDynamic<sNodeInfo>(columns, rows);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                nodes_(r, c).texture = new Texture();
        computeGeometry(toView);
        pending_ = columns * rows;
        buildQueue(0, 0);
        return;
    }
    if (minify != minify_ || magnify != magnify_) {
        minify_ = minify;
        magnify_ = magnify;
        for (int r = 0; r < nodes_.rows(); ++r)
            for (int c = 0; c < nodes_.columns(); ++c)
                if (Texture* t = nodes_(r, c).texture; t && t->minify() != 3) {
                    t->setMinify(minify);
                    t->setMagnify(magnify);
                }
        // A filter change alone needs no reload, just the redraw that computeGeometry brings about
        // by clearing Drawn.
        if (range == range_ && level == level_) {
            scale_ = scale;
            computeGeometry(toView);
            return;
        }
    }
    scale_ = scale;
    const IRect oldRange = range_;
    const IRect overlap = oldRange.intersected(range);
    MatrixDynamic<sNodeInfo> old = std::move(nodes_);
    nodes_ = MatrixDynamic<sNodeInfo>(columns, rows);
    const int oldCount = old.rows() * old.columns(), newCount = rows * columns;

    if (level == level_ && !overlap.isEmpty()) {
        // Scrolled: the overlap keeps its nodes; spare device textures go to the new nodes.
        pending_ = newCount;
        // Limits how many textures that leave the view are kept for reuse. With 12 old and 12 new
        // nodes, kSparePool at least 12 and 9 overlapping nodes with device textures, 3 spares are
        // kept and the rest released.
        int capacity = std::min({oldCount, newCount, kSparePool});
        for (int row = overlap.top; row < overlap.bottom; ++row)
            for (int col = overlap.left; col < overlap.right; ++col) {
                sNodeInfo& from = old(row - oldRange.top, col - oldRange.left);
                sNodeInfo& to = nodes_(row - range.top, col - range.left);
                to.flags = from.flags & sNodeInfo::Loaded;
                to.texture = from.texture;
                // Ownership moves with the pointer. Whatever is left in old gets deleted at the
                // end, so a pointer not cleared here would be freed while in use.
                from.texture = nullptr;
                if (to.texture && to.texture->hasDeviceTexture()) {
                    --capacity;
                    if (to.flags & sNodeInfo::Loaded)
                        --pending_;
                }
            }
        std::vector<Texture*> spares;
        for (int r = 0; r < old.rows(); ++r)
            for (int c = 0; c < old.columns(); ++c) {
                sNodeInfo& n = old(r, c);
                if (!n.texture)
                    continue;
                if (n.texture->hasDeviceTexture() && int(spares.size()) < capacity) {
                    spares.push_back(n.texture);
                    n.texture = nullptr;
                } else {
                    n.flags = 0;
                    n.texture->release();
                }
            }
        // With pending_ at 0, each new node has already taken over a loaded texture. Otherwise
        // spares go first to nodes without a device texture, which saves creating new ones.
        if (pending_ != 0) {
            std::vector<Texture*> givenUp;
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c) {
                    sNodeInfo& n = nodes_(r, c);
                    if (!n.texture) {
                        if (!spares.empty()) {
                            n.texture = spares.back();
                            spares.pop_back();
                        } else {
                            n.texture = new Texture();
                        }
                    } else if (!n.texture->hasDeviceTexture() && !spares.empty()) {
                        givenUp.push_back(n.texture);
                        n.texture = spares.back();
                        spares.pop_back();
                    }
                }
            for (Texture* t : givenUp)
                delete t;
        }
        for (Texture* t : spares)
            delete t;
        range_ = range;
        computeGeometry(toView);
        buildQueue(oldRange.left - range.left, oldRange.top - range.top);
    } else {
        // Another level, or no overlap: texture objects are reused by position and refilled.
        level_ = level;
        // Counts old nodes row by row: going from 3 columns to 4, old node (1, 2) has k = 5 and
        // its texture moves to new node (1, 1). An empty new range has newCount 0, so the division
        // by columns is never reached.
        int k = 0;
        for (int r = 0; r < old.rows(); ++r)
            for (int c = 0; c < old.columns(); ++c, ++k) {
                sNodeInfo& from = old(r, c);
                if (k < newCount) {
                    sNodeInfo& to = nodes_(k / columns, k % columns);
                    to.texture = from.texture;
                    to.flags = 0;
                    from.texture = nullptr;
                } else if (from.texture) {
                    from.texture->release();
                }
            }
        for (int i = oldCount; i < newCount; ++i)
            nodes_(i / columns, i % columns).texture = new Texture();
        range_ = range;
        computeGeometry(toView);
        pending_ = newCount;
        buildQueue(0, 0);
    }
    for (int r = 0; r < old.rows(); ++r)
        for (int c = 0; c < old.columns(); ++c)
            delete old(r, c).texture;
}

// Uploads just the stale part into a texture whose other texels still hold. A false result makes
// loadNode load the node whole, which also covers a stale area that is empty or no longer fits the
// texture's state.
bool cTextureGrid::reloadStale(sNodeInfo& node, const IRect& rect, int format)
{
    Texture& t = *node.texture;
    if (!(node.flags & sNodeInfo::KeepsRest) || !t.hasDeviceTexture() || t.format() != format ||
        t.sharing() != Texture::kOwn || t.levels() != 1)
        return false;
    const IRect part = node.stale.intersected(rect);
    if (part.isEmpty())
        return false;
    // The texels repeating the data's last column and row are refreshed by a whole load.
    if ((part.right == rect.right && rect.width() < t.width()) ||
        (part.bottom == rect.bottom && rect.height() < t.height()))
        return false;
    // The lock takes texture coordinates: for a node starting at texel 256, a part from 260 to 270
    // is locked as 4 to 14.
    TextureLock lock;
    if (!t.lockRect(lock, part.translated(-rect.left, -rect.top), false))
        return false;
    if (!entry_->fillTexture(level_, part, lock.bits, lock.pitch))
        lock.uniform = TextureLock::kNoData;
    t.unlock(lock);
    return true;
}

namespace {

// A smooth zoom reads one texel past the data at its last column and row: those texels repeat the
// data's edge, so that the image's edge is not mixed with whatever the texture held there.
void repeatDataEdges(const TextureLock& lock, int bpp, int dw, int dh, int w, int h)
{
    if (dw <= 0 || dh <= 0)
        return;
    const size_t pixel = size_t(bpp);
    // Columns go first, so that the row copied below already carries its extra texel and the
    // corner at (dw, dh) is filled too. With dw 44 in a texture 128 wide, texel 43 is copied to 44
    // in each data row.
    if (dw < w)
        for (int y = 0; y < dh; ++y) {
            uint8_t* row = lock.bits + size_t(y) * size_t(lock.pitch);
            std::copy(row + size_t(dw - 1) * pixel, row + size_t(dw) * pixel, row + size_t(dw) * pixel);
        }
    if (dh < h) {
        const uint8_t* last = lock.bits + size_t(dh - 1) * size_t(lock.pitch);
        std::copy(last, last + size_t(std::min(dw + 1, w)) * pixel, lock.bits + size_t(dh) * size_t(lock.pitch));
    }
}

}  // namespace

// Fills one node, by its stale part if reloadStale manages it and otherwise whole. An own texture
// of the right format is locked as it is; any other is configured anew at kNodeSize. A failed lock
// leaves the flags alone, so the node does not become Loaded.
void cTextureGrid::loadNode(sNodeInfo& node, const IRect& rect, bool checkUniform)
{
    if (!node.texture || !entry_)
        return;
    ++loads_;
    const int format = entry_->textureFormat == TextureNone ? TextureL8 : entry_->textureFormat;
    if (reloadStale(node, rect, format)) {
        node.flags = sNodeInfo::Loaded | (node.flags & sNodeInfo::DrawStale);
        return;
    }
    Texture& t = *node.texture;
    TextureLock lock;
    bool locked;
    if (t.hasDeviceTexture() && t.format() == format && t.sharing() == Texture::kOwn)
        locked = t.lockRect(lock, IRect(0, 0, t.width(), t.height()), checkUniform);
    else
        locked = t.configure(kNodeSize, kNodeSize, format, Texture::Clamp, false, minify_, magnify_) &&
                 t.lock(lock, checkUniform);
    if (!locked)
        return;
    const bool filled = entry_->fillTexture(level_, rect, lock.bits, lock.pitch);
    if (!filled) {
        lock.uniform = TextureLock::kNoData;
    } else if (checkUniform && lock.uniform) {
        // The single-colour test looks at the whole texture: the part outside the data repeats
        // the first pixel.
        const int bpp = textureBytesPerPixel(format);
        const int w = t.width(), h = t.height(), dw = rect.width(), dh = rect.height();
        for (int y = 0; y < h; ++y) {
            uint8_t* row = lock.bits + size_t(y) * size_t(lock.pitch);
            for (int x = (y < dh ? dw : 0); x < w; ++x)
                std::copy(lock.bits, lock.bits + bpp, row + size_t(x) * size_t(bpp));
        }
    }
    // This must follow the uniform padding above, which would otherwise overwrite the repeated
    // edge texels with the first pixel.
    if (filled)
        repeatDataEdges(lock, textureBytesPerPixel(format), rect.width(), rect.height(), t.width(), t.height());
    t.unlock(lock);
    // A node drawn only where it changed is drawn there alone, whatever was uploaded.
    node.flags = sNodeInfo::Loaded | (node.flags & sNodeInfo::DrawStale);
}

// Loads what the view needs and returns how many loads are still due, so a result above 0 calls
// for another update. Once a full sweep has proved slow, batch_ limits the nodes loaded per call,
// taken from the front of the queue. Without an entry, or with a level out of range, it returns 0
// and changes nothing.
int cTextureGrid::update(const IRect& nodeRange, int levelIndex, const DPoint& levelScale,
                         const DAffineTransform& levelToView, bool smoothMinify, bool smoothMagnify,
                         bool checkUniform)
{
    if (!entry_ || !entry_->pyramid || levelIndex < 0 || levelIndex >= entry_->pyramid->levelCount())
        return 0;
    const DataStorage::ISize size = entry_->pyramid->level(levelIndex).size();
    setView(nodeRange, IRect(0, 0, size.width, size.height), levelIndex, levelScale, levelToView,
            smoothMinify ? 1 : 0, smoothMagnify ? 1 : 0);
    if (pending_ == 0)
        return 0;
    const int start = nowMs();
    if (!queue_.empty() && batch_ >= 0) {
        const int n = std::min(batch_, int(queue_.size()));
        if (n == 0)
            return pending_;
        for (int i = 0; i < n; ++i)
            loadNode(*queue_[size_t(i)].node, queue_[size_t(i)].rect, checkUniform);
        const int t = nowMs() - start;
        // Adapts the batch to the time window, judged by full batches alone; t must be above 0 as
        // it divides. A larger R is taken at once, a moderately smaller one is averaged, and one
        // below half is ignored. From a batch of 20, R = 30 gives 30, R = 14 gives 17 and R = 6
        // leaves 20.
        if (n == batch_ && t > 0) {
            const int R = std::clamp(n * kWindowMs / t, kMinBatch, kMaxBatch);
            if (R > batch_)
                batch_ = R;
            else if (R >= batch_ / 2 && R < batch_)
                batch_ = (batch_ + R) / 2;
        }
        queue_.erase(queue_.begin(), queue_.begin() + n);
        pending_ -= n;
        // Nodes invalidated since the queue was built count in pending_ but are not queued. With a
        // batch of 10, 4 queued and 16 pending, the queue is rebuilt, as 16 > 15; with fewer
        // pending it runs out, and the sweep below finishes the rest.
        if (int(queue_.size()) <= batch_ && pending_ > batch_ * 3 / 2)
            buildQueue(0, 0);
        return pending_;
    }
    for (int r = 0; r < nodes_.rows(); ++r)
        for (int c = 0; c < nodes_.columns(); ++c) {
            sNodeInfo& n = nodes_(r, c);
            const IRect rect = nodeRect(range_.left + c, range_.top + r);
            if (!rect.isEmpty() && !(n.flags & sNodeInfo::Loaded))
                loadNode(n, rect, checkUniform);
        }
    const int t = nowMs() - start;
    // The first slow sweep sets the batch: 60 nodes in 200 ms with a window of, say, 50 ms give 15
    // before clamping. A fast sweep leaves -1, so later loads still go in one call.
    if (batch_ == -1 && t > kWindowMs)
        batch_ = std::clamp(pending_ * kWindowMs / t, kMinBatch, kMaxBatch);
    // Set rather than counted down, since pending_ can include nodes outside the level, which the
    // sweep skips.
    pending_ = 0;
    return 0;
}

// Finds the view pixels a changed part can affect by interpolating between corners 0 and 2; min
// and max allow for a mirrored view. For 128 texels drawn from pixel 10 to 266, a part 10 to 20
// with a reach of 1 becomes texels 9 to 21, pixels 28 to 52 and finally 27 to 53. The node's
// rectangle must not be empty, as its size divides.
IRect cTextureGrid::staleViewBox(const sNodeInfo& n, const IRect& rect, const IRect& part) const
{
    // Smooth sampling reaches one texel further; the corners are rounded, so one pixel more.
    const int reach = (scale_.x < 1 ? minify_ : magnify_) != 0 ? 1 : 0;
    const IRect p = IRect(part.left - reach, part.top - reach, part.right + reach, part.bottom + reach).intersected(rect);
    const double x0 = n.corners[0][0], y0 = n.corners[0][1];
    const double sx = (double(n.corners[2][0]) - x0) / rect.width(), sy = (double(n.corners[2][1]) - y0) / rect.height();
    const double l = x0 + (p.left - rect.left) * sx, rr = x0 + (p.right - rect.left) * sx;
    const double t = y0 + (p.top - rect.top) * sy, b = y0 + (p.bottom - rect.top) * sy;
    IRect box(int(std::floor(std::min(l, rr))) - 1, int(std::floor(std::min(t, b))) - 1,
              int(std::ceil(std::max(l, rr))) + 1, int(std::ceil(std::max(t, b))) + 1);
    return box.intersected(n.viewBox);
}

// Adds to the region, in view pixels, what still has to be drawn within clip. Unloaded nodes are
// included, and a DrawStale node adds just the box around its change.
void cTextureGrid::collectUndrawn(RectList& region, const IRect& clip) const
{
    for (int r = 0; r < nodes_.rows(); ++r)
        for (int c = 0; c < nodes_.columns(); ++c) {
            const sNodeInfo& n = nodes_(r, c);
            if (n.viewBox.isEmpty() || (n.flags & sNodeInfo::Drawn))
                continue;
            if (n.flags & sNodeInfo::DrawStale) {
                const IRect rect = nodeRect(range_.left + c, range_.top + r);
                const IRect box = staleViewBox(n, rect, n.stale.intersected(rect)).intersected(clip);
                if (!box.isEmpty())
                    region.add(box);
            } else {
                region.add(n.viewBox.intersected(clip));
            }
        }
}

void cTextureGrid::releaseTextures()
{
    for (int r = 0; r < nodes_.rows(); ++r)
        for (int c = 0; c < nodes_.columns(); ++c) {
            sNodeInfo& n = nodes_(r, c);
            n.flags = 0;
            if (n.texture)
                n.texture->release();
        }
    pending_ = nodes_.rows() * nodes_.columns();
    queue_.clear();
}

// Keeps the textures so that coming loads can refill them, but treats all their texels as out of
// date. The raised reconfigure_ makes the next prepareSource look for an entry again.
void cTextureGrid::reset(int transaction)
{
    queue_.clear();
    transaction_ = transaction;
    reconfigure_ = true;
    pending_ = nodes_.rows() * nodes_.columns();
    for (int r = 0; r < nodes_.rows(); ++r)
        for (int c = 0; c < nodes_.columns(); ++c)
            nodes_(r, c).flags = 0;
}

// Marks the nodes touched by the pyramid's reported changes, so that update loads them again. A
// grid that is not ready just notes the transaction and leaves the rest to prepareSource.
void cTextureGrid::invalidate(int transaction)
{
    if (!isReady()) {
        reconfigure_ = true;
        transaction_ = transaction;
        return;
    }
    const DataPyramid* pyramid = entry_->pyramid;
    if (reconfigure_) {
        transaction_ = transaction;
    } else if (transaction != entry_->transaction) {
        // The entry can be shared: the first grid to bring a new transaction marks the converted
        // planes, and the others find the number already stored and skip that. Each grid still
        // marks its own nodes below.
        entry_->transaction = transaction;
        if (entry_->mode == sCacheEntry::ConvertedPlanes)
            entry_->markConvertedDirty(pyramid->pendingRegion());
    }
    if (level_ < 0 || nodes_.rows() == 0)
        return;
    const int s = 1 << level_;
    // Level 0 takes the texels as written; coarser levels the whole tiles they derive from.
    for (const IRect& a : level_ == 0 ? pyramid->changedRegion() : pyramid->pendingRegion()) {
        // Turns level 0 texels into node columns and rows, rounding outwards. At level 1, s is 2:
        // a change from 500 to 530 covers level texels 250 to 265 and, at 128 texels a node,
        // columns 1 and 2, held as 1 to 3 with the end excluded.
        IRect cols((a.left / s) >> 7, (a.top / s) >> 7, ((a.right + s - 1) / s + 127) >> 7,
                   ((a.bottom + s - 1) / s + 127) >> 7);
        if (cols.right == cols.left)
            ++cols.right;
        if (cols.bottom == cols.top)
            ++cols.bottom;
        // nodes_ holds the visible range alone, so without this clip the indices below would run
        // outside it.
        cols.intersect(range_);
        const IRect changed(a.left / s, a.top / s, (a.right + s - 1) / s, (a.bottom + s - 1) / s);
        for (int row = cols.top; row < cols.bottom; ++row)
            for (int col = cols.left; col < cols.right; ++col)
                markChanged(nodes_(row - range_.top, col - range_.left), nodeRect(col, row), changed);
    }
}

// Moves a node from Loaded to waiting and gathers its changed texels in stale, which reloadStale
// and staleViewBox use. A node already waiting with KeepsRest just grows that area and is not
// counted in pending_ twice. One with neither flag is due for a whole load anyway.
void cTextureGrid::markChanged(sNodeInfo& n, const IRect& rect, const IRect& changed)
{
    const IRect part = changed.intersected(rect);
    if (n.flags & sNodeInfo::Loaded) {
        // A node waiting to be drawn whole stays so; one drawn, or drawn only where it changed
        // before, now waits where it changed since.
        const bool partly = n.flags & (sNodeInfo::Drawn | sNodeInfo::DrawStale);
        // The earlier stale area survives only if it was loaded but not yet drawn, since both
        // changes must then reach the screen.
        if ((n.flags & sNodeInfo::Drawn) || !(n.flags & sNodeInfo::DrawStale))
            n.stale = IRect();
        n.flags = sNodeInfo::KeepsRest | (partly ? sNodeInfo::DrawStale : 0);
        ++pending_;
    } else if (!(n.flags & sNodeInfo::KeepsRest)) {
        return;
    }
    if (part.isEmpty())
        return;
    // One rectangle stands for all changes: parts from 0 to 10 and from 50 to 60 across give 0 to
    // 60, and the texels between are loaded as well.
    n.stale = n.stale.isEmpty() ? part : n.stale.united(part);
}

}  // namespace Orvex::GPU
