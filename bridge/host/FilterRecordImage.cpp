/*
 * Carries the host's filter record to the plug-in process and the process's changes back, field by
 * field at fixed byte offsets. The two messages have separate layouts: inRect, for instance,
 * leaves at offset 88 and returns at 32. In both directions the 32-bit rectangles of
 * bigDocumentData are used when the record has that block, and the 16-bit ones otherwise. The data
 * word and the result travel through hostCall() rather than the record, so they must be set there
 * before the image is filled.
 */
#include "bridge/host/FilterRecordImage.h"

#include "bridge/host/HandleValue.h"
#include "bridge/host/HostCallState.h"
#include "bridge/hostapi/FilterHostApi.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcText.h"

#include <cstring>

namespace Orvex {
namespace Thunk {

using namespace HostApi;
using RPC::SimpleMsgBase;

namespace {

// A rectangle takes 16 bytes in the order top, left, bottom, right, which getRect() relies on. The
// one put at 60 ends at 76, where the colours begin.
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

VRect getRect(const SimpleMsgBase& m, uint32_t at)
{
    return VRect{m.get<int32_t>(at), m.get<int32_t>(at + 4), m.get<int32_t>(at + 8), m.get<int32_t>(at + 12)};
}

// Keeps the low 16 bits of each edge, so only -32768 to 32767 come through unchanged; 40000 would
// turn into -25536. It is used only for a record without bigDocumentData.
Rect16 narrow(const VRect& r)
{
    return Rect16{int16_t(r.top), int16_t(r.left), int16_t(r.bottom), int16_t(r.right)};
}

void fillGeometry(const FilterRecord& r, SimpleMsgBase& m)
{
    const BigDocumentStruct* big = r.bigDocumentData;
    // Sizes and points go horizontal first, the reverse of the rectangles, which start with top.
    m.set<int32_t>(48, big ? big->imageSize32.h : r.imageSize.h);
    m.set<int32_t>(52, big ? big->imageSize32.v : r.imageSize.v);
    m.set<int32_t>(56, r.planes);
    putRect(m, 60, big ? big->filterRect32 : wide(r.filterRect));
    // The two colours are interleaved in the loop but not in the message: background fills 76, 78
    // and 80, foreground 82, 84 and 86, up to inRect at 88.
    for (int i = 0; i < 3; ++i) {
        m.set<uint16_t>(76 + 2 * i, r.background[i]);
        m.set<uint16_t>(82 + 2 * i, r.foreground[i]);
    }
    putRect(m, 88, big ? big->inRect32 : wide(r.inRect));
    m.set<int16_t>(104, r.inLoPlane);
    m.set<int16_t>(106, r.inHiPlane);
    putRect(m, 108, big ? big->outRect32 : wide(r.outRect));
    m.set<int16_t>(124, r.outLoPlane);
    m.set<int16_t>(126, r.outHiPlane);
    m.set<uint8_t>(128, r.isFloating);
    m.set<uint8_t>(129, r.haveMask);
    m.set<uint8_t>(130, r.autoMask);
    putRect(m, 132, big ? big->maskRect32 : wide(r.maskRect));
    std::memcpy(m.data() + 148, r.backColor, 4);
    std::memcpy(m.data() + 152, r.foreColor, 4);
    m.set<uint32_t>(156, r.hostSig);
    m.set<int16_t>(160, r.imageMode);
    m.set<int32_t>(164, r.imageHRes);
    m.set<int32_t>(168, r.imageVRes);
    // Without the host's document description the image is the whole document.
    if (r.documentInfo) {
        m.set<int32_t>(172, big ? big->floatCoord32.h : r.floatCoord.h);
        m.set<int32_t>(176, big ? big->floatCoord32.v : r.floatCoord.v);
        m.set<int32_t>(180, big ? big->wholeSize32.h : r.wholeSize.h);
        m.set<int32_t>(184, big ? big->wholeSize32.v : r.wholeSize.v);
    } else {
        // Reads back the image size stored at 48 and 52, which already holds the 32-bit or 16-bit
        // choice, so those two must be written first.
        m.set<int32_t>(180, m.get<int32_t>(48));
        m.set<int32_t>(184, m.get<int32_t>(52));
    }
    // The 40 bytes run from 188 up to 228, where fillLayout() goes on.
    std::memcpy(m.data() + 188, &r.monitor, 40);
}

void fillLayout(const FilterRecord& r, SimpleMsgBase& m)
{
    m.set<uint8_t>(228, r.supportsDummyChannels);
    m.set<uint8_t>(229, r.supportsAlternateLayouts);
    m.set<int16_t>(230, r.wantLayout);
    m.set<int16_t>(232, r.filterCase);
    m.set<int16_t>(234, r.dummyPlaneValue);
    m.set<uint8_t>(236, r.supportsAbsolute);
    m.set<uint8_t>(237, r.wantsAbsolute);
    m.set<uint8_t>(238, r.supportsPadding);
    m.set<int16_t>(240, r.inputPadding);
    m.set<int16_t>(242, r.outputPadding);
    m.set<int16_t>(244, r.maskPadding);
    m.set<int8_t>(246, r.samplingSupport);
    m.set<int32_t>(248, r.inputRate);
    m.set<int32_t>(252, r.maskRate);
    // Walks 19 consecutive 16-bit fields from inLayerPlanes on, so it depends on their order in
    // FilterRecord and on no other field standing between them. The last one lands at 292 and ends
    // before the descriptor block at 296.
    const int16_t* planes = &r.inLayerPlanes;
    for (int i = 0; i < 19; ++i)
        m.set<int16_t>(256 + 2 * i, planes[i]);
}

}  // namespace

void fillFilterRecordImage(const FilterRecord& r, SimpleMsgBase& m)
{
    // Whatever message the caller passed in is replaced, not extended.
    m = SimpleMsgBase(600);
    m.set<int64_t>(8, int64_t(hostCall().currentData));
    m.set<int16_t>(16, hostCall().currentResult);
    // The host's procs and suites cross as one byte each, present or not: their addresses mean
    // nothing in another process.
    m.set<uint8_t>(24, r.resourceProcs != nullptr);
    m.set<uint8_t>(25, r.handleProcs != nullptr);
    m.set<uint8_t>(26, r.advanceState != nullptr);
    m.set<uint8_t>(27, r.colorServices != nullptr);
    m.set<uint8_t>(28, r.imageServicesProcs != nullptr);
    m.set<uint8_t>(29, r.propertyProcs != nullptr);
    m.set<uint8_t>(30, r.channelPortProcs != nullptr);
    m.set<uint8_t>(31, r.sSPBasic != nullptr);
    m.set<uint8_t>(32, r.descriptorParameters != nullptr);
    m.set<int64_t>(40, int64_t(intptr_t(r.parameters)));
    fillGeometry(r, m);
    fillLayout(r, m);
    // Offsets 296 to 311 are written only when the record has descriptor parameters; the flag at
    // 32 tells the two cases apart.
    if (const PIDescriptorParameters* d = r.descriptorParameters) {
        m.set<int16_t>(296, d->descriptorParametersVersion);
        m.set<int16_t>(298, d->playInfo);
        m.set<int16_t>(300, d->recordInfo);
        m.set<int64_t>(304, int64_t(intptr_t(d->descriptor)));
        RPC::log_message("thunk descriptorParameters descriptor = %p playInfo = %d recordInfo = %d\n",
                         static_cast<void*>(d->descriptor), d->playInfo, d->recordInfo);
    }
    m.set<int64_t>(568, int64_t(intptr_t(r.plugInRef)));
    m.set<int32_t>(576, r.depth);
    m.set<int64_t>(584, int64_t(intptr_t(r.iCCprofileData)));
    m.set<int32_t>(592, r.iCCprofileSize);
    m.set<uint8_t>(596, uint8_t(r.canUseICCProfiles));
}

// Takes the plug-in's changes into the record. The new data word and result stop in hostCall(),
// and the entry hands them to the host once the selector has ended.
void applyFilterRecordChanges(const SimpleMsgBase& m, FilterRecord& r)
{
    hostCall().currentData = intptr_t(m.get<int64_t>(8));
    hostCall().currentResult = m.get<int16_t>(16);
    r.parameters = reinterpret_cast<Handle>(intptr_t(passHandle(m.get<int64_t>(24))));
    // The rectangles are not adjacent: the plane ranges at 48 and 68 follow the first two, and
    // autoMask at 72 comes before the mask rectangle.
    const VRect in = getRect(m, 32), out = getRect(m, 52), mask = getRect(m, 76);
    // Only one set of rectangles is updated. With bigDocumentData present, the record's 16-bit
    // rectangles keep their earlier values.
    if (BigDocumentStruct* big = r.bigDocumentData) {
        big->inRect32 = in;
        big->outRect32 = out;
        big->maskRect32 = mask;
    } else {
        r.inRect = narrow(in);
        r.outRect = narrow(out);
        r.maskRect = narrow(mask);
    }
    r.inLoPlane = m.get<int16_t>(48);
    r.inHiPlane = m.get<int16_t>(50);
    r.outLoPlane = m.get<int16_t>(68);
    r.outHiPlane = m.get<int16_t>(70);
    r.autoMask = m.get<uint8_t>(72);
    r.wantLayout = m.get<int16_t>(92);
    r.dummyPlaneValue = m.get<int16_t>(94);
    r.wantsAbsolute = m.get<uint8_t>(96);
    r.inputPadding = m.get<int16_t>(98);
    r.outputPadding = m.get<int16_t>(100);
    r.maskPadding = m.get<int16_t>(102);
    r.inputRate = m.get<int32_t>(104);
    r.maskRate = m.get<int32_t>(108);
    r.inPreDummyPlanes = m.get<int16_t>(112);
    r.inPostDummyPlanes = m.get<int16_t>(114);
    r.outPreDummyPlanes = m.get<int16_t>(116);
    r.outPostDummyPlanes = m.get<int16_t>(118);
    // Of this block only playInfo and recordInfo are taken back; the descriptor handle and the
    // version stay as the host set them.
    if (PIDescriptorParameters* d = r.descriptorParameters) {
        d->playInfo = m.get<int16_t>(122);
        d->recordInfo = m.get<int16_t>(124);
        RPC::log_message("thunk apply FR changes descriptor = %p playInfo = %d recordInfo = %d\n",
                         static_cast<void*>(d->descriptor), d->playInfo, d->recordInfo);
    } else {
        RPC::log_message("thunk apply FR changes descriptor parameters = NULL\n");
    }
    // The host reads the plug-in's error text after the call returns: the buffer outlives it.
    static Str255 errorText;
    // Each call overwrites the one static buffer, so errorString shows the latest text only. The
    // pointer is set even when the text is empty.
    RPC::copyStr255(m.bytes() + 136, errorText);
    r.errorString = &errorText;
}

}  // namespace Thunk
}  // namespace Orvex
