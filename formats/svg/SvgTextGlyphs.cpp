// Text content as glyphs: white space as SVG 1.1 handles it (line feeds dropped, runs collapsed,
// a space kept between a chunk and a following tspan), the style of the enclosing element, and
// positions from the innermost element that gives them, dx and dy summed up to that element.
#include "formats/svg/SvgCharacterReferences.h"
#include "formats/svg/SvgFileStruct.h"

#include <cmath>
#include <limits>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

bool nearlyEqual(double a, double b)
{
    return std::fabs(a - b) <= 9.999999974752427e-7;
}

QColor colourOf(const QVariant& paint)
{
    return paint.userType() == QMetaType::QColor ? paint.value<QColor>() : QColor();
}

qint32 roundedPixels(double v)
{
    // The test comes before the cast because converting a double outside the range of qint32 is
    // undefined.
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<qint32>::max() / 2)
        return 0;  // no stroke for a width no text could have
    return static_cast<qint32>(std::round(v));
}

// The value at the glyph's place in the levels, innermost first: the first absolute value ends
// the walk; relative values are summed up to there.
void placeGlyph(const std::vector<SvgPositionLevel>& levels, int glyphIndex,
                std::vector<double> SvgPositionLevel::*absolute, std::vector<double> SvgPositionLevel::*relative,
                std::optional<double>& at, std::optional<double>& shift)
{
    double sum = 0;
    bool shifted = false;
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        // Each level counts from its element's first glyph: with firstGlyph 2, glyph 3 reads entry
        // 1 of that element's lists.
        const long k = long(glyphIndex) - level->firstGlyph;
        const std::vector<double>& d = (*level).*relative;
        if (k >= 0 && k < long(d.size())) {
            sum += d[size_t(k)];
            shifted = true;
        }
        // The level's relative value is added before this test, so the element that gives the
        // absolute value still adds its own shift. With dx 5 on a tspan and x 10, dx 1 on its
        // parent, a glyph that is first in both gets at = 10 and shift = 6.
        const std::vector<double>& a = (*level).*absolute;
        if (k >= 0 && k < long(a.size())) {
            at = a[size_t(k)];
            break;
        }
    }
    // Left unset when no level gives a relative value, so an explicit 0 can be told from none.
    if (shifted)
        shift = sum;
}

}  // namespace

int svgToolkitWeight(int cssWeight)
{
    switch (cssWeight) {
    case 100: return 0;
    case 200: return 12;
    case 300: return 25;
    case 500: return 57;
    case 600: return 63;
    case 700: return 75;
    case 800: return 81;
    case 900: return 87;
    default: return 50;
    }
}

// Maps the stretch steps 1 to 9 to percent, so 3 gives 75; anything outside that range gives 100.
int svgStretchPercent(int stretch)
{
    static const int percent[] = {50, 62, 75, 87, 100, 112, 125, 150, 200};
    return stretch >= 1 && stretch <= 9 ? percent[stretch - 1] : 100;
}

// Position, layerName and alignment are not compared, so a caller that needs those equal has to
// test them itself. The path id counts only for glyphs on a path.
bool SvgGlyph::SameStyle(const SvgGlyph& o) const
{
    return colourOf(fill) == colourOf(o.fill) && strokeColor == o.strokeColor && fontFamily == o.fontFamily &&
           nearlyEqual(fontSize, o.fontSize) && nearlyEqual(fontWeight, o.fontWeight) &&
           nearlyEqual(letterSpacing, o.letterSpacing) && strokeWidth == o.strokeWidth &&
           fontStyle == o.fontStyle && fontStretch == o.fontStretch && underline == o.underline &&
           overline == o.overline && strikeOut == o.strikeOut && onPath == o.onPath &&
           (!onPath || pathId == o.pathId);
}

QString SvgFileStruct::GetTextContent(const std::shared_ptr<SvgNodeData>& node)
{
    if (!node)
        return {};
    const QByteArray space = AttributeText(node->GetProperty("xml:space"));
    QString t = VariantToText(node->textContent);
    t.remove(QChar(13));
    // After the line-end clean-up: a referenced carriage return is a character, not a line end.
    t = SVG::decodeCharacterReferences(t);
    // Preserved text keeps its length: each tab or line feed becomes one space, and runs of spaces
    // stay.
    if (space == "preserve") {
        t.replace(QChar(9), QChar(32));
        t.replace(QChar(10), QChar(32));
        return t;
    }
    // Line feeds go first, because simplified() would turn them into spaces: "ab" and "cd" on two
    // lines become "abcd".
    t.remove(QChar(10));
    // simplified() trims both ends, so the outer spaces are noted before and put back after: "  a
    // b " becomes " a b ". Text of white space alone comes out empty.
    const bool leading = t.startsWith(QChar(32)), trailing = t.endsWith(QChar(32));
    QString r = t.simplified();
    if (!r.isEmpty()) {
        if (leading)
            r.prepend(QChar(32));
        if (trailing)
            r.append(QChar(32));
    }
    return r;
}

void SvgFileStruct::ReadGlyphStyle(SvgGlyph& g, const std::shared_ptr<SvgNodeData>& node)
{
    const SvgNodeData* n = node.get();
    // Set before the rest because font-relative lengths in the stroke width and letter spacing
    // below are measured against it.
    g.fontSize = ToUserUnits(FileFormat::GetFontSize(n), height, 0);
    g.fontWeight = n ? svgToolkitWeight(n->GetFontWeight()) : 50;
    g.fontStyle = n ? n->GetFontStyle() : 0;
    g.fontStretch = n ? svgStretchPercent(n->GetFontStretch()) : 100;
    g.layerName = n ? NameText(n->id) : QString();
    if (!n)
        return;
    // A paint that depends on a box is resolved against the whole document area, not the bounds of
    // the text.
    g.fill = ResolveFillPaint(node, IRect(0, 0, width, height));
    const QVariant stroke = GetStrokeColor(node);
    if (stroke.isValid() && stroke.userType() == QMetaType::QColor)
        g.strokeColor = stroke.value<QColor>();
    const QVariant strokeWidth = n->GetProperty("stroke-width");
    // Scaled first and rounded last, so a width of 0.3 gives 1 at scale 2 but 0 at scale 1.
    if (strokeWidth.isValid())
        g.strokeWidth = roundedPixels(ToUserUnits(strokeWidth, width, g.fontSize) * scale);
    const QVariant family = n->GetProperty("font-family");
    if (family.isValid())
        g.fontFamily = AttributeText(family);
    const QVariant decoration = n->GetProperty("text-decoration");
    if (decoration.isValid()) {
        const QByteArray d = AttributeText(decoration);
        g.underline = d == "underline";
        g.overline = d == "overline";
        g.strikeOut = d == "line-through";
    }
    const QVariant anchor = n->GetProperty("text-anchor");
    if (anchor.isValid()) {
        const QByteArray a = AttributeText(anchor);
        g.alignment = a == "middle" ? 4 : a == "end" ? 2 : 1;
    }
    const QVariant spacing = n->GetProperty("letter-spacing");
    if (spacing.isValid())
        g.letterSpacing = ToUserUnits(spacing, width, g.fontSize);
}

void SvgFileStruct::GetTextPositions(TextPositions& positions, const std::shared_ptr<SvgNodeData>& node)
{
    const double fontSize = ToUserUnits(FileFormat::GetFontSize(node.get()), height, 0);
    if (!node)
        return;
    const struct { const char* name; std::vector<double>* out; double reference; } lists[] = {
        {"x", &positions.x, double(width)},
        {"dx", &positions.dx, double(width)},
        {"y", &positions.y, double(height)},
        {"dy", &positions.dy, double(height)},
    };
    for (const auto& l : lists) {
        // Only lists on the element itself are read; those of its ancestors reach a glyph through
        // the levels that placeGlyph walks.
        if (!node->attributes.count(l.name))
            continue;
        const QVariant value = node->LookupAttribute(l.name);
        if (value.type() == QVariant::List) {
            for (const QVariant& item : value.toList())
                l.out->push_back(ToUserUnits(item, l.reference, fontSize));
        } else {
            // A single value is a list of one: x="10" places the element's first glyph and gives
            // the following ones no x.
            l.out->push_back(ToUserUnits(value, l.reference, fontSize));
        }
    }
}

// Turns "#a" into "a"; xlink:href wins when both attributes are present, and with neither the
// result is empty.
QByteArray SvgFileStruct::referenceOf(const SvgNodeData& node)
{
    const char* name = node.attributes.count("xlink:href") ? "xlink:href" : node.attributes.count("href") ? "href" : nullptr;
    return name ? AttributeText(node.LookupAttribute(name)).mid(1) : QByteArray();
}

void SvgFileStruct::emitGlyphs(std::vector<SvgGlyph>& glyphs, const std::vector<SvgPositionLevel>& levels,
                               SvgGlyph glyph, const QString& text, int& glyphIndex)
{
    for (const QChar u : text) {
        SvgGlyph g = glyph;
        g.character = u.unicode();
        placeGlyph(levels, glyphIndex, &SvgPositionLevel::x, &SvgPositionLevel::dx, g.x, g.dx);
        placeGlyph(levels, glyphIndex, &SvgPositionLevel::y, &SvgPositionLevel::dy, g.y, g.dy);
        // The count runs on across nested elements and is raised once per UTF-16 unit, after both
        // axes have used it.
        ++glyphIndex;
        glyphs.push_back(std::move(g));
    }
}

// Walks the children in document order and calls itself for nested elements. The reference
// parameters are shared by the whole walk, while pathId and onPath go down by value, so text after
// a textPath is again treated as its parent's.
void SvgFileStruct::CollectGlyphs(std::vector<SvgGlyph>& glyphs, std::vector<SvgPositionLevel>& levels,
                                  const std::shared_ptr<SvgNodeData>& node, int& glyphIndex, double& startOffset,
                                  double& pathLength, const QByteArray& pathId, bool onPath)
{
    if (!node)
        return;
    TextPositions p;
    GetTextPositions(p, node);
    // Pushed before any child is read and popped at the end, so levels holds just the elements
    // being walked, innermost last.
    levels.push_back({std::move(p.x), std::move(p.y), std::move(p.dx), std::move(p.dy), glyphIndex});

    // Pass one: the texts of the children, with the spaces around tspans settled.
    std::vector<QString> texts(node->children.size());
    // In "Hello ", a tspan, " world", the space after Hello is chopped off and put back when the
    // tspan is reached, and the one before world stays because a tspan was seen. Without the tspan
    // both would go.
    bool tspanSeen = false, trailingSpace = false;
    for (size_t i = 0; i < node->children.size(); ++i) {
        const std::shared_ptr<SvgNodeData>& c = node->children[i];
        if (c->name == "tspan") {
            if (trailingSpace && i > 0)
                texts[i - 1].append(QChar(32));
            trailingSpace = false;
            tspanSeen = true;
            continue;
        }
        QString text;
        if (c->name == "tref") {
            if (const std::shared_ptr<SvgNodeData> target = GetNodeById(referenceOf(*c))) {
                for (const std::shared_ptr<SvgNodeData>& child : target->children) {
                    if (child->name.isEmpty()) {
                        text = GetTextContent(child);
                        break;
                    }
                }
            }
        } else {
            text = GetTextContent(c);
        }
        if (!text.isEmpty()) {
            if (text.startsWith(QChar(32)) && !tspanSeen)
                text.remove(0, 1);
            trailingSpace = text.endsWith(QChar(32));
            if (trailingSpace)
                text.chop(1);
        }
        texts[i] = text;
    }

    // Pass two: glyphs of character data in the enclosing element's style, elements in turn.
    for (size_t i = 0; i < node->children.size(); ++i) {
        const std::shared_ptr<SvgNodeData>& c = node->children[i];
        if (c->name.isEmpty() || c->name == "tref") {
            if (texts[i].isEmpty())
                continue;
            SvgGlyph g;
            g.onPath = onPath;
            g.pathId = pathId;
            // Character data takes the style of the element around it, while a tref is styled by
            // its own properties.
            ReadGlyphStyle(g, c->name.isEmpty() ? node : c);
            emitGlyphs(glyphs, levels, std::move(g), texts[i], glyphIndex);
        } else if (c->name == "textPath") {
            const QByteArray id = referenceOf(*c);
            const auto found = id.isEmpty() ? pathsById.end() : pathsById.find(id);
            // pathsById is filled by finishShape, so a path not yet converted counts as not found,
            // and the text is then collected like that of any other nested element.
            if (found == pathsById.end() || !found->second) {
                CollectGlyphs(glyphs, levels, c, glyphIndex, startOffset, pathLength, pathId, onPath);
                continue;
            }
            const DAffineTransform t = c->GetGlobalTransform();
            for (DataStorage::VPath::ptr_t path : *found->second) {
                DataStorage::DetachVPath(path);  // the set by id stays in the element's coordinates
                path->Transform(t, false);
                pathLength += path->Length();
            }
            // startOffset is kept as a fraction of the length, so the sum over the subpaths has to
            // be complete first: 50 on a length of 200 gives 0.25.
            if (c->attributes.count("startOffset"))
                startOffset = ToUserUnits(c->LookupAttribute("startOffset"), pathLength, 0) / pathLength;
            CollectGlyphs(glyphs, levels, c, glyphIndex, startOffset, pathLength, id, true);
        } else {
            CollectGlyphs(glyphs, levels, c, glyphIndex, startOffset, pathLength, pathId, onPath);
        }
    }
    levels.pop_back();
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
