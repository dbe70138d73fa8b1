// Files the writer did not make: a written file taken apart into its block containers and put
// back with one block damaged (sizes, repeats, cuts), every directory's CRC made right again so
// that the damage reaches the block readers; and saves whose device fails part way.
#include "format_test_support.h"
#include "orvex_test_support.h"
#include "document/layers/RasterLayer.h"
#include "formats/manager/FileFormatManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <zlib.h>

using namespace orvextest;

namespace {

// ---- A container tree read from the layout alone (not by the reader under test)

struct Container;
struct Entry
{
    quint32 word = 0;  // tag word as stored (bit 31: 64-bit size)
    QByteArray leaf;
    std::shared_ptr<Container> sub;
};
struct Container
{
    QByteArray header;
    std::vector<Entry> entries;
};

quint32 le32(const QByteArray& b, qint64 at)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(b[int(at + i)]);
    return v;
}

quint32 crcOf(const QByteArray& b)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef*>(b.constData()), uInt(b.size())));
}

// The container in b, or none when its last bytes are not a directory with a matching CRC.
std::shared_ptr<Container> parse(const QByteArray& b, int depth = 0)
{
    if (b.size() < 8 || depth > 40)
        return nullptr;
    const qint64 length = le32(b, b.size() - 4);
    if (length < 4 || length + 4 > b.size())
        return nullptr;
    qint64 pos = b.size() - 4 - length;
    const qint64 dirStart = pos;
    std::vector<std::pair<quint32, quint64>> stored;
    while (pos < b.size() - 8) {
        const quint32 word = le32(b, pos);
        const int width = (word & 0x80000000u) ? 12 : 8;
        if (pos + width > b.size() - 8)
            return nullptr;
        quint64 size = le32(b, pos + 4);
        if (width == 12)
            size |= quint64(le32(b, pos + 8)) << 32;
        stored.emplace_back(word, size);
        pos += width;
    }
    if (pos != b.size() - 8 || le32(b, pos) != crcOf(b.mid(int(dirStart), int(pos - dirStart))))
        return nullptr;
    quint64 total = 0;
    for (const auto& s : stored)
        total += s.second;
    if (total > quint64(dirStart))
        return nullptr;
    auto c = std::make_shared<Container>();
    qint64 at = dirStart - qint64(total);
    c->header = b.left(int(at));
    for (const auto& [word, size] : stored) {
        Entry e;
        e.word = word;
        const QByteArray bytes = b.mid(int(at), int(size));
        const quint32 tag = word & 0xFFFFFFu;
        if (tag != OrvexTag::TileTable && tag != OrvexTag::TileTableV1)
            e.sub = parse(bytes, depth + 1);
        if (!e.sub)
            e.leaf = bytes;
        c->entries.push_back(e);
        at += qint64(size);
    }
    return c;
}

enum class Damage { SizeZero, SizeAllOnes, SizeOnePast, SizeOneShort, SizeHuge64, Dropped, Repeated, CutToHalf, CutToFour };

struct Writer
{
    int target = -1;  // the entry counted in visiting order that takes the damage
    Damage damage = Damage::Dropped;
    int counter = 0;
};

QByteArray serialise(const Container& c, Writer& w);

QByteArray bodyOf(const Entry& e, Writer& w)
{
    return e.sub ? serialise(*e.sub, w) : e.leaf;
}

void put32(QByteArray& out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

void appendEntry(QByteArray& dir, quint32 word, quint64 size)
{
    put32(dir, word);
    put32(dir, quint32(size));
    if (word & 0x80000000u)
        put32(dir, quint32(size >> 32));
}

QByteArray serialise(const Container& c, Writer& w)
{
    QByteArray body, dir;
    for (const Entry& e : c.entries) {
        const bool hit = w.counter++ == w.target;
        QByteArray bytes = bodyOf(e, w);
        quint32 word = e.word;
        quint64 size = quint64(bytes.size());
        if (hit) {
            switch (w.damage) {
            case Damage::SizeZero: size = 0; break;
            case Damage::SizeAllOnes: size = 0xFFFFFFFFu; break;
            case Damage::SizeOnePast: size += 1; break;
            case Damage::SizeOneShort: size -= 1; break;
            case Damage::SizeHuge64: word |= 0x80000000u; size = quint64(1) << 40; break;
            case Damage::Dropped: continue;
            case Damage::Repeated:
                body += bytes;
                appendEntry(dir, word, size);
                break;
            case Damage::CutToHalf: bytes.truncate(bytes.size() / 2); size = quint64(bytes.size()); break;
            case Damage::CutToFour: bytes.truncate(4); size = quint64(bytes.size()); break;
            }
        }
        body += bytes;
        appendEntry(dir, word, size);
    }
    QByteArray out = c.header + body + dir;
    put32(out, crcOf(dir));
    put32(out, quint32(dir.size() + 4));
    return out;
}

QByteArray damaged(const Container& root, int target, Damage damage)
{
    Writer w;
    w.target = target;
    w.damage = damage;
    return QByteArray(OrvexMagic, 8) + serialise(root, w);
}

int entryCount(const Container& root)
{
    Writer w;
    serialise(root, w);
    return w.counter;
}

// Every reading slot of the format over the bytes; each refusal must carry a message.
struct Slots
{
    bool document = false, plane = false, info = false, thumbnail = false;
};

Slots readEverySlot(const QByteArray& bytes)
{
    Slots s;
    FileFormatOrvex format;
    auto refused = [&format](bool ok) {
        EXPECT_TRUE(ok || !format.GetLastError().isEmpty());
        return ok;
    };
    {
        DocumentList list;
        QBuffer b;
        b.setData(bytes);
        s.document = refused(format.LoadData(&b, list, nullptr));
    }
    {
        QBuffer b;
        b.setData(bytes);
        PixelPlane plane;
        ProfilePtr profile;
        MetaData::ptr_t meta(new MetaData());
        s.plane = refused(format.LoadPlane(&b, plane, profile, meta, nullptr, nullptr));
    }
    {
        QBuffer b;
        b.setData(bytes);
        ImageInfo info;
        s.info = refused(format.GetImageInfo(&b, &info));
    }
    for (int side : {256, 1024}) {
        QBuffer b;
        b.setData(bytes);
        QImage image;
        s.thumbnail = refused(format.LoadThumbnail(&b, &image, side, nullptr)) || s.thumbnail;
    }
    return s;
}

DocumentData::ptr_t layeredDocument()
{
    DocumentData::ptr_t doc = newDocument(150, 100);
    doc->SetColorInfo(GetDefaultProfile(2));
    RasterLayer* a = addLayer(*doc, new RasterLayer(), QStringLiteral("Noisy"));
    a->SetPlane(patternPlane(150, 100, ChannelU8, 3));
    DataChannel::ptr_t mask(new DataChannel(ISize(150, 100), ChannelU8));
    const quint8 full = 255;
    mask->fillRect(IRect(10, 10, 90, 70), &full);
    a->SetMask(mask);
    RasterLayer* b = addLayer(*doc, new RasterLayer(), QStringLiteral("Small"));
    b->SetPlane(patternPlane(70, 65, ChannelU8, 4));
    b->SetPixelOffset(12, -3);
    return doc;
}

QByteArray layeredFile(int compression)
{
    DocumentList list;
    list.entries.push_back({layeredDocument(), QStringLiteral("doc")});
    return saveList(list, *patternPlane(150, 100, ChannelU8, 5), compression);
}

// (offset, length) of each tile record of a tile store block: the kind byte, then records of a
// 16-bit length and that many bytes.
std::vector<std::pair<int, int>> recordsOf(const QByteArray& store)
{
    std::vector<std::pair<int, int>> spans;
    for (int p = 1; p + 2 <= store.size();) {
        const int len = quint8(store[p]) | (quint8(store[p + 1]) << 8);
        spans.emplace_back(p, len);
        p += 2 + len;
    }
    return spans;
}

QByteArray withRecordCut(const QByteArray& store, int at, int len, int keep)
{
    QByteArray cut = store;
    cut.remove(at + 2 + keep, len - keep);
    cut[at] = char(keep & 0xFF);
    cut[at + 1] = char(keep >> 8);
    return cut;
}

const char* nameOf(Damage d)
{
    static const char* names[] = {"size 0", "size 2^32-1", "size one past", "size one short", "64-bit size 2^40",
                                  "dropped", "repeated", "cut to half", "cut to four bytes"};
    return names[int(d)];
}

}  // namespace

TEST(OrvexHostileFiles, TheTreeReaderOfTheseTestsRebuildsTheWrittenFile)
{
    const QByteArray good = layeredFile(2);
    const std::shared_ptr<Container> root = parse(good.mid(8));
    ASSERT_TRUE(root);
    EXPECT_TRUE(damaged(*root, -1, Damage::Dropped) == good);
    // documents, groups, layers, planes and the tile store are all reached
    EXPECT_GT(entryCount(*root), 12);
}

// Each block of the file damaged in turn: every slot refuses it with a message or reads it,
// never a crash, an overread (AddressSanitizer runs) or a hang.
TEST(OrvexHostileFiles, EveryBlockDamagedInTurnIsRefusedWithAMessageOrRead)
{
    const QByteArray good = layeredFile(2);
    const std::shared_ptr<Container> root = parse(good.mid(8));
    ASSERT_TRUE(root);
    const int n = entryCount(*root);
    for (Damage d : {Damage::SizeZero, Damage::SizeAllOnes, Damage::SizeOnePast, Damage::SizeOneShort,
                     Damage::SizeHuge64, Damage::Dropped, Damage::Repeated, Damage::CutToHalf, Damage::CutToFour}) {
        for (int k = 0; k < n; ++k) {
            SCOPED_TRACE(testing::Message() << nameOf(d) << " at entry " << k);
            readEverySlot(damaged(*root, k, d));
        }
    }
}

// A coded tile record cut short (to half, or to nothing) holds fewer samples than a tile: a slot
// that needs the tile (the layers, the flattened image or the preview) must refuse the file
// rather than show a picture with a hole. Raw, deflated, predicted and lossy tiles alike.
TEST(OrvexHostileFiles, ATileRecordCutShortIsNeverReadAsWhole)
{
    for (int compression : {0, 1, 2, 3}) {
        const QByteArray good = layeredFile(compression);
        if (compression == 3)
            writeSeedIfAsked(good);  // the fuzz target's seed of lossy layer tiles
        const std::shared_ptr<Container> root = parse(good.mid(8));
        ASSERT_TRUE(root);
        int coded = 0;
        for (Entry& store : root->entries) {
            if ((store.word & 0xFFFFFFu) != OrvexTag::TileTable)
                continue;
            const QByteArray records = store.leaf;
            for (const auto& [at, len] : recordsOf(records)) {
                if (len <= 1)
                    continue;  // a uniform 8-bit tile is one stored sample
                ++coded;
                for (int keep : {len / 2, 0}) {
                    SCOPED_TRACE(testing::Message() << "compression " << compression << ", kind "
                                                    << int(quint8(records[0])) << ", record at " << at << " of "
                                                    << len << " bytes cut to " << keep);
                    store.leaf = withRecordCut(records, at, len, keep);
                    const Slots s = readEverySlot(damaged(*root, -1, Damage::Dropped));
                    EXPECT_FALSE(s.document && s.plane && s.thumbnail);
                }
            }
            store.leaf = records;
        }
        EXPECT_GT(coded, 4) << compression;
    }
}

namespace {

// A device that takes the first `room` bytes and then fails every write, as a full disk does.
class FillingDevice : public QBuffer
{
public:
    explicit FillingDevice(qint64 room) : m_room(room) {}

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        const qint64 n = std::min(len, m_room - pos());
        if (n <= 0)
            return -1;
        return QBuffer::writeData(data, n);
    }

private:
    qint64 m_room;
};

}  // namespace

TEST(OrvexHostileFiles, ASaveWhoseDeviceFillsUpFailsWithAMessage)
{
    DocumentList list;
    list.entries.push_back({layeredDocument(), QStringLiteral("doc")});
    const PixelPlane::ptr_t flat = patternPlane(150, 100, ChannelU8, 5);
    const QByteArray whole = saveList(list, *flat);
    ASSERT_GT(whole.size(), 1000);
    for (qint64 room : {qint64(0), qint64(7), qint64(8), qint64(100), qint64(whole.size() / 2),
                        qint64(whole.size() - 8), qint64(whole.size() - 1)}) {
        SCOPED_TRACE(room);
        FileFormatOrvex format;
        SaveOptionsPtr options = format.CreateSaveOptions(2, -1, flat->size(), 0x7FF, 0, QString());
        format.SetSaveDocument(options, list, *flat);
        FillingDevice device(room);
        device.open(QIODevice::ReadWrite);
        options->device = &device;
        EXPECT_FALSE(format.Save(options, nullptr));
        EXPECT_FALSE(format.GetLastError().isEmpty());
    }
}

// The file size limit stands in for a full disk: the writes past it fail with EFBIG.
TEST(OrvexHostileFiles, ASaveThatRunsOutOfRoomLeavesTheTargetAsItWas)
{
    const QByteArray before("the file the user had");
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.orvex");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write(before) == before.size() && old.flush());
    old.close();
    const PixelPlane::ptr_t plane = patternPlane(600, 600, ChannelU8, 8);  // ~700 KB of noise
    FileFormatManager::Switches on;
    on.native = true;
    FileFormatManager m(on);
    m.SetSilent(true);
    SaveOptionsPtr options = m.PrepareSave(path, *plane, MetaData::ptr_t(new MetaData()), QString());
    ASSERT_TRUE(options);

    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = limit;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = m.Save(options, nullptr);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_TRUE(m.GetLastError().contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
        << m.GetLastError().toStdString();
    EXPECT_EQ(formattest::readFile(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.orvex"});
}
