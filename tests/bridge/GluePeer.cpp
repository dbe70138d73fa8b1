// The plug-in program with a recording filter entry in place of the editor's: the real slave
// loop, glue machine and slave broker, started as the host filter module starts the plug-in.
// The entry leaves data = data * 10 + selector and result = 100 * selector + 1 (for About,
// 7 when the record carries the plug-in reference 0xABC), so every reply shows which selector
// ran with which words.
#include "bridge/hostapi/FilterHostApi.h"
#include "bridge/plugin/SlaveLoop.h"

#include <cstdint>

namespace {

void recordingEntry(int16_t selector, void* record, intptr_t* data, int16_t* result)
{
    *data = *data * 10 + selector;
    *result = int16_t(100 * selector + 1);
    if (selector == 0) {
        auto* about = static_cast<Orvex::HostApi::AboutRecord*>(record);
        if (about->platformData && reinterpret_cast<uintptr_t>(about->plugInRef) == 0xABC)
            *result = 7;
    } else if (!record) {
        *result = -1;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    Orvex::Glue::setEntryPoint(0, recordingEntry);
    return Orvex::Glue::slave_main(argc, argv);
}
