// The texture grid (node ranges, loading nearest to the focus first, batch sizing, scrolling,
// invalidation, shared entries), its cache entry's pixel conversion, and the mask outline's chains
// and buckets.
#include "viewport_test_support.h"

#include "gpu/grid/TextureGrid.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "gpu/outline/MaskOutline.h"
#include "gpu/soft/SoftTexture.h"
#include "storage/DataChannel.h"

#include <algorithm>
#include <cstring>

using namespace Orvex;
using namespace Orvex::GPU;
using namespace Orvex::DataStorage;

namespace {

// Each reading of the clock moves it on by the step: an update's pass then takes one step.
int g_now = 0, g_step = 0;
int fakeClock()
{
    const int v = g_now;
    g_now += g_step;
    return v;
}

struct ClockGuard
{
    ClockGuard() { setTextureGridClock(&fakeClock); }
    ~ClockGuard() { setTextureGridClock(nullptr); }
};

// A grid over a pyramid, fed with a plain scale-1 view of a node range.
struct GridRig
{
    GpuTest::ShownWidget shown{16, 16};
    cTextureGrid grid;
    GridRig() { EXPECT_TRUE(shown.widget().MakeCurrent()); }
    ~GridRig() { shown.widget().DoneCurrent(); }
    int update(DataPyramid& p, const IRect& range, bool uniform = false, unsigned set = 0x1Cu,
               const CMM::cProfile::ptr_t& display = CMM::cProfile::ptr_t(), int level = 0)
    {
        EXPECT_TRUE(grid.prepareSource(&p, int(set), display));
        return grid.update(range, level, DPoint(1, 1), DAffineTransform(), false, false, uniform);
    }
    uint32_t texel(int col, int row, int x, int y)
    {
        const auto& n = grid.nodes()(row - grid.nodeRange().top, col - grid.nodeRange().left);
        const auto* t = dynamic_cast<const SoftTexture*>(n.texture->deviceTexture());
        uint32_t v;
        std::memcpy(&v, t->level(0).row(uint32_t(y)) + 4 * x, 4);
        return v;
    }
};

}  // namespace

TEST(TextureGrid, ALevelSmallerThanANodeTakesOneFullSizeTexture)
{
    GpuTest::resetGpuState();
    auto p = GpuTest::patternPyramid(50, 30);
    GridRig rig;
    EXPECT_EQ(rig.update(*p, IRect(0, 0, 1, 1)), 0);
    const auto& n = rig.grid.nodes()(0, 0);
    EXPECT_EQ(n.dataWidth, 50);
    EXPECT_EQ(n.dataHeight, 30);
    EXPECT_EQ(n.texture->width(), 128);
    EXPECT_EQ(n.viewBox, IRect(0, 0, 50, 30));
    EXPECT_EQ(rig.texel(0, 0, 7, 3) & 0xFFFFFF, GpuTest::patternRGB(7, 3));
    EXPECT_EQ(rig.grid.textureFormat(), TextureX8R8G8B8);
    EXPECT_FALSE(rig.grid.isUnconverted()) << "colour sources name a conversion even without profiles";
    // Grey sources are shown as they are.
    const PixelPlane grey = GpuTest::makePlane(0x2u, 20, 20, [](int, int x, int) { return uint8_t(x); });
    DataPyramid greyPyramid(grey);
    cTextureGrid greyGrid;
    EXPECT_TRUE(greyGrid.prepareSource(&greyPyramid, 0x2u, CMM::cProfile::ptr_t()));
    EXPECT_EQ(greyGrid.textureFormat(), TextureL8);
    EXPECT_TRUE(greyGrid.isUnconverted());
}

// A smooth zoom reads one texel past the data at the image's right and bottom edge: that texel
// repeats the edge rather than whatever the texture memory held.
TEST(TextureGrid, TheTexelsPastTheDataRepeatItsLastColumnAndRow)
{
    GpuTest::resetGpuState();
    const PixelPlane edge = GpuTest::makePlane(0x1Cu, 50, 30, [](int c, int x, int y) {
        return uint8_t(c == ChannelIds::Red ? 40 + x : c == ChannelIds::Green ? 90 + y : 200);
    });
    for (const bool uniform : {false, true}) {
        GridRig rig;
        DataPyramid pyramid(edge);
        rig.update(pyramid, IRect(0, 0, 1, 1), uniform);
        ASSERT_EQ(rig.texel(0, 0, 49, 29) & 0xFFFFFF, (89u << 16) | (119u << 8) | 200u);
        for (int y = 0; y < 30; ++y)
            EXPECT_EQ(rig.texel(0, 0, 50, y) & 0xFFFFFF, rig.texel(0, 0, 49, y) & 0xFFFFFF) << y << uniform;
        for (int x = 0; x <= 50; ++x)
            EXPECT_EQ(rig.texel(0, 0, x, 30) & 0xFFFFFF, rig.texel(0, 0, std::min(x, 49), 29) & 0xFFFFFF)
                << x << uniform;
    }
    // A single-colour picture is still found to be one.
    const PixelPlane flat = GpuTest::makePlane(0x1Cu, 50, 30, [](int, int, int) { return uint8_t(77); });
    DataPyramid flatPyramid(flat);
    GridRig rig;
    rig.update(flatPyramid, IRect(0, 0, 1, 1), true);
    EXPECT_NE(rig.grid.nodes()(0, 0).texture->sharing(), Texture::kOwn);
}

TEST(TextureGrid, BatchesAreSizedByMeasuredSpeed)
{
    GpuTest::resetGpuState();
    ClockGuard clock;
    auto p = GpuTest::patternPyramid(20 * 128, 8 * 128);
    GridRig rig;
    // The first pass loads every node; 80 nodes in 40 ms give a batch of 66.
    g_step = 40;
    EXPECT_EQ(rig.update(*p, IRect(0, 0, 10, 8)), 0);
    EXPECT_EQ(rig.grid.loads(), 80);
    EXPECT_EQ(rig.grid.batchSize(), 66);
    // A new range queues its nodes; 20 of them in 100 ms give R = 6, below half: the size stays.
    rig.grid.setBatchSize(20);
    g_step = 100;
    EXPECT_EQ(rig.update(*p, IRect(10, 0, 20, 8)), 60);
    EXPECT_EQ(rig.grid.batchSize(), 20);
    // R = 13 from half the size up: the mean.
    g_step = 50;
    rig.update(*p, IRect(10, 0, 20, 8));
    EXPECT_EQ(rig.grid.batchSize(), 16);
    // A faster batch takes R.
    g_step = 10;
    rig.update(*p, IRect(10, 0, 20, 8));
    EXPECT_EQ(rig.grid.batchSize(), 52);
    g_step = 0;
}

TEST(TextureGrid, QueueStartsAtTheFocusAndScrollingKeepsTheOverlap)
{
    GpuTest::resetGpuState();
    auto p = GpuTest::patternPyramid(12 * 128, 5 * 128);
    GridRig rig;
    rig.grid.setBatchSize(10);
    rig.update(*p, IRect(0, 0, 6, 5));
    EXPECT_EQ(rig.grid.pending(), 20) << "one batch of ten went";
    // After a reset the next update loads the rest in one pass.
    rig.grid.reset(0);
    EXPECT_EQ(rig.update(*p, IRect(0, 0, 6, 5)), 0);
    EXPECT_EQ(rig.grid.queueLength(), 0);
    // Load everything, then scroll one column to the right.
    while (rig.update(*p, IRect(0, 0, 6, 5)) != 0) {
    }
    std::vector<const IDeviceTexture*> column0;
    for (int r = 0; r < 5; ++r)
        column0.push_back(rig.grid.nodes()(r, 0).texture->deviceTexture());
    const int loadsBefore = rig.grid.loads();
    rig.grid.setBatchSize(2);
    rig.update(*p, IRect(1, 0, 7, 5));
    // The overlap stays loaded; the new column takes the dropped column's device textures.
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_TRUE(rig.grid.nodes()(r, c).flags & cTextureGrid::sNodeInfo::Loaded) << r << "," << c;
    for (int r = 0; r < 5; ++r) {
        const IDeviceTexture* t = rig.grid.nodes()(r, 5).texture->deviceTexture();
        EXPECT_NE(std::find(column0.begin(), column0.end(), t), column0.end()) << "row " << r;
    }
    EXPECT_EQ(rig.grid.loads() - loadsBefore, 2) << "one batch";
    // The rest of the exposed column waits in the queue from its middle row outwards.
    ASSERT_EQ(rig.grid.queueLength(), 3);
    EXPECT_EQ(rig.grid.queuedRect(0).left, 6 * 128);
    while (rig.update(*p, IRect(1, 0, 7, 5)) != 0) {
    }
    EXPECT_EQ(rig.texel(6, 4, 5, 9) & 0xFFFFFF, GpuTest::patternRGB(6 * 128 + 5, 4 * 128 + 9));
}

TEST(TextureGrid, InvalidationUnloadsExactlyTheTouchedNodes)
{
    GpuTest::resetGpuState();
    auto p = GpuTest::patternPyramid(4 * 128, 3 * 128);
    p->flushUpdates();
    GridRig rig;
    rig.update(*p, IRect(0, 0, 4, 3));
    QObject::connect(p.get(), &DataPyramid::Updated, [&](int t) { rig.grid.invalidate(t); });
    const PixelPlane patch = GpuTest::makePlane(0x1Cu, 10, 10, [](int, int, int) { return uint8_t(200); });
    p->copyFromPlane(patch, 0x1Cu, IRect(0, 0, 10, 10), IPoint(250, 120));
    p->flushUpdates();
    int unloaded = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            unloaded += !(rig.grid.nodes()(r, c).flags & cTextureGrid::sNodeInfo::Loaded);
    // (250, 120) - (260, 130) touches the nodes of columns 1 and 2, rows 0 and 1.
    EXPECT_EQ(unloaded, 4);
    EXPECT_FALSE(rig.grid.nodes()(0, 1).flags & cTextureGrid::sNodeInfo::Loaded);
    EXPECT_TRUE(rig.grid.nodes()(2, 0).flags & cTextureGrid::sNodeInfo::Loaded);
    rig.update(*p, IRect(0, 0, 4, 3));
    EXPECT_EQ(rig.texel(2, 0, 3, 125) & 0xFFFFFF, 0xC8C8C8u);
}

// A CMYK pyramid is shown through converted planes, here of its half-size level only (a photo
// seen zoomed out): each change the pyramid publishes reaches that level's converted planes, also
// once level 0's planes, never shown, are out of date everywhere (the view kept the first inks).
TEST(TextureGrid, ConvertedPlanesOfACoarserLevelFollowEveryPublishedChange)
{
    GpuTest::resetGpuState();
    cManagerCMM_Profile* manager = cManagerCMM_Profile::instance();
    const CMM::cProfile::ptr_t cmyk = manager->profile(cManagerCMM_Profile::defaultProfileName(3));
    const CMM::cProfile::ptr_t screen = manager->profile(cManagerCMM_Profile::defaultProfileName(2));
    ASSERT_TRUE(cmyk && screen);
    PixelPlane paper = GpuTest::makePlane(0x1E0u, 4 * 128, 2 * 128, [](int, int, int) { return uint8_t(0); });
    paper.setProfile(cmyk);
    DataPyramid p(paper);
    p.setCurrentLevel(1, true);
    p.flushUpdates();
    GridRig rig;
    QObject::connect(&p, &DataPyramid::Updated, [&](int t) { rig.grid.invalidate(t); });
    const auto load = [&] {
        while (rig.update(p, IRect(0, 0, 2, 1), false, 0x1E0u, screen, 1) != 0) {
        }
    };
    load();
    ASSERT_EQ(rig.grid.entry()->mode, cTextureGrid::sCacheEntry::ConvertedPlanes);
    const uint32_t white = rig.texel(1, 0, 10, 10) & 0xFFFFFF;
    const struct
    {
        const char* name;
        std::function<uint8_t(int)> ink;
    } steps[] = {
        {"black", [](int id) { return uint8_t(id == ChannelIds::Black ? 255 : 0); }},
        {"paper", [](int) { return uint8_t(0); }},
        {"cyan", [](int id) { return uint8_t(id == ChannelIds::Cyan ? 255 : 0); }},
    };
    for (const auto& step : steps) {
        // Written into the current (half-size) level, as the scene graph feeds a zoomed-out view.
        const PixelPlane patch = GpuTest::makePlane(0x1E0u, 20, 20, [&](int id, int, int) { return step.ink(id); });
        p.copyFromPlane(patch, 0x1E0u, IRect(0, 0, 20, 20), IPoint(130, 0));
        p.flushUpdates();
        load();
        const uint32_t shown = rig.texel(1, 0, 10, 10) & 0xFFFFFF;
        const int red = int(shown >> 16), green = int((shown >> 8) & 255), blue = int(shown & 255);
        if (std::strcmp(step.name, "black") == 0)
            EXPECT_LT(red + green + blue, 3 * 80) << step.name;
        else if (std::strcmp(step.name, "paper") == 0)
            EXPECT_EQ(shown, white) << step.name;
        else
            EXPECT_LT(red, blue - 60) << step.name;
    }
}

TEST(TextureGrid, GridsOfOnePyramidShareOneEntry)
{
    GpuTest::resetGpuState();
    auto p = GpuTest::patternPyramid(64, 64);
    const size_t before = cTextureGrid::entryList().size();
    {
        GridRig a;
        cTextureGrid second;
        a.update(*p, IRect(0, 0, 1, 1));
        second.prepareSource(p.get(), 0x1Cu, CMM::cProfile::ptr_t());
        EXPECT_EQ(second.entry(), a.grid.entry());
        EXPECT_EQ(cTextureGrid::entryList().size(), before + 1);
    }
    EXPECT_EQ(cTextureGrid::entryList().size(), before) << "the entry leaves with its last grid";
}

// A grid that moves on to a pyramid whose entry another grid already shares lets go of its old
// entry, which leaves the list it was found in (a new document shown in a view whose other
// grid already holds it).
TEST(TextureGrid, MovingToAnotherGridsEntryDropsTheOldOne)
{
    GpuTest::resetGpuState();
    auto first = GpuTest::patternPyramid(64, 64);
    auto second = GpuTest::patternPyramid(64, 64);
    const size_t before = cTextureGrid::entryList().size();
    GridRig rig;
    rig.update(*first, IRect(0, 0, 1, 1));
    cTextureGrid other;
    other.prepareSource(second.get(), 0x1Cu, CMM::cProfile::ptr_t());
    ASSERT_EQ(cTextureGrid::entryList().size(), before + 2);
    rig.grid.reset(0);
    rig.update(*second, IRect(0, 0, 1, 1));
    EXPECT_EQ(rig.grid.entry(), other.entry());
    EXPECT_EQ(cTextureGrid::entryList().size(), before + 1) << "the first pyramid's entry went with its grid";
}

TEST(CacheEntry, ChannelSetsChooseTheirTextures)
{
    GpuTest::resetGpuState();
    struct Case
    {
        const char* name;
        unsigned planeMask;
        unsigned shown;
        int format;
        std::function<uint8_t(int id)> value;
        std::vector<uint8_t> texel;  // first pixel's bytes in texture memory
    };
    const std::vector<Case> cases = {
        {"cyan alone, no ink is white", 0x1E0u, 0x20u, TextureL8, [](int id) { return uint8_t(id == 5 ? 0 : 99); },
         {255}},
        {"red and green, blue hidden", 0x1Cu, 0x0Cu, TextureX8R8G8B8,
         [](int id) { return uint8_t(id == 2 ? 10 : id == 3 ? 20 : 30); }, {0, 20, 10}},
        {"grey with alpha", 0x2002u, 0x2u, TextureA8L8, [](int id) { return uint8_t(id == 1 ? 77 : 66); }, {77, 66}},
        {"alpha and mask keep alpha", 0x6000u, 0u, TextureA8, [](int id) { return uint8_t(id == 13 ? 44 : 55); },
         {44}},
        {"only channel 17", 0x20000u, 0u, TextureNone, [](int) { return uint8_t(1); }, {}},
    };
    for (const Case& c : cases) {
        const PixelPlane plane = GpuTest::makePlane(c.planeMask, 8, 8, [&](int id, int, int) { return c.value(id); });
        DataPyramid pyramid(plane);
        cTextureGrid::sCacheEntry entry(&pyramid);
        GpuTest::MessageCapture capture;
        entry.configure(0, int(c.shown), CMM::cProfile::ptr_t());
        EXPECT_EQ(entry.textureFormat, c.format) << c.name;
        if (c.format == TextureNone) {
            EXPECT_TRUE(capture.contains(QStringLiteral("Unsupported channel set format"))) << c.name;
            uint8_t bytes[4];
            EXPECT_FALSE(entry.fillTexture(0, IRect(0, 0, 1, 1), bytes, 4)) << c.name;
            continue;
        }
        std::vector<uint8_t> bytes(8 * 8 * 4, 0xEE);
        ASSERT_TRUE(entry.fillTexture(0, IRect(0, 0, 8, 8), bytes.data(), 8 * 4)) << c.name;
        for (size_t k = 0; k < c.texel.size(); ++k)
            EXPECT_EQ(bytes[k], c.texel[k]) << c.name << " byte " << k;
    }
}

TEST(MaskOutline, ChainsFillBucketsByCount)
{
    struct Case
    {
        int chains;
        int buckets;
        bool lists;
    };
    for (const Case& c : {Case{49, 49, false}, Case{120, 50, true}}) {
        // A row of separate 2 x 2 squares, one chain each.
        DataChannel mask(ISize(c.chains * 4, 4), ChannelU8);
        const uint8_t on = 255;
        for (int i = 0; i < c.chains; ++i)
            mask.fillRect(IRect(i * 4, 1, i * 4 + 2, 3), &on);
        PixelPlane plane(mask, ChannelIds::Mask);
        MaskOutline outline;
        ASSERT_TRUE(outline.RebuildFromPlane(plane));
        EXPECT_EQ(outline.fullChainCount(), c.chains);
        outline.UpdateForView(IRect(0, 0, c.chains * 4, 4), DAffineTransform());
        ASSERT_EQ(int(outline.buckets().size()), c.buckets);
        int filled = 0;
        for (const auto& b : outline.buckets()) {
            filled += b.state & MaskOutline::sBucket::HoldsPoints ? 1 : 0;
            EXPECT_EQ(!b.segments.empty(), c.lists && (b.state & 1));
            EXPECT_EQ(!b.strip.empty(), !c.lists && (b.state & 1));
        }
        // 120 chains in buckets of three: the last ten buckets stay empty.
        EXPECT_EQ(filled, c.lists ? 40 : 49);
    }
}

TEST(MaskOutline, ZoomMovesFlaggedPointsInsideTheBorder)
{
    DataChannel mask(ISize(10, 10), ChannelU8);
    const uint8_t on = 255;
    mask.fillRect(IRect(2, 2, 6, 6), &on);
    PixelPlane plane(mask, ChannelIds::Gray);
    MaskOutline outline;
    ASSERT_TRUE(outline.RebuildFromPlane(plane));
    ASSERT_EQ(outline.fullChainCount(), 1);
    auto xs = [&](double zoom) {
        outline.UpdateForView(IRect(0, 0, 10, 10), DAffineTransform::scaling(zoom, zoom));
        std::vector<float> s = outline.buckets()[0].strip;
        for (float& v : s)
            v = float(v / zoom);
        return s;
    };
    const std::vector<float> one = xs(1.0), four = xs(4.0);
    ASSERT_EQ(one.size(), four.size());
    int moved = 0;
    for (size_t k = 0; k < one.size(); ++k) {
        const float d = four[k] - one[k];
        EXPECT_TRUE(d == 0.0f || std::fabs(d - 0.75f) < 1e-5f) << k << ": " << d;
        moved += d != 0.0f;
    }
    EXPECT_GT(moved, 0);
    EXPECT_EQ(outline.Bounds(), DRectT(2, 2, 6, 6)) << "chains run on the inside pixels";
    // Below 0.5 the simplified contour is built once; above it the full one returns untraced.
    outline.UpdateForView(IRect(0, 0, 10, 10), DAffineTransform::scaling(0.3, 0.3));
    EXPECT_TRUE(outline.usesSimplified());
    outline.UpdateForView(IRect(0, 0, 10, 10), DAffineTransform::scaling(0.7, 0.7));
    EXPECT_FALSE(outline.usesSimplified());
    EXPECT_EQ(outline.traceCount(), 1);
    // After an invalidation the old buckets are repainted away.
    outline.UpdateForView(IRect(0, 0, 10, 10), DAffineTransform());
    const IRect old = outline.buckets()[0].screenBounds;
    outline.Invalidate();
    RectList region;
    EXPECT_TRUE(outline.CollectRepaint(region, IRect(0, 0, 100, 100)));
    ASSERT_EQ(region.count(), 1);
    EXPECT_EQ(region[0], old);
    RectList none;
    EXPECT_FALSE(outline.FlushPending(none, IRect(0, 0, 100, 100)));
}
