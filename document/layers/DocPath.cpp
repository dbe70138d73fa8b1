/*
 * Places a set of paths in the document and keeps a coverage raster of the placed shape. Changes
 * go through GetDataForEdit, which detaches the shared holder; GetXForm turns the placement fields
 * and the path bounds into a matrix, and Render draws the outline through a matrix built the same
 * way. Transform combines a source path's placement with a tool's, stores the resulting fields and
 * origin, and then renders. GetBounds scans the raster on demand, so code that alters the raster
 * or the origin marks the bounds stale.
 */
#include "document/layers/DocPath.h"

#include "document/core/BufferMgr.h"
#include "document/layers/Layer.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <cmath>

namespace Orvex::Document {

using XFormUtils::XFormParams;
using DataStorage::DataChannel;

namespace {

constexpr double kEps = 1e-6;

QTransform toQTransform(const DAffineTransform& m)
{
    // QTransform takes its translation as the seventh and eighth value, so m must hold it at
    // indices 6 and 7.
    return QTransform(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
}

// a first, then b.
DAffineTransform then(DAffineTransform a, const DAffineTransform& b)
{
    DAffineTransform r = b;
    r.multiply(a);
    return r;
}

bool hasBox(const XFormParams& t)
{
    return t.sizeX > 0.0 && t.sizeY > 0.0;
}

// A box with area and finite sides: a NaN or infinite point (a damaged file) makes it unusable.
bool drawableBox(const DRect& b)
{
    return std::isfinite(b.left) && std::isfinite(b.top) && std::isfinite(b.right) && std::isfinite(b.bottom) &&
           b.width() > 0.0 && b.height() > 0.0;
}

// Raster pixels are ints; coordinates beyond them are cut before the conversion.
int rasterCoordinate(double v)
{
    // Converting a double outside the int range is undefined. Half the range also keeps right -
    // left within an int and leaves room for the rounding up to tiles.
    return int(std::clamp(v, double(INT_MIN / 2), double(INT_MAX / 2)));
}

} // namespace

DocPath::sDataHolder::~sDataHolder() = default;

XFormParams DocPath::sDataHolder::GetXForm(int mode) const
{
    XFormParams x;
    const DRect b = paths ? paths->GetBounds(mode == 1) : DRect();
    // One side is enough, so a straight horizontal or vertical line still gets a box. Without any
    // extent, mode 1 retries once with mode 2, which ends at the plain origin.
    if (b.width() > 0.0 || b.height() > 0.0) {
        XFormUtils::CopyPlacementFields(x, *this);
        x.SetBox(DPoint(originX, originY), DPoint(b.width(), b.height()));
        return x;
    }
    if (mode != 1) {
        x.originX = originX;
        x.originY = originY;
        return x;
    }
    return GetXForm(2);
}

void DocPath::sDataHolder::Normalize(const XFormParams& t)
{
    if (!paths)
        return;
    const DRect b = paths->GetBounds(true);
    if (b.width() <= 0.0 && b.height() <= 0.0)
        return;
    const DPoint corner(b.left, b.top);
    // Holder copies share the path set; without the detach their paths would move too.
    if (corner.x != 0.0 || corner.y != 0.0)
        DataStorage::VPaths::Detach(paths)->Translate(DPoint(-corner.x, -corner.y));
    DPoint origin;
    if (!hasBox(t)) {
        if (t.originX != 0.0 || t.originY != 0.0)
            return;
        origin = corner;
    } else {
        // b was read before the shift, so the matrix maps the old coordinates. Without a box,
        // paths starting at (3, 5) move by (-3, -5) and the origin becomes (3, 5).
        const DRect m = XFormUtils::MapBox(t.matrix, b);
        origin = DPoint(m.left, m.top);
    }
    if (origin.x != originX || origin.y != originY) {
        originX = origin.x;
        originY = origin.y;
        boundsStale = true;
    }
}

void DocPath::sDataHolder::Render(std::vector<IRect>* changed)
{
    const IRect old(0, 0, raster.width(), raster.height());
    const DRect b = paths ? paths->GetBounds(true) : DRect();
    auto clearAll = [&]() {
        const uint8_t zero = 0;
        if (!old.isEmpty())
            raster.fillRect(old, &zero);
        if (changed && !old.isEmpty())
            changed->push_back(old);
        boundsStale = true;
    };
    if (!drawableBox(b)) {
        clearAll();
        return;
    }
    // Raster pixel (0, 0) is the floor of the origin: the drawing keeps only its fraction. The
    // paths go through the same placement as GetXForm's, so a set that does not start at (0, 0)
    // is drawn where the overlay and the snapping show it.
    XFormParams place;
    XFormUtils::CopyPlacementFields(place, *this);
    // An origin of (10.25, -3.5) has the floor (10, -4) and leaves (0.25, 0.5) for the drawing.
    place.SetBox(DPoint(originX - std::floor(originX), originY - std::floor(originY)), DPoint(b.width(), b.height()));
    const DAffineTransform& m = place.matrix;
    const DRect mapped = XFormUtils::MapBox(m, b);
    if (!drawableBox(mapped)) {
        clearAll();
        return;
    }
    IRect r(rasterCoordinate(std::floor(mapped.left)), rasterCoordinate(std::floor(mapped.top)),
            rasterCoordinate(std::ceil(mapped.right)), rasterCoordinate(std::ceil(mapped.bottom)));
    // The raster has no negative coordinates: what maps left of or above (0, 0) is cut off.
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    if (r.isEmpty()) {
        clearAll();
        return;
    }
    // Reallocated only when outgrown or far too large, always on the tile grid.
    ISize size(r.right, r.bottom);
    const ISize cur(raster.width(), raster.height());
    // For a need of 300 x 200, a 320 x 256 raster is kept (81920 is below 1.6 * 60000), while one
    // of 512 x 512 is replaced by 320 x 256, the need rounded up to multiples of 64.
    if (cur.width > size.width && cur.height > size.height &&
        double(cur.width) * cur.height < 1.6 * double(size.width) * size.height)
        size = cur;
    size = ISize((size.width + 63) / 64 * 64, (size.height + 63) / 64 * 64);
    if (size.width != cur.width || size.height != cur.height)
        raster = DataChannel(size, DataStorage::ChannelU8);
    const uint8_t zero = 0;
    // A kept raster still holds the old coverage, and the tiles skipped below are not written, so
    // everything is zeroed first.
    raster.fillRect(IRect(0, 0, raster.width(), raster.height()), &zero);
    const QPainterPath& outline = paths->GetCache().path;
    // Drawing in pieces limits the scratch image to 2048 x 2048 bytes; a width of 5000 is drawn as
    // 2048, 2048 and 904.
    const int tw = std::clamp(r.width(), 256, 2048), th = std::clamp(r.height(), 256, 2048);
    QImage scratch(tw, th, QImage::Format_Grayscale8);
    const DAffineTransform back = m.inverted();
    for (int ty = r.top; ty < r.bottom; ty += th)
        for (int tx = r.left; tx < r.right; tx += tw) {
            const IRect tile(tx, ty, std::min(tx + tw, r.right), std::min(ty + th, r.bottom));
            const DRect inPaths = XFormUtils::MapBox(back, DRect(tile.left, tile.top, tile.right, tile.bottom));
            // A tile that the outline does not touch stays zero and is not reported. With a
            // perspective the mapped-back corners need not enclose the tile's area, so the test is
            // left out and the tile is drawn.
            if (!place.matrix.isProjective() &&
                !outline.intersects(QRectF(inPaths.left, inPaths.top, inPaths.width(), inPaths.height())))
                continue;
            scratch.fill(0);
            {
                // The painter must end before the image's bits are read, hence the inner scope.
                QPainter p(&scratch);
                p.setRenderHint(QPainter::Antialiasing, true);
                p.setCompositionMode(QPainter::CompositionMode_SourceOver);
                p.setTransform(toQTransform(then(m, DAffineTransform::translation(-tile.left, -tile.top))));
                p.fillPath(outline, Qt::white);
            }
            DataStorage::setData(raster, tile, scratch.constBits(), unsigned(scratch.bytesPerLine()));
            if (changed)
                changed->push_back(tile);
        }
    if (changed && !old.isEmpty())
        changed->push_back(old);
    boundsStale = true;
}

DocPath::DocPath() : data_(new sDataHolder())
{
    setObjectName(QStringLiteral("DocPath"));
}

DocPath::DocPath(const DocPath& other)
    : Scriptable(other), id_(other.id_), name_(other.name_), data_(other.data_), thumbnails_(other.thumbnails_)
{
}

DocPath::~DocPath() = default;

DocPath* DocPath::Clone() const
{
    return new DocPath(*this);
}

DocPath::DataPtr& DocPath::GetDataForEdit()
{
    // Detaching comes first, so that the stale mark lands on this path's own holder.
    DataPtr::Detach(data_);
    data_->boundsStale = true;
    return data_;
}

const IRect& DocPath::GetBounds()
{
    sDataHolder& d = *data_;
    if (d.boundsStale) {
        d.rasterBounds = d.raster.width() > 0 && d.raster.height() > 0
                             ? channelContentBounds(d.raster, d.raster.rect())
                             : IRect();
        d.boundsStale = false;
    }
    return d.rasterBounds;
}

void DocPath::Transform(const DocPath& source, const XFormParams& t, const tBufferMgr<DataStorage::PixelPlane>* buffers)
{
    if (!(t.sizeX > 0.0) || !(t.sizeY > 0.0))
        return;
    // The placement and a reference to the holder are taken before GetDataForEdit, because source
    // may be this very path; the old angle is read through that reference further down.
    const XFormParams p = source.GetXForm(1);
    DataPtr sourceData = source.data_;
    DataPtr& slot = GetDataForEdit();
    if (slot.get() != sourceData.get())
        slot = DataPtr(new sDataHolder(*sourceData));
    sDataHolder& d = *slot;
    // Applied first, this moves the box's centre to (0, 0) in the matrix to be decomposed, so the
    // fields found describe the placement about the centre.
    const DAffineTransform half = DAffineTransform::translation(p.sizeX / 2.0, p.sizeY / 2.0);
    const bool direct = buffers && OptionValue(&buffers->Options(), QStringLiteral("DirectXForm")) != 0;
    DAffineTransform used;
    if (direct) {
        used = t.matrix;
        const bool noPerspective = std::fabs(t.perspectiveX) <= kEps && std::fabs(t.perspectiveY) <= kEps;
        const bool centred =
            std::fabs(t.centreX - p.sizeX / 2.0) <= kEps && std::fabs(t.centreY - p.sizeY / 2.0) <= kEps;
        if (noPerspective || centred) {
            XFormUtils::CopyPlacementFields(d, t);
        } else {
            XFormUtils::DecomposedXForm x;
            // If the decomposition fails, the fields copied from the source stay.
            if (XFormUtils::DecomposeXForm(x, then(half, t.matrix)))
                XFormUtils::CopyPlacementFields(d, x);
        }
    } else {
        // Path coordinates -> source placement -> the tool's box -> the tool's placement.
        used = then(then(p.matrix, DAffineTransform::translation(-t.originX, -t.originY)), t.matrix);
        // A tool that merely turns or moves adds its angle (30 and 15 give 45) and keeps the
        // source's scale, shear and perspective fields.
        const bool rigid = std::fabs(t.scaleX - 1.0) <= kEps && std::fabs(t.scaleY - 1.0) <= kEps &&
                           std::fabs(t.shearX) <= kEps && std::fabs(t.shearY) <= kEps &&
                           std::fabs(t.perspectiveX) <= kEps && std::fabs(t.perspectiveY) <= kEps;
        if (rigid) {
            d.angle = sourceData->angle + t.angle;
        } else {
            XFormUtils::DecomposedXForm x;
            if (XFormUtils::DecomposeXForm(x, then(half, used)))
                XFormUtils::CopyPlacementFields(d, x);
        }
    }
    // Render reads the origin, so it has to be set before the call.
    const DRect box = XFormUtils::MapBox(used, DRect(0, 0, p.sizeX, p.sizeY));
    d.originX = box.left;
    d.originY = box.top;
    d.Render(nullptr);
    d.boundsStale = true;
}

void DocPath::Translate(double dx, double dy)
{
    // The raster depends on the fraction of the origin alone: a move from 10.25 to 13.25 leaves
    // its pixels valid.
    DataPtr& d = GetDataForEdit();
    d->originX += dx;
    d->originY += dy;
}

} // namespace Orvex::Document
