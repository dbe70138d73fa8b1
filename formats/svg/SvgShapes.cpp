// From nodes to layer records: groups, definitions and the seven basic shapes, whose paths are
// built in the element's own coordinates (kept by id for text on a path), then mapped through the
// element's cumulative transform, and filled with the paint its style resolves to.
#include "formats/framework/FileFormatError.h"
#include "formats/framework/FormatLog.h"
#include "formats/svg/SvgFileStruct.h"
#include "formats/svg/SvgGradient.h"
#include "formats/svg/SvgLength.h"
#include "formats/svg/SvgPathData.h"

#include <QColor>
#include <QCoreApplication>
#include <QGuiApplication>

#include <cmath>

namespace Orvex {
namespace Document {
namespace FileFormat {

using DataStorage::VPath;
using DataStorage::VPaths;

namespace {

constexpr double kKappa = 0.5522847498307932;

// The paths of one shape, each subpath its own VPath with the element's fill rule.
class ShapeBuilder
{
public:
    explicit ShapeBuilder(bool evenOdd) : m_evenOdd(evenOdd) {}
    void moveTo(double x, double y)
    {
        close();
        m_open = VPath::ptr_t(new VPath());
        m_open->SetOddEvenFill(m_evenOdd);
        m_open->MoveTo(x, y);
        m_last = DPoint(x, y);
    }
    void lineTo(double x, double y)
    {
        requireOpen();
        m_open->LineTo(x, y);
        m_last = DPoint(x, y);
    }
    void curveTo(DPoint c1, DPoint c2, DPoint end)
    {
        requireOpen();
        m_open->CurveTo(c1, c2, end);
        m_last = end;
    }
    void quadTo(DPoint c, DPoint end)
    {
        requireOpen();
        m_open->QuadTo(c, end);
        m_last = end;
    }
    // A line back to the start unless already there, and the subpath ends.
    void closeAt(DPoint start)
    {
        requireOpen();
        if (std::fabs(start.x - m_last.x) > VPath::kTolerance || std::fabs(start.y - m_last.y) > VPath::kTolerance)
            m_open->LineTo(start.x, start.y);
        close();
    }
    void close()
    {
        if (m_open)
            m_paths.push_back(m_open);
        m_open = VPath::ptr_t();
    }
    std::vector<VPath::ptr_t> finish()
    {
        close();
        return m_paths;
    }

private:
    void requireOpen()
    {
        if (!m_open)
            ThrowFileFormatError("Read error!");  // drawing before any move
    }

    bool m_evenOdd;
    VPath::ptr_t m_open;
    DPoint m_last;
    std::vector<VPath::ptr_t> m_paths;
};

void ellipse(ShapeBuilder& b, double cx, double cy, double rx, double ry)
{
    b.moveTo(cx + rx, cy);
    b.curveTo({cx + rx, cy + kKappa * ry}, {cx + kKappa * rx, cy + ry}, {cx, cy + ry});
    b.curveTo({cx - kKappa * rx, cy + ry}, {cx - rx, cy + kKappa * ry}, {cx - rx, cy});
    b.curveTo({cx - rx, cy - kKappa * ry}, {cx - kKappa * rx, cy - ry}, {cx, cy - ry});
    b.curveTo({cx + kKappa * rx, cy - ry}, {cx + rx, cy - kKappa * ry}, {cx + rx, cy});
}

void roundedRect(ShapeBuilder& b, double x, double y, double w, double h, double rx, double ry)
{
    const double r = x + w, bottom = y + h;
    if (!(rx > 0 && ry > 0)) {
        b.moveTo(x, y);
        b.lineTo(r, y);
        b.lineTo(r, bottom);
        b.lineTo(x, bottom);
        b.lineTo(x, y);
        return;
    }
    b.moveTo(x + rx, y);
    b.lineTo(r - rx, y);
    b.curveTo({r - rx + kKappa * rx, y}, {r, y + ry - kKappa * ry}, {r, y + ry});
    b.lineTo(r, bottom - ry);
    b.curveTo({r, bottom - ry + kKappa * ry}, {r - rx + kKappa * rx, bottom}, {r - rx, bottom});
    b.lineTo(x + rx, bottom);
    b.curveTo({x + rx - kKappa * rx, bottom}, {x, bottom - ry + kKappa * ry}, {x, bottom - ry});
    b.lineTo(x, y + ry);
    b.curveTo({x, y + ry - kKappa * ry}, {x + rx - kKappa * rx, y}, {x + rx, y});
}

void pathCommands(ShapeBuilder& b, const QVariant& d)
{
    for (const QVariant& item : d.toList()) {
        const SVG::Command c = SVG::CommandOf(item);
        const auto pt = [&](int i) { return DPoint(c.points.value(i).x(), c.points.value(i).y()); };
        switch (c.command) {
        case 'M': b.moveTo(pt(0).x, pt(0).y); break;
        case 'L': b.lineTo(pt(0).x, pt(0).y); break;
        case 'C': b.curveTo(pt(0), pt(1), pt(2)); break;
        case 'Q': b.quadTo(pt(0), pt(1)); break;
        case 'Z': b.closeAt(pt(0)); break;
        default: break;
        }
    }
}

// A pixel coordinate of the gradient box; geometry far out (or not a number) is held at the
// edge of what an int carries.
int clampedPixel(double v)
{
    if (!(v > -1e9))
        return -1000000000;
    return v < 1e9 ? static_cast<int>(v) : 1000000000;
}

// A colour or gradient paint as the shape's fill; without a usable paint the shape stays unfilled.
void applyFillPaint(ShapesLayer::sDataHolder& holder, const QVariant& paint)
{
    SVG::applyGradientFill(holder.fill, paint, SVG::ShapeFill);
}

}  // namespace

// A geometry attribute in user units: 0 unless the element itself carries it. The font size,
// which walks the ancestors, is worked out only for a length in em or ex.
double SvgFileStruct::geometry(const SvgNodeData& node, const char* name, double reference)
{
    if (!node.attributes.count(name))
        return 0;
    const QVariant value = node.LookupAttribute(name);
    const qint32 unit = SVG::IsLength(value) ? value.value<SVG::Length>().unit : qint32(SVG::Length::None);
    const bool fontRelative = unit == SVG::Length::Em || unit == SVG::Length::Ex;
    return ToUserUnits(value, reference, fontRelative ? ToUserUnits(node.GetFontSize(), height, 0) : 0);
}

void SvgFileStruct::ConvertChildren(SVGLayerStruct& target, const std::shared_ptr<SvgNodeData>& node)
{
    for (const auto& child : node->children) {
        if (child->name.isEmpty())
            continue;  // character data
        if (child->name == "text") {
            // Text is measured through the font system, which only a GUI application has:
            // tools without one pass it over rather than crash.
            if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
                qCWarning(lcFileFormat, "SVG text passed over: no GUI application for its fonts");
                continue;
            }
            for (const std::shared_ptr<SVGLayerStruct>& record : ConvertText(child))
                target.children.push_back(record);
            continue;
        }
        if (std::shared_ptr<SVGLayerStruct> record = ConvertElement(child, false))
            target.children.push_back(record);
    }
}

std::shared_ptr<SVGLayerStruct> SvgFileStruct::ConvertElement(const std::shared_ptr<SvgNodeData>& node,
                                                              bool definitionsOnly)
{
    const QByteArray& n = node->name;
    // A link draws what it holds, as a group does (chart and map exports wrap shapes in links).
    if (n == "use" || n == "svg" || n == "g" || n == "switch" || n == "a")
        return ConvertGroup(node);
    if (n == "defs")
        return ConvertDefs(node);
    if (n == "path")
        return ConvertPath(node, definitionsOnly);
    if (n == "rect")
        return ConvertRect(node, definitionsOnly);
    if (n == "circle")
        return ConvertCircle(node, definitionsOnly);
    if (n == "ellipse")
        return ConvertEllipse(node, definitionsOnly);
    if (n == "line")
        return ConvertLine(node, definitionsOnly);
    if (n == "polyline")
        return ConvertPolyline(node, definitionsOnly);
    if (n == "polygon")
        return ConvertPolygon(node, definitionsOnly);
    if (n == "image")
        return ConvertImage(node);
    return nullptr;
}

std::shared_ptr<SVGLayerStruct> SvgFileStruct::ConvertGroup(const std::shared_ptr<SvgNodeData>& node)
{
    auto record = std::make_shared<SVGLayerStruct>();
    record->kind = SVGLayerStruct::Group;
    record->visible = !StyledAsHidden(*node);
    record->name = NameText(node->id);
    record->opacity = SvgNodeData::OpacityValue(node->GetOwnProperty("opacity"));
    ConvertChildren(*record, node);
    return record->children.empty() ? nullptr : record;
}

std::shared_ptr<SVGLayerStruct> SvgFileStruct::ConvertDefs(const std::shared_ptr<SvgNodeData>& node)
{
    auto record = std::make_shared<SVGLayerStruct>();
    record->kind = SVGLayerStruct::Defs;
    record->name = QStringLiteral("Defs");
    record->opacity = 0.0;
    ConvertChildren(*record, node);
    return record->children.empty() ? nullptr : record;
}

namespace {

ShapeBuilder builderFor(const SvgNodeData& e)
{
    return ShapeBuilder(e.GetProperty("fill-rule").toByteArray() == "evenodd");
}

}  // namespace

std::shared_ptr<SVGLayerStruct> SvgFileStruct::ConvertPath(const std::shared_ptr<SvgNodeData>& node,
                                                           bool definitionsOnly)
{
    ShapeBuilder b = builderFor(*node);
    pathCommands(b, node->LookupAttribute("d"));
    return finishShape(node, b.finish(), -1, definitionsOnly);
}

std::shared_ptr<SVGLayerStruct> SvgFileStruct::ConvertRect(const std::shared_ptr<SvgNodeData>& node,
                                                           bool definitionsOnly)
{
    const SvgNodeData& e = *node;
    const double w = width, h = height;
    double rx = geometry(e, "rx", w), ry = geometry(e, "ry", h);
    const bool hasRx = e.attributes.count("rx"), hasRy = e.attributes.count("ry");
    if (hasRx && !hasRy)
        ry = rx;
    else if (hasRy && !hasRx)
        rx = ry;
    const double rw = geometry(e, "width", w), rh = geometry(e, "height", h);
    if (rw < 0 || rh < 0)
        return nullptr;  // a negative size is an error in SVG: the rect is not drawn
    ShapeBuilder b = builderFor(e);
    roundedRect(b, geometry(e, "x", w), geometry(e, "y", h), rw, rh, std::min(rx, rw / 2), std::min(ry, rh / 2));
    return finishShape(node, b.finish(), -1, definitionsOnly);
}

std::shared_ptr<SVGLayerStruct> SvgFileStruct::ConvertCircle(const std::shared_ptr<SvgNodeData>& node,
                                                             bool definitionsOnly)
{
    const SvgNodeData& e = *node;
    const double r = geometry(e, "r", width);
    if (!(r > 0))
        return nullptr;  // a negative or zero radius draws nothing (an error in SVG)
    ShapeBuilder b = builderFor(e);
    ellipse(b, geometry(e, "cx", width), geometry(e, "cy", height), r, r);
    return finishShape(node, b.finish(), -1, definitionsOnly);
}

std::shared_ptr<SVGLayerStruct> SvgFileStruct::ConvertEllipse(const std::shared_ptr<SvgNodeData>& node,
                                                              bool definitionsOnly)
{
    const SvgNodeData& e = *node;
    double rx = geometry(e, "rx", width), ry = geometry(e, "ry", height);
    // A negative radius counts as not given (SVG 2's auto): the other one serves for both.
    const bool hasRx = e.attributes.count("rx") && rx >= 0, hasRy = e.attributes.count("ry") && ry >= 0;
    if (hasRx && !hasRy)
        ry = rx;
    else if (hasRy && !hasRx)
        rx = ry;
    if (!(rx > 0) || !(ry > 0))
        return nullptr;
    ShapeBuilder b = builderFor(e);
    ellipse(b, geometry(e, "cx", width), geometry(e, "cy", height), rx, ry);
    return finishShape(node, b.finish(), -1, definitionsOnly);
}

std::shared_ptr<SVGLayerStruct> SvgFileStruct::ConvertLine(const std::shared_ptr<SvgNodeData>& node,
                                                           bool definitionsOnly)
{
    const SvgNodeData& e = *node;
    const double x1 = geometry(e, "x1", width), y1 = geometry(e, "y1", height);
    const double x2 = geometry(e, "x2", width), y2 = geometry(e, "y2", height);
    ShapeBuilder b = builderFor(e);
    b.moveTo(x1, y1);
    b.lineTo(x2, y2);
    return finishShape(node, b.finish(), std::hypot(x2 - x1, y2 - y1), definitionsOnly);
}

// The "points" pairs as a polyline, back to the first pair when closed; no record for fewer
// than one pair.
std::shared_ptr<SVGLayerStruct> SvgFileStruct::convertPoints(const std::shared_ptr<SvgNodeData>& node,
                                                             bool closed, bool definitionsOnly)
{
    const SvgNodeData& e = *node;
    const QVariant points = e.LookupAttribute("points");
    const QVariantList list = points.type() == QVariant::List ? points.toList() : QVariantList();
    if (list.size() < 2)
        return nullptr;
    const double fontSize = ToUserUnits(e.GetFontSize(), height, 0);
    ShapeBuilder b = builderFor(e);
    for (int i = 0; i + 1 < list.size(); i += 2) {
        const double x = ToUserUnits(list[i], width, fontSize), y = ToUserUnits(list[i + 1], height, fontSize);
        if (i == 0)
            b.moveTo(x, y);
        else
            b.lineTo(x, y);
    }
    if (closed)
        b.lineTo(ToUserUnits(list[0], width, fontSize), ToUserUnits(list[1], height, fontSize));
    return finishShape(node, b.finish(), -1, definitionsOnly);
}

std::shared_ptr<SVGLayerStruct> SvgFileStruct::ConvertPolyline(const std::shared_ptr<SvgNodeData>& node,
                                                               bool definitionsOnly)
{
    return convertPoints(node, false, definitionsOnly);
}

std::shared_ptr<SVGLayerStruct> SvgFileStruct::ConvertPolygon(const std::shared_ptr<SvgNodeData>& node,
                                                              bool definitionsOnly)
{
    return convertPoints(node, true, definitionsOnly);
}

// The common end of the shape converters: the record with its paths (kept by id in the element's
// own coordinates), mapped to the document and filled; pathLength below 0 sums the paths.
std::shared_ptr<SVGLayerStruct> SvgFileStruct::finishShape(const std::shared_ptr<SvgNodeData>& node,
                                                           const std::vector<VPath::ptr_t>& paths,
                                                           double pathLength, bool definitionsOnly)
{
    const SvgNodeData& e = *node;
    std::shared_ptr<SVGLayerStruct> record = MakeShapeRecord(node);
    ShapesLayer::sDataHolder& holder = *DetachShapesData(record->shapesData);
    VPaths* set = VPaths::Detach(holder.paths);
    double total = 0;
    for (const VPath::ptr_t& p : paths) {
        total += p->Length();
        set->push_back(p);
    }
    record->pathLength = pathLength >= 0 ? pathLength : total;
    if (!e.id.isEmpty()) {
        VPaths::ptr_t own(new VPaths());
        for (VPath::ptr_t p : paths) {
            DataStorage::DetachVPath(p);  // the holder keeps the original
            own->push_back(p);
        }
        pathsById[e.id] = own;
    }
    if (!definitionsOnly) {
        const DAffineTransform global = e.GetGlobalTransform();
        for (size_t i = 0; i < set->size(); ++i)
            set->DetachPath(i)->Transform(global, false);
    }
    if (e.name != "line") {
        const DRect bounds = set->GetBounds(true);
        const IRect box(clampedPixel(std::floor(bounds.left)), clampedPixel(std::floor(bounds.top)),
                        clampedPixel(std::ceil(bounds.right)), clampedPixel(std::ceil(bounds.bottom)));
        applyFillPaint(holder, ResolveFillPaint(node, box));
    }
    return record;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
