// Moving the master data between levels (setCurrentLevel, setPlane, assign) and writing
// afterwards: every level then reads as derived from the level that holds the master data,
// checked against brute-force reductions and enlargements.

#include "algorithms/pyramid/DataPyramid.h"

#include "test_datapyramid_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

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

namespace {

// A pyramid driven by random writes, adopted channels that differ inside the announced area,
// master switches with and without content, plane and pyramid replacements and flushes, beside its
// model: the master level's image, from which every level is derived.
class RandomSession
{
public:
    RandomSession(ISize size, bool box, unsigned seed)
        : p_(channelBit(kId), ChannelU8, size, nullptr), box_(box), rng_(seed), master_(size.width, size.height, 0)
    {
        p_.setFilterMode(box ? 1 : 0);
        for (int j = 0; j < p_.levelCount(); ++j)
            sizes_.push_back(p_.level(j).size());
        rederive();
    }

    // One random operation; false when a read differs from the model.
    bool step()
    {
        const unsigned op = rng_() % 13;
        if (op == 12)
            return keepThenRewrite();
        if (op < 3)
            writeRect();
        else if (op == 3)
            adoptChannel();
        else if (op == 4)
            switchMaster();
        else if (op == 5)
            replaceByPlane();
        else if (op == 6)
            replaceByPyramid();
        else if (op == 7)
            p_.flushUpdates();
        else
            return readMatches();
        return true;
    }

    std::string log;

private:
    IRect randomRect(int level, int maxSide)
    {
        const ISize s = sizes_[size_t(level)];
        const int x = int(rng_() % unsigned(s.width)), y = int(rng_() % unsigned(s.height));
        return IRect(x, y, std::min(s.width, x + 1 + int(rng_() % unsigned(maxSide))),
                     std::min(s.height, y + 1 + int(rng_() % unsigned(maxSide))));
    }

    void rederive() { want_ = derivedLevels(sizes_, level_, master_, box_); }

    void writeRect()
    {
        const IRect r = randomRect(level_, 90);
        const Image<uint8_t> patch = randomImage<uint8_t>(r.width(), r.height(), rng_());
        p_.setData(r, patch.v.data(), 0, PixelFormat(channelBit(kId), ChannelU8));
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                master_.at(x, y) = patch.at(x - r.left, y - r.top);
        rederive();
        log += "w";
    }

    // A channel of the master's size that differs from the master only inside r, handed over
    // whole with r as the changed area.
    void adoptChannel()
    {
        const IRect r = randomRect(level_, 90);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                master_.at(x, y) = uint8_t(rng_());
        DataChannel c(sizes_[size_t(level_)], ChannelU8);
        writeChannel(c, master_);
        p_.copyFromChannel(c, kId, r, r.topLeft());
        rederive();
        log += "a";
    }

    void replaceByPyramid()
    {
        DataPyramid source(channelBit(kId), ChannelU8, sizes_[0], nullptr);
        source.setFilterMode(p_.filterMode());
        master_ = randomFor(source, 0, rng_());
        write(source, master_);
        p_.assign(source);
        tookLevel0("A");
    }

    // Carried content reads as before the switch on every level; a whole new master then
    // replaces it everywhere.
    bool keepThenRewrite()
    {
        const int n = int(rng_() % unsigned(p_.levelCount()));
        p_.setCurrentLevel(n, true);
        log += "k" + std::to_string(n);
        for (int k = 0; k < 3; ++k)
            if (!readMatches())
                return false;
        writeNewMaster();
        return true;
    }

    void switchMaster()
    {
        const int n = int(rng_() % unsigned(p_.levelCount()));
        p_.setCurrentLevel(n, false);
        writeNewMaster();
        log += "s" + std::to_string(level_);
    }

    // The current level written whole with new content, which the model takes as its master.
    void writeNewMaster()
    {
        level_ = p_.currentLevel();
        master_ = randomFor(p_, level_, rng_());
        write(p_, master_);
        rederive();
    }

    // After the pyramid took master_ as its level 0.
    void tookLevel0(const char* mark)
    {
        level_ = 0;
        rederive();
        log += mark;
    }

    void replaceByPlane()
    {
        PixelPlane plane(channelBit(kId), ChannelU8, sizes_[0]);
        master_ = randomFor(p_, 0, rng_());
        writeChannel(*plane.channel(kId), master_);
        p_.setPlane(plane);
        tookLevel0("P");
    }

    bool readMatches()
    {
        const int j = int(rng_() % unsigned(p_.levelCount()));
        const IRect r = randomRect(j, 100);
        Image<uint8_t> got(r.width(), r.height());
        p_.level(j).getData(r, got.v.data(), 0, PixelFormat(channelBit(kId), ChannelU8));
        log += "r" + std::to_string(j);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (got.at(x - r.left, y - r.top) != want_[size_t(j)].at(x, y))
                    return false;
        return true;
    }

    DataPyramid p_;
    bool box_;
    std::mt19937 rng_;
    std::vector<ISize> sizes_;
    int level_ = 0;
    Image<uint8_t> master_;
    std::vector<Image<uint8_t>> want_;
};

}  // namespace

TEST(DataPyramidSwitch, RandomSessionsMatchTheModel)
{
    const ISize sizes[] = {{300, 200}, {259, 131}, {1, 300}, {300, 1}, {65, 65}, {129, 257}};
    for (int run = 0; run < 96; ++run) {
        RandomSession s(sizes[run % 6], run % 2 == 0, 1000u + unsigned(run));
        for (int k = 0; k < 80; ++k)
            ASSERT_TRUE(s.step()) << "run " << run << ", operations " << s.log;
    }
}
