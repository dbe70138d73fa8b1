#pragma once
// The plug-in process's suite requests served against the host's suites: acquire and release
// through the basic suite, the action descriptor, reference and control suites, the ZString and
// UI hooks suites, and the suspend-history callback relayed to the plug-in.

#include "bridge/hostapi/HostSuites.h"

namespace Orvex {
namespace Thunk {

// True when the code is one of these requests (then it was served).
bool serveSuiteRequest(int code);

// When the plug-in process has ended: the suites it still held go back to the host.
void releaseHeldSuites();

// The host's suspend-history callback: the plug-in runs its own while the service serves its
// requests; the plug-in's result goes back to the host.
HostApi::OSErr Dummy_SuspendHistory(void* parameters);

}  // namespace Thunk
}  // namespace Orvex
