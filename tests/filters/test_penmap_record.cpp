// The stroke-map record in the document metadata: lookup and get-or-create against the real
// workspace, copy-on-write between undo states (the map's tiles shared), and foreign values.

#include "filter_test_support.h"

#include "document/data/DocumentData.h"
#include "document/metadata/MetaData.h"
#include "filters/retouch/PenMapHolder.h"
#include "storage/ChannelType.h"

#include <gtest/gtest.h>

#include <QMetaType>

#include <random>

using namespace FilterTest;
using Orvex::DataStorage::DataChannel;

namespace {

// A map of zeros with 40 horizontal runs of up to 50 pixels, whose values are drawn pixel by pixel
// from 1, 2 and 4. Runs stop at the right edge, and later ones write over earlier ones. The same
// generator state gives the same map.
DataChannel randomMap(std::mt19937& rng, int w, int h)
{
    DataChannel c(ISize(w, h), Orvex::DataStorage::ChannelU8);
    std::vector<uint8_t> v(size_t(w) * size_t(h), 0);
    const uint8_t values[] = {1, 2, 4};
    for (int i = 0; i < 40; ++i) {
        const int x = int(rng() % unsigned(w)), y = int(rng() % unsigned(h));
        for (int k = 0; k < 50 && x + k < w; ++k)
            v[size_t(y) * size_t(w) + size_t(x + k)] = values[rng() % 3];
    }
    // The vector has no padding between rows, so its row step is the width.
    Orvex::DataStorage::setData(c, c.rect(), v.data(), unsigned(w));
    return c;
}

// A workspace whose filter is gone, so that the test alone writes the record.
struct Plain
{
    explicit Plain(int w = 150, int h = 100) : b(makePhoto(w, h)) { b.ws->SetFilter(nullptr); }
    WorkSpace& ws() { return *b.ws; }
    Bench b;
};

// Writes any value into the record's place in a transaction of its own, going around EditPenMap.
// That is how the tests get an entry that is no record.
void putValue(WorkSpace& ws, const QVariant& value)
{
    ws.BeginTransaction(QStringLiteral("t"), QString(), 5);
    ws.EditMetaData(kPenMapSectionPath)->SetValue(kPenMapEntry, value);
    ws.CommitTransaction();
}

} // namespace

// First looks up with no document and with no entry, then with entries of the wrong kind, and
// finally edits over the last of those.
TEST(PenMapRecord, MissingOrForeignEntriesGiveNoRecord)
{
    ensureApp();
    Plain p;
    EXPECT_FALSE(FindPenMap(nullptr, kPenMapSectionPath, kPenMapEntry));
    EXPECT_FALSE(FindPenMap(p.ws().GetDocument().get(), kPenMapSectionPath, kPenMapEntry));
    for (const QVariant& foreign : {QVariant(42), QVariant::fromValue(VariantDataHolder::ptr_t()),
                                    QVariant::fromValue(VariantDataHolder::ptr_t(new VariantDataHolder()))}) {
        // The entries are a number, a null holder of the right pointer type, and a holder that is
        // not a record. Together they test the variant's type, the pointer and the class of the
        // object.
        putValue(p.ws(), foreign);
        EXPECT_FALSE(FindPenMap(p.ws().GetDocument().get(), kPenMapSectionPath, kPenMapEntry));
    }
    // Editing puts a new record in place of what is not one.
    p.ws().BeginTransaction(QStringLiteral("t"), QString(), 5);
    PenMapHolder* rec = EditPenMap(p.ws(), kPenMapSectionPath, kPenMapEntry);
    ASSERT_TRUE(rec);
    // The record is new, so its fields have their starting values and nothing of the foreign
    // entry.
    EXPECT_EQ(rec->eventKind, 0);
    EXPECT_EQ(rec->eventPoint, DPoint(0, 0));
    EXPECT_FALSE(rec->eventData.isValid());
    EXPECT_EQ(rec->strokeMapCopy.width(), 0);
    EXPECT_TRUE(rec->strokeRectsCopy.isEmpty());
    p.ws().CommitTransaction();
    // The same address after the commit: the transaction keeps the record that was edited and does
    // not store a copy of it.
    EXPECT_EQ(FindPenMap(p.ws().GetDocument().get(), kPenMapSectionPath, kPenMapEntry), rec);
}

// The edit has to refuse with null, as there is no open state that a new record could go into.
// Callers must check the result.
TEST(PenMapRecord, EditOutsideTransactionGivesNone)
{
    ensureApp();
    Plain p;
    EXPECT_FALSE(p.ws().InTransaction());
    EXPECT_EQ(EditPenMap(p.ws(), kPenMapSectionPath, kPenMapEntry), nullptr);
}

// Two transactions each edit the record. The second must get a copy, because the first record now
// belongs to an undo state.
TEST(PenMapRecord, UndoStatesKeepTheirOwnRecord)
{
    ensureApp();
    std::mt19937 rng(1);
    Plain p;
    WorkSpace& ws = p.ws();
    const DataChannel strokes = randomMap(rng, 150, 100);
    ws.BeginTransaction(QStringLiteral("first"), QString(), 5);
    PenMapHolder* first = EditPenMap(ws, kPenMapSectionPath, kPenMapEntry);
    ASSERT_TRUE(first);
    first->strokeMapCopy = strokes; // first commit: the whole channel
    first->eventKind = 3;
    first->eventPoint = DPoint(4.5, 6.25);
    first->strokeRectsCopy.add(IRect(0, 0, 10, 10));
    ws.CommitTransaction();
    // Taken before the second edit, so it can show later that writing to the second record left
    // the first as it was.
    const std::vector<uint8_t> original = channelBytes(strokes);

    ws.BeginTransaction(QStringLiteral("second"), QString(), 5);
    PenMapHolder* second = EditPenMap(ws, kPenMapSectionPath, kPenMapEntry);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->eventKind, 3);
    EXPECT_EQ(second->eventPoint, DPoint(4.5, 6.25));
    EXPECT_EQ(second->strokeRectsCopy, first->strokeRectsCopy);
    // Compares tile addresses and not contents: the copied record refers to the same tiles until
    // one of them is written.
    EXPECT_EQ(second->strokeMapCopy.tileAt(0), first->strokeMapCopy.tileAt(0)) << "tiles shared";
    // A later commit copies only the rectangles it applied.
    const uint8_t four = 4;
    // A copy of the channel, filled in one rectangle; strokes itself stays as it was.
    DataChannel changed = strokes;
    changed.fillRect(IRect(64, 0, 128, 64), &four);
    // The copied rectangle is exactly the filled one, so the second map must then equal changed
    // everywhere. Tile 2 lies outside it and has to remain the first record's tile.
    second->strokeMapCopy.copyRects(changed, RectRegion(IRect(64, 0, 128, 64)), IPoint(0, 0));
    second->eventKind = 1;
    ws.CommitTransaction();
    EXPECT_EQ(channelBytes(first->strokeMapCopy), original);
    EXPECT_EQ(first->eventKind, 3);
    EXPECT_EQ(channelBytes(second->strokeMapCopy), channelBytes(changed));
    EXPECT_EQ(second->strokeMapCopy.tileAt(2), first->strokeMapCopy.tileAt(2)) << "untouched tiles stay shared";

    EXPECT_EQ(FindPenMap(ws.GetDocument().get(), kPenMapSectionPath, kPenMapEntry), second);
    ws.Undo();
    // Undo and redo bring back the records themselves, compared by address. The plain pointers
    // stay usable because the undo history keeps both states.
    EXPECT_EQ(FindPenMap(ws.GetDocument().get(), kPenMapSectionPath, kPenMapEntry), first);
    ws.Redo();
    EXPECT_EQ(FindPenMap(ws.GetDocument().get(), kPenMapSectionPath, kPenMapEntry), second);
}

TEST(PenMapRecord, RasterLayersAreFoundByIdAndOthersGiveTheEmptyHolder)
{
    ensureApp();
    Plain p;
    const DocumentData* doc = p.ws().GetDocument().get();
    ASSERT_TRUE(doc->FindLayer(1));
    // The addresses of the handles are compared, which works because both calls return references.
    // A returned copy would have an address of its own.
    EXPECT_EQ(&FindRasterLayer(doc, 1), &doc->FindLayer(1)) << "the layer's own holder";
    const Layer::ptr_t& missing = FindRasterLayer(doc, 999);
    EXPECT_FALSE(missing);
    // A null document gives the same empty holder as an unknown id, so the returned reference is
    // valid in both cases and the caller has just the handle to test.
    EXPECT_EQ(&FindRasterLayer(nullptr, 1), &missing) << "one shared empty holder";
}

TEST(PenMapRecord, RegisteredTypeName)
{
    ensureApp();
    Plain p;
    const int id = qMetaTypeId<VariantDataHolder::ptr_t>();
    // Qt registers the type under the text given, so the fully qualified spelling matters; a
    // shorter one would be another name.
    EXPECT_STREQ(QMetaType::typeName(id), "Orvex::Document::VariantDataHolder::ptr_t");
}
