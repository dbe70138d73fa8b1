// The local record's colour services: one request to the host filter module, which calls the
// host's own colour services (or answers -50 for a host without them).
#include "bridge/plugin/GlueFilterRecord.h"
#include "bridge/plugin/GlueForward.h"
#include "bridge/rpc/RpcText.h"

namespace Orvex {
namespace Glue {

using namespace HostApi;
using RPC::SimpleMsgBase;

namespace {

// Offsets of the 296-byte colour-services record, both ways.
enum : uint32_t {
    kResult = 0x08,
    kSelector = 0x0A,
    kSourceSpace = 0x0C,
    kResultSpace = 0x0E,
    kGamutValid = 0x10,
    kInGamut = 0x11,
    kComponents = 0x12,
    kSpecialColour = 0x1C,
    kPointH = 0x20,
    kPointV = 0x24,
    kPrompt = 0x28,
};

enum : int16_t { kChooseColor = 0, kConvertColor = 1, kSamplePoint = 2, kSpecialColor = 3 };

// The selector's own argument; false for an unknown selector or a sample point that is missing.
bool putSelectorParameter(const ColorServicesInfo& info, SimpleMsgBase& m)
{
    switch (info.selector) {
    case kChooseColor:
        // Without a prompt the host's picker shows its own.
        if (info.selectorParameter)
            RPC::copyCountedString(static_cast<const unsigned char*>(info.selectorParameter), m.data() + kPrompt);
        return true;
    case kConvertColor:
        return true;
    case kSamplePoint: {
        const auto* point = static_cast<const Point16*>(info.selectorParameter);
        if (!point)
            return false;
        m.set<int32_t>(kPointH, point->h);
        m.set<int32_t>(kPointV, point->v);
        return true;
    }
    case kSpecialColor:
        // The id shares the argument's slot with the pointers.
        m.set<int32_t>(kSpecialColour, int32_t(intptr_t(info.selectorParameter)));
        return true;
    default:
        return false;
    }
}

void copyBack(const SimpleMsgBase& reply, ColorServicesInfo& info)
{
    info.resultSpace = reply.get<int16_t>(kResultSpace);
    for (int i = 0; i < 4; ++i)
        info.colorComponents[i] = reply.get<int16_t>(kComponents + 2 * i);
    info.resultGamutInfoValid = reply.get<uint8_t>(kGamutValid);
    info.resultInGamut = reply.get<uint8_t>(kInGamut);
}

}  // namespace

OSErr glueColorServices(ColorServicesInfo* info)
{
    if (!info)
        return paramErr;
    // A shorter record than the host's would be read past its end.
    if (info->infoSize < int(sizeof(ColorServicesInfo)))
        glueAssertFailed(ORVEX_GLUE_SITE("Orvex::Glue::glueColorServices"),
                         "info->infoSize >= (int)sizeof( ColorServicesInfo )");
    SimpleMsgBase m(kColorServicesPayloadSize);
    m.set<int16_t>(kSelector, info->selector);
    m.set<int16_t>(kSourceSpace, info->sourceSpace);
    m.set<int16_t>(kResultSpace, info->resultSpace);
    for (int i = 0; i < 4; ++i)
        m.set<int16_t>(kComponents + 2 * i, info->colorComponents[i]);
    if (!putSelectorParameter(*info, m))
        return paramErr;
    // The picker waits for the user: its answer may come after the broker's time-out.
    const SimpleMsgBase reply =
        glueForward(ORVEX_GLUE_SITE("Orvex::Glue::glueColorServices"), RPC::S2M_ColorServicesReq, m,
                    ORVEX_GLUE_REPLY(M2S_ColorServicesReply, kColorServicesPayloadSize),
                    info->selector == kChooseColor);
    copyBack(reply, *info);
    return reply.get<int16_t>(kResult);
}

}  // namespace Glue
}  // namespace Orvex
