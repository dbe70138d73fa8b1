#pragma once
// A host image editor as far as the filter module sees one: it loads pentimore.8bf with dlopen,
// reads its PiPL list, and plays the filter calls with an RGB image in padded rows (8 or 16 bits
// per sample), a rectangular selection, advanceState, malloc handle procs, an SPBasic suite and a
// progress callback that records its thread.

#include "bridge/hostapi/HostSuites.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace bridgetest {

struct sPiPLProperty
{
    uint32_t vendor = 0, key = 0;
    int32_t id = 0;
    std::vector<uint8_t> data;
};

// Reads the Windows PiPL layout; empty on a damaged list.
std::vector<sPiPLProperty> parsePiPL(const uint8_t* bytes, size_t size);

class FilterTestHost
{
public:
    FilterTestHost(int width, int height, int bitsPerSample);
    ~FilterTestHost();

    // dlopen and the PiPL checks; false with a reason in error().
    bool load(const std::string& modulePath);
    const std::string& error() const { return m_error; }
    const std::vector<sPiPLProperty>& pipl() const { return m_pipl; }

    int16_t call(int16_t selector);
    intptr_t data = 0;

    Orvex::HostApi::FilterRecord record{};
    std::vector<uint8_t> image;   // the document, rows of rowBytes
    std::vector<uint8_t> before;  // the document as it was before the run
    int width, height, bytesPerSample, rowBytes;
    Orvex::HostApi::VRect selection{};

    // What the host saw.
    int advanceCalls = 0;
    std::atomic<int> progressCalls{0};
    int lastDone = -1, lastTotal = -1;
    bool progressOffHostThread = false;
    bool faultInAdvanceState = false;
    // The abort test waits until the host's thread has relayed a progress report, then says this.
    bool abortAfterProgress = false;

private:
    static int16_t advanceState();
    static void progress(int32_t done, int32_t total);
    static uint8_t testAbort();
    void fillImage();
    void setupRecord();

    void* m_module = nullptr;
    Orvex::HostApi::PluginEntryProc m_entry = nullptr;
    std::string m_error;
    std::vector<sPiPLProperty> m_pipl;
    std::thread::id m_hostThread;
    std::vector<uint8_t> m_mask;
    Orvex::HostApi::PlatformData m_platform{};
    Orvex::HostApi::HandleProcs m_handles{};
    Orvex::HostApi::SPBasicSuite m_basic{};
};

}  // namespace bridgetest
