#pragma once
// The host's resources as the plug-in sees them through its local filter record: every call is one
// request on the pad, served by the host's resource procs. Main thread of the plug-in process.

#include "bridge/hostapi/FilterHostApi.h"

namespace Orvex {
namespace Glue {

int16_t glueCountPIResources(HostApi::ResType type);
HostApi::Handle glueGetPIResource(HostApi::ResType type, int16_t index);
void glueDeletePIResource(HostApi::ResType type, int16_t index);
HostApi::OSErr glueAddPIResource(HostApi::ResType type, HostApi::Handle data);

// The table the local record offers when the host has resource procs.
HostApi::ResourceProcs* glueResourceProcs();

}  // namespace Glue
}  // namespace Orvex
