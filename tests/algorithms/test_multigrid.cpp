// The multigrid level stack and the per-pixel stencil kernels against their formulas evaluated on
// whole grids (in double), over grids that cross tile borders with partial last tiles, so that
// every combination of pixel and tile flags occurs.

#include "algorithms/multigrid/MultigridKernels.h"
#include "algorithms/multigrid/MultigridLevels.h"
#include "storage/DataChannel.h"
#include "storage/TileNeighbourhood.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

// Row-major reference array with no padding between rows, unlike the 64 x 64 tiles the kernels
// read. The accessors do not check their arguments, so a caller asks inside() before it reads a
// neighbour.
template <typename T>
struct Grid
{
    int w = 0, h = 0;
    std::vector<T> v;
    Grid(int w, int h) : w(w), h(h), v(size_t(w) * size_t(h)) {}
    T& operator()(int x, int y) { return v[size_t(y) * w + x]; }
    T operator()(int x, int y) const { return v[size_t(y) * w + x]; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
};

// Multiples of 1/8 in -8..8: most sums of them are exact in float.
Grid<float> randomValues(int w, int h, std::mt19937& rng)
{
    // Being exact is what allows the equality checks further down: a drawn 13 becomes 1.625, and
    // the square of a difference, at most 256 in steps of 1/64, still fits a float.
    Grid<float> g(w, h);
    std::uniform_int_distribution<int> d(-64, 64);
    for (float& x : g.v)
        x = float(d(rng)) / 8.0f;
    return g;
}

// Each pixel is 1 with a chance of 1 in oneIn, otherwise 0. oneIn must be at least 1, or the
// distribution's range would be empty.
Grid<uint8_t> randomMask(int w, int h, std::mt19937& rng, int oneIn)
{
    Grid<uint8_t> g(w, h);
    std::uniform_int_distribution<int> d(0, oneIn - 1);
    for (uint8_t& x : g.v)
        x = d(rng) == 0;
    return g;
}

// The sample type is chosen by size alone: one byte gives a U8 channel, everything else F32, so T
// has to be uint8_t or float. The stride is in bytes, g.w * sizeof(T), because the grid rows are
// packed.
template <typename T>
DataChannel channelOf(const Grid<T>& g)
{
    DataChannel c(ISize(g.w, g.h), sizeof(T) == 1 ? ChannelU8 : ChannelF32);
    setData(c, IRect(0, 0, g.w, g.h), g.v.data(), unsigned(g.w * sizeof(T)));
    return c;
}

// The flags a job gives pixel (x, y) of a w x h processed area, and its tile.
int pixelFlagsAt(int x, int y, int w, int h)
{
    // lx and ly are the position inside the tile, lastX and lastY the last valid one there. With w
    // = 150, x = 149 lies in the tile starting at 128, so lx = 21 and lastX = min(63, 21) = 21:
    // the right flag is set. x = 63 gets it too, although the area goes on in the next tile; only
    // the tile flags tell the two cases apart.
    const int lx = x & 63, ly = y & 63;
    const int lastX = std::min(63, w - 1 - (x & ~63));
    const int lastY = std::min(63, h - 1 - (y & ~63));
    return (ly == 0 ? TileEdgeTop : 0) | (ly == lastY ? TileEdgeBottom : 0) | (lx == 0 ? TileEdgeLeft : 0)
           | (lx == lastX ? TileEdgeRight : 0);
}
// A tile carries a flag where the processed area ends with it. For w = 128 tile 1 is the right
// one, since 2 * 64 >= 128; for w = 129 it is not, and tile 2 holds the single last column.
int tileFlagsAt(int tx, int ty, int w, int h)
{
    return (ty == 0 ? TileEdgeTop : 0) | (tx == 0 ? TileEdgeLeft : 0) | ((tx + 1) * 64 >= w ? TileEdgeRight : 0)
           | ((ty + 1) * 64 >= h ? TileEdgeBottom : 0);
}

// All nine blocks around tile (tx, ty).
template <typename T>
TileBlocks<T> allBlocks(const TileNeighbourhood& n)
{
    // The diagonal blocks are set here by hand because the 3 x 3 restrictions reach across a
    // tile's corners. T must match the channel's sample type, as the pointers are merely cast.
    // They belong to the tile chosen by the last switchTo(), so that call has to come first.
    TileBlocks<T> b = n.blocks<T>();
    b.upLeft = reinterpret_cast<const T*>(n.diagonal(-1, -1));
    b.upRight = reinterpret_cast<const T*>(n.diagonal(1, -1));
    b.downLeft = reinterpret_cast<const T*>(n.diagonal(-1, 1));
    b.downRight = reinterpret_cast<const T*>(n.diagonal(1, 1));
    return b;
}

// Offsets of the four side neighbours: above, left, right, below.
constexpr int kSides[4][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};

// One set of random inputs held twice: as plain grids for the formulas and as tiled channels for
// the kernels. rhs has no channel, since the kernels take it as a bare tile block.
struct Fields
{
    Fields(int w, int h, std::mt19937& rng)
        : w(w), h(h), v(randomValues(w, h, rng)), a(randomValues(w, h, rng)), b(randomValues(w, h, rng)),
          rhs(randomValues(w, h, rng)), mask(randomMask(w, h, rng, 3)), sparse(randomMask(w, h, rng, 12)),
          cv(channelOf(v)), ca(channelOf(a)), cb(channelOf(b)), cm(channelOf(mask)), cs(channelOf(sparse))
    {
    }
    int w, h;
    Grid<float> v, a, b, rhs;
    Grid<uint8_t> mask, sparse;
    // Declared after the grids on purpose: members are initialised in declaration order, and
    // channelOf() reads the finished grids.
    DataChannel cv, ca, cb, cm, cs;
};

// Calls f(x, y, i, p, t, tx, ty, neighbourhoods...) for every pixel of the grid, tile by tile.
template <class F>
void forEveryPixel(const Fields& fd, F&& f)
{
    // The neighbourhoods move in step, so one index i addresses the same pixel in the blocks of
    // all five channels.
    TileNeighbourhood nv(fd.cv), na(fd.ca), nb(fd.cb), nm(fd.cm), ns(fd.cs);
    // The test on ty * 64 also admits a partial last tile: 150 x 131 gives 3 x 3 tiles, the last
    // one 22 wide and 3 high.
    for (int ty = 0; ty * 64 < fd.h; ++ty)
        for (int tx = 0; tx * 64 < fd.w; ++tx) {
            for (TileNeighbourhood* n : {&nv, &na, &nb, &nm, &ns})
                n->switchTo(tx, ty);
            const int t = tileFlagsAt(tx, ty, fd.w, fd.h);
            const TileBlocks<float> v = allBlocks<float>(nv), a = allBlocks<float>(na), b = allBlocks<float>(nb);
            const TileBlocks<uint8_t> m = allBlocks<uint8_t>(nm), s = allBlocks<uint8_t>(ns);
            // i is computed with a row length of 64 even in a partial tile. A failing ASSERT
            // inside f returns from f alone, so the walk then continues with the next pixel.
            for (int y = ty * 64; y < std::min(fd.h, ty * 64 + 64); ++y)
                for (int x = tx * 64; x < std::min(fd.w, tx * 64 + 64); ++x)
                    f(x, y, (y & 63) * 64 + (x & 63), pixelFlagsAt(x, y, fd.w, fd.h), t, tx, ty, v, a, b, m, s);
        }
}

// The parameter is the size of the processed area, which decides the pixel and tile flags that
// occur.
class StencilKernels : public ::testing::TestWithParam<ISize>
{
};

TEST_P(StencilKernels, SideStencilsMatchTheirFormulas)
{
    std::mt19937 rng(11);
    const Fields fd(GetParam().width, GetParam().height, rng);
    std::vector<float> rhsRow(4096);
    forEveryPixel(fd, [&](int x, int y, int i, int p, int t, int tx, int ty, const TileBlocks<float>& v,
                          const TileBlocks<float>& a, const TileBlocks<float>& b, const TileBlocks<uint8_t>& m,
                          const TileBlocks<uint8_t>&) {
        // The expected values are gathered over the neighbours inside the area: diff and mixed
        // skip marked neighbours, while sum and k, used for the residual and the Jacobi step,
        // count marked ones as well.
        double diff = 0, mixed = 0, sum = 0;
        int k = 0;
        for (const auto& d : kSides) {
            const int nx = x + d[0], ny = y + d[1];
            if (!fd.v.inside(nx, ny))
                continue;
            // k is 4 for an inner pixel, 3 on an edge and 2 in a corner; in the 1 x 70 grid it
            // drops to 2 and, at the ends, to 1.
            ++k;
            sum += fd.v(nx, ny);
            if (!fd.mask(nx, ny)) {
                diff += double(fd.v(x, y)) - fd.v(nx, ny);
                const double da = double(fd.a(x, y)) - fd.a(nx, ny), db = double(fd.b(x, y)) - fd.b(nx, ny);
                // Per side the difference with the larger square wins and is added with its sign.
                // The comparison is strict, so equal squares add db.
                mixed += da * da > db * db ? da : db;
            }
        }
        // The right-hand side as a tile block of its own.
        (void)tx, (void)ty;
        // The kernels read the right-hand side at the tile index i, so the entry is stored just
        // before they run.
        rhsRow[size_t(i)] = fd.rhs(x, y);
        SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y << " p " << p << " t " << t);
        ASSERT_EQ(maskedNeighbourDifference(m, v, i, p, t), float(diff));
        ASSERT_EQ(mixedGradientSum(m, a, b, i, p, t), float(mixed));
        // A missing neighbour is left out of both sum and k, which is the same as giving it the
        // centre's value. All terms are multiples of 1/8, so the result can be compared exactly.
        const double residual = fd.rhs(x, y) + sum - k * double(fd.v(x, y));
        ASSERT_EQ(residualStep(rhsRow.data(), v, i, p, t), float(residual));
        // Division by 3 on the edges is inexact, hence the tolerance. Without any neighbour, as in
        // a 1 x 1 area, the expected value is the old one.
        const double jacobi = k ? (fd.rhs(x, y) + sum) / k : fd.v(x, y);
        ASSERT_NEAR(jacobiStep(rhsRow.data(), v, i, p, t), jacobi, 1e-5);
    });
}

TEST_P(StencilKernels, RestrictionsMatchTheirFormulasAndLandOnTheCoarsePixel)
{
    std::mt19937 rng(12);
    const Fields fd(GetParam().width, GetParam().height, rng);
    int visited = 0;
    forEveryPixel(fd, [&](int x, int y, int i, int p, int t, int tx, int ty, const TileBlocks<float>& v,
                          const TileBlocks<float>&, const TileBlocks<float>&, const TileBlocks<uint8_t>& m,
                          const TileBlocks<uint8_t>& sparse) {
        // Coarse pixel (X, Y) sits on fine pixel (2X + 1, 2Y + 1), so just the pixels with both
        // coordinates odd are restricted: x = 5 belongs to coarse column 2.
        if (!(x & 1) || !(y & 1))
            return;
        ++visited;
        double all = 0, allW = 0, marked = 0, markedW = 0, sparseMarked = 0, sparseW = 0, fallback = 0;
        int any = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (!fd.v.inside(nx, ny))
                    continue;
                // Weights are 4 for the centre, 2 for the sides and 1 for the corners, 16
                // together. At an even-sized right border the outer column drops out and allW is
                // 12; in the lower right corner it is 9.
                const int w = (2 - std::abs(dx)) * (2 - std::abs(dy));
                all += w * double(fd.v(nx, ny));
                allW += w;
                any |= fd.mask(nx, ny);
                if (fd.mask(nx, ny))
                    marked += w * double(fd.v(nx, ny)), markedW += w;
                // With one mark in twelve, nearly half of the full 3 x 3 blocks hold no mark, so
                // the plain weighted mean that stands in for the marked one is exercised often.
                if (fd.sparse(nx, ny))
                    sparseMarked += w * double(fd.v(nx, ny)), sparseW += w;
                fallback += w * double(fd.v(nx, ny));
            }
        SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y << " p " << p << " t " << t);
        ASSERT_NEAR(restrictFullWeighting(v, i, p, t), all / allW, 1e-5);
        ASSERT_NEAR(restrictPreferMasked(m, v, i, p, t), markedW ? marked / markedW : all / allW, 1e-5);
        ASSERT_NEAR(restrictPreferMasked(sparse, v, i, p, t), sparseW ? sparseMarked / sparseW : fallback / allW,
                    1e-5);
        ASSERT_EQ(restrictMask(m, i, p, t), any);
        // The inner variant gets the centre block alone and divides by a fixed 16, so all nine
        // samples must lie in this tile and in the area. The left and upper sides need no test: an
        // odd x or y is at least 1 within its tile.
        if ((x & 63) < 63 && (y & 63) < 63 && x + 1 < fd.w && y + 1 < fd.h) {
            ASSERT_NEAR(restrictFullWeightingInner(v.c, i), all / 16.0, 1e-5);
        }
        // One coarse tile covers 2 x 2 fine tiles. For x = 131 the fine tile is 2 and the coarse
        // column 65, so the coarse tile is 1 and c & 63 must be 1.
        const int c = coarseIndexOf(i, tx, ty);
        ASSERT_EQ((tx / 2) * 64 + (c & 63), (x - 1) / 2);
        ASSERT_EQ((ty / 2) * 64 + (c >> 6), (y - 1) / 2);
    });
    // Shows that the early return did not skip too much: 150 x 131 must give 75 * 65 = 4875
    // points, 1 x 70 none.
    EXPECT_EQ(visited, (fd.w / 2) * (fd.h / 2));
}

TEST_P(StencilKernels, ProlongationAddsTheMeanOfTheCoarsePointsInside)
{
    std::mt19937 rng(13);
    const int w = GetParam().width, h = GetParam().height;
    const Grid<float> coarse = randomValues(w / 2, h / 2, rng);
    const Grid<float> fine = randomValues(w, h, rng);
    // The 1 x 70 grid has a coarse width of 0, which leaves nothing to add.
    if (coarse.w == 0 || coarse.h == 0)
        return;
    const DataChannel cc = channelOf(coarse);
    TileNeighbourhood n(cc);
    for (int ty = 0; ty * 64 < h; ++ty)
        for (int tx = 0; tx * 64 < w; ++tx) {
            // Two fine tiles per axis share a coarse tile. Even pixels look back to the previous
            // coarse row or column, so upLeft is the one diagonal block set.
            n.switchTo(tx / 2, ty / 2);
            TileBlocks<float> b = n.blocks<float>();
            b.upLeft = reinterpret_cast<const float*>(n.diagonal(-1, -1));
            const int t = tileFlagsAt(tx, ty, w, h);
            std::vector<float> tile(4096);
            for (int y = ty * 64; y < std::min(h, ty * 64 + 64); ++y)
                for (int x = tx * 64; x < std::min(w, tx * 64 + 64); ++x) {
                    const int i = (y & 63) * 64 + (x & 63);
                    // The correction is added in place, so the fine value must be stored before
                    // the call.
                    tile[size_t(i)] = fine(x, y);
                    prolongateCorrection(tile.data(), b, i, pixelFlagsAt(x, y, w, h), t, tx, ty);
                    std::vector<int> rows, cols;
                    if (y & 1)
                        rows = {(y - 1) / 2};
                    else
                        rows = {y / 2 - 1, y / 2};
                    // An odd column lies on a coarse one, an even column between two: x = 5 uses
                    // column 2, x = 6 uses columns 2 and 3. x = 0 asks for -1 and 0, and inside()
                    // drops the -1.
                    if (x & 1)
                        cols = {(x - 1) / 2};
                    else
                        cols = {x / 2 - 1, x / 2};
                    double s = 0;
                    int count = 0;
                    for (int r : rows)
                        for (int q : cols)
                            if (coarse.inside(q, r))
                                s += coarse(q, r), ++count;
                    // One or two rows meet one or two columns, so count is 1, 2 or 4; dividing by
                    // a power of two keeps the mean exact and allows ASSERT_EQ.
                    const double want = count ? fine(x, y) + s / count : fine(x, y);
                    ASSERT_EQ(tile[size_t(i)], float(want)) << "pixel " << x << ", " << y;
                }
        }
}

// Sizes that end inside a tile, on a tile border, with odd sides and with a single row.
INSTANTIATE_TEST_SUITE_P(Grids, StencilKernels,
                         ::testing::Values(ISize(150, 131), ISize(128, 64), ISize(129, 65), ISize(67, 3),
                                           ISize(1, 70), ISize(2, 2)),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST(StencilKernelCases, TiesDivisorsAndSinglePixels)
{
    // One 3 x 3 area in one tile: p and t say which sides end.
    std::vector<float> v(4096, 0.0f), a(4096, 0.0f), b(4096, 0.0f), rhs(4096, 1.0f);
    std::vector<uint8_t> zeros(4096, 0), ones(4096, 1);
    // Just the centre blocks are assigned, so the pixels and flags below are chosen to need no
    // sample from another tile.
    TileBlocks<float> bv, ba, bb;
    TileBlocks<uint8_t> mz, mo;
    bv.c = v.data(), ba.c = a.data(), bb.c = b.data(), mz.c = zeros.data(), mo.c = ones.data();
    const int all = TileEdgeTop | TileEdgeBottom | TileEdgeLeft | TileEdgeRight;
    // Row 1, column 1 of the tile: 1 * 64 + 1.
    const int centre = 65;

    // Corner, edge and inner pixels of the processed area divide by 2, 3 and 4.
    v[0] = 0.0f, v[1] = 2.0f, v[64] = 4.0f;
    // Expected values are 7 / 2 = 3.5 in the corner, 1 / 3 on the top edge and 7 / 4 = 1.75 in the
    // middle.
    EXPECT_EQ(jacobiStep(rhs.data(), bv, 0, TileEdgeTop | TileEdgeLeft, all), (1.0f + 2.0f + 4.0f) / 2.0f);
    EXPECT_EQ(jacobiStep(rhs.data(), bv, 1, TileEdgeTop, all), (1.0f + 0.0f + v[2] + v[65]) / 3.0f);
    EXPECT_EQ(jacobiStep(rhs.data(), bv, centre, 0, all), (1.0f + v[1] + v[64] + v[66] + v[129]) * 0.25f);

    // A constant field's residual is the right-hand side, wherever the pixel is.
    std::fill(v.begin(), v.end(), 3.5f);
    // Each flag removes a side from the sum and from the divisor count alike: with the top gone, 1
    // + 3 * 3.5 - 3 * 3.5 is still 1.
    for (int p : {0, int(TileEdgeTop), int(TileEdgeTop | TileEdgeLeft)})
        EXPECT_EQ(residualStep(rhs.data(), bv, centre, p, all), 1.0f);

    // Neighbours that are all marked give no difference.
    EXPECT_EQ(maskedNeighbourDifference(mo, bv, centre, 0, 0), 0.0f);

    // dA = 3 and dB = -3 is a tie: dB is added.
    a[centre] = 3.0f, b[centre] = -3.0f;
    // Four sides add -3 each. Taking dA on a tie would give +12 instead.
    EXPECT_EQ(mixedGradientSum(mz, ba, bb, centre, 0, 0), -12.0f);

    // One marked sample of the 3 x 3 decides the preferring restriction and the mask alone.
    std::vector<uint8_t> single(4096, 0);
    // Index 130 is row 2, column 2, the lower right corner of the 3 x 3 around the centre. Its
    // weight of 1 cancels, so the sample itself comes back.
    single[130] = 1;
    TileBlocks<uint8_t> ms;
    ms.c = single.data();
    v[130] = -2.25f;
    EXPECT_EQ(restrictPreferMasked(ms, bv, centre, 0, 0), -2.25f);
    EXPECT_EQ(restrictMask(ms, centre, 0, 0), 1);
    EXPECT_EQ(restrictMask(mz, centre, 0, 0), 0);
}

// Halving rounds down, as the restriction needs: 10 x 19 becomes 5 x 9, then 2 x 4, where the
// smaller side is below five and the stack ends.
TEST(MultigridLevels, SizesHalveWhileTheSmallerSideIsAtLeastFive)
{
    struct Case
    {
        ISize size;
        // Expected sizes from the finest level, which is the input size itself, to the coarsest.
        std::vector<ISize> levels;
    };
    const Case cases[] = {
        {ISize(4, 4), {ISize(4, 4)}},
        {ISize(5, 9), {ISize(5, 9), ISize(2, 4)}},
        {ISize(9, 300), {ISize(9, 300), ISize(4, 150)}},
        {ISize(10, 19), {ISize(10, 19), ISize(5, 9), ISize(2, 4)}},
        {ISize(39, 20), {ISize(39, 20), ISize(19, 10), ISize(9, 5), ISize(4, 2)}},
        {ISize(101, 60), {ISize(101, 60), ISize(50, 30), ISize(25, 15), ISize(12, 7), ISize(6, 3)}},
        {ISize(0, 0), {ISize(0, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width << " x " << c.size.height);
        MultigridLevels levels(c.size.width, c.size.height, nullptr);
        // The count has to match before the loop, which indexes the expected list by the stack's
        // own count. Even an empty 0 x 0 area has one level.
        ASSERT_EQ(levels.count(), int(c.levels.size()));
        EXPECT_EQ(MultigridLevels::levelCountFor(c.size.width, c.size.height), int(c.levels.size()));
        for (int i = 0; i < levels.count(); ++i) {
            const MultigridLevels::Level& lv = levels.level(i);
            EXPECT_EQ(lv.mask.size(), c.levels[size_t(i)]);
            EXPECT_EQ(lv.values.size(), c.levels[size_t(i)]);
            EXPECT_EQ(lv.rhs.size(), c.levels[size_t(i)]);
            EXPECT_EQ(lv.mask.type(), ChannelU8);
            EXPECT_EQ(lv.values.type(), ChannelF32);
            EXPECT_EQ(lv.rhs.type(), ChannelF32);
        }
    }
}

} // namespace
