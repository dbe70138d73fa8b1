#pragma once
// The host suites the plug-in process acquired through the host's basic suite, counted under
// their name and version. One cache per loaded module, kept between selector calls; an entry goes
// when a release brings its count below 1. Touched only by the thread serving the selector.

#include "bridge/hostapi/HostSuites.h"

#include <cstdint>
#include <map>
#include <string>

namespace Orvex {
namespace Thunk {

struct sSuiteKey
{
    std::string name;
    int32_t version = 0;
    // By name, byte-wise then by length, then by version.
    bool operator<(const sSuiteKey& o) const { return name != o.name ? name < o.name : version < o.version; }
};

class SuiteCache
{
public:
    static SuiteCache& instance();

    // The result to answer: 0 when the suite is held (the host is asked on the first acquire
    // only, and told on the last release), else the host's result.
    int32_t acquire(const HostApi::SPBasicSuite* basic, const sSuiteKey& key);
    int32_t release(const HostApi::SPBasicSuite* basic, const sSuiteKey& key);
    // The suite when it is acquired, else null; makes no entry.
    const void* find(const sSuiteKey& key) const;
    int32_t count(const sSuiteKey& key) const;
    bool holds(const sSuiteKey& key) const { return m_entries.count(key) != 0; }
    void clear() { m_entries.clear(); }
    // Tells the host of the last release of every suite still held, and forgets them all: the
    // plug-in process that held them has ended. The count of suites released.
    int releaseAll(const HostApi::SPBasicSuite* basic);

private:
    struct sEntry
    {
        const void* suite = nullptr;
        int32_t count = 0;
    };
    std::map<sSuiteKey, sEntry> m_entries;
};

// The acquired suite of the key; without one, the "not acquired" log line and a
// silent_exception that ends the service.
const void* GetSuite(const sSuiteKey& key);

template <class Suite>
const Suite& getSuite(const char* name, int32_t version)
{
    return *static_cast<const Suite*>(GetSuite(sSuiteKey{name, version}));
}

}  // namespace Thunk
}  // namespace Orvex
