/*
 * Backs the node tree that the SVG parser fills, so that its nodes can be queried without casting.
 * XmlData answers like an empty node and ignores writes, XmlNodeData keeps real attributes and
 * children, and XmlSimpleData replaces only the value query. Long texts are represented by their
 * place in the file, and the variant's type id tells such a reference from ordinary bytes.
 */
#include "formats/svg/SvgXmlData.h"

#include <stdexcept>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace SVG {

int FileDataRefTypeId()
{
    // The function-local static makes registration happen once, even with concurrent first calls.
    static const int id = qRegisterMetaType<FileDataRef>("SVG::FileDataRef");
    return id;
}

QVariant MakeFileDataRef(qint64 offset, qint64 length)
{
    FileDataRefTypeId();
    return QVariant::fromValue(FileDataRef{offset, length});
}

bool IsFileDataRef(const QVariant& value)
{
    return value.userType() == FileDataRefTypeId();
}

}  // namespace SVG

XmlData::~XmlData() = default;
QByteArray XmlData::GetName() const { return {}; }
unsigned XmlData::GetAttributeCount() const { return 0; }
bool XmlData::HasAttribute(const QByteArray&) const { return false; }
QVariant XmlData::GetAttribute(const QByteArray&) const { return {}; }
QByteArray XmlData::GetAttributeName(unsigned) const { return {}; }
const XmlAttributes& XmlData::Attributes() const
{
    // The returned reference needs a map that outlives the call; nodes without attributes share
    // this one.
    static const XmlAttributes none;
    return none;
}
void XmlData::SetAttribute(const QByteArray&, const QVariant&) {}
unsigned XmlData::GetChildCount() const { return 0; }
void XmlData::AppendChild(std::shared_ptr<XmlData>) {}
bool XmlData::HasChild(const QByteArray&) const { return false; }
std::shared_ptr<XmlData> XmlData::GetChild(unsigned) const { return nullptr; }
std::shared_ptr<XmlData> XmlData::FindChild(const QByteArray&) const { return nullptr; }
QVariant XmlData::GetValue() const { return {}; }

XmlNodeData::XmlNodeData(QByteArray nodeName) : name(std::move(nodeName)) {}
XmlNodeData::~XmlNodeData() = default;

QByteArray XmlNodeData::GetName() const { return name; }

unsigned XmlNodeData::GetAttributeCount() const
{
    return static_cast<unsigned>(attributes.size());
}

bool XmlNodeData::HasAttribute(const QByteArray& attributeName) const
{
    return attributes.count(attributeName) != 0;
}

QVariant XmlNodeData::GetAttribute(const QByteArray& attributeName) const
{
    const auto it = attributes.find(attributeName);
    // An absent attribute gives an invalid QVariant, which differs from a present but empty value.
    return it == attributes.end() ? QVariant() : it->second;
}

QByteArray XmlNodeData::GetAttributeName(unsigned i) const
{
    if (i >= attributes.size())
        return {};
    auto it = attributes.begin();
    // Map iterators can only step one by one.
    std::advance(it, i);
    return it->first;
}

const XmlAttributes& XmlNodeData::Attributes() const { return attributes; }

void XmlNodeData::SetAttribute(const QByteArray& attributeName, const QVariant& value)
{
    // A repeated name replaces the earlier value.
    attributes[attributeName] = value;
}

unsigned XmlNodeData::GetChildCount() const
{
    return static_cast<unsigned>(children.size());
}

void XmlNodeData::AppendChild(std::shared_ptr<XmlData> node)
{
    if (children.size() >= children.max_size())
        throw std::length_error("list too long");
    // The node must not be null, as FindChild dereferences each child.
    children.push_back(std::move(node));
}

bool XmlNodeData::HasChild(const QByteArray& childName) const
{
    return FindChild(childName) != nullptr;
}

std::shared_ptr<XmlData> XmlNodeData::GetChild(unsigned i) const
{
    return i < children.size() ? children[i] : nullptr;
}

std::shared_ptr<XmlData> XmlNodeData::FindChild(const QByteArray& childName) const
{
    for (const auto& child : children) {
        // Character-data nodes have an empty name, so an empty childName finds the first of them.
        if (child->GetName() == childName)
            return child;
    }
    return nullptr;
}

XmlSimpleData::XmlSimpleData(QVariant nodeValue) : value(std::move(nodeValue)) {}
XmlSimpleData::~XmlSimpleData() = default;
QVariant XmlSimpleData::GetValue() const { return value; }

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
