/*
 * Renders a vector outline with its fill and stroke into a pixel plane, and holds the comparisons
 * that decide when cached parts can be reused. RenderVectorContent sizes the plane, paints the
 * outline in pieces on the job pool and clears the alpha of what is no longer covered. For a
 * gradient, the pieces deliver only coverage: the fill's goes into the plane's own Alpha channel,
 * the stroke's into a cached stroke plane, and combineGradient then lays the colours through both.
 * The gradient and stroke planes live in a cache held by the BufferMgr, so a later render with the
 * same buffers can use them again.
 */
#include "document/layers/VectorPaint.h"

#include "algorithms/gradient/GradientFill.h"
#include "document/compositing/CoverageCombine.h"
#include "document/layers/DocumentFormat.h"
#include "document/layers/TextLayer.h"
#include "foundation/JobsPool.h"
#include "processing/ProcessingFactories.h"
#include "processing/ProcessingRunner.h"
#include "storage/ChannelId.h"
#include "storage/PlaneTransfer.h"

#include <QPainter>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Orvex::Document {

using namespace DataStorage;

namespace {

// Tolerance for gradient offsets and stop positions; the other settings are compared exactly.
constexpr double kEps = 9.999999974752427e-7;
// Used only when the plane to render into has no channels yet.
constexpr unsigned kDefaultChannels = (1u << ChannelIds::Red) | (1u << ChannelIds::Green) | (1u << ChannelIds::Blue)
                                      | (1u << ChannelIds::Alpha);

// For sizes of zero and up: 64 stays 64, 65 becomes 128.
int roundUp64(int v) { return (v + 63) / 64 * 64; }

// Side of the pieces a tile is painted in: a 1 MiB image, on the plane's tile grid.
constexpr int kPieceSide = 512;

// A dash longer than any path, in pen widths: what an endless one in a file is drawn as.
constexpr double kLongestDash = 1e30;

// All nine coefficients are handed over, so a perspective matrix keeps its projective part.
QTransform toQTransform(const DAffineTransform& m)
{
    return QTransform(m.m[0], m.m[1], m.m[2], m.m[3], m.m[4], m.m[5], m.m[6], m.m[7], m.m[8]);
}

// The percentage replaces the colour's own alpha and is clamped, so 50 gives 0.5 and 150 gives
// 1.0.
QColor withAlpha(const ColorExchange& c, int percent)
{
    QColor q = c.toQColor();
    q.setAlphaF(std::clamp(percent / 100.0, 0.0, 1.0));
    return q;
}

QPen makePen(const sStrokeParams& s, const QColor& color)
{
    QPen pen(color);
    pen.setStyle(Qt::PenStyle(s.penStyle));
    pen.setCapStyle(Qt::PenCapStyle(s.capStyle));
    pen.setJoinStyle(Qt::PenJoinStyle(s.joinStyle));
    // A width of zero would be a cosmetic pen in Qt, one device pixel wide at whatever scale; at
    // least 1 keeps the stroke scaling with the path.
    pen.setWidthF(std::max(s.width, 1));
    pen.setMiterLimit(2.0);
    // Style 6 is Qt::CustomDashLine, the only style that takes a pattern of its own.
    if (s.penStyle == 6 && !s.dashPattern.empty()) {
        // A damaged file's lengths: one that is no number keeps the painter's dasher from ever
        // reaching the path's end, one below zero means nothing.
        QVector<qreal> dashes;
        // Lengths of 3, NaN and infinity become 3, 0 and 1e30, and the odd count then repeats the
        // last one, giving four entries.
        for (float d : s.dashPattern)
            dashes.push_back(std::isnan(d) || d < 0 ? 0.0 : std::min(double(d), kLongestDash));
        if (dashes.size() % 2)
            dashes.push_back(dashes.back());  // Qt wants pairs of dash and gap
        pen.setDashPattern(dashes);
    }
    // The painting threads share the pen's data, and a pen works its dash pattern out on first
    // use, writing into that data: worked out here, before any of them copies the pen.
    (void)pen.dashPattern();
    return pen;
}

// The format names Alpha alone, so the colour samples under a cleared area stay as they were. A
// plane without Alpha is left untouched.
void clearAlpha(PixelPlane& plane, const RectRegion& region)
{
    if (region.isEmpty() || !plane.hasChannel(ChannelIds::Alpha) || plane.width() <= 0 || plane.height() <= 0)
        return;
    plane.fillRegion(region, nullptr, plane.pixelFormat(1u << ChannelIds::Alpha));
}

// The alpha bytes of painted BGRA pixels into the Alpha channel of plane over rect: an 8 or
// 16-bit channel through the plane transfer, which gives the same samples (v and v * 257).
void setAlphaFromPixels(PixelPlane& plane, DataChannel& alpha, const uchar* pixels, int bytesPerLine, const IRect& rect)
{
    // The transfer writes through the plane while the other branch writes to the channel directly,
    // so alpha must be the plane's own Alpha channel. Leaving out the colour mask keeps the white
    // of the painted masks from reaching the colour channels.
    if (alpha.type() == ChannelU8 || alpha.type() == ChannelU16)
        tSetData(plane, rect, pixels, bytesPerLine, PixelFormat::bgra8().without(ChannelMasks::Color));
    else
        SetFromImageComponent(alpha, pixels, bytesPerLine, rect, 3, 4);
}

// The gradient laid into the plane through the fill mask, then the stroke colour through its own.
void combineGradient(PixelPlane& plane, DataChannel& fillMask, DataChannel* strokeMask, const sFillParams& fill,
                     const IPoint& origin, const ISize& documentSize, Private::sShapesLayerFillCache& cache)
{
    const IRect area = channelContentBounds(fillMask, fillMask.rect());
    // An aligned gradient spans the mask's content box and uses cache slot 0; otherwise it spans
    // the document and uses slot 1. Each slot has its own plane and parameters, so switching the
    // alignment does not overwrite the other plane.
    const bool aligned = fill.alignWithLayer != 0;
    const ISize box = aligned ? ISize(area.width(), area.height()) : documentSize;
    const int e = aligned ? 0 : 1;
    if (!area.isEmpty() && box.width > 0 && box.height > 0) {
        PixelPlane& g = cache.planes[e];
        bool render = false;
        const bool typeAndSet = g.commonType() != plane.commonType()
                                && g.channelMask(ChannelMasks::AllIds) != plane.channelMask(ChannelMasks::AllIds);
        if (g.size() != box || typeAndSet || !(g.profile() == plane.profile())) {
            g = PixelPlane(plane.channelMask(ChannelMasks::AllIds), plane.commonType(), box, plane.profile());
            cache.gradient.stops = fill.gradient.stops;
            render = true;
        } else if (!SameStops(cache.gradient, fill.gradient) || cache.gradient.smooth != fill.gradient.smooth
                   || cache.params[e] != fill.gradientParams) {
            cache.gradient.stops = fill.gradient.stops;
            render = true;
        }
        if (render) {
            cache.gradient.smooth = fill.gradient.smooth;
            cache.params[e] = fill.gradientParams;
            const sGradientParams& p = fill.gradientParams;
            GradientPlacement layout;
            layout.shape = int(p.type);
            layout.opacity = p.opacity;
            layout.reverse = p.reverse != 0;
            layout.dither = p.dither != 0;
            layout.offsetX = p.offsetX, layout.offsetY = p.offsetY;
            layout.angle = p.angle, layout.scale = p.scale;
            GradientParams params;
            // The gradient is drawn with its box at (0, 0), independent of where the shape lies.
            // Moving a shape therefore changes only the offset used below, not the cached plane.
            placeGradient(params, layout, IRect(0, 0, box.width, box.height));
            drawGradient(g, cache.gradient, params, RectRegion(g.rect()));
            ++cache.gradientRenders;
        }
        // This is where the gradient's top-left lies on the plane. With a plane origin of (30, 40)
        // in the document it is (-30, -40), so plane pixel (0, 0) reads gradient pixel (30, 40).
        const IPoint at = aligned ? IPoint(area.left, area.top) : IPoint(-origin.x, -origin.y);
        for (ChannelId id = 1; id <= 12; ++id) {
            if (!plane.hasChannel(id) || !g.hasChannel(id))
                continue;
            DataChannel* dst = plane.channelRW(id);
            // There may be no kernel for a combination of sample types; that channel then keeps
            // its samples.
            auto k = createCopyNotZeroProcessing(dst->type(), g.channel(id)->type(), fillMask.type());
            if (!k)
                continue;
            ProcessingTarget target;
            target.channel = dst;
            target.area = RectRegion(area);
            runProcessing3(*k, target, ProcessingSource{g.channel(id), at}, ProcessingSource{&fillMask, IPoint(0, 0)});
        }
        // The mask is multiplied in place only after the colour copy, which needs the plain
        // coverage to choose its pixels. As the mask is the plane's Alpha channel, the product is
        // also the fill's final alpha: coverage 0.5 under gradient alpha 0.5 leaves 0.25.
        if (const DataChannel* ga = g.channel(ChannelIds::Alpha)) {
            if (auto k = createMulProcessing(fillMask.type(), fillMask.type(), ga->type())) {
                ProcessingTarget target;
                target.channel = &fillMask;
                target.area = RectRegion(area);
                runProcessing3(*k, target, ProcessingSource{&fillMask, IPoint(0, 0)}, ProcessingSource{ga, at});
            }
        }
    }
    // The stroke comes last so that it lies over the gradient. Its opacity is applied here, since
    // its mask was painted with an opaque pen.
    if (strokeMask) {
        const RectRegion whole(IRect(0, 0, cache.strokePlane.width(), cache.strokePlane.height()));
        CmbFn_Alpha(plane, whole, plane.channelMask(ChannelMasks::AllIds), cache.strokePlane, *strokeMask, nullptr,
                    nullptr, 2, true, cache.strokeOpacity, cache.scratch, 0);
    }
}

} // namespace

// ---- settings --------------------------------------------------------------------------------

bool sGradientParams::operator==(const sGradientParams& o) const
{
    // An offset that is NaN never compares equal, not even to itself, so such a gradient is drawn
    // again each time.
    return type == o.type && opacity == o.opacity && interpolation == o.interpolation && reverse == o.reverse
           && dither == o.dither && std::fabs(offsetX - o.offsetX) <= kEps && std::fabs(offsetY - o.offsetY) <= kEps
           && angle == o.angle && scale == o.scale;
}

bool SameColor(const ColorExchange& a, const ColorExchange& b)
{
    return a.sameAs(b, false);
}

// Stops are compared pairwise in list order, so the same stops in another order count as
// different. The smooth setting is not looked at; callers compare it themselves.
bool SameStops(const GradientData& a, const GradientData& b)
{
    if (a.stops.size() != b.stops.size())
        return false;
    for (int i = 0; i < a.stops.size(); ++i) {
        const GradientStop& x = a.stops[i];
        const GradientStop& y = b.stops[i];
        if (std::fabs(double(x.position) - double(y.position)) > kEps || x.colorEnabled != y.colorEnabled
            || x.opacityEnabled != y.opacityEnabled || x.opacity != y.opacity || !SameColor(x.color, y.color))
            return false;
    }
    return true;
}

bool sFillParams::operator==(const sFillParams& o) const
{
    return mode == o.mode && SameColor(color, o.color) && SameStops(gradient, o.gradient)
           && gradient.smooth == o.gradient.smooth && gradientParams == o.gradientParams
           && alignWithLayer == o.alignWithLayer;
}

bool sStrokeParams::operator!=(const sStrokeParams& o) const
{
    return mode != o.mode || penStyle != o.penStyle || dashPattern != o.dashPattern || reserved != o.reserved
           || capStyle != o.capStyle || joinStyle != o.joinStyle || width != o.width || !SameColor(color, o.color)
           || opacity != o.opacity;
}

// How far the stroke may reach beyond the outline. Join style 0 is Qt's miter join, whose tip may
// extend two pen widths under the limit set in makePen: width 10 gives 20, other joins give 5. A
// width of 1 with another join is raised from 0.5 to 1.
float sStrokeParams::Outset() const
{
    if (mode == 0 || width <= 0)
        return 0.0f;
    const float a = joinStyle == 0 ? float(width) * 2.0f : float(width) * 0.5f;
    return std::max(a, 1.0f);
}

Private::FillCachePtr Private::GetShapesFillCache(BufferMgr& buffers)
{
    // The slot is taken by reference, so a cache created here stays in the manager for later
    // calls. The cast below relies on this name being used for no other type.
    BufferMgr::Cache& slot = buffers.SharedCache(QStringLiteral("ShapesLayerFillCache"));
    if (!slot)
        slot = BufferMgr::Cache(new sShapesLayerFillCache());
    return FillCachePtr(static_cast<sShapesLayerFillCache*>(slot.get()));
}

// ---- rendering -------------------------------------------------------------------------------

QPainterPath PrivatePath(const QPainterPath& path)
{
    // QPainterPath is implicitly shared, so a plain copy still points at the same data. Writing
    // element 0 back with its own coordinates forces a real copy without changing the outline; an
    // empty path has nothing to write and stays shared.
    QPainterPath own(path);
    if (own.elementCount() > 0) {
        const QPainterPath::Element e = own.elementAt(0);
        own.setElementPositionAt(0, e.x, e.y);  // detaches
    }
    return own;
}

void SetFromImageComponent(DataChannel& channel, const uchar* pixels, int bytesPerLine, const IRect& rect0,
                           int componentOffset, int pixelStep)
{
    // The source address is still counted from the unclipped rectangle: with rect0.left at -10 and
    // the channel starting at 0, reading begins 10 pixels into each row.
    const IRect rect = rect0.intersected(channel.rect());
    if (rect.isEmpty())
        return;
    const int w = rect.width(), h = rect.height();
    const int es = elementSizeOf(channel.type());
    std::vector<uint8_t> buffer(size_t(w) * size_t(h) * size_t(es));
    for (int y = 0; y < h; ++y) {
        const uchar* s = pixels + std::ptrdiff_t(y + rect.top - rect0.top) * bytesPerLine
                         + (rect.left - rect0.left) * pixelStep + componentOffset;
        uint8_t* d = buffer.data() + size_t(y) * size_t(w) * size_t(es);
        for (int x = 0; x < w; ++x, s += pixelStep) {
            // The full byte range maps to the full range of the type: 255 becomes 65535 or 1.0,
            // and 128 becomes 32896 in 16 bits. The samples go through memcpy because the byte
            // buffer is not typed storage for them.
            switch (channel.type()) {
            case ChannelU8: d[x] = *s; break;
            case ChannelU16: { const uint16_t v = uint16_t(*s * 257); std::memcpy(d + 2 * x, &v, 2); break; }
            case ChannelF32: { const float v = *s / 255.0f; std::memcpy(d + 4 * x, &v, 4); break; }
            case ChannelF64: { const double v = *s / 255.0; std::memcpy(d + 8 * x, &v, 8); break; }
            default: break;
            }
        }
    }
    setData(channel, rect, buffer.data(), unsigned(w * es));
}

// Any earlier entries in the list are dropped, and for a plane with pixels the whole plane is
// reported. An empty plane leaves the list empty.
void ClearVectorContent(PixelPlane& plane, std::vector<IRect>* changed)
{
    if (changed)
        changed->clear();
    if (plane.width() > 0 && plane.height() > 0) {
        clearAlpha(plane, RectRegion(plane.rect()));
        if (changed)
            changed->push_back(plane.rect());
    }
}

ISize VectorPlaneSize(const ISize& current, int W, int H)
{
    // A larger plane is kept while it wastes little, on the tile grid.
    int pw = current.width, ph = current.height;
    // For 600 x 500, a 640 x 640 plane has 1.37 times the needed area and is kept; for 400 x 400
    // the ratio is 2.56, so the size drops to 448 x 448. W and H must be at least 1, as they
    // divide here.
    if (!(pw > W && ph > H && double(pw) * ph / (double(W) * H) < 1.6))
        pw = W, ph = H;
    return ISize(roundUp64(pw), roundUp64(ph));
}

void RenderVectorContent(PixelPlane& plane, const VectorRenderJob& job, BufferMgr* buffers, std::vector<IRect>* changed)
{
    const int W = job.width, H = job.height;
    // An empty job returns before anything is touched, the list of changed rectangles included.
    if (W < 1 || H < 1)
        return;
    const IRect content(0, 0, W, H);
    // Collected from the old size, before the plane may be replaced: a plane that is kept can
    // still hold alpha from an earlier, larger render outside the new content.
    RectRegion stale;
    if (plane.width() > 0 && plane.height() > 0) {
        stale = RectRegion(plane.rect());
        stale.subtract(content);
    }
    const ISize planeSize = VectorPlaneSize(plane.size(), W, H);
    const int pw = planeSize.width, ph = planeSize.height;
    if (pw != plane.width() || ph != plane.height() || plane.channelCount() == 0) {
        if (plane.channelCount() > 0)
            plane = PixelPlane(plane.channelMask(ChannelMasks::AllIds), plane.commonType(), ISize(pw, ph),
                               plane.profile());
        else
            plane = PixelPlane(kDefaultChannels, ChannelU8, ISize(pw, ph), plane.profile());
    }

    const sFillParams& fill = job.fill;
    const sStrokeParams& stroke = job.stroke;
    const bool strokeOn = stroke.mode != 0;
    // The Alpha channel serves as the fill mask, so a plane without one cannot take a gradient and
    // is painted with the plain fill colour instead.
    const bool gradient = fill.mode == 2 && plane.hasChannel(ChannelIds::Alpha);
    BufferMgr localBuffers;
    // Without a manager from the caller the cache lasts for this call only, and the gradient is
    // drawn anew each time.
    BufferMgr& mgr = buffers ? *buffers : localBuffers;
    Private::FillCachePtr cache;
    DataChannel* fillMask = nullptr;
    DataChannel* strokeMask = nullptr;
    if (gradient) {
        // The writable channels are fetched here, before the workers start, so that they only
        // write samples and do not each request write access.
        fillMask = plane.channelRW(ChannelIds::Alpha);
        cache = Private::GetShapesFillCache(mgr);
        if (strokeOn) {
            PixelPlane& sp = cache->strokePlane;
            if (sp.size() != plane.size()
                || sp.channelMask(ChannelMasks::AllIds) != plane.channelMask(ChannelMasks::AllIds)) {
                sp = PixelPlane(plane.channelMask(ChannelMasks::AllIds), ChannelU8, plane.size(), plane.profile());
                // A new stroke plane has no colour in it yet. The impossible component makes the
                // comparison below fail, which forces the fill.
                cache->strokeColor.setComponent(0, -1.0f);
            }
            strokeMask = sp.channelRW(ChannelIds::Alpha);
            cache->strokeOpacity = stroke.opacity / 100.0f;
            if (!SameColor(stroke.color, cache->strokeColor)) {
                cache->strokeColor = stroke.color;
                const PixelFormat colours = sp.pixelFormat(ChannelMasks::Color);
                std::vector<uint8_t> pixel(size_t(colours.pixelSize()) + 16, 0);
                stroke.color.convertTo(colours, sp.profile(), pixel.data());
                sp.fillRect(sp.rect(), pixel.data(), colours);
            }
        }
    }

    const PixelFormat bgra = PixelFormat::bgra8();
    const ColorProcessing::ptr_t conversion =
        makeColorProcessing(bgra, ProfilePtr(), plane.pixelFormat(ChannelMasks::RegionIds), plane.profile());
    const QSize device = GetScratchImage(W, H, false).size();
    const int tileW = std::min(device.width(), W), tileH = std::min(device.height(), H);

    QPen pen(Qt::NoPen), strokePen(Qt::NoPen);
    QBrush brush(Qt::NoBrush);
    // With a gradient only the alpha of the painted pixels is used, so white is merely a
    // placeholder colour.
    if (fill.mode != 0)
        brush = QBrush(gradient ? withAlpha(ColorExchange(QColor(Qt::white)), fill.gradientParams.opacity)
                                : withAlpha(fill.color, fill.gradientParams.opacity));
    // With a gradient the stroke gets a pass of its own, so pen stays empty and the fill mask
    // holds no stroke. Otherwise one drawPath call paints both.
    if (strokeOn) {
        if (gradient)
            strokePen = makePen(stroke, QColor(Qt::white));
        else
            pen = makePen(stroke, withAlpha(stroke.color, stroke.opacity));
    }
    const QTransform toPlane = toQTransform(job.matrix);
    const DAffineTransform inverse = job.matrix.inverted();

    // The tiles are those of one image of the device's size painted in turn; they are what
    // changed. Each is painted in pieces side by side on the job pool, each worker into its own
    // scratch image and with its own copy of the path (the paint engine caches its conversion
    // inside the path). A piece's pixels are those of its place in the whole render, whatever the
    // grid; small pieces keep every worker busy and the painted rows in cache while they are
    // taken into the plane.
    struct PaintTile
    {
        IRect rect;
        QRectF bounds;  // the outline's box on the plane, rounded out
    };
    // Maps the corners of a plane rectangle back into path coordinates and rounds their box
    // outwards; at a scale of 2, a 512 x 512 piece at the origin gives a box of 256 x 256. False
    // for an empty path or a box without extent. The negated comparisons also reject a NaN in the
    // first corner.
    const auto paintBounds = [&](const IRect& t, QRectF& bounds) {
        const DPoint c[4] = {inverse.map(DPoint(t.left, t.top)), inverse.map(DPoint(t.right, t.top)),
                             inverse.map(DPoint(t.left, t.bottom)), inverse.map(DPoint(t.right, t.bottom))};
        double l = c[0].x, r = c[0].x, tp = c[0].y, b = c[0].y;
        for (const DPoint& q : c)
            l = std::min(l, q.x), r = std::max(r, q.x), tp = std::min(tp, q.y), b = std::max(b, q.y);
        if (!(l < r) || !(tp < b) || job.path.isEmpty())
            return false;
        bounds = QRectF(std::floor(l), std::floor(tp), std::ceil(r) - std::floor(l), std::ceil(b) - std::floor(tp));
        return true;
    };
    const int side = job.pieceSide > 0 ? job.pieceSide : kPieceSide;
    std::vector<IRect> painted;
    std::vector<PaintTile> pieces;
    for (int ty = 0; ty < H; ty += tileH) {
        for (int tx = 0; tx < W; tx += tileW) {
            const IRect t(tx, ty, std::min(tx + tileW, W), std::min(ty + tileH, H));
            QRectF bounds;
            if (!paintBounds(t, bounds)) {
                // What cannot be painted is handed to the stale region, so old alpha there is
                // cleared instead of being left behind.
                stale.add(t);
                continue;
            }
            painted.push_back(t);
            // The last piece of a row or column takes the remainder: a tile 1300 wide is split
            // into 512, 512 and 276.
            for (int py = t.top; py < t.bottom; py += side)
                for (int px = t.left; px < t.right; px += side) {
                    const IRect p(px, py, std::min(px + side, t.right), std::min(py + side, t.bottom));
                    if (paintBounds(p, bounds))
                        pieces.push_back({p, bounds});
                    else
                        stale.add(p);
                }
        }
    }
    // The copies are made here on the calling thread, one for each piece, so no two workers touch
    // the same path data.
    std::vector<QPainterPath> paths;
    paths.reserve(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i)
        paths.push_back(PrivatePath(job.path));
    const auto paintPiece = [&](size_t i) {
        const IRect& t = pieces[i].rect;
        QImage& image = GetScratchImage(t.width(), t.height(), false);
        const auto draw = [&](bool strokeOnly) {
            // The scratch image is reused and still holds the pixels of an earlier piece or pass.
            ClearPixelRect(image.bits(), 0, 0, t.width(), t.height(), image.bytesPerLine());
            QPainter painter(&image);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.setRenderHint(QPainter::Antialiasing, job.antialias);
            // Set before the transform, this clip is in image pixels. The one below comes after it
            // and is therefore in path coordinates, matching the box from paintBounds.
            painter.setClipRect(QRect(0, 0, t.width(), t.height()));
            // The path goes to the plane first and is then shifted by the piece's corner, so plane
            // column 600 lands in column 88 of a piece starting at 512.
            painter.setTransform(toPlane * QTransform::fromTranslate(-t.left, -t.top));
            if (!job.perspective)
                painter.setClipRect(pieces[i].bounds, Qt::IntersectClip);
            if (strokeOnly) {
                painter.strokePath(paths[i], strokePen);
            } else {
                painter.setPen(pen);
                painter.setBrush(brush);
                painter.drawPath(paths[i]);
            }
        };
        draw(false);
        if (gradient) {
            // The fill's alpha must be taken out before the second pass, which clears and repaints
            // the same image.
            setAlphaFromPixels(plane, *fillMask, image.constBits(), image.bytesPerLine(), t);
            if (strokeMask) {
                draw(true);
                setAlphaFromPixels(cache->strokePlane, *strokeMask, image.constBits(), image.bytesPerLine(), t);
            }
        } else if (conversion) {
            plane.setDataRect(t, image.constBits(), image.bytesPerLine(), *conversion);
        } else {
            tSetData(plane, t, image.constBits(), image.bytesPerLine(), bgra);
        }
    };
    // The pieces do not overlap, so the workers write to separate rectangles of the plane.
    JobsPool::parallelFor(0, unsigned(pieces.size()), [&](unsigned a, unsigned b) {
        for (unsigned i = a; i < b; ++i)
            paintPiece(i);
    });
    // This needs the finished masks, because it measures the fill mask's content box, and so must
    // follow the whole loop.
    if (gradient)
        combineGradient(plane, *fillMask, strokeMask, fill, job.planeOrigin, job.documentSize, *cache);
    // Whole tiles are reported together with the stale parts. A piece that was skipped inside a
    // painted tile is covered by both, so the rectangles may overlap.
    if (changed) {
        *changed = painted;
        for (const IRect& r : stale)
            changed->push_back(r);
    }
    for (const PaintTile& p : pieces)
        stale.subtract(p.rect);
    clearAlpha(plane, stale);
}

// Without pixels the layer gets neither a channel nor a dirty rectangle.
void CalcRenderedBounds(Layer& layer, const PixelPlane* plane, const IRect* dirty)
{
    if (plane && plane->width() > 0 && plane->height() > 0)
        layer.UpdateContentBounds(plane->channel(ChannelIds::Alpha), dirty);
    else
        layer.UpdateContentBounds(nullptr, nullptr);
}

// Size plays no part here; only channels, sample type and profile are compared.
bool PlaneFitsDocument(const PixelPlane& plane, const DocumentFormat& document)
{
    return plane.channelMask(DocumentFormat::DocumentChannelMask) == document.GetChannelSet()
           && plane.commonType() == document.GetSampleType() && plane.profile() == document.GetColorInfo();
}

// On false, out is not written and the caller goes on with its own plane. On true, out has the
// same size in the document's format, and the source plane is unchanged.
bool AdaptPlaneToDocument(PixelPlane& plane, const DocumentFormat& document, PixelPlane& out)
{
    if (PlaneFitsDocument(plane, document))
        return false;
    out = PixelPlane(document.GetChannelSet() & DocumentFormat::DocumentChannelMask,
                     ChannelType(document.GetSampleType()), plane.size(), document.GetColorInfo());
    if (plane.width() > 0 && plane.height() > 0)
        out.copyRect(plane, plane.rect(), IPoint(0, 0));
    return true;
}

} // namespace Orvex::Document
