/*
 * Marks the known pixels around a hole that belong to objects reaching its rim: patches of a tone
 * rare in the surrounding ground, with an edge that stands out sharply. The constructor does all
 * the work, and its order matters. The tally of the ground comes first, since the later steps
 * judge rarity, sharpness and the final cover by its tone shares, step counts and total. Pixels of
 * rare tones then seed objects, which spread over scarce tones, are sifted by rim contact and
 * edge, and are widened by a margin into the final mask.
 */
#include "restore/engines/core/detail/RimObjects.h"

#include "restore/shared/ClaimedPieces.h"
#include "restore/shared/GridParts.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace Orvex {
namespace DataStorage {

namespace {

// kLevels has to divide 256 evenly. With 16 there are 16 bins and value 255 falls in bin 15, the
// last; with 24 there would be 10 bins and 255 would fall in bin 10, past the end.
constexpr int kBinsPerChannel = 256 / RimObjects::kLevels;

int binOf(const std::uint8_t* p)
{
    return (int(p[0]) / RimObjects::kLevels * kBinsPerChannel + int(p[1]) / RimObjects::kLevels) * kBinsPerChannel +
           int(p[2]) / RimObjects::kLevels;
}

// Each bin's count with its 26 neighbours'.
std::vector<double> neighbourSums(const std::vector<double>& counts)
{
    // Summing over the neighbours keeps a common tone that straddles a bin border from looking
    // rare in either bin. The ranges are clipped at the cube's faces, so a corner bin sums 8 bins,
    // not 27.
    const int n = kBinsPerChannel;
    std::vector<double> sums(counts.size(), 0.0);
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b) {
                double s = 0;
                for (int dr = std::max(0, r - 1); dr <= std::min(n - 1, r + 1); ++dr)
                    for (int dg = std::max(0, g - 1); dg <= std::min(n - 1, g + 1); ++dg)
                        for (int db = std::max(0, b - 1); db <= std::min(n - 1, b + 1); ++db)
                            s += counts[std::size_t((dr * n + dg) * n + db)];
                sums[std::size_t((r * n + g) * n + b)] = s;
            }
    return sums;
}

} // namespace

// The largest colour step (levels over the channels) to a 4-neighbour of the ground that
// `counts` takes; false where the pixel is no ground or no neighbour is taken.
template <typename Counts>
bool RimObjects::step(std::size_t i, const Counts& counts, int& g) const
{
    if (!m_f.usable[i] || m_f.hole[i])
        return false;
    const int x = int(i % std::size_t(m_f.width)), y = int(i / std::size_t(m_f.width));
    bool any = false;
    g = 0;
    const int near[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& d : near) {
        const int u = x + d[0], v = y + d[1];
        // Neighbours are clipped to the tallied area, not to a band of rows, so a pixel on a
        // band's edge still sees the row in the next band and the split leaves the counts
        // unchanged.
        if (u < m_ax0 || u > m_ax1 || v < m_ay0 || v > m_ay1)
            continue;
        const std::size_t j = index(u, v);
        if (!m_f.usable[j] || m_f.hole[j] || !counts(j))
            continue;
        // Differences add up over the channels: (10, 20, 30) beside (14, 18, 30) gives 6. The
        // largest possible is 3 * 255 = 765, and since the result indexes a Steps array, that
        // array needs 766 entries.
        int t = 0;
        for (int c = 0; c < 3; ++c)
            t += std::abs(int(m_f.image[i * 3 + c]) - int(m_f.image[j * 3 + c]));
        g = std::max(g, t);
        any = true;
    }
    return any;
}

RimObjects::RimObjects(const Field& f) : m_f(f)
{
    if (f.x1 < f.x0 || f.y1 < f.y0 || f.width <= 0 || f.height <= 0)
        return;
    // The area is the hole's box grown by kGroundReach and clipped to the image; both ends are
    // inclusive, as the loops over it rely on.
    m_ax0 = std::max(0, f.x0 - kGroundReach);
    m_ay0 = std::max(0, f.y0 - kGroundReach);
    m_ax1 = std::min(f.width - 1, f.x1 + kGroundReach);
    m_ay1 = std::min(f.height - 1, f.y1 + kGroundReach);
    countGround();
    if (m_ground == 0)
        return;
    const std::vector<std::size_t> from = seeds();
    if (from.empty())
        return;
    keepRimObjects(grow(from));
    widen();
}

// The ground's tally in bands of rows on the job pool, each with its own counts: whole numbers,
// added up in the bands' order, the same at any thread count.
void RimObjects::countGround()
{
    constexpr unsigned kBandRows = 64;
    const std::size_t bins = std::size_t(kBinsPerChannel) * kBinsPerChannel * kBinsPerChannel;
    const unsigned rows = unsigned(m_ay1 - m_ay0 + 1), bands = (rows + kBandRows - 1) / kBandRows;
    // One tally per band, allocated before the jobs start: each job writes to its own entries, so
    // no lock is needed. For example, 150 rows make 3 bands, the last with 22 rows.
    std::vector<GroundTally> tallies(bands);
    forClaimedPieces(0, bands, 1, [&](unsigned from, unsigned to) {
        for (unsigned k = from; k < to; ++k) {
            const int y0 = m_ay0 + int(k * kBandRows);
            tallyGround(y0, std::min(m_ay1, y0 + int(kBandRows) - 1), bins, tallies[k]);
        }
    });
    std::vector<double> counts(bins, 0.0);
    for (const GroundTally& t : tallies) {
        for (std::size_t b = 0; b < bins; ++b)
            counts[b] += double(t.bins[b]);
        for (std::size_t g = 0; g < m_groundSteps.size(); ++g)
            m_groundSteps[g] += t.steps[g];
        m_ground += t.ground;
    }
    // From here m_bins holds, for each bin, the share of the ground whose tone lies in it or a bin
    // next to it. These shares overlap and so do not add up to 1.
    m_bins = neighbourSums(counts);
    for (double& b : m_bins)
        b /= double(std::max<std::size_t>(1, m_ground));
}

void RimObjects::tallyGround(int y0, int y1, std::size_t bins, GroundTally& t) const
{
    t.bins.assign(bins, 0);
    for (int y = y0; y <= y1; ++y)
        for (int x = m_ax0; x <= m_ax1; ++x) {
            const std::size_t i = index(x, y);
            if (m_f.usable[i] && !m_f.hole[i]) {
                ++t.bins[std::size_t(binOf(m_f.image + i * 3))];
                ++t.ground;
            }
            int g = 0;
            if (step(i, [](std::size_t) { return true; }, g))
                ++t.steps[std::size_t(g)];
        }
}

// A soft patch of a rare tone (a glow, a blurred petal) is ground that changes its colour, and
// copying it goes on with the picture; an object stands off the ground along its edge.
bool RimObjects::sharpEdged(const std::vector<std::size_t>& part, const std::vector<std::uint8_t>& objects) const
{
    // Pixels inside the part have no neighbour outside the objects and add nothing, so the steps
    // counted are those across its outline. A part with no such step gets -1 from highStep and
    // fails. The ground's value is raised to at least 1, so that a perfectly flat ground still
    // sets a threshold.
    Steps steps{};
    const auto outside = [&](std::size_t j) { return objects[j] == 0; };
    for (std::size_t i : part) {
        int g = 0;
        if (step(i, outside, g))
            ++steps[std::size_t(g)];
    }
    const int ground = highStep(m_groundSteps, kGroundHigh), edge = highStep(steps, kEdgeHigh);
    return edge > 0 && double(edge) >= kEdge * double(std::max(1, ground));
}

// The step that the share `high` of the steps counted reach or pass; -1: none counted.
int RimObjects::highStep(const Steps& steps, double high)
{
    long long total = 0;
    for (long long n : steps)
        total += n;
    if (total == 0)
        return -1;
    // Counts down from the largest step. With 90 steps of 0, 8 of 5 and 2 of 40, and a share of
    // 0.05, the 2 at 40 fall short of 5, but the 10 reached at 5 suffice, so the result is 5.
    long long above = 0;
    for (int g = int(steps.size()) - 1; g >= 0; --g) {
        above += steps[std::size_t(g)];
        if (double(above) >= high * double(total))
            return g;
    }
    return 0;
}

double RimObjects::share(std::size_t i) const
{
    // Pixels that are no ground report the full share, so they count as common and neither seed an
    // object nor let one spread through them.
    if (!m_f.usable[i] || m_f.hole[i])
        return 1.0;
    return m_bins[std::size_t(binOf(m_f.image + i * 3))];
}

// Visits the 3 by 3 block clipped to the area, the pixel itself included; grow ignores that one
// because it is already marked.
template <typename Visit>
void RimObjects::forNeighbours(std::size_t i, const Visit& visit) const
{
    const int px = int(i % std::size_t(m_f.width)), py = int(i / std::size_t(m_f.width));
    for (int v = std::max(m_ay0, py - 1); v <= std::min(m_ay1, py + 1); ++v)
        for (int u = std::max(m_ax0, px - 1); u <= std::min(m_ax1, px + 1); ++u)
            visit(index(u, v));
}

// The pixels of the seeds large enough, each seed 8-connected pixels of a rare tone.
std::vector<std::size_t> RimObjects::seeds() const
{
    std::vector<std::size_t> kept;
    const auto rare = [&](std::size_t j) { return share(j) < kSeedShare; };
    forEachGridPart(m_f.width, groundBox(), rare, [&](const std::vector<std::size_t>& part) {
        if (part.size() >= std::size_t(kMinSeed))
            kept.insert(kept.end(), part.begin(), part.end());
    });
    return kept;
}

// The seeds spread over pixels of a scarce tone, up to kGrowReach steps.
std::vector<std::uint8_t> RimObjects::grow(const std::vector<std::size_t>& from) const
{
    std::vector<std::uint8_t> grown(std::size_t(m_f.width) * m_f.height, 0);
    std::vector<std::size_t> front = from, next;
    for (std::size_t i : from)
        grown[i] = 1;
    for (int step = 1; step <= kGrowReach && !front.empty(); ++step) {
        next.clear();
        for (std::size_t i : front)
            forNeighbours(i, [&](std::size_t j) {
                // Marking a pixel as it is queued keeps it from entering the front twice when
                // several front pixels touch it. A seed dropped for its size can still be taken in
                // here if its share is below kGrowShare.
                if (!grown[j] && share(j) < kGrowShare) {
                    grown[j] = 1;
                    next.push_back(j);
                }
            });
        std::swap(front, next);
    }
    return grown;
}

bool RimObjects::touchesRim(std::size_t i) const
{
    // A separate rim mask takes precedence over the hole when given. The search is clipped to the
    // image, not to the tallied area.
    const std::uint8_t* rim = m_f.rim ? m_f.rim : m_f.hole;
    const int px = int(i % std::size_t(m_f.width)), py = int(i / std::size_t(m_f.width));
    for (int v = std::max(0, py - 1); v <= std::min(m_f.height - 1, py + 1); ++v)
        for (int u = std::max(0, px - 1); u <= std::min(m_f.width - 1, px + 1); ++u)
            if (rim[index(u, v)])
                return true;
    return false;
}

// Of the grown objects, those with a pixel beside the hole.
void RimObjects::keepRimObjects(const std::vector<std::uint8_t>& objects)
{
    const auto inObject = [&](std::size_t j) { return objects[j] != 0; };
    // Parts are gathered afresh from the grown mask, so seeds that met while spreading are judged
    // as one object.
    forEachGridPart(m_f.width, groundBox(), inObject, [&](const std::vector<std::size_t>& part) {
        if (std::none_of(part.begin(), part.end(), [&](std::size_t i) { return touchesRim(i); }) ||
            !sharpEdged(part, objects))
            return;
        // The mask is allocated with the first object kept; an empty one means that none was
        // found, which widen tests for.
        if (m_marks.empty())
            m_marks.assign(objects.size(), 0);
        for (std::size_t i : part)
            m_marks[i] = 1;
    });
}

void RimObjects::widen()
{
    if (m_marks.empty())
        return;
    // Written to a second mask, because marks added in place would be found by later pixels and
    // spread far beyond kMargin.
    std::vector<std::uint8_t> wide(m_marks.size(), 0);
    for (int y = m_ay0; y <= m_ay1; ++y)
        for (int x = m_ax0; x <= m_ax1; ++x) {
            const std::size_t i = index(x, y);
            if (!m_f.usable[i] || m_f.hole[i])
                continue;
            bool near = false;
            for (int v = std::max(m_ay0, y - kMargin); v <= std::min(m_ay1, y + kMargin) && !near; ++v)
                for (int u = std::max(m_ax0, x - kMargin); u <= std::min(m_ax1, x + kMargin) && !near; ++u)
                    near = m_marks[index(u, v)] != 0;
            if (near) {
                wide[i] = 1;
                ++m_marked;
            }
        }
    m_marks = std::move(wide);
    // A mask covering more than this share of the ground is dropped whole, leaving the same state
    // as when no object was found.
    if (double(m_marked) > kMostMarked * double(m_ground)) {
        m_marks.clear();
        m_marked = 0;
    }
}

} // namespace DataStorage
} // namespace Orvex
