#pragma once
// The first stage of SVG text: a "text" element's content walked into glyph records, one per
// UTF-16 code unit, each with the positions that apply to it and its whole style. The second
// stage groups them into runs and layers.

#include <QByteArray>
#include "foundation/AffineTransform.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

struct SvgGlyph
{
    std::optional<double> x, y, dx, dy;
    quint16 character = 0;
    QVariant fill;  // a QColor, an SVG::Gradient, or invalid for no paint
    QColor strokeColor = QColor(0, 0, 0, 0);
    QByteArray fontFamily;
    double fontSize = 0;
    double fontWeight = 0;  // Qt's 0 to 99 scale
    double letterSpacing = 0;
    qint32 strokeWidth = 0;  // document pixels
    qint32 fontStyle = 0;    // 0 normal, 1 italic, 2 oblique
    qint32 fontStretch = 100;
    bool underline = false;
    bool overline = false;
    bool strikeOut = false;
    bool onPath = false;
    QByteArray pathId;
    QString layerName;
    qint32 alignment = 1;  // Qt::AlignLeft, AlignRight (2) or AlignHCenter (4)

    // Whether two glyphs may share one run: gradients compare as "no colour" here.
    bool SameStyle(const SvgGlyph& other) const;
};

// Glyphs that share a layer and a character format, with the placement of the layer they open.
struct SvgTextRun
{
    QString layerName;
    bool startsLayer = false;
    QString text;
    QVariant fill;
    QColor strokeColor;
    QFont font;
    DAffineTransform transform;  // the layer's top-left in document pixels
    qint32 alignment = 1;
    bool onPath = false;
    QByteArray pathId;
    qint32 x = 0, y = 0;
    qint32 strokeWidth = 0;
    double measuredWidth = 0;
    double startOffset = 0;
};

// A transform split into rotation (degrees), scales and shear, for the text layers' fields.
struct DecomposedTextTransform
{
    double angle = 0, scaleX = 1, scaleY = 1, shear = 0, fifth = 0;
};
DecomposedTextTransform DecomposeTransform(const DAffineTransform& m);
// The installed font of that family name, else Times (serif).
QFont FontFromFamilyName(const QString& family);

// The position lists of one element enclosing the glyphs being emitted, and the index of the
// first glyph emitted inside it.
struct SvgPositionLevel
{
    std::vector<double> x, y, dx, dy;
    qint32 firstGlyph = 0;
};

// The x, y, dx and dy values of one node in user units.
struct TextPositions
{
    std::vector<double> x, y, dx, dy;
};

// The toolkit weight of a CSS weight, and the stretch percent of a stretch keyword number (1 to 9).
int svgToolkitWeight(int cssWeight);
int svgStretchPercent(int stretch);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
