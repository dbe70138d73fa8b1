#include "bridge/host/RectTransfer.h"

#include "bridge/host/HostCallState.h"
#include "bridge/hostapi/FilterHostApi.h"
#include "bridge/rpc/RpcAssert.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcMasterBroker.h"
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Orvex {
namespace Thunk {

using namespace RPC;
using namespace HostApi;

namespace {

struct sRectRequest
{
    int32_t left, top, bottom, right;
    int first, last, number;
};

sRectRequest parse(const SimpleMsgBase& m)
{
    return sRectRequest{m.get<int32_t>(8),       m.get<int32_t>(12),     m.get<int32_t>(16), m.get<int32_t>(20),
                        m.get<int8_t>(24),        m.get<int8_t>(25),      m.get<uint8_t>(26)};
}

[[noreturn]] void endService(int line)
{
    throw silent_exception(line, "ThunkSelectors");
}

FilterRecord& hostRecord()
{
    return *static_cast<FilterRecord*>(hostCall().currentFilterRecord);
}

int bytesPerChannel(const FilterRecord& r, int number)
{
    if (number == 2)
        return 1;
    if (r.depth / 8 > 0)
        return r.depth / 8;
    if (const int b = modeBytesPerChannel(r.imageMode))
        return b;
    log_message("*** Unknown bytes_per_channel: imageMode = %d ***\n", r.imageMode);
    return 1;
}

// A request whose planes start below 0 (before the host's first plane) or run backwards, whose
// rows have width but no height (or the other way round), whose stream would pass the stream
// limit or whose corners leave 32 bits once moved by the float position is no rectangle the
// host can serve: the host would index before its planes, or the row stream end the process.
// A host without 32-bit rectangles gets the corners' low 16 bits, so there a corner beyond 16
// bits would have the host serve a smaller rectangle than the rows streamed from or into its
// memory.
bool servable(const sRectRequest& q, int bpc, int64_t fh, int64_t fv, bool narrow)
{
    const int64_t planes = int64_t(q.last) - q.first + 1;
    const int64_t width = int64_t(q.right) - q.left, height = int64_t(q.bottom) - q.top;
    if (q.first < 0 || planes < 1 || (width == 0) != (height == 0))
        return false;
    const int64_t limit = int64_t(RpcMsgPad::MaxDataStreamSize);
    const int64_t rowSize = width * planes * bpc;
    if (rowSize > limit || (height > 0 && rowSize > limit / height))
        return false;
    auto fits = [narrow](int64_t v) {
        return narrow ? v >= INT16_MIN && v <= INT16_MAX : v >= INT32_MIN && v <= INT32_MAX;
    };
    return fits(q.left - fh) && fits(q.right - fh) && fits(q.top - fv) && fits(q.bottom - fv);
}

void clearRects(FilterRecord& r)
{
    r.inRect = r.outRect = r.maskRect = Rect16{0, 0, 0, 0};
    if (BigDocumentStruct* big = r.bigDocumentData)
        big->inRect32 = big->outRect32 = big->maskRect32 = VRect{0, 0, 0, 0};
}

Rect16 narrow(const VRect& v)
{
    return Rect16{int16_t(v.top), int16_t(v.left), int16_t(v.bottom), int16_t(v.right)};
}

void logGet(const FilterRecord& r, const sRectRequest& q, const char* prefix, bool box)
{
    const BigDocumentStruct* big = r.bigDocumentData;
    const char* form = big ? "%sS2M_GetRectData (bigData) [rNum=%d] [%d,%d,%d,%d] [%d:%d] : (%d,%d) [%d,%d] [%d,%d]\n"
                           : "%sS2M_GetRectData (smallData) [rNum=%d] [%d,%d,%d,%d] [%d:%d] : (%d,%d) [%d,%d] [%d,%d]\n";
    const int fh = big ? big->floatCoord32.h : r.floatCoord.h, fv = big ? big->floatCoord32.v : r.floatCoord.v;
    const int wh = big ? big->wholeSize32.h : r.wholeSize.h, wv = big ? big->wholeSize32.v : r.wholeSize.v;
    const int ih = big ? big->imageSize32.h : r.imageSize.h, iv = big ? big->imageSize32.v : r.imageSize.v;
    if (box)
        show_error_box(form, prefix, q.number, q.left, q.top, q.right, q.bottom, q.first, q.last, fh, fv, wh, wv, ih, iv);
    else
        log_message(form, prefix, q.number, q.left, q.top, q.right, q.bottom, q.first, q.last, fh, fv, wh, wv, ih, iv);
}

// What the host's record says advanceState served for rectangle number n: a host that cuts the
// rectangle or its planes (to its image, to a tile of its own) gives a buffer smaller than the
// stream's rows, so the rows would be read or written past its end.
struct sServed
{
    VRect rect;
    int first, last;
};

sServed servedRect(const FilterRecord& r, int number)
{
    const BigDocumentStruct* big = r.bigDocumentData;
    auto wide = [](const Rect16& s) { return VRect{s.top, s.left, s.bottom, s.right}; };
    if (number == 0)
        return sServed{big ? big->inRect32 : wide(r.inRect), r.inLoPlane, r.inHiPlane};
    if (number == 1)
        return sServed{big ? big->outRect32 : wide(r.outRect), r.outLoPlane, r.outHiPlane};
    return sServed{big ? big->maskRect32 : wide(r.maskRect), 0, 0};
}

bool servedAsAsked(const sServed& s, const VRect& v, const sRectRequest& q)
{
    if (v.right <= v.left || v.bottom <= v.top)
        return true;  // no rows move
    const bool planes = q.number == 2 || (s.first == q.first && s.last == q.last);
    if (planes && s.rect.top == v.top && s.rect.left == v.left && s.rect.bottom == v.bottom && s.rect.right == v.right)
        return true;
    show_error_box("Orvex::Thunk::processSelector() : advanceState served [%d,%d,%d,%d] [%d:%d] for "
                   "[%d,%d,%d,%d] [%d:%d]\n",
                   s.rect.left, s.rect.top, s.rect.right, s.rect.bottom, s.first, s.last, v.left, v.top, v.right,
                   v.bottom, q.first, q.last);
    return false;
}

void placeRect(FilterRecord& r, const sRectRequest& q, const VRect& v)
{
    BigDocumentStruct* big = r.bigDocumentData;
    if (q.number == 0) {
        if (big)
            big->inRect32 = v;
        r.inRect = narrow(v);
        r.inLoPlane = int16_t(q.first);
        r.inHiPlane = int16_t(q.last);
    } else if (q.number == 1) {
        if (big)
            big->outRect32 = v;
        r.outRect = narrow(v);
        r.outLoPlane = int16_t(q.first);
        r.outHiPlane = int16_t(q.last);
    } else {
        if (big)
            big->maskRect32 = v;
        r.maskRect = narrow(v);
    }
}

int modeCompositePlanes(int mode)
{
    switch (mode) {
    case 1: case 10: case 17: return 1;
    case 3: case 9: case 11: case 12: case 16: return 3;
    case 4: case 13: return 4;
    default: return -1;
    }
}

// The channel of plane p for rectangle number 0 or 1 (composite planes, then transparency), or
// the selection for 2; null when there is none.
const ReadChannelDesc* channelOf(const FilterRecord& r, int number, int p, int16_t transparency)
{
    const ReadImageDocumentDesc* doc = r.documentInfo;
    if (!doc || number > 2)
        return nullptr;
    if (number == 2)
        return doc->selection;
    const int composite = modeCompositePlanes(r.imageMode);
    if (p >= 0 && p < composite) {
        const ReadChannelDesc* c = doc->targetCompositeChannels;
        for (int i = 0; c && i < p; ++i)
            c = c->next;
        return c;
    }
    if (p == composite && transparency != 0)
        return doc->targetTransparency;
    return nullptr;
}

// The channel of every plane the request names, all found before any port is used: a plane
// without one would otherwise fail the request after the planes before it were read or written.
std::vector<const ReadChannelDesc*> channelsOf(const FilterRecord& r, const sRectRequest& q, int number,
                                               int16_t transparency, const char* request)
{
    std::vector<const ReadChannelDesc*> channels;
    for (int p = q.first; p <= q.last; ++p) {
        const ReadChannelDesc* c = channelOf(r, number, p, transparency);
        if (!c) {
            show_error_box("Orvex::Thunk::processSelector() : %s failed (rNum: %d, plane: %d)\n", request, number, p);
            endService(__LINE__);
        }
        channels.push_back(c);
    }
    return channels;
}

PixelMemoryDesc planeMemory(std::vector<uint8_t>& buffer, size_t rowSize, int planes, int bpc, int i)
{
    PixelMemoryDesc d{};
    d.data = buffer.data() + size_t(i) * size_t(bpc);
    d.rowBits = int32_t(rowSize * 8);
    d.colBits = planes * bpc * 8;
    d.bitOffset = 0;
    d.depth = bpc * 8;
    return d;
}

// Rows or columns the host's port did not write would reach the plug-in as zeros, and its
// result would carry them back into the host's image.
bool wroteAll(const VRect& wrote, const VRect& rect, int plane)
{
    if (wrote.top <= rect.top && wrote.left <= rect.left && wrote.bottom >= rect.bottom && wrote.right >= rect.right)
        return true;
    show_error_box("Orvex::Thunk::processSelector() : S2M_GetRectData failed (readPixelProc wrote [%d,%d,%d,%d] of "
                   "[%d,%d,%d,%d], plane: %d)\n",
                   wrote.left, wrote.top, wrote.right, wrote.bottom, rect.left, rect.top, rect.right, rect.bottom,
                   plane);
    return false;
}

void getThroughPorts(FilterRecord& r, const sRectRequest& q, size_t rowSize, size_t height, int bpc)
{
    const int planes = q.last - q.first + 1;
    std::vector<uint8_t> buffer((rowSize + 1) * (height + 1), 0);
    const VRect rect{q.top, q.left, q.bottom, q.right};
    const std::vector<const ReadChannelDesc*> channels =
        channelsOf(r, q, q.number, r.inTransparencyMask, "S2M_GetRectData");
    for (int i = 0; i < planes; ++i) {
        const int p = q.first + i;
        const ReadChannelDesc* c = channels[size_t(i)];
        const PixelMemoryDesc dest = planeMemory(buffer, rowSize, planes, bpc, i);
        const PSScaling scaling{rect, rect};
        // A host that leaves the written area alone wrote all of it.
        VRect wrote = rect;
        const OSErr err = r.channelPortProcs->readPixelsProc(c->port, &scaling, &rect, &dest, &wrote);
        if (err != noErr) {
            show_error_box("Orvex::Thunk::processSelector() : S2M_GetRectData failed (readPixelProc return %d)\n", err);
            endService(__LINE__);
        }
        if (!wroteAll(wrote, rect, p))
            endService(__LINE__);
    }
    if (!RpcMasterBroker::instance().send_data_block(buffer.data(), rowSize, height, rowSize)) {
        show_error_box("Orvex::Thunk::processSelector(): Error sending data block");
        endService(__LINE__);
    }
}

void setThroughPorts(FilterRecord& r, const sRectRequest& q, size_t rowSize, size_t height, int bpc)
{
    const int planes = q.last - q.first + 1;
    const std::vector<const ReadChannelDesc*> channels = channelsOf(r, q, 1, r.outTransparencyMask, "S2M_SetRectData");
    std::vector<uint8_t> buffer((rowSize + 1) * (height + 1), 0);
    RpcMasterBroker& broker = RpcMasterBroker::instance();
    broker.send_message(M2S_ClearToSend);
    if (!broker.receive_data_block(buffer.data(), rowSize, height, rowSize)) {
        show_error_box("Orvex::Thunk::processSelector() : S2M_SetRectData/receive_data_block failed\n");
        endService(__LINE__);
    }
    const VRect rect{q.top, q.left, q.bottom, q.right};
    for (int i = 0; i < planes; ++i) {
        const ReadChannelDesc* c = channels[size_t(i)];
        const PixelMemoryDesc source = planeMemory(buffer, rowSize, planes, bpc, i);
        const OSErr err = r.channelPortProcs->writeBasePixelsProc(c->writePort, &rect, &source);
        if (err != noErr) {
            show_error_box("Orvex::Thunk::processSelector() : S2M_SetRectData failed (writeBasePixelsProc return %d)\n",
                           err);
            endService(__LINE__);
        }
    }
    broker.send_message(M2S_Void);
}

}  // namespace

int modeBytesPerChannel(int mode)
{
    switch (mode) {
    case 1: case 3: case 4: case 9: return 1;
    case 10: case 11: case 12: case 13: return 2;
    case 16: case 17: return 4;
    default: return 0;
    }
}

namespace {

// Where a host keeps the samples of a rectangle: its column step and plane step. The pad carries
// the requested planes packed, so the samples of a host that interleaves more planes, or keeps each
// plane apart, are gathered on the way out and spread on the way in.
struct sHostLayout
{
    ptrdiff_t column, plane;
};

sHostLayout hostLayout(int32_t columnBytes, int32_t planeBytes, size_t packedPixel, int bpc)
{
    return sHostLayout{columnBytes > 0 ? ptrdiff_t(columnBytes) : ptrdiff_t(packedPixel),
                       planeBytes != 0 ? ptrdiff_t(planeBytes) : ptrdiff_t(bpc)};
}

bool isPacked(const sHostLayout& l, size_t pixel, int bpc)
{
    return l.column == ptrdiff_t(pixel) && (l.plane == bpc || ptrdiff_t(pixel) == bpc);
}

std::vector<uint8_t> gatherRows(const void* data, size_t width, size_t height, size_t pixel, int bpc,
                                const sHostLayout& l, ptrdiff_t stride)
{
    const size_t planes = pixel / size_t(bpc);
    std::vector<uint8_t> packed(width * pixel * height);
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* src = static_cast<const uint8_t*>(data) + ptrdiff_t(y) * stride;
        uint8_t* dst = packed.data() + y * width * pixel;
        for (size_t x = 0; x < width; ++x)
            for (size_t p = 0; p < planes; ++p)
                std::memcpy(dst + x * pixel + p * size_t(bpc), src + ptrdiff_t(x) * l.column + ptrdiff_t(p) * l.plane,
                            size_t(bpc));
    }
    return packed;
}

void scatterRows(const std::vector<uint8_t>& packed, void* data, size_t width, size_t height, size_t pixel, int bpc,
                 const sHostLayout& l, ptrdiff_t stride)
{
    const size_t planes = pixel / size_t(bpc);
    for (size_t y = 0; y < height; ++y) {
        uint8_t* dst = static_cast<uint8_t*>(data) + ptrdiff_t(y) * stride;
        const uint8_t* src = packed.data() + y * width * pixel;
        for (size_t x = 0; x < width; ++x)
            for (size_t p = 0; p < planes; ++p)
                std::memcpy(dst + ptrdiff_t(x) * l.column + ptrdiff_t(p) * l.plane, src + x * pixel + p * size_t(bpc),
                            size_t(bpc));
    }
}

// Received rows into the host's buffer as they lie there, a step apart (negative for rows kept
// from the bottom up).
void placeRows(const std::vector<uint8_t>& rows, void* data, size_t rowSize, size_t height, ptrdiff_t step)
{
    for (size_t y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t*>(data) + ptrdiff_t(y) * step, rows.data() + y * rowSize, rowSize);
}

// The host's row step for rows passed as they lie. One row needs none (hosts give 0 or the row
// alone); for more rows a step shorter than the row cannot hold them, and the rectangle fails
// instead of ending the host's process in the stream's own check. A negative step (rows from the
// bottom up) is taken as the host gives it.
bool rowsApart(int32_t hostStep, size_t rowSpan, size_t height)
{
    if (height <= 1 || hostStep < 0 || size_t(hostStep) >= rowSpan)
        return true;
    show_error_box("Orvex::Thunk::processSelector() : row bytes %d cannot hold rows of %d bytes\n", int(hostStep),
                   int(rowSpan));
    return false;
}

bool rowStep(int32_t hostStep, size_t rowSize, size_t height, size_t* step)
{
    *step = height <= 1 ? rowSize : size_t(hostStep);
    return rowsApart(hostStep, rowSize, height);
}

// The same for rows gathered from, or spread into, the host's own layout: a step shorter than
// the bytes one row's samples span there would read or write the rows over each other.
bool layoutRowStep(int32_t hostStep, size_t width, size_t pixel, int bpc, const sHostLayout& l, size_t height)
{
    const size_t planes = pixel / size_t(bpc);
    const size_t plane = size_t(std::abs(l.plane) < l.column ? std::abs(l.plane) : 0);  // interleaved planes
    const size_t span = (width - 1) * size_t(l.column) + (planes - 1) * plane + size_t(bpc);
    return rowsApart(hostStep, span, height);
}

}  // namespace

void serveGetRect(const SimpleMsgBase& request)
{
    FilterRecord& r = hostRecord();
    const sRectRequest q = parse(request);
    logGet(r, q, "", false);
    const int fh = r.bigDocumentData ? r.bigDocumentData->floatCoord32.h : r.floatCoord.h;
    const int fv = r.bigDocumentData ? r.bigDocumentData->floatCoord32.v : r.floatCoord.v;
    // Through the ports the rectangle goes in 32 bits.
    const bool sixteenBits = !hostCall().channelPortsNow && !r.bigDocumentData;
    if (q.top > q.bottom || q.left > q.right ||
        !servable(q, bytesPerChannel(r, q.number), std::min(fh, 0), std::min(fv, 0), sixteenBits)) {
        logGet(r, q, "Bad rectangle request\n", true);
        endService(__LINE__);
    }
    const size_t rowSize = size_t(q.right - q.left) * size_t(q.last - q.first + 1) * size_t(bytesPerChannel(r, q.number));
    const size_t height = size_t(q.bottom - q.top);
    // Through the ports a rectangle number above 2 names no channel.
    if (hostCall().channelPortsNow) {
        getThroughPorts(r, q, rowSize, height, bytesPerChannel(r, q.number));
        return;
    }
    if (q.number > 2) {
        show_error_box("Orvex::Thunk::processSelector(): Unexpected rect number %d", q.number);
        endService(__LINE__);
    }
    // The host's mask is one plane: rows of more would be read past it.
    if (q.number == 2 && q.last != q.first) {
        logGet(r, q, "Bad rectangle request\n", true);
        endService(__LINE__);
    }
    clearRects(r);
    VRect v{q.top, q.left, q.bottom, q.right};
    if (fh < 0) { v.left -= fh; v.right -= fh; }
    if (fv < 0) { v.top -= fv; v.bottom -= fv; }
    placeRect(r, q, v);
    const OSErr err = r.advanceState ? r.advanceState() : OSErr(paramErr);
    const sServed served = servedRect(r, q.number);
    clearRects(r);
    if (err != noErr) {
        show_error_box("Orvex::Thunk::processSelector() : S2M_GetRectData failed (advanceState return %d)\n", err);
        endService(__LINE__);
    }
    if (!servedAsAsked(served, v, q))
        endService(__LINE__);
    const void* data = q.number == 0 ? r.inData : q.number == 1 ? r.outData : r.maskData;
    const int32_t stride = q.number == 0 ? r.inRowBytes : q.number == 1 ? r.outRowBytes : r.maskRowBytes;
    if (!data) {
        show_error_box("Orvex::Thunk::processSelector() : no data to send");
        endService(__LINE__);
    }
    const size_t width = size_t(q.right - q.left);
    const size_t pixel = width ? rowSize / width : 0;
    const int bpc = bytesPerChannel(r, q.number);
    const sHostLayout layout = q.number == 0   ? hostLayout(r.inColumnBytes, r.inPlaneBytes, pixel, bpc)
                               : q.number == 1 ? hostLayout(r.outColumnBytes, r.outPlaneBytes, pixel, bpc)
                                               : hostLayout(0, 0, pixel, bpc);
    bool sent;
    if (!isPacked(layout, pixel, bpc) && width > 0) {
        if (!layoutRowStep(stride, width, pixel, bpc, layout, height))
            endService(__LINE__);
        const std::vector<uint8_t> packed = gatherRows(data, width, height, pixel, bpc, layout, ptrdiff_t(stride));
        sent = RpcMasterBroker::instance().send_data_block(packed.data(), rowSize, height, rowSize);
    } else {
        size_t step = 0;
        if (!rowStep(stride, rowSize, height, &step))
            endService(__LINE__);
        sent = RpcMasterBroker::instance().send_data_block(data, rowSize, height, step);
    }
    if (!sent) {
        show_error_box("Orvex::Thunk::processSelector(): Error sending data block");
        endService(__LINE__);
    }
}

void serveSetRect(const SimpleMsgBase& request)
{
    FilterRecord& r = hostRecord();
    const sRectRequest q = parse(request);
    log_message("S2M_SetRectData [rNum=%d] [%d,%d,%d,%d] [%d:%d]\n", q.number, q.left, q.top, q.right, q.bottom,
                q.first, q.last);
    if (q.number != 1) {
        show_error_box("S2M_SetRectData: unexpected rect # %d", q.number);
        endService(__LINE__);
    }
    BigDocumentStruct* big = r.bigDocumentData;
    // The same shift as the read of this rectangle, so the result lands on the pixels it came from.
    const int fh = std::min(big ? big->floatCoord32.h : r.floatCoord.h, 0);
    const int fv = std::min(big ? big->floatCoord32.v : r.floatCoord.v, 0);
    const bool sixteenBits = !hostCall().channelPortsNow && !big;
    if (q.top > q.bottom || q.left > q.right || !servable(q, bytesPerChannel(r, 1), fh, fv, sixteenBits)) {
        show_error_box("S2M_SetRectData: bad rectangle [%d,%d,%d,%d]", q.left, q.top, q.right, q.bottom);
        endService(__LINE__);
    }
    const size_t rowSize = size_t(q.right - q.left) * size_t(q.last - q.first + 1) * size_t(bytesPerChannel(r, 1));
    const size_t height = size_t(q.bottom - q.top);
    if (hostCall().channelPortsNow) {
        setThroughPorts(r, q, rowSize, height, bytesPerChannel(r, 1));
        return;
    }
    VRect v{q.top, q.left, q.bottom, q.right};
    v.left -= fh; v.right -= fh; v.top -= fv; v.bottom -= fv;
    if (big) {
        big->inRect32 = big->maskRect32 = VRect{0, 0, 0, 0};
        big->outRect32 = v;
    }
    r.outRect = narrow(v);
    r.inRect = r.maskRect = Rect16{0, 0, 0, 0};
    r.outLoPlane = int16_t(q.first);
    r.outHiPlane = int16_t(q.last);
    const OSErr err = r.advanceState ? r.advanceState() : OSErr(paramErr);
    const sServed served = servedRect(r, 1);
    if (big)
        big->outRect32 = VRect{0, 0, 0, 0};
    r.outRect = Rect16{0, 0, 0, 0};
    if (err != noErr) {
        show_error_box("Orvex::Thunk::processSelector() : S2M_SetRectData failed (advanceState return %d), %s\n", err,
                       big ? "bigDocumentData present" : "no bigDocumentData");
        endService(__LINE__);
    }
    if (!servedAsAsked(served, v, q))
        endService(__LINE__);
    const size_t width = size_t(q.right - q.left);
    const size_t pixel = width ? rowSize / width : 0;
    const int bpc = bytesPerChannel(r, 1);
    const sHostLayout layout = hostLayout(r.outColumnBytes, r.outPlaneBytes, pixel, bpc);
    const bool packed = isPacked(layout, pixel, bpc) || width == 0;
    size_t step = 0;
    if (r.outData && packed && !rowStep(r.outRowBytes, rowSize, height, &step))
        endService(__LINE__);
    if (r.outData && !packed && !layoutRowStep(r.outRowBytes, width, pixel, bpc, layout, height))
        endService(__LINE__);
    RpcMasterBroker& broker = RpcMasterBroker::instance();
    broker.send_message(M2S_ClearToSend);
    bool received = false;
    if (r.outData) {
        // The rows reach the host's buffer only once all of them came: a stream broken off part
        // way (the plug-in process ended, a block out of turn) would leave its image half written.
        std::vector<uint8_t> rows(rowSize * height);
        received = broker.receive_data_block(rows.data(), rowSize, height, rowSize);
        if (received && packed)
            placeRows(rows, r.outData, rowSize, height, ptrdiff_t(step));
        else if (received)
            scatterRows(rows, r.outData, width, height, pixel, bpc, layout, ptrdiff_t(r.outRowBytes));
    }
    if (!received) {
        show_error_box("Orvex::Thunk::processSelector() : S2M_SetRectData/receive_data_block failed\n");
        endService(__LINE__);
    }
    broker.send_message(M2S_Void);
}

}  // namespace Thunk
}  // namespace Orvex
