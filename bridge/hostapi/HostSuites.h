#pragma once
// The host suites the bridge acquires by name through the SPBasic suite. Tables the bridge uses
// only in part are declared as slot arrays with the used slots named.

#include "bridge/hostapi/FilterHostApi.h"

#include <cstddef>

namespace Orvex {
namespace HostApi {

using SPErr = int32_t;

constexpr const char* kActionDescriptorSuite = "df135115-c769-11d0-8079-00c04fd7ec47";
constexpr const char* kActionReferenceSuite = "df135117-c769-11d0-8079-00c04fd7ec47";
constexpr const char* kActionControlSuite = "bc1e4d70-f953-11d0-8d9f-00c04fd5f7ee";
constexpr const char* kASZStringSuite = "AS ZString Suite";
constexpr const char* kUIHooksSuite = "Photoshop UIHooks Suite for Plug-ins";
constexpr const char* kHandleSuite = "Photoshop Handle Suite for Plug-ins";

struct SPBasicSuite
{
    SPErr (*AcquireSuite)(const char* name, int32_t version, const void** suite);
    SPErr (*ReleaseSuite)(const char* name, int32_t version);
    Boolean (*IsEqual)(const char* token1, const char* token2);
    SPErr (*AllocateBlock)(std::size_t size, void** block);
    SPErr (*FreeBlock)(void* block);
    SPErr (*ReallocateBlock)(void* block, std::size_t newSize, void** newblock);
    SPErr (*Undefined)();
};

struct PSActionDescriptorProcs
{
    OSErr (*Make)(PIActionDescriptor* descriptor);
    OSErr (*Free)(PIActionDescriptor descriptor);
    OSErr (*HasKey)(PIActionDescriptor descriptor, DescriptorKeyID key, Boolean* hasKey);
    OSErr (*PutInteger)(PIActionDescriptor descriptor, DescriptorKeyID key, int32_t value);
    OSErr (*PutFloat)(PIActionDescriptor descriptor, DescriptorKeyID key, double value);
    OSErr (*PutUnitFloat)(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorTypeID unit, double value);
    OSErr (*PutString)(PIActionDescriptor descriptor, DescriptorKeyID key, char* cstrValue);
    OSErr (*PutBoolean)(PIActionDescriptor descriptor, DescriptorKeyID key, Boolean value);
    OSErr (*PutEnumerated)(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorEnumTypeID type,
                           DescriptorEnumID value);
    OSErr (*GetInteger)(PIActionDescriptor descriptor, DescriptorKeyID key, int32_t* value);
    OSErr (*GetFloat)(PIActionDescriptor descriptor, DescriptorKeyID key, double* value);
    OSErr (*GetStringLength)(PIActionDescriptor descriptor, DescriptorKeyID key, uint32_t* length);
    OSErr (*GetString)(PIActionDescriptor descriptor, DescriptorKeyID key, char* cstrValue, uint32_t maxLength);
    OSErr (*GetEnumerated)(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorEnumTypeID* type,
                           DescriptorEnumID* value);
    OSErr (*GetZString)(PIActionDescriptor descriptor, DescriptorKeyID key, ASZString* zstring);
};

struct PSActionReferenceProcs
{
    OSErr (*Make)(PIActionReference* reference);
    OSErr (*Free)(PIActionReference reference);
    OSErr (*PutIndex)(PIActionReference reference, DescriptorTypeID desiredClass, uint32_t index);
    OSErr (*PutProperty)(PIActionReference reference, DescriptorTypeID desiredClass, DescriptorKeyID value);
    OSErr (*PutEnumerated)(PIActionReference reference, DescriptorTypeID desiredClass, DescriptorEnumTypeID type,
                           DescriptorEnumID value);
};

using SuspendHistoryCallback = OSErr (*)(void* data);
struct PSActionControlProcs
{
    OSErr (*Play)(PIActionDescriptor* result, DescriptorEventID event, PIActionDescriptor descriptor,
                  int32_t dialogOptions);
    OSErr (*Get)(PIActionDescriptor* result, PIActionReference reference);
    OSErr (*StringIDToTypeID)(char* stringID, DescriptorTypeID* typeID);
    OSErr (*SuspendHistory)(void* document, SuspendHistoryCallback callback, void* data, ASZString name);
};

constexpr int kZStringSlots = 23;
constexpr int kZStringReleaseSlot = 14;  // 1-based
struct ASZStringSuite
{
    void* entry[kZStringSlots];
    using ReleaseProc = SPErr (*)(ASZString zstring);
    ReleaseProc release() const { return reinterpret_cast<ReleaseProc>(entry[kZStringReleaseSlot - 1]); }
};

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

struct PSHandleSuite2
{
    Handle (*New)(int32_t size);
    void (*Dispose)(Handle h);
    void (*DisposeRegularHandle)(Handle h);
    void (*SetLock)(Handle h, Boolean lock, char** address, Boolean* oldLock);
    int32_t (*GetSize)(Handle h);
    OSErr (*SetSize)(Handle h, int32_t newSize);
    void (*RecoverSpace)(int32_t size);
};

}  // namespace HostApi
}  // namespace Orvex
