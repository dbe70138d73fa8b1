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
#include "restore/ValueBoundsScanner.h"
#include "restore/WorkBuffers.h"
#include "restore/WorkPlaneTransfer.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtGlobal>

#include <algorithm>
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
    bool prepare();
    bool fillLoop();
    bool findSource(int x, int y, int& sx, int& sy, float& ratio);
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
    int m_w = 0, m_h = 0;

    WorkPlaneTransfer m_transfer;
    std::vector<std::uint8_t> m_image, m_strokes, m_known, m_forbidden, m_holeMask, m_commitMask, m_patch;
    std::vector<float> m_weight, m_priority, m_luminance, m_energy;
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
    f.known = m_known.data();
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
    m_w = m_area.width();
    m_h = m_area.height();
    qWarning("PentimoreCore(): loc_rc = (%d, %d, %d, %d)\n", m_area.left, m_area.top, m_area.right, m_area.bottom);

    if (!m_transfer.open(*plane)) {
        qWarning("PentimoreCore(): unsupported channel set\n");
        return fail(kUnsupportedText);
    }
    try {
        if (!prepare())
            return false;
        if (cancelled())
            return false;
        if (!fillLoop())
            return false;
    } catch (const std::bad_alloc&) {
        qWarning("PentimoreCore(): out of memory for (%d x %d)\n", m_w, m_h);
        return fail(kMemoryText);
    }
    if (cancelled())
        return false;
    commitResult();
    return true;
}

bool PentimoreCoreRun::prepare()
{
    const std::size_t n = std::size_t(m_w) * m_h;
    m_patch.assign(std::size_t(m_S) * m_S * 3, 0);
    m_image.assign(n * 3, 0);
    m_strokes.assign(n, 0);
    m_known.assign(n, 0);
    m_forbidden.assign(n, 0);
    m_holeMask.assign(n, 0);
    m_commitMask.assign(n, 0);
    getData(*m_filter.strokeMap, m_area, m_strokes.data(), unsigned(m_w));
    m_transfer.read(*m_filter.snapshot, m_area, m_image.data());

    m_weight.assign(n, 0.0f);
    m_priority.assign(n, -1.0f);
    m_luminance.assign(n, 0.0f);
    m_energy.assign(n, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t s = m_strokes[i];
        const bool hole = s == m_hole;
        m_known[i] = hole ? 0 : 1;
        m_holeMask[i] = hole ? 1 : 0;
        m_forbidden[i] = (!hole && s != 0) ? 1 : 0;
        m_weight[i] = hole ? 0.0f : 1.0f;
    }
    const float sigma = 0.003f * float(std::max(m_w, m_h));
    if (sigma > 0.0f)
        recursiveGaussian(sigma, m_weight.data(), m_energy.data(), m_w, m_h);
    if (cancelled())
        return false;

    HoleBox all;
    all.xMin = 0;
    all.xMax = m_w - 1;
    all.yMin = 0;
    all.yMax = m_h - 1;
    m_box = holeBounds(fillField(), all, &m_holeCount);

    const bool grey = m_transfer.kind() == WorkPlaneTransfer::Kind::Grey;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = &m_image[i * 3];
        m_luminance[i] = grey ? float(p[0]) : 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
    }
    gradientEnergy(m_luminance.data(), m_energy.data(), m_w, m_h);
    m_progress->SetStepCount(int(std::min<long long>(m_holeCount, 0x7fffffff)));
    if (cancelled())
        return false;

    if (m_params.levinten) {
        MembraneValues values(m_w, m_h);
        MembraneMask mask(m_w, m_h);
        for (std::size_t i = 0; i < n; ++i) {
            values.data()[i] = m_known[i] ? m_luminance[i] : 127.0f;
            mask.data()[i] = m_known[i] ? 0 : 1;
        }
        membraneFill(values, mask);
        if (cancelled())
            return false;
        std::copy(values.data(), values.data() + n, m_luminance.begin());
    }

    // Unmarked pixels are protected (label 2): the seams run only through what this run pastes,
    // so nothing outside the hole ever changes.
    std::vector<std::uint8_t> labels(n);
    for (std::size_t i = 0; i < n; ++i)
        labels[i] = m_holeMask[i] ? 0 : 2;
    m_cut.setPatch(m_patch.data(), m_S, m_S, 3, 3);
    m_cut.setImage(m_image.data(), m_w, m_h, 3);
    m_cut.setLabels(labels.data());

    updatePriorities(fillField(), 1.0f, m_box.xMin, m_box.xMax, m_box.yMin, m_box.yMax, kPriorityRadius);
    return true;
}

bool PentimoreCoreRun::findSource(int x, int y, int& sx, int& sy, float& ratio)
{
    const PatchField full = fullField();
    const bool lev = m_params.levinten;
    if (m_K == 1)
        return searchPatch(m_params.sRegion, m_params.numPoints * 100, m_params.patchSize, x, y, full, lev, sx, sy,
                           ratio);
    const int K = m_K;
    const PatchField coarse = m_coarse->field();
    const int tx = std::min(coarse.width - 1, (x + K / 2) / K), ty = std::min(coarse.height - 1, (y + K / 2) / K);
    int csx = 0, csy = 0;
    float coarseRatio = 1.0f;
    if (!searchPatch((m_params.sRegion + K / 2) / K, (m_params.numPoints * 100 + K / 2) / K, m_params.patchSize, tx,
                     ty, coarse, lev, csx, csy, coarseRatio))
        return false;
    // A coarse cell counts as known when half its block is, so the full-resolution window may
    // have to grow; once it covers the whole work area without a result, there is none.
    for (long long r = (K + 1) / 2;; r *= 2) {
        refinePatch(int(r), K, csx, csy, m_R, x, y, full, lev, sx, sy, ratio);
        if (sx >= 0)
            return true;
        const long long cx = static_cast<long long>(csx) * K, cy = static_cast<long long>(csy) * K;
        if (cx - r <= 0 && cy - r <= 0 && cx + r >= m_w - 1 && cy + r >= m_h - 1)
            return false;
    }
}

bool PentimoreCoreRun::fillLoop()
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
            return false;
        const long long filled = m_holeCount - left;
        if (filled > m_reported) {
            m_progress->step(int(filled - m_reported));
            m_reported = filled;
        }

        int sx = -1, sy = -1;
        float ratio = 1.0f;
        if (!findSource(x, y, sx, sy, ratio))
            return fail(kBlockedText);

        pastePatch(m_R, m_w, m_h, x, y, sx, sy, m_known.data(), m_image.data(), m_patch.data(), m_energy.data(), m_cut,
                   ratio);
        ++m_patches;
        const IRect square(m_area.left + x - m_R, m_area.top + y - m_R, m_area.left + x - m_R + m_S,
                           m_area.top + y - m_R + m_S);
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
    return true;
}

void PentimoreCoreRun::commitResult()
{
    if (m_filter.dirtyTiles.isEmpty())
        return;
    const IRect b = m_filter.dirtyTiles.boundingRect().intersected(m_area);
    if (b.isEmpty())
        return;
    const int lx0 = b.left - m_area.left, ly0 = b.top - m_area.top;
    for (int y = ly0; y < ly0 + b.height(); ++y) {
        const std::size_t row = std::size_t(y) * m_w;
        for (int x = lx0; x < lx0 + b.width(); ++x) {
            const std::size_t p = row + x;
            const bool rebuilt = m_holeMask[p] && m_known[p];
            m_commitMask[p] = rebuilt ? 1 : 0;
            if (rebuilt && m_strokes[p] == m_hole)
                m_strokes[p] = 0;
        }
    }
    setData(*m_filter.strokeMap, b, m_strokes.data() + std::size_t(ly0) * m_w + lx0, unsigned(m_w));
    m_transfer.writeMasked(*m_filter.snapshot, m_area, m_image.data(), m_commitMask.data(), b);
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
