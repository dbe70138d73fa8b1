// The box of everything the file draws, in the outermost element's user units, for files whose
// svg element does not fix its own size: an estimate from geometry attributes and path end
// points (strokes, curve bulges and text are not measured).
#include "formats/svg/SvgFileStruct.h"
#include "formats/svg/SvgPathData.h"

#include <cmath>
#include <limits>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

// A range that starts unset.
struct Range
{
    // NaN marks the unset state. extend() sets both ends together the first time, so testing high
    // alone is enough.
    double low = std::numeric_limits<double>::quiet_NaN();
    double high = std::numeric_limits<double>::quiet_NaN();
    void extend(double v)
    {
        if (std::isnan(high)) {
            low = high = v;
        } else {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
};

bool isBasicShape(const QByteArray& name)
{
    return name == "rect" || name == "circle" || name == "ellipse" || name == "line" || name == "polyline" ||
           name == "polygon";
}

}  // namespace

// Adds the node's own geometry and then its children's to box, which is the accumulator shared by
// the whole recursion. Pass an empty box at the start; it stays untouched when nothing measurable
// is found.
void SvgFileStruct::GetContentBounds(const std::shared_ptr<SvgNodeData>& node, DRect& box)
{
    const SvgNodeData& n = *node;
    const DAffineTransform global = n.GetGlobalTransform();
    const double fontSize = ToUserUnits(n.GetFontSize(), 100, 0);
    Range x, y;
    bool found = false;
    // Reads a missing attribute as 0, and sets found as a side effect when the attribute is
    // present on this node.
    const auto value = [&](const char* name) {
        if (!n.attributes.count(name))
            return 0.0;
        found = true;
        return ToUserUnits(n.LookupAttribute(name), 100, fontSize);
    };
    // Tests for the attribute by name, so a 0 that only stands for a missing attribute does not
    // stretch the range. With x="10" and width="30" the range becomes 10 to 40.
    const auto extendIf = [&](Range& range, const char* name, double v) {
        if (n.attributes.count(name))
            range.extend(v);
    };
    if (isBasicShape(n.name)) {
        const double px = value("x"), py = value("y");
        extendIf(x, "x", px);
        extendIf(y, "y", py);
        const double r = value("r"), rx = value("rx"), ry = value("ry");
        extendIf(x, "width", px + value("width"));
        extendIf(y, "height", py + value("height"));
        if (n.attributes.count("cx")) {
            const double cx = value("cx");
            // Missing radii are 0, so one list serves circles and ellipses: cx 50 with r 20 and no
            // rx gives 30, 50, 70, 50, hence 30 to 70.
            for (double v : {cx - r, cx - rx, cx + r, cx + rx})
                x.extend(v);
        }
        if (n.attributes.count("cy")) {
            const double cy = value("cy");
            for (double v : {cy - r, cy - ry, cy + r, cy + ry})
                y.extend(v);
        }
        for (const char* name : {"x1", "x2"})
            extendIf(x, name, value(name));
        for (const char* name : {"y1", "y2"})
            extendIf(y, name, value(name));
        const QVariant points = n.LookupAttribute("points");
        if (n.attributes.count("points") && points.type() == QVariant::List) {
            const QVariantList list = points.toList();
            // Coordinates come in x, y pairs; an odd number left at the end is ignored.
            for (int i = 0; i + 1 < list.size(); i += 2) {
                x.extend(ToUserUnits(list[i], 100, fontSize));
                y.extend(ToUserUnits(list[i + 1], 100, fontSize));
                found = true;
            }
        }
    } else if (n.name == "path" && n.attributes.count("d")) {
        for (const QVariant& item : n.LookupAttribute("d").toList()) {
            const SVG::Command c = SVG::CommandOf(item);
            // Index of the end point among the command's points: C has two control points before
            // it, Q has one, the others none. Commands with too few points are skipped, which also
            // covers a Z that carries none.
            const int end = c.command == 'C' ? 2 : c.command == 'Q' ? 1 : 0;
            if (!QByteArray("MLZCQ").contains(c.command) || c.command == 0 || c.points.size() <= end)
                continue;
            x.extend(c.points[end].x());
            y.extend(c.points[end].y());
            found = true;
        }
    }
    // A node whose geometry leaves a range unset (a circle with no centre) has no box to add.
    if (found && !std::isnan(x.high) && !std::isnan(y.high)) {
        // Written as negated comparisons so that a box holding NaN also counts as not yet started.
        bool first = !(box.left < box.right) || !(box.top < box.bottom);
        // All four corners are mapped because a rotation can make any of them the extreme one.
        // Turned by 90 degrees, a box of 0..10 by 0..20 covers -20..0 by 0..10, which its top left
        // corner alone would not show.
        for (const DPoint corner : {DPoint(x.low, y.low), DPoint(x.high, y.low), DPoint(x.low, y.high),
                                    DPoint(x.high, y.high)}) {
            const DPoint p = global.map(corner);
            if (first) {
                box = DRect(p.x, p.y, p.x, p.y);
                first = false;
            }
            box.left = std::min(box.left, p.x);
            box.top = std::min(box.top, p.y);
            box.right = std::max(box.right, p.x);
            box.bottom = std::max(box.bottom, p.y);
        }
    }
    // Runs for every kind of node, since groups have no geometry of their own but their children
    // do. Nodes without a name hold character data and are passed over.
    for (const auto& child : n.children) {
        if (!child->name.isEmpty())
            GetContentBounds(child, box);
    }
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
