#pragma once
// The host's filter record as the plug-in process sees it: the 600-byte image sent with each
// selector message and the 392-byte changes that come back with S2M_Return.

#include "bridge/rpc/SimpleMsgBase.h"

namespace Orvex {
namespace HostApi {
struct FilterRecord;
}
namespace Thunk {

void fillFilterRecordImage(const HostApi::FilterRecord& record, RPC::SimpleMsgBase& image);
void applyFilterRecordChanges(const RPC::SimpleMsgBase& changes, HostApi::FilterRecord& record);

}  // namespace Thunk
}  // namespace Orvex
