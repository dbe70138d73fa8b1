#pragma once
// Qt meta-types of the colour values that travel in queued signals. The registry registers them
// by name ("Orvex::CMM::sCIELab", "Orvex::CMM::cProfile::ptr_t", "Orvex::CMM::cXForm::ptr_t")
// before it is first built.
#include "cmm/engine/Colorimetry.h"
#include "cmm/engine/Profile.h"
#include "cmm/engine/XForm.h"

#include <QMetaType>

Q_DECLARE_METATYPE(Orvex::CMM::cProfile::ptr_t)
Q_DECLARE_METATYPE(Orvex::CMM::cXForm::ptr_t)
Q_DECLARE_METATYPE(Orvex::CMM::sCIELab)

namespace Orvex::CMM {
void registerCmmMetaTypes();
}
