#pragma once
// Breaches of the bridge's own protocol and limits: the text goes to the bridge log and the
// process ends through the standard terminate path, without an error box.

#include "bridge/rpc/RpcLog.h"

#include <exception>

#define ORVEX_RPC_ASSERT(cond)                                                                              \
    do {                                                                                                    \
        if (!(cond)) {                                                                                      \
            ::Orvex::RPC::log_always("ASSERTION FAILED: %s:%d, %s: %s\n", __FILE__, __LINE__,               \
                                     __PRETTY_FUNCTION__, #cond);                                           \
            std::terminate();                                                                               \
        }                                                                                                   \
    } while (0)

namespace Orvex {
namespace Thunk {

// Ends a selector after a failed host call without an error box; the selector switch only logs it.
class silent_exception : public std::exception
{
public:
    silent_exception(int line, const char* file);
    const char* what() const noexcept override { return m_text; }

private:
    char m_text[2048];
};

}  // namespace Thunk
}  // namespace Orvex
