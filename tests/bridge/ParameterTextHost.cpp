/*
 * Implements a fake host's handle and descriptor procs over process-wide state. The constructor
 * puts the procs into tables, hangs the tables on a filter record and makes that record current;
 * code under test then opens a writer, puts values and closes it, and the values land in one list
 * that written() returns. Handles are heap objects entered in a live set, so a test can count what
 * was not given back. Because the list, the set, the refusal switches and the key answers are
 * shared by all instances, the destructor has to put them back before the next host is made.
 */
#include "ParameterTextHost.h"

#include "bridge/host/HostCallState.h"

#include <cstring>
#include <memory>
#include <set>

namespace Orvex::BridgeTest {

using namespace HostApi;

namespace {

// A Handle from this host is the address of this object, not a pointer to a data pointer, so the
// bytes are reached through lockHandle and not by dereferencing the handle.
struct HeapHandle
{
    std::vector<char> bytes;
};

std::set<HeapHandle*>& handles()
{
    static std::set<HeapHandle*> live;
    return live;
}

std::vector<WrittenEntry>& entries()
{
    static std::vector<WrittenEntry> written;
    return written;
}

// Only its address is used, as a writer that is not null; the put procs ignore which writer they
// get.
int writerToken = 0;

bool g_noNew = false, g_noLock = false;

struct KeyAnswers
{
    uint32_t type = 0;
    long count = 0, asked = 0;
    int closed = 0;
} g_keys;

PIReadDescriptor openReader(PIDescriptorHandle, DescriptorKeyIDArray)
{
    return reinterpret_cast<PIReadDescriptor>(&g_keys);
}

OSErr closeReader(PIReadDescriptor)
{
    ++g_keys.closed;
    return noErr;
}

Boolean getKey(PIReadDescriptor, DescriptorKeyID* key, DescriptorTypeID* type, int32_t* flags)
{
    // The refused question is counted too: with count 2 the calls see 0, 1 and 2, the third
    // returns false, and asked ends at 3.
    if (g_keys.asked++ >= g_keys.count)
        return false;
    *key = 0x416D6E74;  // 'Amnt'
    *type = g_keys.type;
    *flags = 0;
    return true;
}

OSErr getInteger(PIReadDescriptor, int32_t* value)
{
    *value = 5;
    return noErr;
}

OSErr getFloat(PIReadDescriptor, double* value)
{
    *value = 0.5;
    return noErr;
}

Handle newHandle(int32_t size)
{
    if (g_noNew)
        return nullptr;
    auto* h = new HeapHandle{std::vector<char>(size_t(size > 0 ? size : 0))};
    handles().insert(h);
    return reinterpret_cast<Handle>(h);
}

void disposeHandle(Handle h)
{
    auto* heap = reinterpret_cast<HeapHandle*>(h);
    // The erase decides whether to delete, so a null, foreign or already disposed handle is
    // ignored instead of freed twice.
    if (handles().erase(heap))
        delete heap;
}

int32_t handleSize(Handle h)
{
    return int32_t(reinterpret_cast<HeapHandle*>(h)->bytes.size());
}

char* lockHandle(Handle h, Boolean)
{
    if (g_noLock)
        return nullptr;
    return reinterpret_cast<HeapHandle*>(h)->bytes.data();
}

void unlockHandle(Handle) {}

void record(uint32_t key, char kind, std::string value)
{
    entries().push_back({key, kind, std::move(value)});
}

PIWriteDescriptor openWriter()
{
    // Entries are dropped at the next open, not at close, which keeps those of a failed write
    // readable.
    entries().clear();
    return &writerToken;
}

// The new descriptor is an ordinary live handle that passes to the caller. While refuseHandles
// withholds handles, it is null although the result stays noErr.
OSErr closeWriter(PIWriteDescriptor, PIDescriptorHandle* descriptor)
{
    *descriptor = reinterpret_cast<PIDescriptorHandle>(newHandle(8));
    return noErr;
}

OSErr putInteger(PIWriteDescriptor, DescriptorKeyID key, int32_t value)
{
    record(key, 'i', std::to_string(value));
    return noErr;
}

OSErr putFloat(PIWriteDescriptor, DescriptorKeyID key, const double* value)
{
    record(key, 'f', std::to_string(*value));
    // std::to_string keeps six decimals, so 1e-7 is recorded as "0.000000"; number holds the exact
    // value.
    entries().back().number = *value;
    return noErr;
}

OSErr putBoolean(PIWriteDescriptor, DescriptorKeyID key, Boolean value)
{
    record(key, 'b', value ? "1" : "0");
    return noErr;
}

OSErr putEnumerated(PIWriteDescriptor, DescriptorKeyID key, DescriptorTypeID type, DescriptorEnumID value)
{
    record(key, 'e', std::to_string(type) + ' ' + std::to_string(value));
    return noErr;
}

OSErr putString(PIWriteDescriptor, DescriptorKeyID key, const uint8_t* counted)
{
    // The first byte is the length: 3, 'a', 'b', 'c' gives "abc", and zero bytes inside are kept.
    record(key, 's', std::string(reinterpret_cast<const char*>(counted + 1), counted[0]));
    return noErr;
}

OSErr putText(PIWriteDescriptor, DescriptorKeyID key, Handle value)
{
    const std::vector<char>& bytes = reinterpret_cast<HeapHandle*>(value)->bytes;
    // The text ends at its first zero byte or, without one, at the handle's size.
    record(key, 't', std::string(bytes.data(), strnlen(bytes.data(), bytes.size())));
    // The put takes the handle over, so the caller must not dispose of it again; the bytes were
    // copied just before.
    disposeHandle(value);
    return noErr;
}

}  // namespace

ParameterTextHost::ParameterTextHost()
{
    handleProcs_.newProc = newHandle;
    handleProcs_.disposeProc = disposeHandle;
    handleProcs_.getSizeProc = handleSize;
    handleProcs_.lockProc = lockHandle;
    handleProcs_.unlockProc = unlockHandle;
    writeProcs_.openWriteDescriptorProc = openWriter;
    writeProcs_.closeWriteDescriptorProc = closeWriter;
    writeProcs_.putIntegerProc = putInteger;
    writeProcs_.putFloatProc = putFloat;
    writeProcs_.putBooleanProc = putBoolean;
    writeProcs_.putEnumeratedProc = putEnumerated;
    writeProcs_.putStringProc = putString;
    writeProcs_.putTextProc = putText;
    parameters_.writeDescriptorProcs = &writeProcs_;
    // This handle counts as live from the start, so liveHandles() is 1 before anything is written.
    parameters_.descriptor = reinterpret_cast<PIDescriptorHandle>(newHandle(8));
    record_.handleProcs = &handleProcs_;
    record_.descriptorParameters = &parameters_;
    entries().clear();
    Thunk::hostCall().currentFilterRecord = &record_;
}

void ParameterTextHost::answerKeys(uint32_t type, long count)
{
    g_keys = KeyAnswers{type, count, 0, 0};
    // the procs in their table's order: open, close, key, integer, float; the thirteen others null
    readProcs_ = ReadDescriptorProcs{0,       0,       openReader, closeReader, getKey,  getInteger, getFloat,
                                     nullptr, nullptr, nullptr,    nullptr,     nullptr, nullptr,    nullptr,
                                     nullptr, nullptr, nullptr,    nullptr,     nullptr, nullptr};
    // Until this call the record has no read procs at all, as a host that offers no reading.
    parameters_.readDescriptorProcs = &readProcs_;
}

long ParameterTextHost::keysAsked() const
{
    return g_keys.asked;
}

int ParameterTextHost::readersClosed() const
{
    return g_keys.closed;
}

void ParameterTextHost::refuseHandles(bool noNew, bool noLock)
{
    g_noNew = noNew;
    g_noLock = noLock;
}

ParameterTextHost::~ParameterTextHost()
{
    g_noNew = g_noLock = false;
    g_keys = KeyAnswers{};
    // The record is a member of this object, so the global pointer must not outlive it.
    Thunk::hostCall().currentFilterRecord = nullptr;
    for (HeapHandle* h : handles())
        delete h;
    handles().clear();
    entries().clear();
}

const std::vector<WrittenEntry>& ParameterTextHost::written() const
{
    return entries();
}

int ParameterTextHost::liveHandles() const
{
    return int(handles().size());
}

}  // namespace Orvex::BridgeTest
