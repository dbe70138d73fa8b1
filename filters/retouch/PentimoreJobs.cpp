// The retouching filter's jobs: the hand-over of pen events, the job dispatch on the worker thread,
// the pen evaluation with its spaced stamps, cancelling and the GUI thread's answer to each report.

#include "filters/retouch/AreaRun.h"
#include "filters/retouch/Pentimore.h"
#include "filters/retouch/RunMessages.h"


#include "document/workspace/WorkSpace.h"
#include "restore/engines/line/PentimoreLine.h"
#include "restore/engines/patch/PentimorePatch.h"
#include "restore/engines/spot/PentimoreSpot.h"
#include "restore/jobs/MorvaneRun.h"
#include "restore/jobs/RegionRun.h"
#include "restore/pens/StrokeMapFill.h"
#include "restore/shared/RestoreTexts.h"
#include "storage/TileCursor.h"

#include <QCoreApplication>
#include <QDebug>
#include <QCheckBox>
#include <QPoint>

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace Orvex::Document::Filters {

using DataStorage::DataChannel;
using DataStorage::PixelPlane;
using DataStorage::ProgressData;

namespace {

bool isPenTask(int kind)
{
    return kind == eTaskStrokePen || isStampBrushTask(kind);
}

// The short tasks show a bar without a button and the busy mode 6; every other one is long.
bool isShortTask(int kind)
{
    return kind == eTaskBucket || kind == eTaskMagicWand || kind == eTaskPatch || kind == eTaskSpot;
}

int strokeMapValue(const DataStorage::DataChannel& map, const IPoint& p)
{
    if (p.x < 0 || p.y < 0 || p.x >= map.width() || p.y >= map.height())
        return -1;
    uint8_t v = 0;
    DataStorage::getData(map, IRect(p.x, p.y, p.x + 1, p.y + 1), &v, 1);
    return v;
}

// Far enough out to miss any picture, near enough that the tasks' reach around it stays in int.
constexpr double kFarOutside = double(1 << 29);

// Toward zero; a coordinate past the far bound, or not a number, lands outside the picture.
int truncatedCoordinate(double v)
{
    if (!(v > -kFarOutside))
        return -int(kFarOutside);
    return v < kFarOutside ? int(v) : int(kFarOutside);
}

IPoint truncated(const DPoint& p) { return IPoint(truncatedCoordinate(p.x), truncatedCoordinate(p.y)); }

IRect grownBy(const IRect& r, long long m)
{
    const auto at = [](long long v) { return int(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
    return IRect(at(r.left - m), at(r.top - m), at(r.right + m), at(r.bottom + m));
}

} // namespace

// ---- Hand-over (GUI thread)

RetouchJob Pentimore::liveJob(int kind) const
{
    RetouchJob job;
    job.kind = kind;
    job.options = toolOptions;
    job.penSize = penSize;
    job.penHardness = penHardness;
    job.penAspect = penAspect;
    job.pen.penAngle = penAngle;
    job.pen.penEllipse = penEllipse;
    job.pen.protectRed = protectRed;
    job.pen.protectBlue = protectBlue;
    job.pen.strength = strength;
    job.pen.flipFlags = flipFlags;
    job.pen.cloneScale = cloneScale;
    job.pen.restoreMode = restoreMode;
    job.pen.sourcePoint = sourcePoint;
    job.pen.anchorPoint = anchorPoint;
    job.algorithm = algorithm_;
    return job;
}

void Pentimore::PostJob(const PenEvent& event)
{
    if (taskKind_ == eTaskNone || isRunTask(taskKind_))
        return;
    RetouchJob job = liveJob(taskKind_);
    if (taskKind_ == eTaskLine)
        job.lineVertices = lineVertices;
    job.hasEvent = true;
    job.event = event;
    RunSynchronously(&job);
}

void Pentimore::queueRun(int kind)
{
    RetouchJob job = liveJob(kind);
    // The healing run after a Morvane stroke composites with the stroke's own options.
    if (kind == eTaskMorvaneRun)
        job.pen = transactionJob_.pen;
    RunSynchronously(&job);
}

void Pentimore::OnCalcResult()
{
    taskKind_ = eTaskAreaRun;
    queueRun(eTaskAreaRun);
}

bool Pentimore::RunAreas(bool batch, ProgressData& progress)
{
    return RunArea(*this, batch, progress);
}

bool Pentimore::RunBatch(PixelPlane& plane, const DataChannel& strokes, ProgressData& progress)
{
    if (GetWorkSpace() || !(strokes.size() == plane.size()) || strokes.type() != DataStorage::ChannelU8) {
        restore_.errorText = QCoreApplication::translate("Pentimore", "Invalid input data");
        return false;
    }
    restore_.errorText.clear();
    workPlane_ = plane;
    strokeMap_ = strokes;
    const bool ok = RunAreas(true, progress);
    if (ok)
        plane = workPlane_;
    else
        restore_.errorText = explainedRunError(restore_.errorText, strokeMap_, restore_.params.patchSize);
    // the planes and the map share tiles with the caller's: let them go with this image
    workPlane_ = PixelPlane();
    strokeMap_ = DataChannel(ISize(0, 0), DataStorage::ChannelU8);
    return ok;
}

void Pentimore::AcceptJob(const void* item)
{
    if (!item)
        return;
    const RetouchJob& job = *static_cast<const RetouchJob*>(item);
    // A Morvane stroke's healing run goes before the strokes drawn after it: they may not open
    // their transactions while its own is still waiting for the run.
    if (job.kind == eTaskMorvaneRun)
        pending_.prepend(job);
    else
        pending_.append(job);
}

// (worker) The events after a Morvane release wait behind its healing run, in their order.
void Pentimore::requeueAfterRun(int from)
{
    QMutex* mutex = GetThreadMutex();
    if (!mutex || from >= working_.size())
        return;
    QMutexLocker lock(mutex);
    int at = !pending_.isEmpty() && pending_.front().kind == eTaskMorvaneRun ? 1 : 0;
    for (int i = from; i < working_.size(); ++i, ++at) {
        RetouchJob job = job_;
        job.hasEvent = true;
        job.event = working_[i];
        pending_.insert(at, job);
    }
}

bool Pentimore::HasWork()
{
    if (pending_.isEmpty())
        return false;
    job_ = pending_.takeFirst();
    working_.clear();
    if (isRunTask(job_.kind))
        return true;
    // The events queued behind it under the same kind join the job: a pen takes them in order, a
    // point task only the newest (with the options and vertices queued with it).
    const bool pen = isPenTask(job_.kind);
    working_.append(job_.event);
    while (!pending_.isEmpty() && pending_.front().kind == job_.kind && pending_.front().hasEvent) {
        if (!pen) {
            job_ = pending_.takeFirst();
            working_.back() = job_.event;
        } else if (samePenJob(job_, pending_.front())) {
            working_.append(pending_.takeFirst().event);
        } else {
            break;
        }
    }
    return true;
}

// ---- Jobs (worker thread)

void Pentimore::DoWork()
{
    try {
        EvalJob();
    } catch (const std::bad_alloc&) {
        failWithoutMemory();
    }
}

// The stroke's events go with the job, and the GUI thread rolls the job's transaction back.
void Pentimore::failWithoutMemory()
{
    working_.clear();
    restore_.errorText = restoreText(kMemoryText);
    EmitSignalToGUI(kReportFailed, nullptr);
}

void Pentimore::EvalJob()
{
    const int task = job_.kind;
    if (task == eTaskNone)
        return;
    if (isPenTask(task)) {
        EvalJobPen();
        return;
    }
    qDebug("EvalJob() - A");
    // The worker reset the progress before the job: a cancel asked for while the GUI thread
    // handles this report stays.
    EmitSignalToGUI(kReportStarted, nullptr);

    bool result = false;
    if (task == eTaskAreaRun) {
        qDebug("EvalJob() - B");
        result = RunArea(*this, false, progress());
    } else if (task == eTaskMorvaneRun) {
        qDebug("EvalJob() - C");
        MorvaneRun run(stampSource_, channelSet_ & 0x1ffeu, pen_.brushCoverage, pen_.strokeRects, restore_.dirtyTiles,
                       &progress());
        result = run.evalMorvaneRun();
        if (run.outOfMemory())
            restore_.errorText = restoreText(kMemoryText);
    } else if (!working_.isEmpty()) {
        // Clicks queued behind a long job collapse into the newest one.
        const PenEvent event = working_.last();
        working_.clear();
        result = runPointTask(event);
    }
    if (!result)
        restore_.errorText = explainedRunError(restore_.errorText, strokeMap_, restore_.params.patchSize);
    EmitSignalToGUI(IsEnabled() && result ? kReportFinished : kReportFailed, nullptr);
}

bool Pentimore::runPointTask(const PenEvent& event)
{
    const IPoint p = truncated(DPoint(event.point.x - layerOffset_.x, event.point.y - layerOffset_.y));
    switch (job_.kind) {
    case eTaskBucket:
        return FloodFillStrokeMap(strokeMap_, p, kStrokeSelection, restore_.dirtyTiles, layerRect_);
    case eTaskMagicWand: {
        const auto params = parseMagicWandTaskParams(event.data.toString());
        WorkSpace* ws = GetWorkSpace();
        if (!params || !ws)
            return false;
        const DataStorage::PixelPlane::ptr_t& plane = ws->GetLayerPlane(activeLayerId());
        if (!plane)
            return false;
        return MagicWandToStrokeMap(strokeMap_, *plane, p, params->fillValue(), params->tolerance, params->contiguous,
                                    params->expansion, restore_.dirtyTiles, layerRect_);
    }
    case eTaskLine: {
        std::vector<IPoint> vertices;
        vertices.reserve(job_.lineVertices.size());
        IRect bounds;
        for (const IPoint& v : job_.lineVertices) {
            vertices.emplace_back(v.x - layerOffset_.x, v.y - layerOffset_.y);
            bounds.unite(IRect(vertices.back().x, vertices.back().y, vertices.back().x + 1, vertices.back().y + 1));
        }
        // Squares found beside the line in the transparency would bring its hidden colours in:
        // covered as far as the line's widest look reaches.
        DataStorage::HiddenColours::Scope covered(
            hiddenColours_, workPlane_,
            bounds.isEmpty() ? IRect() : grownBy(bounds, PentimoreLineReach(restore_, job_.options)));
        return PentimoreLine(restore_, vertices, job_.options);
    }
    case eTaskLocalRun: {
        if (strokeMapValue(strokeMap_, p) != kStrokeSelection || !engineAvailable(job_.algorithm, restore_.errorText))
            return false;
        progress().NextStage(0.2);
        bool result = FloodFillStrokeMap(strokeMap_, p, kStrokeLocalRun, restore_.dirtyTiles);
        if (result && !progress().IsCanceled()) {
            progress().NextStage(0.8);
            const IRect r = restore_.dirtyTiles.boundingRect();
            DataStorage::HiddenColours::Scope covered(hiddenColours_, workPlane_,
                                                      runSourceRect(r, restore_.params.sRegion));
            result = engineForAlgorithm(job_.algorithm)(restore_, kStrokeLocalRun, r, nullptr);
        }
        return result;
    }
    case eTaskPatch: {
        const QPoint dragged = event.data.toPoint();
        const IPoint from(dragged.x() - layerOffset_.x, dragged.y() - layerOffset_.y);
        // Both squares, each with a square's side around it to find the colours that show: the
        // source's transparent pixels would paste their hidden colours into view, and the
        // destination's own get theirs back. The source is covered second, so it is put back first.
        const int g = job_.options.sanitized().patchSize;
        const IRect to = grownBy(IRect(p.x, p.y, p.x + 1, p.y + 1), 3LL * g + 1);
        DataStorage::HiddenColours::Scope coveredTo(hiddenColours_, workPlane_, to);
        DataStorage::HiddenColours sourceColours;
        DataStorage::HiddenColours::Scope coveredFrom(sourceColours, workPlane_,
                                                      to.translated(from.x - p.x, from.y - p.y));
        return keptToShownPart(PentimorePatch(restore_, from, p, job_.options));
    }
    case eTaskSpot: {
        // The engine reads the square of side 4 spot sizes + 1 around the point, of the size it
        // takes (a size below the least is taken as the least).
        const int reach = 2 * job_.options.sanitized().spotSize + 2;
        DataStorage::HiddenColours::Scope covered(hiddenColours_, workPlane_,
                                                  IRect(p.x - reach, p.y - reach, p.x + reach + 1, p.y + reach + 1));
        return keptToShownPart(PentimoreSpot(restore_, p, job_.options));
    }
    default:
        return false;
    }
}

// The squares of the spot and the patch (and the patch's seam) may reach past the canvas: the
// layer changes only where it shows, as under the pens.
bool Pentimore::keptToShownPart(bool result)
{
    if (!layerRect_.isEmpty())
        restore_.dirtyTiles.intersect(layerRect_);
    return result;
}

void Pentimore::penStamp(const DPoint& p)
{
    pen_.PenStamp(float(p.x - layerOffset_.x), float(p.y - layerOffset_.y), float(job_.penSize) * 0.5f);
}

void Pentimore::EvalJobPen()
{
    qDebug("EvalJobPen()");
    working_.prepend(lastPenEvent_);
    const bool stamped = isStampBrushTask(job_.kind);
    int processed = 0;
    for (int i = 1; i < working_.size(); ++i) {
        if (!IsEnabled())
            break;
        const PenEvent& previous = working_[i - 1];
        const PenEvent& current = working_[i];
        processed = i;
        switch (current.kind) {
        case PenPress:
            EmitSignalToGUI(kReportStarted, nullptr);
            stampCarry_ = 0;
            if (inTransaction_)
                penStamp(current.point);
            break;
        case PenMove:
            if (inTransaction_)
                stamped ? strokeSpaced(previous, current) : strokeSegment(previous, current);
            break;
        case PenRelease:
            if (inTransaction_) {
                stamped ? strokeSpaced(previous, current) : strokeSegment(previous, current);
                if (IsEnabled()) {
                    pen_.UpdatePenSource();
                    EmitSignalToGUI(kReportFinished, &current);
                    if (job_.kind == eTaskMorvanePen) {
                        // a workspace left meanwhile dropped the queue: nothing goes back in it
                        if (IsEnabled())
                            requeueAfterRun(i + 1);
                        i = int(working_.size());
                    }
                }
            }
            break;
        case PenJoin: {
            PenEvent end;
            EmitSignalToGUI(kReportStarted, &end);
            if (!inTransaction_)
                break;
            if (end.kind != PenRelease) {
                stampCarry_ = 0;
                penStamp(current.point);
            } else if (stamped) {
                strokeSpaced(end, current);
            } else {
                strokeSegment(end, current);
            }
            break;
        }
        default:
            break;
        }
    }
    if (IsEnabled())
        pen_.UpdatePenSource();
    if (processed > 0)
        lastPenEvent_ = working_[processed];
    working_.clear();
    EmitSignalToGUI(IsEnabled() ? kReportPartial : kReportFailed, nullptr);
}

void Pentimore::strokeSegment(const PenEvent& a, const PenEvent& b)
{
    pen_.PenSegment(float(a.point.x - layerOffset_.x), float(a.point.y - layerOffset_.y),
                    float(b.point.x - layerOffset_.x), float(b.point.y - layerOffset_.y), float(job_.penSize) * 0.5f);
}

void Pentimore::strokeSpaced(const PenEvent& a, const PenEvent& b)
{
    const float ax = float(a.point.x), ay = float(a.point.y), bx = float(b.point.x), by = float(b.point.y);
    if (ax == bx && ay == by)
        return;
    const float percent = job_.penAspect * 100.0f;
    const int k = int(percent < 0 ? std::floor(percent) + 0.5f : percent + 0.5f);
    const float aspectFactor = std::clamp(float(k) / 100.0f, 0.01f, 1.0f);
    const float h = std::clamp(std::clamp(job_.penHardness, 0.0f, 1.0f), 0.2f, 0.8f);
    const float v = (h - 0.2f) / 0.6f;
    const float f = (1.0f - v) * 0.2f + v * 0.1f;
    const float spacing = float(job_.penSize) * f * aspectFactor;

    const float dx = bx - ax, dy = by - ay;
    const float theta = std::atan2(dy, dx);
    const float length = std::sqrt(dx * dx + dy * dy);
    // A point that is no number or infinitely far has no stamps, and must not spoil the carry of
    // the rest of the stroke.
    if (!std::isfinite(length))
        return;
    const float halfPixel = 0.5f / std::max(std::fabs(std::cos(theta)), std::fabs(std::sin(theta)));
    const float w = std::max(halfPixel, spacing);

    const double ux = double(dx) / length, uy = double(dy) / length;
    const double sx = ax - stampCarry_ * ux, sy = ay - stampCarry_ * uy;
    float r = length + stampCarry_;
    if (r - w == r) {
        stampFarSpan(sx, sy, ux, uy, double(w), double(r));
        return;
    }
    for (int i = 1; r >= w; ++i) {
        r -= w;
        if (!IsEnabled()) {
            r = 0;
            break;
        }
        penStamp(DPoint(sx + i * double(w) * ux, sy + i * double(w) * uy));
    }
    stampCarry_ = r;
}

// A remainder so large that single precision cannot count it down (r - w == r) would walk for
// ever. The stamps keep their places s + i w u, counted in double, and only those that can reach
// the map are made: the others would paint nothing.
void Pentimore::stampFarSpan(double sx, double sy, double ux, double uy, double w, double r)
{
    const double count = std::floor(r / w);
    const IRect& bounds = pen_.bounds;
    const double margin = std::max(pen_.brush.footprintWidth, pen_.brush.footprintHeight) / 2.0 + 2.0;
    double lo = 0.0, hi = count * w;
    const auto clip = [&](double origin, double dir, double low, double high) {
        if (std::fabs(dir) < 1e-12) {
            if (origin < low || origin > high)
                hi = -1.0;
            return;
        }
        const double t1 = (low - origin) / dir, t2 = (high - origin) / dir;
        lo = std::max(lo, std::min(t1, t2));
        hi = std::min(hi, std::max(t1, t2));
    };
    clip(sx - layerOffset_.x, ux, bounds.left - margin, bounds.right + margin);
    clip(sy - layerOffset_.y, uy, bounds.top - margin, bounds.bottom + margin);
    stampCarry_ = float(std::fmod(r, w));
    if (bounds.isEmpty() || !(lo <= hi))
        return;
    const double last = std::min(count, std::floor(hi / w));
    for (double i = std::max(1.0, std::ceil(lo / w)); i <= last; ++i) {
        if (!IsEnabled()) {
            stampCarry_ = 0;
            return;
        }
        penStamp(DPoint(sx + i * w * ux, sy + i * w * uy));
    }
}

// ---- Cancel and reports (GUI thread)

void Pentimore::CancelEval()
{
    qDebug("CancelEval()");
    progress().setCanceled(true);
    QMutex* mutex = GetThreadMutex();
    if (!mutex)
        return;
    const auto hasEvent = [](const RetouchJob& job) { return job.hasEvent; };
    {
        QMutexLocker lock(mutex);
        if (std::none_of(pending_.begin(), pending_.end(), hasEvent))
            return;
    }
    // Inside a report the worker waits for this answer and takes nothing meanwhile.
    const bool stop = !inReport();
    if (stop)
        WorkJobContext::Stop(false);
    {
        QMutexLocker lock(mutex);
        // A queued Morvane run ends the stroke's transaction: only the tools' events go.
        pending_.erase(std::remove_if(pending_.begin(), pending_.end(), hasEvent), pending_.end());
    }
    if (stop)
        WorkJobContext::Stop(true);
}

void Pentimore::SignalFromWorkThread(int code, const void* userData)
{
    struct Answering
    {
        Pentimore& filter;
        explicit Answering(Pentimore& f) : filter(f) { ++filter.reportDepth_; }
        ~Answering() { filter.reportEnded(); }
    } answering(*this);
    WorkSpace* ws = GetWorkSpace();
    // The reporting job's kind: the worker waits here, and the GUI's taskKind_ may have moved on.
    const int task = job_.kind;
    transactionKind_ = task;
    if (isPenTask(task)) {
        qDebug("SignalFromWorkThread(%d, ...) - A", code);
        // A stroke being painted is always shown.
        if (panel_ && !form_.btnShowStroke->isChecked()) {
            form_.btnShowStroke->setChecked(true);
            emit strokeVisibleChanged(true);
        }
        switch (code) {
        case kReportPartial:
            FlushDirtyRects();
            break;
        case kReportFailed:
            TransactionRollback();
            break;
        case kReportFinished:
            if (task == eTaskMorvanePen) {
                FlushDirtyRects();
                taskKind_ = eTaskMorvaneRun;
                queueRun(eTaskMorvaneRun);
            } else {
                TransactionCommit(static_cast<const PenEvent*>(userData));
            }
            break;
        case kReportStarted:
            transactionJob_ = job_;
            TransactionBegin(static_cast<PenEvent*>(const_cast<void*>(userData)), 6);
            break;
        default:
            break;
        }
        return;
    }
    qDebug("SignalFromWorkThread(%d, ...) - B", code);
    const int busyMode = isShortTask(task) ? 6 : 10;
    switch (code) {
    case kReportPartial:
        FlushDirtyRects();
        break;
    case kReportFinished:
    case kReportFailed:
        windowJobEnded();
        if (task == eTaskMorvaneRun && ws)
            ws->SetBusy(false, unsigned(busyMode));
        if (code == kReportFinished)
            TransactionCommit(nullptr);
        else
            TransactionRollback();
        if (task == eTaskAreaRun)
            taskKind_ = checkedTaskKind;
        else if (task == eTaskMorvaneRun)
            taskKind_ = eTaskMorvanePen;
        break;
    case kReportStarted:
        windowJobStarted(isShortTask(task) ? 0 : 1);
        if (task == eTaskMorvaneRun) {
            if (ws)
                ws->SetBusy(true, unsigned(busyMode));
            if (targetPlane_)
                stampSource_.copyChannelsRegion(*targetPlane_, channelSet_, transactionRects_, IPoint(0, 0));
        } else {
            transactionJob_ = job_;
            TransactionBegin(nullptr, busyMode);
        }
        break;
    default:
        break;
    }
}

} // namespace Orvex::Document::Filters
