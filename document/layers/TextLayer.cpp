/*
 * Lays out rich text with a QTextDocument, optionally warps it, and renders it through a placement
 * transform into a pixel plane that the layer shows. The record behind a layer holds document,
 * placement, warp bounds and plane together; layers share it by reference count and take a private
 * copy before writing. Rendering reads the placement fields and the stored warp bounds, so both
 * have to be up to date before RenderText runs. It paints tile by tile into per-thread scratch
 * images, un-premultiplies them, converts them to the plane's format and finally clears the alpha
 * of leftovers from earlier text. Transform composes the new placement from the source's record
 * and then renders everything again.
 */
#include "document/layers/TextLayer.h"

#include "document/core/BufferMgr.h"
#include "document/layers/DocumentFormat.h"
#include "document/layers/LayerTransforms.h"
#include "document/layers/LayerVisitor.h"
#include "document/layers/VectorPaint.h"
#include "foundation/RectRegion.h"
#include "storage/ChannelId.h"
#include "storage/ColorProcessing.h"
#include "storage/PixelFormat.h"
#include "storage/PlaneTransfer.h"

#include <QGlyphRun>
#include <QPainter>
#include <QPolygonF>
#include <QTransform>
#include <QRawFont>
#include <QTextBlock>
#include <QTextLayout>
#include <QThreadStorage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Orvex::Document {

using DataStorage::PixelFormat;
using DataStorage::PixelPlane;
using DataStorage::ChannelU8;
namespace ChannelIds = DataStorage::ChannelIds;

namespace {

// The pixels around [l, r) x [t, b). A right or bottom side beyond the int range (or not a
// number) leaves nothing any plane can hold: empty. A left or top side far below clamps.
IRect outerRect(double l, double t, double r, double b)
{
    constexpr double lo = double(std::numeric_limits<int>::min()), hi = double(std::numeric_limits<int>::max());
    l = std::floor(l), t = std::floor(t), r = std::ceil(r), b = std::ceil(b);
    // The test is written as a negated "all in range" because comparisons with a NaN are false, so
    // a NaN side also ends up here.
    if (!(r >= lo && r <= hi && b >= lo && b <= hi && l <= hi && t <= hi))
        return IRect();
    return IRect(l >= lo ? int(l) : std::numeric_limits<int>::min(), t >= lo ? int(t) : std::numeric_limits<int>::min(),
                 int(r), int(b));
}

// Limits each side of the content size, and of the target rectangle when the placement is more
// than a translation.
constexpr double kMaxRenderSide = 16000.0;
constexpr unsigned kDefaultTextChannels = (1u << ChannelIds::Red) | (1u << ChannelIds::Green) | (1u << ChannelIds::Blue)
                                          | (1u << ChannelIds::Alpha);

// An inch is 2.54 cm, so 96 dpi gives 3779.5 and is rounded to 3780 dots per metre.
int dotsPerMetre(double dpi) { return static_cast<int>(std::lround(dpi * 100.0 / 2.54)); }

// Rounds up to a multiple of 64: 1 becomes 64, 64 stays, 65 becomes 128.
int roundUp64(int v) { return (v + 63) / 64 * 64; }

// Looks at the seven placement fields but not at the position. A NaN in one of them makes its
// comparison false, so the general matrix path is taken.
bool isTranslationOnly(const TextLayer::sDataHolder& d)
{
    constexpr double eps = 1e-6;
    return std::fabs(d.angle) <= 1e-6f && std::fabs(d.scaleX - 1.0) <= eps && std::fabs(d.scaleY - 1.0) <= eps
           && std::fabs(d.shearX) <= eps && std::fabs(d.shearY) <= eps && std::fabs(d.perspectiveX) <= eps
           && std::fabs(d.perspectiveY) <= eps;
}

// Builds the transform for a box of the given size at the given point. Callers choose the box: the
// content size for drawing and for the layer's own placement, the unwarped base size for locating
// the warp bounds.
XFormUtils::XFormParams placement(const TextLayer::sDataHolder& d, const DPoint& at, const QSizeF& size)
{
    XFormUtils::XFormParams p;
    p.Reset();
    p.angle = d.angle;
    p.scaleX = d.scaleX, p.scaleY = d.scaleY;
    p.shearX = d.shearX, p.shearY = d.shearY;
    p.perspectiveX = d.perspectiveX, p.perspectiveY = d.perspectiveY;
    p.SetBox(at, DPoint(size.width(), size.height()));
    return p;
}

void clearAlpha(PixelPlane& plane, const IRect& rect)
{
    if (rect.isEmpty() || !plane.hasChannel(ChannelIds::Alpha))
        return;
    // The format names the alpha channel alone, so the colour channels keep their values under the
    // cleared pixels.
    plane.fillRect(rect, nullptr, plane.pixelFormat(1u << ChannelIds::Alpha));
}

// Un-premultiplies rows of QImage pixels: (c * floor(16711935 / a) + 32768) >> 16.
void unpremultiply(const QImage& from, QImage& to, int rowOffset, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        const uchar* s = from.constScanLine(y + rowOffset);
        uchar* d = to.scanLine(y);
        for (int x = 0; x < width; ++x, s += 4, d += 4) {
            const uint32_t a = s[3];
            if (a == 255) {
                std::memcpy(d, s, 4);
            } else if (a == 0) {
                // Handled apart because the factor below divides by alpha; an invisible pixel gets
                // zero colour as well.
                std::memset(d, 0, 4);
            } else {
                // The factor is 255 / a in 16.16 fixed point, and adding 32768 rounds to nearest.
                // For a = 128 and c = 64 it is 130561, and (64 * 130561 + 32768) >> 16 gives 128.
                // Premultiplied colour is at most a, so the result stays within 255 and the
                // product within 32 bits.
                const uint32_t f = 16711935u / a;
                for (int c = 0; c < 3; ++c)
                    d[c] = static_cast<uchar>((s[c] * f + 32768u) >> 16);
                d[3] = static_cast<uchar>(a);
            }
        }
    }
}

// Draws the document's glyphs as outlines passed through the warper (the layout's own drawing
// cannot bend glyphs).
void drawWarpedText(QPainter& painter, QTextDocument& doc, const TextWarper& warper)
{
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextLayout* layout = block.layout();
        if (!layout)
            continue;
        const QPointF blockPos = doc.documentLayout()->blockBoundingRect(block).topLeft() + layout->position();
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            QPainterPath path;
            // Fragment positions count from the start of the document while the layout counts from
            // the start of its block: a fragment at 14 in a block starting at 10 is asked for from
            // 4.
            const auto runs = layout->glyphRuns(fragment.position() - block.position(), fragment.length());
            for (const QGlyphRun& run : runs) {
                const QRawFont font = run.rawFont();
                const QVector<quint32> glyphs = run.glyphIndexes();
                const QVector<QPointF> positions = run.positions();
                for (int i = 0; i < glyphs.size() && i < positions.size(); ++i)
                    path.addPath(font.pathForGlyph(glyphs[i]).translated(positions[i] + blockPos));
            }
            if (path.isEmpty())
                continue;
            // The path is bent before it is filled, so the brush is applied to the final outline
            // and is not distorted with it.
            warper(&painter, path);
            const QBrush brush = fragment.charFormat().foreground();
            // Text without a colour of its own is black, matching the palette RenderText sets for
            // the unwarped drawing.
            painter.fillPath(path, brush.style() == Qt::NoBrush ? QBrush(Qt::black) : brush);
        }
    }
}

}  // namespace

// ---- the record ----------------------------------------------------------------------------

TextLayer::sDataHolder::sDataHolder()
    : layoutDevice(1, 1, QImage::Format_Mono), document(std::make_unique<QTextDocument>())
{
    // The one-pixel image is never drawn on; it only supplies the resolution for font metrics. The
    // resolution fields are read from it before setUpDocument, which divides by resolutionX.
    document->documentLayout()->setPaintDevice(&layoutDevice);
    resolutionX = layoutDevice.logicalDpiX();
    resolutionY = layoutDevice.logicalDpiY();
    setUpDocument();
}

// Makes a deep copy: the text document is cloned and the layout device and pixels are duplicated,
// so edits to one record don't reach the other. The reference count base is initialised afresh,
// because the new record has its own holders.
TextLayer::sDataHolder::sDataHolder(const sDataHolder& other)
    : RefCounted<MultiThreadedLocks>(), Tagged(other), flag(other.flag), antialiased(other.antialiased),
      boxWidth(other.boxWidth), boxHeight(other.boxHeight), resolutionX(other.resolutionX),
      resolutionY(other.resolutionY), layoutDevice(other.layoutDevice.copy()), document(other.document->clone()),
      angle(other.angle), scaleX(other.scaleX), scaleY(other.scaleY), shearX(other.shearX), shearY(other.shearY),
      perspectiveX(other.perspectiveX), perspectiveY(other.perspectiveY), positionX(other.positionX),
      positionY(other.positionY), warp(other.warp), warpedOutline(other.warpedOutline), warpedLeft(other.warpedLeft),
      warpedTop(other.warpedTop), warpedRight(other.warpedRight), warpedBottom(other.warpedBottom),
      plane(other.plane ? PixelPlane::ptr_t(new PixelPlane(*other.plane)) : PixelPlane::ptr_t())
{
    // The clone has to measure with this record's own device, not with one whose lifetime belongs
    // to another record. Undo is off during the new layout so that setting the option leaves no
    // undo step, and the source's setting is restored afterwards.
    const bool undo = other.document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    document->documentLayout()->setPaintDevice(&layoutDevice);
    if (!document->isEmpty())
        relayout();
    document->setUndoRedoEnabled(undo);
}

TextLayer::sDataHolder::~sDataHolder() = default;

void TextLayer::sDataHolder::setUpDocument()
{
    // The tab distance is 3500 / resolutionX, about 36.5 at 96 dpi, so SetResolution has to set it
    // again. The zero document margin makes the text start at the origin and keeps
    // document->size() free of a border, which BaseSize relies on.
    QTextOption option;
    option.setAlignment(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WordWrap);
    option.setTabStopDistance(3500.0 / resolutionX);
    document->setDefaultTextOption(option);
    document->setIndentWidth(40);
    document->setDocumentMargin(0);
}

void TextLayer::sDataHolder::relayout()
{
    // setting the option again makes the layout run anew on the current device
    document->setDefaultTextOption(document->defaultTextOption());
}

// The size before warping and without the render limit. The warp is defined over this box, so
// UpdateWarpBounds, CreateWarper and RenderText all have to use the same value.
QSizeF TextLayer::sDataHolder::BaseSize() const
{
    return HasFixedBox() ? QSizeF(boxWidth, boxHeight) : document->size();
}

QSizeF TextLayer::sDataHolder::GetContentSize() const
{
    // With an active warp the size comes from the stored warp bounds, so UpdateWarpBounds must
    // have run since the last change of text, box or warp.
    QSizeF size = BaseSize();
    if (warp.IsActive() && size.width() > 0 && size.height() > 0)
        size = QSizeF(warpedRight - warpedLeft, warpedBottom - warpedTop);
    // The negated comparisons also catch NaN, and a box with one side missing counts as wholly
    // empty.
    if (!(size.width() > 0) || !(size.height() > 0))
        return QSizeF(0, 0);
    // Each side is limited separately: 20000 x 300 becomes 16000 x 300.
    return QSizeF(std::min(size.width(), kMaxRenderSide), std::min(size.height(), kMaxRenderSide));
}

XFormUtils::XFormParams TextLayer::sDataHolder::GetXForm(const DPoint& layerPosition) const
{
    // The box is put at the layer's position, the top left of the visible result. This differs
    // from positionX and positionY, which place the unwarped box.
    return placement(*this, layerPosition, GetContentSize());
}

void TextLayer::sDataHolder::SetResolution(double x, double y)
{
    if (x == resolutionX && y == resolutionY)
        return;
    if (!(x > 0) || !(y > 0) || !std::isfinite(x) || !std::isfinite(y))
        return;  // a damaged resolution keeps the last sound one
    resolutionX = x;
    resolutionY = y;
    // The device changes before the new layout, which measures with it. Going from 96 to 300 dpi
    // sets 11811 dots per metre and a tab distance of about 11.7. Neither the plane nor the warp
    // bounds are touched here, so the caller has to bring them up to date afterwards.
    layoutDevice.setDotsPerMeterX(dotsPerMetre(x));
    layoutDevice.setDotsPerMeterY(dotsPerMetre(y));
    QTextOption option = document->defaultTextOption();
    option.setTabStopDistance(3500.0 / x);
    document->setDefaultTextOption(option);
    if (!document->isEmpty()) {
        const bool undo = document->isUndoRedoEnabled();
        document->setUndoRedoEnabled(false);
        document->documentLayout()->setPaintDevice(&layoutDevice);
        relayout();
        document->setUndoRedoEnabled(undo);
    }
}

// Recomputes the warped outline and its bounds in text space and returns whether the bounds
// rectangle changed. A different outline with the same rectangle is stored too, but returns false.
bool TextLayer::sDataHolder::UpdateWarpBounds()
{
    const bool wasEmpty = !(warpedLeft < warpedRight) || !(warpedTop < warpedBottom);
    const bool wasZero = warpedLeft == 0 && warpedTop == 0 && warpedRight == 0 && warpedBottom == 0;
    const auto clear = [this] {
        warpedOutline = QPainterPath();
        warpedLeft = warpedTop = warpedRight = warpedBottom = 0;
    };
    // Without a warp the bounds are all zero, which lets GetWarpedOrigin and CreateWarper use them
    // as offsets without a special case.
    if (!warp.IsActive()) {
        if (wasEmpty)
            return false;
        clear();
        return true;
    }
    const QSizeF base = BaseSize();
    if (!(base.width() > 0) || !(base.height() > 0)) {
        clear();
        return !wasZero;
    }
    const QRectF box(0, 0, base.width(), base.height());
    QPainterPath path;
    path.addRect(box);
    // Only the outline of the box is bent here, not the glyphs. Its bounding rectangle can start
    // at negative coordinates, for example when an arch rises above the box.
    WarpPath(path, warp, box);
    const QRectF b = path.boundingRect();
    const double l = b.left(), t = b.top(), r = b.left() + b.width(), bt = b.top() + b.height();
    warpedOutline = path;
    const bool same = l == warpedLeft && t == warpedTop && r == warpedRight && bt == warpedBottom;
    warpedLeft = l, warpedTop = t, warpedRight = r, warpedBottom = bt;
    return !same;
}

// Gives the document position of the top left corner of the warped bounds, from which RenderText
// takes the fraction of a pixel.
DPoint TextLayer::sDataHolder::GetWarpedOrigin() const
{
    if (isTranslationOnly(*this))
        return DPoint(warpedLeft + positionX, warpedTop + positionY);
    // The placement belongs to the unwarped box, hence BaseSize. The rectangle mapped has zero
    // size, so the result is the image of that single corner.
    const XFormUtils::XFormParams p = placement(*this, DPoint(positionX, positionY), BaseSize());
    const DRect r = p.MapRect(DRect(warpedLeft, warpedTop, warpedLeft, warpedTop));
    return DPoint(r.left, r.top);
}

TextWarper TextLayer::sDataHolder::CreateWarper() const
{
    const QSizeF base = BaseSize();
    // The offset moves the warped bounds to start at 0: with warpedLeft = -12 the glyphs shift
    // right by 12. The clip outline in RenderText is shifted by the same amount.
    return TextWarper{QPointF(-warpedLeft, -warpedTop), warp, QRectF(0, 0, base.width(), base.height())};
}

// Draws the text into the plane, creating or resizing it as needed. The areas are in unwarped text
// space, and an empty list means everything. The rectangles reported as changed are in plane
// pixels.
void TextLayer::sDataHolder::RenderText(const std::vector<IRect>& areas, QAbstractTextDocumentLayout::PaintContext context,
                                        std::vector<IRect>* changed)
{
    // With nothing laid out, an existing plane keeps its size and only becomes transparent;
    // without a plane, none is created.
    const QSizeF laidOut = document->size();
    if (!(laidOut.width() > 0) || !(laidOut.height() > 0)) {
        if (plane && plane->width() > 0 && plane->height() > 0) {
            clearAlpha(*plane, plane->rect());
            if (changed)
                changed->assign(1, plane->rect());
        }
        return;
    }
    const bool active = warp.IsActive();
    const DPoint origin = GetWarpedOrigin();
    // The plane is aligned to whole document pixels, so only the fraction of the origin goes into
    // the drawing. An origin of 10.25 gives 0.25, and -3.25 gives 0.75 because floor goes to -4.
    const double fx = origin.x - std::floor(origin.x), fy = origin.y - std::floor(origin.y);
    const QSizeF size = GetContentSize();
    const QSizeF base = BaseSize();

    // R maps text space (after the warp) into plane space.
    const bool plain = isTranslationOnly(*this);
    const XFormUtils::XFormParams R = placement(*this, DPoint(fx, fy), size);
    // The fraction widens the target: 99.9 units of text starting at 0.25 end at 100.15 and need
    // 101 pixels.
    IRect target = outerRect(0, 0, fx + size.width(), fy + size.height());
    if (!plain) {
        const DRect m = R.MapRect(DRect(0, 0, size.width(), size.height()));
        target = outerRect(m.left, m.top, m.right, m.bottom);
        // Plane coordinates start at 0, so the target cannot begin before that.
        target.left = std::max(0, target.left);
        target.top = std::max(0, target.top);
        // A huge scale would make a plane of billions of pixels: it keeps the render size's limit.
        target.right = int(std::min<int64_t>(target.right, int64_t(target.left) + int64_t(kMaxRenderSide)));
        // The sum is made in 64 bits because a far-off top plus the limit could exceed an int.
        target.bottom = int(std::min<int64_t>(target.bottom, int64_t(target.top) + int64_t(kMaxRenderSide)));
    }
    const DAffineTransform& rm = R.matrix;
    // QTransform takes its nine values row by row, with the translation in m[6] and m[7] and the
    // projective part in m[2], m[5] and m[8].
    const QTransform toPlane(rm.m[0], rm.m[1], rm.m[2], rm.m[3], rm.m[4], rm.m[5], rm.m[6], rm.m[7], rm.m[8]);
    IRect work = target;
    if (!areas.empty()) {
        // The areas are merged into one rectangle, so the space between them is drawn again too.
        // It then takes the same way as the glyphs: bent, shifted by the warp offset, mapped to
        // the plane, rounded outward and cut to the target.
        IRect u = areas.front();
        for (const IRect& a : areas)
            u.unite(a);
        QRectF r(u.left, u.top, u.width(), u.height());
        if (active) {
            QPainterPath p;
            p.addRect(r);
            WarpPath(p, warp, QRectF(0, 0, base.width(), base.height()));
            r = p.boundingRect().translated(-warpedLeft, -warpedTop);
        }
        r = toPlane.map(QPolygonF(r)).boundingRect();
        work = outerRect(r.left(), r.top(), r.right(), r.bottom());
        work.intersect(target);
    }
    // What the old plane holds beyond the new text's rectangle is cleared.
    std::vector<IRect> clearList;
    if (plane && plane->width() > 0 && plane->height() > 0) {
        const IRect whole = plane->rect();
        // For an old plane of 128 x 64 and a target of 100 x 60, the strip right of column 100 and
        // the four rows at the bottom go on the list.
        const IRect inner = target.intersected(whole);
        if (inner.isEmpty()) {
            clearList.push_back(whole);
        } else {
            IRect parts[4];
            clearList.assign(parts, parts + SubtractRect(inner, whole, parts));
        }
    }
    // Antialiased glyphs of a line that starts above a tile are drawn only when the line lies
    // within the image: the tiles get the height of the first line as a margin above them.
    int margin = 0;
    // At the top of the plane there is nothing above the tile, so no margin is needed.
    if (antialiased && work.top > 0) {
        const QTextBlock first = document->begin();
        if (const QTextLayout* layout = first.isValid() ? first.layout() : nullptr)
            for (int i = 0; i < layout->lineCount(); ++i)
                if (const QTextLine line = layout->lineAt(i); line.isValid()) {
                    // at most half the largest scratch image: a taller first line (a huge font)
                    // left no rows for the tile and the tile loop never advanced
                    margin = static_cast<int>(std::min(std::ceil(line.height()), 1024.0));
                    break;
                }
    }
    if (work.isEmpty())
        return;

    // Plane size: kept for small shrinks of an automatic or warped box, on the 64 grid.
    int wn = target.width(), hn = target.height();
    if (plane && plane->width() > 0 && plane->height() > 0) {
        const int wp = plane->width(), hp = plane->height();
        if (!HasFixedBox() || active) {
            // Keeping the larger plane saves a reallocation while text is edited. With an old
            // plane of 256 x 256, new text of 190 x 230 has a ratio of 1.5 and keeps it; 150 x 250
            // has 1.75 and shrinks the plane to 192 x 256. The product is formed in double so that
            // large sides don't overflow.
            if (wn < wp && hn < hp && double(wp) * hp / (double(wn) * hn) < 1.6)
                wn = wp, hn = hp;
        } else {
            // A fixed box doesn't shrink the plane below the box as long as the old plane covered
            // it: target 250, box 300 and old width 320 give 300, rounded up to 320.
            wn = std::max(wn, std::min(static_cast<int>(std::ceil(boxWidth)), wp));
            hn = std::max(hn, std::min(static_cast<int>(std::ceil(boxHeight)), hp));
        }
    }
    wn = roundUp64(wn);
    hn = roundUp64(hn);
    if (!plane || plane->width() != wn || plane->height() != hn) {
        PixelPlane::ptr_t next;
        if (plane && plane->channelCount() > 0) {
            // The new plane keeps the channels, type and profile of the old one, so text already
            // adapted to the document stays in its format. The old pixels are copied because only
            // the work rectangle is drawn again.
            next = new PixelPlane(plane->channelMask(~0u), plane->commonType(), ISize(wn, hn), plane->profile());
            next->copyRect(*plane, IRect(0, 0, std::min(wn, plane->width()), std::min(hn, plane->height())), IPoint(0, 0));
        } else {
            next = new PixelPlane(kDefaultTextChannels, ChannelU8, ISize(wn, hn));
        }
        plane = next;
    }

    // QPainter draws into the premultiplied image, and the second receives the straight-alpha
    // pixels for the plane. Both may be smaller than asked, so the tile size is taken from what
    // came back: work 5000 wide is done in tiles of 2048, 2048 and 904.
    QImage& P = GetScratchImage(work.width(), work.height() + margin, true);
    QImage& Q = GetScratchImage(work.width(), work.height() + margin, false);
    const int tileW = std::min(work.width(), P.width());
    const int tileH = std::min(work.height(), P.height() - margin);
    // The scratch image is reused within the thread and may still carry the resolution of another
    // text, so it gets that of the layout device before each rendering.
    P.setDotsPerMeterX(layoutDevice.dotsPerMeterX());
    P.setDotsPerMeterY(layoutDevice.dotsPerMeterY());
    // A default paint context takes its colours from the application's palette, so text without
    // its own colour would otherwise follow the desktop theme.
    for (int g = 0; g < QPalette::NColorGroups; ++g)
        context.palette.setBrush(QPalette::ColorGroup(g), QPalette::Text, QBrush(Qt::black));
    const TextWarper warper = CreateWarper();
    QPainterPath clip = warpedOutline.translated(-warpedLeft, -warpedTop);

    std::vector<IRect> painted;
    const PixelFormat bgra = PixelFormat::bgra8();
    // The drawn pixels carry no profile; they go into the plane's colour model and profile.
    const DataStorage::ColorProcessing::ptr_t convert =
        DataStorage::makeColorProcessing(bgra, DataStorage::ProfilePtr(), plane->pixelFormat(0x3FFFEu), plane->profile());
    for (int ty = work.top; ty < work.bottom; ty += tileH) {
        for (int tx = work.left; tx < work.right; tx += tileW) {
            const IRect t(tx, ty, std::min(tx + tileW, work.right), std::min(ty + tileH, work.bottom));
            // The tile is mapped back through the inverse transform because the clip outline lies
            // in text space. The test uses the tile's bounding rectangle, so it may let through a
            // tile that merely comes close.
            if (active
                && !clip.intersects(toPlane.inverted().map(QPolygonF(QRectF(t.left, t.top, t.width(), t.height()))).boundingRect())) {
                AddToClearList(clearList, t);  // missed the warped outline: cleared, not drawn
                continue;
            }
            // The image still holds the previous tile. The margin rows need no clearing: the clip
            // below keeps drawing out of them and unpremultiply starts after them.
            for (int y = 0; y < t.height(); ++y)
                std::memset(P.scanLine(y + margin), 0, size_t(t.width()) * 4);
            {
                // The painter lives in its own block so that it has finished with the image before
                // the pixels are read.
                QPainter painter(&P);
                painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
                painter.setRenderHint(QPainter::Antialiasing, antialiased);
                painter.setRenderHint(QPainter::TextAntialiasing, antialiased);
                painter.setClipRect(QRect(0, margin, t.width(), t.height()));
                // The plane mapping applies first, then the shift into the tile. For a tile at
                // (2048, 1024) with a margin of 30, plane point (2100, 1030) lands at (52, 36).
                painter.setTransform(toPlane * QTransform::fromTranslate(-t.left, margin - t.top));
                if (active)
                    drawWarpedText(painter, *document, warper);
                else
                    document->documentLayout()->draw(&painter, context);
            }
            unpremultiply(P, Q, margin, t.width(), t.height());
            if (convert)
                plane->setDataRect(t, Q.constBits(), Q.bytesPerLine(), *convert);
            else
                DataStorage::tSetData(*plane, t, Q.constBits(), Q.bytesPerLine(), bgra);
            painted.push_back(t);
        }
    }
    // The list reports the clear rectangles before the painted ones are taken out of them, so
    // entries may overlap; together they cover what was written.
    if (changed) {
        *changed = painted;
        changed->insert(changed->end(), clearList.begin(), clearList.end());
    }
    if (clearList.empty())
        return;
    // Painted tiles are subtracted first, otherwise clearing would wipe the new text. The rest is
    // cut to the current plane because the list was measured on the old one, which may have been
    // larger.
    RectRegion rest;
    for (const IRect& r : clearList)
        rest.add(r);
    for (const IRect& p : painted)
        rest.subtract(p);
    for (const IRect& r : rest)
        clearAlpha(*plane, r.intersected(plane->rect()));
}

// Adds a rectangle while keeping the list short: covered ones are dropped, swallowed ones removed
// and neighbours joined.
void AddToClearList(std::vector<IRect>& list, const IRect& tile)
{
    IRect c = tile;
    for (size_t i = 0; i < list.size();) {
        const IRect e = list[i];
        const IRect overlap = e.intersected(c);
        if (!overlap.isEmpty()) {
            if (overlap == c)
                return;  // already covered
            if (overlap == e) {
                // The index stays, as the next entry has moved into this place. The entry was
                // copied above because erasing overwrites its slot.
                list.erase(list.begin() + std::ptrdiff_t(i));
                continue;
            }
            IRect parts[4];
            // On a partial overlap only the pieces of the new rectangle outside the entry are
            // added, up to four, without comparing them with the rest of the list.
            const int n = SubtractRect(overlap, c, parts);
            list.insert(list.end(), parts, parts + n);
            return;
        }
        const bool rowNeighbour = e.top == c.top && e.bottom == c.bottom && (e.right == c.left || c.right == e.left);
        const bool columnNeighbour =
            e.left == c.left && e.right == c.right && (e.bottom == c.top || c.bottom == e.top);
        if (rowNeighbour || columnNeighbour) {
            // Two rectangles join only when they share a full side, so the union covers nothing
            // extra: (0,0,64,64) and (64,0,128,64) become (0,0,128,64). The search restarts
            // because the larger rectangle may now touch entries already passed.
            c.unite(e);
            list.erase(list.begin() + std::ptrdiff_t(i));
            i = 0;
            continue;
        }
        ++i;
    }
    list.push_back(c);
}

// Copy on write: a record with other holders is replaced in this slot by a deep copy, while one
// held here alone is edited in place. Record pointers taken before the call may then refer to the
// shared one. An empty slot stays empty.
void DetachTextData(TextLayer::sDataHolder::ptr_t& slot)
{
    if (slot && slot->refCount() >= 2)
        slot = TextLayer::sDataHolder::ptr_t(new TextLayer::sDataHolder(*slot));
}

// ---- the layer -----------------------------------------------------------------------------

TextLayer::TextLayer()
{
    setObjectName(QStringLiteral("TextLayer"));
}

// The clone shares the record, pixels included, until one of the two layers is edited.
TextLayer::TextLayer(const TextLayer& other) : Layer(other), data_(other.data_) {}

TextLayer::~TextLayer() = default;

TextLayer* TextLayer::Clone() const
{
    return new TextLayer(*this);
}

XFormUtils::XFormParams TextLayer::GetXForm() const
{
    return data_ ? data_->GetXForm(GetPosition()) : Layer::GetXForm();
}

void TextLayer::Translate(const DPoint& d, const ISize&, BufferMgr*)
{
    // The record's position places the unwarped box and the layer's position the visible result,
    // so both move by the same distance. The pixels are not drawn again.
    if (sDataHolder* data = GetDataForEdit()) {
        data->positionX += d.x;
        data->positionY += d.y;
    }
    SetPosition(GetPosition().x + d.x, GetPosition().y + d.y);
}

// Places this layer's text as the source's placement followed by t, then renders it. An empty or
// NaN size, or a source without text data, leaves the layer as it was.
void TextLayer::Transform(const Layer& sourceLayer, const XFormUtils::XFormParams& t, const ISize&, BufferMgr* buffers,
                          uint32_t, DataStorage::ProgressData*)
{
    if (!(t.sizeX > 0) || !(t.sizeY > 0))
        return;
    const auto* source = qobject_cast<const TextLayer*>(&sourceLayer);
    if (!source || !source->data_)
        return;
    // Taken before this layer's record may be replaced (the source can be this layer).
    const sDataHolder::ptr_t from = source->data_;
    const XFormUtils::XFormParams p = from->GetXForm(source->GetPosition());
    const QSizeF s = from->GetContentSize();
    MarkChanged();
    // A layer without text takes over the source's record; one that has its own keeps that text
    // and receives only the placement. As "from" holds a reference too, the detach below copies a
    // record shared with the source, and the old values stay readable through "from".
    if (!data_)
        data_ = from;
    DetachTextData(data_);
    bool direct = false;
    if (buffers) {
        const int32_t* block = GetOptionBlock(buffers->Options(), QStringLiteral("DirectXForm"), 1, true);
        direct = block && block[0] != 0;
    }
    // A direct matrix already maps the content itself. Otherwise a point goes through the source's
    // placement, is made relative to t's origin, and then goes through t: content at x = 110 with
    // an origin of 100 enters t.matrix as 10.
    const DAffineTransform m =
        direct ? t.matrix : Then(Then(p.matrix, DAffineTransform::translation(-t.originX, -t.originY)), t.matrix);
    // All four corners are needed because a rotation can make any of them the leftmost or topmost.
    // A quarter turn (x, y) to (-y, x) of a 100 x 50 box puts the top left at (-50, 0).
    const auto topLeft = [&m](double l, double tp, double r, double b) {
        const DPoint c[4] = {m.map(DPoint(l, tp)), m.map(DPoint(r, tp)), m.map(DPoint(l, b)), m.map(DPoint(r, b))};
        DPoint out = c[0];
        for (const DPoint& q : c)
            out = DPoint(std::min(out.x, q.x), std::min(out.y, q.y));
        return out;
    };
    const DPoint position = topLeft(0, 0, s.width(), s.height());
    SetPosition(position.x, position.y);
    sDataHolder& d = *data_;
    if (!d.warp.IsActive()) {
        d.positionX = position.x, d.positionY = position.y;
    } else {
        // Content space starts at the warped bounds, so the unwarped box lies at minus their top
        // left: with warpedLeft = -12 it begins at 12. Mapping that box gives the record's
        // position, which differs from the layer's.
        const QSizeF base = from->BaseSize();
        const DPoint q = topLeft(-from->warpedLeft, -from->warpedTop, base.width() - from->warpedLeft,
                                 base.height() - from->warpedTop);
        if (q.x != d.positionX || q.y != d.positionY)
            d.positionX = q.x, d.positionY = q.y;
    }
    constexpr double eps = 1e-6;
    const auto take = [&d](float angle, const auto& f) {
        d.angle = angle;
        d.scaleX = f.scaleX, d.scaleY = f.scaleY;
        d.shearX = f.shearX, d.shearY = f.shearY;
        d.perspectiveX = f.perspectiveX, d.perspectiveY = f.perspectiveY;
    };
    const auto decompose = [&](const DAffineTransform& base) {
        XFormUtils::DecomposedXForm dx;
        // The half-size shift puts the origin at the centre of the content, so the fields found
        // describe the transform about that centre.
        XFormUtils::DecomposeXForm(dx, Then(DAffineTransform::translation(s.width() / 2, s.height() / 2), base));
        take(static_cast<float>(dx.angle), dx);
    };
    if (direct) {
        // Perspective fields depend on the centre they refer to, so with another centre than the
        // content's they are derived from the matrix again instead of being taken over.
        const bool projective = std::fabs(t.perspectiveX) > eps || std::fabs(t.perspectiveY) > eps;
        if (projective && (t.centreX != s.width() / 2 || t.centreY != s.height() / 2))
            decompose(t.matrix);
        else
            take(t.angle, t);
    } else if (std::fabs(t.scaleX - 1) <= eps && std::fabs(t.scaleY - 1) <= eps && std::fabs(t.shearX) <= eps
               && std::fabs(t.shearY) <= eps && std::fabs(t.perspectiveX) <= eps && std::fabs(t.perspectiveY) <= eps) {
        // For a move or a rotation the angles simply add, 30 + 15 giving 45, and the other fields
        // stay exactly as they were instead of picking up rounding from a decomposition.
        take(from->angle + t.angle, *from);
    } else {
        decompose(m);
    }
    // Comes last because rendering reads the position and placement fields set above; the empty
    // list asks for the whole text.
    d.RenderText({}, QAbstractTextDocumentLayout::PaintContext(), nullptr);
    MarkChanged();
}

int TextLayer::CalcBounds(const IRect* dirty)
{
    // The bounds follow the alpha channel, so spare space of a plane larger than the text doesn't
    // count once it is cleared.
    if (data_ && data_->plane && data_->plane->width() > 0 && data_->plane->height() > 0)
        UpdateContentBounds(data_->plane->channel(ChannelIds::Alpha), dirty);
    else
        UpdateContentBounds(nullptr, nullptr);
    return 0;
}

void TextLayer::UpdateThumbnail(const DocumentFormat& document, int mode)
{
    Layer::UpdateThumbnail(document, mode);
    if ((mode & 1) || !data_ || !data_->plane)
        return;
    // The adapted pixels go into a plane of their own, so a refusal leaves the record untouched
    // and unshared.
    PixelPlane::ptr_t made(new PixelPlane());
    if (!AdaptPlaneToDocument(*data_->plane, document, *made))
        return;
    // Always private first: other document versions (undo states) may hold this record.
    DetachTextData(data_);
    data_->plane = made;
}

const PixelPlane& TextLayer::GetPixelPlane() const
{
    // The reference lasts only as long as the record keeps this plane; RenderText and
    // UpdateThumbnail can replace it.
    return data_ && data_->plane ? *data_->plane : EmptyPlane();
}

void TextLayer::Accept(LayerVisitor& visitor)
{
    visitor.VisitTextLayer(*this);
}

// Null for a layer without text data. The pointer should be fetched anew for each edit: once the
// layer has been cloned, writing through an older one would change the clone as well.
TextLayer::sDataHolder* TextLayer::GetDataForEdit()
{
    DetachTextData(data_);
    return data_.get();
}

void TextLayer::SetDataHolder(const sDataHolder::ptr_t& data)
{
    // The record is shared, not copied, and nothing is rendered here; the layer shows whatever
    // plane the record holds.
    data_ = data;
    MarkChanged();
}

// ---- scratch images ------------------------------------------------------------------------

QImage& GetScratchImage(int width, int height, bool premultiplied)
{
    // One per thread, kept for the thread's life (the pool's workers render shapes and text).
    thread_local QImage premul, plain;
    QImage& image = premultiplied ? premul : plain;
    int w = width, h = height;
    if (!image.isNull()) {
        // The images only grow, up to 2048 a side, so changing sizes don't reallocate each time:
        // 300 x 100 gives 300 x 256, and 200 x 700 after it gives 300 x 700. The result can be
        // smaller than asked and its pixels are not cleared. A later call for the same kind on
        // this thread reuses the image.
        w = std::max(w, image.width());
        h = std::max(h, image.height());
    }
    w = std::clamp(w, 256, 2048);
    h = std::clamp(h, 256, 2048);
    if (image.isNull() || image.width() != w || image.height() != h)
        image = QImage(w, h, premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32);
    return image;
}

// Splits outer without inner into full-width strips above and below and pieces left and right,
// which don't overlap. The inner rectangle must lie within outer. For (2,2,4,4) in (0,0,10,10) the
// four areas are 20, 4, 12 and 60, together 96; equal rectangles give 0.
int SubtractRect(const IRect& inner, const IRect& outer, IRect out[4])
{
    int n = 0;
    const IRect parts[4] = {IRect(outer.left, outer.top, outer.right, inner.top),
                            IRect(outer.left, inner.top, inner.left, inner.bottom),
                            IRect(inner.right, inner.top, outer.right, inner.bottom),
                            IRect(outer.left, inner.bottom, outer.right, outer.bottom)};
    for (const IRect& r : parts)
        if (!r.isEmpty())
            out[n++] = r;
    return n;
}

// Outward covers every pixel touched, inward keeps only whole ones: 1.2 to 3.8 becomes 1 to 4 or 2
// to 3. Inward, a span within one pixel turns inside out, 1.2 to 1.8 giving 2 to 1. The sides must
// fit an int.
IRect ToIntRect(const DRect& r, bool outward)
{
    const auto down = [](double v) { return static_cast<int>(std::floor(v)); };
    const auto up = [](double v) { return static_cast<int>(std::ceil(v)); };
    return outward ? IRect(down(r.left), down(r.top), up(r.right), up(r.bottom))
                   : IRect(up(r.left), up(r.top), down(r.right), down(r.bottom));
}

void ClearPixelRect(uchar* buffer, int byteOffset, int firstRow, int width, int height, int bytesPerRow)
{
    if (!buffer || width <= 0 || height <= 0)
        return;
    uchar* start = buffer + size_t(firstRow) * size_t(bytesPerRow) + size_t(byteOffset);
    // Rows without a gap between them are cleared in one go. Otherwise each row is cleared by
    // itself, so that the bytes beyond the width keep their values.
    if (bytesPerRow == width * 4) {
        std::memset(start, 0, size_t(width) * 4 * size_t(height));
        return;
    }
    for (int y = 0; y < height; ++y)
        std::memset(start + size_t(y) * size_t(bytesPerRow), 0, size_t(width) * 4);
}

}  // namespace Orvex::Document
