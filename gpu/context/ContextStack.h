#pragma once
// The process-wide stack of current device contexts. Pushing the context on top adds to its
// count; pushing another pops the top once first, so only one context is current at a time,
// which runs its DoCurrentContext on every push. Pop removes a top entry whose count is below 2
// (else lowers the count) and makes the context now on top current again. GUI thread; no lock.

#include <cstdint>

namespace Orvex::GPU {

class D3D;

void pushContext(D3D* context);
// Pops only when the context is on top; returns whether it was.
bool popContext(D3D* context);
D3D* currentContext();
// Nesting count of the top entry (0 on an empty stack); tests read it.
uint32_t currentContextCount();
int contextStackSize();

}  // namespace Orvex::GPU
