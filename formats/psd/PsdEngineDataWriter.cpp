/*
 * Builds engine data text in one byte array as nested dictionaries of named values, indented by
 * tabs. The constructor opens the outermost dictionary, and m_depth counts the dictionaries still
 * open. The typed writers turn a value into text and add one line through WriteNamedValue;
 * WriteNamedContainer and Element open further dictionaries, which End closes. Finish closes what
 * is still open and returns the text.
 */
#include "formats/psd/detail/PsdEngineDataWriter.h"

#include <cmath>

namespace Orvex {
namespace Document {
namespace FileFormat {

EngineDataWriter::EngineDataWriter() : m_out("\n\n")
{
    WriteDictionary();
}

void EngineDataWriter::WriteIndent()
{
    m_out.append(QByteArray(m_depth, '\t'));
}

void EngineDataWriter::WriteName(const char* key)
{
    WriteIndent();
    m_out.append('/').append(key);
}

void EngineDataWriter::WriteDictionary()
{
    WriteIndent();
    m_out.append("<<\n");
    ++m_depth;
}

void EngineDataWriter::End()
{
    --m_depth;
    WriteIndent();
    m_out.append(">>\n");
}

// Formats with four decimals, cuts trailing zeros down to one decimal and drops a leading zero:
// 12.5 gives "12.5", 3 gives "3.0", 0.25 gives ".25", while -0.25 keeps its zero.
QByteArray EngineDataWriter::WriteValue(double value)
{
    // Engine data has no words for these; "nan" or "inf" would make other readers refuse the text.
    if (!std::isfinite(value))
        value = 0.0;
    QByteArray t = QByteArray::number(value, 'f', 4);
    while (t.endsWith('0') && t.size() - t.indexOf('.') > 2)
        t.chop(1);
    if (t.startsWith("0.") && t != "0.0")
        t.remove(0, 1);
    return t;
}

void EngineDataWriter::WriteNamedValue(const char* key, const QByteArray& value)
{
    WriteName(key);
    m_out.append(' ').append(value).append('\n');
}

void EngineDataWriter::Int(const char* key, int value)
{
    WriteNamedValue(key, QByteArray::number(value));
}

void EngineDataWriter::Bool(const char* key, bool value)
{
    WriteNamedValue(key, value ? "true" : "false");
}

void EngineDataWriter::Real(const char* key, double value)
{
    WriteNamedValue(key, WriteValue(value));
}

QByteArray EngineDataWriter::WriteString(const QString& value)
{
    // Readers take a backslash or parenthesis byte as markup wherever it stands, so the bytes of
    // every code unit are escaped, not only those of "(", ")" and "\\" (U+5C71 is 5C 71).
    auto put = [](QByteArray& out, char b) {
        if (b == '(' || b == ')' || b == '\\')
            out.append('\\');
        out.append(b);
    };
    // The string opens with the big-endian UTF-16 byte order mark, so the high byte of a unit goes
    // first: "(" becomes 00 5C 28.
    QByteArray out("(\xFE\xFF");
    for (QChar c : value) {
        put(out, char(c.unicode() >> 8));
        put(out, char(c.unicode()));
    }
    return out.append(')');
}

void EngineDataWriter::String(const char* key, const QString& value)
{
    WriteNamedValue(key, WriteString(value));
}

void EngineDataWriter::Reals(const char* key, const std::vector<double>& values)
{
    QByteArray array("[ ");
    for (double v : values)
        array.append(WriteValue(v)).append(' ');
    WriteNamedValue(key, array.append(']'));
}

void EngineDataWriter::Ints(const char* key, const std::vector<int>& values)
{
    QByteArray array("[ ");
    for (int v : values)
        array.append(QByteArray::number(v)).append(' ');
    WriteNamedValue(key, array.append(']'));
}

void EngineDataWriter::WriteNamedContainer(const char* key)
{
    WriteName(key);
    m_out.append('\n');
    WriteDictionary();
}

// Leaves m_depth alone, so elements and the closing bracket are indented like the key. Arrays are
// not counted: Finish adds no bracket for one, and EndArray belongs after the End of the last
// element.
void EngineDataWriter::Array(const char* key)
{
    WriteName(key);
    m_out.append(" [\n");
}

void EngineDataWriter::Element()
{
    WriteDictionary();
}

void EngineDataWriter::EndArray()
{
    WriteIndent();
    m_out.append("]\n");
}

QByteArray EngineDataWriter::Finish()
{
    while (m_depth > 0)
        End();
    return m_out;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
