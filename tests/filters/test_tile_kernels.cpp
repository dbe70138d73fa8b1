// The engines that walk tiles with several channels at once give the bytes they gave before their
// tile walk was rebuilt: the result of every engine on every sample type and colour model, and
// of a cancelled apply on one thread, is pinned by its MD5 digest (taken from the row driver the
// walk replaced). Regions of several rectangles with odd edges reach partial tiles; a uniform
// block reaches the uniform-tile path.

#include "engine_test_support.h"

#include "filters/adjustments/Adjustment_BlackAndWhite.h"
#include "filters/adjustments/Adjustment_ColorBalance.h"
#include "filters/adjustments/Adjustment_HueSaturation.h"
#include "filters/adjustments/Adjustment_LUT3D.h"
#include "filters/adjustments/Adjustment_PhotoFilter.h"
#include "filters/adjustments/Adjustment_Posterize.h"
#include "filters/adjustments/Adjustment_SelectiveColor.h"
#include "filters/adjustments/Adjustment_Threshold.h"
#include "filters/adjustments/Adjustment_VibranceSaturation.h"
#include "foundation/JobsPool.h"
#include "filters/adjustments/detail/TileKernel.h"
#include "foundation/ProgressData.h"
#include "storage/ChannelId.h"
#include "storage/ChannelRegions.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::Document;
using Orvex::DataStorage::ChannelId;
using Orvex::DataStorage::ChannelRegions;
using Orvex::DataStorage::PixelPlane;
using Orvex::DataStorage::ProgressData;

namespace {

// The name does two jobs: it is the first part of the key into the pinned digests, and later tests
// pick engines by comparing it. Renaming an engine therefore makes its digests unfindable and can
// drop it silently from those tests.
struct Engine
{
    std::string name;
    std::unique_ptr<Adjustment> adjustment;
};

// Each call builds fresh adjustments, so a test works on its own set and shares no engine object
// with another test. The parameters set here are part of what the digests pin: changing one
// changes the expected bytes of that engine.
std::vector<Engine> engines()
{
    std::vector<Engine> list;
    // Takes over the raw pointer: the list's unique_ptr deletes the adjustment. The callers set
    // the parameters through their own pointer first and hand it over last.
    const auto add = [&list](const char* name, Adjustment* a) {
        list.push_back(Engine{name, std::unique_ptr<Adjustment>(a)});
    };
    // Several ranges get different shifts, some of them negative, so that pixels of different hues
    // take different paths through one engine. Range 4 stays at its defaults.
    auto* hs = new Adjustment_HueSaturation;
    hs->params.ranges[0].hue = 0.7f;
    hs->params.ranges[0].saturation = 0.3f;
    hs->params.ranges[0].lightness = -0.1f;
    hs->params.ranges[1].hue = 0.5f;
    hs->params.ranges[2].saturation = -0.6f;
    hs->params.ranges[3].lightness = 0.4f;
    hs->params.ranges[5].lightness = -0.5f;
    hs->params.ranges[6].saturation = 0.8f;
    add("hue/saturation", hs);
    auto* colorize = new Adjustment_HueSaturation;
    colorize->params.colorize = true;
    colorize->params.hueColorize = 2.1f;
    colorize->params.saturationColorize = 0.6f;
    colorize->params.lightnessColorize = 0.2f;
    add("colorize", colorize);
    auto* bw = new Adjustment_BlackAndWhite;
    add("black and white", bw);
    auto* vibrance = new Adjustment_VibranceSaturation;
    vibrance->vibrance = 50;
    vibrance->saturation = -20;
    add("vibrance", vibrance);
    auto* selective = new Adjustment_SelectiveColor;
    selective->params.range(Adjustment_SelectiveColor::Reds)[Adjustment_SelectiveColor::Cyan] = 0.5f;
    selective->params.range(Adjustment_SelectiveColor::Blues)[Adjustment_SelectiveColor::Yellow] = -0.4f;
    add("selective colour", selective);
    auto* lut = new Adjustment_LUT3D;
    lut->params.table = std::make_shared<cLUT_1D3_3D>();
    lut->params.table->resize3D(5);
    float* v = lut->params.table->grid.values().data();
    // A scattered but repeatable table: the entries run 0, 0.37, 0.74, 0.10, ... Since 101 is
    // prime, 101 entries in a row take every value from 0 to 1 in steps of 0.01 once, so
    // neighbouring grid points differ strongly and a wrong index or weight shows in the digest.
    for (size_t i = 0; i < lut->params.table->grid.values().size(); ++i)
        v[i] = float((i * 37) % 101) / 100.0f;
    lut->params.table->gridActive = true;
    add("3D LUT", lut);
    auto* posterize = new Adjustment_Posterize;
    posterize->levels = 5;
    add("posterize", posterize);
    add("photo filter", new Adjustment_PhotoFilter);
    auto* balance = new Adjustment_ColorBalance;
    balance->params.shifts = {-30, 0, 0, 40, 0, 0, 0, 0, 20};
    add("colour balance", balance);
    auto* threshold = new Adjustment_Threshold;
    threshold->threshold = 100;
    add("threshold", threshold);
    return list;
}

// 300 x 200 (5 x 4 tiles) of model plus transparency, a pattern in every channel and one uniform
// tile-aligned block at (192, 128, 256, 192).
PixelPlane patternPlane(unsigned model, int type)
{
    const double top = EngineTest::topOf(type);
    // 0x2000 is bit 13, the transparency channel, which the pattern below treats apart from the
    // colours.
    return EngineTest::planeOf(model | 0x2000u, type, 300, 200, [top](ChannelId id, int x, int y) {
        // Transparency stays within 128 .. 255, so no pixel is fully transparent. A colour channel
        // wraps at 256: channel 2 at (10, 20) gives 30 + 100 + 80 + 200 % 7 = 214. The product
        // term keeps the pattern from being a plain ramp.
        int v = id == 13 ? 128 + (x + y) % 128 : (x * 3 + y * 5 + int(id) * 40 + (x * y) % 7) % 256;
        // The block replaces the pattern in the transparency too, so the tile is uniform in every
        // channel: channel 2 holds 64 there and channel 13 holds 251.
        if (x >= 192 && x < 256 && y >= 128 && y < 192)
            v = 30 + int(id) * 17;
        // The pattern is made in 0 .. 255 and stretched to the range of the sample type: with a
        // top of 255 v stays as it is, with a top of 1 it becomes v / 255.
        return top == 1 ? v / 255.0 : v * top / 255;
    });
}

// Colour and transparency over three rectangles with edges inside tiles.
ChannelRegions regionsOf(unsigned model)
{
    // The first two rectangles meet at y = 120, inside the tile row 64 .. 128, so tiles there are
    // visited with parts from both. The second ends at x = 250 and the third starts at x = 260,
    // which leaves a strip between them that must keep its pixels.
    ChannelRegions regions;
    regions.add(model | 0x2000u, IRect(5, 3, 290, 120));
    regions.add(model | 0x2000u, IRect(10, 120, 250, 197));
    regions.add(model | 0x2000u, IRect(260, 150, 300, 200));
    return regions;
}

// Hashes the samples as doubles, channel after channel in ascending id, and not the stored tiles,
// so the way a plane shares or compresses its tiles has no influence. The order of the ids, the
// double format and the cut to 16 hex digits are all part of the pinned values.
QByteArray digestOf(const PixelPlane& plane)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (int id = 1; id <= 13; ++id) {
        const std::vector<double> s = EngineTest::samplesOf(plane, ChannelId(id));
        hash.addData(reinterpret_cast<const char*>(s.data()), int(s.size() * sizeof(double)));
    }
    return hash.result().toHex().left(16);
}

// Cancels itself after a number of steps.
class CancellingProgress : public ProgressData
{
public:
    explicit CancellingProgress(int after) : after_(after) {}
    // Both overloads have to end in the counter, otherwise an engine that reports single steps
    // would not be cancelled.
    void step() override { step(1); }
    void step(int n) override
    {
        ProgressData::step(n);
        steps += n;
        // Compared with >=, because a step of more than one can jump past the limit. With a limit
        // of 3 the third single step cancels. The counter is a plain int, which is why the tests
        // that pass this object to Apply keep the work on one thread.
        if (steps >= after_)
            Cancel();
    }
    int steps = 0;

private:
    int after_;
};

// The table is built once, on the first call, and returned by reference, so find() and end() in
// the tests refer to the same map. Its entries have the form that the tests print on a failure:
// the caseName() key and the digest.
const std::map<std::string, std::string>& pinned()
{
    static const std::map<std::string, std::string> digests = {
#include "tile_kernel_digests.inc"
    };
    return digests;
}

// The model goes into the key as a decimal number: 0x1C with posterize gives "posterize model 28
// type ...". The key must match the table letter for letter.
std::string caseName(const std::string& engine, unsigned model, int type)
{
    return engine + " model " + std::to_string(model) + " type " + std::to_string(type);
}

} // namespace

TEST(TileKernels, EveryEngineTypeAndModelGivesThePinnedBytes)
{
    const int types[] = {DataStorage::ChannelU8, DataStorage::ChannelU16, DataStorage::ChannelF32};
    // The channel ids behind the masks are 1, 2 to 4, 5 to 8 and 9 to 11; patternPlane() adds the
    // transparency. Ten engines, four models and three types make 120 cases.
    const unsigned models[] = {0x2u, 0x1Cu, 0x1E0u, 0xE00u};
    std::string actual;
    int changed = 0;
    for (const Engine& e : engines())
        for (unsigned model : models)
            for (int type : types) {
                const std::string name = caseName(e.name, model, type);
                SCOPED_TRACE(name);
                PixelPlane plane = patternPlane(model, type);
                const QByteArray before = digestOf(plane);
                PrecalcHolder holder;
                // The plane is destination and source at once, so a kernel that read a pixel again
                // after writing it would show up here.
                e.adjustment->Apply(plane, plane, regionsOf(model), 0, nullptr, holder);
                const std::string digest = digestOf(plane).toStdString();
                changed += digest != before.toStdString();
                actual += "{\"" + name + "\", \"" + digest + "\"},\n";
                const auto it = pinned().find(name);
                // A key that is not in the table fails as well, and the test before && keeps end()
                // from being dereferenced. EXPECT rather than ASSERT lets the loop go on, so the
                // printed list holds all cases and not just those up to the first difference.
                EXPECT_TRUE(it != pinned().end() && it->second == digest);
            }
    // The table must reach the kernels, not only planes they leave alone.
    EXPECT_GT(changed, 60);
    // The lines are complete map entries, ready for the digest table. They cover this test only;
    // the entries of cancelled applies are printed by the next one.
    if (HasFailure())
        std::cout << actual;
}

TEST(TileKernels, CancelledApplyGivesThePinnedBytes)
{
    // One thread, so that the tiles done before the cancel are always the same ones.
    JobsPool::InlineScope one;
    std::string actual;
    int cancelled = 0;
    for (const Engine& e : engines())
        for (unsigned model : {0x1Cu, 0xE00u}) {
            // The word "cancelled" goes into the engine part of the key, so these digests live in
            // the same table beside those of the full runs.
            const std::string name = caseName(e.name + " cancelled", model, DataStorage::ChannelU8);
            SCOPED_TRACE(name);
            PixelPlane plane = patternPlane(model, DataStorage::ChannelU8);
            PrecalcHolder holder;
            CancellingProgress progress(3);
            e.adjustment->Apply(plane, plane, regionsOf(model), 0, &progress, holder);
            cancelled += progress.IsCanceled();
            const std::string digest = digestOf(plane).toStdString();
            actual += "{\"" + name + "\", \"" + digest + "\"},\n";
            const auto it = pinned().find(name);
            EXPECT_TRUE(it != pinned().end() && it->second == digest);
        }
    // Out of 20 cases at least 14 must really have been cancelled. An engine that finishes in
    // fewer than three steps is allowed, but if most did, the digests would say nothing about
    // cancelling.
    EXPECT_GE(cancelled, 14);
    if (HasFailure())
        std::cout << actual;
}

TEST(TileKernels, WalkCoversTheRangeAndStopsAfterACancel)
{
    // The tile range: negative corners floor, a rectangle of no width still gets one column.
    detail::TileKernel range;
    // With tiles of 64 pixels -10 lies in tile -1, where a truncating division would give 0. The
    // end is exclusive, so the right edge 5 gives 1.
    range.setRect(IRect(-10, -10, 5, 5), nullptr);
    EXPECT_EQ((std::vector<int>{range.firstX, range.firstY, range.endX, range.endY}), (std::vector<int>{-1, -1, 1, 1}));
    // Left and right are both 70, which lies in tile 1: the range is 1 .. 2 and not empty.
    range.setRect(IRect(70, 10, 70, 20), nullptr);
    EXPECT_EQ(range.endX - range.firstX, 1);
    range.setRect(IRect(10, 10, 70, 20), nullptr);
    EXPECT_EQ(range.endX - range.firstX, 2);

    // 200 x 64 (four tiles in a row): each visited tile's part filled with 9 through its writer,
    // the walk cancelled at its second step. Released, the writers have committed their tile.
    DataStorage::DataChannel channel(ISize(200, 64), DataStorage::ChannelU8);
    // Copied before anything is written, so that it keeps the zeros the kernel reads while the
    // channel itself changes.
    const DataStorage::DataChannel source(channel);
    CancellingProgress progress(2);
    detail::TileKernel kernel;
    kernel.read(&source);
    kernel.write(&channel);
    kernel.setRect(IRect(0, 0, 200, 64), &progress);
    std::vector<int> visited;
    const bool finished = kernel.processRect([&](int tx, int ty, const IRect& part) {
        visited.push_back(tx);
        // The cursors have to be moved to the tile before its rows are asked for; the walk hands
        // over only the tile's position and the part to work on.
        kernel.switchTo(tx, ty);
        for (int y = part.top; y < part.bottom; ++y)
            for (int x = part.left; x < part.right; ++x)
                kernel.writers[0].row<uint8_t>(y)[x & 63] = uint8_t(kernel.readers[0].row<uint8_t>(y)[x & 63] + 9);
    });
    // A cancelled walk reports false. The cancel comes with the step of tile 1, whose body has run
    // by then, so that tile counts as done and tile 2 is not started.
    EXPECT_FALSE(finished);
    EXPECT_EQ(visited, (std::vector<int>{0, 1}));
    // Must come before the read below, which relies on the writers having handed their tiles to
    // the channel.
    detail::releaseTileCursors(kernel);
    EXPECT_TRUE(kernel.writers.empty() && kernel.readers.empty());
    std::vector<uint8_t> row(200);
    DataStorage::getData(channel, IRect(0, 30, 200, 31), row.data(), 200);
    // Tiles 0 and 1 reach up to x = 128; beyond that the channel still holds its initial zeros.
    for (int x = 0; x < 200; ++x)
        ASSERT_EQ(row[size_t(x)], x < 128 ? 9 : 0) << x;
    // The source shared the tiles; the writers made their own.
    DataStorage::getData(source, IRect(0, 30, 200, 31), row.data(), 200);
    EXPECT_EQ(row, std::vector<uint8_t>(200, 0));
}

TEST(TileKernels, CancelKeepsTheTilesDoneAndLeavesTheRest)
{
    // Whole 300 x 200 plane (5 x 4 tiles) on one thread, cancelled at the third tile: the first
    // three tiles of the top row hold the full result, every other pixel and the transparency
    // stay as they were.
    JobsPool::InlineScope one;
    for (const Engine& e : engines()) {
        if (e.name != "hue/saturation" && e.name != "colorize" && e.name != "posterize")
            continue;
        for (unsigned model : {0x1Cu, 0x1E0u, 0xE00u})
            for (int type : {DataStorage::ChannelU8, DataStorage::ChannelU16, DataStorage::ChannelF32}) {
                SCOPED_TRACE(caseName(e.name, model, type));
                ChannelRegions regions;
                regions.add(model | 0x2000u, IRect(0, 0, 300, 200));
                const PixelPlane original = patternPlane(model, type);
                // A second, uncancelled run supplies the expected values for the finished tiles,
                // so this test needs no pinned digests.
                PixelPlane full = patternPlane(model, type);
                PrecalcHolder h1, h2;
                e.adjustment->Apply(full, full, regions, 0, nullptr, h1);
                PixelPlane cut = patternPlane(model, type);
                CancellingProgress progress(3);
                e.adjustment->Apply(cut, cut, regions, 0, &progress, h2);
                // Without a cancel the plane would hold the full result everywhere and the
                // comparison below would blame the wrong pixels.
                ASSERT_TRUE(progress.IsCanceled());
                for (DataStorage::ChannelIdIterator it(model | 0x2000u); !it.atEnd(); ++it) {
                    const auto want = EngineTest::samplesOf(original, *it), done = EngineTest::samplesOf(full, *it),
                               got = EngineTest::samplesOf(cut, *it);
                    for (int y = 0; y < 200; ++y)
                        for (int x = 0; x < 300; ++x) {
                            const size_t i = size_t(y) * 300 + size_t(x);
                            // Three tiles of 64 pixels make x < 192, in the first tile row only.
                            // Channel 13 is left out since the engines must not touch the
                            // transparency even in finished tiles.
                            const bool inDone = *it != 13 && y < 64 && x < 192;
                            ASSERT_EQ(got[i], inDone ? done[i] : want[i]) << "channel " << *it << " at " << x << ", "
                                                                          << y;
                        }
                }
            }
    }
}

TEST(TileKernels, IntoAnotherPlaneTheSourceStaysAndUniformTilesStayUniform)
{
    for (const Engine& e : engines()) {
        if (e.name != "hue/saturation" && e.name != "colorize" && e.name != "posterize")
            continue;
        for (unsigned model : {0x1Cu, 0x1E0u, 0xE00u}) {
            SCOPED_TRACE(caseName(e.name, model, DataStorage::ChannelU8));
            ChannelRegions regions = regionsOf(model);
            // regionsOf() covers the uniform block only up to x = 250, but its tile ends at 256.
            // This rectangle overlaps the others and covers the tile completely, which mapping it
            // as a whole requires.
            regions.add(model | 0x2000u, IRect(150, 100, 270, 200));
            PixelPlane inPlace = patternPlane(model, DataStorage::ChannelU8);
            PrecalcHolder h1, h2;
            e.adjustment->Apply(inPlace, inPlace, regions, 0, nullptr, h1);
            const PixelPlane source = patternPlane(model, DataStorage::ChannelU8);
            const QByteArray before = digestOf(source);
            PixelPlane destination(model | 0x2000u, DataStorage::ChannelU8, source.size());
            // The engine writes only inside the regions, while the digest takes in the whole
            // plane. Without this copy the pixels outside would differ from those of the in-place
            // run.
            destination.copyChannelsRect(source, model | 0x2000u, source.rect(), IPoint(0, 0));
            e.adjustment->Apply(destination, source, regions, 0, nullptr, h2);
            EXPECT_EQ(digestOf(source), before);
            EXPECT_EQ(digestOf(destination), digestOf(inPlace));
            // The block at tile (3, 2) is one colour and lies inside the regions: mapped as a whole.
            const int first = model == 0x1Cu ? 2 : model == 0x1E0u ? 5 : 9;
            // Tiles are numbered row by row with five to a row, so column 3 of row 2 is tile 13.
            EXPECT_TRUE(destination.channel(ChannelId(first))->isTileUniform(2 * 5 + 3));
        }
    }
}

TEST(TileKernels, ColoursChangeOnlyOverTheColourRegion)
{
    // The kernel runs over the united region, but only the colour region's area of the colour
    // channels reaches the destination: a rectangle where only the transparency changed keeps its
    // colours.
    for (const Engine& e : engines()) {
        if (e.name != "hue/saturation" && e.name != "colorize" && e.name != "posterize")
            continue;
        SCOPED_TRACE(e.name);
        ChannelRegions regions;
        // The edge at 100 cuts through the tiles 64 .. 128, so the limit has to hold inside a tile
        // and not just between tiles.
        regions.add(0x1Cu | 0x2000u, IRect(0, 0, 100, 100));
        regions.add(0x2000u, IRect(150, 50, 250, 150));
        const PixelPlane original = patternPlane(0x1Cu, DataStorage::ChannelU8);
        PixelPlane full = patternPlane(0x1Cu, DataStorage::ChannelU8);
        PixelPlane plane = patternPlane(0x1Cu, DataStorage::ChannelU8);
        EngineTest::applyOver(*e.adjustment, full, 0x1Cu);
        PrecalcHolder holder;
        e.adjustment->Apply(plane, plane, regions, 0, nullptr, holder);
        for (int id = 2; id <= 4; ++id) {
            const auto want = EngineTest::samplesOf(original, ChannelId(id));
            const auto done = EngineTest::samplesOf(full, ChannelId(id));
            const auto got = EngineTest::samplesOf(plane, ChannelId(id));
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 300; ++x) {
                    const size_t i = size_t(y) * 300 + size_t(x);
                    // Only the 100 x 100 square may show the engine's result. The second rectangle
                    // counts as unchanged in the colours, although the kernel may compute them
                    // there.
                    ASSERT_EQ(got[i], x < 100 && y < 100 ? done[i] : want[i]) << id << " at " << x << ", " << y;
                }
        }
        EXPECT_EQ(EngineTest::samplesOf(plane, ChannelId(13)), EngineTest::samplesOf(original, ChannelId(13)));
    }
}
