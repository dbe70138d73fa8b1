#pragma once
// Whether a profile can stand for a colour model wherever the manager puts one in place of a
// model's pixels (working and display profiles): of that model's colour space, and with a way
// from its device values to the connection space and back. Device links, abstract and named
// colour profiles, input-only tables and damaged ones are not. Any thread.
#include "cmm/engine/Profile.h"

namespace Orvex::DataStorage {

bool profileServesModel(const CMM::cProfile *profile, int model);

} // namespace Orvex::DataStorage
