#include "bridge/host/SuiteCache.h"

#include "bridge/rpc/RpcAssert.h"
#include "bridge/rpc/RpcLog.h"

namespace Orvex {
namespace Thunk {

using HostApi::SPBasicSuite;

SuiteCache& SuiteCache::instance()
{
    static SuiteCache cache;
    return cache;
}

int32_t SuiteCache::acquire(const SPBasicSuite* basic, const sSuiteKey& key)
{
    sEntry& e = m_entries[key];
    if (e.count > 0) {
        ++e.count;
        return 0;
    }
    // The host may leave a value in the slot when it refuses: only a granted suite is kept.
    const void* suite = nullptr;
    const int32_t result = basic && basic->AcquireSuite ? basic->AcquireSuite(key.name.c_str(), key.version, &suite) : -50;
    e.suite = result == 0 ? suite : nullptr;
    if (result == 0)
        ++e.count;
    return result;
}

int32_t SuiteCache::release(const SPBasicSuite* basic, const sSuiteKey& key)
{
    auto it = m_entries.emplace(key, sEntry{}).first;
    const int32_t was = it->second.count--;
    int32_t result = 0;
    if (was == 1)
        result = basic && basic->ReleaseSuite ? basic->ReleaseSuite(key.name.c_str(), key.version) : -50;
    if (it->second.count < 1)
        m_entries.erase(it);
    return result;
}

int SuiteCache::releaseAll(const SPBasicSuite* basic)
{
    int released = 0;
    for (const auto& e : m_entries)
        if (e.second.count > 0 && basic && basic->ReleaseSuite) {
            basic->ReleaseSuite(e.first.name.c_str(), e.first.version);
            ++released;
        }
    m_entries.clear();
    return released;
}

const void* SuiteCache::find(const sSuiteKey& key) const
{
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : it->second.suite;
}

int32_t SuiteCache::count(const sSuiteKey& key) const
{
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? 0 : it->second.count;
}

const void* GetSuite(const sSuiteKey& key)
{
    if (const void* suite = SuiteCache::instance().find(key))
        return suite;
    RPC::log_always("***Fatal error*** GetSuite: '%s' version:%ld - not acquired\n", key.name.c_str(), long(key.version));
    throw silent_exception(__LINE__, "ThunkSelectors");
}

}  // namespace Thunk
}  // namespace Orvex
