// The action reference suite: 5 procs forwarded to the host, 16 stubs.
#include "bridge/plugin/GlueActionSuites.h"
#include "bridge/plugin/GlueForward.h"
#include "bridge/rpc/RpcLog.h"

#include <cstddef>

namespace Orvex {
namespace Glue {

using RPC::SimpleMsgBase;

namespace {

// The slot numbers below are the declared suite's, one pointer each.
static_assert(sizeof(HostApi::PSActionReferenceProcs) == 21 * sizeof(void*), "PSActionReferenceProcs has 21 slots");
static_assert(offsetof(HostApi::PSActionReferenceProcs, Make) == (1 - 1) * sizeof(void*), "Make is slot 1");
static_assert(offsetof(HostApi::PSActionReferenceProcs, PutIndex) == (6 - 1) * sizeof(void*), "PutIndex is slot 6");
static_assert(offsetof(HostApi::PSActionReferenceProcs, PutEnumerated) == (9 - 1) * sizeof(void*), "PutEnumerated is slot 9");
static_assert(offsetof(HostApi::PSActionReferenceProcs, PutProperty) == (10 - 1) * sizeof(void*), "PutProperty is slot 10");
static_assert(offsetof(HostApi::PSActionReferenceProcs, GetNameZString) == (21 - 1) * sizeof(void*), "GetNameZString is slot 21");


#define PROC(name) "Orvex::Glue::" #name

// The 48-byte requests: the reference, the desired class, one word at 20 (and the enumeration
// type at 36).
SimpleMsgBase referenceClass(PIActionReference reference, DescriptorClassID desiredClass, uint32_t word)
{
    SimpleMsgBase m(48);
    m.set<int64_t>(8, glueValue(reference));
    m.set<uint32_t>(16, desiredClass);
    m.set<uint32_t>(20, word);
    return m;
}

#define GLUE_REFERENCE_STUB(name, ...)                                                                      \
    OSErr name(__VA_ARGS__)                                                                                 \
    {                                                                                                       \
        glueLoggedStub(ORVEX_GLUE_SITE(PROC(name)));                                                        \
    }

GLUE_REFERENCE_STUB(glueGetForm, PIActionReference, DescriptorClassID*)
GLUE_REFERENCE_STUB(glueGetDesiredClass, PIActionReference, DescriptorClassID*)
GLUE_REFERENCE_STUB(gluePutName, PIActionReference, DescriptorClassID, char*)
GLUE_REFERENCE_STUB(gluePutIdentifier, PIActionReference, DescriptorClassID, uint32_t)
GLUE_REFERENCE_STUB(gluePutOffset, PIActionReference, DescriptorClassID, int32_t)
GLUE_REFERENCE_STUB(gluePutClass, PIActionReference, DescriptorClassID)
GLUE_REFERENCE_STUB(glueGetNameLength, PIActionReference, uint32_t*)
GLUE_REFERENCE_STUB(glueGetName, PIActionReference, char*, uint32_t)
GLUE_REFERENCE_STUB(glueGetIndex, PIActionReference, uint32_t*)
GLUE_REFERENCE_STUB(glueGetIdentifier, PIActionReference, uint32_t*)
GLUE_REFERENCE_STUB(glueGetOffset, PIActionReference, int32_t*)
GLUE_REFERENCE_STUB(glueGetEnumerated, PIActionReference, DescriptorEnumTypeID*, DescriptorEnumID*)
GLUE_REFERENCE_STUB(glueGetProperty, PIActionReference, DescriptorKeyID*)
GLUE_REFERENCE_STUB(glueGetContainer, PIActionReference, PIActionReference*)
GLUE_REFERENCE_STUB(gluePutNameZString, PIActionReference, DescriptorClassID, ASZString)
GLUE_REFERENCE_STUB(glueGetNameZString, PIActionReference, ASZString*)

}  // namespace

OSErr glueMake(PIActionReference* reference)
{
    RPC::log_message("> glueMake: reference:%p\n", static_cast<void*>(reference));
    const SimpleMsgBase reply = glueForward(ORVEX_GLUE_SITE(PROC(glueMake)), RPC::S2M_ActionReferenceProcs_Make,
                                            ORVEX_GLUE_REPLY(M2S_ActionReferenceProcs_MakeReply, 24));
    *reference = glueValueAs<PIActionReference>(reply.get<int64_t>(8));
    return glueResult16(reply.get<int32_t>(16));
}

OSErr glueFree(PIActionReference reference)
{
    RPC::log_message("> glueFree: reference:%p\n", static_cast<void*>(reference));
    SimpleMsgBase m(16);
    m.set<int64_t>(8, glueValue(reference));
    const SimpleMsgBase reply = glueForward(ORVEX_GLUE_SITE(PROC(glueFree)), RPC::S2M_ActionReferenceProcs_Free, m,
                                            ORVEX_GLUE_REPLY(M2S_ActionReferenceProcs_FreeReply, 8));
    return glueResult16(reply.get<int32_t>(4));
}

OSErr gluePutIndex(PIActionReference reference, DescriptorClassID desiredClass, uint32_t index)
{
    RPC::log_message("> gluePutIndex reference: %p class:%d index:%u\n", static_cast<void*>(reference),
                     int(desiredClass), unsigned(index));
    const SimpleMsgBase reply =
        glueForward(ORVEX_GLUE_SITE(PROC(gluePutIndex)), RPC::S2M_ActionReferenceProcs_PutIndex,
                    referenceClass(reference, desiredClass, index),
                    ORVEX_GLUE_REPLY(M2S_ActionReferenceProcs_PutIndexReply, 8));
    return glueResult16(reply.get<int32_t>(4));
}

OSErr gluePutEnumerated(PIActionReference reference, DescriptorClassID desiredClass, DescriptorEnumTypeID type,
                        DescriptorEnumID value)
{
    RPC::log_message("> gluePutEnumerated reference: %p class:%d type:%d value:%d\n", static_cast<void*>(reference),
                     int(desiredClass), int(type), int(value));
    SimpleMsgBase m = referenceClass(reference, desiredClass, value);
    m.set<uint32_t>(36, type);
    const SimpleMsgBase reply =
        glueForward(ORVEX_GLUE_SITE(PROC(gluePutEnumerated)), RPC::S2M_ActionReferenceProcs_PutEnumerated, m,
                    ORVEX_GLUE_REPLY(M2S_ActionReferenceProcs_PutEnumeratedReply, 8));
    return glueResult16(reply.get<int32_t>(4));
}

OSErr gluePutProperty(PIActionReference reference, DescriptorClassID desiredClass, DescriptorKeyID key)
{
    RPC::log_message("> gluePutProperty reference: %p class:%d key:%d\n", static_cast<void*>(reference),
                     int(desiredClass), int(key));
    const SimpleMsgBase reply =
        glueForward(ORVEX_GLUE_SITE(PROC(gluePutProperty)), RPC::S2M_ActionReferenceProcs_PutProperty,
                    referenceClass(reference, desiredClass, key),
                    ORVEX_GLUE_REPLY(M2S_ActionReferenceProcs_PutPropertyReply, 8));
    return glueResult16(reply.get<int32_t>(4));
}

const GlueSuiteTable<kActionReferenceSlots>* glueActionReferenceSuite()
{
    using MakeProc = OSErr (*)(PIActionReference*);
    using FreeProc = OSErr (*)(PIActionReference);
    using PutEnumeratedProc = OSErr (*)(PIActionReference, DescriptorClassID, DescriptorEnumTypeID, DescriptorEnumID);
    using GetEnumeratedProc = OSErr (*)(PIActionReference, DescriptorEnumTypeID*, DescriptorEnumID*);
    auto slot = [](auto proc) { return reinterpret_cast<void*>(proc); };
    static const GlueSuiteTable<kActionReferenceSlots> table{{
        slot(MakeProc(glueMake)), slot(FreeProc(glueFree)), slot(glueGetForm), slot(glueGetDesiredClass),
        slot(gluePutName), slot(gluePutIndex), slot(gluePutIdentifier), slot(gluePutOffset),
        slot(PutEnumeratedProc(gluePutEnumerated)), slot(gluePutProperty), slot(gluePutClass),
        slot(glueGetNameLength), slot(glueGetName), slot(glueGetIndex), slot(glueGetIdentifier), slot(glueGetOffset),
        slot(GetEnumeratedProc(glueGetEnumerated)), slot(glueGetProperty), slot(glueGetContainer), slot(gluePutNameZString),
        slot(glueGetNameZString),
    }};
    return &table;
}

}  // namespace Glue
}  // namespace Orvex
