#pragma once
// The host's action descriptor, action reference and action control suites as the plug-in
// acquires them: tables in the host's slot order whose glue procs forward each call to the host
// filter module as one request; the host's descriptors, references and ZStrings stay opaque
// values here. Procs that are not emulated end the process; the trailing placeholder slots
// return -1. Main thread of the plug-in process.

#include "bridge/hostapi/HostSuites.h"

namespace Orvex {
namespace Glue {

constexpr int kActionDescriptorSlots = 53;  // 50 procs, 3 placeholders
constexpr int kActionReferenceSlots = 21;
constexpr int kActionControlSlots = 15;     // 8 procs, 7 placeholders

// A table of slots, 1-based in the comments of the procs below.
template <int N>
struct GlueSuiteTable
{
    void* entry[N];
};

// What glueSPAcquireSuite hands out for the three names at version 2.
const GlueSuiteTable<kActionDescriptorSlots>* glueActionDescriptorSuite();
const GlueSuiteTable<kActionReferenceSlots>* glueActionReferenceSuite();
const GlueSuiteTable<kActionControlSlots>* glueActionControlSuite();

using HostApi::ASZString;
using HostApi::Boolean;
using HostApi::DescriptorClassID;
using HostApi::DescriptorEnumID;
using HostApi::DescriptorEnumTypeID;
using HostApi::DescriptorEventID;
using HostApi::DescriptorKeyID;
using HostApi::DescriptorTypeID;
using HostApi::DescriptorUnitID;
using HostApi::OSErr;
using HostApi::PIActionDescriptor;
using HostApi::PIActionReference;

// Forwarded procs of the action descriptor suite (slot).
OSErr glueMake(PIActionDescriptor* descriptor);                                                   // 1
OSErr glueFree(PIActionDescriptor descriptor);                                                    // 2
OSErr glueHasKey(PIActionDescriptor descriptor, DescriptorKeyID key, Boolean* hasKey);            // 5
OSErr gluePutInteger(PIActionDescriptor descriptor, DescriptorKeyID key, int32_t value);          // 10
OSErr gluePutFloat(PIActionDescriptor descriptor, DescriptorKeyID key, double value);             // 11
OSErr gluePutUnitFloat(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorUnitID unit,
                       double value);                                                             // 12
OSErr gluePutString(PIActionDescriptor descriptor, DescriptorKeyID key, char* text);              // 13
OSErr gluePutBoolean(PIActionDescriptor descriptor, DescriptorKeyID key, Boolean value);          // 14
OSErr gluePutEnumerated(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorEnumTypeID type,
                        DescriptorEnumID value);                                                  // 18
OSErr glueGetInteger(PIActionDescriptor descriptor, DescriptorKeyID key, int32_t* value);         // 23
OSErr glueGetFloat(PIActionDescriptor descriptor, DescriptorKeyID key, double* value);            // 24
OSErr glueGetStringLength(PIActionDescriptor descriptor, DescriptorKeyID key, uint32_t* length);  // 26
OSErr glueGetString(PIActionDescriptor descriptor, DescriptorKeyID key, char* text, uint32_t maxLength);  // 27
OSErr glueGetEnumerated(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorEnumTypeID* type,
                        DescriptorEnumID* value);                                                 // 32
OSErr glueGetZString(PIActionDescriptor descriptor, DescriptorKeyID key, ASZString* zstring);     // 43

// Forwarded procs of the action reference suite (slot).
OSErr glueMake(PIActionReference* reference);                                                     // 1
OSErr glueFree(PIActionReference reference);                                                      // 2
OSErr gluePutIndex(PIActionReference reference, DescriptorClassID desiredClass, uint32_t index);  // 6
OSErr gluePutEnumerated(PIActionReference reference, DescriptorClassID desiredClass, DescriptorEnumTypeID type,
                        DescriptorEnumID value);                                                  // 9
OSErr gluePutProperty(PIActionReference reference, DescriptorClassID desiredClass, DescriptorKeyID key);  // 10

// Forwarded procs of the action control suite (slot).
OSErr gluePlay(PIActionDescriptor* result, DescriptorEventID event, PIActionDescriptor descriptor,
               int32_t dialogOptions);                                                            // 1
OSErr glueGet(PIActionDescriptor* result, PIActionReference reference);                           // 2
OSErr glueStringIDToTypeID(char* stringID, DescriptorTypeID* typeID);                             // 3
// The host runs proc(procData) while its history is suspended; the call is the plug-in's own.
OSErr glueSuspendHistory(PIActionReference reference, HostApi::SuspendHistoryCallback proc, void* procData,
                         ASZString operationName);                                                // 7

}  // namespace Glue
}  // namespace Orvex
