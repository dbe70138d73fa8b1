// The host image as editor channels: the sample conversions against their formulas, and planes
// read and written tile by tile through advanceState of an in-process host that hands out one
// plane at a time, as a host does for a single-plane request; and the plug-in window made around
// such a host.
#include "app/PluginUI.h"
#include "app/plugin/HostImageExchange.h"
#include "app/plugin/PluginEntry.h"
#include "bridge/hostapi/FilterHostApi.h"
#include "storage/TileCursor.h"

#include <QThread>

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::Glue;
using DataStorage::ChannelF32;
using DataStorage::ChannelU16;
using DataStorage::ChannelU8;
using DataStorage::DataChannel;

namespace {

TEST(HostSamples, ConversionsFollowTheirFormulasAtTheEdges)
{
    struct Case
    {
        const char* name;
        // Chooses the direction: true turns an editor sample into a host sample, false the
        // reverse.
        bool toHost;
        int hostBits;
        int type;
        double in, out;
    };
    // The numbers worked out: 200 * 257 is 51400, 0.5 * 255 is 127.5 and rounds to 128, and 128 *
    // 32768 / 255 is 16448.25 and drops its fraction. 65534 is worth 32767.5 and also goes down.
    // 65535 * 65537 is one less than 2^32, so the last quotient is 1 within the tolerance.
    const Case cases[] = {
        {"host 32768 to 16-bit", false, 16, ChannelU16, 32768, 65535},
        {"host 32768 to 8-bit", false, 16, ChannelU8, 32768, 255},
        {"host 32768 to float", false, 16, ChannelF32, 32768, 1.0},
        {"host above 32768 reads as 32768", false, 16, ChannelU16, 40000, 65535},
        {"host 8-bit to 16-bit", false, 8, ChannelU16, 200, 200 * 257},
        {"host float to 8-bit rounds", false, 32, ChannelU8, 0.5, 128},
        {"16-bit 65535 to host", true, 16, ChannelU16, 65535, 32768},
        {"16-bit 65534 to host", true, 16, ChannelU16, 65534, 32767},
        {"8-bit 255 to host", true, 16, ChannelU8, 255, 32768},
        {"8-bit 128 to host", true, 16, ChannelU8, 128, 16448},
        {"float 1.5 to 16-bit host", true, 16, ChannelF32, 1.5, 32768},
        {"float -0.5 to 16-bit host", true, 16, ChannelF32, -0.5, 0},
        {"16-bit 129 to 8-bit host", true, 8, ChannelU16, 129, 0},
        {"16-bit 130 to 8-bit host", true, 8, ChannelU16, 130, 1},
        {"16-bit 65535 to float host", true, 32, ChannelU16, 65535, 65535.0 * 65537.0 / 4294967296.0},
    };
    // The kind is either a host bit count or a channel type, so the two sets of numbers must not
    // clash. Whatever matches neither an 8-bit nor a 16-bit kind is taken as float.
    auto store = [](void* p, int kind, double v) {
        if (kind == 8 || kind == ChannelU8) *static_cast<uint8_t*>(p) = uint8_t(v);
        else if (kind == 16 || kind == ChannelU16) *static_cast<uint16_t*>(p) = uint16_t(v);
        else *static_cast<float*>(p) = float(v);
    };
    auto load = [](const void* p, int kind) -> double {
        if (kind == 8 || kind == ChannelU8) return *static_cast<const uint8_t*>(p);
        if (kind == 16 || kind == ChannelU16) return *static_cast<const uint16_t*>(p);
        return *static_cast<const float*>(p);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both buffers are accessed as uint16_t or float through casts, hence the alignment.
        alignas(8) uint8_t src[8] = {}, dst[8] = {};
        // The source has the editor's type on the way to the host and the host's depth on the way
        // back. The load below picks the opposite one.
        store(src, c.toHost ? c.type : c.hostBits, c.in);
        ASSERT_TRUE(c.toHost ? convertToHostRow(dst, src, c.hostBits, c.type, 1)
                             : convertHostRow(dst, src, c.hostBits, c.type, 1));
        EXPECT_NEAR(load(dst, c.toHost ? c.hostBits : c.type), c.out, 1e-6);
    }
    uint8_t row[4] = {};
    // A depth or channel type the conversions do not know is reported with false.
    EXPECT_FALSE(convertHostRow(row, row, 12, ChannelU8, 1));
    EXPECT_FALSE(convertToHostRow(row, row, 8, -4, 1));
    // Inversion mirrors within the host's range, as 32768 - v, and not within the full 65535 of
    // the type.
    uint16_t host16[2] = {0, 32768};
    ASSERT_TRUE(invertHostRow(host16, 16, 2));
    EXPECT_EQ(host16[0], 32768);
    EXPECT_EQ(host16[1], 0);
}

// A host of planes stored apart: advanceState first writes back the output tile it handed out,
// then hands out the requested input and output tiles of one plane, rows packed.
struct PlaneHost
{
    int width, height, bytes;
    // One buffer for each plane, rows packed, width * height * bytes long.
    std::vector<std::vector<uint8_t>> planes;
    // in, out and maskTile back the pointers put into the record, so a tile is valid only until
    // the next advance. selection holds one byte per pixel of the whole image; while it is empty
    // no mask is handed out.
    std::vector<uint8_t> in, out, selection, maskTile;
    // The output rectangle last handed out. It is kept here because the record already holds the
    // next request when advance is called. Empty at first, so the first call writes nothing back.
    HostApi::Rect16 outGiven{};
    int outPlane = 0;
    int calls = 0;
    HostApi::FilterRecord record{};

    PlaneHost(int w, int h, int mode, int bytesPerSample, int planeCount)
        : width(w), height(h), bytes(bytesPerSample), planes(size_t(planeCount))
    {
        for (int p = 0; p < planeCount; ++p) {
            planes[size_t(p)].resize(size_t(w) * size_t(h) * size_t(bytes));
            // The pattern depends on position and plane, so a wrong offset, row or plane shows up
            // as a wrong value. The i / 97 term keeps it from simply repeating every 256 bytes.
            for (size_t i = 0; i < planes[size_t(p)].size(); ++i)
                planes[size_t(p)][i] = uint8_t(i * 7 + size_t(p) * 31 + i / 97);
            // The odd bytes are the high ones on a little-endian machine, and clearing their top
            // bit limits a sample to 32767.
            if (bytes == 2)  // keep 16-bit samples inside 0..32768
                for (size_t i = 1; i < planes[size_t(p)].size(); i += 2)
                    planes[size_t(p)][i] &= 0x7F;
        }
        record.imageMode = int16_t(mode);
        // The point takes its vertical part first, so height comes before width.
        record.wholeSize = HostApi::Point16{int16_t(h), int16_t(w)};
        record.imageSize = record.wholeSize;
        record.advanceState = &PlaneHost::advance;
        // advanceState takes no argument, so the callback finds its host through this static
        // pointer. The host made last is the one that answers, and only one can be in use at a
        // time.
        self() = this;
        Plugin::currentFilterRecord = &record;
    }
    // The record is a member and goes away with the host, so the global pointer is cleared with
    // it.
    ~PlaneHost() { Plugin::currentFilterRecord = nullptr; }
    static PlaneHost*& self()
    {
        static PlaneHost* host = nullptr;
        return host;
    }
    uint8_t* at(int plane, int x, int y) { return planes[size_t(plane)].data() + (size_t(y) * size_t(width) + size_t(x)) * size_t(bytes); }
    // Copies one plane's rectangle between the planes and a packed tile. The buffer is sized only
    // when reading from the planes; on the way back it must still have the size it got when the
    // same rectangle was handed out.
    static void copy(PlaneHost& h, const HostApi::Rect16& r, int plane, std::vector<uint8_t>& buf, bool toHost)
    {
        const size_t rowBytes = size_t(r.right - r.left) * size_t(h.bytes);
        if (!toHost)
            buf.resize(rowBytes * size_t(r.bottom - r.top));
        for (int y = r.top; y < r.bottom; ++y) {
            uint8_t* host = h.at(plane, r.left, y);
            uint8_t* local = buf.data() + size_t(y - r.top) * rowBytes;
            toHost ? std::memcpy(host, local, rowBytes) : std::memcpy(local, host, rowBytes);
        }
    }
    static int16_t advance()
    {
        PlaneHost& h = *self();
        HostApi::FilterRecord& r = h.record;
        ++h.calls;
        // This has to come before anything else, because the steps below overwrite the remembered
        // rectangle, the plane number and the out buffer that holds the caller's samples.
        if (h.outGiven.right > h.outGiven.left)
            copy(h, h.outGiven, h.outPlane, h.out, true);
        h.outGiven = r.outRect;
        h.outPlane = r.outLoPlane;
        // A request with an empty rectangle then leaves a null pointer and not the one from the
        // call before.
        r.inData = r.outData = r.maskData = nullptr;
        // The mask is handed out only if the caller asked for a rectangle and the test has filled
        // in a selection.
        if (r.maskRect.right > r.maskRect.left && !h.selection.empty()) {
            const int w = r.maskRect.right - r.maskRect.left;
            h.maskTile.resize(size_t(w) * size_t(r.maskRect.bottom - r.maskRect.top));
            for (int y = r.maskRect.top; y < r.maskRect.bottom; ++y)
                std::memcpy(h.maskTile.data() + size_t(y - r.maskRect.top) * size_t(w),
                            h.selection.data() + size_t(y) * size_t(h.width) + size_t(r.maskRect.left), size_t(w));
            r.maskData = h.maskTile.data();
            r.maskRowBytes = w;
        }
        if (r.inRect.right > r.inRect.left) {
            // Only the low plane number is looked at, so every request is served as a single
            // plane.
            copy(h, r.inRect, r.inLoPlane, h.in, false);
            r.inData = h.in.data();
            r.inRowBytes = (r.inRect.right - r.inRect.left) * h.bytes;
        }
        if (r.outRect.right > r.outRect.left) {
            // The output tile starts with the plane's present samples, so those the caller does
            // not touch are written back unchanged.
            copy(h, r.outRect, r.outLoPlane, h.out, false);
            r.outData = h.out.data();
            r.outRowBytes = (r.outRect.right - r.outRect.left) * h.bytes;
        }
        return 0;
    }
    // A tile is written back only by the advance after the one that handed it out. The empty
    // output rectangle makes that last write happen without handing out another tile, and the call
    // adds one to calls.
    void flush()
    {
        record.outRect = HostApi::Rect16{};
        advance();
    }
};

// Finds the 64 by 64 tile in row order, then addresses the sample by its image coordinates. In a
// 150 by 70 channel, (149, 69) is in tile 1 * 3 + 2 = 5. T must have the size of the channel's
// samples.
template <class T>
T element(const DataChannel& c, int x, int y)
{
    DataStorage::TileReadOnly t(&c, (y / 64) * c.sizeInTiles().width + x / 64);
    T v;
    std::memcpy(&v, t.element(x, y), sizeof v);
    return v;
}

TEST(HostPlanes, PlanesLoadTileByTileWithTheirConversions)
{
    struct Case
    {
        const char* name;
        int mode, bytes, planes, channelId, type;
    };
    const Case cases[] = {
        {"8-bit RGB green", 3, 1, 3, 3, ChannelU8},
        {"16-bit RGB blue to 16-bit", 11, 2, 3, 4, ChannelU16},
        {"8-bit CMYK black, complemented", 4, 1, 4, 8, ChannelU8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaneHost host(150, 70, c.mode, c.bytes, c.planes);  // tiles cut at both edges
        // The channel starts at one pixel, so the size checks below prove that loadPlane resizes
        // it.
        DataChannel channel(ISize(1, 1), c.type);
        ASSERT_TRUE(loadPlane(channel, c.channelId, IRect(0, 0, 150, 70)));
        ASSERT_EQ(channel.width(), 150);
        ASSERT_EQ(channel.height(), 70);
        // A width of 150 takes three tile columns and a height of 70 two rows, with one call for
        // each tile and none besides.
        EXPECT_EQ(host.calls, 3 * 2);
        const int plane = hostPlaneIndex(c.channelId, false);
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 150; ++x) {
                const uint8_t* h = host.at(plane, x, y);
                if (c.bytes == 1) {
                    // Channels 5 to 8 hold the complement of the host's sample: a host value of
                    // 200 reads as 55.
                    const int want = c.channelId >= 5 && c.channelId <= 8 ? 255 - h[0] : h[0];
                    ASSERT_EQ(element<uint8_t>(channel, x, y), want) << x << "," << y;
                } else {
                    uint16_t v;
                    std::memcpy(&v, h, 2);
                    // The product needs 32 bits: 32768 * 65535 >> 15 gives 65535, and 32767 gives
                    // 65533.
                    ASSERT_EQ(element<uint16_t>(channel, x, y), uint16_t((uint32_t(v) * 65535) >> 15)) << x << "," << y;
                }
            }
    }
}

TEST(HostPlanes, AChannelWrittenBackReachesOnlyItsPlaneInsideTheRectangle)
{
    PlaneHost host(150, 70, 11, 2, 3);
    // Taken before the write, so the samples outside the rectangle and in the other two planes can
    // be compared with what they were.
    const std::vector<std::vector<uint8_t>> before = host.planes;
    DataChannel channel(ISize(150, 70), ChannelU16);
    const uint16_t full = 65535;
    channel.fillRect(channel.rect(), &full);
    const IRect r(10, 5, 140, 66);  // not on tile edges
    ASSERT_TRUE(putChannel(channel, 3, r));
    // Without this the last tile would still sit in the host's out buffer and the comparison would
    // find old samples.
    host.flush();
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 150; ++x) {
                uint16_t v, was;
                std::memcpy(&v, host.at(p, x, y), 2);
                std::memcpy(&was, before[size_t(p)].data() + (size_t(y) * 150 + size_t(x)) * 2, 2);
                // Channel 3 is plane 1 of an RGB image. Tiles are cut by the rectangle, so
                // neighbours within the same tile are checked too.
                const bool inside = p == 1 && x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                ASSERT_EQ(v, inside ? 32768 : was) << p << ":" << x << "," << y;
            }
    // Without output transparency the transparency channel is not sent at all.
    const int calls = host.calls;
    // Having nothing to send counts as success, not as a failure.
    EXPECT_TRUE(putChannel(channel, 13, r));
    EXPECT_EQ(host.calls, calls);
}

TEST(HostPlanes, TransparencyOfAnImageWithoutItLoadsAsFull)
{
    PlaneHost host(70, 20, 3, 1, 3);
    DataChannel channel(ISize(1, 1), ChannelU8);
    ASSERT_TRUE(loadPlane(channel, 13, IRect(0, 0, 70, 20)));
    // There is no plane to fetch, so the channel is filled with 255 without asking the host.
    EXPECT_EQ(host.calls, 0);
    EXPECT_EQ(element<uint8_t>(channel, 69, 19), 255);
    EXPECT_EQ(hostPlaneIndex(14, false), 3);
    host.record.inTransparencyMask = 1;
    EXPECT_EQ(hostPlaneIndex(14, false), 4);
    EXPECT_FALSE(loadPlane(channel, 2, IRect(200, 0, 300, 10))) << "outside the document";
}

TEST(HostPlanes, TheSelectionLoadsWithItsBounds)
{
    struct Case
    {
        const char* name;
        IRect marked;  // the selected pixels (value 200)
        bool crop;
        // The bounds loadMask must report, in image coordinates whether or not the mask is
        // cropped.
        IRect bounds;
        int width, height;
    };
    // The last case asks for a crop with nothing to crop to; the mask then keeps the full 150 by
    // 70 and does not shrink to nothing.
    const Case cases[] = {
        {"uncropped", IRect(70, 10, 90, 60), false, IRect(70, 10, 90, 60), 150, 70},
        {"cropped to the selection", IRect(70, 10, 90, 60), true, IRect(70, 10, 90, 60), 20, 50},
        {"nothing selected: the whole rectangle", IRect(), true, IRect(0, 0, 150, 70), 150, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaneHost host(150, 70, 3, 1, 3);
        host.record.haveMask = 1;
        host.selection.assign(150 * 70, 0);
        for (int y = c.marked.top; y < c.marked.bottom; ++y)
            for (int x = c.marked.left; x < c.marked.right; ++x)
                host.selection[size_t(y) * 150 + size_t(x)] = 200;
        DataChannel mask(ISize(1, 1), ChannelU8);
        IRect bounds;
        ASSERT_TRUE(loadMask(mask, IRect(0, 0, 150, 70), bounds, c.crop));
        EXPECT_TRUE(bounds == c.bounds) << bounds.left << "," << bounds.top << "," << bounds.right << "," << bounds.bottom;
        ASSERT_EQ(mask.width(), c.width);
        ASSERT_EQ(mask.height(), c.height);
        // Pixel (0, 0) of a cropped mask is image pixel (70, 10), so the comparison adds that
        // offset. Uncropped masks and an empty selection start at the image's origin.
        const int ox = c.crop && !c.marked.isEmpty() ? c.marked.left : 0, oy = c.crop && !c.marked.isEmpty() ? c.marked.top : 0;
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x)
                ASSERT_EQ(element<uint8_t>(mask, x, y), host.selection[size_t(y + oy) * 150 + size_t(x + ox)]) << x << "," << y;
    }
    PlaneHost none(10, 10, 3, 1, 3);
    DataChannel mask(ISize(1, 1), ChannelU8);
    // Starts out non-empty, so the check below shows that a failed load clears the bounds.
    IRect bounds(1, 1, 2, 2);
    EXPECT_FALSE(loadMask(mask, IRect(0, 0, 10, 10), bounds, false));
    EXPECT_TRUE(bounds.isEmpty());
}

}  // namespace

namespace {

// The plug-in build's window, made around a host image, opens and saves no file: it has no
// progress relay, progress bar, file threads or format manager.
// The document's rectangle from a big document's 32-bit sizes: a float left of or above the
// document shortens the image by that much, whatever the host's values (a float at the int32
// minimum took its negation past 32 bits).
TEST(HostPlanes, TheDocumentRectangleOfABigDocumentFollowsTheImageAndTheFloat)
{
    struct Case
    {
        const char* name;
        // Each point gives the vertical part first: {40000, 50000} is 40000 high and 50000 wide.
        HostApi::VPoint whole, image, floatAt;
        int right, bottom;
    };
    // In the second case the width is 50000 - 7 and the height 40000 - 100. In the third, 40000 -
    // 2147483648 is -2147443648, which fits in 32 bits although the negated float does not.
    // Without an image size the whole size is used and the float is ignored.
    const Case cases[] = {
        {"the image inside the whole", {40000, 50000}, {30000, 45000}, {0, 0}, 45000, 30000},
        {"a float left and above", {40000, 50000}, {40000, 50000}, {-100, -7}, 49993, 39900},
        {"a float at the int32 minimum", {INT32_MAX, INT32_MAX}, {40000, 40000}, {INT32_MIN, INT32_MIN},
         int(40000 - 2147483648LL), int(40000 - 2147483648LL)},
        {"no image size", {40000, 50000}, {0, 0}, {INT32_MIN, 0}, 50000, 40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostApi::FilterRecord record{};
        HostApi::BigDocumentStruct big{};
        big.wholeSize32 = c.whole;
        big.imageSize32 = c.image;
        big.floatCoord32 = c.floatAt;
        // The record's own 16-bit sizes stay zero, so the expected numbers can only come from the
        // big document's fields.
        record.bigDocumentData = &big;
        record.imageMode = 3;
        Plugin::currentFilterRecord = &record;
        const IRect r = hostDocumentRect();
        // Cleared before the checks, as the record lives only for this round of the loop.
        Plugin::currentFilterRecord = nullptr;
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.right, c.right);
        EXPECT_EQ(r.bottom, c.bottom);
    }
}

TEST(HostWindow, ThePluginWindowMakesNoFileMachinery)
{
    // Qt reads this when the application object is made, so it has to be set before
    // createApplication. The offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PlaneHost host(32, 24, 3, 1, 3);
    host.record.planes = 3;
    host.record.depth = 8;
    ASSERT_TRUE(Plugin::createApplication());
    // Declared outside the inner block because the window is given its address and must not
    // outlive it.
    int16_t result = 77;
    {
        // The block ends the window's life before destroyApplication, since a widget may not
        // outlive the application object.
        PluginUI window(nullptr, &host.record, &result);
        EXPECT_GT(host.calls, 0) << "the host image was read";
        EXPECT_EQ(window.progressBar(), nullptr);
        EXPECT_EQ(window.loadThread(), nullptr);
        EXPECT_EQ(window.saveThread(), nullptr);
        EXPECT_EQ(window.formatManager(), nullptr);
        // findChildren searches the whole object tree, so a thread owned by a child of the window
        // would be found as well.
        EXPECT_TRUE(window.findChildren<QThread*>().isEmpty());
    }
    Plugin::destroyApplication();
}

}  // namespace
