#pragma once
// A host for the parameter text's writer: a filter record whose descriptor procs record what
// they are given and whose handles live on the heap, made current for the thunk's host call.
// One at a time; the destructor frees every handle still held and clears the current record.

#include "bridge/hostapi/FilterHostApi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Orvex::BridgeTest {

struct WrittenEntry
{
    uint32_t key;
    char kind;          // 'i' integer, 'f' float, 'b' boolean, 'e' enumerated, 's' string, 't' text
    std::string value;  // the value as text (the enumerated type code first, then a blank)
    double number = 0;  // a float's value as given
};

class ParameterTextHost
{
public:
    ParameterTextHost();
    ~ParameterTextHost();
    ParameterTextHost(const ParameterTextHost&) = delete;
    ParameterTextHost& operator=(const ParameterTextHost&) = delete;

    // The entries of the descriptor written last (also those of a write that then failed).
    const std::vector<WrittenEntry>& written() const;
    HostApi::PIDescriptorHandle descriptor() const { return parameters_.descriptor; }
    int liveHandles() const;
    // A host out of memory: newProc gives no handle, or lockProc no pointer.
    void refuseHandles(bool noNew, bool noLock);
    // Read procs whose getKeyProc answers count keys of the type (integers 5, floats 0.5), then
    // false; how often it was asked and how often the reader was closed.
    void answerKeys(uint32_t type, long count);
    long keysAsked() const;
    int readersClosed() const;

private:
    HostApi::HandleProcs handleProcs_{};
    HostApi::WriteDescriptorProcs writeProcs_{};
    HostApi::ReadDescriptorProcs readProcs_{};
    HostApi::PIDescriptorParameters parameters_{};
    HostApi::FilterRecord record_{};
};

}  // namespace Orvex::BridgeTest
