// The slave side for the transport tests: the real slave broker in its own process. Started as
// the host filter module starts the plug-in ("--master-link=<pad>" as argv[0], then
// "--master-pid=<hex>"); ORVEX_PEER_SCENARIO picks what it does after the handshake:
//   echo      each M2S_Parameters round: ask for a stream (S2M_LoadHandleMemory), invert its bytes
//             and send them back (S2M_StoreHandleMemory), then S2M_Return; M2S_Stop ends it
//   vanish    exit at once on the first M2S_Parameters, without an answer
//   hosterror on M2S_Parameters send S2M_TestAbort and wait for an answer that never comes
// Exit codes: 0 after M2S_Stop, 7 vanish, 15 a thrown error (its text on stderr), 3 no handshake.
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/RpcSlaveBroker.h"
#include "bridge/rpc/SimpleMsgBase.h"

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
