#pragma once
// PDF::Object: the values of the PDF writer's object model. A tagged value: booleans, integers
// and reals inline; strings, wide strings (UTF-16 with its byte-order mark), names, arrays,
// dictionaries, streams and references in a shared heap part, so copies of a dictionary edit
// the same dictionary. Dictionaries keep their keys in byte order, so they serialise in that
// order whatever the order of insertion. A stream holds its dictionary and either bytes or a
// PixelPlane (deflated while it is written). A reference names an object number and points at
// the object that is its content (not owned). One thread at a time.

#include "storage/PixelPlane.h"

#include <QByteArray>
#include <QString>

#include <list>
#include <map>
#include <memory>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace PDF {

enum Kind { None, Boolean, Integer, Real, String, WString, Name, Array, Dictionary, Stream, Reference };

struct ObjectData
{
    virtual ~ObjectData();
};

class Object;
using Map = std::map<QByteArray, Object>;
using List = std::list<Object>;

class Object
{
public:
    Object() = default;
    Object(Kind type, ObjectData* data);  // takes ownership
    static Object Bool(bool v);
    static Object Int(int v);
    static Object Number(double v);

    Kind type() const { return m_type; }
    bool boolValue() const { return m_bool; }
    int intValue() const { return m_int; }
    double realValue() const { return m_real; }
    ObjectData* data() const { return m_data.get(); }

    // Dictionary and stream entries: created as none when missing.
    Object& operator[](const QByteArray& key);
    // Throws std::out_of_range for a missing key.
    const Object& at(const QByteArray& key) const;
    Map* map() const;
    List* list() const;

private:
    Kind m_type = None;
    bool m_bool = false;
    int m_int = 0;
    double m_real = 0;
    std::shared_ptr<ObjectData> m_data;
};

struct StringData : ObjectData
{
    QByteArray bytes;
};
struct WStringData : ObjectData
{
    QString text;
};
struct NameData : ObjectData
{
    QByteArray bytes;
};
struct ArrayData : ObjectData
{
    List items;
};
struct DictionaryData : ObjectData
{
    Map map;
};
struct StreamData : ObjectData
{
    Map map;
    bool holdsPlane = false;
    QByteArray bytes;
    DataStorage::PixelPlane plane;  // shared with the caller's, not copied
};
struct ReferenceData : ObjectData
{
    int number = 0;
    Object* target = nullptr;
};

Object MakeName(const char* name);
Object MakeString(const QByteArray& bytes);
Object MakeWString(const QString& text);
Object MakeArray(const List& items);
Object MakeDictionary(const Map& map = Map());
Object MakeStream(const Map& map, const QByteArray& bytes);
Object MakeStream(const Map& map, const DataStorage::PixelPlane& plane);
Object MakeReference(int number, Object* target);

// A real as PDF writes it: plain decimals (PDF has no exponent form), at most 4 after the point,
// trailing zeros dropped.
QByteArray FormatReal(double v);
// The bytes inside a literal string's parentheses: ( ) \ escaped, carriage return as \r.
QByteArray EscapeString(const QByteArray& bytes);

}  // namespace PDF
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
