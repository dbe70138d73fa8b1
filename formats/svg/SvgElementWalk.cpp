// The element walk: the DOM below the outermost "svg" element as a tree of SvgNodeData, with
// attributes filed by kind, style sheets applied, "use" references copied in and text paths
// placed. References are followed anew for every use, so the walk keeps a budget: a reference
// back into its own chain is dropped, and a file that makes more nodes than the budget allows
// (references fanning out) is unreadable.
#include "formats/framework/FileFormatError.h"
#include "formats/svg/SvgFileStruct.h"
#include "formats/svg/SvgLength.h"
#include "formats/svg/SvgTransformList.h"

#include <QList>

#include <algorithm>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

// Nodes made for references (copies and fresh walks): enough for large symbol libraries, far
// below what a reference bomb asks. Every one can become a layer of some kilobytes, so half a
// million let a 24 KB file take 3 GB.
constexpr qint64 kNodeBudget = 100'000;

struct ViewBox
{
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

bool ParseViewBox(const QByteArray& text, ViewBox& box)
{
    QByteArray t = text;
    t.replace(' ', ',');
    QList<QByteArray> parts = t.split(',');
    parts.removeAll(QByteArray());
    double v[4];
    if (parts.size() < 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        if (!SVG::readNumber(parts[i], v[i]))
            return false;
    }
    box = {v[0], v[1], v[0] + v[2], v[1] + v[3]};
    return true;
}

QByteArray hrefOf(SvgFileStruct& svg, const XmlData& element)
{
    QVariant href = element.GetAttribute("xlink:href");
    if (!href.isValid())
        href = element.GetAttribute("href");
    return svg.AttributeText(href).mid(1);
}

qint64 subtreeSize(const SvgNodeData& node)
{
    qint64 n = 0;
    std::vector<const SvgNodeData*> pending{&node};
    while (!pending.empty()) {
        const SvgNodeData* p = pending.back();
        pending.pop_back();
        ++n;
        for (const auto& child : p->children)
            pending.push_back(child.get());
    }
    return n;
}

}  // namespace

// Counts what references make and refuses a file that makes too much.
void SvgFileStruct::countNodes(qint64 n)
{
    if (m_following.empty() && !m_copying)
        return;
    m_nodesMade += n;
    if (m_nodesMade > kNodeBudget)
        ThrowFileFormatError("Read error!");
}

double SvgFileStruct::lengthAttribute(const XmlData& element, const char* name, double reference, double fontSize)
{
    const QVariant value = element.GetAttribute(name);
    if (!value.isValid())
        return 0;
    // Read as a length, so that "10px" counts as 10, as everywhere else in the file.
    return ToUserUnits(SVG::parseSvgLengths(AttributeText(value)), reference, fontSize);
}

std::shared_ptr<SvgNodeData> SvgFileStruct::WalkElement(const XmlData& element, SvgRuleList& rules)
{
    if (m_walkDepth >= MaxDepth)
        return nullptr;
    ++m_walkDepth;
    std::shared_ptr<SvgNodeData> node;
    try {
        node = walkElement(element, rules);
    } catch (...) {
        --m_walkDepth;
        throw;
    }
    --m_walkDepth;
    return node;
}

std::shared_ptr<SvgNodeData> SvgFileStruct::walkElement(const XmlData& element, SvgRuleList& rules)
{
    const QByteArray elementId = AttributeText(element.GetAttribute("id"));
    DAffineTransform own;
    if (element.HasAttribute("transform"))
        SVG::applyTransformList(own, AttributeText(element.GetAttribute("transform")));
    if (element.GetName() == "use") {
        const QByteArray href = hrefOf(*this, element);
        if (!href.isEmpty())
            return walkUse(element, href, rules, own);
    }

    countNodes(1);
    auto node = std::make_shared<SvgNodeData>(element.GetName());
    const double fontSize = ToUserUnits(node->GetFontSize(), height, 0);
    if (node->name == "svg") {
        const double x = lengthAttribute(element, "x", width, fontSize);
        const double y = lengthAttribute(element, "y", height, fontSize);
        own.multiply(DAffineTransform::translation(x, y));
        ViewBox box;
        const QByteArray viewBox = AttributeText(element.GetAttribute("viewBox"));
        if (element.HasAttribute("viewBox") && ParseViewBox(QString::fromUtf8(viewBox.constData()).toUtf8(), box) &&
            box.x0 < box.x1 && box.y0 < box.y1)
            own.multiply(DAffineTransform::translation(-box.x0, -box.y0));
    }
    node->id = elementId;
    if (element.HasAttribute("class"))
        node->AddClasses(AttributeText(element.GetAttribute("class")));
    node->transform = own;
    SvgDeclarations inlineDeclarations;
    if (element.HasAttribute("style"))
        inlineDeclarations = ParseStyleAttribute(AttributeText(element.GetAttribute("style")));

    if (const std::shared_ptr<XmlData> defs = element.FindChild("defs"))
        ReadDefinitions(*defs, node, rules);
    SvgRuleList scope = rules;
    if (const std::shared_ptr<XmlData> style = element.FindChild("style"))
        ReadStyleElement(scope, *style);

    for (const auto& attribute : element.Attributes()) {
        const QByteArray& name = attribute.first;
        if (name == "id" || name == "class" || name == "style" || name == "transform")
            continue;
        const QVariant& value = attribute.second;
        if (name == "display" && AttributeText(value).trimmed() == "none")
            return nullptr;
        StoreAttribute(*node, name, value);
    }
    ApplyStyles(*node, scope, inlineDeclarations);
    walkChildren(element, *node, scope);
    return node;
}

void SvgFileStruct::walkChildren(const XmlData& element, SvgNodeData& node, SvgRuleList& scope)
{
    for (unsigned i = 0; i < element.GetChildCount(); ++i) {
        const std::shared_ptr<XmlData> child = element.GetChild(i);
        const QByteArray childName = child->GetName();
        if (childName == "style" || childName == "defs" || childName == "metadata")
            continue;
        if (childName.isEmpty()) {
            if (dynamic_cast<const XmlSimpleData*>(child.get())) {
                countNodes(1);
                auto text = std::make_shared<SvgNodeData>();
                text->textContent = child->GetValue();
                node.AddChild(text);
            }
        } else if (childName == "text") {
            walkText(*child, node, scope);
        } else if (std::shared_ptr<SvgNodeData> walked = WalkElement(*child, scope)) {
            node.AddChild(walked);
        }
    }
}

// The definition with that id, or else a fresh walk of the element the parser registered under
// it; null for a reference back into the chain being followed.
std::shared_ptr<SvgNodeData> SvgFileStruct::referencedNode(const QByteArray& href, SvgRuleList& rules)
{
    if (m_following.count(href))
        return nullptr;
    if (std::shared_ptr<SvgNodeData> definition = GetNodeById(href))
        return definition;
    const auto it = elementsById.find(href);
    const std::shared_ptr<XmlData> target = it == elementsById.end() ? nullptr : it->second.lock();
    if (!target)
        return nullptr;
    m_following.insert(href);
    std::shared_ptr<SvgNodeData> walked;
    try {
        walked = WalkElement(*target, rules);
    } catch (...) {
        m_following.erase(href);
        throw;
    }
    m_following.erase(href);
    return walked;
}

// A symbol is drawn only where a use places it: as a group, its viewBox fitted into the use's
// width and height uniformly and centred, as preserveAspectRatio's default asks. Without a
// width or height it keeps the viewBox's size (the viewport is not known yet while walking).
void SvgFileStruct::placeSymbol(SvgNodeData& symbol, DAffineTransform& placement, double fontSize)
{
    symbol.name = "g";
    ViewBox box;
    if (!symbol.attributes.count("viewBox") || !ParseViewBox(AttributeText(symbol.LookupAttribute("viewBox")), box) ||
        !(box.x0 < box.x1 && box.y0 < box.y1))
        return;
    const double bw = box.x1 - box.x0, bh = box.y1 - box.y0;
    const auto size = [&](const char* name, double reference, double own) {
        return symbol.attributes.count(name) ? ToUserUnits(symbol.LookupAttribute(name), reference, fontSize) : own;
    };
    const double w = size("width", width, bw), h = size("height", height, bh);
    const double s = std::min(w / bw, h / bh);
    if (!(s > 0) || !std::isfinite(s))
        return;
    placement.multiply(DAffineTransform::translation((w - bw * s) / 2, (h - bh * s) / 2));
    placement.multiply(DAffineTransform::scaling(s, s));
    placement.multiply(DAffineTransform::translation(-box.x0, -box.y0));
}

std::shared_ptr<SvgNodeData> SvgFileStruct::walkUse(const XmlData& use, const QByteArray& href, SvgRuleList& rules,
                                                    const DAffineTransform& own)
{
    std::shared_ptr<SvgNodeData> r = referencedNode(href, rules);
    if (!r)
        return nullptr;
    r->id = AttributeText(use.GetAttribute("id"));
    const double fontSize = ToUserUnits(r->GetFontSize(), height, 0);
    const double x = lengthAttribute(use, "x", width, fontSize);
    const double y = lengthAttribute(use, "y", height, fontSize);
    static const char* const kept[] = {"id", "x", "y", "class", "style", "transform", "xlink:href", "href", "display"};
    for (const auto& attribute : use.Attributes()) {
        const QByteArray& name = attribute.first;
        if (std::none_of(std::begin(kept), std::end(kept), [&](const char* k) { return name == k; }))
            StoreAttribute(*r, name, attribute.second);
    }
    DAffineTransform placement = own;
    placement.multiply(DAffineTransform::translation(x, y));
    if (r->name == "symbol")
        placeSymbol(*r, placement, fontSize);
    if (!placement.isIdentity()) {
        placement.multiply(r->GetGlobalTransform());
        r->transform = placement;
    }
    return r;
}

void SvgFileStruct::walkText(const XmlData& text, SvgNodeData& node, SvgRuleList& rules)
{
    std::shared_ptr<SvgNodeData> n = WalkElement(text, rules);
    if (!n)
        return;
    if (const std::shared_ptr<XmlData> textPath = text.FindChild("textPath")) {
        n->transform = DAffineTransform();
        const QByteArray href = hrefOf(*this, *textPath);
        if (!href.isEmpty()) {
            if (const std::shared_ptr<SvgNodeData> q = referencedNode(href, rules)) {
                DAffineTransform placed = SVG::transformFromList(AttributeText(text.GetAttribute("transform")));
                placed.multiply(q->GetGlobalTransform());
                n->transform = placed;
            }
        }
    }
    node.AddChild(n);
}

void SvgFileStruct::StoreProperty(SvgNodeData& node, const QByteArray& name, const QVariant& value)
{
    node.properties[name] = value;
}

void SvgFileStruct::StoreAttribute(SvgNodeData& node, const QByteArray& name, const QVariant& value)
{
    if (isSvgStyleProperty(name)) {
        if (svgColorProperties().count(name)) {
            node.properties[name] = ParsePaint(AttributeText(value));
        } else if (svgLengthProperties().count(name)) {
            node.properties[name] = SVG::parseSvgLengths(AttributeText(value));
        } else if (name == "transform") {
            node.transform = SVG::transformFromList(AttributeText(value));
        } else {
            // Keywords are matched whole: fill-rule=" evenodd" is evenodd.
            const bool text = value.userType() == QMetaType::QByteArray;
            StoreProperty(node, name, text ? QVariant(value.toByteArray().trimmed()) : value);
        }
        return;
    }
    if (name == "offset") {
        const SVG::Length offset = SVG::parseStopOffset(AttributeText(value));
        node.attributes[name] = offset.unit == SVG::Length::None ? QVariant() : QVariant::fromValue(offset);
    } else if (svgLengthProperties().count(name)) {
        node.attributes[name] = SVG::parseSvgLengths(AttributeText(value));
    } else if (node.name == "path" && name == "d") {
        node.attributes[name] = ParsePathData(value);
    } else {
        node.attributes[name] = value;
    }
}

void SvgFileStruct::ReadDefinitions(const XmlData& defs, const std::shared_ptr<SvgNodeData>& parent, SvgRuleList& rules)
{
    if (const std::shared_ptr<XmlData> style = defs.FindChild("style"))
        ReadStyleElement(rules, *style);
    for (unsigned i = 0; i < defs.GetChildCount(); ++i) {
        const std::shared_ptr<XmlData> child = defs.GetChild(i);
        const QByteArray childName = child->GetName();
        if (childName.isEmpty() || childName == "style")
            continue;
        std::shared_ptr<SvgNodeData> definition = WalkElement(*child, rules);
        if (!definition)
            continue;
        // Inherits through the element being walked; the parent stays alive even when that
        // element is then dropped ("display: none").
        definition->parent = parent.get();
        m_definitionParents.push_back(parent);
        if (!definition->id.isEmpty()) {
            definitions[definition->id] = definition;
            ConvertElement(definition, true);  // registers named shapes' paths; the record is dropped
        }
    }
}

std::shared_ptr<SvgNodeData> SvgFileStruct::GetNodeById(const QByteArray& definitionId)
{
    std::set<QByteArray> chain;
    return nodeById(definitionId, chain);
}

std::shared_ptr<SvgNodeData> SvgFileStruct::nodeById(const QByteArray& definitionId, std::set<QByteArray>& chain)
{
    const auto it = definitions.find(definitionId);
    if (it == definitions.end() || !chain.insert(definitionId).second)
        return nullptr;  // unknown, or a reference back into the chain
    m_copying = true;
    countNodes(subtreeSize(*it->second));
    m_copying = false;
    std::shared_ptr<SvgNodeData> copy = cloneSvgNode(it->second);
    QVariant reference;
    if (copy->attributes.count("xlink:href"))
        reference = copy->LookupAttribute("xlink:href");
    else if (copy->attributes.count("href"))
        reference = copy->LookupAttribute("href");
    const QByteArray target = reference.isValid() ? AttributeText(reference).mid(1) : QByteArray();
    if (target.isEmpty())
        return copy;
    const std::shared_ptr<SvgNodeData> t = nodeById(target, chain);
    if (!t)
        return copy;
    if (t->name == copy->name) {
        for (const auto& entry : t->attributes) {
            if (entry.first != "xlink:href" && entry.first != "href" && !copy->attributes.count(entry.first))
                copy->attributes[entry.first] = t->LookupAttribute(entry.first);
        }
    }
    if (t->children.size() >= 2) {
        for (const auto& child : t->children)
            copy->AddChild(child);
    }
    return copy;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
