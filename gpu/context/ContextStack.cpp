/*
 * Tracks which device context is current as a stack of contexts with nesting counts. pushContext
 * and popContext go through popTop, which keeps the rule that the entry left on top is made
 * current again.
 */
#include "gpu/context/ContextStack.h"

#include "gpu/context/D3D.h"

#include <utility>
#include <vector>

namespace Orvex::GPU {

namespace {

std::vector<std::pair<D3D*, uint32_t>>& stack()
{
    static std::vector<std::pair<D3D*, uint32_t>> s;
    return s;
}

void popTop()
{
    auto& s = stack();
    if (s.empty())
        return;
    if (s.back().second < 2)
        s.pop_back();
    else
        --s.back().second;
    if (!s.empty())
        s.back().first->DoCurrentContext();
}

}  // namespace

void pushContext(D3D* context)
{
    auto& s = stack();
    if (!s.empty() && s.back().first == context) {
        context->DoCurrentContext();
        ++s.back().second;
        return;
    }
    // The old top gives up one count: at count 2 it stays below with 1 and returns when the new
    // context is popped, at count 1 it leaves the stack.
    if (!s.empty())
        popTop();
    s.emplace_back(context, 1u);
    context->DoCurrentContext();
}

bool popContext(D3D* context)
{
    auto& s = stack();
    if (s.empty() || s.back().first != context)
        return false;
    popTop();
    return true;
}

D3D* currentContext()
{
    auto& s = stack();
    return s.empty() ? nullptr : s.back().first;
}

uint32_t currentContextCount()
{
    auto& s = stack();
    return s.empty() ? 0u : s.back().second;
}

int contextStackSize() { return int(stack().size()); }

}  // namespace Orvex::GPU
