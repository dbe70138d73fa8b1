#include "restore/PentimoreCore.h"

#include "foundation/MatrixDynamic.h"
#include "foundation/ProgressData.h"
#include "restore/CoarseBuffers.h"
#include "restore/FillOrder.h"
#include "restore/GridGraphCut.h"
#include "restore/GuideFilters.h"
#include "restore/MembraneFill.h"
#include "restore/PatchSearch.h"
#include "restore/RestoreContext.h"
#include "restore/RunBufferPool.h"
#include "restore/ValueBoundsScanner.h"
#include "restore/WorkBuffers.h"
#include "restore/WorkPlaneTransfer.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace Orvex {
namespace Document {
namespace Filters {

using namespace DataStorage;

namespace {

const char* const kBlockedText =
    QT_TRANSLATE_NOOP("Pentimore", "Can not find a suitable patch, the boundary is blocked by a forbidden stroke");
const char* const kUnsupportedText = QT_TRANSLATE_NOOP("Pentimore", "The colour model of this image cannot be restored");
const char* const kMemoryText = QT_TRANSLATE_NOOP("Pentimore", "Not enough memory to restore this area");

constexpr int kLiveUpdateMs = 200;
constexpr int kPriorityRadius = 3;
constexpr int kWindowMargin = 4;
constexpr int kActiveMargin = 8;
// Stroke values of areas that other runs rebuild (when not this run's hole value).
constexpr std::uint8_t kSelectionMark = 1;
constexpr std::uint8_t kLocalRunMark = 4;

// Work buffers come from the thread's pool: an area run calls the engine once per region.
template <typename T>
using Buffer = std::vector<T, RunBufferAllocator<T>>;

QString translated(const char* text) { return QCoreApplication::translate("Pentimore", text); }

// One run of the engine: every buffer lives here and goes with it.
class PentimoreCoreRun
{
public:
    PentimoreCoreRun(RestoreContext& filter, std::uint8_t holeValue, const IRect& workRect, ProgressData* progress)
        : m_filter(filter), m_hole(holeValue), m_workRect(workRect), m_external(progress),
          m_progress(progress ? progress : &filter.progress())
    {
    }

    bool run();

private:
    enum class Outcome { Done, Failed, NeedWholeArea };

    Outcome attempt(bool bounded);
    void chooseActiveArea(bool bounded);
    bool prepare();
    Outcome fillLoop();
    Outcome findSource(int x, int y, int& sx, int& sy, float& ratio);
    bool fits(long long x0, long long x1, long long y0, long long y1) const;
    void commitResult();
    bool cancelled() const { return m_progress->IsCanceled(); }
    PatchField fullField() const;
    FillField fillField();
    bool fail(const char* text)
    {
        m_filter.errorText = translated(text);
        return false;
    }

    RestoreContext& m_filter;
    const std::uint8_t m_hole;
    const IRect m_workRect;
    ProgressData* const m_external;
    ProgressData* const m_progress;

    PentimoreCoreParams m_params;
    int m_K = 1, m_R = 0, m_S = 1;
    IRect m_area; // the work area in plane coordinates
    int m_areaW = 0, m_areaH = 0;
    // The buffers cover the active area, a part of the work area at (m_ox, m_oy) that holds the
    // hole and everything a search can reach before its window has to grow: a small hole then
    // costs what its surroundings cost, not what the whole work area does. A search that would
    // leave it makes the run start over on the whole work area, which gives the same result.
    IRect m_act;
    int m_ox = 0, m_oy = 0;
    int m_w = 0, m_h = 0;
    bool m_bounded = false;
    Buffer<std::uint8_t> m_areaStrokes; // the stroke map over the whole work area, as read
    HoleBox m_areaBox;                       // the hole box in work-area coordinates
    int m_longestRow = 0, m_longestColumn = 0; // longest runs of hole pixels along rows, columns
    Buffer<std::uint8_t> m_firstImage;  // the first attempt's image as read (its commits may
    IRect m_firstRect;                       // have changed the plane since)

    WorkPlaneTransfer m_transfer;
    Buffer<std::uint8_t> m_image, m_strokes, m_known, m_forbidden, m_commitMask;
    // Known pixels whose colour counts: not the hole, nor areas marked for another run (both hold
    // defects in real use). Matching, the reduced copies, the energy and the seams look at these.
    Buffer<std::uint8_t> m_content;
    std::vector<std::uint8_t> m_patch;
    Buffer<float> m_weight, m_priority, m_luminance, m_energy;
    std::unique_ptr<CoarseBuffers> m_coarse;
    GridGraphCut m_cut;
    HoleBox m_box;
    long long m_holeCount = 0;
    long long m_reported = 0;
    long long m_patches = 0;
};

PatchField PentimoreCoreRun::fullField() const
{
    PatchField f;
    f.width = m_w;
    f.height = m_h;
    // Marked areas of other runs are forbidden as sources anyway; as targets they count for nothing.
    f.known = m_content.data();
    f.forbidden = m_forbidden.data();
    f.image = m_image.data();
    f.luminance = m_luminance.data();
    return f;
}

FillField PentimoreCoreRun::fillField()
{
    FillField f;
    f.width = m_w;
    f.height = m_h;
    f.known = m_known.data();
    f.weight = m_weight.data();
    f.energy = m_energy.data();
    f.priority = m_priority.data();
    return f;
}

bool PentimoreCoreRun::run()
{
    qWarning("PentimoreCore(): workRc = (%d, %d, %d, %d)\n", m_workRect.left, m_workRect.top, m_workRect.right,
             m_workRect.bottom);
    ProgressData::SubStageGuard stage(m_progress);
    m_filter.dirtyTiles.clear();

    PixelPlane* plane = m_filter.snapshot;
    DataChannel* strokes = m_filter.strokeMap;
    if (!plane || !strokes || strokes->elementSize() != 1 || strokes->size() != plane->size() || plane->width() <= 0 ||
        plane->height() <= 0) {
        // Nothing that could hold a hole: no plane, or no stroke map that matches it.
        qWarning("PentimoreCore(): no work plane or stroke map of its size\n");
        return true;
    }

    m_params = m_filter.params.sanitized();
    const int W = plane->width(), H = plane->height();
    m_K = m_filter.coarsening ? std::max(1, (std::max(W, H) + 650) / 1300) : 1;
    m_R = m_params.patchSize * m_K;
    m_S = 2 * m_R + 1;

    ValueBoundsScanner scanner(*strokes, strokes->rect(), m_hole, nullptr);
    scanner.scan(m_workRect);
    const IRect holeRect = scanner.result();
    if (holeRect.isEmpty())
        return true;
    if (cancelled())
        return false;

    const int grow = m_R + 2 * m_params.sRegion;
    m_area = IRect(holeRect.left - grow, holeRect.top - grow, holeRect.right + grow, holeRect.bottom + grow)
                 .intersected(plane->rect());
    m_areaW = m_area.width();
    m_areaH = m_area.height();
    qWarning("PentimoreCore(): loc_rc = (%d, %d, %d, %d)\n", m_area.left, m_area.top, m_area.right, m_area.bottom);

    if (!m_transfer.open(*plane)) {
        qWarning("PentimoreCore(): unsupported channel set\n");
        return fail(kUnsupportedText);
    }
    try {
        // The hole as the whole work area holds it (it may reach past workRect's hole).
        m_areaStrokes.assign(std::size_t(m_areaW) * m_areaH, 0);
        getData(*strokes, m_area, m_areaStrokes.data(), unsigned(m_areaW));
        m_areaBox = HoleBox{m_areaW, -1, m_areaH, -1};
        m_holeCount = 0;
        for (int y = 0; y < m_areaH; ++y) {
            const std::uint8_t* row = m_areaStrokes.data() + std::size_t(y) * m_areaW;
            if (!std::memchr(row, m_hole, std::size_t(m_areaW)))
                continue;
            for (int x = 0; x < m_areaW; ++x)
                if (row[x] == m_hole) {
                    ++m_holeCount;
                    m_areaBox.xMin = std::min(m_areaBox.xMin, x);
                    m_areaBox.xMax = std::max(m_areaBox.xMax, x);
                    m_areaBox.yMin = std::min(m_areaBox.yMin, y);
                    m_areaBox.yMax = std::max(m_areaBox.yMax, y);
                }
        }
        if (!m_areaBox.isEmpty()) {
            const int bw = m_areaBox.xMax - m_areaBox.xMin + 1;
            std::vector<int> columnRun(std::size_t(bw), 0);
            for (int y = m_areaBox.yMin; y <= m_areaBox.yMax; ++y) {
                const std::uint8_t* row = m_areaStrokes.data() + std::size_t(y) * m_areaW + m_areaBox.xMin;
                int run = 0;
                for (int i = 0; i < bw; ++i) {
                    const bool hole = row[i] == m_hole;
                    run = hole ? run + 1 : 0;
                    columnRun[std::size_t(i)] = hole ? columnRun[std::size_t(i)] + 1 : 0;
                    m_longestRow = std::max(m_longestRow, run);
                    m_longestColumn = std::max(m_longestColumn, columnRun[std::size_t(i)]);
                }
            }
        }
        m_progress->SetStepCount(int(std::min<long long>(m_holeCount, 0x7fffffff)));

        // Levelling fills the luminance over the whole work area, so it always works on all of it.
        Outcome outcome = attempt(!m_params.levinten);
        if (outcome == Outcome::NeedWholeArea)
            outcome = attempt(false);
        if (outcome != Outcome::Done)
            return false;
    } catch (const std::bad_alloc&) {
        qWarning("PentimoreCore(): out of memory for (%d x %d)\n", m_areaW, m_areaH);
        return fail(kMemoryText);
    }
    if (cancelled())
        return false;
    commitResult();
    return true;
}

void PentimoreCoreRun::chooseActiveArea(bool bounded)
{
    m_act = m_area;
    m_bounded = false;
    // Sources come from around the hole only, so a target deeper in the hole than the search
    // window reaches makes the window grow: such holes go to the whole work area at once.
    if (bounded && !m_areaBox.isEmpty() && std::min(m_longestRow, m_longestColumn) <= m_params.sRegion) {
        // How far from a target a search reads before its window grows: the window and the source
        // square, the coarse cells' blocks, and the refinement (allowed two doublings here).
        const int K = m_K, P = m_params.patchSize, a = m_params.sRegion;
        long long reach = a + m_R;
        if (K > 1) {
            const long long ac = (a + K / 2) / K, o = (K + 1) / 2;
            reach = std::max(K * (ac + P) + o, K * ac + 4LL * o + m_R) + K / 2;
        }
        // Energy reads 4 pixels around, and the left and top edges go down to a multiple of K.
        const long long g = reach + kActiveMargin + 2LL * K + K;
        const long long x0 = std::max(0LL, m_areaBox.xMin - g) / K * K;
        const long long y0 = std::max(0LL, m_areaBox.yMin - g) / K * K;
        const long long x1 = std::min<long long>(m_areaW, m_areaBox.xMax + 1 + g);
        const long long y1 = std::min<long long>(m_areaH, m_areaBox.yMax + 1 + g);
        const double part = double(x1 - x0) * double(y1 - y0) / (double(m_areaW) * m_areaH);
        if (part < 0.75) {
            m_act = IRect(m_area.left + int(x0), m_area.top + int(y0), m_area.left + int(x1), m_area.top + int(y1));
            m_bounded = true;
        }
    }
    m_ox = m_act.left - m_area.left;
    m_oy = m_act.top - m_area.top;
    m_w = m_act.width();
    m_h = m_act.height();
}

bool PentimoreCoreRun::fits(long long x0, long long x1, long long y0, long long y1) const
{
    if (!m_bounded)
        return true;
    // Edges shared with the work area clip a window the same way in both; others must not be met.
    const bool left = m_ox == 0 || x0 >= kActiveMargin;
    const bool top = m_oy == 0 || y0 >= kActiveMargin;
    const bool right = m_ox + m_w == m_areaW || x1 <= m_w - 1 - kActiveMargin;
    const bool bottom = m_oy + m_h == m_areaH || y1 <= m_h - 1 - kActiveMargin;
    return left && top && right && bottom;
}

PentimoreCoreRun::Outcome PentimoreCoreRun::attempt(bool bounded)
{
    const bool restart = !m_image.empty();
    if (restart) {
        // Start over on the whole work area, as if the first attempt had not been made.
        m_filter.dirtyTiles.clear();
        m_patches = 0;
        m_coarse.reset();
    }
    chooseActiveArea(bounded);
    if (!prepare())
        return Outcome::Failed;
    if (cancelled())
        return Outcome::Failed;
    return fillLoop();
}

bool PentimoreCoreRun::prepare()
{
    const std::size_t n = std::size_t(m_w) * m_h;
    m_patch.assign(std::size_t(m_S) * m_S * 3, 0);
    m_image.assign(n * 3, 0);
    m_strokes.resize(n);
    m_known.resize(n);
    m_content.resize(n);
    m_forbidden.resize(n);
    m_commitMask.assign(n, 0);
    for (int y = 0; y < m_h; ++y)
        std::memcpy(m_strokes.data() + std::size_t(y) * m_w,
                    m_areaStrokes.data() + std::size_t(y + m_oy) * m_areaW + m_ox, std::size_t(m_w));
    m_transfer.read(*m_filter.snapshot, m_act, m_image.data());
    if (m_firstRect.isEmpty()) {
        // Only live updates commit before the end.
        if (m_bounded && !m_external) {
            m_firstImage = m_image;
            m_firstRect = m_act;
        }
    } else {
        // Live commits of the first attempt may have written rebuilt pixels into the plane.
        const int dx = m_firstRect.left - m_act.left, dy = m_firstRect.top - m_act.top;
        for (int y = 0; y < m_firstRect.height(); ++y)
            std::memcpy(m_image.data() + (std::size_t(y + dy) * m_w + dx) * 3,
                        m_firstImage.data() + std::size_t(y) * m_firstRect.width() * 3,
                        std::size_t(m_firstRect.width()) * 3);
    }

    m_weight.assign(n, 0.0f);
    m_priority.assign(n, -1.0f);
    m_luminance.resize(n);
    m_energy.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t s = m_strokes[i];
        const bool hole = s == m_hole;
        m_known[i] = hole ? 0 : 1;
        // Pasted pixels count as known and may serve as sources later in the run.
        m_forbidden[i] = !hole && s != 0 ? 1 : 0;
        m_content[i] = !hole && s != kSelectionMark && s != kLocalRunMark ? 1 : 0;
    }
    m_box = m_areaBox;
    m_box.xMin -= m_ox;
    m_box.xMax -= m_ox;
    m_box.yMin -= m_oy;
    m_box.yMax -= m_oy;
    if (m_areaBox.isEmpty())
        m_box = HoleBox{m_w, -1, m_h, -1};
    // The confidence is read at unknown pixels only, which all lie in the hole box; the blur is
    // that of the whole work area's known mask.
    const float sigma = 0.003f * float(std::max(m_areaW, m_areaH));
    if (!m_box.isEmpty())
        recursiveGaussianOfMask(sigma, m_areaStrokes.data(), m_hole, m_areaW, m_areaH, m_areaBox.xMin, m_areaBox.xMax,
                                m_areaBox.yMin, m_areaBox.yMax,
                                m_weight.data() + std::size_t(m_box.yMin) * m_w + m_box.xMin, m_w);
    if (cancelled())
        return false;

    const bool grey = m_transfer.kind() == WorkPlaneTransfer::Kind::Grey;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = &m_image[i * 3];
        m_luminance[i] = grey ? float(p[0]) : 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
    }
    // The structure next to the hole comes from known pixels only: a defect's edge would
    // otherwise rank first in the fill order.
    gradientEnergyOfKnown(m_luminance.data(), m_content.data(), m_energy.data(), m_w, m_h);
    if (cancelled())
        return false;

    if (m_params.levinten) {
        MembraneValues values(m_w, m_h);
        MembraneMask mask(m_w, m_h);
        for (std::size_t i = 0; i < n; ++i) {
            values.data()[i] = m_content[i] ? m_luminance[i] : 127.0f;
            mask.data()[i] = m_content[i] ? 0 : 1;
        }
        membraneFill(values, mask);
        if (cancelled())
            return false;
        std::copy(values.data(), values.data() + n, m_luminance.begin());
    }

    // Unmarked pixels are protected (label 2): the seams run only through what this run pastes,
    // so nothing outside the hole ever changes.
    Buffer<std::uint8_t> labels(n);
    for (std::size_t i = 0; i < n; ++i)
        labels[i] = m_strokes[i] == m_hole ? 0 : 2;
    m_cut.setPatch(m_patch.data(), m_S, m_S, 3, 3);
    m_cut.setImage(m_image.data(), m_w, m_h, 3);
    m_cut.setLabels(labels.data());

    if (!m_box.isEmpty())
        updatePriorities(fillField(), 1.0f, m_box.xMin, m_box.xMax, m_box.yMin, m_box.yMax, kPriorityRadius);
    return true;
}

PentimoreCoreRun::Outcome PentimoreCoreRun::findSource(int x, int y, int& sx, int& sy, float& ratio)
{
    const PatchField full = fullField();
    const bool lev = m_params.levinten;
    const int P = m_params.patchSize, a = m_params.sRegion;
    bool grow = false;
    if (m_K == 1) {
        if (!fits(x - a - P, x + a + P, y - a - P, y + a + P))
            return Outcome::NeedWholeArea;
        if (searchPatch(a, m_params.numPoints * 100, P, x, y, full, lev, sx, sy, ratio,
                        std::uint32_t(m_ox + m_oy), m_bounded ? &grow : nullptr))
            return Outcome::Done;
        return grow ? Outcome::NeedWholeArea : Outcome::Failed;
    }
    const int K = m_K, o = (K + 1) / 2;
    const PatchField coarse = m_coarse->field();
    const int tx = std::min(coarse.width - 1, (x + K / 2) / K), ty = std::min(coarse.height - 1, (y + K / 2) / K);
    const int ac = (a + K / 2) / K;
    if (!fits(1LL * K * (tx - ac - P) - o, 1LL * K * (tx + ac + P) + o, 1LL * K * (ty - ac - P) - o,
              1LL * K * (ty + ac + P) + o))
        return Outcome::NeedWholeArea;
    int csx = 0, csy = 0;
    float coarseRatio = 1.0f;
    if (!searchPatch(ac, (m_params.numPoints * 100 + K / 2) / K, P, tx, ty, coarse, lev, csx, csy, coarseRatio,
                     std::uint32_t((m_ox + m_oy) / K), m_bounded ? &grow : nullptr))
        return grow ? Outcome::NeedWholeArea : Outcome::Failed;
    // A coarse cell counts as known when half its block is, so the full-resolution window may
    // have to grow; once it covers the whole work area without a result, there is none.
    for (long long r = (K + 1) / 2;; r *= 2) {
        const long long cx = static_cast<long long>(csx) * K, cy = static_cast<long long>(csy) * K;
        if (!fits(cx - r - m_R, cx + r + m_R, cy - r - m_R, cy + r + m_R))
            return Outcome::NeedWholeArea;
        refinePatch(int(r), K, csx, csy, m_R, x, y, full, lev, sx, sy, ratio);
        if (sx >= 0)
            return Outcome::Done;
        const long long ax = cx + m_ox, ay = cy + m_oy;
        if (ax - r <= 0 && ay - r <= 0 && ax + r >= m_areaW - 1 && ay + r >= m_areaH - 1)
            return Outcome::Failed;
    }
}

PentimoreCoreRun::Outcome PentimoreCoreRun::fillLoop()
{
    const bool live = !m_external;
    QElapsedTimer timer;
    if (live)
        timer.start();
    if (m_K > 1) {
        m_coarse = std::make_unique<CoarseBuffers>(m_K, m_w, m_h);
        m_coarse->reduce(fullField(), 0, m_w - 1, 0, m_h - 1);
    }
    TargetPicker picker(fillField());
    for (;;) {
        const long long left = m_cut.labels().unknownCount();
        if (left <= 0)
            break;
        int x = -1, y = -1;
        if (!picker.pick(m_box, x, y)) {
            // Only a priority at or below -1 could hide an unknown pixel: take the first one.
            const HoleBox b = holeBounds(fillField(), m_box);
            if (b.isEmpty())
                break;
            for (int v = b.yMin; v <= b.yMax && x < 0; ++v)
                for (int u = b.xMin; u <= b.xMax; ++u)
                    if (!m_known[std::size_t(v) * m_w + u]) {
                        x = u;
                        y = v;
                        break;
                    }
        }
        if (cancelled())
            return Outcome::Failed;
        const long long filled = m_holeCount - left;
        if (filled > m_reported) {
            m_progress->step(int(filled - m_reported));
            m_reported = filled;
        }

        int sx = -1, sy = -1;
        float ratio = 1.0f;
        const Outcome found = findSource(x, y, sx, sy, ratio);
        if (found == Outcome::NeedWholeArea)
            return found;
        if (found == Outcome::Failed) {
            fail(kBlockedText);
            return found;
        }

        pastePatch(m_R, m_w, m_h, x, y, sx, sy, m_known.data(), m_image.data(), m_patch.data(), m_energy.data(), m_cut,
                   ratio, m_content.data());
        ++m_patches;
        const IRect square(m_act.left + x - m_R, m_act.top + y - m_R, m_act.left + x - m_R + m_S,
                           m_act.top + y - m_R + m_S);
        m_filter.dirtyTiles.add(alignOutward64(square).intersected(m_area));

        const int span = m_R + kWindowMargin;
        const int x0 = std::max(x - span, m_box.xMin), x1 = std::min(x + span, m_box.xMax);
        const int y0 = std::max(y - span, m_box.yMin), y1 = std::min(y + span, m_box.yMax);
        updatePriorities(fillField(), 1.0f, x0, x1, y0, y1, kPriorityRadius);
        picker.invalidateRows(y - span, y + span);
        if (m_coarse)
            m_coarse->reduce(fullField(), x0, x1, y0, y1);

        if (m_patches % 20 == 10) {
            m_box = holeBounds(fillField(), m_box);
            if (live && timer.elapsed() >= kLiveUpdateMs) {
                commitResult();
                m_filter.EmitSignalToGUI(-4, nullptr);
                timer.restart();
            }
        }
    }
    return Outcome::Done;
}

void PentimoreCoreRun::commitResult()
{
    if (m_filter.dirtyTiles.isEmpty())
        return;
    // Pasted squares lie in the active area; the rest of their 64-aligned bounds holds no
    // rebuilt pixel and keeps its stroke values.
    const IRect b = m_filter.dirtyTiles.boundingRect().intersected(m_act);
    if (b.isEmpty())
        return;
    const int lx0 = b.left - m_act.left, ly0 = b.top - m_act.top;
    for (int y = ly0; y < ly0 + b.height(); ++y) {
        const std::size_t row = std::size_t(y) * m_w;
        const std::uint8_t* original = m_areaStrokes.data() + std::size_t(y + m_oy) * m_areaW + m_ox;
        for (int x = lx0; x < lx0 + b.width(); ++x) {
            const std::size_t p = row + x;
            const bool rebuilt = original[x] == m_hole && m_known[p];
            m_commitMask[p] = rebuilt ? 1 : 0;
            if (rebuilt && m_strokes[p] == m_hole)
                m_strokes[p] = 0;
        }
    }
    setData(*m_filter.strokeMap, b, m_strokes.data() + std::size_t(ly0) * m_w + lx0, unsigned(m_w));
    m_transfer.writeMasked(*m_filter.snapshot, m_act, m_image.data(), m_commitMask.data(), b);
}

} // namespace

bool PentimoreCore(RestoreContext& filter, std::uint8_t holeValue, const IRect& workRect, ProgressData* progress)
{
    PentimoreCoreRun run(filter, holeValue, workRect, progress);
    return run.run();
}

} // namespace Filters
} // namespace Document
} // namespace Orvex
