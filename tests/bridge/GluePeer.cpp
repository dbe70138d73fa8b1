// The plug-in program with a filter entry of its own in place of the editor's: the real slave
// loop, glue machine and slave broker, started as the host filter module starts the plug-in.
// The recording entry leaves data = data * 10 + selector and result = 100 * selector + 1 (for
// About, 7 when the record carries the plug-in reference 0xABC), so every reply shows which
// selector ran with which words. With ORVEX_PEER_SCENARIO=glue-invert the entry is a plug-in
// that walks the filter rectangle in 16x16 tiles through advanceState and inverts every byte of
// the first three planes; its data word rises by one per selector. glue-handles, glue-resources,
// glue-buffers and glue-suites use those tables of the local record at Start and leave 1 in the
// data word when every answer was right (else the number of the failed step), glue-about-suites
// the about record's basic suite at About; glue-stub calls
// the not emulated proc that ORVEX_PEER_STUB names (undefined, reserve, interpolate, readPixels).
#include "bridge/hostapi/HostSuites.h"
#include "bridge/plugin/GlueActionSuites.h"
#include "bridge/plugin/GlueHandleProcs.h"
#include "bridge/plugin/GlueParameters.h"
#include "bridge/plugin/GlueSmallSuites.h"
#include "bridge/plugin/SlaveLoop.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <string>
#include <utility>

namespace {

void recordingEntry(int16_t selector, void* record, intptr_t* data, int16_t* result)
{
    *data = *data * 10 + selector;
    *result = int16_t(100 * selector + 1);
    if (selector == 0) {
        auto* about = static_cast<Orvex::HostApi::AboutRecord*>(record);
        if (about->platformData && reinterpret_cast<uintptr_t>(about->plugInRef) == 0xABC)
            *result = 7;
    } else if (!record) {
        *result = -1;
    }
}

using Orvex::HostApi::FilterRecord;
using Orvex::HostApi::Rect16;

int16_t invertTile(FilterRecord& r, const Rect16& tile, int bytesPerSample)
{
    r.inRect = r.outRect = tile;
    r.inLoPlane = r.outLoPlane = 0;
    r.inHiPlane = r.outHiPlane = 2;
    if (const int16_t e = r.advanceState())
        return e;
    const int rowBytes = (tile.right - tile.left) * 3 * bytesPerSample;
    for (int y = 0; y < tile.bottom - tile.top; ++y) {
        const auto* in = static_cast<const uint8_t*>(r.inData) + y * r.inRowBytes;
        auto* out = static_cast<uint8_t*>(r.outData) + y * r.outRowBytes;
        for (int i = 0; i < rowBytes; ++i)
            out[i] = uint8_t(~in[i]);
    }
    return 0;
}

void invertingEntry(int16_t selector, void* record, intptr_t* data, int16_t* result)
{
    *data += 1;
    *result = 0;
    if (selector != 3)
        return;
    FilterRecord& r = *static_cast<FilterRecord*>(record);
    const int bytesPerSample = r.imageMode == 11 ? 2 : 1;
    const Rect16 f = r.filterRect;
    for (int top = f.top; top < f.bottom; top += 16)
        for (int left = f.left; left < f.right; left += 16) {
            const Rect16 tile{int16_t(top), int16_t(left), int16_t(std::min(top + 16, int(f.bottom))),
                              int16_t(std::min(left + 16, int(f.right)))};
            if ((*result = invertTile(r, tile, bytesPerSample)) != 0)
                return;
        }
    r.inRect = r.outRect = Rect16{};
    *result = r.advanceState();
}

// Reads the host's parameters, keeps them and adds one: an integer 'Xtra' of 128 and a text under
// a key that is no printable code. They go back when Start ends, as the editor's would.
void parametersEntry(int16_t selector, void*, intptr_t* data, int16_t* result)
{
    using namespace Orvex::Glue;
    *result = 0;
    if (selector != 3)
        return;
    r_parameters = std::make_unique<ParameterTree>();
    if (!read_parameters_from_host(*r_parameters))
        *data = -1;
    w_parameters = std::make_unique<ParameterTree>(*r_parameters);
    addIntegerParameter(0x58747261, 128);  // 'Xtra'
    addTextParameter(0x01020305, "added");
    *data = int64_t(r_parameters->size());
}

// Uses the host's handles and a property through the local record's tables: 1 in the data word
// when every answer was right, else the number of the step that failed.
int64_t handleSteps(FilterRecord& r)
{
    using Orvex::HostApi::Handle;
    const Orvex::HostApi::HandleProcs* p = r.handleProcs;
    if (!p || !r.propertyProcs)
        return 2;
    Handle h = p->newProc(1000);
    if (!h)
        return 3;
    char* bytes = p->lockProc(h, 0);
    for (int i = 0; i < 1000; ++i)
        bytes[i] = char(i * 7 + 1);
    if (p->lockProc(h, 0) != bytes)  // a nested lock shares the copy
        return 4;
    p->unlockProc(h);
    p->unlockProc(h);  // the last unlock writes the bytes back
    const char* again = p->lockProc(h, 0);
    for (int i = 0; i < 1000; ++i)
        if (again[i] != char(i * 7 + 1))
            return 5;
    p->unlockProc(h);
    if (p->getSizeProc(h) != 1000)
        return 6;
    p->disposeProc(h);
    // a handle of no bytes locks and unlocks without a transfer
    Handle empty = p->newProc(0);
    p->lockProc(empty, 0);
    p->unlockProc(empty);
    p->disposeProc(empty);
    if (Orvex::Glue::lockedHandleCount() != 0)
        return 8;
    intptr_t simple = 0;
    if (r.propertyProcs->getPropertyProc(0x3842494D, 0x6E6D6272, 0, &simple, nullptr) != 0 || simple != 4242)
        return 7;
    return 1;
}

void handlesEntry(int16_t selector, void* record, intptr_t* data, int16_t* result)
{
    *result = 0;
    if (selector == 3)
        *data = intptr_t(handleSteps(*static_cast<FilterRecord*>(record)));
}

// A host handle of the given bytes, made through the local record's handle procs.
Orvex::HostApi::Handle handleWith(const Orvex::HostApi::HandleProcs& p, const std::string& bytes)
{
    Orvex::HostApi::Handle h = p.newProc(int32_t(bytes.size()));
    std::memcpy(p.lockProc(h, 0), bytes.data(), bytes.size());
    p.unlockProc(h);
    return h;
}

std::string bytesOf(const Orvex::HostApi::HandleProcs& p, Orvex::HostApi::Handle h)
{
    const int32_t size = p.getSizeProc(h);
    std::string out(p.lockProc(h, 0), size_t(size));
    p.unlockProc(h);
    return out;
}

// Adds two resources of type 'Rsrc' ("hello", "world!"), reads the second, deletes the first and
// leaves "world!" in the host's store; 1 when every answer was right, else the failed step.
int64_t resourceSteps(FilterRecord& r)
{
    const Orvex::HostApi::ResourceProcs* p = r.resourceProcs;
    const Orvex::HostApi::HandleProcs* h = r.handleProcs;
    if (!p || !h || p->resourceProcsVersion != 3 || p->numResourceProcs != 4)
        return 2;
    constexpr uint32_t kType = 0x52737263;  // 'Rsrc'
    if (p->countProc(kType) != 0)
        return 3;
    for (const char* text : {"hello", "world!"}) {
        Orvex::HostApi::Handle mine = handleWith(*h, text);
        if (p->addProc(kType, mine) != 0)
            return 4;
        h->disposeProc(mine);  // the host keeps a copy
    }
    if (p->countProc(kType) != 2 || bytesOf(*h, p->getProc(kType, 2)) != "world!")
        return 5;
    p->deleteProc(kType, 1);
    if (p->countProc(kType) != 1 || bytesOf(*h, p->getProc(kType, 1)) != "world!")
        return 6;
    if (p->getProc(kType, 5) != nullptr || p->countProc(0x61626364) != 3)  // 'abcd' is the host's own
        return 7;
    return Orvex::Glue::lockedHandleCount() == 0 ? 1 : 8;
}

// Buffers within reach and beyond it, locked, written, freed; the SPBasic blocks the same way.
// Every block handed out is freed again: the heap is where it was (the test runs this process
// without malloc's thread cache, which would keep freed blocks counted as in use).
int64_t bufferSteps(FilterRecord& r)
{
    const Orvex::HostApi::BufferProcs* p = r.bufferProcs;
    const auto* sp = static_cast<const Orvex::HostApi::SPBasicSuite*>(r.sSPBasic);
    if (!p || !sp || p->bufferProcsVersion != 2 || p->numBufferProcs != 5)
        return 2;
    if (p->spaceProc() != 0x10000000 || p->spaceProc64() != 0x10000000)
        return 3;
    const size_t heapBefore = mallinfo2().uordblks;
    void* id = nullptr;
    if (p->allocateProc(1000, &id) != 0 || !id || p->lockProc(id, 1) != id)
        return 4;
    std::memset(id, 0x5A, 1000);
    p->unlockProc(id);
    p->freeProc(id);
    void* untouched = &id;
    id = untouched;
    if (p->allocateProc(-1, &id) != -108 || id != untouched)
        return 5;
    if (p->allocateProc64(~uint64_t(0) >> 1, &id) != -108 || id != untouched)
        return 6;
    if (p->allocateProc64(4096, &id) != 0 || id == untouched)
        return 7;
    p->freeProc(id);
    void* block = nullptr;
    if (sp->AllocateBlock(100, &block) != 0 || !block)
        return 8;
    std::memset(block, 7, 100);
    void* grown = nullptr;
    if (sp->ReallocateBlock(block, 5000, &grown) != 0 || !grown || static_cast<char*>(grown)[99] != 7)
        return 9;
    void* failed = untouched;
    if (sp->ReallocateBlock(grown, SIZE_MAX, &failed) != -148 || failed != nullptr)
        return 10;  // the old block stays the caller's
    void* empty = nullptr;
    if (sp->ReallocateBlock(grown, 0, &empty) != 0 || !empty || sp->FreeBlock(empty) != 0)
        return 11;
    if (sp->AllocateBlock(SIZE_MAX, &block) != -148 || block != nullptr)
        return 12;
    if (sp->IsEqual("Photoshop", "Photoshop") != 1 || sp->IsEqual("Photoshop", "Photoshoq") != 0)
        return 13;
    return mallinfo2().uordblks == heapBefore ? 1 : 14;
}

// The suites the SPBasic suite serves: each acquired (the host's answer comes back, the table is
// the glue's own), used once and released; a suite this process does not serve, and a served one
// in another version, are refused without a request; a release of a name never acquired is asked.
int64_t suiteSteps(FilterRecord& r)
{
    using namespace Orvex::HostApi;
    const auto* sp = static_cast<const SPBasicSuite*>(r.sSPBasic);
    if (!sp)
        return 2;
    const void* table = &r;
    if (sp->AcquireSuite("No Such Suite", 1, &table) != 0x53214664 || table != &r)
        return 3;
    if (sp->AcquireSuite(kASZStringSuite, 2, &table) != 0x53214664 || table != &r)
        return 4;
    // The test host has no handle suite of its own: its refusal comes back, the table all the same.
    if (sp->AcquireSuite(kHandleSuite, 2, &table) != int32_t(fourCC('!', 's', 'u', 'i')) ||
        table != Orvex::Glue::glueHandleSuite())
        return 5;
    const auto* handles = static_cast<const PSHandleSuite2*>(table);
    Handle h = handles->New(10);
    char* address = nullptr;
    Boolean oldLock = 2;
    handles->SetLock(h, 1, &address, &oldLock);
    if (!address || oldLock != 0)
        return 6;
    std::memcpy(address, "0123456789", 10);
    char* again = nullptr;
    handles->SetLock(h, 1, &again, &oldLock);
    if (again != address || oldLock != 1)
        return 7;
    handles->SetLock(h, 0, nullptr, &oldLock);
    handles->SetLock(h, 0, nullptr, &oldLock);
    if (oldLock != 1 || Orvex::Glue::isLockedHandle(h) || handles->GetSize(h) != 10 ||
        bytesOf(*r.handleProcs, h) != "0123456789")
        return 8;
    handles->Dispose(h);
    if (sp->AcquireSuite(kUIHooksSuite, 1, &table) != 0 || table != Orvex::Glue::glueUIHooksSuite())
        return 9;
    const auto* hooks = static_cast<const PSUIHooksSuite*>(table);
    ASZString name = nullptr;
    if (hooks->getPluginName()(r.plugInRef, &name) != 0 || uintptr_t(name) != 0x7A00BEEF)
        return 10;
    ASZString none = name;
    if (hooks->getPluginName()(nullptr, &none) != paramErr || none != nullptr)
        return 11;  // the host's error, and the name it left
    if (sp->AcquireSuite(kASZStringSuite, 1, &table) != 0 || table != Orvex::Glue::glueZStringSuite())
        return 12;
    if (static_cast<const ASZStringSuite*>(table)->release()(name) != 0)
        return 13;
    const std::pair<const char*, const void*> actions[] = {
        {kActionDescriptorSuite, Orvex::Glue::glueActionDescriptorSuite()},
        {kActionControlSuite, Orvex::Glue::glueActionControlSuite()},
        {kActionReferenceSuite, Orvex::Glue::glueActionReferenceSuite()}};
    for (const auto& a : actions) {
        if (sp->AcquireSuite(a.first, 2, &table) != 0 || table != a.second)
            return 15;
        if (sp->ReleaseSuite(a.first, 2) != 0)
            return 16;
    }
    for (const char* suite : {kHandleSuite, kUIHooksSuite, kASZStringSuite, "Never Acquired"})
        if (sp->ReleaseSuite(suite, suite == kUIHooksSuite || suite == kASZStringSuite ? 1 : 2) != 0)
            return 14;
    return 1;
}

// About: the about record's basic suite reaches the host's own; a handle asked for through the
// handle suite is refused, an about record having no handle procs.
int64_t aboutSuiteSteps(const Orvex::HostApi::AboutRecord& about)
{
    using namespace Orvex::HostApi;
    const auto* sp = static_cast<const SPBasicSuite*>(about.sSPBasic);
    const void* table = nullptr;
    if (!sp || sp->AcquireSuite(kASZStringSuite, 1, &table) != 0 || table != Orvex::Glue::glueZStringSuite())
        return 2;
    if (sp->AcquireSuite(kHandleSuite, 2, &table) != int32_t(fourCC('!', 's', 'u', 'i')))
        return 3;
    if (static_cast<const PSHandleSuite2*>(table)->New(10) != nullptr)
        return 4;
    if (sp->ReleaseSuite(kASZStringSuite, 1) != 0)
        return 5;
    return 1;
}

void aboutSuitesEntry(int16_t selector, void* record, intptr_t* data, int16_t* result)
{
    *result = 0;
    if (selector == 0)
        *data = intptr_t(aboutSuiteSteps(*static_cast<Orvex::HostApi::AboutRecord*>(record)));
}

void recordSteps(int64_t (*steps)(FilterRecord&), int16_t selector, void* record, intptr_t* data, int16_t* result)
{
    *result = 0;
    if (selector == 3)
        *data = intptr_t(steps(*static_cast<FilterRecord*>(record)));
}

void resourcesEntry(int16_t selector, void* record, intptr_t* data, int16_t* result)
{
    recordSteps(resourceSteps, selector, record, data, result);
}

void suitesEntry(int16_t selector, void* record, intptr_t* data, int16_t* result)
{
    recordSteps(suiteSteps, selector, record, data, result);
}

// Calls the not emulated proc that ORVEX_PEER_STUB names; it throws past the entry.
void stubEntry(int16_t selector, void* record, intptr_t*, int16_t* result)
{
    *result = 0;
    if (selector != 3)
        return;
    const FilterRecord& r = *static_cast<FilterRecord*>(record);
    const char* stub = std::getenv("ORVEX_PEER_STUB");
    const std::string which = stub ? stub : "";
    if (which == "undefined")
        static_cast<const Orvex::HostApi::SPBasicSuite*>(r.sSPBasic)->Undefined();
    else if (which == "reserve")
        r.bufferProcs->reserveProc(100);
    else if (which == "interpolate")
        reinterpret_cast<int16_t (*)()>(r.imageServicesProcs->interpolate2DProc)();
    else if (which == "readPixels")
        r.channelPortProcs->readPixelsProc(nullptr, nullptr, nullptr, nullptr, nullptr);
    *result = -1;  // not reached
}

void buffersEntry(int16_t selector, void* record, intptr_t* data, int16_t* result)
{
    recordSteps(bufferSteps, selector, record, data, result);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* scenario = std::getenv("ORVEX_PEER_SCENARIO");
    const std::string name = scenario ? scenario : "";
    const std::pair<const char*, Orvex::Glue::EntryPoint> entries[] = {
        {"glue-invert", invertingEntry},     {"glue-params", parametersEntry}, {"glue-handles", handlesEntry},
        {"glue-resources", resourcesEntry}, {"glue-buffers", buffersEntry},    {"glue-suites", suitesEntry},
        {"glue-stub", stubEntry},           {"glue-about-suites", aboutSuitesEntry},
    };
    Orvex::Glue::setEntryPoint(0, recordingEntry);
    for (const auto& e : entries)
        if (name == e.first)
            Orvex::Glue::setEntryPoint(0, e.second);
    return Orvex::Glue::slave_main(argc, argv);
}
