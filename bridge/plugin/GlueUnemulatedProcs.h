#pragma once
// The image services and channel port procs of the local filter record. The plug-in side does not
// emulate them: each shows "Not implemented: <name>" and throws RPC::not_implemented, which ends
// the plug-in process through the slave loop unless the entry catches it.

#include "bridge/hostapi/FilterHostApi.h"

namespace Orvex {
namespace Glue {

HostApi::OSErr glueInterpolate1D();
HostApi::OSErr glueInterpolate2D();
HostApi::OSErr glueInterpolate1DMulti();
HostApi::OSErr glueInterpolate2DMulti();
HostApi::OSErr glueInterpolate1DMulti32();
HostApi::OSErr glueInterpolate2DMulti32();

HostApi::OSErr glueReadPixels(HostApi::ChannelReadPort port, const HostApi::PSScaling* scaling,
                              const HostApi::VRect* writeRect, const HostApi::PixelMemoryDesc* destination,
                              HostApi::VRect* wroteRect);
HostApi::OSErr glueWriteBasePixels(HostApi::ChannelWritePort port, const HostApi::VRect* writeRect,
                                   const HostApi::PixelMemoryDesc* source);
HostApi::OSErr glueReadPortForWritePort(HostApi::ChannelReadPort* readPort, HostApi::ChannelWritePort writePort);

// The tables the local record offers when the host has these procs.
HostApi::ImageServicesProcs* glueImageServicesProcs();
HostApi::ChannelPortProcs* glueChannelPortProcs();

}  // namespace Glue
}  // namespace Orvex
