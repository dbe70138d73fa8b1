/*
 * Keeps the guidelines as one text value in a metadata section of the document and passes them to
 * the window's snapping helper when there is one. StoreGuides only edits the document; ClearGuides
 * shows the frame around it, with a transaction, the edit, a change notice and the commit.
 */
#include "document/workspace/WorkSpace.h"

#include <QCoreApplication>

namespace Orvex::Document {

namespace {

const QByteArray kSection = QByteArrayLiteral("/ORVEX");
const QByteArray kValue = QByteArrayLiteral("Guidelines");

} // namespace

void WorkSpace::LoadGuides(std::vector<sGuide>& guides) const
{
    // With nothing stored, the caller's list stays as it was.
    if (!document_ || !document_->GetMetaData())
        return;
    const MetaDataSection::ptr_t& section = document_->GetMetaSection(kSection);
    if (!section || !section->HasValue(kValue))
        return;
    ParseGuides(section->GetValue(kValue).toString(), guides);
}

bool WorkSpace::HasGuides() const
{
    if (!document_ || !document_->GetMetaData())
        return false;
    const MetaDataSection::ptr_t& section = document_->GetMetaSection(kSection);
    return section && section->HasValue(kValue);
}

void WorkSpace::StoreGuides(const std::vector<sGuide>& guides)
{
    const QString text = GuidesText(guides);
    DocumentData::ptr_t& holder = EditDocument();
    if (!text.isEmpty()) {
        EditMetaData(kSection)->SetValue(kValue, text);
        return;
    }
    // Nothing to remove; returning here avoids calling EditMetaData for an absent section.
    if (!holder->GetMetaData() || !holder->GetMetaSection(kSection))
        return;
    MetaDataSection* section = EditMetaData(kSection);
    section->RemoveValue(kValue);
    // The section may hold other values, so it goes only once it is entirely empty.
    if (section->entries().empty() && section->subsections().empty())
        EditDocument()->RemoveMetaSection(kSection);
}

void WorkSpace::ClearGuides()
{
    // Without this test, clearing nothing would still open a transaction.
    if (!HasGuides())
        return;
    BeginTransaction(QCoreApplication::translate("UndoRedo", "Clear Guidelines"), QString(), 5);
    StoreGuides({});
    NotifyChanges(Changes::OrvexSection);
    CommitTransaction();
}

void WorkSpace::LockGuides(bool locked)
{
    if (guideSnapping_)
        guideSnapping_->SetGuidesLocked(locked);
}

void WorkSpace::UpdateGuideSnapping()
{
    if (!guideSnapping_)
        return;
    std::vector<sGuide> guides;
    // A document without guides leaves the list empty, and it is still handed on.
    LoadGuides(guides);
    guideSnapping_->SetGuides(guides);
}

} // namespace Orvex::Document
