#include "bridge/plugin/GlueBufferProcs.h"

#include "bridge/plugin/GlueFilterRecord.h"

#include <cstdlib>

namespace Orvex {
namespace Glue {

using HostApi::OSErr;

namespace {

constexpr OSErr kMemFullErr = -108;

OSErr allocate(uint64_t size, void** bufferID)
{
    void* block = size <= SIZE_MAX ? std::malloc(size_t(size)) : nullptr;
    if (!block)
        return kMemFullErr;
    *bufferID = block;
    return 0;
}

void* lockBuffer(void* bufferID, HostApi::Boolean)
{
    return bufferID;
}

void unlockBuffer(void*) {}

void freeBuffer(void* bufferID)
{
    std::free(bufferID);
}

int32_t bufferSpace()
{
    return kBufferSpace;
}

int64_t bufferSpace64()
{
    return kBufferSpace;
}

}  // namespace

OSErr glueAllocateBuffer(int32_t size, void** bufferID)
{
    // Widened with its sign: a negative size asks for more than any process has.
    return allocate(uint64_t(int64_t(size)), bufferID);
}

OSErr glueAllocateBuffer64(uint64_t size, void** bufferID)
{
    return allocate(size, bufferID);
}

OSErr glueReserveSpaceProc(int32_t)
{
    reportNotImplemented("Orvex::Glue::glueReserveSpaceProc");
}

HostApi::BufferProcs* glueBufferProcs()
{
    static HostApi::BufferProcs procs{2,           5,         glueAllocateBuffer,   lockBuffer,   unlockBuffer,
                                      freeBuffer,  bufferSpace, glueReserveSpaceProc, glueAllocateBuffer64,
                                      bufferSpace64};
    return &procs;
}

}  // namespace Glue
}  // namespace Orvex
