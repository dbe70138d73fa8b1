#pragma once
// The read- and write-descriptor procs of the local record's descriptor parameters. They never
// reach the pad themselves: reads walk r_parameters (filled from the host's descriptor once, at
// the first open that finds it empty), writes append to w_parameters, which goes to the host when
// Start ends. Main thread of the plug-in process.

#include "bridge/hostapi/FilterHostApi.h"
#include "bridge/plugin/GlueParameters.h"

#include <boost/optional.hpp>

namespace Orvex {
namespace Glue {

// The current entry of r_parameters: none after every open and close.
extern boost::optional<ParameterTree::iterator> r_parameters_iterator;

// Read procs, in slot order.
HostApi::PIReadDescriptor glueOpenReadDescriptor(HostApi::PIDescriptorHandle d, HostApi::DescriptorKeyIDArray keys);
HostApi::OSErr glueCloseReadDescriptor(HostApi::PIReadDescriptor d);
HostApi::Boolean glueGetKey(HostApi::PIReadDescriptor d, HostApi::DescriptorKeyID* key, HostApi::DescriptorTypeID* type,
                            int32_t* flags);
HostApi::OSErr glueGetInteger(HostApi::PIReadDescriptor d, int32_t* value);
HostApi::OSErr glueGetFloat(HostApi::PIReadDescriptor d, double* value);
HostApi::OSErr glueGetUnitFloat(HostApi::PIReadDescriptor d, HostApi::DescriptorUnitID* unit, double* value);
HostApi::OSErr glueGetBoolean(HostApi::PIReadDescriptor d, HostApi::Boolean* value);
HostApi::OSErr glueGetText(HostApi::PIReadDescriptor d, HostApi::Handle* value);
HostApi::OSErr glueGetEnumerated(HostApi::PIReadDescriptor d, HostApi::DescriptorEnumID* value);
HostApi::OSErr glueGetString(HostApi::PIReadDescriptor d, HostApi::Str255* value);
HostApi::OSErr glueGetPinnedInteger(HostApi::PIReadDescriptor d, int32_t min, int32_t max, int32_t* value);
HostApi::OSErr glueGetPinnedFloat(HostApi::PIReadDescriptor d, const double* min, const double* max, double* value);

// Write procs, in slot order.
HostApi::PIWriteDescriptor glueOpenWriteDescriptor();
HostApi::OSErr glueCloseWriteDescriptor(HostApi::PIWriteDescriptor d, HostApi::PIDescriptorHandle* descriptor);
HostApi::OSErr gluePutInteger(HostApi::PIWriteDescriptor d, HostApi::DescriptorKeyID key, int32_t value);
HostApi::OSErr gluePutFloat(HostApi::PIWriteDescriptor d, HostApi::DescriptorKeyID key, const double* value);
HostApi::OSErr gluePutBoolean(HostApi::PIWriteDescriptor d, HostApi::DescriptorKeyID key, HostApi::Boolean value);
HostApi::OSErr gluePutText(HostApi::PIWriteDescriptor d, HostApi::DescriptorKeyID key, HostApi::Handle value);
HostApi::OSErr gluePutEnumerated(HostApi::PIWriteDescriptor d, HostApi::DescriptorKeyID key,
                                 HostApi::DescriptorTypeID type, HostApi::DescriptorEnumID value);
HostApi::OSErr gluePutString(HostApi::PIWriteDescriptor d, HostApi::DescriptorKeyID key, const uint8_t* value);

// The two static tables (version 0; 18 and 16 procs).
HostApi::ReadDescriptorProcs* glueReadDescriptorProcs();
HostApi::WriteDescriptorProcs* glueWriteDescriptorProcs();

// Both lists, the iterator and the read text, released after Start: the next Start reads the
// host's parameters afresh.
void releaseParameterLists();

}  // namespace Glue
}  // namespace Orvex
