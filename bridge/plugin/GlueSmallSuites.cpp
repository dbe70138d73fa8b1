#include "bridge/plugin/GlueSmallSuites.h"

#include "bridge/plugin/GlueForward.h"
#include "bridge/plugin/GlueHandleProcs.h"
#include "bridge/rpc/RpcLog.h"

namespace Orvex {
namespace Glue {

using namespace HostApi;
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
    glueAssertFailed(ORVEX_GLUE_SITE("Orvex::Glue::glueRecoverSpace2"), "false");
}

SPErr glueGetPluginName(SPPluginRef plugin, ASZString* name)
{
    *name = nullptr;
    RPC::log_message("> glueGetPluginName pluginRef: %p\n", plugin);
    SimpleMsgBase m(16);
    m.set<int64_t>(8, glueValue(plugin));
    const SimpleMsgBase reply =
        glueForward(ORVEX_GLUE_SITE("Orvex::Glue::glueGetPluginName"), RPC::S2M_UIHooksSuite_GetPluginName, m,
                    ORVEX_GLUE_REPLY(M2S_UIHooksSuite_GetPluginNameReply, 24));
    *name = glueValueAs<ASZString>(reply.get<int64_t>(8));
    const SPErr result = glueResult32(reply.get<int32_t>(16));
    RPC::log_message(" *** gluePluginName: result: %d, pluginName:%p\n", int(result), static_cast<void*>(*name));
    return result;
}

SPErr glueRelease(ASZString zstring)
{
    SimpleMsgBase m(16);
    m.set<int64_t>(8, glueValue(zstring));
    const SimpleMsgBase reply = glueForward(ORVEX_GLUE_SITE("Orvex::Glue::glueRelease"), RPC::S2M_ASZStringSuite_Release,
                                            m, ORVEX_GLUE_REPLY(M2S_ASZStringSuite_ReleaseReply, 8));
    return glueResult32(reply.get<int32_t>(4));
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
