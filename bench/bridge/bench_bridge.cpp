// The bridge's transport against what the machine gives for free: a 64 MB RGBA rectangle from the
// host filter module to the plug-in process against memcpy of the same bytes, and one progress
// round trip (request and answer through the pad) against a bare ping-pong of two POSIX
// semaphores between two processes.
#include "bridge/rpc/RpcChildControl.h"
#include "bridge/rpc/RpcMasterBroker.h"
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Orvex::RPC;

namespace {

constexpr size_t kRectBytes = size_t(4096) * 4096 * 4;  // 64 MB of RGBA
// Rounds in one iteration of both the progress and the semaphore benchmark, so their items per
// second compare directly.
constexpr int kProgressRounds = 1000;

RpcMasterBroker& broker()
{
    return RpcMasterBroker::instance();
}

// Brings up one peer process for a benchmark. The scenario goes into the environment before the
// launch, as a process gets its environment when it starts, and it overwrites the one left by an
// earlier benchmark. The chain stops at the first step that fails.
bool startPeer(const char* scenario)
{
    ::setenv("ORVEX_PEER_SCENARIO", scenario, 1);
    return broker().initBroker() && ChildControl::launchChildAt(ORVEX_PAD_PEER) && broker().connectToChild();
}

// Undoes startPeer in reverse order: connection, child, broker.
void stopPeer()
{
    broker().disconnectFromChild();
    ChildControl::doneChild();
    broker().doneBroker();
}

void BM_RectangleToPlugin(benchmark::State& state)
{
    if (!startPeer("sink")) {
        state.SkipWithError("peer did not start");
        return;
    }
    std::vector<uint8_t> rect(kRectBytes);
    for (size_t i = 0; i < rect.size(); ++i)
        rect[i] = uint8_t(i * 31);
    // One iteration is a whole exchange: the command with the size, the peer's request for memory,
    // the block, and the peer's S2M_Return. The time therefore runs until the peer has answered,
    // not just until the bytes are sent.
    for (auto _ : state) {
        SimpleMsgBase cmd(600);
        cmd.set<uint64_t>(8, kRectBytes);
        if (!broker().send_message(M2S_Parameters, cmd) || broker().message_code() != S2M_LoadHandleMemory ||
            !broker().send_data_block(rect.data(), rect.size()) || broker().message_code() != S2M_Return) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kRectBytes));
    // Items are bytes here, as in BM_RectangleMemcpy.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRectBytes));
    stopPeer();
}

void BM_RectangleMemcpy(benchmark::State& state)
{
    std::vector<uint8_t> from(kRectBytes), to(kRectBytes);
    for (size_t i = 0; i < from.size(); ++i)
        from[i] = uint8_t(i * 31);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        // Both calls keep the compiler from dropping a copy whose result nobody reads.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kRectBytes));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRectBytes));
}

void BM_ProgressRoundTrip(benchmark::State& state)
{
    if (!startPeer("progress")) {
        state.SkipWithError("peer did not start");
        return;
    }
    for (auto _ : state) {
        SimpleMsgBase cmd(600);
        cmd.set<uint64_t>(8, kProgressRounds);
        bool ok = broker().send_message(M2S_Parameters, cmd);
        // The reply to the parameters is already the first progress message, so each round checks
        // the pending message and then answers it, which brings in the next one. The answer of
        // round 999 must leave S2M_Return pending, which the check below the loop expects.
        for (int i = 0; ok && i < kProgressRounds; ++i)
            ok = broker().message_code() == S2M_Progress && broker().send_message(M2S_Void);
        if (!ok || broker().message_code() != S2M_Return) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kProgressRounds);
    stopPeer();
}

// Two process-shared semaphores in shared memory, one per side, as the pad uses them.
void BM_SemaphorePingPong(benchmark::State& state)
{
    // The mapping is shared and made before the fork; with a private one, parent and child would
    // each post to their own copy.
    void* mem = ::mmap(nullptr, 2 * sizeof(sem_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    sem_t* ping = static_cast<sem_t*>(mem);
    sem_t* pong = ping + 1;
    // The 1 shares the semaphore between processes; the count of 0 makes each wait block until the
    // other side posts.
    sem_init(ping, 1, 0);
    sem_init(pong, 1, 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The child must never leave this loop, or it would go on running the benchmark program as
        // a second copy. The parent ends it with a signal.
        for (;;) {
            sem_wait(ping);
            sem_post(pong);
        }
    }
    for (auto _ : state)
        for (int i = 0; i < kProgressRounds; ++i) {
            sem_post(ping);
            sem_wait(pong);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kProgressRounds);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Destroyed only after the child has been reaped, so no process still waits on them.
    sem_destroy(ping);
    sem_destroy(pong);
    ::munmap(mem, 2 * sizeof(sem_t));
}

}  // namespace

// Wall-clock time is used because much of the work happens in the peer, which this process's CPU
// time does not include. The memcpy baseline uses the same clock.
BENCHMARK(BM_RectangleToPlugin)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RectangleMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProgressRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SemaphorePingPong)->Unit(benchmark::kMicrosecond)->UseRealTime();
