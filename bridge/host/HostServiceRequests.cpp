#include "bridge/host/HostServiceRequests.h"

#include "bridge/host/HandleValue.h"
#include "bridge/host/HostCallState.h"
#include "bridge/hostapi/FilterHostApi.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcMasterBroker.h"
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <cstring>

namespace Orvex {
namespace Thunk {

using namespace RPC;
using namespace HostApi;

namespace {

FilterRecord& record()
{
    return *static_cast<FilterRecord*>(hostCall().currentFilterRecord);
}

SimpleMsgBase loadRequest(uint32_t size)
{
    SimpleMsgBase m(size);
    m.load(*RpcMasterBroker::instance().pad());
    return m;
}

void send(int id, const SimpleMsgBase& m)
{
    RpcMasterBroker::instance().send_message(id, m);
}

void answerInt32(int32_t value)
{
    SimpleMsgBase m(8);
    m.set<int32_t>(4, value);
    send(M2S_Int32, m);
}

void answerHandle(Handle h)
{
    SimpleMsgBase m(16);
    m.set<int64_t>(8, passHandle(int64_t(intptr_t(h))));
    send(M2S_Handle, m);
}

void countResources()
{
    log_message("processSelector() : S2M_CountPIResources\n");
    SimpleMsgBase m = loadRequest(8);
    const ResourceProcs* p = record().resourceProcs;
    const int16_t count = p && p->countProc ? p->countProc(m.get<uint32_t>(4)) : int16_t(0);
    m.set<int32_t>(4, count);
    send(M2S_Int32, m);
}

void getResource()
{
    log_message("processSelector() : S2M_GetPIResource\n");
    const SimpleMsgBase m = loadRequest(12);
    const ResourceProcs* p = record().resourceProcs;
    answerHandle(p && p->getProc ? p->getProc(m.get<uint32_t>(4), m.get<int16_t>(8)) : nullptr);
}

void deleteResource()
{
    log_message("processSelector() : S2M_DeletePIResource\n");
    const SimpleMsgBase m = loadRequest(12);
    const ResourceProcs* p = record().resourceProcs;
    if (p && p->deleteProc)
        p->deleteProc(m.get<uint32_t>(4), m.get<int16_t>(8));
    RpcMasterBroker::instance().send_message(M2S_Void);
}

void addResource()
{
    log_message("processSelector() : S2M_AddPIResource\n");
    const SimpleMsgBase m = loadRequest(24);
    const ResourceProcs* p = record().resourceProcs;
    const Handle data = reinterpret_cast<Handle>(intptr_t(passHandle(m.get<int64_t>(8))));
    answerInt32(p && p->addProc ? p->addProc(m.get<uint32_t>(16), data) : int32_t(paramErr));
}

void getProperty()
{
    log_message("processSelector() : S2M_GetProperty\n");
    SimpleMsgBase m = loadRequest(40);
    const FilterRecord& r = record();
    intptr_t simple = 0;
    Handle complex = nullptr;
    OSErr result = paramErr;
    const uint32_t signature = m.get<uint32_t>(8), key = m.get<uint32_t>(12);
    const int32_t index = m.get<int32_t>(16);
    if (r.propertyProcs && r.propertyProcs->getPropertyProc)
        result = r.propertyProcs->getPropertyProc(signature, key, index, &simple, &complex);
    else if (r.getPropertyObsolete)
        result = r.getPropertyObsolete(signature, key, index, &simple, &complex);
    m.set<int32_t>(20, int32_t(simple));
    m.set<int64_t>(24, passHandle(int64_t(intptr_t(complex))));
    m.set<int16_t>(32, result);
    send(M2S_PropertyReply, m);
}

void setProperty()
{
    log_message("processSelector() : S2M_SetProperty\n");
    const SimpleMsgBase m = loadRequest(40);
    const FilterRecord& r = record();
    const Handle complex = reinterpret_cast<Handle>(intptr_t(passHandle(m.get<int64_t>(24))));
    answerInt32(r.propertyProcs && r.propertyProcs->setPropertyProc
                    ? r.propertyProcs->setPropertyProc(m.get<uint32_t>(8), m.get<uint32_t>(12), m.get<int32_t>(16),
                                                       intptr_t(m.get<int32_t>(20)), complex)
                    : int32_t(paramErr));
}

void colorServices()
{
    log_message("processSelector() : S2M_ColorServicesReq\n");
    SimpleMsgBase m = loadRequest(296);
    ColorServicesInfo info;
    std::memset(&info, 0, sizeof info);
    info.infoSize = 56;
    info.selector = m.get<int16_t>(10);
    info.sourceSpace = m.get<int16_t>(12);
    info.resultSpace = m.get<int16_t>(14);
    for (int i = 0; i < 4; ++i)
        info.colorComponents[i] = m.get<int16_t>(18 + 2 * i);
    uint8_t prompt[256];
    std::memcpy(prompt, m.bytes() + 40, sizeof prompt);
    Point16 point{m.get<int16_t>(36), m.get<int16_t>(32)};
    if (info.selector == 0)
        info.selectorParameter = prompt;
    else if (info.selector == 2)
        info.selectorParameter = &point;
    else if (info.selector == 3)
        info.selectorParameter = reinterpret_cast<void*>(intptr_t(m.get<uint32_t>(28)));
    OSErr result = paramErr;
    if (const ColorServicesProc proc = record().colorServices) {
        result = proc(&info);
        m.set<int16_t>(14, info.resultSpace);
        for (int i = 0; i < 4; ++i)
            m.set<int16_t>(18 + 2 * i, info.colorComponents[i]);
    }
    m.set<int16_t>(8, result);
    m.set<uint8_t>(16, info.resultGamutInfoValid);
    m.set<uint8_t>(17, info.resultInGamut);
    send(M2S_ColorServicesReply, m);
}

}  // namespace

bool serveHostServiceRequest(int code)
{
    switch (code) {
    case S2M_CountPIResources: countResources(); return true;
    case S2M_GetPIResource: getResource(); return true;
    case S2M_DeletePIResource: deleteResource(); return true;
    case S2M_AddPIResource: addResource(); return true;
    case S2M_GetProperty: getProperty(); return true;
    case S2M_SetProperty: setProperty(); return true;
    case S2M_ColorServicesReq: colorServices(); return true;
    default: return false;
    }
}

}  // namespace Thunk
}  // namespace Orvex
