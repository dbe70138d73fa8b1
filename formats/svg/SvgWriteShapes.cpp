// Shapes layers as SVG: the path set placed into document pixels and written as the simplest
// element that draws it (rect, rounded rect, circle, ellipse, polygon, line, polyline, else path),
// with its fill (colour or gradient), stroke and style attributes.
#include "document/layers/LayerTransforms.h"
#include "formats/svg/SvgDocumentWriter.h"

#include <algorithm>
#include <cmath>

namespace Orvex {
namespace Document {
namespace FileFormat {

using DataStorage::VPathPoint;

namespace {

constexpr double kEpsilon = double(1e-6f);
// Handle length, as a share of the radius, with which one cubic Bezier approximates a quarter
// circle: 4/3 * (sqrt(2) - 1).
constexpr double kKappa = 0.5522847498307932;
constexpr double kDegrees = 57.29577951308232;

using Elements = std::vector<VPathPoint>;

double dist(const VPathPoint& a, const VPathPoint& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

bool same(double a, double b, double tolerance)
{
    return std::fabs(a - b) <= tolerance;
}

bool samePoint(const VPathPoint& a, const VPathPoint& b)
{
    return a.x == b.x && a.y == b.y;
}

// Averages the first count elements. The matchers pass a count that leaves out the closing point,
// since it repeats element 0 and would pull the centre towards it.
DPoint mean(const Elements& e, int count)
{
    DPoint c(0, 0);
    for (int i = 0; i < count; ++i)
        c.x += e[size_t(i)].x, c.y += e[size_t(i)].y;
    return DPoint(c.x / count, c.y / count);
}

// Takes the angle in degrees. A turn of at most 1e-6 is dropped, so upright shapes carry no
// rotation.
void rotateAbout(SVG::Node* n, double angle, const DPoint& c)
{
    if (std::fabs(angle) > 1e-6)
        n->AppendRotateAbout(angle, c.x, c.y);
}

// The outline as one element list, mapped; closed when it ends where its last subpath began.
Elements FlattenPaths(const DataStorage::VPaths& paths, const DAffineTransform& m, bool& closed)
{
    Elements out;
    closed = false;
    if (paths.empty())
        return out;
    // A single path is read from its own points; several paths, or one null entry, go through the
    // combined outline that the path set caches.
    if (paths.size() == 1 && paths.front()) {
        const auto& points = paths.front()->points;
        size_t subpathStart = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            // Taken before the point is appended, so it is the index in out of this MoveTo itself.
            if (points[i].kind == VPathPoint::MoveTo)
                subpathStart = out.size();
            const DPoint p = m.map(points[i].pos());
            out.emplace_back(p.x, p.y, points[i].kind);
        }
        // The size test keeps a lone point, which trivially equals its own start, from counting as
        // closed.
        closed = out.size() > 1 && same(out.back().x, out[subpathStart].x, 1e-6) &&
                 same(out.back().y, out[subpathStart].y, 1e-6);
        return out;
    }
    const QPainterPath& outline = paths.GetCache().path;
    for (int i = 0; i < outline.elementCount(); ++i) {
        const QPainterPath::Element e = outline.elementAt(i);
        // A cubic takes three consecutive elements in a QPainterPath: CurveToElement for the first
        // control point, then two CurveToDataElements for the second control point and the end
        // point. The matchers' fixed indices and the groups of three in ShapeFromPaths build on
        // that layout.
        const int kind = e.type == QPainterPath::LineToElement            ? 1
                         : e.type == QPainterPath::CurveToElement         ? 2
                         : e.type == QPainterPath::CurveToDataElement     ? 3
                                                                          : 0;
        const DPoint p = m.map(DPoint(e.x, e.y));
        out.emplace_back(p.x, p.y, kind);
    }
    closed = !out.empty() && same(out.front().x, out.back().x, 1e-6) && same(out.front().y, out.back().y, 1e-6);
    return out;
}

// Whether every listed pair of points lies kappa * r apart within 0.1 (the handles of a quarter
// ellipse of that radius).
bool handlesFit(const Elements& e, std::initializer_list<std::pair<int, int>> pairs, double r)
{
    // For r = 40 the handle should be 22.09 long, so lengths from 21.99 to 22.19 pass. This is
    // much looser than the kEpsilon used for the symmetry tests.
    for (const auto& [a, b] : pairs)
        if (!same(dist(e[size_t(a)], e[size_t(b)]), kKappa * r, 0.1))
            return false;
    return true;
}

// Needs a non-empty list. The comparison is exact, unlike the 1e-6 used by FlattenPaths: an
// outline whose ends differ by 1e-7 counts as closed there but fails here, so it ends up as a path
// with ClosePath.
bool startsClosedLoop(const Elements& e)
{
    return e.front().kind == VPathPoint::MoveTo && samePoint(e.back(), e.front());
}

// Accepts a MoveTo and four LineTos, turned by any angle. The rect is written upright around the
// common centre and then rotated into place.
SVG::Node* MatchRect(SVG::NodeTree& tree, const Elements& e)
{
    if (e.size() != 5 || !startsClosedLoop(e))
        return nullptr;
    for (int i = 1; i <= 4; ++i)
        if (e[size_t(i)].kind != VPathPoint::LineTo)
            return nullptr;
    // Equal opposite sides make a parallelogram, and equal diagonals make its corners right
    // angles. Without the diagonal test a sheared rectangle would pass.
    if (!same(dist(e[0], e[2]), dist(e[1], e[3]), kEpsilon) || !same(dist(e[0], e[3]), dist(e[1], e[2]), kEpsilon) ||
        !same(dist(e[0], e[1]), dist(e[2], e[3]), kEpsilon))
        return nullptr;
    // Width is the length of the first side, whichever way it points. Corners (10,10), (10,30),
    // (50,30), (50,10) give w = 20, h = 40 and centre (30,20): the rect is written at (20,0) and
    // turned by 90 degrees.
    const double w = dist(e[0], e[1]), h = dist(e[0], e[3]);
    const DPoint c = mean(e, 4);
    SVG::Node* n = tree.AddRect(c.x - w / 2, c.y - h / 2, w, h);
    rotateAbout(n, std::atan2(e[1].y - e[0].y, e[1].x - e[0].x) * kDegrees, c);
    return n;
}

// Expects a MoveTo and four cubics, 1 + 4 * 3 = 13 elements. The on-curve points are then 0, 3, 6
// and 9, with 12 repeating 0, and the elements between them are handles.
SVG::Node* MatchEllipse(SVG::NodeTree& tree, const Elements& e)
{
    if (e.size() != 13 || !startsClosedLoop(e))
        return nullptr;
    for (int i : {1, 4, 7, 10})
        if (e[size_t(i)].kind != VPathPoint::CurveTo)
            return nullptr;
    if (!same(dist(e[1], e[7]), dist(e[5], e[11]), kEpsilon))
        return nullptr;
    // Elements 0 and 6 face each other across one axis, 3 and 9 across the other. The handles at 3
    // and 9 run along the first axis and so scale with rx; those at 0 and 6 scale with ry.
    const double rx = dist(e[0], e[6]) / 2, ry = dist(e[3], e[9]) / 2;
    if (!handlesFit(e, {{2, 3}, {3, 4}, {8, 9}, {9, 10}}, rx) || !handlesFit(e, {{11, 0}, {0, 1}, {5, 6}, {6, 7}}, ry))
        return nullptr;
    // Handles and on-curve points lie symmetrically about the centre, so the mean of all twelve is
    // the centre.
    const DPoint c = mean(e, 12);
    // Radii at most 0.1 apart become a circle of radius rx.
    SVG::Node* n = std::fabs(rx - ry) > 0.1 ? tree.AddEllipse(c.x, c.y, rx, ry) : tree.AddCircle(c.x, c.y, rx);
    rotateAbout(n, std::atan2(e[0].y - c.y, e[0].x - c.x) * kDegrees, c);
    return n;
}

// Seventeen elements are a MoveTo, four lines and four corner cubics. Fifteen are the same outline
// with two straight sides shrunk to nothing, as in a pill shape; the loop below puts those sides
// back so that one set of indices serves both.
SVG::Node* MatchRoundedRect(SVG::NodeTree& tree, const Elements& e)
{
    if ((e.size() != 15 && e.size() != 17) || !startsClosedLoop(e))
        return nullptr;
    if (e[1].kind != VPathPoint::LineTo && e[1].kind != VPathPoint::CurveTo)
        return nullptr;
    Elements p;
    // Counts the curves since the last line. Starting at 1 makes a curve directly after the MoveTo
    // count as following a missing side too.
    int counter = 1;
    for (size_t i = 0; i < e.size(); ++i) {
        if (e[i].kind == VPathPoint::CurveTo) {
            // Two corners in a row: repeating the last point stands in for the zero-length side
            // between them. Each such repeat adds one element, so 15 grows to 17.
            if (counter != 0 && !p.empty())
                p.push_back(p.back());
            ++counter;
        } else if (e[i].kind == VPathPoint::LineTo) {
            counter = 0;
        }
        p.push_back(e[i]);
    }
    // Drops the closing point, leaving a ring of 16. The sides are 0-1, 4-5, 8-9 and 12-13, with
    // two handles between one side and the next.
    p.pop_back();
    if (p.size() != 16)
        return nullptr;
    if (!same(dist(p[0], p[8]), dist(p[1], p[9]), kEpsilon) || !same(dist(p[4], p[12]), dist(p[5], p[13]), kEpsilon))
        return nullptr;
    // With corners of radius 10 on a 100 by 60 box, p[4] = (100,10) and p[13] = (0,10) give w =
    // 100, while side 0-1 is 80 long, so rx = (100 - 80) / 2 = 10.
    const double w = dist(p[4], p[13]), h = dist(p[0], p[9]);
    const double rx = (w - dist(p[0], p[1])) / 2, ry = (h - dist(p[4], p[5])) / 2;
    if (!handlesFit(p, {{1, 2}, {7, 8}, {9, 10}, {15, 0}}, rx) || !handlesFit(p, {{3, 4}, {5, 6}, {11, 12}, {13, 14}}, ry))
        return nullptr;
    const DPoint c = mean(p, 16);
    SVG::Node* n = tree.AddRoundedRect(c.x - w / 2, c.y - h / 2, w, h, rx, ry);
    rotateAbout(n, std::atan2(p[4].y - p[13].y, p[4].x - p[13].x) * kDegrees, c);
    return n;
}

// Any closed outline made of straight lines. The last point is left out because a polygon closes
// itself.
SVG::Node* MatchPolygon(SVG::NodeTree& tree, const Elements& e)
{
    if (e.size() < 2 || !startsClosedLoop(e))
        return nullptr;
    std::vector<DPoint> points{e[0].pos()};
    for (size_t i = 1; i + 1 < e.size(); ++i) {
        if (e[i].kind != VPathPoint::LineTo)
            return nullptr;
        points.push_back(e[i].pos());
    }
    return tree.AddPolygon(points);
}

// Needs a non-empty list. A second MoveTo or a curve fails the match, and the caller then writes a
// path.
SVG::Node* MatchPolyline(SVG::NodeTree& tree, const Elements& e)
{
    if (e.front().kind != VPathPoint::MoveTo)
        return nullptr;
    std::vector<DPoint> points;
    for (size_t i = 0; i < e.size(); ++i) {
        if (i > 0 && e[i].kind != VPathPoint::LineTo)
            return nullptr;
        points.push_back(e[i].pos());
    }
    if (points.size() == 2)
        return tree.AddLine(points[0].x, points[0].y, points[1].x, points[1].y);
    return tree.AddPolyline(points);
}

// The shape's path coordinates to document pixels: its paths start at the box corner, which the
// shape transform places.
DAffineTransform shapeMatrix(const ShapesLayer::sDataHolder& d)
{
    // Moving the box corner to the origin has to come first, because the shape transform expects
    // coordinates that start there.
    const DRect box = d.paths ? d.paths->GetBounds(false) : DRect(0, 0, 0, 0);
    return Then(DAffineTransform::translation(-box.left, -box.top), d.GetXForm(false).matrix);
}

}  // namespace

// Turns fill parameters into an SVG gradient in the pixel coordinates of box; text on a path uses
// it as well. Offsets are fractions of the box size, and the angle is in degrees.
SVG::Gradient OutputGradient(const sFillParams& fill, const DRect& box)
{
    SVG::Gradient g;
    g.type = int(fill.gradientParams.type);
    g.angle = fill.gradientParams.angle;
    g.stops = QVector<DataStorage::GradientStop>(fill.gradient.stops.begin(), fill.gradient.stops.end());
    const double W = box.width(), H = box.height(), t = g.angle / kDegrees;
    const double s = fill.gradientParams.scale;
    if (g.type == 0) {
        // The larger of |sin| and |cos| is never below about 0.707, so the division is sound at
        // any angle. For W = 200, H = 100, scale 1 and angle 0, L is 200 and the vector runs from
        // the middle of the left edge to that of the right.
        const double L = s * W / std::max(std::fabs(std::sin(t)), std::fabs(std::cos(t)));
        g.scale = s;
        g.dx = L * std::cos(t);
        // Negated because y grows downwards in SVG while the angle turns counter-clockwise.
        g.dy = -L * std::sin(t);
        g.offsetX = box.left + (W - g.dx) / 2 + W * fill.gradientParams.offsetX;
        g.offsetY = box.top + (H - g.dy) / 2 + H * fill.gradientParams.offsetY;
    } else {
        // For W = 200 and H = 100, angle 0 gives d = 1 and a radius of 100, half the width; angle
        // 90 gives d = 2 and 50, half the height. A box without height drops the sine term instead
        // of dividing by zero.
        const double d = std::max(std::fabs(std::cos(t)), H > 0 ? std::fabs(std::sin(t)) * W / H : 0.0);
        g.scale = d > 0 ? W * s / d / 2 : 0;
        // The centre in document pixels; the gradient's rotation turns about it.
        g.offsetX = (box.left + box.right) / 2 + W * fill.gradientParams.offsetX;
        g.offsetY = (box.top + box.bottom) / 2 + H * fill.gradientParams.offsetY;
    }
    return g;
}

// Adds one element for the outline and returns it, or null when there is nothing to draw. The
// matchers touch the tree only once everything has fitted, so a failed attempt leaves no node
// behind.
SVG::Node* SvgDocumentWriter::ShapeFromPaths(const DataStorage::VPaths& paths, const DAffineTransform& m)
{
    bool closed = false;
    const Elements e = FlattenPaths(paths, m, closed);
    if (e.empty())
        return nullptr;
    if (paths.size() == 1) {
        SVG::Node* n = nullptr;
        if (closed) {
            // The order matters: a rectangle would also pass as a polygon, so MatchPolygon comes
            // last.
            if (!(n = MatchRect(tree, e)) && !(n = MatchEllipse(tree, e)) && !(n = MatchRoundedRect(tree, e)))
                n = MatchPolygon(tree, e);
        } else {
            n = MatchPolyline(tree, e);
        }
        if (n)
            return n;
    }
    // SVG path data has to begin with a move.
    if (e.front().kind != VPathPoint::MoveTo)
        return nullptr;
    SVG::Node* path = tree.AddPath();
    std::vector<DPoint> curve;
    for (const VPathPoint& p : e) {
        if (p.kind == VPathPoint::MoveTo) {
            path->MoveTo(p.x, p.y);
        } else if (p.kind == VPathPoint::LineTo) {
            path->LineTo(p.x, p.y);
        } else {
            curve.push_back(p.pos());
            // A cubic is written once both control points and the end point have been gathered.
            if (curve.size() == 3) {
                path->CubicTo(curve[0].x, curve[0].y, curve[1].x, curve[1].y, curve[2].x, curve[2].y);
                curve.clear();
            }
        }
    }
    if (closed)
        path->ClosePath();
    return path;
}

void SvgDocumentWriter::WriteShapes(const SVGLayerStruct& record)
{
    if (!record.shapesData || !record.shapesData->paths)
        return;
    const ShapesLayer::sDataHolder& d = *record.shapesData;
    const DAffineTransform m = shapeMatrix(d);
    // An invalid colour stands for no fill; it also remains for gradient types above 1.
    QVariant fill = QColor();
    if (d.fill.mode == 1) {
        fill = d.fill.color.toQColor();
    } else if (d.fill.mode == 2 && d.fill.gradientParams.type <= 1) {
        // The box the renderer lays the gradient over: the filled area's pixels, stroke aside.
        const DRect placed = XFormUtils::MapBox(m, d.paths->GetBounds(true));
        const DRect box(std::floor(placed.left), std::floor(placed.top), std::ceil(placed.right), std::ceil(placed.bottom));
        fill = QVariant::fromValue(OutputGradient(d.fill, box));
    }
    SVG::Node* n = ShapeFromPaths(*d.paths, m);
    if (!n)
        return;
    if (!record.name.isEmpty())
        n->SetAttribute("id", record.name.toUtf8());
    n->SetFill(fill);
    if (d.stroke.mode == 1)
        n->SetStroke(d.stroke.color.toQColor());
    n->SetAttribute("opacity", record.opacity);
    // 1 is SVG's default width, so it needs no attribute. Width 0 leaves it out too and is drawn
    // at that default, which agrees with the max(1, width) used for the dashes.
    if (d.stroke.width != 0 && d.stroke.width != 1)
        n->SetAttribute("stroke-width", d.stroke.width);
    // Percent to fraction, with values over 100 treated as 100: 45 is written as 0.45, and 100 or
    // more writes nothing.
    if (std::min(d.stroke.opacity, 100) < 100)
        n->SetAttribute("stroke-opacity", std::min(d.stroke.opacity, 100) / 100.0);
    if (std::min(d.fill.gradientParams.opacity, 100) < 100)
        n->SetAttribute("fill-opacity", std::min(d.fill.gradientParams.opacity, 100) / 100.0);
    // The first path decides the rule for the whole element.
    const bool winding = !d.paths->empty() && d.paths->front() && d.paths->front()->isWindingFill();
    n->SetAttribute("fill-rule", QByteArray(winding ? "nonzero" : "evenodd"));
    if (d.stroke.penStyle == 6 && !d.stroke.dashPattern.empty()) {
        // The pen's dashes are in stroke widths, SVG's in user units (document pixels here).
        QByteArray dashes;
        // Dashes 3 and 2 at width 4 become "12,8".
        for (float dash : d.stroke.dashPattern)
            dashes += (dashes.isEmpty() ? "" : ",") + SVG::FormatNumber(double(dash) * std::max(1, d.stroke.width));
        n->SetAttribute("stroke-dasharray", dashes);
    }
    // The cap and join numbers are Qt's pen style values. Others write nothing, which leaves SVG's
    // defaults, butt and miter.
    if (d.stroke.capStyle == 0x10)
        n->SetAttribute("stroke-linecap", QByteArray("square"));
    else if (d.stroke.capStyle == 0x20)
        n->SetAttribute("stroke-linecap", QByteArray("round"));
    if (d.stroke.joinStyle == 0x40)
        n->SetAttribute("stroke-linejoin", QByteArray("bevel"));
    else if (d.stroke.joinStyle == 0x80)
        n->SetAttribute("stroke-linejoin", QByteArray("round"));
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
