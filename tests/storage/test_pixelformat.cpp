/*
 * Checks how a pixel format turns a list of channel entries into offsets, slots, a pixel size and
 * a common type, and how ids, type codes and masks map to names, byte sizes and colour models. An
 * id is also a bit position in a mask, so 0x201c stands for ids 2, 3, 4 and 13. Formats built by
 * different constructors go through expectConsistent, which derives the same values again from ids
 * and types. The tests share no state and need no order among themselves.
 */
#include "storage/ChannelId.h"
#include "storage/ChannelTypeName.h"
#include "storage/PixelFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Orvex::DataStorage;
using E = PixelFormat::Entry;

namespace {

// Offsets, pixel size and common type recomputed from the entries alone, as an independent oracle.
void expectConsistent(const PixelFormat& f)
{
    int off = 0;
    // A format without entries has common type 0, so type(0) is read only when there is an entry.
    ChannelType common = f.count() ? f.type(0) : 0;
    for (int i = 0; i < f.count(); ++i) {
        EXPECT_EQ(f.offset(i), off) << "entry " << i;
        off += elementSizeOf(f.type(i));
        // One differing type turns common to 0 for good: a later entry either differs again or has
        // type 0 itself.
        if (f.type(i) != common)
            common = 0;
    }
    EXPECT_EQ(f.pixelSize(), off);
    EXPECT_EQ(f.commonType(), common);
    for (int id = 0; id < ChannelIds::SlotCount; ++id) {
        // The first entry with an id owns its slot, and an absent id gives -1. Id 0 is looked up
        // as well, so a format that received id 0 or a repeated id through add() does not satisfy
        // this loop until update() has run.
        int first = -1;
        for (int i = 0; i < f.count() && first < 0; ++i)
            if (f.id(i) == id)
                first = i;
        EXPECT_EQ(f.slot(id), first) << "id " << id;
    }
}

}  // namespace

TEST(ChannelIdTest, NamesAndElementSizes)
{
    // The position in the table is the channel id, so the order of the strings matters.
    const char* expected[] = {"(None)", "Gray", "Red", "Green", "Blue", "Cyan", "Magenta", "Yellow", "Black",
                              "L", "A", "B", "Indexed", "Alpha", "Mask", "Selection", "Extra", "VMask"};
    for (int id = 0; id < 18; ++id)
        EXPECT_STREQ(channelTypeName(unsigned(id)), expected[id]);
    // Ids 18 to 25 are the eight user types, numbered from 0, so 25 gives 7. From 26 on, and for
    // -1 after its conversion to unsigned, the name is the error text.
    EXPECT_STREQ(channelTypeName(18u), "(UserType0)");
    EXPECT_STREQ(channelTypeName(25u), "(UserType7)");
    for (int id : {26, 30, 31, -1, 1000})
        EXPECT_STREQ(channelTypeName(unsigned(id)), "(wrong channel id)");

    EXPECT_EQ(elementSizeOf(ChannelU8), 1);
    EXPECT_EQ(elementSizeOf(ChannelU16), 2);
    EXPECT_EQ(elementSizeOf(ChannelF32), 4);
    EXPECT_EQ(elementSizeOf(ChannelF64), 8);
    // A positive type code is its own size in bytes, while the named types have negative codes.
    EXPECT_EQ(elementSizeOf(3), 3);
    EXPECT_EQ(elementSizeOf(0), 0);
}

TEST(ChannelIdTest, ColorModelOfMask)
{
    // Ids from 13 up do not change the model: 0x201c adds id 13 to red, green and blue and still
    // gives 2. An incomplete set such as 0xc, or a mix of two models such as 0x1e2, gives 0.
    struct Case { unsigned mask; int model; } cases[] = {
        {0x2, 1}, {0x201c, 2}, {0x1c, 2}, {0x1e0, 3}, {0xe00, 4}, {0x1000, 5}, {0xc, 0}, {0x1002, 0},
        {0, 0}, {0x3e000, 0}, {0x7fffe01c, 2}, {0x1e2, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatColorModel(c.mask), c.model) << std::hex << c.mask;
}

TEST(ChannelIdTest, IteratorVisitsSetBitsAscending)
{
    // The masks include the empty one and both end bits, 0 and 31.
    for (unsigned mask : {0u, 0x4002u, 0x40000000u, 0x7ffffffeu, 0x80000001u, 0x1u, 0x2468aceu}) {
        std::vector<int> got, want;
        for (ChannelIdIterator it(mask); !it.atEnd(); ++it)
            got.push_back(*it);
        for (int b = 0; b < 32; ++b)
            if (mask & (1u << b))
                want.push_back(b);
        EXPECT_EQ(got, want) << std::hex << mask;
        // After one step per set bit the id rests at 32, one past the highest bit. For mask 0 it
        // starts there.
        ChannelIdIterator it(mask);
        for (size_t i = 0; i < want.size(); ++i)
            ++it;
        EXPECT_EQ(it.id(), 32);
    }
}

TEST(PixelFormatTest, EmptyAndMaskConstruction)
{
    PixelFormat empty;
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(empty.pixelSize(), 0);
    EXPECT_EQ(empty.commonType(), 0);
    for (int id = 0; id < 31; ++id)
        EXPECT_EQ(empty.slot(id), -1);

    // A mask yields its ids in ascending order. With two bytes each, the four entries lie at 0, 2,
    // 4 and 6 and the pixel takes 8 bytes.
    PixelFormat f(0x201cu, ChannelU16);
    ASSERT_EQ(f.count(), 4);
    const int ids[] = {2, 3, 4, 13};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f.id(i), ids[i]);
        EXPECT_EQ(f.type(i), ChannelU16);
        EXPECT_EQ(f.offset(i), 2 * i);
        EXPECT_EQ(f.slot(ids[i]), i);
    }
    EXPECT_EQ(f.pixelSize(), 8);
    EXPECT_EQ(f.commonType(), ChannelU16);
    expectConsistent(f);
}

// Layouts built every way, checked against the recomputation of the oracle.
TEST(PixelFormatTest, OffsetsTable)
{
    // Id -1 ends the list. Type -1 takes one byte and type -3 takes four, so the offsets are 0 and
    // 1 and the pixel size is 5.
    const E mixed[] = {{2, -1}, {13, -3}, {-1, 0}};
    PixelFormat m(mixed);
    EXPECT_EQ(m.offset(0), 0);
    EXPECT_EQ(m.offset(1), 1);
    EXPECT_EQ(m.pixelSize(), 5);
    EXPECT_EQ(m.commonType(), 0);

    // The entry with id 0 names no channel but still occupies its two bytes, and the positive type
    // 3 occupies three.
    const E wide[] = {{9, -4}, {10, -4}, {11, -4}, {14, -1}, {0, -2}, {18, 3}, {-1, 0}};
    const ChannelId idList[] = {4, 3, 2, 13, -1};
    std::vector<PixelFormat> formats = {
        m, PixelFormat(wide), PixelFormat(idList, ChannelF32), PixelFormat(std::vector<int>{1, 14, 15}, ChannelU8),
        PixelFormat(0x7ffffffeu, ChannelU8), PixelFormat(0u, ChannelU8),
        PixelFormat(static_cast<const int*>(nullptr), ChannelU8),
        PixelFormat::bgra8()};
    for (const PixelFormat& f : formats)
        expectConsistent(f);
    EXPECT_EQ(PixelFormat(wide).pixelSize(), 8 * 3 + 1 + 2 + 3);
    EXPECT_EQ(PixelFormat(0x7ffffffeu, ChannelU8).count(), 16);  // the 16 lowest ids only
    EXPECT_EQ(PixelFormat(0x7ffffffeu, ChannelU8).id(15), 16);

    // Twenty entries plus the terminator exceed the capacity of 16, and the constructors cut the
    // list there. Calling add() on a full format leaves the count at 16.
    std::vector<int> ids20;
    std::vector<E> pairs20;
    for (int i = 1; i <= 20; ++i) {
        ids20.push_back(i);
        pairs20.push_back({i, -1});
    }
    ids20.push_back(-1);
    pairs20.push_back({-1, 0});
    EXPECT_EQ(PixelFormat(ids20.data(), ChannelU8).count(), 16);
    EXPECT_EQ(PixelFormat(pairs20.data()).count(), 16);
    PixelFormat grown(pairs20.data());
    grown.add(30, ChannelU8);
    EXPECT_EQ(grown.count(), 16);
}

TEST(PixelFormatTest, Bgra8)
{
    PixelFormat f = PixelFormat::bgra8();
    ASSERT_EQ(f.count(), 4);
    EXPECT_EQ(f.id(0), 4);
    EXPECT_EQ(f.id(1), 3);
    EXPECT_EQ(f.id(2), 2);
    EXPECT_EQ(f.id(3), 13);
    EXPECT_EQ(f.pixelSize(), 4);
    EXPECT_EQ(f.commonType(), ChannelU8);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.offset(i), i);
}

TEST(PixelFormatTest, DuplicateIdsFirstWinsButAddMakesLastWin)
{
    const E pairs[] = {{2, -1}, {3, -1}, {2, -1}, {-1, 0}};
    PixelFormat f(pairs);
    EXPECT_EQ(f.count(), 3);
    EXPECT_EQ(f.slot(2), 0);
    f.add(2, ChannelU8);
    EXPECT_EQ(f.count(), 4);
    EXPECT_EQ(f.slot(2), 3);
    EXPECT_EQ(f.offset(3), 3);
    EXPECT_EQ(f.pixelSize(), 4);
    EXPECT_EQ(f.commonType(), ChannelU8);
    f.add(13, ChannelU16);
    EXPECT_EQ(f.commonType(), 0);
    f.update();  // recomputation restores the first-wins rule
    EXPECT_EQ(f.slot(2), 0);
    // The oracle expects slot 2 to be 0, so it can run only after update(); before that the slot
    // was 3.
    expectConsistent(f);

    PixelFormat s;
    s.add(0, ChannelF32);  // skipped entries leave slots and common type alone
    EXPECT_EQ(s.count(), 1);
    EXPECT_EQ(s.pixelSize(), 4);
    EXPECT_EQ(s.commonType(), 0);
    EXPECT_EQ(s.slot(0), -1);
    PixelFormat a;
    a.add(5, ChannelU16);
    EXPECT_EQ(a.commonType(), ChannelU16);
}

TEST(PixelFormatTest, WithoutCompactedRemove)
{
    PixelFormat f(0x201cu, ChannelU16);
    // The removed channel stays as a skipped entry: its id becomes 0 but its type remains, so the
    // other offsets and the pixel size do not move. Bit 0 then shows up in the mask, giving 0x1d.
    // Only compacted() gives up the bytes, 8 down to 6.
    PixelFormat w = f.without(0x2000);
    EXPECT_EQ(w.pixelSize(), 8);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(w.offset(i), 2 * i);
    EXPECT_EQ(w.id(3), 0);
    EXPECT_EQ(w.type(3), ChannelU16);
    EXPECT_EQ(w.slot(13), -1);
    EXPECT_EQ(w.slot(0), 3);
    EXPECT_EQ(w.channelMask(), 0x1du);
    PixelFormat c = w.compacted();
    EXPECT_EQ(c.count(), 3);
    EXPECT_EQ(c.pixelSize(), 6);
    EXPECT_EQ(c, PixelFormat(0x1cu, ChannelU16));

    // Unlike without(), remove() closes the gap at once, so id 4 moves from entry 2 to entry 1.
    PixelFormat r(f);
    r.remove(1);  // absent id
    EXPECT_EQ(r, f);
    r.remove(3);
    EXPECT_EQ(r.count(), 3);
    EXPECT_EQ(r.id(1), 4);
    EXPECT_EQ(r.slot(4), 1);
    EXPECT_EQ(r.slot(3), -1);
    expectConsistent(r);

    r.clear();
    EXPECT_EQ(r.count(), 0);
    EXPECT_EQ(r.slot(2), -1);
    const E pairs[] = {{1, -1}, {-1, 0}};
    r.assign(pairs);
    EXPECT_EQ(r.count(), 1);
    EXPECT_EQ(f.channelMask(), 0x201cu);
}

TEST(PixelFormatTest, Equality)
{
    const E pairs[] = {{2, -1}, {3, -1}, {4, -1}, {-1, 0}};
    const ChannelId ids[] = {2, 3, 4, -1};
    // Equality looks at the entries, not at the way the format was built. The order of the ids and
    // their type both count.
    PixelFormat added;
    added.add(2, ChannelU8);
    added.add(3, ChannelU8);
    added.add(4, ChannelU8);
    EXPECT_EQ(PixelFormat(pairs), PixelFormat(0x1cu, ChannelU8));
    EXPECT_EQ(PixelFormat(ids, ChannelU8), PixelFormat(std::vector<int>{2, 3, 4}, ChannelU8));
    EXPECT_EQ(added, PixelFormat(pairs));
    const ChannelId reversed[] = {4, 3, 2, -1};
    EXPECT_NE(PixelFormat(reversed, ChannelU8), PixelFormat(pairs));
    EXPECT_NE(PixelFormat(0x1cu, ChannelU16), PixelFormat(0x1cu, ChannelU8));
}
