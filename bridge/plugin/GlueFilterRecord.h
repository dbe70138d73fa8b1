#pragma once
// The plug-in process's local copy of the host's filter record, rebuilt from the selector record
// before each forwarded selector, and the data and result words the entry gets by address.
#include "bridge/hostapi/FilterHostApi.h"

#include <cstdint>

namespace Orvex {
namespace RPC {
class SimpleMsgBase;
}
namespace Glue {

// The local record (null before the first selector).
extern HostApi::FilterRecord* filterRecord;
intptr_t& dataSlot();
int16_t& resultSlot();

// From the 600-byte selector record.
void initFilterRecord(const RPC::SimpleMsgBase& selectorRecord);
// Offsets 0x18 on of the 392-byte return record.
void collectFilterRecordChanges(RPC::SimpleMsgBase& returnRecord);
// Platform data, the SPBasic suite, the rest zero.
void initAboutRecord(HostApi::AboutRecord& record);

}  // namespace Glue
}  // namespace Orvex
