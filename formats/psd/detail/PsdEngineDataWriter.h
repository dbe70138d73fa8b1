#pragma once
// EngineDataWriter: the text-engine data of a type layer as the text it is stored as: two line
// feeds, then nested dictionaries ("<<" ... ">>") indented by one tab per level, "/Key value"
// entries, arrays "[ v v ]" and arrays of dictionaries. Entries are written in call order: a
// dictionary's values come before its sub-dictionaries. Numbers: ints in decimal, reals with at
// most four decimals (".583", "0.0", "-0.5"), strings as UTF-16 big-endian after FE FF in
// parentheses, "(", ")" and "\" escaped.

#include <QByteArray>
#include <QString>

#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

class EngineDataWriter
{
public:
    EngineDataWriter();

    void Int(const char* key, int value);
    void Bool(const char* key, bool value);
    void Real(const char* key, double value);
    void String(const char* key, const QString& value);
    void Reals(const char* key, const std::vector<double>& values);
    void Ints(const char* key, const std::vector<int>& values);
    // A sub-dictionary; End closes it.
    void WriteNamedContainer(const char* key);
    // An array of dictionaries: Element opens one (End closes it), EndArray the array.
    void Array(const char* key);
    void Element();
    void EndArray();
    void End();

    // The whole text, the outer dictionary closed.
    QByteArray Finish();

    // A real with at most four decimals, trailing zeros dropped but one, "0." shortened to ".".
    static QByteArray WriteValue(double value);
    // A string value: "(", FE FF, big-endian UTF-16 units with "(", ")" and "\\" escaped, ")".
    static QByteArray WriteString(const QString& value);

private:
    void WriteIndent();
    // The indent, a slash and the key.
    void WriteName(const char* key);
    // "/Key value" and a line feed.
    void WriteNamedValue(const char* key, const QByteArray& value);
    // Opens a dictionary: the indent, "<<", one level deeper; End closes it.
    void WriteDictionary();

    QByteArray m_out;
    int m_depth = 0;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
