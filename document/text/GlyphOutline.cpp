/*
 * Breaks the lines of a laid-out text into one record per shaped glyph, holding colour, character,
 * baseline and a path in the coordinates of the given origin. collectGlyphOutlines narrows the
 * layout to a range of lines by the clip and hands each to collectLineGlyphOutlines. That one
 * walks the line's characters, asks the layout for the glyphs behind each, adds decorations to
 * their outlines and sorts the result by x. Records are appended, so what the caller's list
 * already holds stays in front.
 */
#include "document/text/GlyphOutline.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace Orvex::Document {

namespace {

// Characters whose items draw no glyphs: separators, non-breaking spaces, tabs, inline objects.
bool isSkippedCharacter(ushort c)
{
    return c == 0x2028 || c == 0x2029 || c == '\n' || c == '\r' || c == 0x00A0 || c == 0x202F || c == '\t'
           || c == 0xFFFC;
}

// The layout's additional format at a text position (later ranges win, as in the layout's merge).
QTextCharFormat formatAt(const QTextLayout& layout, int position)
{
    // Merging overrides only the properties a range sets: a range giving a colour and an
    // overlapping one giving superscript both take effect. A range starting at 3 with length 2
    // covers positions 3 and 4.
    QTextCharFormat format;
    for (const QTextLayout::FormatRange& range : layout.formats())
        if (position >= range.start && position < range.start + range.length)
            format.merge(range.format);
    return format;
}

// A foreground property that holds an empty brush counts as no colour, so such text comes out
// opaque black and not invisible.
quint32 colorOf(const QTextCharFormat& format)
{
    if (format.hasProperty(QTextFormat::ForegroundBrush)) {
        const QBrush brush = format.foreground();
        if (brush.style() != Qt::NoBrush)
            return brush.color().rgba();
    }
    return 0xff000000u;
}

// The record has no x of its own, so x is carried beside it until the line has been sorted.
struct PendingGlyph {
    double x;
    GlyphOutline record;
};

} // namespace

void collectLineGlyphOutlines(QTextLayout& layout, int lineNumber, const QPointF& origin, QList<GlyphOutline>& out)
{
    if (lineNumber < 0 || lineNumber >= layout.lineCount())
        return;
    const QTextLine line = layout.lineAt(lineNumber);
    const QString text = layout.text();
    // Positions of the text engine are 26.6 fixed point; the origin's y is truncated to it.
    const double originY = std::trunc(64.0 * origin.y()) / 64.0;

    QList<PendingGlyph> pending;
    QSet<QPair<quint32, QPair<qint64, qint64>>> seen; // one record per shaped glyph (clusters)
    const int end = line.textStart() + line.textLength();
    for (int i = line.textStart(); i < end && i < text.size(); ++i) {
        const ushort c = text.at(i).unicode();
        if (isSkippedCharacter(c))
            continue;
        const QTextCharFormat format = formatAt(layout, i);
        const quint32 color = colorOf(format);
        // Asking for one character at a time ties each glyph to that character's format. A cluster
        // of several characters can return the same glyph for each of them, which the seen set
        // filters out; the first character then gives the record its colour and code unit.
        const QList<QGlyphRun> runs = line.glyphRuns(i, 1);
        for (const QGlyphRun& run : runs) {
            const QRawFont raw = run.rawFont();
            const QVector<quint32> indexes = run.glyphIndexes();
            const QVector<QPointF> positions = run.positions();
            const QVector<QPointF> advances = raw.advancesForGlyphIndexes(indexes);
            // Super- and subscript move the item's baseline by a part of its font's height
            // (26.6 integers, divisions truncating), as the layout's own drawing does.
            const qint64 height64 = qint64(std::lround(raw.ascent() * 64)) + qint64(std::lround(raw.descent() * 64));
            // With an ascent of 12 and a descent of 4, height64 is 1024: superscript moves up by
            // 512/64 = 8, subscript down by 170/64 = 2.65625.
            double shift = 0.0;
            if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
                shift = -double(height64 / 2) / 64.0;
            else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
                shift = double(height64 / 6) / 64.0;
            // Only the decoration metrics come from this font; the glyph shapes come from the raw
            // font. Its size follows the raw font's, kept at 1 or more because Qt does not accept
            // a pixel size of zero.
            QFont decorationFont = layout.font().resolve(format.font());
            decorationFont.setPixelSize(std::max(1, int(std::lround(raw.pixelSize()))));
            const QFontMetricsF metrics(decorationFont);
            for (int g = 0; g < indexes.size(); ++g) {
                const QPointF pos = positions.value(g);
                // The position is part of the key, in 1/64 steps, so a letter that occurs twice in
                // the line keeps both records.
                const auto key = qMakePair(indexes[g], qMakePair(qint64(std::lround(pos.x() * 64)),
                                                                  qint64(std::lround(pos.y() * 64))));
                if (seen.contains(key))
                    continue;
                seen.insert(key);
                const double x = origin.x() + pos.x();
                const double y = originY + pos.y() + shift;
                QPainterPath path;
                // With odd-even filling, the place where a descender crosses the underline would
                // turn into a hole.
                path.setFillRule(Qt::WindingFill);
                path.addPath(raw.pathForGlyph(indexes[g]).translated(x, y));
                const double advance = advances.value(g).x();
                const double thickness = std::max(1.0, metrics.lineWidth());
                // y grows downwards, so the underline is added to the baseline while the other two
                // bars are subtracted. Each glyph carries its own stretch of bar, as wide as its
                // advance.
                if (run.underline())
                    path.addRect(QRectF(x, y + metrics.underlinePos(), advance, thickness));
                if (run.overline())
                    path.addRect(QRectF(x, y - (metrics.ascent() + 1), advance, thickness));
                if (run.strikeOut())
                    path.addRect(QRectF(x, y - metrics.ascent() / 3, advance, thickness));
                pending.append({x, GlyphOutline{color, c, y, path}});
            }
        }
    }
    // Visual order: left to right along the line.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const PendingGlyph& a, const PendingGlyph& b) { return a.x < b.x; });
    for (const PendingGlyph& p : pending)
        out.append(p.record);
}

void collectGlyphOutlines(QTextLayout& layout, const QPointF& origin, const QRectF& clip, QList<GlyphOutline>& out)
{
    if (layout.lineCount() == 0)
        return;
    const QPointF start = origin + layout.position();
    const bool clipped = clip.width() > 0 && clip.height() > 0;
    // Line positions are relative to the layout, so the clip is moved there: a clip from 120 to
    // 170 with the layout at 100 becomes 20 to 70.
    const double clipTop = clipped ? clip.y() - start.y() : 0.0;
    const double clipBottom = clipped ? clipTop + clip.height() : 0.0;

    int first = 0;
    int last = layout.lineCount();
    if (clipped) {
        for (int n = 0; n < layout.lineCount(); ++n) {
            const QTextLine line = layout.lineAt(n);
            // Stopping at the first line below the clip relies on lines running from top to
            // bottom. A line that starts exactly on the clip's lower edge is still taken.
            if (line.y() > clipBottom) {
                last = n;
                break;
            }
            double bottom = line.y() + line.ascent() + line.descent();
            if (line.leadingIncluded())
                bottom += line.leading();
            if (bottom < clipTop)
                first = n;
        }
    }
    for (int n = first; n < last; ++n)
        collectLineGlyphOutlines(layout, n, start, out);
}

} // namespace Orvex::Document
