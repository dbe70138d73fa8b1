// The retouching filter on documents and marks its engines cannot do much with: tiny and thin
// photos, marks over the whole photo or all of it but a pixel, marks on every other pixel, a fully
// transparent photo. A run either rebuilds the marks as one undo step or says why not and leaves
// the document as it was, with no undo step of its own.

#include "filter_test_support.h"

#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace FilterTest;

namespace {

// Runs each combination of two algorithms, an opaque or transparent photo, five sizes and four
// mark patterns on a fresh document, 80 runs in all. The four channels are copied before the marks
// are set, and the filter's worker must be idle before anything is compared. Which combinations
// succeed is left open: lastError() chooses between the expectations for a refusal and those for a
// rebuilt photo. In both cases neither the filter nor the workspace may still be in a transaction.
struct Photo
{
    std::vector<uint8_t> c[4];
    explicit Photo(const WorkSpace& ws)
    {
        const int ids[4] = {DataStorage::ChannelIds::Red, DataStorage::ChannelIds::Green, DataStorage::ChannelIds::Blue,
                            DataStorage::ChannelIds::Alpha};
        for (int i = 0; i < 4; ++i)
            c[i] = layerChannel(ws, ids[i]);
    }
    bool operator==(const Photo& o) const
    {
        return std::equal(std::begin(c), std::end(c), std::begin(o.c));
    }
};

// The samples are interleaved, three to a pixel: in a photo 40 wide, green of pixel (2, 1) is at
// (40 + 2) * 3 + 1 = 127.
DocumentData::ptr_t photo(int w, int h, bool transparent)
{
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)] = background(x, y, c);
    const std::vector<uint8_t> clear(size_t(w) * size_t(h), 0);
    return makePhotoOf(w, h, rgb, transparent ? clear : std::vector<uint8_t>());
}

struct Marks
{
    const char* name;
    std::function<bool(int x, int y, int w, int h)> marked;
};

// On the smallest photos patterns degenerate: for 1x1, w / 2 and h / 2 are both 0, so "allButOne"
// spares the only pixel and marks nothing. On 40x1, "topRow" marks the same pixels as "whole".
const Marks kMarks[] = {
    {"whole", [](int, int, int, int) { return true; }},
    {"allButOne", [](int x, int y, int w, int h) { return x != w / 2 || y != h / 2; }},
    {"everyOther", [](int x, int y, int, int) { return (x + y) % 2 == 0; }},
    {"topRow", [](int, int y, int, int) { return y == 0; }},
};

struct Size
{
    int w, h;
};

} // namespace

TEST(RetouchHostile, AreaRunsRebuildOrRefuseWithoutAStep)
{
    ensureApp();
    const Size sizes[] = {{1, 1}, {1, 40}, {40, 1}, {2, 2}, {40, 30}};
    for (const int algorithm : {int(AlgorithmGeneralProcessing), int(AlgorithmSmallDetails)})
        for (const bool transparent : {false, true})
            for (const Size& z : sizes)
                for (const Marks& m : kMarks) {
                    SCOPED_TRACE(::testing::Message() << "algorithm " << algorithm
                                                      << (transparent ? " transparent " : " ") << z.w << "x" << z.h
                                                      << " " << m.name);
                    Bench b(photo(z.w, z.h, transparent));
                    b.filter->showErrors = false;
                    b.filter->setAlgorithm(algorithm);
                    const Photo before(*b.ws);
                    DataStorage::DataChannel marks(ISize(z.w, z.h), DataStorage::ChannelU8);
                    std::vector<uint8_t> bytes(size_t(z.w) * size_t(z.h));
                    for (int y = 0; y < z.h; ++y)
                        for (int x = 0; x < z.w; ++x)
                            bytes[size_t(y) * size_t(z.w) + size_t(x)] =
                                m.marked(x, y, z.w, z.h) ? kStrokeSelection : 0;
                    DataStorage::setData(marks, marks.rect(), bytes.data(), unsigned(z.w));
                    ASSERT_TRUE(b.filter->setStrokeMap(marks));
                    // Setting the marks is an undo step itself, even when the pattern marks
                    // nothing, so the counts below start from 1.
                    ASSERT_EQ(undoSteps(*b.ws), 1);
                    b.filter->OnCalcResult();
                    ASSERT_TRUE(waitIdle(*b.filter));
                    EXPECT_FALSE(b.filter->inTransaction());
                    EXPECT_FALSE(b.ws->InTransaction());
                    const std::vector<uint8_t> left = channelBytes(b.filter->strokeMap());
                    // An error text means the run was refused: the step count, the samples and the
                    // marks must all be what they were before the run.
                    if (!b.filter->lastError().isEmpty()) {
                        EXPECT_EQ(undoSteps(*b.ws), 1);
                        EXPECT_TRUE(Photo(*b.ws) == before);
                        EXPECT_EQ(left, bytes);
                        continue;
                    }
                    // The marks' step plus one for the result; a successful run also uses up the
                    // selection marks.
                    EXPECT_EQ(undoSteps(*b.ws), 2);
                    EXPECT_EQ(std::count(left.begin(), left.end(), kStrokeSelection), 0);
                    EXPECT_EQ(Photo(*b.ws).c[3], before.c[3]); // transparency is never rebuilt
                }
}
