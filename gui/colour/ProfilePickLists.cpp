/*
 * Fills a combo box from the manager's pick list and later turns the current item back into a
 * profile; the two functions meet in the item data roles for name and path.
 */
#include "gui/colour/ProfilePickLists.h"

#include "cmm/manager/ManagerCMM_Profile.h"

#include <QComboBox>

namespace Orvex::GUI {

namespace {
constexpr int kNameRole = Qt::UserRole;
constexpr int kPathRole = Qt::UserRole + 1;
} // namespace

void fillProfileCombo(DataStorage::cManagerCMM_Profile& manager, QComboBox* combo, int model, bool withWorking,
                      bool withDisplay)
{
    if (!combo)
        return;
    const auto list = manager.pickList(model, withWorking, withDisplay);
    combo->clear();
    for (const auto& entry : list) {
        if (entry.separatorBefore)
            combo->insertSeparator(combo->count());
        combo->addItem(entry.text, entry.name);
        // addItem stores only the name, so the path goes to the item just appended; without one,
        // comboProfile reads an empty string.
        if (!entry.path.isEmpty())
            combo->setItemData(combo->count() - 1, entry.path, kPathRole);
    }
}

CMM::cProfile::ptr_t comboProfile(DataStorage::cManagerCMM_Profile& manager, QComboBox* combo)
{
    if (!combo || combo->currentIndex() < 0)
        return nullptr;
    return manager.pickedProfile(combo->currentData(kNameRole).toString(), combo->currentData(kPathRole).toString());
}

} // namespace Orvex::GUI
