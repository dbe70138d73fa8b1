#pragma once
// The plug-in process's local copy of the host's filter record, rebuilt from the selector record
// before each forwarded selector, with the glue's callbacks installed, and the data and result
// words the entry gets by address. Main thread of the plug-in process.
#include "bridge/hostapi/FilterHostApi.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace Orvex {
namespace RPC {
class SimpleMsgBase;

// A host callback the plug-in side does not emulate.
class not_implemented : public std::logic_error
{
public:
    explicit not_implemented(const std::string& name) : std::logic_error(name) {}
};

}  // namespace RPC
namespace Glue {

// The local record (null before the first selector).
extern HostApi::FilterRecord* filterRecord;
intptr_t& dataSlot();
int16_t& resultSlot();
// The host's own descriptor handle, which the plug-in never sees.
int64_t& hostDescriptor();

// From the 600-byte selector record.
void initFilterRecord(const RPC::SimpleMsgBase& selectorRecord);
// Offsets 0x18 to 0x187 of the 392-byte return record.
void collectFilterRecordChanges(RPC::SimpleMsgBase& returnRecord);
// Platform data, the rest zero.
void initAboutRecord(HostApi::AboutRecord& record);

// Bytes per sample of the local record's image mode; 0 for modes without a fixed width.
int bytesPerChannel();

// Bytes per sample of the streams the host module serves: the record's depth in whole bytes, else
// its image mode's width, else 1.
int hostBytesPerChannel();

void glueProgress(int32_t done, int32_t total);
HostApi::Boolean glueTestAbort();
// -50 for a null info or an unknown selector, nothing sent; a record smaller than the host's
// ColorServicesInfo ends the process.
HostApi::OSErr glueColorServices(HostApi::ColorServicesInfo* info);
// Shows "Not implemented: <name>" and throws RPC::not_implemented.
[[noreturn]] void reportNotImplemented(const char* name);

}  // namespace Glue
}  // namespace Orvex
