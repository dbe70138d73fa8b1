/*
 * Plays the host application for a filter module inside the test process: it loads the module,
 * fills a record with data and callbacks, calls the entry point one selector at a time and keeps
 * what the module asked for. Pixels reach the module in one of three ways: as pointers straight
 * into the image, as padded copies that are written back later, or through channel ports. The
 * callbacks get no context argument, so they find their host through one global pointer, which the
 * constructor sets and the destructor clears. That allows one live host at a time. A module must
 * be loaded before a selector is called.
 */
#include "FilterTestHost.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <utility>

namespace bridgetest {

using namespace Orvex::HostApi;

namespace {

// The host that the callbacks below work on. Constructing a second host while the first is alive
// would send the first one's callbacks to the second.
FilterTestHost* g_host = nullptr;

// Copies the bytes out instead of casting the pointer, so the value may lie at an address that is
// not aligned for its type.
template <class T>
T readAt(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Handles are a size word in front of the bytes.
Handle newHandle(int32_t size)
{
    // The bytes start out zeroed. A handle of size 0 still gets an address of its own, which
    // makeDescriptor uses as a key.
    auto* p = static_cast<int64_t*>(std::calloc(1, sizeof(int64_t) + size_t(size)));
    if (!p)
        return nullptr;
    *p = size;
    // Raised here and lowered in disposeHandle, so the count is back at its old value once each
    // handle made has been disposed of.
    ++g_host->handlesAlive;
    return reinterpret_cast<Handle>(p);
}
// Takes null without touching the count. If the handle stands for a descriptor, its entries go
// too, so that a later block at the same address does not inherit them.
void disposeHandle(Handle h)
{
    if (h)
        --g_host->handlesAlive;
    g_host->descriptors.erase(reinterpret_cast<PIDescriptorHandle>(h));
    std::free(h);
}
int32_t handleSize(Handle h)
{
    return h ? int32_t(*reinterpret_cast<int64_t*>(h)) : 0;
}
// The bytes start after the size word, so a caller has to go through this function and must not
// read at the handle itself. Nothing is pinned, hence the empty unlock.
char* lockHandle(Handle h, Boolean)
{
    return reinterpret_cast<char*>(h) + sizeof(int64_t);
}
void unlockHandle(Handle) {}

// ---- The action suites, backed by the host's stores.

constexpr OSErr kDescNotFound = -1701, kKeyNotFound = -1715;

using Entries = std::vector<sDescriptorEntry>;

// Descriptors, references and strings of the suites are plain numbers dressed as pointers. They
// serve as keys or are recorded, and this host does not dereference them.
uint64_t value(const void* p)
{
    return uint64_t(reinterpret_cast<uintptr_t>(p));
}

Entries* store(PIActionDescriptor d)
{
    auto it = g_host->actionDescriptors.find(value(d));
    return it == g_host->actionDescriptors.end() ? nullptr : &it->second;
}

// Numbers go up by 16 and are not handed out again, so a descriptor used after it was freed is
// reported as not found instead of hitting a newer one.
PIActionDescriptor newDescriptor(Entries entries)
{
    const uint64_t v = g_host->nextSuiteValue;
    g_host->nextSuiteValue += 0x10;
    g_host->actionDescriptors[v] = std::move(entries);
    return reinterpret_cast<PIActionDescriptor>(uintptr_t(v));
}

// Gives null both for an unknown descriptor and for a missing key. The getters ask store()
// afterwards to choose between kDescNotFound and kKeyNotFound.
const sDescriptorEntry* findKey(PIActionDescriptor d, DescriptorKeyID key)
{
    if (Entries* e = store(d))
        for (const sDescriptorEntry& x : *e)
            if (x.key == key)
                return &x;
    return nullptr;
}

OSErr put(PIActionDescriptor d, sDescriptorEntry entry)
{
    Entries* e = store(d);
    if (!e)
        return kDescNotFound;
    for (sDescriptorEntry& x : *e)
        if (x.key == entry.key) {
            // A key keeps its first position when it is set again: putting A, B and A leaves A, B
            // with the new value in A.
            x = entry;
            return noErr;
        }
    e->push_back(entry);
    return noErr;
}

OSErr descMake(PIActionDescriptor* d)
{
    *d = newDescriptor({});
    return noErr;
}
OSErr descFree(PIActionDescriptor d)
{
    // erase returns how many entries it removed, so freeing the same descriptor a second time
    // gives kDescNotFound.
    return g_host->actionDescriptors.erase(value(d)) ? OSErr(noErr) : kDescNotFound;
}
OSErr descHasKey(PIActionDescriptor d, DescriptorKeyID key, Boolean* has)
{
    if (!store(d))
        return kDescNotFound;
    *has = findKey(d, key) ? 1 : 0;
    return noErr;
}
OSErr descPutInteger(PIActionDescriptor d, DescriptorKeyID key, int32_t v)
{
    return put(d, sDescriptorEntry{key, fourCC('l', 'o', 'n', 'g'), v, 0, 0, {}});
}
OSErr descPutFloat(PIActionDescriptor d, DescriptorKeyID key, double v)
{
    return put(d, sDescriptorEntry{key, fourCC('d', 'o', 'u', 'b'), 0, 0, v, {}});
}
// The unit goes into the field that holds the type of an enumerated value.
OSErr descPutUnitFloat(PIActionDescriptor d, DescriptorKeyID key, DescriptorTypeID unit, double v)
{
    return put(d, sDescriptorEntry{key, fourCC('U', 'n', 't', 'F'), 0, unit, v, {}});
}
OSErr descPutString(PIActionDescriptor d, DescriptorKeyID key, char* text)
{
    // The text is copied up to its terminating zero, so the caller may reuse its buffer
    // afterwards.
    return put(d, sDescriptorEntry{key, fourCC('T', 'E', 'X', 'T'), 0, 0, 0, text});
}
OSErr descPutBoolean(PIActionDescriptor d, DescriptorKeyID key, Boolean v)
{
    return put(d, sDescriptorEntry{key, fourCC('b', 'o', 'o', 'l'), v, 0, 0, {}});
}
OSErr descPutEnumerated(PIActionDescriptor d, DescriptorKeyID key, DescriptorEnumTypeID type, DescriptorEnumID v)
{
    return put(d, sDescriptorEntry{key, fourCC('e', 'n', 'u', 'm'), int32_t(v), type, 0, {}});
}
// The getters do not compare the stored type. A boolean put as 1 reads as integer 1, while a float
// put as 2.5 reads as integer 0, because its value sits in another field.
OSErr descGetInteger(PIActionDescriptor d, DescriptorKeyID key, int32_t* v)
{
    const sDescriptorEntry* e = findKey(d, key);
    if (!e)
        return store(d) ? kKeyNotFound : kDescNotFound;
    *v = e->integer;
    return noErr;
}
OSErr descGetFloat(PIActionDescriptor d, DescriptorKeyID key, double* v)
{
    const sDescriptorEntry* e = findKey(d, key);
    if (!e)
        return store(d) ? kKeyNotFound : kDescNotFound;
    *v = e->number;
    return noErr;
}
// The length leaves out the terminating zero, so the buffer for descGetString needs one byte more:
// 6 for "hello".
OSErr descGetStringLength(PIActionDescriptor d, DescriptorKeyID key, uint32_t* n)
{
    const sDescriptorEntry* e = findKey(d, key);
    if (!e)
        return store(d) ? kKeyNotFound : kDescNotFound;
    *n = uint32_t(e->text.size());
    return noErr;
}
// maxLength counts the terminating zero.
OSErr descGetString(PIActionDescriptor d, DescriptorKeyID key, char* text, uint32_t maxLength)
{
    const sDescriptorEntry* e = findKey(d, key);
    if (!e)
        return store(d) ? kKeyNotFound : kDescNotFound;
    // Without room for even the terminating zero there is nothing valid to write.
    if (maxLength == 0)
        return paramErr;
    const size_t n = std::min<size_t>(e->text.size(), g_host->stringsFillMaxLength ? maxLength : maxLength - 1);
    std::memcpy(text, e->text.data(), n);
    text[n] = '\0';
    return noErr;
}
OSErr descGetEnumerated(PIActionDescriptor d, DescriptorKeyID key, DescriptorEnumTypeID* type, DescriptorEnumID* v)
{
    const sDescriptorEntry* e = findKey(d, key);
    if (!e)
        return store(d) ? kKeyNotFound : kDescNotFound;
    *type = e->enumType;
    *v = DescriptorEnumID(e->integer);
    return noErr;
}
// Hands out a made-up number built from the low 12 bits of the key: key 0x12345678 gives
// 0x7A000678. Keys that share those bits share the number, and it cannot be read as text.
OSErr descGetZString(PIActionDescriptor d, DescriptorKeyID key, ASZString* z)
{
    if (!findKey(d, key))
        return store(d) ? kKeyNotFound : kDescNotFound;
    *z = reinterpret_cast<ASZString>(uintptr_t(0x7A000000u + key % 0x1000));
    return noErr;
}

std::vector<std::string>* referenceStore(PIActionReference r)
{
    auto it = g_host->references.find(value(r));
    return it == g_host->references.end() ? nullptr : &it->second;
}
OSErr refMake(PIActionReference* r)
{
    // Shares the counter with the descriptors but adds an offset above 32 bits. A reference
    // therefore differs from the descriptor numbers, and a module that keeps it in 32 bits comes
    // back with a value the host does not know.
    const uint64_t v = g_host->nextSuiteValue + 0x200000000ull;
    g_host->nextSuiteValue += 0x10;
    g_host->references[v] = {};
    *r = reinterpret_cast<PIActionReference>(uintptr_t(v));
    return noErr;
}
OSErr refFree(PIActionReference r)
{
    return g_host->references.erase(value(r)) ? OSErr(noErr) : kDescNotFound;
}
// Notes the put twice: in the reference, which loses it when freed, and in referencePuts, where a
// test can still find it afterwards.
OSErr refPut(PIActionReference r, const std::string& what)
{
    auto* s = referenceStore(r);
    if (!s)
        return kDescNotFound;
    s->push_back(what);
    g_host->referencePuts.push_back(what);
    return noErr;
}
OSErr refPutIndex(PIActionReference r, DescriptorTypeID cls, uint32_t index)
{
    return refPut(r, "index " + std::to_string(cls) + " " + std::to_string(index));
}
OSErr refPutProperty(PIActionReference r, DescriptorTypeID cls, DescriptorKeyID key)
{
    return refPut(r, "property " + std::to_string(cls) + " " + std::to_string(key));
}
OSErr refPutEnumerated(PIActionReference r, DescriptorTypeID cls, DescriptorEnumTypeID type, DescriptorEnumID v)
{
    // Refused before anything is noted, so a put without an enum type appears in neither list.
    if (type == 0)
        return paramErr;
    return refPut(r, "enum " + std::to_string(cls) + " " + std::to_string(type) + " " + std::to_string(v));
}

// Notes the event, the descriptor's number and the options as text, in that order. The descriptor
// is not looked up, so an unknown one is accepted as well.
OSErr controlPlay(PIActionDescriptor* result, DescriptorEventID event, PIActionDescriptor d, int32_t options)
{
    g_host->played.push_back(std::to_string(event) + " " + std::to_string(value(d)) + " " + std::to_string(options));
    // This event makes the call fail and still hands out a descriptor holding a message. On both
    // paths the result stays in the host's store until the module frees it.
    if (event == fourCC('f', 'a', 'i', 'l')) {
        *result = newDescriptor({sDescriptorEntry{fourCC('M', 's', 'g', 'e'), fourCC('T', 'E', 'X', 'T'), 0, 0, 0,
                                                  "the host says no"}});
        return -25;
    }
    *result = newDescriptor({sDescriptorEntry{fourCC('R', 's', 'l', 't'), fourCC('l', 'o', 'n', 'g'), options, 0, 0, {}}});
    return noErr;
}
// Answers with the number of puts the reference received: after one property and one enum the
// count is 2.
OSErr controlGet(PIActionDescriptor* result, PIActionReference r)
{
    const auto* s = referenceStore(r);
    if (!s)
        return kDescNotFound;
    *result = newDescriptor({sDescriptorEntry{fourCC('C', 'n', 't', ' '), fourCC('l', 'o', 'n', 'g'),
                                              int32_t(s->size()), 0, 0, {}}});
    return noErr;
}
// The type id of a string id: its length with the top bit set (a value above 31 bits).
OSErr controlStringIDToTypeID(char* id, DescriptorTypeID* type)
{
    // The text is kept because the type id cannot tell two strings of equal length apart: "abc"
    // and "xyz" both give 0x80000003.
    g_host->stringIDs.emplace_back(id);
    *type = 0x80000000u | uint32_t(std::strlen(id));
    return noErr;
}
// Runs the callback at once, on the caller's thread, before returning.
OSErr controlSuspendHistory(void* document, SuspendHistoryCallback callback, void* data, ASZString name)
{
    if (!document)
        return paramErr;
    // Noted ahead of the callback, so code running inside it already finds the document and the
    // name.
    g_host->suspendDocument = value(document);
    g_host->suspendName = value(name);
    ++g_host->suspendCallbacks;
    // The callback's result is kept for the test and does not reach the module, which gets noErr
    // whatever the callback returned.
    g_host->suspendCallbackResult = callback(data);
    return noErr;
}

// Each release adds an entry, so a string released twice shows up twice.
SPErr zstringRelease(ASZString z)
{
    g_host->releasedZStrings.push_back(value(z));
    return 0;
}
// This number lies above those descGetZString can give, which end at 0x7A000FFF, so a test can
// tell the two sources apart in the list of releases.
SPErr uiGetPluginName(SPPluginRef plugin, ASZString* name)
{
    if (!plugin)
        return paramErr;
    *name = reinterpret_cast<ASZString>(uintptr_t(0x7A00BEEFu));
    return 0;
}

// The procs the host filter module calls; the other slots stay empty.
const PSActionDescriptorProcs kDescriptorSuite = [] {
    PSActionDescriptorProcs s{};
    s.Make = descMake;
    s.Free = descFree;
    s.HasKey = descHasKey;
    s.PutInteger = descPutInteger;
    s.PutFloat = descPutFloat;
    s.PutUnitFloat = descPutUnitFloat;
    s.PutString = descPutString;
    s.PutBoolean = descPutBoolean;
    s.PutEnumerated = descPutEnumerated;
    s.GetInteger = descGetInteger;
    s.GetFloat = descGetFloat;
    s.GetStringLength = descGetStringLength;
    s.GetString = descGetString;
    s.GetEnumerated = descGetEnumerated;
    s.GetZString = descGetZString;
    return s;
}();
const PSActionReferenceProcs kReferenceSuite = [] {
    PSActionReferenceProcs s{};
    s.Make = refMake;
    s.Free = refFree;
    s.PutIndex = refPutIndex;
    s.PutProperty = refPutProperty;
    s.PutEnumerated = refPutEnumerated;
    return s;
}();
const PSActionControlProcs kControlSuite = [] {
    PSActionControlProcs s{};
    s.Play = controlPlay;
    s.Get = controlGet;
    s.StringIDToTypeID = controlStringIDToTypeID;
    s.SuspendHistory = controlSuspendHistory;
    return s;
}();

const ASZStringSuite& zstringSuite()
{
    static ASZStringSuite s = [] {
        ASZStringSuite z{};
        // Slots are numbered from 1 while the array starts at 0. The entries are untyped, hence
        // the cast.
        z.entry[kZStringReleaseSlot - 1] = reinterpret_cast<void*>(zstringRelease);
        return z;
    }();
    return s;
}
const PSUIHooksSuite& uiHooksSuite()
{
    static PSUIHooksSuite s = [] {
        PSUIHooksSuite u{};
        u.entry[kUIHooksGetPluginNameSlot - 1] = reinterpret_cast<void*>(uiGetPluginName);
        return u;
    }();
    return s;
}

// Both name and version must match; a known name with another version gives null. The three action
// suites are the current host's own copies, so changing a proc there affects that host alone,
// while the other two suites are shared.
const void* suiteNamed(const std::string& name, int32_t version)
{
    if (name == kActionDescriptorSuite && version == 2)
        return &g_host->descriptorSuite;
    if (name == kActionReferenceSuite && version == 2)
        return &g_host->referenceSuite;
    if (name == kActionControlSuite && version == 2)
        return &g_host->controlSuite;
    if (name == kASZStringSuite && version == 1)
        return &zstringSuite();
    if (name == kUIHooksSuite && version == 1)
        return &uiHooksSuite();
    return nullptr;
}

SPErr acquireSuite(const char* name, int32_t version, const void** suite)
{
    // Counted before the outcome is known, so refused and unknown suites count as acquires too.
    ++g_host->suiteCalls[name].acquires;
    const auto refused = g_host->refusedSuites.find(name);
    if (refused != g_host->refusedSuites.end()) {
        *suite = &kDescriptorSuite;  // a host may leave anything in the slot when it refuses
        return refused->second;
    }
    *suite = suiteNamed(name, version);
    return *suite ? 0 : fourCC('!', 's', 'u', 'i');
}
// Succeeds for any name. Comparing releases with acquires is left to the test.
SPErr releaseSuite(const char* name, int32_t)
{
    ++g_host->suiteCalls[name].releases;
    return 0;
}

// Answers two properties. A text comes back as a new handle that the caller has to dispose of, a
// number through the simple pointer.
OSErr getProperty(uint32_t signature, uint32_t key, int32_t, intptr_t* simple, Handle* complex)
{
    if (signature != fourCC('8', 'B', 'I', 'M'))
        return paramErr;
    // With an empty title, or no place for a handle, control falls to the check below, which
    // refuses the key.
    if (key == fourCC('t', 'i', 't', 'l') && complex && !g_host->title.empty()) {
        const std::string& text = g_host->title;
        *complex = newHandle(int32_t(text.size()));
        // The handle holds just the characters, without a terminating zero; its size gives the
        // length.
        std::memcpy(lockHandle(*complex, 0), text.data(), text.size());
        return noErr;
    }
    if (key != fourCC('n', 'm', 'b', 'r'))
        return paramErr;
    *simple = 4242;
    return noErr;
}

// Looks up without creating an empty list, which indexing the container directly would do.
std::vector<Handle>* resourcesOf(ResType type)
{
    auto it = g_host->resources.find(type);
    return it == g_host->resources.end() ? nullptr : &it->second;
}
int16_t countResources(ResType type)
{
    const std::vector<Handle>* r = resourcesOf(type);
    return r ? int16_t(r->size()) : int16_t(0);
}
// Indexes run from 1: with three resources 1 to 3 are served, while 0 and 4 give null. The handle
// still belongs to the host.
Handle getResource(ResType type, int16_t index)
{
    const std::vector<Handle>* r = resourcesOf(type);
    return r && index >= 1 && size_t(index) <= r->size() ? (*r)[size_t(index - 1)] : nullptr;
}
// Later resources move down by one. After deleting index 1 of three, the old second is the new
// first, so a loop that removes them all has to go from the last to the first or keep deleting
// index 1.
void deleteResource(ResType type, int16_t index)
{
    std::vector<Handle>* r = resourcesOf(type);
    if (!r || index < 1 || size_t(index) > r->size())
        return;
    disposeHandle((*r)[size_t(index - 1)]);
    r->erase(r->begin() + (index - 1));
}
// Stores a copy, so the caller keeps its own handle and still has to dispose of it.
OSErr addResource(ResType type, Handle data)
{
    const int32_t size = handleSize(data);
    Handle copy = newHandle(size);
    std::memcpy(lockHandle(copy, 0), lockHandle(data, 0), size_t(size));
    g_host->resources[type].push_back(copy);
    return noErr;
}

// Converts by doubling every component, with gamut information.
OSErr colorServices(ColorServicesInfo* info)
{
    if (info->infoSize != 56 || info->selector != 1)
        return paramErr;
    for (int16_t& c : info->colorComponents)
        c = int16_t(c * 2);
    info->resultGamutInfoValid = 1;
    info->resultInGamut = 1;
    return noErr;
}

constexpr int16_t kRGBSpace = 0, kCMYKSpace = 2, kChosenSpace = -1;

// RGB to CMYK by the textbook formula on 0..255: K = 255 - max(R, G, B), each ink
// (255 - c - K) * 255 / (255 - K), rounded. Fully saturated colours lie outside the press gamut.
OSErr rgbToCmyk(ColorServicesInfo& info)
{
    int16_t* c = info.colorComponents;
    // Both extremes are taken before the loop writes over the components, as the gamut test at the
    // end needs the old values.
    const int hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
    const int k = 255 - hi, d = 255 - k;
    // For (200, 100, 50), k is 55 and d is 200, which gives inks 0, 128 and 191 after adding half
    // the divisor. Black has d = 0 and takes zero inks, which avoids the division.
    for (int i = 0; i < 3; ++i)
        c[i] = int16_t(d ? ((255 - c[i] - k) * 255 + d / 2) / d : 0);
    c[3] = int16_t(k);
    info.resultGamutInfoValid = 1;
    // The spread reaches 255 just when one component is 0 and another is 255, as in (255, 0, 10).
    info.resultInGamut = hi - lo < 255;
    return noErr;
}

// The user takes the colour the picker opened with, each component raised by the prompt's length.
OSErr pickColour(ColorServicesInfo& info, int promptLength)
{
    // Lets a test run code of its own at the moment when a real picker would be open.
    if (g_host->whilePicking)
        g_host->whilePicking();
    // A prompt of "abc" raises all four components by 3. Without a prompt the colour comes back
    // unchanged.
    for (int16_t& c : info.colorComponents)
        c = int16_t(c + promptLength);
    // The caller left the choice of space to the picker, so it is told which space the components
    // are in. This host stays with the source space.
    if (info.resultSpace == kChosenSpace)
        info.resultSpace = info.sourceSpace;
    return noErr;
}

// The document's RGB at the point (the high byte of 16-bit samples).
OSErr samplePoint(ColorServicesInfo& info, const Point16& p)
{
    FilterTestHost& host = *g_host;
    // Columns 0 to width - 1 and rows 0 to height - 1 are valid; a point at h == width is already
    // outside.
    if (p.h < 0 || p.v < 0 || p.h >= host.width || p.v >= host.height)
        return paramErr;
    for (int i = 0; i < 3; ++i) {
        // Planes 0, 1 and 2 are taken as red, green and blue, so the image needs at least three
        // planes.
        info.colorComponents[i] = host.sample(i, p.h, p.v)[host.bytesPerSample - 1];
    }
    info.colorComponents[3] = 0;
    info.resultSpace = kRGBSpace;
    return noErr;
}

// 0 the foreground, 1 the background colour of the record.
OSErr specialColour(ColorServicesInfo& info, int32_t id)
{
    if (id != 0 && id != 1)
        return paramErr;
    // The record holds these colours as bytes, so they widen to the 16-bit components without
    // scaling.
    const uint8_t* rgb = id == 0 ? g_host->record.foreColor : g_host->record.backColor;
    for (int i = 0; i < 3; ++i)
        info.colorComponents[i] = rgb[i];
    info.colorComponents[3] = 0;
    info.resultSpace = kRGBSpace;
    return noErr;
}

// Records the request as the host received it, then answers as a small host would.
OSErr serveColour(ColorServicesInfo* info)
{
    // The request has to be copied before it is answered, because the answers write into the same
    // structure. Requests that end in an error are recorded as well.
    FilterTestHost::sColourCall call;
    call.selector = info->selector;
    call.sourceSpace = info->sourceSpace;
    call.resultSpace = info->resultSpace;
    std::copy(info->colorComponents, info->colorComponents + 4, call.components);
    // The prompt is a counted string whose first byte is the length: 3, 'a', 'b', 'c' gives "abc".
    const auto* prompt = static_cast<const uint8_t*>(info->selectorParameter);
    if (info->selector == 0 && prompt)
        call.prompt.assign(reinterpret_cast<const char*>(prompt) + 1, prompt[0]);
    // The parameter's meaning depends on the selector: a pointer to the prompt for 0, a pointer to
    // a point for 2, and for 3 the number itself in place of a pointer. It must not be read before
    // the selector has been checked.
    if (info->selector == 2)
        call.point = *static_cast<const Point16*>(info->selectorParameter);
    if (info->selector == 3)
        call.special = int32_t(intptr_t(info->selectorParameter));
    g_host->colourCalls.push_back(call);
    switch (info->selector) {
    case 0: return pickColour(*info, int(call.prompt.size()));
    case 1:
        return info->sourceSpace == kRGBSpace && info->resultSpace == kCMYKSpace ? rgbToCmyk(*info)
                                                                                 : colorServices(info);
    case 2: return samplePoint(*info, call.point);
    case 3: return specialColour(*info, call.special);
    default: return paramErr;
    }
}

// Position of one read pass. It works on its own copy of the entries, so the descriptor may be
// disposed of or changed while reading goes on.
struct sReader
{
    std::vector<sDescriptorEntry> entries;
    size_t next = 0;
    // Set by getKey and null until then. It points into entries, which must therefore not change
    // during the pass.
    const sDescriptorEntry* current = nullptr;
};

// An unknown descriptor gives a null token. The key array is ignored; the entries come in stored
// order whatever keys the module expects.
PIReadDescriptor openRead(PIDescriptorHandle d, DescriptorKeyIDArray)
{
    auto it = g_host->descriptors.find(d);
    if (it == g_host->descriptors.end())
        return nullptr;
    auto* r = new sReader;
    r->entries = it->second;
    return r;
}
OSErr closeRead(PIReadDescriptor token)
{
    delete static_cast<sReader*>(token);
    return noErr;
}
// Steps to the next entry and returns 0 after the last one. The value getters read the entry found
// here, so each value has to be fetched before the next getKey.
Boolean getKey(PIReadDescriptor token, DescriptorKeyID* key, DescriptorTypeID* type, int32_t* flags)
{
    auto* r = static_cast<sReader*>(token);
    if (r->next >= r->entries.size())
        return 0;
    r->current = &r->entries[r->next++];
    *key = r->current->key;
    *type = r->current->type;
    *flags = 0;
    return 1;
}
// Needs a getKey that returned 1 on this token before it.
const sDescriptorEntry& current(PIReadDescriptor token)
{
    return *static_cast<sReader*>(token)->current;
}
OSErr getInteger(PIReadDescriptor t, int32_t* v)
{
    *v = current(t).integer;
    return noErr;
}
OSErr getFloat(PIReadDescriptor t, double* v)
{
    *v = current(t).number;
    return noErr;
}
OSErr getBoolean(PIReadDescriptor t, Boolean* v)
{
    *v = Boolean(current(t).integer);
    return noErr;
}
OSErr getEnumerated(PIReadDescriptor t, DescriptorEnumID* v)
{
    *v = DescriptorEnumID(current(t).integer);
    return noErr;
}
// The caller owns the new handle, which has no terminating zero. Empty text gives a handle of size
// 0, not null.
OSErr getText(PIReadDescriptor t, Handle* v)
{
    const std::string& text = current(t).text;
    *v = newHandle(int32_t(text.size()));
    std::memcpy(lockHandle(*v, 0), text.data(), text.size());
    return noErr;
}

// The token is a vector on the heap that closeWrite deletes, so each openWrite needs its
// closeWrite.
PIWriteDescriptor openWrite()
{
    return new std::vector<sDescriptorEntry>;
}
std::vector<sDescriptorEntry>& writer(PIWriteDescriptor t)
{
    return *static_cast<std::vector<sDescriptorEntry>*>(t);
}
// Turns the collected entries into a descriptor handle that the caller receives. The token is
// invalid afterwards.
OSErr closeWrite(PIWriteDescriptor t, PIDescriptorHandle* d)
{
    *d = g_host->makeDescriptor(writer(t));
    delete &writer(t);
    return noErr;
}
// Appends without looking for the key, so a key written twice appears twice when read. The
// overload for action descriptors replaces the entry instead.
OSErr put(PIWriteDescriptor t, sDescriptorEntry e)
{
    writer(t).push_back(std::move(e));
    return noErr;
}
OSErr putInteger(PIWriteDescriptor t, DescriptorKeyID key, int32_t v)
{
    return put(t, sDescriptorEntry{key, fourCC('l', 'o', 'n', 'g'), v, 0, 0, {}});
}
OSErr putFloat(PIWriteDescriptor t, DescriptorKeyID key, const double* v)
{
    return put(t, sDescriptorEntry{key, fourCC('d', 'o', 'u', 'b'), 0, 0, *v, {}});
}
OSErr putBoolean(PIWriteDescriptor t, DescriptorKeyID key, Boolean v)
{
    return put(t, sDescriptorEntry{key, fourCC('b', 'o', 'o', 'l'), v, 0, 0, {}});
}
OSErr putEnumerated(PIWriteDescriptor t, DescriptorKeyID key, DescriptorTypeID type, DescriptorEnumID v)
{
    return put(t, sDescriptorEntry{key, fourCC('e', 'n', 'u', 'm'), int32_t(v), type, 0, {}});
}
OSErr putText(PIWriteDescriptor t, DescriptorKeyID key, Handle h)
{
    // The text must be copied before the handle is disposed of in the next step.
    sDescriptorEntry e{key, fourCC('T', 'E', 'X', 'T'), 0, 0, 0, lockHandle(h, 0)};  // zero-terminated
    // The handle passes to the host with this call; the module must neither use nor dispose of it
    // afterwards.
    disposeHandle(h);
    return put(t, e);
}
// The first byte is the length, which limits this form to 255 characters.
OSErr putString(PIWriteDescriptor t, DescriptorKeyID key, const uint8_t* counted)
{
    // integer -1 marks the short form
    return put(t, sDescriptorEntry{key, fourCC('T', 'E', 'X', 'T'), -1, 0, 0,
                                   std::string(reinterpret_cast<const char*>(counted + 1), counted[0])});
}

}  // namespace

PIDescriptorHandle FilterTestHost::makeDescriptor(const std::vector<sDescriptorEntry>& entries)
{
    // The handle carries no bytes; its address is the key under which the entries are kept. It
    // counts as a living handle until someone disposes of it.
    auto d = reinterpret_cast<PIDescriptorHandle>(newHandle(0));
    descriptors[d] = entries;
    return d;
}

// Gives the module the scripting parameters, with a descriptor to read or null for none. The
// record points at members of this host, so they are valid as long as the host lives.
void FilterTestHost::enableDescriptorParameters(PIDescriptorHandle descriptor)
{
    // the procs the host filter module calls; the other slots stay empty
    m_read = ReadDescriptorProcs{};
    m_read.readDescriptorProcsVersion = 1;
    m_read.numReadDescriptorProcs = 18;
    m_read.openReadDescriptorProc = openRead;
    m_read.closeReadDescriptorProc = closeRead;
    m_read.getKeyProc = getKey;
    m_read.getIntegerProc = getInteger;
    m_read.getFloatProc = getFloat;
    m_read.getBooleanProc = getBoolean;
    m_read.getEnumeratedProc = getEnumerated;
    m_read.getTextProc = getText;
    m_write = WriteDescriptorProcs{};
    m_write.writeDescriptorProcsVersion = 1;
    m_write.numWriteDescriptorProcs = 16;
    m_write.openWriteDescriptorProc = openWrite;
    m_write.closeWriteDescriptorProc = closeWrite;
    m_write.putIntegerProc = putInteger;
    m_write.putFloatProc = putFloat;
    m_write.putBooleanProc = putBoolean;
    m_write.putEnumeratedProc = putEnumerated;
    m_write.putTextProc = putText;
    m_write.putStringProc = putString;
    descriptorParameters.descriptorParametersVersion = 0;
    descriptorParameters.recordInfo = 1;
    descriptorParameters.descriptor = descriptor;
    descriptorParameters.readDescriptorProcs = &m_read;
    descriptorParameters.writeDescriptorProcs = &m_write;
    record.descriptorParameters = &descriptorParameters;
}

// Splits the property list into its entries. It starts with a 16-bit version, which must be 1, has
// the count at byte 6 and the first property at byte 10. Malformed input gives an empty list, not
// the part read so far.
std::vector<sPiPLProperty> parsePiPL(const uint8_t* p, size_t size)
{
    std::vector<sPiPLProperty> out;
    if (size < 10 || readAt<int16_t>(p) != 1)
        return {};
    const int32_t count = readAt<int32_t>(p + 6);
    size_t at = 10;
    for (int32_t i = 0; i < count; ++i) {
        // Each property needs 16 bytes for vendor, key, id and length before its data.
        if (at + 16 > size)
            return {};
        sPiPLProperty prop;
        prop.vendor = readAt<uint32_t>(p + at);
        prop.key = readAt<uint32_t>(p + at + 4);
        prop.id = readAt<int32_t>(p + at + 8);
        const int32_t length = readAt<int32_t>(p + at + 12);
        at += 16;
        // The sign is checked first, since a negative length would become huge as size_t. Data
        // comes in multiples of four bytes.
        if (length < 0 || length % 4 != 0 || at + size_t(length) > size)
            return {};
        prop.data.assign(p + at, p + at + length);
        at += size_t(length);
        out.push_back(prop);
    }
    // The properties must fill the block exactly: one with 4 data bytes needs a size of 10 + 16 +
    // 4 = 30, and a size of 31 gives an empty list.
    return at == size ? out : std::vector<sPiPLProperty>{};
}

// Three interleaved colour planes; 16 bits select the 48-bit mode, other depths the plain RGB
// mode.
FilterTestHost::FilterTestHost(int w, int h, int bits)
    : FilterTestHost(sImageShape{w, h, bits, bits == 16 ? plugInModeRGB48 : plugInModeRGBColor, 3})
{
}

FilterTestHost::FilterTestHost(const sImageShape& shape)
    : width(shape.width), height(shape.height), bytesPerSample(shape.bits / 8),
      planes(shape.colourPlanes + (shape.transparency ? 1 : 0) + shape.extraPlanes), planar(shape.planar),
      m_maskPadding(shape.maskPadding)
{
    // Comes first because the callbacks and the handle functions reach the host through this
    // pointer.
    g_host = this;
    descriptorSuite = kDescriptorSuite;
    referenceSuite = kReferenceSuite;
    controlSuite = kControlSuite;
    m_hostThread = std::this_thread::get_id();
    // A width of 100 with three 16-bit planes and 4 bytes of padding gives 604 bytes interleaved,
    // but 204 planar, where a row holds one plane.
    rowBytes = width * (planar ? 1 : planes) * bytesPerSample + shape.padding;
    planeSize = planar ? size_t(rowBytes) * size_t(height) : 0;
    // Four different margins, so swapped edges or axes show up. The image has to be more than 14
    // rows high and 18 columns wide for the selection to hold any pixel.
    selection = VRect{5, 7, height - 9, width - 11};
    fillImage();
    // Clears the whole record, so the values that depend on the shape have to be written after it.
    setupRecord();
    m_colourPlanes = shape.colourPlanes;
    record.imageMode = shape.mode;
    // Extra planes are left out here but included in the member planes, which describes the stored
    // image. The planes lie in the order colour, transparency, extra.
    record.planes = int16_t(shape.colourPlanes + (shape.transparency ? 1 : 0));
    record.inTransparencyMask = record.outTransparencyMask = shape.transparency ? 1 : 0;
    record.inLayerPlanes = record.outLayerPlanes = int16_t(shape.colourPlanes);
    record.inNonLayerPlanes = record.outNonLayerPlanes = int16_t(shape.extraPlanes);
    if (shape.bigDocument) {
        bigDocument.PluginUsing32BitCoordinates = 1;
        bigDocument.imageSize32 = bigDocument.wholeSize32 = VPoint{height, width};
        bigDocument.filterRect32 = selection;
        record.bigDocumentData = &bigDocument;
    }
    // Needs the colour plane count and the transparency flag set above.
    if (shape.channelPorts)
        enableChannelPorts();
    copiesBuffers = shape.buffered;
    if (shape.noDepth)
        record.depth = 0;
    if (shape.profile) {
        std::ifstream in(std::string(ORVEX_TESTDATA_DIR) + "/icc/" + shape.profile, std::ios::binary);
        giveProfile(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
}

// Builds a block laid out like the host's handles: a size word, then the bytes rounded up to whole
// words. 13 bytes take 1 + 2 = 3 words. The vector owns the memory, so this handle must not go to
// disposeHandle.
void FilterTestHost::giveProfile(const std::vector<uint8_t>& bytes)
{
    m_profileHandle.assign(1 + (bytes.size() + 7) / 8, 0);
    m_profileHandle[0] = int64_t(bytes.size());
    std::memcpy(m_profileHandle.data() + 1, bytes.data(), bytes.size());
    record.iCCprofileData = reinterpret_cast<Handle>(m_profileHandle.data());
    record.iCCprofileSize = int32_t(bytes.size());
    record.canUseICCProfiles = 1;
}

// Reads the block the module was given, so a change the module made to it shows here.
std::vector<uint8_t> FilterTestHost::profileBytes() const
{
    if (m_profileHandle.empty())
        return {};
    const auto* p = reinterpret_cast<const uint8_t*>(m_profileHandle.data() + 1);
    return std::vector<uint8_t>(p, p + m_profileHandle[0]);
}

// The module stays loaded, as hosts keep their filter modules until they exit.
FilterTestHost::~FilterTestHost()
{
    // disposeHandle erases the entry from the map as well, which is why the loop takes the first
    // one each time instead of iterating.
    while (!descriptors.empty())
        disposeHandle(reinterpret_cast<Handle>(descriptors.begin()->first));
    // Some entries may be null, which disposeHandle accepts.
    for (auto& r : resources)
        for (Handle h : r.second)
            disposeHandle(h);
    g_host = nullptr;
}

void FilterTestHost::fillImage()
{
    // The fill value stays in the row padding, so a write past the end of a row shows when the
    // image is compared with its earlier state.
    image.assign(planar ? planeSize * size_t(planes) : size_t(rowBytes) * size_t(height), 0xEE);  // padding stays
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* s = sample(p, x, y);
                // the byte pattern of interleaved rows, whatever the layout
                const int b = (x * planes + p) * bytesPerSample;
                // Four-byte samples are floats from 0 to 1, as arbitrary bytes could form
                // infinities or NaN. With three planes, plane 0 at x = 1, y = 2 has b = 12 and
                // gets (84 + 26) / 255.
                if (bytesPerSample == 4) {
                    const float v = float((b * 7 + y * 13) % 256) / 255.0f;
                    std::memcpy(s, &v, 4);
                } else {
                    // Each byte of a sample gets its own value. With three 8-bit planes, plane 0
                    // at x = 3, y = 2 has b = 9, so the byte is (63 + 26) ^ 1 = 88.
                    for (int i = 0; i < bytesPerSample; ++i)
                        s[i] = uint8_t(((b + i) * 7 + y * 13) ^ ((b + i) >> 3));
                }
            }
    // The reference for later comparison, also read by sampleBefore.
    before = image;
    // Must be set before select, which allocates the mask from it.
    maskRowBytes = width + m_maskPadding;
    select(selection);
}

// Sets the selection as a hard-edged mask, 0xFF inside and 0 outside, and as the record's bounding
// rectangle. Bottom and right are exclusive.
void FilterTestHost::select(const VRect& rect)
{
    selection = rect;
    paintMask([&](int x, int y) {
        return uint8_t(y >= rect.top && y < rect.bottom && x >= rect.left && x < rect.right ? 0xFF : 0);
    });
    record.filterRect = Rect16{int16_t(selection.top), int16_t(selection.left), int16_t(selection.bottom),
                               int16_t(selection.right)};
}

// Rebuilds the whole mask from a function of x and y, for soft or irregular selections. The
// selection rectangle is left as it was.
void FilterTestHost::paintMask(const std::function<uint8_t(int, int)>& value)
{
    m_mask.assign(size_t(maskRowBytes) * size_t(height), 0xEE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            m_mask[size_t(y) * size_t(maskRowBytes) + size_t(x)] = value(x, y);
}

void FilterTestHost::setupRecord()
{
    // Whatever is not set below is zero or null, which tells the module that the host does not
    // offer it.
    std::memset(&record, 0, sizeof record);
    record.abortProc = testAbort;
    record.progressProc = progress;
    // past 16 bits a host tells the sizes in its big-document record only
    record.imageSize = Point16{int16_t(std::min(height, 32767)), int16_t(std::min(width, 32767))};
    record.wholeSize = record.imageSize;
    record.planes = 3;
    record.filterRect = Rect16{int16_t(selection.top), int16_t(selection.left), int16_t(selection.bottom),
                               int16_t(selection.right)};
    record.haveMask = 1;
    record.hostSig = fourCC('8', 'B', 'I', 'M');
    record.imageMode = bytesPerSample == 2 ? plugInModeRGB48 : plugInModeRGBColor;
    record.depth = bytesPerSample * 8;
    // Fixed-point with 16 fraction bits, so this is 72.0.
    record.imageHRes = record.imageVRes = 72 << 16;
    record.platformData = &m_platform;
    record.advanceState = advanceState;
    m_handles.handleProcsVersion = 1;
    m_handles.numHandleProcs = 8;
    m_handles.newProc = newHandle;
    m_handles.disposeProc = disposeHandle;
    m_handles.getSizeProc = handleSize;
    m_handles.lockProc = lockHandle;
    m_handles.unlockProc = unlockHandle;
    record.handleProcs = &m_handles;
    m_basic.AcquireSuite = acquireSuite;
    m_basic.ReleaseSuite = releaseSuite;
    record.sSPBasic = &m_basic;
    m_properties.propertyProcsVersion = 1;
    m_properties.numPropertyProcs = 2;
    m_properties.getPropertyProc = getProperty;
    record.propertyProcs = &m_properties;
    m_resources.resourceProcsVersion = 3;
    m_resources.numResourceProcs = 4;
    m_resources.countProc = countResources;
    m_resources.getProc = getResource;
    m_resources.deleteProc = deleteResource;
    m_resources.addProc = addResource;
    // Three resources without data: they are counted, but getResource gives null for each.
    resources[fourCC('a', 'b', 'c', 'd')].assign(3, nullptr);
    record.resourceProcs = &m_resources;
    record.colorServices = serveColour;
}

// Loads the module and finds its entry point through its own property list. On false m_error tells
// why; after a later step failed the library stays open until unload.
bool FilterTestHost::load(const std::string& path)
{
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a later call.
    // RTLD_LOCAL keeps the module's symbols from serving libraries loaded afterwards.
    m_module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_module) {
        m_error = ::dlerror();
        return false;
    }
    const auto* pipl = static_cast<const uint8_t*>(::dlsym(m_module, "PiPL_16000"));
    const auto* size = static_cast<const uint32_t*>(::dlsym(m_module, "PiPL_16000_size"));
    if (!pipl || !size) {
        m_error = "no PiPL";
        return false;
    }
    // A malformed list comes back empty and so ends below as "not a filter module".
    m_pipl = parsePiPL(pipl, *size);
    std::string entry;
    bool filter = false;
    for (const sPiPLProperty& p : m_pipl) {
        if (p.key == fourCC('k', 'i', 'n', 'd') && p.data.size() == 4)
            filter = readAt<uint32_t>(p.data.data()) == fourCC('8', 'B', 'F', 'M');
        // The name is padded with zeros to a multiple of four, so it ends at the first zero, or at
        // the end of the data if there is none.
        if (p.key == fourCC('8', '6', '6', '4'))
            entry.assign(reinterpret_cast<const char*>(p.data.data()), strnlen(reinterpret_cast<const char*>(p.data.data()), p.data.size()));
    }
    if (!filter) {
        m_error = "not a filter module";
        return false;
    }
    m_entry = reinterpret_cast<PluginEntryProc>(::dlsym(m_module, entry.c_str()));
    if (!m_entry) {
        m_error = "no entry point " + entry;
        return false;
    }
    return true;
}

// Closes the module when a test asks for it; the destructor does not. The pointers are cleared, so
// a second call does nothing, and load must run again before the next selector.
void FilterTestHost::unload()
{
    if (m_module)
        ::dlclose(m_module);
    m_module = nullptr;
    m_entry = nullptr;
}

// Runs one selector and returns the module's result. The member data is passed each time, so what
// the module stores there lasts from one selector to the next.
int16_t FilterTestHost::call(int16_t selector)
{
    int16_t result = 0;
    if (selector == filterSelectorAbout) {
        // the about record and the host's bytes right after it, to see that nothing writes there
        struct sAboutBlock
        {
            AboutRecord about;
            uint8_t after[1024];
        } block{};
        // A known pattern makes a write beyond the about record visible.
        std::fill(std::begin(block.after), std::end(block.after), uint8_t(0xC3));
        block.about.platformData = &m_platform;
        block.about.sSPBasic = &m_basic;
        const sAboutBlock given = block;
        m_entry(selector, &block.about, &data, &result);
        const auto* now = reinterpret_cast<const uint8_t*>(&block);
        const auto* was = reinterpret_cast<const uint8_t*>(&given);
        aboutWrites = 0;
        // Counts each byte that differs from the copy, in the record itself as well as in the
        // bytes behind it.
        for (size_t i = 0; i < sizeof block; ++i)
            aboutWrites += now[i] != was[i] ? 1 : 0;
    } else {
        m_entry(selector, &record, &data, &result);
        // The output of the last request has no following advanceState to write it back, so a
        // successful selector does it here.
        if (copiesBuffers && result == noErr)
            commitOutput();
        m_outPending = false;  // a failed or cancelled selector's output is dropped
    }
    return result;
}

namespace {

// A new buffer at a new address, the old one overwritten first.
void renew(std::vector<uint8_t>& bytes, size_t size)
{
    // Code that still reads through an old pointer finds this pattern, if the memory is still
    // mapped, and not plausible pixels.
    std::fill(bytes.begin(), bytes.end(), uint8_t(0xA5));
    // Allocated while the old buffer is still alive, so the two addresses differ. The old one is
    // freed when fresh goes out of scope after the swap.
    std::vector<uint8_t> fresh(size, uint8_t(0x5A));
    bytes.swap(fresh);
}

}  // namespace

// Writes the module's output buffer back into the image. Rectangle and planes come from the moment
// the buffer was given, as the module may have put its next request into the record since.
void FilterTestHost::commitOutput()
{
    if (!m_outPending)
        return;
    // Cleared first, so one buffer is written back once.
    m_outPending = false;
    ++commits;
    const Rect16& r = m_out.rect;
    const int n = m_out.hi - m_out.lo + 1;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (int p = 0; p < n; ++p)
                std::memcpy(sample(m_out.lo + p, x, y),
                            m_out.bytes.data() + size_t(y - r.top) * size_t(m_out.rowBytes) +
                                (size_t(x - r.left) * size_t(n) + size_t(p)) * size_t(bytesPerSample),
                            size_t(bytesPerSample));
}

// The requested planes of each rectangle copied out of the image, rows padded by 3 bytes.
void FilterTestHost::giveBuffers()
{
    FilterRecord& r = record;
    // Copies a rectangle of planes lo to hi into a fresh interleaved buffer, whatever the image's
    // own layout, and remembers the request for commitOutput.
    auto fill = [this](sHostBuffer& b, const Rect16& rect, int lo, int hi) {
        const int n = hi - lo + 1, w = rect.right - rect.left, h = rect.bottom - rect.top;
        b.rect = rect;
        b.lo = lo;
        b.hi = hi;
        // Ten pixels of three 16-bit planes give 63 bytes instead of 60, so a module that computes
        // the row length itself and ignores the record's value lands on wrong pixels.
        b.rowBytes = w * n * bytesPerSample + 3;
        renew(b.bytes, size_t(b.rowBytes) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int p = 0; p < n; ++p)
                    std::memcpy(b.bytes.data() + size_t(y) * size_t(b.rowBytes) +
                                    (size_t(x) * size_t(n) + size_t(p)) * size_t(bytesPerSample),
                                sample(lo + p, rect.left + x, rect.top + y), size_t(bytesPerSample));
        return b.bytes.data();
    };
    if (r.inRect.right > r.inRect.left && r.inHiPlane < planes) {
        r.inData = fill(m_in, r.inRect, r.inLoPlane, r.inHiPlane);
        r.inRowBytes = m_in.rowBytes;
        r.inColumnBytes = (r.inHiPlane - r.inLoPlane + 1) * bytesPerSample;
        r.inPlaneBytes = bytesPerSample;
    }
    // The output buffer starts with the image's present pixels, so those the module leaves alone
    // are written back unchanged.
    if (r.outRect.right > r.outRect.left && r.outHiPlane < planes) {
        r.outData = fill(m_out, r.outRect, r.outLoPlane, r.outHiPlane);
        r.outRowBytes = m_out.rowBytes;
        r.outColumnBytes = (r.outHiPlane - r.outLoPlane + 1) * bytesPerSample;
        r.outPlaneBytes = bytesPerSample;
        m_outPending = true;
    }
    if (r.maskRect.right > r.maskRect.left) {
        const Rect16 m = r.maskRect;
        m_maskCopy.rowBytes = m.right - m.left + 3;
        renew(m_maskCopy.bytes, size_t(m_maskCopy.rowBytes) * size_t(m.bottom - m.top));
        for (int y = m.top; y < m.bottom; ++y)
            std::memcpy(m_maskCopy.bytes.data() + size_t(y - m.top) * size_t(m_maskCopy.rowBytes),
                        m_mask.data() + size_t(y) * size_t(maskRowBytes) + size_t(m.left), size_t(m.right - m.left));
        r.maskData = m_maskCopy.bytes.data();
        r.maskRowBytes = m_maskCopy.rowBytes;
    }
}

// Switches the module from advanceState to channel ports. Ports are small numbers in place of
// pointers: plane + 1 for a plane and 100 for the selection, which readPixels and writeBasePixels
// turn back.
void FilterTestHost::enableChannelPorts()
{
    m_ports.channelPortProcsVersion = 1;
    m_ports.numChannelPortProcs = 3;
    m_ports.readPixelsProc = readPixels;
    m_ports.writeBasePixelsProc = writeBasePixels;
    m_ports.readPortForWritePortProc = readPortForWritePort;
    // With three colour planes and transparency, ports 1 to 4 are set up. Extra planes get none.
    const int owned = m_colourPlanes + (record.inTransparencyMask ? 1 : 0);
    for (int i = 0; i < owned; ++i) {
        m_channels[i].port = m_channels[i].writePort = reinterpret_cast<void*>(intptr_t(i + 1));
        // The list links the colour channels alone; the transparency channel is reached through
        // targetTransparency.
        m_channels[i].next = i + 1 < m_colourPlanes ? &m_channels[i + 1] : nullptr;
        m_channels[i].depth = bytesPerSample * 8;
    }
    m_document.targetTransparency = record.inTransparencyMask ? &m_channels[m_colourPlanes] : nullptr;
    m_selection.port = reinterpret_cast<void*>(intptr_t(100));
    m_document.targetCompositeChannels = &m_channels[0];
    m_document.selection = &m_selection;
    record.channelPortProcs = &m_ports;
    record.documentInfo = &m_document;
    record.reservedAfterBigDocument = &m_document;  // a host of interface version 10 or later
    // Without this proc a module cannot fall back to the other way of getting pixels.
    // disableChannelPorts puts it back.
    record.advanceState = nullptr;
}

size_t FilterTestHost::offsetOf(int plane, int x, int y) const
{
    // Planar, with 100-byte rows and planes of 5000 bytes: plane 2 at x = 4, y = 1 lies at 10000 +
    // 100 + 4 = 10104.
    if (planar)
        return size_t(plane) * planeSize + size_t(y) * size_t(rowBytes) + size_t(x) * size_t(bytesPerSample);
    // Interleaved, with three 8-bit planes and 300-byte rows, the same sample lies at 300 + 4 * 3
    // + 2 = 314. Coordinates are not checked here.
    return size_t(y) * size_t(rowBytes) + (size_t(x) * size_t(planes) + size_t(plane)) * size_t(bytesPerSample);
}

uint8_t* FilterTestHost::sample(int plane, int x, int y)
{
    return image.data() + offsetOf(plane, x, y);
}

const uint8_t* FilterTestHost::sampleBefore(int plane, int x, int y) const
{
    return before.data() + offsetOf(plane, x, y);
}

void FilterTestHost::disableChannelPorts()
{
    record.channelPortProcs = nullptr;
    record.documentInfo = nullptr;
    record.reservedAfterBigDocument = nullptr;
    record.advanceState = advanceState;
}

int16_t FilterTestHost::readPixels(void* port, const PSScaling*, const VRect* rect, const PixelMemoryDesc* d,
                                   VRect* wrote)
{
    FilterTestHost& h = *g_host;
    // Counted from 1 and including refused reads, so shortReadAt = 1 means the first call.
    const int call = ++h.portReads;
    const intptr_t id = reinterpret_cast<intptr_t>(port);
    const int bpc = d->depth / 8;
    // A plane has to be read in its own depth, as nothing is converted. The selection is exempt
    // from that test because it is served as one byte per pixel.
    if (!h.insideImage(*rect) || (id != 100 && (id < 1 || id > h.record.planes || bpc != h.bytesPerSample)))
        return paramErr;
    VRect served = *rect;
    // Delivers less than was asked: 10 rows with shortRows = 3 give 7. The lower bounds keep the
    // rectangle from turning inside out, and wrote reports what was really served.
    if (call == h.shortReadAt) {
        served.bottom = std::max(served.top, served.bottom - h.shortRows);
        served.right = std::max(served.left, served.right - h.shortColumns);
    }
    for (int y = served.top; y < served.bottom; ++y)
        for (int x = served.left; x < served.right; ++x) {
            // The descriptor counts in bits, so the steps are divided by 8. Positions are relative
            // to the requested rectangle, and a short read leaves the rest of the buffer
            // untouched.
            uint8_t* to = static_cast<uint8_t*>(d->data) + size_t(y - rect->top) * size_t(d->rowBits / 8) +
                          size_t(x - rect->left) * size_t(d->colBits / 8) + size_t(d->bitOffset / 8);
            if (id == 100)
                *to = h.m_mask[size_t(y) * size_t(h.maskRowBytes) + size_t(x)];
            else
                std::memcpy(to, h.sample(int(id - 1), x, y), size_t(bpc));
        }
    *wrote = served;
    return noErr;
}

int16_t FilterTestHost::writeBasePixels(void* port, const VRect* rect, const PixelMemoryDesc* s)
{
    FilterTestHost& h = *g_host;
    ++h.portWrites;
    const int plane = int(reinterpret_cast<intptr_t>(port) - 1);
    const int bpc = s->depth / 8;
    // The selection's port 100 would be plane 99 and is refused, so the mask can be read but not
    // written through the ports.
    if (plane < 0 || plane >= h.record.planes || bpc != h.bytesPerSample || !h.insideImage(*rect))
        return paramErr;
    for (int y = rect->top; y < rect->bottom; ++y)
        for (int x = rect->left; x < rect->right; ++x) {
            const uint8_t* from = static_cast<const uint8_t*>(s->data) + size_t(y - rect->top) * size_t(s->rowBits / 8) +
                                  size_t(x - rect->left) * size_t(s->colBits / 8) + size_t(s->bitOffset / 8);
            // Goes straight into the image; nothing waits for a commit on this path.
            std::memcpy(h.sample(plane, x, y), from, size_t(bpc));
        }
    return noErr;
}

// Right and bottom may equal the image's size, as they are exclusive. Empty rectangles within the
// bounds count as inside, inverted ones do not.
bool FilterTestHost::insideImage(const VRect& r) const
{
    return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom && r.right <= width && r.bottom <= height;
}

// Reading and writing share a port, so a module reads back what it has just written.
int16_t FilterTestHost::readPortForWritePort(void** readPort, void* writePort)
{
    *readPort = writePort;
    return noErr;
}

int16_t FilterTestHost::advanceState()
{
    FilterTestHost& h = *g_host;
    const int call = ++h.advanceCalls;
    if (h.faultInAdvanceState)
        *static_cast<volatile int*>(nullptr) = 1;
    FilterRecord& r = h.record;
    const int bps = h.bytesPerSample;
    // Cleared before anything can fail, so neither an error nor an empty request leaves pointers
    // from the previous one.
    r.inData = r.outData = r.maskData = nullptr;
    if (h.copiesBuffers) {
        // Must precede the renewals, which destroy the output buffer, and the injected failure
        // below, so that output from the previous step is kept even when this call fails.
        h.commitOutput();
        renew(h.m_in.bytes, 0);
        renew(h.m_out.bytes, 0);
        renew(h.m_maskCopy.bytes, 0);
    }
    if (call == h.failAdvanceAt)
        return h.advanceError;
    // a rectangle past the image's edges, or planes it does not have, is no request a host serves
    auto bad = [&h](const VRect& q, int lo, int hi) { return q.right > q.left && (!h.insideImage(q) || lo < 0 || lo > hi); };
    // a host of big documents reads their 32-bit rectangles
    const BigDocumentStruct* big = r.bigDocumentData;
    auto wide = [](const Rect16& q) { return VRect{q.top, q.left, q.bottom, q.right}; };
    const VRect in = big ? big->inRect32 : wide(r.inRect), out = big ? big->outRect32 : wide(r.outRect);
    const VRect mask = big ? big->maskRect32 : wide(r.maskRect);
    // All three rectangles are checked before any is served, so a refused request gets no data at
    // all. An empty one passes whatever its planes are.
    if (bad(in, r.inLoPlane, r.inHiPlane) || bad(out, r.outLoPlane, r.outHiPlane) || bad(mask, 0, 0)) {
        ++h.refusedRects;
        return paramErr;
    }
    if (h.copiesBuffers) {
        h.giveBuffers();
        // Reports success without data on the chosen call, counted from 1.
        if (call == h.nullDataAt)
            r.inData = r.outData = r.maskData = nullptr;
        if (h.afterAdvance)
            h.afterAdvance(r);
        return noErr;
    }
    // Steps to the next pixel and to the next plane: 6 and 2 bytes for three interleaved 16-bit
    // planes, 2 bytes and a whole plane for planar ones.
    const int32_t column = (h.planar ? 1 : h.planes) * bps, plane = h.planar ? int32_t(h.planeSize) : bps;
    // An empty rectangle, or a high plane beyond the last one, leaves the pointer null while the
    // call still succeeds.
    if (in.right > in.left && r.inHiPlane < h.planes) {
        r.inData = h.sample(r.inLoPlane, in.left, in.top);
        r.inRowBytes = h.rowBytes;
        r.inColumnBytes = column;
        r.inPlaneBytes = plane;
    }
    if (out.right > out.left && r.outHiPlane < h.planes) {
        // Points into the image itself, so the module's writes take effect at once and a failed
        // selector does not undo them.
        r.outData = h.sample(r.outLoPlane, out.left, out.top);
        r.outRowBytes = h.rowBytes;
        r.outColumnBytes = column;
        r.outPlaneBytes = plane;
    }
    if (mask.right > mask.left) {
        r.maskData = h.m_mask.data() + size_t(mask.top) * size_t(h.maskRowBytes) + size_t(mask.left);
        r.maskRowBytes = h.maskRowBytes;
    }
    if (call == h.nullDataAt)
        r.inData = r.outData = r.maskData = nullptr;
    // Runs last, so the test's hook sees the record as the module will and may still change it.
    if (h.afterAdvance)
        h.afterAdvance(r);
    return noErr;
}

// May be called from any thread of the module; a call from a thread other than the one that built
// the host is remembered in the flag.
void FilterTestHost::progress(int32_t done, int32_t total)
{
    g_host->lastDone = done;
    g_host->lastTotal = total;
    ++g_host->progressCalls;
    if (std::this_thread::get_id() != g_host->m_hostThread)
        g_host->progressOffHostThread = true;
}

// Does not abort unless the test asked for it. Then it holds the module until a first progress
// call has come, and aborts after that.
uint8_t FilterTestHost::testAbort()
{
    if (!g_host->abortAfterProgress)
        return 0;
    // Bounds the wait, as no progress can arrive if the thread that would report it is the one
    // waiting here. In that case the answer is 0.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (g_host->progressCalls.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    return g_host->progressCalls.load() > 0 ? 1 : 0;
}

}  // namespace bridgetest
