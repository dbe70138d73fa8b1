/*
 * Connects guide editing in an image window with the workspace's document. The live guide list
 * belongs to the window's snapping context: an edit changes that list first, and recordGuides()
 * then converts it to stored form and writes it inside one transaction. The base tool's commits,
 * an accepted dialog and the menu's delete take that route, while clearing and locking are handed
 * straight to the workspace. A mouse press may also lend path anchor points to the snapping
 * context, and the release takes them back.
 */
#include "view/GuideToolWS.h"

#include "gui/widgets/ApplicationServices.h"
#include "view/ImageWindow.h"
#include "view/SnapContext.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>

namespace Orvex::Document {

std::vector<sGuide> storedGuides(const std::vector<DataView::GuideRec>& guides)
{
    std::vector<sGuide> out;
    out.reserve(guides.size());
    for (const DataView::GuideRec& g : guides)
        out.push_back(sGuide{g.x, g.y, g.angle});
    return out;
}

// The reverse of storedGuides(). Only position and angle are carried over, so anything else in a
// GuideRec keeps its default.
std::vector<DataView::GuideRec> viewGuides(const std::vector<sGuide>& guides)
{
    std::vector<DataView::GuideRec> out;
    out.reserve(guides.size());
    for (const sGuide& g : guides) {
        DataView::GuideRec r;
        r.x = g.x;
        r.y = g.y;
        r.angle = g.angle;
        out.push_back(r);
    }
    return out;
}

GuideToolWS::GuideToolWS(WorkSpace* workSpace) : GuideTool(true), workSpace_(workSpace)
{
    actionDialog_ = new QAction(this);
    actionDelete_ = new QAction(this);
    actionClears_ = new QAction(this);
    actionLocks_ = new QAction(this);
    connect(actionDialog_, SIGNAL(triggered(bool)), this, SLOT(on_actionDialog_triggered()));
    connect(actionDelete_, SIGNAL(triggered(bool)), this, SLOT(on_actionDelete_triggered()));
    connect(actionClears_, SIGNAL(triggered(bool)), this, SLOT(on_actionClears_triggered()));
    connect(actionLocks_, SIGNAL(triggered(bool)), this, SLOT(on_actionLocks_triggered()));
    actionLocks_->setCheckable(true);
    // Must follow the creation of the four actions, because Retranslate() dereferences them. The
    // connection below runs it again on a language change.
    Retranslate();
    GUI::connectLanguageChanged(this, SLOT(Retranslate()));
}

// The actions are also children of this object. Deleting a child takes it off its parent's list,
// so QObject's destructor does not delete it a second time.
GuideToolWS::~GuideToolWS()
{
    delete actionLocks_;
    delete actionClears_;
    delete actionDelete_;
    delete actionDialog_;
}

void GuideToolWS::Retranslate()
{
    struct Text
    {
        QAction* action;
        const char* text;
        const char* hint;
    };
    for (const Text& t : {Text{actionDialog_, "Guidelines Dialog...", "GuidelinesDlg_HINT"},
                          Text{actionDelete_, "Guideline Delete", "GuidelineDelete_HINT"},
                          Text{actionClears_, "Clear Guidelines", "ClearGuidelines_HINT"},
                          Text{actionLocks_, "Lock Guidelines", "LockGuidelines_HINT"}}) {
        t.action->setText(QCoreApplication::translate("WorkSpace", t.text));
        t.action->setStatusTip(QCoreApplication::translate("WorkSpace", t.hint));
    }
}

bool GuideToolWS::canEditGuides() { return workSpace_ && workSpace_->GetBusyState() == 0; }

// Keeps the flags chosen by the base class and adds bits 0x100 and 0x20.
void GuideToolWS::snappingFlags(int& flags) const
{
    GuideTool::snappingFlags(flags);
    flags |= 0x120;
}

// Looked up afresh on each call and not cached. A non-null result also proves that workSpace_ is
// set, which the menu slots rely on.
DataView::SnapContext* GuideToolWS::context() const
{
    DataView::ImageWindow* w = workSpace_ ? workSpace_->GetImageWindow() : nullptr;
    return w ? w->snapContext() : nullptr;
}

// Reads the live list, so callers must finish their edit before calling. It stores nothing without
// a context or document, or while another transaction is open, so it never nests one.
void GuideToolWS::recordGuides(const QString& undoName)
{
    DataView::SnapContext* c = context();
    if (!c || !workSpace_ || !workSpace_->GetDocument() || workSpace_->InTransaction())
        return;
    workSpace_->BeginTransaction(undoName, QString(), 5);
    workSpace_->StoreGuides(storedGuides(c->guides()));
    // The change notice is given while the transaction is still open, before the commit closes it.
    workSpace_->NotifyChanges(Changes::OrvexSection);
    workSpace_->CommitTransaction();
}

void GuideToolWS::commitGuides(const QString& undoName) { recordGuides(undoName); }

// Resolves the active path, fetches its geometry with its placement, and maps the anchors through
// that placement into one flat list. Null entries in the path list are skipped.
std::vector<DPoint> GuideToolWS::pathAnchorPoints(const DocumentData& document, const ActiveLayers& active)
{
    const DocumentData::ResolvedPath r = document.ResolvePath(uint32_t(active.activePathId), active);
    DataStorage::VPaths::ptr_t paths;
    XFormUtils::XFormParams place;
    std::vector<DPoint> points;
    if (!PathTargetGeometry(r, paths, place))
        return points;
    for (const DataStorage::VPath::ptr_t& path : *paths)
        if (path)
            for (const DPoint& p : path->AnchorPoints())
                points.push_back(place.Map(p));
    return points;
}

void GuideToolWS::mousePressEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                                  Qt::MouseButton button, bool* handled, int time,
                                  const DataView::TabletState* tablet)
{
    if (!viewport() || !window_ || !workSpace_ || workSpace_->InTransaction())
        return;
    const Qt::KeyboardModifiers held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Refreshes the hovered guide from the press position, since both the menu test below and the
    // later delete use that index. During a drag the index is left alone.
    if (!dragging())
        setHoveredGuide(guideAt(pos));
    // The second test demands that right is the only button down. The press is marked handled and
    // returns before the base tool sees it, so opening the menu cannot start a drag.
    if (button == Qt::RightButton && buttons == Qt::RightButton && !held && hoveredGuide() >= 0) {
        *handled = true;
        DataView::SnapContext* c = window_->snapContext();
        // The check mark is read from the context at each opening, so it shows the current lock
        // state.
        actionLocks_->setChecked(c && c->guidesLocked());
        QMenu menu(window_);
        menu.addAction(actionDialog_);
        menu.addAction(actionDelete_);
        menu.addAction(actionClears_);
        menu.addAction(actionLocks_);
        // Blocks until the menu closes; the chosen action's slot runs before this returns.
        menu.exec(QCursor::pos());
        return;
    }
    GuideTool::mousePressEvent(pos, buttons, modifiers, button, handled, time, tablet);
    // The base handler has run in between, so window_ is tested again.
    DataView::SnapContext* c = window_ ? window_->snapContext() : nullptr;
    if (!c || !c->snappingOn() || !(c->snapKinds() & 0x100) || !workSpace_->GetDocument())
        return;
    const std::vector<DPoint> points = pathAnchorPoints(*workSpace_->GetDocument(), workSpace_->GetActiveLayers());
    if (!points.empty())
        c->setExtraSnapPoints(points);
}

void GuideToolWS::mouseReleaseEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                                    Qt::MouseButton button, bool* handled, int time,
                                    const DataView::TabletState* tablet)
{
    // The release ends the ruler's drag, which detaches this tool from its window.
    DataView::SnapContext* c = window_ ? window_->snapContext() : nullptr;
    GuideTool::mouseReleaseEvent(pos, buttons, modifiers, button, handled, time, tablet);
    // Uses the context fetched before the base call, as window_ may be null by now. Dropping the
    // points keeps them from affecting snapping after the drag.
    if (c && !c->extraSnapPoints().empty())
        c->setExtraSnapPoints({});
}

void GuideToolWS::ShowGuidelinesPopupForm(QWidget* parent)
{
    if (DataView::SnapContext* c = context())
        guidelines_.showBelow(parent, this, SLOT(HideGuidelinesPopupForm(int)), c);
}

void GuideToolWS::on_actionDialog_triggered()
{
    // The null parent makes the dialog use the context's own window.
    if (DataView::SnapContext* c = context())
        guidelines_.show(nullptr, QCursor::pos(), this, SLOT(HideGuidelinesPopupForm(int)), c);
}

// Result 1 means accepted with a net change. The dialog has already edited the live list, so only
// the undo step remains to be recorded.
void GuideToolWS::HideGuidelinesPopupForm(int result)
{
    if (result == 1 && !guidelines_.pendingUndoName().isEmpty())
        recordGuides(guidelines_.pendingUndoName());
}

void GuideToolWS::on_actionDelete_triggered()
{
    DataView::SnapContext* c = context();
    if (!c || workSpace_->InTransaction() || !c->checkGuidesUnlocked(c->window()))
        return;
    // The index dates from the press that opened the menu, so it is checked against the list as it
    // is now.
    const int index = hoveredGuide();
    std::vector<DataView::GuideRec>& list = c->guides();
    if (index < 0 || index >= int(list.size()))
        return;
    list.erase(list.begin() + index);
    c->guidesChanged(true);
    recordGuides(QCoreApplication::translate("UndoRedo", "Delete Guideline"));
}

void GuideToolWS::on_actionClears_triggered()
{
    DataView::SnapContext* c = context();
    if (!c || workSpace_->InTransaction() || !c->checkGuidesUnlocked(c->window()))
        return;
    workSpace_->ClearGuides();
}

void GuideToolWS::on_actionLocks_triggered()
{
    if (!context())
        return;
    // Qt flips a checkable action before it emits triggered, so isChecked() is already the wanted
    // state. A direct call has no sender and falls back to actionLocks_.
    auto* action = qobject_cast<QAction*>(sender());
    workSpace_->LockGuides(action ? action->isChecked() : actionLocks_->isChecked());
}

} // namespace Orvex::Document
