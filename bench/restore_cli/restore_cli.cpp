// restore_cli --engine core|core_v3|core_ai|line|spot|patch --image IN.png --mask MASK.png --out OUT.png
//             [--keep-holes] [--live] [--no-coarsening] [--patch-size N] [--num-points N] [--sregion N] [--levinten]
//             [--search N] [--compare N] [--variance N]
//             [--points x0,y0,x1,y1,...]... [--auto|--auto-along] [--zone N] [--radius N] [--no-gradient]
//             [--spot-size N] [--square] [--tool-patch N] [--flip-h] [--flip-v] [--pooled auto|never|always]
//             [--threads N] [--trace] [--spot-oracle] [--regions side|order]
//
// The retouching tools (line, spot, patch) take their points from --points (repeatable: a
// stroke for line, clicks x,y for spot, from,to pairs for patch) or, with --auto, from the mask's
// connected components as a user would place them: short lines across each component every R
// pixels (--auto-along: one line along its main axis), repeated on what is left for up to eight
// rounds; a click at its centre sized to cover it (a component wider than the largest spot, such
// as spots that touch, part by part); a patch dragged from the best nearby clean
// square. --trace prints every tool call to stderr: its points, its result and the filter's error
// text, and for the spot tool the spot size, whether the spot counts as mild and the source.
// --spot-oracle heals each spot from the square that reproduces the true pixels best (a bound on
// what any rating of one cloned square could give, not the tool); with --trace it prints, for every
// click, the tool's source, the square it chose instead and that square's squared error.
//
// The engines PentimoreCore (core; "general" is its old name), PentimoreCore_v3 (core_v3) and
// PentimoreCore_ai (core_ai) run through the product's per-region run (restore/jobs/RegionRun.h);
// the retouching tools PentimoreLine, PentimoreSpot and PentimorePatch through their entries.
// --regions order runs the regions one after another in label order even where the run would
// rebuild independent ones side by side (the result is the same).
//
// Loads the image into an 8-bit RGB plane (hole pixels painted magenta unless --keep-holes),
// marks the stroke map with the selection where the mask is non-zero, runs the engine, writes the
// result and prints wall time and peak memory. Exit codes: 0 done, 1 bad input or a failed run
// (for the tools: any call that returned false). A failed run writes nothing: OUT stays as it was.

#include "algorithms/region/ConnectedComponents.h"
#include "foundation/JobsPool.h"
#include "foundation/ProgressData.h"
#include "nn/InferenceFramework.h"
#include "nn/InpaintingService.h"
#include "nn/ModelFiles.h"
#include "restore/engines/core_v3/PentimoreCore_v3.h"
#include "restore/engines/line/PentimoreLine.h"
#include "restore/engines/patch/PentimorePatch.h"
#include "restore/engines/spot/PentimoreSpot.h"
#include "restore/jobs/RegionRun.h"
#include "restore/shared/PooledPathChooser.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/RestoreTexts.h"
#include "restore/shared/RetouchToolOptions.h"
#include "restore/shared/RetouchValues.h"
#include "restore/shared/WorkBuffers.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::Document::Filters;

namespace {

// CPU time of the whole process (every thread), for the cores a run used.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

int usage()
{
    std::fprintf(stderr, "usage: restore_cli --engine core|core_v3|core_ai|line|spot|patch --image IN.png --mask MASK.png "
                         "--out OUT.png [--keep-holes] [--live] [--no-coarsening] [--patch-size N] [--num-points N] [--sregion N] "
                         "[--levinten] [--search N] [--compare N] [--variance N] [--points x0,y0,...]... [--auto|--auto-along] "
                         "[--zone N] [--radius N] [--no-gradient] [--spot-size N] [--square] [--tool-patch N] [--flip-h] "
                         "[--flip-v] [--pooled auto|never|always] [--threads N] [--trace] [--spot-oracle] [--regions side|order]\n");
    return 1;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "restore_cli: %s\n", message.c_str());
    return 1;
}


// ---- The retouching tools.

std::vector<IPoint> parsePoints(const std::string& text)
{
    std::vector<int> v;
    const char* p = text.c_str();
    while (*p) {
        char* end = nullptr;
        v.push_back(int(std::strtol(p, &end, 10)));
        if (end == p)
            return {};
        p = *end == ',' ? end + 1 : end;
    }
    std::vector<IPoint> points;
    for (std::size_t i = 0; i + 1 < v.size(); i += 2)
        points.emplace_back(v[i], v[i + 1]);
    return points;
}

// The pixels of one labelled component.
std::vector<IPoint> componentPixels(const DataChannel& labels, const ComponentInfo& c)
{
    const IRect b = c.bounds;
    std::vector<std::int32_t> row(std::size_t(b.width()) * b.height());
    getData(labels, b, row.data(), unsigned(b.width()) * 4);
    std::vector<IPoint> pixels;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (row[std::size_t(y) * b.width() + x] == c.label)
                pixels.emplace_back(b.left + x, b.top + y);
    return pixels;
}

long long countValue(const DataChannel& strokes, std::uint8_t value)
{
    std::vector<std::uint8_t> all(std::size_t(strokes.width()) * strokes.height());
    getData(strokes, strokes.rect(), all.data(), unsigned(strokes.width()));
    return std::count(all.begin(), all.end(), value);
}

struct ToolResult
{
    int calls = 0;
    int succeeded = 0;
};

bool g_trace = false;
bool g_regionsInOrder = false;

void traceCall(const char* tool, const std::vector<IPoint>& points, bool ok, const RestoreContext& filter,
               const std::string& extra = {})
{
    if (!g_trace)
        return;
    std::string text;
    for (const IPoint& p : points)
        text += (text.empty() ? "" : " ") + std::to_string(p.x) + "," + std::to_string(p.y);
    std::fprintf(stderr, "trace %s points=%s%s ok=%d error=\"%s\"\n", tool, text.c_str(), extra.c_str(), int(ok),
                 ok ? "" : filter.errorText.toLocal8Bit().constData());
}

bool lineCall(RestoreContext& filter, const std::vector<IPoint>& stroke, const RetouchToolOptions& o)
{
    filter.errorText.clear();
    const bool ok = PentimoreLine(filter, stroke, o);
    traceCall("line", stroke, ok, filter);
    return ok;
}

// The square the spot tool reads for a click, read as it reads it.
struct SpotRead
{
    RetouchToolOptions options;
    int r = 0, W = 0, H = 0, ch = 0;
    IRect spot, area;
    IPoint a;
    PixelFormat format;
    std::vector<float> buffer;

    SpotRead(const PixelPlane& plane, const IPoint& pt, const RetouchToolOptions& raw) : options(raw.sanitized())
    {
        r = options.spotSize / 2;
        spot = IRect(pt.x - r, pt.y - r, pt.x + r + 1, pt.y + r + 1).intersected(plane.rect());
        area = IRect(spot.left - 3 * r, spot.top - 3 * r, spot.right + 3 * r, spot.bottom + 3 * r).intersected(plane.rect());
        format = PixelFormat(plane.channelMask(ChannelMasks::Color), ChannelF32);
        ch = format.count();
        W = area.width();
        H = area.height();
        a = IPoint(pt.x - area.left, pt.y - area.top);
        if (ch > 0 && W > 0 && H > 0) {
            buffer.assign(std::size_t(W) * H * ch, 0.0f);
            tGetData(plane, area, buffer.data(), ch * 4 * W, format);
            edges = spotImageEdges(spotIsMild(a, r, W, H, ch, buffer.data()), area, plane.size());
        }
    }
    unsigned edges = 0; // the sides that heal up to the image's edge
};

// The spot tool's choice for a click, found on the square it reads, as it finds it.
std::string spotChoice(const RestoreContext& filter, const IPoint& pt, const RetouchToolOptions& raw)
{
    const SpotRead s(*filter.snapshot, pt, raw);
    if (s.buffer.empty())
        return {};
    const IPoint b = findSpotSource(s.a, s.r, s.W, s.H, s.ch, s.buffer.data(), nullptr, s.options.spotEllipse, s.edges);
    return " size=" + std::to_string(s.options.spotSize) +
           " mild=" + std::to_string(int(spotIsMild(s.a, s.r, s.W, s.H, s.ch, s.buffer.data()))) +
           " source=" + std::to_string(b.x + s.area.left) + "," + std::to_string(b.y + s.area.top);
}

// --spot-oracle: instead of the tool's rating, the source square (the tool's choice or any clean
// square of the read square on a grid of r / 3) whose healing comes closest to the true pixels.
// Not a tool: it bounds what any rating of one cloned square could reach.
const QImage* g_truth = nullptr;

bool spotOracle(RestoreContext& filter, const IPoint& pt, const RetouchToolOptions& raw)
{
    PixelPlane& plane = *filter.snapshot;
    SpotRead s(plane, pt, raw);
    if (s.ch != 3 || s.buffer.empty())
        return false;
    const RetouchToolOptions& o = s.options;
    const int r = s.r, W = s.W, H = s.H, ch = s.ch;
    const IRect spot = s.spot, area = s.area;
    const IPoint a = s.a;
    const std::vector<float>& buffer = s.buffer;
    const PixelFormat& format = s.format;
    const unsigned edges = s.edges;
    std::vector<IPoint> candidates{findSpotSource(a, r, W, H, ch, buffer.data(), nullptr, o.spotEllipse, edges)};
    const int step = std::max(1, r / 3);
    for (int y = r + 1; y <= H - 2 - r; y += step)
        for (int x = r + 1; x <= W - 2 - r; x += step)
            if (spotSourceIsClean(IPoint(x, y), a, r, o.spotEllipse, W, H, edges))
                candidates.emplace_back(x, y);
    double best = -1;
    IPoint choice = a;
    std::vector<float> chosen, trial;
    for (const IPoint& q : candidates) {
        trial = buffer;
        spotPoissonHeal(a, q, r, o.spotEllipse, W, H, ch, trial.data(), nullptr, nullptr, edges);
        double error = 0;
        for (int y = spot.top; y < spot.bottom; ++y)
            for (int x = spot.left; x < spot.right; ++x) {
                const uchar* t = g_truth->constScanLine(y) + x * 3;
                const float* v = &trial[(std::size_t(y - area.top) * W + (x - area.left)) * ch];
                for (int k = 0; k < 3; ++k)
                    error += (v[k] * 255.0 - t[k]) * (v[k] * 255.0 - t[k]);
            }
        if (best < 0 || error < best) {
            best = error;
            chosen = trial;
            choice = q;
        }
    }
    if (g_trace)
        std::fprintf(stderr, "trace spot-oracle points=%d,%d size=%d tool=%d,%d source=%d,%d square_sse=%.0f\n",
                     pt.x, pt.y, o.spotSize, candidates[0].x + area.left, candidates[0].y + area.top,
                     choice.x + area.left, choice.y + area.top, best);
    const float* first = chosen.data() + (std::size_t(spot.top - area.top) * W + (spot.left - area.left)) * ch;
    tSetData(plane, spot, first, ch * 4 * W, format);
    return true;
}

bool spotCall(RestoreContext& filter, const IPoint& pt, const RetouchToolOptions& o)
{
    if (g_truth)
        return spotOracle(filter, pt, o);
    filter.errorText.clear();
    const std::string choice = g_trace && filter.snapshot ? spotChoice(filter, pt, o) : std::string();
    const bool ok = PentimoreSpot(filter, pt, o);
    traceCall("spot", {pt}, ok, filter, choice);
    return ok;
}

// A line along the component's main axis, from intact image before it to intact image after.
std::vector<IPoint> axisStroke(const std::vector<IPoint>& px, int margin)
{
    double mx = 0, my = 0;
    for (const IPoint& p : px) {
        mx += p.x;
        my += p.y;
    }
    mx /= px.size();
    my /= px.size();
    double sxx = 0, syy = 0, sxy = 0;
    for (const IPoint& p : px) {
        sxx += (p.x - mx) * (p.x - mx);
        syy += (p.y - my) * (p.y - my);
        sxy += (p.x - mx) * (p.y - my);
    }
    const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
    const double dx = std::cos(angle), dy = std::sin(angle);
    double lo = 0, hi = 0;
    for (const IPoint& p : px) {
        const double t = (p.x - mx) * dx + (p.y - my) * dy;
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    lo -= margin;
    hi += margin;
    return {IPoint(int(std::lround(mx + lo * dx)), int(std::lround(my + lo * dy))),
            IPoint(int(std::lround(mx + hi * dx)), int(std::lround(my + hi * dy)))};
}

// Short lines across the component, one every R pixels along it, each through the local centre of
// the component and square to its local direction, from intact image `margin` pixels before the
// marks to as far after them: the tool as it is meant to be used.
std::vector<std::vector<IPoint>> acrossStrokes(const std::vector<IPoint>& px, int margin, int R,
                                               const DataChannel& strokes)
{
    const int W = strokes.width(), H = strokes.height();
    std::vector<std::uint8_t> marks;
    std::vector<std::vector<IPoint>> out;
    const std::vector<IPoint> axis = axisStroke(px, 0);
    const double ax = axis[1].x - axis[0].x, ay = axis[1].y - axis[0].y, len = std::max(1.0, std::hypot(ax, ay));
    // A component of a pixel or two has no axis of its own.
    const bool flat = std::hypot(ax, ay) < 1;
    const double dx = flat ? 1.0 : ax / len, dy = flat ? 0.0 : ay / len;
    const int step = std::max(1, R);
    for (double t = 0; t <= len + step; t += step) {
        std::vector<IPoint> slice, band;
        for (const IPoint& p : px) {
            const double u = (p.x - axis[0].x) * dx + (p.y - axis[0].y) * dy;
            if (std::abs(u - t) <= step)
                slice.push_back(p);
            if (std::abs(u - t) <= 3 * step)
                band.push_back(p);
        }
        if (slice.empty())
            continue;
        // The main axis of a longer band is the local direction (a thin slice across two scratches
        // that merge at a shallow angle would point across them); the stroke crosses it.
        const std::vector<IPoint> local = axisStroke(band, 0);
        double lx = local[1].x - local[0].x, ly = local[1].y - local[0].y;
        const double ll = std::hypot(lx, ly);
        if (ll < 1) {
            lx = dx;
            ly = dy;
        } else {
            lx /= ll;
            ly /= ll;
        }
        const double nx = -ly, ny = lx;
        double mx = 0, my = 0;
        for (const IPoint& p : slice) {
            mx += p.x;
            my += p.y;
        }
        mx /= slice.size();
        my /= slice.size();
        double reach = 0;
        for (const IPoint& p : slice)
            reach = std::max(reach, std::abs((p.x - mx) * nx + (p.y - my) * ny));
        // Each end goes `margin` beyond the last marked pixel on its side (within reach), so that
        // the line starts and ends on intact image, or beyond the image's edge (which the tool
        // counts as intact); the line starts inside the image, as the tool's lines do.
        const int limit = int(std::ceil(reach)) + 2 * step + margin;
        const IRect window = IRect(int(mx) - limit - 1, int(my) - limit - 1, int(mx) + limit + 2, int(my) + limit + 2)
                                 .intersected(IRect(0, 0, W, H));
        marks.assign(std::size_t(window.width()) * window.height(), 0);
        getData(strokes, window, marks.data(), unsigned(window.width()));
        auto end = [&](double sign) {
            int last = 0;
            for (int k = 0; k <= limit && k - last <= margin; ++k) {
                const long x = std::lround(mx + sign * k * nx), y = std::lround(my + sign * k * ny);
                if (x < window.left || y < window.top || x >= window.right || y >= window.bottom)
                    break;
                if (marks[std::size_t(y - window.top) * window.width() + (x - window.left)] == kStrokeSelection)
                    last = k;
            }
            const double e = last + margin;
            return IPoint(int(std::lround(mx + sign * e * nx)), int(std::lround(my + sign * e * ny)));
        };
        const IPoint a = end(-1.0), b = end(1.0);
        if (a.x >= 0 && a.y >= 0 && a.x < W && a.y < H)
            out.push_back({a, b});
        else if (b.x >= 0 && b.y >= 0 && b.x < W && b.y < H)
            out.push_back({b, a});
    }
    return out;
}

ToolResult runLine(RestoreContext& filter, DataChannel& strokes, const RetouchToolOptions& o,
                   const std::vector<std::vector<IPoint>>& given, bool automatic, bool along)
{
    ToolResult r;
    for (const std::vector<IPoint>& stroke : given) {
        ++r.calls;
        r.succeeded += lineCall(filter, stroke, o);
    }
    if (!automatic)
        return r;
    const int W = strokes.width(), H = strokes.height();
    const int s = filter.coarsening ? std::max(1, (std::max(W, H) + 650) / 1300) : 1;
    long long left = countValue(strokes, kStrokeSelection);
    for (int round = 0; round < 8 && left > 0; ++round) {
        DataChannel labels;
        std::vector<ComponentInfo> regions;
        labelComponents(labels, regions, strokes, kStrokeSelection);
        for (const ComponentInfo& c : regions) {
            const std::vector<IPoint> px = componentPixels(labels, c);
            const int margin = s * o.zone + 2;
            for (const std::vector<IPoint>& stroke : along ? std::vector<std::vector<IPoint>>{axisStroke(px, margin)}
                                                           : acrossStrokes(px, margin, s * o.zone, strokes)) {
                const bool ok = lineCall(filter, stroke, o);
                // A placed line that the lines before it left nothing to cross is refused as the
                // editor refuses it; a user would not have drawn it, so it is no failed call.
                if (!ok && filter.errorText == restoreText(kLineStrokeText))
                    continue;
                ++r.calls;
                r.succeeded += ok;
            }
        }
        const long long now = countValue(strokes, kStrokeSelection);
        if (now >= left)
            break;
        left = now;
    }
    return r;
}

// Where a user clicks a spot cut by the picture's edge: the point of the picture from which the
// farthest of its pixels is nearest (the centre of the smallest circle around it, on the edge). Its
// centroid lies inside and would call for a much larger disc, healing sound pixels beyond the spot.
IPoint spotClick(const std::vector<IPoint>& px, const IRect& picture)
{
    double mx = 0, my = 0;
    for (const IPoint& p : px) {
        mx += p.x;
        my += p.y;
    }
    auto farthest = [&](const IPoint& q) {
        long long most = 0;
        for (const IPoint& p : px)
            most = std::max(most, (long long)(p.x - q.x) * (p.x - q.x) + (long long)(p.y - q.y) * (p.y - q.y));
        return most;
    };
    IPoint best(int(std::lround(mx / double(px.size()))), int(std::lround(my / double(px.size()))));
    long long bestReach = farthest(best);
    // Coarse to fine: the reach is convex in the click, so steps towards a nearer farthest pixel
    // lead to the centre.
    for (int step = std::max(1, int(std::sqrt(double(bestReach))) / 2); step >= 1; step /= 2) {
        for (bool moved = true; moved;) {
            moved = false;
            const IPoint from = best;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const IPoint q(from.x + dx * step, from.y + dy * step);
                    if (!picture.contains(q.x, q.y))
                        continue;
                    const long long reach = farthest(q);
                    if (reach < bestReach) {
                        bestReach = reach;
                        best = q;
                        moved = true;
                    }
                }
        }
    }
    return best;
}

// A hole wider than the largest tool (spots that touch merge into one) is clicked part by part, as
// a user would click each spot: split in two along its main axis (2-means) until each part fits.
void splitForTool(const std::vector<IPoint>& px, const IRect& picture, std::vector<std::vector<IPoint>>& parts)
{
    constexpr double kLargestReach = 48.0; // the largest spot size, 100, less the disc's margin
    const IPoint centre = spotClick(px, picture);
    double reach = 0;
    for (const IPoint& p : px)
        reach = std::max(reach, std::hypot(p.x - centre.x, p.y - centre.y));
    if (px.size() < 2 || reach <= kLargestReach) {
        parts.push_back(px);
        return;
    }
    const std::vector<IPoint> axis = axisStroke(px, 0);
    double c[2][2] = {{double(axis[0].x), double(axis[0].y)}, {double(axis[1].x), double(axis[1].y)}};
    std::vector<std::vector<IPoint>> halves(2);
    for (int iteration = 0; iteration < 12; ++iteration) {
        halves[0].clear();
        halves[1].clear();
        for (const IPoint& p : px) {
            const double d0 = std::hypot(p.x - c[0][0], p.y - c[0][1]), d1 = std::hypot(p.x - c[1][0], p.y - c[1][1]);
            halves[d1 < d0 ? 1 : 0].push_back(p);
        }
        for (int k = 0; k < 2; ++k) {
            if (halves[k].empty())
                continue;
            double sx = 0, sy = 0;
            for (const IPoint& p : halves[k]) {
                sx += p.x;
                sy += p.y;
            }
            c[k][0] = sx / double(halves[k].size());
            c[k][1] = sy / double(halves[k].size());
        }
    }
    if (halves[0].empty() || halves[1].empty()) {
        parts.push_back(px);
        return;
    }
    splitForTool(halves[0], picture, parts);
    splitForTool(halves[1], picture, parts);
}

ToolResult runSpot(RestoreContext& filter, const DataChannel& strokes, RetouchToolOptions o,
                   const std::vector<IPoint>& clicks, bool automatic)
{
    ToolResult r;
    for (const IPoint& p : clicks) {
        ++r.calls;
        r.succeeded += spotCall(filter, p, o);
    }
    if (!automatic)
        return r;
    DataChannel labels;
    std::vector<ComponentInfo> regions;
    labelComponents(labels, regions, strokes, kStrokeSelection);
    std::vector<std::vector<IPoint>> parts;
    for (const ComponentInfo& c : regions)
        splitForTool(componentPixels(labels, c), filter.snapshot->rect(), parts);
    for (const std::vector<IPoint>& px : parts) {
        double mx = 0, my = 0;
        for (const IPoint& p : px) {
            mx += p.x;
            my += p.y;
        }
        mx /= px.size();
        my /= px.size();
        IPoint click(int(std::lround(mx)), int(std::lround(my)));
        const IRect picture = filter.snapshot->rect();
        const bool onEdge = std::any_of(px.begin(), px.end(), [&](const IPoint& p) {
            return p.x == picture.left || p.y == picture.top || p.x == picture.right - 1 || p.y == picture.bottom - 1;
        });
        if (onEdge) {
            click = spotClick(px, picture);
            mx = click.x;
            my = click.y;
        }
        auto reachFrom = [&](double x, double y) {
            double most = 0;
            for (const IPoint& p : px)
                most = std::max(most, std::hypot(p.x - x, p.y - y));
            return most;
        };
        double reach = reachFrom(mx, my);
        if (reach > 48.0 && !onEdge) {
            // Only the centre of the smallest circle around a part of a split hole fits the tool.
            click = spotClick(px, picture);
            reach = reachFrom(click.x, click.y);
        }
        o.spotSize = std::clamp(2 * int(std::ceil(reach)) + 3, 7, 100);
        ++r.calls;
        r.succeeded += spotCall(filter, click, o);
    }
    return r;
}

ToolResult runPatch(RestoreContext& filter, const DataChannel& strokes, RetouchToolOptions o,
                    const std::vector<IPoint>& pairs, bool automatic, const QImage& image)
{
    ToolResult r;
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        ++r.calls;
        r.succeeded += PentimorePatch(filter, pairs[i], pairs[i + 1], o);
    }
    if (!automatic)
        return r;
    const IRect full(0, 0, strokes.width(), strokes.height());
    std::vector<std::uint8_t> marks(std::size_t(full.width()) * full.height());
    getData(strokes, full, marks.data(), unsigned(full.width()));
    DataChannel labels;
    std::vector<ComponentInfo> regions;
    labelComponents(labels, regions, strokes, kStrokeSelection);
    for (const ComponentInfo& c : regions) {
        const IRect b = c.bounds;
        const IPoint to((b.left + b.right - 1) / 2, (b.top + b.bottom - 1) / 2);
        const int g = std::min(300, std::max({to.x - b.left, b.right - 1 - to.x, to.y - b.top, b.bottom - 1 - to.y}) + 2);
        const IRect D = IRect(to.x - g, to.y - g, to.x + g + 1, to.y + g + 1).intersected(full);
        // The clean square nearby that matches the square's intact pixels best.
        double best = -1;
        IPoint from(-1, -1);
        for (const double d : {2.0 * g + 2, 3.0 * g + 3, 4.0 * g + 4})
            for (int k = 0; k < 16; ++k) {
                const IPoint f(to.x + int(std::lround(d * std::cos(k * M_PI / 8))),
                               to.y + int(std::lround(d * std::sin(k * M_PI / 8))));
                const IRect S = D.translated(f.x - to.x, f.y - to.y);
                if (!full.contains(S))
                    continue;
                double cost = 0;
                bool clean = true;
                for (int y = D.top; y < D.bottom && clean; ++y)
                    for (int x = D.left; x < D.right; ++x) {
                        const int sx = x + f.x - to.x, sy = y + f.y - to.y;
                        if (marks[std::size_t(sy) * full.width() + sx] != 0) {
                            clean = false;
                            break;
                        }
                        if (marks[std::size_t(y) * full.width() + x] == kStrokeSelection)
                            continue;
                        const uchar* a = image.constScanLine(y) + x * 3;
                        const uchar* q = image.constScanLine(sy) + sx * 3;
                        for (int ch = 0; ch < 3; ++ch)
                            cost += double(int(a[ch]) - int(q[ch])) * (int(a[ch]) - int(q[ch]));
                    }
                if (clean && (best < 0 || cost < best)) {
                    best = cost;
                    from = f;
                }
            }
        if (from.x < 0)
            continue;
        o.patchSize = g;
        ++r.calls;
        r.succeeded += PentimorePatch(filter, from, to, o);
    }
    return r;
}

} // namespace

// Written whole or not at all: a failed write leaves the file as it was.
bool writeResult(const PixelPlane& plane, const std::string& path)
{
    const IRect full = plane.rect();
    QImage out(full.width(), full.height(), QImage::Format_RGB888);
    tGetData(plane, full, out.bits(), int(out.bytesPerLine()), rgb8WorkFormat());
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, QFileInfo(file.fileName()).suffix().toLatin1());
    return writer.write(out) && file.commit();
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::string engine, imagePath, maskPath, outPath;
    bool live = false;
    bool automatic = false;
    bool along = false;
    bool keepHoles = false;
    bool oracle = false;
    RestoreContext filter;
    RetouchToolOptions tool;
    // Small Details reads its settings from the process-wide values at every call.
    PentimoreCoreV3Params v3 = PentimoreCoreV3Params::current();
    std::vector<std::vector<IPoint>> pointLists;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--engine" && value(engine)) {
        } else if (a == "--image" && value(imagePath)) {
        } else if (a == "--mask" && value(maskPath)) {
        } else if (a == "--out" && value(outPath)) {
        } else if (a == "--keep-holes") {
            keepHoles = true;
        } else if (a == "--live") {
            live = true;
        } else if (a == "--no-coarsening") {
            filter.coarsening = false;
        } else if (a == "--levinten") {
            filter.params.levinten = true;
        } else if (a == "--patch-size" && value(v)) {
            filter.params.patchSize = std::atoi(v.c_str());
        } else if (a == "--num-points" && value(v)) {
            filter.params.numPoints = std::atoi(v.c_str());
        } else if (a == "--sregion" && value(v)) {
            filter.params.sRegion = std::atoi(v.c_str());
        } else if (a == "--search" && value(v)) {
            v3.search = std::atoi(v.c_str());
        } else if (a == "--compare" && value(v)) {
            v3.compare = std::atoi(v.c_str());
        } else if (a == "--variance" && value(v)) {
            v3.variance = std::atoi(v.c_str());
        } else if (a == "--points" && value(v)) {
            pointLists.push_back(parsePoints(v));
            if (pointLists.back().empty())
                return usage();
        } else if (a == "--auto") {
            automatic = true;
        } else if (a == "--auto-along") {
            automatic = along = true;
        } else if (a == "--zone" && value(v)) {
            tool.zone = std::atoi(v.c_str());
        } else if (a == "--radius" && value(v)) {
            tool.radius = std::atoi(v.c_str());
        } else if (a == "--no-gradient") {
            tool.gradient = false;
        } else if (a == "--spot-size" && value(v)) {
            tool.spotSize = std::atoi(v.c_str());
        } else if (a == "--square") {
            tool.spotEllipse = false;
        } else if (a == "--tool-patch" && value(v)) {
            tool.patchSize = std::atoi(v.c_str());
        } else if (a == "--flip-h") {
            tool.flipHorizontal = true;
        } else if (a == "--flip-v") {
            tool.flipVertical = true;
        } else if (a == "--regions" && value(v)) {
            if (v != "side" && v != "order")
                return usage();
            g_regionsInOrder = v == "order";
        } else if (a == "--threads" && value(v)) {
            // The most parts a loop is cut into (1: every loop in order on this thread).
            const int n = std::atoi(v.c_str());
            if (n < 1)
                return usage();
            Orvex::parallelChunkLimit = std::min(n, Orvex::JobsPool::kMaxThreads);
        } else if (a == "--pooled" && value(v)) {
            // Where the engines' searches run (the result is the same): auto, never, always.
            if (v != "auto" && v != "never" && v != "always")
                return usage();
            setPooledSearchMode(v == "never"    ? PooledPathChooser::Mode::Never
                                : v == "always" ? PooledPathChooser::Mode::Always
                                                : PooledPathChooser::Mode::Auto);
        } else if (a == "--trace") {
            g_trace = true;
        } else if (a == "--spot-oracle") {
            oracle = true;
        } else {
            return usage();
        }
    }
    if (engine.empty() || imagePath.empty() || maskPath.empty() || outPath.empty())
        return usage();
    PentimoreCoreV3Params::setCurrent(v3);
    if (engine == "general") // the old name, still used by scripts
        engine = "core";
    const bool retouchTool = engine == "line" || engine == "spot" || engine == "patch";
    int algorithm = AlgorithmGeneralProcessing;
    if (engine == "core_v3")
        algorithm = AlgorithmSmallDetails;
    else if (engine == "core_ai")
        algorithm = AlgorithmContentAware;
    else if (engine != "core" && !retouchTool)
        return fail("unknown engine: " + engine);
    // The inference layer ends before its statics go.
    struct InferenceScope
    {
        bool started = false;
        ~InferenceScope()
        {
            if (started)
                NN::shutdown();
        }
    } inference;
    if (algorithm == AlgorithmContentAware) {
        // The neural engine asks the inference layer, which runs only once started, with the
        // installation's model key from the editor's settings, as the editor starts it.
        QCoreApplication::setOrganizationName(QStringLiteral("Orvex"));
        QCoreApplication::setApplicationName(QStringLiteral("Pentimore"));
        NN::loadModelCipherFromSettings();
        inference.started = NN::initOnnxruntime(std::string());
        std::string model;
        switch (NN::inpaintingReadiness(&model)) {
        case NN::InpaintingReadiness::Ready:
            break;
        case NN::InpaintingReadiness::NoModel:
            return fail("core_ai: the inpainting model is not installed (" + model + " is missing)");
        case NN::InpaintingReadiness::NoRuntime:
            return fail("core_ai: ONNX Runtime is not installed or did not start");
        }
    }

    if (!QFileInfo::exists(QString::fromStdString(imagePath)))
        return fail("missing image file: " + imagePath);
    if (!QFileInfo::exists(QString::fromStdString(maskPath)))
        return fail("missing mask file: " + maskPath);
    QImage image(QString::fromStdString(imagePath));
    if (image.isNull())
        return fail("cannot read image: " + imagePath);
    QImage mask(QString::fromStdString(maskPath));
    if (mask.isNull())
        return fail("cannot read mask: " + maskPath);
    if (mask.size() != image.size())
        return fail("mask size differs from the image size");
    image = image.convertToFormat(QImage::Format_RGB888);
    mask = mask.convertToFormat(QImage::Format_Grayscale8);
    // The hole holds a defect in real use: paint it so that no engine can profit from the true
    // pixels still lying under the mask.
    const QImage truth = image;
    if (oracle)
        g_truth = &truth;
    if (!keepHoles)
        for (int y = 0; y < image.height(); ++y) {
            const uchar* m = mask.constScanLine(y);
            uchar* px = image.scanLine(y);
            for (int x = 0; x < image.width(); ++x)
                if (m[x]) {
                    px[3 * x] = 255;
                    px[3 * x + 1] = 0;
                    px[3 * x + 2] = 255;
                }
        }

    const ISize size(image.width(), image.height());
    const IRect full(0, 0, size.width, size.height);
    PixelPlane plane(PixelFormat(0x1cu, ChannelU8), size);
    tSetData(plane, full, image.constBits(), int(image.bytesPerLine()), rgb8WorkFormat());

    DataChannel strokes(size, ChannelU8);
    std::vector<std::uint8_t> marks(std::size_t(size.width) * size.height, 0);
    long long marked = 0;
    for (int y = 0; y < size.height; ++y) {
        const uchar* row = mask.constScanLine(y);
        for (int x = 0; x < size.width; ++x)
            if (row[x]) {
                marks[std::size_t(y) * size.width + x] = kStrokeSelection;
                ++marked;
            }
    }
    if (marked == 0 && !(retouchTool && !pointLists.empty()))
        return fail("the mask marks no pixel");
    setData(strokes, full, marks.data(), unsigned(size.width));

    filter.snapshot = &plane;
    filter.strokeMap = &strokes;
    if (retouchTool) {
        ProgressData progress;
        filter.setJobProgress(&progress);
        std::vector<IPoint> flat;
        for (const std::vector<IPoint>& list : pointLists)
            flat.insert(flat.end(), list.begin(), list.end());
        const double cpu0 = cpuSeconds();
        QElapsedTimer timer;
        timer.start();
        ToolResult r;
        if (engine == "line")
            r = runLine(filter, strokes, tool, pointLists, automatic, along);
        else if (engine == "spot")
            r = runSpot(filter, strokes, tool, flat, automatic);
        else
            r = runPatch(filter, strokes, tool, flat, automatic, image);
        const double seconds = timer.nsecsElapsed() * 1e-9;
        const double cpu = cpuSeconds() - cpu0;
        const bool ok = r.calls && r.succeeded == r.calls;
        if (!ok)
            std::fprintf(stderr, "restore_cli: %d of %d calls failed: %s\n", r.calls - r.succeeded, r.calls,
                         filter.errorText.toLocal8Bit().constData());
        if (ok && !writeResult(plane, outPath))
            return fail("cannot write " + outPath);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("engine=%s calls=%d succeeded=%d hole_pixels=%lld still_marked=%lld time_s=%.3f cpu_s=%.3f "
                    "peak_rss_mb=%.1f ms_per_hole_mpx=%.0f result=%s\n",
                    engine.c_str(), r.calls, r.succeeded, marked, countValue(strokes, kStrokeSelection), seconds, cpu,
                    usage.ru_maxrss / 1024.0, marked ? seconds * 1000.0 / (marked * 1e-6) : 0.0,
                    ok ? "ok" : "failed");
        return ok ? 0 : 1;
    }

    int liveUpdates = 0;
    if (live)
        filter.signalToGUI = [&](int code, void*) {
            if (code == kReportPartial)
                ++liveUpdates;
        };
    ProgressData batch;

    const double cpu0 = cpuSeconds();
    QElapsedTimer timer;
    timer.start();
    RegionRunResult run;
    // In label order keeps the work rectangles the engine is given side by side.
    RegionSchedule schedule = scheduleForAlgorithm(algorithm, filter);
    if (g_regionsInOrder)
        schedule.readMargin = -1;
    const bool ok = runRegions(filter, engineForAlgorithm(algorithm), live ? nullptr : &batch, &run, kStrokeSelection,
                               schedule);
    if (!ok)
        std::fprintf(stderr, "restore_cli: region %d failed: %s\n", run.failedLabel,
                     filter.errorText.toLocal8Bit().constData());
    const double seconds = timer.nsecsElapsed() * 1e-9;
    const double cpu = cpuSeconds() - cpu0;

    if (ok && !writeResult(plane, outPath))
        return fail("cannot write " + outPath);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("engine=%s regions=%d hole_pixels=%lld time_s=%.3f cpu_s=%.3f peak_rss_mb=%.1f ms_per_hole_mpx=%.0f "
                "live_updates=%d result=%s\n",
                engine.c_str(), run.regions, marked, seconds, cpu, usage.ru_maxrss / 1024.0, seconds * 1000.0 / (marked * 1e-6),
                liveUpdates, ok ? "ok" : "failed");
    return ok ? 0 : 1;
}
