// The grammar of SvgFileStruct: a tolerant subset of XML sized for SVG files, read byte by byte.
#include "formats/svg/SvgFileStruct.h"

#include "formats/framework/FileFormatError.h"

#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

bool isSpace(quint8 c)
{
    // The range covers tab, line feed, vertical tab, form feed and carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isLetter(quint8 c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(quint8 c)
{
    return c >= '0' && c <= '9';
}

// Printable in the Latin-1 sense: the token scan drops everything else.
bool isPrintable(quint8 c)
{
    return (c >= 0x20 && c <= 0x7E) || c >= 0xA1;
}

bool startsName(quint8 c)
{
    // Accepting the colon keeps prefixed names such as xlink:href in one piece.
    return isLetter(c) || c == '_' || c == ':';
}

bool continuesName(quint8 c)
{
    return startsName(c) || isDigit(c) || c == '-' || c == '.';
}

}  // namespace

// Classifies what comes next and leaves the position where the matching reader begins: on the '<'
// for an end tag, just after it for an element, on the first byte for text, and behind the opening
// mark for the declaration, CDATA, DOCTYPE and comments.
SvgFileStruct::Token SvgFileStruct::NextToken()
{
    try {
        quint8 c = nextByte();
        // A space counts as printable, so in "\n  <g>" the newline is dropped but the two spaces
        // become a text token.
        while (!isPrintable(c))
            c = nextByte();
        if (c != '<') {
            UngetByte();
            return TokenText;
        }
        c = nextByte();
        if (c == '/') {
            // The end tag is left unread, because ReadContent looks for its '<' again.
            stepBack(2);
            return TokenEndTag;
        }
        if (c == '?') {
            char rest[3];
            for (char& r : rest)
                r = static_cast<char>(nextByte());
            if (std::memcmp(rest, "xml", 3) == 0)
                return TokenXmlDeclaration;
            stepBack(4);
            return TokenElement;
        }
        if (c == '!') {
            char rest[7];
            for (char& r : rest)
                r = static_cast<char>(nextByte());
            if (std::memcmp(rest, "[CDATA[", 7) == 0)
                return TokenCData;
            if (std::memcmp(rest, "DOCTYPE", 7) == 0)
                return TokenDocType;
            if (std::memcmp(rest, "--", 2) == 0) {
                // Nine bytes have been read by now; going back five leaves the position just after
                // "<!--".
                stepBack(5);
                return TokenComment;
            }
            stepBack(8);
            return TokenElement;
        }
        UngetByte();
        return TokenElement;
    } catch (const FileFormatError&) {
        // Running out of bytes surfaces as this exception; here it is an ordinary end.
        return TokenEndOfInput;
    }
}

// Reads one node of any kind. Null ends the sibling list in both callers, whether it came from an
// end tag, the end of input or a node that could not be read.
std::shared_ptr<XmlData> SvgFileStruct::ReadNode()
{
    switch (NextToken()) {
    case TokenElement:
        return ReadElement();
    case TokenXmlDeclaration:
        return ReadXmlDecl();
    case TokenCData:
        return ReadCData();
    case TokenText:
        return ReadText();
    case TokenComment: {
        const qint64 start = m_pos;
        const qint64 length = scanTo("-->", 3);
        return std::make_shared<XmlSimpleData>(SVG::MakeFileDataRef(start, length));
    }
    case TokenDocType: {
        for (quint8 c = nextByte(); c != '>'; c = nextByte()) {
            // The internal subset may contain '>', so everything up to ']' is skipped first. Only
            // the node's name is kept.
            if (c == '[') {
                while (nextByte() != ']') {
                }
            }
        }
        return std::make_shared<XmlNodeData>(QByteArray("DOCTYPE"));
    }
    case TokenEndTag:
    case TokenEndOfInput:
        break;
    }
    return nullptr;
}

// Returns an empty name when the first byte after white space cannot start one; that byte is put
// back for the caller.
QByteArray SvgFileStruct::ReadName()
{
    skipWhiteSpace();
    QByteArray name;
    for (;;) {
        const quint8 c = nextByte();
        if (name.isEmpty() ? !startsName(c) : !continuesName(c)) {
            UngetByte();
            return name;
        }
        name.append(static_cast<char>(c));
    }
}

// False is also the normal end of an attribute list: at '>' the name is empty, '=' is missing, and
// the '>' is put back for ReadElement.
bool SvgFileStruct::ReadAttribute(QByteArray& name, QVariant& value)
{
    name = ReadName();
    skipWhiteSpace();
    if (nextByte() != '=') {
        UngetByte();
        return false;
    }
    skipWhiteSpace();
    const quint8 quote = nextByte();
    if (quote != '"' && quote != '\'')
        return false;
    const qint64 start = m_pos;
    QByteArray inlineBytes;
    for (quint8 c = nextByte(); c != quote; c = nextByte()) {
        // Collects at most one byte beyond the limit, so a huge value costs no memory while it is
        // being measured.
        if (inlineBytes.size() <= InlineValueLimit)
            inlineBytes.append(static_cast<char>(c));
    }
    // The position is already past the closing quote: a value starting at 10 with its quote at 13
    // leaves m_pos at 14 and a length of 3.
    const qint64 length = m_pos - 1 - start;
    if (length <= InlineValueLimit)
        value = inlineBytes;
    else
        value = SVG::MakeFileDataRef(start, length);
    return true;
}

std::shared_ptr<XmlData> SvgFileStruct::ReadElement()
{
    auto element = std::make_shared<XmlNodeData>(ReadName());
    QByteArray name;
    QVariant value;
    while (ReadAttribute(name, value))
        element->SetAttribute(name, value);
    skipWhiteSpace();
    const quint8 b = nextByte();
    // A self-closing tag has no content to read. Any other ending gives null, which also ends the
    // parent's children.
    if (b == '/')
        return nextByte() == '>' ? element : nullptr;
    if (b == '>')
        return ReadContent(element);
    return nullptr;
}

std::shared_ptr<XmlData> SvgFileStruct::ReadContent(std::shared_ptr<XmlNodeData> element)
{
    // ReadNode, ReadElement and this method call each other, so the limit bounds the recursion.
    // ParseDocument resets the counter, which a throw leaves raised.
    if (++m_depth > MaxDepth)
        ThrowFileFormatError("Read error!");
    while (std::shared_ptr<XmlData> child = ReadNode()) {
        element->AppendChild(child);
        registerId(child);
    }
    --m_depth;
    // Skips ahead to the end tag with exactly this element's name; other end tags and stray
    // content on the way are dropped.
    for (;;) {
        while (nextByte() != '<') {
        }
        if (nextByte() != '/') {
            // The byte may itself be the '<' of the next tag, so it goes back.
            UngetByte();
            continue;
        }
        const QByteArray endName = ReadName();
        while (nextByte() != '>') {
        }
        if (endName == element->name)
            return element;
    }
}

std::shared_ptr<XmlData> SvgFileStruct::ReadXmlDecl()
{
    auto declaration = std::make_shared<XmlNodeData>(QByteArray("XMLDecl"));
    QByteArray name;
    QVariant value;
    while (ReadAttribute(name, value)) {
        if (name == "version") {
            bool ok = false;
            // The version is stored as a number, and one that does not parse is left out.
            const double version = AttributeText(value).toDouble(&ok);
            if (ok)
                declaration->SetAttribute(name, version);
        } else if (name == "encoding" || name == "standalone") {
            declaration->SetAttribute(name, value);
        }
    }
    skipWhiteSpace();
    if (nextByte() != '?') {
        UngetByte();
        return nullptr;
    }
    if (nextByte() != '>') {
        UngetByte();
        return nullptr;
    }
    return declaration;
}

std::shared_ptr<XmlData> SvgFileStruct::ReadCData()
{
    const qint64 start = m_pos;
    const qint64 length = scanTo("]]>", 3);
    // The wrapper's name lets consumers tell a CDATA section from plain text, whose node has none.
    auto section = std::make_shared<XmlNodeData>(QByteArray("CDATA"));
    section->AppendChild(std::make_shared<XmlSimpleData>(SVG::MakeFileDataRef(start, length)));
    return section;
}

std::shared_ptr<XmlData> SvgFileStruct::ReadText()
{
    const qint64 start = m_pos;
    try {
        while (nextByte() != '<') {
        }
    } catch (const FileFormatError&) {
        return nullptr;  // text up to the end of the data is not kept
    }
    // The '<' belongs to the next token.
    UngetByte();
    const qint64 length = m_pos - start;
    if (length == 0)
        return nullptr;
    return std::make_shared<XmlSimpleData>(SVG::MakeFileDataRef(start, length));
}

// Collects the top-level nodes under a root named "/", stopping at the first null from ReadNode.
std::shared_ptr<XmlData> SvgFileStruct::ParseDocument()
{
    m_pos = 0;
    m_depth = 0;
    auto document = std::make_shared<XmlNodeData>(QByteArray("/"));
    while (std::shared_ptr<XmlData> node = ReadNode()) {
        document->AppendChild(node);
        registerId(node);
    }
    return document;
}

// Returns the number of bytes before the terminator and leaves the position behind it.
qint64 SvgFileStruct::scanTo(const char* terminator, int length)
{
    const qint64 start = m_pos;
    for (;;) {
        if (nextByte() != static_cast<quint8>(terminator[0]))
            continue;
        const qint64 candidate = m_pos - 1;
        int matched = 1;
        while (matched < length && nextByte() == static_cast<quint8>(terminator[matched]))
            ++matched;
        if (matched == length)
            return candidate - start;
        // Resumes one byte after the failed candidate, so overlapping starts are found: in "--->"
        // the match fails at 0 and succeeds at 1, giving length 1.
        m_pos = candidate + 1;
    }
}

void SvgFileStruct::skipWhiteSpace()
{
    while (isSpace(nextByte())) {
    }
    UngetByte();
}

void SvgFileStruct::registerId(const std::shared_ptr<XmlData>& node)
{
    const QVariant id = node->GetAttribute("id");
    // With duplicate ids the last one registered wins. Children are registered before their
    // parent, so a parent replaces a child with the same id.
    if (id.isValid())
        elementsById[AttributeText(id)] = node;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
