// libFuzzer target of the parameter text the plug-in process sends with S2M_WriteParameters:
// any bytes through the host's INFO reading and its writing of the entries into a descriptor.
// Refused (false) or written, never a throw out of the reader, an access outside the text, a
// file opened on the peer's word, or a handle lost: the host keeps exactly one descriptor.
#include "ParameterTextHost.h"

#include "bridge/host/ParameterText.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Orvex::BridgeTest::ParameterTextHost host;
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)Orvex::Thunk::write_params_from_string(text);
    if (host.liveHandles() != 1 || !host.descriptor())
        std::abort();
    return 0;
}
