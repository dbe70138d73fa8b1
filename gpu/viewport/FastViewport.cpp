// FastViewport: construction, sources and decorations, the widget, the effect scheme, the caption,
// repaint scheduling and the slots of sources, decorations and the widget. Geometry is in
// FastViewportGeometry.cpp, the frame's passes in FastViewportPaint.cpp.
#include "gpu/viewport/FastViewport.h"

#include "cmm/manager/ManagerCMM_Profile.h"
#include "gpu/base/GpuLog.h"
#include "gpu/blur/InterleavedBlur.h"
#include "gpu/context/D3D.h"
#include "gpu/decoration/ShapeImage.h"
#include "gpu/viewport/DrawItems.h"
#include "gpu/widget/GPUWidget.h"
#include "gui/styles/ExtendedPalette.h"
#include "storage/PixelPlane.h"
#include "storage/StorageLog.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <cstdlib>

namespace Orvex::GPU {

using DataStorage::DataPyramid;

namespace {

// Registers the value types by the exact names used in the SIGNAL and SLOT strings, which Qt looks
// up when such an argument has to be queued. The work sits in the initialiser of a function-local
// static, so it runs once however many viewports are constructed.
void registerTypes()
{
    static const bool once = [] {
        qRegisterMetaType<Orvex::CMM::cProfile::ptr_t>("Orvex::CMM::cProfile::ptr_t");
        qRegisterMetaType<Orvex::DPoint>("Orvex::DPoint");
        qRegisterMetaType<Orvex::ISize>("Orvex::ISize");
        qRegisterMetaType<Orvex::DAffineTransform>("Orvex::DAffineTransform");
        return true;
    }();
    (void)once;
}

// A 32-bit ARGB image as a plane of red, green, blue and transparency.
DataStorage::PixelPlane planeFromImage(const QImage& image)
{
    using namespace DataStorage;
    // Format_ARGB32 is not premultiplied, so the colour samples are independent of alpha. On a
    // little-endian machine a pixel lies in memory as blue, green, red, alpha, which gives the
    // byte offsets 0 to 3 below: the red of pixel 2 is at row[4 * 2 + 2], byte 10.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    PixelPlane plane((ChannelMasks::Color & 0x1Cu) | channelBit(ChannelIds::Alpha), ChannelU8,
                     ISize(argb.width(), argb.height()));
    for (ChannelId id : {ChannelIds::Blue, ChannelIds::Green, ChannelIds::Red, ChannelIds::Alpha}) {
        const int byte = id == ChannelIds::Blue ? 0 : id == ChannelIds::Green ? 1 : id == ChannelIds::Red ? 2 : 3;
        // The samples of one channel are packed without row padding, so the stride handed to
        // setData is the width and not the bytesPerLine of the image.
        std::vector<uint8_t> samples(size_t(argb.width()) * size_t(argb.height()));
        for (int y = 0; y < argb.height(); ++y) {
            const uint8_t* row = argb.constScanLine(y);
            for (int x = 0; x < argb.width(); ++x)
                samples[size_t(y) * size_t(argb.width()) + size_t(x)] = row[4 * x + byte];
        }
        if (DataChannel* c = plane.channelRW(id))
            setData(*c, plane.rect(), samples.data(), unsigned(argb.width()));
    }
    return plane;
}

}  // namespace

FastViewport::FastViewport()
{
    registerTypes();
    // SourceUpdated() compares the object name with "NavigatorViewport" to choose its repaint
    // delay. A viewport that keeps this default name gets the short one.
    setObjectName(QStringLiteral("FastViewport"));
    clock_.start();
    clockBase_ = 0;
    backgroundColor_ = Style::extendedColor(66, QColor(136, 136, 136));
    captionColor_ = Style::extendedColor(33, QColor(255, 255, 255, 160));
    captionFont_ = QFont(QStringLiteral("Verdana"));
    captionFont_.setWeight(75);
    captionFont_.setItalic(false);
    captionFont_.setPixelSize(30);
    captionFont_.setStyleStrategy(QFont::StyleStrategy(QFont::PreferQuality | QFont::PreferAntialias));
    selection_.color1 = Qt::white;
    selection_.color2 = Qt::black;
    selection_.size = 4;
    overlay_.color1 = QColor(240, 240, 200);
    overlay_.color2 = QColor(15, 15, 15);
    overlay_.size = 4;
    checker_.color1 = QColor(214, 214, 214);
    checker_.color2 = QColor(255, 255, 255);
    checker_.size = 8;

    // The caption starts with an empty image, which renderCaption() later replaces through
    // UpdateImage(). It is not yet in decorations_; it joins the list the first time there is text
    // to show.
    captionDecoration_.Reset(2, 1.0f, false, 1);
    captionDecoration_.AddImage(DataStorage::PixelPlane(), IRect(), DPoint(0, 0), true, 1);
    captionDecoration_.Refresh();
    // The profile manager may not exist, in which case the viewport simply gets no profile
    // notifications.
    if (DataStorage::cManagerCMM_Profile* m = DataStorage::cManagerCMM_Profile::instance())
        connect(m, SIGNAL(ProfileChanged(Orvex::CMM::cProfile::ptr_t, Orvex::CMM::cProfile::ptr_t)), this,
                SLOT(MonitorProfileChanged(Orvex::CMM::cProfile::ptr_t, Orvex::CMM::cProfile::ptr_t)));
}

FastViewport::~FastViewport()
{
    stopTimer();
    // The caption's destroyed signal is connected to DecorationDestroyed() once it is in the list.
    // The connection has to go while decorations_ is still intact, or the caption's own
    // destruction would look like a decoration dying while connected.
    if (std::find(decorations_.begin(), decorations_.end(), &captionDecoration_) != decorations_.end()) {
        disconnect(&captionDecoration_, nullptr, this, nullptr);
        captionDecoration_.SetConnected(false);
    }
    // The items are owned here and deleted, while their sources are only disconnected. Decorations
    // in the list below are likewise disconnected and not deleted.
    for (DrawItemWO* item : items_) {
        if (QObject* s = item->GetSource())
            disconnect(s, nullptr, this, nullptr);
        delete item;
    }
    items_.clear();
    for (Decoration* d : decorations_)
        disconnect(d, nullptr, this, nullptr);
    decorations_.clear();
    if (widget_)
        disconnect(widget_, nullptr, this, nullptr);
}

// ---------------------------------------------------------------- lookups

DrawItemWO* FastViewport::itemOf(const QObject* source) const
{
    // A linear search by identity of the source object. Each source has at most one item, since
    // connectSource() refuses a second connection, so the first match is the only one.
    if (!source)
        return nullptr;
    for (DrawItemWO* item : items_)
        if (item->GetSource() == source)
            return item;
    return nullptr;
}

const DrawItemWO* FastViewport::itemOfSource(const QObject* source) const { return itemOf(source); }

// Returns the visible item of kind 0. Several base images may be connected, but connectSource(),
// setSourceVisible() and setSourceKind() keep all but one hidden, so the first visible one is the
// base. Null means that no base is shown.
DrawItemWO* FastViewport::baseItem() const
{
    for (DrawItemWO* item : items_)
        if (item->GetKind() == 0 && item->IsVisible())
            return item;
    return nullptr;
}

bool FastViewport::IsConnected(const DataPyramid* source) const
{
    if (!source) {
        qCWarning(lcGpu, "FastViewport::IsConnected(DataPyramid==nullptr)");
        return false;
    }
    return itemOf(source) != nullptr;
}

// The connected flag alone does not tell which viewport holds the decoration, so the lists are
// searched as well. A decoration counts both as an entry of decorations_ and as the source of a
// draw item.
bool FastViewport::IsConnected(const Decoration* decoration) const
{
    if (!decoration) {
        qCWarning(lcGpu, "FastViewport::IsConnected(Decoration==nullptr)");
        return false;
    }
    if (!decoration->isConnected())
        return false;
    return std::find(decorations_.begin(), decorations_.end(), decoration) != decorations_.end() ||
           itemOf(decoration) != nullptr;
}

// Both switches must be on: the widget's own visibility and the viewport's shown_, which show()
// and hide() set. Repaint() drops requests while this is false.
bool FastViewport::isShown() const { return widget_ && widget_->isVisible() && shown_; }

// Null without a widget, so callers have to allow for a missing context.
D3D* FastViewport::deviceContext() const { return widget_ ? widget_->currentContext() : nullptr; }

GPUCaps* FastViewport::gpuCaps() const { return widget_ ? widget_->currentCaps() : nullptr; }

// ---------------------------------------------------------------- sources

void FastViewport::insertAfterClass(DrawItemWO* item, int cls)
{
    // items_ is kept sorted by ascending kindClass(). The scan passes the item's own class too, so
    // the new item becomes the last of its class: with classes 0, 0, 1, 2 and cls 1 it goes in at
    // index 3.
    auto it = items_.begin();
    while (it != items_.end() && kindClass((*it)->GetKind()) <= cls)
        ++it;
    items_.insert(it, item);
}

// Inserts without breaking the class order of items_. The anchor and order decide the place only
// inside one class: order 1 means after the anchor, any other value before it. With an anchor of
// another class the item goes to the end of its class nearest the anchor. An anchor that is null
// or not connected leaves the choice to order alone: 1 for the end of the class, otherwise its
// start.
void FastViewport::insertItem(DrawItemWO* item, int kind, int order, const QObject* anchor)
{
    const int c = kindClass(kind);
    auto anchorIt = std::find_if(items_.begin(), items_.end(),
                                 [&](DrawItemWO* i) { return anchor && i->GetSource() == anchor; });
    if (anchorIt != items_.end()) {
        const int a = kindClass((*anchorIt)->GetKind());
        if (c == a) {
            items_.insert(order == 1 ? anchorIt + 1 : anchorIt, item);
            return;
        }
        if (c < a) {
            insertAfterClass(item, c);
            return;
        }
        // The new class lies above the anchor's, so the start of the class is the place closest to
        // the anchor. With classes 0, 0, 2, 2, an anchor at index 1 and a new item of class 2, the
        // item goes in at index 2.
        auto it = items_.begin();
        while (it != items_.end() && kindClass((*it)->GetKind()) < c)
            ++it;
        items_.insert(it, item);
        return;
    }
    if (order == 1) {
        insertAfterClass(item, c);
        return;
    }
    auto it = items_.begin();
    while (it != items_.end() && kindClass((*it)->GetKind()) < c)
        ++it;
    items_.insert(it, item);
}

// These connections belong to the source and not to its draw item, so setSourceKind() can replace
// the item without connecting again.
void FastViewport::connectSourceSignals(DataPyramid* pyramid)
{
    connect(pyramid, SIGNAL(Updated(int)), this, SLOT(SourceUpdated(int)));
    connect(pyramid, SIGNAL(Recreated(int)), this, SLOT(SourceRecreated(int)));
    connect(pyramid, SIGNAL(PaletteChanged(int)), this, SLOT(SourceFullRepaint(int)));
    connect(pyramid, SIGNAL(ProfileChanged(int)), this, SLOT(SourceFullRepaint(int)));
    connect(pyramid, SIGNAL(destroyed(QObject*)), this, SLOT(SourceDestroyed(QObject*)));
}

void FastViewport::connectSource(DataPyramid* pyramid, const DPoint& offset, int kind, float opacity, int order,
                                 DataPyramid* anchor)
{
    if (!pyramid)
        return;
    if (itemOf(pyramid)) {
        qCWarning(lcGpu, "Attempt connect data source twice");
        return;
    }
    // Must be read before the new item is inserted, because baseItem() would then find the new
    // item itself.
    const bool hadBase = kind == 0 && baseItem() != nullptr;
    DrawItemWO* item = kind == 8 ? static_cast<DrawItemWO*>(new SelectionDI(this, pyramid, offset))
                                 : static_cast<DrawItemWO*>(new VirtualImage(this, pyramid, offset, kind, opacity));
    // A further base image joins hidden, so the one already shown keeps its place and the view is
    // not laid out anew.
    if (hadBase)
        item->SetVisible(false);
    insertItem(item, kind, order, anchor);
    connectSourceSignals(pyramid);
    if (kind == 0 && !hadBase)
        initBaseView();
    if (item->IsVisible()) {
        fullRepaint_ = true;
        Repaint(1);
    }
}

// Promotes the first remaining base item in list order. Callers pass the item that is leaving or
// being hidden as the exception, since it may still be in items_ and would otherwise be shown
// again.
void FastViewport::showFirstBase(const DrawItemWO* except)
{
    for (DrawItemWO* i : items_)
        if (i != except && i->GetKind() == 0) {
            i->SetVisible(true);
            return;
        }
}

// Textures can be released only with their context current, so this has to run before the item is
// deleted. Each MakeCurrent() is paired with a DoneCurrent(), also when it failed.
void FastViewport::releaseItemGPU(DrawItemWO* item)
{
    if (item->HasTextures() && widget_ && widget_->MakeCurrent()) {
        item->ReleaseGPU(this);
        widget_->DoneCurrent();
    } else if (item->HasTextures() && widget_) {
        widget_->DoneCurrent();
    }
}

void FastViewport::disconnectSource(QObject* source)
{
    DrawItemWO* item = itemOf(source);
    if (!item) {
        qCWarning(lcGpu, "Data source not connected to this viewport");
        return;
    }
    const bool wasVisible = item->IsVisible();
    const bool wasBase = wasVisible && item->GetKind() == 0;
    // The successor is shown while the old item is still in the list, but initBaseView() waits
    // until the old one is erased, so the layout works on the final list.
    if (wasBase) {
        fullRepaint_ = true;
        item->SetVisible(false);
        showFirstBase(item);
    }
    disconnect(source, nullptr, this, nullptr);
    items_.erase(std::find(items_.begin(), items_.end(), item));
    releaseItemGPU(item);
    if (wasBase)
        initBaseView();
    delete item;
    if (wasVisible) {
        fullRepaint_ = true;
        Repaint(1);
    }
}

// Drops all sources and decorations under one MakeCurrent(), and takes the context only if
// something holds textures. The caption is the exception: it belongs to the viewport and not to a
// client, so it is put back afterwards with its earlier visibility.
void FastViewport::disconnectAll()
{
    bool needGPU = false;
    for (DrawItemWO* i : items_)
        needGPU = needGPU || i->HasTextures();
    for (Decoration* d : decorations_)
        needGPU = needGPU || d->HasTextures();
    bool current = false;
    if (needGPU && widget_)
        current = widget_->MakeCurrent();
    bool baseWent = false;
    for (DrawItemWO* i : items_) {
        if (QObject* s = i->GetSource())
            disconnect(s, nullptr, this, nullptr);
        if (current && i->HasTextures())
            i->ReleaseGPU(this);
        baseWent = baseWent || (i->IsVisible() && i->GetKind() == 0);
        delete i;
    }
    items_.clear();
    bool hadCaption = false, captionShown = false;
    for (Decoration* d : decorations_) {
        if (d == &captionDecoration_) {
            hadCaption = true;
            captionShown = d->flags() & Decoration::Shown;
        }
        disconnect(d, nullptr, this, nullptr);
        if (current && d->HasTextures())
            d->ReleaseGPU(this);
        d->SetConnected(false);
    }
    decorations_.clear();
    if (needGPU && widget_)
        widget_->DoneCurrent();
    // The loop above cut the caption's signals and cleared its connected flag, so both are
    // restored here along with its list entry. Its GPU data may have been released, but its image
    // and text are left alone.
    if (hadCaption) {
        decorations_.push_back(&captionDecoration_);
        connect(&captionDecoration_, SIGNAL(destroyed(QObject*)), this, SLOT(DecorationDestroyed(QObject*)));
        connect(&captionDecoration_, SIGNAL(Repaint(bool)), this, SLOT(DecorationUpdated(bool)));
        captionDecoration_.SetVisible(captionShown);
        captionDecoration_.SetConnected(true);
    }
    fullRepaint_ = true;
    if (isShown())
        Repaint(1);
    if (baseWent)
        initBaseView();
}

// Shows or hides a source and keeps one base visible: showing a base hides the current one first,
// hiding it promotes another. Without repaint the change is only recorded, with fullRepaint_ set;
// the new layout and the frame are then up to the caller.
void FastViewport::setSourceVisible(QObject* source, bool visible, bool repaint)
{
    DrawItemWO* item = itemOf(source);
    bool layout = false;
    if (item) {
        if (visible && !item->IsVisible()) {
            if (item->GetKind() == 0)
                if (DrawItemWO* base = baseItem())
                    base->SetVisible(false);
            fullRepaint_ = true;
            item->SetVisible(true);
            layout = item->GetKind() == 0;
        } else if (!visible && item->IsVisible()) {
            fullRepaint_ = true;
            item->SetVisible(false);
            if (item->GetKind() == 0)
                showFirstBase(item);
            layout = item->GetKind() == 0;
        } else if (!visible) {
            return;
        }
    }
    if (repaint) {
        if (layout)
            initBaseView();
        Repaint(1);
    }
}

void FastViewport::setSourceKind(QObject* source, int kind, bool repaint)
{
    DrawItemWO* item = itemOf(source);
    if (!item || item->GetKind() == kind)
        return;
    const int oldKind = item->GetKind();
    // Within a class the drawing order does not change, so the item keeps its place and just takes
    // the new kind.
    if (kindClass(kind) == kindClass(oldKind)) {
        item->SetKind(kind);
    } else {
        const bool wasBase = item->IsVisible() && oldKind == 0;
        // Read before the item leaves the list; it tells further down whether a change to kind 0
        // brings in the first base and so needs a new layout.
        const bool hadBase = baseItem() != nullptr;
        items_.erase(std::find(items_.begin(), items_.end(), item));
        if (wasBase)
            showFirstBase(item);
        // A visible base stays in charge, so an item that turns into a base beside it is hidden.
        if (kind == 0 && baseItem())
            item->SetVisible(false);
        // Kind 8 is drawn by SelectionDI and the other kinds by VirtualImage. Crossing that border
        // therefore needs a new object, while between other kinds SetKind() is enough.
        if (oldKind != 8 && kind != 8) {
            item->SetKind(kind);
        } else {
            // Everything the new item needs is read before the old one is deleted. SelectionDI
            // reports opacity 1, so an item that leaves kind 8 starts out fully opaque.
            releaseItemGPU(item);
            const DPoint offset = item->GetOffset();
            const float opacity = item->GetOpacity();
            const bool hidden = !item->IsVisible() || (kind == 0 && baseItem());
            DataPyramid* pyramid = item->pyramid();
            delete item;
            item = kind == 8 ? static_cast<DrawItemWO*>(new SelectionDI(this, pyramid, offset))
                             : static_cast<DrawItemWO*>(new VirtualImage(this, pyramid, offset, kind, opacity));
            if (hidden)
                item->SetVisible(false);
        }
        insertAfterClass(item, kindClass(kind));
        if (wasBase || (kind == 0 && !hadBase))
            initBaseView();
    }
    if (item->IsVisible()) {
        fullRepaint_ = true;
        if (repaint)
            Repaint(1);
    }
}

void FastViewport::setSourceOpacity(QObject* source, float opacity, bool repaint)
{
    DrawItemWO* item = itemOf(source);
    if (!item)
        return;
    const int k = item->GetKind();
    // Opacity applies to kinds 1, 2 and 7; a request for another kind is ignored without a
    // warning.
    if (k != 1 && k != 2 && k != 7)
        return;
    if (item->GetOpacity() == opacity)
        return;
    item->SetOpacity(opacity);
    if (item->IsVisible()) {
        fullRepaint_ = true;
        if (repaint)
            Repaint(1);
    }
}

void FastViewport::setSourceChannels(QObject* source, unsigned channels, bool repaint)
{
    DrawItemWO* item = itemOf(source);
    // The new channel set is refused while the pyramid has no levels, and an unchanged one would
    // cause a needless reload.
    if (!item || !item->pyramid() || item->pyramid()->levelCount() == 0 || item->GetChannels() == channels)
        return;
    item->SetChannels(channels);
    // What was loaded belongs to the old channel set, so the whole item is reloaded and not just
    // its changed parts.
    item->Reload(0);
    if (item->IsVisible()) {
        fullRepaint_ = true;
        if (repaint)
            Repaint(1);
    }
}

// Unites the outline bounds of the visible selections in image coordinates, each moved by its
// item's offset, then clips the result to the image. Bounds from 10 to 50 with an offset of -20
// become -10 to 30 and are cut to 0 to 30.
DRectT FastViewport::selectionBounds() const
{
    DRectT u;
    for (DrawItemWO* i : items_) {
        if (i->GetKind() != 8 || !i->IsVisible())
            continue;
        DRectT b = static_cast<SelectionDI*>(i)->bounds();
        if (b.isEmpty())
            continue;
        b.translate(i->GetOffset().x, i->GetOffset().y);
        u = u.isEmpty() ? b : u.united(b);
    }
    if (u.isEmpty())
        return DRectT();
    const ISize s = imageSize();
    u.left = std::max(u.left, 0.0);
    u.top = std::max(u.top, 0.0);
    u.right = std::min(u.right, double(s.width));
    u.bottom = std::min(u.bottom, double(s.height));
    return u;
}

// ---------------------------------------------------------------- decorations

void FastViewport::connectDecoration(Decoration* decoration, int order, Decoration* anchor)
{
    // Keeps decorations_ sorted by ascending order() and uses the anchor to choose a place among
    // equals. The order argument means after the anchor when 1 and before it otherwise; without a
    // usable anchor it selects the end or the start of the group with the same order().
    if (!decoration)
        return;
    if (decoration->isConnected() &&
        (std::find(decorations_.begin(), decorations_.end(), decoration) != decorations_.end() ||
         itemOf(decoration))) {
        qCWarning(lcGpu, "Attempt connect decoration twice");
        return;
    }
    const int n = decoration->order();
    auto candidate = std::find(decorations_.begin(), decorations_.end(), anchor);
    if (!anchor)
        candidate = decorations_.end();
    // From here on candidate is the element to insert in front of, so for order 1 it moves one
    // past the anchor.
    if (order == 1 && candidate != decorations_.end())
        ++candidate;
    if (candidate != decorations_.end() && (*candidate)->order() == n) {
        decorations_.insert(candidate, decoration);
    } else {
        // The candidate is in another group, so the side of the own group that faces it is taken:
        // the end if the candidate sorts higher, the start if it sorts lower.
        if (candidate != decorations_.end())
            order = n < (*candidate)->order() ? 1 : 0;
        // The first element with order() >= n + 1 marks the end of group n, the first with order()
        // >= n its start. For orders 1, 2, 2, 3 and n = 2 that gives index 3 or index 1.
        const int bound = order == 1 ? n + 1 : n;
        auto it = std::find_if(decorations_.begin(), decorations_.end(), [&](Decoration* d) { return d->order() >= bound; });
        decorations_.insert(it, decoration);
    }
    connect(decoration, SIGNAL(destroyed(QObject*)), this, SLOT(DecorationDestroyed(QObject*)));
    connect(decoration, SIGNAL(Repaint(bool)), this, SLOT(DecorationUpdated(bool)));
    decoration->SetConnected(true);
    if (decoration->hasVisibleShapes()) {
        fullRepaint_ = true;
        Repaint(1);
    }
}

// A decoration may stand in decorations_ or be the source of a draw item, so both are tried. Its
// textures are released while the context is current and before the connected flag is cleared; the
// decoration itself is not deleted.
void FastViewport::disconnectDecoration(Decoration* decoration)
{
    if (!decoration)
        return;
    auto it = std::find(decorations_.begin(), decorations_.end(), decoration);
    if (it != decorations_.end()) {
        decorations_.erase(it);
    } else if (DrawItemWO* item = itemOf(decoration)) {
        items_.erase(std::find(items_.begin(), items_.end(), item));
        delete item;
    } else {
        qCWarning(lcGpu, "Decoration not connected to this viewport");
        return;
    }
    disconnect(decoration, nullptr, this, nullptr);
    if (decoration->HasTextures() && widget_) {
        if (widget_->MakeCurrent())
            decoration->ReleaseGPU(this);
        widget_->DoneCurrent();
    }
    decoration->SetConnected(false);
    if (decoration->hasVisibleShapes()) {
        fullRepaint_ = true;
        Repaint(1);
    }
}

// ---------------------------------------------------------------- widget and cursor

void FastViewport::releasePatterns()
{
    // Clearing valid together with the texture marks the pattern as one to be built again before
    // its next use.
    for (sPattern* p : {&selection_, &overlay_, &checker_}) {
        p->texture.release();
        p->valid = false;
    }
}

// Moves the viewport to another widget, or detaches it when w is null. Textures belong to the old
// widget's context, so they are released there before widget_ changes.
void FastViewport::setWidget(GPUWidget* w)
{
    if (w == widget_)
        return;
    if (widget_) {
        disconnect(widget_, nullptr, this, nullptr);
        if (widget_->IsGPUValid()) {
            const bool current = widget_->MakeCurrent();
            // Validity is tested again because making the context current can itself reveal that
            // the device is gone.
            if (current && widget_->IsGPUValid()) {
                for (DrawItemWO* i : items_)
                    i->ReleaseGPU(this);
                for (Decoration* d : decorations_)
                    d->ReleaseGPU(this);
                releasePatterns();
            }
            widget_->DoneCurrent();
        }
        monitorProfile_.reset();
    }
    widget_ = w;
    if (!w)
        return;
    connect(w, SIGNAL(ScreenChanged()), this, SLOT(OnScreenChanged()));
    connect(w, SIGNAL(VisibleChanged(bool)), this, SLOT(OnVisibleChanged(bool)));
    connect(w, SIGNAL(CleanupGPU(bool)), this, SLOT(OnCleanupGPU(bool)));
    connect(w, SIGNAL(TestPaintGPU(bool, int*, int*)), this, SLOT(OnTestPaintGPU(bool, int*, int*)));
    connect(w, SIGNAL(PaintGPU()), this, SLOT(OnPaintGPU()));
    CMM::cProfile::ptr_t display;
    if (DataStorage::cManagerCMM_Profile* m = DataStorage::cManagerCMM_Profile::instance())
        display = m->profile(DataStorage::cManagerCMM_Profile::displayProfileName(w->screen()));
    // MonitorProfileChanged() accepts a change only if the old profile it is given is the one
    // held, so the held profile is passed to get through that test. If both are the same it
    // returns without a repaint, hence the explicit update request after it.
    MonitorProfileChanged(display, monitorProfile_);
    w->RequestUpdate();
}

void FastViewport::setCursor(const QCursor& cursor)
{
    if (widget_)
        widget_->SetViewCursor(cursor);
}

void FastViewport::setBlankCursor()
{
    if (widget_)
        widget_->SetBlankCursor();
}

// ---------------------------------------------------------------- effect scheme

void FastViewport::setPattern(sPattern& p, const QColor& a, const QColor& b, int size, int effect)
{
    // The texture is only marked as out of date, so no GPU context is needed and the setter also
    // works without a widget. Listeners are told even while the viewport is hidden, but not when
    // nothing changed.
    if (p.color1 == a && p.color2 == b && p.size == size)
        return;
    p.color1 = a;
    p.color2 = b;
    p.size = size;
    p.valid = false;
    if (isShown()) {
        fullRepaint_ = true;
        Repaint(1);
    }
    emit EffectSchemeChanged(effect);
}

void FastViewport::setColour(QColor& field, const QColor& c, int effect)
{
    if (c == field)
        return;
    field = c;
    if (isShown()) {
        fullRepaint_ = true;
        Repaint(1);
    }
    emit EffectSchemeChanged(effect);
}

void FastViewport::setBackgroundColor(const QColor& c) { setColour(backgroundColor_, c, 0); }

void FastViewport::setMaskColor(const QColor& c) { setColour(maskColor_, c, 3); }

// The last argument is the effect number sent with EffectSchemeChanged: 0 background, 1 checker, 2
// overlay, 3 mask colour, 4 selection.
void FastViewport::setEffectScheme(const QColor& a, const QColor& b, int size) { setPattern(checker_, a, b, size, 1); }
void FastViewport::setOverlayPattern(const QColor& a, const QColor& b, int size) { setPattern(overlay_, a, b, size, 2); }
void FastViewport::setSelectionPattern(const QColor& a, const QColor& b, int size) { setPattern(selection_, a, b, size, 4); }

void FastViewport::effectScheme(QColor& a, QColor& b, int& size) const
{
    a = checker_.color1;
    b = checker_.color2;
    size = checker_.size;
}

void FastViewport::overlayPattern(QColor& a, QColor& b, int& size) const
{
    a = overlay_.color1;
    b = overlay_.color2;
    size = overlay_.size;
}

void FastViewport::selectionPattern(QColor& a, QColor& b, int& size) const
{
    a = selection_.color1;
    b = selection_.color2;
    size = selection_.size;
}

// ---------------------------------------------------------------- caption

void FastViewport::setCaption(const QString& text)
{
    if (text == caption_)
        return;
    caption_ = text;
    // The order matters: the layout needs the bounds of the newly rendered image and returns early
    // if rendering has hidden the caption.
    renderCaption();
    layoutCaption();
}

// Draws the text into an image, lays a blurred halo under it and hands the result to the caption
// decoration. Empty text, or text that measures to nothing, just hides the decoration, which stays
// connected for later use.
void FastViewport::renderCaption()
{
    if (caption_.isEmpty()) {
        captionDecoration_.SetVisible(false);
        return;
    }
    const QSize measured = QFontMetrics(captionFont_).size(0, caption_);
    // Leaves two pixels on each side for the halo; the text is drawn at offset 2, 2 to match. Text
    // of 100 x 36 gives an image of 104 x 40.
    const QSize size(measured.width() + 4, measured.height() + 4);
    if (measured.isEmpty() || size.isEmpty()) {
        captionDecoration_.SetVisible(false);
        return;
    }
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHints(QPainter::TextAntialiasing | QPainter::Antialiasing);
        p.setFont(captionFont_);
        p.setPen(captionColor_);
        p.drawText(QPoint(2, QFontMetrics(captionFont_).ascent() + 2), caption_);
    }
    // A black halo under the text: the alpha blurred, laid under the colour.
    const int w = image.width(), h = image.height();
    std::vector<uint8_t> mask(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            mask[size_t(y) * size_t(w) + size_t(x)] = uint8_t(qAlpha(row[x]));
    }
    const uint8_t flag = 1;
    blurInterleaved(mask.data(), w, mask.data(), w, 1, &flag, nullptr, nullptr, 1.5f, 1.5f, IRect(0, 0, w, h),
                    ISize(w, h), nullptr, -1);
    const double cr = captionColor_.redF(), cg = captionColor_.greenF(), cb = captionColor_.blueF();
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const uint8_t mv = mask[size_t(y) * size_t(w) + size_t(x)];
            // Skipping empty mask pixels also keeps the division by a below valid, since a is at
            // least m.
            if (mv == 0)
                continue;
            const double m = mv * 0.003921569, t = qAlpha(row[x]) * 0.003921569;
            // Puts the text with alpha t over black with alpha m and divides by the joint alpha,
            // because the image is not premultiplied. With 128 for both mask and text, a is about
            // 0.752, so a white text pixel becomes grey 170 with alpha 192.
            const double a = m + t - m * t;
            auto channel = [&](double c) { return int((0.0 * m * (1 - t) + c * t) / a * 255 + 0.5); };
            row[x] = qRgba(channel(cr), channel(cg), channel(cb), int(a * 255 + 0.5));
        }
    }
    const DataStorage::PixelPlane plane = planeFromImage(image);
    captionDecoration_.BeginUpdate();
    captionDecoration_.SetShapeOpacity(1, float(captionColor_.alphaF()));
    captionDecoration_.UpdateImage(1, plane, plane.rect(), DPoint(0, 0));
    captionDecoration_.EndUpdate();
    if (std::find(decorations_.begin(), decorations_.end(), &captionDecoration_) == decorations_.end())
        connectDecoration(&captionDecoration_, 1, nullptr);
    captionDecoration_.SetVisible(true);
}

// Places the caption in viewport pixels. Left and top win over right and bottom, and without
// either the caption is centred and the margin ignored. A caption 200 wide in a viewport of 800
// starts at 300 when centred, or at 590 when right-aligned with a margin of 10.
void FastViewport::layoutCaption()
{
    if (!(captionDecoration_.flags() & Decoration::Shown))
        return;
    const DRectT b = captionDecoration_.bounds();
    const double cw = b.width(), ch = b.height();
    const int w = viewportWidth(), h = viewportHeight();
    double x, y;
    if (captionAlignment_ & Qt::AlignLeft)
        x = captionMarginX_;
    else if (captionAlignment_ & Qt::AlignRight)
        x = w - captionMarginX_ - cw;
    else
        x = w / 2 - cw / 2;
    if (captionAlignment_ & Qt::AlignTop)
        y = captionMarginY_;
    else if (captionAlignment_ & Qt::AlignBottom)
        y = h - captionMarginY_ - ch;
    else
        y = h / 2 - ch / 2;
    captionDecoration_.SetTransform(DAffineTransform::translation(x, y));
}

// ---------------------------------------------------------------- repaint scheduling

void FastViewport::stopTimer()
{
    if (timerId_ != 0) {
        killTimer(timerId_);
        timerId_ = 0;
    }
}

void FastViewport::restartClock()
{
    clock_.restart();
    clockBase_ = 0;
}

// The timer ticks at half the delay, and timerEvent() checks the clock to see whether the full
// delay has passed. A delay of 1 gives an interval of 0, so Qt fires it whenever the event loop is
// idle.
void FastViewport::startTimer(int deferMS)
{
    deferMs_ = deferMS;
    timerId_ = QObject::startTimer(deferMS / 2, Qt::CoarseTimer);
}

void FastViewport::Repaint() { Repaint(0); }

void FastViewport::Repaint(int deferMS)
{
    if (!isShown())
        return;
    // With no active window of the application, short requests skip the timer and go straight to
    // the widget, because timerEvent() then serves the viewport only while the cursor is over it.
    if (widget_->IsGPUValid() && !QApplication::activeWindow() && deferMS < 32) {
        widget_->RequestUpdate();
        return;
    }
    // Counted even when the running timer is kept; finishPass() reads the count to decide whether
    // the timer goes on.
    ++pendingRepaints_;
    if (timerId_ != 0) {
        // A running timer is replaced only if the new delay is less than half of its own. A
        // request for 1 cuts a running 500 short, while a second request for 1 leaves the first
        // alone. The clock is not restarted on replacement, so time already waited still counts.
        if (2 * deferMS >= deferMs_)
            return;
        stopTimer();
    } else {
        restartClock();
    }
    startTimer(deferMS);
}

void FastViewport::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timerId_) {
        QObject::timerEvent(event);
        return;
    }
    const int elapsed = int(clock_.elapsed() - clockBase_);
    if (elapsed < deferMs_)
        return;
    // The animation advances in whole periods of 32 ms and the remainder stays on the clock. After
    // 70 ms two periods are added, the base moves by 64 and 6 ms carry over, so the speed does not
    // depend on the timer's accuracy.
    const int periods = elapsed / 32;
    clockBase_ += int64_t(periods) * 32;
    animationPeriods_ += uint64_t(periods);
    animationTick_ = true;
    if (!widget_ || !widget_->IsGPUValid()) {
        // The timer keeps running here, possibly with an interval of 0, so the short sleep stops
        // it from spinning while nothing can be drawn.
        QThread::msleep(16);
        return;
    }
    if (!QApplication::activeWindow()) {
        const QPoint p = mapToViewport(QCursor::pos());
        if (!(p.x() >= 0 && p.y() >= 0 && p.x() <= viewportWidth() - 1 && p.y() <= viewportHeight() - 1)) {
            QThread::msleep(16);
            return;
        }
    }
    widget_->RequestUpdate();
}

// Ends a frame and sets the pace for the next. Without pending requests the timer stops; otherwise
// it settles to a delay of 32.
void FastViewport::finishPass()
{
    animationTick_ = false;
    if (pendingRepaints_ == 0) {
        stopTimer();
        return;
    }
    // A running timer with a delay from 32 to 64 is kept. Shorter delays are mapped to 96, outside
    // that range, so like longer ones they are replaced: 1 and 500 both turn into 32, while 40
    // stays.
    const int effective = deferMs_ < 32 ? 96 : deferMs_;
    if (timerId_ != 0 && effective >= 32 && effective <= 64)
        return;
    // Without a running timer the clock has been idle, and its old reading would count as elapsed
    // time on the first tick.
    if (timerId_ == 0)
        restartClock();
    stopTimer();
    startTimer(32);
}

// ---------------------------------------------------------------- slots

DataPyramid* FastViewport::senderPyramid() const { return qobject_cast<DataPyramid*>(sender()); }

// Works only inside a slot invoked by a signal, since sender() is null otherwise. Returns null
// after a warning if the sender is no pyramid or has no item here, so the slots can just return.
DrawItemWO* FastViewport::senderItem(const char* noSender, bool storageCategory) const
{
    DataPyramid* p = senderPyramid();
    if (!p) {
        qCWarning(lcGpu, "%s", noSender);
        return nullptr;
    }
    DrawItemWO* item = itemOf(p);
    if (!item) {
        if (storageCategory)
            qCWarning(DataStorage::lcStorage, "Data source not connected to this viewport");
        else
            qCWarning(lcGpu, "Data source not connected to this viewport");
    }
    return item;
}

// Reloads just what the transaction changed and leaves fullRepaint_ alone, so the frame can be
// limited to those areas. The navigator waits 500 ms, which gathers a run of updates into one
// repaint.
void FastViewport::SourceUpdated(int transaction)
{
    DrawItemWO* item = senderItem("Can't determine updated source sender", false);
    if (!item)
        return;
    item->ReloadChanged(transaction);
    if (item->IsVisible())
        Repaint(objectName() == QLatin1String("NavigatorViewport") ? 500 : 1);
}

// A recreated source may have another size, so everything is reloaded and, for the visible base,
// the view is laid out again.
void FastViewport::SourceRecreated(int transaction)
{
    DrawItemWO* item = senderItem("Can't determine recreated source sender", false);
    if (!item)
        return;
    item->Reload(transaction);
    if (item->IsVisible()) {
        fullRepaint_ = true;
        if (item->GetKind() == 0)
            initBaseView();
        Repaint(1);
    }
}

// Serves palette and profile changes. These alter the colours but not the geometry, so everything
// is reloaded without a new layout.
void FastViewport::SourceFullRepaint(int transaction)
{
    DrawItemWO* item = senderItem("Can't determine recreated source sender", true);
    if (!item)
        return;
    item->Reload(transaction);
    if (item->IsVisible()) {
        fullRepaint_ = true;
        Repaint(1);
    }
}

// The item holds a plain pointer to its source, which would dangle from here on, so the program is
// stopped. Callers must disconnect a source before deleting it. Only addresses are compared,
// because the derived part of the object is already gone when destroyed is emitted.
void FastViewport::SourceDestroyed(QObject* pObject)
{
    for (DrawItemWO* i : items_)
        if (i->GetSource() == pObject) {
            qFatal("Data source destroyed before disconnect from viewport");
            std::abort();
        }
}

void FastViewport::DecorationDestroyed(QObject* pObject)
{
    for (Decoration* d : decorations_)
        if (static_cast<QObject*>(d) == pObject) {
            qFatal("Decoration destroyed before disconnect from viewport");
            std::abort();
        }
}

void FastViewport::DecorationUpdated(bool full)
{
    if (full)
        fullRepaint_ = true;
    Repaint(1);
}

void FastViewport::MonitorProfileChanged(Orvex::CMM::cProfile::ptr_t rNewProfile,
                                         Orvex::CMM::cProfile::ptr_t rOldProfile)
{
    // Changes that do not start from the profile held here concern something else and are ignored,
    // as is a change to the same profile.
    if (monitorProfile_.get() != rOldProfile.get() || rNewProfile.get() == monitorProfile_.get())
        return;
    monitorProfile_ = rNewProfile;
    int count = 0;
    for (DrawItemWO* i : items_)
        if (!i->IgnoresDisplayProfile()) {
            i->Reload(0);
            count += i->IsVisible() ? 1 : 0;
        }
    // ResetColorTransforms() stands first in the condition so that it runs for hidden decorations
    // too; only those with visible shapes count towards a repaint.
    for (Decoration* d : decorations_)
        if (d->ResetColorTransforms() && d->hasVisibleShapes())
            ++count;
    if (count > 0) {
        fullRepaint_ = true;
        Repaint(1);
    }
}

void FastViewport::OnScreenChanged() { fullRepaint_ = true; }

void FastViewport::OnVisibleChanged(bool visible)
{
    if (!shown_)
        return;
    if (visible) {
        fullRepaint_ = true;
        if (viewState_ < 0)
            initBaseView();
    } else {
        // A negative state makes the next showing run initBaseView() again.
        viewState_ = -1;
        stopTimer();
    }
}

void FastViewport::OnCleanupGPU(bool onlyVRAM)
{
    if (onlyVRAM || !widget_ || !widget_->IsGPUValid())
        return;
    for (DrawItemWO* i : items_)
        i->ReleaseGPU(this);
    for (Decoration* d : decorations_)
        d->ReleaseGPU(this);
    releasePatterns();
}

// Showing without a visible widget only records the wish; OnVisibleChanged() does the layout once
// the widget appears.
void FastViewport::setVisible(bool set)
{
    if (set) {
        if (shown_)
            return;
        shown_ = true;
        if (!widget_ || !widget_->isVisible())
            return;
        fullRepaint_ = true;
        if (viewState_ < 0)
            initBaseView();
        if (isShown())
            Repaint(1);
        return;
    }
    hide();
}

void FastViewport::show() { setVisible(true); }

void FastViewport::hide()
{
    if (!shown_)
        return;
    // With shown_ cleared Repaint() would drop the request, so the widget is asked directly for
    // the frame that removes the image.
    shown_ = false;
    if (widget_)
        widget_->RequestUpdate();
}

}  // namespace Orvex::GPU
