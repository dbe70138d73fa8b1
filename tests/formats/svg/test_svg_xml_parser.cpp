// The SVG reader's own XML grammar: tokens, attributes kept inline or left in the file, the
// tolerant handling of malformed markup, ids, the declared encoding, and hostile nesting and
// sizes (refused or read, never a crash).
#include "formats/format_test_support.h"

#include "formats/svg/SvgFileStruct.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace Orvex::Document::FileFormat;

namespace {

// A parse of the bytes; the buffer outlives the reading context, as a file does.
struct Parsed
{
    // The base class order is the declaration order below: data is filled first, so that buffer
    // can be given its address. Parsing happens in the constructor, so a read error escapes from
    // here and no Parsed object comes into being.
    explicit Parsed(const QByteArray& bytes) : data(bytes), buffer(&data)
    {
        // The buffer must be open before the context starts reading through it.
        buffer.open(QIODevice::ReadOnly);
        context = std::make_unique<SvgFileStruct>(&buffer);
        document = context->ParseDocument();
    }
    // Each call runs CheckDocument again on the parsed tree and returns the svg element; it throws
    // when the document is refused, as checkError() shows.
    std::shared_ptr<XmlData> svg() { return context->CheckDocument(*document); }
    QString checkError()
    {
        // Catches only what the check throws. Parsing is already over by then, so this separates a
        // refused document from unreadable data.
        return formattest::errorOf([this] { context->CheckDocument(*document); });
    }
    QByteArray attribute(const std::shared_ptr<XmlData>& node, const char* name)
    {
        // Goes through the context because a long value is held as a reference into the buffer and
        // has to be read from there.
        return context->AttributeText(node->GetAttribute(name));
    }

    // The order of these four matters. They are destroyed from the bottom up, so the tree and the
    // context go before the buffer they refer to, and the buffer before its bytes.
    QByteArray data;
    QBuffer buffer;
    std::unique_ptr<SvgFileStruct> context;
    std::shared_ptr<XmlData> document;
};

QString parseError(const QByteArray& bytes)
{
    // The temporary is built and dropped inside the lambda, so only the parse is tested; a parse
    // without an error gives "(no error)".
    return formattest::errorOf([&] { Parsed p(bytes); });
}

TEST(SvgXmlParser, ElementsAttributesAndCharacterData)
{
    Parsed p("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c -->\n"
             "<svg width='10' height=\"20\"><g id=\"a\"> <rect x = \"1\" /></g>"
             "<text>A&amp;B</text><![CDATA[<raw>]]></svg>");
    ASSERT_EQ(p.document->GetName(), QByteArray("/"));
    // The line breaks between the top-level items leave no nodes, while the single space inside
    // the group further down does.
    ASSERT_EQ(p.document->GetChildCount(), 3u);  // declaration, comment, svg
    const auto declaration = p.document->GetChild(0);
    EXPECT_EQ(declaration->GetName(), QByteArray("XMLDecl"));
    // The declaration's version is stored as a number, not as the bytes "1.0".
    EXPECT_EQ(declaration->GetAttribute("version").userType(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(declaration->GetAttribute("version").toDouble(), 1.0);
    EXPECT_EQ(p.context->VariantToText(p.document->GetChild(1)->GetValue()), QString(" c "));

    const auto svg = p.svg();
    EXPECT_EQ(p.attribute(svg, "width"), QByteArray("10"));
    EXPECT_EQ(p.attribute(svg, "height"), QByteArray("20"));
    ASSERT_EQ(svg->GetChildCount(), 3u);
    const auto g = svg->GetChild(0);
    ASSERT_EQ(g->GetChildCount(), 2u);  // " " then the rectangle
    EXPECT_EQ(p.context->VariantToText(g->GetChild(0)->GetValue()), QString(" "));
    EXPECT_EQ(g->GetChild(1)->GetName(), QByteArray("rect"));
    // The source has spaces around this equals sign, which the attribute reader accepts.
    EXPECT_EQ(p.attribute(g->GetChild(1), "x"), QByteArray("1"));
    // No entity is decoded: the bytes stay as written.
    EXPECT_EQ(p.context->VariantToText(svg->GetChild(1)->GetChild(0)->GetValue()), QString("A&amp;B"));
    const auto cdata = svg->GetChild(2);
    EXPECT_EQ(cdata->GetName(), QByteArray("CDATA"));
    // The section's characters sit in a child node, not in the value of the CDATA node itself. The
    // markup characters in them start no element.
    ASSERT_EQ(cdata->GetChildCount(), 1u);
    EXPECT_EQ(p.context->VariantToText(cdata->GetChild(0)->GetValue()), QString("<raw>"));
    EXPECT_EQ(p.context->elementsById.count("a"), 1u);
}

TEST(SvgXmlParser, RepeatedAttributeKeepsTheLastAndNamesAreListedInByteOrder)
{
    Parsed p("<svg z=\"0\" x=\"1\" b=\"y\" x=\"2\"/>");
    const auto svg = p.svg();
    EXPECT_EQ(p.attribute(svg, "x"), QByteArray("2"));
    // Four attributes are written, but the two named x share one entry.
    ASSERT_EQ(svg->GetAttributeCount(), 3u);
    EXPECT_EQ(svg->GetAttributeName(0), QByteArray("b"));
    EXPECT_EQ(svg->GetAttributeName(1), QByteArray("x"));
    EXPECT_EQ(svg->GetAttributeName(2), QByteArray("z"));
    // An index one past the last name gives an empty name.
    EXPECT_TRUE(svg->GetAttributeName(3).isEmpty());
}

TEST(SvgXmlParser, AttributesListEveryNameWithItsValueInByteOrder)
{
    // Written in descending order with a repeat, so that neither the file's order nor the first
    // value can pass for the listing.
    QByteArray element = "<svg";
    // Byte order is not numeric order: a10 and a100 come before a2. Names numbered up to 299 make
    // the two orders differ.
    for (int i = 299; i >= 0; --i)
        element += " a" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + "\"";
    Parsed p(element + " a7=\"last\"><g/>x</svg>");
    const auto svg = p.svg();
    const XmlAttributes& all = svg->Attributes();
    ASSERT_EQ(all.size(), svg->GetAttributeCount());
    // 301 attributes are written, and the repeated a7 brings them to 300 names.
    ASSERT_EQ(all.size(), 300u);
    unsigned i = 0;
    for (const auto& attribute : all) {
        // The index advances in step with the iteration, so the map's order and the order of the
        // indexed names must agree at each place.
        EXPECT_EQ(attribute.first, svg->GetAttributeName(i++));
        EXPECT_EQ(p.context->AttributeText(attribute.second), p.attribute(svg, attribute.first.constData()));
    }
    EXPECT_EQ(p.attribute(svg, "a7"), QByteArray("last"));
    EXPECT_TRUE(svg->GetChild(0)->Attributes().empty());
    EXPECT_TRUE(svg->GetChild(1)->Attributes().empty());  // character data has none
}

TEST(SvgXmlParser, ValuesOverTheInlineLimitStayInTheFile)
{
    // 256 bytes is the longest value kept inline; the other value has 257 and becomes a reference.
    // The two lengths mark both sides of the limit.
    const QByteArray inlineValue(256, 'a');
    const QByteArray longValue = QByteArray(256, 'b') + "c";
    const QByteArray head = "<svg a=\"" + inlineValue + "\" b=\"";
    Parsed p(head + longValue + "\"/>");
    const auto svg = p.svg();
    EXPECT_EQ(svg->GetAttribute("a").userType(), QMetaType::QByteArray);
    EXPECT_EQ(svg->GetAttribute("a").toByteArray(), inlineValue);
    const QVariant b = svg->GetAttribute("b");
    ASSERT_TRUE(SVG::IsFileDataRef(b));
    // The reference starts at the first byte after the opening quote and its length leaves out the
    // closing one.
    EXPECT_EQ(b.value<SVG::FileDataRef>().offset, head.size());
    EXPECT_EQ(b.value<SVG::FileDataRef>().length, longValue.size());
    EXPECT_EQ(p.context->AttributeText(b), longValue);
}

TEST(SvgXmlParser, AByteOrderMarkBecomesATextNodeAndTheRestParses)
{
    Parsed p("\xEF\xBB\xBF<?xml version=\"1.0\"?><svg/>");
    // At least the mark's text node, the declaration and the svg element; the mark does not stop
    // the declaration from being read.
    ASSERT_GE(p.document->GetChildCount(), 3u);
    EXPECT_TRUE(p.document->GetChild(0)->GetName().isEmpty());
    EXPECT_EQ(p.svg()->GetName(), QByteArray("svg"));
}

TEST(SvgXmlParser, ACommentIsOneSimpleNodeInItsPlace)
{
    Parsed p("<svg><a/><!--x--><b/></svg>");
    const auto svg = p.svg();
    ASSERT_EQ(svg->GetChildCount(), 3u);
    const QVariant comment = svg->GetChild(1)->GetValue();
    ASSERT_TRUE(SVG::IsFileDataRef(comment));
    // The offset is that of the comment's text, not of its markup: 5 bytes of <svg>, 4 of <a/> and
    // 4 of the opening <!-- make 13.
    EXPECT_EQ(comment.value<SVG::FileDataRef>().offset, 13);
    EXPECT_EQ(comment.value<SVG::FileDataRef>().length, 1);
    EXPECT_EQ(p.context->VariantToText(comment), QString("x"));
    EXPECT_EQ(svg->GetChild(2)->GetName(), QByteArray("b"));
}

TEST(SvgXmlParser, AMalformedChildEndsItsParentsContent)
{
    // The valueless "width" stops the attribute list at "x", so the rectangle is dropped, the
    // circle is passed over and reading resumes after the group's end tag.
    Parsed p("<svg><g><rect width x=\"1\"/><circle r=\"2\"/></g><path d=\"M0 0\"/>"
             "<rect x=\"1\" hidden/></svg>");
    const auto svg = p.svg();
    // The damage stays inside the group: it remains as an empty element, and the path and the
    // second rectangle after it are read as usual.
    ASSERT_EQ(svg->GetChildCount(), 3u);
    EXPECT_EQ(svg->GetChild(0)->GetName(), QByteArray("g"));
    EXPECT_EQ(svg->GetChild(0)->GetChildCount(), 0u);
    EXPECT_EQ(svg->GetChild(1)->GetName(), QByteArray("path"));
    // A valueless attribute right before "/>" is only dropped.
    EXPECT_EQ(svg->GetChild(2)->GetAttributeCount(), 1u);
}

TEST(SvgXmlParser, TheElementCompletedLastOwnsADuplicateId)
{
    Parsed p("<svg><a id=\"d\" n=\"1\"/><b id=\"d\" n=\"2\"/></svg>");
    p.svg();
    // The id table holds weak pointers, so lock() gives a node only while the tree in p.document
    // is alive.
    const auto node = p.context->elementsById.at("d").lock();
    ASSERT_TRUE(node);
    EXPECT_EQ(node->GetName(), QByteArray("b"));
}

TEST(SvgXmlParser, ADoctypeWithAnInternalSubsetIsOneNode)
{
    Parsed p("<!DOCTYPE svg [ <!ENTITY e \"x>y\"> ]><svg><t>&e;</t></svg>");
    // Neither the ">" in the quoted entity value nor the one that closes the ENTITY declaration
    // ends the DOCTYPE; a wrong end would leave further nodes here.
    ASSERT_EQ(p.document->GetChildCount(), 2u);
    EXPECT_EQ(p.document->GetChild(0)->GetName(), QByteArray("DOCTYPE"));
    const auto t = p.svg()->GetChild(0);
    EXPECT_EQ(p.context->VariantToText(t->GetChild(0)->GetValue()), QString("&e;"));
}

TEST(SvgXmlParser, DeclaredEncodings)
{
    struct Case
    {
        QByteArray declared;
        QString error;  // empty: accepted
        // The context's encoding field after the check. In the rows with an error it is not
        // compared, so -1 is only a filler.
        int encoding;
    };
    const Case cases[] = {
        {"utf-8", "", 1},
        {"ISO-8859-1", "", 0},
        {"utf-16", "", 2},
        {"iso-10646-ucs-4", "", 4},
        {"windows-1252", "Unsupported encoding: windows-1252", -1},
        {"", "Unsupported encoding: ", -1},
    };
    for (const Case& c : cases) {
        // Parsed is built outside errorOf, so an unsupported name must not fail the parse; the
        // refusal comes from the check.
        Parsed p("<?xml version=\"1.0\" encoding=\"" + c.declared + "\"?><svg/>");
        if (c.error.isEmpty()) {
            EXPECT_EQ(p.checkError(), QString("(no error)")) << c.declared.constData();
            EXPECT_EQ(p.context->encoding, c.encoding) << c.declared.constData();
        } else {
            EXPECT_EQ(p.checkError(), c.error) << c.declared.constData();
        }
    }
}

TEST(SvgXmlParser, Latin1AndUtf8ValuesDecodeByTheDeclaration)
{
    // The same byte E9 stands in an attribute and in character data, since both must decode by the
    // declaration. Both come out as U+00E9, whose UTF-8 form is C3 A9.
    Parsed latin("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><svg t=\"\xE9\">\xE9</svg>");
    const auto a = latin.svg();
    EXPECT_EQ(latin.context->VariantToText(a->GetAttribute("t")), QString::fromUtf8("\xC3\xA9"));
    EXPECT_EQ(latin.context->VariantToText(a->GetChild(0)->GetValue()), QString::fromUtf8("\xC3\xA9"));
    // Without a declaration the bytes are taken as UTF-8.
    Parsed utf8("<svg t=\"\xC3\xA9\">\xC3\xA9</svg>");
    const auto b = utf8.svg();
    EXPECT_EQ(utf8.context->VariantToText(b->GetAttribute("t")), QString::fromUtf8("\xC3\xA9"));
    EXPECT_EQ(utf8.context->VariantToText(b->GetChild(0)->GetValue()), QString::fromUtf8("\xC3\xA9"));
}

TEST(SvgXmlParser, DocumentsWithoutAnSvgSection)
{
    const QByteArray cases[] = {
        "<?xml version=\"1.0\"?><?xml-stylesheet href=\"a.css\"?><svg/>",  // ends the top level
        "<?pi?><svg/>",
        "</x><svg/>",
        "<html/>",
        "",
        "plain text",
    };
    for (const QByteArray& bytes : cases) {
        // All of these parse without a throw, the empty input too; only the check finds that there
        // is no svg element.
        Parsed p(bytes);
        EXPECT_EQ(p.checkError(), QString("Missing 'svg' section!")) << bytes.constData();
    }
}

TEST(SvgXmlParser, DataEndingInsideMarkupIsAReadError)
{
    // In each of these the data runs out while something is still open, which fails the parse
    // itself and not the later check.
    const QByteArray cases[] = {
        "<svg><g>",                 // open element
        "<svg a=\"1",               // attribute value
        "<svg><!-- comment",        // comment
        "<svg><![CDATA[ data",      // CDATA
        "<!DOCTYPE svg [ <x> <svg/>",  // DOCTYPE subset
        "<svg></sv",                // end-tag scan
    };
    for (const QByteArray& bytes : cases)
        EXPECT_EQ(parseError(bytes), QString("Read error!")) << bytes.constData();
}

TEST(SvgXmlParser, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
    // The svg element counts as the first level, so the loops start at 1: a depth of 3 gives svg
    // with two nested groups.
    const auto nested = [](int depth) {
        QByteArray bytes = "<svg>";
        for (int i = 1; i < depth; ++i)
            bytes += "<g>";
        for (int i = 1; i < depth; ++i)
            bytes += "</g>";
        return bytes + "</svg>";
    };
    // The limit itself is still accepted and one level more is refused.
    EXPECT_EQ(parseError(nested(SvgFileStruct::MaxDepth)), QString("(no error)"));
    EXPECT_EQ(parseError(nested(SvgFileStruct::MaxDepth + 1)), QString("Read error!"));
    EXPECT_EQ(parseError(nested(10000)), QString("Read error!"));
    // Start tags without names are malformed, so they end the top level at once.
    Parsed brackets(QByteArray(100000, '<'));
    EXPECT_EQ(brackets.checkError(), QString("Missing 'svg' section!"));
}

TEST(SvgXmlParser, AHugeDataUriIsNotCopiedWhileParsing)
{
    const QByteArray head = "<svg><image href=\"data:image/png;base64,";
    QByteArray bytes = head + QByteArray(20 * 1024 * 1024, 'A') + "\"/></svg>";
    Parsed p(bytes);
    // Drops the test's own handle on the bytes; p.data keeps them for the buffer, so the reference
    // below stays readable.
    bytes.clear();
    const QVariant href = p.svg()->GetChild(0)->GetAttribute("href");
    ASSERT_TRUE(SVG::IsFileDataRef(href));
    // The head already holds the first 22 characters of the value, "data:image/png;base64,", so
    // the value starts 22 bytes before the head's end.
    EXPECT_EQ(href.value<SVG::FileDataRef>().offset, head.size() - 22);
    EXPECT_EQ(href.value<SVG::FileDataRef>().length, 22 + 20 * 1024 * 1024);
}

}  // namespace
