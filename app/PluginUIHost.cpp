// The plug-in build's window around the host's image: the document read from the host's filter
// record when the window is made, the host's selection as the retouching filter's stroke map, the
// composite written back by Apply, and closing with the question whether to apply.
#include "app/PluginUI.h"

#include "app/PostCorrection.h"
#include "app/PostCorrectionSidePanel.h"
#include "app/ProductTexts.h"
#include "app/TestUiDriver.h"
#include "app/detail/MainWindowSettings.h"

#ifdef ORVEX_PLUGIN_BUILD
#include "algorithms/resampling/QtImageFit.h"
#include "app/plugin/HostDocument.h"
#include "app/plugin/HostImageExchange.h"
#include "app/plugin/HostStrokeMap.h"
#include "document/data/DocumentData.h"
#include "document/metadata/MetaData.h"
#include "document/workspace/SceneGraph.h"
#include "filters/retouch/PenMapHolder.h"
#include "gui/docks/OrvexMessageBox.h"

#include "gpu/viewport/FastViewport.h"
#include "gui/widgets/AskSaveChanges.h"
#include "view/ImageWindow.h"
#include "view/Navigator.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include <exception>
#include <functional>
#endif

namespace Orvex {

using namespace MainWindowDetail;

#ifndef ORVEX_PLUGIN_BUILD

void PluginUI::saveChanges() {}

#else

namespace {

bool g_saveRunning = false;

int colorModelOf(uint32_t channels)
{
    switch (channels & 0x3FFFEu & ~(1u << 13) & ~(1u << 14)) {
    case 1u << 1: return 1;
    case (1u << 2) | (1u << 3) | (1u << 4): return 2;
    case (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8): return 3;
    case (1u << 9) | (1u << 10) | (1u << 11): return 4;
    default: return 0;
    }
}

// The selection becomes the stroke map of the document just built (always a new record there).
void attachStrokeMap(Document::FileFormat::DocumentList& documents, DataStorage::DataChannel& mask)
{
    Document::DocumentData::ptr_t& document = documents.entries.front().document;
    Document::MetaData::ptr_t meta = document->GetMetaData();
    if (!meta)
        meta = Document::MetaData::ptr_t(new Document::MetaData());
    else
        Document::MetaData::ptr_t::Detach(meta);
    Document::MetaDataSection::ptr_t& section = meta->GetSectionForEdit(Document::Filters::kPenMapSectionPath);
    if (!section)
        return;
    Document::Filters::PenMapHolder::ptr_t holder(new Document::Filters::PenMapHolder);
    holder->strokeMapCopy.swap(mask);
    section->SetValue(Document::Filters::kPenMapEntry,
                      QVariant::fromValue(Document::VariantDataHolder::ptr_t(holder.get())));
    document->SetMetaData(meta);
}

// Runs its task once, after Qt has handled the window's first expose.
class FirstExpose : public QObject
{
public:
    FirstExpose(QWindow* window, std::function<void()> task) : QObject(window), task_(std::move(task))
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                task_();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> task_;
};

void repaintWhole(GPU::FastViewport* viewport)
{
    if (!viewport)
        return;
    viewport->OnScreenChanged(); // draws everything anew on its next pass
    viewport->Repaint(1);
}

} // namespace

// The host's image is made before the window is first on screen, and what the views were asked
// to draw until then never reached it: both are drawn whole once the window is exposed.
void PluginUI::repaintViewsWhenExposed()
{
    if (QWindow* window = windowHandle())
        new FirstExpose(window, [this] {
            repaintWhole(mainView_->mainViewport());
            repaintWhole(mainNavigator_->viewport());
        });
}

bool PluginUI::loadHostImage(DataStorage::PixelPlane& plane, IRect rect, bool withTransparency)
{
    // outside an entry call there is no host image to read
    if (!Glue::hostRecord())
        return false;
    const DataStorage::PixelFormat format = Glue::hostPlaneFormat(withTransparency);
    if (format.count() == 0)
        return false;
    if (!rect.isEmpty())
        rect = rect.intersected(Glue::hostDocumentRect());
    DataStorage::PixelPlane fresh(format, ISize(rect.width(), rect.height()), Glue::hostModeProfile());
    plane.swap(fresh);
    for (int id = 1; id < 31; ++id)
        if (plane.hasChannel(id) && !Glue::loadPlane(*plane.channelRW(id), id, rect))
            return false;
    return true;
}

// An image no plane can hold (a size past the storage's limits, memory that runs out, a size
// below zero) is as unreadable as one the host refuses. Left to unwind the constructor, the
// exception would destroy the filter before the views that still point at it.
void PluginUI::readHostDocument()
{
    bool read = false;
    try {
        read = installHostDocument();
    } catch (const std::exception& e) {
        qWarning("PU.10b: %s", e.what());
    }
    if (read)
        return;
    GUI::OrvexMessageBox::critical(this, ProductName(), tr("Error loading image data from host application"),
                                   QDialogButtonBox::Ok);
    *result_ = -128;
    trace("PU.10a");
    releaseWindow(false);
    throw "getFromHost";
}

bool PluginUI::installHostDocument()
{
    DataStorage::PixelPlane::ptr_t plane(new DataStorage::PixelPlane());
    if (!loadHostImage(*plane, Glue::hostDocumentRect(), true))
        return false;
    QImage thumbnail;
    toQImage(thumbnail, *plane, 256);
    Plugin::LoadedDocuments documents;
    Document::Layer::ptr_t layer = Plugin::createDocumentWithResolution(documents, 1, plane, thumbnail, -1);
    if (Glue::hostHasMask()) {
        DataStorage::DataChannel mask(plane->size(), DataStorage::ChannelU8);
        IRect bounds;
        if (Glue::loadMask(mask, Glue::hostDocumentRect(), bounds, false)) {
            Plugin::makeStrokeMap(mask, bounds);
            attachStrokeMap(documents, mask);
        }
    }
    if (layer && (Glue::hostLacksOutTransparency() || !Glue::hostHasInTransparency()))
        layer->SetLocks(4);
    const QString name = QFileInfo(Glue::hostDocumentTitle()).fileName();
    postCorrection_->createPostCorrectionLayers(*documents.entries.front().document);
    workspace_->SetDocument(documents, name, true);
    // The window is not shown yet: nothing asks for the composite before the user moves the
    // pointer over it, so it is made now, whole, as after a standalone load.
    if (Document::Detail::ISceneGraph* graph = workspace_->GetSceneGraph())
        graph->Validate(2);
    postCorrection_->documentInstalled();
    connectView();
    const int model = colorModelOf(workspace_->GetDocument()->GetChannelSet());
    if (combinedUI_ && combinedUI_->cbSepia)
        combinedUI_->cbSepia->setEnabled(model != 1);
    updateTitle();
    refreshUndoRedoButtons();
    return true;
}

// A test's user answers the boxes from the start, the read error's among them.
void PluginUI::attachTestDriver()
{
    Platform::TestUiDriver::sProbes probes;
    probes.idle = [this] {
        return workspace_ && workspace_->GetDocument() && filter_ && !workspace_->InTransaction() &&
               workspace_->GetBusyState() == 0 && workspace_->GetFilter().get() == filter_.get() &&
               !filter_->IsRunning();
    };
    probes.modified = [this] { return workspace_ && workspace_->IsModified(); };
    Platform::TestUiDriver::attachIfAsked(this, probes);
}

void PluginUI::saveChanges()
{
    trace("PUI.K0");
    if (g_saveRunning)
        return;
    g_saveRunning = true;
    waitWhileBusy();
    trace("PUI.K1");
    const DataStorage::PixelFormat format = Glue::hostPlaneFormat(false);
    const IRect whole = Glue::hostDocumentRect();
    const DataStorage::PixelPlane& composite = currentComposite();
    bool ok = format.count() > 0 && composite.size() == ISize(whole.width(), whole.height());
    // the document keeps the host's sample type; a channel of another type is converted on the way
    for (int id = 1; ok && id < 31; ++id) {
        if (!format.has(id))
            continue;
        const DataStorage::DataChannel* channel = composite.channel(id);
        if (!channel) {
            ok = false;
            break;
        }
        const DataStorage::ChannelType type = format.type(format.slot(id));
        ok = channel->type() == type ? Glue::putChannel(*channel, id, whole)
                                     : Glue::putChannel(DataStorage::DataChannel(*channel, type), id, whole);
    }
    if (!ok) {
        trace("PUI.K2");
        GUI::OrvexMessageBox::critical(this, ProductName(), tr("Error saving image data back to host application"),
                                       QDialogButtonBox::Ok);
        *result_ = -128;
    } else {
        trace("PUI.K3");
        *result_ = 0;
        close();
    }
    g_saveRunning = false;
}

bool PluginUI::queryClose()
{
    if (!workspace_->IsModified())
        return true;
    const int answer = GUI::askSaveChanges(this, QString());
    if (answer == QMessageBox::Save) {
        saveChanges();
        return *result_ == 0;
    }
    if (answer == QMessageBox::Cancel)
        return false;
    waitWhileBusy();
    return true;
}

#endif

} // namespace Orvex
