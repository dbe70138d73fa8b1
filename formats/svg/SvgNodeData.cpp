/*
 * Answers what an SVG element's properties, attributes and transform are, given the tree around
 * it. Inherited lookups climb the parent pointers that AddChild sets, and end at the table of
 * initial values when no node decides. Values declared by styles are kept apart from those written
 * as attributes and are asked first. The same table also defines which names count as style
 * properties, and the name sets at the end group the colours and the lengths.
 */
#include "formats/svg/SvgNodeData.h"

#include "formats/svg/SvgLength.h"
#include "foundation/SettingsNumbers.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Orvex {
namespace Document {
namespace FileFormat {

SvgNodeData::SvgNodeData(const SvgNodeData& other)
    : name(other.name),
      id(other.id),
      transform(other.transform),
      textContent(other.textContent),
      attributes(other.attributes),
      properties(other.properties),
      declaredProperties(other.declaredProperties)
{
    // The copy is deep: each child is cloned in turn and AddChild points it at this new node, so
    // changes to the copy's children do not reach the source tree.
    children.reserve(other.children.size());
    for (const auto& child : other.children)
        AddChild(std::make_shared<SvgNodeData>(*child));
}

std::shared_ptr<SvgNodeData> cloneSvgNode(const std::shared_ptr<SvgNodeData>& node)
{
    return node ? std::make_shared<SvgNodeData>(*node) : nullptr;
}

void SvgNodeData::AddChild(const std::shared_ptr<SvgNodeData>& child)
{
    // The back pointer does not own the parent, so lookups that climb from the child need this
    // node to be still alive. The child must not be null.
    child->parent = this;
    children.push_back(child);
}

void SvgNodeData::AddClasses(const QByteArray& bytes)
{
    // Runs of blanks split into empty pieces, which are skipped: "a  b" adds two names. Further
    // calls add to the list, and repeated names are kept.
    for (const QByteArray& part : bytes.split(' ')) {
        const QByteArray word = part.simplified();
        if (!word.isEmpty())
            classNames.append(word);
    }
}

std::shared_ptr<SvgNodeData> SvgNodeData::GetChild(unsigned index) const
{
    return index < children.size() ? children[index] : nullptr;
}

std::shared_ptr<SvgNodeData> SvgNodeData::FindById(const QByteArray& elementId) const
{
    // The search takes this node's children, then its parent's, and so on up to the root, so the
    // nearest match wins. Only direct children of each level are compared: an id nested deeper
    // inside a sibling is not found. The caller gets a clone and can change it without touching
    // the tree.
    for (const SvgNodeData* level = this; level; level = level->parent) {
        for (const auto& child : level->children) {
            if (child->id == elementId)
                return cloneSvgNode(child);
        }
    }
    return nullptr;
}

QVariant SvgNodeData::GetProperty(const QByteArray& property) const
{
    // The nearest node that gives the property decides, its declarations before its attributes:
    // an element's own attribute beats what an ancestor's style declares, as in CSS.
    for (const SvgNodeData* n = this; n; n = n->parent) {
        const auto d = n->declaredProperties.find(property);
        // An invalid declared value counts as not given, and the search goes on to the attributes
        // of the same node.
        if (d != n->declaredProperties.end() && d->second.isValid())
            return d->second;
        const auto it = n->properties.find(property);
        // Unlike a declaration, an entry here decides even when its value is invalid, which stops
        // the climb to the ancestors.
        if (it != n->properties.end())
            return it->second;
    }
    return svgInitialValue(property);
}

QVariant SvgNodeData::GetOwnProperty(const QByteArray& property) const
{
    // Ancestors are not asked, so a property that does not inherit, such as "opacity", falls back
    // to its initial value and not to a group's. Invalid entries are passed over in both maps.
    for (const Map* map : {&declaredProperties, &properties}) {
        const auto it = map->find(property);
        if (it != map->end() && it->second.isValid())
            return it->second;
    }
    return svgInitialValue(property);
}

double SvgNodeData::OpacityValue(const QVariant& value)
{
    // The value is either a number already, like the initial 1.0, or raw text: "50%" and "0.5"
    // both give 0.5. Text that is no number gives 0, and the range is not limited here.
    if (value.userType() != QMetaType::QByteArray)
        return value.toDouble();
    const QByteArray text = value.toByteArray().trimmed();
    if (text.endsWith('%'))
        return text.chopped(1).toDouble() / 100.0;
    return text.toDouble();
}

int saturatedRound(double v)
{
    // NaN would come through the clamp unchanged, since comparisons with it are false, so it is
    // settled first. The clamp then brings infinities and huge values into the range of int.
    if (std::isnan(v))
        return 0;
    return saturatedInt(std::clamp(v, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())), 0);
}

int SvgNodeData::OpacityPercent(const QVariant& value, double factor)
{
    // An opacity of "50%" with a factor of 0.5 gives 0.5 * 0.5 * 100 = 25.
    return saturatedRound(OpacityValue(value) * factor * 100);
}

QVariant SvgNodeData::GetDeclaredProperty(const QByteArray& property) const
{
    for (const SvgNodeData* n = this; n; n = n->parent) {
        const auto it = n->declaredProperties.find(property);
        if (it != n->declaredProperties.end() && it->second.isValid())
            return it->second;
    }
    // Neither attributes nor initial values are consulted, so an invalid result tells the caller
    // that no style on the path to the root sets the property.
    return {};
}

QVariant SvgNodeData::GetDeclaredAttribute(const QByteArray& attribute) const
{
    const auto it = declaredAttributes.find(attribute);
    return it == declaredAttributes.end() ? QVariant() : it->second;
}

QVariant SvgNodeData::LookupAttribute(const QByteArray& attribute) const
{
    // A style's value for the attribute beats the one written on the element. Attributes do not
    // inherit: without either, the result is invalid.
    const QVariant declared = GetDeclaredAttribute(attribute);
    if (declared.isValid())
        return declared;
    const auto it = attributes.find(attribute);
    return it == attributes.end() ? QVariant() : it->second;
}

DAffineTransform SvgNodeData::GetGlobalTransform() const
{
    if (!parent)
        return transform;
    DAffineTransform global = parent->GetGlobalTransform();
    // The ancestors' product comes first and this node's own transform is multiplied onto it; the
    // order matters, because transforms do not commute.
    global.multiply(transform);
    return global;
}

QVariant GetProperty(const SvgNodeData* node, const QByteArray& property)
{
    // Without a node the property still has its initial value, while an attribute, below, has
    // none.
    return node ? node->GetProperty(property) : svgInitialValue(property);
}

QVariant LookupAttribute(const SvgNodeData* node, const QByteArray& attribute)
{
    return node ? node->LookupAttribute(attribute) : QVariant();
}

const SvgNodeData::Map& svgInitialValues()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const SvgNodeData::Map values = [] {
        SvgNodeData::Map m;
        const auto text = [](const char* t) { return QVariant(QByteArray(t)); };
        m["opacity"] = 1.0;
        m["fill"] = QColor(0, 0, 0);
        m["fill-opacity"] = 1.0;
        m["fill-rule"] = text("nonzero");
        m["flood-color"] = QColor(0, 0, 0);
        m["flood-opacity"] = 1.0;
        m["lighting-color"] = QColor(255, 255, 255);
        // This is a valid QVariant holding an invalid colour, so a lookup can tell "no stroke"
        // from a property that is missing.
        m["stroke"] = QColor();
        m["stroke-width"] = 1;
        m["stroke-opacity"] = 1.0;
        m["stroke-dasharray"] = text("none");
        m["stroke-linecap"] = 0;
        m["stroke-linejoin"] = 0;
        m["stop-color"] = QColor(0, 0, 0);
        m["stop-opacity"] = 1.0;
        // Entries with an invalid value are there for their names: isSvgStyleProperty tests for
        // the key, so removing one would stop the name from counting as a style property.
        m["style"] = QVariant();
        m["transform"] = QVariant();
        m["font-family"] = QString("Times");
        m["font-style"] = 0;
        m["font-variant"] = text("normal");
        m["font-weight"] = 400;
        m["font-stretch"] = 5;
        // A sixth of an inch is 12pt, which ToUserUnits turns into 16 at a resolution of 96.
        m["font-size"] = QVariant::fromValue(SVG::Length{SVG::Length::Inch, 1.0 / 6.0});
        m["font-size-adjust"] = QVariant();
        m["kerning"] = text("auto");
        m["letter-spacing"] = text("normal");
        m["word-spacing"] = text("normal");
        m["text-decoration"] = QVariant();
        m["text-anchor"] = text("start");
        m["text-rendering"] = text("auto");
        m["text-indent"] = 0;
        m["text-align"] = QVariant();
        m["text-transform"] = text("none");
        m["unicode-bidi"] = text("normal");
        m["glyph-orientation-horizontal"] = 0;
        m["glyph-orientation-vertical"] = text("auto");
        m["dominant-baseline"] = text("auto");
        m["alignment-baseline"] = text("auto");
        m["baseline-shift"] = text("baseline");
        m["writing-mode"] = text("lr-tb");
        m["xml:space"] = text("default");
        return m;
    }();
    return values;
}

QVariant svgInitialValue(const QByteArray& property)
{
    const auto& values = svgInitialValues();
    const auto it = values.find(property);
    return it == values.end() ? QVariant() : it->second;
}

bool isSvgStyleProperty(const QByteArray& name)
{
    return svgInitialValues().count(name) != 0;
}

const std::set<QByteArray>& svgColorProperties()
{
    static const std::set<QByteArray> names = {"fill", "stroke", "stop-color", "flood-color", "lighting-color"};
    return names;
}

const std::set<QByteArray>& svgLengthProperties()
{
    // The set mixes geometry attributes with style properties, so a name in it need not have an
    // initial value: "stroke-width" has one, "x" has none.
    static const std::set<QByteArray> names = {"x",  "y",  "dx", "dy", "r",     "rx",     "ry",
                                               "cx", "cy", "x1", "y1", "x2",    "y2",     "width",
                                               "height", "stroke-width", "points", "startOffset",
                                               "letter-spacing"};
    return names;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
