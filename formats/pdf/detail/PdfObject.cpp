/*
 * Builds and reads the tagged values that make up a PDF document, and formats reals and literal
 * strings as PDF text. The Make functions pair a kind with its matching heap part, and map() and
 * list() use that kind to reach the contents. Lookups by key go through map(), so they work alike
 * on dictionaries and streams.
 */
#include "formats/pdf/detail/PdfObject.h"

#include <cmath>
#include <stdexcept>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace PDF {

// Virtual because the shared pointer is built from an ObjectData pointer and deletes the derived
// part through it.
ObjectData::~ObjectData() = default;

// The kind must match the real type of data, since map() and list() cast by the kind without
// checking.
Object::Object(Kind type, ObjectData* data) : m_type(type), m_data(data) {}

Object Object::Bool(bool v)
{
    Object o;
    o.m_type = Boolean;
    o.m_bool = v;
    return o;
}

Object Object::Int(int v)
{
    Object o;
    o.m_type = Integer;
    o.m_int = v;
    return o;
}

Object Object::Number(double v)
{
    Object o;
    o.m_type = Real;
    o.m_real = v;
    return o;
}

// Null for other kinds. The map lies in the shared part, so even a const Object gives write access
// to it.
Map* Object::map() const
{
    if (m_type == Dictionary)
        return &static_cast<DictionaryData*>(m_data.get())->map;
    if (m_type == Stream)
        return &static_cast<StreamData*>(m_data.get())->map;
    return nullptr;
}

List* Object::list() const
{
    return m_type == Array ? &static_cast<ArrayData*>(m_data.get())->items : nullptr;
}

// Looking up a missing key inserts it, so use at() to read without changing the dictionary.
Object& Object::operator[](const QByteArray& key)
{
    Map* m = map();
    if (!m)
        throw std::out_of_range("not a dictionary");
    return (*m)[key];
}

const Object& Object::at(const QByteArray& key) const
{
    const Map* m = map();
    if (!m)
        throw std::out_of_range("not a dictionary");
    const auto it = m->find(key);
    if (it == m->end())
        throw std::out_of_range("invalid map<K, T> key");
    return it->second;
}

Object MakeName(const char* name)
{
    auto* d = new NameData;
    d->bytes = name;
    return Object(Name, d);
}

Object MakeString(const QByteArray& bytes)
{
    auto* d = new StringData;
    d->bytes = bytes;
    return Object(String, d);
}

Object MakeWString(const QString& text)
{
    auto* d = new WStringData;
    d->text = text;
    return Object(WString, d);
}

Object MakeArray(const List& items)
{
    auto* d = new ArrayData;
    d->items = items;
    return Object(Array, d);
}

Object MakeDictionary(const Map& map)
{
    auto* d = new DictionaryData;
    d->map = map;
    return Object(Dictionary, d);
}

Object MakeStream(const Map& map, const QByteArray& bytes)
{
    auto* d = new StreamData;
    d->map = map;
    d->bytes = bytes;
    return Object(Stream, d);
}

// holdsPlane marks the plane as the content; bytes stays empty.
Object MakeStream(const Map& map, const DataStorage::PixelPlane& plane)
{
    auto* d = new StreamData;
    d->map = map;
    d->holdsPlane = true;
    d->plane = plane;
    return Object(Stream, d);
}

// The plain pointer does not keep the target alive, so the target must stay at its address for as
// long as the reference is followed.
Object MakeReference(int number, Object* target)
{
    auto* d = new ReferenceData;
    d->number = number;
    d->target = target;
    return Object(Reference, d);
}

QByteArray FormatReal(double v)
{
    // PDF has no notation for infinity or NaN.
    if (!std::isfinite(v))
        return "0";
    QByteArray text = QByteArray::number(v, 'f', 4);
    // 12.5 goes from "12.5000" to "12.5", and 100 from "100.0000" to "100". The test for a point
    // protects the zeros of a whole number.
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    // A tiny negative such as -0.00001 rounds to "-0.0000" and is trimmed to "-0".
    if (text == "-0")
        text = "0";
    return text;
}

QByteArray EscapeString(const QByteArray& bytes)
{
    QByteArray out;
    out.reserve(bytes.size() + 8);
    for (char c : bytes) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace PDF
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
