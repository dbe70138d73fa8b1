// PSD type layers as text layers: every type layer of the suite against psd-tools' reading of its
// text, style runs, paragraphs and transform; hand-made type trees for runs, soft breaks, marks
// and the transform's decomposition; the PostScript-name lookup against fontconfig's answer.
#include "formats/format_env.h"
#include "formats/format_test_support.h"
#include "formats/psd/psd_oracle_lines.h"

#include "document/data/DocumentData.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/TextLayer.h"
#include "formats/psd/FileFormatPSD.h"
#include "formats/psd/detail/PsdFontLookup.h"
#include "formats/psd/detail/PsdTextLayerReader.h"

#include <QFile>
#include <QRawFont>
#include <QTextBlock>
#include <QtEndian>

#include <cmath>
#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

// The type-layer reader is tested at three depths: whole files through FileFormatPSD, hand-built
// node trees through ReadPsdText, and raw bytes through ReadTypeToolBlock and
// PostScriptNameFromNameTable. The suite comparison runs the Python script once for the files and
// replays its lines in print order, so what a line is checked against depends on the lines before
// it. The tree tests start from the small tree of typeTree, change an entry or two with child and
// set, and look at the resulting text document. The font tests go from name to font and back, with
// fc-list as the second opinion, so they need certain fonts installed.
formattest::Environment* const g_env = formattest::Environment::Install();

// Per type layer: "LAYER <name>", "TEXT <text as hex UTF-8>", "XFORM <six numbers>", "RES <v>",
// one "STYLE <length> <font name> <size> <r g b a or ->" per style run, one "PARA <length>
// <justification>" per paragraph run.
const char* const kOracle = R"(
import sys
from psd_tools import PSDImage
for path in sys.argv[1:]:
    try:
        psd = PSDImage.open(path)
    except Exception:
        print('FAIL ' + path); continue
    print('FILE ' + path)
    res = 72.0
    info = psd.image_resources.get_data(1005)
    if info is not None:
        res = float(info.vertical)
        if res > 10000: res = res / 65536.0
    for layer in psd.descendants(include_clip=False):
        if layer.kind != 'type':
            continue
        ed, rd = layer.engine_dict, layer.resource_dict
        fonts = [f['Name'].value for f in rd['FontSet']]
        print('LAYER ' + layer.name)
        print('TEXT ' + layer.text.encode('utf-8').hex())
        print('XFORM ' + ' '.join(repr(float(v)) for v in layer.transform))
        print('RES %r' % res)
        sr = ed['StyleRun']
        for i, run in enumerate(sr['RunArray']):
            d = run['StyleSheet']['StyleSheetData']
            font = fonts[int(d['Font'])] if 'Font' in d and int(d['Font']) < len(fonts) else '-'
            colour = ' '.join('%r' % float(v) for v in d['FillColor']['Values']) if 'FillColor' in d else '-'
            print('STYLE %d %s %r %s' % (int(sr['RunLengthArray'][i]), font, float(d.get('FontSize', 0)), colour))
        pr = ed['ParagraphRun']
        for i, run in enumerate(pr['RunArray']):
            p = run['ParagraphSheet']['Properties']
            print('PARA %d %d' % (int(pr['RunLengthArray'][i]), int(p.get('Justification', 0))))
)";

// A file that can't be opened, a failed load and an empty document list all come back as false, so
// after true a caller may use list.entries.front(). The reader's error text is lost with the local
// format object.
bool loadDocument(const QString& path, DocumentList& list, int options)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    FileFormatPSD format;
    // The flags have to be in place before LoadData, which is where type records become text
    // layers or pixels.
    format.SetOptionFlags(options);
    return format.LoadData(&file, list, nullptr) && !list.entries.empty();
}

// Walks depth first and puts a group ahead of its own children, so the list holds groups as well
// as leaves. The pointers are borrowed from the tree.
void collect(const LayerGroup& group, std::vector<const Layer*>& out)
{
    for (const Layer::ptr_t& child : group.children()) {
        out.push_back(child.get());
        if (auto* sub = dynamic_cast<const LayerGroup*>(child.get()))
            collect(*sub, out);
    }
}

// Looks at the first document only and leaves its root group out. The list must not be empty, and
// the pointers are good only as long as it keeps the document.
std::vector<const Layer*> allLayers(const DocumentList& list)
{
    std::vector<const Layer*> layers;
    collect(list.entries.front().document->GetRoot(), layers);
    return layers;
}

// Prefix on the name of a text layer that reproduces its record only in part. The suite comparison
// accepts a name with or without it, and the switch test ties it to the layer being hidden.
const QString kMark = QStringLiteral("\u26A0 ");

// The document's text as psd-tools reports it: paragraphs end in carriage returns, the last one
// dropped once.
QString psdText(const QString& text)
{
    QString t = text;
    // This must come before the replacements: a soft break (0x03) at the very end would otherwise
    // have become a newline and be dropped too. "ab\rcd\r" becomes "ab\ncd", and "Hi\r\r" keeps
    // one of its returns as "Hi\n".
    if (t.endsWith(QLatin1Char('\r')) || t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    // toPlainText puts one newline between blocks, and a soft break makes a block of its own just
    // as a return does, so both map to a newline.
    t.replace(QLatin1Char('\r'), QLatin1Char('\n')).replace(QChar(0x03), QLatin1Char('\n'));
    return t;
}

// The character format at text position p (0-based) of the document.
QTextCharFormat formatAt(QTextDocument& doc, int p)
{
    QTextCursor c(&doc);
    // QTextCursor::charFormat gives the format of the character before the cursor, hence the step
    // of one. In "abcd" with two runs of 2, p = 2 must read "c" from the second run; without the
    // step it would read "b" from the first.
    c.setPosition(p + 1);
    return c.charFormat();
}

TEST(PsdTextLayers, EverySuiteTypeLayerMatchesPsdTools)
{
    formattest::ensureApplication();
    const QStringList files = psdtest::suiteFiles();
    const QMap<QString, QStringList> oracle = psdtest::oracleLines(kOracle, files);
    int checked = 0;
    for (const QString& path : files) {
        // Passes over files psd-tools could not open and files without type layers. If the script
        // gives no answer at all, every file is skipped here, and only the count at the end of the
        // test makes it fail.
        const QStringList lines = oracle.value(path);
        if (lines.isEmpty() || lines.front() == QLatin1String("FAIL") || !lines.join('\n').contains("LAYER "))
            continue;
        SCOPED_TRACE(path.toStdString());
        DocumentList list;
        ASSERT_TRUE(loadDocument(path, list, 0x2));
        std::vector<const Layer*> layers = allLayers(list);
        const TextLayer* current = nullptr;
        QString text;
        int stylePos = 0, paraIndex = 0;
        double res = 72;
        for (const QString& line : lines) {
            const QString rest = line.section(' ', 1);
            if (line.startsWith("LAYER ")) {
                // Each LAYER line opens a new layer, and the lines up to the next one are checked
                // against it. The match is by name among text layers, with or without the mark.
                current = nullptr;
                for (auto it = layers.begin(); it != layers.end(); ++it) {
                    auto* t = dynamic_cast<const TextLayer*>(*it);
                    if (t && (t->GetName() == rest || t->GetName() == kMark + rest)) {
                        current = t;
                        // A matched layer leaves the list so that a second record of the same name
                        // can't be paired with it again. The erase invalidates the iterator, so
                        // the loop has to stop here.
                        layers.erase(it);
                        break;
                    }
                }
                // Has to be fatal, because the lines that follow dereference current without a
                // test.
                ASSERT_NE(current, nullptr) << rest.toStdString();
                stylePos = paraIndex = 0;
                ++checked;
            } else if (line.startsWith("TEXT ")) {
                // The text travels as hex because its returns would otherwise break the
                // line-by-line output.
                text = QString::fromUtf8(QByteArray::fromHex(rest.toLatin1()));
                EXPECT_EQ(current->GetData()->document->toPlainText().toStdString(), psdText(text).toStdString());
            } else if (line.startsWith("RES ")) {
                // The script prints RES ahead of the STYLE lines of the same layer, which need it
                // to turn sizes into points.
                res = rest.toDouble();
            } else if (line.startsWith("XFORM ")) {
                const QStringList v = rest.split(' ');
                // The first two numbers are the image of the x axis: its direction is the angle
                // and its length the horizontal scale, so 0.8 0.6 gives about 36.87 degrees and 1.
                // This holds for unmirrored transforms only; for -1 0 0 1 the reader is expected
                // to give angle 0 and scale -1, where these formulas give 180 and 1.
                const double xx = v[0].toDouble(), xy = v[1].toDouble();
                const TextLayer::sDataHolder& d = *current->GetData();
                EXPECT_NEAR(d.angle, std::atan2(xy, xx) * 180 / M_PI, 1e-3);
                EXPECT_NEAR(d.scaleX, std::hypot(xx, xy), 1e-9);
            } else if (line.startsWith("STYLE ")) {
                const QStringList v = rest.split(' ');
                const int length = v[0].toInt();
                QTextDocument& doc = *current->GetData()->document;
                // characterCount includes the final block separator, so one less is the number of
                // readable positions. With "Hello\r" in runs of 5 and 1, the second run covers
                // only the dropped return: it starts at 5, 5 < 5 fails, and it is passed over.
                if (length > 0 && stylePos < doc.characterCount() - 1) {
                    const QTextCharFormat f = formatAt(doc, stylePos);
                    // Sizes in the file are pixels at the document's resolution: 24 at 144 per
                    // inch is 12 points.
                    EXPECT_NEAR(f.font().pointSizeF(), v[2].toDouble() * 72 / res, 1e-6) << line.toStdString();
                    if (v[3] != QLatin1String("-")) {
                        const QColor c = f.foreground().color();
                        // The first of the four colour values is compared with alpha, then come
                        // red, green and blue.
                        EXPECT_NEAR(c.alphaF(), v[3].toDouble(), 1e-3);
                        EXPECT_NEAR(c.redF(), v[4].toDouble(), 1e-3);
                        EXPECT_NEAR(c.greenF(), v[5].toDouble(), 1e-3);
                        EXPECT_NEAR(c.blueF(), v[6].toDouble(), 1e-3);
                    }
                    // The run's font index picks the face of that PostScript name.
                    if (v[1] != QLatin1String("-")) {
                        // Both sides go through the same lookup, so this proves that the run
                        // picked the right entry of the font set; whether the lookup itself is
                        // right is left to the PsdFontLookup tests.
                        EXPECT_EQ(f.font().family().toStdString(), FindFontByPostScriptName(v[1]).family().toStdString());
                    }
                }
                // Skipped runs count as well, since the next run starts where this one ends.
                stylePos += length;
            } else if (line.startsWith("PARA ")) {
                const int justification = rest.section(' ', 1).toInt();
                // Paragraph run n is taken to be block n, so the run's length is not used. A run
                // with no block left, as after a dropped return, is not checked.
                QTextBlock b = current->GetData()->document->begin();
                for (int i = 0; i < paraIndex && b.isValid(); ++i)
                    b = b.next();
                if (b.isValid()) {
                    // The mask removes vertical alignment bits, which would upset the comparison
                    // below.
                    const Qt::Alignment a = b.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
                    const Qt::Alignment want = justification == 1   ? Qt::AlignRight
                                               : justification == 2 ? Qt::AlignHCenter
                                               : justification == 6 ? Qt::AlignJustify
                                                                    : Qt::AlignLeft;
                    EXPECT_EQ(int(a), int(want)) << "paragraph " << paraIndex;
                }
                ++paraIndex;
            }
        }
    }
    // Keeps the test from passing without having compared anything, for instance when psd-tools is
    // not available.
    EXPECT_GE(checked, 10);
}

// Without the text switch type layers stay the pixels of their records; with it, each type
// record is a text layer, and one that is only partly reproduced keeps its pixels beside it.
TEST(PsdTextLayers, TextSwitchDecidesBetweenTextAndPixels)
{
    formattest::ensureApplication();
    const QString path = formattest::testdata("psd/psd-tools/text.psd");
    DocumentList pixels, text;
    ASSERT_TRUE(loadDocument(path, pixels, 0));
    ASSERT_TRUE(loadDocument(path, text, 0x2));
    int textLayers = 0, visibleText = 0;
    for (const Layer* l : allLayers(pixels))
        EXPECT_EQ(dynamic_cast<const TextLayer*>(l), nullptr);
    for (const Layer* l : allLayers(text))
        if (auto* t = dynamic_cast<const TextLayer*>(l)) {
            ++textLayers;
            // The mark and visibility have to agree: an unmarked text layer is shown, a marked one
            // is hidden behind the pixels kept beside it.
            visibleText += t->GetName().startsWith(kMark) ? 0 : 1;
            EXPECT_EQ(t->GetName().startsWith(kMark), !(t->GetFlags() & Layer::FlagVisible));
        }
    EXPECT_EQ(textLayers, 1);
    // A fully reproduced layer takes the place of its pixel layer and leaves the count alone,
    // while a marked one comes on top of its pixels and adds one. With the single text layer of
    // this file, the difference is 0 if it is visible and 1 if it is marked.
    EXPECT_EQ(allLayers(text).size(), allLayers(pixels).size() + size_t(textLayers - visibleText));
}

// ---- Hand-made type trees

ContainerNode::ptr_t child(const ContainerNode::ptr_t& parent, const QByteArray& path)
{
    // Descends along a slash-separated path and creates what is missing, so a test can name a deep
    // node in one go. Array elements are ordinary children named "[0]", "[1]" and so on.
    ContainerNode::ptr_t node = parent;
    for (const QByteArray& name : path.split('/')) {
        ContainerNode::ptr_t next = node->FindChild(name);
        // A missing child shows by the name of the node that FindChild returns, not by a null
        // pointer.
        if (next->name() != name) {
            next = ContainerNode::Create(name);
            node->SetChild(next);
        }
        node = next;
    }
    return node;
}

// Puts one named entry with the given values into a node. Tests count on it replacing an entry of
// the same key, as when a damaged FontSize is put over the one typeTree wrote.
void set(const ContainerNode::ptr_t& c, const QByteArray& key, const QVariantList& values)
{
    DataNode::ptr_t d = DataNode::CreateEmpty();
    d->setName(key);
    for (const QVariant& v : values)
        d->AppendValue(v);
    c->SetDataNode(d);
}

// A point text "text" with one paragraph run and one style run per given length.
ContainerNode::ptr_t typeTree(const QString& text, const QVariantList& paragraphs, const QVariantList& styles)
{
    // The tree has no Transform, so the text is placed from PointBase (5, 7) and the record's
    // offset until a test adds one.
    ContainerNode::ptr_t root = ContainerNode::Create("TySh");
    set(child(root, "TxLr/EngineData/EngineDict/Editor"), "Text", {text});
    set(child(root, "TxLr/EngineData/EngineDict/Rendered/Shapes/Children/[0]/Cookie/Photoshop"), "PointBase", {5.0, 7.0});
    set(child(root, "TxLr/EngineData/ResourceDict/FontSet/[0]"), "Name", {QStringLiteral("DejaVuSans")});
    set(child(root, "TxLr/EngineData/EngineDict/ParagraphRun"), "RunLengthArray", paragraphs);
    // One sheet per length keeps RunArray and RunLengthArray equally long. A test that later
    // changes only the lengths creates runs without a sheet.
    for (int i = 0; i < paragraphs.size(); ++i)
        set(child(root, "TxLr/EngineData/EngineDict/ParagraphRun/RunArray/[" + QByteArray::number(i) +
                            "]/ParagraphSheet/Properties"),
            "Justification", {0});
    set(child(root, "TxLr/EngineData/EngineDict/StyleRun"), "RunLengthArray", styles);
    // Every run gets a size of its own, 12, 13 and so on, so that a test can tell by the size
    // which run a character came from.
    for (int i = 0; i < styles.size(); ++i)
        set(child(root, "TxLr/EngineData/EngineDict/StyleRun/RunArray/[" + QByteArray::number(i) +
                            "]/StyleSheet/StyleSheetData"),
            "FontSize", {12.0 + i});
    return root;
}

QStringList blocks(const QTextDocument& doc)
{
    // Empty blocks stay in the list as empty strings, which is how a second trailing return shows
    // up.
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

TEST(PsdTextLayers, RunsSplitTheTextIntoBlocks)
{
    formattest::ensureApplication();
    struct Case
    {
        const char* what;
        QString text;
        // Each length counts the return or soft break that ends its paragraph: "ab\rcd" is 3 and
        // 2.
        QVariantList paragraphs;
        QStringList blocks;
    };
    const Case cases[] = {
        {"trailing return dropped", "Hello\r", {6}, {"Hello"}},
        {"only one trailing return dropped", "Hi\r\r", {3, 1}, {"Hi", ""}},
        {"two paragraphs", "ab\rcd", {3, 2}, {"ab", "cd"}},
        {"runs past the end stop there", "ab", {10, 0}, {"ab"}},
        {"uncovered rest left out", "abcdef", {3}, {"abc"}},
        {"soft break makes two blocks", QString("ab") + QChar(3) + "cd", {3, 2}, {"ab", "cd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The single style run of 100 is longer than any of the texts, so only the paragraph
        // lengths shape the result. At 72 per inch pixels and points are the same.
        const PsdTextResult r = ReadPsdText(typeTree(c.text, c.paragraphs, {100}), 0, 0, 72, 72);
        ASSERT_TRUE(r.data);
        EXPECT_FALSE(r.marked);
        EXPECT_EQ(blocks(*r.data->document), c.blocks);
    }
    // The soft break's blocks read as one paragraph: no spacing between them.
    ContainerNode::ptr_t tree = typeTree(QString("ab") + QChar(3) + "cd", {3, 2}, {100});
    // Both runs get the same spacing, so whatever differs between the two blocks comes from the
    // soft break: the first keeps the 6 before but loses the 8 after, and the second loses the 6
    // before and the indent of 4 but keeps the 8 after.
    for (int i = 0; i < 2; ++i) {
        auto p = child(tree, "TxLr/EngineData/EngineDict/ParagraphRun/RunArray/[" + QByteArray::number(i) +
                                 "]/ParagraphSheet/Properties");
        set(p, "SpaceBefore", {6.0});
        set(p, "SpaceAfter", {8.0});
        set(p, "FirstLineIndent", {4.0});
    }
    const PsdTextResult r = ReadPsdText(tree, 0, 0, 72, 72);
    ASSERT_TRUE(r.data);
    const QTextBlock first = r.data->document->begin(), second = first.next();
    EXPECT_EQ(first.blockFormat().bottomMargin(), 0);
    EXPECT_EQ(first.blockFormat().topMargin(), 6);
    EXPECT_EQ(second.blockFormat().topMargin(), 0);
    EXPECT_EQ(second.blockFormat().textIndent(), 0);
    EXPECT_EQ(second.blockFormat().bottomMargin(), 8);
}

TEST(PsdTextLayers, StyleRunsAndMarks)
{
    formattest::ensureApplication();
    // Sizes per run, converted from pixels at 144 dpi to points.
    {
        // The runs have sizes 12 and 13, and 12 * 72 / 144 = 6 while 13 * 72 / 144 = 6.5. Position
        // 2 is the first character of the second run.
        const PsdTextResult r = ReadPsdText(typeTree("abcd", {4}, {2, 2}), 0, 0, 144, 144);
        ASSERT_TRUE(r.data);
        EXPECT_DOUBLE_EQ(formatAt(*r.data->document, 0).font().pointSizeF(), 6.0);
        EXPECT_DOUBLE_EQ(formatAt(*r.data->document, 2).font().pointSizeF(), 6.5);
    }
    // Damaged sizes keep the default size instead of reaching the layout.
    for (double bad : {-4.0, 0.0, std::nan(""), HUGE_VAL}) {
        ContainerNode::ptr_t tree = typeTree("abcd", {4}, {4});
        set(child(tree, "TxLr/EngineData/EngineDict/StyleRun/RunArray/[0]/StyleSheet/StyleSheetData"), "FontSize", {bad});
        const PsdTextResult r = ReadPsdText(tree, 0, 0, 72, 72);
        ASSERT_TRUE(r.data);
        EXPECT_DOUBLE_EQ(formatAt(*r.data->document, 0).font().pointSizeF(), 12.0) << bad;
    }
    struct Case
    {
        const char* what;
        // A plain function pointer, so the lambdas in the table can't capture anything; each gets
        // the tree it has to change.
        void (*edit)(const ContainerNode::ptr_t&);
        // layer tells whether text data comes back at all, marked whether it is a partial
        // reproduction. Where there is no data there is no mark either.
        bool layer, marked;
    };
    // Features that text layers can't fully carry still give a layer, but a marked one. Text that
    // is empty once its return is dropped gives none, and neither does the last case, where two
    // paragraph lengths meet a RunArray with only "[0]" in it.
    const Case cases[] = {
        {"plain", [](const ContainerNode::ptr_t&) {}, true, false},
        {"horizontal scale", [](const ContainerNode::ptr_t& t) {
             set(child(t, "TxLr/EngineData/EngineDict/StyleRun/RunArray/[0]/StyleSheet/StyleSheetData"),
                 "HorizontalScale", {1.5});
         }, true, true},
        {"vertical text", [](const ContainerNode::ptr_t& t) { set(child(t, "TxLr/Ornt"), "Ornt", {QByteArray("Vrtc")}); },
         true, true},
        {"no frame", [](const ContainerNode::ptr_t& t) {
             // Puts an empty node over the one that holds PointBase, so the tree no longer says
             // where the text stands.
             auto c = child(t, "TxLr/EngineData/EngineDict/Rendered/Shapes/Children/[0]/Cookie");
             c->SetChild(ContainerNode::Create("Photoshop"));
         }, true, true},
        {"different baseline shifts", [](const ContainerNode::ptr_t& t) {
             set(child(t, "TxLr/EngineData/EngineDict/StyleRun/RunArray/[0]/StyleSheet/StyleSheetData"),
                 "BaselineShift", {1.0});
             set(child(t, "TxLr/EngineData/EngineDict/StyleRun/RunArray/[1]/StyleSheet/StyleSheetData"),
                 "BaselineShift", {2.0});
         }, true, true},
        {"empty text", [](const ContainerNode::ptr_t& t) {
             set(child(t, "TxLr/EngineData/EngineDict/Editor"), "Text", {QString("\r")});
         }, false, false},
        {"paragraph run without properties", [](const ContainerNode::ptr_t& t) {
             set(child(t, "TxLr/EngineData/EngineDict/ParagraphRun"), "RunLengthArray", {2, 2});
         }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tree for each case, as the edits change it in place. It has two style runs
        // because the baseline case needs two differing shifts.
        ContainerNode::ptr_t tree = typeTree("abcd", {4}, {2, 2});
        c.edit(tree);
        const PsdTextResult r = ReadPsdText(tree, 0, 0, 72, 72);
        EXPECT_EQ(bool(r.data), c.layer);
        EXPECT_EQ(r.marked, c.marked);
    }
    EXPECT_FALSE(ReadPsdText(ContainerNode::Create("TySh"), 0, 0, 72, 72).data);
}

TEST(PsdTextLayers, TransformDecomposes)
{
    formattest::ensureApplication();
    struct Case
    {
        // In file order: the image of the x axis, the image of the y axis, then the translation.
        double m[6];
        double angle, scaleX, scaleY, shearX;
    };
    // In the third case the y axis maps to (1, 1), which is a shear of 1 at unchanged scales. The
    // fourth is a mirror image: it has to come out as a negative scaleX at angle 0, not as a turn
    // by 180 degrees.
    const Case cases[] = {
        {{2, 0, 0, 2, 10, 20}, 0, 2, 2, 0},
        {{0.8, 0.6, -0.6, 0.8, 0, 0}, std::atan(0.75) * 180 / M_PI, 1, 1, 0},
        {{1, 0, 1, 1, 0, 0}, 0, 1, 1, 1},
        {{-1, 0, 0, 1, 0, 0}, 0, -1, 1, 0},
    };
    for (const Case& c : cases) {
        ContainerNode::ptr_t tree = typeTree("abc", {3}, {3});
        set(tree, "Transform", {c.m[0], c.m[1], c.m[2], c.m[3], c.m[4], c.m[5]});
        const PsdTextResult r = ReadPsdText(tree, 0, 0, 72, 72);
        ASSERT_TRUE(r.data);
        EXPECT_NEAR(r.data->angle, c.angle, 1e-4);
        EXPECT_NEAR(r.data->scaleX, c.scaleX, 1e-9);
        EXPECT_NEAR(r.data->scaleY, c.scaleY, 1e-9);
        EXPECT_NEAR(r.data->shearX, c.shearX, 1e-9);
    }
    // Without a transform the point anchor moves by the record's offset; right-aligned point text
    // lies one text width left of the anchor, centred half a width.
    const PsdTextResult plain = ReadPsdText(typeTree("abc", {3}, {3}), 100, 200, 72, 72);
    // PointBase (5, 7) plus the offset (100, 200).
    EXPECT_DOUBLE_EQ(plain.data->positionX, 105);
    EXPECT_DOUBLE_EQ(plain.data->positionY, 207);
    double left[3];
    // j is the Justification value, 0 left, 1 right and 2 centred, and also the index into left.
    // The order matters, because the check at 1 already needs left[0].
    for (int j : {0, 1, 2}) {
        ContainerNode::ptr_t tree = typeTree("abc", {3}, {3});
        set(tree, "Transform", {1.0, 0.0, 0.0, 1.0, 50.0, 60.0});
        set(child(tree, "TxLr/EngineData/EngineDict/ParagraphRun/RunArray/[0]/ParagraphSheet/Properties"),
            "Justification", {j});
        const PsdTextResult r = ReadPsdText(tree, 0, 0, 72, 72);
        left[j] = r.data->positionX;
        if (j == 1) {
            EXPECT_NEAR(left[0] - left[1], r.data->BaseSize().width(), 1e-9);
        }
    }
    // With a transform the position is its translation alone; the 5 of PointBase is not added.
    EXPECT_DOUBLE_EQ(left[0], 50);
    EXPECT_NEAR(left[0] - left[2], (left[0] - left[1]) / 2, 1e-9);
}

TEST(PsdTextLayers, TypeToolBlockIsReadWithItsTransformAndRectangle)
{
    // Version 1, a transform, text version 50, an empty "TxLr" descriptor, warp version 1, an
    // empty "warp" descriptor, then the rectangle.
    QByteArray b;
    // The format is big-endian, so the helpers write the high byte first, and the wider ones are
    // built on u16 to keep that order on any machine.
    auto u16 = [&](quint16 v) { b.append(char(v >> 8)).append(char(v)); };
    auto u32 = [&](quint32 v) { u16(quint16(v >> 16)); u16(quint16(v)); };
    auto f64 = [&](double v) { quint64 bits; memcpy(&bits, &v, 8); u32(quint32(bits >> 32)); u32(quint32(bits)); };
    // The head of a descriptor without items: a Unicode name of length 1 that is just its
    // terminator, a key length of 0, which means that a four-byte class id follows, and an item
    // count of 0.
    auto descriptor = [&](const char* cls) { u32(1); u16(0); u32(0); b.append(cls, 4); u32(0); };
    u16(1);
    for (double v : {1.0, 0.5, -0.5, 1.0, 10.0, 20.0})
        f64(v);
    u16(50);
    u32(16);
    descriptor("TxLr");
    u16(1);
    u32(16);
    descriptor("warp");
    // The rectangle: four 32-bit floats.
    for (float v : {1.0f, 2.5f, 30.0f, 40.25f}) {
        quint32 bits;
        memcpy(&bits, &v, 4);
        u32(bits);
    }
    const ContainerNode::ptr_t tree = ReadTypeToolBlock(b);
    const DataNode::ptr_t t = tree->FindDataNode("Transform");
    ASSERT_EQ(t->valueCount(), 6);
    EXPECT_EQ(t->GetValueAt(2).toDouble(), -0.5);
    EXPECT_EQ(t->GetValueAt(5).toDouble(), 20.0);
    EXPECT_EQ(tree->FindChild("TxLr")->name(), QByteArray("TxLr"));
    EXPECT_EQ(tree->FindChild("warp")->name(), QByteArray("warp"));
    const DataNode::ptr_t rect = tree->FindDataNode("Rectangle");
    // The values 2.5 and 40.25 are exact in a 32-bit float, so they can be compared for equality
    // after widening to double.
    ASSERT_EQ(rect->valueCount(), 4);
    EXPECT_EQ(rect->GetValueAt(1).toDouble(), 2.5);
    EXPECT_EQ(rect->GetValueAt(3).toDouble(), 40.25);
    // Cut inside the fixed part: nothing to read, and no overread.
    EXPECT_EQ(ReadTypeToolBlock(b.left(40))->childCount(), 0);
}

// ---- Font lookup

// fontconfig's PostScript name to family map of the installed fonts: the independent answer.
QMap<QString, QStringList> installedPostScriptNames()
{
    // A line such as "DejaVu Sans:postscriptname=DejaVuSans" is cut at the 16 characters of
    // ":postscriptname="; before it stand the family names, separated by commas. If fc-list fails
    // the map is empty, so callers check it before relying on it.
    QMap<QString, QStringList> names;
    const formattest::ToolRun r = formattest::runTool("fc-list", {":", "postscriptname", "family"});
    for (const QString& line : QString::fromUtf8(r.out).split('\n')) {
        const int ps = line.indexOf(":postscriptname=");
        if (ps < 0)
            continue;
        const QStringList families = line.left(ps).split(',');
        names[line.mid(ps + 16).trimmed()] = families;
    }
    return names;
}

TEST(PsdFontLookup, PostScriptNamesFindTheirInstalledFaces)
{
    formattest::ensureApplication();
    const QMap<QString, QStringList> installed = installedPostScriptNames();
    ASSERT_FALSE(installed.isEmpty());
    for (const char* name : {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSerif-Italic", "Roboto-Light", "Roboto-Bold",
                             "DejaVuSansMono-BoldOblique"}) {
        SCOPED_TRACE(name);
        // A font missing from the machine stops the test here, so it is not mistaken for a failed
        // lookup.
        ASSERT_TRUE(installed.contains(name));
        const QFont f = FindFontByPostScriptName(name);
        EXPECT_TRUE(installed[name].contains(f.family())) << f.family().toStdString();
        QString back;
        ASSERT_TRUE(GetPostScriptName(f, back));
        // The way back to the name is what checks the style: DejaVuSans and DejaVuSans-Bold share
        // a family, so the family test alone can't tell them apart.
        EXPECT_EQ(back.toStdString(), name);
    }
    // "-Regular" completes a bare family name.
    {
        QString back;
        ASSERT_TRUE(GetPostScriptName(FindFontByPostScriptName("Roboto"), back));
        EXPECT_EQ(back.toStdString(), "Roboto-Regular");
    }
    // Not installed but sharing a beginning: the longest common beginning wins.
    {
        QString back;
        ASSERT_TRUE(GetPostScriptName(FindFontByPostScriptName("DejaVuSansMono-Heavy"), back));
        // Any style of the family will do, as only the beginning of the name is settled. A plain
        // DejaVuSans face would share fewer characters and must lose.
        EXPECT_TRUE(back.startsWith("DejaVuSansMono")) << back.toStdString();
    }
    // No family shares the first three characters: a default font.
    EXPECT_EQ(FindFontByPostScriptName("ZzqNoSuchFont-Bold"), QFont());
    EXPECT_EQ(FindFontByPostScriptName(""), QFont());
}

TEST(PsdFontLookup, SynthesisFlagsTellWhatTheFaceLacks)
{
    formattest::ensureApplication();
    struct Case
    {
        const char* family;
        bool bold, italic;
        int flags;
    };
    // DejaVu Sans is expected to have bold and slanted faces of its own, so nothing needs
    // synthesis; cmr10 has neither, so each requested style comes back as a flag.
    const Case cases[] = {
        {"DejaVu Sans", true, false, 0},
        {"DejaVu Sans", false, true, 0},
        {"cmr10", true, false, FontSynthesizeBold},
        {"cmr10", true, true, FontSynthesizeBold | FontSynthesizeItalic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + (c.bold ? " bold" : "") + (c.italic ? " italic" : ""));
        QFont f(c.family, 12);
        f.setBold(c.bold);
        f.setItalic(c.italic);
        QString name;
        // Starts at a value no case expects, so a call that leaves it unwritten fails even where 0
        // is wanted.
        int flags = -1;
        ASSERT_TRUE(GetPostScriptName(f, name, &flags));
        EXPECT_EQ(flags, c.flags);
    }
}

TEST(PsdFontLookup, NameTableParsing)
{
    // Records: a Mac PostScript name (ignored), then the Windows one in UTF-16 and in Latin-1.
    auto table = [](bool utf16, int cut) {
        // The explicit length of 8 is needed because the UTF-16 bytes contain zeros, at the first
        // of which a plain C string would end.
        const QByteArray s = utf16 ? QByteArray("\0A\0b\0-\0X", 8) : QByteArray("Ab-X");
        QByteArray t;
        auto u16 = [&](int v) { t.append(char(v >> 8)).append(char(v)); };
        // The header: format, two records, and the offset of the strings, which is 6 header bytes
        // plus two records of 12.
        u16(0); u16(2); u16(6 + 24);
        // This record points at the same bytes but claims a length of 3, so using it could not
        // give the full "Ab-X".
        for (int v : {1, 0, 0, 6, 3, 0}) u16(v);
        for (int v : {3, 1, 0x409, 6, int(s.size()), 0}) u16(v);
        t += s;
        return cut ? t.left(cut) : t;
    };
    QString name = "kept";
    EXPECT_TRUE(PostScriptNameFromNameTable(table(true, 0), name));
    EXPECT_EQ(name, "Ab-X");
    EXPECT_TRUE(PostScriptNameFromNameTable(table(false, 0), name));
    EXPECT_EQ(name, "Ab-X");
    name = "kept";
    // The whole table has 30 + 8 = 38 bytes. The cuts fall inside the 6-byte header, inside the
    // second record (bytes 18 to 29) and inside the string; each must fail and leave the caller's
    // name alone.
    for (int cut : {5, 20, 33}) {
        EXPECT_FALSE(PostScriptNameFromNameTable(table(true, cut), name)) << cut;
        EXPECT_EQ(name, "kept");
    }
}

}  // namespace

// A family that is not installed has no PostScript name of its own: the face the toolkit would
// substitute does not answer for it. A family name is matched without regard to case.
TEST(PsdFontLookup, AFamilyNotInstalledHasNoPostScriptName)
{
    formattest::ensureApplication();
    QString name = QStringLiteral("kept");
    EXPECT_FALSE(GetPostScriptName(QFont(QStringLiteral("Zzq No Such Family"), 12), name));
    EXPECT_EQ(name, QStringLiteral("kept"));
    const QMap<QString, QStringList> installed = installedPostScriptNames();
    // Makes sure the font is there, so that a failure of the lower-case query below can only come
    // from the lookup.
    ASSERT_TRUE(installed.contains("DejaVuSerif"));
    ASSERT_TRUE(GetPostScriptName(QFont(QStringLiteral("dejavu serif"), 12), name));
    EXPECT_EQ(name, QStringLiteral("DejaVuSerif"));
}

TEST(PsdTextLayers, HostileLengthsFromTheFileStayFinite)
{
    formattest::ensureApplication();
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    struct Case
    {
        const char* what;
        const char* sheet;  // "P" paragraph properties, "S" style sheet, "B" frame
        const char* key;
        double value;
    };
    const Case cases[] = {
        {"indent nan", "P", "FirstLineIndent", nan},  {"start indent inf", "P", "StartIndent", inf},
        {"end indent huge", "P", "EndIndent", 1e300}, {"space before -inf", "P", "SpaceBefore", -inf},
        {"space after nan", "P", "SpaceAfter", nan},  {"leading huge", "S", "Leading", 1e300},
        {"leading nan", "S", "Leading", nan},         {"tracking huge", "S", "Tracking", 1e300},
        {"tracking nan", "S", "Tracking", nan},       {"baseline shift inf", "S", "BaselineShift", inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContainerNode::ptr_t tree = typeTree("abcd", {4}, {4});
        // Only the first letter of sheet is looked at: P selects the paragraph properties,
        // anything else the style sheet.
        const QByteArray path = *c.sheet == 'P' ? "TxLr/EngineData/EngineDict/ParagraphRun/RunArray/[0]/ParagraphSheet/Properties"
                                                : "TxLr/EngineData/EngineDict/StyleRun/RunArray/[0]/StyleSheet/StyleSheetData";
        set(child(tree, path), c.key, {c.value});
        // Automatic leading is turned off so that the explicit value is the one that counts.
        if (QByteArray(c.key) == "Leading")
            set(child(tree, path), "AutoLeading", {false});
        const PsdTextResult r = ReadPsdText(tree, 0, 0, 72, 72);
        ASSERT_TRUE(r.data);
        const QTextBlockFormat b = r.data->document->begin().blockFormat();
        // All the lengths are checked in every case, not just the one the bad value belongs to.
        // 1e300 is itself finite, so the huge cases can fail only where a later step overflows.
        for (double v : {b.textIndent(), b.leftMargin(), b.rightMargin(), b.topMargin(), b.bottomMargin(), b.lineHeight()})
            EXPECT_TRUE(std::isfinite(v)) << v;
        const QTextCharFormat f = formatAt(*r.data->document, 0);
        EXPECT_TRUE(std::isfinite(f.fontLetterSpacing())) << f.fontLetterSpacing();
        // The size and position are derived from the finished text, so a bad length that slipped
        // past the format checks would show here.
        const QSizeF size = r.data->BaseSize();
        EXPECT_TRUE(std::isfinite(size.width()) && std::isfinite(size.height()));
        EXPECT_TRUE(std::isfinite(r.data->positionX) && std::isfinite(r.data->positionY));
    }
}
