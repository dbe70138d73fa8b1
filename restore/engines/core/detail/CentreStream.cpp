/*
 * Works out pseudo-random candidate centres by position in the stream instead of by stepping
 * through every earlier draw. The entry point splits a stretch into parts, jumps the generator to
 * the start of each, and filters the candidates against the field's masks. Parts share only
 * read-only input and are joined in index order, so the result doesn't depend on the threads.
 */
#include "restore/engines/core/detail/CentreStream.h"

#include "foundation/JobsPool.h"

#include <algorithm>
#include <functional>

namespace Orvex {
namespace DataStorage {

GeneratorJump generatorJump(std::uint64_t steps)
{
    // Squares of one draw, applied for each set bit of steps.
    GeneratorJump result, power{214013u, 2531011u};
    // Bit k of steps stands for 2^k draws, which power holds on pass k. For steps = 2 the first
    // pass only squares power, and the second takes it as the result; steps = 0 leaves the
    // identity.
    for (; steps; steps >>= 1) {
        if (steps & 1)
            result = {power.mul * result.mul, power.mul * result.add + power.add};
        power = {power.mul * power.mul, power.mul * power.add + power.add};
    }
    return result;
}

namespace {

inline std::uint32_t output(std::uint32_t state) { return (state >> 16) & 0x7fffu; }

inline bool usable(const PatchField& f, int x, int y)
{
    const std::size_t i = std::size_t(y) * f.width + x;
    return f.known[i] != 0 && f.forbidden[i] != 1;
}

// The candidates [from, to) in order, on one thread.
void scanPart(const CentreWindow& window, std::uint32_t origin, std::uint64_t from, std::uint64_t to,
              std::vector<CentreHit>& hits)
{
    // Each candidate uses two draws, so a part starting at candidate 2048 skips 4096.
    std::uint32_t state = generatorJump(2 * from).of(origin);
    const PatchField& f = *window.field;
    for (std::uint64_t i = from; i < to; ++i) {
        // Both draws are taken even for a candidate that is then rejected; otherwise later indices
        // would no longer match centreAt().
        state = state * 214013u + 2531011u;
        const int x = window.cMin + int(window.byColumns.of(output(state)));
        state = state * 214013u + 2531011u;
        const int y = window.rMin + int(window.byRows.of(output(state)));
        if (usable(f, x, y))
            hits.push_back({i, x, y, state});
    }
}

} // namespace

CentreHit centreAt(const CentreWindow& window, std::uint32_t origin, std::uint64_t index)
{
    const std::uint32_t column = generatorJump(2 * index + 1).of(origin);
    const std::uint32_t row = column * 214013u + 2531011u;
    return {index, window.cMin + int(window.byColumns.of(output(column))),
            window.rMin + int(window.byRows.of(output(row))), row};
}

void scanCentres(const CentreWindow& window, std::uint32_t origin, std::uint64_t from, std::uint64_t count,
                 std::vector<CentreHit>& hits, const PartRunner* runner)
{
    const std::uint64_t parts = (count + kCentreScanPart - 1) / kCentreScanPart;
    if (parts < 2) {
        scanPart(window, origin, from, from + count, hits);
        return;
    }
    // One list per part lets the parts finish in any order without a lock.
    std::vector<std::vector<CentreHit>> found(parts);
    const std::function<void(unsigned)> part = [&](unsigned k) {
        const std::uint64_t begin = from + k * kCentreScanPart;
        scanPart(window, origin, begin, std::min(from + count, begin + kCentreScanPart), found[k]);
    };
    if (runner && runner->run)
        runner->run(runner->context, unsigned(parts), part);
    else
        JobsPool::parallelFor(0, unsigned(parts), [&](unsigned first, unsigned last) {
            for (unsigned k = first; k < last; ++k)
                part(k);
        });
    for (const std::vector<CentreHit>& f : found)
        hits.insert(hits.end(), f.begin(), f.end());
}

} // namespace DataStorage
} // namespace Orvex
