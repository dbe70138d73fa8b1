/*
 * Builds a descriptor in the big-endian form that PsdDescriptorReader takes apart. Each chained
 * call appends a finished key, type and value to m_items and raises the item count.
 * WriteDescriptor puts the header with that count in front, so it gives the complete bytes once
 * all items are added. Nested objects are serialized at the moment they are added, and later
 * changes to them have no effect.
 */
#include "formats/psd/detail/PsdDescriptorWriter.h"

#include "formats/psd/detail/PsdBytes.h"

#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {

PsdDescriptor::PsdDescriptor(const QByteArray& classId) : m_class(classId) {}

// Short keys are padded with spaces to four bytes, and a four-byte key is written with length 0:
// "Md" becomes 00 00 00 00 and "Md  ". Longer ones carry their real length, such as 7 for
// "layerID".
void PsdDescriptor::WriteDescriptorId(QByteArray& out, const QByteArray& key)
{
    QByteArray k = key;
    if (k.size() < 4)
        k.append(QByteArray(4 - k.size(), ' '));
    AppendU32(out, k.size() == 4 ? 0u : quint32(k.size()));
    out.append(k);
}

// Writes the type code and then a value for the four types handled here; any other type gets its
// code alone.
void PsdDescriptor::WriteDescriptorValue(QByteArray& out, const char* type, const QVariant& value)
{
    out.append(type, 4);
    if (std::strncmp(type, "bool", 4) == 0) {
        out.append(char(value.toBool() ? 1 : 0));
    } else if (std::strncmp(type, "long", 4) == 0) {
        AppendU32(out, quint32(value.toInt()));
    } else if (std::strncmp(type, "doub", 4) == 0) {
        AppendDouble(out, value.toDouble());
    } else if (std::strncmp(type, "TEXT", 4) == 0) {
        const QString text = value.toString();
        // The count is in UTF-16 units, so a character outside the basic plane counts as two. "Ab"
        // is written as 00 00 00 02 00 41 00 62.
        AppendU32(out, quint32(text.size()));
        for (QChar c : text)
            out.append(char(c.unicode() >> 8)).append(char(c.unicode()));
    }
}

void PsdDescriptor::WriteDescriptorObject(QByteArray& out, const PsdDescriptor& object)
{
    out.append("Objc", 4);
    out.append(object.WriteDescriptor());
}

// The only place that raises the count, so each item must pass through it exactly once. List
// elements have no key and are not counted.
void PsdDescriptor::key(const QByteArray& key)
{
    WriteDescriptorId(m_items, key);
    ++m_count;
}

void PsdDescriptor::item(const QByteArray& key, const char* type)
{
    this->key(key);
    m_items.append(type, 4);
}

PsdDescriptor& PsdDescriptor::Bool(const QByteArray& key, bool value)
{
    this->key(key);
    WriteDescriptorValue(m_items, "bool", value);
    return *this;
}

PsdDescriptor& PsdDescriptor::Long(const QByteArray& key, qint32 value)
{
    this->key(key);
    WriteDescriptorValue(m_items, "long", value);
    return *this;
}

PsdDescriptor& PsdDescriptor::Double(const QByteArray& key, double value)
{
    this->key(key);
    WriteDescriptorValue(m_items, "doub", value);
    return *this;
}

PsdDescriptor& PsdDescriptor::Text(const QByteArray& key, const QString& value)
{
    this->key(key);
    WriteDescriptorValue(m_items, "TEXT", value);
    return *this;
}

// The unit must have at least four characters, since exactly four bytes are copied from it.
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
    this->key(key);
    WriteDescriptorObject(m_items, value);
    return *this;
}

// Only the list itself has a key; its elements follow the count directly, each with its own type
// code.
PsdDescriptor& PsdDescriptor::List(const QByteArray& key, const std::vector<PsdDescriptor>& objects)
{
    item(key, "VlLs");
    AppendU32(m_items, quint32(objects.size()));
    for (const PsdDescriptor& o : objects)
        WriteDescriptorObject(m_items, o);
    return *this;
}

PsdDescriptor& PsdDescriptor::UnitFloatList(const QByteArray& key, const char* unit, const std::vector<double>& values)
{
    item(key, "VlLs");
    AppendU32(m_items, quint32(values.size()));
    // Each value repeats its type and unit and takes 4 + 4 + 8 = 16 bytes, so three values add 48
    // after the count.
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
    // The name is a single zero unit, counted as 1, which the reader drops, leaving an empty name.
    // With a four-byte class and no items, the whole descriptor takes 6 + 8 + 4 = 18 bytes.
    out.append('\0').append('\0');
    WriteDescriptorId(out, m_class);
    AppendU32(out, quint32(m_count));
    out.append(m_items);
    return out;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
