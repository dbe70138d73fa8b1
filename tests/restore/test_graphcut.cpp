#include "restore/shared/GridGraphCut.h"
#include "restore/shared/WorkBuffers.h"

#include <gtest/gtest.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/edmonds_karp_max_flow.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using Orvex::DataStorage::GridGraphCut;
using Orvex::DataStorage::WorkImageBuffer;

namespace {

// Pixels of four bytes: RGB is what the cut compares, the fourth byte only marks which buffer a
// pixel came from, so that pasting is visible even where image and patch agree in RGB.
constexpr int kPix = 4;
constexpr std::uint8_t kImageMark = 0x11;
constexpr std::uint8_t kPatchMark = 0xEE;

struct Placement
{
    int px, py, x, y, w, h;
};

// One cut problem with everything needed to judge the result independently.
struct Problem
{
    int iw = 0, ih = 0, pw = 0, ph = 0;
    std::vector<std::uint8_t> image, patch, labels;
    std::vector<std::uint8_t> keep; // over the placement (w x h); empty = none
    std::vector<float> seams;       // kept seams, per image pixel: to the right, below; empty = none
    Placement at{};

    // Overlap in image coordinates, as the placement rule defines it.
    int ox0 = 0, oy0 = 0, ow = 0, oh = 0;

    void computeOverlap()
    {
        int i0 = std::max({0, -at.x, -at.px}), j0 = std::max({0, -at.y, -at.py});
        int i1 = std::min({at.w, iw - at.x, pw - at.px}), j1 = std::min({at.h, ih - at.y, ph - at.py});
        ow = std::max(0, i1 - i0);
        oh = std::max(0, j1 - j0);
        ox0 = at.x + i0;
        oy0 = at.y + j0;
    }
    const std::uint8_t* imagePixel(int x, int y) const { return &image[(y * iw + x) * kPix]; }
    // Patch pixel that lands on image pixel (x, y).
    const std::uint8_t* patchPixelOver(int x, int y) const
    {
        return &patch[((y - at.y + at.py) * pw + (x - at.x + at.px)) * kPix];
    }
    float norm(int x, int y) const
    {
        const std::uint8_t* a = imagePixel(x, y);
        const std::uint8_t* b = patchPixelOver(x, y);
        float s = 0.f;
        for (int c = 0; c < 3; ++c) {
            const float d = float(a[c]) - float(b[c]);
            s += d * d;
        }
        return std::sqrt(s);
    }
    // Capacity between overlap nodes n and m (indices into the overlap, row-major).
    float capacity(int n, int m) const
    {
        return norm(ox0 + n % ow, oy0 + n / ow) + norm(ox0 + m % ow, oy0 + m / ow);
    }
    std::uint8_t label(int n) const { return labels[(oy0 + n / ow) * iw + ox0 + n % ow]; }
    bool kept(int n) const
    {
        return !keep.empty() && keep[(oy0 - at.y + n / ow) * at.w + (ox0 - at.x + n % ow)] != 0;
    }

    float seam(int n, int dir) const
    {
        return seams.empty() ? 0.f : seams[((oy0 + n / ow) * iw + ox0 + n % ow) * 2 + dir];
    }
    // Cost of a labelling of the overlap nodes (true = takes the patch): sum over cut edges, and
    // the kept seams whose two sides both keep the image.
    double cost(const std::vector<bool>& sink) const
    {
        double c = 0;
        for (int n = 0; n < ow * oh; ++n)
            for (int dir = 0; dir < 2; ++dir) {
                const int m = dir == 0 ? n + 1 : n + ow;
                if (dir == 0 ? n % ow + 1 >= ow : n / ow + 1 >= oh)
                    continue;
                if (sink[n] != sink[m])
                    c += capacity(n, m);
                else if (!sink[n])
                    c += seam(n, dir);
            }
        return c;
    }
    // -1 forced to keep the image, +1 forced to take the patch, 0 free; from the terminal rules.
    std::vector<int> forced(bool& anySource, bool& anySink) const
    {
        std::vector<int> f(std::size_t(ow * oh), 0);
        anySource = anySink = false;
        for (int n = 0; n < ow * oh; ++n) {
            const int i = n % ow, j = n / ow;
            const bool border = i == 0 || j == 0 || i == ow - 1 || j == oh - 1;
            if (label(n) == 0 && !kept(n)) {
                f[n] = 1;
                anySink = true;
            } else if (border || kept(n) || label(n) == 2) {
                f[n] = -1;
                anySource = true;
            }
        }
        if (anySource && !anySink) {
            const int centre = (oh / 2) * ow + ow / 2;
            if (f[centre] == 0) {
                f[centre] = 1;
                anySink = true;
            }
        }
        return f;
    }
};

// Random colour samples in image and patch; the fourth byte of each pixel holds its side's mark.
void randomSamples(Problem& p, std::mt19937& rng)
{
    std::uniform_int_distribution<int> byte(0, 255);
    p.image.resize(std::size_t(p.iw * p.ih * kPix));
    p.patch.resize(std::size_t(p.pw * p.ph * kPix));
    for (std::size_t i = 0; i < p.image.size(); ++i)
        p.image[i] = (i % kPix == 3) ? kImageMark : std::uint8_t(byte(rng));
    for (std::size_t i = 0; i < p.patch.size(); ++i)
        p.patch[i] = (i % kPix == 3) ? kPatchMark : std::uint8_t(byte(rng));
}

Problem randomProblem(std::mt19937& rng, int minNodes, int maxNodes, bool similar)
{
    Problem p;
    std::uniform_int_distribution<int> side(1, 7);
    do {
        p.iw = side(rng), p.ih = side(rng), p.pw = side(rng), p.ph = side(rng);
        std::uniform_int_distribution<int> off(-3, 6), sz(1, 8);
        p.at = {std::uniform_int_distribution<int>(-2, p.pw)(rng), std::uniform_int_distribution<int>(-2, p.ph)(rng),
                off(rng), off(rng), sz(rng), sz(rng)};
        p.computeOverlap();
    } while (p.ow * p.oh < std::max(1, minNodes) || p.ow * p.oh > maxNodes);

    std::uniform_int_distribution<int> byte(0, 255);
    randomSamples(p, rng);
    if (similar) {
        // Many equal pixels and small differences: zero-capacity edges and ties.
        for (int y = 0; y < p.ih; ++y)
            for (int x = 0; x < p.iw; ++x) {
                const int px = x - p.at.x + p.at.px, py = y - p.at.y + p.at.py;
                if (px < 0 || py < 0 || px >= p.pw || py >= p.ph)
                    continue;
                for (int c = 0; c < 3; ++c) {
                    const int r = byte(rng);
                    const std::uint8_t a = p.image[(y * p.iw + x) * kPix + c];
                    p.patch[(py * p.pw + px) * kPix + c] = r < 128 ? a : std::uint8_t(std::clamp(a + (r % 5) - 2, 0, 255));
                }
            }
    }
    // Label mixes from mostly unknown to mostly known.
    const int unknownShare = std::uniform_int_distribution<int>(0, 100)(rng);
    p.labels.resize(std::size_t(p.iw * p.ih));
    for (auto& l : p.labels) {
        const int r = std::uniform_int_distribution<int>(0, 99)(rng);
        l = r < unknownShare ? 0 : (r % 7 == 0 ? 2 : 1);
    }
    return p;
}

struct Outcome
{
    std::vector<std::uint8_t> image, labels;
    std::vector<float> seams;
    int unknown = 0;
};

Outcome run(const Problem& p)
{
    Outcome o;
    o.image = p.image;
    GridGraphCut cut;
    cut.setPatch(p.patch.data(), p.pw, p.ph, kPix, 3);
    cut.setImage(o.image.data(), p.iw, p.ih, kPix);
    cut.setLabels(p.labels.data());
    if (!p.seams.empty()) {
        cut.keepSeams(0, 0, p.iw, p.ih);
        for (int i = 0; i < p.iw * p.ih * 2; ++i)
            cut.setSeam(i / 2 % p.iw, i / 2 / p.iw, i % 2, p.seams[i]);
    }
    cut.cutAndPaste(p.at.px, p.at.py, p.at.x, p.at.y, p.at.w, p.at.h, p.keep.empty() ? nullptr : p.keep.data());
    o.labels.assign(cut.labels().data(), cut.labels().data() + p.iw * p.ih);
    for (int i = 0; i < int(p.seams.size()); ++i)
        o.seams.push_back(cut.seam(i / 2 % p.iw, i / 2 / p.iw, i % 2));
    o.unknown = cut.labels().unknownCount();
    return o;
}

// Checks everything that does not depend on which minimum cut was found; returns the sink side.
std::vector<bool> checkPaste(const Problem& p, const Outcome& o)
{
    std::vector<bool> sink(std::size_t(p.ow * p.oh), false);
    for (int y = 0; y < p.ih; ++y) {
        for (int x = 0; x < p.iw; ++x) {
            const std::uint8_t* got = &o.image[(y * p.iw + x) * kPix];
            const bool inside = x >= p.ox0 && y >= p.oy0 && x < p.ox0 + p.ow && y < p.oy0 + p.oh;
            const bool pasted = got[3] == kPatchMark;
            const std::uint8_t* want = pasted ? p.patchPixelOver(x, y) : p.imagePixel(x, y);
            EXPECT_TRUE(std::equal(got, got + kPix, want)) << "pixel " << x << "," << y;
            if (!inside) {
                EXPECT_FALSE(pasted) << "pasted outside the overlap at " << x << "," << y;
                EXPECT_EQ(o.labels[y * p.iw + x], p.labels[y * p.iw + x]);
                continue;
            }
            sink[(y - p.oy0) * p.ow + (x - p.ox0)] = pasted;
            EXPECT_EQ(o.labels[y * p.iw + x], pasted ? 1 : p.labels[y * p.iw + x]) << x << "," << y;
        }
    }
    EXPECT_EQ(o.unknown, int(std::count(o.labels.begin(), o.labels.end(), std::uint8_t(0))));
    return sink;
}

// Seams over a share of the overlap's edges, each costing up to twice what the edge costs now
// (the range in which the graph carries a kept seam exactly).
void addRandomSeams(Problem& p, std::mt19937& rng)
{
    p.seams.assign(std::size_t(p.iw) * p.ih * 2, 0.f);
    const int share = std::uniform_int_distribution<int>(20, 100)(rng);
    for (int n = 0; n < p.ow * p.oh; ++n)
        for (int dir = 0; dir < 2; ++dir) {
            const int m = dir == 0 ? n + 1 : n + p.ow;
            if ((dir == 0 ? n % p.ow + 1 >= p.ow : n / p.ow + 1 >= p.oh) ||
                std::uniform_int_distribution<int>(0, 99)(rng) >= share)
                continue;
            const float u = std::uniform_real_distribution<float>(0.f, 2.f)(rng);
            p.seams[((p.oy0 + n / p.ow) * p.iw + p.ox0 + n % p.ow) * 2 + dir] = u * p.capacity(n, m);
        }
}

// After the cut: an edge the patch covers on both sides holds no seam, one the cut crossed
// between pixels pasted over holds its cost, one that kept the image on both sides what it held.
void checkKeptSeams(const Problem& p, const Outcome& o, const std::vector<bool>& sink)
{
    for (int n = 0; n < p.ow * p.oh; ++n)
        for (int dir = 0; dir < 2; ++dir) {
            const int m = dir == 0 ? n + 1 : n + p.ow;
            if (dir == 0 ? n % p.ow + 1 >= p.ow : n / p.ow + 1 >= p.oh)
                continue;
            const float got = o.seams[((p.oy0 + n / p.ow) * p.iw + p.ox0 + n % p.ow) * 2 + dir];
            // Seams are kept between pixels pasted over, in this cut or before (label 1).
            auto filled = [&](int k) { return p.label(k) == 1 || (sink[k] && p.label(k) == 0); };
            const float want = sink[n] && sink[m] ? 0.f
                               : sink[n] != sink[m] ? (filled(n) && filled(m) ? p.capacity(n, m) : 0.f)
                                                    : p.seam(n, dir);
            EXPECT_NEAR(got, want, 1e-3f * std::max(1.f, want)) << "edge " << n << " dir " << dir;
        }
}

// Every cut of random problems against the cheapest labelling that obeys the terminal rules,
// found by trying them all; with keepMasks, a random keep mask ties some pixels for the cut.
void checkAgainstBruteForce(std::uint32_t seed, bool keepMasks, int leastChecked, bool keptSeams = false)
{
    std::mt19937 rng(seed);
    int checked = 0;
    for (int trial = 0; trial < 1500; ++trial) {
        Problem p = randomProblem(rng, trial % 3 == 0 ? 1 : 10, 16, trial % 4 == 0);
        if (keepMasks) {
            const int share = std::uniform_int_distribution<int>(0, 60)(rng);
            p.keep.resize(std::size_t(p.at.w) * p.at.h);
            for (auto& k : p.keep)
                k = std::uniform_int_distribution<int>(0, 99)(rng) < share ? 1 : 0;
        }
        if (keptSeams)
            addRandomSeams(p, rng);
        const Outcome o = run(p);
        const std::vector<bool> sink = checkPaste(p, o);

        bool anySource, anySink;
        const std::vector<int> f = p.forced(anySource, anySink);
        const int n = p.ow * p.oh;
        if (!anySource) {
            EXPECT_TRUE(std::all_of(sink.begin(), sink.end(), [](bool b) { return b; })) << "trial " << trial;
            continue;
        }
        if (!anySink) {
            EXPECT_TRUE(std::none_of(sink.begin(), sink.end(), [](bool b) { return b; })) << "trial " << trial;
            continue;
        }
        for (int k = 0; k < n; ++k) {
            if (f[k] == 1) {
                EXPECT_TRUE(sink[k]) << "trial " << trial << " node " << k << " must take the patch";
            }
            if (f[k] == -1) {
                EXPECT_FALSE(sink[k]) << "trial " << trial << " node " << k << " must keep the image";
            }
        }

        double best = std::numeric_limits<double>::infinity();
        std::vector<bool> labelling(static_cast<std::size_t>(n));
        for (std::uint32_t bits = 0; bits < (1u << n); ++bits) {
            bool ok = true;
            for (int k = 0; k < n && ok; ++k) {
                labelling[k] = (bits >> k) & 1u;
                ok = f[k] == 0 || (f[k] == 1) == labelling[k];
            }
            if (ok)
                best = std::min(best, p.cost(labelling));
        }
        const double got = p.cost(sink);
        EXPECT_NEAR(got, best, 1e-4 * std::max(1.0, best)) << "trial " << trial << " overlap " << p.ow << "x" << p.oh;
        if (keptSeams)
            checkKeptSeams(p, o, sink);
        ++checked;
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_GT(checked, leastChecked);
}

TEST(GridGraphCut, CutIsTheBruteForceMinimum)
{
    checkAgainstBruteForce(20240611, false, 500);
}

// With kept seams the cut is the cheapest labelling counting the new seams and the old seams
// left standing, and it records what stands after it.
TEST(GridGraphCut, KeptSeamsCountUntilThePatchCoversBothSides)
{
    checkAgainstBruteForce(20261230, false, 400, true);
    checkAgainstBruteForce(20261231, true, 250, true);
}

// A kept pixel, unknown ones included, keeps the image and its label through the cut and holds
// the seam as a protected pixel would; the next cut without the mask may take it.
TEST(GridGraphCut, KeepMaskTiesPixelsForOneCutOnly)
{
    checkAgainstBruteForce(20261229, true, 300);

    std::vector<std::uint8_t> image(5 * 5 * kPix, 10), patch(5 * 5 * kPix, 200), labels(25, 1), keep(25, 0);
    labels[12] = 0;
    keep[12] = 1;
    keep[7] = 1;
    GridGraphCut cut;
    cut.setPatch(patch.data(), 5, 5, kPix, 3);
    cut.setImage(image.data(), 5, 5, kPix);
    cut.setLabels(labels.data());
    cut.cutAndPaste(0, 0, 0, 0, 5, 5, keep.data());
    // Nothing is tied to the patch, so the centre would take it, but it is kept.
    EXPECT_EQ(cut.labels().at(2, 2), GridGraphCut::Labels::kUnknown);
    EXPECT_EQ(cut.labels().unknownCount(), 1);
    EXPECT_EQ(image[12 * kPix], 10);
    cut.cutAndPaste(0, 0, 0, 0, 5, 5);
    EXPECT_EQ(cut.labels().unknownCount(), 0);
    EXPECT_EQ(image[12 * kPix], 200);
}

// Label 3 is known as 1 is: the cut is the same, and a pixel keeps 3 until a paste makes it 1, so
// a caller can tell the pixels a cut pasted over from those it never touched.
TEST(GridGraphCut, UntouchedLabelCutsAsKnownAndTellsThePastedPixels)
{
    std::mt19937 rng(31);
    int pastedOver = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const Problem p = randomProblem(rng, 4, 40, trial % 3 == 0);
        Problem q = p;
        for (auto& l : q.labels)
            if (l == 1)
                l = GridGraphCut::Labels::kUntouched;
        const Outcome a = run(p), b = run(q);
        ASSERT_EQ(a.image, b.image) << "trial " << trial;
        ASSERT_EQ(a.unknown, b.unknown);
        for (std::size_t i = 0; i < a.labels.size(); ++i) {
            const bool pasted = b.image[i * kPix + 3] == kPatchMark;
            if (q.labels[i] == GridGraphCut::Labels::kUntouched) {
                ASSERT_EQ(b.labels[i], pasted ? 1 : 3) << "trial " << trial << " pixel " << i;
                pastedOver += pasted;
            } else {
                ASSERT_EQ(b.labels[i], a.labels[i]);
            }
        }
    }
    EXPECT_GT(pastedOver, 0);
}

// Larger grids against an independent maximum flow (Boost's Edmonds-Karp) on the same graph.
TEST(GridGraphCut, CutValueEqualsBoostMaxFlowOnLargerGrids)
{
    using Traits = boost::adjacency_list_traits<boost::vecS, boost::vecS, boost::directedS>;
    using Graph = boost::adjacency_list<
        boost::vecS, boost::vecS, boost::directedS, boost::no_property,
        boost::property<boost::edge_capacity_t, double,
                        boost::property<boost::edge_residual_capacity_t, double,
                                        boost::property<boost::edge_reverse_t, Traits::edge_descriptor>>>>;
    std::mt19937 rng(77);
    for (int trial = 0; trial < 40; ++trial) {
        Problem p;
        p.iw = p.pw = 20 + trial % 17;
        p.ih = p.ph = 18 + trial % 13;
        p.at = {0, 0, 0, 0, p.pw, p.ph};
        p.computeOverlap();
        std::uniform_int_distribution<int> byte(0, 255);
        p.image.resize(std::size_t(p.iw * p.ih * kPix));
        p.patch.resize(std::size_t(p.pw * p.ph * kPix));
        // Smooth images with a random offset give seams with structure rather than noise.
        for (int y = 0; y < p.ih; ++y)
            for (int x = 0; x < p.iw; ++x)
                for (int c = 0; c < kPix; ++c) {
                    const std::size_t i = std::size_t((y * p.iw + x) * kPix + c);
                    p.image[i] = c == 3 ? kImageMark : std::uint8_t((x * 7 + y * 3 * (c + 1) + byte(rng) / 8) & 255);
                    p.patch[i] = c == 3 ? kPatchMark : std::uint8_t((x * 5 + y * 4 + c * 40 + byte(rng) / 4) & 255);
                }
        p.labels.assign(std::size_t(p.iw * p.ih), 1);
        const int cx = p.iw / 2, cy = p.ih / 2, rad = 3 + trial % 5;
        for (int y = 0; y < p.ih; ++y)
            for (int x = 0; x < p.iw; ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad)
                    p.labels[y * p.iw + x] = 0;
                else if (byte(rng) < 8)
                    p.labels[y * p.iw + x] = 2;
            }

        const Outcome o = run(p);
        const std::vector<bool> sink = checkPaste(p, o);

        const int n = p.ow * p.oh;
        Graph g(std::size_t(n + 2));
        auto cap = boost::get(boost::edge_capacity, g);
        auto rev = boost::get(boost::edge_reverse, g);
        auto addEdge = [&](int a, int b, double c) {
            auto e1 = boost::add_edge(a, b, g).first;
            auto e2 = boost::add_edge(b, a, g).first;
            cap[e1] = c;
            cap[e2] = 0;
            rev[e1] = e2;
            rev[e2] = e1;
        };
        bool anySource, anySink;
        const std::vector<int> f = p.forced(anySource, anySink);
        ASSERT_TRUE(anySource && anySink);
        const int S = n, T = n + 1;
        for (int k = 0; k < n; ++k) {
            if (f[k] == -1)
                addEdge(S, k, 1e7);
            if (f[k] == 1)
                addEdge(k, T, 1e7);
            if (k % p.ow + 1 < p.ow) {
                addEdge(k, k + 1, p.capacity(k, k + 1));
                addEdge(k + 1, k, p.capacity(k, k + 1));
            }
            if (k / p.ow + 1 < p.oh) {
                addEdge(k, k + p.ow, p.capacity(k, k + p.ow));
                addEdge(k + p.ow, k, p.capacity(k, k + p.ow));
            }
        }
        const double flow = boost::edmonds_karp_max_flow(g, S, T);
        EXPECT_NEAR(p.cost(sink), flow, 1e-4 * std::max(1.0, flow)) << "trial " << trial;
        for (int k = 0; k < n; ++k)
            if (f[k]) {
                EXPECT_EQ(sink[k], f[k] == 1) << "trial " << trial << " node " << k;
            }
        if (::testing::Test::HasFailure())
            return;
    }
}

// Placements reaching past the image's left and top edges, or past the patch, are clipped to
// the common part and keep image and patch aligned; only pixels of the overlap change.
TEST(GridGraphCut, PlacementsAreClippedAndAligned)
{
    const Placement cases[] = {
        {0, 0, -2, -3, 6, 6},   // past the image's left and top
        {1, 2, 3, 2, 9, 9},     // past the image's right and bottom
        {-2, -1, 1, 1, 5, 5},   // patch offset before the patch's corner
        {3, 3, 0, 0, 10, 10},   // past the patch's end
        {0, 0, -100, -100, 3, 3},  // no overlap at all
        {0, 0, 0, 0, 0, 5},     // empty size
    };
    std::mt19937 rng(5);
    for (const Placement& at : cases) {
        Problem p;
        p.iw = 7, p.ih = 6, p.pw = 5, p.ph = 6;
        p.at = at;
        p.computeOverlap();
        randomSamples(p, rng);
        p.labels.assign(std::size_t(p.iw * p.ih), 0);  // all unknown: the whole overlap is pasted
        const Outcome o = run(p);
        const std::vector<bool> sink = checkPaste(p, o);
        EXPECT_TRUE(std::all_of(sink.begin(), sink.end(), [](bool b) { return b; }));
        EXPECT_EQ(o.unknown, p.iw * p.ih - p.ow * p.oh);
    }
}

// The terminal rules on hand-made label maps.
TEST(GridGraphCut, TerminalRules)
{
    const int W = 9, H = 9;
    WorkImageBuffer image(W, H), patch(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                image.pixel(x, y)[c] = std::uint8_t(10 + x * 10 + c);
                patch.pixel(x, y)[c] = std::uint8_t(160 + y * 10 + c);
            }
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> labels;  // W*H
        int pasted;                        // expected number of pasted pixels, -1 = not fixed
    };
    std::vector<std::uint8_t> allKnown(W * H, 1), innerUnknown(W * H, 1), noKnownBorder(W * H, 0),
        protectedCentre(W * H, 1), protectedRing(W * H, 1);
    for (int y = 3; y < 6; ++y)
        for (int x = 3; x < 6; ++x)
            innerUnknown[y * W + x] = 0;
    noKnownBorder[4 * W + 4] = 1;
    protectedCentre[4 * W + 4] = 2;
    for (int x = 2; x < 7; ++x)
        protectedRing[2 * W + x] = protectedRing[6 * W + x] = protectedRing[x * W + 2] = protectedRing[x * W + 6] = 2;
    protectedRing[4 * W + 4] = 0;
    const Case cases[] = {
        {"no known border: whole patch", noKnownBorder, W * H},
        {"all known: centre gets a seam", allKnown, -1},
        {"protected centre and nothing unknown: nothing pasted", protectedCentre, 0},
        {"unknown inside a protected ring", protectedRing, -1},
        {"unknown block", innerUnknown, -1},
    };
    for (const Case& c : cases) {
        WorkImageBuffer work = image;
        GridGraphCut cut;
        cut.setPatch(patch);
        cut.setImage(work);
        const int unknown = cut.setLabels(c.labels.data());
        EXPECT_EQ(unknown, int(std::count(c.labels.begin(), c.labels.end(), 0))) << c.name;
        cut.cutAndPaste(0, 0, 0, 0, W, H);
        int pasted = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool isPatch = std::equal(work.pixel(x, y), work.pixel(x, y) + 3, patch.pixel(x, y));
                const bool isImage = std::equal(work.pixel(x, y), work.pixel(x, y) + 3, image.pixel(x, y));
                ASSERT_TRUE(isPatch != isImage) << c.name;
                pasted += isPatch;
                const std::uint8_t before = c.labels[y * W + x];
                const bool border = x == 0 || y == 0 || x == W - 1 || y == H - 1;
                if (before == 0) {
                    EXPECT_TRUE(isPatch) << c.name << " unknown pixel kept at " << x << "," << y;
                }
                if (before == 2 || (border && before != 0)) {
                    EXPECT_TRUE(isImage) << c.name << " protected pixel pasted at " << x << "," << y;
                }
                EXPECT_EQ(cut.labels().at(x, y), isPatch ? 1 : before) << c.name;
            }
        if (c.pasted >= 0) {
            EXPECT_EQ(pasted, c.pasted) << c.name;
        } else {
            EXPECT_GE(pasted, 1) << c.name;  // the centre at least
        }
        EXPECT_EQ(cut.labels().unknownCount(), 0) << c.name;
    }
}

// The pasted pixel takes min(patch, image) pixel-size bytes of the patch; the rest stays.
TEST(GridGraphCut, PastesTheCommonBytesOnly)
{
    std::vector<std::uint8_t> image(4 * 4 * 4, 0x55), patch(4 * 4 * 3, 0xA0);
    GridGraphCut cut;
    cut.setPatch(patch.data(), 4, 4, 3, 3);
    cut.setImage(image.data(), 4, 4, 4);
    cut.resetLabels();
    EXPECT_EQ(cut.labels().unknownCount(), 16);
    cut.cutAndPaste(0, 0, 0, 0, 4, 4);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(image[i * 4 + 0], 0xA0);
        EXPECT_EQ(image[i * 4 + 2], 0xA0);
        EXPECT_EQ(image[i * 4 + 3], 0x55);
    }
    EXPECT_EQ(cut.labels().unknownCount(), 0);
}

// Calls out of order or on unusable buffers change nothing and do not crash.
TEST(GridGraphCut, UnusableStateDoesNothing)
{
    std::vector<std::uint8_t> image(5 * 5 * 3, 1), patch(5 * 5 * 3, 9);
    const std::vector<std::uint8_t> before = image;
    {
        GridGraphCut cut;  // no labels yet
        cut.setPatch(patch.data(), 5, 5, 3, 3);
        cut.setImage(image.data(), 5, 5, 3);
        cut.cutAndPaste(0, 0, 0, 0, 5, 5);
        EXPECT_EQ(image, before);
    }
    {
        GridGraphCut cut;  // labels sized for another image
        cut.setPatch(patch.data(), 5, 5, 3, 3);
        cut.setImage(image.data(), 3, 3, 3);
        cut.resetLabels();
        cut.setImage(image.data(), 5, 5, 3);
        cut.cutAndPaste(0, 0, 0, 0, 5, 5);
        EXPECT_EQ(image, before);
    }
    {
        GridGraphCut cut;  // no patch
        cut.setImage(image.data(), 5, 5, 3);
        cut.resetLabels();
        cut.cutAndPaste(0, 0, 0, 0, 5, 5);
        EXPECT_EQ(image, before);
        cut.setPatch(nullptr, 5, 5, 3, 3);
        cut.cutAndPaste(0, 0, 0, 0, 5, 5);
        EXPECT_EQ(image, before);
        cut.setPatch(patch.data(), -5, 5, 3, 3);
        cut.cutAndPaste(0, 0, 0, 0, 5, 5);
        EXPECT_EQ(image, before);
    }
    {
        GridGraphCut cut;  // extreme placements must not wrap around
        cut.setPatch(patch.data(), 5, 5, 3, 3);
        cut.setImage(image.data(), 5, 5, 3);
        cut.resetLabels();
        const int big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();
        cut.cutAndPaste(small, small, big, big, big, big);
        cut.cutAndPaste(big, big, small, small, big, big);
        cut.cutAndPaste(0, 0, small, small, big, big);
        EXPECT_EQ(image, before);
        EXPECT_EQ(cut.labels().unknownCount(), 25);
    }
}

// A cut read and then solved is the cut planned at once, however image, labels, kept seams and
// patch change between the two: the max-flow search beside a fill that pastes meanwhile.
TEST(GridGraphCut, SolvedGraphDependsOnlyOnWhatWasRead)
{
    std::mt19937 rng(77);
    int compared = 0, changed = 0;
    for (int trial = 0; trial < 400; ++trial) {
        Problem p = randomProblem(rng, 4, 49, trial % 3 == 0);
        if (trial % 2 == 0) {
            p.keep.resize(std::size_t(p.at.w) * p.at.h);
            for (auto& k : p.keep)
                k = std::uniform_int_distribution<int>(0, 99)(rng) < 20 ? 1 : 0;
        }
        addRandomSeams(p, rng);
        // Some pixels pasted over before (1) and some never touched (3), which kept seams tell apart.
        for (auto& l : p.labels)
            if (l == 1 && std::uniform_int_distribution<int>(0, 1)(rng))
                l = 3;
        std::vector<std::uint8_t> image = p.image, patch = p.patch;
        GridGraphCut cut;
        cut.setPatch(patch.data(), p.pw, p.ph, kPix, 3);
        cut.setImage(image.data(), p.iw, p.ih, kPix);
        cut.setLabels(p.labels.data());
        cut.keepSeams(0, 0, p.iw, p.ih);
        for (int i = 0; i < p.iw * p.ih * 2; ++i)
            cut.setSeam(i / 2 % p.iw, i / 2 / p.iw, i % 2, p.seams[i]);
        const std::uint8_t* keep = p.keep.empty() ? nullptr : p.keep.data();
        GridGraphCut::PlannedCut planned;
        cut.planCut(patch.data(), p.at.px, p.at.py, p.at.x, p.at.y, p.at.w, p.at.h, keep, planned);

        GridGraphCut::CutGraph graph;
        cut.readCut(patch.data(), p.at.px, p.at.py, p.at.x, p.at.y, p.at.w, p.at.h, keep, graph);
        // Everything read changes: other colours, labels, seams; the planned cut would differ.
        for (auto& b : image)
            b = std::uint8_t(255 - b);
        for (auto& b : patch)
            b = std::uint8_t(b ^ 0x5A);
        std::vector<std::uint8_t> labels(p.labels.size());
        for (auto& l : labels)
            l = std::uint8_t(std::uniform_int_distribution<int>(0, 3)(rng));
        cut.setLabels(labels.data());
        for (int i = 0; i < p.iw * p.ih * 2; ++i)
            cut.setSeam(i / 2 % p.iw, i / 2 / p.iw, i % 2, float(i % 7));
        GridGraphCut::PlannedCut solved;
        GridGraphCut::solveCut(graph, solved);

        ASSERT_EQ(solved.ow, planned.ow) << "trial " << trial;
        ASSERT_EQ(solved.oh, planned.oh);
        EXPECT_EQ(solved.ax, planned.ax);
        EXPECT_EQ(solved.ay, planned.ay);
        EXPECT_EQ(solved.bx, planned.bx);
        EXPECT_EQ(solved.by, planned.by);
        EXPECT_EQ(solved.take, planned.take) << "trial " << trial;
        EXPECT_EQ(solved.seams, planned.seams) << "trial " << trial;
        compared += planned.ow > 0 ? 1 : 0;
        // A solve that looked at the buffers again would see this.
        GridGraphCut::PlannedCut after;
        cut.planCut(patch.data(), p.at.px, p.at.py, p.at.x, p.at.y, p.at.w, p.at.h, keep, after);
        changed += after.take != planned.take || after.seams != planned.seams ? 1 : 0;
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_GT(compared, 300);
    EXPECT_GT(changed, 200);
}

// Repeated pastes over one image, as the engines do: the unknown count follows the labels.
TEST(GridGraphCut, RepeatedPastesKeepTheUnknownCount)
{
    std::mt19937 rng(9);
    const int W = 40, H = 30;
    WorkImageBuffer image(W, H), patch(11, 11);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < W * H * 3; ++i)
        image.data()[i] = std::uint8_t(byte(rng));
    std::vector<std::uint8_t> mask(W * H, 1);
    for (int y = 8; y < 22; ++y)
        for (int x = 10; x < 30; ++x)
            mask[y * W + x] = 0;
    GridGraphCut cut;
    cut.setImage(image);
    cut.setPatch(patch);
    cut.setLabels(mask.data());
    for (int step = 0; step < 60 && cut.labels().unknownCount() > 0; ++step) {
        for (int i = 0; i < 11 * 11 * 3; ++i)
            patch.data()[i] = std::uint8_t(byte(rng));
        cut.cutAndPaste(0, 0, std::uniform_int_distribution<int>(4, 26)(rng), std::uniform_int_distribution<int>(2, 18)(rng), 11, 11);
        const std::uint8_t* l = cut.labels().data();
        ASSERT_EQ(cut.labels().unknownCount(), int(std::count(l, l + W * H, 0)));
    }
}

} // namespace

// One graph's storage through many cuts of changing sizes (the fill's thread-kept graphs) gives
// the cut a graph of its own gives: nothing of an earlier, larger or smaller, cut is left in it.
TEST(GridGraphCut, ReusedGraphCutsAsAFreshOne)
{
    struct Size
    {
        int w, h;
    };
    // Squares as the fill cuts them, strips, single pixels, and one past what a kept graph holds.
    const Size sizes[] = {{57, 57}, {3, 2}, {64, 20}, {1, 1}, {20, 64}, {300, 260}, {57, 57}, {9, 41}, {2, 57}};
    std::mt19937 rng(31);
    GridGraphCut::CutGraph reused;
    int differing = 0;
    for (int round = 0; round < 3; ++round)
        for (const Size& s : sizes) {
            Problem p;
            p.iw = p.pw = s.w;
            p.ih = p.ph = s.h;
            p.at = {0, 0, 0, 0, s.w, s.h};
            p.computeOverlap();
            randomSamples(p, rng);
            // Smooth patches on the even rounds (long augmenting paths), noise on the odd ones.
            if (round % 2 == 0)
                for (int y = 0; y < s.h; ++y)
                    for (int x = 0; x < s.w; ++x)
                        for (int c = 0; c < 3; ++c)
                            p.patch[(y * s.w + x) * kPix + c] = std::uint8_t((x * 3 + y * (c + 2) + p.patch[c]) & 255);
            p.labels.resize(std::size_t(s.w) * s.h);
            const int unknownShare = std::uniform_int_distribution<int>(0, 100)(rng);
            for (auto& l : p.labels) {
                const int r = std::uniform_int_distribution<int>(0, 99)(rng);
                l = r < unknownShare ? 0 : (r % 7 == 0 ? 2 : (r % 3 == 0 ? 3 : 1));
            }
            addRandomSeams(p, rng);
            std::vector<std::uint8_t> keep(std::size_t(s.w) * s.h);
            for (auto& k : keep)
                k = std::uniform_int_distribution<int>(0, 99)(rng) < 10 ? 1 : 0;
            GridGraphCut cut;
            cut.setPatch(p.patch.data(), p.pw, p.ph, kPix, 3);
            cut.setImage(p.image.data(), p.iw, p.ih, kPix);
            cut.setLabels(p.labels.data());
            cut.keepSeams(0, 0, p.iw, p.ih);
            for (int i = 0; i < p.iw * p.ih * 2; ++i)
                cut.setSeam(i / 2 % p.iw, i / 2 / p.iw, i % 2, p.seams[i]);
            const std::uint8_t* k = round == 1 ? keep.data() : nullptr;

            GridGraphCut::PlannedCut fresh, again, planned;
            {
                GridGraphCut::CutGraph own;
                cut.readCut(p.patch.data(), 0, 0, 0, 0, s.w, s.h, k, own);
                GridGraphCut::solveCut(own, fresh);
            }
            cut.readCut(p.patch.data(), 0, 0, 0, 0, s.w, s.h, k, reused);
            GridGraphCut::solveCut(reused, again);
            cut.planCut(p.patch.data(), 0, 0, 0, 0, s.w, s.h, k, planned);
            ASSERT_EQ(again.ow, s.w);
            ASSERT_EQ(again.oh, s.h);
            EXPECT_EQ(again.take, fresh.take) << s.w << "x" << s.h << " round " << round;
            EXPECT_EQ(again.seams, fresh.seams) << s.w << "x" << s.h << " round " << round;
            EXPECT_EQ(planned.take, fresh.take) << s.w << "x" << s.h << " round " << round;
            EXPECT_EQ(planned.seams, fresh.seams) << s.w << "x" << s.h << " round " << round;
            // The cut decides something: neither all patch nor all image.
            const auto taken = std::count(fresh.take.begin(), fresh.take.end(), std::uint8_t(1));
            differing += taken > 0 && std::size_t(taken) < fresh.take.size() ? 1 : 0;
        }
    EXPECT_GT(differing, 15);
}
