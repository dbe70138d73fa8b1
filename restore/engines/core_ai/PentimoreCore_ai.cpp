/*
 * Rebuilds the marked hole of a stroke map through an inpainting service. The marks are copied
 * into a mask of their own, which is eroded and blurred if the settings ask for it and then goes
 * to the service with the snapshot. The stroke map is only read until the service has succeeded;
 * then its marks are cleared and the bounds listed for update. Both mask kernels share one tile
 * walk, and the settings live in one process-wide record behind a lock.
 */
#include "restore/engines/core_ai/PentimoreCore_ai.h"

#include "algorithms/blur/GaussianBlur.h"
#include "algorithms/morphology/CircleFilter.h"
#include "algorithms/region/ContentBounds.h"
#include "algorithms/region/TilePass.h"
#include "foundation/SettingsGroup.h"
#include "foundation/StageWeights.h"
#include "nn/InpaintingService.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/RestoreLog.h"
#include "restore/shared/RestoreTexts.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"
#include "storage/TileReader.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace Orvex {
namespace Document {
namespace Filters {

using DataStorage::DataChannel;
using DataStorage::PixelPlane;
using DataStorage::ProgressData;
using DataStorage::TilePass;

namespace {

// Guards g_params as a whole, so a reader never gets fields from two different setCurrent() calls.
QMutex g_paramsLock;
PentimoreCoreAiParams g_params;

bool canceled(const ProgressData* p)
{
    return p && p->IsCanceled();
}

// One walk for both mask kernels: uniform tiles are decided through their value, others per
// element inside the rectangle.
template <typename Uniform, typename Element>
bool walkTiles(DataChannel& channel, const IRect& rect, ProgressData* progress, Uniform uniform, Element element)
{
    // A rectangle wholly outside the channel counts as done, not as a failure.
    const IRect r = rect.intersected(channel.rect());
    if (r.isEmpty())
        return true;
    DataStorage::TileWriter writer(channel);
    return TilePass(r, channel.sizeInTiles().width, progress).run([&](const TilePass::Step& s) {
        if (channel.isTileUniform(s.number)) {
            uint8_t v = 0;
            channel.tileValue(s.number, &v);
            // A negative result means that the tile's value alone does not settle it, and the walk
            // falls through to the elements. Any other result fills the whole tile, including its
            // part outside the rectangle.
            int out = uniform(v);
            if (out >= 0) {
                // The writer may still hold an earlier tile, so its work is handed in before the
                // channel is changed directly.
                writer.commit();
                const uint8_t o = uint8_t(out);
                channel.fillTile(s.number, &o);
                return;
            }
        }
        writer.switchTo(s.tx, s.ty);
        if (!writer.data())
            return;
        for (int y = s.part.top; y < s.part.bottom; ++y) {
            uint8_t* d = writer.element(s.part.left, y);
            for (int i = 0, w = s.part.width(); i < w; ++i)
                d[i] = element(d[i]);
        }
    });
}

} // namespace

PentimoreCoreAiParams PentimoreCoreAiParams::current()
{
    QMutexLocker lock(&g_paramsLock);
    return g_params;
}

void PentimoreCoreAiParams::setCurrent(const PentimoreCoreAiParams& params)
{
    QMutexLocker lock(&g_paramsLock);
    g_params = params;
}

PentimoreCoreAiParams readPentimoreCoreAiParams(const SettingsGroupRO& group)
{
    PentimoreCoreAiParams p;
    // Each field's own initial value is the fallback, so a missing key keeps the default declared
    // in the struct.
    p.boundExpand = group.value(QStringLiteral("BoundExpand"), p.boundExpand).toInt();
    p.maskBluring = group.value(QStringLiteral("MaskBluring"), p.maskBluring).toInt();
    p.typeScale = group.value(QStringLiteral("TypeScale"), p.typeScale).toInt();
    return p;
}

void loadPentimoreCoreAiParams(ISettings* store)
{
    if (!store)
        return;
    PentimoreCoreAiParams::setCurrent(
        readPentimoreCoreAiParams(SettingsGroupRO(store, QString::fromLatin1(kFilterAiSettingsGroup))));
}

bool makeHoleMask(DataChannel& channel, const IRect& rect, uint8_t value, ProgressData* progress)
{
    return walkTiles(
        channel, rect, progress, [value](uint8_t v) { return v == value ? 255 : 0; },
        [value](uint8_t v) { return uint8_t(v == value ? 255 : 0); });
}

bool clearStrokeRect(DataChannel& strokeMap, const IRect& rect, uint8_t value, ProgressData* progress)
{
    // A uniform tile of another value is cleared per element inside the rectangle only.
    return walkTiles(
        strokeMap, rect, progress, [value](uint8_t v) { return v == value ? 0 : (v == 0 ? 0 : -1); },
        [](uint8_t) { return uint8_t(0); });
}

int aiSofteningWidth(const IRect& b, int maskBluring)
{
    const long long side = std::min(b.width(), b.height());
    // A tenth of the shorter side, rounded up, is scaled by the percentage and cut to a whole
    // number: 200 x 95 at 50 gives 10 * 50 / 100 = 5, at 9 it gives 0 and nothing is softened. A
    // negative setting gives a negative width.
    const long long t = ((side + 9) / 10) * (long long)maskBluring / 100;
    // The clamp keeps the result within int and lets the caller take its absolute value without
    // overflow.
    return int(std::max<long long>(-(1LL << 30), std::min<long long>(1LL << 30, t)));
}

bool PentimoreCore_ai(RestoreContext& filter, uint8_t holeValue, const IRect& workRect, ProgressData* progress)
{
    // The settings are copied once here, so a change made during the run does not reach it.
    return PentimoreCore_ai(filter, holeValue, workRect, progress, PentimoreCoreAiParams::current(),
                            &NN::NN_RemoveSubject);
}

bool PentimoreCore_ai(RestoreContext& filter, uint8_t holeValue, const IRect& workRect, ProgressData* progress,
                      const PentimoreCoreAiParams& params, const InpaintingService& service)
{
    qCWarning(lcRestore, "PentimoreCore_ai(): workRc = (%d, %d, %d, %d)\n", workRect.left, workRect.top, workRect.right,
              workRect.bottom);
    // Never null from here on, as the filter's own record stands in; the stages below call it
    // unchecked.
    ProgressData* p = progress ? progress : &filter.progress();
    ProgressData::SubStageGuard guard(p);
    StageWeights weights;
    if (!filter.strokeMap || !filter.snapshot || !service)
        return false;
    DataChannel& strokeMap = *filter.strokeMap;

    try {
        DataChannel mask(strokeMap.size(), DataStorage::ChannelU8);
        const IRect rect = workRect.intersected(strokeMap.rect());
        if (!rect.isEmpty()) {
            mask.copyRect(strokeMap, rect, rect.topLeft());
            // Runs without a progress record, so it cannot stop halfway; a cancel is noticed just
            // after it.
            makeHoleMask(mask, rect, holeValue);
        }
        if (canceled(p))
            return false;

        // This box limits the softening and is later both the area cleared and the area listed for
        // update.
        const IRect bounds = DataStorage::contentBounds(mask, mask.rect());
        if (bounds.isEmpty())
            return true;
        const int t = aiSofteningWidth(bounds, params.maskBluring);
        // Skipped softening stages weigh nothing, so the progress is not shared out to work that
        // never runs.
        weights.setWeight(QStringLiteral("Shift"), t != 0 ? 1 : 0);
        weights.setWeight(QStringLiteral("Blur"), t != 0 ? 1 : 0);
        weights.setWeight(QStringLiteral("Remove"), 10);

        if (t != 0) {
            const int r = std::abs(t);
            // The erosion writes into mask itself, so this copy is the only way back to the hard
            // edge.
            const DataChannel hard = mask; // shares the tiles until the erosion writes
            p->NextStage(weights.share(QStringLiteral("Shift")));
            RectRegion area(bounds);
            DataStorage::minFilterCircle(r, mask, mask, area, p);
            if (canceled(p))
                return false;
            p->NextStage(weights.share(QStringLiteral("Blur")));
            if (DataStorage::contentBounds(mask, bounds).isEmpty()) {
                // A hole nowhere as thick as the erosion's disc would vanish: the service would
                // rebuild nothing while its marks were cleared. It is rebuilt hard-edged instead.
                mask = hard;
            } else {
                // Three sigmas equal the erosion radius: with r = 6 the edge moves in by 6 pixels
                // and a blur of sigma 2 spreads back about as far, so the soft rim ends near the
                // hole's first edge.
                const float sigma = float(r) / 3.0f;
                DataStorage::gaussianBlur(mask, mask, sigma, sigma, bounds, mask.rect(), p, true);
            }
            if (canceled(p))
                return false;
        }

        // Emptied only once there is a hole to rebuild; earlier exits leave the list as it was.
        filter.dirtyTiles.clear();
        p->NextStage(weights.share(QStringLiteral("Remove")));
        QString error;
        if (!service(*filter.snapshot, mask, params.boundExpand, params.typeScale, error, p)) {
            filter.errorText = error;
            return false;
        }
        // A cancel seen here makes the run fail although the service has finished, so the marks
        // stay and the update list remains empty.
        if (canceled(p))
            return false;
        clearStrokeRect(strokeMap, bounds, holeValue);
        if (canceled(p))
            return false;
        filter.dirtyTiles.add(bounds);
        return true;
    } catch (const std::bad_alloc&) {
        // A softening radius or a map too large for memory ends the run as a failure.
        filter.errorText = restoreText(kMemoryText);
        return false;
    }
}

} // namespace Filters
} // namespace Document
} // namespace Orvex
