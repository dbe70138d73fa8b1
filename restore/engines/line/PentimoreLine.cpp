#include "restore/engines/line/PentimoreLine.h"

#include "foundation/ProgressData.h"
#include "restore/engines/line/detail/LineBorder.h"
#include "restore/engines/line/detail/LineCarry.h"
#include "restore/engines/line/detail/LineLevel.h"
#include "restore/engines/line/detail/LineSearch.h"
#include "restore/shared/GridGraphCut.h"
#include "restore/shared/NoMemoryRollback.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/RestoreLog.h"
#include "restore/shared/RestoreTexts.h"
#include "restore/shared/RetouchToolOptions.h"
#include "restore/shared/RetouchValues.h"
#include "restore/shared/WorkBuffers.h"
#include "restore/shared/WorkPlaneTransfer.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <QLoggingCategory>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace Orvex {
namespace Document {
namespace Filters {

using namespace DataStorage;

namespace {

// Each pasted square (pass, target, source, search window), for the measuring tools; off unless a
// rule enables it (QT_LOGGING_RULES="lib.restore.line.debug=true").
Q_LOGGING_CATEGORY(lcLineOrder, "lib.restore.line", QtWarningMsg)

// A stroke longer than this (in path points) is refused rather than rasterised.
constexpr std::size_t kMaxPathPoints = std::size_t(1) << 24;
// How far beyond its first window a call looks for an intact square before it gives up.
constexpr int kMaxWidening = 32;
// How far apart (levels, any channel) the two passes' copies of a pixel may lie and still agree.
constexpr int kCopiesAgree = 12;
// How far past the work area the level and the carried structures read the ground: past the
// still marked pixels the fills take in (8) and the carry's farthest sample (8 still marked
// pixels, the first known one and 3 more: 12).
constexpr int kGroundMargin = 16;
// A square whose best source in the window fits its known pixels worse than kStarvedRms (root
// mean square, levels) may take one from up to kBeyondZones zones along the line's sides (working
// scale) that fits within kStarvedRms and whose difference less a plane is kBeyondGain times
// smaller in the mean square. On the twelve photos' scratches (three hole sets) this takes the
// soft smear off edges that a scratch runs along near its ends: mean PSNR 38.78 -> 38.86 dB, the
// median kept, no fill down by 0.1 dB; comparing the raw differences alone (no plane taken out)
// moved copies of a soft gradient into blocks.
constexpr double kStarvedRms = 10.0;
constexpr int kBeyondZones = 4;
constexpr double kBeyondGain = 4.0;

// The reduction of the coarse search: one step per 1300 pixels of the plane's longer side.
int coarseStep(bool coarsening, const PixelPlane& plane)
{
    return coarsening ? std::max(1, (std::max(plane.width(), plane.height()) + 650) / 1300) : 1;
}

// The first window about the line sources are looked for in (options sanitized).
int firstWindow(const RetouchToolOptions& options) { return options.gradient ? options.radius : 2; }

// The window a square that the first one leaves without a fitting source looks in.
int beyondWindow(const RetouchToolOptions& options, int c) { return std::max(c, kBeyondZones * options.zone); }

// The buffers one pass pastes into: full resolution and, when s > 1, the coarse pair.
struct LinePass
{
    std::vector<std::uint8_t> mask, image, coarseMask, coarseImage;
    std::vector<float> trust; // how far each pasted pixel's copy may stand as it is
    GridGraphCut cut;
};

class LineRun
{
public:
    LineRun(RestoreContext& filter, const std::vector<IPoint>& stroke, const RetouchToolOptions& options)
        : m_filter(filter), m_stroke(stroke), m_options(options.sanitized()), m_progress(&filter.progress())
    {
    }

    bool run();

private:
    // Why a run ends without a result.
    enum class Stop { None, Cancelled, NoSource };
    // The work area and the ground around it, as the level and the carry read them.
    struct LevelArea
    {
        IRect rect;
        int w = 0, h = 0, dx = 0, dy = 0; // size; the work area's corner in it
        std::vector<std::uint8_t> image, role;
        std::vector<float> trust;
        std::size_t at(int x, int y) const { return std::size_t(y + dy) * w + std::size_t(x + dx); }
    };

    // What writeBack() needs of a finished attempt.
    struct Outcome
    {
        IRect area, lineArea;
        std::vector<std::uint8_t> strokes, known, result, original;
    };

    bool attempt(int c, bool widened);
    bool attemptReaching(int c, bool widened);
    Outcome keptOutcome();
    void restoreOutcome(Outcome& o);
    bool prepare();
    bool walk();
    bool forwardPass(int& i, IPoint& en, bool& exitFound, IPoint& ex, int& j);
    bool backwardPass(IPoint t, int j);
    bool pasteAt(const IPoint& t, LinePass& pass);
    IPoint findSource(const IPoint& t, LinePass& pass, int& window);
    IPoint sourceWithin(const IPoint& t, LinePass& pass, int c) const;
    void commitForward(const IPoint& en);
    void merge(const IPoint& en, const IPoint& ex);
    LevelArea levelArea() const;
    unsigned borderSides() const;
    bool levelRebuilt();
    void writeBack();
    void report(long long upTo);

    IPoint rel(int index) const
    {
        const IPoint& p = m_path[std::size_t(index)];
        return IPoint(p.x - m_area.left, p.y - m_area.top);
    }
    bool inside(const IPoint& p) const { return p.x >= 0 && p.y >= 0 && p.x < m_w && p.y < m_h; }
    std::size_t at(const IPoint& p) const { return std::size_t(p.y) * m_w + p.x; }
    // A border line's pixel is intact to the walk (the line may start on it) but no ground to the fills.
    bool intact(const IPoint& p) const { return !inside(p) || m_known[at(p)] == 1 || m_border[at(p)] == 1; }
    bool marked(const IPoint& p) const { return !intact(p); }
    IPoint clamped(int x, int y) const { return IPoint(clampTo(x, 0, m_w - 1), clampTo(y, 0, m_h - 1)); }
    bool cancelled() const { return m_progress->IsCanceled(); }
    bool fail(const char* text)
    {
        m_filter.errorText = restoreText(text);
        return false;
    }

    RestoreContext& m_filter;
    const std::vector<IPoint>& m_stroke;
    const RetouchToolOptions m_options;
    ProgressData* const m_progress;

    int m_s = 1, m_R = 0, m_side = 1, m_stride = 0, m_c = 2;
    IRect m_area;     // the buffers' rectangle: the line's work area and the reach beyond its window
    IRect m_lineArea; // the line's work area, where a call changes pixels
    int m_w = 0, m_h = 0;
    int m_ws = 0, m_hs = 0;
    IPoint m_coarseOrigin;
    unsigned m_imageEdges = 0; // sides of the work area on the image's edge
    unsigned m_borderSides = 0; // sides of the image whose outermost line is a border line

    WorkPlaneTransfer m_transfer;
    std::vector<IPoint> m_path, m_coarsePath;
    std::vector<std::uint8_t> m_strokes, m_known, m_border, m_result, m_original, m_patch;
    std::vector<float> m_trust;
    LinePass m_forward, m_backward;
    long long m_reported = 0;
    Stop m_stop = Stop::None;
    bool m_entered = false; // the walk entered a marked run from intact image
    bool m_forwardBeyond = false; // the run's forward pass took a source from beyond the window
    bool m_reach = false;         // the buffers reach beyond the window
    bool m_starved = false;       // a square had no source in the window that fits it
    bool m_usedBeyond = false;    // a square took its source from beyond the window
};

bool LineRun::run()
{
    qCWarning(lcRestore, "PentimoreLine(): pStroke.size = %d\n", int(m_stroke.size()));
    if (m_stroke.size() < 2)
        return fail(kLineStrokeText);
    ProgressData::SubStageGuard stage(m_progress);

    PixelPlane* plane = m_filter.snapshot;
    DataChannel* strokes = m_filter.strokeMap;
    if (!plane || !strokes || strokes->elementSize() != 1 || strokes->size() != plane->size() || plane->width() <= 0 ||
        plane->height() <= 0)
        return false;

    if (!rasterizeLineStroke(m_stroke, m_path, kMaxPathPoints)) {
        qCWarning(lcRestore, "PentimoreLine(): stroke too long\n");
        return fail(kLineStrokeText);
    }
    if (m_path.size() < 2)
        return fail(kLineStrokeText);
    const int n = int(m_path.size());
    m_progress->SetStepCount(n <= 0x3fffffff ? 2 * n : 0x7fffffff);

    const int planeW = plane->width(), planeH = plane->height();
    m_s = coarseStep(m_filter.coarsening, *plane);
    m_R = m_s * m_options.zone;
    m_side = 2 * m_R + 1;
    m_stride = (2 * m_R + 2) / 5;
    if (!m_transfer.open(*plane)) {
        qCWarning(lcRestore, "PentimoreLine(): unsupported channel set\n");
        return fail(kUnsupportedText);
    }
    m_borderSides = borderSides();
    // Sources are looked for within c of the line. A line drawn along a defect, or through a
    // crossing of defects, may have no intact square that near: rather than fail without a word,
    // the call looks again with the window doubled, out to kMaxWidening times, and only then says
    // that there is none. Nothing is written before a call succeeds, so each look starts afresh.
    const int c0 = firstWindow(m_options);
    for (int c = c0;; c *= 2) {
        m_stop = Stop::None;
        try {
            if (attemptReaching(c, c != c0)) {
                writeBack();
                return true;
            }
        } catch (const std::bad_alloc&) {
            qCWarning(lcRestore, "PentimoreLine(): out of memory for (%d x %d)\n", m_w, m_h);
            throw; // the entry puts back what was written
        }
        if (m_stop != Stop::NoSource)
            return false;
        if (c >= c0 * kMaxWidening || m_lineArea == IRect(0, 0, planeW, planeH)) {
            qCWarning(lcRestore, "PentimoreLine(): no intact square within %d of the line\n", c);
            return fail(kLineNoSourceText);
        }
        m_reported = 0;
        m_progress->SetStepCount(n <= 0x3fffffff ? 2 * n : 0x7fffffff);
    }
}

bool LineRun::attempt(int c, bool widened)
{
    const PixelPlane& plane = *m_filter.snapshot;
    const int planeW = plane.width(), planeH = plane.height();
    m_c = c;
    long long l = m_stroke[0].x, t = m_stroke[0].y, r = l + 1, b = t + 1;
    for (const IPoint& p : m_stroke) {
        l = std::min<long long>(l, p.x);
        t = std::min<long long>(t, p.y);
        r = std::max<long long>(r, (long long)p.x + 1);
        b = std::max<long long>(b, (long long)p.y + 1);
    }
    const long long window = widened ? std::max(m_options.radius, c) : m_options.radius;
    const long long grow = (long long)m_s * (m_options.zone + window);
    const long long reach =
        m_reach ? (long long)m_s * (m_options.zone + std::max<long long>(window, beyondWindow(m_options, c))) : grow;
    if (std::min(r + grow, (long long)planeW) <= std::max(l - grow, 0LL) ||
        std::min(b + grow, (long long)planeH) <= std::max(t - grow, 0LL))
        return fail(kLineStrokeText); // no stroke point near the image
    m_lineArea = IRect(int(std::max(l - grow, 0LL)), int(std::max(t - grow, 0LL)), int(std::min(r + grow, (long long)planeW)),
                       int(std::min(b + grow, (long long)planeH)));
    m_area = IRect(int(std::max(l - reach, 0LL)), int(std::max(t - reach, 0LL)),
                   int(std::min(r + reach, (long long)planeW)), int(std::min(b + reach, (long long)planeH)));
    m_w = m_area.width();
    m_h = m_area.height();
    m_imageEdges = (m_area.top == 0 ? kLineEdgeTop : 0) | (m_area.bottom == planeH ? kLineEdgeBottom : 0) |
                   (m_area.left == 0 ? kLineEdgeLeft : 0) | (m_area.right == planeW ? kLineEdgeRight : 0);
    m_filter.dirtyTiles.clear();
    prepare();
    if (!walk())
        return false;
    if (cancelled()) {
        m_stop = Stop::Cancelled;
        return false;
    }
    // A line that starts inside the marks (or crosses none) restores nothing; succeeding would
    // leave the user an empty undo step and no word on how to draw the line instead.
    if (!m_entered)
        return fail(kLineStrokeText);
    if (!levelRebuilt()) {
        m_stop = Stop::Cancelled;
        return false;
    }
    return true;
}

bool LineRun::attemptReaching(int c, bool widened)
{
    // The buffers reach beyond the window only for a call that has a square no window source
    // fits, and its result stands only where a square took a source from there: elsewhere the
    // larger buffers would shift the coarse level at the work area's sides for nothing.
    m_reach = false;
    m_starved = false;
    const bool done = attempt(c, widened);
    if (!done || !m_starved)
        return done;
    // The narrow result is kept aside: when no square takes a source from beyond, it is the
    // call's result, and running the narrow buffers again would only lay the same bytes.
    Outcome narrow = keptOutcome();
    m_reach = true;
    m_usedBeyond = false;
    m_stop = Stop::None;
    if (attempt(c, widened) && m_usedBeyond)
        return true;
    if (m_stop == Stop::Cancelled)
        return false;
    m_reach = false;
    m_stop = Stop::None;
    restoreOutcome(narrow);
    return true;
}

LineRun::Outcome LineRun::keptOutcome()
{
    Outcome o;
    o.area = m_area;
    o.lineArea = m_lineArea;
    o.strokes.swap(m_strokes);
    o.known.swap(m_known);
    o.result.swap(m_result);
    o.original.swap(m_original);
    return o;
}

void LineRun::restoreOutcome(Outcome& o)
{
    m_area = o.area;
    m_lineArea = o.lineArea;
    m_w = m_area.width();
    m_h = m_area.height();
    m_strokes.swap(o.strokes);
    m_known.swap(o.known);
    m_result.swap(o.result);
    m_original.swap(o.original);
    m_filter.dirtyTiles.clear();
}

bool LineRun::prepare()
{
    const std::size_t count = std::size_t(m_w) * m_h;
    m_strokes.assign(count, 0);
    getData(*m_filter.strokeMap, m_area, m_strokes.data(), unsigned(m_w));
    m_known.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        m_known[i] = m_strokes[i] == kStrokeSelection ? 0 : 1;
    // A border line's pixels are filled in the passes like the defect but never committed: they
    // keep their own values, and the copies neither come from them nor fit to them.
    m_border = lineBorderPixels(m_w, m_h, m_known.data(), m_imageEdges & m_borderSides);
    for (std::size_t i = 0; i < count; ++i)
        if (m_border[i] == 1)
            m_known[i] = 0;
    m_forward.mask = m_known;
    m_backward.mask = m_known;
    m_forward.trust.assign(count, 0.f);
    m_backward.trust.assign(count, 0.f);
    m_trust.assign(count, 0.f);

    m_result.assign(count * 3, 0);
    m_transfer.read(*m_filter.snapshot, m_area, m_result.data());
    m_original = m_result;
    m_forward.image = m_result;
    m_backward.image = m_result;
    m_patch.assign(std::size_t(m_side) * m_side * 3, 0);
    for (LinePass* pass : {&m_forward, &m_backward}) {
        pass->cut.setPatch(m_patch.data(), m_side, m_side, 3, 3);
        pass->cut.setImage(pass->image.data(), m_w, m_h, 3);
        pass->cut.resetLabels();
        pass->cut.setLabels(pass->mask.data());
    }

    if (m_s > 1) {
        const int s = m_s, h = s / 2;
        // At least one coarse pixel: a strip narrower than s still has its coarse column.
        m_ws = std::max(1, (m_w + h) / s);
        m_hs = std::max(1, (m_h + h) / s);
        m_coarseOrigin = IPoint((m_area.left + h) / s, (m_area.top + h) / s);
        const std::size_t coarse = std::size_t(m_ws) * m_hs;
        m_forward.coarseImage.assign(coarse * 3, 0);
        m_forward.coarseMask.assign(coarse, 0);
        lineBoxDownsample(s, 0, 0, m_w, m_h, m_forward.coarseImage.data(), m_forward.coarseMask.data(), m_ws, m_hs,
                          m_forward.image.data(), m_forward.mask.data(), m_w, m_h);
        m_backward.coarseImage = m_forward.coarseImage;
        m_backward.coarseMask = m_forward.coarseMask;
        m_coarsePath.clear();
        m_coarsePath.reserve(m_path.size() / std::size_t(s) + 2);
        for (const IPoint& p : m_path) {
            // Truncating division, as everywhere in this engine; points left of the image round
            // towards zero and land outside the coarse buffer anyway.
            const IPoint q((p.x + h) / s, (p.y + h) / s);
            if (m_coarsePath.empty() || m_coarsePath.back() != q)
                m_coarsePath.push_back(q);
        }
    }
    return true;
}

void LineRun::report(long long upTo)
{
    if (upTo > m_reported) {
        m_progress->step(int(std::min<long long>(upTo - m_reported, 0x7fffffff)));
        m_reported = upTo;
    }
}

bool LineRun::walk()
{
    const int n = int(m_path.size());
    m_entered = false;
    int i = 1;
    while (i < n) {
        if (!(intact(rel(i - 1)) && marked(rel(i)))) {
            ++i;
            continue;
        }
        m_entered = true;
        IPoint en, ex;
        bool exitFound = false;
        int j = -1;
        if (!forwardPass(i, en, exitFound, ex, j))
            return false;
        // A forward fill that took its squares from beyond the window holds what lies across the
        // defect already; blended with a backward one from the far end, it would turn soft again.
        if (exitFound && m_options.gradient && !m_forwardBeyond) {
            if (!backwardPass(ex, j))
                return false;
            merge(en, ex);
        } else {
            commitForward(en);
        }
        // The walk goes on at i: its point is intact or the path has ended.
    }
    return true;
}

bool LineRun::pasteAt(const IPoint& t, LinePass& pass)
{
    if (cancelled()) {
        m_stop = Stop::Cancelled;
        return false;
    }
    int window = m_c;
    const IPoint q = findSource(t, pass, window);
    if (q.x < 0) {
        m_stop = Stop::NoSource;
        return false;
    }
    if (window != m_c) {
        m_usedBeyond = true;
        m_forwardBeyond = m_forwardBeyond || &pass == &m_forward;
    }
    qCDebug(lcLineOrder, "PentimoreLine(): %s target (%d, %d) source (%d, %d) window %d",
            &pass == &m_forward ? "forward" : "backward", m_area.left + t.x, m_area.top + t.y, m_area.left + q.x,
            m_area.top + q.y, window);
    placeLinePatch(m_w, m_h, t, m_R, m_patch.data(), pass.image.data(), pass.mask.data(), q, pass.cut,
                   pass.trust.data(), m_known.data());
    if (m_s > 1)
        lineBoxDownsample(m_s, std::max(t.x - m_side, 0), std::max(t.y - m_side, 0), std::min(m_w - 1, t.x + m_side),
                          std::min(m_h - 1, t.y + m_side), pass.coarseImage.data(), pass.coarseMask.data(), m_ws, m_hs,
                          pass.image.data(), pass.mask.data(), m_w, m_h);
    return true;
}

IPoint LineRun::findSource(const IPoint& t, LinePass& pass, int& window)
{
    window = m_c;
    const IPoint q = sourceWithin(t, pass, m_c);
    const int wide = beyondWindow(m_options, m_c);
    if (q.x < 0 || wide <= m_c)
        return q;
    // Near a defect's end the window may hold intact squares only at the line's two ends, one
    // ground each side of an edge the defect runs along: copied from there, one side's ground
    // crosses the edge. Past the defect's end, along the line's sides, the edge lies intact.
    const double error = lineSourceError(t, q, m_R, pass.mask.data(), pass.image.data(), m_w, m_h);
    if (error <= kStarvedRms * kStarvedRms)
        return q;
    m_starved = true;
    if (!m_reach)
        return q;
    const IPoint far = sourceWithin(t, pass, wide);
    if (far.x < 0 || far == q)
        return q;
    const double farError = lineSourceError(t, far, m_R, pass.mask.data(), pass.image.data(), m_w, m_h);
    if (farError > kStarvedRms * kStarvedRms)
        return q;
    // The fit takes a level and a slope out of any copy: only what is left of the difference
    // tells a source that holds the square's structure from one that is merely nearer in tone.
    const double nearRest = lineSourceError(t, q, m_R, pass.mask.data(), pass.image.data(), m_w, m_h, true);
    const double farRest = lineSourceError(t, far, m_R, pass.mask.data(), pass.image.data(), m_w, m_h, true);
    if (farRest * kBeyondGain > nearRest)
        return q;
    window = wide;
    return far;
}

IPoint LineRun::sourceWithin(const IPoint& t, LinePass& pass, int c) const
{
    const int zone = m_options.zone;
    if (m_s == 1)
        return lineSearchAlongPath(t, c, zone, pass.mask.data(), pass.image.data(), m_path,
                                   IPoint(m_area.left, m_area.top), m_w, m_h, m_imageEdges);
    const int s = m_s, h = s / 2;
    const IPoint ct(std::min(m_ws - 1, (t.x + h) / s), std::min(m_hs - 1, (t.y + h) / s));
    const IPoint cm = lineSearchAlongPath(ct, c, zone, pass.coarseMask.data(), pass.coarseImage.data(),
                                          m_coarsePath, m_coarseOrigin, m_ws, m_hs, m_imageEdges);
    if (cm.x < 0)
        return cm;
    // A coarse cell is known when half its box is, so the full-resolution window may have to grow;
    // once it covers the whole work area without a result there is no fully known square at all.
    const long long cx = (long long)s * cm.x, cy = (long long)s * cm.y;
    for (long long r0 = (s + 1) / 2;; r0 *= 2) {
        const IPoint q = lineRefineMatch(int(r0), s, cm, m_R, t, pass.mask.data(), pass.image.data(), m_w, m_h);
        if (q.x >= 0)
            return q;
        if (cx - r0 <= 0 && cy - r0 <= 0 && cx + r0 >= m_w - 1 && cy + r0 >= m_h - 1)
            return IPoint(-1, -1);
    }
}

bool LineRun::forwardPass(int& i, IPoint& en, bool& exitFound, IPoint& ex, int& j)
{
    const int n = int(m_path.size());
    en = rel(i);
    IPoint t = en;
    m_forwardBeyond = false;
    for (;;) {
        if (!pasteAt(t, m_forward))
            return false;
        int steps = 0;
        for (;;) {
            ++i;
            ++steps;
            if (i >= n)
                break;
            const IPoint prev = rel(i - 1), cur = rel(i);
            // The exit is the first of two intact points. A stride that lands on the first one
            // goes on to the next, or the run would end without its exit and lose the backward
            // fill; an exit beyond the work area has no texture to fill back from.
            if (intact(prev) && intact(cur)) {
                exitFound = inside(prev);
                ex = prev;
                j = i - 1;
                break;
            }
            if (steps >= m_stride && marked(cur))
                break;
        }
        if (i < n)
            report(i);
        if (i < n && marked(rel(i))) {
            t = rel(i);
            continue;
        }
        return true;
    }
}

bool LineRun::backwardPass(IPoint t, int j)
{
    const long long n = (long long)m_path.size();
    for (;;) {
        if (!pasteAt(t, m_backward))
            return false;
        int steps = 0;
        IPoint cur = t;
        while (j > 0) {
            --j;
            ++steps;
            cur = rel(j);
            if (inside(cur) && (m_known[at(cur)] != 0 || m_border[at(cur)] != 0))
                break;
            if (steps >= m_stride)
                break;
        }
        report(2 * n - j);
        if (j > 0 && marked(cur)) {
            t = cur;
            continue;
        }
        return true;
    }
}

void LineRun::commitForward(const IPoint& en)
{
    const std::uint8_t* fwd = m_forward.image.data();
    for (int dy = -m_R; dy <= m_R; ++dy)
        for (int dx = -m_R; dx <= m_R; ++dx) {
            const std::size_t p = at(clamped(en.x + dx, en.y + dy));
            if (m_known[p] == 1)
                std::memcpy(&m_result[p * 3], fwd + p * 3, 3);
        }
    const std::size_t count = m_known.size();
    for (std::size_t p = 0; p < count; ++p)
        if (m_forward.mask[p] == 1 && m_known[p] == 0 && m_border[p] == 0) {
            std::memcpy(&m_result[p * 3], fwd + p * 3, 3);
            m_trust[p] = m_forward.trust[p];
            m_known[p] = 1;
        }
}

void LineRun::merge(const IPoint& en, const IPoint& ex)
{
    const std::uint8_t* fwd = m_forward.image.data();
    const std::uint8_t* bwd = m_backward.image.data();
    for (int dy = -m_R; dy <= m_R; ++dy)
        for (int dx = -m_R; dx <= m_R; ++dx) {
            const std::size_t p = at(clamped(en.x + dx, en.y + dy));
            if (m_known[p] == 1)
                std::memcpy(&m_result[p * 3], fwd + p * 3, 3);
            const std::size_t q = at(clamped(ex.x + dx, ex.y + dy));
            if (m_known[q] == 1)
                std::memcpy(&m_result[q * 3], bwd + q * 3, 3);
        }
    for (int y = 0; y < m_h; ++y)
        for (int x = 0; x < m_w; ++x) {
            const std::size_t p = std::size_t(y) * m_w + x;
            if (m_forward.mask[p] != 1 || m_backward.mask[p] != 1 || m_known[p] != 0 || m_border[p] != 0)
                continue;
            const float dEn = std::sqrt(float((x - en.x) * (x - en.x) + (y - en.y) * (y - en.y)));
            const float dEx = std::sqrt(float((x - ex.x) * (x - ex.x) + (y - ex.y) * (y - ex.y)));
            const float sum = dEn + dEx;
            const float wB = sum > 0.0f ? dEn / sum : 0.5f;
            int apart = 0;
            for (int ch = 0; ch < 3; ++ch) {
                const float v = float(fwd[p * 3 + ch]) * (1.0f - wB) + float(bwd[p * 3 + ch]) * wB;
                m_result[p * 3 + ch] = std::uint8_t(clampTo(std::floor(v + 0.5f), 0.0f, 255.0f));
                apart = std::max(apart, std::abs(int(fwd[p * 3 + ch]) - int(bwd[p * 3 + ch])));
            }
            // Two copies that part by far more than grain (one pass carried the ground before an
            // edge past it) blend to neither: that blend stands only as far as both copies do.
            const float blended = m_forward.trust[p] * (1.0f - wB) + m_backward.trust[p] * wB;
            const float parted = clampTo((apart - kCopiesAgree) / float(kCopiesAgree), 0.0f, 1.0f);
            m_trust[p] = blended + (std::min(m_forward.trust[p], m_backward.trust[p]) - blended) * parted;
            m_known[p] = 1;
        }
}

unsigned LineRun::borderSides() const
{
    // Each side is judged over the whole of the image's edge: beside a long defect along it, the
    // work area alone holds no place where the border and the two lines inside it are all known.
    const PixelPlane& plane = *m_filter.snapshot;
    const int W = plane.width(), H = plane.height();
    if (W < 3 || H < 3)
        return 0;
    struct Side
    {
        unsigned bit;
        IRect rect;
        bool column;     // a column of the image (lines run along y)
        bool outerFirst; // the outermost line comes first in the rectangle
    };
    unsigned sides = 0;
    for (const Side& side : {Side{kLineEdgeLeft, IRect(0, 0, 3, H), true, true},
                             Side{kLineEdgeRight, IRect(W - 3, 0, W, H), true, false},
                             Side{kLineEdgeTop, IRect(0, 0, W, 3), false, true},
                             Side{kLineEdgeBottom, IRect(0, H - 3, W, H), false, false}}) {
        const int rw = side.rect.width(), length = side.column ? H : W;
        std::vector<std::uint8_t> rgb(std::size_t(rw) * side.rect.height() * 3), marks(std::size_t(rw) * side.rect.height());
        m_transfer.read(plane, side.rect, rgb.data());
        getData(*m_filter.strokeMap, side.rect, marks.data(), unsigned(rw));
        std::vector<std::uint8_t> lines(std::size_t(3) * length * 3), known(std::size_t(3) * length);
        for (int j = 0; j < 3; ++j) {
            const int k = side.outerFirst ? j : 2 - j;
            for (int i = 0; i < length; ++i) {
                const std::size_t from = side.column ? std::size_t(i) * rw + k : std::size_t(k) * rw + i;
                const std::size_t to = std::size_t(j) * length + i;
                std::memcpy(&lines[to * 3], &rgb[from * 3], 3);
                known[to] = marks[from] != kStrokeSelection ? 1 : 0;
            }
        }
        const std::size_t line = std::size_t(length) * 3;
        if (lineIsBorderLine(length, lines.data(), lines.data() + line, lines.data() + 2 * line, known.data()))
            sides |= side.bit;
    }
    return sides;
}

LineRun::LevelArea LineRun::levelArea() const
{
    // The work area is the line's reach: drawn along a mark wider than that, it holds no ground
    // beside the mark, only at the mark's ends, and a level taken from those alone runs one end's
    // tone across whatever the mark covers. The fills read the ground from a margin around it.
    const PixelPlane& plane = *m_filter.snapshot;
    LevelArea a;
    a.rect = IRect(std::max(m_area.left - kGroundMargin, 0), std::max(m_area.top - kGroundMargin, 0),
                   std::min(m_area.right + kGroundMargin, plane.width()),
                   std::min(m_area.bottom + kGroundMargin, plane.height()));
    a.w = a.rect.width();
    a.h = a.rect.height();
    a.dx = m_area.left - a.rect.left;
    a.dy = m_area.top - a.rect.top;
    const std::size_t count = std::size_t(a.w) * a.h;
    a.image.resize(count * 3);
    a.role.resize(count);
    a.trust.assign(count, 0.f);
    m_transfer.read(plane, a.rect, a.image.data());
    getData(*m_filter.strokeMap, a.rect, a.role.data(), unsigned(a.w));
    // Rebuilt now: 1; still marked: 2 (free in the fill, left as it is).
    for (std::uint8_t& r : a.role)
        r = r == kStrokeSelection ? 2 : 0;
    for (int y = 0; y < m_h; ++y)
        for (int x = 0; x < m_w; ++x) {
            const std::size_t p = std::size_t(y) * m_w + x, q = a.at(x, y);
            std::memcpy(&a.image[q * 3], &m_result[p * 3], 3);
            a.role[q] = m_strokes[p] != kStrokeSelection ? 0 : (m_known[p] == 1 ? 1 : 2);
            a.trust[q] = m_trust[p];
        }
    // A border line's pixels are no ground for the level and the carried structures either.
    std::vector<std::uint8_t> held(count);
    for (std::size_t p = 0; p < count; ++p)
        held[p] = a.role[p] == 0 ? 1 : 0;
    const unsigned edges = (a.rect.top == 0 ? kLineEdgeTop : 0) | (a.rect.bottom == plane.height() ? kLineEdgeBottom : 0) |
                           (a.rect.left == 0 ? kLineEdgeLeft : 0) | (a.rect.right == plane.width() ? kLineEdgeRight : 0);
    const std::vector<std::uint8_t> border = lineBorderPixels(a.w, a.h, held.data(), edges & m_borderSides);
    for (std::size_t p = 0; p < count; ++p)
        if (border[p] == 1)
            a.role[p] = 2;
    return a;
}

bool LineRun::levelRebuilt()
{
    LevelArea a = levelArea();
    // A large run's fills take a while: a cancel during them is honoured there.
    if (!lineLevelRebuilt(a.w, a.h, a.image.data(), a.role.data(), a.trust.data(), [this] { return cancelled(); }))
        return false;
    lineCarryStructure(a.w, a.h, a.image.data(), a.role.data(), a.trust.data());
    for (int y = 0; y < m_h; ++y)
        for (int x = 0; x < m_w; ++x)
            if (a.role[a.at(x, y)] == 1)
                std::memcpy(&m_result[(std::size_t(y) * m_w + x) * 3], &a.image[a.at(x, y) * 3], 3);
    return true;
}

void LineRun::writeBack()
{
    // Only what a commit changed goes back: the rebuilt pixels and the intact ones whose colour a
    // seam replaced. Writing the unchanged rest through 8 bits would cost 16-bit and float planes
    // their precision and send CMYK or Lab pixels through a colour round trip.
    const std::size_t count = m_known.size();
    std::vector<std::uint8_t> written(count, 0);
    for (std::size_t p = 0; p < count; ++p) {
        const bool rebuilt = m_strokes[p] == kStrokeSelection && m_known[p] == 1;
        if (rebuilt)
            m_strokes[p] = kStrokeUnmarked;
        written[p] = (rebuilt || std::memcmp(&m_result[p * 3], &m_original[p * 3], 3) != 0) ? 1 : 0;
    }
    m_transfer.writeMasked(*m_filter.snapshot, m_area, m_result.data(), written.data(), m_area);
    setData(*m_filter.strokeMap, m_area, m_strokes.data(), unsigned(m_w));
    m_filter.dirtyTiles.add(m_lineArea);
}

} // namespace

bool PentimoreLine(RestoreContext& filter, const std::vector<IPoint>& stroke, const RetouchToolOptions& options)
{
    return failCleanlyWithoutMemory(filter, [&] {
        LineRun run(filter, stroke, options);
        return run.run();
    });
}

int PentimoreLineReach(const RestoreContext& filter, const RetouchToolOptions& options)
{
    if (!filter.snapshot)
        return 0;
    const RetouchToolOptions o = options.sanitized();
    const long long widest = (long long)firstWindow(o) * kMaxWidening;
    const long long reach = (long long)coarseStep(filter.coarsening, *filter.snapshot) *
                                (o.zone + std::max<long long>({(long long)o.radius, widest, (long long)beyondWindow(o, int(widest))})) +
                            kGroundMargin;
    return int(std::min<long long>(reach, std::numeric_limits<int>::max()));
}

} // namespace Filters
} // namespace Document
} // namespace Orvex
