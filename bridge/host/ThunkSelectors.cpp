#include "bridge/host/ThunkSelectors.h"

#include "bridge/host/FilterRecordImage.h"
#include "bridge/host/HandleRequests.h"
#include "bridge/host/ParameterText.h"
#include "bridge/host/HostServiceRequests.h"
#include "bridge/host/HostCallState.h"
#include "bridge/host/RectTransfer.h"
#include "bridge/host/SuiteRequests.h"
#include "bridge/host/ThunkMachine.h"
#include "bridge/hostapi/FilterHostApi.h"
#include "bridge/rpc/RpcAssert.h"
#include "bridge/rpc/RpcChildControl.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcMasterBroker.h"
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <cstdint>
#include <stdexcept>

namespace Orvex {
namespace Thunk {

using namespace RPC;
using HostApi::FilterRecord;

namespace {

[[noreturn]] void endService(int line)
{
    throw silent_exception(line, "ThunkSelectors");
}

FilterRecord& hostRecord()
{
    return *static_cast<FilterRecord*>(hostCall().currentFilterRecord);
}

SimpleMsgBase loadRequest(uint32_t size)
{
    SimpleMsgBase m(size);
    m.load(*RpcMasterBroker::instance().pad());
    return m;
}

void answerVoid()
{
    RpcMasterBroker::instance().send_message(M2S_Void);
}

void serveReturn()
{
    log_message("processSelector() : S2M_Return\n");
    const uint32_t size = RpcMasterBroker::instance().get_msg_size();
    // A return of another size carries no result, and the host must not take it as success.
    // About's own state takes its return and refuses any but 24 bytes: its block is an about
    // record, and a filter record's changes would be written past it.
    if (!hostCall().aboutCall && size != 392 && size != 24) {
        show_error_box("Orvex::Thunk::processSelector(): S2M_Return of %d bytes", int(size));
        endService(__LINE__);
    }
    if (hostCall().aboutCall) {
        log_message("return from about selector\n");
    } else if (size == 392) {
        log_message("return from selector with filterRecordChanges\n");
        const SimpleMsgBase ret = loadRequest(392);
        applyFilterRecordChanges(ret, hostRecord());
        log_message("result = %d data = %d\n", hostCall().currentResult, int(hostCall().currentData));
    } else {
        log_message("return from about selector\n");
        const SimpleMsgBase ret = loadRequest(24);
        hostCall().currentData = intptr_t(ret.get<int64_t>(8));
        hostCall().currentResult = ret.get<int16_t>(16);
    }
    postReturnEvent();
}

void serveProgress()
{
    log_message("processSelector() : S2M_Progress\n");
    const SimpleMsgBase m = loadRequest(16);
    const int32_t done = m.get<int32_t>(8), total = m.get<int32_t>(12);
    // The about record has no progress proc: a report during About goes nowhere.
    if (hostCall().aboutCall)
        log_message("processSelector() : no progress during About\n");
    else if (hostCall().useWorkerThread)
        publishProgress(done, total);
    else if (hostRecord().progressProc)
        hostRecord().progressProc(done, total);
    answerVoid();
}

void serveTestAbort()
{
    log_message("processSelector() : S2M_TestAbort\n");
    SimpleMsgBase answer(8);
    const bool about = hostCall().aboutCall;
    answer.set<int32_t>(4, !about && hostRecord().abortProc && hostRecord().abortProc() ? 1 : 0);
    RpcMasterBroker::instance().send_message(M2S_Boolean, answer);
}

void serveAutomationFinish()
{
    // The answer to an automation call, which this module never makes.
    const SimpleMsgBase m = loadRequest(48);
    log_message("Return automation. msg.value = %d\n", m.get<int32_t>(40));
}

// Requests served from the filter record's image, procs or descriptor.
bool needsFilterRecord(int code)
{
    switch (code) {
    case S2M_ReadParameters:
    case S2M_WriteParameters:
    case S2M_GetRectData:
    case S2M_SetRectData:
        return true;
    default:
        return code >= S2M_ColorServicesReq && code <= S2M_SetProperty;
    }
}

// True when the loop ends with this code.
bool serveOne(int code)
{
    // During About the block is an about record, far smaller than a filter record.
    if (hostCall().aboutCall && needsFilterRecord(code)) {
        show_error_box("Orvex::Thunk::processSelector(): Unexpected message ID = %d", code);
        endService(__LINE__);
    }
    switch (code) {
    case S2M_Return:
        serveReturn();
        return true;
    case S2M_Progress:
        serveProgress();
        return false;
    case S2M_TestAbort:
        serveTestAbort();
        return false;
    case S2M_ReadParameters:
        serveReadParameters();
        return false;
    case S2M_WriteParameters:
        serveWriteParameters();
        return false;
    case S2M_GetRectData:
        log_message("processSelector() : S2M_GetRectData\n");
        serveGetRect(loadRequest(32));
        return false;
    case S2M_SetRectData:
        log_message("processSelector() : S2M_SetRectData\n");
        serveSetRect(loadRequest(32));
        return false;
    case S2M_AutomationFinish:
        serveAutomationFinish();
        return true;
    case S2M_ActionControlProcs_SuspendHistoryCallbackReturn:
        // The nested service of the suspend-history callback ends; the callback loads it.
        log_message("processSelector() : S2M_ActionControlProcs_SuspendHistoryCallbackReturn\n");
        return true;
    case S2M_PluginNotRunning:
        show_error_box("Internal error. Plugin is not running anymore");
        endService(__LINE__);
    default:
        if (serveHandleRequest(code) || serveHostServiceRequest(code) || serveSuiteRequest(code))
            return false;
        break;
    }
    if (ChildControl::isChildRunning())
        show_error_box("Orvex::Thunk::processSelector(): Unexpected message ID = %d", code);
    endService(__LINE__);
}

}  // namespace

void processSelector()
{
    RpcMasterBroker& broker = RpcMasterBroker::instance();
    for (;;) {
        if (machine_terminated()) {
            show_error_box("### Orvex::Thunk::processSelector(): machine_terminated() ###\n");
            endService(__LINE__);
        }
        const int code = broker.message_code();
        const uint64_t posted = broker.messagesPosted();
        if (serveOne(code))
            return;
        // A request served without an answer (a stream of no bytes, an answer the pad refused)
        // is still in the pad, and would be served again and again while the plug-in waits.
        if (broker.messagesPosted() == posted) {
            show_error_box("Orvex::Thunk::processSelector(): message %d left unanswered", code);
            endService(__LINE__);
        }
    }
}

void processWorkSelector(int id)
{
    log_message("processWorkSelector( %d )\n", id);
    SimpleMsgBase image(600);
    fillFilterRecordImage(hostRecord(), image);
    log_message("processSelector %d [%d]\n", id, 600);
    if (!RpcMasterBroker::instance().send_message(id, image))
        throw std::runtime_error("Selector: call error");
    processSelector();
}

}  // namespace Thunk
}  // namespace Orvex
