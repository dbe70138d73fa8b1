// libFuzzer target of the host filter module's request handlers: any bytes as one request of the
// plug-in process in the pad (a flags byte, the 32-bit message code, then the payload), served
// against a small host with one 64x48 RGBA image and handle, property and resource procs that
// refuse values they never handed out. No plug-in process runs, so every answer finds it gone,
// as after a crash of the editor. A request ends with its answer or with the service's own
// exception, never with an access outside the pad or the host's memory, a throw of another
// kind or a loop.
#include "bridge/host/HandleRequests.h"
#include "bridge/host/HostCallState.h"
#include "bridge/host/HostServiceRequests.h"
#include "bridge/host/RectTransfer.h"
#include "bridge/host/SuiteCache.h"
#include "bridge/host/SuiteRequests.h"
#include "bridge/hostapi/FilterHostApi.h"
#include "bridge/hostapi/HostSuites.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcMasterBroker.h"
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

using namespace Orvex;
using namespace Orvex::HostApi;

namespace {

constexpr int kWidth = 64, kHeight = 48, kPlanes = 4;

struct FakeHandle
{
    std::vector<char> bytes;
};

std::set<FakeHandle*>& live()
{
    static std::set<FakeHandle*> handles;
    return handles;
}

// Looks the address up in the live set before anything reads through it. A handle value made up by
// the input therefore comes back as null, and the procs built on this lookup answer with an error,
// zero or nothing.
FakeHandle* known(Handle h)
{
    auto* f = reinterpret_cast<FakeHandle*>(h);
    return live().count(f) ? f : nullptr;
}

Handle newHandle(int32_t size)
{
    // Bounds the memory one input can take: a handle holds at most 1 MiB, and once 65 are live no
    // more are made.
    if (size < 0 || size > (1 << 20) || live().size() > 64)
        return nullptr;
    auto* f = new FakeHandle{std::vector<char>(size_t(size))};
    live().insert(f);
    return reinterpret_cast<Handle>(f);
}

void disposeHandle(Handle h)
{
    if (FakeHandle* f = known(h)) {
        live().erase(f);
        delete f;
    }
}

void disposeRegular(Handle* h)
{
    if (h)
        disposeHandle(*h);
}

int32_t handleSize(Handle h)
{
    const FakeHandle* f = known(h);
    return f ? int32_t(f->bytes.size()) : 0;
}

// Resizing may move the bytes, so a pointer from an earlier lockHandle must not be used after it.
OSErr setHandleSize(Handle h, int32_t size)
{
    FakeHandle* f = known(h);
    if (!f || size < 0 || size > (1 << 20))
        return paramErr;
    f->bytes.resize(size_t(size));
    return noErr;
}

char* lockHandle(Handle h, Boolean)
{
    FakeHandle* f = known(h);
    // An empty handle locks to null explicitly, since data() of an empty vector need not be null.
    return f && !f->bytes.empty() ? f->bytes.data() : nullptr;
}

void unlockHandle(Handle) {}

// Two resources are announced for every type, but getResource has only index 1, so a request for
// the second meets a null handle.
int16_t countResources(ResType) { return 2; }
Handle getResource(ResType, int16_t index) { return index == 1 ? newHandle(16) : nullptr; }
void deleteResource(ResType, int16_t) {}
OSErr addResource(ResType, Handle data) { return known(data) ? noErr : paramErr; }

OSErr getProperty(uint32_t, uint32_t key, int32_t, intptr_t* simple, Handle* complex)
{
    if (simple)
        *simple = 7;
    // Only odd keys have a complex value, of 1 to 63 bytes: key 65 gives a handle of 1 byte. For
    // even keys the caller's variable is left untouched.
    if (complex && (key & 1))
        *complex = newHandle(int32_t(key % 64));
    return noErr;
}

OSErr setProperty(uint32_t, uint32_t, int32_t, intptr_t, Handle complex)
{
    // A null handle is accepted, as for a property with only a simple value; any other must be one
    // this host made.
    return !complex || known(complex) ? noErr : paramErr;
}

OSErr colourServices(ColorServicesInfo* info)
{
    return info ? noErr : paramErr;
}

SPErr acquireSuite(const char*, int32_t, const void** suite)
{
    if (suite)
        *suite = nullptr;
    return -1;  // this host offers no suites
}

SPErr releaseSuite(const char*, int32_t) { return 0; }

Boolean testAbort() { return 0; }
void progress(int32_t, int32_t) {}

// Filled once and not reset between inputs, so samples written by one request are still there for
// the next.
std::vector<uint8_t>& image()
{
    static std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * kPlanes, 0x80);
    return pixels;
}

std::vector<uint8_t>& mask()
{
    static std::vector<uint8_t> values(size_t(kWidth) * kHeight, 0xFF);
    return values;
}

// Declared ahead because advanceState reads the record, while the definition comes after the proc
// tables.
FilterRecord& record();

// The rectangle's first sample in a buffer of whole rows, or null when it leaves the image or
// its planes.
void* rectData(const VRect& v, int lo, int hi, int planes, std::vector<uint8_t>& buffer)
{
    // Right and bottom are exclusive, so 64 and 48 are still inside, and an empty rectangle
    // passes.
    if (v.left < 0 || v.top < 0 || v.right > kWidth || v.bottom > kHeight || v.left > v.right ||
        v.top > v.bottom || lo < 0 || hi < lo || hi >= planes)
        return nullptr;
    // For top 2, left 3, four planes and first plane 1 the offset is (2 * 64 + 3) * 4 + 1 = 525.
    return buffer.data() + (size_t(v.top) * kWidth + size_t(v.left)) * size_t(planes) + size_t(lo);
}

VRect wide(const Rect16& r)
{
    return VRect{r.top, r.left, r.bottom, r.right};
}

// Takes the 32-bit rectangles when the record has a big document and the 16-bit ones otherwise,
// then sets the three data pointers anew, so none survives from an earlier call.
OSErr advanceState()
{
    FilterRecord& r = record();
    const BigDocumentStruct* big = r.bigDocumentData;
    const VRect in = big ? big->inRect32 : wide(r.inRect), out = big ? big->outRect32 : wide(r.outRect);
    const VRect m = big ? big->maskRect32 : wide(r.maskRect);
    r.inData = rectData(in, r.inLoPlane, r.inHiPlane, kPlanes, image());
    r.outData = rectData(out, r.outLoPlane, r.outHiPlane, kPlanes, image());
    r.maskData = rectData(m, 0, 0, 1, mask());
    const bool empty = (in.right <= in.left && out.right <= out.left && m.right <= m.left);
    // One usable buffer is enough for success: a valid input with an output off the image returns
    // noErr and a null outData. The error comes only when some rectangle has a width and none of
    // the three got data.
    return empty || r.inData || r.outData || r.maskData ? noErr : OSErr(-1);
}

HandleProcs handleProcs{2, 8, newHandle, disposeHandle, handleSize, setHandleSize,
                        lockHandle, unlockHandle, nullptr, disposeRegular};
ResourceProcs resourceProcs{3, 4, countResources, getResource, deleteResource, addResource};
PropertyProcs propertyProcs{1, 2, getProperty, setProperty};
SPBasicSuite basicSuite{acquireSuite, releaseSuite, nullptr, nullptr, nullptr, nullptr, nullptr};
BigDocumentStruct bigDocument{};

FilterRecord& record()
{
    static FilterRecord r{};
    return r;
}

void setUpRecord(bool big)
{
    FilterRecord& r = record();
    // Wipes the rectangles, planes and data pointers the previous request left in the static
    // record.
    std::memset(&r, 0, sizeof r);
    r.abortProc = testAbort;
    r.progressProc = progress;
    r.handleProcs = &handleProcs;
    r.resourceProcs = &resourceProcs;
    r.propertyProcs = &propertyProcs;
    r.colorServices = colourServices;
    r.sSPBasic = &basicSuite;
    r.advanceState = advanceState;
    r.imageMode = plugInModeRGBColor;
    r.depth = 8;
    r.planes = kPlanes;
    r.imageSize = Point16{int16_t(kHeight), int16_t(kWidth)};
    // Planes are interleaved, so a row takes 64 * 4 = 256 bytes and the next sample of the same
    // plane is 4 bytes on; rectData computes its offsets from the same layout.
    r.inRowBytes = r.outRowBytes = kWidth * kPlanes;
    r.maskRowBytes = kWidth;
    r.inColumnBytes = r.outColumnBytes = kPlanes;
    r.inPlaneBytes = r.outPlaneBytes = 1;
    bigDocument = BigDocumentStruct{};
    bigDocument.imageSize32 = VPoint{kHeight, kWidth};
    // The flag selects which set of rectangles advanceState reads, so both forms of host get
    // covered.
    r.bigDocumentData = big ? &bigDocument : nullptr;
    Thunk::hostCall().currentFilterRecord = &r;
    Thunk::hostCall().aboutCall = false;
}

int quietBox(const char*)
{
    return 1;
}

// Rectangle requests need their 32-byte message loaded from the pad first; the other handlers are
// given the code alone. They are tried in turn until one returns true, and a code none of them
// takes simply ends the request.
void serve(int code)
{
    using namespace RPC;
    if (code == S2M_GetRectData || code == S2M_SetRectData) {
        SimpleMsgBase request(32);
        request.load(*RpcMasterBroker::instance().pad());
        if (code == S2M_GetRectData)
            Thunk::serveGetRect(request);
        else
            Thunk::serveSetRect(request);
        return;
    }
    (void)(Thunk::serveHandleRequest(code) || Thunk::serveHostServiceRequest(code) || Thunk::serveSuiteRequest(code));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The broker is set up once per process, and if that fails every input is skipped.
    static const bool ready = [] {
        RPC::setErrorBoxHandler(quietBox);
        return RPC::RpcMasterBroker::instance().initBroker();
    }();
    // One flags byte and four code bytes are required; an input of exactly 5 bytes is a request
    // with an empty payload.
    if (!ready || size < 5)
        return 0;
    RPC::RpcMsgPad& pad = *RPC::RpcMasterBroker::instance().pad();
    setUpRecord(data[0] & 1);
    int32_t code;
    // Copied bytewise because data + 1 need not be aligned for a 32-bit read.
    std::memcpy(&code, data + 1, 4);
    const size_t payload = std::min<size_t>(size - 5, RPC::RpcMsgPad::MaxDataSize);
    // Must come before the copy: it keeps a short payload from being followed, within the first
    // 4096 bytes, by the previous input's data.
    std::memset(pad.data, 0, std::min<size_t>(RPC::RpcMsgPad::MaxDataSize, 4096));
    std::memcpy(pad.data, data + 5, payload);
    pad.set_message_code(code);
    // The announced size is what was really copied: an input of 13 bytes announces 8.
    pad.set_msg_size(uint32_t(payload));
    pad.set_msg_block(0);
    // Only exceptions derived from std::exception are an accepted end; any other leaves the
    // function and stops the fuzzer.
    try {
        serve(code);
    } catch (const std::exception&) {
        // the service's own end
    }
    // Requests may leave handles undisposed, so they are freed here; otherwise they would pile up
    // over the inputs and newHandle would soon refuse every size.
    for (FakeHandle* f : live())
        delete f;
    live().clear();
    Thunk::SuiteCache::instance().clear();
    return 0;
}
