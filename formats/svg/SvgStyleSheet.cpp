/*
 * Turns CSS text into flat rules and stores the declarations that match a node into that node's
 * declared maps. ReadStyleElement finds the text of a style element, ParseStyleSheet opens it as a
 * byte source, and ParseStyleRules runs a state machine over the tokens of nextToken, which depend
 * in turn on the machine's state. ApplyStyles sorts the matching rules and hands their
 * declarations to storeDeclared, where a later store replaces an earlier one, so the order of the
 * stores is the whole cascade.
 */
#include "formats/svg/SvgStyleSheet.h"

#include "formats/framework/FileFormatError.h"
#include "formats/svg/SvgColor.h"
#include "formats/svg/SvgDataSource.h"
#include "formats/svg/SvgFileStruct.h"
#include "formats/svg/SvgLength.h"
#include "formats/svg/SvgNodeData.h"

#include <QList>

#include <algorithm>
#include <cstring>
#include <memory>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

enum TokenKind { End = 0, Open = 1, Close = 2, Semicolon = 3, Colon = 4, Comma = 5, Word = 7 };
enum State { Selectors = 1, Name = 2, Value = 3 };

bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The bytes that continue a word depend on where the parser stands: a colon is part of "a:hover"
// in a selector but ends a property name, and white space is part of a value, so "1px solid" stays
// one word.
bool isWordByte(int state, char c)
{
    if (isAlnum(c))
        return true;
    switch (state) {
    case Selectors:
        // strchr also finds the terminating zero of its string, so without the test for 0 a NUL
        // byte would pass as a word byte.
        return c != 0 && std::strchr("_@:.-*#", c) != nullptr;
    case Name:
        return c == '-' || c == '_';
    case Value:
        return isSpace(c) || (c != 0 && std::strchr("_:/.-()'\"#", c) != nullptr);
    default:
        return false;
    }
}

TokenKind nextToken(DataSource& source, int state, QByteArray& word)
{
    word.clear();
    char c = 0;
    do {
        if (!source.GetChar(c))
            return End;
    } while (isSpace(c));
    switch (c) {
    case ',': return Comma;
    case ':': return Colon;
    case ';': return Semicolon;
    case '{': return Open;
    case '}': return Close;
    default: break;
    }
    source.UngetChar(c);
    while (source.GetChar(c)) {
        if (!isWordByte(state, c)) {
            source.UngetChar(c);
            break;
        }
        word.append(c);
    }
    return word.isEmpty() ? End : Word;
}

// The name decides both the map and the type: colours and lengths are parsed here, other values
// stay raw bytes. Storing under a name already present replaces its value, which ApplyStyles
// relies on.
void storeDeclared(SvgNodeData& node, const QByteArray& name, const QByteArray& value)
{
    if (isSvgStyleProperty(name)) {
        if (svgColorProperties().count(name))
            node.declaredProperties[name] = SvgFileStruct::ParsePaint(value);
        else if (svgLengthProperties().count(name))
            node.declaredProperties[name] = SVG::parseSvgLengths(value);
        else
            node.declaredProperties[name] = value;
    } else if (name == "offset") {
        const SVG::Length offset = SVG::parseStopOffset(value);
        node.declaredAttributes[name] =
            offset.unit == SVG::Length::None ? QVariant() : QVariant::fromValue(offset);
    } else if (svgLengthProperties().count(name)) {
        node.declaredAttributes[name] = SVG::parseSvgLengths(value);
    } else {
        node.declaredAttributes[name] = value;
    }
}

}  // namespace

SvgRuleList ParseStyleRules(DataSource& source)
{
    SvgRuleList rules;
    int state = Selectors;
    QList<QByteArray> selectors;
    bool afterComma = true;  // the next selector word starts a selector of its own
    QByteArray name, value, word;
    SvgDeclarations declarations;
    // Keeps the pair only when both halves were read, so "fill;" and "fill:;" leave nothing, and
    // clears both halves either way.
    const auto endDeclaration = [&] {
        if (!name.isEmpty() && !value.isEmpty())
            declarations.emplace_back(name, value);
        name.clear();
        value.clear();
    };
    for (;;) {
        const TokenKind kind = nextToken(source, state, word);
        if (kind == End)
            return rules;
        if (kind == Word) {
            if (state == Selectors) {
                // Words not parted by a comma are one selector with combinators ("g.c rect"),
                // which matches no node; taken apart, its last word styled every such element.
                if (afterComma)
                    selectors.append(word);
                else
                    selectors.last() += ' ' + word;
                // Cleared only once a word has been appended, so selectors.last() above never
                // meets an empty list.
                afterComma = false;
            } else if (state == Name) {
                name = word;
            } else {
                // A comma ends a word inside a value, so the parts are joined again here: "Arial,
                // Helvetica" becomes "Arial,Helvetica".
                if (!value.isEmpty())
                    value.append(',');
                value.append(word.simplified());
            }
        } else if (kind == Comma && state == Selectors) {
            afterComma = true;
        } else if (kind == Open && state == Selectors) {
            state = Name;
        } else if (kind == Colon && state == Name) {
            state = Value;
        } else if (kind == Semicolon && state != Selectors) {
            endDeclaration();
            state = Name;
        } else if (kind == Close && state != Selectors) {
            // The last declaration of a set may lack its semicolon, so the brace ends it too.
            endDeclaration();
            // Rules are added only here, at the closing brace: "a, b { fill: red }" adds two with
            // the same declarations, and a set without declarations adds none.
            if (!declarations.empty()) {
                for (const QByteArray& selector : selectors)
                    rules.push_back({selector, declarations});
            }
            selectors.clear();
            afterComma = true;
            declarations.clear();
            state = Selectors;
        }
    }
}

SvgDeclarations ParseStyleAttribute(const QByteArray& bytes)
{
    SvgDeclarations declarations;
    for (const QByteArray& part : bytes.split(';')) {
        const QList<QByteArray> pieces = part.split(':');
        declarations.emplace_back(pieces.front().trimmed(), pieces.back().trimmed());
    }
    return declarations;
}

// Adds up the segments between marks: 100 for an id, 10 after a dot or colon, 0 for an element
// name, so "rect.a#b" gives 0 + 10 + 100 = 110. The empty selector stands for inline declarations.
unsigned SelectorSpecificity(const QByteArray& selector)
{
    if (selector.isEmpty())
        return 1000;
    if (selector == "*")
        return 0;
    unsigned total = 0, weight = 0;
    bool counted = false;  // whether the segment holds a byte after its mark
    const auto endSegment = [&](unsigned next) {
        if (counted)
            total += weight;
        weight = next;
        counted = false;
    };
    for (char c : selector) {
        if (c == '#')
            endSegment(100);
        else if (c == '.' || c == ':')
            endSegment(10);
        else if (c == '>' || isSpace(c))
            endSegment(0);
        else
            counted = true;
    }
    endSegment(0);
    return total;
}

// Each byte goes to the part chosen by the last mark: "rect#a.b" gives the element rect, the id a
// and the class b. A space is no mark, so "g rect" becomes one element name, which no XML element
// can have.
SvgSelectorParts ParseSelector(const QByteArray& selector)
{
    SvgSelectorParts parts;
    QByteArray* part = &parts.element;
    for (char c : selector) {
        if (c == '.')
            part = &parts.classPart;
        else if (c == '#' && part != &parts.classPart)
            part = &parts.idPart;
        else if (c != '#')
            part->append(c);
    }
    parts.specificity = SelectorSpecificity(selector);
    return parts;
}

bool SelectorMatches(const SvgNodeData& node, const QByteArray& selector)
{
    return SelectorMatches(node, ParseSelector(selector));
}

// An empty part sets no condition, so ".a" matches every element with the class a; all the parts
// that are given must hold.
bool SelectorMatches(const SvgNodeData& node, const SvgSelectorParts& selector)
{
    if (!selector.element.isEmpty() && selector.element != node.name)
        return false;
    if (!selector.classPart.isEmpty() && !node.classNames.contains(selector.classPart))
        return false;
    return selector.idPart.isEmpty() || selector.idPart == node.id;
}

void SvgFileStruct::ParseStyleSheet(SvgRuleList& rules, const QVariant& value)
{
    // Appending keeps the rules of earlier sheets in front, and QVector detaches when shared, so
    // copies of the list taken before stay as they were.
    rules += ParseStyleRules(*OpenDataSource(value));
}

void SvgFileStruct::ReadStyleElement(SvgRuleList& rules, const XmlData& style)
{
    std::shared_ptr<XmlData> text;
    if (const std::shared_ptr<XmlData> cdata = style.FindChild("CDATA"))
        text = cdata->GetChild(0);
    else
        text = style.GetChild(0);
    if (text && text->GetName().isEmpty() && dynamic_cast<const XmlSimpleData*>(text.get()))
        ParseStyleSheet(rules, text->GetValue());
}

void SvgFileStruct::ApplyStyles(SvgNodeData& node, const SvgRuleList& rules, const SvgDeclarations& inlineDeclarations)
{
    // The matching rules by ascending specificity, the given order between equals; the inline
    // declarations (the empty selector) rank above every rule.
    std::vector<std::pair<unsigned, const SvgStyleRule*>> matching;
    for (int i : m_ruleIndex.Matching(node, rules))
        matching.emplace_back(rules[i].parts.specificity, &rules[i]);
    const SvgStyleRule inlineRule{QByteArray(), inlineDeclarations};
    if (!inlineDeclarations.empty())
        matching.emplace_back(SelectorSpecificity(QByteArray()), &inlineRule);
    // The sort must be stable, or rules of equal specificity would store in arbitrary order. When
    // ".a" (10), "#b" (100) and an inline declaration (1000) all set fill, the inline value is
    // stored last and stays.
    std::stable_sort(matching.begin(), matching.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : matching) {
        for (const SvgDeclaration& d : entry.second->declarations)
            storeDeclared(node, d.first, d.second);
    }
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
