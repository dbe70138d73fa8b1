#pragma once
// The selector service: hands one selector message to the plug-in process and serves its requests
// against the real host until S2M_Return. Runs on the selector's thread; every failure ends it with
// an exception (silent_exception after its own error box).

namespace Orvex {
namespace Thunk {

void processWorkSelector(int id);
// Serves requests until S2M_Return, S2M_AutomationFinish or the suspend-history callback's
// return (left in the pad for the callback); the pad holds the slave's answer to the master's
// last message.
void processSelector();

}  // namespace Thunk
}  // namespace Orvex
