#pragma once
// What every glue proc shares: the one-request forwarding to the host filter module, the fatal
// assertions that name the proc, the stubs of procs that are not emulated, and the marker values
// that stand for the descriptor lists and the read text. Main thread of the plug-in process (the
// thread that runs the selector); nothing here takes a lock.
//
// A forwarded proc fills its request (size word first), then:
//     const RPC::SimpleMsgBase reply =
//         glueForward(ORVEX_GLUE_SITE("Orvex::Glue::glueFree"), RPC::S2M_ActionDescriptorProcs_Free, request,
//                     ORVEX_GLUE_REPLY(M2S_ActionDescriptorProcs_FreeReply, 8));
//     return glueResult16(reply.get<int32_t>(4));

#include "bridge/hostapi/FilterHostApi.h"
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Orvex {
namespace Glue {

// Where a check sits: the source unit, its line and the proc's qualified name, as the
// assertion line shows them.
struct GlueSite
{
    const char* file;
    int line;
    const char* proc;
};
#define ORVEX_GLUE_SITE(proc) (::Orvex::Glue::GlueSite{__FILE__, __LINE__, proc})

// The reply a request expects: its id, its name for the assertion text, its payload size.
struct GlueReply
{
    int id;
    const char* name;
    uint32_t size;
};
#define ORVEX_GLUE_REPLY(id, size) (::Orvex::Glue::GlueReply{::Orvex::RPC::id, #id, size})

// Writes "ASSERTION FAILED: <file>:<line>, <proc>: <text>" to the bridge log whether the log is
// on or not, then ends the process through the terminate path. Nothing reaches the host.
[[noreturn]] void glueAssertFailed(const GlueSite& site, const char* text);
#define ORVEX_GLUE_ASSERT(proc, cond)                                                                       \
    do {                                                                                                    \
        if (!(cond))                                                                                        \
            ::Orvex::Glue::glueAssertFailed(ORVEX_GLUE_SITE(proc), #cond);                                  \
    } while (0)

// Step 3 to 5 of a forwarded call: sends the request (a record, or none), checks that the pad
// holds the expected reply ("message_code() == <reply name>" fails otherwise) and loads it.
// Transport failures are the broker's exceptions.
RPC::SimpleMsgBase glueForward(const GlueSite& site, int requestId, const RPC::SimpleMsgBase& request,
                               const GlueReply& reply);
RPC::SimpleMsgBase glueForward(const GlueSite& site, int requestId, const GlueReply& reply);
// Sends without loading an answer; checks that the pad then holds `expected`. For the steps of
// the exchanges with data streams.
void glueSend(const GlueSite& site, int requestId, const RPC::SimpleMsgBase* request, const GlueReply& expected);
// Checks the pad's current code against `expected` and loads the reply.
RPC::SimpleMsgBase glueExpect(const GlueSite& site, const GlueReply& expected);
void glueCheckCode(const GlueSite& site, const GlueReply& expected);

// The host's error as the procs hand it on: the 16-bit code of the filter record's tables and
// the action suites, the whole 32 bits of the SPBasic, UIHooks and ZString procs.
inline HostApi::OSErr glueResult16(int64_t error) { return HostApi::OSErr(error); }
inline int32_t glueResult32(int64_t error) { return int32_t(error); }

// Opaque host values (descriptors, references, ZStrings, handles) in and out of a payload.
template <class T>
int64_t glueValue(T* p)
{
    return int64_t(intptr_t(p));
}
template <class T>
T glueValueAs(int64_t v)
{
    return reinterpret_cast<T>(intptr_t(v));
}

// The stubs. Each ends the process through the assertion "false":
// silent (read- and write-descriptor procs), with "<file>,<line>: <proc> - NOT IMPLEMENTED!!!"
// (action descriptor and reference suites), or with "> <proc>, <line> -- NOT IMPLEMENTED!! "
// (action control suite).
[[noreturn]] void glueSilentStub(const GlueSite& site);
[[noreturn]] void glueLoggedStub(const GlueSite& site);
[[noreturn]] void glueControlStub(const GlueSite& site);
// The shared routine of a table's placeholder slots: ignores its arguments, returns -1.
int32_t gluePlaceholder();

// Values that stand for the plug-in side's own objects, never host handles: the handle procs
// neither forward nor dispose of them.
constexpr uintptr_t SPD_Token = 0x44444488;        // what both open-descriptor procs return
constexpr uintptr_t SPD_ReadedList = 0x44448888;   // the local record's descriptor of read parameters
constexpr uintptr_t SPD_WrittenList = 0x44888888;  // the descriptor after a write pass
constexpr uintptr_t SPD_TextHandle = 0x44000000;   // the handle of the text glueGetText read
inline bool isGlueMarker(const void* h)
{
    const uintptr_t v = uintptr_t(h);
    return v == SPD_TextHandle || v == SPD_ReadedList || v == SPD_WrittenList;
}

// The text behind SPD_TextHandle: absent before the first glueGetText, released with the
// parameter lists after Start.
extern std::unique_ptr<std::string> cur_text;

}  // namespace Glue
}  // namespace Orvex
