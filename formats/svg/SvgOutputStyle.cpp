// The printed form of SVG output values and the copy that makes the file small: every node gets
// the inheritable values it inherits, then each group takes over the value most of its children
// share, and values equal to the SVG initial values are left out.
#include "formats/svg/SvgColor.h"
#include "formats/svg/SvgGradientRegistry.h"
#include "formats/svg/SvgLength.h"
#include "formats/svg/SvgNodeTree.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace SVG {

namespace {

// An absolute tolerance, not scaled to the size of the numbers. A NaN is near nothing, not even
// itself.
constexpr double kEpsilon = double(1e-6f);

bool near(double a, double b)
{
    return std::fabs(a - b) <= kEpsilon;
}

// Finds a keyword by its colour, with alpha masked off.
const std::map<QRgb, QByteArray>& colorNames()
{
    static const std::map<QRgb, QByteArray> names = [] {
        std::map<QRgb, QByteArray> out;
        for (const auto& [name, colour] : svgColorKeywords()) {
            // These names share their colour with another keyword (aqua with cyan, fuchsia with
            // magenta, grey with gray). Skipping them keeps the chosen name independent of the
            // order of the keyword table.
            if (name == "aqua" || name == "fuchsia" || name.contains("grey"))
                continue;
            out[colour.rgb() & 0xFFFFFFu] = name;
        }
        return out;
    }();
    return names;
}

QByteArray lengthText(const Length& l)
{
    switch (l.unit) {
    case Length::Px: return FormatNumber(l.value);
    // Inches are printed as points, 72 to the inch: the default font size of 1/6 inch gives
    // "12pt".
    case Length::Inch: return FormatNumber(l.value * 72) + "pt";
    case Length::Percent: return FormatNumber(l.value) + "%";
    case Length::Em: return FormatNumber(l.value) + "em";
    // A unit without a case here gives an empty text.
    default: return QByteArray();
    }
}

// Stops are compared in order; positions may differ within the tolerance, while opacities and the
// two flags must match exactly.
bool equalStops(const QVector<DataStorage::GradientStop>& a, const QVector<DataStorage::GradientStop>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        const DataStorage::GradientStop &s = a[i], &t = b[i];
        if (!near(s.position, t.position) || s.colorEnabled != t.colorEnabled ||
            s.opacityEnabled != t.opacityEnabled || s.opacity != t.opacity || !SameColor(s.color, t.color))
            return false;
    }
    return true;
}

bool equalGradients(const Gradient& a, const Gradient& b)
{
    // The comparison also covers fields that the gradient's type does not print: two linear
    // gradients that differ only in scale get separate ids.
    return a.type == b.type && near(a.scale, b.scale) && near(a.angle, b.angle) && near(a.offsetX, b.offsetX) &&
           near(a.offsetY, b.offsetY) && near(a.dx, b.dx) && near(a.dy, b.dy) && equalStops(a.stops, b.stops);
}

// Whether renderers start from the table's value: they have no one default font family, so a
// family is always written (a file that left out "Times" would show in another font elsewhere).
bool renderersDefault(const QByteArray& name)
{
    return name != "font-family";
}

// Equality with a default: lengths by unit and value, doubles within 1e-6.
bool equalsDefault(const QByteArray& name, const QVariant& value, const QVariant& def)
{
    // Values of different types never count as equal here, even when they print alike: a
    // stroke-width of double 1.0 is kept beside the int default 1. Hoisting compares texts, so
    // there both are "1".
    if (!renderersDefault(name) || value.userType() != def.userType())
        return false;
    if (value.userType() == LengthTypeId()) {
        const Length a = value.value<Length>(), b = def.value<Length>();
        return a.unit == b.unit && near(a.value, b.value);
    }
    if (value.userType() == QMetaType::Double)
        return near(value.toDouble(), def.toDouble());
    return value == def;
}

bool inherited(const QByteArray& name)
{
    // The table of defaults doubles as the list of inherited names. It contains "opacity" too,
    // which callers exclude themselves: a group's opacity applies once to the whole group and must
    // not be repeated on its children.
    return SvgDefaultValues().count(name) != 0;
}

using Attributes = std::map<QByteArray, QVariant>;

NodePtr copyNode(const Node& node, const Attributes& inheritedSet);

NodePtr makeCopy(const Node& node)
{
    // Derived types are tested before their bases, or a Text would come out as a plain GroupNode.
    // Attributes and children are left to copyNode; a Tspan's text is taken here, since nothing
    // adds it later.
    if (dynamic_cast<const Text*>(&node))
        return std::make_shared<Text>();
    if (dynamic_cast<const TextOnPath*>(&node))
        return std::make_shared<TextOnPath>();
    if (dynamic_cast<const GroupNode*>(&node))
        return std::make_shared<GroupNode>(node.name);
    if (const auto* t = dynamic_cast<const Tspan*>(&node))
        return std::make_shared<Tspan>(t->text);
    if (dynamic_cast<const Path*>(&node))
        return std::make_shared<Path>();
    return std::make_shared<Node>(node.name);
}

// Gives the copy the inheritable values from above, lets its own attributes replace them, and
// hands the result down to its children. Geometry, ids and other attributes outside the table stay
// on their own node.
NodePtr copyNode(const Node& node, const Attributes& inheritedSet)
{
    Attributes effective;
    for (const auto& [key, value] : inheritedSet)
        if (key != "opacity" && inherited(key))
            effective[key] = value;
    const auto& defaults = SvgDefaultValues();
    for (const auto& [key, value] : node.attributes) {
        // An own value equal to the default is dropped only when nothing was inherited. Black fill
        // under a group without a fill disappears; under a red group it has to stay, or the child
        // would turn red.
        const auto def = defaults.find(key);
        if (def == defaults.end() || effective.count(key) || !equalsDefault(key, value, def->second))
            effective[key] = value;
    }
    NodePtr copy = makeCopy(node);
    if (const auto* group = dynamic_cast<const GroupNode*>(&node)) {
        auto* out = static_cast<GroupNode*>(copy.get());
        for (const NodePtr& child : group->children)
            out->AddChild(copyNode(*child, effective));
    }
    copy->attributes = effective;
    return copy;
}

struct Candidate
{
    QByteArray text;
    int nameLength;
    int count;
    bool isDefault;
    // Roughly the bytes saved by lifting the value. Each child drops its attribute, but a value
    // that is not the default must be written once on the group. For "fill" nameLength is 5, so
    // "red" on three children scores (3 - 1) * (5 + 3 + 2) = 20.
    long score() const { return long(isDefault ? count : count - 1) * (nameLength + text.size() + 2); }
};

void tally(std::vector<Candidate>& candidates, const QByteArray& text, int nameLength, int count, bool isDefault)
{
    for (Candidate& c : candidates)
        if (c.text == text) {
            // The flag of the existing entry stands: when a child states the default's text
            // explicitly, the merged entry counts as a value to be written.
            c.count += count;
            return;
        }
    candidates.push_back({text, nameLength, count, isDefault});
}

// Chooses one value of a property for the group and leaves the attribute only on children that
// differ. The group's own value may be replaced, because each child already carries its value
// explicitly. With isRoot set, the children's values are only turned into text and stay where they
// are.
void hoistName(GroupNode& group, const QByteArray& name, GradientRegistry& registry, bool isRoot)
{
    const auto own = group.attributes.find(name);
    const bool hasOwn = own != group.attributes.end();
    // Without a default that renderers share, a child that states nothing has nothing to keep.
    const bool childrenWithoutCount = hasOwn || renderersDefault(name);
    const QByteArray groupText = hasOwn ? SvgValueText(own->second, &registry)
                                        : SvgValueText(SvgDefaultValues().at(name));
    std::vector<Candidate> candidates;
    int counted = 0;
    for (const NodePtr& child : group.children) {
        auto it = child->attributes.find(name);
        if (it == child->attributes.end()) {
            if (!childrenWithoutCount)
                continue;
            // The child had relied on the group's value or the default. Writing it out keeps its
            // look if another value wins; if this one wins, the last loop removes it again.
            if (!isRoot)
                child->attributes[name] = groupText;
            ++counted;
            continue;
        }
        const QByteArray text = SvgValueText(it->second, &registry);
        // From here on the value is text, so equal output compares equal whatever its type. A
        // gradient is registered by this call and becomes its url reference.
        it->second = text;
        tally(candidates, text, name.size() + 1, 1, false);
    }
    // When the group states no value, this candidate stands for the default, which costs the group
    // nothing. With fills red, red and none, red scores 1 * (5 + 3 + 2) = 10 and black 1 * (5 + 5
    // + 2) = 12, so the group stays without a fill.
    if (counted > 0)
        tally(candidates, groupText, name.size() + 1, counted, !hasOwn);
    if (isRoot || candidates.empty())
        return;
    // The stable sort leaves ties in the order of the children, so the same tree gives the same
    // file. A value on a single child scores 0 but is still lifted, which lets the level above
    // share it.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score() > b.score(); });
    const Candidate& best = candidates.front();
    if (best.isDefault)
        group.attributes.erase(name);
    else
        group.attributes[name] = best.text;
    for (const NodePtr& child : group.children) {
        auto it = child->attributes.find(name);
        if (it != child->attributes.end() && it->second.toByteArray() == best.text)
            child->attributes.erase(it);
    }
}

void HoistAttributes(GroupNode& group, GradientRegistry& registry, bool isRoot)
{
    // Inner groups go first: what they lift onto themselves is what this level can compare and
    // lift further.
    for (const NodePtr& child : group.children)
        if (auto* g = dynamic_cast<GroupNode*>(child.get()))
            HoistAttributes(*g, registry, false);
    // Collected after the recursion, which changes the children's attributes, and into a separate
    // list, because hoistName edits the maps being read here.
    std::vector<QByteArray> names;
    for (const NodePtr& child : group.children)
        for (const auto& entry : child->attributes)
            if (entry.first != "opacity" && inherited(entry.first))
                names.push_back(entry.first);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const QByteArray& name : names)
        hoistName(group, name, registry, isRoot);
    // Gradient values of the group itself are printed as references too.
    for (auto& entry : group.attributes)
        if (entry.second.userType() == GradientTypeId())
            entry.second = SvgValueText(entry.second, &registry);
}

}  // namespace

const std::map<QByteArray, QVariant>& SvgDefaultValues()
{
    static std::once_flag once;
    static std::map<QByteArray, QVariant> table;
    std::call_once(once, [] {
        Length fontSize;
        fontSize.unit = Length::Inch;
        fontSize.value = 1.0 / 6.0;
        // The types matter as much as the values, since equalsDefault compares only within one
        // type. The invalid QColor of "stroke" prints as "none".
        table = {
            {"opacity", 1.0},
            {"fill", QColor(Qt::black)},
            {"fill-opacity", 1.0},
            {"fill-rule", QByteArray("nonzero")},
            {"stroke", QColor()},
            {"stroke-width", 1},
            {"stroke-opacity", 1.0},
            {"stroke-linecap", QByteArray("butt")},
            {"stroke-linejoin", QByteArray("miter")},
            {"flood-color", QColor(Qt::black)},
            {"flood-opacity", 1.0},
            {"lighting-color", QColor(Qt::white)},
            {"font-family", QString("Times")},
            {"font-size", QVariant::fromValue(fontSize)},
            {"font-weight", QByteArray("normal")},
            {"font-stretch", QByteArray("normal")},
            {"font-style", QByteArray("normal")},
            {"text-decoration", QByteArray("none")},
            {"text-anchor", QByteArray("start")},
            {"text-rendering", QByteArray("auto")},
            {"text-indent", 0},
            {"text-transform", QByteArray("none")},
            {"xml:space", QByteArray("default")},
        };
        LengthTypeId();
    });
    return table;
}

QByteArray SvgColorName(const QColor& colour)
{
    if (!colour.isValid())
        return "none";
    // Alpha is dropped; a transparency has to go into an opacity attribute.
    const QRgb rgb = colour.rgb() & 0xFFFFFFu;
    const auto& names = colorNames();
    const auto it = names.find(rgb);
    if (it != names.end())
        return it->second;
    const int r = qRed(rgb), g = qGreen(rgb), b = qBlue(rgb);
    const auto hex = [](int v, int digits) { return QByteArray::number(v, 16).rightJustified(digits, '0'); };
    // A channel divisible by 17 has two equal hex digits, so one is enough: 17, 34, 51 gives
    // "#123". With 52 as the last channel the colour needs the long form "#112234".
    if (r % 17 == 0 && g % 17 == 0 && b % 17 == 0)
        return "#" + hex(r / 17, 1) + hex(g / 17, 1) + hex(b / 17, 1);
    return "#" + hex(r, 2) + hex(g, 2) + hex(b, 2);
}

QByteArray SvgValueText(const QVariant& value, GradientRegistry* registry)
{
    const int type = value.userType();
    if (type == PlaneValueTypeId() || type == QMetaType::QImage || type == QMetaType::QVariantList)
        return QByteArray();
    if (type == QMetaType::Double || type == QMetaType::Float)
        return FormatNumber(value.toDouble());
    if (type == QMetaType::QColor)
        return SvgColorName(value.value<QColor>());
    if (type == LengthTypeId())
        return lengthText(value.value<Length>());
    if (type == GradientTypeId()) {
        if (!registry)
            return QByteArray();
        // Printing a gradient has a side effect: it enters the registry, from which WriteGradients
        // later makes the element the reference points to.
        const QByteArray id = registry->RegisterGradient(value.value<Gradient>());
        return id.isEmpty() ? QByteArray() : "url(#" + id + ")";
    }
    // The text is returned unescaped; writeValue escapes it when it is printed.
    if (type == QMetaType::QString)
        return value.toString().toUtf8();
    return value.toByteArray();
}

QByteArray GradientRegistry::RegisterGradient(const Gradient& gradient)
{
    // An equal gradient gets the id it already has, so shapes that share a gradient point to one
    // element.
    for (const auto& [id, known] : m_gradients)
        if (equalGradients(known, gradient))
            return id;
    // WriteGradients knows only linear (0) and radial (1). Any other type gets no id, and its
    // value becomes an empty text.
    if (gradient.type != 0 && gradient.type != 1)
        return QByteArray();
    // Numbered by the entries present, from "SVG::Gradient0" on; the ids stay unique as long as
    // entries are only added.
    const QByteArray id = "SVG::Gradient" + QByteArray::number(qulonglong(m_gradients.size()));
    m_gradients[id] = gradient;
    return id;
}

GroupPtr CopyForOutput(const GroupPtr& root, GradientRegistry& registry)
{
    Attributes effective;
    const auto& defaults = SvgDefaultValues();
    for (const auto& [key, value] : root->attributes) {
        const auto def = defaults.find(key);
        // Values equal to their default are left off the root, except the font family. The
        // comparison is exact here, without the tolerance of equalsDefault.
        if (def == defaults.end() || !renderersDefault(key) || !(value == def->second))
            effective[key] = value;
    }
    auto out = std::make_shared<GroupNode>(root->name);
    // An empty document keeps its root's attributes: a bare "svg" would lose size and namespace.
    out->attributes = effective;
    if (root->children.empty())
        return out;
    for (const NodePtr& child : root->children)
        out->AddChild(copyNode(*child, effective));
    // Needs the complete copy, since hoisting works from the innermost groups outwards.
    HoistAttributes(*out, registry, true);
    return out;
}

// Must run after CopyForOutput, which fills the registry. The elements are added after the
// hoisting, so their attributes stay as set here.
void WriteGradients(const GradientRegistry& registry, GroupNode& outputRoot)
{
    if (registry.Empty())
        return;
    GroupPtr defs = outputRoot.FindChildGroup("defs");
    if (!defs) {
        defs = std::make_shared<GroupNode>("defs");
        outputRoot.AddChild(defs);
    }
    for (const auto& [id, g] : registry.Gradients()) {
        auto element = std::make_shared<GroupNode>(g.type == 0 ? "linearGradient" : "radialGradient");
        element->SetAttribute("id", id);
        element->SetAttribute("gradientUnits", QByteArray("userSpaceOnUse"));
        if (g.type == 0) {
            element->SetAttribute("x1", g.offsetX);
            element->SetAttribute("y1", g.offsetY);
            // The end point is the start plus the vector: offset (10, 20) with dx 30 and dy 0 runs
            // from (10, 20) to (40, 20).
            element->SetAttribute("x2", g.offsetX + g.dx);
            element->SetAttribute("y2", g.offsetY + g.dy);
        } else {
            element->SetAttribute("cx", g.offsetX);
            element->SetAttribute("cy", g.offsetY);
            element->SetAttribute("r", g.scale);
            // The sign is turned for the output and the rotation goes about the gradient's centre:
            // angle 30 at (5, 5) gives "rotate(-30 5 5)". A centre at the origin is left out.
            const QByteArray angle = FormatNumber(-g.angle);
            if (angle != "0") {
                const QByteArray x = FormatNumber(g.offsetX), y = FormatNumber(g.offsetY);
                const QByteArray centre = (x == "0" && y == "0") ? QByteArray() : " " + x + " " + y;
                element->SetAttribute("gradientTransform", "rotate(" + angle + centre + ")");
            }
        }
        for (const DataStorage::GradientStop& s : g.stops) {
            auto stop = std::make_shared<Node>("stop");
            stop->SetAttribute("offset", double(s.position));
            const QByteArray colour = SvgColorName(s.color.toQColor());
            // Black and full opacity are SVG's initial values for a stop and need no attribute.
            // Opacity is held in percent, so 50 is written as 0.5.
            if (colour != "black")
                stop->SetAttribute("stop-color", colour);
            if (s.opacity < 100)
                stop->SetAttribute("stop-opacity", s.opacity / 100.0);
            element->AddChild(stop);
        }
        defs->AddChild(element);
    }
}

}  // namespace SVG
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
