// The plug-in program with a filter entry of its own in place of the editor's: the real slave
// loop, glue machine and slave broker, started as the host filter module starts the plug-in.
// The recording entry leaves data = data * 10 + selector and result = 100 * selector + 1 (for
// About, 7 when the record carries the plug-in reference 0xABC), so every reply shows which
// selector ran with which words. With ORVEX_PEER_SCENARIO=glue-invert the entry is a plug-in
// that walks the filter rectangle in 16x16 tiles through advanceState and inverts every byte of
// the first three planes; its data word rises by one per selector.
#include "bridge/hostapi/FilterHostApi.h"
#include "bridge/plugin/GlueHandleProcs.h"
#include "bridge/plugin/GlueParameters.h"
#include "bridge/plugin/SlaveLoop.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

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

using Orvex::HostApi::FilterRecord;
using Orvex::HostApi::Rect16;

int16_t invertTile(FilterRecord& r, const Rect16& tile, int bytesPerSample)
{
    r.inRect = r.outRect = tile;
    r.inLoPlane = r.outLoPlane = 0;
    r.inHiPlane = r.outHiPlane = 2;
    if (const int16_t e = r.advanceState())
        return e;
    const int rowBytes = (tile.right - tile.left) * 3 * bytesPerSample;
    for (int y = 0; y < tile.bottom - tile.top; ++y) {
        const auto* in = static_cast<const uint8_t*>(r.inData) + y * r.inRowBytes;
        auto* out = static_cast<uint8_t*>(r.outData) + y * r.outRowBytes;
        for (int i = 0; i < rowBytes; ++i)
            out[i] = uint8_t(~in[i]);
    }
    return 0;
}

void invertingEntry(int16_t selector, void* record, intptr_t* data, int16_t* result)
{
    *data += 1;
    *result = 0;
    if (selector != 3)
        return;
    FilterRecord& r = *static_cast<FilterRecord*>(record);
    const int bytesPerSample = r.imageMode == 11 ? 2 : 1;
    const Rect16 f = r.filterRect;
    for (int top = f.top; top < f.bottom; top += 16)
        for (int left = f.left; left < f.right; left += 16) {
            const Rect16 tile{int16_t(top), int16_t(left), int16_t(std::min(top + 16, int(f.bottom))),
                              int16_t(std::min(left + 16, int(f.right)))};
            if ((*result = invertTile(r, tile, bytesPerSample)) != 0)
                return;
        }
    r.inRect = r.outRect = Rect16{};
    *result = r.advanceState();
}

// Reads the host's parameters, keeps them and adds one: an integer 'Xtra' of 128 and a text under
// a key that is no printable code. They go back when Start ends, as the editor's would.
void parametersEntry(int16_t selector, void*, intptr_t* data, int16_t* result)
{
    using namespace Orvex::Glue;
    *result = 0;
    if (selector != 3)
        return;
    r_parameters = std::make_unique<ParameterTree>();
    if (!read_parameters_from_host(*r_parameters))
        *data = -1;
    w_parameters = std::make_unique<ParameterTree>(*r_parameters);
    addIntegerParameter(0x58747261, 128);  // 'Xtra'
    addTextParameter(0x01020305, "added");
    *data = int64_t(r_parameters->size());
}

// Uses the host's handles and a property through the local record's tables: 1 in the data word
// when every answer was right, else the number of the step that failed.
int64_t handleSteps(FilterRecord& r)
{
    using Orvex::HostApi::Handle;
    const Orvex::HostApi::HandleProcs* p = r.handleProcs;
    if (!p || !r.propertyProcs)
        return 2;
    Handle h = p->newProc(1000);
    if (!h)
        return 3;
    char* bytes = p->lockProc(h, 0);
    for (int i = 0; i < 1000; ++i)
        bytes[i] = char(i * 7 + 1);
    if (p->lockProc(h, 0) != bytes)  // a nested lock shares the copy
        return 4;
    p->unlockProc(h);
    p->unlockProc(h);  // the last unlock writes the bytes back
    const char* again = p->lockProc(h, 0);
    for (int i = 0; i < 1000; ++i)
        if (again[i] != char(i * 7 + 1))
            return 5;
    p->unlockProc(h);
    if (p->getSizeProc(h) != 1000)
        return 6;
    p->disposeProc(h);
    // a handle of no bytes locks and unlocks without a transfer
    Handle empty = p->newProc(0);
    p->lockProc(empty, 0);
    p->unlockProc(empty);
    p->disposeProc(empty);
    if (Orvex::Glue::lockedHandleCount() != 0)
        return 8;
    intptr_t simple = 0;
    if (r.propertyProcs->getPropertyProc(0x3842494D, 0x6E6D6272, 0, &simple, nullptr) != 0 || simple != 4242)
        return 7;
    return 1;
}

void handlesEntry(int16_t selector, void* record, intptr_t* data, int16_t* result)
{
    *result = 0;
    if (selector == 3)
        *data = intptr_t(handleSteps(*static_cast<FilterRecord*>(record)));
}

}  // namespace

int main(int argc, char** argv)
{
    const char* scenario = std::getenv("ORVEX_PEER_SCENARIO");
    const bool invert = scenario && std::strcmp(scenario, "glue-invert") == 0;
    const bool params = scenario && std::strcmp(scenario, "glue-params") == 0;
    const bool handles = scenario && std::strcmp(scenario, "glue-handles") == 0;
    Orvex::Glue::setEntryPoint(0, invert   ? invertingEntry
                                  : params  ? parametersEntry
                                  : handles ? handlesEntry
                                            : recordingEntry);
    return Orvex::Glue::slave_main(argc, argv);
}
