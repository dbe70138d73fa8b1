#pragma once
// The plug-in process's resource, property and colour-services calls served against the host's
// procs of the current filter record.

namespace Orvex {
namespace Thunk {

// True when the code is one of these requests (then it was served).
bool serveHostServiceRequest(int code);

}  // namespace Thunk
}  // namespace Orvex
