#pragma once
// The pixels of the host's rectangles for S2M_GetRectData and S2M_SetRectData, moved as one data
// stream each through the host's advanceState protocol.

namespace Orvex {
namespace RPC {
class SimpleMsgBase;
}
namespace Thunk {

void serveGetRect(const RPC::SimpleMsgBase& request);
void serveSetRect(const RPC::SimpleMsgBase& request);

// Bytes per sample of an image mode, 0 when unknown.
int modeBytesPerChannel(int imageMode);

}  // namespace Thunk
}  // namespace Orvex
