#pragma once

#include "restore/engines/core/detail/FixedModulo.h"
#include "restore/engines/core/detail/PatchSearch.h"

#include <cstdint>
#include <vector>

// The centres the random search draws, as one stream: candidate i of the stream started at a
// generator state takes the generator's draws 2i + 1 (column) and 2i + 2 (row), as the search
// draws them one after another. Deep in a hole nearly every candidate misses, and the misses
// between two usable centres ran to tens of thousands a search, on the fill's own thread. Any
// stretch of the stream can be worked out from its start alone (the generator jumps ahead as one
// affine step), so a long stretch is looked up in parts on the job pool, and the hits come out
// in stream order, the same ones at any thread count.

namespace Orvex {
namespace DataStorage {

// The search's generator: s <- s * 214013 + 2531011 (mod 2^32), output (s >> 16) & 0x7fff.
struct GeneratorJump
{
    std::uint32_t mul = 1, add = 0;
    std::uint32_t of(std::uint32_t state) const { return state * mul + add; }
};
// The generator moved on by `steps` draws.
GeneratorJump generatorJump(std::uint64_t steps);

// Where the candidates fall: column cMin + output mod columns, row rMin + output mod rows, and
// which are usable centres (known, forbidden byte not 1).
struct CentreWindow
{
    int cMin = 0, rMin = 0;
    FixedModulo byColumns, byRows;
    const PatchField* field = nullptr;
};

struct CentreHit
{
    std::uint64_t index;     // in the stream
    int x, y;                // the centre
    std::uint32_t stateAfter; // the generator after its row draw
};

// The candidate `index` of the stream from `origin`, usable or not.
CentreHit centreAt(const CentreWindow& window, std::uint32_t origin, std::uint64_t index);

// Appends, in stream order, the usable candidates of [from, from + count) of the stream from
// `origin`; parts of kCentreScanPart candidates on `runner` (else on the job pool) when there
// are several.
constexpr std::uint64_t kCentreScanPart = 2048;
void scanCentres(const CentreWindow& window, std::uint32_t origin, std::uint64_t from, std::uint64_t count,
                 std::vector<CentreHit>& hits, const PartRunner* runner);

} // namespace DataStorage
} // namespace Orvex
