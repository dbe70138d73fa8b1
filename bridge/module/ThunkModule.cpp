// pentimore.8bf: the filter module a host loads. It exports ENTRYPOINT and the PiPL property list;
// everything else is hidden. Load and unload do the work of a Windows DllMain.
#include "bridge/host/HostEntry.h"
#include "bridge/host/PiPLWriter.h"

#include <cstdint>
#include <cstring>

extern "C" {
__attribute__((visibility("default"))) unsigned char PiPL_16000[1024];
__attribute__((visibility("default"))) uint32_t PiPL_16000_size = 0;

__attribute__((visibility("default"))) void ENTRYPOINT(int16_t selector, void* parameterBlock, intptr_t* data,
                                                       int16_t* result)
{
    Orvex::Thunk::do_entrypoint(selector, parameterBlock, data, result);
}
}

namespace {

int g_moduleAnchor;

__attribute__((constructor)) void moduleAttach()
{
    const auto pipl = Orvex::Thunk::buildPiPL();
    if (pipl.size() <= sizeof PiPL_16000) {
        std::memcpy(PiPL_16000, pipl.data(), pipl.size());
        PiPL_16000_size = uint32_t(pipl.size());
    }
    Orvex::Thunk::moduleAttached(&g_moduleAnchor);
}

__attribute__((destructor)) void moduleDetach()
{
    Orvex::Thunk::moduleDetached();
}

}  // namespace
