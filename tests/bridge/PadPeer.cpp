// The slave side for the transport tests: the real slave broker in its own process. Started as
// the host filter module starts the plug-in (its path as argv[0], "--master-link=<pad>", then
// "--master-pid=<hex>"); ORVEX_PEER_SCENARIO picks what it does after the handshake:
//   echo      each M2S_Parameters round: ask for a stream (S2M_LoadHandleMemory), invert its bytes
//             and send them back (S2M_StoreHandleMemory), then S2M_Return; M2S_Stop ends it
//   vanish    exit at once on the first M2S_Parameters, without an answer
//   hosterror on M2S_Parameters send S2M_TestAbort and wait for an answer that never comes
//   sink      each M2S_Parameters round: ask for a stream (S2M_LoadHandleMemory), receive it, S2M_Return
//   progress  each M2S_Parameters round: the count at offset 8 of S2M_Progress reports, then S2M_Return
// ORVEX_PEER_RECORD names a folder that gets each master message as the pad held it (header and
// payload), the seeds of the pad's fuzz target.
// As the plug-in process of the filter host tests (ORVEX_PEER_MARK names a file that gets the
// peer's pid and the selector message it holds, one line each time):
//   host-hang  on M2S_Start mark and wait to be killed
//   host-suite-hang on M2S_Start acquire the descriptor suite twice, mark 1000 and wait to be killed
//   host-suite-keep on M2S_Start acquire the descriptor suite and return without releasing it
//   host-getstring-vanish on M2S_Start make a descriptor, ask for a string and exit (9) at the
//             host's first reply, before the second request
//   host-rect  on M2S_Start ask for the input rectangle of the whole filter area
//   host-invert on M2S_Start read the input rectangle, invert it, write it as the output, return
//   host-dispose-regular on M2S_Parameters dispose of a regular handle; the data word is 1 when answered
//   host-handle-negative on M2S_Parameters ask for a handle of -5 bytes; the data word is 1 for none
//   host-handles on M2S_Parameters make a host handle of 1000 bytes, store a pattern in it, ask its
//             size, set its size, read it back and dispose of it; the data word says 1 when all held
//   host-services on M2S_Parameters ask a property, count resources and convert a colour; the data
//             word says 1 when the host's answers came through
//   host-params on M2S_Parameters read the host's parameters as text and write the same text back;
//             the data word is 1 when the host answered with a descriptor
//   host-out-of-step on M2S_Parameters leave a pair of requests half done (ORVEX_PEER_STEP)
//   host-bad-stream on M2S_Start announce the output and break its stream (ORVEX_PEER_STREAM)
//   host-load-empty on M2S_Start make a host handle of no bytes and ask for its bytes
//   host-store-part on M2S_Start store the host's parameters handle, send the first block of its
//             bytes and exit (9) at the host's answer
//   host-cancel on M2S_Start report progress 5 of 10, ask whether to abort, return -128 if so
//   host-suites on M2S_Parameters acquire and release suites (twice, never acquired, refused, a
//             name of 256 bytes); the data word says 1 when every reply was as expected
//   host-descriptor on M2S_Parameters make a descriptor, put and get every kind of key, free a
//             second one, and send bad lengths; 1 when every reply was as expected
//   host-actions on M2S_Parameters references, play, get, string ids, suspend history with a
//             nested request, the plug-in's name and a ZString release; 1 as above
//   host-nosuite on M2S_Parameters send the request ORVEX_PEER_REQUEST without acquiring its suite
//   host-suspend-fault on M2S_Parameters suspend the history and, inside the callback, make a
//             descriptor without its suite
//   host-automation on M2S_Parameters answer S2M_AutomationFinish (value 77) instead of S2M_Return
// ORVEX_PEER_REPORTED_PID makes the handshake name another process than the peer ("host", or an id).
// ORVEX_PEER_PAD_MAX overwrites the pad's block limit after the handshake.
// ORVEX_PEER_RECT_OUTPUT: host-rect-custom streams the output it announced when the host takes it.
// ORVEX_PEER_END_AT ends the process at a step of a selector (see endAt).
// ORVEX_PEER_RETURN_SIZE gives every S2M_Return of the host scenarios that size (4 to 600 bytes).
// Exit codes: 0 after M2S_Stop, 7 vanish, 15 a thrown error (its text on stderr), 3 no handshake.
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/RpcMsgPad.h"
#include "bridge/rpc/RpcSlaveBroker.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace Orvex::RPC;

namespace {

int echoRound(std::vector<uint8_t>& buf)
{
    SimpleMsgBase cmd(600);
    cmd.load(*RpcSlaveBroker::pad());
    const size_t n = size_t(cmd.get<uint64_t>(8));
    buf.resize(n);
    SimpleMsgBase handle(16);
    RpcSlaveBroker::send_message(S2M_LoadHandleMemory, handle);
    if (!RpcSlaveBroker::receive_data_block(buf.data(), n))
        return 4;
    for (uint8_t& b : buf)
        b = uint8_t(~b);
    RpcSlaveBroker::send_message(S2M_StoreHandleMemory, handle);
    if (RpcSlaveBroker::message_code() != M2S_ClearToSend)
        return 5;
    RpcSlaveBroker::send_data_block(buf.data(), n);
    if (RpcSlaveBroker::message_code() != M2S_Void)
        return 6;
    SimpleMsgBase ret(392);
    RpcSlaveBroker::send_message(S2M_Return, ret);
    return 0;
}

int benchRound(const std::string& scenario, std::vector<uint8_t>& buf)
{
    SimpleMsgBase cmd(600);
    cmd.load(*RpcSlaveBroker::pad());
    const size_t n = size_t(cmd.get<uint64_t>(8));
    if (scenario == "sink") {
        buf.resize(n);
        SimpleMsgBase handle(16);
        RpcSlaveBroker::send_message(S2M_LoadHandleMemory, handle);
        if (!RpcSlaveBroker::receive_data_block(buf.data(), n))
            return 4;
    } else {
        SimpleMsgBase progress(16);
        for (size_t i = 0; i < n; ++i) {
            progress.set<int32_t>(8, int32_t(i));
            progress.set<int32_t>(12, int32_t(n));
            RpcSlaveBroker::send_message(S2M_Progress, progress);
            if (RpcSlaveBroker::message_code() != M2S_Void)
                return 5;
        }
    }
    SimpleMsgBase ret(392);
    RpcSlaveBroker::send_message(S2M_Return, ret);
    return 0;
}

// The pad as it holds a message: its header with the code and size, then the payload.
void recordPad(int code, const uint8_t* payload, uint32_t size)
{
    static int n = 0;
    const char* dir = std::getenv("ORVEX_PEER_RECORD");
    if (!dir)
        return;
    static RpcMsgPad head;
    std::memcpy(&head, RpcSlaveBroker::pad(), offsetof(RpcMsgPad, data));
    head.message_code_ = code;
    head.msg_size = size;
    const std::string path = std::string(dir) + "/pad-" + std::to_string(code) + "-" + std::to_string(n++);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(&head, 1, offsetof(RpcMsgPad, data), f);
        std::fwrite(payload, 1, size, f);
        std::fclose(f);
    }
}

void record()
{
    const RpcMsgPad& pad = *RpcSlaveBroker::pad();
    recordPad(pad.message_code(), pad.data, std::min<uint32_t>(pad.get_msg_size(), 600));
}

void sendRecorded(int code, const SimpleMsgBase& m)
{
    recordPad(code, m.bytes(), m.size());
    RpcSlaveBroker::send_message(code, m);
}

// The size of the peer's S2M_Return: the usual one, or ORVEX_PEER_RETURN_SIZE.
uint32_t returnSize(uint32_t usual)
{
    const char* v = std::getenv("ORVEX_PEER_RETURN_SIZE");
    return v ? uint32_t(std::strtoul(v, nullptr, 10)) : usual;
}

void sendBare(int code)
{
    recordPad(code, nullptr, 0);
    RpcSlaveBroker::send_message(code);
}

// ORVEX_PEER_END_AT "<selector message>:<step>": the process ends there, unasked (step 0 as the
// selector message arrives; host-invert's Start: 1 with the input's first block in the pad, 2
// with the input read, 3 with the host's leave to send the output, 4 with the output taken).
void endAt(int code, int step)
{
    const char* v = std::getenv("ORVEX_PEER_END_AT");
    int atCode = 0, atStep = 0;
    if (v && std::sscanf(v, "%d:%d", &atCode, &atStep) == 2 && atCode == code && atStep == step)
        ::_exit(9);
}

void mark(int code)
{
    record();
    const char* path = std::getenv("ORVEX_PEER_MARK");
    if (!path)
        return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%d %d\n", int(::getpid()), code);
        std::fclose(f);
    }
}

SimpleMsgBase rectRequest(const SimpleMsgBase& image, uint8_t number)
{
    SimpleMsgBase q(32);
    q.set<int32_t>(8, image.get<int32_t>(64));   // left
    q.set<int32_t>(12, image.get<int32_t>(60));  // top
    q.set<int32_t>(16, image.get<int32_t>(68));  // bottom
    q.set<int32_t>(20, image.get<int32_t>(72));  // right
    q.set<int8_t>(24, 0);
    q.set<int8_t>(25, int8_t(image.get<int32_t>(56) - 1));
    q.set<uint8_t>(26, number);
    return q;
}

size_t rectBytes(const SimpleMsgBase& image)
{
    const size_t w = size_t(image.get<int32_t>(72) - image.get<int32_t>(64));
    const size_t h = size_t(image.get<int32_t>(68) - image.get<int32_t>(60));
    const int depth = image.get<int32_t>(576);
    return w * h * size_t(image.get<int32_t>(56)) * size_t(depth >= 8 ? depth / 8 : 1);
}

int64_t handleRound();
int64_t servicesRound();
int64_t paramsRound();
int64_t suitesRound();
int32_t suiteRequest(bool acquire, const std::string& name, int32_t version);
int64_t descriptorRound();
int getStringThenVanish();
int storePartThenVanish(const SimpleMsgBase& image);
int outOfStep();
int64_t actionsRound();

// Announces the output rectangle of the whole filter area and breaks the stream that follows
// as ORVEX_PEER_STREAM says: "code" another message in place of the block, "block1" the block
// numbered 1, "empty" a block of no bytes, "oversize" one byte more than announced; after a
// first full block of several, "again" the block numbered 0 once more, "vanish" the end of the
// process.
int badOutputStream(const SimpleMsgBase& image, const std::string& way)
{
    sendRecorded(S2M_SetRectData, rectRequest(image, 1));
    if (RpcSlaveBroker::message_code() != M2S_ClearToSend)
        return 22;
    std::vector<uint8_t> buf(rectBytes(image) + (way == "oversize" ? 1 : 0), 0x5A);
    if (way == "again" || way == "vanish") {
        if (buf.size() <= RpcMsgPad::MaxDataSize)
            return 24;
        RpcSlaveBroker::pad()->set_msg_block(0);
        RpcSlaveBroker::send_message(S2M_DataStream, buf.data(), RpcMsgPad::MaxDataSize);
        if (RpcSlaveBroker::message_code() != M2S_ClearToSend)
            return 25;
        if (way == "vanish")
            ::_exit(0);
        RpcSlaveBroker::pad()->set_msg_block(0);
        RpcSlaveBroker::send_message(S2M_DataStream, buf.data(), RpcMsgPad::MaxDataSize);
        return 0;
    }
    if (way == "code") {
        SimpleMsgBase progress(16);
        RpcSlaveBroker::send_message(S2M_Progress, progress);
        return 0;
    }
    RpcSlaveBroker::pad()->set_msg_block(way == "block1" ? 1 : 0);
    RpcSlaveBroker::send_message(S2M_DataStream, buf.data(), way == "empty" ? 0u : unsigned(buf.size()));
    return 0;
}

// A new host handle of `bytes` bytes, as the host's answer holds it; false without one.
bool newHostHandle(int32_t bytes, SimpleMsgBase& handle)
{
    SimpleMsgBase size(8);
    size.set<int32_t>(4, bytes);
    sendRecorded(S2M_NewPIHandle, size);
    if (RpcSlaveBroker::message_code() != M2S_Handle)
        return false;
    handle.load(*RpcSlaveBroker::pad());
    return true;
}

// "store-return": stores a new host handle and returns in place of the handle's bytes, and
// returns once more when the host answers that.
int badHandleStream()
{
    SimpleMsgBase handle(16);
    if (!newHostHandle(16, handle))
        return 40;
    sendRecorded(S2M_StoreHandleMemory, handle);
    if (RpcSlaveBroker::message_code() != M2S_ClearToSend)
        return 41;
    SimpleMsgBase ret(392);
    sendRecorded(S2M_Return, ret);
    if (RpcSlaveBroker::message_code() == M2S_Void)
        sendRecorded(S2M_Return, ret);
    return 0;
}

int badStream(const SimpleMsgBase& image)
{
    const char* how = std::getenv("ORVEX_PEER_STREAM");
    const std::string way = how ? how : "";
    return way == "store-return" ? badHandleStream() : badOutputStream(image, way);
}

// "host-handle-negative": asks for a host handle of -5 bytes; 1 when the answer is no handle.
int64_t negativeHandleRound()
{
    SimpleMsgBase handle(16);
    if (!newHostHandle(-5, handle))
        return 3;
    return handle.get<int64_t>(8) == 0 ? 1 : 2;
}

// "host-dispose-regular": disposes of a regular handle 0x1234 through the host; 1 when answered.
int64_t disposeRegularRound()
{
    SimpleMsgBase m(16);
    m.set<int64_t>(8, 0x1234);
    sendRecorded(S2M_DisposeRegularHandlePIHandle, m);
    return RpcSlaveBroker::message_code() == M2S_Void ? 1 : 0;
}

// One host selector: the slave's answer to the message in the pad.
int hostSelector(const std::string& scenario, int code)
{
    mark(code);
    SimpleMsgBase image(600);
    image.load(*RpcSlaveBroker::pad());
    if (code == M2S_Start && scenario == "host-hang")
        for (;;)
            ::pause();
    if (code == M2S_Start && scenario == "host-getstring-vanish")
        return getStringThenVanish();
    if (code == M2S_Start && (scenario == "host-suite-hang" || scenario == "host-suite-keep")) {
        const std::string desc = "df135115-c769-11d0-8079-00c04fd7ec47";
        if (suiteRequest(true, desc, 2) != 0 || (scenario == "host-suite-hang" && suiteRequest(true, desc, 2) != 0))
            return 40;
        if (scenario == "host-suite-hang") {
            mark(1000);
            for (;;)
                ::pause();
        }
    }
    if (code == M2S_Start && scenario == "host-rect") {
        sendRecorded(S2M_GetRectData, rectRequest(image, 0));
        return 20;  // the host faults; it never answers
    }
    if (code == M2S_Start && scenario == "host-rect-custom") {
        // ORVEX_PEER_RECT: left, top, bottom, right, first plane, last plane, rect number
        long v[7] = {};
        const char* text = std::getenv("ORVEX_PEER_RECT");
        if (!text || std::sscanf(text, "%ld,%ld,%ld,%ld,%ld,%ld,%ld", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) != 7)
            return 33;
        SimpleMsgBase q(32);
        for (int i = 0; i < 4; ++i)
            q.set<int32_t>(uint32_t(8 + 4 * i), int32_t(v[i]));
        q.set<int8_t>(24, int8_t(v[4]));
        q.set<int8_t>(25, int8_t(v[5]));
        q.set<uint8_t>(26, uint8_t(v[6]));
        sendRecorded(v[6] == 1 ? S2M_SetRectData : S2M_GetRectData, q);
        // with ORVEX_PEER_RECT_OUTPUT a master that takes the output gets its bytes, and the
        // selector ends all the same
        if (v[6] == 1 && std::getenv("ORVEX_PEER_RECT_OUTPUT") && RpcSlaveBroker::message_code() == M2S_ClearToSend) {
            const int depth = image.get<int32_t>(576);
            std::vector<uint8_t> out(size_t(v[3] - v[0]) * size_t(v[2] - v[1]) * size_t(v[5] - v[4] + 1) *
                                         size_t(depth >= 8 ? depth / 8 : 1),
                                     0x5A);
            RpcSlaveBroker::send_data_block(out.data(), out.size());
        }
        return 34;  // the master ends the selector; it never answers
    }
    if (code == M2S_Start && scenario == "host-load-empty") {
        SimpleMsgBase handle(16);
        if (!newHostHandle(0, handle))
            return 35;
        sendRecorded(S2M_LoadHandleMemory, handle);
        return 36;  // the master ends the selector; it never answers
    }
    if (code == M2S_Start && scenario == "host-bad-stream")
        return badStream(image);
    if (code == M2S_Start && scenario == "host-store-part")
        return storePartThenVanish(image);
    endAt(code, 0);
    if (code == M2S_Start && scenario == "host-invert") {
        std::vector<uint8_t> buf(rectBytes(image));
        sendRecorded(S2M_GetRectData, rectRequest(image, 0));
        endAt(code, 1);
        if (!RpcSlaveBroker::receive_data_block(buf.data(), buf.size()))
            return 21;
        endAt(code, 2);
        for (uint8_t& b : buf)
            b = uint8_t(~b);
        sendRecorded(S2M_SetRectData, rectRequest(image, 1));
        endAt(code, 3);
        if (RpcSlaveBroker::message_code() != M2S_ClearToSend)
            return 22;
        RpcSlaveBroker::send_data_block(buf.data(), buf.size());
        endAt(code, 4);
        if (RpcSlaveBroker::message_code() != M2S_Void)
            return 23;
    }
    static int16_t result = 0;  // the plug-in's result slot lives as long as its process
    int64_t word = image.get<int64_t>(8) + 1;  // the data word comes back changed
    // The rounds of the Parameters selector, each checking the host's answers.
    static const std::pair<const char*, int64_t (*)()> kRounds[] = {
        {"host-handles", handleRound},  {"host-params", paramsRound},         {"host-services", servicesRound},
        {"host-dispose-regular", disposeRegularRound}, {"host-handle-negative", negativeHandleRound},
        {"host-suites", suitesRound},   {"host-descriptor", descriptorRound}, {"host-actions", actionsRound},
    };
    for (const auto& round : kRounds)
        if (code == M2S_Parameters && scenario == round.first)
            word = round.second();
    if (code == M2S_Parameters && scenario == "host-params-empty") {
        // An empty list goes out as the length 0 and a stream of one zero byte; ORVEX_PEER_LENGTH
        // announces another length for the same byte.
        SimpleMsgBase length(8);
        if (const char* v = std::getenv("ORVEX_PEER_LENGTH"))
            length.set<int32_t>(4, int32_t(std::strtol(v, nullptr, 10)));
        sendRecorded(S2M_WriteParameters, length);
        if (RpcSlaveBroker::message_code() != M2S_ClearToSend)
            return 35;
        static const char zero = 0;
        RpcSlaveBroker::send_data_block(&zero, 1);
        if (RpcSlaveBroker::message_code() != M2S_Handle)
            return 36;
        SimpleMsgBase handle(16);
        handle.load(*RpcSlaveBroker::pad());
        word = handle.get<int64_t>(8) != 0 ? 1 : 37;
    }
    if (code == M2S_Parameters && scenario == "host-out-of-step")
        return outOfStep();
    if (code == M2S_Parameters && scenario == "host-suspend-fault") {
        if (suiteRequest(true, "bc1e4d70-f953-11d0-8d9f-00c04fd5f7ee", 2) != 0)
            return 26;
        SimpleMsgBase suspend(24);
        suspend.set<int64_t>(8, 0x1234);
        sendRecorded(S2M_ActionControlProcs_SuspendHistory, suspend);
        if (RpcSlaveBroker::message_code() != M2S_ActionControlProcs_SuspendHistoryCallback)
            return 27;
        sendBare(S2M_ActionDescriptorProcs_Make);
        return 28;  // the master ends the selector; it never answers
    }
    if (code == M2S_Parameters && scenario == "host-automation") {
        // The answer to an automation call the host module never made: it takes no answer.
        SimpleMsgBase finish(48);
        finish.set<uint64_t>(8, 0xD35C);
        finish.set<int32_t>(16, 1);
        finish.set<int32_t>(20, 2);
        finish.set<int32_t>(40, 77);
        sendRecorded(S2M_AutomationFinish, finish);
        return 0;  // whatever the master sends next is served as usual
    }
    if (code == M2S_Parameters && scenario == "host-nosuite") {
        const char* request = std::getenv("ORVEX_PEER_REQUEST");
        SimpleMsgBase m(16);
        m.set<int64_t>(8, 0x1234);
        sendRecorded(request ? std::atoi(request) : S2M_ActionDescriptorProcs_Make, m);
        return 25;  // the master ends the selector; it never answers
    }
    if (code == M2S_Start && scenario == "host-cancel") {
        SimpleMsgBase progress(16);
        progress.set<int32_t>(8, 5);
        progress.set<int32_t>(12, 10);
        RpcSlaveBroker::send_message(S2M_Progress, progress);
        RpcSlaveBroker::send_message(S2M_TestAbort);
        if (RpcSlaveBroker::message_code() != M2S_Boolean)
            return 24;
        SimpleMsgBase answer(8);
        answer.load(*RpcSlaveBroker::pad());
        if (answer.get<int32_t>(4) != 0)
            result = -128;
    }
    SimpleMsgBase ret(returnSize(392));
    ret.set<int64_t>(8, word);
    ret.set<int16_t>(16, result);
    sendRecorded(S2M_Return, ret);
    return 0;
}

// The handle calls of a plug-in against the host; 1 when every answer was as expected.
int64_t handleRound()
{
    constexpr int32_t kSize = 1000;
    std::vector<uint8_t> pattern(kSize), back(kSize, 0);
    for (int32_t i = 0; i < kSize; ++i)
        pattern[size_t(i)] = uint8_t(i * 11 + 3);
    SimpleMsgBase size(8);
    size.set<int32_t>(4, kSize);
    sendRecorded(S2M_NewPIHandle, size);
    if (RpcSlaveBroker::message_code() != M2S_Handle)
        return 10;
    SimpleMsgBase handle(16);
    handle.load(*RpcSlaveBroker::pad());
    if (handle.get<int64_t>(8) == 0)
        return 11;
    sendRecorded(S2M_StoreHandleMemory, handle);
    if (RpcSlaveBroker::message_code() != M2S_ClearToSend)
        return 12;
    RpcSlaveBroker::send_data_block(pattern.data(), pattern.size());
    if (RpcSlaveBroker::message_code() != M2S_Void)
        return 13;
    sendRecorded(S2M_GetPIHandleSize, handle);
    SimpleMsgBase answer(8);
    answer.load(*RpcSlaveBroker::pad());
    if (RpcSlaveBroker::message_code() != M2S_Int32 || answer.get<int32_t>(4) != kSize)
        return 14;
    SimpleMsgBase resize(24);
    resize.set<int64_t>(8, handle.get<int64_t>(8));
    resize.set<int32_t>(16, 2 * kSize);
    sendRecorded(S2M_SetPIHandleSize, resize);
    answer.load(*RpcSlaveBroker::pad());
    if (answer.get<int32_t>(4) != -50)  // the host has no size proc
        return 15;
    sendRecorded(S2M_LoadHandleMemory, handle);
    if (!RpcSlaveBroker::receive_data_block(back.data(), back.size()) || back != pattern)
        return 16;
    sendRecorded(S2M_DisposePIHandle, handle);
    if (RpcSlaveBroker::message_code() != M2S_Void)
        return 17;
    return 1;
}

int64_t servicesRound()
{
    SimpleMsgBase property(40);
    property.set<uint32_t>(8, 0x3842494D);  // '8BIM'
    property.set<uint32_t>(12, 0x6E6D6272);  // 'nmbr'
    sendRecorded(S2M_GetProperty, property);
    SimpleMsgBase reply(40);
    reply.load(*RpcSlaveBroker::pad());
    if (RpcSlaveBroker::message_code() != M2S_PropertyReply || reply.get<int32_t>(20) != 4242 ||
        reply.get<int16_t>(32) != 0)
        return 30;
    SimpleMsgBase count(8);
    count.set<uint32_t>(4, 0x61626364);
    sendRecorded(S2M_CountPIResources, count);
    count.load(*RpcSlaveBroker::pad());
    if (RpcSlaveBroker::message_code() != M2S_Int32 || count.get<int32_t>(4) != 3)
        return 31;
    SimpleMsgBase colour(296);
    colour.set<int16_t>(10, 1);
    colour.set<int16_t>(12, 0);
    colour.set<int16_t>(14, 1);
    for (int i = 0; i < 4; ++i)
        colour.set<int16_t>(18 + 2 * i, int16_t(10 * (i + 1)));
    sendRecorded(S2M_ColorServicesReq, colour);
    colour.load(*RpcSlaveBroker::pad());
    if (RpcSlaveBroker::message_code() != M2S_ColorServicesReply || colour.get<int16_t>(8) != 0 ||
        colour.get<int16_t>(18) != 20 || colour.get<int16_t>(24) != 80 || colour.get<uint8_t>(16) != 1)
        return 32;
    return 1;
}

int64_t paramsRound()
{
    RpcSlaveBroker::send_message(S2M_ReadParameters);
    SimpleMsgBase length(8);
    length.load(*RpcSlaveBroker::pad());
    if (RpcSlaveBroker::message_code() != M2S_Int32 || length.get<int32_t>(4) <= 0)
        return 40;
    std::vector<char> text(size_t(length.get<int32_t>(4)));
    RpcSlaveBroker::send_message(S2M_ClearToSend);
    if (!RpcSlaveBroker::receive_data_block(text.data(), text.size()))
        return 41;
    if (const char* path = std::getenv("ORVEX_PEER_TEXT"))
        if (FILE* f = std::fopen(path, "wb")) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    SimpleMsgBase write(8);
    write.set<int32_t>(4, int32_t(text.size()));
    sendRecorded(S2M_WriteParameters, write);
    if (RpcSlaveBroker::message_code() != M2S_ClearToSend)
        return 42;
    RpcSlaveBroker::send_data_block(text.data(), text.size());
    SimpleMsgBase handle(16);
    handle.load(*RpcSlaveBroker::pad());
    if (RpcSlaveBroker::message_code() != M2S_Handle || handle.get<int64_t>(8) == 0)
        return 43;
    return 1;
}

// ---- Suite requests

SimpleMsgBase answer(uint32_t size)
{
    SimpleMsgBase m(size);
    m.load(*RpcSlaveBroker::pad());
    return m;
}

// The reply's 32-bit result, or a value no host gives when the reply is another message.
int32_t suiteRequest(bool acquire, const std::string& name, int32_t version)
{
    SimpleMsgBase m(268);
    m.set<uint8_t>(4, acquire ? 1 : 0);
    std::memcpy(m.data() + 5, name.data(), std::min<size_t>(name.size(), 256));
    m.set<int32_t>(264, version);
    sendRecorded(S2M_AcquireOrReleaseSuite, m);
    if (RpcSlaveBroker::message_code() != M2S_AcquireOrReleaseSuiteReply)
        return 0x7FFFFFF0;
    return answer(8).get<int32_t>(4);
}

int64_t suitesRound()
{
    const std::string desc = "df135115-c769-11d0-8079-00c04fd7ec47";
    if (suiteRequest(true, desc, 2) != 0 || suiteRequest(true, desc, 2) != 0)
        return 50;
    if (suiteRequest(false, desc, 2) != 0 || suiteRequest(false, desc, 2) != 0)
        return 51;
    if (suiteRequest(false, "AS ZString Suite", 1) != 0)
        return 52;
    if (suiteRequest(true, "Refused Suite", 1) != int32_t(0x6E6F7065))  // 'nope', all 32 bits
        return 53;
    if (suiteRequest(true, "Refused Suite", 1) != int32_t(0x6E6F7065))
        return 54;
    if (suiteRequest(true, std::string(256, 'L'), 7) != 0x21737569)  // '!sui': the host has none
        return 55;
    return 1;
}

SimpleMsgBase descKey(int64_t d, uint32_t key)
{
    SimpleMsgBase m(24);
    m.set<int64_t>(8, d);
    m.set<uint32_t>(16, key);
    return m;
}

constexpr uint32_t cc(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint8_t(d);
}

// Sends the request and returns the 32-bit result of a Result8 reply of the given id.
int32_t resultOf(int code, const SimpleMsgBase& m, int reply)
{
    sendRecorded(code, m);
    if (RpcSlaveBroker::message_code() != reply)
        return 0x7FFFFFF0;
    return answer(8).get<int32_t>(4);
}

bool putString(int64_t d, uint32_t key, const std::string& text)
{
    SimpleMsgBase m(48);
    m.set<int64_t>(8, d);
    m.set<uint32_t>(32, key);
    m.set<int32_t>(36, int32_t(text.size()));
    sendRecorded(S2M_ActionDescriptorProcs_PutString, m);
    if (!text.empty()) {
        if (RpcSlaveBroker::message_code() != M2S_ClearToSend)
            return false;
        RpcSlaveBroker::send_data_block(text.data(), text.size());
    }
    return RpcSlaveBroker::message_code() == M2S_ActionDescriptorProcs_PutStringReply && answer(8).get<int32_t>(4) == 0;
}

// GetString: the reply's result and the bytes that followed.
int32_t getString(int64_t d, uint32_t key, int32_t maxLength, std::string& text)
{
    SimpleMsgBase m(48);
    m.set<int64_t>(8, d);
    m.set<uint32_t>(16, key);
    m.set<int32_t>(20, maxLength);
    sendRecorded(S2M_ActionDescriptorProcs_GetString, m);
    if (RpcSlaveBroker::message_code() != M2S_ActionDescriptorProcs_GetStringReply)
        return 0x7FFFFFF0;
    const SimpleMsgBase reply = answer(24);
    const int32_t result = int32_t(reply.get<int64_t>(8));
    const int32_t length = reply.get<int32_t>(16);
    RpcSlaveBroker::send_message(S2M_ActionDescriptorProcs_GetString);
    text.assign(size_t(std::max(length, 0)), '?');
    if (length > 0 && !RpcSlaveBroker::receive_data_block(&text[0], text.size()))
        return 0x7FFFFFF1;
    if (length == 0 && RpcSlaveBroker::message_code() != M2S_Void)
        return 0x7FFFFFF2;
    return result;
}

// Ends the process after the first half of a GetString, as a plug-in that crashes there.
// Makes a descriptor with a string and asks for the string's length, the first of the pair of
// requests; 0, or the step that failed.
int askForAString()
{
    if (suiteRequest(true, "df135115-c769-11d0-8079-00c04fd7ec47", 2) != 0)
        return 41;
    sendBare(S2M_ActionDescriptorProcs_Make);
    const int64_t d = answer(24).get<int64_t>(8);
    if (!putString(d, cc('N', 'a', 'm', 'e'), "hello"))
        return 42;
    SimpleMsgBase m(48);
    m.set<int64_t>(8, d);
    m.set<uint32_t>(16, cc('N', 'a', 'm', 'e'));
    m.set<int32_t>(20, 256);
    sendRecorded(S2M_ActionDescriptorProcs_GetString, m);
    return 0;
}

int storePartThenVanish(const SimpleMsgBase& image)
{
    SimpleMsgBase handle(16);
    handle.set<int64_t>(8, image.get<int64_t>(40));
    sendRecorded(S2M_StoreHandleMemory, handle);
    if (RpcSlaveBroker::message_code() != M2S_ClearToSend)
        return 50;
    std::vector<uint8_t> block(RpcMsgPad::MaxDataSize, 0xB5);
    RpcSlaveBroker::pad()->set_msg_block(0);
    RpcSlaveBroker::send_message(S2M_DataStream, block.data(), unsigned(block.size()));
    ::_exit(9);
}

int getStringThenVanish()
{
    if (const int rc = askForAString())
        return rc;
    ::_exit(9);
}

// "getstring": asks for a string and sends a progress report where the host waits for the
// second request of the pair; "suspend": returns from the selector inside the host's suspend-
// history callback.
int outOfStep()
{
    const char* v = std::getenv("ORVEX_PEER_STEP");
    const std::string step = v ? v : "";
    if (step == "suspend") {
        if (suiteRequest(true, "bc1e4d70-f953-11d0-8d9f-00c04fd5f7ee", 2) != 0)
            return 43;
        SimpleMsgBase suspend(24);
        suspend.set<int64_t>(8, 0x1234);
        sendRecorded(S2M_ActionControlProcs_SuspendHistory, suspend);
        if (RpcSlaveBroker::message_code() != M2S_ActionControlProcs_SuspendHistoryCallback)
            return 44;
        sendRecorded(S2M_Return, SimpleMsgBase(392));
        return 45;  // the master ends the selector; it never answers
    }
    if (const int rc = askForAString())
        return rc;
    sendRecorded(S2M_Progress, SimpleMsgBase(16));
    return 48;  // as above
}

int64_t descriptorRound()
{
    if (suiteRequest(true, "df135115-c769-11d0-8079-00c04fd7ec47", 2) != 0)
        return 60;
    sendBare(S2M_ActionDescriptorProcs_Make);
    if (RpcSlaveBroker::message_code() != M2S_ActionDescriptorProcs_MakeReply)
        return 61;
    SimpleMsgBase made = answer(24);
    const int64_t d = made.get<int64_t>(8);
    if (d == 0 || made.get<int32_t>(16) != 0)
        return 62;
    SimpleMsgBase m(48);
    m.set<int64_t>(8, d);
    m.set<uint32_t>(16, cc('A', 'm', 'n', 't'));
    m.set<int32_t>(20, -42);
    if (resultOf(S2M_ActionDescriptorProcs_PutInteger, m, M2S_ActionDescriptorProcs_PutIntegerReply) != 0)
        return 63;
    m.set<uint32_t>(16, cc('R', 'a', 'd', 's'));
    m.set<double>(24, 1.25);
    if (resultOf(S2M_ActionDescriptorProcs_PutDouble, m, M2S_ActionDescriptorProcs_PutDoubleReply) != 0)
        return 64;
    m.set<uint32_t>(16, cc('A', 'n', 'g', 'l'));
    m.set<double>(24, 30.5);
    m.set<uint32_t>(32, cc('#', 'A', 'n', 'g'));
    if (resultOf(S2M_ActionDescriptorProcs_PutUnitDouble, m, M2S_ActionDescriptorProcs_PutUnitDoubleReply) != 0)
        return 65;
    SimpleMsgBase e(48);
    e.set<int64_t>(8, d);
    e.set<uint32_t>(32, cc('M', 'o', 'd', 'e'));
    e.set<uint32_t>(36, cc('N', 'r', 'm', 'l'));
    e.set<uint32_t>(40, cc('M', 'd', 'T', 'y'));
    if (resultOf(S2M_ActionDescriptorProcs_PutEnumerated, e, M2S_ActionDescriptorProcs_PutEnumeratedReply) != 0)
        return 66;
    SimpleMsgBase b(48);
    b.set<int64_t>(8, d);
    b.set<uint32_t>(16, cc('L', 'o', 'c', 'k'));
    b.set<uint8_t>(20, 1);
    if (resultOf(S2M_ActionDescriptorProcs_PutBoolean, b, M2S_ActionDescriptorProcs_PutBooleanReply) != 0)
        return 67;
    if (!putString(d, cc('N', 'a', 'm', 'e'), "hello") || !putString(d, cc('E', 'm', 'p', 't'), ""))
        return 68;
    sendRecorded(S2M_ActionDescriptorProcs_HasKey, descKey(d, cc('A', 'm', 'n', 't')));
    SimpleMsgBase has = answer(24);
    if (RpcSlaveBroker::message_code() != M2S_ActionDescriptorProcs_HasKeyReply || has.get<int64_t>(8) != 1)
        return 69;
    sendRecorded(S2M_ActionDescriptorProcs_HasKey, descKey(d, cc('N', 'o', 'p', 'e')));
    if (answer(24).get<int64_t>(8) != 0)
        return 70;
    sendRecorded(S2M_ActionDescriptorProcs_GetInteger, descKey(d, cc('A', 'm', 'n', 't')));
    SimpleMsgBase v = answer(48);
    if (RpcSlaveBroker::message_code() != M2S_ActionDescriptorProcs_GetIntegerReply || v.get<int32_t>(20) != -42 ||
        v.get<int32_t>(40) != 0)
        return 71;
    sendRecorded(S2M_ActionDescriptorProcs_GetDouble, descKey(d, cc('R', 'a', 'd', 's')));
    v = answer(48);
    if (RpcSlaveBroker::message_code() != M2S_ActionDescriptorProcs_GetDoubleReply || v.get<double>(24) != 1.25)
        return 72;
    sendRecorded(S2M_ActionDescriptorProcs_PutGetStringLength, descKey(d, cc('N', 'a', 'm', 'e')));
    v = answer(48);
    if (RpcSlaveBroker::message_code() != M2S_ActionDescriptorProcs_GetStringLengthReply || v.get<uint32_t>(20) != 5)
        return 73;
    std::string text;
    if (getString(d, cc('N', 'a', 'm', 'e'), 256, text) != 0 || text != std::string("hello", 6))
        return 74;
    if (getString(d, cc('N', 'o', 'p', 'e'), 256, text) != -1715 || !text.empty())
        return 75;
    sendRecorded(S2M_ActionDescriptorProcs_GetEnumerated, descKey(d, cc('M', 'o', 'd', 'e')));
    v = answer(48);
    if (RpcSlaveBroker::message_code() != M2S_ActionDescriptorProcs_GetEnumeratedReply ||
        v.get<uint32_t>(20) != cc('N', 'r', 'm', 'l') || v.get<uint32_t>(36) != cc('M', 'd', 'T', 'y'))
        return 76;
    sendRecorded(S2M_ActionDescriptorProcs_GetZString, descKey(d, cc('N', 'a', 'm', 'e')));
    v = answer(24);
    if (RpcSlaveBroker::message_code() != M2S_ActionDescriptorProcs_GetZStringReply || v.get<int64_t>(8) == 0 ||
        v.get<int32_t>(16) != 0)
        return 77;
    // A descriptor the host does not know: its error, sign-extended.
    sendRecorded(S2M_ActionDescriptorProcs_GetInteger, descKey(d + 8, cc('A', 'm', 'n', 't')));
    if (answer(48).get<int32_t>(40) != -1701)
        return 78;
    // Lengths out of reach: a reply at once, no stream.
    SimpleMsgBase bad(48);
    bad.set<int64_t>(8, d);
    bad.set<int32_t>(36, -1);
    if (resultOf(S2M_ActionDescriptorProcs_PutString, bad, M2S_ActionDescriptorProcs_PutStringReply) != -50)
        return 79;
    if (getString(d, cc('N', 'a', 'm', 'e'), -1, text) != -50 || !text.empty())
        return 80;
    // A second descriptor, made and freed.
    sendBare(S2M_ActionDescriptorProcs_Make);
    const int64_t d2 = answer(24).get<int64_t>(8);
    SimpleMsgBase h(16);
    h.set<int64_t>(8, d2);
    if (d2 == d || resultOf(S2M_ActionDescriptorProcs_Free, h, M2S_ActionDescriptorProcs_FreeReply) != 0)
        return 81;
    if (resultOf(S2M_ActionDescriptorProcs_Free, h, M2S_ActionDescriptorProcs_FreeReply) != -1701)
        return 82;
    return 1;
}

int64_t actionsRound()
{
    for (const char* name : {"df135117-c769-11d0-8079-00c04fd7ec47", "bc1e4d70-f953-11d0-8d9f-00c04fd5f7ee",
                             "df135115-c769-11d0-8079-00c04fd7ec47"})
        if (suiteRequest(true, name, 2) != 0)
            return 90;
    if (suiteRequest(true, "AS ZString Suite", 1) != 0 || suiteRequest(true, "Photoshop UIHooks Suite for Plug-ins", 1) != 0)
        return 91;
    sendBare(S2M_ActionReferenceProcs_Make);
    SimpleMsgBase made = answer(24);
    const int64_t ref = made.get<int64_t>(8);
    if (RpcSlaveBroker::message_code() != M2S_ActionReferenceProcs_MakeReply || ref == 0 || made.get<int32_t>(16) != 0)
        return 92;
    SimpleMsgBase put(48);
    put.set<int64_t>(8, ref);
    put.set<uint32_t>(16, 11);
    put.set<uint32_t>(20, 3);
    if (resultOf(S2M_ActionReferenceProcs_PutIndex, put, M2S_ActionReferenceProcs_PutIndexReply) != 0)
        return 93;
    put.set<uint32_t>(20, 22);
    if (resultOf(S2M_ActionReferenceProcs_PutProperty, put, M2S_ActionReferenceProcs_PutPropertyReply) != 0)
        return 94;
    put.set<uint32_t>(20, 44);
    put.set<uint32_t>(36, 33);
    if (resultOf(S2M_ActionReferenceProcs_PutEnumerated, put, M2S_ActionReferenceProcs_PutEnumeratedReply) != 0)
        return 95;
    put.set<uint32_t>(36, 0);  // the host refuses a type of 0
    if (resultOf(S2M_ActionReferenceProcs_PutEnumerated, put, M2S_ActionReferenceProcs_PutEnumeratedReply) != -50)
        return 96;
    SimpleMsgBase h(16);
    h.set<int64_t>(8, ref);
    sendRecorded(S2M_ActionControlProcs_Get, h);
    SimpleMsgBase got = answer(24);
    if (RpcSlaveBroker::message_code() != M2S_ActionControlProcs_GetReply || got.get<int64_t>(8) == 0 ||
        got.get<int32_t>(16) != 0)
        return 97;
    SimpleMsgBase play(48);
    play.set<int64_t>(8, got.get<int64_t>(8));
    play.set<uint32_t>(32, cc('M', 'k', ' ', ' '));
    play.set<int32_t>(36, 3);
    sendRecorded(S2M_ActionControlProcs_Play, play);
    SimpleMsgBase played = answer(24);
    if (RpcSlaveBroker::message_code() != M2S_ActionControlProcs_PlayReply || played.get<int64_t>(8) == 0 ||
        played.get<int32_t>(16) != 0)
        return 98;
    play.set<uint32_t>(32, cc('f', 'a', 'i', 'l'));
    sendRecorded(S2M_ActionControlProcs_Play, play);
    if (answer(24).get<int32_t>(16) != -25)
        return 99;
    const std::string id = "layerName";
    SimpleMsgBase len(8);
    len.set<int32_t>(4, int32_t(id.size() + 1));
    sendRecorded(S2M_ActionControlProcs_StringIDToTypeID, len);
    if (RpcSlaveBroker::message_code() != M2S_Void)
        return 100;
    RpcSlaveBroker::send_data_block(id.c_str(), id.size() + 1);
    SimpleMsgBase typed = answer(24);
    if (RpcSlaveBroker::message_code() != M2S_ActionControlProcs_StringIDToTypeIDReply ||
        typed.get<int64_t>(8) != int64_t(0x80000000u | id.size()) || typed.get<int32_t>(16) != 0)
        return 101;
    len.set<int32_t>(4, 0);  // no length: a reply at once, without the go signal
    sendRecorded(S2M_ActionControlProcs_StringIDToTypeID, len);
    if (RpcSlaveBroker::message_code() != M2S_ActionControlProcs_StringIDToTypeIDReply || answer(24).get<int32_t>(16) != -50)
        return 102;
    SimpleMsgBase suspend(24);
    suspend.set<int64_t>(8, ref);
    suspend.set<int64_t>(16, 0x7A005555);
    sendRecorded(S2M_ActionControlProcs_SuspendHistory, suspend);
    if (RpcSlaveBroker::message_code() != M2S_ActionControlProcs_SuspendHistoryCallback)
        return 103;
    // The plug-in's callback: a request served meanwhile, then its result.
    SimpleMsgBase progress(16);
    progress.set<int32_t>(8, 1);
    progress.set<int32_t>(12, 2);
    RpcSlaveBroker::send_message(S2M_Progress, progress);
    if (RpcSlaveBroker::message_code() != M2S_Void)
        return 104;
    SimpleMsgBase back(8);
    back.set<int32_t>(4, 7);
    if (resultOf(S2M_ActionControlProcs_SuspendHistoryCallbackReturn, back, M2S_ActionControlProcs_SuspendHistoryReply) != 0)
        return 105;
    h.set<int64_t>(8, 0x1234);
    sendRecorded(S2M_UIHooksSuite_GetPluginName, h);
    SimpleMsgBase name = answer(24);
    if (RpcSlaveBroker::message_code() != M2S_UIHooksSuite_GetPluginNameReply || name.get<int64_t>(8) != 0x7A00BEEF ||
        name.get<int32_t>(16) != 0)
        return 106;
    h.set<int64_t>(8, 0);  // no plug-in reference: the host's error
    sendRecorded(S2M_UIHooksSuite_GetPluginName, h);
    if (answer(24).get<int32_t>(16) != -50)
        return 107;
    h.set<int64_t>(8, 0x7A00BEEF);
    if (resultOf(S2M_ASZStringSuite_Release, h, M2S_ASZStringSuite_ReleaseReply) != 0)
        return 108;
    h.set<int64_t>(8, ref);
    if (resultOf(S2M_ActionReferenceProcs_Free, h, M2S_ActionReferenceProcs_FreeReply) != 0)
        return 109;
    return 1;
}

// Requests a plug-in has no business making during About, whose block is no filter record.
int aboutRequests(const std::string& scenario)
{
    if (scenario == "host-about-progress") {
        SimpleMsgBase progress(16);
        progress.set<int32_t>(8, 1);
        progress.set<int32_t>(12, 2);
        sendRecorded(S2M_Progress, progress);
        if (RpcSlaveBroker::message_code() != M2S_Void)
            return 29;
        sendBare(S2M_TestAbort);
        if (RpcSlaveBroker::message_code() != M2S_Boolean)
            return 30;
        SimpleMsgBase answer(8);
        answer.load(*RpcSlaveBroker::pad());
        return answer.get<int32_t>(4) == 0 ? 0 : 31;
    }
    if (scenario == "host-about-rect") {
        SimpleMsgBase q(32);
        q.set<int32_t>(16, 8);
        q.set<int32_t>(20, 8);
        sendRecorded(S2M_GetRectData, q);
        return 32;  // the master ends the selector; it never answers
    }
    return 0;
}

int hostRun()
{
    const char* s = std::getenv("ORVEX_PEER_SCENARIO");
    const std::string scenario = s ? s : "";
    // a peer that rewrites the pad's own words: the block limit the master wrote there
    if (const char* max = std::getenv("ORVEX_PEER_PAD_MAX"))
        RpcSlaveBroker::pad()->max_data_size = int32_t(std::atoi(max));
    for (;;) {
        const int code = RpcSlaveBroker::message_code();
        if (code == M2S_Stop || RpcSlaveBroker::pad()->host_failed())
            return 0;
        if (code == M2S_About) {
            mark(code);
            endAt(code, 0);
            SimpleMsgBase about(40);
            about.load(*RpcSlaveBroker::pad());
            if (const int rc = aboutRequests(scenario))
                return rc;
            SimpleMsgBase ret(returnSize(24));
            ret.set<int64_t>(8, about.get<int64_t>(8) + 100);
            sendRecorded(S2M_Return, ret);
            continue;
        }
        if (code < M2S_Parameters || code > M2S_Finish)
            return 8;
        if (const int rc = hostSelector(scenario, code))
            return rc;
    }
}

// The process id the handshake reports: its own, or ORVEX_PEER_REPORTED_PID ("host": its parent).
uint32_t reportedPid()
{
    const char* v = std::getenv("ORVEX_PEER_REPORTED_PID");
    if (!v)
        return uint32_t(::getpid());
    return std::strcmp(v, "host") == 0 ? uint32_t(::getppid()) : uint32_t(std::strtoul(v, nullptr, 10));
}

int run(const std::string& name, const std::string& scenario)
{
    RpcSlaveBroker::initBroker(name.c_str());
    if (!RpcSlaveBroker::slave_wait(5000) || RpcSlaveBroker::message_code() != M2S_Init)
        return 3;
    SimpleMsgBase init(8);
    init.load(*RpcSlaveBroker::pad());
    SimpleMsgBase inited(24);
    inited.set<uint32_t>(16, reportedPid());
    RpcSlaveBroker::send_message(S2M_Inited, inited);
    if (scenario.rfind("host-", 0) == 0)
        return hostRun();
    std::vector<uint8_t> buf;
    for (;;) {
        const int code = RpcSlaveBroker::message_code();
        if (code == M2S_Stop)
            return 0;
        if (code != M2S_Parameters)
            return 8;
        if (scenario == "vanish")
            std::_Exit(7);
        if (scenario == "hosterror") {
            RpcSlaveBroker::send_message(S2M_TestAbort);
            return 9;
        }
        if (scenario == "sink" || scenario == "progress") {
            if (const int rc = benchRound(scenario, buf))
                return rc;
            continue;
        }
        if (const int rc = echoRound(buf))
            return rc;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::string name;
    pid_t master = 0;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--master-link=", 0) == 0)
            name = a.substr(14);
        else if (a.rfind("--master-pid=", 0) == 0)
            master = pid_t(std::strtoul(a.c_str() + 13, nullptr, 16));
    }
    const char* s = std::getenv("ORVEX_PEER_SCENARIO");
    RpcSlaveBroker::setMasterProcess(master);
    try {
        const int rc = run(name, s ? s : "echo");
        RpcSlaveBroker::doneBroker();
        return rc;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        RpcSlaveBroker::doneBroker();
        return 15;
    }
}
