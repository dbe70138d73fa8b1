#include "bridge/plugin/GlueFilterRecord.h"

#include "bridge/plugin/GlueBufferProcs.h"
#include "bridge/plugin/GlueDescriptorProcs.h"
#include "bridge/plugin/GlueForward.h"
#include "bridge/plugin/GlueHandleProcs.h"
#include "bridge/plugin/GlueResourceProcs.h"
#include "bridge/plugin/GlueSPBasic.h"
#include "bridge/plugin/GlueUnemulatedProcs.h"
#include "bridge/plugin/GlueRects.h"
#include "bridge/rpc/RpcAssert.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/RpcSlaveBroker.h"
#include "bridge/rpc/RpcText.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <cstring>

namespace Orvex {
namespace Glue {

using namespace HostApi;
using RPC::RpcSlaveBroker;
using RPC::SimpleMsgBase;

namespace {

FilterRecord g_record;
PlatformData g_platform{};
BigDocumentStruct g_big{};
intptr_t g_data = 0;
int16_t g_result = 0;
int64_t g_hostDescriptor = 0;
PIDescriptorParameters g_descriptorParameters{};

constexpr int32_t kBigSide = 30000;
constexpr uint32_t kColorServicesFlag = 27;

// Offsets of the 600-byte selector record.
enum : uint32_t {
    kResourceProcsFlag = 24,
    kHandleProcsFlag = 25,
    kImageServicesFlag = 28,
    kPropertyProcsFlag = 29,
    kChannelPortsFlag = 30,
    kSPBasicFlag = 31,
    kHasDescriptor = 32,
    kParameters = 40,
    kImageWidth = 48,
    kImageHeight = 52,
    kPlanes = 56,
    kFilterRect = 60,
    kBackground = 76,
    kForeground = 82,
    kInRect = 88,
    kInPlanes = 104,
    kOutRect = 108,
    kOutPlanes = 124,
    kFlags = 128,
    kMaskRect = 132,
    kBackColor = 148,
    kForeColor = 152,
    kHostSig = 156,
    kImageMode = 160,
    kResolution = 164,
    kFloatCoord = 172,
    kWholeSize = 180,
    kMonitor = 188,
    kLayout = 230,
    kPlaneCounts = 256,
    kDescriptor = 296,  // descriptorID, playInfo, recordInfo, then the host's handle at +8
    kPlugInRef = 568,
    kDepth = 576,
    kProfile = 584,
    kProfileSize = 592,
    kCanUseProfiles = 596,
};

VRect vrect(const SimpleMsgBase& m, uint32_t at)
{
    return VRect{m.get<int32_t>(at), m.get<int32_t>(at + 4), m.get<int32_t>(at + 8), m.get<int32_t>(at + 12)};
}

Rect16 rect16(const VRect& r)
{
    return Rect16{int16_t(r.top), int16_t(r.left), int16_t(r.bottom), int16_t(r.right)};
}

VPoint vpoint(const SimpleMsgBase& m, uint32_t at)
{
    return VPoint{m.get<int32_t>(at + 4), m.get<int32_t>(at)};  // h first in the record
}

Point16 point16(const VPoint& p)
{
    return Point16{int16_t(p.v), int16_t(p.h)};
}

void putRect(SimpleMsgBase& m, uint32_t at, const VRect& r)
{
    m.set<int32_t>(at, r.top);
    m.set<int32_t>(at + 4, r.left);
    m.set<int32_t>(at + 8, r.bottom);
    m.set<int32_t>(at + 12, r.right);
}

VRect wide(const Rect16& r)
{
    return VRect{r.top, r.left, r.bottom, r.right};
}

void hostProcNothing(int16_t, intptr_t*) {}

// Buffers are this process's memory; the other tables only where the host has the procs.
void installSuiteTables(const SimpleMsgBase& m, FilterRecord& r)
{
    r.bufferProcs = glueBufferProcs();
    if (m.get<uint8_t>(kResourceProcsFlag))
        r.resourceProcs = glueResourceProcs();
    if (m.get<uint8_t>(kImageServicesFlag))
        r.imageServicesProcs = glueImageServicesProcs();
    if (m.get<uint8_t>(kChannelPortsFlag))
        r.channelPortProcs = glueChannelPortProcs();
    if (m.get<uint8_t>(kSPBasicFlag))
        r.sSPBasic = glueSPBasicSuite();
}

void glueProcessEvent(void*)
{
    reportNotImplemented("Orvex::Glue::glueProcessEvent");
}

OSErr glueDisplayPixels(const void*, const VRect*, int32_t, int32_t, void*)
{
    reportNotImplemented("Orvex::Glue::glueDisplayPixels");
}

OSErr advanceStateEntry()
{
    return glueAdvanceState();
}

void logRecord(const SimpleMsgBase& m)
{
    RPC::log_message("Orvex::Glue::initFilterRecord():\n  descriptor parameters : %d\n  advance state         : %d\n"
                     "  channel port procs    : %d\n  color services        : %d\n  handle procs          : %d\n"
                     "  image services        : %d\n  property procs        : %d\n  resource procs        : %d\n"
                     "  SPBasic suite         : %d\n\n  parameters : %p\n  image size : %d x %d\n  planes     : %d\n",
                     m.get<uint8_t>(32), m.get<uint8_t>(26), m.get<uint8_t>(30), m.get<uint8_t>(27),
                     m.get<uint8_t>(25), m.get<uint8_t>(28), m.get<uint8_t>(29), m.get<uint8_t>(24),
                     m.get<uint8_t>(31), reinterpret_cast<void*>(m.get<int64_t>(kParameters)),
                     m.get<int32_t>(kImageWidth), m.get<int32_t>(kImageHeight), m.get<int32_t>(kPlanes));
}

void fillGeometry(const SimpleMsgBase& m, FilterRecord& r, bool big)
{
    const VPoint image{m.get<int32_t>(kImageHeight), m.get<int32_t>(kImageWidth)};
    const VRect filter = vrect(m, kFilterRect), in = vrect(m, kInRect), out = vrect(m, kOutRect);
    const VPoint floatCoord = vpoint(m, kFloatCoord), whole = vpoint(m, kWholeSize);
    if (big) {
        g_big = BigDocumentStruct{};
        g_big.imageSize32 = image;
        g_big.filterRect32 = filter;
        g_big.inRect32 = in;
        g_big.outRect32 = out;
        g_big.floatCoord32 = floatCoord;
        g_big.wholeSize32 = whole;
        r.bigDocumentData = &g_big;
    } else {
        r.imageSize = point16(image);
        r.filterRect = rect16(filter);
        r.inRect = rect16(in);
        r.outRect = rect16(out);
        r.floatCoord = point16(floatCoord);
        r.wholeSize = point16(whole);
    }
    r.maskRect = rect16(vrect(m, kMaskRect));
}

void fillFields(const SimpleMsgBase& m, FilterRecord& r)
{
    for (int i = 0; i < 3; ++i) {
        r.background[i] = m.get<uint16_t>(kBackground + 2 * i);
        r.foreground[i] = m.get<uint16_t>(kForeground + 2 * i);
    }
    r.inLoPlane = m.get<int16_t>(kInPlanes);
    r.inHiPlane = m.get<int16_t>(kInPlanes + 2);
    r.outLoPlane = m.get<int16_t>(kOutPlanes);
    r.outHiPlane = m.get<int16_t>(kOutPlanes + 2);
    r.isFloating = m.get<uint8_t>(kFlags);
    r.haveMask = m.get<uint8_t>(kFlags + 1);
    r.autoMask = m.get<uint8_t>(kFlags + 2);
    std::memcpy(r.backColor, m.bytes() + kBackColor, 4);
    std::memcpy(r.foreColor, m.bytes() + kForeColor, 4);
    r.hostSig = m.get<uint32_t>(kHostSig);
    r.imageMode = m.get<int16_t>(kImageMode);
    r.imageHRes = m.get<int32_t>(kResolution);
    r.imageVRes = m.get<int32_t>(kResolution + 4);
    std::memcpy(&r.monitor, m.bytes() + kMonitor, sizeof r.monitor);
    r.wantLayout = m.get<int16_t>(kLayout);
    r.filterCase = m.get<int16_t>(kLayout + 2);
    r.dummyPlaneValue = m.get<int16_t>(kLayout + 4);
    r.wantsAbsolute = m.get<uint8_t>(237);
    r.inputPadding = m.get<int16_t>(240);
    r.outputPadding = m.get<int16_t>(242);
    r.maskPadding = m.get<int16_t>(244);
    r.inputRate = m.get<int32_t>(248);
    r.maskRate = m.get<int32_t>(252);
    int16_t* planes = &r.inLayerPlanes;
    for (int i = 0; i < 19; ++i)
        planes[i] = m.get<int16_t>(kPlaneCounts + 2 * i);
}

// The host keeps its descriptor: the plug-in reads and writes the local lists behind a marker.
void fillDescriptorParameters(const SimpleMsgBase& m, FilterRecord& r)
{
    PIDescriptorParameters& d = g_descriptorParameters;
    d.descriptorParametersVersion = m.get<int16_t>(kDescriptor);
    d.playInfo = m.get<int16_t>(kDescriptor + 2);
    d.recordInfo = m.get<int16_t>(kDescriptor + 4);
    g_hostDescriptor = m.get<int64_t>(kDescriptor + 8);
    d.descriptor = g_hostDescriptor ? reinterpret_cast<PIDescriptorHandle>(SPD_ReadedList) : nullptr;
    d.writeDescriptorProcs = glueWriteDescriptorProcs();
    d.readDescriptorProcs = glueReadDescriptorProcs();
    r.descriptorParameters = &d;
    RPC::log_message("glue descriptorParameters descriptor = %p playInfo = %d recordInfo = %d\n",
                     static_cast<void*>(d.descriptor), int(d.playInfo), int(d.recordInfo));
}

void collectDescriptorParameters(SimpleMsgBase& m, const FilterRecord& r)
{
    const PIDescriptorParameters* d = r.descriptorParameters;
    if (!d)
        return;
    m.set<int16_t>(0x78, d->descriptorParametersVersion);
    m.set<int16_t>(0x7A, d->playInfo);
    m.set<int16_t>(0x7C, d->recordInfo);
    m.set<int64_t>(0x80, g_hostDescriptor);
    RPC::log_message("glue FR changes descriptor = %p playInfo = %d recordInfo = %d\n",
                     static_cast<void*>(d->descriptor), int(d->playInfo), int(d->recordInfo));
}

// The plug-in's message for an errReportString result; zero bytes without one.
void collectErrorString(SimpleMsgBase& m, const FilterRecord& r)
{
    if (r.errorString)
        RPC::copyCountedString(*r.errorString, m.data() + 0x88);
}

}  // namespace

FilterRecord* filterRecord = nullptr;

intptr_t& dataSlot()
{
    return g_data;
}

int16_t& resultSlot()
{
    return g_result;
}

int64_t& hostDescriptor()
{
    return g_hostDescriptor;
}

void initFilterRecord(const SimpleMsgBase& m)
{
    g_data = intptr_t(m.get<int64_t>(8));
    g_result = m.get<int16_t>(16);
    std::memset(&g_record, 0, sizeof g_record);
    FilterRecord& r = g_record;
    r.platformData = &g_platform;
    logRecord(m);
    const int32_t ww = m.get<int32_t>(kWholeSize), wh = m.get<int32_t>(kWholeSize + 4);
    const int32_t iw = m.get<int32_t>(kImageWidth), ih = m.get<int32_t>(kImageHeight);
    const bool big = ww > kBigSide || wh > kBigSide || iw > kBigSide || ih > kBigSide;
    r.abortProc = glueTestAbort;
    r.progressProc = glueProgress;
    r.hostProc = hostProcNothing;
    r.processEvent = glueProcessEvent;
    r.displayPixels = glueDisplayPixels;
    // The plug-in always pulls its pixels through the glue, whatever the host offers.
    r.advanceState = advanceStateEntry;
    // The host filter module falls back to the host's own obsolete proc, else answers -50.
    r.getPropertyObsolete = glueGetProperty;
    if (m.get<uint8_t>(kColorServicesFlag))
        r.colorServices = glueColorServices;
    // Handles and properties are the host's: the glue's tables reach them over the pad.
    if (m.get<uint8_t>(kHandleProcsFlag))
        r.handleProcs = glueHandleProcs();
    if (m.get<uint8_t>(kPropertyProcsFlag)) {
        r.propertyProcs = gluePropertyProcs();
    }
    installSuiteTables(m, r);
    r.parameters = reinterpret_cast<Handle>(intptr_t(m.get<int64_t>(kParameters)));
    r.planes = int16_t(m.get<int32_t>(kPlanes));
    fillGeometry(m, r, big);
    fillFields(m, r);
    if (m.get<uint8_t>(kHasDescriptor))
        fillDescriptorParameters(m, r);
    r.plugInRef = reinterpret_cast<SPPluginRef>(intptr_t(m.get<int64_t>(kPlugInRef)));
    r.depth = m.get<int32_t>(kDepth);
    r.iCCprofileData = reinterpret_cast<Handle>(intptr_t(m.get<int64_t>(kProfile)));
    r.iCCprofileSize = m.get<int32_t>(kProfileSize);
    r.canUseICCProfiles = int32_t(m.get<int8_t>(kCanUseProfiles));
    filterRecord = &g_record;
}

void collectFilterRecordChanges(SimpleMsgBase& m)
{
    const FilterRecord& r = g_record;
    const BigDocumentStruct* big = r.bigDocumentData;
    m.set<int64_t>(0x18, int64_t(intptr_t(r.parameters)));
    putRect(m, 0x20, big ? big->inRect32 : wide(r.inRect));
    m.set<int16_t>(0x30, r.inLoPlane);
    m.set<int16_t>(0x32, r.inHiPlane);
    putRect(m, 0x34, big ? big->outRect32 : wide(r.outRect));
    m.set<int16_t>(0x44, r.outLoPlane);
    m.set<int16_t>(0x46, r.outHiPlane);
    m.set<uint8_t>(0x48, r.autoMask);
    putRect(m, 0x4C, big ? big->maskRect32 : wide(r.maskRect));
    m.set<int16_t>(0x5C, r.wantLayout);
    m.set<int16_t>(0x5E, r.dummyPlaneValue);
    m.set<uint8_t>(0x60, r.wantsAbsolute);
    m.set<int16_t>(0x62, r.inputPadding);
    m.set<int16_t>(0x64, r.outputPadding);
    m.set<int16_t>(0x66, r.maskPadding);
    m.set<int32_t>(0x68, r.inputRate);
    m.set<int32_t>(0x6C, r.maskRate);
    m.set<int16_t>(0x70, r.inPreDummyPlanes);
    m.set<int16_t>(0x72, r.inPostDummyPlanes);
    m.set<int16_t>(0x74, r.outPreDummyPlanes);
    m.set<int16_t>(0x76, r.outPostDummyPlanes);
    collectDescriptorParameters(m, r);
    collectErrorString(m, r);
}

void initAboutRecord(AboutRecord& record)
{
    std::memset(&record, 0, sizeof record);
    record.platformData = &g_platform;
    record.sSPBasic = glueSPBasicSuite();
}

int bytesPerChannel()
{
    ORVEX_RPC_ASSERT(filterRecord);
    switch (filterRecord->imageMode) {
    case 1: case 3: case 4: case 9: return 1;
    case 10: case 11: case 12: case 13: return 2;
    case 16: case 17: return 4;
    default: return 0;
    }
}

int hostBytesPerChannel()
{
    ORVEX_RPC_ASSERT(filterRecord);
    if (const int fromDepth = filterRecord->depth / 8)
        return fromDepth;
    const int fromMode = bytesPerChannel();
    return fromMode ? fromMode : 1;
}

void glueProgress(int32_t done, int32_t total)
{
    SimpleMsgBase m(16);
    m.set<int32_t>(8, done);
    m.set<int32_t>(12, total);
    RpcSlaveBroker::send_message(RPC::S2M_Progress, m);
    ORVEX_RPC_ASSERT(RpcSlaveBroker::message_code() == RPC::M2S_Void);
}

Boolean glueTestAbort()
{
    RpcSlaveBroker::send_message(RPC::S2M_TestAbort);
    ORVEX_RPC_ASSERT(RpcSlaveBroker::message_code() == RPC::M2S_Boolean);
    SimpleMsgBase reply(8);
    reply.load(*RpcSlaveBroker::pad());
    return reply.get<int32_t>(4) != 0;
}

void reportNotImplemented(const char* name)
{
    RPC::show_error_box("Not implemented: %s", name);
    throw RPC::not_implemented(name);
}

}  // namespace Glue
}  // namespace Orvex
