// The slave side for the transport tests: the real slave broker in its own process. Started as
// the host filter module starts the plug-in ("--master-link=<pad>" as argv[0], then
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
//   host-rect  on M2S_Start ask for the input rectangle of the whole filter area
//   host-invert on M2S_Start read the input rectangle, invert it, write it as the output, return
//   host-handles on M2S_Parameters make a host handle of 1000 bytes, store a pattern in it, ask its
//             size, set its size, read it back and dispose of it; the data word says 1 when all held
//   host-services on M2S_Parameters ask a property, count resources and convert a colour; the data
//             word says 1 when the host's answers came through
//   host-params on M2S_Parameters read the host's parameters as text and write the same text back;
//             the data word is 1 when the host answered with a descriptor
//   host-cancel on M2S_Start report progress 5 of 10, ask whether to abort, return -128 if so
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

// One host selector: the slave's answer to the message in the pad.
int hostSelector(const std::string& scenario, int code)
{
    mark(code);
    SimpleMsgBase image(600);
    image.load(*RpcSlaveBroker::pad());
    if (code == M2S_Start && scenario == "host-hang")
        for (;;)
            ::pause();
    if (code == M2S_Start && scenario == "host-rect") {
        sendRecorded(S2M_GetRectData, rectRequest(image, 0));
        return 20;  // the host faults; it never answers
    }
    if (code == M2S_Start && scenario == "host-invert") {
        std::vector<uint8_t> buf(rectBytes(image));
        sendRecorded(S2M_GetRectData, rectRequest(image, 0));
        if (!RpcSlaveBroker::receive_data_block(buf.data(), buf.size()))
            return 21;
        for (uint8_t& b : buf)
            b = uint8_t(~b);
        sendRecorded(S2M_SetRectData, rectRequest(image, 1));
        if (RpcSlaveBroker::message_code() != M2S_ClearToSend)
            return 22;
        RpcSlaveBroker::send_data_block(buf.data(), buf.size());
        if (RpcSlaveBroker::message_code() != M2S_Void)
            return 23;
    }
    static int16_t result = 0;  // the plug-in's result slot lives as long as its process
    int64_t word = image.get<int64_t>(8) + 1;  // the data word comes back changed
    if (code == M2S_Parameters && scenario == "host-handles")
        word = handleRound();
    if (code == M2S_Parameters && scenario == "host-params")
        word = paramsRound();
    if (code == M2S_Parameters && scenario == "host-services")
        word = servicesRound();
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
    SimpleMsgBase ret(392);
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

int hostRun()
{
    const char* s = std::getenv("ORVEX_PEER_SCENARIO");
    const std::string scenario = s ? s : "";
    for (;;) {
        const int code = RpcSlaveBroker::message_code();
        if (code == M2S_Stop || RpcSlaveBroker::pad()->host_failed())
            return 0;
        if (code == M2S_About) {
            mark(code);
            SimpleMsgBase about(40);
            about.load(*RpcSlaveBroker::pad());
            SimpleMsgBase ret(24);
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

int run(const std::string& name, const std::string& scenario)
{
    RpcSlaveBroker::initBroker(name.c_str());
    if (!RpcSlaveBroker::slave_wait(5000) || RpcSlaveBroker::message_code() != M2S_Init)
        return 3;
    SimpleMsgBase init(8);
    init.load(*RpcSlaveBroker::pad());
    SimpleMsgBase inited(24);
    inited.set<uint32_t>(16, uint32_t(::getpid()));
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
