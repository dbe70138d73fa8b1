/*
 * Builds the output tree through a stack of open groups and prints it as indented XML. A Begin
 * call hangs a new group under the top of the stack and opens it, an Add call hangs a leaf there,
 * and EndElement closes the group opened last. Attribute values stay typed until they are written,
 * while path data and transforms gather as text in "d" and "transform". WriteDocument prints a
 * copy with hoisted styles rather than the built tree itself, and a short write in put ends the
 * save with an exception.
 */
#include "formats/svg/SvgNodeTree.h"

#include "formats/framework/FileFormatError.h"
#include "formats/svg/SvgBase64Device.h"
#include "formats/svg/SvgGradientRegistry.h"

#include <QIODevice>
#include <QPointF>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace SVG {

QByteArray FormatNumber(double value)
{
    // Qt's conversion: the C library's would follow the user's decimal comma.
    return QByteArray::number(value, 'g', 6);
}

int PlaneValueTypeId()
{
    // Registered once on first use; writeValue and SvgValueText compare a value's userType with
    // this id to recognise a plane.
    static const int id = qRegisterMetaType<PlaneValue>("Orvex::Document::FileFormat::SVG::PlaneValue");
    return id;
}

namespace {

// A short write would leave a cut-off file that reads as complete.
void put(QIODevice* device, const QByteArray& bytes)
{
    if (device->write(bytes) != bytes.size())
        ThrowFileFormatError("Write error!");
}

QByteArray indent(int depth)
{
    return QByteArray(3 * depth, ' ');
}

// XML 1.0 has no way to write these, not even as references: a file holding one is refused
// whole by every other reader.
bool xmlCharacter(QChar c)
{
    // Surrogate halves pass as ordinary units, so a character beyond 0xFFFF keeps both halves and
    // converts to UTF-8 intact.
    const ushort u = c.unicode();
    return u >= 0x20 ? u != 0xFFFE && u != 0xFFFF : u == '\t' || u == '\n' || u == '\r';
}

QByteArray escaped(const QString& text, bool attribute)
{
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text)
        if (xmlCharacter(c))
            kept += c;
    QByteArray out;
    // Escaping byte by byte is sound in UTF-8: the bytes of &, < and the quote never occur inside
    // a multi-byte character.
    const QByteArray utf8 = kept.toUtf8();
    out.reserve(utf8.size());
    for (char c : utf8) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (attribute && c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

bool isPointList(const QVariant& v)
{
    if (v.userType() != QMetaType::QVariantList)
        return false;
    // Only the first element is tested, so a list must hold points throughout. An empty list is
    // not a point list; SvgValueText gives it an empty text.
    const QVariantList list = v.toList();
    return !list.isEmpty() && list.front().userType() == QMetaType::QPointF;
}

void writeValue(QIODevice* device, const QVariant& value)
{
    // Planes, images and point lists have to be taken here, because SvgValueText returns an empty
    // text for them.
    if (value.userType() == PlaneValueTypeId()) {
        EmbedPlane(device, value.value<PlaneValue>().plane);
        return;
    }
    if (value.userType() == QMetaType::QImage) {
        EmbedImage(device, value.value<QImage>());
        return;
    }
    if (isPointList(value)) {
        QByteArray text;
        for (const QVariant& p : value.toList()) {
            const QPointF q = p.toPointF();
            if (!text.isEmpty())
                text += ' ';
            // The points (1.5, 2) and (3, 4) print as "1.5,2 3,4".
            text += FormatNumber(q.x()) + ',' + FormatNumber(q.y());
        }
        put(device, text);
        return;
    }
    if (value.userType() == QMetaType::QString) {
        put(device, escaped(value.toString(), true));
        return;
    }
    // No registry is passed, so a gradient would print as nothing here; HoistAttributes has to
    // turn gradients into url(#id) texts before.
    put(device, escaped(QString::fromUtf8(SvgValueText(value)), true));
}

}  // namespace

Node::~Node() = default;

void Node::writeAttributes(QIODevice* device, ProgressData* progress, bool stepped) const
{
    // With stepped the progress range counts the attributes and a cancel is noticed after each
    // one. Groups pass false, since their range counts the children instead.
    ProgressRange guard;
    if (stepped)
        BeginProgressRange(guard, progress, int(attributes.size()));
    for (const auto& [key, value] : attributes) {
        put(device, " " + key + "=\"");
        writeValue(device, value);
        put(device, "\"");
        if (stepped)
            ThrowIfCanceled(guard);
    }
}

void Node::Write(QIODevice* device, ProgressData* progress, int depth) const
{
    put(device, indent(depth) + '<' + name);
    writeAttributes(device, progress, true);
    put(device, "/>\n");
}

void GroupNode::Write(QIODevice* device, ProgressData* progress, int depth) const
{
    put(device, indent(depth) + '<' + name);
    writeAttributes(device, progress, false);
    put(device, ">\n");
    ProgressRange guard;
    BeginProgressRange(guard, progress, int(children.size()));
    for (const NodePtr& child : children) {
        // The child gets this group's own range as its progress, so nested groups divide their
        // parent's step among their children.
        child->Write(device, guard.progress(), depth + 1);
        ThrowIfCanceled(guard);
    }
    put(device, indent(depth) + "</" + name + ">\n");
}

void GroupNode::AddChild(const NodePtr& child)
{
    // The child must not be null. A second "defs" would land in front of the first.
    if (child->name == "defs")
        children.insert(children.begin(), child);
    else
        children.push_back(child);
}

GroupPtr GroupNode::FindChildGroup(const QByteArray& childName) const
{
    // Looks at direct children only, and passes over a child that has the name but is not a group.
    for (const NodePtr& child : children)
        if (child->name == childName)
            if (auto group = std::dynamic_pointer_cast<GroupNode>(child))
                return group;
    return nullptr;
}

void Tspan::Write(QIODevice* device, ProgressData* progress, int depth) const
{
    // Without attributes the element itself would say nothing, so the bare text is written in the
    // parent.
    if (attributes.empty()) {
        put(device, indent(depth) + escaped(text, false) + '\n');
        return;
    }
    put(device, indent(depth) + '<' + name);
    writeAttributes(device, progress, false);
    put(device, ">" + escaped(text, false) + "</" + name + ">\n");
}

// ---- path data and transforms ---------------------------------------------------------------

void Node::appendPathText(const QByteArray& text)
{
    // Creates the attribute on first use; an empty QVariant reads as an empty text, so the first
    // piece needs no special case.
    QVariant& d = attributes["d"];
    d = d.toByteArray() + text;
}

void Node::MoveTo(double x, double y)
{
    // Only the very first command goes without a leading space. The other commands don't test for
    // an empty path, so a path starts with MoveTo: MoveTo(0, 0), LineTo(10, 5), ClosePath gives
    // "M0 0 L10 5Z".
    const bool empty = attributes["d"].toByteArray().isEmpty();
    appendPathText((empty ? "M" : " M") + FormatNumber(x) + ' ' + FormatNumber(y));
}

void Node::LineTo(double x, double y)
{
    appendPathText(" L" + FormatNumber(x) + ' ' + FormatNumber(y));
}

void Node::CubicTo(double x1, double y1, double x2, double y2, double x, double y)
{
    appendPathText(" C" + FormatNumber(x1) + ' ' + FormatNumber(y1) + ' ' + FormatNumber(x2) + ' ' +
                   FormatNumber(y2) + ' ' + FormatNumber(x) + ' ' + FormatNumber(y));
}

void Node::ClosePath()
{
    appendPathText("Z");
}

void Node::appendTransform(const QByteArray& text)
{
    // New text goes to the right, and SVG applies the rightmost transform to the coordinates
    // first: AppendTranslate(5, 0) and then AppendRotate(90) gives "translate(5) rotate(90)",
    // which turns the shape and then moves it.
    QVariant& t = attributes["transform"];
    const QByteArray before = t.toByteArray();
    t = before.isEmpty() ? text : before + ' ' + text;
}

void Node::AppendRotate(double a)
{
    const QByteArray at = FormatNumber(a);
    if (at != "0")
        appendTransform("rotate(" + at + ")");
}

void Node::AppendRotateAbout(double a, double cx, double cy)
{
    const QByteArray at = FormatNumber(a), xt = FormatNumber(cx), yt = FormatNumber(cy);
    if (at == "0")
        return;
    // A rotation about the origin is the same as one without a centre, so the shorter form is
    // used.
    if (xt != "0" || yt != "0")
        appendTransform("rotate(" + at + ' ' + xt + ' ' + yt + ")");
    else
        appendTransform("rotate(" + at + ")");
}

void Node::AppendScale(double sx, double sy)
{
    // Comparing the formatted texts catches factors that only differ beyond six digits: 1.0000001
    // formats as "1" and counts as no scaling. Equal factors share one number, as in "scale(2)".
    const QByteArray xt = FormatNumber(sx), yt = FormatNumber(sy);
    if (xt == "1" && yt == "1")
        return;
    appendTransform(xt == yt ? "scale(" + xt + ")" : "scale(" + xt + ' ' + yt + ")");
}

void Node::AppendSkew(double ax, double ay)
{
    const QByteArray xt = FormatNumber(ax), yt = FormatNumber(ay);
    // SVG has no skew about both axes in one function. With both angles set, skewX stands on the
    // left and so acts after skewY.
    if (xt != "0")
        appendTransform("skewX(" + xt + ")");
    if (yt != "0")
        appendTransform("skewY(" + yt + ")");
}

void Node::AppendTranslate(double tx, double ty)
{
    const QByteArray xt = FormatNumber(tx), yt = FormatNumber(ty);
    if (xt == "0" && yt == "0")
        return;
    // SVG reads a missing second number as 0, but the first can't be left out: (0, 5) gives
    // "translate(0 5)".
    appendTransform(yt == "0" ? "translate(" + xt + ")" : "translate(" + xt + ' ' + yt + ")");
}

void Node::AppendMatrix(double a, double b, double c, double d, double e, double f)
{
    // There is no identity test here, so 1 0 0 1 0 0 is written out as well. A point's x becomes
    // a*x + c*y + e, its y b*x + d*y + f.
    appendTransform("matrix(" + FormatNumber(a) + ' ' + FormatNumber(b) + ' ' + FormatNumber(c) + ' ' +
                    FormatNumber(d) + ' ' + FormatNumber(e) + ' ' + FormatNumber(f) + ")");
}

// ---- the builder ----------------------------------------------------------------------------

GroupNode* NodeTree::push(const GroupPtr& group)
{
    // The group joins its parent before it becomes the top; the other way round it would be added
    // to itself.
    if (!m_stack.empty())
        m_stack.back()->AddChild(group);
    m_stack.push_back(group);
    return group.get();
}

Node* NodeTree::add(const NodePtr& node)
{
    // A group must be open: its child list is what keeps the node alive behind the returned raw
    // pointer.
    if (!m_stack.empty())
        m_stack.back()->AddChild(node);
    return node.get();
}

GroupNode* NodeTree::BeginDocument()
{
    m_stack.clear();
    // A second call keeps the root and its children and only closes what was open, so new elements
    // follow the old ones.
    if (!root) {
        root = std::make_shared<GroupNode>("svg");
        root->SetAttribute("version", QByteArray("1.1"));
        root->SetAttribute("xmlns", QByteArray("http://www.w3.org/2000/svg"));
        root->SetAttribute("xmlns:xlink", QByteArray("http://www.w3.org/1999/xlink"));
    }
    m_stack.push_back(root);
    return root.get();
}

GroupNode* NodeTree::BeginDefs()
{
    // The root's "defs" is used however deep the open group lies, and reused when it exists. It
    // goes on the stack without being added to the current top, so EndElement leads back to where
    // the caller was.
    GroupPtr defs = root ? root->FindChildGroup("defs") : nullptr;
    if (!defs) {
        defs = std::make_shared<GroupNode>("defs");
        if (root)
            root->AddChild(defs);
    }
    m_stack.push_back(defs);
    return defs.get();
}

GroupNode* NodeTree::BeginGroup()
{
    return push(std::make_shared<GroupNode>("g"));
}

GroupNode* NodeTree::BeginText()
{
    return push(std::make_shared<Text>());
}

GroupNode* NodeTree::BeginTextOnPath()
{
    return push(std::make_shared<TextOnPath>());
}

Node* NodeTree::AddNode(const QByteArray& name)
{
    return add(std::make_shared<Node>(name));
}

Node* NodeTree::AddPath()
{
    return add(std::make_shared<Path>());
}

Node* NodeTree::AddTspan(const QString& text)
{
    return add(std::make_shared<Tspan>(text));
}

void NodeTree::EndElement()
{
    // Call once for each Begin call; leaves are never on the stack and need none. An empty stack
    // is left as it is.
    if (!m_stack.empty())
        m_stack.pop_back();
}

Node* NodeTree::addWith(const QByteArray& name, std::initializer_list<std::pair<const char*, double>> values)
{
    Node* n = AddNode(name);
    // Stored as doubles and formatted only when written, in the byte order of the names and not in
    // the order given here.
    for (const auto& [key, value] : values)
        n->SetAttribute(key, value);
    return n;
}

Node* NodeTree::AddRect(double x, double y, double w, double h)
{
    return addWith("rect", {{"x", x}, {"y", y}, {"width", w}, {"height", h}});
}

Node* NodeTree::AddRoundedRect(double x, double y, double w, double h, double rx, double ry)
{
    return addWith("rect", {{"x", x}, {"y", y}, {"width", w}, {"height", h}, {"rx", rx}, {"ry", ry}});
}

Node* NodeTree::AddCircle(double cx, double cy, double r)
{
    return addWith("circle", {{"cx", cx}, {"cy", cy}, {"r", r}});
}

Node* NodeTree::AddEllipse(double cx, double cy, double rx, double ry)
{
    return addWith("ellipse", {{"cx", cx}, {"cy", cy}, {"rx", rx}, {"ry", ry}});
}

Node* NodeTree::AddLine(double x1, double y1, double x2, double y2)
{
    return addWith("line", {{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}});
}

namespace {

QVariant pointList(const std::vector<DPoint>& points)
{
    QVariantList list;
    for (const DPoint& p : points)
        list.push_back(QPointF(p.x, p.y));
    return list;
}

}  // namespace

Node* NodeTree::AddPolygon(const std::vector<DPoint>& points)
{
    Node* n = AddNode("polygon");
    n->SetAttribute("points", pointList(points));
    return n;
}

Node* NodeTree::AddPolyline(const std::vector<DPoint>& points)
{
    Node* n = AddNode("polyline");
    n->SetAttribute("points", pointList(points));
    return n;
}

void NodeTree::WriteDocument(QIODevice* device, ProgressData* progress)
{
    put(device, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n");
    if (!root)
        return;
    GradientRegistry registry;
    // The copy fills the registry while it turns gradients into references, so the gradients can
    // only be written after it, and the printing comes last. The built tree stays unchanged.
    const GroupPtr output = CopyForOutput(root, registry);
    WriteGradients(registry, *output);
    output->Write(device, progress, 0);
}

}  // namespace SVG
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
