#include "bridge/plugin/GlueFilterRecord.h"

#include "bridge/rpc/SimpleMsgBase.h"

#include <cstring>

namespace Orvex {
namespace Glue {

namespace {

HostApi::FilterRecord g_record;
HostApi::PlatformData g_platform{};
intptr_t g_data = 0;
int16_t g_result = 0;

}  // namespace

HostApi::FilterRecord* filterRecord = nullptr;

intptr_t& dataSlot()
{
    return g_data;
}

int16_t& resultSlot()
{
    return g_result;
}

void initFilterRecord(const RPC::SimpleMsgBase& selectorRecord)
{
    g_data = intptr_t(selectorRecord.get<int64_t>(8));
    g_result = selectorRecord.get<int16_t>(16);
    std::memset(&g_record, 0, sizeof g_record);
    g_record.platformData = &g_platform;
    filterRecord = &g_record;
}

void collectFilterRecordChanges(RPC::SimpleMsgBase&)
{
}

void initAboutRecord(HostApi::AboutRecord& record)
{
    std::memset(&record, 0, sizeof record);
    record.platformData = &g_platform;
}

}  // namespace Glue
}  // namespace Orvex
