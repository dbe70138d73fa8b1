#include "restore/engines/core/detail/HoleDepth.h"

#include "foundation/JobsPool.h"
#include "restore/shared/ChamferDistance.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Orvex {
namespace DataStorage {

std::vector<int> holeDistances(const std::uint8_t* marks, int w, int h, std::uint8_t hole)
{
    if (!marks || w <= 0 || h <= 0)
        return {};
    // Every pixel on its own: rows on the job pool.
    const auto rows = [&](auto&& f) {
        constexpr int kPixelsPerChunk = 65536;
        JobsPool::parallelFor(
            0, unsigned(h),
            [&](unsigned from, unsigned to) {
                for (std::size_t i = std::size_t(from) * w; i < std::size_t(to) * w; ++i)
                    f(i);
            },
            unsigned(std::max(1, kPixelsPerChunk / w)));
    };
    std::vector<std::uint8_t> rim(std::size_t(w) * std::size_t(h));
    rows([&](std::size_t i) { rim[i] = marks[i] != hole; });
    const std::vector<std::uint32_t> d = chamferDistances(rim, w, h, true);
    std::vector<int> out(d.size());
    rows([&](std::size_t i) { out[i] = int((d[i] + kChamferStep / 2) / kChamferStep); });
    return out;
}

int holeDepth(const std::uint8_t* marks, int w, int h, std::uint8_t hole)
{
    const std::vector<int> d = holeDistances(marks, w, h, hole);
    return d.empty() ? 0 : *std::max_element(d.begin(), d.end());
}

int patchSizeForDepth(int patchSize, int K, int depth)
{
    const int grown = depth / (kDepthPerPatchStep * std::max(1, K));
    return std::max(patchSize, std::min(kMaxGrownPatchSize, grown));
}

namespace {

// A row's stretch [x0, x1) of hole pixels, the deepest of its distances, and the stretch its part
// is joined under.
struct HoleRun
{
    int y, x0, x1, deepest;
    std::size_t parent;
};

std::size_t rootOf(std::vector<HoleRun>& runs, std::size_t r)
{
    while (runs[r].parent != r) {
        runs[r].parent = runs[runs[r].parent].parent;
        r = runs[r].parent;
    }
    return r;
}

void joinRuns(std::vector<HoleRun>& runs, std::size_t a, std::size_t b)
{
    a = rootOf(runs, a);
    b = rootOf(runs, b);
    if (a == b)
        return;
    if (b < a)
        std::swap(a, b);
    runs[b].parent = a;
    runs[a].deepest = std::max(runs[a].deepest, runs[b].deepest);
}

// The runs of row y, each joined with those of the row above (from `above` on) that touch it side
// to side or corner to corner.
void addRowRuns(const std::vector<int>& distances, int w, int y, std::size_t above, std::vector<HoleRun>& runs)
{
    const std::size_t rowStart = runs.size();
    const int* row = distances.data() + std::size_t(y) * std::size_t(w);
    for (int x = 0; x < w;) {
        if (row[x] <= 0) {
            ++x;
            continue;
        }
        HoleRun run{y, x, x, 0, runs.size()};
        for (; run.x1 < w && row[run.x1] > 0; ++run.x1)
            run.deepest = std::max(run.deepest, row[run.x1]);
        x = run.x1;
        runs.push_back(run);
        // Runs above end in order: those ending before this one's left corner touch no later run.
        while (above < rowStart && runs[above].x1 < run.x0)
            ++above;
        for (std::size_t q = above; q < rowStart && runs[q].x0 <= run.x1; ++q)
            joinRuns(runs, q, runs.size() - 1);
    }
}

} // namespace

// The hole's runs row by row, joined into parts: a walk pixel by pixel through a large hole costs
// tens of milliseconds on the run's one thread.
std::vector<std::uint8_t> deepParts(const std::vector<int>& distances, int w, int h, int depth)
{
    std::vector<std::uint8_t> deep(distances.size(), 0);
    if (w <= 0 || h <= 0 || distances.size() != std::size_t(w) * std::size_t(h))
        return deep;
    std::vector<HoleRun> runs;
    std::size_t above = 0;
    for (int y = 0; y < h; ++y) {
        const std::size_t start = runs.size();
        addRowRuns(distances, w, y, above, runs);
        above = start;
    }
    for (std::size_t r = 0; r < runs.size(); ++r) {
        if (runs[rootOf(runs, r)].deepest <= depth)
            continue;
        std::fill(deep.begin() + std::ptrdiff_t(std::size_t(runs[r].y) * w + runs[r].x0),
                  deep.begin() + std::ptrdiff_t(std::size_t(runs[r].y) * w + runs[r].x1), std::uint8_t(1));
    }
    return deep;
}

} // namespace DataStorage
} // namespace Orvex
