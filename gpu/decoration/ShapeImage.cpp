/*
 * Keeps an image as a copied or borrowed pyramid and turns the part in view into texture grid
 * nodes or, in style mode 8, into a mask outline. The constructors, reload and rebind set the
 * content, PrepareImage picks the pyramid level and node range for the view, and Draw paints the
 * result. PrepareImage must run before Draw: it raises notReady_ and lowers it only once the grid
 * or outline has been updated, and Draw does nothing while the flag is up. Changed grid content
 * has to be followed by newStamp, or nodes of the old pixels would still count as current.
 */
#include "gpu/decoration/ShapeImage.h"

#include "cmm/manager/ManagerCMM_Profile.h"
#include "gpu/base/RectList.h"
#include "gpu/grid/GridDrawing.h"
#include "gpu/viewport/DrawItems.h"
#include "gpu/viewport/FastViewport.h"
#include "storage/PixelPlane.h"

#include <cmath>

namespace Orvex::GPU {

using DataStorage::DataPyramid;
using DataStorage::PixelPlane;
namespace masks = DataStorage::ChannelMasks;

namespace {

uint32_t g_stamp = 0;

// The profile a copy carries: the source's, else the working profile of its colour model.
DataStorage::ProfilePtr profileFor(const DataStorage::ProfilePtr& own, unsigned channelMask)
{
    if (own)
        return own;
    const int model = DataStorage::FormatColorModel(channelMask & masks::Color);
    DataStorage::cManagerCMM_Profile* m = DataStorage::cManagerCMM_Profile::instance();
    // Without a colour model from 1 to 5, or without a manager, the copy carries no profile.
    if (model == 0 || model > 5 || !m)
        return DataStorage::ProfilePtr();
    return m->profile(m->workingProfile(model));
}

// The rectangle a copy takes: the whole source, or the given one clipped to it.
IRect clippedSource(const IRect& given, int w, int h)
{
    IRect r = given;
    // An empty rectangle is returned as given and is not read as the whole source. On a 30 x 30
    // source, (-10, 0, 50, 40) becomes (0, 0, 30, 30), which the callers then treat as whole.
    if (r == IRect(0, 0, w, h))
        return r;
    if (!r.isEmpty()) {
        r.left = std::max(r.left, 0);
        r.top = std::max(r.top, 0);
        r.right = std::min(r.right, w);
        r.bottom = std::min(r.bottom, h);
    }
    return r;
}

}  // namespace

uint32_t cShapeImage::nextStamp()
{
    ++g_stamp;
    // After 0xFFFFFFFF the unsigned counter wraps to 0, which is stepped over, so the next stamp
    // is 1.
    if (g_stamp == 0)
        ++g_stamp;
    return g_stamp;
}

void cShapeImage::setStamp(uint32_t value) { g_stamp = value; }

void cShapeImage::newStamp() { grid_.reset(int(nextStamp())); }

// Drops only the shape's own pixels; ref_, the stamp and the outline are left to the caller.
void cShapeImage::empty()
{
    DataPyramid none;
    own_.swap(none);
}

cShapeImage::cShapeImage(Decoration* o, int id, bool v, const sDecoStyle& s, const DataPyramid& pyramid,
                         const IRect& source, const DPoint& offset)
    : cDecoShape(o, id, v, s), offset_(offset)
{
    copyFrom(pyramid, source);
}

cShapeImage::cShapeImage(Decoration* o, int id, bool v, const sDecoStyle& s, const PixelPlane& plane,
                         const IRect& source, const DPoint& offset)
    : cDecoShape(o, id, v, s), offset_(offset)
{
    copyFrom(plane, source);
}

cShapeImage::cShapeImage(Decoration* o, int id, bool v, const sDecoStyle& s, DataPyramid* pyramid,
                         const IRect& source, const DPoint& offset, ByReference_t)
    : cDecoShape(o, id, v, s), offset_(offset)
{
    if (!pyramid || pyramid->levelCount() == 0)
        return;
    // The outline is built once from the pixels, so mode 8 keeps no pointer to the caller's
    // pyramid even here.
    if (style.mode == 8) {
        copyFrom(*pyramid, source);
        return;
    }
    // Stays in the coordinates of the caller's pyramid, while a cropped copy is moved to the
    // origin.
    imageRect_ = DRectT(source.left, source.top, source.right, source.bottom);
    // Borrowed, not owned: the pyramid must outlive this shape or stay alive until reload or
    // rebind replaces it.
    ref_ = pyramid;
    newStamp();
}

cShapeImage::~cShapeImage() = default;

// A crop is stored from its own origin, so offset_ counts from the crop's corner: a clip of (10,
// 20, 60, 50) gives an imageRect_ of (0, 0, 50, 30). In mode 8 only outline_ is filled, and no
// stamp is taken because the grid is not drawn.
void cShapeImage::copyFrom(const DataPyramid& pyramid, const IRect& source)
{
    imageRect_ = DRectT();
    if (pyramid.levelCount() == 0)
        return;
    const DataStorage::ISize size = pyramid.level(0).size();
    if (size.width <= 0 || size.height <= 0)
        return;
    imageRect_ = DRectT(0, 0, size.width, size.height);
    const IRect clip = clippedSource(source, size.width, size.height);
    const bool whole = clip == IRect(0, 0, size.width, size.height);
    if (style.mode == 8) {
        if (whole) {
            outline_.RebuildFromPyramid(pyramid);
        } else {
            DataPyramid part(pyramid.pixelFormat(masks::RegionIds), clip.size(), pyramid.profileRef());
            part.copyFromPyramid(pyramid, masks::RegionIds, clip, IPoint(0, 0));
            outline_.RebuildFromPyramid(part);
            imageRect_ = DRectT(0, 0, clip.width(), clip.height());
        }
        return;
    }
    const unsigned mask = pyramid.level(0).channelMask(masks::AllIds);
    const DataStorage::ProfilePtr profile = profileFor(pyramid.profileRef(), mask);
    if (whole) {
        own_.assign(pyramid);
        if (!own_.profileRef())
            own_.setProfile(profile);
    } else {
        // A source with a palette needs a pyramid with the same palette, since its pixels are
        // indices into it.
        DataPyramid fresh = pyramid.paletteRef()
                                ? DataPyramid(pyramid.paletteRef(), clip.size(), profile)
                                : DataPyramid(pyramid.pixelFormat(masks::RegionIds), clip.size(), profile);
        own_.swap(fresh);
        own_.copyFromPyramid(pyramid, masks::RegionIds, clip, IPoint(0, 0));
        imageRect_ = DRectT(0, 0, clip.width(), clip.height());
    }
    newStamp();
}

// Follows the same steps as the pyramid overload, with the plane supplying format, palette and
// profile.
void cShapeImage::copyFrom(const PixelPlane& plane, const IRect& source)
{
    imageRect_ = DRectT();
    if (plane.width() <= 0 || plane.height() <= 0)
        return;
    imageRect_ = DRectT(0, 0, plane.width(), plane.height());
    const IRect clip = clippedSource(source, plane.width(), plane.height());
    const bool whole = clip == plane.rect();
    if (style.mode == 8) {
        if (whole) {
            outline_.RebuildFromPlane(plane);
        } else {
            DataPyramid part(plane.pixelFormat(masks::RegionIds), clip.size(), plane.profile());
            part.copyFromPlane(plane, masks::RegionIds, clip, IPoint(0, 0));
            outline_.RebuildFromPyramid(part);
            imageRect_ = DRectT(0, 0, clip.width(), clip.height());
        }
        return;
    }
    const DataStorage::ProfilePtr profile = profileFor(plane.profile(), plane.channelMask(masks::AllIds));
    if (whole) {
        own_.setPlane(plane);
        if (!own_.profileRef())
            own_.setProfile(profile);
    } else {
        DataPyramid fresh = plane.palette() ? DataPyramid(plane.palette(), clip.size(), profile)
                                            : DataPyramid(plane.pixelFormat(masks::RegionIds), clip.size(), profile);
        own_.swap(fresh);
        own_.copyFromPlane(plane, masks::RegionIds, clip, IPoint(0, 0));
        imageRect_ = DRectT(0, 0, clip.width(), clip.height());
    }
    newStamp();
}

void cShapeImage::reload(const PixelPlane& plane, const IRect& source, const DPoint& offset)
{
    // source() prefers ref_, so a pointer left here would hide the new copy.
    ref_ = nullptr;
    offset_ = offset;
    imageRect_ = DRectT(0, 0, plane.width(), plane.height());
    // copyFrom returns early on an empty plane and would leave the old pixels and outline in
    // place, so they are cleared here.
    if (plane.width() <= 0 || plane.height() <= 0) {
        empty();
        newStamp();
        outline_.Invalidate();
        return;
    }
    // Pixels left in own_ would make isEmpty report content even if the new mask yields no chains.
    if (style.mode == 8) {
        empty();
        outline_.Invalidate();
    }
    copyFrom(plane, source);
}

void cShapeImage::rebind(DataPyramid* pyramid, const IRect& source, const DPoint& offset)
{
    ref_ = nullptr;
    offset_ = offset;
    if (pyramid && pyramid->levelCount() > 0) {
        if (style.mode != 8) {
            imageRect_ = DRectT(source.left, source.top, source.right, source.bottom);
            ref_ = pyramid;
            // Taken even if the pointer is the same as before, because the pixels behind it may
            // have changed.
            newStamp();
        } else {
            const DataStorage::ISize size = pyramid->level(0).size();
            imageRect_ = DRectT(0, 0, size.width, size.height);
            empty();
            outline_.Invalidate();
            copyFrom(*pyramid, source);
        }
        return;
    }
    imageRect_ = DRectT();
    empty();
    newStamp();
    outline_.Invalidate();
}

bool cShapeImage::isEmpty() const
{
    // In mode 8 there is normally no pyramid, so the outline's chains decide whether there is
    // content.
    const bool noLevels = source().levelCount() == 0;
    return noLevels && !(style.mode == 8 && !outline_.chains().empty());
}

DRectT cShapeImage::GetBounds()
{
    if (!visible || isEmpty()) {
        bounds_ = DRectT();
        return bounds_;
    }
    // offset_ is the image point that lands on the decoration's origin: a 50 x 30 image with
    // offset (10, 5) covers (-10, -5) to (40, 25).
    bounds_ = DRectT(imageRect_.left - offset_.x, imageRect_.top - offset_.y, imageRect_.right - offset_.x,
                     imageRect_.bottom - offset_.y);
    return bounds_;
}

void cShapeImage::HitTest(const DPoint& point, int, std::vector<int>& ids)
{
    // Only shapes with a negative id can be hit. The test uses bounds_ as GetBounds last left it,
    // so GetBounds must run after a change of content or offset. Left and top edges count as
    // inside, right and bottom as outside.
    if (!visible || isEmpty() || id >= 0)
        return;
    if (bounds_.left <= point.x && point.x < bounds_.right && bounds_.top <= point.y && point.y < bounds_.bottom)
        ids.push_back(id);
}

DAffineTransform cShapeImage::sourceToView() const
{
    // An image point first loses the offset, which gives the coordinates of GetBounds, and then
    // goes through the owner's transform.
    DAffineTransform m = owner->transform();
    m.multiply(DAffineTransform::translation(-offset_.x, -offset_.y));
    return m;
}

bool cShapeImage::PrepareImage(FastViewport* viewport, RectList& scratch, const IRect& viewRect)
{
    if (!visible || isEmpty())
        return false;
    // Raised before the early returns below, so a shape with nothing in view is skipped by Draw
    // although the result is false.
    notReady_ = true;
    DAffineTransform M = sourceToView();
    const DRectT V = mapRectBounds(M.inverted(), DRectT(viewRect.left, viewRect.top, viewRect.right, viewRect.bottom));
    DRectT clipped = imageRect_;
    clipped.intersect(V);
    if (clipped.isEmpty())
        return false;
    if (style.mode == 8) {
        outline_.UpdateForView(outwardRect(clipped), M);
        outline_.CollectRepaint(scratch, viewRect);
        notReady_ = false;
        return false;
    }
    const DataPyramid& src = source();
    const unsigned channels = src.level(0).channelMask(masks::RegionIds);
    if (!grid_.prepareSource(&src, channels, viewport->monitorProfile()))
        return false;
    double sx, sy;
    M.scaleFactors(sx, sy);
    const double s = std::max(std::fabs(sx), std::fabs(sy));
    // Between 1 and 2, point sampling makes pixels uneven: at 1.5 some cover two screen pixels and
    // others one.
    const bool wishLinear = s > 1 && s < 2;
    double residual = s;
    const int level = src.levelForScale(residual);
    const double f = double(1 << level);
    // From here on the area is in pixels of the chosen level. At level 2, f is 4 and an image area
    // of 1000 x 600 becomes 250 x 150.
    IRect L = outwardRect(DRectT(clipped.left / f, clipped.top / f, clipped.right / f, clipped.bottom / f));
    const DataStorage::ISize size = src.level(level).size();
    L.intersect(IRect(0, 0, size.width, size.height));
    if (L.isEmpty())
        return false;
    // Level coordinates must be scaled up by f before the image-to-view map; the scale handed to
    // the grid gets the same factor.
    if (level >= 1)
        M.multiply(DAffineTransform::scaling(f, f));
    // Nodes are 128 level pixels wide. The start rounds down and the end up, so pixels 100 to 300
    // need columns 0 to 2, stored as 0 to 3 with the end exclusive.
    IRect range(L.left >> 7, L.top >> 7, (L.right + 127) >> 7, (L.bottom + 127) >> 7);
    if (range.right == range.left)
        ++range.right;
    if (range.bottom == range.top)
        ++range.bottom;
    const bool noShear = std::fabs(M.m[1]) <= 1e-6 && std::fabs(M.m[3]) <= 1e-6;
    // Palette images are excluded because a blend of two indices is an unrelated colour.
    const bool minifyLinear = !((residual >= 1 && noShear) || src.filterMode() == 0 || src.paletteRef());
    const bool magnifyLinear = wishLinear || owner->smoothImages() || (src.filterMode() & 0x2);
    const int left = grid_.update(range, level, DPoint(sx * f, sy * f), M, minifyLinear, magnifyLinear, false);
    // Lowered even when nodes are still to be loaded, so Draw can paint what the grid has so far.
    notReady_ = false;
    return left != 0;
}

void cShapeImage::Draw(FastViewport* viewport, RectList& region)
{
    if (!visible || isEmpty() || notReady_)
        return;
    if (style.mode == 8) {
        drawOutlineBuckets(viewport, outline_, region);
        return;
    }
    if (!grid_.isReady() || grid_.nodeRange().isEmpty() || style.mode < 1 || style.mode > 9)
        return;
    drawGridNodes(viewport, grid_, region, style.mode == 8 ? 6 : style.mode, style.opacity);
}

bool cShapeImage::ResetColorTransform()
{
    // An outline holds no image colours and an unconverted grid has no conversion to redo, so both
    // keep their state.
    if (style.mode == 8 || grid_.isUnconverted())
        return false;
    newStamp();
    return true;
}

}  // namespace Orvex::GPU
