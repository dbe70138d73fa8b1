#include "view/GuideToolWS.h"

#include "view/ImageWindow.h"
#include "view/SnapContext.h"

#include <QCursor>

namespace Orvex::Document {

std::vector<sGuide> storedGuides(const std::vector<DataView::GuideRec>& guides)
{
    std::vector<sGuide> out;
    out.reserve(guides.size());
    for (const DataView::GuideRec& g : guides)
        out.push_back(sGuide{g.x, g.y, g.angle});
    return out;
}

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

GuideToolWS::GuideToolWS(WorkSpace* workSpace) : GuideTool(true), workSpace_(workSpace) {}

GuideToolWS::~GuideToolWS() = default;

bool GuideToolWS::canEditGuides() { return workSpace_ && workSpace_->GetBusyState() == 0; }

void GuideToolWS::snappingFlags(int& flags) const
{
    GuideTool::snappingFlags(flags);
    flags |= 0x120;
}

DataView::SnapContext* GuideToolWS::context() const
{
    DataView::ImageWindow* w = workSpace_ ? workSpace_->GetImageWindow() : nullptr;
    return w ? w->snapContext() : nullptr;
}

void GuideToolWS::commitGuides(const QString& undoName)
{
    DataView::SnapContext* c = context();
    if (!c || !workSpace_ || !workSpace_->GetDocument() || workSpace_->InTransaction())
        return;
    workSpace_->BeginTransaction(undoName, QString(), 5);
    workSpace_->StoreGuides(storedGuides(c->guides()));
    workSpace_->NotifyChanges(Changes::OrvexSection);
    workSpace_->CommitTransaction();
}

void GuideToolWS::ShowGuidelinesPopupForm(QWidget* button)
{
    if (DataView::SnapContext* c = context())
        guidelines_.showBelow(button, this, SLOT(HideGuidelinesPopupForm(int)), c);
}

void GuideToolWS::on_actionDialog_triggered()
{
    if (DataView::SnapContext* c = context())
        guidelines_.show(nullptr, QCursor::pos(), this, SLOT(HideGuidelinesPopupForm(int)), c);
}

void GuideToolWS::HideGuidelinesPopupForm(int result)
{
    if (result == 1 && !guidelines_.pendingUndoName().isEmpty())
        commitGuides(guidelines_.pendingUndoName());
}

} // namespace Orvex::Document
