#pragma once
// The buffer procs of the local filter record: plain blocks of the plug-in process's memory, an id
// being the block's address. Nothing crosses the pad and nothing keeps a list of what was handed
// out. Main thread of the plug-in process.

#include "bridge/hostapi/FilterHostApi.h"

namespace Orvex {
namespace Glue {

// What the space procs report as free for buffers (256 MB).
constexpr int32_t kBufferSpace = 0x10000000;

// -108 and the id left alone when the block cannot be had (a negative size among them).
HostApi::OSErr glueAllocateBuffer(int32_t size, void** bufferID);
HostApi::OSErr glueAllocateBuffer64(uint64_t size, void** bufferID);
// Not emulated: shows "Not implemented" and throws.
HostApi::OSErr glueReserveSpaceProc(int32_t size);

// The table the local record always offers.
HostApi::BufferProcs* glueBufferProcs();

}  // namespace Glue
}  // namespace Orvex
