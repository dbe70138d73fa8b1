/*
 * Declares the host's function tables as plain structs whose member order is the binary contract:
 * a caller reaches a proc by its offset, so a member moved or dropped shifts the slots behind it.
 * Control starts at SPBasicSuite, whose AcquireSuite takes a name and a version and hands back one
 * of the other tables as an untyped pointer. The caller then casts that pointer to the struct that
 * belongs to the name. The action and handle tables are spelled out proc by proc, while the
 * ZString and UI hooks tables are raw slots with a typed accessor for the one that is used.
 */
#pragma once
// The host suites the bridge acquires by name through the SPBasic suite. Tables the bridge uses
// only in part are declared as slot arrays with the used slots named.

#include "bridge/hostapi/FilterHostApi.h"

#include <cstddef>

namespace Orvex {
namespace HostApi {

using SPErr = int32_t;

// A suite is found by this text alone, so it has to match the host's spelling exactly. The
// descriptor and reference names differ in a single digit, df135115 against df135117, and a mix-up
// would yield a table with other procs in the same slots.
constexpr const char* kActionDescriptorSuite = "df135115-c769-11d0-8079-00c04fd7ec47";
constexpr const char* kActionReferenceSuite = "df135117-c769-11d0-8079-00c04fd7ec47";
constexpr const char* kActionControlSuite = "bc1e4d70-f953-11d0-8d9f-00c04fd5f7ee";
constexpr const char* kASZStringSuite = "AS ZString Suite";
constexpr const char* kUIHooksSuite = "Photoshop UIHooks Suite for Plug-ins";
constexpr const char* kHandleSuite = "Photoshop Handle Suite for Plug-ins";

// A suite stays acquired until ReleaseSuite is called with the same name and version, so a caller
// keeps both values beside the table pointer.
struct SPBasicSuite
{
    // The table comes back through a const void** with no type information: the name and version
    // passed in decide which struct the pointer may be cast to.
    SPErr (*AcquireSuite)(const char* name, int32_t version, const void** suite);
    SPErr (*ReleaseSuite)(const char* name, int32_t version);
    Boolean (*IsEqual)(const char* token1, const char* token2);
    SPErr (*AllocateBlock)(std::size_t size, void** block);
    // Takes blocks that came from this suite's AllocateBlock or ReallocateBlock; memory from new
    // or malloc belongs to another allocator.
    SPErr (*FreeBlock)(void* block);
    // The block may move, so after a success the address in newblock replaces the old one, which
    // must not be used again.
    SPErr (*ReallocateBlock)(void* block, std::size_t newSize, void** newblock);
    SPErr (*Undefined)();
};

// The three action suites in the host's slot order (version 2). The bridge's host half calls the
// procs it forwards by name; the plug-in half offers a glue proc in every slot.
using PIActionList = void*;
// Fifty slots, each one function pointer, so slot n starts at (n - 1) * sizeof(void*): with 8-byte
// pointers GetZString, slot 43, is at byte 336. The return value carries only the error; results
// go through the pointer arguments.
struct PSActionDescriptorProcs
{
    OSErr (*Make)(PIActionDescriptor* descriptor);
    OSErr (*Free)(PIActionDescriptor descriptor);
    OSErr (*GetType)(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorTypeID* type);
    OSErr (*GetKey)(PIActionDescriptor descriptor, uint32_t index, DescriptorKeyID* key);
    OSErr (*HasKey)(PIActionDescriptor descriptor, DescriptorKeyID key, Boolean* hasKey);
    OSErr (*GetCount)(PIActionDescriptor descriptor, uint32_t* count);
    OSErr (*IsEqual)(PIActionDescriptor first, PIActionDescriptor second, Boolean* isEqual);
    OSErr (*Erase)(PIActionDescriptor descriptor, DescriptorKeyID key);
    OSErr (*Clear)(PIActionDescriptor descriptor);
    // The single-value put procs fill slots 10 to 22 and their get procs follow from 23. The
    // distance within a pair is not constant, because GetStringLength has no put partner:
    // PutInteger and GetInteger are 13 slots apart (10 and 23), PutString and GetString 14 (13 and
    // 27).
    OSErr (*PutInteger)(PIActionDescriptor descriptor, DescriptorKeyID key, int32_t value);
    OSErr (*PutFloat)(PIActionDescriptor descriptor, DescriptorKeyID key, double value);
    OSErr (*PutUnitFloat)(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorUnitID unit, double value);
    OSErr (*PutString)(PIActionDescriptor descriptor, DescriptorKeyID key, char* cstrValue);
    OSErr (*PutBoolean)(PIActionDescriptor descriptor, DescriptorKeyID key, Boolean value);
    OSErr (*PutList)(PIActionDescriptor descriptor, DescriptorKeyID key, PIActionList value);
    OSErr (*PutObject)(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorClassID type,
                       PIActionDescriptor value);
    OSErr (*PutGlobalObject)(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorClassID type,
                             PIActionDescriptor value);
    OSErr (*PutEnumerated)(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorEnumTypeID type,
                           DescriptorEnumID value);
    OSErr (*PutReference)(PIActionDescriptor descriptor, DescriptorKeyID key, PIActionReference value);
    OSErr (*PutClass)(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorClassID value);
    OSErr (*PutGlobalClass)(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorClassID value);
    OSErr (*PutAlias)(PIActionDescriptor descriptor, DescriptorKeyID key, Handle value);
    OSErr (*GetInteger)(PIActionDescriptor descriptor, DescriptorKeyID key, int32_t* value);
    OSErr (*GetFloat)(PIActionDescriptor descriptor, DescriptorKeyID key, double* value);
    OSErr (*GetUnitFloat)(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorUnitID* unit, double* value);
    // Lets a caller size its buffer before GetString, whose maxLength is the capacity of that
    // buffer in bytes.
    OSErr (*GetStringLength)(PIActionDescriptor descriptor, DescriptorKeyID key, uint32_t* length);
    OSErr (*GetString)(PIActionDescriptor descriptor, DescriptorKeyID key, char* cstrValue, uint32_t maxLength);
    OSErr (*GetBoolean)(PIActionDescriptor descriptor, DescriptorKeyID key, Boolean* value);
    OSErr (*GetList)(PIActionDescriptor descriptor, DescriptorKeyID key, PIActionList* value);
    OSErr (*GetObject)(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorClassID* type,
                       PIActionDescriptor* value);
    OSErr (*GetGlobalObject)(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorClassID* type,
                             PIActionDescriptor* value);
    OSErr (*GetEnumerated)(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorEnumTypeID* type,
                           DescriptorEnumID* value);
    OSErr (*GetReference)(PIActionDescriptor descriptor, DescriptorKeyID key, PIActionReference* value);
    OSErr (*GetClass)(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorClassID* value);
    OSErr (*GetGlobalClass)(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorClassID* value);
    OSErr (*GetAlias)(PIActionDescriptor descriptor, DescriptorKeyID key, Handle* value);
    OSErr (*HasKeys)(PIActionDescriptor descriptor, DescriptorKeyIDArray keys, Boolean* hasKeys);
    OSErr (*PutIntegers)(PIActionDescriptor descriptor, DescriptorKeyID key, uint32_t count, int32_t* values);
    OSErr (*GetIntegers)(PIActionDescriptor descriptor, DescriptorKeyID key, uint32_t count, int32_t* values);
    OSErr (*AsHandle)(PIActionDescriptor descriptor, PIDescriptorHandle* value);
    OSErr (*HandleToDescriptor)(PIDescriptorHandle value, PIActionDescriptor* descriptor);
    OSErr (*PutZString)(PIActionDescriptor descriptor, DescriptorKeyID key, ASZString zstring);
    OSErr (*GetZString)(PIActionDescriptor descriptor, DescriptorKeyID key, ASZString* zstring);
    OSErr (*PutData)(PIActionDescriptor descriptor, DescriptorKeyID key, int32_t length, void* value);
    OSErr (*GetDataLength)(PIActionDescriptor descriptor, DescriptorKeyID key, int32_t* length);
    // Takes no capacity argument, so the buffer must already have room for the length that
    // GetDataLength reports.
    OSErr (*GetData)(PIActionDescriptor descriptor, DescriptorKeyID key, void* value);
    OSErr (*PutInteger64)(PIActionDescriptor descriptor, DescriptorKeyID key, int64_t value);
    OSErr (*GetInteger64)(PIActionDescriptor descriptor, DescriptorKeyID key, int64_t* value);
    // A second way to make a descriptor, yet it stands at slot 49 and not beside Make: the layout
    // follows slot numbers, not topics.
    OSErr (*MakeWithClass)(PIActionDescriptor* descriptor, DescriptorClassID descriptorClass);
    OSErr (*GetDescriptorClass)(PIActionDescriptor descriptor, DescriptorClassID* descriptorClass);
};

// Twenty-one slots. A reference names its target by a class plus one form, such as a name, an
// index or an identifier; GetForm tells which form is held and so which of the getters applies.
struct PSActionReferenceProcs
{
    OSErr (*Make)(PIActionReference* reference);
    OSErr (*Free)(PIActionReference reference);
    OSErr (*GetForm)(PIActionReference reference, DescriptorClassID* form);
    OSErr (*GetDesiredClass)(PIActionReference reference, DescriptorClassID* desiredClass);
    OSErr (*PutName)(PIActionReference reference, DescriptorClassID desiredClass, char* cstrValue);
    OSErr (*PutIndex)(PIActionReference reference, DescriptorClassID desiredClass, uint32_t index);
    OSErr (*PutIdentifier)(PIActionReference reference, DescriptorClassID desiredClass, uint32_t identifier);
    // The offset is signed, unlike the index and the identifier, because it counts from the
    // current item in either direction.
    OSErr (*PutOffset)(PIActionReference reference, DescriptorClassID desiredClass, int32_t offset);
    OSErr (*PutEnumerated)(PIActionReference reference, DescriptorClassID desiredClass, DescriptorEnumTypeID type,
                           DescriptorEnumID value);
    OSErr (*PutProperty)(PIActionReference reference, DescriptorClassID desiredClass, DescriptorKeyID value);
    OSErr (*PutClass)(PIActionReference reference, DescriptorClassID desiredClass);
    OSErr (*GetNameLength)(PIActionReference reference, uint32_t* length);
    OSErr (*GetName)(PIActionReference reference, char* name, uint32_t maxLength);
    OSErr (*GetIndex)(PIActionReference reference, uint32_t* index);
    OSErr (*GetIdentifier)(PIActionReference reference, uint32_t* identifier);
    OSErr (*GetOffset)(PIActionReference reference, int32_t* offset);
    OSErr (*GetEnumerated)(PIActionReference reference, DescriptorEnumTypeID* type, DescriptorEnumID* value);
    OSErr (*GetProperty)(PIActionReference reference, DescriptorKeyID* value);
    // References nest: this steps outward to the enclosing element, which comes back as a
    // reference of its own.
    OSErr (*GetContainer)(PIActionReference reference, PIActionReference* value);
    OSErr (*PutNameZString)(PIActionReference reference, DescriptorClassID desiredClass, ASZString zstring);
    OSErr (*GetNameZString)(PIActionReference reference, ASZString* zstring);
};

using SuspendHistoryCallback = OSErr (*)(void* data);
// Eight slots. The plug-in half hands out a longer table whose first eight entries follow this
// order.
struct PSActionControlProcs
{
    OSErr (*Play)(PIActionDescriptor* result, DescriptorEventID event, PIActionDescriptor descriptor,
                  int32_t dialogOptions);
    OSErr (*Get)(PIActionDescriptor* result, PIActionReference reference);
    OSErr (*StringIDToTypeID)(char* stringID, DescriptorTypeID* typeID);
    OSErr (*TypeIDToStringID)(DescriptorTypeID typeID, char* stringID, uint32_t maxLength);
    OSErr (*AddNotify)(SPPluginRef plugin, DescriptorEventID event, void* proc, void* data);
    OSErr (*RemoveNotify)(SPPluginRef plugin, DescriptorEventID event);
    // The host runs the callback before this call returns and passes data to it unchanged. The
    // glue proc that fills this slot takes the document argument as an action reference.
    OSErr (*SuspendHistory)(void* document, SuspendHistoryCallback callback, void* data, ASZString name);
    OSErr (*MakeStringAlias)(char* newAlias, char* existingName);
};

constexpr int kZStringSlots = 23;
// Counting from one, slot 14 is entry[13]; the accessor does the subtraction, so this number must
// not be used as an index directly.
constexpr int kZStringReleaseSlot = 14;  // 1-based
struct ASZStringSuite
{
    // A void* has the size of a proc pointer on the platforms this is built for, which lets the
    // host's table be read through this array with no signatures for the other slots.
    void* entry[kZStringSlots];
    using ReleaseProc = SPErr (*)(ASZString zstring);
    // The entry is returned as it stands, so the table must come from a successful acquire before
    // this is called.
    ReleaseProc release() const { return reinterpret_cast<ReleaseProc>(entry[kZStringReleaseSlot - 1]); }
};

// The used slot is also the last one: slot 8 is entry[7], so a smaller slot count would put the
// read outside the array.
constexpr int kUIHooksSlots = 8;
constexpr int kUIHooksGetPluginNameSlot = 8;  // 1-based
struct PSUIHooksSuite
{
    void* entry[kUIHooksSlots];
    using GetPluginNameProc = SPErr (*)(SPPluginRef plugin, ASZString* name);
    GetPluginNameProc getPluginName() const
    {
        return reinterpret_cast<GetPluginNameProc>(entry[kUIHooksGetPluginNameSlot - 1]);
    }
};

// A handle refers to its bytes indirectly: a caller locks it with SetLock, works through the
// address it gets, and then restores the lock state.
struct PSHandleSuite2
{
    Handle (*New)(int32_t size);
    void (*Dispose)(Handle h);
    void (*DisposeRegularHandle)(Handle h);
    // Serves for locking and unlocking alike. The former state comes back in oldLock, so that a
    // caller can put it back instead of unlocking a handle that was locked before.
    void (*SetLock)(Handle h, Boolean lock, char** address, Boolean* oldLock);
    int32_t (*GetSize)(Handle h);
    // Resizing may move the bytes, so an address taken before the call has to be fetched again.
    OSErr (*SetSize)(Handle h, int32_t newSize);
    void (*RecoverSpace)(int32_t size);
};

}  // namespace HostApi
}  // namespace Orvex
