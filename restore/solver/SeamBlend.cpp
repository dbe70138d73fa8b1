#include "restore/solver/SeamBlend.h"

#include "foundation/JobsPool.h"
#include "restore/solver/MembraneFill.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace Orvex {
namespace DataStorage {

namespace {

struct Step
{
    int dx, dy;
};
constexpr Step kSteps[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};

// V-cycles run until the largest change of one falls below kSettled (sample units), at most
// kMostCycles. The fill is the starting guess: what is left to solve is mostly smooth offsets,
// which the coarse levels carry in a few cycles (each leaves about a twentieth of the error;
// MembraneFill's own cycle, whose coarse levels hold only cells wholly inside, about 0.7 and ran
// all 16 on large holes).
constexpr float kSettled = 0.25f;
constexpr int kMostCycles = 16;
// Single sweeps settle slowly, so the bar is lower: over-relaxed, across a scratch or stroke of
// width n one sweep leaves about 1 - 6 / n of the error.
constexpr float kSettledSweep = 0.01f;
constexpr int kMostSweeps = 600;
// A piece is swept pixel by pixel when it covers less than 1 / kSparseShare of its bounds.
constexpr double kSparseShare = 4.0;
// The screen that holds the colour planes to the fill beyond kColourReach.
constexpr float kColourScreen = 1.0f / (SeamBlend::kColourReach * SeamBlend::kColourReach);
// Solved values wait for the write-back in sixteenths of a level (a colour difference may pass
// +-255 before the clamp): half the memory of floats on a hole of many megapixels.
constexpr float kStoredSteps = 16.0f;
// How far along a seam (each side of a pixel) its steps are fitted.
constexpr int kSeamRun = 16;
// A seam's line stepping further than kStructureStep (levels of a plane) is an edge between two
// structures the fill laid (a window's glass against the wall), not a tonal mismatch between two
// pieces of one surface, where at least kHardShare of the picture's own neighbouring kept pixels
// step that far as well: taken away, it washes the one into the other in smears. On fronts of
// plaster or brick 2-8 % of the pairs step by more than 30 levels, on the 12 mate-backgrounds
// photos at most 0.5 % (Dune); without edges that sharp around (soft tones meeting) the whole
// line still goes.
constexpr double kStructureStep = 30.0;
constexpr double kHardShare = 0.01;

// Items [0, n) of `cost` cells each in bands on the job pool; every item writes only its own.
template <typename F>
void inBands(std::size_t n, std::size_t cost, F&& f)
{
    constexpr std::size_t kCellsPerJob = 16384;
    JobsPool::parallelFor(
        0, unsigned(n),
        [&](unsigned from, unsigned to) {
            for (std::size_t i = from; i < to; ++i)
                f(i);
        },
        unsigned(std::max<std::size_t>(1, kCellsPerJob / std::max<std::size_t>(1, cost))));
}

} // namespace

SeamBlend::SeamBlend(int width, int height, const std::int32_t* source, const std::uint8_t* usable)
    : m_w(std::max(0, width)), m_h(std::max(0, height)), m_source(source), m_usable(usable)
{
    findPieces();
}

// Scratches and spots lie apart over the whole picture: solved over their common bounds, the
// multigrid would sweep mostly kept pixels. A piece is found run by run of rebuilt pixels: a walk
// pixel by pixel from its first one steps across rows all the time, and on a large hole it
// missed the cache at nearly every step, on one thread. A thin piece's pixels then follow that
// walk (its sweeps run in their order); a blob's go row by row, which its solve does not mind.
void SeamBlend::findPieces()
{
    // 0: kept or not reached yet, 1: in a piece's runs, 2: walked.
    std::vector<std::uint8_t> seen(std::size_t(m_w) * m_h, 0);
    std::vector<Run> runs, seeds;
    for (int start = 0; start < m_w * m_h; ++start) {
        if (seen[start] || !rebuilt(start))
            continue;
        Piece piece{m_pixels.size(), 0, m_w, m_h, -1, -1, 0.0};
        runs.clear();
        const std::size_t rim = fillRuns(start, seen, runs, seeds, piece);
        piece.width = 2.0 * double(piece.end - piece.begin) / double(std::max<std::size_t>(1, rim));
        // bw, bh held the largest x and y so far.
        const int x1 = std::min(m_w - 1, piece.bw + 1), y1 = std::min(m_h - 1, piece.bh + 1);
        piece.x0 = std::max(0, piece.x0 - 1);
        piece.y0 = std::max(0, piece.y0 - 1);
        piece.bw = x1 - piece.x0 + 1;
        piece.bh = y1 - piece.y0 + 1;
        if (sparse(piece)) {
            walk(start, seen);
        } else {
            std::sort(runs.begin(), runs.end(),
                      [](const Run& l, const Run& r) { return l.y < r.y || (l.y == r.y && l.x0 < r.x0); });
            for (const Run& run : runs)
                for (int x = run.x0; x < run.x1; ++x)
                    m_pixels.push_back(run.y * m_w + x);
        }
        m_pieces.push_back(piece);
    }
}

// The piece of rebuilt pixel `start` as runs of rebuilt pixels along rows, marked 1 in seen: its
// end (begin + its pixels), the largest x and y of its pixels in bw and bh, the smallest in x0
// and y0; returns its rim pixels (those without rebuilt pixels on all four sides).
std::size_t SeamBlend::fillRuns(int start, std::vector<std::uint8_t>& seen, std::vector<Run>& runs,
                                std::vector<Run>& seeds, Piece& piece) const
{
    std::size_t count = 0, rim = 0;
    const auto open = [&](int x, int y) { return !seen[std::size_t(y) * m_w + x] && rebuilt(y * m_w + x); };
    seeds.assign(1, Run{start / m_w, start % m_w, start % m_w + 1});
    while (!seeds.empty()) {
        const Run seed = seeds.back();
        seeds.pop_back();
        const int y = seed.y;
        if (!open(seed.x0, y))
            continue;
        int x0 = seed.x0, x1 = seed.x0 + 1;
        while (x0 > 0 && open(x0 - 1, y))
            --x0;
        while (x1 < m_w && open(x1, y))
            ++x1;
        for (int x = x0; x < x1; ++x) {
            const int p = y * m_w + x;
            seen[std::size_t(p)] = 1;
            const bool inside = x > 0 && y > 0 && x + 1 < m_w && y + 1 < m_h && rebuilt(p - 1) && rebuilt(p + 1) &&
                                rebuilt(p - m_w) && rebuilt(p + m_w);
            rim += inside ? 0 : 1;
        }
        runs.push_back(Run{y, x0, x1});
        count += std::size_t(x1 - x0);
        piece.x0 = std::min(piece.x0, x0);
        piece.y0 = std::min(piece.y0, y);
        piece.bw = std::max(piece.bw, x1 - 1);
        piece.bh = std::max(piece.bh, y);
        // A seed at the first open pixel of every stretch of the rows above and below the run.
        for (const int ny : {y - 1, y + 1}) {
            if (ny < 0 || ny >= m_h)
                continue;
            for (int x = x0; x < x1; ++x)
                if (open(x, ny) && (x == x0 || !open(x - 1, ny)))
                    seeds.push_back(Run{ny, x, x + 1});
        }
    }
    piece.end = piece.begin + count;
    return rim;
}

// The pixels of start's piece (marked 1 in seen) in the order of a walk from start to the sides,
// marked 2.
void SeamBlend::walk(int start, std::vector<std::uint8_t>& seen)
{
    const std::size_t begin = m_pixels.size();
    seen[start] = 2;
    m_pixels.push_back(start);
    for (std::size_t k = begin; k < m_pixels.size(); ++k) {
        const int p = m_pixels[k], x = p % m_w, y = p / m_w;
        for (const Step& s : kSteps) {
            const int nx = x + s.dx, ny = y + s.dy, q = ny * m_w + nx;
            if (nx >= 0 && ny >= 0 && nx < m_w && ny < m_h && seen[q] == 1) {
                seen[q] = 2;
                m_pixels.push_back(q);
            }
        }
    }
}

// Pixel i + (dx, dy) lies in the image. With its column inside, the index alone tells its row:
// a division only for a step sideways, where the set-up asks this dozens of times a pixel.
bool SeamBlend::inImage(int i, int dx, int dy) const
{
    if (dx) {
        const int x = i % m_w + dx;
        if (x < 0 || x >= m_w)
            return false;
    }
    const long long j = (long long)i + (long long)dy * m_w + dx;
    return j >= 0 && j < (long long)m_w * m_h;
}

// Pixel i + (dx, dy) lies in the image and its colour may be read.
bool SeamBlend::readable(int i, int dx, int dy) const
{
    return inImage(i, dx, dy) && m_usable[std::size_t(i + dy * m_w + dx)];
}

// Across a seam from rebuilt pixel p to q = p + (dx, dy): by how much the fill's difference there
// passes the sources' own (what a blend of this edge alone would take away). False where the edge
// is no seam: copied coherently, or towards a kept pixel whose colour does not count.
bool SeamBlend::seamStep(const Channel& c, int p, int dx, int dy, float& step, float& sources) const
{
    const int d = dy * m_w + dx, q = p + d;
    const int sp = m_source[p], sq = m_source[q];
    if (sq >= 0 && sq == sp + d && readable(sp, dx, dy))
        return false;
    if (sq < 0 && !m_usable[q])
        return false;
    float sum = 0.0f;
    int n = 0;
    if (readable(sp, dx, dy)) {
        sum += c.at(sp + d) - c.at(sp);
        ++n;
    }
    if (sq >= 0 && readable(sq, -dx, -dy)) {
        sum += c.at(sq) - c.at(sq - d);
        ++n;
    }
    sources = n == 2 ? sum * 0.5f : sum;
    step = c.at(q) - c.at(p) - sources;
    return true;
}

// p2 lies beside p along the seam towards q = p + d, between the same two pieces (or the same
// piece and kept pixels).
bool SeamBlend::samePair(int p, int p2, int d) const
{
    if (!rebuilt(p2) || m_source[p2] - p2 != m_source[p] - p)
        return false;
    const int q = p + d, q2 = p2 + d;
    if (m_source[q] < 0)
        return m_source[q2] < 0 && m_usable[q2] == m_usable[q];
    return m_source[q2] >= 0 && m_source[q2] - q2 == m_source[q] - q;
}

namespace {

// The steps along one seam, k a step's place from the pixel whose guide is sought, and the grain
// of the sources' differences there (the squares of their changes from place to place).
struct SeamRun
{
    double n = 0.0, sk = 0.0, skk = 0.0, se = 0.0, sek = 0.0, grain = 0.0;

    void add(double k, double step)
    {
        n += 1.0;
        sk += k;
        skk += k * k;
        se += step;
        sek += step * k;
    }

    // The noise the grain lays on one step.
    double noise() const { return grain / (2.0 * (n - 1.0)); }

    // The step at k = 0 of a line fitted to the run (line) and how much of it is taken away: as
    // far as it stands out of the grain. Grain changes a source's differences from one place to
    // the next by as much as it scatters the steps, while a smooth tone, however steep, hardly
    // changes them; the run's own scatter about the line is no measure, as over a short run of
    // grain it is often small by chance.
    double consistent(double& line) const
    {
        const double mk = sk / n, me = se / n, vk = skk / n - mk * mk;
        const double slope = vk > 0.0 ? (sek / n - mk * me) / vk : 0.0;
        // A slope counts only where it stands out too, or grain would tilt short runs.
        const bool tilted = vk > 0.0 && slope * slope * n * vk > kTilted * noise();
        const double at0 = tilted ? me - slope * mk : me;
        line = at0;
        const double spread = noise() * (tilted ? 1.0 / n + mk * mk / (n * vk) : 1.0 / n);
        if (at0 == 0.0)
            return 0.0;
        return at0 * std::max(0.0, 1.0 - kSignificance * spread / (at0 * at0));
    }

    // A slope is kept beyond 3 of its standard deviations, a step taken away (in full far beyond)
    // beyond 4: seams of grain then add up to no drift, and the photos' figures stay.
    static constexpr double kTilted = 9.0;
    static constexpr double kSignificance = 16.0;
};

} // namespace

// The difference the blend aims at from rebuilt pixel p to its neighbour q = p + (dx, dy): the
// fill's own, less the step across the seam. A single pixel's step is mostly the two pieces'
// grain, and taken away as it stands, the grain of every seam adds up to a drift of several levels
// far inside a large hole. The step is split into a line along the seam (kSeamRun each side,
// between the same two pieces) and the pixel's residual about it: the line is taken away as far as
// it stands out of the grain, the residual whole. The residual changes sign along the seam, so its
// pull fades within a few pixels and adds up to no drift, while kept it leaves the seam a rough
// line on smooth grain (twice the detail of the pieces beside it). In a piece not `wide` enough to
// drift, the whole step goes.
float SeamBlend::guide(const Channel& c, int p, int dx, int dy, bool wide) const
{
    const int d = dy * m_w + dx;
    const float own = c.at(p + d) - c.at(p);
    float e0, g0;
    if (!seamStep(c, p, dx, dy, e0, g0))
        return wide && coherent(p, dx, dy) ? own + kinkRamp(c, p, dx, dy) : own;
    if (!wide)
        return own - e0;
    const int ax = dx ? 0 : 1, ay = dx ? 1 : 0;
    SeamRun run;
    run.add(0.0, e0);
    for (const int sign : {-1, 1}) {
        float last = g0;
        for (int k = 1; k <= kSeamRun; ++k) {
            if (!inImage(p, sign * k * ax, sign * k * ay))
                break;
            const int p2 = p + sign * k * (ay * m_w + ax);
            float e, g;
            if (!samePair(p, p2, d) || !seamStep(c, p2, dx, dy, e, g))
                break;
            run.add(sign * k, e);
            run.grain += double(g - last) * (g - last);
            last = g;
        }
    }
    // Too short a run to tell grain from tone: the step goes.
    if (run.n < 3.0)
        return own - e0;
    double line;
    const double step = run.consistent(line);
    if (c.hard && std::fabs(line) > kStructureStep)
        return own - float(e0 - line);
    return own - float(step + (e0 - line));
}

// Whether at least kHardShare of the pairs of kept, usable neighbours step by more than
// kStructureStep in plane c. Integer counts by rows: the same at any thread count.
bool SeamBlend::hardSteps(const Channel& c) const
{
    std::vector<std::int64_t> pairs(std::size_t(m_h), 0), sharp(std::size_t(m_h), 0);
    const auto kept = [&](int i) { return m_source[i] < 0 && m_usable[i]; };
    inBands(std::size_t(m_h), std::size_t(m_w), [&](std::size_t y) {
        for (int x = 0; x < m_w; ++x) {
            const int i = int(y) * m_w + x;
            if (!kept(i))
                continue;
            const float v = c.at(i);
            for (const int j : {x + 1 < m_w ? i + 1 : -1, int(y) + 1 < m_h ? i + m_w : -1})
                if (j >= 0 && kept(j)) {
                    ++pairs[y];
                    sharp[y] += std::fabs(c.at(j) - v) > kStructureStep ? 1 : 0;
                }
        }
    });
    std::int64_t n = 0, k = 0;
    for (std::size_t y = 0; y < pairs.size(); ++y) {
        n += pairs[y];
        k += sharp[y];
    }
    return n > 0 && double(k) >= kHardShare * double(n);
}

bool SeamBlend::coherent(int p, int dx, int dy) const
{
    const int d = dy * m_w + dx;
    return m_source[p] >= 0 && m_source[p + d] == m_source[p] + d;
}

// Across a seam between two rebuilt pieces, from p to q = p + (dx, dy): by how much the difference
// of q's source continued back over the seam passes that of p's source continued forward. False
// where the edge is no such seam or a continuation does not read.
bool SeamBlend::seamKink(const Channel& c, int p, int dx, int dy, float& kink) const
{
    if (!inImage(p, dx, dy))
        return false;
    const int d = dy * m_w + dx, q = p + d, sp = m_source[p], sq = m_source[q];
    // The coherent edge, by far the most common, told before any read is looked at.
    if (sp < 0 || sq < 0 || sq == sp + d || !readable(sp, dx, dy) || !readable(sq, -dx, -dy))
        return false;
    kink = (c.at(sq) - c.at(sq - d)) - (c.at(sp + d) - c.at(sp));
    return true;
}

// A seam's edge holds one difference, where the two pieces' slopes disagree by the kink: with
// the step met, the pixels on either side still take half of it each, which on smooth grain reads
// as a line (the squared Laplacian of a seam 1.2 times the pieces' where a cut chose it in grain
// twice as smooth as the small photos', 1.6 times along straight lines).
// The coherent edges next to the seam on both sides take a quarter of it each: the kink spreads
// over four pixels instead of two, its squared curvature halves, and the pieces keep their grain.
// Both or neither: one alone shifts the tone past the seam by its quarter, which over the seams
// of a sky's gradient added up (0.18 dB on a photo). Only in wide pieces: narrower ones are held
// by their rims all over, and on strokes the ramp cost up to 0.09 dB.
float SeamBlend::kinkRamp(const Channel& c, int p, int dx, int dy) const
{
    const int d = dy * m_w + dx;
    const auto inside = [&](int k) { return inImage(p, k * dx, k * dy); };
    float ramp = 0.0f, kink;
    // The seam from q = p + d onwards, with a coherent edge past it; the one into p, with one
    // before it.
    if (seamKink(c, p + d, dx, dy, kink) && inside(3) && coherent(p + 2 * d, dx, dy))
        ramp += 0.25f * kink;
    if (inside(-2) && seamKink(c, p - d, dx, dy, kink) && coherent(p - 2 * d, dx, dy))
        ramp -= 0.25f * kink;
    return ramp;
}

// Thin pieces (scratches, strokes) cover a small part of their bounds, where the multigrid's
// coarse levels hold hardly a cell: sweeps over the piece's own pixels settle them for less.
bool SeamBlend::sparse(const Piece& piece) const
{
    return double(piece.end - piece.begin) * kSparseShare < double(piece.bw) * double(piece.bh);
}

bool SeamBlend::vCycles(MembraneValues& x, const MembraneValues& b, const GalerkinMultigrid& grid,
                        const Cancelled& cancelled) const
{
    const std::size_t w = std::size_t(x.width());
    MembraneValues last(x.width(), x.height());
    std::vector<float> rowChange(std::size_t(x.height()));
    GalerkinMultigrid::Workspace work;
    inBands(rowChange.size(), w, [&](std::size_t y) {
        std::copy(x.data() + y * w, x.data() + (y + 1) * w, last.data() + y * w);
    });
    for (int cycle = 0; cycle < kMostCycles; ++cycle) {
        if (cancelled && cancelled())
            return false;
        grid.cycle(x, b, work);
        // The cycle's change, and x kept for the next one, in one pass.
        inBands(rowChange.size(), w, [&](std::size_t y) {
            float change = 0.0f;
            for (std::size_t k = y * w; k < (y + 1) * w; ++k) {
                change = std::max(change, std::fabs(x.data()[k] - last.data()[k]));
                last.data()[k] = x.data()[k];
            }
            rowChange[y] = change;
        });
        if (*std::max_element(rowChange.begin(), rowChange.end()) < kSettled)
            break;
    }
    return true;
}

// Gauss-Seidel over the piece's pixels in their order (x and b cover the piece's bounds).
bool SeamBlend::relaxPixels(const Piece& piece, MembraneValues& x, const MembraneValues& b, float screen,
                            const Cancelled& cancelled) const
{
    const int bw = x.width(), bh = x.height();
    // Each pixel's place in the bounds and which of its neighbours lie inside them (bits: left,
    // right, up, down), worked out once for all sweeps.
    std::vector<std::size_t> place(piece.end - piece.begin);
    std::vector<std::uint8_t> sides(place.size());
    for (std::size_t k = 0; k < place.size(); ++k) {
        const int p = m_pixels[piece.begin + k], u = p % m_w - piece.x0, v = p / m_w - piece.y0;
        place[k] = std::size_t(v) * bw + u;
        sides[k] = std::uint8_t((u > 0 ? 1 : 0) | (u + 1 < bw ? 2 : 0) | (v > 0 ? 4 : 0) | (v + 1 < bh ? 8 : 0));
    }
    // Over-relaxation by the piece's mean width n: the factor that is best for a strip n wide
    // settles it in about n sweeps rather than n^2.
    // A screen settles the strip as if it were no wider than the screen's reach.
    double width = piece.width;
    if (screen > 0.0f)
        width = std::min(width, 1.0 / std::sqrt(double(screen)));
    const float omega = float(2.0 / (1.0 + std::sin(3.14159265358979 / (width + 1.0))));
    float* const values = x.data();
    const float* const rhs = b.data();
    for (int sweep = 0; sweep < kMostSweeps; ++sweep) {
        if (sweep % 32 == 0 && cancelled && cancelled())
            return false;
        float change = 0.0f;
        for (std::size_t k = 0; k < place.size(); ++k) {
            const std::size_t i = place[k];
            const unsigned in = sides[k];
            float sum = rhs[i];
            int nb = 0;
            if (in & 1) { sum += values[i - 1]; ++nb; }
            if (in & 2) { sum += values[i + 1]; ++nb; }
            if (in & 4) { sum += values[i - bw]; ++nb; }
            if (in & 8) { sum += values[i + bw]; ++nb; }
            if (!nb)
                continue;
            const float step = omega * (sum / (float(nb) + screen) - values[i]);
            change = std::max(change, std::fabs(step));
            values[i] += step;
        }
        if (change < kSettledSweep)
            break;
    }
    return true;
}

// Pixel p's place in the piece's bounds.
std::size_t SeamBlend::local(const Piece& piece, int p) const
{
    const int y = p / m_w;
    return std::size_t(y - piece.y0) * piece.bw + std::size_t(p - y * m_w - piece.x0);
}

// The piece's pixels over its bounds (1), everything else there fixed.
MembraneMask SeamBlend::pieceMask(const Piece& piece) const
{
    MembraneMask mask(piece.bw, piece.bh);
    inBands(piece.end - piece.begin, 1,
            [&](std::size_t k) { mask.data()[local(piece, m_pixels[piece.begin + k])] = 1; });
    return mask;
}

// x: the fill over the piece's bounds; b: the membrane's right-hand side over the piece.
void SeamBlend::setUp(const Piece& piece, const Channel& c, float screen, MembraneValues& x, MembraneValues& b) const
{
    const int bw = piece.bw, bh = piece.bh;
    x = MembraneValues(bw, bh);
    b = MembraneValues(bw, bh);
    inBands(std::size_t(bh), std::size_t(bw), [&](std::size_t v) {
        for (int u = 0; u < bw; ++u)
            x.data()[v * bw + u] = c.at((piece.y0 + int(v)) * m_w + piece.x0 + u);
    });
    const bool wide = piece.width >= kDriftWidth;
    inBands(piece.end - piece.begin, 1, [&](std::size_t k) {
        const int p = m_pixels[piece.begin + k];
        // The membrane solves nb x(p) - sum x(n) = b(p): b is minus the aimed differences' sum.
        float rhs = 0.0f;
        for (const Step& s : kSteps)
            if (inImage(p, s.dx, s.dy))
                rhs -= guide(c, p, s.dx, s.dy, wide);
        // Screened: held to the fill's own value as well.
        const std::size_t i = local(piece, p);
        b.data()[i] = rhs + screen * x.data()[i];
    });
}

void SeamBlend::store(const Piece& piece, const MembraneValues& x, std::int16_t* out) const
{
    inBands(piece.end - piece.begin, 1, [&](std::size_t k) {
        const std::size_t i = piece.begin + k;
        out[i] = std::int16_t(std::lround(std::clamp(x.data()[local(piece, m_pixels[i])], -2000.0f, 2000.0f) * kStoredSteps));
    });
}

bool SeamBlend::solvePiece(const Piece& piece, const Channel& c, float screen, std::int16_t* out,
                           const Cancelled& cancelled) const
{
    MembraneValues x, b;
    setUp(piece, c, screen, x, b);
    if (!relaxPixels(piece, x, b, screen, cancelled))
        return false;
    store(piece, x, out);
    return true;
}

bool SeamBlend::blend(std::uint8_t* image, int pixelSize, int channels, const Cancelled& cancelled) const
{
    if (m_pixels.empty() || channels <= 0)
        return true;
    const std::unique_ptr<std::int16_t[]> solved = solveAll(image, pixelSize, channels, cancelled);
    if (!solved)
        return false;
    const auto byte = [](float v) { return std::uint8_t(std::lround(std::clamp(v, 0.0f, 255.0f))); };
    inBands(m_pixels.size(), std::size_t(channels), [&](std::size_t k) {
        std::uint8_t* px = image + std::size_t(m_pixels[k]) * pixelSize;
        for (int ch = 0; ch < channels; ++ch)
            px[ch] = byte(solvedValue(k, ch, channels, solved.get()));
    });
    return true;
}

bool SeamBlend::blendExact(const std::uint8_t* image, int pixelSize, int channels, float* out,
                           const Cancelled& cancelled) const
{
    if (m_pixels.empty() || channels <= 0)
        return true;
    const std::unique_ptr<std::int16_t[]> solved = solveAll(image, pixelSize, channels, cancelled);
    if (!solved)
        return false;
    inBands(m_pixels.size(), std::size_t(channels), [&](std::size_t k) {
        float* px = out + std::size_t(m_pixels[k]) * std::size_t(channels);
        for (int ch = 0; ch < channels; ++ch)
            px[ch] = solvedValue(k, ch, channels, solved.get());
    });
    return true;
}

std::unique_ptr<std::int16_t[]> SeamBlend::solveAll(const std::uint8_t* image, int pixelSize, int channels,
                                                    const Cancelled& cancelled) const
{
    const std::size_t n = m_pixels.size();
    const bool colour = channels >= 3;
    // Tone, R - G and B - G; further channels on their own.
    Channel planes[3] = {{image, pixelSize, 3, {1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f}},
                         {image, pixelSize, 2, {1.0f, -1.0f, 0.0f}},
                         {image + 1, pixelSize, 2, {-1.0f, 1.0f, 0.0f}}};
    std::vector<Channel> singles;
    for (int ch = 0; ch < channels; ++ch)
        if (!colour || ch >= 3)
            singles.push_back(Channel{image + ch, pixelSize, 1, {1.0f, 0.0f, 0.0f}});
    for (Channel& c : planes)
        c.hard = colour && hardSteps(c);
    for (Channel& c : singles)
        c.hard = hardSteps(c);
    // Every piece and plane reads the unblended image (sources may lie in another piece), so the
    // results wait here until all are solved. Each (piece, plane) solve writes only its own slots,
    // so they run side by side on the job pool and come out the same at any thread count.
    // Every slot is stored by its piece's solve before the write-back reads it: left unset when made.
    std::unique_ptr<std::int16_t[]> solved(new std::int16_t[n * std::size_t(channels)]);
    std::atomic<bool> stopped{false};
    const auto channel = [&](int ch) {
        return colour && ch < 3 ? planes[ch] : singles[std::size_t(colour ? ch - 3 : ch)];
    };
    const auto screenOf = [&](int ch) { return colour && (ch == 1 || ch == 2) ? kColourScreen : 0.0f; };
    // Thin pieces need no levels: all of their planes at once.
    std::vector<const Piece*> thin;
    for (const Piece& piece : m_pieces)
        if (sparse(piece))
            thin.push_back(&piece);
    const std::vector<const Piece*> blobList = blobs();
    JobsPool::parallelFor(0, unsigned(thin.size() * std::size_t(channels)), [&](unsigned from, unsigned to) {
        for (unsigned t = from; t < to; ++t) {
            const int ch = int(t % unsigned(channels));
            if (!stopped.load(std::memory_order_relaxed) &&
                !solvePiece(*thin[t / unsigned(channels)], channel(ch), screenOf(ch), solved.get() + n * ch, cancelled))
                stopped.store(true, std::memory_order_relaxed);
        }
    });
    // A blob's levels are large: one blob at a time. Its two sets of levels and its planes'
    // right-hand sides are made side by side (neither reads the other), then its planes solved.
    // The multigrid's levels depend on the piece's shape only: made once for its planes, here
    // unless prepareLevels made them.
    const bool prepared = m_levels.size() == blobList.size() && m_levelsInColour == colour;
    for (std::size_t i = 0; i < blobList.size(); ++i) {
        const Piece* piece = blobList[i];
        if (stopped.load(std::memory_order_relaxed))
            break;
        std::vector<MembraneValues> xs(static_cast<std::size_t>(channels)), bs(xs.size());
        BlobLevels own;
        const BlobLevels& levels = prepared ? m_levels[i] : own;
        const unsigned grids = prepared ? 0u : colour ? 2u : 1u;
        const MembraneMask mask = prepared ? MembraneMask() : pieceMask(*piece);
        JobsPool::parallelFor(0, grids + unsigned(channels), [&](unsigned from, unsigned to) {
            for (unsigned k = from; k < to; ++k) {
                if (k < grids)
                    makeLevel(own, k, mask);
                else
                    setUp(*piece, channel(int(k - grids)), screenOf(int(k - grids)), xs[k - grids], bs[k - grids]);
            }
        });
        const GalerkinMultigrid& grid = *levels.grid;
        const GalerkinMultigrid* colourGrid = levels.colourGrid.get();
        JobsPool::parallelFor(0, unsigned(channels), [&](unsigned from, unsigned to) {
            for (unsigned ch = from; ch < to; ++ch) {
                if (stopped.load(std::memory_order_relaxed))
                    continue;
                if (!vCycles(xs[ch], bs[ch], screenOf(int(ch)) > 0.0f ? *colourGrid : grid, cancelled))
                    stopped.store(true, std::memory_order_relaxed);
                else
                    store(*piece, xs[ch], solved.get() + n * ch);
            }
        });
    }
    if (stopped.load())
        return nullptr;
    return solved;
}

std::vector<const SeamBlend::Piece*> SeamBlend::blobs() const
{
    std::vector<const Piece*> out;
    for (const Piece& piece : m_pieces)
        if (!sparse(piece))
            out.push_back(&piece);
    return out;
}

void SeamBlend::makeLevel(BlobLevels& levels, unsigned k, const MembraneMask& mask)
{
    (k == 0 ? levels.grid : levels.colourGrid) = std::make_unique<GalerkinMultigrid>(mask, k == 0 ? 0.0f : kColourScreen);
}

void SeamBlend::prepareLevels(int channels)
{
    m_levels.clear();
    m_levelsInColour = channels >= 3;
    const unsigned grids = m_levelsInColour ? 2u : 1u;
    for (const Piece* piece : blobs()) {
        BlobLevels levels;
        const MembraneMask mask = pieceMask(*piece);
        JobsPool::parallelFor(0, grids, [&](unsigned from, unsigned to) {
            for (unsigned k = from; k < to; ++k)
                makeLevel(levels, k, mask);
        });
        m_levels.push_back(std::move(levels));
    }
}

// Channel ch of the k-th rebuilt pixel as solved: the first three come back from the tone and
// the two colour differences.
float SeamBlend::solvedValue(std::size_t k, int ch, int channels, const std::int16_t* solved) const
{
    const std::size_t n = m_pixels.size();
    const auto value = [&](std::size_t i) { return float(solved[i]) / kStoredSteps; };
    if (channels < 3 || ch >= 3)
        return value(n * std::size_t(ch) + k);
    const float rg = value(n + k), bg = value(2 * n + k);
    const float g = value(k) - (rg + bg) / 3.0f;
    return ch == 0 ? g + rg : ch == 1 ? g : g + bg;
}

} // namespace DataStorage
} // namespace Orvex
