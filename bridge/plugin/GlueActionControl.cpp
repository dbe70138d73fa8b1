// The action control suite: Play, Get, StringIDToTypeID and SuspendHistory forwarded to the
// host, 4 stubs, 7 placeholders.
#include "bridge/plugin/GlueActionSuites.h"
#include "bridge/plugin/GlueForward.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcSlaveBroker.h"

#include <cstddef>
#include <cstring>
#include <limits>

namespace Orvex {
namespace Glue {

using RPC::RpcSlaveBroker;
using RPC::SimpleMsgBase;

namespace {

// The slot numbers below are the declared suite's, one pointer each.
static_assert(sizeof(HostApi::PSActionControlProcs) == 8 * sizeof(void*), "PSActionControlProcs has 8 slots");
// Slot n lies n - 1 pointers from the start, so SuspendHistory, slot 7, is at byte 48 with 8-byte
// pointers. A reordered struct stops the build here rather than sending a plug-in's call to the
// wrong proc.
static_assert(offsetof(HostApi::PSActionControlProcs, Play) == (1 - 1) * sizeof(void*), "Play is slot 1");
static_assert(offsetof(HostApi::PSActionControlProcs, StringIDToTypeID) == (3 - 1) * sizeof(void*), "StringIDToTypeID is slot 3");
static_assert(offsetof(HostApi::PSActionControlProcs, SuspendHistory) == (7 - 1) * sizeof(void*), "SuspendHistory is slot 7");
static_assert(offsetof(HostApi::PSActionControlProcs, MakeStringAlias) == (8 - 1) * sizeof(void*), "MakeStringAlias is slot 8");


// The name becomes text and joins the literal before it: PROC(gluePlay) gives
// Orvex::Glue::gluePlay as the label of the call site.
#define PROC(name) "Orvex::Glue::" #name

// Gives a slot a proc with the right parameter types. No return follows glueControlStub, so that
// call has to end the proc itself.
#define GLUE_CONTROL_STUB(name, ...)                                                                        \
    OSErr name(__VA_ARGS__)                                                                                 \
    {                                                                                                       \
        glueControlStub(ORVEX_GLUE_SITE(PROC(name)));                                                       \
    }

GLUE_CONTROL_STUB(glueTypeIDToStringID, DescriptorTypeID, char*, uint32_t)
GLUE_CONTROL_STUB(glueAddNotify, void*, DescriptorEventID, void*, void*)
GLUE_CONTROL_STUB(glueRemoveNotify, void*, DescriptorEventID)
GLUE_CONTROL_STUB(glueMakeStringAlias, char*, char*)

}  // namespace

// The descriptor's contents are not sent, only the 8-byte value that stands for it in the host.
// The result is such a value too, of use only when passed back in later calls.
OSErr gluePlay(PIActionDescriptor* result, DescriptorEventID event, PIActionDescriptor descriptor,
               int32_t dialogOptions)
{
    RPC::log_message("> gluePlay event:%d descriptor:%p options:%d\n", int(event), static_cast<void*>(descriptor),
                     int(dialogOptions));
    // These offsets are the layout both halves must agree on: descriptor at 8, event at 32,
    // options at 36. Changing one here alone would make the host read another field.
    SimpleMsgBase m(48);
    m.set<int64_t>(8, glueValue(descriptor));
    m.set<uint32_t>(32, event);
    m.set<int32_t>(36, dialogOptions);
    const SimpleMsgBase reply = glueForward(ORVEX_GLUE_SITE(PROC(gluePlay)), RPC::S2M_ActionControlProcs_Play, m,
                                            ORVEX_GLUE_REPLY(M2S_ActionControlProcs_PlayReply, 24));
    *result = glueValueAs<PIActionDescriptor>(reply.get<int64_t>(8));
    // The result has been stored by now whatever the error is, so a caller must judge it by the
    // code returned here.
    return glueResult16(reply.get<int32_t>(16));
}

// The reply has the layout of gluePlay's, with the descriptor at 8 and the error at 16. The result
// pointer must be valid, as it is written without a test.
OSErr glueGet(PIActionDescriptor* result, PIActionReference reference)
{
    RPC::log_message("> glueGet reference:%p\n", static_cast<void*>(reference));
    SimpleMsgBase m(16);
    m.set<int64_t>(8, glueValue(reference));
    const SimpleMsgBase reply = glueForward(ORVEX_GLUE_SITE(PROC(glueGet)), RPC::S2M_ActionControlProcs_Get, m,
                                            ORVEX_GLUE_REPLY(M2S_ActionControlProcs_GetReply, 24));
    *result = glueValueAs<PIActionDescriptor>(reply.get<int64_t>(8));
    return glueResult16(reply.get<int32_t>(16));
}

// The order is fixed: announce the length, wait for M2S_Void, send the characters, then read the
// type ID. The string must be terminated, since it is logged and measured before anything is sent.
OSErr glueStringIDToTypeID(char* stringID, DescriptorTypeID* typeID)
{
    RPC::log_message("> glueStringIDToTypeID stringID:%s\n", stringID);
    // The terminator is counted and sent, so "abc" gives 4.
    const size_t length = std::strlen(stringID) + 1;
    // The length travels as a signed 32-bit field; above the int maximum the cast below could not
    // keep its value.
    ORVEX_GLUE_ASSERT(PROC(glueStringIDToTypeID), length <= (size_t)std::numeric_limits<int>::max());
    SimpleMsgBase m(8);
    m.set<int32_t>(4, int32_t(length));
    glueSend(ORVEX_GLUE_SITE(PROC(glueStringIDToTypeID)), RPC::S2M_ActionControlProcs_StringIDToTypeID, &m,
             ORVEX_GLUE_REPLY(M2S_Void, 0));
    RpcSlaveBroker::send_data_block(stringID, length);
    const SimpleMsgBase reply = glueExpect(ORVEX_GLUE_SITE(PROC(glueStringIDToTypeID)),
                                           ORVEX_GLUE_REPLY(M2S_ActionControlProcs_StringIDToTypeIDReply, 24));
    *typeID = DescriptorTypeID(reply.get<uint64_t>(8));
    return glueResult16(reply.get<int32_t>(16));
}

// The callback lives in this process and the host cannot call it directly. The host sends a
// message asking for it, it runs here in the middle of the exchange, and its result goes back as a
// message. procData is handed to it locally and is not part of any message.
OSErr glueSuspendHistory(PIActionReference reference, HostApi::SuspendHistoryCallback proc, void* procData,
                         ASZString operationName)
{
    RPC::log_message(" *** glueSuspendHistory called: reference:%p proc:%p procData:%p operationName:%p \n",
                     static_cast<void*>(reference), reinterpret_cast<void*>(proc), procData,
                     static_cast<void*>(operationName));
    SimpleMsgBase m(24);
    m.set<int64_t>(8, glueValue(reference));
    m.set<int64_t>(16, glueValue(operationName));
    RpcSlaveBroker::send_message(RPC::S2M_ActionControlProcs_SuspendHistory, m);
    // After a send, message_code() is the id of the host's answer, which picks the path below.
    RPC::log_message("glueSuspendHistory: step (1) message: %d\n", RpcSlaveBroker::message_code());
    // A host that refuses before it runs the callback answers at once with its error.
    if (RpcSlaveBroker::message_code() != RPC::M2S_ActionControlProcs_SuspendHistoryReply) {
        glueCheckCode(ORVEX_GLUE_SITE(PROC(glueSuspendHistory)),
                      ORVEX_GLUE_REPLY(M2S_ActionControlProcs_SuspendHistoryCallback, 0));
        SimpleMsgBase back(8);
        // The callback's result is sent whether it is success or failure, because the host needs
        // the return message to finish its own call.
        back.set<int32_t>(4, int32_t(proc(procData)));
        RpcSlaveBroker::send_message(RPC::S2M_ActionControlProcs_SuspendHistoryCallbackReturn, back);
        RPC::log_message("glueSuspendHistory: step (2) message: %d\n", RpcSlaveBroker::message_code());
    }
    // Both paths meet here with the final reply. It carries no output value, so the error sits at
    // 4 instead of 16.
    const SimpleMsgBase reply = glueExpect(ORVEX_GLUE_SITE(PROC(glueSuspendHistory)),
                                           ORVEX_GLUE_REPLY(M2S_ActionControlProcs_SuspendHistoryReply, 8));
    return glueResult16(reply.get<int32_t>(4));
}

// The table is built on the first call and the same address is returned each time, so a plug-in
// may keep the pointer.
const GlueSuiteTable<kActionControlSlots>* glueActionControlSuite()
{
    // The signatures differ, so each proc is stored as void*. The compiler no longer compares it
    // with the slot's declared type, which has to be done by eye.
    auto slot = [](auto proc) { return reinterpret_cast<void*>(proc); };
    // Position is the slot number: gluePlay is 1 and glueSuspendHistory 7. Entries 9 to 15 lie
    // past the eight declared procs and hold the placeholder.
    static const GlueSuiteTable<kActionControlSlots> table{{
        slot(gluePlay), slot(glueGet), slot(glueStringIDToTypeID), slot(glueTypeIDToStringID), slot(glueAddNotify),
        slot(glueRemoveNotify), slot(glueSuspendHistory), slot(glueMakeStringAlias), slot(gluePlaceholder),
        slot(gluePlaceholder), slot(gluePlaceholder), slot(gluePlaceholder), slot(gluePlaceholder),
        slot(gluePlaceholder), slot(gluePlaceholder),
    }};
    return &table;
}

}  // namespace Glue
}  // namespace Orvex
