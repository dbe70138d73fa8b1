/*
 * Parses text engine data, with its dictionaries, arrays, names, strings and scalars, into a tree
 * of container and data nodes. nextToken classifies what comes next, and ParseDictionary and
 * ParseArray call each other for nested values. All methods move the one cursor pos_, which is
 * bounded by end_, so each must leave it exactly behind what it consumed. When a limit is hit,
 * stopped_ makes every open level return. The free functions at the end read single values from
 * the resulting data nodes.
 */
#include "formats/psd/detail/PsdEngineDataParser.h"

#include "formats/psd/detail/PsdNodePresence.h"

#include <algorithm>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

// Bounds the recursion, since nested input would otherwise use up the call stack. Dictionaries and
// arrays count towards the same depth.
constexpr int MaxDepth = 64;
// A bound on the nodes one dictionary or array makes, far above what text engines write.
constexpr int MaxEntries = 1 << 20;

bool isSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsEngineNameChar(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '@' ||
           c == '=' || c == '.' || c == '-' || c == '+' || c == '&' || c == '$' || c == '#' || c == '!';
}

}  // namespace

// Cuts the requested range to the data: for 100 bytes, start 90 and length 50 give 90..100. A
// negative length counts as 0. end_ is computed from pos_, so pos_ has to be initialised first.
EngineDataParser::EngineDataParser(const QByteArray& data, qint64 start, qint64 length)
    : data_(data), pos_(std::clamp<qint64>(start, 0, data.size())),
      end_(std::clamp<qint64>(start + std::max<qint64>(length, 0), pos_, data.size()))
{
}

void EngineDataParser::Parse(const QByteArray& name, const ContainerNode::ptr_t& target)
{
    // The opening token is consumed here, so ParseDictionary starts inside the dictionary. Empty
    // input gives Other and leaves the target unchanged.
    if (nextToken() != Other && target)
        target->SetChild(ParseDictionary(name, 0));
}

int EngineDataParser::nextToken()
{
    int c = get();
    while (c > 0 && isSpace(c))
        c = get();
    if (c < 0)
        return Other;
    if (IsEngineNameChar(c)) {
        // Puts the character back because readWord and ReadScalar need the whole word. Brackets,
        // slashes and the opening parenthesis stay consumed.
        UngetByte();
        return Word;
    }
    switch (c) {
    case '(': return OpenString;
    case '[': return OpenArray;
    case ']': return CloseArray;
    case '/': case '<': case '>': {
        // One byte of lookahead separates "<<" from "<". For "/Name" the "N" is put back, so that
        // readWord can start with it.
        const int d = get();
        if (d == c)
            return c == '/' ? DoubleSlash : c == '<' ? OpenDict : CloseDict;
        UngetByte();
        return c == '/' ? Name : c == '<' ? Less : Greater;
    }
    default:
        return Other;
    }
}

QByteArray EngineDataParser::readWord()
{
    QByteArray word;
    while (more()) {
        const int c = get();
        if (!IsEngineNameChar(c)) {
            UngetByte();
            break;
        }
        word.append(char(c));
    }
    return word;
}

// The key is taken by value because it changes while parsing: each Name token sets it, and the
// following value is stored under it. "/A 1 /B (x)" gives the data nodes A = 1 and B = "x". Input
// that ends before ">>" returns the entries read so far.
ContainerNode::ptr_t EngineDataParser::ParseDictionary(QByteArray key, int depth)
{
    ContainerNode::ptr_t dict = ContainerNode::Create(key);
    if (depth > MaxDepth) {
        stop();
        return dict;
    }
    while (more() && !stopped_) {
        const int token = nextToken();
        if ((token == OpenString || token == Word) && dict->dataNodeCount() >= MaxEntries)
            stop();
        else if (token == OpenDict && dict->childCount() >= MaxEntries)
            stop();
        // After a stop the token is treated as Other, so nothing more is read or stored and the
        // loop condition ends the dictionary.
        switch (stopped_ ? Other : token) {
        case OpenString:
            dict->SetDataNode(DataNode::CreateWithValue(key, ReadString()));
            break;
        case Word:
            dict->SetDataNode(DataNode::CreateWithValue(key, ReadScalar()));
            break;
        case OpenDict:
            dict->SetChild(ParseDictionary(key, depth + 1));
            break;
        case OpenArray:
            ParseArray(key, dict, depth + 1);
            break;
        case Name:
            key = readWord();
            break;
        case CloseDict:
            return dict;
        default:
            break;
        }
    }
    return dict;
}

// Splits an array in two: strings and scalars become values of one data node, dictionaries and
// inner arrays become children of one container, both named by the key. "[5 << >> [6]]" gives the
// value 5 and the children "[0]" and "[1]". The counter skips scalars, so an index is not the
// position in the source array.
void EngineDataParser::ParseArray(const QByteArray& key, const ContainerNode::ptr_t& target, int depth)
{
    if (depth > MaxDepth) {
        stop();
        return;
    }
    DataNode::ptr_t values = DataNode::CreateEmpty();
    values->setName(key);
    ContainerNode::ptr_t elements = ContainerNode::Create(key);
    int counter = 0;
    while (more() && !stopped_) {
        const int token = nextToken();
        if ((token == OpenDict || token == OpenArray) && elements->childCount() >= MaxEntries)
            stop();
        switch (stopped_ ? Other : token) {
        case OpenString:
            values->AppendValue(ReadString());
            break;
        case Word:
            values->AppendValue(ReadScalar());
            break;
        case OpenDict: {
            const QByteArray name = QStringLiteral("[%1]").arg(counter++).toLatin1();
            elements->SetChild(ParseDictionary(name, depth + 1));
            break;
        }
        case OpenArray: {
            // An array inside an array: an element container holding the inner array.
            const QByteArray name = QStringLiteral("[%1]").arg(counter++).toLatin1();
            ContainerNode::ptr_t element = ContainerNode::Create(name);
            // The inner array attaches its nodes to element under the same name, so its values sit
            // one level deeper, in "[1]" inside "[1]".
            ParseArray(name, element, depth + 1);
            elements->SetChild(element);
            break;
        }
        // The results reach the target only here; an array cut off by the end of the data or by a
        // stop adds nothing.
        case CloseArray:
            if (NodePresent(elements))
                target->SetChild(elements);
            if (NodePresent(values))
                target->SetDataNode(values);
            return;
        default:
            break;
        }
    }
}

// A backslash makes the next byte data: escaped parentheses neither count for the balance nor
// end the string, as the writers escape the parentheses of the text itself.
QString EngineDataParser::ReadString()
{
    // The bytes FE FF mark big-endian UTF-16; without them each byte is one character. FE FF 00 41
    // 29 reads as "A", with the final 29 as the closing parenthesis.
    bool utf16 = false;
    if (end_ - pos_ >= 2 && quint8(data_[int(pos_)]) == 0xFE && quint8(data_[int(pos_ + 1)]) == 0xFF) {
        utf16 = true;
        pos_ += 2;
    }
    // Works on bytes, not on code units, so in UTF-16 a backslash may stand between the two halves
    // of a character: 00 5C 28 is an escaped "(".
    auto take = [this](bool& escaped) {
        int c = get();
        escaped = c == '\\' && more();
        if (escaped)
            c = get();
        return c;
    };
    QString s;
    int depth = 0;
    while (more()) {
        bool escaped = false;
        int unit = take(escaped);
        if (utf16) {
            // The closing parenthesis stands as one byte after the code units.
            if (unit == ')' && !escaped && depth == 0)
                break;
            if (!more())
                break;
            unit = unit << 8 | take(escaped);
        }
        if (unit == '(' && !escaped) {
            ++depth;
        } else if (unit == ')' && !escaped) {
            // Unescaped parentheses that balance belong to the text: "(a(b)c)" gives "a(b)c", and
            // only the last one ends the string.
            if (depth == 0)
                break;
            --depth;
        }
        s.append(QChar(ushort(unit)));
        if (unit == 0)
            break;
    }
    return s;
}

// Tries the narrowest type first: "12" is an int, "1.5" a double, "true" a bool, and other words
// stay bytes. A whole number too large for int, such as 3000000000, falls through to double.
QVariant EngineDataParser::ReadScalar()
{
    const QByteArray word = readWord();
    if (word.isEmpty())
        return QVariant();
    bool ok = false;
    const int i = word.toInt(&ok, 10);
    if (ok)
        return i;
    const double d = word.toDouble(&ok);
    if (ok)
        return d;
    if (word == "true")
        return true;
    if (word == "false")
        return false;
    return word;
}

// This and the four functions below accept a null node and return false, zero or an empty array,
// so callers can chain lookups without testing each one. The default cannot be told from a stored
// value that is equal to it.
bool NodeBoolAt(const DataNode::ptr_t& node, int index)
{
    return node ? node->GetValueAt(index).toBool() : false;
}
QByteArray NodeByteArrayAt(const DataNode::ptr_t& node, int index)
{
    return node ? node->GetValueAt(index).toByteArray() : QByteArray();
}
double NodeDoubleAt(const DataNode::ptr_t& node, int index)
{
    return node ? node->GetValueAt(index).toDouble() : 0.0;
}
int NodeIntAt(const DataNode::ptr_t& node, int index)
{
    return node ? node->GetValueAt(index).toInt() : 0;
}
unsigned NodeUIntAt(const DataNode::ptr_t& node, int index)
{
    return node ? node->GetValueAt(index).toUInt() : 0u;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
