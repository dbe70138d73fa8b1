// libFuzzer target of the pad's message decoding: the input is the pad as the other side left it
// (the header words, then the payload). Both sides' decoders read it: the version check, the
// fixed-size loads, the filter-record changes applied to a host record, the rectangle request and
// the progress report, and the plug-in side's reading of the filter-record image.
#include "bridge/host/FilterRecordImage.h"
#include "bridge/hostapi/FilterHostApi.h"
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/RpcMsgPad.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

using namespace Orvex;
using namespace Orvex::RPC;

namespace {

RpcMsgPad& scratchPad()
{
    static std::unique_ptr<RpcMsgPad> pad(new RpcMsgPad);
    return *pad;
}

// The fixed payload size of a slave request, 0 for none.
uint32_t requestSize(int code)
{
    switch (code) {
    case S2M_NewPIHandle:
    case S2M_WriteParameters: return 8;
    case S2M_Progress:
    case S2M_DisposePIHandle:
    case S2M_DisposeRegularHandlePIHandle:
    case S2M_GetPIHandleSize:
    case S2M_LoadHandleMemory:
    case S2M_StoreHandleMemory: return 16;
    case S2M_SetPIHandleSize: return 24;
    case S2M_GetRectData:
    case S2M_SetRectData: return 32;
    case S2M_GetProperty:
    case S2M_SetProperty: return 40;
    case S2M_ColorServicesReq: return 296;
    default: return 0;
    }
}

void decodeSlaveMessage(const RpcMsgPad& pad)
{
    static HostApi::FilterRecord record;
    static HostApi::BigDocumentStruct big;
    static HostApi::Str255 error;
    static HostApi::Str255* errorString = &error;
    record.errorString = errorString;
    record.bigDocumentData = (pad.get_msg_block() & 1) ? &big : nullptr;
    if (pad.message_code() == S2M_Return) {
        SimpleMsgBase m(pad.get_msg_size() == 392 ? 392 : 24);
        m.load(pad);
        if (m.size() == 392)
            Thunk::applyFilterRecordChanges(m, record);
    } else if (const uint32_t size = requestSize(pad.message_code())) {
        SimpleMsgBase m(size);
        m.load(pad);
    }
}

void decodeMasterMessage(const RpcMsgPad& pad)
{
    const int code = pad.message_code();
    if (code >= M2S_Parameters && code <= M2S_Finish) {
        SimpleMsgBase image(600);
        image.load(pad);
        (void)image.get<int32_t>(576);
    } else if (code == M2S_About) {
        SimpleMsgBase about(40);
        about.load(pad);
    } else if (code == M2S_Init) {
        SimpleMsgBase init(8);
        init.load(pad);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RpcMsgPad& pad = scratchPad();
    std::memset(&pad, 0, offsetof(RpcMsgPad, data) + 1024);
    const size_t n = std::min(size, offsetof(RpcMsgPad, data) + size_t(RpcMsgPad::MaxDataSize));
    std::memcpy(&pad, data, n);
    try {
        pad.check_version();
        if (isSlaveId(pad.message_code()))
            decodeSlaveMessage(pad);
        else if (isMasterId(pad.message_code()))
            decodeMasterMessage(pad);
    } catch (const std::exception&) {
        // the decoders' own errors
    }
    return 0;
}
