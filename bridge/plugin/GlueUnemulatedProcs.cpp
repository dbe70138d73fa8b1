/*
 * Hands out two procedure tables in which every slot holds a real address, while every proc ends
 * in reportNotImplemented. A plug-in that tests the slots for null finds them filled, and the
 * failure comes at the first call. The procs share no state.
 */
#include "bridge/plugin/GlueUnemulatedProcs.h"

#include "bridge/plugin/GlueFilterRecord.h"

namespace Orvex {
namespace Glue {

using namespace HostApi;

// The interpolation procs take the host's pixel maps; none of their arguments is read.
OSErr glueInterpolate1D()
{
    // No return statement follows, here or in the other procs: each relies on this call never
    // coming back.
    reportNotImplemented("Orvex::Glue::glueInterpolate1D");
}

OSErr glueInterpolate2D()
{
    reportNotImplemented("Orvex::Glue::glueInterpolate2D");
}

OSErr glueInterpolate1DMulti()
{
    reportNotImplemented("Orvex::Glue::glueInterpolate1DMulti");
}

OSErr glueInterpolate2DMulti()
{
    reportNotImplemented("Orvex::Glue::glueInterpolate2DMulti");
}

OSErr glueInterpolate1DMulti32()
{
    reportNotImplemented("Orvex::Glue::glueInterpolate1DMulti32");
}

OSErr glueInterpolate2DMulti32()
{
    reportNotImplemented("Orvex::Glue::glueInterpolate2DMulti32");
}

OSErr glueReadPixels(ChannelReadPort, const PSScaling*, const VRect*, const PixelMemoryDesc*, VRect*)
{
    reportNotImplemented("Orvex::Glue::glueReadPixels");
}

OSErr glueWriteBasePixels(ChannelWritePort, const VRect*, const PixelMemoryDesc*)
{
    reportNotImplemented("Orvex::Glue::glueWriteBasePixels");
}

OSErr glueReadPortForWritePort(ChannelReadPort*, ChannelWritePort)
{
    reportNotImplemented("Orvex::Glue::glueReadPortForWritePort");
}

ImageServicesProcs* glueImageServicesProcs()
{
    // Built on the first call and kept until the process ends, so the address handed out stays
    // valid. The casts drop the function types: the compiler cannot notice two procs in the wrong
    // order.
    static ImageServicesProcs procs{1,
                                    6,
                                    reinterpret_cast<void*>(glueInterpolate1D),
                                    reinterpret_cast<void*>(glueInterpolate2D),
                                    reinterpret_cast<void*>(glueInterpolate1DMulti),
                                    reinterpret_cast<void*>(glueInterpolate2DMulti),
                                    reinterpret_cast<void*>(glueInterpolate1DMulti32),
                                    reinterpret_cast<void*>(glueInterpolate2DMulti32)};
    return &procs;
}

ChannelPortProcs* glueChannelPortProcs()
{
    // Without casts, a proc whose signature differs from its slot does not compile.
    static ChannelPortProcs procs{1, 3, glueReadPixels, glueWriteBasePixels, glueReadPortForWritePort};
    return &procs;
}

}  // namespace Glue
}  // namespace Orvex
