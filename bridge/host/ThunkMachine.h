#pragma once
// The thunk state machine: its outermost state owns the message pad and the plug-in process, so
// one machine serves one filter run (Parameters, Prepare, Start with its Finish) or one About.
// Used by one thread at a time.

namespace Orvex {
namespace Thunk {

enum class ThunkEvent
{
    About,
    Parameters,
    Prepare,
    Start,
    Finish,
    Return,
};

void postEvent(ThunkEvent event);
void postReturnEvent();
bool machine_terminated();
void killThunkMachine();
// After a fault inside a selector: the same end, whatever the machine's exits throw.
void abandonThunkMachine();
// For tests: whether a machine object exists (terminated or not).
bool machineExists();

}  // namespace Thunk
}  // namespace Orvex
