#include "bridge/plugin/GlueHandlers.h"

#include "bridge/plugin/GlueDescriptorProcs.h"
#include "bridge/plugin/GlueFilterRecord.h"
#include "bridge/plugin/GlueParameters.h"
#include "bridge/plugin/GlueRects.h"
#include "bridge/plugin/SlaveLoop.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/RpcSlaveBroker.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <cstring>
#include <stdexcept>

namespace Orvex {
namespace Glue {

using RPC::RpcSlaveBroker;
using RPC::SimpleMsgBase;

namespace {

constexpr uint32_t kSelectorRecordSize = 600;
constexpr uint32_t kReturnRecordSize = 392;
constexpr uint32_t kAboutRecordSize = 40;
constexpr uint32_t kAboutReplySize = 24;
constexpr uint32_t kAutomationRecordSize = 176;
constexpr uint32_t kAutomationReplySize = 48;

void sendOrThrow(int id, const SimpleMsgBase& record)
{
    if (!RpcSlaveBroker::send_message(id, record, false))
        throw std::runtime_error("Error sending S2M_Return");
}

}  // namespace

void glueProcessSelector(int16_t selector)
{
    RPC::log_message("glueProcessSelector( %d )\n", int(selector));
    SimpleMsgBase request(kSelectorRecordSize);
    request.load(*RpcSlaveBroker::pad());
    initFilterRecord(request);
    if (selector == 4) {
        RPC::log_message("... sync (load) data\n");
        syncRectsLoad();
    }
    RPC::log_message("calling active_entrypoint ...\n");
    activeEntryPoint()(selector, filterRecord, &dataSlot(), &resultSlot());
    RPC::log_message("... return from active_entrypoint\n");
    if (selector == 3 || selector == 4) {
        // The last output rectangle the plug-in wrote is still held here.
        RPC::log_message("... sync (save) data\n");
        if (!saveOutRectData(true))
            RPC::show_error_box("syncRectSave failed");
    }
    // what the plug-in wrote during Start becomes the host's descriptor before the record returns;
    // the next Start reads the host's parameters afresh
    if (selector == 3) {
        if (w_parameters)
            write_parameters_to_host(*w_parameters);
        releaseParameterLists();
    }

    SimpleMsgBase reply(kReturnRecordSize);
    reply.set<int64_t>(8, int64_t(dataSlot()));
    reply.set<int16_t>(16, resultSlot());
    collectFilterRecordChanges(reply);
    RPC::log_message("glueProcessSelector(%d), reply.result = %d reply.data = %d\n", int(selector),
                     int(resultSlot()), int(dataSlot()));
    sendOrThrow(RPC::S2M_Return, reply);
}

void glueProcessAbout()
{
    HostApi::AboutRecord about;
    initAboutRecord(about);
    SimpleMsgBase request(kAboutRecordSize);
    request.load(*RpcSlaveBroker::pad());
    intptr_t data = intptr_t(request.get<int64_t>(8));
    int16_t result = request.get<int16_t>(16);
    about.plugInRef = reinterpret_cast<decltype(about.plugInRef)>(request.get<uint64_t>(24));
    activeEntryPoint()(0, &about, &data, &result);

    SimpleMsgBase reply(kAboutReplySize);
    reply.set<int64_t>(8, int64_t(data));
    reply.set<int16_t>(16, result);
    sendOrThrow(RPC::S2M_Return, reply);
}

void glueProcessAutomation()
{
    RPC::log_message("glueProcessAutmation\n");
    SimpleMsgBase request(kAutomationRecordSize);
    request.load(*RpcSlaveBroker::pad());
    if (RpcSlaveBroker::message_code() != RPC::M2S_Automation)
        RPC::show_error_box("***glueProcessAutomation: wrong message(%d)***\n", RpcSlaveBroker::message_code());
    const uint64_t self = request.get<uint64_t>(136);
    const uint64_t globals = request.get<uint64_t>(144);
    RPC::log_message("glueProcessAutomation:\n\t self:    %p (0x%lX)\n\t gloabls: %p (0x%lX)\n",
                     reinterpret_cast<void*>(self), static_cast<unsigned long>(self),
                     reinterpret_cast<void*>(globals), static_cast<unsigned long>(globals));
    // This build offers no automation: the entry does nothing and succeeds, and the descriptor
    // and record information go back as they came.
    const int32_t entryResult = 0;
    SimpleMsgBase reply(kAutomationReplySize);
    reply.set<uint64_t>(8, request.get<uint64_t>(160));
    reply.set<int32_t>(16, int32_t(request.get<uint8_t>(168)));
    reply.set<int32_t>(20, request.get<int32_t>(156));
    reply.set<int32_t>(40, entryResult);
    sendOrThrow(RPC::S2M_AutomationFinish, reply);
}

}  // namespace Glue
}  // namespace Orvex
