/*
 * Lays out a single line of text as glyph outlines, sets them along a flattened path and paints
 * the result into the layer's plane. A change leaves sync flags on the record; Prepare carries
 * them into the cache held by the buffer manager, which is then laid out and placed as far as its
 * stale bits demand. The resulting box goes back into the record, and Render paints the combined
 * outline from the cache. One cache serves every record used with the same manager, so its
 * contents belong to a record only after that record's own Prepare.
 */
#include "document/layers/TextOnPathLayer.h"

#include "document/layers/LayerTransforms.h"
#include "document/layers/LayerVisitor.h"
#include "document/layers/Placement.h"
#include "document/text/GlyphOutline.h"
#include "storage/ChannelId.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace Orvex::Document {

using namespace DataStorage;
using Private::sTextOnPathLayerCache;

namespace {

// Shared tolerance for comparing coordinates, glyph widths, resolutions and scale factors.
constexpr double kEps = 1e-6;

// An inch is 2.54 cm, so 72 dpi gives 72 * 100 / 2.54 = 2834.6, rounded to 2835. SyncCache
// compares these whole numbers, so resolutions that round to the same value do not cause a new
// layout.
int dotsPerMetre(double dpi)
{
    return int(std::lround(dpi * 100.0 / 2.54));
}

double distance(const DPoint& a, const DPoint& b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

bool samePoint(const DPoint& a, const DPoint& b)
{
    return std::fabs(a.x - b.x) <= kEps && std::fabs(a.y - b.y) <= kEps;
}

// The stored integers are cast straight to Qt's enums, so they must hold Qt's own values. Paint is
// left out of the format, which is why a new fill or stroke does not trigger a layout.
QTextCharFormat characterFormat(const TextOnPathLayer::sDataHolder& d)
{
    QTextCharFormat f;
    f.setFontFamily(d.fontFamily);
    f.setFontPointSize(double(d.fontSize));
    f.setFontWeight(d.fontWeight);
    f.setFontItalic(d.italic != 0);
    f.setFontCapitalization(QFont::Capitalization(d.capitalization));
    f.setVerticalAlignment(QTextCharFormat::VerticalAlignment(d.verticalAlignment));
    return f;
}

// The first polyline of the first path, in document coordinates.
std::vector<DPoint> flattenedPath(const TextOnPathLayer::sDataHolder& d)
{
    // An empty result means there is no path to follow; PlaceGlyphs then leaves the text on its
    // straight line.
    std::vector<DPoint> out;
    const VPaths* set = d.PathSet();
    if (!set || set->empty() || !set->front())
        return out;
    std::vector<VPath::Polyline> lines;
    set->front()->Flatten(lines, -1, 0.5);
    if (lines.empty())
        return out;
    const DAffineTransform m = d.PathMatrix();
    out.reserve(lines.front().size());
    for (const DPoint& p : lines.front())
        out.push_back(m.map(p));
    return out;
}

} // namespace

// ---- the cache -------------------------------------------------------------------------------

sTextOnPathLayerCache::sTextOnPathLayerCache() : device(1, 1, QImage::Format_Mono)
{
    device.setDotsPerMeterX(dotsPerMetre(72.0));
    device.setDotsPerMeterY(dotsPerMetre(72.0));
}

// The cache is created on first use and stays in the manager's slot. The static_cast relies on
// this slot name being used for no other cache type.
RefPtr<sTextOnPathLayerCache> sTextOnPathLayerCache::Get(BufferMgr& buffers)
{
    BufferMgr::Cache& slot = buffers.SharedCache(QStringLiteral("TextOnPathLayerCache"));
    if (!slot)
        slot = BufferMgr::Cache(new sTextOnPathLayerCache());
    return RefPtr<sTextOnPathLayerCache>(static_cast<sTextOnPathLayerCache*>(slot.get()));
}

// Copies whatever differs and reports it. The stale bits stay untouched because paint has no
// influence on glyph shapes or positions; SyncCache turns the result into a repaint.
bool sTextOnPathLayerCache::SetPaint(const sFillParams& f, const sStrokeParams& s, int32_t aa)
{
    bool changed = false;
    if (fill != f)
        fill = f, changed = true;
    if (stroke != s)
        stroke = s, changed = true;
    if (antialias != aa)
        antialias = aa, changed = true;
    return changed;
}

// Turns the text into glyph outlines in line coordinates. It does nothing unless stale bit 0 is
// set, and it hands over to PlaceGlyphs by clearing that bit and setting bit 1.
void sTextOnPathLayerCache::LayoutText()
{
    if (!(stale & 1))
        return;
    ++layouts;
    stale = (stale & ~1u) | 2u;
    glyphs.clear();
    // Glyphs are already cleared here, so empty text still reaches PlaceGlyphs, which resets the
    // bounds to zero.
    if (text.isEmpty())
        return;
    // Binding the font to the 1 x 1 device makes point sizes resolve at the record's resolution
    // rather than the screen's.
    const QFont font(format.font(), &device);
    const QFontMetricsF metrics(font, &device);
    spaceWidth = int(metrics.horizontalAdvance(QLatin1Char(' ')));
    twoThirdsHeight = int((metrics.ascent() + metrics.descent()) * 2.0 / 3.0);
    QTextLayout layout(text, font, &device);
    layout.setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    QTextLayout::FormatRange range;
    range.start = 0;
    range.length = text.size();
    range.format = format;
    layout.setFormats({range});
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(16000);
    layout.endLayout();
    QList<GlyphOutline> outlines;
    collectGlyphOutlines(layout, QPointF(0, 0), QRectF(), outlines);
    for (const GlyphOutline& g : outlines)
        glyphs.push_back(Private::sTextOnPathGlyph{g.character, g.baseline, g.path});
}

// Walks the segments with c as the length already passed and k as the last point kept, then steps
// p - c along the segment from k to i. Fewer than two points or a non-finite p gives false and
// leaves the outputs alone.
bool Private::PointAtArc(const std::vector<DPoint>& P, bool closed, double p, DPoint& at, DPoint& dir)
{
    const size_t n = P.size();
    if (n < 2 || !std::isfinite(p))
        return false;
    const auto result = [&](size_t k, size_t i, double c, double len) {
        dir = DPoint((P[i].x - P[k].x) / len, (P[i].y - P[k].y) / len);
        at = DPoint(P[k].x + dir.x * (p - c), P[k].y + dir.y * (p - c));
        return true;
    };
    if (closed) {
        double c = 0.0;
        size_t k = 0, i = 1;
        // A walk that makes no progress over a whole turn has no usable segment.
        size_t idle = 0;
        // The index wraps, so a position past the full length goes round again. On a closed square
        // of side 10, p = 45 passes four sides (c = 40), skips the repeated corner and lands 5
        // along the first side.
        while (c > 0 || i < n) {
            if (samePoint(P[i], P[k])) {
                k = i;
                ++idle;
            } else {
                const double len = distance(P[k], P[i]);
                if (len < 0.001) {
                    ++idle;
                } else if (std::fabs(p) <= c + len) {
                    return result(k, i, c, len);
                } else {
                    c += len;
                    k = i;
                    idle = 0;
                }
            }
            if (idle > n)
                return false;
            i = (i + 1) % n;
        }
        return false;
    }
    double c = 0.0;
    size_t k = 0;
    for (size_t i = 1; i < n; ++i) {
        const double len = distance(P[k], P[i]);
        // k stays put when a step is too short, so the next length is measured from the last kept
        // point and the direction is never divided by a tiny length.
        if (len < 0.001)
            continue;
        // The last segment accepts any larger p, and a negative p stops on the first one, which
        // extends the line straight beyond both ends.
        if (p > c + len && i < n - 1) {
            c += len;
            k = i;
        } else {
            return result(k, i, c, len);
        }
    }
    return false;
}

// Measures which glyphs fit the text area, finds where the run starts, then moves and turns each
// glyph at its centre. Expects points to be in running order already, reversed by SyncCache when
// orientation bit 2 is set.
void sTextOnPathLayerCache::PlaceGlyphs()
{
    if (!(stale & 2))
        return;
    ++placements;
    stale &= ~2u;
    placed.clear();
    combined = QPainterPath();
    combined.setFillRule(Qt::WindingFill);
    overflow = false;
    boundsW = boundsH = boundsX = boundsY = 0;
    if (glyphs.empty())
        return;
    const bool reversed = (orientation & 4) != 0;
    // Without a path the outlines keep their line coordinates and the text area has no effect.
    if (points.empty()) {
        for (const auto& g : glyphs)
            placed.push_back(g.outline);
    } else {
        const size_t n = points.size();
        double d = 0.0;
        for (size_t i = 1; i < n; ++i)
            d += distance(points[i - 1], points[i]);
        const bool closed = samePoint(points.front(), points.back());
        // An area whose start lies after its end runs across the path's start. With d = 100, start
        // 0.75 and end 0.25, E = 75 becomes -25 and the area is 50 long.
        double E = d * start, F = d * end;
        if (d > 0 && E > F)
            E -= std::ceil((E - F) / d) * d;
        double e = 0, L = 0;
        if (closed) {
            e = d > 0 ? std::fmod(E, d) : 0.0;
            // On a closed path the area is at most one full turn; on an open one it is cut at the
            // path's end and its length cannot go below zero.
            L = std::min(d, F - E);
        } else {
            e = std::min(E, d);
            L = (F > d ? d : std::max(F, e)) - e;
        }
        struct Rec { double width = 0, centre = 0; size_t glyph = 0; DPoint at, dir; };
        std::vector<Rec> recs;
        double w = 0, a = 0;
        if (L > 0) {
            // Negative spacing is limited to one space width, so a blank never moves the run
            // backwards: with spaceWidth 4, a spacing of -9 becomes -4. Justified text ignores the
            // spacing and gets its gaps below.
            a = alignment == 3 ? 0.0 : double(std::max(letterSpacing, -spaceWidth));
            int s = 0;
            for (size_t gi = 0; gi < glyphs.size(); ++gi) {
                const QRectF r = glyphs[gi].outline.boundingRect();
                Rec rec;
                rec.glyph = gi;
                if (r.width() > 0 || r.height() > 0) {
                    // The first glyph that would pass the end of the area stops the run, and
                    // everything after it is dropped too.
                    if (s + r.right() > L) {
                        overflow = true;
                        break;
                    }
                    rec.width = r.width();
                    rec.centre = (r.left() + r.right()) / 2;
                    // r.right() already contains the advances of earlier glyphs, so w is set
                    // rather than added to, and s carries just the extra spacing. For the third
                    // glyph with right edge 30 and a = 2, s is 4 and w is 36.
                    w = s + r.right() + a;
                } else {
                    if (spaceWidth + w > L) {
                        overflow = true;
                        break;
                    }
                    w += spaceWidth + a;
                }
                recs.push_back(rec);
                s += int(a);
            }
            if (w > 0)
                w -= a;
        }
        // Trailing blanks take no part in the alignment.
        double v = w;
        bool first = true;
        // w keeps the full run for the comparison with L, while v shrinks to the part being
        // aligned. The spacing after the last record is already gone from w, so the first blank
        // removed takes off its space width alone.
        while (!recs.empty() && std::fabs(recs.back().width) <= kEps) {
            recs.pop_back();
            v -= first ? spaceWidth : spaceWidth + a;
            first = false;
        }
        if (!recs.empty()) {
            double I = 0, h = a;
            const double m = std::max(w, L);
            const size_t count = recs.size();
            // Centred or justified text with no room to spare falls back to the start position. On
            // a reversed path the area is mirrored: with d = 100, e = 20 and L = 30 it covers 50
            // to 80 of the reversed points.
            if (alignment == 0 || ((alignment == 1 || alignment == 3) && v >= m)) {
                I = offset + (reversed ? d - (e + L) : e);
            } else if (alignment == 2) {
                I = (reversed ? d - e : e + L) - v - offset;
            } else if (alignment == 1) {
                I = offset + e + (m - v) / 2;
                // The start is worked out in path direction and then mirrored. With d = 100, a run
                // of 10 starting at 30 starts at 60 when reversed.
                if (reversed)
                    I = d - (I + v);
            } else {
                I = offset + e;
                if (count > 1) {
                    // Justify spreads the free length over the gaps: m = 100, v = 70 and four
                    // glyphs give 10 per gap, so the last glyph moves by 30. A single glyph has no
                    // gap and stays at the start.
                    h = (m - v) / double(count - 1);
                    v = m;
                }
                if (reversed)
                    I = d - (I + v);
            }
            // Brings the start into 0..d, since an offset or an area across the path's start can
            // push it outside.
            if (closed && d > 0) {
                while (I < 0)
                    I += d;
                if (I > d)
                    I = std::fmod(I, d);
            }
            for (Rec& r : recs) {
                if (r.width > 0 && !Private::PointAtArc(points, closed, I + r.centre, r.at, r.dir))
                    r.width = 0;
                I += h;
            }
            // A positive S lifts the glyph off the path. With twoThirdsHeight = 12, superscript
            // goes up by 6 and subscript down by 2.
            int S = baselineShift;
            if (verticalAlignment == 2)
                S -= twoThirdsHeight / 6;
            else if (verticalAlignment == 1)
                S += twoThirdsHeight / 2;
            // Orientation 4 alone gives -1, -1, a half turn. It cancels the half turn that the
            // reversed points add to theta, so a glyph keeps the heading it would have on the
            // unreversed path.
            double sx = (orientation & 2) ? -1 : 1, sy = (orientation & 1) ? -1 : 1;
            if (orientation & 6)
                sx = -sx, sy = -sy;
            for (const Rec& r : recs) {
                if (std::fabs(r.width) <= kEps)
                    continue;
                const auto& g = glyphs[r.glyph];
                const double theta = std::atan2(r.dir.y, r.dir.x);
                // QTransform products apply from left to right: the glyph's centre and shifted
                // baseline go to (0, 0), then it is mirrored, turned and moved to its point.
                // Another order would turn it about the wrong point.
                const QTransform t = QTransform::fromTranslate(-r.centre, -(S + g.baseline))
                                     * QTransform::fromScale(sx, sy)
                                     * QTransform(std::cos(theta), std::sin(theta), -std::sin(theta), std::cos(theta), 0, 0)
                                     * QTransform::fromTranslate(r.at.x, r.at.y);
                QPainterPath q = t.map(g.outline);
                q.setFillRule(Qt::WindingFill);
                placed.push_back(q);
            }
        }
    }
    QRectF u;
    for (const QPainterPath& q : placed) {
        combined.addPath(q);
        const QRectF r = q.boundingRect();
        if (r.width() > 0 && r.height() > 0)
            u = u.isNull() ? r : u.united(r);
    }
    if (!u.isNull()) {
        boundsX = u.left(), boundsY = u.top(), boundsW = u.width(), boundsH = u.height();
        // The outline is moved to start at (0, 0), and its document position survives in boundsX
        // and boundsY alone.
        if (boundsX != 0 || boundsY != 0)
            combined.translate(-boundsX, -boundsY);
    }
}

// ---- the record ------------------------------------------------------------------------------

TextOnPathLayer::sDataHolder::~sDataHolder() = default;

// Copies the flagged parts of the record into the cache and sets stale bits where a value really
// differs. The path step must come before the orientation step, because a new path may have to be
// reversed there.
void TextOnPathLayer::sDataHolder::SyncCache(uint32_t f, BufferMgr& buffers)
{
    if (f == 0)
        return;
    auto cache = sTextOnPathLayerCache::Get(buffers);
    sTextOnPathLayerCache& c = *cache;
    // The cache was last filled from another record, so the caller's flags say nothing about what
    // differs and everything is compared.
    if (c.holderId != tag()) {
        c.holderId = tag();
        f = 127;
    }
    if (f & 1) {
        const QTextCharFormat fmt = characterFormat(*this);
        if (fmt != c.format) {
            c.format = fmt;
            c.verticalAlignment = verticalAlignment;
            c.stale = 3;
        }
    }
    if ((f & 8) && text != c.text) {
        c.text = text;
        c.stale = 3;
    }
    if (f & 0x10) {
        const int dx = dotsPerMetre(resolutionX), dy = dotsPerMetre(resolutionY);
        if (dx != c.device.dotsPerMeterX() || dy != c.device.dotsPerMeterY()) {
            c.device.setDotsPerMeterX(dx);
            c.device.setDotsPerMeterY(dy);
            c.stale = 3;
        }
    }
    // The fresh points run in path order, but the cached ones may be stored reversed, so they are
    // then compared from the far end.
    if (f & 0x20) {
        std::vector<DPoint> fresh = flattenedPath(*this);
        bool same = fresh.size() == c.points.size();
        const bool backwards = (c.orientation & 4) != 0;
        for (size_t i = 0; same && i < fresh.size(); ++i) {
            const DPoint& q = backwards ? c.points[c.points.size() - 1 - i] : c.points[i];
            same = fresh[i] == q;
        }
        if (!same) {
            c.points.swap(fresh);
            c.stale |= 2;
            // The new points are not reversed yet. Clearing the bit and forcing flag 0x40 lets the
            // orientation step see a difference and reverse them if the record still asks for it.
            if (c.orientation & 4) {
                c.orientation &= ~4;
                f |= 0x40;
            }
        }
    }
    if (f & 2) {
        if (c.start != start || c.end != end || c.alignment != alignment || c.offset != offset
            || c.baselineShift != baselineShift || c.letterSpacing != letterSpacing)
            c.stale |= 2;
        c.start = start, c.end = end, c.alignment = alignment, c.offset = offset;
        c.baselineShift = baselineShift, c.letterSpacing = letterSpacing;
    }
    // The points are reversed only when bit 2 flips; a change of the mirror bits alone just needs
    // a new placement.
    if ((f & 0x40) && orientation != c.orientation) {
        if ((orientation ^ c.orientation) & 4)
            std::reverse(c.points.begin(), c.points.end());
        c.orientation = orientation;
        c.stale |= 2;
    }
    // New paint marks the record dirty without touching the stale bits, so it is repainted from
    // the outlines already placed.
    if ((f & 4) && c.SetPaint(fill, stroke, antialias))
        dirty = true;
    if (c.stale)
        dirty = true;
}

// Must run before the cache's points, outlines or overflow flag are read for this record. A
// repeated call costs little, as no flags are pending and no stale bits are set.
void TextOnPathLayer::sDataHolder::Prepare(BufferMgr& buffers)
{
    auto cache = sTextOnPathLayerCache::Get(buffers);
    uint32_t f = pendingSync;
    pendingSync = 0;
    // SyncCache returns at once for zero flags, before it looks at the holder. Without this check
    // a record with nothing pending would take over another record's glyphs and box.
    if (cache->holderId != tag())
        f = 127;
    SyncCache(f, buffers);
    cache->LayoutText();
    cache->PlaceGlyphs();
    contentW = cache->boundsW, contentH = cache->boundsH;
    contentX = cache->boundsX, contentY = cache->boundsY;
}

void TextOnPathLayer::sDataHolder::SetPath(const DocPath::ptr_t& docPath, BufferMgr& buffers)
{
    path = docPath;
    pendingSync |= 0x20;
    Prepare(buffers);
}

void TextOnPathLayer::sDataHolder::SetPath(const VPaths::ptr_t& paths, const DAffineTransform& matrix,
                                           BufferMgr& buffers)
{
    if (!paths) {
        SetPath(DocPath::ptr_t(), buffers);
        return;
    }
    DocPath::ptr_t p(new DocPath());
    DocPath::sDataHolder& d = *p->GetDataForEdit();
    d.paths = paths;
    if (!matrix.isIdentity()) {
        // The set still belongs to the caller as well, so the set and each path in it are made
        // private before the matrix changes them.
        VPaths* own = VPaths::Detach(d.paths);
        for (size_t i = 0; i < own->size(); ++i)
            if ((*own)[i])
                own->DetachPath(i)->Transform(matrix, false);
    }
    // A document path keeps its set at (0, 0) and the corner in its origin.
    XFormUtils::XFormParams none;
    none.Reset();
    d.Normalize(none);
    d.Render(nullptr);
    SetPath(p, buffers);
}

const VPaths* TextOnPathLayer::sDataHolder::PathSet() const
{
    return path && path->GetData() ? path->GetData()->paths.get() : nullptr;
}

DAffineTransform TextOnPathLayer::sDataHolder::PathMatrix() const
{
    return path && path->GetData() ? path->GetData()->GetXForm(1).matrix : DAffineTransform();
}

// Measured on the flattened points, so it is the length of the polyline; reversal does not alter
// it, and without a path it is 0.
double TextOnPathLayer::sDataHolder::PathLength(BufferMgr& buffers)
{
    Prepare(buffers);
    const auto& P = sTextOnPathLayerCache::Get(buffers)->points;
    double d = 0.0;
    for (size_t i = 1; i < P.size(); ++i)
        d += distance(P[i - 1], P[i]);
    return d;
}

bool TextOnPathLayer::sDataHolder::IsOverflowed(BufferMgr& buffers)
{
    Prepare(buffers);
    return sTextOnPathLayerCache::Get(buffers)->overflow;
}

XFormUtils::XFormParams TextOnPathLayer::sDataHolder::GetXForm() const
{
    XFormUtils::XFormParams p;
    p.Reset();
    // An empty content box leaves the parameters as Reset made them. The box covers the glyph
    // outlines without the stroke outset.
    if (contentW > 0 && contentH > 0)
        p.SetBox(DPoint(contentX, contentY), DPoint(contentW, contentH));
    return p;
}

// Paints the cached outline into the plane, or clears the plane when there is no content or no
// paint. The dirty flag is neither read nor changed here; UpdateContent handles it.
void TextOnPathLayer::sDataHolder::Render(const ISize& documentSize, BufferMgr& buffers, std::vector<IRect>* changed)
{
    Prepare(buffers);
    auto cache = sTextOnPathLayerCache::Get(buffers);
    const double w = contentW, h = contentH, x = contentX, y = contentY;
    if (w <= 0 || h <= 0 || (!fill.IsOn() && stroke.mode == 0)) {
        ClearVectorContent(plane, changed);
        return;
    }
    const double o = StrokeOutset();
    if (!PlaceableBox(x - o, y - o, x + w + o, y + h + o)) {
        ClearVectorContent(plane, changed);  // placed beyond any pixel
        return;
    }
    // The plane starts on a whole pixel and the fraction stays in the matrix, so glyphs keep their
    // exact position. With x = 10.3 and o = 1.5, ox is 8 and the box starts at 2.3 inside the
    // plane.
    const int ox = int(std::floor(x - o)), oy = int(std::floor(y - o));
    XFormUtils::XFormParams p;
    p.Reset();
    p.SetBox(DPoint(x - ox, y - oy), DPoint(w, h));
    const DRect m = p.MapRect(DRect(0, 0, w, h));
    VectorRenderJob job;
    // The stroke reaches o past the box, also where the box's left edge rounds down past int(o).
    const int reach = int(std::ceil(o));
    // With m from 2.3 to 22.3 and o = 1.5, the first form gives 23 + 2 - 2 = 23 and the second 23
    // + 2 = 25. The stroke ends at 23.8, so the larger value is needed.
    job.width = std::max(int(std::ceil(m.right)) + 2 * int(o) - std::max(0, int(std::floor(m.left))),
                         int(std::ceil(m.right)) + reach);
    job.height = std::max(int(std::ceil(m.bottom)) + 2 * int(o) - std::max(0, int(std::floor(m.top))),
                          int(std::ceil(m.bottom)) + reach);
    if (job.width < 1 || job.height < 1)
        return;
    job.path = cache->combined;
    job.matrix = p.matrix;
    job.fill = fill;
    job.stroke = stroke;
    job.antialias = antialias != 0;
    job.planeOrigin = IPoint(ox, oy);
    job.documentSize = documentSize;
    RenderVectorContent(plane, job, &buffers, changed);
}

// ---- the layer -------------------------------------------------------------------------------

TextOnPathLayer::TextOnPathLayer()
{
    setObjectName(QStringLiteral("TextOnPathLayer"));
}

TextOnPathLayer::TextOnPathLayer(const TextOnPathLayer& other) : Layer(other), data_(other.data_) {}

TextOnPathLayer::~TextOnPathLayer() = default;

TextOnPathLayer* TextOnPathLayer::Clone() const
{
    return new TextOnPathLayer(*this);
}

// The copy gets a new tag, so its next Prepare compares everything with the cache; parts that
// match are not laid out again. An empty slot returns null.
TextOnPathLayer::sDataHolder* TextOnPathLayer::DetachData(DataPtr& slot)
{
    if (slot && slot->refCount() >= 2)
        slot = DataPtr(new sDataHolder(*slot));
    return slot.get();
}

XFormUtils::XFormParams TextOnPathLayer::GetXForm() const
{
    if (data_)
        return data_->GetXForm();
    XFormUtils::XFormParams p;
    p.Reset();
    return p;
}

void TextOnPathLayer::UpdateContent(const ISize& documentSize, BufferMgr& buffers, std::vector<IRect>* changed)
{
    if (!data_)
        return;
    sDataHolder& d = *data_;
    // Prepare comes before the test because syncing is what sets dirty after a pending change, and
    // because the position below needs the new content box.
    d.Prepare(buffers);
    if (!d.dirty)
        return;
    d.dirty = false;
    const double o = d.StrokeOutset();
    if (GetPosition().x != d.contentX - o || GetPosition().y != d.contentY - o)
        SetPosition(d.contentX - o, d.contentY - o);
    d.Render(documentSize, buffers, changed);
}

// Without a record or a path nothing moves, not even the layer's position. Both the record and its
// path are detached first, so copies of this layer stay where they are.
void TextOnPathLayer::Translate(const DPoint& delta, const ISize&, BufferMgr*)
{
    if (!data_ || !data_->path)
        return;
    sDataHolder& d = *DetachData(data_);
    DocPath::ptr_t::Detach(d.path)->Translate(delta.x, delta.y);
    // The cache still holds the old points; the next render must take the moved path.
    d.pendingSync |= 0x20;
    d.contentX += delta.x;
    d.contentY += delta.y;
    SetPosition(GetPosition().x + delta.x, GetPosition().y + delta.y);
}

void TextOnPathLayer::Transform(const Layer& sourceLayer, const XFormUtils::XFormParams& t, const ISize& documentSize,
                                BufferMgr* buffers, uint32_t, DataStorage::ProgressData*)
{
    // Written as a negated comparison so that a NaN size is rejected as well.
    if (!(t.sizeX > 0) || !(t.sizeY > 0))
        return;
    const auto* source = qobject_cast<const TextOnPathLayer*>(&sourceLayer);
    if (!source || !source->data_)
        return;
    // This extra reference forces DetachData to copy when source and target share a record, or
    // when the source is this layer. The values in from therefore stay unchanged while d is
    // edited.
    const DataPtr from = source->data_;
    MarkChanged();
    if (!data_)
        data_ = from;
    sDataHolder& d = *DetachData(data_);
    BufferMgr local;
    BufferMgr& mgr = buffers ? *buffers : local;
    uint32_t g = 0;
    // The path is taken from the source each time, so repeated calls with the same source do not
    // add up. Text and style stay those of this layer if it already had a record.
    if (from->path) {
        d.path = from->path;
        DocPath::ptr_t::Detach(d.path)->Transform(*from->path, t, &mgr);
        g = 0x20;
    }
    const int dpi = OptionValue(&mgr.Options(), QStringLiteral("DPI"));
    if (dpi != 0 && std::fabs(dpi - from->resolutionY) > kEps) {
        d.resolutionX = d.resolutionY = dpi;
        g |= 0x10;
    }
    // The mere presence of the option counts, not its value. A pure mirror (scaleY -1) leaves the
    // font alone; -1.5 turns 10 points into 15, and the result is never below 1.
    if (std::fabs(std::fabs(t.scaleY) - 1.0) > kEps && mgr.Options().count(QStringLiteral("ResizeFont"))) {
        d.fontSize = std::max(1, int(std::lround(std::fabs(t.scaleY) * from->fontSize)));
        g |= 1;
    }
    if (g == 0)
        return;
    // These changes are not in pendingSync, so they must be passed to the cache here; otherwise
    // UpdateContent could find nothing stale and skip the render.
    d.SyncCache(g, mgr);
    UpdateContent(documentSize, mgr, nullptr);
}

int TextOnPathLayer::CalcBounds(const IRect* dirty)
{
    CalcRenderedBounds(*this, data_ ? &data_->plane : nullptr, dirty);
    return 0;
}

const Layer::PixelPlane& TextOnPathLayer::GetPixelPlane() const
{
    return data_ ? data_->plane : EmptyPlane();
}

void TextOnPathLayer::UpdateThumbnail(const DocumentFormat& document, int mode)
{
    Layer::UpdateThumbnail(document, mode);
    // The detach function is handed over so that the helper can make the record private through
    // the same rule as every other change here.
    if (!(mode & 1))
        FitRenderedPlane(data_, document, [](DataPtr& slot) { return DetachData(slot); });
}

void TextOnPathLayer::Accept(LayerVisitor& visitor)
{
    visitor.VisitTextOnPathLayer(*this);
}

void TextOnPathLayer::SetDataHolder(const DataPtr& data)
{
    data_ = data;
    MarkChanged();
}

// The slot is handed out as it is, possibly still shared, so a caller has to run DetachData on it
// before writing to the record.
TextOnPathLayer::DataPtr& TextOnPathLayer::GetDataForEdit()
{
    MarkChanged();
    return data_;
}

} // namespace Orvex::Document
