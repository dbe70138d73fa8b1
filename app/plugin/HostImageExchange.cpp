/*
 * Moves pixels, masks, the colour profile and the title between the host's filter record and the
 * editor's storage. loadPlane, loadMask and putChannel name a plane, empty the rectangles they
 * don't use and let walkTiles advance the host one tile at a time, while the row converters change
 * sample formats in between. The record is shared state reached through hostRecord(), and calls
 * into the host are serialised by hostProcMutex. Loads build a new channel and swap it in only
 * when every tile has succeeded. The profile is worked out once and kept until
 * forgetHostModeProfile.
 */
#include "app/plugin/HostImageExchange.h"

#include "algorithms/region/ContentBounds.h"
#include "app/plugin/PluginEntry.h"
#include "bridge/hostapi/FilterHostApi.h"
#include "cmm/engine/Profile.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "storage/TileCursor.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace Orvex {
namespace Glue {

using DataStorage::ChannelF32;
using DataStorage::ChannelType;
using DataStorage::ChannelU16;
using DataStorage::ChannelU8;
using DataStorage::DataChannel;
using DataStorage::TileSide;

namespace {

Q_LOGGING_CATEGORY(adobePluginLog, "lib.adobeplugin")

std::mutex hostProcMutex;

// The float nearest to 1/255; 255 times this rounds to exactly 1.0f, so full 8-bit samples become
// full float samples.
constexpr float kOneBy255 = 0.003921569f;
// The host's 16-bit samples run from 0 to 32768, not to 65535, so scaling down from them is a
// shift by 15.
constexpr int kHostFull16 = 32768;

int16_t callAdvanceState()
{
    // The mutex is not recursive: nothing that already holds it may call this or the handle
    // helpers below, which take it themselves.
    std::lock_guard<std::mutex> lock(hostProcMutex);
    return hostRecord()->advanceState();
}

bool isCmyk(int id)
{
    // Ids 5 to 8 are the planes stored inverted with respect to the host; loadPlane and putChannel
    // both turn them over.
    return id >= 5 && id <= 8;
}

float clamp01(float x)
{
    // std::max keeps its first argument when the comparison is false, so a NaN sample becomes 0
    // before it is cast to an integer.
    return std::min(1.0f, std::max(0.0f, x));
}

// Runs forward and reads each sample before writing it, so dst may equal src as long as both types
// have the same size, as in the invert functions.
template <class D, class S, class F>
void mapRow(void* dst, const void* src, int count, F f)
{
    auto* d = static_cast<D*>(dst);
    const auto* s = static_cast<const S*>(src);
    for (int i = 0; i < count; ++i)
        d[i] = f(s[i]);
}

bool unknownHost(int hostBits)
{
    qCWarning(adobePluginLog) << "Unknown host channel type: " << hostBits;
    return false;
}

bool unknownChannel(ChannelType type)
{
    qCWarning(adobePluginLog) << "Unknown orvex channel type: " << type;
    return false;
}

bool fromHost8(void* d, const void* s, ChannelType t, int n)
{
    switch (t) {
    case ChannelU8: std::memcpy(d, s, size_t(n)); return true;
    // 257 is 65535 / 255, so the range maps exactly: 0 stays 0 and 255 becomes 65535.
    case ChannelU16: mapRow<uint16_t, uint8_t>(d, s, n, [](uint8_t x) { return uint16_t(x * 257); }); return true;
    case ChannelF32: mapRow<float, uint8_t>(d, s, n, [](uint8_t x) { return x * kOneBy255; }); return true;
    default: return unknownChannel(t);
    }
}

bool fromHost16(void* d, const void* s, ChannelType t, int n)
{
    // Samples above 32768 are cut to full first. The largest product, 32768 * 65535 = 2147450880,
    // fits in 32 unsigned bits, and shifted by 15 it gives 65535 again.
    auto cut = [](uint16_t x) { return uint32_t(std::min<int>(x, kHostFull16)); };
    switch (t) {
    case ChannelU8: mapRow<uint8_t, uint16_t>(d, s, n, [&](uint16_t x) { return uint8_t((cut(x) * 255) >> 15); }); return true;
    case ChannelU16: mapRow<uint16_t, uint16_t>(d, s, n, [&](uint16_t x) { return uint16_t((cut(x) * 65535) >> 15); }); return true;
    case ChannelF32: mapRow<float, uint16_t>(d, s, n, [&](uint16_t x) { return float(cut(x)) / 32768.0f; }); return true;
    default: return unknownChannel(t);
    }
}

// Float samples outside 0..1 are clamped before they become integers.
bool fromHostFloat(void* d, const void* s, ChannelType t, int n)
{
    switch (t) {
    // Adding 0.5 before the cast rounds to nearest: 0.5 * 255 + 0.5 is 128. Float to float is a
    // plain copy and keeps values outside 0..1.
    case ChannelU8: mapRow<uint8_t, float>(d, s, n, [](float x) { return uint8_t(int(clamp01(x) * 255 + 0.5f)); }); return true;
    case ChannelU16: mapRow<uint16_t, float>(d, s, n, [](float x) { return uint16_t(int(clamp01(x) * 65535 + 0.5f)); }); return true;
    case ChannelF32: std::memcpy(d, s, size_t(n) * 4); return true;
    default: return unknownChannel(t);
    }
}

bool toHost8(void* d, const void* s, ChannelType t, int n)
{
    switch (t) {
    case ChannelU8: std::memcpy(d, s, size_t(n)); return true;
    // Undoes the multiplication by 257 from fromHost8: 200 was stored as 51400, and (51400 + 127)
    // / 257 is 200 again.
    case ChannelU16: mapRow<uint8_t, uint16_t>(d, s, n, [](uint16_t x) { return uint8_t((x + 127) / 257); }); return true;
    case ChannelF32: mapRow<uint8_t, float>(d, s, n, [](float x) { return uint8_t(int(clamp01(x) * 255 + 0.5f)); }); return true;
    default: return unknownChannel(t);
    }
}

bool toHost16(void* d, const void* s, ChannelType t, int n)
{
    switch (t) {
    case ChannelU8: mapRow<uint16_t, uint8_t>(d, s, n, [](uint8_t x) { return uint16_t(x * 32768u / 255u); }); return true;
    // Rounded up so that every host value read in comes back as it was (65534 still gives 32767).
    case ChannelU16: mapRow<uint16_t, uint16_t>(d, s, n, [](uint16_t x) { return uint16_t((x * 32768u + 32767u) / 65535u); }); return true;
    // Truncation loses nothing for samples that came from the host, since n / 32768 is exact in a
    // float and multiplies back to n.
    case ChannelF32: mapRow<uint16_t, float>(d, s, n, [](float x) { return uint16_t(int(clamp01(x) * 32768)); }); return true;
    default: return unknownChannel(t);
    }
}

bool toHostFloat(void* d, const void* s, ChannelType t, int n)
{
    switch (t) {
    case ChannelU8: mapRow<float, uint8_t>(d, s, n, [](uint8_t x) { return x * kOneBy255; }); return true;
    // 65535 * 65537 is 2^32 - 1, so the quotient for a full sample lies just below 1 and rounds to
    // 1.0f on the way from double to float.
    case ChannelU16: mapRow<float, uint16_t>(d, s, n, [](uint16_t x) { return float(double(x) * 65537.0 / 4294967296.0); }); return true;
    case ChannelF32: std::memcpy(d, s, size_t(n) * 4); return true;
    default: return unknownChannel(t);
    }
}

// The part of rect inside the document.
IRect clipToDocument(const IRect& rect)
{
    return rect.intersected(hostDocumentRect());
}

HostApi::Rect16 rect16(const IRect& r)
{
    // The host's order is top, left, bottom, right, whereas IRect is built as left, top, right,
    // bottom.
    return HostApi::Rect16{int16_t(r.top), int16_t(r.left), int16_t(r.bottom), int16_t(r.right)};
}

enum class Side { In, Out, Mask };

// The rectangle of one side, in the 16-bit field and, for a big document, the 32-bit one the glue
// reads first: coordinates past 16 bits reach the host whole.
void placeRect(HostApi::FilterRecord& r, Side side, const IRect& image)
{
    (side == Side::In ? r.inRect : side == Side::Out ? r.outRect : r.maskRect) = rect16(image);
    if (HostApi::BigDocumentStruct* b = r.bigDocumentData)
        (side == Side::In ? b->inRect32 : side == Side::Out ? b->outRect32 : b->maskRect32) =
            HostApi::VRect{image.top, image.left, image.bottom, image.right};
}

// Empties the two sides not in use.
void clearOtherRects(HostApi::FilterRecord& r, Side used)
{
    // The record keeps its rectangles between calls, so those of an earlier load or store would
    // otherwise still stand at the next advanceState.
    for (Side side : {Side::In, Side::Out, Side::Mask})
        if (side != used)
            placeRect(r, side, IRect());
}

// Calls visit(tile number, image rectangle of the tile) for each 64x64 tile of a w x h area
// whose grid starts at origin, after placing the tile into the side's rectangle and advancing the
// host.
template <class Visit>
bool walkTiles(const IRect& c, Side side, Visit visit)
{
    const int w = c.width(), h = c.height();
    // Tiles are numbered row by row, which matches the storage tiles of a channel of size w x h.
    // An area of 100 x 70 has two tiles per row; the last one is number 3 and covers 64,64 to
    // 100,70.
    const int tilesX = (w + TileSide - 1) / TileSide;
    for (int ty = 0; ty * TileSide < h; ++ty)
        for (int tx = 0; tx * TileSide < w; ++tx) {
            const IRect local(tx * TileSide, ty * TileSide, std::min(w, (tx + 1) * TileSide),
                              std::min(h, (ty + 1) * TileSide));
            const IRect image(local.left + c.left, local.top + c.top, local.right + c.left, local.bottom + c.top);
            placeRect(*hostRecord(), side, image);
            // Any nonzero result from the host ends the walk, and the callers return false. visit
            // must come after the advance, because the record's data pointers then belong to the
            // rectangle just placed.
            if (callAdvanceState() != 0)
                return false;
            if (!visit(ty * tilesX + tx, local))
                return false;
        }
    return true;
}

int hostSampleBytes(int bits)
{
    return bits / 8;
}

void fillFull(DataChannel& channel, int hostBits)
{
    const uint8_t u8 = 255;
    const uint16_t u16 = 65535;
    const float f = 1.0f;
    const void* value = hostBits == 8 ? static_cast<const void*>(&u8)
                        : hostBits == 16 ? static_cast<const void*>(&u16)
                                         : static_cast<const void*>(&f);
    channel.fillRect(channel.rect(), value);
}

void defaultFatal(const char* text)
{
    // Never returns, as hostPlaneIndex has no index to give for an unknown channel.
    std::fputs(text, stderr);
    std::abort();
}

}  // namespace

void (*hostFatalError)(const char* text) = defaultFatal;

HostApi::FilterRecord* hostRecord()
{
    // Read anew at each call and not tested for null: Plugin::currentFilterRecord must point to a
    // live record before the functions here that use it are called.
    return static_cast<HostApi::FilterRecord*>(Plugin::currentFilterRecord);
}

int hostBitDepth()
{
    // hostColorPlaneCount and hostPlaneFormat list the same ten modes, so a mode added here must
    // be added there too. Other modes give -1, which loadPlane and putChannel reject before they
    // ask for a plane index.
    switch (hostRecord()->imageMode) {
    case 1: case 3: case 4: case 9: return 8;
    case 10: case 11: case 12: case 13: return 16;
    case 16: case 17: return 32;
    default: return -1;
    }
}

int hostColorPlaneCount()
{
    switch (hostRecord()->imageMode) {
    case 1: case 10: case 17: return 1;
    case 3: case 9: case 11: case 12: case 16: return 3;
    case 4: case 13: return 4;
    default: return -1;
    }
}

int hostPlaneIndex(int id, bool outputSide)
{
    // Planes are ordered colour first, then transparency, then the layer mask. For an RGB document
    // channel 13 is plane 3, and channel 14 is plane 4, or 3 when there is no transparency.
    switch (id) {
    case 1: case 2: case 5: case 9: return 0;
    case 3: case 6: case 10: return 1;
    case 4: case 7: case 11: return 2;
    case 8: return 3;
    case 13: return hostColorPlaneCount();
    case 14: {
        // Input and output may differ in whether they have transparency, so the mask's index
        // depends on the side.
        const int16_t transparency = outputSide ? hostRecord()->outTransparencyMask : hostRecord()->inTransparencyMask;
        return hostColorPlaneCount() + (transparency != 0 ? 1 : 0);
    }
    default:
        char text[64];
        std::snprintf(text, sizeof text, "Unsupported channel: %d for host plane\n", id);
        hostFatalError(text);
        std::abort();  // a replaced handler must not return a plane count either
    }
}

// The document, as far as the host has pixels for it: a layer or float smaller than the document
// ends where its image ends (a float left of or above the document is moved in by the module).
IRect hostDocumentRect()
{
    const HostApi::FilterRecord& r = *hostRecord();
    const HostApi::BigDocumentStruct* b = r.bigDocumentData;
    const HostApi::VPoint whole = b ? b->wholeSize32 : HostApi::VPoint{r.wholeSize.v, r.wholeSize.h};
    const HostApi::VPoint image = b ? b->imageSize32 : HostApi::VPoint{r.imageSize.v, r.imageSize.h};
    const HostApi::VPoint floatAt = b ? b->floatCoord32 : HostApi::VPoint{r.floatCoord.v, r.floatCoord.h};
    // An image size of zero or less is taken as not given, and the whole document is used.
    if (image.h <= 0 || image.v <= 0)
        return IRect(0, 0, whole.h, whole.v);
    // in 64 bits: a host's float coordinate may be the int32 minimum
    const int64_t right = std::min<int64_t>(whole.h, image.h - std::max<int64_t>(-int64_t(floatAt.h), 0));
    // A negative float coordinate cuts off the part outside the document: with a height of 1000,
    // an image height of 600 and a float at -100, the bottom is min(1000, 600 - 100) = 500. The
    // result may be zero or negative when the float lies wholly outside; callers test the clipped
    // rectangle for emptiness.
    const int64_t bottom = std::min<int64_t>(whole.v, image.v - std::max<int64_t>(-int64_t(floatAt.v), 0));
    return IRect(0, 0, int(right), int(bottom));
}

// count is in samples, not bytes. dst and src must not overlap, because formats of equal type are
// copied with memcpy.
bool convertHostRow(void* dst, const void* src, int hostBits, ChannelType type, int count)
{
    switch (hostBits) {
    case 8: return fromHost8(dst, src, type, count);
    case 16: return fromHost16(dst, src, type, count);
    case 32: return fromHostFloat(dst, src, type, count);
    default: return unknownHost(hostBits);
    }
}

bool convertToHostRow(void* dst, const void* src, int hostBits, ChannelType type, int count)
{
    switch (hostBits) {
    case 8: return toHost8(dst, src, type, count);
    case 16: return toHost16(dst, src, type, count);
    case 32: return toHostFloat(dst, src, type, count);
    default: return unknownHost(hostBits);
    }
}

bool invertChannelRow(void* row, ChannelType type, int count)
{
    switch (type) {
    // Works in place on samples already in the storage type, where full is 255, 65535 or 1.0.
    case ChannelU8: mapRow<uint8_t, uint8_t>(row, row, count, [](uint8_t x) { return uint8_t(255 - x); }); return true;
    case ChannelU16: mapRow<uint16_t, uint16_t>(row, row, count, [](uint16_t x) { return uint16_t(65535 - x); }); return true;
    case ChannelF32: mapRow<float, float>(row, row, count, [](float x) { return 1.0f - x; }); return true;
    default: return unknownChannel(type);
    }
}

bool invertHostRow(void* row, int hostBits, int count)
{
    switch (hostBits) {
    case 8: mapRow<uint8_t, uint8_t>(row, row, count, [](uint8_t x) { return uint8_t(255 - x); }); return true;
    // Full is 32768 here, so 0 becomes 32768 and back. Larger samples are cut first, since the
    // difference would go negative and wrap to a large unsigned value.
    case 16: mapRow<uint16_t, uint16_t>(row, row, count, [](uint16_t x) { return uint16_t(kHostFull16 - std::min<int>(x, kHostFull16)); }); return true;
    case 32: mapRow<float, float>(row, row, count, [](float x) { return 1.0f - x; }); return true;
    default: return unknownChannel(ChannelType(hostBits));
    }
}

// Reads one host plane into channel, which keeps its type but takes the size of rect clipped to
// the document, with the clipped corner at 0,0. On failure the channel is left as it was.
bool loadPlane(DataChannel& channel, int id, const IRect& rect)
{
    const int bits = hostBitDepth();
    if (bits != 8 && bits != 16 && bits != 32) {
        qCWarning(adobePluginLog) << "Unknown host channel type: " << bits << " bits\n";
        return false;
    }
    HostApi::FilterRecord& r = *hostRecord();
    const IRect c = clipToDocument(rect);
    if (c.isEmpty())
        return false;
    clearOtherRects(r, Side::In);
    // Setting the low and high plane to the same index asks for a single plane.
    r.inLoPlane = r.inHiPlane = int16_t(hostPlaneIndex(id, false));
    DataChannel fresh(ISize(c.width(), c.height()), channel.type());
    // A transparency or layer mask the host doesn't have counts as fully opaque, so no tile is
    // requested for it.
    if ((id == 13 && r.inTransparencyMask == 0) || (id == 14 && r.inLayerMasks == 0)) {
        fillFull(fresh, bits);
    } else {
        const int es = fresh.elementSize(), hostBytes = hostSampleBytes(bits);
        const bool ok = walkTiles(c, Side::In, [&](int n, const IRect& local) {
            // n can be used directly as a storage tile number because fresh has exactly the size
            // of the walked area.
            DataStorage::TileReadWrite tile(&fresh, n);
            for (int y = 0; y < local.height(); ++y) {
                // inData and inRowBytes are read from the record for every row, as the host may
                // supply another buffer with each advance.
                const auto* src = static_cast<const uint8_t*>(r.inData) + ptrdiff_t(y) * r.inRowBytes;
                // Rows in a storage tile are always TileSide samples apart, even in edge tiles
                // that are only partly filled.
                uint8_t* dst = tile.data() + size_t(y) * TileSide * size_t(es);
                // With three 8-bit planes interleaved, inColumnBytes is 3 against a hostBytes of
                // 1, and every third byte is picked. A column step equal to the sample size, or
                // smaller, is read as packed.
                if (r.inColumnBytes > hostBytes) {
                    // Interleaved planes: gather the plane's samples first.
                    std::vector<uint8_t> row(size_t(local.width()) * size_t(hostBytes));
                    for (int x = 0; x < local.width(); ++x)
                        std::memcpy(row.data() + size_t(x) * size_t(hostBytes), src + ptrdiff_t(x) * r.inColumnBytes,
                                    size_t(hostBytes));
                    if (!convertHostRow(dst, row.data(), bits, fresh.type(), local.width()))
                        return false;
                } else if (!convertHostRow(dst, src, bits, fresh.type(), local.width())) {
                    return false;
                }
                // Done after the conversion, so the inversion uses the full value of the storage
                // type and not the host's.
                if (isCmyk(id) && !invertChannelRow(dst, fresh.type(), local.width()))
                    return false;
            }
            return true;
        });
        if (!ok)
            return false;
    }
    channel.swap(fresh);
    qCDebug(adobePluginLog) << "loadPlane: done\n";
    return true;
}

// Reads the host's selection mask. bounds receives the box of its content in document coordinates,
// whether or not crop is set; crop only decides if the channel itself shrinks to that box. Without
// a mask bounds becomes empty, while after a later failure both mask and bounds stay untouched.
bool loadMask(DataChannel& mask, const IRect& rect, IRect& bounds, bool crop)
{
    HostApi::FilterRecord& r = *hostRecord();
    if (!r.haveMask) {
        bounds = IRect();
        qCWarning(adobePluginLog) << "Mask data not exist\n";
        return false;
    }
    const IRect c = clipToDocument(rect);
    if (c.isEmpty())
        return false;
    clearOtherRects(r, Side::Mask);
    DataChannel fresh(ISize(c.width(), c.height()), mask.type());
    const int es = fresh.elementSize();
    const bool ok = walkTiles(c, Side::Mask, [&](int n, const IRect& local) {
        if (!r.maskData)
            return false;
        DataStorage::TileReadWrite tile(&fresh, n);
        for (int y = 0; y < local.height(); ++y) {
            const auto* src = static_cast<const uint8_t*>(r.maskData) + ptrdiff_t(y) * r.maskRowBytes;
            // Mask samples are taken as 8-bit whatever the image mode is.
            if (!convertHostRow(tile.data() + size_t(y) * TileSide * size_t(es), src, 8, fresh.type(), local.width()))
                return false;
        }
        return true;
    });
    if (!ok)
        return false;
    const IRect found = DataStorage::contentBounds(fresh, fresh.rect());
    if (found.left < found.right && found.top < found.bottom) {
        // A box that already covers the whole channel needs no copy.
        if (crop && !(found == fresh.rect())) {
            DataChannel cut(ISize(found.width(), found.height()), fresh.type());
            cut.copyRect(fresh, found, IPoint(0, 0));
            fresh.swap(cut);
        }
        // The box is relative to the clipped rectangle: content from 5 to 20 in an area starting
        // at 10 gives bounds from 15 to 30.
        bounds = IRect(found.left + c.left, found.top + c.top, found.right + c.left, found.bottom + c.top);
    } else {
        // Without any content, the whole area is reported and the channel is not cropped.
        bounds = c;
    }
    mask.swap(fresh);
    qCDebug(adobePluginLog) << "loadMask(): done\n";
    return true;
}

bool putChannel(const DataChannel& channel, int id, const IRect& rect)
{
    HostApi::FilterRecord& r = *hostRecord();
    // When the host has no such output plane there is nothing to write, and that counts as
    // success, so callers can send every channel they hold.
    if ((id == 13 && r.outTransparencyMask == 0) || (id == 14 && r.outLayerMasks == 0))
        return true;
    const int bits = hostBitDepth();
    if (bits != 8 && bits != 16 && bits != 32) {
        qCWarning(adobePluginLog) << "Unknown host bit depth: " << bits;
        return false;
    }
    // The channel is addressed in document coordinates here, unlike the result of loadPlane, which
    // starts at the corner of its rectangle.
    const IRect c = clipToDocument(rect).intersected(channel.rect());
    if (c.isEmpty())
        return false;
    clearOtherRects(r, Side::Out);
    r.outLoPlane = r.outHiPlane = int16_t(hostPlaneIndex(id, true));
    const int es = channel.elementSize(), hostBytes = hostSampleBytes(bits);
    std::vector<uint8_t> samples(size_t(TileSide) * size_t(es)), row(size_t(TileSide) * size_t(hostBytes));
    const int channelTilesX = channel.sizeInTiles().width;
    // Starts on no tile; the loop below switches to the first one it needs.
    DataStorage::TileReadOnly tile(&channel, -1);
    const bool ok = walkTiles(c, Side::Out, [&](int, const IRect& local) {
        for (int y = 0; y < local.height(); ++y) {
            // A walk tile may straddle the channel's own tiles when the rectangle is not aligned.
            const int ay = c.top + local.top + y;
            for (int x = 0; x < local.width(); ++x) {
                const int ax = c.left + local.left + x;
                // With a rectangle starting at 10, the first walk tile spans columns 10 to 73:
                // column 63 lies in storage tile 0 and column 64 in tile 1. The number is computed
                // for each sample, but the tile is switched only when it changes.
                const int n = (ay / TileSide) * channelTilesX + ax / TileSide;
                if (tile.tileNumber() != n || !tile.isOnTile())
                    tile.switchTo(n);
                std::memcpy(samples.data() + size_t(x) * size_t(es), tile.element(ax, ay), size_t(es));
            }
            if (!convertToHostRow(row.data(), samples.data(), bits, channel.type(), local.width()))
                return false;
            // The samples are in the host's format by now, so the inversion must use the host's
            // full value, which is 32768 for 16 bits.
            if (isCmyk(id) && !invertHostRow(row.data(), bits, local.width()))
                return false;
            auto* dst = static_cast<uint8_t*>(r.outData) + ptrdiff_t(y) * r.outRowBytes;
            // A column step smaller than a sample, such as 0, means packed samples. With a larger
            // step only this plane's bytes are written, and those of its neighbours stay.
            const int step = std::max<int>(r.outColumnBytes, hostBytes);
            for (int x = 0; x < local.width(); ++x)
                std::memcpy(dst + ptrdiff_t(x) * step, row.data() + size_t(x) * size_t(hostBytes), size_t(hostBytes));
        }
        return true;
    });
    if (ok)
        qCDebug(adobePluginLog) << "putChannel: done\n";
    return ok;
}

bool hostHasMask()
{
    return hostRecord()->haveMask != 0;
}

bool hostHasInTransparency()
{
    return hostRecord()->inTransparencyMask != 0;
}

bool hostLacksOutTransparency()
{
    return hostRecord()->outTransparencyMask == 0;
}

DataStorage::PixelFormat hostPlaneFormat(bool withTransparency)
{
    const int bits = hostBitDepth();
    const ChannelType type = bits == 8 ? ChannelU8 : bits == 16 ? ChannelU16 : ChannelF32;
    // A depth of -1 has already fallen through to the float type above, so it must be caught
    // before the type is used.
    if (bits != 8 && bits != 16 && bits != 32) {
        qCritical("Unknown host bit depth: %d\n", bits);
        return DataStorage::PixelFormat();
    }
    // Each bit number is a channel id: RGB with transparency sets bits 2, 3, 4 and 13, which is
    // 0x201C.
    unsigned mask = 0;
    switch (hostRecord()->imageMode) {
    case 1: case 10: case 17: mask = 1u << 1; break;
    case 3: case 11: case 16: mask = (1u << 2) | (1u << 3) | (1u << 4); break;
    case 4: case 13: mask = (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8); break;
    case 9: case 12: mask = (1u << 9) | (1u << 10) | (1u << 11); break;
    default: break;
    }
    // Channel 13 can be forced in even when the host has no transparency; loadPlane then fills it
    // as opaque.
    if (withTransparency || hostHasInTransparency())
        mask |= 1u << 13;
    return DataStorage::PixelFormat(mask, type);
}

namespace {

int modeColorModel(int mode)
{
    // The results share their numbering with spaceColorModel, and hostModeProfile compares the
    // two. The 32-bit modes 16 and 17 give 0, which switches off the checks against the model.
    switch (mode) {
    case 1: case 10: return 1;
    case 3: case 11: return 2;
    case 4: case 13: return 3;
    case 9: case 12: return 4;
    default: return 0;
    }
}

int spaceColorModel(quint32 space)
{
    switch (space) {
    case 0x47524159: return 1;  // 'GRAY'
    case 0x52474220: return 2;  // 'RGB '
    case 0x434D594B: return 3;  // 'CMYK'
    case 0x4C616220: return 4;  // 'Lab '
    default: return 0;
    }
}

DataStorage::ProfilePtr workingProfileOf(int model)
{
    DataStorage::cManagerCMM_Profile* manager = DataStorage::cManagerCMM_Profile::instance();
    // The result is null when there is no profile manager, so callers have to cope with a missing
    // profile.
    return manager ? manager->profile(manager->workingProfile(model)) : DataStorage::ProfilePtr();
}

// A virtual profile the editor makes itself stands for no profile of the host's.
bool keepsHostProfile(int model, const CMM::cProfile& profile)
{
    // A false result makes hostModeProfile use the working profile instead. For RGB the test is on
    // the beginning of the description, so every profile whose name starts with sRGB is replaced.
    const QString d = profile.description();
    switch (model) {
    case 1: return d != QLatin1String("Gray D50 virtual profile") && profile.colorSpace() == 0x47524159;
    case 2: return !d.startsWith(QLatin1String("sRGB")) && profile.colorSpace() == 0x52474220;
    case 3: return d != QLatin1String("CMYK virtual profile") && profile.colorSpace() == 0x434D594B;
    case 4: return d != QLatin1String("Lab D50 identity") && profile.colorSpace() == 0x4C616220;
    default: return true;
    }
}

DataStorage::ProfilePtr profileFromHost()
{
    HostApi::FilterRecord& r = *hostRecord();
    if (!r.iCCprofileData || r.iCCprofileSize <= 0)
        return DataStorage::ProfilePtr();
    // The record's size is the host's word; the handle holds what there is. Bytes past it would
    // be read from beyond the lock's copy.
    const int32_t size = std::min<int32_t>(r.iCCprofileSize, hostHandleSize(r.iCCprofileData));
    const char* bytes = lockHostHandle(r.iCCprofileData);
    DataStorage::ProfilePtr profile(new CMM::cProfile());
    // Parsing has to finish before the handle is unlocked, because bytes points into the locked
    // memory.
    const bool parsed = bytes && size > 0 && profile->fromMemoryBlock(bytes, size);
    unlockHostHandle(r.iCCprofileData);
    return parsed ? profile : DataStorage::ProfilePtr();
}

// Kept across calls and guarded by the mutex below; null means not yet determined.
DataStorage::ProfilePtr g_modeProfile;
std::mutex g_modeProfileMutex;

}  // namespace

// The pointer is good only until unlockHostHandle. Null comes back for a null handle or a host
// without the procedure, so every caller must test it.
char* lockHostHandle(HostApi::Handle h)
{
    HostApi::HandleProcs* procs = hostRecord()->handleProcs;
    if (!procs || !procs->lockProc || !h)
        return nullptr;
    std::lock_guard<std::mutex> lock(hostProcMutex);
    return procs->lockProc(h, 0);
}

void unlockHostHandle(HostApi::Handle h)
{
    HostApi::HandleProcs* procs = hostRecord()->handleProcs;
    if (!procs || !procs->unlockProc || !h)
        return;
    std::lock_guard<std::mutex> lock(hostProcMutex);
    procs->unlockProc(h);
}

int32_t hostHandleSize(HostApi::Handle h)
{
    HostApi::HandleProcs* procs = hostRecord()->handleProcs;
    // Reports 0 when the size can't be asked for, which profileFromHost and hostDocumentTitle
    // treat as no data.
    if (!procs || !procs->getSizeProc || !h)
        return 0;
    std::lock_guard<std::mutex> lock(hostProcMutex);
    return procs->getSizeProc(h);
}

void disposeHostHandle(HostApi::Handle h)
{
    HostApi::HandleProcs* procs = hostRecord()->handleProcs;
    if (!procs || !procs->disposeProc || !h)
        return;
    std::lock_guard<std::mutex> lock(hostProcMutex);
    procs->disposeProc(h);
}

DataStorage::ProfilePtr hostModeProfile()
{
    // Held during the whole lookup, with hostProcMutex taken inside it by the handle helpers. Code
    // holding hostProcMutex must therefore never ask for this mutex, or two threads could block
    // each other.
    std::lock_guard<std::mutex> kept(g_modeProfileMutex);
    if (g_modeProfile)
        return g_modeProfile;
    DataStorage::ProfilePtr profile = profileFromHost();
    const int model = modeColorModel(hostRecord()->imageMode);
    // An RGB document without a usable profile of its own gets null rather than the working
    // profile. Nothing is stored, so the next call asks the host again.
    if (!profile && model == 2)
        return profile;
    // A profile of another colour model, such as a grey one in a CMYK document, is replaced by the
    // working profile for the document's mode.
    if (!profile || (model != 0 && spaceColorModel(profile->colorSpace()) != model))
        profile = workingProfileOf(model);
    if (profile && model != 0 && !keepsHostProfile(model, *profile))
        profile = workingProfileOf(model);
    g_modeProfile = profile;
    return profile;
}

void forgetHostModeProfile()
{
    // Needed when the host's document changes; otherwise hostModeProfile goes on returning the
    // profile of the previous one.
    std::lock_guard<std::mutex> kept(g_modeProfileMutex);
    g_modeProfile = DataStorage::ProfilePtr();
}

QString hostDocumentTitle()
{
    HostApi::PropertyProcs* procs = hostRecord()->propertyProcs;
    if (!procs || !procs->getPropertyProc)
        return QString();
    // The title comes in a handle of the host's: without its handle procs it could be neither
    // read nor given back, and each run would leave the host one handle.
    HostApi::HandleProcs* handles = hostRecord()->handleProcs;
    if (!handles || !handles->disposeProc)
        return QString();
    HostApi::Handle title = nullptr;
    {
        // The lock ends with this block, since hostHandleSize and the helpers after it lock the
        // same mutex.
        std::lock_guard<std::mutex> lock(hostProcMutex);
        procs->getPropertyProc(0x3842494D /* '8BIM' */, 0x7469746C /* 'titl' */, 0, nullptr, &title);
    }
    QString text;
    // A title that is still null gives size 0, and disposeHostHandle ignores it, so the result is
    // an empty string.
    const int32_t size = hostHandleSize(title);
    if (size > 0) {
        if (const char* bytes = lockHostHandle(title))
            text = QString::fromLocal8Bit(bytes, size);
        unlockHostHandle(title);
    }
    disposeHostHandle(title);
    return text;
}

}  // namespace Glue
}  // namespace Orvex
