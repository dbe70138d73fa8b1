#pragma once
// The three small suites the SPBasic suite hands out besides the action suites: the handle suite
// (the handle procs of the local record by another way, sharing their locks), the UIHooks suite
// (only the plug-in's name) and the ZString suite (only Release, for ZStrings the host made).
// Main thread of the plug-in process.

#include "bridge/hostapi/HostSuites.h"

namespace Orvex {
namespace Glue {

// Locks (address gets the copy) or unlocks; oldLock says whether a lock was held before.
void glueLockPiHandle2(HostApi::Handle h, HostApi::Boolean lock, char** address, HostApi::Boolean* oldLock);
// Not emulated: logged, then a fatal assertion.
void glueRecoverSpace2(int32_t size);
HostApi::SPErr glueGetPluginName(HostApi::SPPluginRef plugin, HostApi::ASZString* name);
HostApi::SPErr glueRelease(HostApi::ASZString zstring);

const HostApi::PSHandleSuite2* glueHandleSuite();
const HostApi::PSUIHooksSuite* glueUIHooksSuite();
const HostApi::ASZStringSuite* glueZStringSuite();

}  // namespace Glue
}  // namespace Orvex
