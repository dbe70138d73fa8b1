#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QTextLayout;

// Turns a laid-out text into one outline record per glyph (for text placed along a path).

namespace Orvex::Document {

struct GlyphOutline {
    quint32 color = 0xff000000u; // ARGB of the character format's foreground brush, else opaque black
    ushort character = 0;        // the UTF-16 unit of the text at the glyph
    double baseline = 0.0;       // y of the glyph's baseline in layout coordinates (pixels)
    QPainterPath path;           // winding fill: the glyph at (x, baseline) plus its decorations
};

// Appends the records of every line of the layout that meets the clip (a clip without positive
// width and height means no clip). origin is added to the layout's own position.
void collectGlyphOutlines(QTextLayout& layout, const QPointF& origin, const QRectF& clip,
                          QList<GlyphOutline>& out);

// Appends the records of one line.
void collectLineGlyphOutlines(QTextLayout& layout, int lineNumber, const QPointF& origin,
                              QList<GlyphOutline>& out);

} // namespace Orvex::Document
