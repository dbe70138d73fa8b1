#include "restore/engines/core_v3/PentimoreCore_v3.h"

#include "foundation/JobsPool.h"
#include "foundation/ProgressData.h"
#include "foundation/SettingsGroup.h"
#include "restore/engines/core/detail/CoresAtHand.h"
#include "restore/engines/core_v3/ImageRestorerImpl1.h"
#include "restore/engines/core_v3/PixelPairApply.h"
#include "restore/engines/core_v3/detail/FillSeams.h"
#include "restore/engines/core_v3/detail/NonFiniteSources.h"
#include "restore/engines/core_v3/detail/PeriodCopies.h"
#include "restore/engines/core_v3/detail/RimSmudges.h"
#include "restore/shared/NoMemoryRollback.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/RestoreLog.h"
#include "restore/shared/RestoreTexts.h"
#include "restore/shared/RetouchValues.h"
#include "restore/shared/ValueBoundsScanner.h"
#include "restore/shared/WorkBuffers.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <QCoreApplication>
#include <QImage>
#include <QMutex>
#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

namespace Orvex {
namespace Document {
namespace Filters {

using namespace DataStorage;
using ns_Pentimore_v3::ImageRestorerImpl1;
using ns_Pentimore_v3::RestoreParams;

namespace {

// Raised by the restorer; listed here so that the translation tools see it.
const char* const kTooFewText = QT_TRANSLATE_NOOP("Pentimore", "Too few known pixels");

QMutex g_paramsLock;
PentimoreCoreV3Params g_params;

bool supportedSamples(const PixelPlane& plane)
{
    const ChannelType t = plane.channelType(0);
    return t == ChannelU8 || t == ChannelU16 || t == ChannelF32;
}

// The matching image of loc_rc: 8 bits per colour sample, 32 bits a pixel.
QImage matchingImage(const PixelPlane& copy, const IRect& locRc)
{
    QImage image;
    if (locRc == copy.rect()) {
        PixelPlane::makeQImage(image, ProfilePtr(), copy, true);
        return image;
    }
    const unsigned ids = 0x7ffffffeu;
    PixelPlane part(copy.pixelFormat(ids), locRc.size(), copy.profile());
    part.copyChannelsRect(copy, copy.channelMask(ids), locRc, IPoint(0, 0));
    PixelPlane::makeQImage(image, ProfilePtr(), part, true);
    return image;
}

// The restorer's mask of rect: 255 to rebuild, 0 known, kMaskExcluded protected. Exclusion
// marks and other marked areas are protected: the restorer neither copies from them nor compares
// them. An area marked for rebuilding still holds its defect until its own turn, and a spot
// beside the hole would otherwise be copied into it. So are the pixels marked holeValue outside
// rebuilt: a wider look at the rim must not rebuild more than loc_rc would.
std::vector<std::uint8_t> restorerMask(const PixelPlane& plane, const DataChannel& strokes, std::uint8_t holeValue,
                                       const IRect& rect, const IRect& rebuilt, std::int32_t& unknown)
{
    const int w = rect.width();
    std::vector<std::uint8_t> mask(std::size_t(w) * std::size_t(rect.height()), 0);
    getData(strokes, rect, mask.data(), unsigned(w));
    unknown = 0;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        std::uint8_t& b = mask[i];
        const bool hole =
            b == holeValue && rebuilt.contains(rect.left + int(i % std::size_t(w)), rect.top + int(i / std::size_t(w)));
        b = hole ? 255 : b == kStrokeUnmarked ? 0 : ns_Pentimore_v3::kMaskExcluded;
        unknown += b == 255;
    }
    excludeNonFiniteSources(plane, rect, mask, 0, ns_Pentimore_v3::kMaskExcluded);
    return mask;
}

// Periods up to this long show in the reduced copy (RimPeriod.h), so a wider look gains nothing.
constexpr int kMostPeriodReach = 640;
// The seam blend's part of the bar (0.8 s on a 1.5 MP hole, about 2 % of the run), in a step
// after each of its phases, so that the bar moves on while it runs instead of standing full.
constexpr double kSeamShare = 0.02;
constexpr int kSeamSteps = 4;

// The hole's bounds grown by their longer side (at most kMostPeriodReach) beyond margin m,
// aligned and clipped as loc_rc is: room for the rim to show a period on either side.
IRect periodRect(const IRect& bounds, int m, const IRect& planeRect)
{
    const int grow = std::min(std::max(bounds.width(), bounds.height()), kMostPeriodReach) + m;
    IRect r = alignOutward64(
        IRect(bounds.left - grow, bounds.top - grow, bounds.right + grow, bounds.bottom + grow));
    r.intersect(planeRect);
    return r;
}

bool matchable(const QImage& image, const IRect& rect)
{
    return !image.isNull() && image.depth() == 32 && image.width() == rect.width() && image.height() == rect.height();
}

// Takes wide for loc_rc, with its mask and image, when its rim repeats. A wider look that does
// not fit in memory is passed over: the usual loc_rc still can be restored.
void widenWhereTheRimRepeats(const PixelPlane& plane, const PixelPlane& copy, const DataChannel& strokes,
                             std::uint8_t holeValue, const IRect& wide, IRect& locRc, std::vector<std::uint8_t>& mask,
                             QImage& image, std::int32_t& unknown)
{
    if (wide == locRc)
        return;
    try {
        std::int32_t wideUnknown = 0;
        std::vector<std::uint8_t> wideMask = restorerMask(plane, strokes, holeValue, wide, locRc, wideUnknown);
        QImage wideImage = matchingImage(copy, wide);
        if (!matchable(wideImage, wide) ||
            !ns_Pentimore_v3::rimRepeats(reinterpret_cast<const std::uint32_t*>(wideImage.constBits()),
                                         int(wideImage.bytesPerLine() / 4), wideMask.data(), 0, wide.width(),
                                         wide.height()))
            return;
        locRc = wide;
        mask.swap(wideMask);
        image.swap(wideImage);
        unknown = wideUnknown;
        qCWarning(lcRestore, "PentimoreCore_v3(): the rim repeats, loc_rc = (%d, %d, %d, %d)\n", locRc.left,
                  locRc.top, locRc.right, locRc.bottom);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
}

// The mask and image of loc_rc again, the wider ones' memory given back first; false when the
// image cannot be built.
bool narrowBack(const PixelPlane& plane, const PixelPlane& copy, const DataChannel& strokes, std::uint8_t holeValue,
                const IRect& locRc, std::vector<std::uint8_t>& mask, QImage& image, std::int32_t& unknown)
{
    qCWarning(lcRestore, "PentimoreCore_v3(): the wider rectangle does not fit in memory, loc_rc = (%d, %d, %d, %d)\n",
              locRc.left, locRc.top, locRc.right, locRc.bottom);
    std::vector<std::uint8_t>().swap(mask);
    image = QImage();
    mask = restorerMask(plane, strokes, holeValue, locRc, locRc, unknown);
    image = matchingImage(copy, locRc);
    return matchable(image, locRc);
}

// The pieces the fill laid meet in steps of tone: their seams blended from the image and the pairs
// alone, before a batch run writes anything; null when there is nothing to blend or no memory to
// (the fill then stays as the pairs laid it); cancelled set when the blend was.
std::unique_ptr<ns_Pentimore_v3::FillSeams> blendFillSeams(const PixelPlane& plane, ProgressData* p,
                                                           const std::vector<std::uint8_t>& mask, const QImage& image,
                                                           const std::vector<ns_Pentimore_v3::PixelPair>& pairs,
                                                           const std::function<void()>& stepped, bool& cancelled)
{
    cancelled = false;
    if (!ns_Pentimore_v3::FillSeams::blends(plane))
        return nullptr;
    try {
        auto seams = std::make_unique<ns_Pentimore_v3::FillSeams>(image, mask.data(), pairs);
        cancelled = !seams->blend([p] { return p->IsCanceled(); }, stepped);
        return cancelled ? nullptr : std::move(seams);
    } catch (const std::bad_alloc&) {
        qCWarning(lcRestore, "PentimoreCore_v3(): no memory to blend the seams\n");
    } catch (const std::length_error&) {
        qCWarning(lcRestore, "PentimoreCore_v3(): no memory to blend the seams\n");
    }
    return nullptr;
}

// The seams' change, once the pairs are in the plane (a live run shows it as it showed them).
void applyFillSeams(RestoreContext& filter, const ns_Pentimore_v3::FillSeams& seams, bool live, const IRect& locRc)
{
    try {
        if (seams.apply(*filter.snapshot, IPoint(locRc.left, locRc.top), &filter.dirtyTiles) && live)
            filter.EmitSignalToGUI(kReportPartial, nullptr);
    } catch (const std::bad_alloc&) {
        qCWarning(lcRestore, "PentimoreCore_v3(): no memory to blend the seams\n");
    } catch (const std::length_error&) {
        qCWarning(lcRestore, "PentimoreCore_v3(): no memory to blend the seams\n");
    }
}

// The seam blend's stage of the bar, then the pairs (a batch run's) and the blend written to the
// plane; false when cancelled.
bool writeWithSeams(RestoreContext& filter, ProgressData* p, bool live, const IRect& locRc,
                    const std::vector<std::uint8_t>& mask, const QImage& image,
                    const std::vector<ns_Pentimore_v3::PixelPair>& pairs)
{
    // A flat record would restart from 0: it sees the fill's steps only.
    const bool steps = !p->isFlat();
    if (steps) {
        p->NextStage(kSeamShare);
        p->SetStepCount(kSeamSteps);
    }
    int stepsTaken = 0;
    const auto stepped = [&] {
        if (steps && stepsTaken < kSeamSteps && !p->IsCanceled()) {
            ++stepsTaken;
            p->step();
        }
    };
    bool cancelled = false;
    const std::unique_ptr<ns_Pentimore_v3::FillSeams> seams =
        blendFillSeams(*filter.snapshot, p, mask, image, pairs, stepped, cancelled);
    // Cancelled while the seams blend: a batch run still writes nothing.
    if (cancelled || p->IsCanceled())
        return false;
    if (!live && !applyPixelPairs(*filter.snapshot, filter.strokeMap, pairs, IPoint(locRc.left, locRc.top)))
        return false;
    if (seams)
        applyFillSeams(filter, *seams, live, locRc);
    while (steps && stepsTaken < kSeamSteps)
        stepped();
    return !p->IsCanceled();
}

// A blot on the rim (most often what the mask missed of the removed object) is no source: the
// fill would copy it again and again, having nothing else like it. Without the memory to look
// for blots the rim stays as it is.
void leaveOutRimBlots(const QImage& image, std::vector<std::uint8_t>& mask, const IRect& locRc)
{
    try {
        const int blots = ns_Pentimore_v3::excludeRimSmudges(reinterpret_cast<const std::uint32_t*>(image.constBits()),
                                                             int(image.bytesPerLine() / 4), mask, locRc.width(),
                                                             locRc.height(), ns_Pentimore_v3::kMaskExcluded);
        if (blots > 0)
            qCWarning(lcRestore, "PentimoreCore_v3(): %d px of blots on the rim left out as sources\n", blots);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
}

// One run of the restorer over locRc with its mask and image; false when it stopped, failed or
// gave nothing. Batch runs apply its pairs here, live ones showed them as they came.
bool restoreOver(RestoreContext& filter, const PentimoreCoreV3Params& params, ProgressData* p, bool live,
                 const IRect& locRc, std::vector<std::uint8_t>& mask, QImage& image, std::int32_t unknown)
{
    leaveOutRimBlots(image, mask, locRc);
    RestoreParams rp;
    rp.windowSide = 2 * params.compare + 1;
    rp.searchSide = 2 * params.search + 1;
    rp.status.store(ns_Pentimore_v3::StatusRunning);
    rp.image = &image;
    rp.mask = mask.data();
    rp.progress = p;
    rp.live = live;
    rp.loc_rc[0] = locRc.left;
    rp.loc_rc[1] = locRc.top;
    rp.loc_rc[2] = locRc.right;
    rp.loc_rc[3] = locRc.bottom;
    rp.filter = &filter;
    rp.updateList = &filter.dirtyTiles;
    rp.plane = filter.snapshot;
    rp.strokeMap = filter.strokeMap;
    ImageRestorerImpl1::setThresholdPercent(params.variance + 100);
    ImageRestorerImpl1::setKnownMarker(0);
    ImageRestorerImpl1::setUnknownCount(unknown);

    // The restorer clears the cancel flag when it is prepared; a cancel that came while the
    // image was being built must not be lost to that.
    if (p->IsCanceled())
        return false;
    // The restorer's stages fill the bar but for the seam blend's part.
    p->NextStage(1.0 - kSeamShare);
    std::optional<ProgressData::SubStageGuard> rebuilding(std::in_place, p);
    ImageRestorerImpl1 restorer(&rp);
    restorer.prepare();
    if (restorer.run() != ns_Pentimore_v3::StatusDone)
        return false;
    if (restorer.pairs().empty())
        return false;
    rebuilding.reset();
    return writeWithSeams(filter, p, rp.live, locRc, mask, image, restorer.pairs());
}

} // namespace

PentimoreCoreV3Params PentimoreCoreV3Params::sanitized() const
{
    PentimoreCoreV3Params p = *this;
    p.search = std::clamp(search, 1, 1000);
    p.compare = std::clamp(compare, 1, 50);
    p.variance = std::clamp(variance, 0, 100);
    return p;
}

PentimoreCoreV3Params PentimoreCoreV3Params::current()
{
    QMutexLocker lock(&g_paramsLock);
    return g_params;
}

void PentimoreCoreV3Params::setCurrent(const PentimoreCoreV3Params& params)
{
    QMutexLocker lock(&g_paramsLock);
    g_params = params;
}

PentimoreCoreV3Params readPentimoreCoreV3Params(const SettingsGroupRO& group)
{
    PentimoreCoreV3Params p;
    p.search = group.value(QStringLiteral("Search"), p.search).toInt();
    p.compare = group.value(QStringLiteral("Compare"), p.compare).toInt();
    p.variance = group.value(QStringLiteral("Variance"), p.variance).toInt();
    return p;
}

void loadPentimoreCoreV3Params(ISettings* store)
{
    if (!store)
        return;
    PentimoreCoreV3Params::setCurrent(
        readPentimoreCoreV3Params(SettingsGroupRO(store, QString::fromLatin1(kFilterV3SettingsGroup))));
}

namespace {

bool restoreHoles(RestoreContext& filter, std::uint8_t holeValue, const IRect& workRect, ProgressData* progress)
{
    qCWarning(lcRestore, "PentimoreCore_v3(): workRc = (%d, %d, %d, %d)\n", workRect.left, workRect.top, workRect.right,
              workRect.bottom);
    const PentimoreCoreV3Params params = PentimoreCoreV3Params::current().sanitized();
    ProgressData* p = progress ? progress : &filter.progress();
    ProgressData::SubStageGuard stage(p);
    filter.dirtyTiles.clear();

    PixelPlane* plane = filter.snapshot;
    DataChannel* strokes = filter.strokeMap;
    if (!plane || !strokes || strokes->elementSize() != 1)
        return true; // nothing that could hold a hole
    if (strokes->size() != plane->size()) {
        // Marks that do not line up with the pixels cannot say what to rebuild: refuse rather
        // than report a success that changed nothing.
        qCWarning(lcRestore, "PentimoreCore_v3(): stroke map size differs from the plane\n");
        return false;
    }

    const IRect bounds = valueBounds(*strokes, holeValue, workRect);
    if (bounds.isEmpty())
        return true;
    if (p->IsCanceled())
        return false;
    if (!supportedSamples(*plane)) {
        // The pairs could not be applied: refuse before any work rather than report a success
        // that changed nothing.
        qCWarning(lcRestore, "PentimoreCore_v3(): unsupported sample type %d\n", plane->channelType(0));
        return false;
    }

    const int m = params.search + params.compare;
    IRect locRc = alignOutward64(IRect(bounds.left - m, bounds.top - m, bounds.right + m, bounds.bottom + m));
    if (!locRc.isEmpty())
        locRc.intersect(plane->rect());
    qCWarning(lcRestore, "PentimoreCore_v3(): loc_rc = (%d, %d, %d, %d)\n", locRc.left, locRc.top, locRc.right,
              locRc.bottom);
    if (locRc.isEmpty())
        return true;

    // Beside sessions that keep every core busy the pool's threads only wait on each other.
    std::optional<JobsPool::InlineScope> inTurn;
    if (DataStorage::CoresAtHand::crowded())
        inTurn.emplace();
    try {
        std::int32_t unknown = 0;
        std::vector<std::uint8_t> mask = restorerMask(*plane, *strokes, holeValue, locRc, locRc, unknown);
        PixelPlane copy(*plane);
        QImage image = matchingImage(copy, locRc);
        if (!matchable(image, locRc)) {
            filter.errorText = restoreText(kMemoryText);
            return false;
        }
        // Where the rim repeats, the restorer sees the wider rectangle whose rim shows it, so
        // that it can lay copies a period away (PeriodCopies); elsewhere loc_rc stays as it is.
        const IRect narrow = locRc;
        widenWhereTheRimRepeats(*plane, copy, *strokes, holeValue, periodRect(bounds, m, plane->rect()), locRc, mask,
                                image, unknown);
        if (locRc != narrow) {
            // The restorer's own tables grow with the wider rectangle as well: where they do not
            // fit, loc_rc as it was still may.
            try {
                return restoreOver(filter, params, p, progress == nullptr, locRc, mask, image, unknown);
            } catch (const std::bad_alloc&) {
            } catch (const std::length_error&) {
            }
            locRc = narrow;
            if (!narrowBack(*plane, copy, *strokes, holeValue, locRc, mask, image, unknown)) {
                filter.errorText = restoreText(kMemoryText);
                return false;
            }
        }
        return restoreOver(filter, params, p, progress == nullptr, locRc, mask, image, unknown);
    } catch (const std::length_error&) {
        throw std::bad_alloc(); // tables too large to ask for: the entry puts back what was written
    } catch (const std::runtime_error& e) {
        // "Too few known pixels": the run fails, the filter rolls back.
        filter.errorText = QCoreApplication::translate("Pentimore", e.what());
        Q_UNUSED(kTooFewText);
        return false;
    }
}

} // namespace

bool PentimoreCore_v3(RestoreContext& filter, std::uint8_t holeValue, const IRect& workRect, ProgressData* progress)
{
    return failCleanlyWithoutMemory(filter, [&] { return restoreHoles(filter, holeValue, workRect, progress); });
}

} // namespace Filters
} // namespace Document
} // namespace Orvex
