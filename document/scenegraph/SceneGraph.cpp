/*
 * Keeps the document's composite up to date, either at once on the calling thread or on a worker.
 * Validate lets the nodes report their changes, marks them dirty in the composite levels and sets
 * up a job; DoWork composites the nodes bottom to top over the dirty area of one level and reports
 * each pass that drew something to SignalFromWorkThread, which ends the validation or asks for
 * another. A job is described in pendingJob_ and executed from runningJob_, where a passCount of
 * -1 means no job. jobFlags_ is the cancel word: bit 1 abandons the job, bit 2 cuts it short
 * because newer changes wait, counted in revalidateCount_.
 */
#include "document/scenegraph/SceneGraph.h"

#include "document/scenegraph/detail/NodeKernels.h"
#include "storage/ChannelId.h"

#include <QCoreApplication>
#include <QMetaType>

#include <cmath>

namespace Orvex::Document::Detail {

using namespace DataStorage;

namespace {

const PixelPlane& emptyPlane()
{
    // Static because callers get a reference, which must outlive the call.
    static const PixelPlane empty;
    return empty;
}

int floorTo64(double v)
{
    // Rounds down for negative values too: 100 gives 64 and -10.5 gives -64.
    return int(std::floor(std::floor(v) / 64.0)) * 64;
}

int ceilTo64(double v)
{
    return int(std::ceil(std::ceil(v) / 64.0)) * 64;
}

IRect toLevel(const IRect& r, int level)
{
    if (level <= 0 || r.isEmpty())
        return r;
    // Rounds outward on either side of zero, unlike a plain integer division. At level 2 the
    // factor is 4, so a left edge of -5 becomes -2 and a right edge of 5 becomes 2.
    const int f = 1 << level;
    auto down = [f](int v) { return v >= 0 ? v / f : -((-v + f - 1) / f); };
    auto up = [f](int v) { return v >= 0 ? (v + f - 1) / f : -((-v) / f); };
    return IRect(down(r.left), down(r.top), up(r.right), up(r.bottom));
}

} // namespace

void RegisterCompositingSceneGraph()
{
    SetSceneGraphFactory([](int priority, int thumbnails) -> ISceneGraph* {
        // Just the low byte of `thumbnails` decides, so 0x100 counts as off.
        return new cSceneGraph(priority, (thumbnails & 0xff) != 0);
    });
}

cSceneGraph::cSceneGraph(int priority, bool thumbnailsEnabled) : thumbnailsEnabled_(thumbnailsEnabled)
{
    static const int once = qRegisterMetaType<Orvex::Document::Detail::eSGValidationMode>(
        "Orvex::Document::Detail::eSGValidationMode");
    (void)once;
    // Queued, so a validation asked for inside a slot or a report starts after that call has
    // returned to the event loop.
    connect(this, &cSceneGraph::DeferredValidate, this, QOverload<>::of(&cSceneGraph::Validate), Qt::QueuedConnection);
    ConnectThread(this, SLOT(SignalFromWorkThread(int, const void*)), false,
                  QThread::Priority(std::clamp(priority, int(QThread::IdlePriority), int(QThread::TimeCriticalPriority))));
}

cSceneGraph::~cSceneGraph()
{
    // The worker has to end first, because DoWork uses the nodes and auxStore_ released below.
    StopThread();
    disconnect(this, nullptr, this, nullptr);
    for (sAnchorSlot& a : anchors_)
        a.node = nullptr;
    thumbnailQueue_.clear();
    auxStore_.Clear();
    nodes_.clear();
}

void cSceneGraph::StopWorker()
{
    StopThread();
}

uint32_t cSceneGraph::CompositeChannels() const
{
    return levels_.empty() ? 0u : levels_[0].plane().channelMask(ChannelMasks::RegionIds);
}

const PixelPlane& cSceneGraph::CompositePlane(int vmode)
{
    // Valid may mean valid at the view's coarser level: Validate itself knows when level 0 is done.
    if (vmode > 1)
        Validate(vmode);
    return levels_.empty() ? emptyPlane() : levels_[0].plane();
}

const PixelPlane& cSceneGraph::BackgroundPlane()
{
    return GetPlane(anchors_[0].layerId, anchors_[0].kind, eSGFullSync);
}

// ---- Validation

bool cSceneGraph::jobBusy()
{
    if (!IsRunning())
        return false;
    QMutex* m = GetThreadMutex();
    if (!m)
        return false;
    QMutexLocker lock(m);
    // HasWork's answer without its hand-over: only the worker moves the pending job into the
    // running one, which the worker reads while it runs.
    return pendingJob_.passCount != -1 && (pendingJob_.document || runningJob_.passCount != -1);
}

void cSceneGraph::Validate(int vmode)
{
    if (state_ < StateStale)
        return;
    deferredPending_ = false;
    // GUI thread only: a running job reads the first node it was queued with.
    firstNode_ = -1;
    const bool mismatch = PyramidMismatch(viewPyramid_, levels_) != 0;
    const bool async = vmode <= eSGViewLevel && viewport_ && !mismatch;
    if (state_ == StateValid) {
        // Valid may refer to the view's level alone. A synchronous caller needs level 0, so with
        // the view at level 2 the state falls back to stale and the job goes on.
        if (revalidateCount_ == 0 && (async || viewPyramid_.currentLevel() == 0))
            return;
        state_ = StateStale;
    }
    if (asyncJob_) {
        if (!async && IsRunning()) {
            // A synchronous request cannot wait for a later restart, so it cancels the running
            // job.
            Stop(false);
            revalidateCount_ = 0;
        } else if (jobBusy()) {
            // morePasses_ is set once the first pass is through, so the visible area gets finished
            // and what is cut short is the second pass.
            if (morePasses_)
                jobFlags_.fetch_or(2);
            ++revalidateCount_;
            // Leaving before Prepare keeps the nodes unchanged while the worker evaluates them;
            // the count makes the end of the job start a new validation.
            return;
        }
    }
    asyncJob_ = async;

    ChannelRegions changes;
    changes.swap(structureChanges_);
    for (size_t i = 0; i < nodes_.size(); ++i) {
        bool here = false;
        // `changes` is handed from node to node, bottom to top, so each sees what was reported
        // below it. The last one to set `here` becomes the possible starting point.
        nodes_[i]->Prepare(changes, true, i == 0, here);
        if (here)
            firstNode_ = int(i);
    }
    levels_.addDirty(changes);

    refreshSelectionOverlay();
    refreshWorkingView();
    if ((workingKind_ == 2 || workingKind_ == 3) && (WorkingDisplayMode() == 4 || WorkingDisplayMode() == 5) &&
        !thumbnailsEnabled_) {
        revalidateCount_ = 0;
        finishValidation(documentObject());
        return;
    }
    if (!asyncJob_) {
        pendingJob_.level = 0;
        jobFlags_ = 0;
        requestedLevel_ = -1;
        pendingJob_.visibleRect = IRect();
        pendingJob_.document = document_;
        pendingJob_.firstNode = firstNode_;
        // Must come before the copy, as it fills in passCount. With an empty visibleRect the
        // result is one pass at most.
        countPasses(pendingJob_);
        runningJob_ = pendingJob_;
        DoWork();
        return;
    }
    if (requestedLevel_ < 0 && vmode == eSGFullAsync)
        requestedLevel_ = 0;
    RunSynchronously(nullptr);
}

void cSceneGraph::finishValidation(const DocumentData* doc)
{
    validatedDocumentId_ = doc ? int32_t(doc->tag()) : 0;
    validatedRootId_ = doc ? int32_t(doc->GetRoot().tag()) : 0;
    // Set before the signal, so a directly connected slot already finds the graph valid.
    state_ = StateValid;
    emit Validated(doc);
}

void cSceneGraph::Stop(bool enable)
{
    // The flag goes up before any waiting, since DoWork tests it between nodes and passes.
    jobFlags_.exchange(enable ? 0 : 1);
    if (!enable && Thread() && QThread::currentThread() != Thread()) {
        // The worker may be blocked in a report. Called from a posted event (a deferred
        // validation, a queued slot), a nested event loop does not deliver that report, so it is
        // served here until the cancelled job has ended.
        while (IsRunning()) {
            QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
            QThread::msleep(1);
        }
    }
    WorkJobContext::Stop(enable);
}

void cSceneGraph::AcceptJob(const void*)
{
    prepareJob();
    // Stop(true) with the worker's mutex already held by the caller.
    jobFlags_.exchange(0);
    if (WorkThread* t = Thread())
        t->enabled = true;
}

void cSceneGraph::prepareJob()
{
    pendingJob_.document = document_;
    pendingJob_.firstNode = firstNode_;
    int level = requestedLevel_;
    if (level < 0) {
        double z = viewport_ ? viewport_->zoomFactor() : 1.0;
        level = levels_.levelForZoom(z);
    } else {
        // A requested level serves for one job; the next follows the zoom again.
        requestedLevel_ = -1;
    }
    level = std::min(level, std::max(0, levelCount() - 1));
    pendingJob_.level = level;
    pendingJob_.visibleRect = IRect();
    if (viewport_ && !levels_.empty()) {
        const DRect r = viewport_->visibleImageRect(true);
        const ISize s = levels_.size();
        const double area = std::max(0.0, r.width()) * std::max(0.0, r.height());
        // A separate visible pass is made when the view covers at most half of the document. For
        // 4000 x 3000 pixels, a view of 2000 x 1500 (3 of 12 million) qualifies and one of 3000 x
        // 2500 does not.
        if (area <= 0.5 * double(s.width) * double(s.height) && !r.isEmpty()) {
            // Widened to multiples of 64 at level 0, then scaled: edges 100 and 700 become 64 and
            // 704, and at level 2 they are 16 and 176.
            const IRect v(floorTo64(r.left), floorTo64(r.top), ceilTo64(r.right), ceilTo64(r.bottom));
            pendingJob_.visibleRect = toLevel(v, level);
        }
    }
    countPasses(pendingJob_);
}

void cSceneGraph::countPasses(sValidationJob& job)
{
    morePasses_ = false;
    job.passCount = 0;
    if (job.level >= 0 && job.level < levelCount() && levels_[job.level].dirty().mask()) {
        // Two passes are the visible part first, then the rest. With nothing dirty the count stays
        // 0, and the job's one report just switches the level.
        job.passCount = job.visibleRect.isEmpty() ? 1 : 2;
    } else {
        job.visibleRect = IRect();
    }
}

bool cSceneGraph::HasWork()
{
    if (pendingJob_.passCount == -1)
        return false;
    if (pendingJob_.document) {
        runningJob_ = pendingJob_;
        // A null document marks the pending job as taken. Until the running job's passCount is -1,
        // further calls still answer true.
        pendingJob_.document = nullptr;
        return true;
    }
    return runningJob_.passCount != -1;
}

void cSceneGraph::DoWork()
{
    const int li = runningJob_.level;
    if (li < 0 || li >= levelCount()) {
        runningJob_.passCount = -1;
        return;
    }
    NodeLevel& L = levels_[li];
    const PixelFormat clearFormat(levels_[0].plane().channelMask(ChannelMasks::RegionIds), ChannelU8);
    const bool onWorker = asyncJob_ && QThread::currentThread() == Thread();
    auto report = [&](int pass, const void* data) {
        if (onWorker)
            EmitSignalToGUI(pass, data);
        else
            SignalFromWorkThread(pass, data);
    };
    if (contentBounds_.size() != size_t(levelCount()))
        contentBounds_.assign(size_t(levelCount()), IRect());
    const int passes = runningJob_.passCount;
    int run = 0;  // passes completed, an empty one included
    bool ended = false;
    for (int p = 0; p < passes && jobFlags_.load() == 0; ++p) {
        if (L.dirty().mask()) {
            ChannelRegions work = L.dirty();
            RectRegion U = work.unitedRegion();
            const unsigned planeChannels = L.plane().channelMask(ChannelMasks::RegionIds);
            // Every channel of the composite is recomputed over the same area.
            if (!U.isEmpty() && planeChannels)
                work.addRegion(planeChannels, U);
            // `work` is what gets composited, `done` what may be called valid afterwards. In the
            // visible pass `work` also covers the effects' margin, which stays dirty for the
            // second pass.
            ChannelRegions done = work;
            if (!runningJob_.visibleRect.isEmpty()) {
                done.clip(runningJob_.visibleRect);
                IRect grown = runningJob_.visibleRect;
                for (const cBaseNodeSG::ptr_t& n : nodes_)
                    n->ExpandByEffects(li, runningJob_.visibleRect, grown);
                grown.intersect(L.rect());
                work.clip(grown);
                U.intersect(grown);
                // Emptied after its last use, so the next pass takes all that is still dirty.
                runningJob_.visibleRect = IRect();
            }
            if (work.mask()) {
                IRect& B = contentBounds_[size_t(li)];
                // Clears the old result before the nodes draw; outside B the plane holds no
                // content.
                if (!B.isEmpty())
                    L.plane().fillRegion(clippedCopy(U, B), nullptr, clearFormat);
                const int first = runningJob_.firstNode;
                int start = 0;
                if (first >= 0 && first < int(nodes_.size()) && nodes_[size_t(first)]->IsLevelValid(li, work))
                    start = first;
                IRect changed;
                for (size_t k = size_t(start); k < nodes_.size() && jobFlags_.load() == 0; ++k)
                    nodes_[k]->Evaluate(L, work, int(k) == start, changed, jobFlags_, auxStore_, nullptr);
                // Leaving before the subtraction keeps the area dirty, so a later job draws it
                // again.
                if (jobFlags_.load() != 0)
                    break;
                if (changed != B) {
                    // Content that shrank leaves a stale strip: with B (0, 0, 100, 100) and
                    // `changed` (0, 0, 60, 100), the part from x = 60 to 100 is cleared.
                    RectRegion R(B);
                    R.subtract(changed);
                    if (!R.isEmpty())
                        L.plane().fillRegion(R, nullptr, clearFormat);
                    B = changed;
                }
            }
            L.dirty().subtract(done);
            run = p + 1;
            // `work` is local to this pass, so the receiver must be finished with it when report
            // returns.
            report(p + 1, &work);
            if (runningJob_.passCount == -1) {
                ended = true;
                break;
            }
        } else {
            // Happens when the visible pass already covered everything dirty. The pass still
            // counts, so the closing report below carries 2 of 2.
            run = p + 1;
        }
        if (jobFlags_.load() != 0)
            break;
        morePasses_ = runningJob_.passCount >= 2;
    }
    morePasses_ = false;
    if (!ended && runningJob_.passCount != -1) {
        if (jobFlags_.load() & 1) {
            runningJob_.passCount = -1;
        } else {
            // Matching passCount to the passes really completed lets the receiver recognise the
            // last report, even for a job cut short.
            runningJob_.passCount = run;
            report(run, nullptr);
        }
    }
    // Comes after the report, because the receiver reads this count to decide on a restart.
    if (jobFlags_.load() != 0)
        revalidateCount_ = 0;
}

void cSceneGraph::SignalFromWorkThread(int pass, const void* userData)
{
    if (userData)
        feedReport(*static_cast<const ChannelRegions*>(userData), runningJob_.level);
    if (pass != runningJob_.passCount)
        return;
    if (pass == 0)
        switchLevel(runningJob_.level);
    runningJob_.passCount = -1;
    // Changes arrived during the job, so its result is outdated: validation is queued again and
    // Validated is not emitted yet.
    if (revalidateCount_ > 0) {
        revalidateCount_ = 0;
        state_ = StateStale;
        emit DeferredValidate();
        return;
    }
    finishValidation(runningJob_.document.data());
}

void cSceneGraph::requestDeferredValidate()
{
    // Several requests before the queued call runs give one validation; Validate resets
    // deferredPending_.
    if (deferredPending_ || state_ < StateStale || revalidateCount_ > 0)
        return;
    if (asyncJob_ && jobBusy()) {
        if (morePasses_)
            jobFlags_.fetch_or(2);
        ++revalidateCount_;
        return;
    }
    state_ = StateStale;
    deferredPending_ = true;
    emit DeferredValidate();
}

void cSceneGraph::Reset()
{
    // The job must be stopped before the nodes it evaluates are released.
    Stop(false);
    state_ = StateReset;
    rootStamp_ = 0;
    document_ = nullptr;
    releaseNodes();
    structureChanges_.clear();
    validatedDocumentId_ = validatedRootId_ = 0;
    pendingJob_.visibleRect = IRect();
    requestedLevel_ = -1;
    pendingJob_.level = 0;
    // Takes back the cancel bit set by Stop(false), with which DoWork would skip its passes.
    jobFlags_ = 0;
}

void cSceneGraph::releaseNodes()
{
    nodes_.clear();
}

} // namespace Orvex::Document::Detail
