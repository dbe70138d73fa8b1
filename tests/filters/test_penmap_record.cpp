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

void putValue(WorkSpace& ws, const QVariant& value)
{
    ws.BeginTransaction(QStringLiteral("t"), QString(), 5);
    ws.EditMetaData(kPenMapSectionPath)->SetValue(kPenMapEntry, value);
    ws.CommitTransaction();
}

} // namespace

TEST(PenMapRecord, MissingOrForeignEntriesGiveNoRecord)
{
    ensureApp();
    Plain p;
    EXPECT_FALSE(findPenMapHolder(nullptr));
    EXPECT_FALSE(findPenMapHolder(p.ws().GetDocument().get()));
    for (const QVariant& foreign : {QVariant(42), QVariant::fromValue(VariantDataHolder::ptr_t()),
                                    QVariant::fromValue(VariantDataHolder::ptr_t(new VariantDataHolder()))}) {
        putValue(p.ws(), foreign);
        EXPECT_FALSE(findPenMapHolder(p.ws().GetDocument().get()));
    }
    // Editing puts a new record in place of what is not one.
    p.ws().BeginTransaction(QStringLiteral("t"), QString(), 5);
    PenMapHolder* rec = editPenMapHolder(p.ws());
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->strokeEnd.kind, 0);
    EXPECT_EQ(rec->strokeEnd.point, DPoint(0, 0));
    EXPECT_FALSE(rec->strokeEnd.data.isValid());
    EXPECT_EQ(rec->strokeMap.width(), 0);
    EXPECT_TRUE(rec->strokeRects.isEmpty());
    p.ws().CommitTransaction();
    EXPECT_EQ(findPenMapHolder(p.ws().GetDocument().get()), rec);
}

TEST(PenMapRecord, EditOutsideTransactionGivesNone)
{
    ensureApp();
    Plain p;
    EXPECT_FALSE(p.ws().InTransaction());
    EXPECT_EQ(editPenMapHolder(p.ws()), nullptr);
}

TEST(PenMapRecord, UndoStatesKeepTheirOwnRecord)
{
    ensureApp();
    std::mt19937 rng(1);
    Plain p;
    WorkSpace& ws = p.ws();
    const DataChannel strokes = randomMap(rng, 150, 100);
    ws.BeginTransaction(QStringLiteral("first"), QString(), 5);
    PenMapHolder* first = editPenMapHolder(ws);
    ASSERT_TRUE(first);
    first->strokeMap = strokes; // first commit: the whole channel
    first->strokeEnd.kind = 3;
    first->strokeEnd.point = DPoint(4.5, 6.25);
    first->strokeRects.add(IRect(0, 0, 10, 10));
    ws.CommitTransaction();
    const std::vector<uint8_t> original = channelBytes(strokes);

    ws.BeginTransaction(QStringLiteral("second"), QString(), 5);
    PenMapHolder* second = editPenMapHolder(ws);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->strokeEnd.kind, 3);
    EXPECT_EQ(second->strokeEnd.point, DPoint(4.5, 6.25));
    EXPECT_EQ(second->strokeRects, first->strokeRects);
    EXPECT_EQ(second->strokeMap.tileAt(0), first->strokeMap.tileAt(0)) << "tiles shared";
    // A later commit copies only the rectangles it applied.
    const uint8_t four = 4;
    DataChannel changed = strokes;
    changed.fillRect(IRect(64, 0, 128, 64), &four);
    second->strokeMap.copyRects(changed, RectRegion(IRect(64, 0, 128, 64)), IPoint(0, 0));
    second->strokeEnd.kind = 1;
    ws.CommitTransaction();
    EXPECT_EQ(channelBytes(first->strokeMap), original);
    EXPECT_EQ(first->strokeEnd.kind, 3);
    EXPECT_EQ(channelBytes(second->strokeMap), channelBytes(changed));
    EXPECT_EQ(second->strokeMap.tileAt(2), first->strokeMap.tileAt(2)) << "untouched tiles stay shared";

    EXPECT_EQ(findPenMapHolder(ws.GetDocument().get()), second);
    ws.Undo();
    EXPECT_EQ(findPenMapHolder(ws.GetDocument().get()), first);
    ws.Redo();
    EXPECT_EQ(findPenMapHolder(ws.GetDocument().get()), second);
}

TEST(PenMapRecord, RegisteredTypeName)
{
    ensureApp();
    Plain p;
    const int id = qMetaTypeId<VariantDataHolder::ptr_t>();
    EXPECT_STREQ(QMetaType::typeName(id), "Orvex::Document::VariantDataHolder::ptr_t");
}
