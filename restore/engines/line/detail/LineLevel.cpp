#include "restore/engines/line/detail/LineLevel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

namespace Orvex {
namespace DataStorage {

namespace {

// Where the thin plate and the membrane part by more than this (levels, the larger channel), the
// membrane takes over, wholly at twice it.
constexpr float kPlateTrust = 16.f;
// Neighbouring copies' fine parts further apart than this (levels) lie across a step between them.
constexpr float kSameCopy = 24.f;
// Neighbours whose trust differs by more than this come from other copies.
constexpr float kOtherTrust = 0.1f;
// Copies trusted less than this may be of another ground: a step between two of them is no texture.
constexpr float kLittleTrust = 0.5f;
// Of an untrusted copy's fine part no more than this (levels) is taken for grain.
constexpr float kGrainOfACopy = 12.f;
// A solve stops once converged, at the latest after this many steps.
constexpr int kMaxIterations = 20000;
// Fills with more free pixels than this start from the fills of a grid half their size.
constexpr int kCoarseFrom = 1024;
// Still unknown pixels farther than this from every rebuilt one are left out of the fills.
constexpr int kFreeReach = 8;
// The fills' pixels: known (held), free (solved) or left out (as if beyond the buffer).
constexpr std::uint8_t kKnown = 0, kFree = 1, kLeftOut = 2;

// The pixels the solves touch: the free ones and their 4-neighbours, each with its neighbours
// inside the buffer and not left out. Free pixels come first.
struct Stencil
{
    std::vector<std::size_t> pixel;        // buffer index of each stencil pixel
    std::vector<int> neighbour;            // 4 a pixel: stencil index, -1 none or outside the stencil
    std::vector<std::size_t> neighbourPix; // 4 a pixel: buffer index, SIZE_MAX outside the buffer
    std::vector<int> count;                // neighbours inside the buffer
    int freeCount = 0;
};

Stencil makeStencil(int width, int height, const std::uint8_t* role)
{
    const std::size_t n = std::size_t(width) * height;
    std::vector<int> index(n, -1);
    Stencil s;
    for (std::size_t p = 0; p < n; ++p)
        if (role[p] == kFree) {
            index[p] = int(s.pixel.size());
            s.pixel.push_back(p);
        }
    s.freeCount = int(s.pixel.size());
    // Calls f(side, buffer index) for each 4-neighbour of buffer pixel p inside the buffer and
    // not left out.
    const auto neighbours = [width, height, role](std::size_t p, const auto& f) {
        const int x = int(p % std::size_t(width)), y = int(p / std::size_t(width));
        const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
        for (int d = 0; d < 4; ++d) {
            const int u = x + dx[d], v = y + dy[d];
            if (u >= 0 && v >= 0 && u < width && v < height && role[std::size_t(v) * width + u] != kLeftOut)
                f(d, std::size_t(v) * width + u);
        }
    };
    for (int k = 0; k < s.freeCount; ++k)
        neighbours(s.pixel[std::size_t(k)], [&](int, std::size_t q) {
            if (index[q] < 0) {
                index[q] = int(s.pixel.size());
                s.pixel.push_back(q);
            }
        });
    s.neighbour.assign(s.pixel.size() * 4, -1);
    s.neighbourPix.assign(s.pixel.size() * 4, SIZE_MAX);
    s.count.assign(s.pixel.size(), 0);
    for (std::size_t k = 0; k < s.pixel.size(); ++k)
        neighbours(s.pixel[k], [&](int d, std::size_t q) {
            s.neighbourPix[k * 4 + std::size_t(d)] = q;
            s.neighbour[k * 4 + std::size_t(d)] = index[q];
            ++s.count[k];
        });
    return s;
}

// Conjugate gradients on the free values x (A symmetric positive definite, given by apply), from
// the x given, until the root mean square of the residual is at most `tolerance` or
// kMaxIterations have passed; the same steps in the same order on every run. False as soon as
// cancelled() says so.
template <typename Apply>
bool conjugateGradients(const Apply& apply, const std::vector<double>& b, std::vector<double>& x, double tolerance,
                        const LineLevelCancel& cancelled)
{
    const std::size_t n = b.size();
    std::vector<double> r(n), p(n), q(n);
    apply(x, q);
    double rr = 0;
    for (std::size_t i = 0; i < n; ++i) {
        r[i] = b[i] - q[i];
        p[i] = r[i];
        rr += r[i] * r[i];
    }
    const double stop = tolerance * tolerance * double(n);
    for (int it = 0; it < kMaxIterations && rr > stop; ++it) {
        if (cancelled && cancelled())
            return false;
        apply(p, q);
        double pq = 0;
        for (std::size_t i = 0; i < n; ++i)
            pq += p[i] * q[i];
        if (!(pq > 0))
            break;
        const double alpha = rr / pq;
        double next = 0;
        for (std::size_t i = 0; i < n; ++i) {
            x[i] += alpha * p[i];
            r[i] -= alpha * q[i];
            next += r[i] * r[i];
        }
        const double beta = next / rr;
        rr = next;
        for (std::size_t i = 0; i < n; ++i)
            p[i] = r[i] + beta * p[i];
    }
    return true;
}

// The residual at which a fill's values are within a twentieth of a level of the
// solution: the residual bounds the error only through the operator's least eigenvalue, about
// (pi / D)^2 for the membrane and its square for the thin plate over a run D pixels across (taken
// as a disc of the run's area, which a thin run only overstates).
double solveTolerance(int freeCount, int order)
{
    constexpr double kLevels = 0.05;
    const double across = 2.0 * std::sqrt(double(freeCount) / 3.141592653589793) + 2.0;
    return kLevels * std::pow(3.141592653589793 / across, 2.0 * order);
}

// The membrane (harmonic) fill of one channel's free values: -L x = (known neighbours' sum).
bool membrane(const Stencil& s, const std::vector<float>& known, std::vector<double>& x,
              const LineLevelCancel& cancelled)
{
    const int n = s.freeCount;
    std::vector<double> b(std::size_t(n), 0.0);
    for (int k = 0; k < n; ++k)
        for (int d = 0; d < 4; ++d) {
            const int j = s.neighbour[std::size_t(k) * 4 + d];
            if (j >= n)
                b[std::size_t(k)] += known[std::size_t(j)];
        }
    auto apply = [&](const std::vector<double>& v, std::vector<double>& out) {
        for (int k = 0; k < n; ++k) {
            double acc = s.count[std::size_t(k)] * v[std::size_t(k)];
            for (int d = 0; d < 4; ++d) {
                const int j = s.neighbour[std::size_t(k) * 4 + d];
                if (j >= 0 && j < n)
                    acc -= v[std::size_t(j)];
            }
            out[std::size_t(k)] = acc;
        }
    };
    return conjugateGradients(apply, b, x, solveTolerance(n, 1), cancelled);
}

// The thin-plate fill of one channel's free values: the least sum of squared Laplacians over the
// stencil, the Laplacian of a pixel taken over its neighbours inside the buffer. outside holds each
// stencil pixel's known neighbours' sum outside the stencil (the Laplacian's fixed part there).
bool thinPlate(const Stencil& s, const std::vector<float>& known, const std::vector<double>& outside,
               std::vector<double>& x, const LineLevelCancel& cancelled)
{
    const int n = s.freeCount;
    const std::size_t m = s.pixel.size();
    std::vector<double> lap(m);
    // The Laplacian over the stencil of the field that is v on the free pixels and, with
    // withKnown, the image on the others.
    auto laplacian = [&](const std::vector<double>& v, bool withKnown) {
        for (std::size_t k = 0; k < m; ++k) {
            auto value = [&](int j) { return j < n ? v[std::size_t(j)] : (withKnown ? double(known[std::size_t(j)]) : 0.0); };
            double acc = -s.count[k] * value(int(k));
            for (int d = 0; d < 4; ++d) {
                const int j = s.neighbour[k * 4 + d];
                if (j >= 0)
                    acc += value(j);
            }
            lap[k] = acc + (withKnown ? outside[k] : 0.0);
        }
    };
    // Free rows of L (L applied to lap): the Laplacian is symmetric over the buffer.
    auto rows = [&](std::vector<double>& out) {
        for (int k = 0; k < n; ++k) {
            double acc = -s.count[std::size_t(k)] * lap[std::size_t(k)];
            for (int d = 0; d < 4; ++d) {
                const int j = s.neighbour[std::size_t(k) * 4 + d];
                if (j >= 0)
                    acc += lap[std::size_t(j)];
            }
            out[std::size_t(k)] = acc;
        }
    };
    std::vector<double> b(std::size_t(n), 0.0);
    const std::vector<double> zero(std::size_t(n), 0.0);
    laplacian(zero, true);
    rows(b);
    for (double& v : b)
        v = -v;
    auto apply = [&](const std::vector<double>& v, std::vector<double>& out) {
        laplacian(v, false);
        rows(out);
    };
    return conjugateGradients(apply, b, x, solveTolerance(n, 2), cancelled);
}

// One grid of the fills: its pixels' roles, the stencil over the free ones and, for a large run,
// the grid of half its size whose fills start this one's. From nothing, conjugate gradients take
// about as many steps as the run is wide to settle a membrane and about its square to settle a
// thin plate; from the coarse grid's fill only the fine part is left to them.
struct FillGrid
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> role; // kKnown, kFree, kLeftOut
    Stencil stencil;
    std::unique_ptr<FillGrid> coarse;
};

std::unique_ptr<FillGrid> makeFillGrid(int width, int height, const std::vector<std::uint8_t>& free)
{
    auto g = std::make_unique<FillGrid>();
    g->width = width;
    g->height = height;
    g->role = free;
    g->stencil = makeStencil(width, height, free.data());
    // A grid this large has more than one pixel on some side, so the coarse one is smaller.
    if (g->stencil.freeCount > kCoarseFrom) {
        const int cw = (width + 1) / 2, ch = (height + 1) / 2;
        // Free where any of its block is, else known where any is, else left out.
        std::vector<std::uint8_t> coarse(std::size_t(cw) * ch, kLeftOut);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint8_t& c = coarse[std::size_t(y / 2) * cw + x / 2];
                const std::uint8_t f = free[std::size_t(y) * width + x];
                if (f == kFree || (f == kKnown && c == kLeftOut))
                    c = f;
            }
        g->coarse = makeFillGrid(cw, ch, coarse);
    }
    return g;
}

// The coarse grid's field: each pixel the mean of the known pixels of its 2 x 2 block (a free
// one's value is not read).
std::vector<float> coarseField(const FillGrid& g, const std::vector<float>& field)
{
    const FillGrid& c = *g.coarse;
    std::vector<float> out(std::size_t(c.width) * c.height, 0.f);
    for (int v = 0; v < c.height; ++v)
        for (int u = 0; u < c.width; ++u) {
            float sum = 0.f;
            int m = 0;
            for (int y = 2 * v; y <= std::min(g.height - 1, 2 * v + 1); ++y)
                for (int x = 2 * u; x <= std::min(g.width - 1, 2 * u + 1); ++x)
                    if (g.role[std::size_t(y) * g.width + x] == kKnown) {
                        sum += field[std::size_t(y) * g.width + x];
                        ++m;
                    }
            out[std::size_t(v) * c.width + u] = m ? sum / float(m) : 0.f;
        }
    return out;
}

// g's free values taken bilinearly from the coarse field with the coarse fill x at its free
// pixels (a coarse pixel's centre lies between the four it covers), over the coarse pixels not
// left out.
std::vector<double> prolong(const FillGrid& g, std::vector<float> field, const std::vector<double>& x)
{
    const FillGrid& c = *g.coarse;
    for (int k = 0; k < c.stencil.freeCount; ++k)
        field[c.stencil.pixel[std::size_t(k)]] = float(x[std::size_t(k)]);
    std::vector<double> out(std::size_t(g.stencil.freeCount));
    const auto axis = [](int fine, int size, int& i0, int& i1, double& t) {
        const double u = std::clamp((fine - 0.5) / 2.0, 0.0, double(size - 1));
        i0 = int(u);
        i1 = std::min(i0 + 1, size - 1);
        t = u - i0;
    };
    for (int k = 0; k < g.stencil.freeCount; ++k) {
        const std::size_t p = g.stencil.pixel[std::size_t(k)];
        int x0, x1, y0, y1;
        double tx, ty;
        axis(int(p % std::size_t(g.width)), c.width, x0, x1, tx);
        axis(int(p / std::size_t(g.width)), c.height, y0, y1, ty);
        double sum = 0, weight = 0;
        const auto add = [&](int u, int v, double w) {
            const std::size_t q = std::size_t(v) * c.width + u;
            if (c.role[q] != kLeftOut && w > 0) {
                sum += w * double(field[q]);
                weight += w;
            }
        };
        add(x0, y0, (1 - tx) * (1 - ty));
        add(x1, y0, tx * (1 - ty));
        add(x0, y1, (1 - tx) * ty);
        add(x1, y1, tx * ty);
        // The coarse pixel over a free one is free and among the four, with weight.
        out[std::size_t(k)] = weight > 0 ? sum / weight : 0.0;
    }
    return out;
}

// The membrane and thin-plate fills of one channel on grid g, field holding the known values
// (width x height; free pixels' entries are not read), in the stencil's order of the free pixels.
bool fillChannel(const FillGrid& g, const std::vector<float>& field, std::vector<double>& membraneX,
                 std::vector<double>& plateX, const LineLevelCancel& cancelled)
{
    const Stencil& s = g.stencil;
    const std::size_t n = std::size_t(s.freeCount), m = s.pixel.size();
    std::vector<float> known(m, 0.f);
    std::vector<double> outside(m, 0.0);
    for (std::size_t k = n; k < m; ++k) {
        known[k] = field[s.pixel[k]];
        // Known neighbours of ring pixels that lie beyond the stencil.
        for (int d = 0; d < 4; ++d)
            if (s.neighbour[k * 4 + d] < 0 && s.neighbourPix[k * 4 + d] != SIZE_MAX)
                outside[k] += field[s.neighbourPix[k * 4 + d]];
    }
    membraneX.assign(n, 0.0);
    plateX.clear();
    if (g.coarse) {
        const std::vector<float> cf = coarseField(g, field);
        std::vector<double> cm, cp;
        if (!fillChannel(*g.coarse, cf, cm, cp, cancelled))
            return false;
        membraneX = prolong(g, cf, cm);
        for (std::size_t k = 0; k < cp.size(); ++k)
            cp[k] -= cm[k];
        plateX = prolong(g, std::vector<float>(cf.size(), 0.f), cp);
    }
    if (!membrane(s, known, membraneX, cancelled))
        return false;
    // The thin plate starts from the membrane, which holds the fine part of the known values near
    // the run's rim, and the coarse grid's correction of it (smooth, which the fine steps settle
    // only slowly).
    if (plateX.empty())
        plateX.assign(n, 0.0);
    for (std::size_t k = 0; k < n; ++k)
        plateX[k] += membraneX[k];
    return thinPlate(s, known, outside, plateX, cancelled);
}

// The mean of d over the rebuilt pixels of the 5 x 5 around each rebuilt pixel, Gaussian weights
// of deviation 1, channel by channel. A neighbour from another copy (its trust differs by more
// than kOtherTrust), or where both copies are barely trusted, counts only within kSameCopy
// levels of the pixel's own value: where one pass's copies end past an edge and another's
// begin, or a square was copied from the ground beyond an edge, a mean across the step would
// leave half of it on either side, a dark and a bright column along it or a ring round the
// square. Texture within a trusted copy keeps the plain mean.
std::vector<float> localMean(int width, int height, const std::uint8_t* role, const float* trust,
                             const std::vector<float>& d)
{
    float g[3];
    for (int k = 0; k < 3; ++k)
        g[k] = std::exp(-0.5f * float(k * k));
    std::vector<float> mean(d.size(), 0.f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t p = std::size_t(y) * width + x;
            if (role[p] != 1)
                continue;
            float sum[3] = {0.f, 0.f, 0.f}, weight[3] = {0.f, 0.f, 0.f};
            for (int v = std::max(0, y - 2); v <= std::min(height - 1, y + 2); ++v)
                for (int u = std::max(0, x - 2); u <= std::min(width - 1, x + 2); ++u) {
                    const std::size_t q = std::size_t(v) * width + u;
                    if (role[q] != 1)
                        continue;
                    const float w = g[std::abs(u - x)] * g[std::abs(v - y)];
                    const bool apart = std::fabs(trust[q] - trust[p]) > kOtherTrust ||
                                       std::max(trust[p], trust[q]) < kLittleTrust;
                    for (int c = 0; c < 3; ++c)
                        if (!apart || std::fabs(d[q * 3 + c] - d[p * 3 + c]) <= kSameCopy) {
                            sum[c] += w * d[q * 3 + c];
                            weight[c] += w;
                        }
                }
            for (int c = 0; c < 3; ++c)
                mean[p * 3 + c] = sum[c] / weight[c];
        }
    return mean;
}

// Rec. 601 luminance of three channels.
inline float luma(const float* v) { return 0.299f * v[0] + 0.587f * v[1] + 0.114f * v[2]; }

// The fills' roles of the pixels of a level call: known, rebuilt (free), still unknown within
// kFreeReach of a rebuilt pixel (free) or beyond (left out). Free pixels that no chain of free
// 4-neighbours joins to a known pixel have no level to take (nothing holds their fill): they
// are left out too.
std::vector<std::uint8_t> fillRoles(int width, int height, const std::uint8_t* role)
{
    // Rebuilt pixels counted over each rectangle from the corner (one row and column of zeros).
    const std::size_t tw = std::size_t(width) + 1;
    std::vector<int> rebuilt(tw * std::size_t(height + 1), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t t = std::size_t(y + 1) * tw + std::size_t(x) + 1;
            rebuilt[t] = (role[std::size_t(y) * width + x] == 1) + rebuilt[t - 1] + rebuilt[t - tw] - rebuilt[t - tw - 1];
        }
    std::vector<std::uint8_t> out(std::size_t(width) * height, kKnown);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t p = std::size_t(y) * width + x;
            if (role[p] == 0)
                continue;
            const std::size_t x0 = std::size_t(std::max(0, x - kFreeReach)), x1 = std::size_t(std::min(width, x + kFreeReach + 1));
            const std::size_t y0 = std::size_t(std::max(0, y - kFreeReach)), y1 = std::size_t(std::min(height, y + kFreeReach + 1));
            const int near = rebuilt[y1 * tw + x1] - rebuilt[y0 * tw + x1] - rebuilt[y1 * tw + x0] + rebuilt[y0 * tw + x0];
            out[p] = near > 0 ? kFree : kLeftOut;
        }
    // Free pixels reached from the known ones, 4-neighbour by 4-neighbour.
    std::vector<std::uint8_t> reached(out.size(), 0);
    std::vector<std::size_t> queue;
    for (std::size_t p = 0; p < out.size(); ++p)
        if (out[p] == kKnown)
            queue.push_back(p);
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const std::size_t p = queue[i];
        const int x = int(p % std::size_t(width)), y = int(p / std::size_t(width));
        const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
        for (int d = 0; d < 4; ++d) {
            const int u = x + dx[d], v = y + dy[d];
            if (u < 0 || v < 0 || u >= width || v >= height)
                continue;
            const std::size_t q = std::size_t(v) * width + u;
            if (out[q] == kFree && !reached[q]) {
                reached[q] = 1;
                queue.push_back(q);
            }
        }
    }
    for (std::size_t p = 0; p < out.size(); ++p)
        if (out[p] == kFree && !reached[p])
            out[p] = kLeftOut;
    return out;
}

} // namespace

bool lineSmoothFills(int width, int height, const float* field, const std::uint8_t* free, float* membraneOut,
                     float* plateOut, const LineLevelCancel& cancelled)
{
    if (width <= 0 || height <= 0)
        return true;
    const std::size_t count = std::size_t(width) * height;
    const std::unique_ptr<FillGrid> grid = makeFillGrid(width, height, std::vector<std::uint8_t>(free, free + count));
    std::vector<double> xm, xp;
    if (!fillChannel(*grid, std::vector<float>(field, field + count), xm, xp, cancelled))
        return false;
    for (int k = 0; k < grid->stencil.freeCount; ++k) {
        const std::size_t p = grid->stencil.pixel[std::size_t(k)];
        membraneOut[p] = float(xm[std::size_t(k)]);
        plateOut[p] = float(xp[std::size_t(k)]);
    }
    return true;
}

bool lineLevelRebuilt(int width, int height, std::uint8_t* image, const std::uint8_t* role, const float* trust,
                      const LineLevelCancel& cancelled)
{
    if (width <= 0 || height <= 0)
        return true;
    const std::size_t count = std::size_t(width) * height;
    bool rebuilt = false, held = false;
    for (std::size_t p = 0; p < count; ++p) {
        rebuilt = rebuilt || role[p] == 1;
        held = held || role[p] == 0;
    }
    if (!rebuilt || !held)
        return true;
    // Unknown pixels beside the rebuilt ones take part in the fills as free; those beyond are
    // left out: the defect's far parts would only widen the solve (a line across a broad mark
    // would settle only after thousands of steps) and weigh on the run's level.
    const std::vector<std::uint8_t> solveRole = fillRoles(width, height, role);
    // Channel by channel, kept on the buffer at the pixels it frees.
    std::vector<float> membraneValue(count * 3), plateValue(count * 3), field(count), xm(count), xp(count);
    for (int c = 0; c < 3; ++c) {
        for (std::size_t p = 0; p < count; ++p)
            field[p] = float(image[p * 3 + c]);
        if (!lineSmoothFills(width, height, field.data(), solveRole.data(), xm.data(), xp.data(), cancelled))
            return false;
        for (std::size_t p = 0; p < count; ++p) {
            membraneValue[p * 3 + c] = xm[p];
            plateValue[p * 3 + c] = xp[p];
        }
    }
    // The level, and the copies' difference to it, on the buffer.
    std::vector<float> level(count * 3, 0.f), detail(count * 3, 0.f);
    // The rebuilt pixels with a level (1); the others keep their copies.
    std::vector<std::uint8_t> levelled(count, 0);
    for (std::size_t p = 0; p < count; ++p)
        levelled[p] = role[p] == 1 && solveRole[p] == kFree ? 1 : 0;
    for (std::size_t p = 0; p < count; ++p) {
        if (!levelled[p])
            continue;
        const float* a = &plateValue[p * 3];
        const float* h = &membraneValue[p * 3];
        const float apart = std::max({std::fabs(a[0] - h[0]), std::fabs(a[1] - h[1]), std::fabs(a[2] - h[2])});
        const float plate = std::clamp(2.f - apart / kPlateTrust, 0.f, 1.f);
        for (int c = 0; c < 3; ++c) {
            level[p * 3 + c] = plate * a[c] + (1.f - plate) * h[c];
            detail[p * 3 + c] = float(image[p * 3 + c]) - level[p * 3 + c];
        }
    }
    const std::vector<float> mean = localMean(width, height, levelled.data(), trust, detail);
    for (std::size_t p = 0; p < count; ++p) {
        if (!levelled[p])
            continue;
        float kept[3];
        for (int c = 0; c < 3; ++c)
            kept[c] = detail[p * 3 + c] - (1.f - trust[p]) * mean[p * 3 + c];
        // The copy's own colour in its fine part is no more the image's than its shading: of an
        // untrusted copy only the luminance of that part is kept, and no more of it than grain
        // (a fleck of the other ground a blend of two parting copies left stays out).
        const float y = luma(kept);
        const float untrusted = std::clamp((1.f - trust[p]) * y, -kGrainOfACopy, kGrainOfACopy);
        for (int c = 0; c < 3; ++c) {
            const float v = level[p * 3 + c] + trust[p] * kept[c] + untrusted;
            image[p * 3 + c] = std::uint8_t(std::clamp(std::lround(v), 0L, 255L));
        }
    }
    return true;
}

} // namespace DataStorage
} // namespace Orvex
