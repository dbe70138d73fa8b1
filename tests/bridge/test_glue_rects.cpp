// The plug-in side's rectangle buffers: how a request is widened to one pad block, and where the
// filter record's data pointers land inside a held rectangle.
#include "bridge/plugin/GlueFilterRecord.h"
#include "bridge/plugin/GlueRects.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <random>

#include <gtest/gtest.h>

using namespace Orvex::Glue;

namespace {

// 4 MiB, the byte limit that both widening tests pass to widenRequest.
constexpr int64_t kBlock = 0x400000;

// Edges are compared inclusively, so a rectangle contains itself and may share edges with the
// outer one.
bool contains(const GlueRect& outer, const GlueRect& inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// One factor is cast before the multiplication so the product is formed in 64 bits; the edge
// differences themselves are still taken in int.
int64_t area(const GlueRect& r)
{
    return int64_t(r.right - r.left) * (r.bottom - r.top);
}

TEST(GlueRects, RequestsWidenToOneBlockAlongTileEdges)
{
    struct Case
    {
        const char* name;
        GlueRect request, bounds;
        // Bytes of one pixel over all its planes: 3 for 8-bit RGB, 8 for 16-bit RGBA.
        int64_t pixelBytes;
        GlueRect expected;
    };
    // The first case takes the whole bounds because 1000 * 1000 * 3 = 3,000,000 bytes fit in
    // 4,194,304. The 10 x 10 request ends at 4096 x 256, where 4096 * 256 * 4 is exactly the
    // block. A request that reaches outside the bounds, or that already fills or exceeds the
    // block, comes back unchanged.
    const Case cases[] = {
        {"8-bit RGB fits whole", {0, 0, 64, 64}, {0, 0, 1000, 1000}, 3, {0, 0, 1000, 1000}},
        // 0x400000 / (64 * 8) = 8192 columns, clipped; 0x400000 / (4000 * 8) = 131 rows, down to 128.
        {"16-bit RGBA, full width", {0, 0, 64, 64}, {0, 0, 4000, 4000}, 8, {0, 0, 4000, 128}},
        {"keeps left and top edges", {100, 70, 164, 134}, {0, 0, 1000, 1000}, 3, {100, 70, 1000, 1000}},
        {"past the bounds", {960, 0, 1064, 64}, {0, 0, 1000, 1000}, 3, {960, 0, 1064, 64}},
        {"left of the bounds", {-5, 0, 59, 64}, {0, 0, 1000, 1000}, 3, {-5, 0, 59, 64}},
        {"rounded needs the block", {0, 0, 1024, 1024}, {0, 0, 4096, 4096}, 4, {0, 0, 1024, 1024}},
        {"unrounded edges round up", {0, 0, 10, 10}, {0, 0, 4096, 4096}, 4, {0, 0, 4096, 256}},
        // a host's record can ask for this much; its byte count is past 64 bits
        {"2^62 pixels of 4 bytes", {0, 0, 2147483584, 2147483584}, {0, 0, INT32_MAX, INT32_MAX}, 4,
         {0, 0, 2147483584, 2147483584}},
        {"2^62 pixels of 65536 planes", {0, 0, 2147483584, 2147483584}, {0, 0, INT32_MAX, INT32_MAX}, 4 * 65536,
         {0, 0, 2147483584, 2147483584}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GlueRect e = widenRequest(c.request, c.bounds, c.pixelBytes, kBlock);
        EXPECT_EQ(e.left, c.expected.left);
        EXPECT_EQ(e.top, c.expected.top);
        EXPECT_EQ(e.right, c.expected.right);
        EXPECT_EQ(e.bottom, c.expected.bottom);
    }
}

TEST(GlueRects, AWidenedRequestHoldsTheRequestFitsTheBlockAndStaysInside)
{
    // The fixed seed gives the same rectangles on every run, so the index printed with a failure
    // identifies a case that can be repeated.
    std::mt19937 rng(37);
    for (int i = 0; i < 20000; ++i) {
        const int w = 1 + int(rng() % 9000), h = 1 + int(rng() % 9000);
        const GlueRect bounds{0, 0, w, h};
        // The top left corner is always inside the bounds, but the right and bottom edges may pass
        // them by up to 300, which also exercises requests that cannot be widened.
        const int l = int(rng() % unsigned(w)), t = int(rng() % unsigned(h));
        const GlueRect r{l, t, l + 1 + int(rng() % 300), t + 1 + int(rng() % 300)};
        const int64_t pixel = int64_t(1 + rng() % 16);
        const GlueRect e = widenRequest(r, bounds, pixel, kBlock);
        ASSERT_TRUE(contains(e, r)) << i;
        // An unchanged request is a valid answer even when it sticks out of the bounds, so the
        // checks below apply only to widened ones.
        if (e == r)
            continue;
        ASSERT_TRUE(contains(bounds, e)) << i;
        ASSERT_LE(area(e) * pixel, kBlock) << i;
        // An edge that moved lands on a tile edge or on the bounds.
        if (e.right != r.right) {
            // Bounds need not be a multiple of 64: with a width of 1000, an edge may stop at 1000
            // itself.
            ASSERT_TRUE(e.right % 64 == 0 || e.right == bounds.right) << i;
        }
        if (e.bottom != r.bottom) {
            ASSERT_TRUE(e.bottom % 64 == 0 || e.bottom == bounds.bottom) << i;
        }
    }
}

// A 16-bit RGB record (mode 11) asking for pixels (10, 20)-(14, 22), planes 1..2.
void initRecord()
{
    Orvex::RPC::SimpleMsgBase m(600);
    m.set<int32_t>(48, 64);
    m.set<int32_t>(52, 48);
    m.set<int32_t>(56, 4);
    // The message stores a rectangle as top, left, bottom, right, while GlueRect lists left, top,
    // right, bottom.
    auto rect = [&m](uint32_t at, int top, int left, int bottom, int right) {
        m.set<int32_t>(at, top);
        m.set<int32_t>(at + 4, left);
        m.set<int32_t>(at + 8, bottom);
        m.set<int32_t>(at + 12, right);
    };
    rect(88, 20, 10, 22, 14);
    m.set<int16_t>(104, 1);
    m.set<int16_t>(106, 2);
    m.set<int16_t>(160, 11);
    initFilterRecord(m);
}

TEST(GlueRects, DataPointersLandOnTheFirstRequestedSampleOfAWiderHolder)
{
    // The record comes first: the sample size checked next is a factor in the buffer size and in
    // every offset below.
    initRecord();
    ASSERT_EQ(bytesPerChannel(), 2);
    RectHolder& in = rectHolder(RPC_InRect);
    in.setRect(GlueRect{8, 19, 40, 30}, 0, 3, 0);  // 32 x 11 pixels, four planes
    ASSERT_EQ(in.buffer().size(), size_t(32 * 11 * 4 * 2));
    // Both the area and the planes must be held: planes 1..2 lie within 0..3, plane 4 does not,
    // and column 7 is left of the holder's first column, 8.
    EXPECT_TRUE(in.haveData(GlueRect{10, 20, 14, 22}, 1, 2));
    EXPECT_FALSE(in.haveData(GlueRect{10, 20, 14, 22}, 0, 4));
    EXPECT_FALSE(in.haveData(GlueRect{7, 20, 14, 22}, 1, 2));
    // Runs after setRect because the pointers are worked out from the rectangle and buffer the
    // holder has at this moment.
    fixPointers();
    const auto* base = in.buffer().data();
    // Row 1 of the holder, pixel 2, plane 1.
    EXPECT_EQ(static_cast<const uint8_t*>(filterRecord->inData) - base, 2 * (4 * (1 * 32 + 2) + 1));
    // The steps follow the holder's layout, not the request's: a row is 32 pixels of 4 planes, 256
    // bytes, although only 4 pixels of 2 planes were asked for.
    EXPECT_EQ(filterRecord->inRowBytes, 32 * 4 * 2);
    EXPECT_EQ(filterRecord->inColumnBytes, 4 * 2);
    EXPECT_EQ(filterRecord->inPlaneBytes, 2);
    const void* const outData = filterRecord->outData;  // a packed member: read by value, not bound
    EXPECT_EQ(outData, nullptr) << "no output requested";
    in.setRect(GlueRect{}, 0, 0, 0);
    EXPECT_TRUE(in.buffer().empty());
}

TEST(GlueRects, BigDocumentsStartAbove30000)
{
    struct Case
    {
        int width, height;
        bool big;
    };
    // Exactly 30000 is still an ordinary document, and one side past it is enough, whichever it
    // is.
    for (const Case c : {Case{30000, 30000, false}, Case{30001, 10, true}, Case{10, 30001, true}}) {
        Orvex::RPC::SimpleMsgBase m(600);
        m.set<int32_t>(48, c.width);
        m.set<int32_t>(52, c.height);
        m.set<int32_t>(180, c.width);
        m.set<int32_t>(184, c.height);
        m.set<int16_t>(160, 3);
        initFilterRecord(m);
        EXPECT_EQ(filterRecord->bigDocumentData != nullptr, c.big) << c.width << "x" << c.height;
        // 30001 would still fit in int16_t, so the zero comes from the 30000 limit and not from
        // overflow.
        EXPECT_EQ(filterRecord->imageSize.h, c.big ? 0 : int16_t(c.width));
        if (c.big) {
            EXPECT_EQ(filterRecord->bigDocumentData->imageSize32.h, c.width);
            EXPECT_EQ(filterRecord->bigDocumentData->wholeSize32.v, c.height);
        }
        EXPECT_NE(filterRecord->advanceState, nullptr);
    }
}

}  // namespace
