#pragma once
// SvgNodeData: one element (or one run of character data) of the tree the SVG reader walks out
// of the DOM, with its own transform, its plain attributes and its style properties, each split
// by origin: presentation attributes of the element, and what style sheets and "style" declare.
//
// Every style property inherits: a lookup takes the value of the nearest node (itself first) that
// declares it or has it as a presentation attribute, its declaration winning, then the initial
// value. A copy has no parent, so it resolves within its own subtree only.

#include "foundation/AffineTransform.h"

#include <QByteArray>
#include <QVariant>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

// v rounded half away to an int; beyond an int (infinities too) the int's ends, NaN 0: a file's
// numbers reach any double, and the plain cast of those is undefined.
int saturatedRound(double v);

class SvgNodeData
{
public:
    using Map = std::map<QByteArray, QVariant>;

    SvgNodeData() = default;
    explicit SvgNodeData(QByteArray elementName) : name(std::move(elementName)) {}
    // The subtree without parent, declared attributes or class names.
    SvgNodeData(const SvgNodeData& other);
    SvgNodeData& operator=(const SvgNodeData&) = delete;

    void AddChild(const std::shared_ptr<SvgNodeData>& child);
    // The words of a "class" attribute, split at single spaces, duplicates kept.
    void AddClasses(const QByteArray& bytes);
    std::shared_ptr<SvgNodeData> GetChild(unsigned index) const;
    // A copy of the first child with this id, here or among an ancestor's children.
    std::shared_ptr<SvgNodeData> FindById(const QByteArray& elementId) const;

    QVariant GetProperty(const QByteArray& property) const;
    QVariant GetDeclaredProperty(const QByteArray& property) const;
    // The node's own value of a property that does not inherit ("opacity": a group's opacity
    // applies once, to the group), else the initial value.
    QVariant GetOwnProperty(const QByteArray& property) const;
    // An opacity value as a number: a plain number or a percentage (SVG 2's "50%").
    static double OpacityValue(const QVariant& value);
    // OpacityValue × factor in percent, unclamped, as saturatedRound makes it an int.
    static int OpacityPercent(const QVariant& value, double factor = 1.0);
    QVariant GetDeclaredAttribute(const QByteArray& attribute) const;
    QVariant LookupAttribute(const QByteArray& attribute) const;
    DAffineTransform GetGlobalTransform() const;

    // Font properties as computed through the ancestors.
    QVariant GetFontSize() const;
    int GetFontStretch() const;
    int GetFontStyle() const;
    int GetFontWeight() const;

    SvgNodeData* parent = nullptr;
    QByteArray name;
    QByteArray id;
    DAffineTransform transform;
    QVariant textContent;
    std::vector<std::shared_ptr<SvgNodeData>> children;
    Map attributes;
    Map declaredAttributes;
    Map properties;
    Map declaredProperties;
    QList<QByteArray> classNames;
};

std::shared_ptr<SvgNodeData> cloneSvgNode(const std::shared_ptr<SvgNodeData>& node);

// The lookups on a node that may be missing.
QVariant GetProperty(const SvgNodeData* node, const QByteArray& property);
QVariant LookupAttribute(const SvgNodeData* node, const QByteArray& attribute);
QVariant GetFontSize(const SvgNodeData* node);

const SvgNodeData::Map& svgInitialValues();
QVariant svgInitialValue(const QByteArray& property);
bool isSvgStyleProperty(const QByteArray& name);
const std::set<QByteArray>& svgColorProperties();
const std::set<QByteArray>& svgLengthProperties();

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
