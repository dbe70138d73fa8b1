// The action descriptor suite: 15 procs forwarded to the host, 35 stubs, 3 placeholders.
#include "bridge/plugin/GlueActionSuites.h"
#include "bridge/plugin/GlueForward.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcSlaveBroker.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace Orvex {
namespace Glue {

using HostApi::DescriptorKeyIDArray;
using HostApi::Handle;
using HostApi::PIDescriptorHandle;
using RPC::RpcSlaveBroker;
using RPC::SimpleMsgBase;

namespace {

// The slot numbers below are the declared suite's, one pointer each.
static_assert(sizeof(HostApi::PSActionDescriptorProcs) == 50 * sizeof(void*), "PSActionDescriptorProcs has 50 slots");
// Slot n lies n - 1 pointers from the start, so a member inserted ahead of PutInteger would push
// it from slot 10 to 11 and stop the build here. PutFloat, PutUnitFloat and GetFloat have no line
// of their own; they stand between pinned slots, and their order rests on the struct.
static_assert(offsetof(HostApi::PSActionDescriptorProcs, Make) == (1 - 1) * sizeof(void*), "Make is slot 1");
static_assert(offsetof(HostApi::PSActionDescriptorProcs, Free) == (2 - 1) * sizeof(void*), "Free is slot 2");
static_assert(offsetof(HostApi::PSActionDescriptorProcs, HasKey) == (5 - 1) * sizeof(void*), "HasKey is slot 5");
static_assert(offsetof(HostApi::PSActionDescriptorProcs, PutInteger) == (10 - 1) * sizeof(void*), "PutInteger is slot 10");
static_assert(offsetof(HostApi::PSActionDescriptorProcs, PutString) == (13 - 1) * sizeof(void*), "PutString is slot 13");
static_assert(offsetof(HostApi::PSActionDescriptorProcs, PutBoolean) == (14 - 1) * sizeof(void*), "PutBoolean is slot 14");
static_assert(offsetof(HostApi::PSActionDescriptorProcs, PutEnumerated) == (18 - 1) * sizeof(void*), "PutEnumerated is slot 18");
static_assert(offsetof(HostApi::PSActionDescriptorProcs, GetInteger) == (23 - 1) * sizeof(void*), "GetInteger is slot 23");
static_assert(offsetof(HostApi::PSActionDescriptorProcs, GetStringLength) == (26 - 1) * sizeof(void*), "GetStringLength is slot 26");
static_assert(offsetof(HostApi::PSActionDescriptorProcs, GetString) == (27 - 1) * sizeof(void*), "GetString is slot 27");
static_assert(offsetof(HostApi::PSActionDescriptorProcs, GetEnumerated) == (32 - 1) * sizeof(void*), "GetEnumerated is slot 32");
static_assert(offsetof(HostApi::PSActionDescriptorProcs, GetZString) == (43 - 1) * sizeof(void*), "GetZString is slot 43");
// Pins the last member, which with the size of 50 pointers shows that no slot follows it.
static_assert(offsetof(HostApi::PSActionDescriptorProcs, GetDescriptorClass) == (50 - 1) * sizeof(void*), "GetDescriptorClass is slot 50");


// Builds the qualified name, such as Orvex::Glue::glueMake, that labels a call site in the sends
// and checks below.
#define PROC(name) "Orvex::Glue::" #name

// The requests that name a descriptor and a key (24 bytes).
SimpleMsgBase descriptorKey(PIActionDescriptor descriptor, DescriptorKeyID key)
{
    // Fields keep their natural alignment: the 8-byte descriptor value starts at 8, and the key
    // takes bytes 16 to 19. The last four bytes are not set and round the size up to 24.
    SimpleMsgBase m(24);
    m.set<int64_t>(8, glueValue(descriptor));
    m.set<uint32_t>(16, key);
    return m;
}

// Starts the 48-byte requests, which share the descriptor at 8 but not the place of the key. It is
// at 16 for the integer, float, unit float, boolean and GetString requests, and at 32 for
// PutString and PutEnumerated. The caller adds its own fields afterwards and must keep them off
// the key's four bytes.
SimpleMsgBase descriptorKey48(PIActionDescriptor descriptor, DescriptorKeyID key, uint32_t keyAt)
{
    SimpleMsgBase m(48);
    m.set<int64_t>(8, glueValue(descriptor));
    m.set<uint32_t>(keyAt, key);
    return m;
}

// The string's stream, whole, into the caller's buffer of maxLength bytes: a host that announces
// more than fits still has every byte taken off the pad, and the caller gets a cut, terminated text.
void receiveString(char* text, uint32_t maxLength, uint32_t size)
{
    // Size must be above zero, which glueGetString sees to before it calls: with size and
    // maxLength both 0 the index of the terminator would wrap around. A size equal to maxLength
    // still takes this direct path.
    if (text && size <= maxLength) {
        // With 5 bytes in a buffer of 8 the terminator goes to text[5]. With 8 bytes in a buffer
        // of 8 it replaces the last one, text[7], so a full buffer loses a character unless that
        // byte was the terminator already.
        RpcSlaveBroker::receive_data_block(text, size);
        // the plug-in reads a C string: a host's text without its terminator gets one
        text[size < maxLength ? size : maxLength - 1] = '\0';
        return;
    }
    // Reached when there is no buffer or it is too small. Reading only part of the stream would
    // leave the rest in front of the next exchange, so a temporary takes it all.
    std::vector<char> whole(size);
    RpcSlaveBroker::receive_data_block(whole.data(), whole.size());
    // With maxLength 4 and 10 bytes received, three are copied and text[3] ends the string. The
    // test for maxLength above 0 keeps maxLength - 1 from wrapping to a huge count, and a null
    // text gets nothing written.
    if (text && maxLength > 0) {
        std::memcpy(text, whole.data(), maxLength - 1);
        text[maxLength - 1] = '\0';
    }
}

// Defines a proc with the slot's parameter types whose body is only the glueLoggedStub call; as no
// return follows, that call has to end the proc. To forward such a slot, replace its line with a
// function of the same signature and keep its place in the table at the end.
#define GLUE_DESCRIPTOR_STUB(name, ...)                                                                     \
    OSErr name(__VA_ARGS__)                                                                                 \
    {                                                                                                       \
        glueLoggedStub(ORVEX_GLUE_SITE(PROC(name)));                                                        \
    }

// These procs have internal linkage and are reached only through the table, so their parameter
// types must be checked against the slot's declaration by hand.
GLUE_DESCRIPTOR_STUB(glueGetType, PIActionDescriptor, DescriptorKeyID, DescriptorTypeID*)
GLUE_DESCRIPTOR_STUB(glueGetKey, PIActionDescriptor, uint32_t, DescriptorKeyID*)
GLUE_DESCRIPTOR_STUB(glueGetCount, PIActionDescriptor, uint32_t*)
GLUE_DESCRIPTOR_STUB(glueIsEqual, PIActionDescriptor, PIActionDescriptor, Boolean*)
GLUE_DESCRIPTOR_STUB(glueErase, PIActionDescriptor, DescriptorKeyID)
GLUE_DESCRIPTOR_STUB(glueClear, PIActionDescriptor)
GLUE_DESCRIPTOR_STUB(gluePutList, PIActionDescriptor, DescriptorKeyID, void*)
GLUE_DESCRIPTOR_STUB(gluePutObject, PIActionDescriptor, DescriptorKeyID, DescriptorClassID, PIActionDescriptor)
GLUE_DESCRIPTOR_STUB(gluePutGlobalObject, PIActionDescriptor, DescriptorKeyID, DescriptorClassID, PIActionDescriptor)
GLUE_DESCRIPTOR_STUB(gluePutReference, PIActionDescriptor, DescriptorKeyID, PIActionReference)
GLUE_DESCRIPTOR_STUB(gluePutClass, PIActionDescriptor, DescriptorKeyID, DescriptorClassID)
GLUE_DESCRIPTOR_STUB(gluePutGlobalClass, PIActionDescriptor, DescriptorKeyID, DescriptorClassID)
GLUE_DESCRIPTOR_STUB(gluePutAlias, PIActionDescriptor, DescriptorKeyID, Handle)
GLUE_DESCRIPTOR_STUB(glueGetUnitFloat, PIActionDescriptor, DescriptorKeyID, DescriptorUnitID*, double*)
GLUE_DESCRIPTOR_STUB(glueGetBoolean, PIActionDescriptor, DescriptorKeyID, Boolean*)
GLUE_DESCRIPTOR_STUB(glueGetList, PIActionDescriptor, DescriptorKeyID, void**)
GLUE_DESCRIPTOR_STUB(glueGetObject, PIActionDescriptor, DescriptorKeyID, DescriptorClassID*, PIActionDescriptor*)
GLUE_DESCRIPTOR_STUB(glueGetGlobalObject, PIActionDescriptor, DescriptorKeyID, DescriptorClassID*,
                     PIActionDescriptor*)
GLUE_DESCRIPTOR_STUB(glueGetReference, PIActionDescriptor, DescriptorKeyID, PIActionReference*)
GLUE_DESCRIPTOR_STUB(glueGetClass, PIActionDescriptor, DescriptorKeyID, DescriptorClassID*)
GLUE_DESCRIPTOR_STUB(glueGetGlobalClass, PIActionDescriptor, DescriptorKeyID, DescriptorClassID*)
GLUE_DESCRIPTOR_STUB(glueGetAlias, PIActionDescriptor, DescriptorKeyID, Handle*)
GLUE_DESCRIPTOR_STUB(glueHasKeys, PIActionDescriptor, DescriptorKeyIDArray, Boolean*)
GLUE_DESCRIPTOR_STUB(gluePutIntegers, PIActionDescriptor, DescriptorKeyID, uint32_t, int32_t*)
GLUE_DESCRIPTOR_STUB(glueGetIntegers, PIActionDescriptor, DescriptorKeyID, uint32_t, int32_t*)
GLUE_DESCRIPTOR_STUB(glueAsHandle, PIActionDescriptor, PIDescriptorHandle*)
GLUE_DESCRIPTOR_STUB(glueHandleToDescriptor, PIDescriptorHandle, PIActionDescriptor*)
GLUE_DESCRIPTOR_STUB(gluePutZString, PIActionDescriptor, DescriptorKeyID, ASZString)
GLUE_DESCRIPTOR_STUB(gluePutData, PIActionDescriptor, DescriptorKeyID, int32_t, void*)
GLUE_DESCRIPTOR_STUB(glueGetDataLength, PIActionDescriptor, DescriptorKeyID, int32_t*)
GLUE_DESCRIPTOR_STUB(glueGetData, PIActionDescriptor, DescriptorKeyID, void*)
GLUE_DESCRIPTOR_STUB(gluePutInteger64, PIActionDescriptor, DescriptorKeyID, int64_t)
GLUE_DESCRIPTOR_STUB(glueGetInteger64, PIActionDescriptor, DescriptorKeyID, int64_t*)
GLUE_DESCRIPTOR_STUB(glueMakeWithClass, PIActionDescriptor*, DescriptorClassID)
GLUE_DESCRIPTOR_STUB(glueGetDescriptorClass, PIActionDescriptor, DescriptorClassID*)

}  // namespace

// The request has no payload. The host makes the descriptor and sends back an 8-byte value for it;
// nothing is allocated on this side, and the procs here pass the value on without following it as
// a pointer. The caller gives it back through glueFree.
OSErr glueMake(PIActionDescriptor* descriptor)
{
    RPC::log_message("> glueMake: descriptor:%p\n", static_cast<void*>(descriptor));
    const SimpleMsgBase reply = glueForward(ORVEX_GLUE_SITE(PROC(glueMake)), RPC::S2M_ActionDescriptorProcs_Make,
                                            ORVEX_GLUE_REPLY(M2S_ActionDescriptorProcs_MakeReply, 24));
    *descriptor = glueValueAs<PIActionDescriptor>(reply.get<int64_t>(8));
    // The descriptor has been stored even if this is an error, so the code must be tested before
    // the value is used.
    return glueResult16(reply.get<int32_t>(16));
}

// Releases the host's object only. The caller's variable keeps its old value, which must not be
// passed to any proc again.
OSErr glueFree(PIActionDescriptor descriptor)
{
    RPC::log_message("> glueFree: descriptor:%p\n", static_cast<void*>(descriptor));
    SimpleMsgBase m(16);
    m.set<int64_t>(8, glueValue(descriptor));
    const SimpleMsgBase reply = glueForward(ORVEX_GLUE_SITE(PROC(glueFree)), RPC::S2M_ActionDescriptorProcs_Free, m,
                                            ORVEX_GLUE_REPLY(M2S_ActionDescriptorProcs_FreeReply, 8));
    // A reply without an output value is 8 bytes long and has its error at 4. The put procs below
    // use the same form, while replies that bring a value keep the error at 16 or 40.
    return glueResult16(reply.get<int32_t>(4));
}

// The answer and the error come back separately: one byte at 8 for the flag, the error at 16.
// hasKey is written in either case, so a caller looks at the return value first.
OSErr glueHasKey(PIActionDescriptor descriptor, DescriptorKeyID key, Boolean* hasKey)
{
    RPC::log_message("> glueHasKey: descriptor:%p key:%d\n", static_cast<void*>(descriptor), int(key));
    const SimpleMsgBase reply =
        glueForward(ORVEX_GLUE_SITE(PROC(glueHasKey)), RPC::S2M_ActionDescriptorProcs_HasKey,
                    descriptorKey(descriptor, key), ORVEX_GLUE_REPLY(M2S_ActionDescriptorProcs_HasKeyReply, 24));
    *hasKey = reply.get<uint8_t>(8);
    return glueResult16(reply.get<int32_t>(16));
}

// The value follows the key directly, at 20. The message is 48 bytes although its last field ends
// at 24, since the requests built by descriptorKey48 share one size.
OSErr gluePutInteger(PIActionDescriptor descriptor, DescriptorKeyID key, int32_t value)
{
    RPC::log_message("> gluePutInteger descriptor: %p key:%d value:%d\n", static_cast<void*>(descriptor), int(key),
                     int(value));
    SimpleMsgBase m = descriptorKey48(descriptor, key, 16);
    m.set<int32_t>(20, value);
    const SimpleMsgBase reply =
        glueForward(ORVEX_GLUE_SITE(PROC(gluePutInteger)), RPC::S2M_ActionDescriptorProcs_PutInteger, m,
                    ORVEX_GLUE_REPLY(M2S_ActionDescriptorProcs_PutIntegerReply, 8));
    return glueResult16(reply.get<int32_t>(4));
}

// The message ids say Double where the proc says Float; they belong to the same call. The value
// crosses as a full double, without rounding.
OSErr gluePutFloat(PIActionDescriptor descriptor, DescriptorKeyID key, double value)
{
    RPC::log_message("> gluePutFloat descriptor: %p key:%d value:%f\n", static_cast<void*>(descriptor), int(key),
                     value);
    SimpleMsgBase m = descriptorKey48(descriptor, key, 16);
    // The key ends at 20, and the next multiple of 8 that can hold a double is 24.
    m.set<double>(24, value);
    const SimpleMsgBase reply =
        glueForward(ORVEX_GLUE_SITE(PROC(gluePutFloat)), RPC::S2M_ActionDescriptorProcs_PutDouble, m,
                    ORVEX_GLUE_REPLY(M2S_ActionDescriptorProcs_PutDoubleReply, 8));
    return glueResult16(reply.get<int32_t>(4));
}

// Uses the layout of gluePutFloat, with the double at 24, and adds the unit behind it at 32. The
// unit goes along as an ID and the value is not converted here.
OSErr gluePutUnitFloat(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorUnitID unit, double value)
{
    RPC::log_message("> gluePutUnitFloat descriptor: %p key:%d unit:%d value:%f\n", static_cast<void*>(descriptor),
                     int(key), int(unit), value);
    SimpleMsgBase m = descriptorKey48(descriptor, key, 16);
    m.set<double>(24, value);
    m.set<uint32_t>(32, unit);
    const SimpleMsgBase reply =
        glueForward(ORVEX_GLUE_SITE(PROC(gluePutUnitFloat)), RPC::S2M_ActionDescriptorProcs_PutUnitDouble, m,
                    ORVEX_GLUE_REPLY(M2S_ActionDescriptorProcs_PutUnitDoubleReply, 8));
    return glueResult16(reply.get<int32_t>(4));
}

// Works in two stages: the length goes first, and the characters follow only after the host has
// answered M2S_ClearToSend. A null text is sent as length 0, so the host cannot tell it from an
// empty one. The log shows the length and not the text.
OSErr gluePutString(PIActionDescriptor descriptor, DescriptorKeyID key, char* text)
{
    // The terminator is not counted, unlike in glueStringIDToTypeID: "abc" gives 3, and three
    // bytes are sent.
    const uint32_t length = text ? uint32_t(std::strlen(text)) : 0;
    RPC::log_message("> gluePutString descriptor: %p key:%d length:%u\n", static_cast<void*>(descriptor), int(key),
                     unsigned(length));
    // The key moves to 32 here, with the length right behind it at 36.
    SimpleMsgBase m = descriptorKey48(descriptor, key, 32);
    m.set<uint32_t>(36, length);
    // Sent directly and not through glueForward, because two different answers are valid at this
    // point and the code has to look at which one came.
    RpcSlaveBroker::send_message(RPC::S2M_ActionDescriptorProcs_PutString, m);
    // A host that cannot take the length answers at once, without asking for the characters.
    if (length != 0 && RpcSlaveBroker::message_code() != RPC::M2S_ActionDescriptorProcs_PutStringReply) {
        // With the refusal ruled out, the only answer left is the go-ahead. It is checked before
        // the data block, because characters sent unasked would reach a host that expects
        // something else.
        glueCheckCode(ORVEX_GLUE_SITE(PROC(gluePutString)), ORVEX_GLUE_REPLY(M2S_ClearToSend, 0));
        RpcSlaveBroker::send_data_block(text, length);
    }
    // All three ways lead here: an empty text, a refusal, and a text that was sent. Each must have
    // the PutString reply as its current message.
    const SimpleMsgBase reply =
        glueExpect(ORVEX_GLUE_SITE(PROC(gluePutString)), ORVEX_GLUE_REPLY(M2S_ActionDescriptorProcs_PutStringReply, 8));
    return glueResult16(reply.get<int32_t>(4));
}

// The value is one byte at 20 and is passed on as given, without being reduced to 0 or 1.
OSErr gluePutBoolean(PIActionDescriptor descriptor, DescriptorKeyID key, Boolean value)
{
    RPC::log_message("> gluePutBoolean descriptor: %p key:%d value:%d\n", static_cast<void*>(descriptor), int(key),
                     int(value));
    SimpleMsgBase m = descriptorKey48(descriptor, key, 16);
    m.set<uint8_t>(20, value);
    const SimpleMsgBase reply =
        glueForward(ORVEX_GLUE_SITE(PROC(gluePutBoolean)), RPC::S2M_ActionDescriptorProcs_PutBoolean, m,
                    ORVEX_GLUE_REPLY(M2S_ActionDescriptorProcs_PutBooleanReply, 8));
    return glueResult16(reply.get<int32_t>(4));
}

// On the wire the value, at 36, comes before the type, at 40, the reverse of the argument order.
// Both are 32-bit fields, so a swap would compile and only show up as wrong data in the host.
OSErr gluePutEnumerated(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorEnumTypeID type,
                        DescriptorEnumID value)
{
    RPC::log_message("> gluePutEnumerated descriptor: %p key:%d type:%d value:%d\n", static_cast<void*>(descriptor),
                     int(key), int(type), int(value));
    SimpleMsgBase m = descriptorKey48(descriptor, key, 32);
    m.set<uint32_t>(36, value);
    m.set<uint32_t>(40, type);
    const SimpleMsgBase reply =
        glueForward(ORVEX_GLUE_SITE(PROC(gluePutEnumerated)), RPC::S2M_ActionDescriptorProcs_PutEnumerated, m,
                    ORVEX_GLUE_REPLY(M2S_ActionDescriptorProcs_PutEnumeratedReply, 8));
    return glueResult16(reply.get<int32_t>(4));
}

// The 24-byte request names descriptor and key, and the 48-byte reply brings the integer at 20,
// the offset gluePutInteger uses for sending it. The error is at 40. The value pointer is written
// without a test and must be valid.
OSErr glueGetInteger(PIActionDescriptor descriptor, DescriptorKeyID key, int32_t* value)
{
    RPC::log_message("> glueGetInteger descriptor: %p key:%d\n", static_cast<void*>(descriptor), int(key));
    const SimpleMsgBase reply =
        glueForward(ORVEX_GLUE_SITE(PROC(glueGetInteger)), RPC::S2M_ActionDescriptorProcs_GetInteger,
                    descriptorKey(descriptor, key), ORVEX_GLUE_REPLY(M2S_ActionDescriptorProcs_GetIntegerReply, 48));
    *value = reply.get<int32_t>(20);
    return glueResult16(reply.get<int32_t>(40));
}

// Asks under the GetDouble id and finds the number at 24, the offset gluePutFloat uses. Like the
// other getters it stores the value before the error is returned.
OSErr glueGetFloat(PIActionDescriptor descriptor, DescriptorKeyID key, double* value)
{
    RPC::log_message("> glueGetFloat descriptor: %p key:%d\n", static_cast<void*>(descriptor), int(key));
    const SimpleMsgBase reply =
        glueForward(ORVEX_GLUE_SITE(PROC(glueGetFloat)), RPC::S2M_ActionDescriptorProcs_GetDouble,
                    descriptorKey(descriptor, key), ORVEX_GLUE_REPLY(M2S_ActionDescriptorProcs_GetDoubleReply, 48));
    *value = reply.get<double>(24);
    return glueResult16(reply.get<int32_t>(40));
}

// The request id reads PutGetStringLength although nothing is put; its reply is
// GetStringLengthReply. The number at 20 is the host's and is passed on without adjustment for a
// terminator.
OSErr glueGetStringLength(PIActionDescriptor descriptor, DescriptorKeyID key, uint32_t* length)
{
    RPC::log_message("> glueGetStringLength descriptor: %p key:%d\n", static_cast<void*>(descriptor), int(key));
    const SimpleMsgBase reply = glueForward(ORVEX_GLUE_SITE(PROC(glueGetStringLength)),
                                            RPC::S2M_ActionDescriptorProcs_PutGetStringLength,
                                            descriptorKey(descriptor, key),
                                            ORVEX_GLUE_REPLY(M2S_ActionDescriptorProcs_GetStringLengthReply, 48));
    *length = reply.get<uint32_t>(20);
    return glueResult16(reply.get<int32_t>(40));
}

// Takes two requests under one id. The first carries the key and maxLength and brings back the
// error and the size; the second has no payload and fetches the text. The second is sent in every
// case, even after an error, so that both sides leave the exchange in step.
OSErr glueGetString(PIActionDescriptor descriptor, DescriptorKeyID key, char* text, uint32_t maxLength)
{
    RPC::log_message("> glueGetString descriptor: %p key:%d maxLength:%u\n", static_cast<void*>(descriptor),
                     int(key), unsigned(maxLength));
    SimpleMsgBase m = descriptorKey48(descriptor, key, 16);
    // Tells the host the capacity, but the size in the reply is not taken to respect it:
    // receiveString handles a larger one.
    m.set<uint32_t>(20, maxLength);
    const SimpleMsgBase reply =
        glueForward(ORVEX_GLUE_SITE(PROC(glueGetString)), RPC::S2M_ActionDescriptorProcs_GetString, m,
                    ORVEX_GLUE_REPLY(M2S_ActionDescriptorProcs_GetStringReply, 24));
    // The error is read here as 64 bits at 8, while the other procs of this file read 32. The size
    // therefore follows at 16.
    const int64_t error = reply.get<int64_t>(8);
    const uint32_t size = reply.get<uint32_t>(16);
    // the same id again, without payload: the host sends the text now, or nothing after an error
    if (error == 0 && size > 0) {
        // the text may not fit the caller's buffer and is then taken whole first: a length no
        // stream can carry is refused before that copy is made
        RpcSlaveBroker::checkStreamSize(size);
        // A null message sends the id alone. The answer announces the stream, so receiving it has
        // to be the very next step.
        glueSend(ORVEX_GLUE_SITE(PROC(glueGetString)), RPC::S2M_ActionDescriptorProcs_GetString, nullptr,
                 ORVEX_GLUE_REPLY(M2S_DataStream, 0));
        // Cutting the text is not reported: for a size of 10 and a maxLength of 4 the proc still
        // returns the host's 0. A caller that needs the whole text asks glueGetStringLength first.
        receiveString(text, maxLength, size);
    } else {
        // No stream follows on this path, so the expected answer is M2S_Void and receiveString is
        // not called.
        glueSend(ORVEX_GLUE_SITE(PROC(glueGetString)), RPC::S2M_ActionDescriptorProcs_GetString, nullptr,
                 ORVEX_GLUE_REPLY(M2S_Void, 0));
    }
    return glueResult16(error);
}

// In the reply the value is at 20 and the type at 36, while gluePutEnumerated sends them at 36 and
// 40. The offsets of one cannot be reused for the other.
OSErr glueGetEnumerated(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorEnumTypeID* type,
                        DescriptorEnumID* value)
{
    RPC::log_message("> glueGetEnumerated descriptor: %p key:%d\n", static_cast<void*>(descriptor), int(key));
    const SimpleMsgBase reply =
        glueForward(ORVEX_GLUE_SITE(PROC(glueGetEnumerated)), RPC::S2M_ActionDescriptorProcs_GetEnumerated,
                    descriptorKey(descriptor, key), ORVEX_GLUE_REPLY(M2S_ActionDescriptorProcs_GetEnumeratedReply, 48));
    *value = reply.get<uint32_t>(20);
    *type = reply.get<uint32_t>(36);
    return glueResult16(reply.get<int32_t>(40));
}

// The text itself does not cross here. What arrives is the host's 8-byte value for the string,
// which is meant to be handed back to the host and not read in this process. The reply has the
// form of glueMake's, with the value at 8 and the error at 16.
OSErr glueGetZString(PIActionDescriptor descriptor, DescriptorKeyID key, ASZString* zstring)
{
    RPC::log_message("> glueGetZString descriptor: %p key:%d\n", static_cast<void*>(descriptor), int(key));
    const SimpleMsgBase reply =
        glueForward(ORVEX_GLUE_SITE(PROC(glueGetZString)), RPC::S2M_ActionDescriptorProcs_GetZString,
                    descriptorKey(descriptor, key), ORVEX_GLUE_REPLY(M2S_ActionDescriptorProcs_GetZStringReply, 24));
    *zstring = glueValueAs<ASZString>(reply.get<int64_t>(8));
    return glueResult16(reply.get<int32_t>(16));
}

// Builds the table on the first call and returns the same address from then on, so a plug-in may
// hold on to it. The table is const, and no caller changes a slot for another.
const GlueSuiteTable<kActionDescriptorSlots>* glueActionDescriptorSuite()
{
    // Overloads of the same name are told apart by the slot's own type.
    using MakeProc = OSErr (*)(PIActionDescriptor*);
    using FreeProc = OSErr (*)(PIActionDescriptor);
    using PutIntegerProc = OSErr (*)(PIActionDescriptor, DescriptorKeyID, int32_t);
    using PutFloatProc = OSErr (*)(PIActionDescriptor, DescriptorKeyID, double);
    using PutUnitFloatProc = OSErr (*)(PIActionDescriptor, DescriptorKeyID, DescriptorUnitID, double);
    using PutStringProc = OSErr (*)(PIActionDescriptor, DescriptorKeyID, char*);
    using PutBooleanProc = OSErr (*)(PIActionDescriptor, DescriptorKeyID, Boolean);
    using PutEnumeratedProc = OSErr (*)(PIActionDescriptor, DescriptorKeyID, DescriptorEnumTypeID, DescriptorEnumID);
    using GetIntegerProc = OSErr (*)(PIActionDescriptor, DescriptorKeyID, int32_t*);
    using GetFloatProc = OSErr (*)(PIActionDescriptor, DescriptorKeyID, double*);
    using GetStringProc = OSErr (*)(PIActionDescriptor, DescriptorKeyID, char*, uint32_t);
    using GetEnumeratedProc = OSErr (*)(PIActionDescriptor, DescriptorKeyID, DescriptorEnumTypeID*, DescriptorEnumID*);
    // Its auto parameter cannot be deduced from a name with several overloads, which is why an
    // entry such as FreeProc(glueFree) names the type first. The cast to void* then drops the
    // signature.
    auto slot = [](auto proc) { return reinterpret_cast<void*>(proc); };
    // List order is slot order: glueMake is 1, glueGetZString 43, glueGetDescriptorClass 50, and
    // the placeholders take 51 to 53. The assertions at the top check the declared struct and not
    // this list, so whoever adds or moves an entry has to count the positions again.
    static const GlueSuiteTable<kActionDescriptorSlots> table{{
        slot(MakeProc(glueMake)), slot(FreeProc(glueFree)), slot(glueGetType), slot(glueGetKey),
        slot(glueHasKey), slot(glueGetCount), slot(glueIsEqual), slot(glueErase), slot(glueClear),
        slot(PutIntegerProc(gluePutInteger)), slot(PutFloatProc(gluePutFloat)),
        slot(PutUnitFloatProc(gluePutUnitFloat)), slot(PutStringProc(gluePutString)),
        slot(PutBooleanProc(gluePutBoolean)), slot(gluePutList), slot(gluePutObject), slot(gluePutGlobalObject),
        slot(PutEnumeratedProc(gluePutEnumerated)), slot(gluePutReference), slot(gluePutClass),
        slot(gluePutGlobalClass), slot(gluePutAlias), slot(GetIntegerProc(glueGetInteger)),
        slot(GetFloatProc(glueGetFloat)), slot(glueGetUnitFloat), slot(glueGetStringLength),
        slot(GetStringProc(glueGetString)), slot(glueGetBoolean), slot(glueGetList), slot(glueGetObject),
        slot(glueGetGlobalObject), slot(GetEnumeratedProc(glueGetEnumerated)), slot(glueGetReference),
        slot(glueGetClass), slot(glueGetGlobalClass), slot(glueGetAlias), slot(glueHasKeys), slot(gluePutIntegers),
        slot(glueGetIntegers), slot(glueAsHandle), slot(glueHandleToDescriptor), slot(gluePutZString),
        slot(glueGetZString), slot(gluePutData), slot(glueGetDataLength), slot(glueGetData), slot(gluePutInteger64),
        slot(glueGetInteger64), slot(glueMakeWithClass), slot(glueGetDescriptorClass), slot(gluePlaceholder),
        slot(gluePlaceholder), slot(gluePlaceholder),
    }};
    return &table;
}

}  // namespace Glue
}  // namespace Orvex
