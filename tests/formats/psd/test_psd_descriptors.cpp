// Descriptor blocks of layer records ("lfx2", "SoCo", "GdFl", "vstk", "vscg", ...) as metadata
// trees, against psd-tools' parse of the same blocks in every suite file; hand-made descriptors
// for the identifier forms and the item types the suite lacks; damaged descriptors refused.
#include "formats/format_env.h"
#include "formats/format_test_support.h"
#include "formats/psd/psd_oracle_lines.h"

#include "formats/framework/FileFormatError.h"
#include "cmm/manager/ColorExchange.h"
#include "cmm/manager/ColorModels.h"
#include "formats/psd/detail/PsdDescriptorReader.h"
#include "formats/psd/detail/PsdDescriptorWriter.h"
#include "formats/psd/detail/PsdEffectsWriter.h"
#include "formats/psd/detail/PsdFileStruct.h"
#include "formats/psd/detail/PsdNodePresence.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

// Per file "FILE <path>", then per descriptor block of each record (bottom first) a line
// "BLOCK <record> <key>" and the block's items sorted, one per line as "path type value":
// objects "K Objc class", lists "K VlLs count", enumerations "K enum type value", unit values
// "K UntF unit value", unit lists "unit UnFl v,v", plain values with their type, text as UTF-8
// hex, raw data by its length. Zero bytes of keys and class ids are dropped.
const char* const kOracle = R"(
import sys, logging, warnings
warnings.simplefilter('ignore'); logging.disable(logging.CRITICAL)
from psd_tools import PSDImage
from psd_tools.psd import descriptor as D
def nm(k):
    return getattr(k, 'value', k).replace(b'\0', b'').decode('latin1')
def num(v):
    return '%.9g' % v
def item(pfx, k, v, out):
    p = pfx + '/' + k
    if isinstance(v, (D.Descriptor, D.ObjectArray)):
        t = 'ObAr' if isinstance(v, D.ObjectArray) else ('GlbO' if isinstance(v, D.GlobalObject) else 'Objc')
        out.append('%s %s %s' % (p, t, nm(v.classID)))
        body(p, v, out)
    elif isinstance(v, D.Reference):
        out.append('%s obj' % p)
    elif isinstance(v, D.List):
        out.append('%s VlLs %d' % (p, len(v)))
        for i, x in enumerate(v): item(p, str(i), x, out)
    elif isinstance(v, D.Enumerated):
        out.append('%s enum %s %s' % (p, nm(v.typeID), nm(v.enum)))
    elif isinstance(v, D.UnitFloat):
        out.append('%s UntF %s %s' % (p, nm(v.unit), num(v.value)))
    elif isinstance(v, D.UnitFloats):
        out.append('%s/%s UnFl %s' % (pfx, nm(v.unit), ','.join(num(x) for x in v.values)))
    elif isinstance(v, D.Bool):
        out.append('%s bool %d' % (p, int(bool(v.value))))
    elif isinstance(v, D.LargeInteger):
        out.append('%s comp %d' % (p, v.value))
    elif isinstance(v, D.Integer):
        out.append('%s long %d' % (p, v.value))
    elif isinstance(v, D.Double):
        out.append('%s doub %s' % (p, num(v.value)))
    elif isinstance(v, D.String):
        out.append('%s TEXT %s' % (p, v.value.rstrip('\0').encode('utf-8').hex()))
    elif isinstance(v, D.Class):
        out.append('%s type %s' % (p, nm(v.classID)))
    elif isinstance(v, (D.Alias, D.Path)):
        out.append('%s raw %d' % (p, len(v.value)))
    elif isinstance(v, D.RawData):
        out.append('%s tdta' % p)
    else:
        out.append('%s ? %s' % (p, type(v).__name__))
def body(pfx, d, out):
    for k, v in d.items(): item(pfx, nm(k), v, out)
for path in sys.argv[1:]:
    try:
        rec = PSDImage.open(path)._record
    except Exception:
        print('FAIL ' + path); continue
    print('FILE ' + path)
    lm = rec.layer_and_mask_information
    li = lm.layer_info
    if not (li and li.layer_records) and lm.tagged_blocks:
        for t in (b'Lr16', b'Lr32'):
            if t in [getattr(k, 'value', k) for k in lm.tagged_blocks.keys()]:
                li = [b.data for k, b in lm.tagged_blocks.items() if getattr(k, 'value', k) == t][0]
    for i, r in enumerate(li.layer_records if li and li.layer_records else []):
        for key, b in r.tagged_blocks.items():
            if nm(key) == 'clrL': continue  # a lookup header before its descriptor
            d = b.data
            d = getattr(d, 'data', d) if nm(key) == 'vscg' else d
            d = d.text_data if nm(key) == 'TySh' else d
            if not isinstance(d, D.Descriptor): continue
            out = ['/ Objc ' + nm(d.classID)]
            body('', d, out)
            print('BLOCK %d %s' % (i, nm(key)))
            for line in sorted(out): print(line)
)";

QString number(const QVariant& v)
{
    return QString::asprintf("%.9g", v.toDouble());
}

void dumpContainer(const QString& pfx, const ContainerNode& c, QStringList& out);

// One item of a container as the oracle prints it.
void dumpChild(const QString& pfx, const ContainerNode& k, QStringList& out)
{
    const QString p = pfx + QLatin1Char('/') + QString::fromLatin1(k.name());
    const quint32 type = k.GetAttribute("Type").toUInt();
    if (type == PsdKey("Objc") || type == PsdKey("GlbO") || type == PsdKey("ObAr")) {
        const ContainerNode::ptr_t object = k.GetChildAt(0);
        const char* t = type == PsdKey("Objc") ? "Objc" : type == PsdKey("GlbO") ? "GlbO" : "ObAr";
        out << QStringLiteral("%1 %2 %3").arg(p, QLatin1String(t), QString::fromLatin1(object->name()));
        dumpContainer(p, *object, out);
    } else if (type == PsdKey("VlLs")) {
        out << QStringLiteral("%1 VlLs %2").arg(p).arg(k.childCount() + k.dataNodeCount());
        dumpContainer(p, k, out);
    } else if (type == PsdKey("enum")) {
        const DataNode::ptr_t e = k.GetDataNodeAt(0);
        out << QStringLiteral("%1 enum %2 %3")
                   .arg(p, QString::fromLatin1(e->name()), QString::fromLatin1(e->GetValueAt(0).toByteArray()));
    } else if (type == PsdKey("tdta")) {
        out << p + QStringLiteral(" tdta");
    } else if (type == PsdKey("UntF")) {
        const DataNode::ptr_t u = k.GetDataNodeAt(0);
        out << QStringLiteral("%1 UntF %2 %3").arg(p, QString::fromLatin1(u->name()), number(u->GetValueAt(0)));
    } else {
        out << p + QStringLiteral(" ? container");
    }
}

void dumpData(const QString& pfx, const DataNode& d, QStringList& out)
{
    const QString p = pfx + QLatin1Char('/') + QString::fromLatin1(d.name());
    const quint32 type = d.GetAttribute("Type").toUInt();
    const QVariant v = d.GetValueAt(0);
    switch (type) {
    case PsdKey("UnFl"): {
        QStringList values;
        for (const QVariant& x : d.values())
            values << number(x);
        out << QStringLiteral("%1 UnFl %2").arg(p, values.join(QLatin1Char(',')));
        break;
    }
    case PsdKey("bool"): out << QStringLiteral("%1 bool %2").arg(p).arg(int(v.toBool())); break;
    case PsdKey("comp"): out << QStringLiteral("%1 comp %2").arg(p).arg(v.toLongLong()); break;
    case PsdKey("long"): out << QStringLiteral("%1 long %2").arg(p).arg(qint32(v.toUInt())); break;
    case PsdKey("doub"): out << QStringLiteral("%1 doub %2").arg(p, number(v)); break;
    case PsdKey("TEXT"):
        out << QStringLiteral("%1 TEXT %2").arg(p, QString::fromLatin1(v.toString().toUtf8().toHex()));
        break;
    case PsdKey("type"): case PsdKey("GlbC"): case PsdKey("Clss"):
        out << QStringLiteral("%1 type %2").arg(p, QString::fromLatin1(v.toByteArray()));
        break;
    case PsdKey("alis"): case PsdKey("Pth "):
        out << QStringLiteral("%1 raw %2").arg(p).arg(v.toByteArray().size());
        break;
    case PsdKey("obj "): out << p + QStringLiteral(" obj"); break;
    default: out << p + QStringLiteral(" ? data");
    }
}

void dumpContainer(const QString& pfx, const ContainerNode& c, QStringList& out)
{
    for (int i = 0; i < c.childCount(); ++i)
        dumpChild(pfx, *c.GetChildAt(i), out);
    for (int i = 0; i < c.dataNodeCount(); ++i)
        dumpData(pfx, *c.GetDataNodeAt(i), out);
}

QStringList ourLines(const PsdFileStruct& psd)
{
    QStringList lines;
    for (size_t i = 0; i < psd.layers.size(); ++i) {
        for (const auto& [key, bytes] : psd.layers[i].blocks) {
            const int skip = PsdDescriptorReader::VersionBytes(key);
            if (skip < 0)
                continue;
            const ContainerNode::ptr_t tree = PsdDescriptorReader::ReadBlock(bytes, skip, "block");
            const char k[5] = {char(key >> 24), char(key >> 16), char(key >> 8), char(key), 0};
            lines << QStringLiteral("BLOCK %1 %2").arg(i).arg(QLatin1String(k));
            QStringList items;
            const ContainerNode::ptr_t object = tree->GetChildAt(0);
            items << QStringLiteral("/ Objc ") + QString::fromLatin1(object->name());
            dumpContainer(QString(), *object, items);
            std::sort(items.begin(), items.end());
            lines += items;
        }
    }
    return lines;
}

// psd-tools keeps the blocks in file order, we by key: compare block by block.
QMap<QString, QStringList> byBlock(const QStringList& lines)
{
    QMap<QString, QStringList> blocks;
    QString current;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("BLOCK ")))
            current = line;
        else
            blocks[current] << line;
    }
    return blocks;
}

TEST(PsdDescriptors, EveryDescriptorBlockOfTheSuiteEqualsPsdTools)
{
    const QStringList files = psdtest::suiteFiles();
    const QMap<QString, QStringList> expected = psdtest::oracleLines(kOracle, files);
    int blocks = 0, items = 0;
    QSet<QString> keys;
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        if (expected[path] == QStringList{QStringLiteral("FAIL")})
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList ours;
        const QString error = formattest::errorOf([&] {
            PsdFileStruct psd(&file, 1);
            psd.ReadUpToImageData();
            psd.ReadLayerAndMaskInfo();
            ours = ourLines(psd);
        });
        ASSERT_EQ(error, QStringLiteral("(no error)"));
        const QMap<QString, QStringList> theirs = byBlock(expected[path]), mine = byBlock(ours);
        EXPECT_EQ(mine.keys(), theirs.keys());
        for (auto it = theirs.begin(); it != theirs.end(); ++it) {
            EXPECT_EQ(mine.value(it.key()), it.value()) << it.key().toStdString();
            ++blocks;
            items += it.value().size();
            keys << it.key().section(QLatin1Char(' '), 2);
        }
    }
    std::printf("descriptor blocks compared: %d, %d items, keys %s\n", blocks, items,
                qPrintable(QStringList(keys.values()).join(QLatin1Char(' '))));
    EXPECT_GT(blocks, 300);
    EXPECT_TRUE(keys.contains(QStringLiteral("lfx2")) && keys.contains(QStringLiteral("GdFl")) &&
                keys.contains(QStringLiteral("vstk")) && keys.contains(QStringLiteral("vscg")));
}

// ---- Hand-made descriptors.

void put32(QByteArray& b, quint32 v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.append(char(v >> s));
}
void putDouble(QByteArray& b, double d)
{
    quint64 bits;
    std::memcpy(&bits, &d, sizeof d);
    put32(b, quint32(bits >> 32));
    put32(b, quint32(bits));
}
// An identifier: four characters with the length 0, anything else counted.
void putId(QByteArray& b, const QByteArray& id)
{
    put32(b, id.size() == 4 ? 0 : quint32(id.size()));
    b += id;
}
// A descriptor head: an empty name, the class id and the item count.
QByteArray head(const QByteArray& classId, quint32 items)
{
    QByteArray b;
    put32(b, 0);
    putId(b, classId);
    put32(b, items);
    return b;
}

QString readError(const QByteArray& bytes, ContainerNode::ptr_t* tree = nullptr)
{
    ContainerNode::ptr_t root = ContainerNode::Create("root");
    const QString error = formattest::errorOf([&] { PsdDescriptorReader::Read(bytes, 0, root); });
    if (tree)
        *tree = root;
    return error;
}

TEST(PsdDescriptors, IdentifiersUnitListsAndEnumerations)
{
    // "null" with: "strokeStyle" counted (zero bytes dropped), two "UnFl" of unit "#Pxl" (the
    // second replaces the first), an enumeration and a text with a zero code unit.
    QByteArray b = head("null", 4);
    putId(b, QByteArray("stroke\0Style", 12));
    b += "long";
    put32(b, 0xFFFFFFFEu);
    for (double first : {1.0, 2.0}) {
        putId(b, "Pts ");
        b += "UnFl";
        b += "#Pxl";
        put32(b, 2);
        putDouble(b, first);
        putDouble(b, first + 0.5);
    }
    putId(b, "Md  ");
    b += "enum";
    putId(b, "BlnM");
    putId(b, "Mltp");
    ContainerNode::ptr_t tree;
    ASSERT_EQ(readError(b, &tree), QStringLiteral("(no error)"));
    const ContainerNode::ptr_t object = tree->FindChild("null");
    ASSERT_EQ(object->name(), QByteArray("null"));
    EXPECT_EQ(qint32(object->FindDataNode("strokeStyle")->GetValueAt(0).toUInt()), -2);
    const DataNode::ptr_t points = object->FindDataNode("#Pxl");
    ASSERT_EQ(points->valueCount(), 2);
    EXPECT_EQ(points->GetValueAt(0).toDouble(), 2.0);
    EXPECT_EQ(points->GetValueAt(1).toDouble(), 2.5);
    EXPECT_EQ(object->dataNodeCount(), 2);
    EXPECT_EQ(object->FindChild("Md  ")->FindDataNode("BlnM")->GetValueAt(0).toByteArray(), QByteArray("Mltp"));
}

// An item type nobody knows cannot be stepped over: the reading stops there without an error,
// in a nested object or list too, and the items before it stay.
TEST(PsdDescriptors, UnknownItemTypeEndsTheReading)
{
    QByteArray top = head("null", 3);
    putId(top, "Frst");
    top += "long";
    put32(top, 7);
    putId(top, "Abcd");
    top += "zzzz";
    put32(top, 0xFFFFFFFFu);  // bytes that must not be taken for a next item
    putId(top, "Lst ");
    top += "long";
    put32(top, 9);
    QByteArray nested = head("null", 2);
    putId(nested, "Obj ");
    nested += "Objc";
    nested += head("Inner", 2);
    putId(nested, "Frst");
    nested += "doub";
    put32(nested, 0x3FF00000u);
    put32(nested, 0);
    putId(nested, "Lst ");
    nested += "VlLs";
    put32(nested, 2);
    nested += "long";
    put32(nested, 3);
    nested += "what";
    putId(nested, "Aftr");
    nested += "long";
    put32(nested, 1);
    for (const QByteArray& bytes : {top, nested}) {
        ContainerNode::ptr_t root = ContainerNode::Create("root");
        qint64 end = 0;
        EXPECT_EQ(formattest::errorOf([&] { end = PsdDescriptorReader::Read(bytes, 0, root); }),
                  QStringLiteral("(no error)"));
        EXPECT_EQ(end, -1);
        const ContainerNode::ptr_t object = root->FindChild("null");
        ASSERT_TRUE(NodePresent(object));
        EXPECT_FALSE(NodePresent(object->FindDataNode("Lst ")));
        EXPECT_FALSE(NodePresent(object->FindDataNode("Aftr")));
        if (bytes == top) {
            EXPECT_EQ(object->FindDataNode("Frst")->GetValueAt(0).toUInt(), 7u);
        } else {
            const ContainerNode::ptr_t inner = object->FindChild("Obj ")->FindChild("Inner");
            EXPECT_EQ(inner->FindDataNode("Frst")->GetValueAt(0).toDouble(), 1.0);
            EXPECT_EQ(inner->FindChild("Lst ")->FindDataNode("0")->GetValueAt(0).toUInt(), 3u);
            EXPECT_EQ(inner->FindChild("Lst ")->dataNodeCount(), 1);
        }
    }
}

TEST(PsdDescriptors, DamagedDescriptorsAreRefused)
{
    struct Case
    {
        const char* what;
        QByteArray bytes;
    };
    QByteArray cut = head("null", 1);
    putId(cut, "Nm  ");
    cut += "TEXT";
    put32(cut, 1000);  // more code units than the block holds
    cut += "ab";
    QByteArray hugeCount = head("null", 0x7FFFFFFF);
    QByteArray longId;
    put32(longId, 0);
    put32(longId, 0xFFFFFF00u);  // a class id longer than the block
    QByteArray hugeList = head("null", 1);
    putId(hugeList, "List");
    hugeList += "VlLs";
    put32(hugeList, 0x40000000);
    // Objects nested a thousand deep: refused, not a stack overflow.
    QByteArray deep;
    for (int i = 0; i < 1000; ++i) {
        deep += head("Objc", 1);
        putId(deep, "next");
        deep += "Objc";
    }
    // Lists of one list each, nested far beyond any real block: no descriptor between them.
    QByteArray deepLists = head("null", 1);
    putId(deepLists, "List");
    for (int i = 0; i < 200000; ++i) {
        deepLists += "VlLs";
        put32(deepLists, 1);
    }
    deepLists += "long";
    put32(deepLists, 7);
    // More items than the reader takes: the count is refused before any item is read, so zeros
    // stand in for the items.
    constexpr int limit = 1 << 20;
    const auto counted = [](QByteArray b, int count, int itemBytes) {
        put32(b, quint32(count));
        return b + QByteArray(count * itemBytes, '\0');
    };
    QByteArray listHead = head("null", 1);
    putId(listHead, "List");
    listHead += "VlLs";
    QByteArray objectHead = head("null", 1);
    objectHead.chop(4);
    const QByteArray longList = counted(listHead, limit + 1, 4);
    const QByteArray manyItems = counted(objectHead, limit + 1, 8);
    const Case cases[] = {
        {"a text past the end", cut},
        {"a list of 2^20 + 1 items", longList}, {"a descriptor of 2^20 + 1 items", manyItems},
        {"more items than bytes", hugeCount},     {"a class id past the end", longId},
        {"a list longer than the block", hugeList}, {"nesting without end", deep},
        {"lists nested without end", deepLists},
        {"nothing at all", QByteArray()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readError(c.bytes), QStringLiteral("Damaged file!")) << c.what;
    // At the limit the count is taken (the zeros then read as an unknown type, which ends the
    // block); well past the old bound of 4096, every item is read.
    ContainerNode::ptr_t tree;
    EXPECT_EQ(readError(counted(listHead, limit, 4)), QStringLiteral("(no error)"));
    EXPECT_EQ(readError(counted(objectHead, limit, 8)), QStringLiteral("(no error)"));
    const auto longs = [](QByteArray b, int count, bool keyed) {
        for (int i = 0; i < count; ++i) {
            if (keyed)
                putId(b, "K" + QByteArray::number(i));
            b += "long";
            put32(b, quint32(i));
        }
        return b;
    };
    QByteArray list = listHead;
    put32(list, 20000);
    list = longs(list, 20000, false);
    ASSERT_EQ(readError(list, &tree), QStringLiteral("(no error)"));
    const ContainerNode::ptr_t read = tree->FindPath("null/List");
    ASSERT_EQ(read->dataNodeCount(), 20000);
    EXPECT_EQ(read->GetDataNodeAt(19999)->name(), QByteArray("19999"));
    EXPECT_EQ(read->FindDataNode("12345")->GetValueAt(0), QVariant(12345));
    ASSERT_EQ(readError(longs(head("null", 20000), 20000, true), &tree), QStringLiteral("(no error)"));
    EXPECT_EQ(tree->FindChild("null")->dataNodeCount(), 20000);
}

// The writer's encoding as another reader takes it: short and long keys, every item type the
// writers use, in the order they were added, and the RGB colour item of (1, 0.5, 0).
TEST(PsdDescriptors, WrittenDescriptorsAreWhatPsdToolsReads)
{
    const float rgb[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    const Orvex::DataStorage::ColorExchange orange(
        Orvex::DataStorage::PixelFormat(Orvex::CMM::colorModelMask(2, true), Orvex::DataStorage::ChannelF32), nullptr, rgb);
    PsdDescriptor d("strokeStyle");
    d.Bool("Md", true).Long("strokeStyleVersion", 2).Double("Intr", 4096).Text("Nm  ", QStringLiteral("a(b)"));
    d.UnitFloat("Opct", "#Prc", 75).Enum("Type", "GrdT", "Lnr ");
    d.UnitFloatList("strokeStyleLineDashSet", "#Nne", {4, 2});
    MakeNamedColorDescriptor(d, "Clr ", orange);
    d.List("Clrs", {PsdDescriptor("Clrt").Long("Lctn", 2048)});
    d.RawData("EngineData", QByteArray("\n\n<<\n>>\n"));
    const QByteArray bytes = d.WriteDescriptor();
    // After the empty name, a longer id follows its length, a four-byte key a zero length.
    EXPECT_EQ(bytes.left(6), QByteArray::fromHex("000000010000"));
    EXPECT_EQ(bytes.mid(6, 15), QByteArray::fromHex("0000000b") + "strokeStyle");
    EXPECT_EQ(bytes.mid(25, 8), QByteArray("\0\0\0\0Md  ", 8));

    const QStringList expected{
        "|Objc|strokeStyle",
        "/Md  |Bool|True",
        "/strokeStyleVersion|Integer|2",
        "/Intr|Double|4096.0",
        "/Nm  |String|a(b)",
        "/Opct|UntF|#Prc 75",
        "/Type|enum|GrdT Lnr ",
        "/strokeStyleLineDashSet|VlLs|2",
        "/strokeStyleLineDashSet/0|UntF|#Nne 4",
        "/strokeStyleLineDashSet/1|UntF|#Nne 2",
        "/Clr |Objc|RGBC",
        "/Clr /Rd  |Double|255.0",
        "/Clr /Grn |Double|127.5",
        "/Clr /Bl  |Double|0.0",
        "/Clrs|VlLs|1",
        "/Clrs/0|Objc|Clrt",
        "/Clrs/0/Lctn|Integer|2048",
        "/EngineData|tdta|8",
    };
    EXPECT_EQ(psdtest::descriptorLines(bytes), expected);
}

}  // namespace
