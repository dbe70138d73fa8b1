#include "restore/engines/core/detail/RimPeriod.h"

#include "foundation/JobsPool.h"
#include "restore/engines/core/detail/ClearSquares.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <unordered_map>

namespace Orvex {
namespace DataStorage {

namespace {

constexpr int kMinPeriod = 4;       // cells; finer repeats are grain, which the fill keeps anyway
constexpr int kMostPeriod = 160;    // cells; longer shifts leave too few pairs to tell
constexpr long long kMostPairs = 8000000; // pairs summed for one axis at most (rows are thinned)
constexpr long long kFewestPairs = 2000;  // a shift with fewer pairs is not rated
constexpr double kDip = 0.3;        // a period matches at most this share of the typical shift's
                                    // difference, and of the worst shift below it
constexpr double kTwice = 0.5;      // the same two periods on, where irregular spacing adds up
                                    // (windows a pixel or two off the grid reach 0.35-0.4)
constexpr double kHarmonic = 1.5;   // shifts matching within this of the best one: multiples

// Mean squared difference of the usable pixels (three bytes each) against the pixels d away
// along the axis, every step-th row or column; -1 with too few pairs.
template <class Usable>
double shiftDifference(int w, int h, const std::uint8_t* image, Usable usable, bool alongX, int d, int step)
{
    long long sum = 0, n = 0;
    const int dx = alongX ? d : 0, dy = alongX ? 0 : d;
    for (int y = 0; y + dy < h; y += step)
        for (int x = 0; x + dx < w; ++x) {
            const std::size_t a = std::size_t(y) * w + x, b = std::size_t(y + dy) * w + x + dx;
            if (!usable(a) || !usable(b))
                continue;
            for (int k = 0; k < 3; ++k) {
                const int e = int(image[a * 3 + k]) - int(image[b * 3 + k]);
                sum += e * e;
            }
            ++n;
        }
    return n >= kFewestPairs ? double(sum) / double(n) : -1.0;
}

// A picture that repeats by d matches itself two periods on as well; a smooth one that merely
// comes back near its tone once does not.
bool repeatsTwice(int w, int h, const std::vector<std::uint8_t>& cells, const std::vector<std::uint8_t>& marks,
                  bool alongX, int d, int step, double typical)
{
    const double v =
        shiftDifference(w, h, cells.data(), [&](std::size_t i) { return marks[i] == 0; }, alongX, 2 * d, step);
    return v >= 0.0 && v <= kTwice * typical;
}

} // namespace

int rimPeriod(int w, int h, const std::vector<std::uint8_t>& cells, const std::vector<std::uint8_t>& marks,
              bool alongX)
{
    const int length = alongX ? w : h;
    const int most = std::min(kMostPeriod, length / 2);
    if (most <= kMinPeriod)
        return 0;
    const long long pairs = (long long)w * h * (most - kMinPeriod + 1);
    const int step = int(std::max(1LL, pairs / kMostPairs));
    std::vector<double> diff(std::size_t(most) + 1, -1.0);
    // Each shift sums whole numbers of its own: on the job pool, the same at any thread count.
    JobsPool::parallelFor(unsigned(kMinPeriod), unsigned(most) + 1, [&](unsigned from, unsigned to) {
        for (unsigned d = from; d < to; ++d)
            diff[d] = shiftDifference(w, h, cells.data(), [&](std::size_t i) { return marks[i] == 0; }, alongX,
                                      int(d), step);
    });
    std::vector<double> rated;
    for (int d = kMinPeriod; d <= most; ++d)
        if (diff[std::size_t(d)] >= 0.0)
            rated.push_back(diff[std::size_t(d)]);
    if (rated.size() < 8)
        return 0;
    std::nth_element(rated.begin(), rated.begin() + std::ptrdiff_t(rated.size() / 2), rated.end());
    const double typical = rated[rated.size() / 2];
    const double best = *std::min_element(rated.begin(), rated.end());
    if (!(best <= kDip * typical))
        return 0;
    // The smallest shift that matches about as well as the best (the others are its multiples)
    // and follows a shift that matched badly.
    double worstBelow = 0.0;
    for (int d = kMinPeriod; d <= most; ++d) {
        const double v = diff[std::size_t(d)];
        if (v < 0.0)
            continue;
        const bool dip = v <= kHarmonic * best && (d == most || diff[std::size_t(d) + 1] < 0.0 ||
                                                   v <= diff[std::size_t(d) + 1]);
        if (dip && d > kMinPeriod && v <= kDip * worstBelow)
            return repeatsTwice(w, h, cells, marks, alongX, d, step, typical) ? d : 0;
        if (dip)
            return 0;
        worstBelow = std::max(worstBelow, v);
    }
    return 0;
}

int refinePeriod(int w, int h, const std::uint8_t* image, const std::uint8_t* known, bool alongX, int guess,
                 int spread)
{
    const long long pairs = (long long)w * h * (2 * spread + 1);
    const int step = int(std::max(1LL, pairs / kMostPairs));
    int best = guess;
    double bestDiff = -1.0;
    for (int d = std::max(1, guess - spread); d <= guess + spread; ++d) {
        const double v = shiftDifference(w, h, image, [&](std::size_t i) { return known[i] != 0; }, alongX, d, step);
        if (v >= 0.0 && (bestDiff < 0.0 || v < bestDiff)) {
            best = d;
            bestDiff = v;
        }
    }
    return best;
}

namespace {

// The shifts to try, nearest first: whole periods along either axis that repeats.
std::vector<std::pair<int, int>> periodShifts(int w, int h, int px, int py)
{
    std::vector<std::pair<int, int>> shifts;
    for (int k = 1; px > 0 && k * px < w; ++k) {
        shifts.emplace_back(k * px, 0);
        shifts.emplace_back(-k * px, 0);
    }
    for (int k = 1; py > 0 && k * py < h; ++k) {
        shifts.emplace_back(0, k * py);
        shifts.emplace_back(0, -k * py);
    }
    std::stable_sort(shifts.begin(), shifts.end(), [](const auto& a, const auto& b) {
        return std::abs(a.first) + std::abs(a.second) < std::abs(b.first) + std::abs(b.second);
    });
    return shifts;
}

} // namespace

RimPeriodFill fillByRimPeriod(int w, int h, std::vector<std::uint8_t>& cells, std::vector<std::uint8_t>& marks,
                              std::uint8_t hole, std::uint8_t filled, int reach)
{
    RimPeriodFill fill;
    if (w <= 0 || h <= 0 || cells.size() < std::size_t(w) * h * 3 || marks.size() < std::size_t(w) * h)
        return fill;
    fill.periodX = rimPeriod(w, h, cells, marks, true);
    fill.periodY = rimPeriod(w, h, cells, marks, false);
    if (!fill.periodX && !fill.periodY)
        return fill;
    const std::vector<std::uint8_t> ok = clearSquareCentres(w, h, marks, std::max(0, reach));
    const std::vector<std::pair<int, int>> shifts = periodShifts(w, h, fill.periodX, fill.periodY);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t t = std::size_t(y) * w + x;
            if (marks[t] != hole)
                continue;
            for (const auto& s : shifts) {
                const int sx = x + s.first, sy = y + s.second;
                if (sx < 0 || sy < 0 || sx >= w || sy >= h || !ok[std::size_t(sy) * w + sx])
                    continue;
                fill.copies.emplace_back(int(t), sy * w + sx);
                fill.shifts.push_back(s);
                break;
            }
        }
    for (const auto& cp : fill.copies) {
        std::copy_n(&cells[std::size_t(cp.second) * 3], 3, &cells[std::size_t(cp.first) * 3]);
        marks[std::size_t(cp.first)] = filled;
    }
    return fill;
}

bool periodCarriesLine(const RimPeriodFill& fill, double angle, const std::vector<std::pair<int, int>>& strip)
{
    if (fill.copies.empty() || strip.empty() || fill.shifts.size() != fill.copies.size())
        return false;
    const double c = std::cos(angle), s = std::sin(angle);
    std::unordered_map<int, std::pair<int, int>> shiftOf;
    shiftOf.reserve(fill.copies.size());
    for (std::size_t i = 0; i < fill.copies.size(); ++i)
        shiftOf.emplace(fill.copies[i].first, fill.shifts[i]);
    return std::all_of(strip.begin(), strip.end(), [&](const std::pair<int, int>& cell) {
        const auto it = shiftOf.find(cell.first);
        return it != shiftOf.end() && std::abs(it->second.first * c + it->second.second * s) <= 0.5;
    });
}

} // namespace DataStorage
} // namespace Orvex
