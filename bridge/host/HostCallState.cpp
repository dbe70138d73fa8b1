/*
 * Keeps the one state object of the module, built on the first hostCall(), and posts progress into
 * it.
 */
#include "bridge/host/HostCallState.h"

namespace Orvex {
namespace Thunk {

sHostCallState& hostCall()
{
    static sHostCallState state;
    return state;
}

void publishProgress(int32_t done, int32_t total)
{
    sHostCallState& s = hostCall();
    // The flag goes last, so a reader that finds it set finds both numbers already stored.
    s.progressDone.exchange(done);
    s.progressTotal.exchange(total);
    s.progressPending.exchange(true);
}

}  // namespace Thunk
}  // namespace Orvex
