#pragma once
// The options of a requested transform, a plain record passed by value. −1 and an empty proofing
// profile mean: the transform manager's setting.
#include "cmm/engine/Profile.h"

namespace Orvex::DataStorage {

struct XFormOptions {
    qint32 intent = -1;
    qint32 flags = -1;
    CMM::cProfile::ptr_t proofProfile;
    qint32 proofIntent = -1;
};

} // namespace Orvex::DataStorage
