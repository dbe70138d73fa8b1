#pragma once
// A host image editor as far as the filter module sees one: it loads pentimore.8bf with dlopen,
// reads its PiPL list, and plays the filter calls with an RGB image in padded rows (8 or 16 bits
// per sample), a rectangular selection, advanceState, malloc handle procs, an SPBasic suite and a
// progress callback that records its thread.

#include "bridge/hostapi/HostSuites.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace bridgetest {

// One key of a descriptor in the host's store.
struct sDescriptorEntry
{
    uint32_t key = 0, type = 0;
    int32_t integer = 0;  // long, enum value, bool
    uint32_t enumType = 0;
    double number = 0;
    std::string text;
    bool operator==(const sDescriptorEntry& o) const
    {
        return key == o.key && type == o.type && integer == o.integer && enumType == o.enumType &&
               number == o.number && text == o.text;
    }
};

struct sPiPLProperty
{
    uint32_t vendor = 0, key = 0;
    int32_t id = 0;
    std::vector<uint8_t> data;
};

// Reads the Windows PiPL layout; empty on a damaged list.
std::vector<sPiPLProperty> parsePiPL(const uint8_t* bytes, size_t size);

// The image a host hands over: its mode and planes as the host keeps them in memory.
struct sImageShape
{
    int width = 64, height = 48, bits = 8;
    int16_t mode = Orvex::HostApi::plugInModeRGBColor;
    int colourPlanes = 3;
    bool transparency = false;  // one plane more, announced in and out
    int extraPlanes = 0;        // alpha channels the host keeps after them, not announced
    int padding = 13;           // bytes after each row
    bool planar = false;        // each plane a block of its own rows
    int maskPadding = 0;        // maskRowBytes beyond the width
    bool bigDocument = false;   // the 32-bit coordinates of newer hosts besides the 16-bit ones
    bool channelPorts = false;  // pixels through the channel ports
    const char* profile = nullptr;  // an ICC file of the test data, handed over as the image's profile
    bool buffered = false;          // copiesBuffers
    bool noDepth = false;           // depth 0, as hosts before it was a field: the mode tells
};

class FilterTestHost
{
public:
    FilterTestHost(int width, int height, int bitsPerSample);
    explicit FilterTestHost(const sImageShape& shape);
    ~FilterTestHost();

    // dlopen and the PiPL checks; false with a reason in error().
    bool load(const std::string& modulePath);
    const std::string& error() const { return m_error; }
    const std::vector<sPiPLProperty>& pipl() const { return m_pipl; }

    int16_t call(int16_t selector);
    // The module's entry as load() found it, for calls with blocks of the test's own.
    Orvex::HostApi::PluginEntryProc entry() const { return m_entry; }
    // dlclose, as a host that unloads its filter modules between runs.
    void unload();
    // The second setup: pixels through channel ports, no advanceState.
    void enableChannelPorts();
    // Back to the first setup: advanceState, no channel ports, no document description.
    void disableChannelPorts();
    int portReads = 0, portWrites = 0;
    // readPixels call number n (from 1) writes this many rows and columns fewer than asked, and
    // says so in its written area.
    int shortReadAt = 0, shortRows = 0, shortColumns = 0;
    int aboutWrites = 0;  // bytes of the about record and after it that the last About changed
    int handlesAlive = 0;
    // The descriptor store: descriptors are host handles.
    std::map<Orvex::HostApi::PIDescriptorHandle, std::vector<sDescriptorEntry>> descriptors;
    Orvex::HostApi::PIDescriptorHandle makeDescriptor(const std::vector<sDescriptorEntry>& entries);
    void enableDescriptorParameters(Orvex::HostApi::PIDescriptorHandle descriptor);
    Orvex::HostApi::PIDescriptorParameters descriptorParameters{};
    // The resource store: copies of what was added, by type, index 1 first. 'abcd' holds three
    // empty entries from the start.
    std::map<Orvex::HostApi::ResType, std::vector<Orvex::HostApi::Handle>> resources;
    intptr_t data = 0;

    Orvex::HostApi::FilterRecord record{};
    std::vector<uint8_t> image;   // the document, rows of rowBytes
    std::vector<uint8_t> before;  // the document as it was before the run
    int width, height, bytesPerSample, rowBytes;
    int planes = 3;        // planes in memory, interleaved unless planar
    bool planar = false;
    size_t planeSize = 0;  // bytes of one plane's block when planar
    Orvex::HostApi::VRect selection{};
    std::string title;  // the document's title property ('titl'); none when empty
    // Another rectangular selection (mask and filter rectangle).
    void select(const Orvex::HostApi::VRect& rect);
    // The selection as mask values (0 outside); the filter rectangle is left as it is.
    void paintMask(const std::function<uint8_t(int x, int y)>& value);
    int maskRowBytes = 0;
    Orvex::HostApi::BigDocumentStruct bigDocument{};
    // The image's colour profile in a host handle of its own (not counted in handlesAlive).
    void giveProfile(const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> profileBytes() const;
    // The sample of plane p at (x, y), for 1, 2 or 4 bytes.
    uint8_t* sample(int plane, int x, int y);
    const uint8_t* sampleBefore(int plane, int x, int y) const;
    // advanceState call number n (from 1) answers this error, or gives no data pointer.
    int failAdvanceAt = 0;
    int16_t advanceError = 0;
    int nullDataAt = 0;
    // As most hosts do: advanceState hands out buffers of the host's own (the requested planes
    // interleaved, rows padded), valid until the next call, and the output buffer reaches the
    // image only at the next advanceState or when a selector returns without error. Buffers left
    // behind are overwritten, so that a late use of one shows.
    bool copiesBuffers = false;
    int commits = 0;
    int refusedRects = 0;  // advanceState calls refused for a rectangle past the image
    // Called after each successful advanceState, to give the plug-in what some other host gives.
    std::function<void(Orvex::HostApi::FilterRecord&)> afterAdvance;

    // The suites the SPBasic suite hands out, and what was done through them. Descriptors and
    // references are values above 32 bits, as a 64-bit host's pointers are.
    struct sSuiteCalls
    {
        int acquires = 0, releases = 0;
    };
    std::map<std::string, sSuiteCalls> suiteCalls;  // by name
    std::map<std::string, int32_t> refusedSuites;   // name -> AcquireSuite's result
    std::map<uint64_t, std::vector<sDescriptorEntry>> actionDescriptors;
    std::map<uint64_t, std::vector<std::string>> references;  // what was put into each
    std::vector<std::string> referencePuts;                   // every put, in order
    std::vector<std::string> played, stringIDs;
    std::vector<uint64_t> releasedZStrings;
    // The action suites as the host hands them out; a test may empty a slot, as a host that
    // lacks that proc.
    Orvex::HostApi::PSActionDescriptorProcs descriptorSuite{};
    Orvex::HostApi::PSActionReferenceProcs referenceSuite{};
    Orvex::HostApi::PSActionControlProcs controlSuite{};
    uint64_t nextSuiteValue = 0x100000010ull;
    int suspendCallbacks = 0;
    int16_t suspendCallbackResult = 0;
    uint64_t suspendDocument = 0, suspendName = 0;
    // Colour services (record.colorServices; a test may clear it): each request as the host's
    // proc received it. The picker runs whilePicking first, as a user takes a while.
    struct sColourCall
    {
        int16_t selector = 0, sourceSpace = 0, resultSpace = 0;
        int16_t components[4] = {};
        std::string prompt;  // the picker's, without its length byte
        Orvex::HostApi::Point16 point{};
        int32_t special = 0;
    };
    std::vector<sColourCall> colourCalls;
    std::function<void()> whilePicking;

    // What the host saw.
    int advanceCalls = 0;
    std::atomic<int> progressCalls{0};
    int lastDone = -1, lastTotal = -1;
    bool progressOffHostThread = false;
    bool faultInAdvanceState = false;
    // The abort test waits until the host's thread has relayed a progress report, then says this.
    bool abortAfterProgress = false;
    // A descriptor's GetString that takes maxLength as the characters before the terminator.
    bool stringsFillMaxLength = false;

private:
    static int16_t advanceState();
    static int16_t readPixels(void* port, const Orvex::HostApi::PSScaling* scaling, const Orvex::HostApi::VRect* rect,
                              const Orvex::HostApi::PixelMemoryDesc* destination, Orvex::HostApi::VRect* wrote);
    static int16_t writeBasePixels(void* port, const Orvex::HostApi::VRect* rect,
                                   const Orvex::HostApi::PixelMemoryDesc* source);
    static int16_t readPortForWritePort(void** readPort, void* writePort);
    size_t offsetOf(int plane, int x, int y) const;
    bool insideImage(const Orvex::HostApi::VRect& r) const;
    void commitOutput();
    void giveBuffers();
    static void progress(int32_t done, int32_t total);
    static uint8_t testAbort();
    void fillImage();
    void setupRecord();
    int m_maskPadding = 0;

    void* m_module = nullptr;
    Orvex::HostApi::PluginEntryProc m_entry = nullptr;
    std::string m_error;
    std::vector<sPiPLProperty> m_pipl;
    std::thread::id m_hostThread;
    std::vector<uint8_t> m_mask;
    std::vector<int64_t> m_profileHandle;  // size word, then the bytes
    struct sHostBuffer
    {
        std::vector<uint8_t> bytes;
        Orvex::HostApi::Rect16 rect{};
        int lo = 0, hi = -1;
        int32_t rowBytes = 0;
    };
    sHostBuffer m_in, m_out, m_maskCopy;
    bool m_outPending = false;
    Orvex::HostApi::PlatformData m_platform{};
    Orvex::HostApi::HandleProcs m_handles{};
    Orvex::HostApi::SPBasicSuite m_basic{};
    Orvex::HostApi::ChannelPortProcs m_ports{};
    Orvex::HostApi::PropertyProcs m_properties{};
    Orvex::HostApi::ReadDescriptorProcs m_read{};
    Orvex::HostApi::WriteDescriptorProcs m_write{};
    Orvex::HostApi::ResourceProcs m_resources{};
    Orvex::HostApi::ReadImageDocumentDesc m_document{};
    Orvex::HostApi::ReadChannelDesc m_channels[5]{};  // colour planes, then transparency
    int m_colourPlanes = 3;
    Orvex::HostApi::ReadChannelDesc m_selection{};
};

}  // namespace bridgetest
