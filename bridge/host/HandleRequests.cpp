#include "bridge/host/HandleRequests.h"

#include "bridge/host/HandleValue.h"
#include "bridge/host/HostCallState.h"
#include "bridge/hostapi/FilterHostApi.h"
#include "bridge/rpc/RpcAssert.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcMasterBroker.h"
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Orvex {
namespace Thunk {

using namespace RPC;
using namespace HostApi;

namespace {

// An AboutRecord has no handle procs; the plug-in reaches these requests in About through the
// handle suite.
const HandleProcs* procs()
{
    const sHostCallState& s = hostCall();
    return s.aboutCall ? nullptr : static_cast<FilterRecord*>(s.currentFilterRecord)->handleProcs;
}

SimpleMsgBase loadRequest(uint32_t size)
{
    SimpleMsgBase m(size);
    m.load(*RpcMasterBroker::instance().pad());
    return m;
}

Handle requestHandle()
{
    return reinterpret_cast<Handle>(intptr_t(passHandle(loadRequest(16).get<int64_t>(8))));
}

void answerInt32(int32_t value)
{
    SimpleMsgBase m(8);
    m.set<int32_t>(4, value);
    RpcMasterBroker::instance().send_message(M2S_Int32, m);
}

int32_t sizeOf(Handle h)
{
    const HandleProcs* p = procs();
    return p && p->getSizeProc ? p->getSizeProc(h) : 0;
}

void newHandle()
{
    log_message("processSelector() : S2M_NewPIHandle\n");
    const int32_t size = loadRequest(8).get<int32_t>(4);
    const HandleProcs* p = procs();
    // No handle has fewer than no bytes: the host's proc is not asked for one.
    const Handle h = p && p->newProc && size >= 0 ? p->newProc(size) : nullptr;
    log_message("newPIHandle( %d ) -> %p\n", size, static_cast<void*>(h));
    SimpleMsgBase m(16);
    m.set<int64_t>(8, passHandle(int64_t(intptr_t(h))));
    RpcMasterBroker::instance().send_message(M2S_Handle, m);
}

void disposeHandle(bool regular)
{
    log_message(regular ? "processSelector() : S2M_DisposeRegularHandlePIHandle\n"
                        : "processSelector() : S2M_DisposePIHandle\n");
    Handle h = requestHandle();
    const HandleProcs* p = procs();
    if (regular) {
        log_message("disposeRegularPIHandle( %p )\n", static_cast<void*>(h));
        // The eighth proc: hosts of older interfaces hand out seven, and what follows their
        // table is none of theirs.
        if (p && p->numHandleProcs >= 8 && p->disposeRegularHandleProc)
            p->disposeRegularHandleProc(&h);
    } else {
        log_message("disposePIHandle( %p )\n", static_cast<void*>(h));
        if (p && p->disposeProc)
            p->disposeProc(h);
    }
    RpcMasterBroker::instance().send_message(M2S_Void);
}

void getSize()
{
    log_message("processSelector() : S2M_GetPIHandleSize\n");
    const Handle h = requestHandle();
    const int32_t size = sizeOf(h);
    log_message("getPIHandleSize( %p ) -> %d\n", static_cast<void*>(h), size);
    answerInt32(size);
}

void setSize()
{
    log_message("processSelector() : S2M_SetPIHandleSize\n");
    const SimpleMsgBase m = loadRequest(24);
    const Handle h = reinterpret_cast<Handle>(intptr_t(passHandle(m.get<int64_t>(8))));
    const int32_t size = m.get<int32_t>(16);
    const HandleProcs* p = procs();
    const int32_t result = p && p->setSizeProc ? p->setSizeProc(h, size) : int32_t(paramErr);
    log_message("setPIHandleSize( %p, %d ) -> %d\n", static_cast<void*>(h), size, result);
    answerInt32(result);
}

// The handle's bytes, or null when it cannot be locked.
char* lock(Handle h)
{
    const HandleProcs* p = procs();
    return p && p->lockProc && h ? p->lockProc(h, 0) : nullptr;
}

void unlock(Handle h)
{
    const HandleProcs* p = procs();
    if (p && p->unlockProc && h)
        p->unlockProc(h);
}

void loadMemory()
{
    log_message("processSelector() : S2M_LoadHandleMemory\n");
    const Handle h = requestHandle();
    const size_t size = size_t(std::max(sizeOf(h), 0));
    char* bytes = lock(h);
    log_message("send handle %p [%d]\n", static_cast<void*>(h), int(size));
    // The slave takes a stream of the handle's size whatever happens: zeros when it cannot be locked.
    std::vector<char> zeros(bytes ? 0 : size);
    RpcMasterBroker::instance().send_data_block(bytes ? bytes : zeros.data(), size);
    if (bytes)
        unlock(h);
}

void storeMemory()
{
    log_message("processSelector() : S2M_StoreHandleMemory\n");
    const Handle h = requestHandle();
    const size_t size = size_t(std::max(sizeOf(h), 0));
    char* bytes = lock(h);
    RpcMasterBroker& broker = RpcMasterBroker::instance();
    broker.send_message(M2S_ClearToSend);
    log_message("receive handle %p [%d]\n", static_cast<void*>(h), int(size));
    // The bytes reach the handle only once all of them came: a stream broken off (the plug-in
    // process ended, a block out of turn) would leave the host's block half overwritten.
    std::vector<char> scratch(size);
    const bool received = size == 0 || broker.receive_data_block(scratch.data(), size);
    if (bytes && received && size > 0)
        std::memcpy(bytes, scratch.data(), size);
    if (bytes)
        unlock(h);
    // A stream that broke off leaves the plug-in out of step: what it sends next is no answer.
    if (!received) {
        show_error_box("S2M_StoreHandleMemory: receive_data_block failed\n");
        throw silent_exception(__LINE__, "HandleRequests");
    }
    broker.send_message(M2S_Void);
}

}  // namespace

bool serveHandleRequest(int code)
{
    switch (code) {
    case S2M_NewPIHandle: newHandle(); return true;
    case S2M_DisposePIHandle: disposeHandle(false); return true;
    case S2M_DisposeRegularHandlePIHandle: disposeHandle(true); return true;
    case S2M_GetPIHandleSize: getSize(); return true;
    case S2M_SetPIHandleSize: setSize(); return true;
    case S2M_LoadHandleMemory: loadMemory(); return true;
    case S2M_StoreHandleMemory: storeMemory(); return true;
    default: return false;
    }
}

}  // namespace Thunk
}  // namespace Orvex
