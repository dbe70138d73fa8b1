#pragma once
// The SVG reader's small DOM: element-like nodes (XmlNodeData: a name, attributes sorted by name,
// children in file order) and character-data nodes (XmlSimpleData: one value) under the common
// base XmlData, whose answers are those of a node with nothing in it.
//
// Values are QVariants: bytes for attribute values of at most 256 bytes, an SVG::FileDataRef
// (offset and length in the file) for longer values and all character data, a double for the
// declaration's version. A FileDataRef means something only while the reading context that made
// it (and its device) lives. Nodes are shared; a node owns its children.

#include <QByteArray>
#include <QMetaType>
#include <QVariant>

#include <map>
#include <memory>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace SVG {

// Bytes left in the file: decoded only when a consumer asks for them.
struct FileDataRef
{
    qint64 offset = 0;
    qint64 length = 0;
};

// Registers FileDataRef as a variant type (once, on first use).
int FileDataRefTypeId();
QVariant MakeFileDataRef(qint64 offset, qint64 length);
bool IsFileDataRef(const QVariant& value);

}  // namespace SVG

using XmlAttributes = std::map<QByteArray, QVariant>;

class XmlData
{
public:
    virtual ~XmlData();
    virtual QByteArray GetName() const;
    virtual unsigned GetAttributeCount() const;
    virtual bool HasAttribute(const QByteArray& name) const;
    virtual QVariant GetAttribute(const QByteArray& name) const;
    // The i-th name in ascending byte order; empty when out of range. Each call walks i steps:
    // a pass over all of them goes through Attributes().
    virtual QByteArray GetAttributeName(unsigned i) const;
    // Every attribute with its value, in ascending byte order of the names.
    virtual const XmlAttributes& Attributes() const;
    virtual void SetAttribute(const QByteArray& name, const QVariant& value);
    virtual unsigned GetChildCount() const;
    virtual void AppendChild(std::shared_ptr<XmlData> node);
    virtual bool HasChild(const QByteArray& name) const;
    virtual std::shared_ptr<XmlData> GetChild(unsigned i) const;
    // The first child whose name equals the bytes exactly; null when none.
    virtual std::shared_ptr<XmlData> FindChild(const QByteArray& name) const;
    virtual QVariant GetValue() const;
};

class XmlNodeData : public XmlData
{
public:
    explicit XmlNodeData(QByteArray nodeName);
    ~XmlNodeData() override;
    QByteArray GetName() const override;
    unsigned GetAttributeCount() const override;
    bool HasAttribute(const QByteArray& name) const override;
    QVariant GetAttribute(const QByteArray& name) const override;
    QByteArray GetAttributeName(unsigned i) const override;
    const XmlAttributes& Attributes() const override;
    void SetAttribute(const QByteArray& name, const QVariant& value) override;
    unsigned GetChildCount() const override;
    void AppendChild(std::shared_ptr<XmlData> node) override;
    bool HasChild(const QByteArray& name) const override;
    std::shared_ptr<XmlData> GetChild(unsigned i) const override;
    std::shared_ptr<XmlData> FindChild(const QByteArray& name) const override;

    QByteArray name;
    XmlAttributes attributes;
    std::vector<std::shared_ptr<XmlData>> children;
};

class XmlSimpleData : public XmlData
{
public:
    explicit XmlSimpleData(QVariant nodeValue);
    ~XmlSimpleData() override;
    QVariant GetValue() const override;

    QVariant value;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex

Q_DECLARE_METATYPE(Orvex::Document::FileFormat::SVG::FileDataRef)
