#pragma once
// The plug-in process's handle calls served against the host's handle procs: new, dispose, size,
// and the handle's bytes in both directions as data streams.

namespace Orvex {
namespace Thunk {

// True when the code is a handle request (then it was served).
bool serveHandleRequest(int code);

}  // namespace Thunk
}  // namespace Orvex
