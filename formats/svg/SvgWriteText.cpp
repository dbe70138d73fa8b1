// Text layers as SVG "text" with one "tspan" per run of equally formatted characters, placed and
// transformed over the layer's text box; text on a path as "text" whose "textPath" refers to
// the path written in "defs".
#include "formats/svg/SvgDocumentWriter.h"

#include "formats/svg/SvgLength.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

constexpr double kDegrees = 57.29577951308232;

// Characters of one block that share a format. Position and box belong to the whole block, in
// layout pixels, and are repeated in each of its runs.
struct TextRun
{
    QString text;
    bool startsBlock = false;
    QPointF blockPosition;
    QRectF blockBox;
    QColor colour;
    double pointSize = 0;
    QString family;
    int weight = 50;
    QFont font;
};

// Joins neighbouring fragments of equal format. A run never spans two blocks, and a block without
// text yields no run, so it shows only as a gap in the positions of later blocks.
std::vector<TextRun> collectRuns(const QTextDocument& document)
{
    std::vector<TextRun> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const QPointF position = layout ? layout->position() : QPointF();
        const QRectF box = layout ? layout->boundingRect() : QRectF();
        bool first = true;
        QTextCharFormat previous;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            // The first test also protects runs.back(), as no run of this block exists yet.
            if (!first && format == previous) {
                runs.back().text += fragment.text();
                continue;
            }
            TextRun run;
            run.text = fragment.text();
            run.startsBlock = first;
            run.blockPosition = position;
            run.blockBox = box;
            run.colour = format.foreground().color();
            run.pointSize = format.doubleProperty(QTextFormat::FontPointSize);
            run.family = format.stringProperty(QTextFormat::FontFamily);
            // A missing property would read as 0, which FontWeightName turns into "100"; 50 is the
            // normal weight on this scale.
            run.weight = format.hasProperty(QTextFormat::FontWeight) ? format.intProperty(QTextFormat::FontWeight) : 50;
            run.font = format.font();
            runs.push_back(run);
            previous = format;
            first = false;
        }
    }
    return runs;
}

// A point is 1/72 inch, so 36 points become 0.5 inch.
QVariant fontSizeLength(double points)
{
    SVG::Length l;
    l.unit = SVG::Length::Inch;
    l.value = points / 72.0;
    return QVariant::fromValue(l);
}

// Matches QFont's named stretch percentages exactly; 100 and values in between, such as 110, give
// "normal".
QByteArray stretchName(int stretch)
{
    switch (stretch) {
    case 50: return "ultra-condensed";
    case 62: return "extra-condensed";
    case 75: return "condensed";
    case 87: return "semi-condensed";
    case 112: return "semi-expanded";
    case 125: return "expanded";
    case 150: return "extra-expanded";
    case 200: return "ultra-expanded";
    default: return "normal";
    }
}

// Writes a single keyword: strike-out wins over underline, and underline over overline.
QByteArray decoration(const QFont& font)
{
    if (font.strikeOut())
        return "line-through";
    if (font.underline())
        return "underline";
    if (font.overline())
        return "overline";
    return "none";
}

// Takes radians; with y growing downwards, a positive angle turns clockwise.
DPoint rotate(const DPoint& p, double a)
{
    return DPoint(p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a));
}

// M1: scale, shear, rotate; M2 its inverse with the resolution's scale.
struct TextMaps
{
    // hx and hy are shear factors rather than angles, and angle is in radians. m2 divides by sx2
    // and sy2, so neither may be zero.
    double sx1, sy1, hx, hy, angle, sx2, sy2;
    DPoint m1(DPoint p) const
    {
        p = DPoint(p.x * sx1, p.y * sy1);
        // Both coordinates are computed from the old p before it is replaced, so neither shear
        // sees the other's result.
        p = DPoint(p.x + hx * p.y, p.y + hy * p.x);
        return rotate(p, angle);
    }
    DPoint m2(DPoint p) const
    {
        p = rotate(p, -angle);
        p = DPoint(p.x - hx * p.y, p.y - hy * p.x);
        return DPoint(p.x / sx2, p.y / sy2);
    }
};

// The text's own box, or the page for a gradient anchored in the document.
DRect gradientBox(const TextOnPathLayer::sDataHolder& t, int width, int height)
{
    if (!t.fill.alignWithLayer)
        return DRect(0, 0, width, height);
    // The width is cut to whole pixels before the position is added: x = 10.7 and width 50.6 give
    // left 10 and right trunc(50 + 10.7) = 60.
    return DRect(std::trunc(t.contentX), std::trunc(t.contentY), std::trunc(std::trunc(t.contentW) + t.contentX),
                 std::trunc(std::trunc(t.contentH) + t.contentY));
}

}  // namespace

// Maps Qt's 0 to 99 weight scale to CSS names. Only the exact steps are known; 50 and anything
// unlisted become "normal".
QByteArray FontWeightName(int weight)
{
    switch (weight) {
    case 0: return "100";
    case 12: return "200";
    case 25: return "300";
    case 57: return "500";
    case 63: return "600";
    case 75: return "bold";
    case 81: return "800";
    case 87: return "900";
    default: return "normal";
    }
}

// Works out where the first baseline must start for the transformed text box to land on the
// record's position, then writes that point in the element's own coordinates, because the
// element's transform applies to x and y as well.
void SvgDocumentWriter::WriteText(const SVGLayerStruct& record)
{
    if (!record.textData || !record.textData->document)
        return;
    const TextLayer::sDataHolder& t = *record.textData;
    const std::vector<TextRun> runs = collectRuns(*t.document);
    if (runs.empty())
        return;
    SVG::GroupNode* text = tree.BeginText();
    if (!record.name.isEmpty())
        text->SetAttribute("id", record.name.toUtf8());
    const double resX = t.resolutionX > 0 ? t.resolutionX : 96.0, resY = t.resolutionY > 0 ? t.resolutionY : 96.0;
    // SVG places text by its baseline, so the first run's font size in pixels serves as the
    // distance from the box top to the first baseline: 12 points at 96 dpi are 16 pixels.
    const double fontPx = resY * runs.front().pointSize / 72.0;
    // Point text aligned right or centred is anchored at its end or middle; the positions
    // written below are then that point of each line, not its left edge.
    double anchor = 0;
    if (!t.HasFixedBox()) {
        // The first block's alignment decides for the whole element.
        const Qt::Alignment align = t.document->begin().blockFormat().alignment();
        if (align & Qt::AlignRight) {
            text->SetAttribute("text-anchor", QByteArray("end"));
            anchor = 1;
        } else if (align & Qt::AlignHCenter) {
            text->SetAttribute("text-anchor", QByteArray("middle"));
            anchor = 0.5;
        }
    }
    const double angle = double(t.angle) / kDegrees;
    const TextMaps maps{t.scaleX, t.scaleY, t.shearX, t.shearY, angle, resX * t.scaleX / 96.0, resY * t.scaleY / 96.0};
    const QSizeF size = t.GetContentSize();
    const double w = size.width(), h = size.height();
    double mx = 0, my = 0;
    bool first = true;
    // Finds the left and top of the box after scale, shear and rotation. All four corners are
    // needed, since a rotation can make any of them the outermost.
    for (const DPoint corner : {DPoint(0, -fontPx), DPoint(0, h - fontPx), DPoint(w, -fontPx), DPoint(w, h - fontPx)}) {
        const DPoint p = maps.m1(corner);
        mx = first ? p.x : std::min(mx, p.x);
        my = first ? p.y : std::min(my, p.y);
        first = false;
    }
    // Untransformed, with fontPx = 16 and the record at (100,50), mx is 0 and my is -16, so the
    // baseline starts at (100,66).
    const double ax = record.x - mx, ay = record.y - my;
    const DPoint a = maps.m2(DPoint(ax, ay));
    // Layout pixels at the text's resolution to the element's own units.
    const double toLocal = 96.0 / resX;
    // For centred text at 192 dpi with a block 300 wide, this moves x by 0.5 * 300 * 0.5 = 75
    // units.
    text->SetAttribute("x", a.x + anchor * runs.front().blockBox.width() * toLocal);
    text->SetAttribute("y", a.y);
    // The order mirrors m2, which undoes rotation, shear and scale in that sequence; changing one
    // without the other moves the text.
    text->AppendRotate(double(t.angle));
    text->AppendSkew(std::atan(t.shearX) * kDegrees, std::atan(t.shearY) * kDegrees);
    text->AppendScale(maps.sx2, maps.sy2);
    // Where the next block would begin if all blocks followed each other on one line.
    double runningX = ax;
    for (const TextRun& run : runs) {
        SVG::Node* span = tree.AddTspan(run.text);
        span->SetAttribute("fill", run.colour);
        span->SetAttribute("font-size", fontSizeLength(run.pointSize));
        span->SetAttribute("font-family", run.family);
        span->SetAttribute("font-weight", FontWeightName(run.weight));
        const int style = int(run.font.style());
        span->SetAttribute("font-style", QByteArray(style == 1 ? "italic" : style == 2 ? "oblique" : "normal"));
        span->SetAttribute("font-stretch", stretchName(run.font.stretch()));
        span->SetAttribute("text-decoration", decoration(run.font));
        if (run.startsBlock) {
            const double bx = ax + run.blockPosition.x(), by = ay + run.blockPosition.y();
            const DPoint mapped = maps.m2(DPoint(bx, by));
            const bool laterBlock = &run != &runs.front();
            // A block that begins exactly at that place needs no x. Anchored text needs one for
            // each later block, because the anchor point depends on that block's own width.
            if (bx != runningX || (anchor != 0 && laterBlock))
                span->SetAttribute("x", mapped.x + anchor * run.blockBox.width() * toLocal);
            // The first line takes its y from the text element; a later line without y would
            // continue on the current one.
            if (by != ay)
                span->SetAttribute("y", mapped.y);
            runningX += run.blockBox.width();
        }
    }
    tree.EndElement();
}

// Writes the text along the path registered under the layer's id, or as plain text when no path is
// set or registered.
void SvgDocumentWriter::WriteTextOnPath(const SVGLayerStruct& record)
{
    if (!record.textOnPathData)
        return;
    const TextOnPathLayer::sDataHolder& t = *record.textOnPathData;
    const auto name = m_options.pathNames.find(record.layerId);
    const bool withPath = t.PathSet() && name != m_options.pathNames.end();
    double pathLength = 0;
    if (t.alignment == 3 && withPath) {
        // Justified text is laid out on its path first; a copy keeps the shared record as it is.
        BufferMgr buffers;
        TextOnPathLayer::sDataHolder laid(t);
        // Justified text that does not fit is left out entirely. The check comes before BeginText,
        // so returning here leaves no element open.
        if (laid.IsOverflowed(buffers))
            return;
        pathLength = laid.PathLength(buffers);
    }
    SVG::GroupNode* text = tree.BeginText();
    if (!record.name.isEmpty())
        text->SetAttribute("id", record.name.toUtf8());
    if (t.stroke.mode == 1) {
        text->SetStroke(t.stroke.color.toQColor());
        text->SetAttribute("stroke-width", t.stroke.width);
    }
    QVariant fill = t.fill.mode == 0 ? QColor() : t.fill.color.toQColor();
    if (t.fill.mode == 2 && t.fill.gradientParams.type <= 1)
        fill = QVariant::fromValue(OutputGradient(t.fill, gradientBox(t, m_options.width, m_options.height)));
    text->SetAttribute("font-family", t.fontFamily);
    // The size is scaled by the resolution over 96: 12 points at 192 dpi are written as 24 points,
    // a third of an inch.
    text->SetAttribute("font-size", fontSizeLength(t.fontSize * t.resolutionY / 96.0));
    text->SetAttribute("font-weight", FontWeightName(t.fontWeight));
    text->SetFill(fill);
    text->SetAttribute("font-style", QByteArray(t.italic ? "italic" : "normal"));
    if (!withPath) {
        tree.AddTspan(t.text);
        tree.EndElement();
        return;
    }
    // The path in "defs" is already placed in the document: the text needs no transform.
    const bool otherSide = (t.orientation & 4) != 0;
    // On the other side the path is followed backwards, so the range is mirrored: start 0.1 and
    // end 0.4 become s = 0.6 and e = 0.9.
    const double s = otherSide ? 1 - t.end : t.start, e = otherSide ? 1 - t.start : t.end;
    int dx = t.offset;
    double o = 0;
    // The offset o is a percentage of the path's length. With s = 0.6 and e = 0.9 it is 60 for
    // start, 75 for middle and 90 for end alignment. End alignment also flips the sign of dx.
    switch (t.alignment) {
    case 0: text->SetAttribute("text-anchor", QByteArray("start")); o = s * 100; break;
    case 1: text->SetAttribute("text-anchor", QByteArray("middle")); o = (s + e) * 50; break;
    case 2: text->SetAttribute("text-anchor", QByteArray("end")); dx = -dx; o = e * 100; break;
    case 3:
        // Stretches the text over its share of the path: 0.3 of a path 500 long is 150.
        text->SetAttribute("textLength", (e - s) * pathLength);
        text->SetAttribute("text-anchor", QByteArray("start"));
        o = s * 100;
        break;
    default: break;
    }
    // A negative offset wraps round once from the end of the path: -10 becomes 90.
    if (o < 0)
        o += 100;
    if (t.letterSpacing != 0)
        text->SetAttribute("letter-spacing", t.letterSpacing);
    SVG::GroupNode* onPath = tree.BeginTextOnPath();
    onPath->SetAttribute("xlink:href", "#" + name->second);
    if (std::fabs(o) > 1e-6)
        onPath->SetAttribute("startOffset", SVG::FormatNumber(o) + "%");
    if (otherSide)
        onPath->SetAttribute("side", QByteArray("right"));
    SVG::Node* span = tree.AddTspan(t.text);
    if (dx != 0)
        span->SetAttribute("dx", dx);
    // Negated because dy grows downwards, while a positive shift raises the text.
    if (t.baselineShift != 0)
        span->SetAttribute("dy", -t.baselineShift);
    // Closes the textPath first, then the text around it.
    tree.EndElement();
    tree.EndElement();
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
