#pragma once
// The host's handles and properties as the plug-in sees them through its local filter record:
// a host handle is an opaque value whose size and bytes are asked for on the pad; the first lock
// copies the bytes into this process and the last unlock writes them back. Main thread of the
// plug-in process (the thread that runs the selector).

#include "bridge/hostapi/FilterHostApi.h"

namespace Orvex {
namespace Glue {

HostApi::Handle glueNewPIHandle(int32_t size);
void glueDisposePIHandle(HostApi::Handle h);
void glueDisposeRegularHandlePIHandle(HostApi::Handle* h);
int32_t glueGetPIHandleSize(HostApi::Handle h);
HostApi::OSErr glueSetPIHandleSize(HostApi::Handle h, int32_t size);
char* glueLockPIHandle(HostApi::Handle h, HostApi::Boolean moveHigh);
void glueUnlockPIHandle(HostApi::Handle h);
HostApi::OSErr glueGetProperty(uint32_t signature, uint32_t key, int32_t index, intptr_t* simple,
                               HostApi::Handle* complex);
HostApi::OSErr glueSetProperty(uint32_t signature, uint32_t key, int32_t index, intptr_t simple,
                               HostApi::Handle complex);

// The tables the local record offers when the host has handle or property procs.
HostApi::HandleProcs* glueHandleProcs();
HostApi::PropertyProcs* gluePropertyProcs();
// How many host handles this process holds locked (tests).
int lockedHandleCount();
// Whether the plug-in holds at least one lock on the handle.
bool isLockedHandle(HostApi::Handle h);

}  // namespace Glue
}  // namespace Orvex
