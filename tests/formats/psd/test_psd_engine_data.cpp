// The text engine's data: the "EngineData" of every type layer of the suite parsed into a tree
// equal to psd-tools' parse of the same bytes; hand-made data for each token, the string forms,
// the number forms and unbalanced or hostile input.
#include "formats/format_env.h"
#include "formats/format_test_support.h"
#include "formats/psd/psd_oracle_lines.h"

#include "formats/psd/detail/PsdDescriptorReader.h"
#include "formats/psd/detail/PsdEngineDataParser.h"
#include "formats/psd/detail/PsdEngineDataWriter.h"
#include "formats/psd/detail/PsdFileStruct.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>

#include <gtest/gtest.h>

using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

// Per file "FILE <path>", then per type layer (record index) a line "LAYER <i>" and the engine
// data's lines sorted: "path dict" for a dictionary or an array's element, "path = v,v" for the
// values under a key (text as UTF-8 hex, numbers %.6g, true, false). Names standing as values
// are left out: our parser takes them for the next key.
const char* const kOracle = R"(
import sys, logging, warnings
warnings.simplefilter('ignore'); logging.disable(logging.CRITICAL)
from psd_tools import PSDImage
from psd_tools.psd import engine_data as E
def val(v):
    if isinstance(v, E.String): return v.value.split('\0')[0].encode('utf-8').hex()
    if isinstance(v, E.Bool): return 'true' if v.value else 'false'
    if isinstance(v, (E.Integer, E.Float)): return '%.6g' % float(v.value)
    return None
def dump_dict(p, d, out):
    for k, v in d.items():
        key = k.value if hasattr(k, 'value') else k
        key = key.decode('latin1') if isinstance(key, bytes) else str(key)
        key = key.lstrip('/')
        if isinstance(v, E.Dict):
            out.append(p + '/' + key + ' dict'); dump_dict(p + '/' + key, v, out)
        elif isinstance(v, E.List):
            dump_list(p, key, v, out)
        else:
            x = val(v)
            if x is not None: out.append('%s/%s = %s' % (p, key, x))
def dump_list(p, key, l, out):
    scalars = [val(x) for x in l if not isinstance(x, (E.Dict, E.List))]
    scalars = [x for x in scalars if x is not None]
    if scalars: out.append('%s/%s = %s' % (p, key, ','.join(scalars)))
    i = 0
    for x in l:
        if isinstance(x, (E.Dict, E.List)):
            if i == 0: out.append('%s/%s dict' % (p, key))
            q = '%s/%s/[%d]' % (p, key, i)
            out.append(q + ' dict')
            if isinstance(x, E.Dict): dump_dict(q, x, out)
            else: dump_list(q, '[%d]' % i, x, out)
            i += 1
for path in sys.argv[1:]:
    try:
        rec = PSDImage.open(path)._record
    except Exception:
        print('FAIL ' + path); continue
    print('FILE ' + path)
    lm = rec.layer_and_mask_information
    li = lm.layer_info
    for i, r in enumerate(li.layer_records if li and li.layer_records else []):
        for key, b in r.tagged_blocks.items():
            if getattr(key, 'value', key) != b'TySh': continue
            raw = b.data.text_data.get(b'EngineData')
            raw = getattr(raw, 'value', raw)
            out = []
            dump_dict('', raw if isinstance(raw, E.Dict) else E.EngineData.frombytes(raw), out)
            print('LAYER %d' % i)
            for l in sorted(out): print(l)
)";

QString valueText(const QVariant& v)
{
    switch (v.userType()) {
    case QMetaType::QString: return QString::fromLatin1(v.toString().section(QChar(0), 0, 0).toUtf8().toHex());
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int: case QMetaType::Double: return QString::asprintf("%.6g", v.toDouble());
    default: return QString::fromLatin1(v.toByteArray());
    }
}

void dump(const QString& p, const ContainerNode& c, QStringList& out)
{
    for (int i = 0; i < c.dataNodeCount(); ++i) {
        const DataNode::ptr_t d = c.GetDataNodeAt(i);
        QStringList values;
        for (const QVariant& v : d->values())
            values << valueText(v);
        out << QStringLiteral("%1/%2 = %3").arg(p, QString::fromLatin1(d->name()), values.join(QLatin1Char(',')));
    }
    for (int i = 0; i < c.childCount(); ++i) {
        const ContainerNode::ptr_t child = c.GetChildAt(i);
        const QString q = p + QLatin1Char('/') + QString::fromLatin1(child->name());
        out << q + QStringLiteral(" dict");
        dump(q, *child, out);
    }
}

TEST(PsdEngineData, EveryTypeLayerOfTheSuiteEqualsPsdTools)
{
    const QStringList files = psdtest::suiteFiles();
    const QMap<QString, QStringList> expected = psdtest::oracleLines(kOracle, files);
    int layers = 0, lines = 0;
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        if (expected[path] == QStringList{QStringLiteral("FAIL")} || expected[path].isEmpty())
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList ours;
        const QString error = formattest::errorOf([&] {
            PsdFileStruct psd(&file, 1);
            psd.ReadUpToImageData();
            psd.ReadLayerAndMaskInfo();
            for (size_t i = 0; i < psd.layers.size(); ++i) {
                const auto it = psd.layers[i].blocks.find(PsdKey("TySh"));
                if (it == psd.layers[i].blocks.end())
                    continue;
                const ContainerNode::ptr_t tree = PsdDescriptorReader::ReadBlock(it->second, 56, "TySh");
                const ContainerNode::ptr_t engine = tree->FindPath("TxLr/EngineData");
                QStringList items;
                dump(QString(), *engine, items);
                std::sort(items.begin(), items.end());
                ours << QStringLiteral("LAYER %1").arg(i);
                ours += items;
            }
        });
        ASSERT_EQ(error, QStringLiteral("(no error)"));
        EXPECT_EQ(ours, expected[path]);
        layers += ours.filter(QRegularExpression(QStringLiteral("^LAYER "))).size();
        lines += ours.size();
    }
    std::printf("type layers compared: %d, %d lines\n", layers, lines);
    EXPECT_GE(layers, 8);
}

// ---- Hand-made data.

ContainerNode::ptr_t parse(const QByteArray& data, const QByteArray& name = "Doc")
{
    ContainerNode::ptr_t target = ContainerNode::Create("target");
    EngineDataParser(data, 0, data.size()).Parse(name, target);
    return target;
}

QVariant valueOf(const ContainerNode::ptr_t& c, const QByteArray& key, int i = 0)
{
    return c->FindDataNode(key)->GetValueAt(i);
}

TEST(PsdEngineData, ScalarsNamesAndStrings)
{
    const ContainerNode::ptr_t doc = parse("<< /A 1 /B 2.5 /C true /D (xy) /E Foo /F 1e3 /G -7 /H 2147483648 "
                                           "/I True /J /K 5 /M .5 /L 1 2 >>")
                                         ->FindChild("Doc");
    struct Case
    {
        const char* key;
        QVariant value;
    } cases[] = {
        {"A", 1}, {"B", 2.5}, {"C", true}, {"D", QStringLiteral("xy")}, {"E", QByteArray("Foo")}, {"F", 1000.0},
        {"G", -7}, {"H", 2147483648.0}, {"I", QByteArray("True")}, {"K", 5}, {"L", 2}, {"M", 0.5},
    };
    for (const Case& c : cases) {
        const QVariant v = valueOf(doc, c.key);
        EXPECT_EQ(v.userType(), c.value.userType()) << c.key;
        EXPECT_EQ(v, c.value) << c.key;
    }
    // A name followed by a name: the first gets no value.
    EXPECT_TRUE(doc->FindDataNode("J")->name().isEmpty());
    // A value replaced by a later one moves to the end.
    EXPECT_EQ(doc->GetDataNodeAt(doc->dataNodeCount() - 1)->name(), QByteArray("L"));
}

TEST(PsdEngineData, ArraysAndNestedDictionaries)
{
    const ContainerNode::ptr_t doc =
        parse("<< /L [ 1 2 3 ] /E [ ] /S [ << /N 1 >> << /N 2 >> ] /M [ 7 << /N 1 >> ] /P [ /Foo ] "
              "/Q [ [ 1 2 ] [ 3 ] ] /R << 9 /T 4 >> >>")
            ->FindChild("Doc");
    EXPECT_EQ(doc->FindDataNode("L")->valueCount(), 3);
    EXPECT_EQ(valueOf(doc, "L", 2), QVariant(3));
    EXPECT_TRUE(doc->FindDataNode("E")->name().isEmpty());
    EXPECT_TRUE(doc->FindChild("E")->name().isEmpty());
    EXPECT_EQ(valueOf(doc->FindPath("S/[1]"), "N"), QVariant(2));
    EXPECT_EQ(valueOf(doc, "M"), QVariant(7));
    EXPECT_EQ(valueOf(doc->FindPath("M/[0]"), "N"), QVariant(1));
    EXPECT_EQ(valueOf(doc, "P"), QVariant(QByteArray("Foo")));
    // Arrays inside an array are elements of their own.
    EXPECT_EQ(doc->FindPath("Q/[0]")->FindDataNode("[0]")->valueCount(), 2);
    EXPECT_EQ(valueOf(doc->FindPath("Q/[1]"), "[1]"), QVariant(3));
    // A value before any name in a nested dictionary stands under the dictionary's own name.
    EXPECT_EQ(valueOf(doc->FindChild("R"), "R"), QVariant(9));
    EXPECT_EQ(valueOf(doc->FindChild("R"), "T"), QVariant(4));
}

TEST(PsdEngineData, StringForms)
{
    struct Case
    {
        const char* what;
        QByteArray data;
        QString text;
    } cases[] = {
        {"UTF-16 after its mark", QByteArray("<< /S (\xFE\xFF\x00" "A\x00" "B) >>", 15), QStringLiteral("AB")},
        {"a backslash keeps the next byte", QByteArray("<< /S (a\\\\b) >>"), QStringLiteral("a\\b")},
        {"balanced parentheses stay", QByteArray("<< /S (a(b)c) >>"), QStringLiteral("a(b)c")},
        {"escaped parentheses are text", QByteArray("<< /S (a\\)b\\(c) >>"), QStringLiteral("a)b(c")},
        {"UTF-16 escaped parenthesis", QByteArray("<< /S (\xFE\xFF\x00\\)\x00" "b) >>", 15), QStringLiteral(")b")},
        {"UTF-16 balanced", QByteArray("<< /S (\xFE\xFF\x00(\x00)) >>", 15), QStringLiteral("()")},
        {"a string cut by the end", QByteArray("<< /S (abc"), QStringLiteral("abc")},
    };
    for (const Case& c : cases) {
        const ContainerNode::ptr_t doc = parse(c.data)->FindChild("Doc");
        EXPECT_EQ(valueOf(doc, "S").toString(), c.text) << c.what;
    }
}

// The string's bytes by the PDF rule, independent of the parser: the mark, then a backslash makes
// the next byte data and the first unescaped ")" ends the string; the rest is UTF-16 big-endian.
QString pdfString(const QByteArray& written)
{
    if (!written.startsWith("(\xFE\xFF") || !written.endsWith(')'))
        return QStringLiteral("<not a UTF-16 string>");
    QByteArray bytes;
    int i = 3;
    for (; i < written.size() && written[i] != ')'; ++i)
        bytes.append(written[written[i] == '\\' ? ++i : i]);
    if (i != written.size() - 1 || bytes.size() % 2)
        return QStringLiteral("<ends early>");
    QString s;
    for (int k = 0; k < bytes.size(); k += 2)
        s.append(QChar(ushort(quint8(bytes[k]) << 8 | quint8(bytes[k + 1]))));
    return s;
}

TEST(PsdEngineData, WrittenStringsReadBackWhole)
{
    const QString cases[] = {
        QStringLiteral("a(b)c\\d"),
        QString(QChar(0x5C71)) + QChar(0x5C0F) + QChar(0x5CF6),  // high bytes 0x5C
        QString(QChar(0x4E5C)) + QChar(0x2928) + QChar(0x4E29),  // low byte 0x5C, bytes 0x29 0x28, 0x4E 0x29
        QString(QChar(0x2934)) + QStringLiteral("x"),           // a high byte 0x29 at depth 0
        QString(QChar(0x285C)) + QChar(0x5C29) + QChar(0x295C),
    };
    for (const QString& text : cases) {
        const QByteArray written = EngineDataWriter::WriteString(text);
        EXPECT_EQ(pdfString(written), text) << written.toHex().toStdString();
        const ContainerNode::ptr_t doc = parse("<< /S " + written + " /T 1 >>")->FindChild("Doc");
        EXPECT_EQ(valueOf(doc, "S").toString(), text) << written.toHex().toStdString();
        EXPECT_EQ(valueOf(doc, "T"), QVariant(1));
    }
}

TEST(PsdEngineData, UnbalancedAndHostileInput)
{
    // A first token of code 0 adds nothing.
    EXPECT_EQ(parse(") << /A 1 >>")->childCount(), 0);
    // A missing ">>" keeps what was read; a missing "]" attaches nothing.
    EXPECT_EQ(valueOf(parse("<< /A 1 /L [ 1 2")->FindChild("Doc"), "A"), QVariant(1));
    EXPECT_TRUE(parse("<< /A 1 /L [ 1 2")->FindChild("Doc")->FindDataNode("L")->name().isEmpty());
    // A surplus ">>" ends the dictionary early.
    EXPECT_TRUE(parse("<< /A 1 >> >> /B 2 >>")->FindChild("Doc")->FindDataNode("B")->name().isEmpty());
    // Nesting a hundred thousand deep ends the parse without exhausting the stack.
    const QByteArray deep = QByteArray("<< /A ") + QByteArray(100000 * 3, '<').replace("<<<", "<< ");
    EXPECT_EQ(parse(deep)->childCount(), 1);
    const QByteArray arrays = QByteArray("<< /A ") + QByteArray(100000, '[');
    EXPECT_EQ(parse(arrays)->childCount(), 1);
    // The parser reads only its own bytes: a length short of the data stops inside it.
    const QByteArray data("<< /A 1 /B 2 >>");
    ContainerNode::ptr_t target = ContainerNode::Create("t");
    EngineDataParser(data, 0, 9).Parse("Doc", target);
    EXPECT_EQ(valueOf(target->FindChild("Doc"), "A"), QVariant(1));
    EXPECT_TRUE(target->FindChild("Doc")->FindDataNode("B")->name().isEmpty());
    // Lengths and starts outside the data are cut to it.
    target = ContainerNode::Create("t");
    EngineDataParser(data, 5, 1 << 30).Parse("Doc", target);
    EngineDataParser(data, -3, -1).Parse("Doc", target);
    EngineDataParser(data, 1 << 30, 4).Parse("Doc", target);
}

// Dictionaries and arrays far larger than a text engine writes are read in full; past 1 << 20
// entries the parse ends with what was read. A key written again replaces its entry and grows
// nothing.
TEST(PsdEngineData, ContainersBeyondWhatATextEngineWrites)
{
    constexpr int limit = 1 << 20;
    const auto repeated = [](const char* format, int count) {
        QByteArray out;
        for (int i = 0; i < count; ++i)
            out += QByteArray(format).replace("%", QByteArray::number(i));
        return out;
    };
    struct Case
    {
        const char* what;
        QByteArray body;
        int values, children;
        bool after;  // the entry after the body was read
    } cases[] = {
        {"20000 values and the last", repeated("/K% 1 ", 20000), 20001, 0, true},
        {"20000 strings", repeated("/K% (s) ", 20000), 20001, 0, true},
        {"20000 dictionaries", repeated("/K% << >> ", 20000), 1, 20000, true},
        {"one key 10000 times", repeated("/K 1 ", 10000), 2, 0, true},
        {"an array of 20000 dictionaries", "/A [ " + repeated("<< >> ", 20000) + "] ", 1, 1, true},
        {"one value past the limit", repeated("/K% 1 ", limit + 1), limit, 0, false},
    };
    for (const Case& c : cases) {
        const ContainerNode::ptr_t doc = parse("<< " + c.body + "/Z 2 >>")->FindChild("Doc");
        ASSERT_EQ(doc->name(), QByteArray("Doc")) << c.what;
        EXPECT_EQ(doc->dataNodeCount(), c.values) << c.what;
        EXPECT_EQ(doc->childCount(), c.children) << c.what;
        EXPECT_EQ(valueOf(doc, "Z"), c.after ? QVariant(2) : QVariant()) << c.what;
    }
    const ContainerNode::ptr_t array = parse("<< /A [ " + repeated("<< /N % >> ", 20000) + "] >>")->FindPath("Doc/A");
    ASSERT_EQ(array->childCount(), 20000);
    EXPECT_EQ(valueOf(array->FindChild("[12345]"), "N"), QVariant(12345));
}

}  // namespace
