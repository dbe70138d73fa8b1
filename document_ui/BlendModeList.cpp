/*
 * Offers the blend modes of the table in a combo box and can change an already filled box in
 * place. A bitmask of the last options is kept in the box's "typeTag" property; comparing it with
 * the new options tells whether to keep the items, to insert or remove the few that differ, or to
 * build the list anew. Signals are blocked while items change.
 */
#include "document_ui/BlendModeList.h"

#include "document/compositing/BlendModes.h"

#include <QComboBox>
#include <QVariant>

namespace Orvex::Document {

namespace {

void addModeItem(QComboBox* box, int id)
{
    box->addItem(BlendModeName(id), id);
    box->setItemData(box->count() - 1, BlendModeHint(id), Qt::UserRole + 1);
}

void insertModeItem(QComboBox* box, int index, int id)
{
    box->insertItem(index, BlendModeName(id), id);
    box->setItemData(index, BlendModeHint(id), Qt::UserRole + 1);
}

int findModeItem(const QComboBox* box, int id)
{
    for (int i = 0; i < box->count(); ++i) {
        const QVariant v = box->itemData(i, Qt::UserRole);
        if (v.isValid() && v.toInt() == id)
            return i;
    }
    return -1;
}

} // namespace

void FillBlendModeList(QComboBox* box, bool allowPassThrough, bool withoutDissolve, int currentMode)
{
    if (!box)
        return;
    // Bit 0 is always set, so a filled box never carries 0, which is what an unset property reads
    // as. Pass Through without Dissolve gives 1 + 2 + 4 = 7.
    const int tag = 1 + (allowPassThrough ? 2 : 0) + (withoutDissolve ? 4 : 0);
    const int oldTag = box->property("typeTag").toInt();
    bool refill = !(oldTag == tag && box->count() > 0);
    if (!refill) {
        const int i = box->currentIndex();
        if (i >= 0 && box->itemData(i, Qt::UserRole).toInt() == currentMode && box->itemData(i).isValid())
            return;
    } else {
        const bool blocked = box->blockSignals(true);
        if (oldTag != 0 && box->count() > 0) {
            if (allowPassThrough && !(oldTag & 2)) {
                insertModeItem(box, 0, ModePassThrough);
                box->insertSeparator(1);
            } else if (!allowPassThrough && (oldTag & 2)) {
                // Pass Through sits at 0 and its separator at 1; once the first is removed the
                // separator moves to 0, hence the same index twice.
                box->removeItem(0);
                box->removeItem(0);
            }
            if (withoutDissolve && !(oldTag & 4)) {
                const int i = findModeItem(box, ModeDissolve);
                if (i >= 0)
                    box->removeItem(i);
            } else if (!withoutDissolve && (oldTag & 4)) {
                const int i = findModeItem(box, ModeNormal);
                // Dissolve goes right behind Normal; if Normal is not found, i is -1 and the item
                // lands at index 0.
                insertModeItem(box, i + 1, ModeDissolve);
            }
        } else {
            box->clear();
            if (allowPassThrough) {
                addModeItem(box, ModePassThrough);
                box->insertSeparator(box->count());
            }
            for (const BlendModeEntry& e : BlendModeTable()) {
                if (e.box == BoxHidden)
                    continue;
                if (e.id == ModeDissolve && withoutDissolve) {
                    // The continue skips the group-end test below, so the separator is added here
                    // in place of Dissolve.
                    box->insertSeparator(box->count());
                    continue;
                }
                addModeItem(box, e.id);
                if (e.box == BoxGroupEnd)
                    box->insertSeparator(box->count());
            }
        }
        box->setProperty("typeTag", tag);
        box->setMaxVisibleItems(box->count());
        // Restores the earlier state instead of plain false, so a block set by the caller stays in
        // force.
        box->blockSignals(blocked);
    }
    const int i = findModeItem(box, currentMode);
    box->setCurrentIndex(i >= 0 ? i : 0);
}

void FillBlendModeList(QComboBox* box, bool allowPassThrough, int currentMode)
{
    FillBlendModeList(box, allowPassThrough, false, currentMode);
}

} // namespace Orvex::Document
