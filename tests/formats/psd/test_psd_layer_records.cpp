// The layer records of PSD and PSB files against psd-tools' reading of the same records: count,
// names, section types (the group structure), bounds, blend keys, opacity, clipping, flags
// (visibility), masks and every channel's decoded samples; and damaged layer sections refused.
#include "formats/format_env.h"
#include "formats/format_test_support.h"
#include "formats/psd/psd_file_bytes.h"
#include "formats/psd/psd_oracle_lines.h"

#include "document/layers/Layer.h"
#include "formats/framework/FileFormatError.h"
#include "formats/psd/detail/PsdEngineDataParser.h"
#include "formats/psd/detail/PsdFileStruct.h"
#include "formats/psd/detail/PsdPlacedLayerReader.h"
#include "storage/ChannelId.h"

#include <QBuffer>
#include <QTextCodec>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QtEndian>

#include <cstring>
#include <functional>

#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

// Per file a line "FILE <name>" (or "FAIL" when psd-tools cannot read it), then one line per
// record, bottom first: name | section | top left bottom right | blend key | opacity | clipping |
// flags | mask top left bottom right flags | channels as id:md5 of the samples as we hold them
// (host order, CMYK inks inverted back; "-" for a channel without pixels; the real user mask, -3,
// in the mask data's second rectangle).
const char* const kOracle = R"(
import sys, hashlib, numpy as np
from psd_tools import PSDImage
from psd_tools.constants import Tag
def digest(raw, w, h, depth, cmykInk):
    n = w * h * max(depth, 8) // 8 if depth > 1 else (w + 7) // 8 * h
    raw = raw.ljust(n, b'\0')[:n]
    if depth == 8:
        a = np.frombuffer(raw, np.uint8)
        if cmykInk: a = 255 - a
    elif depth == 16:
        a = np.frombuffer(raw, '>u2').astype('<u2')
        if cmykInk: a = 65535 - a
    elif depth == 32:
        a = np.frombuffer(raw, '>f4').astype('<f4')
    else:
        bits = np.unpackbits(np.frombuffer(raw, np.uint8).reshape(h, -1), axis=1)[:, :w]
        a = np.where(bits == 1, 0, 255).astype(np.uint8)
    return hashlib.md5(a.tobytes()).hexdigest()
def dump(path):
    psd = PSDImage.open(path)
    r = psd._record
    h = r.header
    li = r._get_layer_info()
    lines = []
    if li is None or li.layer_records is None:
        return lines
    for rec, chans in zip(li.layer_records, li.channel_image_data):
        name = rec.tagged_blocks.get_data(Tag.UNICODE_LAYER_NAME) if rec.tagged_blocks else None
        if name is None: name = rec.name
        name = name.rstrip('\0').encode('utf-16-le', 'surrogatepass').decode('utf-16-le')
        sect = 0
        blend = rec.blend_mode.value.decode('latin-1')
        if rec.tagged_blocks:
            for t in (Tag.SECTION_DIVIDER_SETTING, Tag.NESTED_SECTION_DIVIDER_SETTING):
                b = rec.tagged_blocks.get_data(t)
                if b is not None:
                    sect = int(b.kind)
                    if b.blend_mode is not None:
                        blend = b.blend_mode.value.decode('latin-1')
                    break
        m = rec.mask_data
        mask = '%d %d %d %d %d' % (m.top, m.left, m.bottom, m.right, m.flags.tobytes()[0]) if m else '-'
        cs = []
        for info, ch in zip(rec.channel_info, chans):
            cid = int(info.id)
            if cid == -2 and m:
                w, hh = m.right - m.left, m.bottom - m.top
            elif cid == -3 and m and m.real_right is not None:
                w, hh = m.real_right - m.real_left, m.real_bottom - m.real_top
            elif cid == -3 and m:
                w, hh = m.right - m.left, m.bottom - m.top
            else:
                w, hh = rec.right - rec.left, rec.bottom - rec.top
            if w <= 0 or hh <= 0 or info.length < 2:
                cs.append('%d:-' % cid)
                continue
            raw = ch.get_data(w, hh, h.depth, h.version)
            cs.append('%d:%s' % (cid, digest(raw, w, hh, h.depth, int(h.color_mode) == 4 and cid >= 0)))
        lines.append('|'.join([name, str(sect), '%d %d %d %d' % (rec.top, rec.left, rec.bottom, rec.right),
                               blend, str(rec.opacity), str(rec.clipping.value if hasattr(rec.clipping, 'value') else int(rec.clipping)),
                               str(rec.flags.tobytes()[0]), mask, ' '.join(cs)]))
    return lines
sys.stdout.reconfigure(encoding='utf-8', errors='replace')
for path in sys.argv[1:]:
    try:
        lines = dump(path)
        print('FILE ' + path)
        for l in lines: print(l)
    except Exception as e:
        print('FAIL ' + path)
)";

QMap<QString, QStringList> oracles(const QStringList& paths)
{
    return psdtest::oracleLines(kOracle, paths);
}

QString fourCC(quint32 k)
{
    const char c[4] = {char(k >> 24), char(k >> 16), char(k >> 8), char(k)};
    return QString::fromLatin1(c, 4);
}

QString digestOf(const DataChannel& c, int type)
{
    const int k = type == ChannelU16 ? 2 : type == ChannelF32 ? 4 : 1;
    QByteArray bytes(c.width() * c.height() * k, 0);
    getData(c, c.rect(), bytes.data(), unsigned(c.width() * k));
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QStringList ourLines(const PsdFileStruct& psd)
{
    QStringList lines;
    for (const PsdLayerRecord& r : psd.layers) {
        QStringList cs;
        for (const PsdChannelEntry& e : r.channels)
            cs << QStringLiteral("%1:%2").arg(e.psdId).arg(e.data ? digestOf(*e.data, psd.channelType) : QStringLiteral("-"));
        const QString mask = r.hasMask ? QStringLiteral("%1 %2 %3 %4 %5")
                                             .arg(r.maskRect.top)
                                             .arg(r.maskRect.left)
                                             .arg(r.maskRect.bottom)
                                             .arg(r.maskRect.right)
                                             .arg(r.maskFlags)
                                       : QStringLiteral("-");
        lines << QStringList{r.name,
                             QString::number(r.sectionType),
                             QStringLiteral("%1 %2 %3 %4").arg(r.rect.top).arg(r.rect.left).arg(r.rect.bottom).arg(r.rect.right),
                             fourCC(r.blendKey),
                             QString::number(qRound(r.opacity * 255)),
                             QString::number(r.clipping),
                             QString::number(r.flags),
                             mask,
                             cs.join(QLatin1Char(' '))}
                     .join(QLatin1Char('|'));
    }
    return lines;
}

QString readRecords(QIODevice* device, PsdFileStruct** keep = nullptr, QStringList* lines = nullptr)
{
    return formattest::errorOf([&] {
        PsdFileStruct psd(device, 1);
        psd.ReadUpToImageData();
        psd.ReadLayerAndMaskInfo();
        if (lines)
            *lines = ourLines(psd);
        (void)keep;
    });
}

TEST(PsdLayerRecords, EverySuiteFileEqualsPsdTools)
{
    const QStringList files = psdtest::suiteFiles();
    const QMap<QString, QStringList> expected = oracles(files);
    ASSERT_EQ(expected.size(), files.size()) << "psd-tools (python3-psd-tools) did not answer for every file";
    int compared = 0, records = 0;
    QStringList unreadable;
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        if (expected[path] == QStringList{QStringLiteral("FAIL")}) {
            unreadable << QFileInfo(path).fileName();
            continue;
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList ours;
        const QString error = readRecords(&file, nullptr, &ours);
        EXPECT_EQ(error, QStringLiteral("(no error)"));
        EXPECT_EQ(ours, expected[path]);
        ++compared;
        records += ours.size();
    }
    EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char(' ')).toStdString();
    EXPECT_GT(compared, 150);
    EXPECT_GT(records, 500);
}

// ---- Damaged layer sections.

using psdtest::put16;
using psdtest::put32;
using psdtest::rgbFileWith;

// One 2 × 2 RGB layer "a" with a transparency channel, RLE rows of the given packed bytes, or
// the given channel data (compression code included) as it stands.
QByteArray oneLayerFile(const QByteArray& rowData, quint16 channelCount = 1, qint32 extraDelta = 0,
                        const QByteArray& channelData = QByteArray(), const QByteArray& name = "a",
                        const QByteArray& blocks = QByteArray())
{
    QByteArray record;
    put32(record, 0);
    put32(record, 0);
    put32(record, 2);
    put32(record, 2);
    put16(record, channelCount);
    QByteArray channel;
    put16(channel, 1);
    put16(channel, quint16(rowData.size() / 2));
    put16(channel, quint16(rowData.size() - rowData.size() / 2));
    channel += rowData;
    if (!channelData.isEmpty())
        channel = channelData;
    for (int i = 0; i < channelCount; ++i) {
        put16(record, quint16(i == 0 ? 0xFFFF : i - 1));
        put32(record, quint32(channel.size()));
    }
    record += "8BIMnorm";
    record.append(char(255)).append(char(0)).append(char(0)).append(char(0));
    QByteArray extra;
    put32(extra, 0);
    put32(extra, 0);
    extra.append(char(name.size())).append(name).append(int((4 - (1 + name.size()) % 4) % 4), '\0');
    extra += blocks;
    put32(record, quint32(extra.size() + extraDelta));
    record += extra;
    QByteArray info;
    put16(info, 1);
    info += record;
    for (int i = 0; i < channelCount; ++i)
        info += channel;
    QByteArray section;
    put32(section, quint32(info.size()));
    section += info;
    put32(section, 0);
    QByteArray b = rgbFileWith(2, section);
    put16(b, 0);
    return b + QByteArray(12, '\x7f');
}

TEST(PsdLayerRecords, DamagedLayerSectionsAreRefused)
{
    const QByteArray good = QByteArray("\x01\x10\x20\x01\x30\x40", 6);
    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"a good record", oneLayerFile(good), "(no error)"},
        {"RLE row longer than the row", oneLayerFile(QByteArray("\xfd\x10\x01\x30\x40\x50", 6)), "Damaged file!"},
        // A literal of one byte and a no-op: the row's second sample is not in the file.
        {"RLE row shorter than the row", oneLayerFile(QByteArray("\x00\x10\x80\x01\x30\x40", 6)), "Damaged file!"},
        {"99 channels", oneLayerFile(good, 99), "Damaged file!"},
        {"extra data past the layer info", oneLayerFile(good, 1, 4000), "Damaged file!"},
        {"cut inside the layer data", oneLayerFile(good).left(70), "Damaged file!"},
        {"raw rows", oneLayerFile(good, 1, 0, QByteArray("\0\0\x10\x20\x30\x40", 6)), "(no error)"},
        // Two rows of two bytes need four: the missing byte is not made up as zero.
        {"raw rows cut short", oneLayerFile(good, 1, 0, QByteArray("\0\0\x10\x20\x30", 5)), "Damaged file!"},
        {"the compression code alone", oneLayerFile(good, 1, 0, QByteArray("\0\0", 2)), "(no error)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = c.bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QStringList lines;
        EXPECT_EQ(readRecords(&buffer, nullptr, &lines), QString::fromLatin1(c.message));
        if (QByteArray(c.message) == "(no error)") {
            ASSERT_EQ(lines.size(), 1);
            EXPECT_TRUE(lines[0].startsWith(QLatin1String("a|0|0 0 2 2|norm|255|0|0|-|-1:")));
        }
    }
}

// Offsets in oneLayerFile's bytes: the record, the length of its extra data, the lengths of its
// mask data and (when the mask data is empty) of its blending ranges.
constexpr int RecordAt = 26 + 4 + 4 + 4 + 4 + 2;
int extraLengthAt(int channels)
{
    return RecordAt + 16 + 2 + 6 * channels + 12;
}

// `bytes` put after the 32-bit length at `at` inside the record's extra data; that length, the
// extra data's and the layer info's and section's grow by their size.
QByteArray insertIntoExtra(QByteArray b, int channels, int at, const QByteArray& bytes)
{
    b.insert(at + 4, bytes);
    const auto grow = [&b, &bytes](int field) {
        quint32 v = quint32(quint8(b[field])) << 24 | quint32(quint8(b[field + 1])) << 16 |
                    quint32(quint8(b[field + 2])) << 8 | quint8(b[field + 3]);
        v += quint32(bytes.size());
        for (int i = 0; i < 4; ++i)
            b[field + i] = char(v >> (24 - 8 * i));
    };
    grow(at);
    grow(extraLengthAt(channels));
    grow(RecordAt - 6);   // the layer info's length
    grow(RecordAt - 10);  // the layer and mask section's length
    return b;
}

// The file of oneLayerFile whose second channel is a user mask (-2) with mask data of 20 bytes,
// all zero: an empty rectangle, default black, flags 0.
QByteArray maskedLayerFile(const QByteArray& rowData)
{
    QByteArray b = oneLayerFile(rowData, 2);
    const int secondId = RecordAt + 16 + 2 + 6;
    b[secondId] = char(0xFF);
    b[secondId + 1] = char(0xFE);
    return insertIntoExtra(b, 2, extraLengthAt(2) + 4, QByteArray(20, '\0'));
}

// The one record of the file, read and handed to check.
void readOne(QByteArray bytes, const std::function<void(const PsdLayerRecord&)>& check)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    PsdFileStruct psd(&buffer, 1);
    EXPECT_EQ(formattest::errorOf([&] {
                  psd.ReadUpToImageData();
                  psd.ReadLayerAndMaskInfo();
              }),
              QStringLiteral("(no error)"));
    EXPECT_EQ(psd.layers.size(), 1u);
    if (psd.layers.size() == 1)
        check(psd.layers.front());
}

// A user mask whose rectangle is empty while its channel holds data takes the layer's rectangle.
TEST(PsdLayerRecords, UserMaskWithoutARectangleTakesTheLayers)
{
    readOne(maskedLayerFile(QByteArray("\x01\x10\x20\x01\x30\x40", 6)), [](const PsdLayerRecord& r) {
        EXPECT_EQ(r.maskRect.Width(), 2);
        EXPECT_EQ(r.maskRect.Height(), 2);
        ASSERT_EQ(r.channels.size(), 2u);
        ASSERT_TRUE(r.channels[1].data);
        EXPECT_EQ(r.channels[1].data->width(), 2);
    });
}

// A record named as a group's divider is one without "lsct"; a record without transparency or name
// is the background; "brst" lists the channels the layer leaves out of blending.
TEST(PsdLayerRecords, DividerNamesBackgroundsAndExcludedChannels)
{
    const QByteArray rows("\x01\x10\x20\x01\x30\x40", 6);
    readOne(oneLayerFile(rows, 1, 0, QByteArray(), "</Layer group>"),
            [](const PsdLayerRecord& r) { EXPECT_EQ(r.sectionType, 3); });
    QByteArray opaque = oneLayerFile(rows, 1, 0, QByteArray(), "");
    opaque[RecordAt + 18] = opaque[RecordAt + 19] = '\0';  // channel 0 instead of transparency
    readOne(opaque, [](const PsdLayerRecord& r) {
        EXPECT_EQ(r.name, QStringLiteral("Background"));
        EXPECT_EQ(r.locks, Layer::LockTransparency | Layer::LockPosition);
    });
    readOne(oneLayerFile(rows, 1, 0, QByteArray(), ""), [](const PsdLayerRecord& r) { EXPECT_TRUE(r.name.isEmpty()); });
    QByteArray brst("8BIMbrst");
    put32(brst, 8);
    put32(brst, 1);
    put32(brst, 2);
    readOne(oneLayerFile(rows, 1, 0, QByteArray(), "a", brst),
            [](const PsdLayerRecord& r) { EXPECT_EQ(r.excluded, (std::set<quint32>{1, 2})); });
    // A Unicode name replaces the byte name unless it is empty.
    for (const auto& [units, name] : {std::pair<QString, QString>{QStringLiteral("\u00e9t\u00e9"), QString::fromUtf8("\xC3\xA9t\xC3\xA9")},
                                      {QString(), QStringLiteral("a")}}) {
        QByteArray luni("8BIMluni");
        put32(luni, quint32(4 + 2 * units.size() + (units.size() % 2 ? 2 : 0)));
        put32(luni, quint32(units.size()));
        for (const QChar ch : units)
            put16(luni, ch.unicode());
        if (units.size() % 2)
            put16(luni, 0);
        const QString expected = name;
        readOne(oneLayerFile(rows, 1, 0, QByteArray(), "a", luni),
                [&expected](const PsdLayerRecord& r) { EXPECT_EQ(r.name, expected); });
    }
}

// A byte name without "luni" reads in the local encoding (UTF-8 here); one that fills the field
// may end inside a character its writer cut, which is left out, while a shorter one that does
// so is of an older character set and keeps a character per byte.
TEST(PsdLayerRecords, ByteNamesCutInsideACharacterLoseOnlyThatCharacter)
{
    if (QTextCodec::codecForLocale()->mibEnum() != 106)
        GTEST_SKIP() << "the local 8-bit encoding is not UTF-8";
    const QByteArray rows("\x01\x10\x20\x01\x30\x40", 6);
    QByteArray e2;
    for (int i = 0; i < 127; ++i)
        e2 += "\xC3\xA9";
    const QString e(QChar(0xE9));
    const struct
    {
        QByteArray bytes;
        QString name;
    } cases[] = {
        {e2 + "\xC3", e.repeated(127)},                                  // 255 bytes, the last character cut
        {"a" + e2, QStringLiteral("a") + e.repeated(127)},                // 255 bytes, whole
        {QByteArray("Caf\xE9"), QStringLiteral("Caf") + e},              // Latin-1, ends like a cut
        {QByteArray(253, 'a') + "\xE9" "b", QString(253, QLatin1Char('a')) + e + "b"}, // Latin-1, full
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().right(16).toStdString());
        ASSERT_LE(c.bytes.size(), 255);
        readOne(oneLayerFile(rows, 1, 0, QByteArray(), c.bytes),
                [&c](const PsdLayerRecord& r) { EXPECT_EQ(r.name, c.name); });
    }
}

// Each four-byte blending range is made non-decreasing from its top value down.
TEST(PsdLayerRecords, BlendingRangesBecomeNonDecreasing)
{
    const QByteArray file = oneLayerFile(QByteArray("\x01\x10\x20\x01\x30\x40", 6));
    const QByteArray ranges("\xc8\x64\x32\x0a\x00\x10\x20\xff", 8);  // 200 100 50 10, 0 16 32 255
    readOne(insertIntoExtra(file, 1, extraLengthAt(1) + 8, ranges), [](const PsdLayerRecord& r) {
        const quint8 want[8] = {10, 10, 10, 10, 0, 16, 32, 255};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(r.blendRanges[i], want[i]) << i;
    });
}

// The placed-layer blocks of the suite's smart objects as psd-tools reads them: unique id, pages,
// anti-alias policy, layer type, the four corners and the warp style.
TEST(PsdLayerRecords, PlacedLayerBlocksEqualPsdTools)
{
    const char* script = R"(
import sys, warnings, logging
warnings.simplefilter('ignore'); logging.disable(logging.CRITICAL)
from psd_tools import PSDImage
from psd_tools.constants import Tag
names = {1: 'Vector', 2: 'Raster', 3: 'Image stack'}
for path in sys.argv[1:]:
    print('FILE ' + path)
    for l in PSDImage.open(path).descendants():
        tb = l._record.tagged_blocks
        d = tb.get_data(Tag.PLACED_LAYER2) if tb else None
        if d is None: continue
        print('|'.join([d.uuid, '%d %d %d' % (d.page, d.total_pages, d.anti_alias),
                        names.get(int(d.layer_type), 'Unknown'), ' '.join('%g' % v for v in d.transform),
                        d.warp[b'warpStyle'].enum.decode()]))
)";
    QStringList files;
    for (const char* f : {"psd-tools/placedLayer.psd", "psd-tools/layers/smartobject-layer.psd",
                          "psd-tools/layers-minimal/smartobject-layer.psd"})
        files << formattest::testdata(QStringLiteral("psd/") + QLatin1String(f));
    const QMap<QString, QStringList> expected = psdtest::oracleLines(script, files);
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_FALSE(expected.value(path).isEmpty());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        PsdFileStruct psd(&file, 1);
        ASSERT_EQ(formattest::errorOf([&] {
                      psd.ReadUpToImageData();
                      psd.ReadLayerAndMaskInfo();
                  }),
                  QStringLiteral("(no error)"));
        QStringList ours;
        for (const PsdLayerRecord& r : psd.layers) {
            if (!r.placed)
                continue;
            const ContainerNode& t = *r.placed;
            QStringList corners;
            for (int i = 0; i < t.FindDataNode("Transformation")->valueCount(); ++i)
                corners << QString::number(t.FindDataNode("Transformation")->GetValueAt(i).toDouble(), 'g', 6);
            ours << QStringList{QString::fromLatin1(t.FindDataNode("Unique ID")->GetValueAt(0).toByteArray()),
                                QStringLiteral("%1 %2 %3")
                                    .arg(t.FindDataNode("Page number")->GetValueAt(0).toUInt())
                                    .arg(t.FindDataNode("Total pages")->GetValueAt(0).toUInt())
                                    .arg(t.FindDataNode("Anti alias policy")->GetValueAt(0).toUInt()),
                                QString::fromLatin1(t.FindDataNode("Placed layer type")->GetValueAt(0).toByteArray()),
                                corners.join(' '),
                                QString::fromLatin1(t.FindChild("warp")
                                                        ->FindChild("warpStyle")
                                                        ->FindDataNode("warpStyle")
                                                        ->GetValueAt(0)
                                                        .toByteArray())}
                        .join('|');
        }
        EXPECT_EQ(ours, expected.value(path));
    }
}

// Hand-made placed-layer blocks: a type of 0 is "Unknown"; a block cut inside its corners keeps
// the fields before them; a damaged warp descriptor leaves the rest of the block as read.
TEST(PsdLayerRecords, PlacedLayerBlockTypesAndCuts)
{
    QByteArray b("plcL", 4);
    put32(b, 3);
    b.append(char(2)).append("id", 2);
    for (quint32 v : {1u, 1u, 16u, 0u})
        put32(b, v);
    const QByteArray head = b;
    for (int i = 0; i < 8; ++i) {
        const double v = 10.0 * i;
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        put32(b, quint32(bits >> 32));
        put32(b, quint32(bits));
    }
    put32(b, 0);
    put32(b, 16);
    QByteArray damagedWarp = b;
    put32(damagedWarp, 1000);  // a name longer than the block
    const ContainerNode::ptr_t whole = ReadPlacedLayerBlock(b), cut = ReadPlacedLayerBlock(head + QByteArray(20, '\0')),
                               damaged = ReadPlacedLayerBlock(damagedWarp);
    EXPECT_EQ(whole->FindDataNode("Placed layer type")->GetValueAt(0).toByteArray(), QByteArray("Unknown"));
    EXPECT_EQ(whole->FindDataNode("Unique ID")->GetValueAt(0).toByteArray(), QByteArray("id"));
    EXPECT_EQ(whole->FindDataNode("Anti alias policy")->GetValueAt(0).toUInt(), 16u);
    EXPECT_EQ(whole->FindDataNode("Transformation")->GetValueAt(7).toDouble(), 70.0);
    EXPECT_EQ(cut->dataNodeCount(), 5);
    EXPECT_EQ(cut->FindDataNode("Transformation")->valueCount(), 0);
    EXPECT_EQ(damaged->dataNodeCount(), 6);
    EXPECT_EQ(ReadPlacedLayerBlock(QByteArray("plcL", 4))->dataNodeCount(), 0);
}

TEST(PsdLayerRecords, MadeFilesOfTheSuite)
{
    struct Case
    {
        const char* file;
        int records;
        const char* message;
    } cases[] = {
        // Its lengths still agree with the layer data; what is cut is the merged image.
        {"made/bad-truncated-in-layers.psd", 3, "(no error)"},
        {"made/im-rgb8-3layers-rle.psd", 3, "(no error)"},
        {"made/im-rgb8-2layers-raw.psd", 2, "(no error)"},
        {"made/im-rgb8-2layers.psb", 2, "(no error)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QFile file(formattest::testdata(QStringLiteral("psd/") + c.file));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList lines;
        EXPECT_EQ(readRecords(&file, nullptr, &lines), QString::fromLatin1(c.message));
        if (c.records) {
            EXPECT_EQ(lines.size(), c.records);
        }
    }
}

}  // namespace

// The document's text-engine data ("Txt2", a global block after the layers) is read into
// globalTextData; a block past the section is not.
TEST(PsdLayerRecords, GlobalTextDataIsReadFromItsBlock)
{
    const QByteArray text("\n\n<<\n\t/DocumentResources\n\t<<\n\t\t/Count 3\n\t>>\n>>");
    QByteArray block("8BIMTxt2");
    put32(block, quint32(text.size()));
    block += text;
    while (block.size() % 4)
        block.append('\0');
    QByteArray section;
    put32(section, 0);  // no layer info
    put32(section, 0);  // no global layer mask
    section += block;
    QByteArray b = rgbFileWith(1, section) + QByteArray(2 + 3, '\0');
    QBuffer buffer(&b);
    buffer.open(QIODevice::ReadOnly);
    PsdFileStruct psd(&buffer, 1);
    psd.ReadUpToImageData();
    psd.ReadLayerAndMaskInfo();
    const ContainerNode::ptr_t txt2 = psd.globalTextData->FindChild("Txt2");
    ASSERT_TRUE(txt2);
    const ContainerNode::ptr_t resources = txt2->FindChild("DocumentResources");
    ASSERT_TRUE(resources);
    EXPECT_EQ(NodeIntAt(resources->FindDataNode("Count"), 0), 3);
}
