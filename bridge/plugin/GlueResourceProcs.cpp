#include "bridge/plugin/GlueResourceProcs.h"

#include "bridge/rpc/RpcAssert.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/RpcSlaveBroker.h"
#include "bridge/rpc/SimpleMsgBase.h"

namespace Orvex {
namespace Glue {

using HostApi::Handle;
using HostApi::OSErr;
using HostApi::ResType;
using RPC::RpcSlaveBroker;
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

int32_t int32Reply()
{
    SimpleMsgBase reply(8);
    reply.load(*RpcSlaveBroker::pad());
    return reply.get<int32_t>(4);
}

}  // namespace

int16_t glueCountPIResources(ResType type)
{
    SimpleMsgBase m(8);
    m.set<uint32_t>(4, type);
    RpcSlaveBroker::send_message(RPC::S2M_CountPIResources, m);
    ORVEX_RPC_ASSERT(RpcSlaveBroker::message_code() == RPC::M2S_Int32);
    const int16_t count = int16_t(int32Reply());
    RPC::log_message("glueCountPIResources( %08X ) -> %d\n", unsigned(type), int(count));
    return count;
}

Handle glueGetPIResource(ResType type, int16_t index)
{
    RpcSlaveBroker::send_message(RPC::S2M_GetPIResource, indexRequest(type, index));
    ORVEX_RPC_ASSERT(RpcSlaveBroker::message_code() == RPC::M2S_Handle);
    SimpleMsgBase reply(16);
    reply.load(*RpcSlaveBroker::pad());
    const Handle h = reinterpret_cast<Handle>(intptr_t(reply.get<int64_t>(8)));
    RPC::log_message("glueGetPIResource( %08X, %d ) -> %p\n", unsigned(type), int(index), static_cast<void*>(h));
    return h;
}

void glueDeletePIResource(ResType type, int16_t index)
{
    RpcSlaveBroker::send_message(RPC::S2M_DeletePIResource, indexRequest(type, index));
    ORVEX_RPC_ASSERT(RpcSlaveBroker::message_code() == RPC::M2S_Void);
    RPC::log_message("glueDeletePIResource( %08X, %d )\n", unsigned(type), int(index));
}

OSErr glueAddPIResource(ResType type, Handle data)
{
    SimpleMsgBase m(24);
    m.set<int64_t>(8, int64_t(intptr_t(data)));
    m.set<uint32_t>(16, type);
    RpcSlaveBroker::send_message(RPC::S2M_AddPIResource, m);
    ORVEX_RPC_ASSERT(RpcSlaveBroker::message_code() == RPC::M2S_Int32);
    const OSErr err = OSErr(int32Reply());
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
