#pragma once
// SVG::NodeTree: the writer's tree of output elements. The conversion of a document adds
// elements and their attribute values (numbers, texts, colours, lengths, gradients, point lists,
// planes); WriteDocument then copies the tree with inherited style values made explicit and
// factored into groups, puts the gradients into "defs" and prints indented XML. One per save,
// one thread.

#include "formats/framework/FormatProgress.h"
#include "foundation/PointT.h"
#include "storage/PixelPlane.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QVariant>

#include <map>
#include <memory>
#include <vector>

class QIODevice;

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace SVG {

class GradientRegistry;

// A pixel plane as an attribute value: printed as an embedded PNG.
struct PlaneValue
{
    DataStorage::PixelPlane plane;
};
int PlaneValueTypeId();

// printf "%g": six significant digits, at least two exponent digits.
QByteArray FormatNumber(double value);

class Node
{
public:
    explicit Node(const QByteArray& name) : name(name) {}
    virtual ~Node();
    virtual bool HasContent() const { return false; }
    virtual void Write(QIODevice* device, ProgressData* progress, int depth) const;

    void SetAttribute(const QByteArray& key, const QVariant& value) { attributes[key] = value; }
    bool HasAttribute(const QByteArray& key) const { return attributes.count(key) != 0; }
    void SetFill(const QVariant& value) { SetAttribute("fill", value); }
    void SetStroke(const QColor& colour) { SetAttribute("stroke", colour); }

    // Path data ("d").
    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void CubicTo(double x1, double y1, double x2, double y2, double x, double y);
    void ClosePath();
    // Transform texts ("transform"); each writes nothing when its numbers format as the identity.
    void AppendRotate(double a);
    void AppendRotateAbout(double a, double cx, double cy);
    void AppendScale(double sx, double sy);
    void AppendSkew(double ax, double ay);
    void AppendTranslate(double tx, double ty);
    void AppendMatrix(double a, double b, double c, double d, double e, double f);

    QByteArray name;
    std::map<QByteArray, QVariant> attributes;  // byte-wise order of the names

protected:
    void writeAttributes(QIODevice* device, ProgressData* progress, bool stepped) const;

private:
    void appendPathText(const QByteArray& text);
    void appendTransform(const QByteArray& text);
};
using NodePtr = std::shared_ptr<Node>;

class GroupNode : public Node
{
public:
    using Node::Node;
    bool HasContent() const override { return !children.empty(); }
    void Write(QIODevice* device, ProgressData* progress, int depth) const override;
    // "defs" goes in front of every other child.
    void AddChild(const NodePtr& child);
    std::shared_ptr<GroupNode> FindChildGroup(const QByteArray& childName) const;

    std::vector<NodePtr> children;
};
using GroupPtr = std::shared_ptr<GroupNode>;

class Text : public GroupNode
{
public:
    Text() : GroupNode("text") {}
};

class TextOnPath : public GroupNode
{
public:
    TextOnPath() : GroupNode("textPath") {}
};

class Path : public Node
{
public:
    Path() : Node("path") {}
};

class Tspan : public Node
{
public:
    explicit Tspan(const QString& text) : Node("tspan"), text(text) {}
    bool HasContent() const override { return !text.isEmpty(); }
    void Write(QIODevice* device, ProgressData* progress, int depth) const override;
    QString text;
};

class NodeTree
{
public:
    GroupNode* BeginDocument();
    GroupNode* BeginDefs();
    GroupNode* BeginGroup();
    GroupNode* BeginText();
    GroupNode* BeginTextOnPath();
    Node* AddNode(const QByteArray& name);
    Node* AddPath();
    Node* AddTspan(const QString& text);
    void EndElement();
    void WriteDocument(QIODevice* device, ProgressData* progress);

    Node* AddRect(double x, double y, double w, double h);
    Node* AddRoundedRect(double x, double y, double w, double h, double rx, double ry);
    Node* AddCircle(double cx, double cy, double r);
    Node* AddEllipse(double cx, double cy, double rx, double ry);
    Node* AddLine(double x1, double y1, double x2, double y2);
    Node* AddPolygon(const std::vector<DPoint>& points);  // stored as a list of QPointF
    Node* AddPolyline(const std::vector<DPoint>& points);

    // Where new elements go (null before the document is begun).
    GroupNode* Top() const { return m_stack.empty() ? nullptr : m_stack.back().get(); }

    GroupPtr root;

private:
    Node* add(const NodePtr& node);
    Node* addWith(const QByteArray& name, std::initializer_list<std::pair<const char*, double>> values);
    GroupNode* push(const GroupPtr& group);
    std::vector<GroupPtr> m_stack;
};

// ---- output values (the copy, the hoisting of inherited values, gradients) ------------------

// The printed text of a value; gradients need the registry.
QByteArray SvgValueText(const QVariant& value, GradientRegistry* registry = nullptr);
// "none", a colour keyword, or #rgb / #rrggbb.
QByteArray SvgColorName(const QColor& colour);
// The property defaults, which are also the inherited properties.
const std::map<QByteArray, QVariant>& SvgDefaultValues();
// The printable copy of the builder's root: inherited values explicit, then hoisted into groups.
GroupPtr CopyForOutput(const GroupPtr& root, GradientRegistry& registry);
void WriteGradients(const GradientRegistry& registry, GroupNode& outputRoot);

}  // namespace SVG
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex


Q_DECLARE_METATYPE(Orvex::Document::FileFormat::SVG::PlaneValue)
