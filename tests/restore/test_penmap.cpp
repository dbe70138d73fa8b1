/*
 * Exercises how a pen map record is found, edited, copied between undo states and turned into
 * bytes and back. Two in-memory metadata classes stand in for a document: FindPenMap reads an
 * entry through them, and EditPenMap gets a writable section and leaves a live record in it.
 * Copying the metadata object plays the part of a new undo state, so tests compare record pointers
 * to tell sharing from copying. Random channels come from generators with fixed seeds, which keeps
 * failures repeatable.
 */
#include "restore/pens/PenMap.h"

#include "storage/ChannelType.h"

#include "test_map_io.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QIODevice>
#include <QMap>

#include <map>
#include <random>
#include <vector>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::Document::Filters;
using Orvex::DataStorage::DataChannel;

using retouch_test::readMap;

namespace {

// A document state's metadata as plain maps; copying the object is what an undo state does.
class MemorySection : public MetaDataSection
{
public:
    bool HasValue(const QString& key) const override { return values.contains(key); }
    // A missing key yields an invalid QVariant and does not insert an entry.
    QVariant GetValue(const QString& key) const override { return values.value(key); }
    void SetValue(const QString& key, const QVariant& value) override { values[key] = value; }
    // The pointer refers to the value inside this section's map, or is null when the key is
    // absent. The non-const find detaches a QMap still shared with a copied section, so writing
    // through the pointer leaves the other state's map alone.
    QVariant* valuePtr(const QString& key) override
    {
        auto it = values.find(key);
        return it == values.end() ? nullptr : &it.value();
    }
    QMap<QString, QVariant> values;
};

class MemoryMetaData : public MetaData
{
public:
    const MetaDataSection* GetSection(const QString& path) const override
    {
        auto it = sections.find(path);
        return it == sections.end() ? nullptr : &it->second;
    }
    // Fails with null and a message in error while inTransaction is false. Otherwise it creates
    // the section on first use; std::map keeps the returned address valid when further sections
    // are added. The second argument is ignored.
    MetaDataSection* EditSection(const QString& path, const QString&) override
    {
        if (!inTransaction) {
            error = QStringLiteral("Attempt change document outside transaction\n");
            return nullptr;
        }
        return &sections[path];
    }
    std::map<QString, MemorySection> sections;
    bool inTransaction = true;
    QString error;
};

const QString kPath = QString::fromLatin1(kPenMapSection);
const QString kKey = QString::fromLatin1(kPenMapKey);

// Builds a mostly empty map by drawing 40 horizontal runs of up to 50 pixels, each pixel randomly
// 1, 2 or 4. Runs are cut at the right edge: with w = 150 and x = 120, 30 pixels are written. Both
// w and h must be positive, because they are used as divisors.
DataChannel randomMap(std::mt19937& rng, int w, int h)
{
    DataChannel c(ISize(w, h), DataStorage::ChannelU8);
    std::vector<uint8_t> v(size_t(w) * h, 0);
    for (int i = 0; i < 40; ++i) {
        const int x = int(rng() % w), y = int(rng() % h);
        const uint8_t vals[] = {1, 2, 4};
        for (int k = 0; k < 50 && x + k < w; ++k)
            v[size_t(y) * w + x + k] = vals[rng() % 3];
    }
    DataStorage::setData(c, c.rect(), v.data(), unsigned(w));
    return c;
}

// Covers three cases in turn: no entry, a value of an unrelated type, and a holder of the right
// type with a null pointer. The edit then starts from the null holder, and the last check proves
// that the new record was stored in the document.
TEST(PenMap, MissingOrForeignEntriesGiveNoRecord)
{
    MemoryMetaData doc;
    EXPECT_FALSE(FindPenMap(doc, kPath, kKey));
    doc.sections[kPath].values[kKey] = QVariant(42);
    EXPECT_FALSE(FindPenMap(doc, kPath, kKey));
    doc.sections[kPath].values[kKey] = QVariant::fromValue(VariantDataHolder::ptr_t());
    EXPECT_FALSE(FindPenMap(doc, kPath, kKey));
    // Editing replaces what is not a record by a new one.
    PenMapRecord* rec = EditPenMap(doc, kPath, kKey);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->eventKind, 0);
    EXPECT_EQ(rec->strokeMapCopy.width(), 0);
    EXPECT_TRUE(rec->strokeRectsCopy.isEmpty());
    EXPECT_FALSE(rec->eventData.isValid());
    EXPECT_EQ(FindPenMap(doc, kPath, kKey).get(), rec);
}

TEST(PenMap, EditOutsideTransactionFails)
{
    MemoryMetaData doc;
    doc.inTransaction = false;
    EXPECT_EQ(EditPenMap(doc, kPath, kKey), nullptr);
    EXPECT_EQ(doc.error, QStringLiteral("Attempt change document outside transaction\n"));
}

TEST(PenMap, UndoStatesKeepTheirOwnRecord)
{
    std::mt19937 rng(1);
    MemoryMetaData state1;
    PenMapRecord* first = EditPenMap(state1, kPath, kKey);
    ASSERT_TRUE(first);
    DataChannel strokes = randomMap(rng, 150, 100);
    first->strokeMapCopy = strokes; // first commit: the whole channel
    first->eventKind = 3;
    first->eventPoint = DPoint(4.5, 6.25);
    first->strokeRectsCopy.add(IRect(0, 0, 10, 10));
    const std::vector<uint8_t> original = readMap(first->strokeMapCopy);

    // Copying the variants copies the holder, not the record, so the separation has to happen
    // inside EditPenMap on the next line.
    MemoryMetaData state2 = state1; // the next undo state shares the record
    PenMapRecord* second = EditPenMap(state2, kPath, kKey);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->eventKind, 3);
    EXPECT_EQ(second->eventPoint, DPoint(4.5, 6.25));
    EXPECT_EQ(second->strokeRectsCopy, first->strokeRectsCopy);
    EXPECT_EQ(second->strokeMapCopy.tileAt(0), first->strokeMapCopy.tileAt(0)); // tiles shared
    // A second commit copies only the rectangles it applied.
    const uint8_t four = 4;
    // Differs from strokes just in the filled rectangle. Copying that same rectangle into the
    // second record must therefore make the two maps equal everywhere.
    DataChannel changed = strokes;
    changed.fillRect(IRect(64, 0, 128, 64), &four);
    second->strokeMapCopy.copyRects(changed, RectRegion(IRect(64, 0, 128, 64)), IPoint(0, 0));
    second->eventKind = 5;
    // The first state must survive both the fill and the partial copy, although its tiles were
    // shared with the channels being written.
    EXPECT_EQ(readMap(first->strokeMapCopy), original);
    EXPECT_EQ(first->eventKind, 3);
    EXPECT_EQ(readMap(second->strokeMapCopy), readMap(changed));
    EXPECT_EQ(FindPenMap(state1, kPath, kKey).get(), first);
    EXPECT_EQ(FindPenMap(state2, kPath, kKey).get(), second);
    // An unshared record is edited in place.
    EXPECT_EQ(EditPenMap(state2, kPath, kKey), second);
}

PenMapRecord::ptr_t sampleRecord(std::mt19937& rng, int w, int h)
{
    PenMapRecord::ptr_t rec(new PenMapRecord);
    rec->eventKind = 7;
    rec->eventPoint = DPoint(12.75, -3.5);
    rec->eventData = QVariant(QStringLiteral("line"));
    rec->strokeMapCopy = randomMap(rng, w, h);
    rec->strokeRectsCopy.add(IRect(3, 4, 50, 60));
    rec->strokeRectsCopy.add(IRect(100, 10, 120, 20));
    return rec;
}

TEST(PenMap, ByteFormRoundTrips)
{
    std::mt19937 rng(2);
    for (ISize size : {ISize(0, 0), ISize(1, 1), ISize(130, 70), ISize(300, 257)}) {
        // Clamped to 1 because randomMap cannot take a zero size. For the 0 by 0 case the map is
        // then replaced by an empty channel, while the stroke rectangles and event fields stay
        // filled.
        PenMapRecord::ptr_t rec = sampleRecord(rng, std::max(size.width, 1), std::max(size.height, 1));
        if (size.width == 0)
            rec->strokeMapCopy = DataChannel();
        const QByteArray bytes = rec->toBytes();
        const PenMapRecord::ptr_t back = PenMapRecord::fromBytes(bytes);
        ASSERT_TRUE(back) << size.width;
        EXPECT_EQ(back->eventKind, rec->eventKind);
        EXPECT_EQ(back->eventPoint, rec->eventPoint);
        EXPECT_EQ(back->eventData, rec->eventData);
        EXPECT_EQ(back->strokeMapCopy.size(), rec->strokeMapCopy.size());
        EXPECT_EQ(readMap(back->strokeMapCopy), readMap(rec->strokeMapCopy));
        EXPECT_EQ(back->strokeRectsCopy, rec->strokeRectsCopy);

        // A stored document holds the byte form; reading and editing decode it.
        MemoryMetaData doc;
        doc.sections[kPath].values[kKey] = bytes;
        const PenMapRecord::ptr_t found = FindPenMap(doc, kPath, kKey);
        ASSERT_TRUE(found);
        EXPECT_EQ(readMap(found->strokeMapCopy), readMap(rec->strokeMapCopy));
        PenMapRecord* edited = EditPenMap(doc, kPath, kKey);
        ASSERT_TRUE(edited);
        EXPECT_EQ(edited->eventKind, 7);
        // Getting the same pointer back shows that the edit replaced the stored bytes with the
        // live record; decoding the bytes again would give a different object.
        EXPECT_EQ(FindPenMap(doc, kPath, kKey).get(), edited);
    }
}

TEST(PenMap, DamagedByteFormIsNoRecord)
{
    std::mt19937 rng(3);
    const QByteArray good = sampleRecord(rng, 90, 70)->toBytes();
    // Every truncation, and single flipped bytes, must fail cleanly or decode to a valid record.
    for (int n = 0; n < good.size(); ++n)
        EXPECT_FALSE(PenMapRecord::fromBytes(good.left(n))) << "length " << n;
    for (int i = 0; i < good.size(); ++i) {
        QByteArray bad = good;
        // XOR with a non-zero constant changes the byte whatever its value was.
        bad[i] = char(bad[i] ^ 0x5a);
        PenMapRecord::ptr_t r = PenMapRecord::fromBytes(bad);
        // Either outcome is accepted, since a flip may land in a field where another value is
        // still legal. A decoded record must still have a readable map of matching size.
        if (r) {
            const std::vector<uint8_t> v = readMap(r->strokeMapCopy);
            EXPECT_EQ(v.size(), size_t(r->strokeMapCopy.width()) * size_t(r->strokeMapCopy.height()));
        }
    }
    // A header claiming a huge map with a tiny payload is refused before anything is allocated.
    QByteArray huge;
    {
        QDataStream s(&huge, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_5_15);
        // qCompress puts the uncompressed length in the first four bytes, high byte first.
        // Overwriting them with 900000000 (bytes 35 a4 e9 00 in hex) makes the prefix agree with
        // 30000 by 30000 one-byte pixels, though the data really unpacks to 16 bytes. Comparing
        // the prefix with the dimensions alone would not expose it.
        QByteArray packed = qCompress(QByteArray(16, '\0'));
        const quint32 claimed = 30000u * 30000u;
        packed[0] = char(claimed >> 24);
        packed[1] = char(claimed >> 16);
        packed[2] = char(claimed >> 8);
        packed[3] = char(claimed);
        // The casts fix the width of each integer in the stream, so they must stay in step with
        // what fromBytes reads.
        s << quint32(0x504d4150) << quint32(1) << qint32(0) << 0.0 << 0.0 << QVariant() << qint32(30000)
          << qint32(30000) << packed << quint32(0);
    }
    EXPECT_FALSE(PenMapRecord::fromBytes(huge));
    MemoryMetaData doc;
    // A damaged stored entry behaves like a missing one: finding gives nothing, and editing starts
    // an empty record.
    doc.sections[kPath].values[kKey] = good.left(good.size() / 2);
    EXPECT_FALSE(FindPenMap(doc, kPath, kKey));
    PenMapRecord* fresh = EditPenMap(doc, kPath, kKey);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->strokeMapCopy.width(), 0);
}

// Repeated calls must return one id. Qt hands out ids for custom types at run time, so the name is
// what identifies the type across runs, and the test pins its exact spelling.
TEST(PenMap, RegisteredTypeName)
{
    const int id = variantDataHolderMetaTypeId();
    EXPECT_EQ(id, variantDataHolderMetaTypeId());
    EXPECT_STREQ(QMetaType::typeName(id), "Orvex::Document::VariantDataHolder::ptr_t");
}

} // namespace
