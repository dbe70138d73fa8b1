#pragma once
// The plug-in build's filter entry and program. The host filter module starts pentimore.plugin
// with the message pad's name ("--master-link=") and its own process id ("--master-pid="); the
// selector loop then calls slave_ENTRYPOINT for each forwarded selector. About and Start create
// the application object for the call and delete it again; no Qt application exists between
// selectors.
//
// Results: 0 success, -128 a Start that did not write the image back (the host's "user
// cancelled"), -30100 an unknown selector or a failure outside the window.
//
// Threads: the plug-in process's main thread.


#include <cstdint>

extern "C" {
// The editor's filter entry: selector, the host's record, the data word, the result.
__attribute__((visibility("default"))) void slave_ENTRYPOINT(int16_t selector, void* record, intptr_t* data,
                                                             int16_t* result);
}

namespace Orvex::Plugin {

constexpr int16_t kResultCancelled = -128;
constexpr int16_t kResultFailed = -30100;

// The record of the call in progress (null between calls).
extern void* currentFilterRecord;

// The plug-in build's application object "Pentimore"; false (after its message) when it failed.
bool createApplication();
void destroyApplication();


} // namespace Orvex::Plugin
