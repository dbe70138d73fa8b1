#include "formats/psd/detail/PsdDescriptorWriter.h"

#include "formats/psd/detail/PsdBytes.h"

#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {

PsdDescriptor::PsdDescriptor(const QByteArray& classId) : m_class(classId) {}

void PsdDescriptor::WriteDescriptorId(QByteArray& out, const QByteArray& key)
{
    QByteArray k = key;
    if (k.size() < 4)
        k.append(QByteArray(4 - k.size(), ' '));
    AppendU32(out, k.size() == 4 ? 0u : quint32(k.size()));
    out.append(k);
}

void PsdDescriptor::item(const QByteArray& key, const char* type)
{
    WriteDescriptorId(m_items, key);
    m_items.append(type, 4);
    ++m_count;
}

PsdDescriptor& PsdDescriptor::Bool(const QByteArray& key, bool value)
{
    item(key, "bool");
    m_items.append(char(value ? 1 : 0));
    return *this;
}

PsdDescriptor& PsdDescriptor::Long(const QByteArray& key, qint32 value)
{
    item(key, "long");
    AppendU32(m_items, quint32(value));
    return *this;
}

PsdDescriptor& PsdDescriptor::Double(const QByteArray& key, double value)
{
    item(key, "doub");
    AppendDouble(m_items, value);
    return *this;
}

PsdDescriptor& PsdDescriptor::Text(const QByteArray& key, const QString& value)
{
    item(key, "TEXT");
    AppendU32(m_items, quint32(value.size()));
    for (QChar c : value)
        m_items.append(char(c.unicode() >> 8)).append(char(c.unicode()));
    return *this;
}

PsdDescriptor& PsdDescriptor::UnitFloat(const QByteArray& key, const char* unit, double value)
{
    item(key, "UntF");
    m_items.append(unit, 4);
    AppendDouble(m_items, value);
    return *this;
}

PsdDescriptor& PsdDescriptor::Enum(const QByteArray& key, const QByteArray& type, const QByteArray& value)
{
    item(key, "enum");
    WriteDescriptorId(m_items, type);
    WriteDescriptorId(m_items, value);
    return *this;
}

PsdDescriptor& PsdDescriptor::Object(const QByteArray& key, const PsdDescriptor& value)
{
    item(key, "Objc");
    m_items.append(value.WriteDescriptor());
    return *this;
}

PsdDescriptor& PsdDescriptor::List(const QByteArray& key, const std::vector<PsdDescriptor>& objects)
{
    item(key, "VlLs");
    AppendU32(m_items, quint32(objects.size()));
    for (const PsdDescriptor& o : objects) {
        m_items.append("Objc", 4);
        m_items.append(o.WriteDescriptor());
    }
    return *this;
}

PsdDescriptor& PsdDescriptor::UnitFloatList(const QByteArray& key, const char* unit, const std::vector<double>& values)
{
    item(key, "VlLs");
    AppendU32(m_items, quint32(values.size()));
    for (double v : values) {
        m_items.append("UntF", 4);
        m_items.append(unit, 4);
        AppendDouble(m_items, v);
    }
    return *this;
}

PsdDescriptor& PsdDescriptor::RawData(const QByteArray& key, const QByteArray& data)
{
    item(key, "tdta");
    AppendU32(m_items, quint32(data.size()));
    m_items.append(data);
    return *this;
}

QByteArray PsdDescriptor::WriteDescriptor() const
{
    QByteArray out;
    AppendU32(out, 1);
    out.append('\0').append('\0');
    WriteDescriptorId(out, m_class);
    AppendU32(out, quint32(m_count));
    out.append(m_items);
    return out;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
