#include "bridge/plugin/GlueHandleProcs.h"

#include "bridge/plugin/GlueForward.h"
#include "bridge/rpc/RpcAssert.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/RpcSlaveBroker.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <algorithm>
#include <list>
#include <vector>

namespace Orvex {
namespace Glue {

using HostApi::Handle;
using HostApi::OSErr;
using RPC::RpcSlaveBroker;
using RPC::SimpleMsgBase;

namespace {

struct LockedHandle
{
    int64_t handle = 0;
    std::vector<char> copy;
    int32_t size = 0;
    int32_t lockCount = 0;
};

// Newest first.
std::list<LockedHandle> lockedList;

// The host's latest size answer. A plug-in asks the size and then locks, and the lock asks
// again: a host whose second answer is smaller must not leave the plug-in reading past the copy.
struct SizeAnswer
{
    int64_t handle = 0;
    int32_t size = 0;
};
SizeAnswer lastAnswer;

void forgetAnswer(int64_t handle)
{
    if (lastAnswer.handle == handle)
        lastAnswer = SizeAnswer();
}

int64_t value(Handle h)
{
    return int64_t(intptr_t(h));
}

// A request that names one handle, answered by expected.
void sendHandleRequest(int code, Handle h, int expected)
{
    SimpleMsgBase m(16);
    m.set<int64_t>(8, value(h));
    RpcSlaveBroker::send_message(code, m);
    ORVEX_RPC_ASSERT(RpcSlaveBroker::message_code() == expected);
}

int32_t int32Reply()
{
    SimpleMsgBase answer(8);
    answer.load(*RpcSlaveBroker::pad());
    return answer.get<int32_t>(4);
}

std::list<LockedHandle>::iterator findLocked(Handle h)
{
    for (auto it = lockedList.begin(); it != lockedList.end(); ++it)
        if (it->handle == value(h))
            return it;
    return lockedList.end();
}

void recoverSpace(int32_t) {}

}  // namespace

Handle glueNewPIHandle(int32_t size)
{
    SimpleMsgBase m(8);
    m.set<int32_t>(4, size);
    RpcSlaveBroker::send_message(RPC::S2M_NewPIHandle, m);
    ORVEX_RPC_ASSERT(RpcSlaveBroker::message_code() == RPC::M2S_Handle);
    SimpleMsgBase answer(16);
    answer.load(*RpcSlaveBroker::pad());
    const Handle h = reinterpret_cast<Handle>(intptr_t(answer.get<int64_t>(8)));
    RPC::log_message("glueNewPIHandle( %d ) -> %p\n", int(size), static_cast<void*>(h));
    return h;
}

void glueDisposePIHandle(Handle h)
{
    if (isGlueMarker(h)) {
        RPC::log_message("glueDisposePIHandle : skip %p\n", static_cast<void*>(h));
        return;
    }
    forgetAnswer(value(h));
    sendHandleRequest(RPC::S2M_DisposePIHandle, h, RPC::M2S_Void);
    RPC::log_message("glueDisposePIHandle( %p )\n", static_cast<void*>(h));
}

void glueDisposeRegularHandlePIHandle(Handle* h)
{
    sendHandleRequest(RPC::S2M_DisposeRegularHandlePIHandle, h ? *h : nullptr, RPC::M2S_Void);
    RPC::log_message("glueDisposeRegularPIHandle( %p )\n", static_cast<void*>(h ? *h : nullptr));
}

// The text of the latest glueGetText stands behind SPD_TextHandle; it is never the host's.
static bool isTextHandle(Handle h)
{
    if (uintptr_t(h) != SPD_TextHandle)
        return false;
    ORVEX_RPC_ASSERT(cur_text);
    return true;
}

int32_t glueGetPIHandleSize(Handle h)
{
    if (isTextHandle(h))
        return int32_t(cur_text->size());
    sendHandleRequest(RPC::S2M_GetPIHandleSize, h, RPC::M2S_Int32);
    const int32_t size = int32Reply();
    lastAnswer = SizeAnswer{value(h), size};
    RPC::log_message("glueGetPIHandleSize( %p ) -> %d\n", static_cast<void*>(h), int(size));
    return size;
}

OSErr glueSetPIHandleSize(Handle h, int32_t size)
{
    if (isTextHandle(h)) {
        cur_text->resize(size_t(size > 0 ? size : 0), '\0');
        return 0;
    }
    forgetAnswer(value(h));
    SimpleMsgBase m(24);
    m.set<int64_t>(8, value(h));
    m.set<int32_t>(16, size);
    RpcSlaveBroker::send_message(RPC::S2M_SetPIHandleSize, m);
    ORVEX_RPC_ASSERT(RpcSlaveBroker::message_code() == RPC::M2S_Int32);
    const OSErr err = OSErr(int32Reply());
    RPC::log_message("glueSetPIHandleSize( %p, %d ) -> %d\n", static_cast<void*>(h), int(size), int(err));
    return err;
}

char* glueLockPIHandle(Handle h, HostApi::Boolean)
{
    if (isTextHandle(h))
        return &(*cur_text)[0];
    const auto found = findLocked(h);
    if (found != lockedList.end()) {
        ++found->lockCount;
        return found->copy.data();
    }
    const int32_t told = lastAnswer.handle == value(h) ? lastAnswer.size : 0;
    const int32_t size = glueGetPIHandleSize(h);
    // the host's words size the copy: one no stream can carry is refused before it is made; the
    // bytes the host gives fill the copy's start, the rest up to an earlier answer stays zero
    const int32_t room = std::max<int32_t>({size, told, 0});
    RpcSlaveBroker::checkStreamSize(uint64_t(room));
    lockedList.push_front(LockedHandle{value(h), std::vector<char>(size_t(room)), size, 0});
    LockedHandle& entry = lockedList.front();
    RPC::log_message("addToLockedList( %p, %d ) -> %p\n", static_cast<void*>(h), int(size), static_cast<void*>(&entry));
    // The host streams nothing for a handle of no bytes and would leave the request unanswered.
    if (size > 0) {
        sendHandleRequest(RPC::S2M_LoadHandleMemory, h, RPC::M2S_DataStream);
        const bool ok = RpcSlaveBroker::receive_data_block(entry.copy.data(), size_t(size));
        ORVEX_RPC_ASSERT(ok);
        RPC::log_message("glueLockPIHandle -- LoadHandleMemory done\n");
    }
    entry.lockCount = 1;
    return entry.copy.data();
}

void glueUnlockPIHandle(Handle h)
{
    if (uintptr_t(h) == SPD_TextHandle)
        return;
    const auto lh = findLocked(h);
    ORVEX_RPC_ASSERT(lh != lockedList.end());
    if (--lh->lockCount > 0)
        return;
    if (lh->size > 0) {
        sendHandleRequest(RPC::S2M_StoreHandleMemory, h, RPC::M2S_ClearToSend);
        RpcSlaveBroker::send_data_block(lh->copy.data(), size_t(lh->size));
        ORVEX_RPC_ASSERT(RpcSlaveBroker::message_code() == RPC::M2S_Void);
        RPC::log_message("glueUnlockPIHandle -- StoreHandleMemory done\n");
    }
    RPC::log_message("dropFromLockedList( %p ) handle = %p size = %d\n", static_cast<void*>(&*lh),
                     static_cast<void*>(h), int(lh->size));
    ORVEX_RPC_ASSERT(lh->lockCount == 0);
    lockedList.erase(lh);
}

OSErr glueGetProperty(uint32_t signature, uint32_t key, int32_t index, intptr_t* simple, Handle* complex)
{
    SimpleMsgBase m(40);
    m.set<uint32_t>(8, signature);
    m.set<uint32_t>(12, key);
    m.set<int32_t>(16, index);
    RpcSlaveBroker::send_message(RPC::S2M_GetProperty, m);
    ORVEX_RPC_ASSERT(RpcSlaveBroker::message_code() == RPC::M2S_PropertyReply);
    SimpleMsgBase reply(40);
    reply.load(*RpcSlaveBroker::pad());
    if (simple)
        *simple = intptr_t(reply.get<int32_t>(20));
    if (complex)
        *complex = reinterpret_cast<Handle>(intptr_t(reply.get<int64_t>(24)));
    return OSErr(reply.get<int16_t>(32));
}

OSErr glueSetProperty(uint32_t signature, uint32_t key, int32_t index, intptr_t simple, Handle complex)
{
    SimpleMsgBase m(40);
    m.set<uint32_t>(8, signature);
    m.set<uint32_t>(12, key);
    m.set<int32_t>(16, index);
    m.set<int32_t>(20, int32_t(simple));
    m.set<int64_t>(24, value(complex));
    RpcSlaveBroker::send_message(RPC::S2M_SetProperty, m);
    ORVEX_RPC_ASSERT(RpcSlaveBroker::message_code() == RPC::M2S_Int32);
    return OSErr(int32Reply());
}

HostApi::HandleProcs* glueHandleProcs()
{
    static HostApi::HandleProcs procs{1,
                                      8,
                                      glueNewPIHandle,
                                      glueDisposePIHandle,
                                      glueGetPIHandleSize,
                                      glueSetPIHandleSize,
                                      glueLockPIHandle,
                                      glueUnlockPIHandle,
                                      recoverSpace,
                                      glueDisposeRegularHandlePIHandle};
    return &procs;
}

HostApi::PropertyProcs* gluePropertyProcs()
{
    static HostApi::PropertyProcs procs{1, 2, glueGetProperty, glueSetProperty};
    return &procs;
}

int lockedHandleCount()
{
    return int(lockedList.size());
}

bool isLockedHandle(Handle h)
{
    return findLocked(h) != lockedList.end();
}

}  // namespace Glue
}  // namespace Orvex
