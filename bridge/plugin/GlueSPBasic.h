#pragma once
// The SPBasic suite of the local filter record and about record: it hands out the suites the
// plug-in process serves itself (the three action suites, the handle, UIHooks and ZString suites)
// and tells the host filter module of every acquire and release, so that the host's own suites
// are held while the plug-in uses them. Its memory blocks are plain blocks of this process.
// Main thread of the plug-in process.

#include "bridge/hostapi/HostSuites.h"

#include <cstddef>

namespace Orvex {
namespace Glue {

// 'S!Fd': a suite this process does not serve, or a served one in another version.
constexpr HostApi::SPErr kSuiteNotFound = 0x53214664;
// What the block procs answer when the memory cannot be had.
constexpr HostApi::SPErr kSPOutOfMemory = -148;

// The table through suite, then the host's answer to the acquire (its whole 32 bits).
HostApi::SPErr glueSPAcquireSuite(const char* name, int32_t version, const void** suite);
HostApi::SPErr glueSPReleaseSuite(const char* name, int32_t version);
HostApi::Boolean glueSPIsEqual(const char* token1, const char* token2);
HostApi::SPErr glueSPAllocateBlock(std::size_t size, void** block);
HostApi::SPErr glueSPReallocateBlock(void* block, std::size_t newSize, void** newBlock);
// Not emulated: shows "Not implemented" and throws.
HostApi::SPErr glueSPUndefined();

HostApi::SPBasicSuite* glueSPBasicSuite();

}  // namespace Glue
}  // namespace Orvex
