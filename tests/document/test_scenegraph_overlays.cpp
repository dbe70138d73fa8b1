// What the scene graph shows beside the composite: the working-channel requests it accepts or
// refuses (with their messages), and the selection overlay pyramid: the mask at its offset, only
// the changed tiles refreshed, a moved selection copied exactly, a shrunk one cleared outside.

#include "scene_test_support.h"

#include "combine_test_support.h"
#include "document_test_support.h"

#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

using namespace SceneTest;

namespace {

QStringList g_messages;

void capture(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtCriticalMsg)
        g_messages << text;
}

std::vector<uint8_t> bytesOf(const DataPyramid& p, ChannelId id)
{
    const DataPyramid::Level& l = p.level(0);
    std::vector<uint8_t> out(size_t(l.size().width) * size_t(l.size().height));
    l.getData(l.rect(), out.data(), l.size().width, PixelFormat(channelBit(id), ChannelU8));
    return out;
}

// The overlay expected for a mask placed at an offset in a document of the size.
std::vector<uint8_t> placed(const DataChannel& mask, const IPoint& at, const ISize& doc)
{
    std::vector<uint8_t> m(size_t(mask.width()) * size_t(mask.height()));
    getData(mask, mask.rect(), m.data(), unsigned(mask.width()));
    std::vector<uint8_t> out(size_t(doc.width) * size_t(doc.height), 0);
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) {
            const int X = x + at.x, Y = y + at.y;
            if (X >= 0 && Y >= 0 && X < doc.width && Y < doc.height)
                out[size_t(Y) * size_t(doc.width) + size_t(X)] = m[size_t(y) * size_t(mask.width()) + size_t(x)];
        }
    return out;
}

} // namespace

TEST(SceneGraphOverlays, WorkingChannelRequests)
{
    std::mt19937 rng(4);
    DocumentData::ptr_t doc = newDocument(128, 128, 0x1c, ChannelU8);
    add(doc, randomLayer(*doc, 128, 128, 0, 0, Alpha::Random, rng));
    Graph g;
    g.run(doc);
    struct Case
    {
        uint32_t mask;
        bool accepted;
        const char* message;  // the start of the critical message, or ""
        uint32_t channels;    // the working channels afterwards (0: unchanged)
    };
    const Case cases[] = {
        {0x4u | 0x20u, false, "Set working channels from different color space ( old: 2 , new: 0", 0},
        {0x6000u, false, "Working extra channels must be one", 0},
        {0x4u, true, "", 0x4u},              // any subset of the model
        {0x8000u, true, "", 0x201cu},        // no selection: the composite instead
        {0x10000u, false, "", 0x201cu},      // id 16: the composite, unchanged now
        {0x40000u, false, "Set empty working channels", 0},  // outside the accepted ids
    };
    for (const Case& c : cases) {
        g_messages.clear();
        const QtMessageHandler old = qInstallMessageHandler(capture);
        const bool r = g.sg->SetWorkingChannels(c.mask);
        qInstallMessageHandler(old);
        EXPECT_EQ(r, c.accepted) << std::hex << c.mask;
        if (*c.message) {
            ASSERT_EQ(g_messages.size(), 1) << std::hex << c.mask;
            EXPECT_TRUE(g_messages.front().startsWith(c.message)) << g_messages.front().toStdString();
        } else {
            EXPECT_TRUE(g_messages.isEmpty()) << std::hex << c.mask;
        }
        if (c.channels) {
            EXPECT_EQ(g.sg->Channels(), c.channels) << std::hex << c.mask;
        }
        EXPECT_EQ(g.sg->WorkingKind(), 1);
    }
}

TEST(SceneGraphOverlays, SelectionOverlayFollowsTheSelection)
{
    constexpr int W = 640, H = 384;
    std::mt19937 rng(8);
    DocumentData::ptr_t doc = newDocument(W, H, 0x1c, ChannelU8);
    add(doc, randomLayer(*doc, W, H, 0, 0, Alpha::Opaque, rng));
    DataChannel::ptr_t mask(new DataChannel(ISize(256, 192), ChannelU8));
    DocTest::fillRandom(*mask, rng);
    Selection::ptr_t sel(new Selection());
    sel->SetMask(mask);
    sel->SetPixelOffset(64, 128);
    const int32_t id = int32_t(doc->AddSelection(sel, 0, 0));

    Graph g;
    g.sg->Update(doc.get(), id, {}, 1);
    g.sg->Validate(int(SG::eSGFullSync));
    DataPyramid& overlay = *g.sg->SelectionPyramid();
    ASSERT_GT(overlay.levelCount(), 0);
    EXPECT_TRUE(bytesOf(overlay, ChannelIds::Selection) == placed(*mask, IPoint(64, 128), ISize(W, H)));

    RectRegion published;
    QObject::connect(&overlay, &DataPyramid::Updated, [&] { published.unite(overlay.pendingRegion()); });
    // A new version of the selection that differs in one tile: only that tile is refreshed.
    auto replace = [&](const DataChannel::ptr_t& m, const IPoint& at) {
        Selection::ptr_t next(new Selection(*doc->FindSelection(id, false)));
        next->SetMask(m);
        next->SetPixelOffset(at.x, at.y);
        for (Selection::ptr_t& s : doc->SelectionsForEdit())
            if (int32_t(s->GetId()) == id)
                s = next;
        published.clear();
        g.sg->Update(doc.get(), id, {}, 0);
        g.sg->Validate(int(SG::eSGFullSync));
    };
    DataChannel::ptr_t edited(new DataChannel(*mask));
    DocTest::writeTile(*edited, 1, 1, 7);
    replace(edited, IPoint(64, 128));
    EXPECT_TRUE(bytesOf(overlay, ChannelIds::Selection) == placed(*edited, IPoint(64, 128), ISize(W, H)));
    EXPECT_EQ(published.boundingRect(), IRect(128, 192, 192, 256));

    // Moved by 10 pixels: copied exactly at the new place.
    replace(edited, IPoint(74, 118));
    EXPECT_TRUE(bytesOf(overlay, ChannelIds::Selection) == placed(*edited, IPoint(74, 118), ISize(W, H)));

    // Shrunk: the overlay outside the new bounds is cleared.
    DataChannel::ptr_t small(new DataChannel(ISize(64, 64), ChannelU8));
    DocTest::fillRandom(*small, rng);
    replace(small, IPoint(128, 128));
    EXPECT_TRUE(bytesOf(overlay, ChannelIds::Selection) == placed(*small, IPoint(128, 128), ISize(W, H)));
}
