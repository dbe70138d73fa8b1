#pragma once
// The process-wide graphics system object: made on the first request (createGraphicsSystem with
// the SDK version) and released at exit, logging "DirectX object has refs: " when references
// remain. When the backend is missing, "DirectX not found in system!!!\n" is logged once and every
// request answers null. GUI thread; the first creation runs under a function-local static.

#include "gpu/device/GraphicsInterfaces.h"

namespace Orvex::GPU {

// Not a new reference: the process keeps the one it made.
IGraphicsSystem* graphicsSystem();
// Test seam: releases the object (if any) so that the next request creates it again from the
// current sSoftAdapterConfig.
void resetGraphicsSystem();

}  // namespace Orvex::GPU
