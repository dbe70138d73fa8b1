#pragma once
// Profile combo boxes filled from the colour manager's pick lists: item data the registered name
// (Qt::UserRole) and, for a file of the system colour folder not registered yet, its path
// (UserRole + 1). GUI thread.

#include "cmm/engine/Profile.h"

class QComboBox;

namespace Orvex::DataStorage {
class cManagerCMM_Profile;
}

namespace Orvex::GUI {

// Replaces the box's items by the pick list of the model (cManagerCMM_Profile::pickList).
void fillProfileCombo(DataStorage::cManagerCMM_Profile& manager, QComboBox* combo, int model, bool withWorking,
                      bool withDisplay);
// The profile of the current item; null without one.
CMM::cProfile::ptr_t comboProfile(DataStorage::cManagerCMM_Profile& manager, QComboBox* combo);

} // namespace Orvex::GUI
