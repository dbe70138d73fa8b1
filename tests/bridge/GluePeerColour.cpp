/*
 * Plays a plug-in that exercises the colour-services callback and leaves a text record of the
 * answers. colourEntry maps a scenario name to an entry point, and both entry points act on
 * selector 3 alone. The full scenario sends a fixed table of requests through one proc, each built
 * afresh and written out as one line whatever its result. The data word tells the caller how far
 * the run got.
 */
#include "GluePeerColour.h"

#include "bridge/hostapi/FilterHostApi.h"
#include "bridge/plugin/GlueFilterRecord.h"
#include "bridge/rpc/RpcSlaveBroker.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bridgetest {

using namespace Orvex::HostApi;

namespace {

struct sColourRequest
{
    const char* label;
    int16_t selector, sourceSpace, resultSpace;
    int16_t components[4];
    void* parameter;
};

void writeAnswer(FILE* out, const char* label, OSErr result, const ColorServicesInfo& info)
{
    // Fields the proc leaves alone show what ask put there: an untouched selector-4 request ends
    // in 0 4 4 4 4 7 7 after its result.
    std::fprintf(out, "%s %d %d %d %d %d %d %d %d\n", label, int(result), int(info.resultSpace),
                 int(info.colorComponents[0]), int(info.colorComponents[1]), int(info.colorComponents[2]),
                 int(info.colorComponents[3]), int(info.resultGamutInfoValid), int(info.resultInGamut));
}

OSErr ask(ColorServicesProc proc, const sColourRequest& q, ColorServicesInfo& info)
{
    // Clears the previous answer, since the caller reuses one info for the whole table.
    info = ColorServicesInfo{};
    info.infoSize = sizeof info;
    info.selector = q.selector;
    info.sourceSpace = q.sourceSpace;
    info.resultSpace = q.resultSpace;
    info.resultGamutInfoValid = info.resultInGamut = 7;  // shows whether the answer set them
    for (int i = 0; i < 4; ++i)
        info.colorComponents[i] = q.components[i];
    info.selectorParameter = q.parameter;
    return proc(&info);
}

void colourSteps(const FilterRecord& r, FILE* out)
{
    // A host without colour services gets no slot: the glue's proc asks it all the same.
    std::fprintf(out, "slot %d\n", r.colorServices == Orvex::Glue::glueColorServices ? 1 : 0);
    // A proc other than the glue's is still called, though the slot line then says 0.
    const ColorServicesProc proc = r.colorServices ? r.colorServices : Orvex::Glue::glueColorServices;
    // A Pascal string: the first byte, 0x0b, counts the 11 characters after it.
    static uint8_t prompt[] = "\x0bPick a tone";
    static uint8_t longPrompt[256];
    // The largest count one length byte can hold; the text fills indexes 1 to 255, with no
    // terminating zero.
    longPrompt[0] = 255;
    for (int i = 1; i < 256; ++i)
        longPrompt[i] = uint8_t('a' + i % 26);
    static Point16 point{5, 7};
    const sColourRequest requests[] = {
        {"convert-cmyk", 1, 0, 2, {200, 100, 50, 0}, nullptr},
        {"convert-red", 1, 0, 2, {255, 0, 0, 0}, nullptr},
        {"convert-lab", 1, 3, 0, {50, -20, 30, 0}, nullptr},
        {"pick", 0, 0, -1, {1, 2, 3, 4}, prompt},
        {"pick-long", 0, 0, 2, {10, 20, 30, 40}, longPrompt},
        {"pick-default", 0, 0, 0, {5, 5, 5, 5}, nullptr},
        {"sample", 2, 0, 0, {0, 0, 0, 0}, &point},
        {"sample-null", 2, 0, 0, {1, 1, 1, 1}, nullptr},
        {"special-back", 3, 0, 0, {0, 0, 0, 0}, reinterpret_cast<void*>(intptr_t(1))},
        {"special-unknown", 3, 0, 0, {9, 9, 9, 9}, reinterpret_cast<void*>(intptr_t(9))},
        {"selector-4", 4, 0, 0, {4, 4, 4, 4}, nullptr},
    };
    ColorServicesInfo info{};
    for (const sColourRequest& q : requests) {
        // Only the picker may keep the plug-in waiting past the broker's time-out.
        const bool picker = std::string(q.label) == "pick";
        // An exact match, so pick-long and pick-default keep the usual time-out.
        if (picker)
            Orvex::RPC::RpcSlaveBroker::setReplyTimeoutForTest(1);
        const OSErr result = ask(proc, q, info);
        // Put back before the next request, which would otherwise run under the short time-out.
        if (picker)
            Orvex::RPC::RpcSlaveBroker::setReplyTimeoutForTest(120);
        writeAnswer(out, q.label, result, info);
    }
    // Goes round ask, which always passes a real record.
    std::fprintf(out, "null %d\n", int(proc(nullptr)));
}

void colourEntryImpl(int16_t selector, void* record, intptr_t* data, int16_t* result)
{
    *result = 0;
    if (selector != 3)
        return;
    const char* path = std::getenv("ORVEX_PEER_COLOURS");
    FILE* out = path ? std::fopen(path, "w") : nullptr;
    // Data word 2 means the variable is unset or its file would not open; no request was made.
    if (!out) {
        *data = 2;
        return;
    }
    colourSteps(*static_cast<FilterRecord*>(record), out);
    // Closing flushes the lines before the data word reports 1.
    std::fclose(out);
    *data = 1;
}

// Ends the process in the glue's check: the host's proc is never reached.
void smallRecordEntry(int16_t selector, void* record, intptr_t* data, int16_t* result)
{
    *result = 0;
    if (selector != 3)
        return;
    const FilterRecord& r = *static_cast<FilterRecord*>(record);
    ColorServicesInfo info{};
    // Set by hand in place of sizeof, which ask uses.
    info.infoSize = 40;
    info.selector = 1;
    *result = r.colorServices ? r.colorServices(&info) : int16_t(-2);
    *data = 99;
}

}  // namespace

Orvex::Glue::EntryPoint colourEntry(const std::string& scenario)
{
    if (scenario == "glue-colour")
        return colourEntryImpl;
    if (scenario == "glue-colour-small")
        return smallRecordEntry;
    return nullptr;
}

}  // namespace bridgetest
