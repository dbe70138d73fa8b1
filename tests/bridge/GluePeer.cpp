// The plug-in program with a filter entry of its own in place of the editor's: the real slave
// loop, glue machine and slave broker, started as the host filter module starts the plug-in.
// The recording entry leaves data = data * 10 + selector and result = 100 * selector + 1 (for
// About, 7 when the record carries the plug-in reference 0xABC), so every reply shows which
// selector ran with which words. With ORVEX_PEER_SCENARIO=glue-invert the entry is a plug-in
// that walks the filter rectangle in 16x16 tiles through advanceState and inverts every byte of
// the first three planes; its data word rises by one per selector. The scenarios glue-actions,
// glue-descriptor and glue-stub call the glue's action suites and descriptor procs during Start
// as a plug-in would (1 in the data word when every answer was right, else the failing step);
// glue-free makes one forwarded call for a master that answers it itself. glue-handles,
// glue-resources, glue-buffers and glue-suites use those tables of the local record at Start
// (1 or the failed step, as above), glue-about-suites the about record's basic suite at About;
// glue-not-emulated calls the not emulated proc that ORVEX_PEER_STUB names (undefined, reserve,
// interpolate, readPixels). glue-cancel reports progress 3 of 7 at Start, then asks the abort
// test: cancelled (-128, data 1) when the host says so, else done (0, data 2). glue-huge-rect
// asks for a rectangle past the data stream's limit and keeps advanceState's answer in the data word.
// glue-lock locks the host's handle 0x5000 at Start, glue-get-string reads the string 'Name' of
// the host's descriptor 0x77 into 16 bytes, glue-size-lock asks the size of the handle 0x6000,
// locks it and sums that many bytes into the data word. glue-crash reads and inverts the first
// tile at Start and then writes through a null pointer, as a plug-in that crashes mid-run. ORVEX_PEER_MASTER_PID, when set, is the text of one more "--master-pid=" option.
#include "bridge/hostapi/HostSuites.h"
#include "bridge/plugin/GlueActionSuites.h"
#include "bridge/plugin/GlueForward.h"
#include "bridge/plugin/GlueHandleProcs.h"
#include "bridge/plugin/GlueParameters.h"
#include "bridge/plugin/GlueSmallSuites.h"
#include "bridge/plugin/SlaveLoop.h"
#include "GluePeerColour.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
    const int bytesPerSample = r.imageMode == 11 ? 2 : r.imageMode == 16 ? 4 : 1;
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

// Asks at Start for one rectangle of four planes 32000 pixels square, far more than one data
// stream holds, and leaves advanceState's answer in the data word.
void hugeRectEntry(int16_t selector, void* record, intptr_t* data, int16_t* result)
{
    *result = 0;
    if (selector != 3)
        return;
    FilterRecord& r = *static_cast<FilterRecord*>(record);
    r.inRect = Rect16{0, 0, 32000, 32000};
    r.inLoPlane = 0;
    r.inHiPlane = 3;
    *data = r.advanceState();
    r.inRect = Rect16{};
}

[[gnu::noinline]] void writeThroughNull(volatile int* p)
{
    *p = 42;
}

void crashingEntry(int16_t selector, void* record, intptr_t*, int16_t* result)
{
    *result = 0;
    if (selector != 3)
        return;
    FilterRecord& r = *static_cast<FilterRecord*>(record);
    const Rect16 f = r.filterRect;
    const Rect16 tile{f.top, f.left, int16_t(std::min(f.top + 16, int(f.bottom))),
                      int16_t(std::min(f.left + 16, int(f.right)))};
    if (invertTile(r, tile, 1) == 0)
        writeThroughNull(nullptr);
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
    // without out-pointers the request still goes and the host's error comes back; the test host
    // has no set-property proc
    if (r.propertyProcs->getPropertyProc(0x3842494D, 0x6E6F7065, 0, nullptr, nullptr) != -50 ||
        r.propertyProcs->setPropertyProc(0x3842494D, 0x6E6D6272, 0, 1, nullptr) != -50)
        return 9;
    return 1;
}

void handlesEntry(int16_t selector, void* record, intptr_t* data, int16_t* result)
{
    *result = 0;
    if (selector == 3)
        *data = intptr_t(handleSteps(*static_cast<FilterRecord*>(record)));
}

// ---- The action suites through the glue's tables, as a plug-in calls them after acquiring.

using namespace Orvex::HostApi;

template <class F, int N>
F slot(const Orvex::Glue::GlueSuiteTable<N>* table, int oneBased)
{
    return reinterpret_cast<F>(table->entry[oneBased - 1]);
}

int32_t acquire(const char* name)
{
    Orvex::RPC::SimpleMsgBase m(268);
    m.set<uint8_t>(4, 1);
    std::strncpy(reinterpret_cast<char*>(m.data()) + 5, name, 255);
    m.set<int32_t>(264, 2);
    const auto reply = Orvex::Glue::glueForward(ORVEX_GLUE_SITE("acquire"), Orvex::RPC::S2M_AcquireOrReleaseSuite, m,
                                                ORVEX_GLUE_REPLY(M2S_AcquireOrReleaseSuiteReply, 8));
    return reply.get<int32_t>(4);
}

struct sSuites
{
    const Orvex::Glue::GlueSuiteTable<Orvex::Glue::kActionDescriptorSlots>* d = Orvex::Glue::glueActionDescriptorSuite();
    const Orvex::Glue::GlueSuiteTable<Orvex::Glue::kActionReferenceSlots>* r = Orvex::Glue::glueActionReferenceSuite();
    const Orvex::Glue::GlueSuiteTable<Orvex::Glue::kActionControlSlots>* c = Orvex::Glue::glueActionControlSuite();
};

using GetIntegerProc = OSErr (*)(PIActionDescriptor, DescriptorKeyID, int32_t*);

// Every forwarded descriptor proc once; 0 when every answer was right, else the failing step.
int descriptorSteps(const sSuites& s, PIActionDescriptor& d)
{
    if (slot<OSErr (*)(PIActionDescriptor*)>(s.d, 1)(&d) != 0 || !d)
        return 10;
    const DescriptorKeyID amnt = fourCC('A', 'm', 'n', 't'), name = fourCC('N', 'a', 'm', 'e');
    char hello[] = "hello";
    if (slot<OSErr (*)(PIActionDescriptor, DescriptorKeyID, int32_t)>(s.d, 10)(d, amnt, -42) ||
        slot<OSErr (*)(PIActionDescriptor, DescriptorKeyID, double)>(s.d, 11)(d, fourCC('R', 'a', 'd', 's'), 1.25) ||
        slot<OSErr (*)(PIActionDescriptor, DescriptorKeyID, uint32_t, double)>(s.d, 12)(
            d, fourCC('A', 'n', 'g', 'l'), fourCC('#', 'A', 'n', 'g'), 30.5) ||
        slot<OSErr (*)(PIActionDescriptor, DescriptorKeyID, uint32_t, uint32_t)>(s.d, 18)(
            d, fourCC('M', 'o', 'd', 'e'), fourCC('M', 'd', 'T', 'y'), fourCC('N', 'r', 'm', 'l')) ||
        slot<OSErr (*)(PIActionDescriptor, DescriptorKeyID, Boolean)>(s.d, 14)(d, fourCC('L', 'o', 'c', 'k'), 1) ||
        slot<OSErr (*)(PIActionDescriptor, DescriptorKeyID, char*)>(s.d, 13)(d, name, hello) ||
        slot<OSErr (*)(PIActionDescriptor, DescriptorKeyID, char*)>(s.d, 13)(d, fourCC('E', 'm', 'p', 't'), nullptr))
        return 11;
    Boolean has = 7, hasNot = 7;
    const auto hasKey = slot<OSErr (*)(PIActionDescriptor, DescriptorKeyID, Boolean*)>(s.d, 5);
    if (hasKey(d, amnt, &has) || has != 1 || hasKey(d, fourCC('N', 'o', 'p', 'e'), &hasNot) || hasNot != 0)
        return 12;
    int32_t i = 0;
    double f = 0;
    uint32_t length = 0, type = 0, value = 0;
    if (slot<GetIntegerProc>(s.d, 23)(d, amnt, &i) || i != -42 ||
        slot<OSErr (*)(PIActionDescriptor, DescriptorKeyID, double*)>(s.d, 24)(d, fourCC('R', 'a', 'd', 's'), &f) ||
        f != 1.25 || slot<OSErr (*)(PIActionDescriptor, DescriptorKeyID, uint32_t*)>(s.d, 26)(d, name, &length) ||
        length != 5)
        return 13;
    const auto getString = slot<OSErr (*)(PIActionDescriptor, DescriptorKeyID, char*, uint32_t)>(s.d, 27);
    // the host may announce one byte more than the buffer holds: the text is cut, the stream taken whole
    char text[8] = "xxxxxxx";
    struct
    {
        char cut[3] = {'x', 'x', 'x'};
        char guard = 'g';
    } small;
    if (getString(d, name, text, 6) || std::string(text) != "hello" || getString(d, name, small.cut, 3) ||
        std::string(small.cut, 2) != "he" || small.cut[2] != 0 || small.guard != 'g')
        return 14;
    if (slot<OSErr (*)(PIActionDescriptor, DescriptorKeyID, uint32_t*, uint32_t*)>(s.d, 32)(
            d, fourCC('M', 'o', 'd', 'e'), &type, &value) ||
        type != fourCC('M', 'd', 'T', 'y') || value != fourCC('N', 'r', 'm', 'l'))
        return 15;
    ASZString z = nullptr;
    if (slot<OSErr (*)(PIActionDescriptor, DescriptorKeyID, ASZString*)>(s.d, 43)(d, name, &z) ||
        uintptr_t(z) != 0x7A000000u + name % 0x1000)
        return 16;
    // the host's errors come back as they are, out-values copied
    i = 5;
    if (slot<GetIntegerProc>(s.d, 23)(d, fourCC('N', 'o', 'p', 'e'), &i) != -1715 || i != 0)
        return 17;
    if (getString(d, fourCC('N', 'o', 'p', 'e'), text, 6) != -1715 || std::string(text) != "hello")
        return 18;
    if (slot<int32_t (*)()>(s.d, 51)() != -1 || slot<int32_t (*)()>(s.c, 9)() != -1)
        return 19;
    return 0;
}

PIActionDescriptor g_descriptor = nullptr;

OSErr suspended(void* data)
{
    // a request from inside the host's callback is served there
    int32_t i = 0;
    if (slot<GetIntegerProc>(Orvex::Glue::glueActionDescriptorSuite(), 23)(g_descriptor, fourCC('A', 'm', 'n', 't'), &i) ||
        i != -42)
        return 1;
    ++*static_cast<int*>(data);
    return 7;
}

int referenceAndControlSteps(const sSuites& s, PIActionDescriptor d)
{
    PIActionReference r = nullptr;
    if (slot<OSErr (*)(PIActionReference*)>(s.r, 1)(&r) || !r ||
        slot<OSErr (*)(PIActionReference, uint32_t, uint32_t)>(s.r, 6)(r, 11, 3) ||
        slot<OSErr (*)(PIActionReference, uint32_t, uint32_t)>(s.r, 10)(r, 11, 22) ||
        slot<OSErr (*)(PIActionReference, uint32_t, uint32_t, uint32_t)>(s.r, 9)(r, 11, 33, 44))
        return 20;
    PIActionDescriptor got = nullptr, played = nullptr, failed = nullptr;
    int32_t count = 0, options = 0;
    if (slot<OSErr (*)(PIActionDescriptor*, PIActionReference)>(s.c, 2)(&got, r) ||
        slot<GetIntegerProc>(s.d, 23)(got, fourCC('C', 'n', 't', ' '), &count) || count != 3)
        return 21;
    const auto play = slot<OSErr (*)(PIActionDescriptor*, uint32_t, PIActionDescriptor, int32_t)>(s.c, 1);
    if (play(&played, fourCC('M', 'k', ' ', ' '), d, 3) ||
        slot<GetIntegerProc>(s.d, 23)(played, fourCC('R', 's', 'l', 't'), &options) || options != 3)
        return 22;
    if (play(&failed, fourCC('f', 'a', 'i', 'l'), d, 0) != -25 || !failed)
        return 23;
    const auto toTypeID = slot<OSErr (*)(char*, uint32_t*)>(s.c, 3);
    uint32_t id = 0, emptyId = 0;
    char layerName[] = "layerName", empty[] = "";
    if (toTypeID(layerName, &id) || id != 0x80000009u || toTypeID(empty, &emptyId) || emptyId != 0x80000000u)
        return 24;
    const auto suspend = slot<OSErr (*)(PIActionReference, OSErr (*)(void*), void*, ASZString)>(s.c, 7);
    int runs = 0;
    g_descriptor = d;
    if (suspend(r, suspended, &runs, reinterpret_cast<ASZString>(uintptr_t(0x7A005555u))) || runs != 1)
        return 25;
    // a host that refuses before running the callback: its error, the callback not run
    if (suspend(nullptr, suspended, &runs, nullptr) != paramErr || runs != 1)
        return 26;
    const auto freeDescriptor = slot<OSErr (*)(PIActionDescriptor)>(s.d, 2);
    if (slot<OSErr (*)(PIActionReference)>(s.r, 2)(r) || freeDescriptor(got) || freeDescriptor(played) ||
        freeDescriptor(failed))
        return 27;
    return 0;
}

void actionsEntry(int16_t selector, void*, intptr_t* data, int16_t* result)
{
    *result = 0;
    if (selector != 3)
        return;
    using namespace Orvex::HostApi;
    for (const char* name : {kActionDescriptorSuite, kActionReferenceSuite, kActionControlSuite})
        if (acquire(name) != 0) {
            *data = 2;
            return;
        }
    const sSuites suites;
    PIActionDescriptor d = nullptr;
    int step = descriptorSteps(suites, d);
    if (step == 0)
        step = referenceAndControlSteps(suites, d);
    *data = step ? step : 1;
}

// ---- The descriptor parameters through the local record's read and write tables.

int readSteps(FilterRecord& r)
{
    PIDescriptorParameters* p = r.descriptorParameters;
    if (!p || uintptr_t(p->descriptor) != Orvex::Glue::SPD_ReadedList)
        return 30;
    const ReadDescriptorProcs& rd = *p->readDescriptorProcs;
    PIReadDescriptor t = rd.openReadDescriptorProc(p->descriptor, nullptr);
    if (uintptr_t(t) != Orvex::Glue::SPD_Token || rd.numReadDescriptorProcs != 18)
        return 31;
    const uint32_t keys[] = {fourCC('A', 'm', 'n', 't'), fourCC('R', 'a', 'd', 's'), fourCC('L', 'o', 'c', 'k'),
                             fourCC('M', 'o', 'd', 'e'), fourCC('N', 'a', 'm', 'e')};
    DescriptorKeyID key = 0;
    DescriptorTypeID type = 0;
    int32_t flags = -1, i = 0;
    double f = 0;
    Boolean b = 0;
    DescriptorEnumID e = 0;
    Str255 str{};
    Handle text = nullptr;
    for (uint32_t expected : keys) {
        if (!rd.getKeyProc(t, &key, &type, &flags) || key != expected || flags != 0)
            return 32;
        if ((type == fourCC('l', 'o', 'n', 'g') && (rd.getIntegerProc(t, &i) || i != -42)) ||
            (type == fourCC('d', 'o', 'u', 'b') && (rd.getFloatProc(t, &f) || f != 1.25)) ||
            (type == fourCC('b', 'o', 'o', 'l') && (rd.getBooleanProc(t, &b) || b != 1)) ||
            (type == fourCC('e', 'n', 'u', 'm') && (rd.getEnumeratedProc(t, &e) || e != fourCC('N', 'r', 'm', 'l'))))
            return 33;
        if (type == fourCC('T', 'E', 'X', 'T')) {
            if (rd.getStringProc(t, &str) || str[0] != 255 || str[1] != 'q' || str[255] != 'q')
                return 34;
            if (rd.getTextProc(t, &text) || uintptr_t(text) != Orvex::Glue::SPD_TextHandle ||
                r.handleProcs->getSizeProc(text) != 300 || r.handleProcs->lockProc(text, 0)[299] != 'q')
                return 35;
            r.handleProcs->unlockProc(text);
            r.handleProcs->disposeProc(text);
        }
    }
    if (rd.getKeyProc(t, &key, &type, &flags))
        return 36;
    // a second pass starts at the first entry again, without asking the host
    rd.closeReadDescriptorProc(t);
    t = rd.openReadDescriptorProc(p->descriptor, nullptr);
    if (!rd.getKeyProc(t, &key, nullptr, nullptr) || key != keys[0])
        return 37;
    rd.closeReadDescriptorProc(t);
    return 0;
}

int writeSteps(FilterRecord& r)
{
    const WriteDescriptorProcs& wd = *r.descriptorParameters->writeDescriptorProcs;
    PIWriteDescriptor w = wd.openWriteDescriptorProc();
    wd.putIntegerProc(w, fourCC('X', 't', 'r', 'a'), 128);
    w = wd.openWriteDescriptorProc();  // drops the first pass
    const double rads = 2.5;
    const uint8_t shortText[] = {3, 'a', 'b', 'c'}, empty[] = {0};
    Handle h = r.handleProcs->newProc(5);
    std::memcpy(r.handleProcs->lockProc(h, 0), "texts", 5);
    r.handleProcs->unlockProc(h);
    if (wd.putIntegerProc(w, fourCC('A', 'm', 'n', 't'), 7) || wd.putFloatProc(w, fourCC('R', 'a', 'd', 's'), &rads) ||
        wd.putBooleanProc(w, fourCC('L', 'o', 'c', 'k'), 1) ||
        wd.putEnumeratedProc(w, fourCC('M', 'o', 'd', 'e'), fourCC('M', 'd', 'T', 'y'), fourCC('D', 's', 'l', 'v')) ||
        wd.putTextProc(w, fourCC('T', 'e', 'x', 't'), h) || wd.putStringProc(w, fourCC('S', 'h', 'r', 't'), shortText) ||
        wd.putStringProc(w, fourCC('E', 'm', 'p', 't'), empty))
        return 40;
    r.handleProcs->disposeProc(h);
    PIDescriptorHandle written = nullptr;
    if (wd.closeWriteDescriptorProc(w, &written) || uintptr_t(written) != Orvex::Glue::SPD_WrittenList)
        return 41;
    return 0;
}

void descriptorEntry(int16_t selector, void* record, intptr_t* data, int16_t* result)
{
    *result = 0;
    if (selector != 3)
        return;
    FilterRecord& r = *static_cast<FilterRecord*>(record);
    int step = readSteps(r);
    if (step == 0)
        step = writeSteps(r);
    *data = step ? step : 1;
}

// A host without parameters: every pass is empty, and each open asks the host again.
void emptyDescriptorEntry(int16_t selector, void* record, intptr_t* data, int16_t* result)
{
    *result = 0;
    if (selector != 3)
        return;
    PIDescriptorParameters* p = static_cast<FilterRecord*>(record)->descriptorParameters;
    if (!p || uintptr_t(p->descriptor) != Orvex::Glue::SPD_ReadedList) {
        *data = 50;
        return;
    }
    const ReadDescriptorProcs& rd = *p->readDescriptorProcs;
    *data = 1;
    for (int pass = 0; pass < 2; ++pass) {
        PIReadDescriptor t = rd.openReadDescriptorProc(p->descriptor, nullptr);
        DescriptorKeyID key = 77;
        if (rd.getKeyProc(t, &key, nullptr, nullptr) || key != 77)
            *data = 51;
        rd.closeReadDescriptorProc(t);
    }
}

// One forwarded call for a master that plays the host itself: the descriptor suite's Free of
// 0x1234; its result goes back as the data word.
void freeEntry(int16_t selector, void*, intptr_t* data, int16_t* result)
{
    *result = 0;
    if (selector == 3)
        *data = slot<OSErr (*)(PIActionDescriptor)>(Orvex::Glue::glueActionDescriptorSuite(), 2)(
            reinterpret_cast<PIActionDescriptor>(uintptr_t(0x1234)));
}

// A stub of the descriptor suite, called once its suite is held: the process ends there.
void stubEntry(int16_t selector, void*, intptr_t* data, int16_t* result)
{
    *result = 0;
    if (selector != 3)
        return;
    acquire(kActionDescriptorSuite);
    uint32_t type = 0;
    slot<OSErr (*)(PIActionDescriptor, DescriptorKeyID, uint32_t*)>(Orvex::Glue::glueActionDescriptorSuite(), 3)(
        nullptr, fourCC('A', 'm', 'n', 't'), &type);
    *data = 99;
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
void notEmulatedEntry(int16_t selector, void* record, intptr_t*, int16_t* result)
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

void cancelEntry(int16_t selector, void* record, intptr_t* data, int16_t* result)
{
    if (selector != 3)
        return;
    const FilterRecord& r = *static_cast<FilterRecord*>(record);
    r.progressProc(3, 7);
    const bool cancelled = r.abortProc() != 0;
    *result = cancelled ? -128 : 0;
    *data = cancelled ? 1 : 2;
}

// Lock and unlock the host's handle 0x5000 at Start (1 in the data word when the lock gave bytes).
void lockEntry(int16_t selector, void* record, intptr_t* data, int16_t* result)
{
    *result = 0;
    if (selector != 3)
        return;
    const Orvex::HostApi::HandleProcs* p = static_cast<FilterRecord*>(record)->handleProcs;
    const auto h = reinterpret_cast<Orvex::HostApi::Handle>(intptr_t(0x5000));
    *data = p->lockProc(h, 0) ? 1 : 2;
    p->unlockProc(h);
}

// Asks the size of the host's handle 0x6000, locks it and sums that many bytes, as a plug-in that
// reads a handle does; the sum is the data word.
void sizeThenLockEntry(int16_t selector, void* record, intptr_t* data, int16_t* result)
{
    *result = 0;
    if (selector != 3)
        return;
    const Orvex::HostApi::HandleProcs* p = static_cast<FilterRecord*>(record)->handleProcs;
    const auto h = reinterpret_cast<Orvex::HostApi::Handle>(intptr_t(0x6000));
    const int32_t size = p->getSizeProc(h);
    const char* bytes = p->lockProc(h, 0);
    intptr_t sum = 0;
    for (int32_t i = 0; i < size; ++i)
        sum += uint8_t(bytes[i]);
    p->unlockProc(h);
    *data = sum;
}

// GetString of 'Name' from the host's descriptor 0x77 into 16 bytes at Start; the data word is the
// text's length.
void getStringEntry(int16_t selector, void*, intptr_t* data, int16_t* result)
{
    *result = 0;
    if (selector != 3)
        return;
    const sSuites s;
    char text[16] = {};
    const auto getString = slot<OSErr (*)(PIActionDescriptor, DescriptorKeyID, char*, uint32_t)>(s.d, 27);
    *result = getString(reinterpret_cast<PIActionDescriptor>(intptr_t(0x77)), fourCC('N', 'a', 'm', 'e'), text,
                        sizeof text);
    *data = intptr_t(std::strlen(text));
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
        {"glue-invert", invertingEntry},         {"glue-params", parametersEntry},
        {"glue-handles", handlesEntry},          {"glue-actions", actionsEntry},
        {"glue-stub", stubEntry},                {"glue-free", freeEntry},
        {"glue-no-params", emptyDescriptorEntry}, {"glue-descriptor", descriptorEntry},
        {"glue-resources", resourcesEntry},      {"glue-buffers", buffersEntry},
        {"glue-suites", suitesEntry},            {"glue-not-emulated", notEmulatedEntry},
        {"glue-about-suites", aboutSuitesEntry}, {"glue-cancel", cancelEntry},
        {"glue-huge-rect", hugeRectEntry},       {"glue-lock", lockEntry},
        {"glue-get-string", getStringEntry},     {"glue-size-lock", sizeThenLockEntry},
        {"glue-crash", crashingEntry},
    };
    Orvex::Glue::setEntryPoint(0, recordingEntry);
    for (const auto& e : entries)
        if (name == e.first)
            Orvex::Glue::setEntryPoint(0, e.second);
    if (const Orvex::Glue::EntryPoint colour = bridgetest::colourEntry(name))
        Orvex::Glue::setEntryPoint(0, colour);
    // ORVEX_PEER_MASTER_PID adds a second "--master-pid=" after the host module's own.
    std::vector<char*> args(argv, argv + argc);
    std::string pidOption;
    if (const char* pid = std::getenv("ORVEX_PEER_MASTER_PID")) {
        pidOption = std::string("--master-pid=") + pid;
        args.push_back(&pidOption[0]);
    }
    args.push_back(nullptr);
    return Orvex::Glue::slave_main(int(args.size() - 1), args.data());
}
