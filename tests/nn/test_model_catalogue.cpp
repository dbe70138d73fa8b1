// The model catalogue's run-mode and tile-size choice for given machines, its table lookups, and
// the run modes' printed names.

#include "nn/FrameworkApi.h"
#include "nn/ModelCatalogue.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Orvex::NN;

namespace {

// The first two values keep mode 2 reachable: below, `false` in the second drops the answer to 1,
// and 0 in the first drops it to 0.
DeviceInfo gpuWith(int gib)
{
    return DeviceInfo{2, true, gib};
}

// Returns a marker when nothing is thrown, so a missing exception fails the comparison with a
// readable text.
std::string caught(int type, int size, int size2)
{
    try {
        runModeFor(gpuWith(8), type, size, size2);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no exception)";
}

} // namespace

TEST(ModelCatalogue, RunModesAndTileSizesFollowTheVideoMemory)
{
    // Neighbouring rows sit on both sides of a limit: type 3 at 8 GiB gets mode 2 for size 256 and
    // mode 1 for 257. The mode numbers are those that runModeName prints.
    const struct
    {
        int gib, type, size, size2, mode;
    } modes[] = {
        {4, 5, 768, 0, 2},    {4, 5, 1024, 0, 1},  {6, 5, 1024, 0, 2},  {2, 5, 1024, 0, 1},
        {2, 22, 99999, 9, 2}, {8, 21, 0, 0, 0},    {8, 21, 1024, 2048, 2}, {4, 21, 1024, 2048, 1},
        {8, 3, 256, 1, 2},    {8, 3, 257, 1, 1},   {8, 31, 64, 0, 0},   {8, 0, 64, 0, 0},
        {3, 26, 512, 0, 2},   {2, 26, 512, 0, 1},
    };
    for (const auto& m : modes)
        EXPECT_EQ(runModeFor(gpuWith(m.gib), m.type, m.size, m.size2), m.mode)
            << m.gib << " GiB, type " << m.type << ", size " << m.size << ", size2 " << m.size2;
    EXPECT_EQ(runModeFor(DeviceInfo{2, false, 8}, 5, 64, 0), 1);
    EXPECT_EQ(runModeFor(DeviceInfo{0, true, 8}, 5, 64, 0), 0);

    // The result does not simply grow with memory: 4 GiB gives 768, while 2 GiB falls back to the
    // CPU's 1024.
    EXPECT_EQ(tileSize(gpuWith(4), 5), 768);
    EXPECT_EQ(tileSize(gpuWith(6), 5), 1024);
    EXPECT_EQ(tileSize(gpuWith(2), 5), 1024) << "the CPU size";
    EXPECT_EQ(tileSize(DeviceInfo{0, false, 8}, 5), 0);
    // Unlike tileSize, this has no CPU fallback: 0 means that no GPU size applies.
    EXPECT_EQ(gpuTileSize(gpuWith(3), 8), 160);
    EXPECT_EQ(gpuTileSize(gpuWith(4), 8), 256);
    EXPECT_EQ(gpuTileSize(gpuWith(2), 8), 0);
    EXPECT_EQ(gpuTileSize(gpuWith(8), 21), 0);
    EXPECT_EQ(gpuTileSize(DeviceInfo{2, false, 8}, 8), 0);

    EXPECT_EQ(caught(4, 640, 1), "Model HardNoise, size2 = 1");
    EXPECT_EQ(gpuSizeTable(31).count, 0);
    EXPECT_EQ(gpuSizeTable(20).count, 2);
    EXPECT_EQ(gpuSizeTable(20).entries[1].size, 256);
}

TEST(ModelCatalogue, FileNamesAndStrategies)
{
    // Only mode 2 picks the f16 file; mode 0 gets the same f32 name as mode 1.
    EXPECT_EQ(modelFileName(15, 2), "Mask_v4b_f16");
    EXPECT_EQ(modelFileName(15, 1), "Mask_v4b_f32");
    EXPECT_EQ(modelFileName(15, 0), "Mask_v4b_f32");
    // The name lookups answer an empty string for a type they have no name for, whereas strategy()
    // below throws.
    EXPECT_EQ(modelFileName(31, 1), "");
    EXPECT_EQ(modelTypeName(-1), "");
    try {
        strategy(26);
        ADD_FAILURE() << "strategy 26 accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "NN::strategy(): unexpected ModelType Inpaint [26]");
    }
    EXPECT_EQ(strategy(21), 3);
    EXPECT_EQ(strategy(30), 1);
}

TEST(ModelCatalogue, RunModesPrintTheirNames)
{
    EXPECT_STREQ(runModeName(0), "Unknown");
    EXPECT_STREQ(runModeName(1), "CPU");
    EXPECT_STREQ(runModeName(2), "GPU");
    EXPECT_STREQ(runModeName(3), "");
    EXPECT_STREQ(runModeName(-1), "");
    const RunResult failed = RunResult::failure("bad");
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "bad");
}
