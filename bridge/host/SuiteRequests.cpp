#include "bridge/host/SuiteRequests.h"

#include "bridge/host/HandleValue.h"
#include "bridge/host/HostCallState.h"
#include "bridge/host/SuiteCache.h"
#include "bridge/host/ThunkSelectors.h"
#include "bridge/rpc/RpcAssert.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcMasterBroker.h"
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <utility>

namespace Orvex {
namespace Thunk {

using namespace RPC;
using namespace HostApi;

namespace {

constexpr int32_t kParamErr = -50;
constexpr int32_t kMemFullErr = -108;

RpcMasterBroker& broker()
{
    return RpcMasterBroker::instance();
}

SimpleMsgBase loadRequest(uint32_t size)
{
    SimpleMsgBase m(size);
    m.load(*broker().pad());
    return m;
}

template <class T>
T* handleAt(const SimpleMsgBase& m, size_t at)
{
    return reinterpret_cast<T*>(intptr_t(passHandle(m.get<int64_t>(at))));
}

void served(const char* name)
{
    log_message("processSelector() : %s\n", name);
}

// Results go back as the host's 16-bit code, sign-extended.
int32_t result16(int32_t r)
{
    return int16_t(r);
}

void answerResult(int id, int32_t result)
{
    SimpleMsgBase m(8);
    m.set<int32_t>(4, result16(result));
    broker().send_message(id, m);
}

void answerHandleResult(int id, int64_t value, int32_t result)
{
    SimpleMsgBase m(24);
    m.set<int64_t>(8, value);
    m.set<int32_t>(16, result16(result));
    broker().send_message(id, m);
}

template <class T>
int64_t handleValue(T* p)
{
    return passHandle(int64_t(intptr_t(p)));
}

std::string fourChars(int32_t v)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const char c = char((uint32_t(v) >> (24 - 8 * i)) & 0xFF);
        s[size_t(i)] = c ? c : ' ';
    }
    return s;
}

// A buffer of `size` bytes (not cleared), or none when the size is out of reach.
struct Buffer
{
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    char* data() { return bytes.get(); }
    char& back() { return bytes[size - 1]; }
    char& operator[](size_t i) { return bytes[i]; }
};

bool makeBuffer(Buffer& buf, int64_t size)
{
    if (size <= 0 || uint64_t(size) > std::numeric_limits<uint32_t>::max())
        return false;
    buf.bytes.reset(new (std::nothrow) char[size_t(size)]);
    buf.size = buf.bytes ? size_t(size) : 0;
    return buf.bytes != nullptr;
}

// A host's suite may leave a slot empty (an older version of the suite, a host without that call):
// the request gets the error of a missing proc instead of a call into nothing, which would end
// the selector and every later call of the module.
template <class R, class... P, class... A>
R callSuite(const char* name, R (*proc)(P...), A&&... args)
{
    if (!proc) {
        log_message("%s: the host's suite has no such proc\n", name);
        return R(kParamErr);
    }
    return proc(std::forward<A>(args)...);
}

[[noreturn]] void endService(int line)
{
    throw silent_exception(line, "ThunkSelectors");
}

// ---- Acquire and release

// The plug-in side offers its basic suite in About too, whose block is the host's AboutRecord.
const void* hostBasicSuite()
{
    const sHostCallState& s = hostCall();
    return s.aboutCall ? static_cast<const AboutRecord*>(s.currentFilterRecord)->sSPBasic
                       : static_cast<const FilterRecord*>(s.currentFilterRecord)->sSPBasic;
}

}  // namespace

void releaseHeldSuites()
{
    if (!hostCall().currentFilterRecord)
        return;
    const int released = SuiteCache::instance().releaseAll(static_cast<const SPBasicSuite*>(hostBasicSuite()));
    if (released > 0)
        log_message("released %d suite(s) the plug-in process still held\n", released);
}

namespace {

void acquireOrRelease()
{
    served("S2M_AcquireOrReleaseSuite");
    const SimpleMsgBase m = loadRequest(268);
    const char* text = reinterpret_cast<const char*>(m.bytes()) + 5;
    const sSuiteKey key{std::string(text, strnlen(text, 256)), m.get<int32_t>(264)};
    const auto* basic = static_cast<const SPBasicSuite*>(hostBasicSuite());
    SuiteCache& cache = SuiteCache::instance();
    const int32_t result = m.get<uint8_t>(4) == 1 ? cache.acquire(basic, key) : cache.release(basic, key);
    if (result != 0)
        log_message("S2M_AcquireOrReleaseSuite: Acquire result = %s\n", fourChars(result).c_str());
    SimpleMsgBase reply(8);
    reply.set<int32_t>(4, result);
    broker().send_message(M2S_AcquireOrReleaseSuiteReply, reply);
}

// ---- Action descriptor suite

const PSActionDescriptorProcs& descriptorSuite()
{
    return getSuite<PSActionDescriptorProcs>(kActionDescriptorSuite, 2);
}

void descriptorMake()
{
    served("S2M_ActionDescriptorProcs_Make");
    const auto& s = descriptorSuite();
    PIActionDescriptor d = nullptr;
    const OSErr r = callSuite("Make", s.Make, &d);
    answerHandleResult(M2S_ActionDescriptorProcs_MakeReply, handleValue(d), r);
}

void descriptorFree()
{
    served("S2M_ActionDescriptorProcs_Free");
    const auto& s = descriptorSuite();
    const SimpleMsgBase m = loadRequest(16);
    answerResult(M2S_ActionDescriptorProcs_FreeReply, callSuite("Free", s.Free, handleAt<OpaqueDescriptor>(m, 8)));
}

void descriptorHasKey()
{
    served("S2M_ActionDescriptorProcs_HasKey");
    const auto& s = descriptorSuite();
    const SimpleMsgBase m = loadRequest(24);
    Boolean has = 0;
    const OSErr r = callSuite("HasKey", s.HasKey, handleAt<OpaqueDescriptor>(m, 8), m.get<uint32_t>(16), &has);
    answerHandleResult(M2S_ActionDescriptorProcs_HasKeyReply, int64_t(has), r);
}

void descriptorPutInteger()
{
    served("S2M_ActionDescriptorProcs_PutInteger");
    const auto& s = descriptorSuite();
    const SimpleMsgBase m = loadRequest(48);
    const uint32_t key = m.get<uint32_t>(16);
    const int32_t value = m.get<int32_t>(20);
    log_message("PutInteger key:%d (%X) value:%d (%X)\n", int(key), key, value, unsigned(value));
    answerResult(M2S_ActionDescriptorProcs_PutIntegerReply,
                 callSuite("PutInteger", s.PutInteger, handleAt<OpaqueDescriptor>(m, 8), key, value));
}

void descriptorPutDouble()
{
    served("S2M_ActionDescriptorProcs_PutDouble");
    const auto& s = descriptorSuite();
    const SimpleMsgBase m = loadRequest(48);
    answerResult(
        M2S_ActionDescriptorProcs_PutDoubleReply,
        callSuite("PutFloat", s.PutFloat, handleAt<OpaqueDescriptor>(m, 8), m.get<uint32_t>(16), m.get<double>(24)));
}

void descriptorPutUnitDouble()
{
    served("S2M_ActionDescriptorProcs_PutUnitDouble");
    const auto& s = descriptorSuite();
    const SimpleMsgBase m = loadRequest(48);
    answerResult(M2S_ActionDescriptorProcs_PutUnitDoubleReply,
                 callSuite("PutUnitFloat", s.PutUnitFloat, handleAt<OpaqueDescriptor>(m, 8), m.get<uint32_t>(16),
                           m.get<uint32_t>(32), m.get<double>(24)));
}

void descriptorPutEnumerated()
{
    served("S2M_ActionDescriptorProcs_PutEnumerated");
    const auto& s = descriptorSuite();
    const SimpleMsgBase m = loadRequest(48);
    answerResult(M2S_ActionDescriptorProcs_PutEnumeratedReply,
                 callSuite("PutEnumerated", s.PutEnumerated, handleAt<OpaqueDescriptor>(m, 8), m.get<uint32_t>(32),
                           m.get<uint32_t>(40), m.get<uint32_t>(36)));
}

void descriptorPutBoolean()
{
    served("S2M_ActionDescriptorProcs_PutBoolean");
    const auto& s = descriptorSuite();
    const SimpleMsgBase m = loadRequest(48);
    const uint32_t key = m.get<uint32_t>(16);
    const uint8_t value = m.get<uint8_t>(20);
    log_message("PutBoolean key:%d (%X) value:%d\n", int(key), key, int(value));
    answerResult(M2S_ActionDescriptorProcs_PutBooleanReply,
                 callSuite("PutBoolean", s.PutBoolean, handleAt<OpaqueDescriptor>(m, 8), key, value));
}

void descriptorPutString()
{
    served("S2M_ActionDescriptorProcs_PutString");
    const auto& s = descriptorSuite();
    const SimpleMsgBase m = loadRequest(48);
    const int32_t length = m.get<int32_t>(36);
    Buffer buf;
    // A length out of reach is refused before the stream: the slave gets the reply instead of
    // its clear-to-send.
    if (!makeBuffer(buf, int64_t(length) + 1)) {
        answerResult(M2S_ActionDescriptorProcs_PutStringReply, length < 0 ? kParamErr : kMemFullErr);
        return;
    }
    buf[size_t(length)] = '\0';
    if (length != 0) {
        broker().send_message(M2S_ClearToSend);
        if (!broker().receive_data_block(buf.data(), size_t(length)))
            endService(__LINE__);
    }
    log_message("received string: %s (length: %d)\n", buf.data(), length);
    answerResult(
        M2S_ActionDescriptorProcs_PutStringReply,
        callSuite("PutString", s.PutString, handleAt<OpaqueDescriptor>(m, 8), m.get<uint32_t>(32), buf.data()));
}

void descriptorGetInteger()
{
    served("S2M_ActionDescriptorProcs_GetInteger");
    const auto& s = descriptorSuite();
    const SimpleMsgBase m = loadRequest(24);
    int32_t value = 0;
    const OSErr r =
        callSuite("GetInteger", s.GetInteger, handleAt<OpaqueDescriptor>(m, 8), m.get<uint32_t>(16), &value);
    SimpleMsgBase reply(48);
    reply.set<int32_t>(20, value);
    reply.set<int32_t>(40, result16(r));
    broker().send_message(M2S_ActionDescriptorProcs_GetIntegerReply, reply);
}

void descriptorGetDouble()
{
    served("S2M_ActionDescriptorProcs_GetDouble");
    const auto& s = descriptorSuite();
    const SimpleMsgBase m = loadRequest(24);
    double value = 0;
    const OSErr r = callSuite("GetFloat", s.GetFloat, handleAt<OpaqueDescriptor>(m, 8), m.get<uint32_t>(16), &value);
    SimpleMsgBase reply(48);
    reply.set<double>(24, value);
    reply.set<int32_t>(40, result16(r));
    broker().send_message(M2S_ActionDescriptorProcs_GetDoubleReply, reply);
}

void descriptorGetStringLength()
{
    served("S2M_ActionDescriptorProcs_PutGetStringLength");
    const auto& s = descriptorSuite();
    const SimpleMsgBase m = loadRequest(24);
    uint32_t length = 0;
    const OSErr r =
        callSuite("GetStringLength", s.GetStringLength, handleAt<OpaqueDescriptor>(m, 8), m.get<uint32_t>(16), &length);
    SimpleMsgBase reply(48);
    reply.set<uint32_t>(20, length);
    reply.set<int32_t>(40, result16(r));
    broker().send_message(M2S_ActionDescriptorProcs_GetStringLengthReply, reply);
}

void descriptorGetString()
{
    served("S2M_ActionDescriptorProcs_GetString");
    const auto& s = descriptorSuite();
    const SimpleMsgBase m = loadRequest(48);
    const int32_t maxLength = m.get<int32_t>(20);
    Buffer buf;
    int32_t result = maxLength < 0 ? kParamErr : kMemFullErr;
    if (makeBuffer(buf, int64_t(maxLength) + 1)) {
        buf[size_t(maxLength)] = '\0';
        result = callSuite("GetString", s.GetString, handleAt<OpaqueDescriptor>(m, 8), m.get<uint32_t>(16), buf.data(),
                           uint32_t(maxLength));
    }
    size_t len = 0;
    if (result == 0) {
        len = std::strlen(buf.data()) + 1;
        ORVEX_RPC_ASSERT(len <= (size_t)std::numeric_limits<int>::max());
    }
    SimpleMsgBase reply(24);
    reply.set<int64_t>(8, int64_t(int16_t(result)));
    reply.set<int32_t>(16, int32_t(len));
    // A plug-in process that ended before its second request ends the selector, not the host.
    if (!broker().send_message(M2S_ActionDescriptorProcs_GetStringReply, reply))
        endService(__LINE__);
    // The plug-in's half of the pair: anything else leaves it out of step, not the host ended.
    if (broker().message_code() != S2M_ActionDescriptorProcs_GetString) {
        show_error_box("S2M_ActionDescriptorProcs_GetString: message %d where the string was due\n",
                       broker().message_code());
        endService(__LINE__);
    }
    if (result == 0)
        broker().send_data_block(buf.data(), len);
    else
        broker().send_message(M2S_Void);  // the slave expects no data, but waits for a message
}

void descriptorGetEnumerated()
{
    served("S2M_ActionDescriptorProcs_GetEnumerated");
    const auto& s = descriptorSuite();
    const SimpleMsgBase m = loadRequest(24);
    DescriptorEnumTypeID type = 0;
    DescriptorEnumID value = 0;
    const OSErr r = callSuite("GetEnumerated", s.GetEnumerated, handleAt<OpaqueDescriptor>(m, 8), m.get<uint32_t>(16),
                              &type, &value);
    SimpleMsgBase reply(48);
    reply.set<uint32_t>(20, value);
    reply.set<uint32_t>(36, type);
    reply.set<int32_t>(40, result16(r));
    broker().send_message(M2S_ActionDescriptorProcs_GetEnumeratedReply, reply);
}

void descriptorGetZString()
{
    served("S2M_ActionDescriptorProcs_GetZString");
    const auto& s = descriptorSuite();
    const SimpleMsgBase m = loadRequest(24);
    ASZString z = nullptr;
    const OSErr r = callSuite("GetZString", s.GetZString, handleAt<OpaqueDescriptor>(m, 8), m.get<uint32_t>(16), &z);
    answerHandleResult(M2S_ActionDescriptorProcs_GetZStringReply, handleValue(z), r);
}

// ---- Action reference suite

const PSActionReferenceProcs& referenceSuite()
{
    return getSuite<PSActionReferenceProcs>(kActionReferenceSuite, 2);
}

void referenceMake()
{
    served("S2M_ActionReferenceProcs_Make");
    const auto& s = referenceSuite();
    PIActionReference ref = nullptr;
    const OSErr r = callSuite("Make", s.Make, &ref);
    answerHandleResult(M2S_ActionReferenceProcs_MakeReply, handleValue(ref), r);
}

void referenceFree()
{
    served("S2M_ActionReferenceProcs_Free");
    const auto& s = referenceSuite();
    const SimpleMsgBase m = loadRequest(16);
    answerResult(M2S_ActionReferenceProcs_FreeReply, callSuite("Free", s.Free, handleAt<OpaqueReference>(m, 8)));
}

void referencePutIndex()
{
    served("S2M_ActionReferenceProcs_PutIndex");
    const auto& s = referenceSuite();
    const SimpleMsgBase m = loadRequest(48);
    answerResult(
        M2S_ActionReferenceProcs_PutIndexReply,
        callSuite("PutIndex", s.PutIndex, handleAt<OpaqueReference>(m, 8), m.get<uint32_t>(16), m.get<uint32_t>(20)));
}

void referencePutProperty()
{
    served("S2M_ActionReferenceProcs_PutProperty");
    const auto& s = referenceSuite();
    const SimpleMsgBase m = loadRequest(48);
    answerResult(M2S_ActionReferenceProcs_PutPropertyReply,
                 callSuite("PutProperty", s.PutProperty, handleAt<OpaqueReference>(m, 8), m.get<uint32_t>(16),
                           m.get<uint32_t>(20)));
}

void referencePutEnumerated()
{
    served("S2M_ActionReferenceProcs_PutEnumerated");
    const auto& s = referenceSuite();
    const SimpleMsgBase m = loadRequest(48);
    PIActionReference ref = handleAt<OpaqueReference>(m, 8);
    const uint32_t desiredClass = m.get<uint32_t>(16), type = m.get<uint32_t>(36), value = m.get<uint32_t>(20);
    const OSErr r = callSuite("PutEnumerated", s.PutEnumerated, ref, desiredClass, type, value);
    if (r != 0)
        log_message("S2M_ActionReferenceProcs_PutEnumerated: [in] ref:%p desiredClass:%lu type:%lu value:%lu [out] "
                    "err:%lu\n",
                    static_cast<void*>(ref), (unsigned long)desiredClass, (unsigned long)type, (unsigned long)value,
                    (unsigned long)r);
    answerResult(M2S_ActionReferenceProcs_PutEnumeratedReply, r);
}

// ---- Action control suite

const PSActionControlProcs& controlSuite()
{
    return getSuite<PSActionControlProcs>(kActionControlSuite, 2);
}

// The host's message text of a failed play, when the descriptor suite is at hand.
void logPlayError(PIActionDescriptor result)
{
    const auto* s = static_cast<const PSActionDescriptorProcs*>(
        SuiteCache::instance().find(sSuiteKey{kActionDescriptorSuite, 2}));
    uint32_t n = 0;
    const DescriptorKeyID msge = fourCC('M', 's', 'g', 'e');
    if (!s || !result || callSuite("GetStringLength", s->GetStringLength, result, msge, &n) != 0)
        return;
    Buffer text;
    if (!makeBuffer(text, int64_t(n) + 1))
        return;
    text[0] = '\0';
    callSuite("GetString", s->GetString, result, msge, text.data(), n + 1);
    text[n] = '\0';
    log_message("S2M_ActionControlProcs_Play - Error: %s\n", text.data());
}

void controlPlay()
{
    served("S2M_ActionControlProcs_Play");
    const auto& s = controlSuite();
    const SimpleMsgBase m = loadRequest(48);
    PIActionDescriptor result = nullptr;
    const OSErr r =
        callSuite("Play", s.Play, &result, m.get<uint32_t>(32), handleAt<OpaqueDescriptor>(m, 8), m.get<int32_t>(36));
    if (r != 0)
        logPlayError(result);
    answerHandleResult(M2S_ActionControlProcs_PlayReply, handleValue(result), r);
}

void controlGet()
{
    served("S2M_ActionControlProcs_Get");
    const auto& s = controlSuite();
    const SimpleMsgBase m = loadRequest(16);
    PIActionDescriptor result = nullptr;
    const OSErr r = callSuite("Get", s.Get, &result, handleAt<OpaqueReference>(m, 8));
    answerHandleResult(M2S_ActionControlProcs_GetReply, handleValue(result), r);
}

void controlStringIDToTypeID()
{
    served("S2M_ActionControlProcs_StringIDToTypeID");
    const auto& s = controlSuite();
    const SimpleMsgBase m = loadRequest(8);
    const int32_t length = m.get<int32_t>(4);
    Buffer buf;
    // No length, or one out of reach, is the slave's fault: the reply comes at once, without the
    // go signal, instead of ending the host's process.
    if (length <= 0 || !makeBuffer(buf, length)) {
        answerHandleResult(M2S_ActionControlProcs_StringIDToTypeIDReply, 0, length <= 0 ? kParamErr : kMemFullErr);
        return;
    }
    broker().send_message(M2S_Void);
    if (!broker().receive_data_block(buf.data(), buf.size))
        endService(__LINE__);
    buf.back() = '\0';  // the host reads up to the zero
    DescriptorTypeID type = 0;
    const OSErr r = callSuite("StringIDToTypeID", s.StringIDToTypeID, buf.data(), &type);
    answerHandleResult(M2S_ActionControlProcs_StringIDToTypeIDReply, int64_t(type), r);
}

// The exception that ended the nested service inside the host's SuspendHistory: it must not
// unwind through the host's frames, so it is raised again once the host has returned.
std::exception_ptr g_nestedFailure;

void controlSuspendHistory()
{
    served("S2M_ActionControlProcs_SuspendHistory");
    const auto& s = controlSuite();
    const SimpleMsgBase m = loadRequest(24);
    g_nestedFailure = nullptr;
    const OSErr r = callSuite("SuspendHistory", s.SuspendHistory, handleAt<void>(m, 8), Dummy_SuspendHistory, nullptr,
                                     handleAt<OpaqueZString>(m, 16));
    if (g_nestedFailure) {
        std::exception_ptr failure = g_nestedFailure;
        g_nestedFailure = nullptr;
        std::rethrow_exception(failure);
    }
    if (r != 0)
        log_message("S2M_ActionControlProcs_SuspendHistory: result = %d (%s)\n", int(r), fourChars(r).c_str());
    answerResult(M2S_ActionControlProcs_SuspendHistoryReply, r);
}

// ---- ZString and UI hooks suites

void uiHooksGetPluginName()
{
    served("S2M_UIHooksSuite_GetPluginName");
    const auto& s = getSuite<PSUIHooksSuite>(kUIHooksSuite, 1);
    const SimpleMsgBase m = loadRequest(16);
    SPPluginRef plugin = handleAt<void>(m, 8);
    ASZString name = nullptr;
    const SPErr r = s.getPluginName() ? s.getPluginName()(plugin, &name) : kParamErr;
    if (r != 0)
        log_message("S2M_UIHooksSuite_GetPluginName: [in] pluginRef: %p [out] pluginName: %s (%p) Error: %d\n", plugin,
                    "", static_cast<void*>(name), int(r));
    answerHandleResult(M2S_UIHooksSuite_GetPluginNameReply, handleValue(name), r);
}

void zstringRelease()
{
    served("S2M_ASZStringSuite_Release");
    const auto& s = getSuite<ASZStringSuite>(kASZStringSuite, 1);
    const SimpleMsgBase m = loadRequest(16);
    const SPErr r = s.release() ? s.release()(handleAt<OpaqueZString>(m, 8)) : kParamErr;
    answerResult(M2S_ASZStringSuite_ReleaseReply, r);
}

}  // namespace

OSErr Dummy_SuspendHistory(void* parameters)
{
    log_message("Dummy_SuspendHistory. Parameter: %p\n", parameters);
    try {
        broker().send_message(M2S_ActionControlProcs_SuspendHistoryCallback);
        processSelector();
        if (broker().message_code() != S2M_ActionControlProcs_SuspendHistoryCallbackReturn) {
            show_error_box("SuspendHistory: message %d where the callback's return was due\n", broker().message_code());
            endService(__LINE__);
        }
        return OSErr(loadRequest(8).get<int32_t>(4));
    } catch (...) {
        g_nestedFailure = std::current_exception();
        return OSErr(-1);
    }
}

bool serveSuiteRequest(int code)
{
    using Handler = void (*)();
    struct Row
    {
        int code;
        Handler serve;
    };
    static const Row kRows[] = {
        {S2M_AcquireOrReleaseSuite, acquireOrRelease},
        {S2M_ActionDescriptorProcs_Make, descriptorMake},
        {S2M_ActionDescriptorProcs_Free, descriptorFree},
        {S2M_ActionDescriptorProcs_HasKey, descriptorHasKey},
        {S2M_ActionDescriptorProcs_PutInteger, descriptorPutInteger},
        {S2M_ActionDescriptorProcs_PutDouble, descriptorPutDouble},
        {S2M_ActionDescriptorProcs_PutUnitDouble, descriptorPutUnitDouble},
        {S2M_ActionDescriptorProcs_PutEnumerated, descriptorPutEnumerated},
        {S2M_ActionDescriptorProcs_GetInteger, descriptorGetInteger},
        {S2M_ActionDescriptorProcs_GetDouble, descriptorGetDouble},
        {S2M_ActionDescriptorProcs_PutGetStringLength, descriptorGetStringLength},
        {S2M_ActionDescriptorProcs_GetString, descriptorGetString},
        {S2M_ActionDescriptorProcs_GetEnumerated, descriptorGetEnumerated},
        {S2M_ActionDescriptorProcs_GetZString, descriptorGetZString},
        {S2M_ActionDescriptorProcs_PutString, descriptorPutString},
        {S2M_ActionDescriptorProcs_PutBoolean, descriptorPutBoolean},
        {S2M_UIHooksSuite_GetPluginName, uiHooksGetPluginName},
        {S2M_ASZStringSuite_Release, zstringRelease},
        {S2M_ActionReferenceProcs_Make, referenceMake},
        {S2M_ActionReferenceProcs_Free, referenceFree},
        {S2M_ActionReferenceProcs_PutIndex, referencePutIndex},
        {S2M_ActionReferenceProcs_PutProperty, referencePutProperty},
        {S2M_ActionReferenceProcs_PutEnumerated, referencePutEnumerated},
        {S2M_ActionControlProcs_Play, controlPlay},
        {S2M_ActionControlProcs_Get, controlGet},
        {S2M_ActionControlProcs_StringIDToTypeID, controlStringIDToTypeID},
        {S2M_ActionControlProcs_SuspendHistory, controlSuspendHistory},
    };
    for (const Row& row : kRows)
        if (row.code == code) {
            row.serve();
            return true;
        }
    return false;
}

}  // namespace Thunk
}  // namespace Orvex
