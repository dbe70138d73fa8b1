#include "bridge/plugin/GlueRects.h"

#include "bridge/plugin/GlueFilterRecord.h"
#include "bridge/rpc/RpcAssert.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/RpcSlaveBroker.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace Orvex {
namespace Glue {

using HostApi::FilterRecord;
using RPC::RpcSlaveBroker;
using RPC::SimpleMsgBase;

namespace {

RectHolder rectData[3];

constexpr int64_t kTile = 64;

// a * b * c of the host's coordinates and plane counts: past 64 bits for a hostile record.
__int128 product(int64_t a, int64_t b, int64_t c)
{
    return __int128(a) * b * c;
}

int32_t toInt32(int64_t v)
{
    return int32_t(std::min<int64_t>(std::max<int64_t>(v, std::numeric_limits<int32_t>::min()),
                                     std::numeric_limits<int32_t>::max()));
}

int64_t roundDown(int64_t v) { return v >= 0 ? v / kTile * kTile : -((-v + kTile - 1) / kTile) * kTile; }
int64_t roundUp(int64_t v) { return -roundDown(-v); }

GlueRect fromRect16(const HostApi::Rect16& r) { return {r.left, r.top, r.right, r.bottom}; }
GlueRect fromVRect(const HostApi::VRect& r) { return {r.left, r.top, r.right, r.bottom}; }
bool allZero(const HostApi::VRect& r) { return !r.left && !r.top && !r.right && !r.bottom; }

GlueRect requested(const HostApi::VRect* big, const HostApi::Rect16& small)
{
    return big && !allZero(*big) ? fromVRect(*big) : fromRect16(small);
}

GlueRect requestedIn()
{
    const HostApi::BigDocumentStruct* b = filterRecord->bigDocumentData;
    return requested(b ? &b->inRect32 : nullptr, filterRecord->inRect);
}

GlueRect requestedOut()
{
    const HostApi::BigDocumentStruct* b = filterRecord->bigDocumentData;
    return requested(b ? &b->outRect32 : nullptr, filterRecord->outRect);
}

GlueRect requestedMask()
{
    const HostApi::BigDocumentStruct* b = filterRecord->bigDocumentData;
    return requested(b ? &b->maskRect32 : nullptr, filterRecord->maskRect);
}

bool inside(const GlueRect& inner, const GlueRect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The document's extent: the whole size shifted by the float coordinate, else the image size,
// else the filter rectangle. A layer or float smaller than the document has no pixels past its
// own size, so a widened request stays inside that too.
GlueRect imageBounds()
{
    const FilterRecord& r = *filterRecord;
    const HostApi::BigDocumentStruct* b = r.bigDocumentData;
    const int32_t w = b ? b->wholeSize32.h : r.wholeSize.h, h = b ? b->wholeSize32.v : r.wholeSize.v;
    const int32_t fx = b ? b->floatCoord32.h : r.floatCoord.h, fy = b ? b->floatCoord32.v : r.floatCoord.v;
    const int32_t iw = b ? b->imageSize32.h : r.imageSize.h, ih = b ? b->imageSize32.v : r.imageSize.v;
    if (w || h) {
        const int64_t x0 = std::max<int64_t>(-int64_t(fx), 0), y0 = std::max<int64_t>(-int64_t(fy), 0);
        int64_t right = w + x0, bottom = h + y0;
        if (iw > 0 && ih > 0) {
            right = std::min<int64_t>(right, iw - x0);
            bottom = std::min<int64_t>(bottom, ih - y0);
        }
        return {toInt32(x0), toInt32(y0), toInt32(right), toInt32(bottom)};
    }
    if (iw || ih)
        return {0, 0, iw, ih};
    return requested(b ? &b->filterRect32 : nullptr, r.filterRect);
}

SimpleMsgBase rectMessage(const GlueRect& r, int lo, int hi, int rectNum)
{
    SimpleMsgBase m(32);
    m.set<int32_t>(0x08, r.left);
    m.set<int32_t>(0x0C, r.top);
    m.set<int32_t>(0x10, r.bottom);
    m.set<int32_t>(0x14, r.right);
    m.set<uint8_t>(0x18, uint8_t(lo));
    m.set<uint8_t>(0x19, uint8_t(hi));
    m.set<uint8_t>(0x1A, uint8_t(rectNum));
    return m;
}

void fixBuffer(RectHolder& holder)
{
    const int s = holder.sampleBytes();
    if (s < 2 || !RpcSlaveBroker::needs_swap())
        return;
    std::vector<uint8_t>& b = holder.buffer();
    if (s != 2 && s != 4)
        throw std::runtime_error("fixBuffer() : unexpected bytesPerChannel");
    for (size_t i = 0; i + size_t(s) <= b.size(); i += size_t(s))
        std::reverse(b.begin() + std::ptrdiff_t(i), b.begin() + std::ptrdiff_t(i) + s);
}

// Where the request's first sample lies in the holder, and the strides to walk it.
uint8_t* pointInto(RectHolder& h, const GlueRect& r, int lo, int32_t& rowBytes, int32_t& columnBytes)
{
    const int64_t s = h.sampleBytes(), n = h.hiPlane() - h.loPlane() + 1, w = h.rect().right - h.rect().left;
    rowBytes = int32_t(s * w * n);
    columnBytes = int32_t(n * s);
    const int64_t at = s * (n * ((int64_t(r.top) - h.rect().top) * w + (int64_t(r.left) - h.rect().left)) +
                            (lo - h.loPlane()));
    return h.buffer().data() + at;
}

}  // namespace

void RectHolder::setRect(const GlueRect& rect, int lo, int hi, int sampleBytes)
{
    rect_ = rect;
    lo_ = lo;
    hi_ = hi;
    sample_ = sampleBytes;
    held_ = rect.empty() ? sampleBytes : widthNow();
    const __int128 bytes = rect.empty() ? 0
                                         : product(int64_t(hi) - lo + 1, held_, int64_t(rect.right) - rect.left) *
                                               (int64_t(rect.bottom) - rect.top);
    ORVEX_RPC_ASSERT(bytes >= 0 && bytes <= std::numeric_limits<unsigned>::max());
    buf_.resize(size_t(bytes));
    RPC::log_message("RectHolder::setRect() done\n    rect_ = (%d,%d,%d,%d) %d:%d [%d]\n", rect.left, rect.top,
                     rect.right, rect.bottom, lo, hi, int(bytes));
}

bool RectHolder::haveData(const GlueRect& rect, int lo, int hi) const
{
    return inside(rect, rect_) && lo >= lo_ && hi <= hi_ && held_ == widthNow();
}

int RectHolder::sampleBytes() const
{
    return held_;
}

int RectHolder::widthNow() const
{
    return sample_ ? sample_ : bytesPerChannel();
}

RectHolder& rectHolder(int rectNum)
{
    ORVEX_RPC_ASSERT(unsigned(rectNum) < 3U);
    return rectData[rectNum];
}

GlueRect widenRequest(const GlueRect& R, const GlueRect& B, int64_t P, int64_t M)
{
    if (!inside(R, B) || P <= 0)
        return R;
    const int64_t r2 = std::min<int64_t>(roundUp(R.right), B.right);
    const int64_t b2 = std::min<int64_t>(roundUp(R.bottom), B.bottom);
    int64_t h = b2 - R.top;
    if (product(r2 - R.left, h, P) >= M)
        return R;
    int64_t J = M / (h * P);
    if (R.left + J >= B.right)
        J = B.right - R.left;
    else if (roundDown(R.left + J) >= R.right)
        J = roundDown(R.left + J) - R.left;
    const int64_t K = M / (J * P);
    if (K > h) {
        if (R.top + K > B.bottom)
            h = B.bottom - R.top;
        else if (roundDown(R.top + K) >= R.bottom)
            h = roundDown(R.top + K) - R.top;
    }
    const GlueRect E{R.left, R.top, int32_t(R.left + J), int32_t(R.top + h)};
    if (!inside(R, E)) {
        RPC::log_message(" checkLoadRectData : logic error\n");
        return R;
    }
    RPC::log_message("checkLoadRectData: expand rect from [%d,%d:%d,%d] to [%d,%d:%d,%d]\n", R.left, R.top, R.right,
                     R.bottom, E.left, E.top, E.right, E.bottom);
    return E;
}

bool loadRectData(int rectNum, const GlueRect& R, int lo, int hi)
{
    RectHolder& holder = rectHolder(rectNum);
    if (R.empty() || holder.haveData(R, lo, hi))
        return true;
    // The host's stream would not have the size of the buffer it is received into.
    if (rectNum != RPC_MaskRect && hostBytesPerChannel() != bytesPerChannel()) {
        RPC::log_message("Orvex::Glue::loadRectData( %d ) : depth %d does not fit image mode %d\n", rectNum,
                         int(filterRecord->depth), int(filterRecord->imageMode));
        return false;
    }
    const int64_t pixel = int64_t(rectNum == RPC_MaskRect ? 1 : bytesPerChannel()) * (hi - lo + 1);
    const GlueRect E = widenRequest(R, imageBounds(), pixel, RpcSlaveBroker::get_max_data_size());
    // The host serves no more than one data stream: a larger request fails here, before its buffer
    // is made (past 4 GiB that would end the process) and without asking the host.
    const __int128 bytes = product(pixel, int64_t(E.right) - E.left, int64_t(E.bottom) - E.top);
    if (bytes < 0 || bytes > __int128(RPC::RpcMsgPad::MaxDataStreamSize)) {
        RPC::log_message("Orvex::Glue::loadRectData( %d ) : [%d,%d,%d,%d] [%d:%d] is past the stream limit\n", rectNum,
                         E.left, E.top, E.right, E.bottom, lo, hi);
        return false;
    }
    holder.setRect(E, lo, hi, rectNum == RPC_MaskRect ? 1 : 0);
    RPC::log_message("Orvex::Glue::loadRectData( %d ) : [%d,%d,%d,%d] [%d:%d]\n", rectNum, E.left, E.top, E.right,
                     E.bottom, lo, hi);
    if (!RpcSlaveBroker::send_message(RPC::S2M_GetRectData, rectMessage(E, lo, hi, rectNum))) {
        RPC::log_message("Orvex::Glue::loadRectData() : S2M_GetRectData failed\n");
        return false;
    }
    ORVEX_RPC_ASSERT(RpcSlaveBroker::message_code() == RPC::M2S_DataStream);
    if (!RpcSlaveBroker::receive_data_block(holder.buffer().data(), holder.buffer().size()))
        return false;
    fixBuffer(holder);
    return true;
}

void fixPointers()
{
    FilterRecord& r = *filterRecord;
    const GlueRect mask = requestedMask(), in = requestedIn(), out = requestedOut();
    r.maskData = nullptr;
    r.maskRowBytes = 0;
    if (!mask.empty()) {
        ORVEX_RPC_ASSERT(rectData[RPC_MaskRect].haveData(mask, 0, 0));
        // One byte per mask pixel: the row stride is the held width.
        int32_t columns = 0;
        r.maskData = pointInto(rectData[RPC_MaskRect], mask, 0, r.maskRowBytes, columns);
    }
    r.inData = nullptr;
    r.inRowBytes = r.inColumnBytes = r.inPlaneBytes = 0;
    if (!in.empty()) {
        ORVEX_RPC_ASSERT(rectData[RPC_InRect].haveData(in, r.inLoPlane, r.inHiPlane));
        r.inData = pointInto(rectData[RPC_InRect], in, r.inLoPlane, r.inRowBytes, r.inColumnBytes);
        r.inPlaneBytes = bytesPerChannel();
    }
    r.outData = nullptr;
    r.outRowBytes = r.outColumnBytes = r.outPlaneBytes = 0;
    if (!out.empty()) {
        ORVEX_RPC_ASSERT(rectData[RPC_OutRect].haveData(out, r.outLoPlane, r.outHiPlane));
        r.outData = pointInto(rectData[RPC_OutRect], out, r.outLoPlane, r.outRowBytes, r.outColumnBytes);
        r.outPlaneBytes = bytesPerChannel();
    }
}

bool syncRectsLoad()
{
    const FilterRecord& r = *filterRecord;
    const GlueRect mask = requestedMask(), out = requestedOut(), in = requestedIn();
    if (!loadRectData(RPC_MaskRect, mask, 0, 0) || !loadRectData(RPC_OutRect, out, r.outLoPlane, r.outHiPlane) ||
        !loadRectData(RPC_InRect, in, r.inLoPlane, r.inHiPlane))
        return false;
    fixPointers();
    return true;
}

bool saveOutRectData(bool force)
{
    RectHolder& h = rectData[RPC_OutRect];
    if (h.rect().empty())
        return true;
    if (!force) {
        // The same rectangle of other planes is no reason to keep the buffer: the load that
        // follows would replace it, and the planes written so far would never reach the host.
        const GlueRect q = requestedOut();
        if (q.empty() || h.haveData(q, filterRecord->outLoPlane, filterRecord->outHiPlane))
            return true;
    }
    const GlueRect& r = h.rect();
    RPC::log_message("Orvex::Glue::saveOutRectData() : [%d,%d,%d,%d] [%d:%d]\n", r.left, r.top, r.right, r.bottom,
                     h.loPlane(), h.hiPlane());
    if (!RpcSlaveBroker::send_message(RPC::S2M_SetRectData, rectMessage(r, h.loPlane(), h.hiPlane(), RPC_OutRect))) {
        RPC::show_error_box("Orvex::Glue::saveOutRectData() : S2M_SetRectData failed\n");
        return false;
    }
    ORVEX_RPC_ASSERT(RpcSlaveBroker::message_code() == RPC::M2S_ClearToSend);
    fixBuffer(h);
    if (!RpcSlaveBroker::send_data_block(h.buffer().data(), h.buffer().size())) {
        RPC::show_error_box("Orvex::Glue::saveOutRectData() : send_data_block() failed\n");
        return false;
    }
    ORVEX_RPC_ASSERT(RpcSlaveBroker::message_code() == RPC::M2S_Void);
    h.setRect(GlueRect{}, 0, 0, 0);
    return true;
}

int16_t glueAdvanceState()
{
    if (!saveOutRectData(false)) {
        RPC::log_message("glueAdvanceState() : syncRectsSave error\n");
        return -50;
    }
    if (!syncRectsLoad()) {
        RPC::log_message("glueAdvanceState() : syncRectsLoad error\n");
        return -50;
    }
    return 0;
}

}  // namespace Glue
}  // namespace Orvex
