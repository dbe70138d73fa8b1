// The plug-in build's document from the host: the opaque transparency it adds, the metadata a new
// document carries, the selection turned into the stroke map, and the host's planes as formats.
#include "app/PluginUI.h"
#include "app/plugin/HostDocument.h"
#include "app/plugin/HostImageExchange.h"
#include "app/plugin/HostStrokeMap.h"
#include "app/plugin/PluginEntry.h"
#include "document/data/DocumentData.h"
#include "document/metadata/MetaData.h"
#include "foundation/platform/ProcessInfo.h"
#include "storage/DataChannel.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cstring>

using namespace Orvex;
using DataStorage::ChannelF32;
using DataStorage::ChannelU16;
using DataStorage::ChannelU8;
using DataStorage::DataChannel;
using DataStorage::PixelPlane;

namespace {

// Asks getData for a one-pixel rectangle, whose right and bottom edges are exclusive. The
// destination is a single byte, so the channel must be 8-bit.
uint8_t at(const DataChannel& c, int x, int y)
{
    uint8_t v = 0;
    DataStorage::getData(c, IRect(x, y, x + 1, y + 1), &v, 1);
    return v;
}

// The partial value is filled after the full one, so it wins where the two rectangles overlap. An
// empty part leaves the first fill as it is.
DataChannel selection(int w, int h, const IRect& full, uint8_t inside, uint8_t partial = 0, const IRect& part = IRect())
{
    DataChannel c(ISize(w, h), ChannelU8);
    c.fillRect(full, &inside);
    if (!part.isEmpty())
        c.fillRect(part, &partial);
    return c;
}

// Every host sample of the 16-bit range comes back as it was after a trip through the editor's
// 16-bit channel; a plain floor on the way back would lose one on nearly every sample.
TEST(HostSamples, SixteenBitSamplesSurviveTheRoundTripThroughTheEditor)
{
    // The host's 16-bit samples run from 0 to 32768 inclusive, which makes 32769 values.
    std::vector<uint16_t> host(32769), editor(host.size()), back(host.size());
    for (size_t i = 0; i < host.size(); ++i)
        host[i] = uint16_t(i);
    ASSERT_TRUE(Glue::convertHostRow(editor.data(), host.data(), 16, ChannelU16, int(host.size())));
    // The top of the range shows how tight this is: 32767 becomes 65533 in the editor, whose exact
    // share of 32768 is 32766.99998, and it still has to come back as 32767.
    ASSERT_TRUE(Glue::convertToHostRow(back.data(), editor.data(), 16, ChannelU16, int(host.size())));
    for (size_t i = 0; i < host.size(); ++i)
        ASSERT_EQ(back[i], host[i]) << "editor value " << editor[i];
}

TEST(HostStrokeMap, TheSelectionMarksWhatItCoversOrWhatItLeavesOut)
{
    struct Case
    {
        const char* name;
        IRect selected;         // filled with 255
        IRect partly;           // then filled with 128
        // The value makeStrokeMap must return: true when the map marks the pixels outside the full
        // selection instead of those inside it.
        bool inverted;
        IPoint marked, unmarked;
    };
    const int W = 100, H = 80;
    // The image has 8000 pixels. In the third case 7200 are at 255 and the bounds cover
    // everything, so the map turns to the 800 pixels at 128. The fourth case's bounds cover 4000
    // pixels, and the fifth selects 5280, just under two thirds (5333).
    const Case cases[] = {
        {"a small selection marks itself", IRect(10, 10, 40, 30), IRect(), false, {20, 20}, {60, 60}},
        {"a partial selection marks every selected element", IRect(10, 10, 40, 30), IRect(10, 10, 20, 20), false,
         {15, 15}, {60, 60}},
        {"nearly all selected marks what is not fully selected", IRect(0, 0, 100, 80), IRect(0, 0, 10, 80), true,
         {5, 40}, {50, 40}},
        // bounds of exactly half the image never invert, however much of them is selected
        {"exactly half", IRect(0, 0, 50, 80), IRect(), false, {10, 10}, {70, 10}},
        // bounds over half but two thirds or less selected
        {"large bounds, sparse", IRect(0, 0, 66, 80), IRect(), false, {10, 10}, {80, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each partly rectangle lies inside selected, so selected alone can serve as the bounds
        // passed on below.
        DataChannel mask = selection(W, H, c.selected, 255, 128, c.partly);
        // The mask is rewritten in place, so the two reads that follow see the map's 1 and 0 and
        // no longer the selection's 255 and 128.
        EXPECT_EQ(Plugin::makeStrokeMap(mask, c.selected), c.inverted);
        EXPECT_EQ(at(mask, c.marked.x, c.marked.y), 1);
        EXPECT_EQ(at(mask, c.unmarked.x, c.unmarked.y), 0);
    }
}

TEST(HostStrokeMap, PixelsAreCountedOnlyInsideTheRectangle)
{
    DataChannel mask = selection(130, 70, IRect(0, 0, 130, 70), 0);
    // A value other than 1 shows that pixels are counted and their values are not added up.
    const uint8_t one = 9;
    mask.fillRect(IRect(60, 10, 70, 20), &one);   // 100 inside
    mask.fillRect(IRect(0, 0, 64, 64), &one);     // a whole shared tile: 4096
    // The two rectangles share columns 60 to 63 of rows 10 to 19. Those 40 pixels count once,
    // which gives 4156.
    EXPECT_EQ(Plugin::countMaskPixels(mask, IRect(0, 0, 130, 70)), 4096u + 100u - 4u * 10u);
    // From column 64 on, the large block is left out and only 6 columns by 10 rows of the small
    // one remain.
    EXPECT_EQ(Plugin::countMaskPixels(mask, IRect(64, 0, 130, 70)), 60u);
    // A rectangle wholly outside the mask counts as zero and reads nothing.
    EXPECT_EQ(Plugin::countMaskPixels(mask, IRect(200, 0, 300, 10)), 0u);
}

TEST(HostDocument, AnOpaqueTransparencyIsAddedOfThePlanesType)
{
    struct Case
    {
        DataStorage::ChannelType type;
        double full;
    };
    for (const Case& c : {Case{ChannelU8, 255}, Case{ChannelU16, 65535}, Case{ChannelF32, 1.0}}) {
        SCOPED_TRACE(c.type);
        // A width of 70 goes past one 64-pixel tile, so the sample read below at (69, 4) lies in
        // the second, cut tile. The plane starts without channel 13.
        PixelPlane plane((1u << 2) | (1u << 3) | (1u << 4), c.type, ISize(70, 5));
        Plugin::addOpaqueTransparency(plane);
        ASSERT_TRUE(plane.hasChannel(13));
        const DataChannel& alpha = *plane.channel(13);
        EXPECT_EQ(alpha.type(), c.type);
        // The bytes are read below as uint16_t or float, so the buffer has to be aligned for the
        // widest of them.
        alignas(8) uint8_t v[8] = {};
        DataStorage::getData(alpha, IRect(69, 4, 70, 5), v, 1);
        double got = c.type == ChannelU8 ? v[0] : c.type == ChannelU16 ? *reinterpret_cast<uint16_t*>(v)
                                                                        : *reinterpret_cast<float*>(v);
        EXPECT_EQ(got, c.full);
    }
    // A plane that already has channel 13 must keep its samples: the 77 may not be replaced by
    // 255.
    PixelPlane kept((1u << 2) | (1u << 13), ChannelU8, ISize(4, 4));
    const uint8_t half = 77;
    kept.channelRW(13)->fillRect(IRect(0, 0, 4, 4), &half);
    Plugin::addOpaqueTransparency(kept);
    EXPECT_EQ(at(*kept.channel(13), 3, 3), 77);
}

TEST(HostDocument, TheNewDocumentIsTheListsOnlyEntryWithTheMetadataOfANewFile)
{
    // The list starts with an old entry that is also the current one, so the checks below can tell
    // replacing from appending.
    Plugin::LoadedDocuments list;
    list.entries.push_back({Document::DocumentData::ptr_t(new Document::DocumentData()), QStringLiteral("old")});
    list.current = 0;
    PixelPlane::ptr_t plane(new PixelPlane((1u << 2) | (1u << 3) | (1u << 4), ChannelU8, ISize(20, 10)));
    // The plane has no channel 13, yet the document's channel set must include it. The resolution
    // of -1 gives no value, and the metadata then falls back to 72.
    Document::Layer::ptr_t layer = Plugin::createDocumentWithResolution(list, 1, plane, QImage(), -1);
    ASSERT_TRUE(layer);
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.current, -1);
    EXPECT_TRUE(list.entries[0].name.isEmpty());
    const Document::DocumentData& doc = *list.entries[0].document;
    EXPECT_EQ(doc.GetChannelSet(), (1u << 2) | (1u << 3) | (1u << 4) | (1u << 13));
    EXPECT_EQ(layer->GetName(), QStringLiteral("Layer 1"));
    const Document::MetaDataSection::ptr_t& std = doc.GetMetaData()->GetSection("/STD");
    ASSERT_TRUE(std);
    // no application settings here: the account's name, no copyright, the screen's 72 ppi
    EXPECT_EQ(std->GetValue("Author").toString(), Platform::userDisplayName());
    EXPECT_FALSE(std->HasValue("Copyright"));
    EXPECT_TRUE(std->GetValue("CreationDate").toDateTime().isValid());
    EXPECT_EQ(std->GetValue("XResolution").toInt(), 72);
    EXPECT_EQ(std->GetValue("YResolution").toInt(), 72);
    EXPECT_EQ(std->GetValue("ResolutionUnit").toInt(), 2);

    // A given resolution is stored as it is. The entry is fetched from the list again because this
    // call puts another document in it, so doc is no longer the one to look at.
    Document::Layer::ptr_t second = Plugin::createDocumentWithResolution(list, 1, plane, QImage(), 300);
    EXPECT_EQ(list.entries[0].document->GetMetaData()->GetSection("/STD")->GetValue("XResolution").toInt(), 300);
}

TEST(HostDocument, TheDisplayNameIsTheFirstGecosField)
{
    EXPECT_EQ(Platform::displayNameFromGecos("Ada Lovelace,Room 1,555,"), QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(Platform::displayNameFromGecos(""), QString());
    // An empty first field gives an empty name and does not move on to the next field.
    EXPECT_EQ(Platform::displayNameFromGecos(",x"), QString());
    // Without a comma the whole text is the name, cut to 255 characters.
    EXPECT_EQ(Platform::displayNameFromGecos(QByteArray(300, 'a')).size(), 255);
}

TEST(HostDocument, WithoutAnEntryCallThereIsNoHostImage)
{
    // The record pointer is global, so each test that sets it has to clear it. If one were left
    // behind, loadHostImage would have a host to read and the check below would mean nothing.
    ASSERT_EQ(Plugin::currentFilterRecord, nullptr);
    DataStorage::PixelPlane plane;
    EXPECT_FALSE(PluginUI::loadHostImage(plane, IRect(0, 0, 10, 10), true));
}

TEST(HostPlanes, TheModesGiveTheirChannelsAndPlanes)
{
    HostApi::FilterRecord record{};
    Plugin::currentFilterRecord = &record;
    struct Case
    {
        int16_t mode;
        // Non-zero when the host's image has a transparency plane. The third case shows that this
        // alone adds bit 13, even when the caller does not ask for transparency.
        int16_t inTransparency;
        bool withTransparency;
        // Bit n stands for channel id n.
        unsigned channels;
        DataStorage::ChannelType type;
    };
    const Case cases[] = {
        {3, 0, false, (1u << 2) | (1u << 3) | (1u << 4), ChannelU8},
        {3, 0, true, (1u << 2) | (1u << 3) | (1u << 4) | (1u << 13), ChannelU8},
        {11, 1, false, (1u << 2) | (1u << 3) | (1u << 4) | (1u << 13), ChannelU16},
        {10, 0, false, 1u << 1, ChannelU16},
        {13, 0, false, (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8), ChannelU16},
        {9, 0, false, (1u << 9) | (1u << 10) | (1u << 11), ChannelU8},
        {16, 0, false, (1u << 2) | (1u << 3) | (1u << 4), ChannelF32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        record.imageMode = c.mode;
        record.inTransparencyMask = c.inTransparency;
        const DataStorage::PixelFormat f = Glue::hostPlaneFormat(c.withTransparency);
        EXPECT_EQ(f.channelMask(), c.channels);
        EXPECT_EQ(f.commonType(), c.type);
    }
    record.imageMode = 2;  // no fixed depth
    EXPECT_EQ(Glue::hostPlaneFormat(true).count(), 0);
    record.imageMode = 3;
    record.inTransparencyMask = 1;
    // Three colour planes take indices 0 to 2 and a transparency plane takes 3 when there is one,
    // so channel 14 moves between 3 and 4.
    EXPECT_EQ(Glue::hostPlaneIndex(14, false), 4);
    record.inTransparencyMask = 0;
    EXPECT_EQ(Glue::hostPlaneIndex(14, false), 3);
    // RGB without a profile of the host's has none
    EXPECT_FALSE(Glue::hostModeProfile());
    // The record is a local variable, so the global pointer must not outlive this test.
    Plugin::currentFilterRecord = nullptr;
}

}  // namespace
