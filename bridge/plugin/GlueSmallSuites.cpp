#include "bridge/plugin/GlueSmallSuites.h"

#include "bridge/plugin/GlueHandleProcs.h"
#include "bridge/rpc/RpcAssert.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/RpcSlaveBroker.h"
#include "bridge/rpc/SimpleMsgBase.h"

namespace Orvex {
namespace Glue {

using namespace HostApi;
using RPC::RpcSlaveBroker;
using RPC::SimpleMsgBase;

namespace {

// The suite's dispose takes the handle itself, the record's proc its address.
void disposeRegularHandle(Handle h)
{
    glueDisposeRegularHandlePIHandle(&h);
}

}  // namespace

void glueLockPiHandle2(Handle h, Boolean lock, char** address, Boolean* oldLock)
{
    RPC::log_message("> glueLockPiHandle2 h:%p\n", static_cast<void*>(h));
    if (oldLock)
        *oldLock = isLockedHandle(h) ? 1 : 0;
    if (lock)
        *address = glueLockPIHandle(h, 0);
    else
        glueUnlockPIHandle(h);
}

void glueRecoverSpace2(int32_t)
{
    RPC::log_message(" *** [PSHandleSuite2] %s - NOT IMPLEMENTED YET ***\n", "Orvex::Glue::glueRecoverSpace2");
    ORVEX_RPC_ASSERT(false);
}

SPErr glueGetPluginName(SPPluginRef plugin, ASZString* name)
{
    *name = nullptr;
    RPC::log_message("> glueGetPluginName pluginRef: %p\n", plugin);
    SimpleMsgBase m(16);
    m.set<int64_t>(8, int64_t(intptr_t(plugin)));
    RpcSlaveBroker::send_message(RPC::S2M_UIHooksSuite_GetPluginName, m);
    ORVEX_RPC_ASSERT(RpcSlaveBroker::message_code() == RPC::M2S_UIHooksSuite_GetPluginNameReply);
    SimpleMsgBase reply(24);
    reply.load(*RpcSlaveBroker::pad());
    *name = reinterpret_cast<ASZString>(intptr_t(reply.get<int64_t>(8)));
    const SPErr result = reply.get<int32_t>(16);
    RPC::log_message(" *** gluePluginName: result: %d, pluginName:%p\n", int(result), static_cast<void*>(*name));
    return result;
}

SPErr glueRelease(ASZString zstring)
{
    SimpleMsgBase m(16);
    m.set<int64_t>(8, int64_t(intptr_t(zstring)));
    RpcSlaveBroker::send_message(RPC::S2M_ASZStringSuite_Release, m);
    ORVEX_RPC_ASSERT(RpcSlaveBroker::message_code() == RPC::M2S_ASZStringSuite_ReleaseReply);
    SimpleMsgBase reply(8);
    reply.load(*RpcSlaveBroker::pad());
    return reply.get<int32_t>(4);
}

const PSHandleSuite2* glueHandleSuite()
{
    static const PSHandleSuite2 suite{glueNewPIHandle,     glueDisposePIHandle, disposeRegularHandle, glueLockPiHandle2,
                                      glueGetPIHandleSize, glueSetPIHandleSize, glueRecoverSpace2};
    return &suite;
}

const PSUIHooksSuite* glueUIHooksSuite()
{
    static const PSUIHooksSuite suite = [] {
        PSUIHooksSuite s{};
        s.entry[kUIHooksGetPluginNameSlot - 1] = reinterpret_cast<void*>(glueGetPluginName);
        return s;
    }();
    return &suite;
}

const ASZStringSuite* glueZStringSuite()
{
    static const ASZStringSuite suite = [] {
        ASZStringSuite s{};
        s.entry[kZStringReleaseSlot - 1] = reinterpret_cast<void*>(glueRelease);
        return s;
    }();
    return &suite;
}

}  // namespace Glue
}  // namespace Orvex
