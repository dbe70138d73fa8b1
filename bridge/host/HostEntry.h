#pragma once
// The host filter module's boundary to the host: one host call per selector, run on a worker
// thread while the host's thread relays progress, with the result code the host gets back.

#include <cstdint>

namespace Orvex {
namespace Thunk {

void do_entrypoint(int16_t selector, void* parameterBlock, intptr_t* data, int16_t* result);
// The module's load work (the DllMain attach of Windows).
void moduleAttached(void* moduleHandle);
void moduleDetached();

}  // namespace Thunk
}  // namespace Orvex
