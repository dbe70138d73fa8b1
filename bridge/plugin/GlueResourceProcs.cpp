#include "bridge/plugin/GlueResourceProcs.h"

#include "bridge/plugin/GlueForward.h"
#include "bridge/rpc/RpcLog.h"

namespace Orvex {
namespace Glue {

using HostApi::Handle;
using HostApi::OSErr;
using HostApi::ResType;
using RPC::SimpleMsgBase;

namespace {

// The request that names a resource by type and index.
SimpleMsgBase indexRequest(ResType type, int16_t index)
{
    SimpleMsgBase m(12);
    m.set<uint32_t>(4, type);
    m.set<int16_t>(8, index);
    return m;
}

}  // namespace

int16_t glueCountPIResources(ResType type)
{
    SimpleMsgBase m(8);
    m.set<uint32_t>(4, type);
    const SimpleMsgBase reply = glueForward(ORVEX_GLUE_SITE("Orvex::Glue::glueCountPIResources"),
                                            RPC::S2M_CountPIResources, m, ORVEX_GLUE_REPLY(M2S_Int32, 8));
    const int16_t count = int16_t(reply.get<int32_t>(4));
    RPC::log_message("glueCountPIResources( %08X ) -> %d\n", unsigned(type), int(count));
    return count;
}

Handle glueGetPIResource(ResType type, int16_t index)
{
    const SimpleMsgBase reply = glueForward(ORVEX_GLUE_SITE("Orvex::Glue::glueGetPIResource"), RPC::S2M_GetPIResource,
                                            indexRequest(type, index), ORVEX_GLUE_REPLY(M2S_Handle, 16));
    const Handle h = glueValueAs<Handle>(reply.get<int64_t>(8));
    RPC::log_message("glueGetPIResource( %08X, %d ) -> %p\n", unsigned(type), int(index), static_cast<void*>(h));
    return h;
}

void glueDeletePIResource(ResType type, int16_t index)
{
    const SimpleMsgBase request = indexRequest(type, index);
    glueSend(ORVEX_GLUE_SITE("Orvex::Glue::glueDeletePIResource"), RPC::S2M_DeletePIResource, &request,
             ORVEX_GLUE_REPLY(M2S_Void, 0));
    RPC::log_message("glueDeletePIResource( %08X, %d )\n", unsigned(type), int(index));
}

OSErr glueAddPIResource(ResType type, Handle data)
{
    SimpleMsgBase m(24);
    m.set<int64_t>(8, glueValue(data));
    m.set<uint32_t>(16, type);
    const SimpleMsgBase reply = glueForward(ORVEX_GLUE_SITE("Orvex::Glue::glueAddPIResource"), RPC::S2M_AddPIResource,
                                            m, ORVEX_GLUE_REPLY(M2S_Int32, 8));
    const OSErr err = glueResult16(reply.get<int32_t>(4));
    RPC::log_message("glueAddPIResource( %08X, %p ) -> %d\n", unsigned(type), static_cast<void*>(data), int(err));
    return err;
}

HostApi::ResourceProcs* glueResourceProcs()
{
    static HostApi::ResourceProcs procs{3, 4, glueCountPIResources, glueGetPIResource, glueDeletePIResource,
                                        glueAddPIResource};
    return &procs;
}

}  // namespace Glue
}  // namespace Orvex
