#pragma once
// PsdDescriptor: one descriptor object of a PSD file ("Objc"), built item by item in the order
// the items are to be written, and its bytes: a Unicode name of one NUL unit, the class id as a
// key, the item count and the items (key, type code, value). Keys shorter than 4 bytes are padded
// with spaces, 4-byte keys follow a zero length, others their length. Big-endian throughout.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

class PsdDescriptor
{
public:
    explicit PsdDescriptor(const QByteArray& classId);

    PsdDescriptor& Bool(const QByteArray& key, bool value);
    PsdDescriptor& Long(const QByteArray& key, qint32 value);
    PsdDescriptor& Double(const QByteArray& key, double value);
    PsdDescriptor& Text(const QByteArray& key, const QString& value);
    // unit: "#Prc", "#Pxl", "#Ang".
    PsdDescriptor& UnitFloat(const QByteArray& key, const char* unit, double value);
    PsdDescriptor& Enum(const QByteArray& key, const QByteArray& type, const QByteArray& value);
    PsdDescriptor& Object(const QByteArray& key, const PsdDescriptor& value);
    PsdDescriptor& List(const QByteArray& key, const std::vector<PsdDescriptor>& objects);
    // A list of unit values ("VlLs" of "UntF").
    PsdDescriptor& UnitFloatList(const QByteArray& key, const char* unit, const std::vector<double>& values);
    // Raw data ("tdta"): its length and bytes.
    PsdDescriptor& RawData(const QByteArray& key, const QByteArray& data);

    int ItemCount() const { return m_count; }
    // The descriptor's bytes: the empty name, the class id, the item count and the items.
    QByteArray WriteDescriptor() const;

    static void WriteDescriptorId(QByteArray& out, const QByteArray& key);
    // A plain value: its type code, then "bool" one byte, "long" 32 bits, "doub" a double,
    // "TEXT" the count of UTF-16 units and the units; other codes write no value.
    static void WriteDescriptorValue(QByteArray& out, const char* type, const QVariant& value);
    // An object value: "Objc", then the object's descriptor.
    static void WriteDescriptorObject(QByteArray& out, const PsdDescriptor& object);
    // Appends the descriptor's bytes to out; their count.
    friend qint64 DescriptorWriter(QByteArray& out, const PsdDescriptor& descriptor)
    {
        const QByteArray bytes = descriptor.WriteDescriptor();
        out += bytes;
        return bytes.size();
    }

private:
    // The key of the next item, counted.
    void key(const QByteArray& key);
    void item(const QByteArray& key, const char* type);

    QByteArray m_class;
    QByteArray m_items;
    int m_count = 0;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
