#pragma once
// The values of the current host call, shared by the entry point, the thunk state machine and
// the selector service. Apart from the progress mailbox everything is written before the worker
// starts, after it ended, or by one thread while the other waits.

#include <atomic>
#include <cstdint>

namespace Orvex {
namespace Thunk {

struct sHostCallState
{
    void* currentFilterRecord = nullptr;  // FilterRecord, or AboutRecord for selector 0
    bool aboutCall = false;               // currentFilterRecord is an AboutRecord
    intptr_t currentData = 0;
    int16_t currentResult = 0;
    intptr_t parentWindow = 0;
    bool useWorkerThread = false;
    std::atomic<int32_t> progressDone{0};
    std::atomic<int32_t> progressTotal{0};
    std::atomic<bool> progressPending{false};
    std::atomic<bool> fatalErrorFlag{false};
    std::atomic<bool> inEntry{false};  // a call of the entry is under way
    int32_t channelPortsMode = 0;  // 0 undecided, 1 disabled, 2 enabled
    bool channelPortsNow = false;  // enabled, and this call's record has the ports
    int32_t entryPointIndex = 0;
    void* moduleHandle = nullptr;
};

sHostCallState& hostCall();

// The worker's report: done, then total, then the flag.
void publishProgress(int32_t done, int32_t total);

}  // namespace Thunk
}  // namespace Orvex
