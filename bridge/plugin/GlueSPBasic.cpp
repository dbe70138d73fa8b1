#include "bridge/plugin/GlueSPBasic.h"

#include "bridge/plugin/GlueActionSuites.h"
#include "bridge/plugin/GlueFilterRecord.h"
#include "bridge/plugin/GlueForward.h"
#include "bridge/plugin/GlueSmallSuites.h"
#include "bridge/rpc/RpcLog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Orvex {
namespace Glue {

using namespace HostApi;
using RPC::SimpleMsgBase;

namespace {

constexpr uint32_t kNameField = 256;

struct sServedSuite
{
    const char* name;
    int32_t version;
    const void* (*table)();
};

// In the order they are looked up.
const sServedSuite kServed[] = {
    {kActionDescriptorSuite, 2, [] { return static_cast<const void*>(glueActionDescriptorSuite()); }},
    {kActionControlSuite, 2, [] { return static_cast<const void*>(glueActionControlSuite()); }},
    {kActionReferenceSuite, 2, [] { return static_cast<const void*>(glueActionReferenceSuite()); }},
    {kHandleSuite, 2, [] { return static_cast<const void*>(glueHandleSuite()); }},
    {kUIHooksSuite, 1, [] { return static_cast<const void*>(glueUIHooksSuite()); }},
    {kASZStringSuite, 1, [] { return static_cast<const void*>(glueZStringSuite()); }},
};

const void* servedTable(const char* name, int32_t version)
{
    for (const sServedSuite& s : kServed)
        if (std::strcmp(s.name, name) == 0 && s.version == version)
            return s.table();
    return nullptr;
}

// The host holds its own suite of that name while the plug-in does.
SPErr tellHost(const GlueSite& site, bool acquire, const char* name, int32_t version)
{
    SimpleMsgBase m(268);
    m.set<uint8_t>(4, acquire ? 1 : 0);
    // A name of 256 characters or more reaches the host cut and unterminated.
    std::strncpy(reinterpret_cast<char*>(m.data()) + 5, name, kNameField);
    m.set<int32_t>(264, version);
    const SimpleMsgBase reply = glueForward(site, RPC::S2M_AcquireOrReleaseSuite, m,
                                            ORVEX_GLUE_REPLY(M2S_AcquireOrReleaseSuiteReply, 8));
    return glueResult32(reply.get<int32_t>(4));
}

SPErr freeBlock(void* block)
{
    std::free(block);
    return 0;
}

}  // namespace

SPErr glueSPAcquireSuite(const char* name, int32_t version, const void** suite)
{
    RPC::log_message("glueSPAcquireSuite. name:%s version:%ld\n", name, long(version));
    const void* table = servedTable(name, version);
    if (!table)
        return kSuiteNotFound;
    *suite = table;
    return tellHost(ORVEX_GLUE_SITE("Orvex::Glue::glueSPAcquireSuite"), true, name, version);
}

SPErr glueSPReleaseSuite(const char* name, int32_t version)
{
    RPC::log_message("glueSPAcquireRelease. name:%s version:%ld\n", name, long(version));
    return tellHost(ORVEX_GLUE_SITE("Orvex::Glue::glueSPReleaseSuite"), false, name, version);
}

Boolean glueSPIsEqual(const char* token1, const char* token2)
{
    return std::strcmp(token1, token2) == 0 ? 1 : 0;
}

SPErr glueSPAllocateBlock(std::size_t size, void** block)
{
    *block = std::malloc(size);
    return *block ? 0 : kSPOutOfMemory;
}

SPErr glueSPReallocateBlock(void* block, std::size_t newSize, void** newBlock)
{
    // realloc to 0 bytes would free the block and report failure: the caller would free it again.
    *newBlock = std::realloc(block, std::max<std::size_t>(newSize, 1));
    return *newBlock ? 0 : kSPOutOfMemory;
}

SPErr glueSPUndefined()
{
    reportNotImplemented("Orvex::Glue::glueSPUndefined");
}

SPBasicSuite* glueSPBasicSuite()
{
    static SPBasicSuite suite{glueSPAcquireSuite,  glueSPReleaseSuite,    glueSPIsEqual,  glueSPAllocateBlock,
                              freeBlock,           glueSPReallocateBlock, glueSPUndefined};
    return &suite;
}

}  // namespace Glue
}  // namespace Orvex
