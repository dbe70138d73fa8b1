#pragma once
// The profile as the layers that only hold and pass profiles see it (pixel planes, colour
// processing factories): declared, held by RefPtr<cProfile> (cProfile::ptr_t), never looked into. Including this
// instead of Profile.h keeps those layers free of the engine's types; Profile.h includes it, so
// every holder of a profile counts references the same way.

#include "foundation/RefPtr.h"

namespace Orvex::CMM {

class cProfile;

// The reference counting of RefPtr<cProfile>, out of line (Profile.cpp).
void refPtrAddRef(const cProfile* profile) noexcept;
void refPtrRelease(const cProfile* profile) noexcept;

}  // namespace Orvex::CMM
