// Moving the master data between levels (setCurrentLevel, setPlane, assign) and writing
// afterwards: every level then reads as derived from the level that holds the master data,
// checked against brute-force reductions and enlargements.

#include "algorithms/pyramid/DataPyramid.h"

#include "test_datapyramid_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace PyramidTest;

namespace {

constexpr ChannelId kId = ChannelIds::Gray;

Image<uint8_t> readLevel(const DataPyramid& p, int j)
{
    const DataPyramid::Level& l = p.level(j);
    return readChannel<uint8_t>(*l.channel(l.rect(), kId));
}

void write(DataPyramid& p, const Image<uint8_t>& img)
{
    writeChannel(*p.current().channelRW(p.current().rect(), kId), img);
}

Image<uint8_t> randomFor(const DataPyramid& p, int level, unsigned seed)
{
    return randomImage<uint8_t>(p.level(level).size().width, p.level(level).size().height, seed);
}

// The master data written on level from (not read since), carried to level to and overwritten
// there.
std::pair<int, Image<uint8_t>> keepThenWrite(DataPyramid& p, int from, int to, unsigned seed)
{
    p.setCurrentLevel(from, false);
    write(p, randomFor(p, from, seed));
    p.setCurrentLevel(to, true);
    const Image<uint8_t> master = randomFor(p, to, seed + 1);
    write(p, master);
    return std::make_pair(to, master);
}

// Level 0 of p replaced through setPlane or assign, after the master data sat on level from and
// level read was derived from it.
std::pair<int, Image<uint8_t>> replaceLevel0(DataPyramid& p, int from, int read, bool byPlane, unsigned seed)
{
    p.setCurrentLevel(from, false);
    write(p, randomFor(p, from, seed));
    readLevel(p, read);
    const Image<uint8_t> base = randomFor(p, 0, seed + 1);
    if (byPlane) {
        PixelPlane plane(channelBit(kId), ChannelU8, p.level(0).size());
        writeChannel(*plane.channel(kId), base);
        p.setPlane(plane);
    } else {
        DataPyramid source(channelBit(kId), ChannelU8, p.level(0).size(), nullptr);
        write(source, base);
        p.assign(source);
    }
    return std::make_pair(0, base);
}

struct SwitchCase
{
    const char* name;
    ISize size;
    // Brings p to its final state and returns the level and image that must be the master.
    std::function<std::pair<int, Image<uint8_t>>(DataPyramid& p)> run;
};

}  // namespace

TEST(DataPyramidSwitch, LevelsFollowTheNewMaster)
{
    const SwitchCase cases[] = {
        {"keep content up, then write there", {300, 200},
         [](DataPyramid& p) { return keepThenWrite(p, 0, 2, 1); }},
        {"keep content down, then write there", {300, 200},
         [](DataPyramid& p) { return keepThenWrite(p, 2, 0, 3); }},
        {"keep content on odd sizes", {259, 131},
         [](DataPyramid& p) { return keepThenWrite(p, 0, 1, 5); }},
        {"plane replaces an enlarged level", {300, 200},
         [](DataPyramid& p) { return replaceLevel0(p, 2, 1, true, 7); }},
        {"plane replaces a level coarser than the master", {300, 200},
         [](DataPyramid& p) { return replaceLevel0(p, 1, 3, true, 9); }},
        {"assign from a pyramid at level 0", {300, 200},
         [](DataPyramid& p) { return replaceLevel0(p, 2, 1, false, 11); }},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        DataPyramid p(channelBit(kId), ChannelU8, c.size, nullptr);
        ASSERT_GE(p.levelCount(), 4);
        const auto [master, image] = c.run(p);
        ASSERT_EQ(p.currentLevel(), master);
        std::vector<ISize> sizes;
        for (int j = 0; j < p.levelCount(); ++j)
            sizes.push_back(p.level(j).size());
        const std::vector<Image<uint8_t>> want = derivedLevels(sizes, master, image, true);
        for (int j = 0; j < p.levelCount(); ++j)
            EXPECT_EQ(readLevel(p, j).v, want[size_t(j)].v) << "level " << j;
    }
}
