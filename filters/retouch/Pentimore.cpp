#include "filters/retouch/Pentimore.h"

#include "document/layers/RasterLayer.h"
#include "document/workspace/WorkSpace.h"
#include "storage/ChannelId.h"
#include "storage/ChannelType.h"

#include <QCoreApplication>
#include <QAction>
#include <QDebug>
#include <QMutexLocker>

namespace Orvex::Document::Filters {

using DataStorage::DataChannel;
using DataStorage::DataPalette;
using DataStorage::DataPyramid;
using DataStorage::PixelPlane;

namespace {

QString trFilters(const char* text) { return QCoreApplication::translate("DocumentFilters", text); }

DataPalette::ptr_t makePalette(uint32_t value1, uint32_t value2, uint32_t value4)
{
    const uint32_t colors[5] = {0, value1, value2, 0, value4};
    return DataPalette::ptr_t(new DataPalette(colors, 5));
}

} // namespace

Pentimore::Pentimore(bool cropTool)
    : ThreadFilterUI(Layer::TypeRaster), strokeMap_(ISize(0, 0), DataStorage::ChannelU8), pen_(strokeMap_, restore_.dirtyTiles)
{
    cropTool_ = cropTool;
    exclusionPalette_ = makePalette(0, 0xFF00FF00u, 0);
    selectionPalette_ = makePalette(0xFFFF0000u, 0, 0xFFFF0000u);
    exclusionOverlay_ = std::make_unique<DataPyramid>();
    selectionOverlay_ = std::make_unique<DataPyramid>();
    brushStamp_.configure(true, 1.0f, 0.0f, false);
    restore_.snapshot = &workPlane_;
    restore_.strokeMap = &strokeMap_;
    restore_.setJobProgress(&progress());
    restore_.signalToGUI = [this](int code, void* data) { EmitSignalToGUI(code, data); };
    CreatePanel();
    buildToolTable();
    penTool.setFilter(this);
    OnSetDefaults();
    SetAlgorithm(algorithm_);
}

Pentimore::~Pentimore()
{
    StopThread();
    detachWindow();
    if (panel_ && !panel_->parent())
        delete panel_;
    delete palette_;
}

uint32_t Pentimore::activeLayerId() const
{
    const WorkSpace* ws = GetWorkSpace();
    return ws ? ws->GetActiveLayers().ActiveLayerId() : 0u;
}

QString Pentimore::CheckApplicable(WorkSpace* ws)
{
    const QString base = ThreadFilterUI::CheckApplicable(ws);
    if (!base.isEmpty())
        return base;
    const uint32_t channels = ws->GetChangeState();
    if (channels & 0x4000u)
        return trFilters("Not applicable to the mask");
    switch (channels & 0x1ffeu) {
    case 0x2u:
    case 0x1cu:
    case 0x1e0u:
    case 0xe00u:
    case 0x1000u:
        return QString();
    default:
        return trFilters("Not applicable to current channel set");
    }
}

void Pentimore::loadHistoryPlane()
{
    // The History Brush's source: the edited layer as the isolation group found it (layer 1 when
    // no single layer is selected).
    historyPlane_ = PixelPlane();
    WorkSpace* ws = GetWorkSpace();
    const UndoRedo* group = ws && isolationGroup_ != 0 ? ws->GetUndoTree().FindNode(isolationGroup_) : nullptr;
    if (!group || !group->base)
        return;
    const uint32_t id = activeLayerId() ? activeLayerId() : 1u;
    if (auto* raster = qobject_cast<RasterLayer*>(FindRasterLayer(group->base.get(), id).get()))
        if (raster->GetPlane())
            historyPlane_ = *raster->GetPlane();
}

void Pentimore::OnConnectWorkSpace()
{
    // A job of the workspace left may still read the map and planes this rebuilds.
    connectionKept_ = deferPastReport([this] {
        if (connectionKept_ && GetWorkSpace())
            OnConnectWorkSpace();
    });
    if (connectionKept_)
        return;
    ThreadFilterUI::OnConnectWorkSpace();
    WorkSpace* ws = GetWorkSpace();
    working_.clear();
    SyncStrokeMap();
    // Undo and redo bring another record: follow it also without an image window (the workspace
    // reports the undo state to its filter only with one attached).
    if (ws)
        workSpaceChanges_ = connect(ws, &WorkSpace::WorkSpaceChanges, this, [this](int changes) {
            if ((unsigned(changes) & Changes::UndoState) && !inTransaction_)
                SyncStrokeMap();
        });
    if (ws) {
        UndoRedoTree& tree = ws->GetUndoTree();
        const UndoRedo* node = tree.CurrentNode();
        isolationGroup_ = node ? node->id : 0;
        if (isolationGroup_ < 1) {
            isolationGroup_ = ws->CreateIsolationGroup(ClassInfo("FilterName"), ClassInfo("FilterIcon"),
                                                       metaObject()->className(), 4);
            qDebug("OnConnectWorkSpace(): CreateIsolationGroup( %d )", isolationGroup_);
        }
        loadHistoryPlane();
        savedUndoLimit_ = tree.GetLimit();
        ws->SetUndoLimit(25);
    }
    sourceDefined = false;
    offsetFixed = false;
    if (cropAction_ && cropAction_->isChecked()) {
        tools_.front().action->setChecked(true);
        OnToolPaletteTriggered(tools_.front().action);
    }
    Stop(true);
}

void Pentimore::OnDisconnectWorkSpace()
{
    // The workspace forgets its window for a leaving filter without telling it.
    if (window_) {
        detachWindow();
        ThreadFilterUI::OnDetachImageWindow();
    }
    connectionKept_ = false;
    if (keepsSteps()) {
        leaveInsideReport();
        return;
    }
    WorkSpace* ws = GetWorkSpace();
    abandonJobs();
    if (isolationGroup_ && ws) {
        ws->SetUndoLimit(savedUndoLimit_);
        if (ws->GetUndoTree().FindNode(isolationGroup_)) {
            StopJob();
            ws->EndIsolationGroup(isolationGroup_, true, false);
        }
    }
    isolationGroup_ = 0;
    QObject::disconnect(workSpaceChanges_);
    releaseJobData();
    ThreadFilterUI::OnDisconnectWorkSpace();
}

void Pentimore::releaseJobData()
{
    disconnectOverlays();
    exclusionOverlay_ = std::make_unique<DataPyramid>();
    selectionOverlay_ = std::make_unique<DataPyramid>();
    strokeMap_ = DataChannel(ISize(0, 0), DataStorage::ChannelU8);
    pen_.rowBuffer8.clear();
    pen_.rowBuffer16.clear();
    historyPlane_ = PixelPlane();
    workPlane_ = PixelPlane();
    stampSource_ = PixelPlane();
    penAccumulation_ = DataChannel();
    pen_.brushCoverage = DataChannel();
}

// The jobs belong to the document being left, and a running one writes the planes released on the
// way out: the queue goes, the running job is cancelled and awaited (its failure report rolls its
// transaction back on its own document), and a transaction left open without a job (a healing
// stroke whose run was dropped) is rolled back here. Leaving is no failure: no warning box.
void Pentimore::abandonJobs()
{
    if (QMutex* mutex = GetThreadMutex()) {
        QMutexLocker lock(mutex);
        pending_.clear();
    }
    leaving_ = true;
    progress().setCanceled(true);
    Stop(false);
    StopJob(QEventLoop::ExcludeUserInputEvents);
    dropJobs();
}

void Pentimore::dropJobs()
{
    if (QMutex* mutex = GetThreadMutex()) {
        QMutexLocker lock(mutex);
        pending_.clear();
    }
    progress().setCanceled(true);
    if (WorkThread* thread = Thread())
        thread->enabled = false;
    leaving_ = true;
    if (inTransaction_) {
        restore_.errorText.clear();
        TransactionRollback();
    }
    leaving_ = false;
    if (taskKind_ == eTaskMorvaneRun)
        taskKind_ = eTaskMorvanePen;
    else if (taskKind_ == eTaskAreaRun)
        taskKind_ = checkedTaskKind;
}

void Pentimore::OnWorkSpaceChanges(unsigned changes)
{
    WorkSpace* ws = GetWorkSpace();
    if (!ws)
        return;
    if ((changes & Changes::UndoState) && !inTransaction_)
        SyncStrokeMap();
    if (changes & Changes::PositionMoved) {
        const UndoRedo* node = ws->GetUndoTree().CurrentNode();
        isolationGroup_ = node ? node->id : 0;
        loadHistoryPlane();
    }
}

} // namespace Orvex::Document::Filters
