// Fill paints of the SVG reader: a colour, or a gradient element turned into the layer model's
// gradient form once, as the file is read.
#include "formats/svg/SvgGradient.h"

#include "formats/svg/SvgColor.h"
#include "formats/svg/SvgFileStruct.h"
#include "formats/svg/SvgLength.h"
#include "formats/svg/SvgTransformList.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace SVG {

// Mode 0 is no fill, 1 a colour and 2 a gradient. Without a usable paint, a fill other than
// TextOnPathFill keeps what it held, so the caller's earlier settings stand.
void applyGradientFill(sFillParams& fill, const QVariant& paint, FillUse use)
{
    const bool text = use == TextOnPathFill;
    if (paint.userType() == QMetaType::QColor) {
        const QColor c = paint.value<QColor>();
        if (c.isValid() || text) {
            fill.mode = c.isValid() ? 1 : 0;
            fill.color = DataStorage::ColorExchange(c);
        }
        // A stop's opacity travels as the colour's alpha; the layer keeps it in the fill opacity.
        if (c.isValid() && c.alpha() < 255 && !text) {
            // The alpha multiplies the opacity already there: 80 with an alpha of 128 gives 40.
            // Applying the same translucent paint to one fill twice would therefore fade it twice.
            fill.gradientParams.opacity = static_cast<int32_t>(std::round(fill.gradientParams.opacity * c.alphaF()));
            QColor opaque = c;
            opaque.setAlpha(255);
            fill.color = DataStorage::ColorExchange(opaque);
        }
    } else if (paint.userType() == GradientTypeId()) {
        const Gradient g = paint.value<Gradient>();
        fill.mode = 2;
        fill.gradient.stops = QList<DataStorage::GradientStop>(g.stops.begin(), g.stops.end());
        // SVG stops blend linearly: no smoothing curve between them.
        fill.gradient.smooth = 0;
        fill.gradientParams.type = static_cast<uint32_t>(g.type);
        fill.gradientParams.angle = g.angle;
        fill.gradientParams.scale = g.scale;
        fill.gradientParams.offsetX = g.offsetX;
        fill.gradientParams.offsetY = g.offsetY;
        fill.gradientParams.reverse = 0;
        fill.gradientParams.dither = text ? 1 : 0;
        if (!text)
            fill.gradientParams.interpolation = 0;
        fill.alignWithLayer = text ? 0 : 1;
    } else if (text) {
        fill.mode = 1;
        fill.color = DataStorage::ColorExchange(QColor());
    }
}

// The type is registered at the first call and the id kept. Comparing a variant's userType with it
// tells a gradient from a colour or from bytes.
int GradientTypeId()
{
    static const int id = qRegisterMetaType<Gradient>("Orvex::Document::FileFormat::SVG::Gradient");
    return id;
}

namespace {

double length(DPoint v)
{
    return std::hypot(v.x, v.y);
}

// The gradient's axis after mapping. A negative y runs against w, so a mirrored gradient gets a
// negative scale.
struct Direction
{
    DPoint a1;
    double w = 0;  // radians
    double y = 0;  // signed length along w
    double extent = 0;  // of the box along w
};

// The mapped direction, made perpendicular to the mapped normal so that a skewing transform
// keeps the stripes' orientation.
Direction mappedDirection(const DAffineTransform& g, DPoint p1, DPoint p2, const IRect& box)
{
    const DPoint a1 = g.map(p1), a2 = g.map(p2);
    const double c = std::cos(1.5707963267948966), s = std::sin(1.5707963267948966);
    const DPoint rel(p2.x - p1.x, p2.y - p1.y);
    // The end of the normal: p2 turned by 90 degrees about p1, then mapped.
    const DPoint n = g.map(DPoint(p1.x + rel.x * c - rel.y * s, p1.y + rel.x * s + rel.y * c));
    const double s00 = g.m[0] < 0 ? -1 : 1, s11 = g.m[4] < 0 ? -1 : 1;
    // Scales the mapped normal to the length of the mapped vector, so that turning it back by 90
    // degrees gives d with that length. It divides by the normal's length, so p1 and p2 must
    // differ; ResolveFillPaint returns a plain colour for vectors that are too short.
    const double k = (length(DPoint(a1.x - a2.x, a1.y - a2.y)) * s00) / (length(DPoint(a1.x - n.x, a1.y - n.y)) * s11);
    const DPoint d((n.y - a1.y) * k, -(n.x - a1.x) * k);
    const double x = length(d);
    const double sLen = length(DPoint(a1.x + d.x - a2.x, a1.y + d.y - a2.y));
    Direction out;
    out.a1 = a1;
    out.w = std::atan2(d.y, d.x);
    // By the law of cosines the bracket is the cosine of the angle between d and the mapped
    // vector, so y is that vector's projection on d. Without skew sLen is 0 and y is the full
    // length.
    out.y = x * s00 * (1 - sLen * sLen / (2 * x * x));
    // Turning the angle by half a circle along with the negative length keeps the product of the
    // two pointing the same way.
    if (out.y < 0)
        out.w += M_PI;
    const double w = box.width(), h = box.height();
    // The length of the line through the box centre at this angle, cut off at the edges. A box of
    // 200 by 100 gives 200 at 0 degrees, 100 at 90 and about 141 at 45.
    out.extent = w / std::max(std::fabs(std::cos(out.w)), std::fabs(std::sin(out.w)) * w / h);
    return out;
}

}  // namespace

// The offsets run from the box centre to the middle of the gradient line, as fractions of the box.
// With no transform, a line from (0,0) to (100,0) in a box of 200 by 100 at the origin gives angle
// 0, scale 0.5 and offsetX -0.25. The angle is in degrees with its sign turned, and is not reduced
// to one turn.
void LinearGradientGeometry(Gradient& gradient, const DAffineTransform& g, DPoint p1, DPoint p2, const IRect& box)
{
    const Direction d = mappedDirection(g, p1, p2, box);
    gradient.angle = -d.w * 57.29577951308232;
    gradient.scale = d.y / d.extent;
    gradient.offsetX = (d.y / 2 * std::cos(d.w) + d.a1.x - (box.left + box.right) / 2.0) / box.width();
    gradient.offsetY = (d.y / 2 * std::sin(d.w) + d.a1.y - (box.top + box.bottom) / 2.0) / box.height();
}

void RadialGradientGeometry(Gradient& gradient, const DAffineTransform& g, DPoint centre, DPoint onCircle,
                            const IRect& box)
{
    const Direction d = mappedDirection(g, centre, onCircle, box);
    gradient.angle = -d.w * 57.29577951308232;
    // The radius is compared with half the extent: 50 in a box 200 wide at angle 0 gives 0.5. Only
    // the radius towards onCircle is measured.
    gradient.scale = d.y / (d.extent * 0.5);
    gradient.offsetX = (d.a1.x - (box.left + box.right) / 2.0) / box.width();
    gradient.offsetY = (d.a1.y - (box.top + box.bottom) / 2.0) / box.height();
}

}  // namespace SVG

namespace {

QColor stopColour(const QVariant& value)
{
    if (value.userType() == QMetaType::QColor) {
        const QColor c = value.value<QColor>();
        return c.isValid() ? c : QColor(0, 0, 0);
    }
    return SVG::parseSvgColor(value.toByteArray());
}

// The box corners taken into the element's user space.
DRect userBox(const DAffineTransform& g, const IRect& box)
{
    // All four corners are needed because a rotation can make any of them the outermost: a 100 by
    // 100 box turned by 45 degrees spans about 141 in user space.
    const DAffineTransform inverse = g.inverted();
    DRect out(1, 1, 0, 0);
    bool first = true;
    for (const DPoint corner : {DPoint(box.left, box.top), DPoint(box.right, box.top), DPoint(box.left, box.bottom),
                                DPoint(box.right, box.bottom)}) {
        const DPoint p = inverse.map(corner);
        if (first) {
            out = DRect(p.x, p.y, p.x, p.y);
            first = false;
        }
        out.left = std::min(out.left, p.x);
        out.top = std::min(out.top, p.y);
        out.right = std::max(out.right, p.x);
        out.bottom = std::max(out.bottom, p.y);
    }
    return out;
}

}  // namespace

QVariant SvgFileStruct::ResolveFillPaint(const std::shared_ptr<SvgNodeData>& node, const IRect& box)
{
    const DAffineTransform g = node ? node->GetGlobalTransform() : DAffineTransform();
    // Serves twice: as the default coordinates in user units, and as the box that fractional
    // coordinates refer to.
    DRect u = userBox(g, box);
    const QVariant fill = GetProperty(node.get(), "fill");
    if (!fill.isValid())
        return {};
    const double fontSize = ToUserUnits(GetFontSize(node.get()), height, 0);
    if (fill.userType() == QMetaType::QColor)
        return fill;
    if (IsCurrentColor(fill))
        return CurrentColor(node.get());
    // Only references of the form "#id" are followed; other bytes mean no paint.
    const QByteArray reference = fill.userType() == QMetaType::QByteArray ? fill.toByteArray() : QByteArray();
    if (!reference.startsWith('#'))
        return {};
    const QByteArray gradientId = reference.mid(1);
    std::shared_ptr<SvgNodeData> e = node ? node->FindById(gradientId) : nullptr;
    if (!e)
        e = GetNodeById(gradientId);
    if (!e || (e->name != "linearGradient" && e->name != "radialGradient"))
        return {};
    // A gradient beside the shape (not in defs) takes what it lacks from the gradients it
    // refers to as well: stops from the first that has any, coordinates from those of its kind.
    std::vector<std::shared_ptr<SvgNodeData>> chain{e};
    // The limit also ends circular references: GetNodeById hands out copies, so the pointer
    // comparison below need not recognise a gradient met before.
    for (std::shared_ptr<SvgNodeData> at = e; chain.size() < 16;) {
        QVariant href = at->attributes.count("xlink:href") ? at->LookupAttribute("xlink:href")
                                                           : at->attributes.count("href") ? at->LookupAttribute("href")
                                                                                          : QVariant();
        const QByteArray target = href.isValid() ? AttributeText(href).trimmed().mid(1) : QByteArray();
        std::shared_ptr<SvgNodeData> next = target.isEmpty() ? nullptr : node->FindById(target);
        if (!next && !target.isEmpty())
            next = GetNodeById(target);
        if (!next || std::find(chain.begin(), chain.end(), next) != chain.end() ||
            (next->name != "linearGradient" && next->name != "radialGradient"))
            break;
        chain.push_back(next);
        at = next;
    }
    const auto hasStops = [](const SvgNodeData& n) {
        return std::any_of(n.children.begin(), n.children.end(), [](const auto& c) { return c->name == "stop"; });
    };
    const auto stopsFrom = std::find_if(chain.begin(), chain.end(), [&](const auto& n) { return hasStops(*n); });
    // Stops are never merged from several gradients. When none has any, the gradient itself is
    // used and the empty list below means no paint.
    const std::shared_ptr<SvgNodeData> stopSource = stopsFrom == chain.end() ? e : *stopsFrom;
    // Finds the nearest gradient in the chain that gives the attribute. Names starting with
    // "gradient" (units and transform) may come from either kind, but a radial gradient never
    // takes x1 from a linear one. The pointer is valid while chain lives.
    const auto holder = [&](const char* name) -> const SvgNodeData* {
        for (const auto& n : chain)
            if (n->attributes.count(name) && (n == e || n->name == e->name || !std::strncmp(name, "gradient", 8)))
                return n.get();
        return nullptr;
    };

    QVector<DataStorage::GradientStop> stops;
    for (const auto& child : stopSource->children) {
        if (child->name != "stop")
            continue;
        DataStorage::GradientStop stop;
        // With a reference of 1, an offset of 50% is stored as 0.5.
        stop.position = static_cast<float>(ToUserUnits(child->LookupAttribute("offset"), 1, fontSize));
        stop.color = DataStorage::ColorExchange(stopColour(child->GetProperty("stop-color")));
        stop.opacity = SvgNodeData::OpacityPercent(child->GetProperty("stop-opacity"));
        stops.append(stop);
    }
    if (stops.isEmpty())
        return {};
    // The plain colour that stands in when the gradient cannot be laid out. The stop's opacity is
    // folded into its alpha, which applyGradientFill later moves to the layer's opacity.
    QColor last = stops.back().color.toQColor();
    last.setAlphaF(last.alphaF() * std::clamp(stops.back().opacity, 0, 100) / 100.0);
    // A box without area has no geometry to lay a gradient over.
    if (box.width() <= 0 || box.height() <= 0)
        return last;

    // Coordinates are fractions of the painted object's box unless the gradient says
    // userSpaceOnUse (SVG's default is the box).
    const SvgNodeData* units = holder("gradientUnits");
    const bool boxUnits =
        !units || AttributeText(units->LookupAttribute("gradientUnits")).trimmed() != "userSpaceOnUse";
    // Factors from gradient coordinates to user units, needed by the size tests below; they are 1
    // when the coordinates are user units already.
    const double bw = boxUnits ? u.right - u.left : 1.0, bh = boxUnits ? u.bottom - u.top : 1.0;
    // In box units both 0.5 and 50% give 0.5; in user space 50% is taken of the reference, such as
    // the document width. The default is returned unconverted, so it must already be in the units
    // in use.
    const auto coordinate = [&](const char* name, double reference, double otherwise) {
        const SvgNodeData* h = holder(name);
        if (!h)
            return otherwise;
        return ToUserUnits(h->LookupAttribute(name), boxUnits ? 1.0 : reference, fontSize);
    };
    DAffineTransform gg = g;
    if (boxUnits) {
        // Takes fractions to the user box: for a box from (10,20) to (110,70), the point (0.5,0.5)
        // lands on (60,45). This has to come before u is replaced by the unit square.
        gg.multiply(DAffineTransform::translation(u.left, u.top));
        gg.multiply(DAffineTransform::scaling(bw, bh));
        // The defaults, in the box's own fractions.
        u = DRect(0, 0, 1, 1);
    }
    if (const SvgNodeData* h = holder("gradientTransform"))
        SVG::applyTransformList(gg, AttributeText(h->LookupAttribute("gradientTransform")));
    SVG::Gradient gradient;
    // Makes the list span 0 to 1 by repeating the end stops: stops at 0.2 and 0.8 gain copies at 0
    // and 1, so the end colours continue outwards. It needs at least one stop.
    const auto addStops = [&] {
        if (stops.front().position > 1e-6f) {
            gradient.stops.append(stops.front());
            gradient.stops.back().position = 0;
        }
        gradient.stops += stops;
        if (stops.back().position < 0.999999f) {
            gradient.stops.append(stops.back());
            gradient.stops.back().position = 1;
        }
    };
    if (e->name == "linearGradient") {
        // The default line runs left to right along the top edge, which is why y2 defaults to the
        // top as well.
        const double x1 = coordinate("x1", width, u.left), y1 = coordinate("y1", height, u.top);
        const double x2 = coordinate("x2", width, u.right), y2 = coordinate("y2", height, u.top);
        // A line under half a user unit both ways, or a single stop, paints as the last stop's
        // colour. This also keeps a zero-length vector out of the geometry's divisions.
        if ((std::fabs(x2 - x1) * bw < 0.5 && std::fabs(y2 - y1) * bh < 0.5) || stops.size() == 1)
            return last;
        gradient.type = 0;
        addStops();
        SVG::LinearGradientGeometry(gradient, gg, DPoint(x1, y1), DPoint(x2, y2), box);
    } else {
        const double cx = coordinate("cx", width, (u.left + u.right) / 2);
        const double cy = coordinate("cy", height, (u.top + u.bottom) / 2);
        const double r = coordinate("r", width, (u.right - u.left) / 2);
        // The smaller box side decides: a radius of 0.5 in a box 0.15 high gives 0.075, so the
        // plain colour is used. A zero or negative radius ends here too.
        if (r * std::min(bw, bh) < 0.1 || stops.size() == 1)
            return last;
        gradient.type = 1;
        addStops();
        SVG::RadialGradientGeometry(gradient, gg, DPoint(cx, cy), DPoint(cx + r, cy), box);
    }
    return QVariant::fromValue(gradient);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
