// cTextureGrid::sCacheEntry: the choice of texture format, layout and colour transform for one
// pyramid and channel set, and the filling of locked texture memory: directly from the pyramid
// level, through colour-converted planes (updated only in their dirty areas), or through a
// converted palette.
#include "gpu/grid/TextureGrid.h"

#include "cmm/engine/ColorFormat.h"
#include "cmm/manager/ColorExchange.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "cmm/manager/ManagerCMM_XForm.h"
#include "cmm/manager/ProcessingFactory.h"
#include "gpu/base/GpuLog.h"
#include "gpu/base/UnitSample.h"
#include "storage/InterleaveRow.h"
#include "storage/PlaneTransfer.h"
#include "storage/SampleConversion.h"
#include "storage/ScratchBuffer.h"
#include "storage/TileCursor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Orvex::GPU {

using namespace DataStorage;
namespace ids = DataStorage::ChannelIds;

namespace {

// Channel masks of the colour models, where bit n stands for channel id n: 0x1C covers ids 2 to 4,
// 0x1E0 ids 5 to 8, 0xE00 ids 9 to 11.
constexpr unsigned kRGB = 0x1Cu, kCMYK = 0x1E0u, kLab = 0xE00u;
constexpr uint32_t kBGR = 0x60419, kBGRA = 0x60C99;

// Classifies a colour mask: 2, 3 and 4 accept any non-empty subset of their model, 1 and 5 need
// exactly their one bit. 0x14 gives 2 because no bit lies outside kRGB; 0x24 mixes two models and
// gives 0, as an empty mask does.
int modelOf(unsigned colours)
{
    if (colours == 0x2u)
        return 1;
    if (colours && (colours & ~kRGB) == 0)
        return 2;
    if (colours && (colours & ~kCMYK) == 0)
        return 3;
    if (colours && (colours & ~kLab) == 0)
        return 4;
    if (colours == 0x1000u)
        return 5;
    return 0;
}

// The order of the list is the byte order of the pixel, one byte per channel.
PixelFormat u8Layout(std::initializer_list<ChannelId> order)
{
    PixelFormat f;
    for (ChannelId id : order)
        f.add(id, ChannelU8);
    f.update();
    return f;
}

// BGRA (or BGR plus an unused byte) as texture memory holds it.
PixelFormat bgraLayout(bool alpha)
{
    // Without alpha the fourth byte gets id 0, which keeps the pixel at 4 bytes while the loops
    // over layouts skip that slot.
    PixelFormat f;
    f.add(ids::Blue, ChannelU8);
    f.add(ids::Green, ChannelU8);
    f.add(ids::Red, ChannelU8);
    f.add(alpha ? ids::Alpha : ChannelId(0), ChannelU8);
    f.update();
    return f;
}

// 8-bit values of float or double samples, clamped to the scale.
void floatToU8(uint8_t* dst, const uint8_t* src, ChannelType type, int count, std::ptrdiff_t dstStep)
{
    for (int i = 0; i < count; ++i) {
        // dstStep is the distance in bytes between two results, so one channel can be written into
        // interleaved pixels.
        uint8_t& out = dst[std::ptrdiff_t(i) * dstStep];
        if (type == ChannelF32) {
            float f;
            std::memcpy(&f, src + 4 * i, 4);
            out = unitToU8(f);
        } else {
            double d;
            std::memcpy(&d, src + 8 * i, 8);
            out = unitToU8(d);
        }
    }
}

bool isFloat(ChannelType type) { return type == ChannelF32 || type == ChannelF64; }

// 8-bit value of an ink sample, inverted (255 - v on the 8-bit scale).
bool invertToU8(uint8_t* dst, const uint8_t* src, ChannelType type, int count, std::ptrdiff_t dstStep)
{
    for (int i = 0; i < count; ++i) {
        uint32_t v;
        switch (type) {
        case ChannelU8:
            v = 255u - src[i];
            break;
        case ChannelU16: {
            uint16_t s;
            std::memcpy(&s, src + 2 * i, 2);
            // Dividing by 257 maps the 16-bit scale to 8 bits: no ink (0) gives (65535 + 127) /
            // 257 = 255, full ink (65535) gives 127 / 257 = 0.
            v = ((65535u - s) + 127u) / 257u;
            break;
        }
        case ChannelF32: {
            float s;
            std::memcpy(&s, src + 4 * i, 4);
            // A NaN fails the comparison and becomes 0, so the cast to int below sees only values
            // from 0.5 to 255.5. An ink of 0.25 gives 0.75 * 255 + 0.5 = 191.75, stored as 191.
            s = s > 0.0f ? std::min(s, 1.0f) : 0.0f;  // clamped as the colour channels are
            v = uint32_t(int((1.0f - s) * 255.0f + 0.5f));
            break;
        }
        case ChannelF64: {
            double s;
            std::memcpy(&s, src + 8 * i, 8);
            s = s > 0.0 ? std::min(s, 1.0) : 0.0;
            v = uint32_t(int((1.0 - s) * 255.0 + 0.5));
            break;
        }
        // The type is the same for the whole run, so an unknown one fails at the first sample,
        // before anything is written.
        default:
            qCCritical(lcGpu, "can't convert memory for src type: %d, dst type: %d\n", type, -1);
            return false;
        }
        dst[std::ptrdiff_t(i) * dstStep] = uint8_t(v);
    }
    return true;
}

// Splits a rectangle along the 64 x 64 tile grid and calls fn with the tile position and the part
// inside that tile, in plane coordinates. Columns 60 to 70 (exclusive) give 60 to 64 in tile 0 and
// 64 to 70 in tile 1.
template <class Fn>
void forEachTilePart(const IRect& rect, Fn fn)
{
    for (int ty = rect.top >> 6; ty <= (rect.bottom - 1) >> 6; ++ty)
        for (int tx = rect.left >> 6; tx <= (rect.right - 1) >> 6; ++tx) {
            // An empty rectangle can still enter the loops once: left = right = 10 gives tile 0 at
            // both ends. The isEmpty test keeps fn from seeing it.
            const IRect part = IRect(tx * 64, ty * 64, tx * 64 + 64, ty * 64 + 64).intersected(rect);
            if (!part.isEmpty())
                fn(tx, ty, part);
        }
}

}  // namespace

cTextureGrid::sCacheEntry::~sCacheEntry() = default;

// A missing transform gives a null converter, which configure reads as "no conversion needed".
CMM::cProcessing::ptr_t cTextureGrid::sCacheEntry::makeConverter(const CMM::cXForm::ptr_t& transform)
{
    if (!transform)
        return CMM::cProcessing::ptr_t();
    return CreateTextureProcessing(transform);
}

// Sets up the entry in a fixed order: source channels, texture format, transform, then the fill
// mode, each step using the one before. The argument set is the mask of colour channels to show.
// No pixels are converted here; that waits until fillTexture asks for them.
void cTextureGrid::sCacheEntry::configure(int t, int set, const CMM::cProfile::ptr_t& display)
{
    transaction = t;
    channelSet = set;
    displayProfile = display;
    hiddenChannels = false;
    excluded = 0;

    // The source: level 0's channels 1 .. 17, at most one extra channel, excluded colours skipped.
    PixelFormat source = pyramid && pyramid->levelCount() > 0 ? pyramid->pixelFormat(ChannelMasks::RegionIds)
                                                              : PixelFormat();
    const unsigned mask = source.channelMask();
    const unsigned extras = mask & ChannelMasks::ExtraIds;
    ChannelId extraKept = 0;
    // The extra channel with the lowest id is kept and the others are removed. The test is needed
    // because __builtin_ctz is undefined for 0.
    if (extras) {
        extraKept = __builtin_ctz(extras);
        for (ChannelIdIterator it(extras & ~channelBit(extraKept)); !it.atEnd(); ++it)
            source.remove(*it);
    }
    const unsigned colours = mask & ChannelMasks::Color;
    // Copied before the hidden colours are taken out: the transform's input code and the neutral
    // values in convertTiles both need the complete colour model.
    const PixelFormat withExcluded = source;
    // With colours 0x1C and set 0x14, excluded is 0x08 and shown below is 0x14.
    excluded = colours & ~unsigned(set);
    if (excluded)
        source = source.without(excluded);
    const bool alpha = extraKept == ids::Alpha;
    const unsigned shown = colours & unsigned(set);
    // The model comes from all the colours present, not just the shown ones, so an RGB pyramid
    // showing only red still counts as RGB.
    const int model = modelOf(colours);

    textureFormat = TextureNone;
    textureLayout.clear();
    transformInput = transformOutput = 0;
    conversionLayout.clear();
    if (model == 1) {
        textureFormat = alpha ? TextureA8L8 : TextureL8;
        textureLayout = alpha ? u8Layout({ids::Gray, ids::Alpha}) : u8Layout({ids::Gray});
    } else if (model >= 2 && model <= 4 && shown && (shown & (shown - 1)) == 0) {
        // shown & (shown - 1) clears the lowest set bit, so 0 means a single channel: 0x08 & 0x07
        // = 0, but 0x14 & 0x13 = 0x10. That channel goes into a luminance texture, and since the
        // transform codes stay 0 its values are never colour converted.
        const ChannelId one = __builtin_ctz(shown);
        textureFormat = alpha ? TextureA8L8 : TextureL8;
        textureLayout = alpha ? u8Layout({one, ids::Alpha}) : u8Layout({one});
    } else if (model >= 2 && model <= 4 && shown) {
        // A code of 0 leaves textureFormat at TextureNone, and the entry is rejected below.
        const quint32 code = CMM::cColorFormat::fromChannelFormat(withExcluded);
        if (code != 0) {
            textureFormat = alpha ? TextureA8R8G8B8 : TextureX8R8G8B8;
            textureLayout = bgraLayout(alpha);
            transformInput = int(code);
            transformOutput = int(alpha ? kBGRA : kBGR);
            // Without alpha the transform writes packed 3-byte pixels, while the texture keeps 4
            // bytes. The two layouts therefore differ, and the converted planes hold no unused
            // channel.
            conversionLayout = alpha ? textureLayout : u8Layout({ids::Blue, ids::Green, ids::Red});
        }
    } else if (model == 5) {
        textureFormat = TextureA8R8G8B8;
        textureLayout = bgraLayout(true);
        // Input and output codes are equal, so palette entries can be converted in place, 4 bytes
        // each.
        transformInput = transformOutput = int(kBGRA);
    } else if (colours == 0 && extraKept >= ids::Alpha && extraKept <= ids::Extra) {
        textureFormat = TextureA8;
        textureLayout = u8Layout({extraKept});
    }
    if (conversionLayout.count() == 0)
        conversionLayout = textureLayout;
    sourceLayout = source;
    fullSourceLayout = withExcluded;

    // This return also covers a null or empty pyramid, which has no channels and so no format. The
    // code below dereferences pyramid without a further test and relies on it.
    if (textureFormat == TextureNone) {
        mode = Direct;
        convertedPlanes.clear();
        transformInput = transformOutput = 0;
        textureLayout.clear();
        transform.reset();
        converter.reset();
        qCCritical(lcGpu, "Unsupported channel set format\n");
        return;
    }

    const ProfilePtr& profile = pyramid->profileRef();
    // Profiles are compared by object, not by content. A transform is looked up only when the
    // format has codes and both profiles exist and differ.
    if (transformInput != 0 && profile && display && profile.get() != display.get()) {
        cManagerCMM_Profile* manager = cManagerCMM_Profile::instance();
        CMM::cXForm::ptr_t x = manager && manager->xformManager()
                                   ? manager->xformManager()->getXForm(profile, quint32(transformInput), display,
                                                                       quint32(transformOutput))
                                   : CMM::cXForm::ptr_t();
        // The converter is rebuilt only when the manager returns a different transform object, so
        // configuring again with the same profiles keeps the present one.
        if (x.get() != transform.get()) {
            transform = x;
            converter = makeConverter(transform);
        }
    } else {
        transform.reset();
        converter.reset();
    }

    const bool hasPalette = bool(pyramid->paletteRef());
    if (converter && !hasPalette) {
        const ISize size0 = pyramid->level(0).size();
        const unsigned planeMask = textureLayout.channelMask();
        if (convertedPlanes.levelCount() > 0 && convertedPlanes.level(0).plane().size() == size0 &&
            convertedPlanes.level(0).plane().channelMask(ChannelMasks::AllIds) == planeMask) {
            // The mode need not be set here: each branch that chooses another mode also clears the
            // planes, so planes with levels mean ConvertedPlanes is already in force. The storage
            // is kept and all of its content is marked for conversion.
            markConvertedDirty(RectRegion(IRect(0, 0, size0.width, size0.height)));
            return;
        }
        mode = ConvertedPlanes;
        paletteDirty = false;
        convertedPlanes = PlanePyramid(PixelFormat(planeMask, ChannelU8), size0, ProfilePtr(), -1);
    } else if (converter && hasPalette) {
        // Only the palette entries are converted, not the pixels; paletteDirty defers that to the
        // next fillTexture.
        mode = Palette;
        paletteDirty = true;
        convertedPlanes.clear();
        conversionLayout = sourceLayout;
    } else {
        // True for an unconverted RGB source with one of its colours hidden. The texture still has
        // bytes for all three, so fillTexture must write the hidden one as 0.
        hiddenChannels = excluded != 0 && (colours & ~kRGB) == 0 &&
                         (textureFormat == TextureX8R8G8B8 || textureFormat == TextureA8R8G8B8);
        mode = Direct;
        paletteDirty = hasPalette;
        convertedPlanes.clear();
    }
}

// Slots with id 0 are hidden channels and do not count. A true result sends fillTexture through
// copyChannels, where floatToU8 clamps the samples.
bool cTextureGrid::sCacheEntry::floatSource() const
{
    for (int e = 0; e < sourceLayout.count(); ++e)
        if (sourceLayout.id(e) != 0 && isFloat(sourceLayout.type(e)))
            return true;
    return false;
}

// Writes the level's samples into the texture one channel at a time, without a colour transform.
// bits addresses the pixel at rect's top left corner, and pitch is the byte distance between rows.
void cTextureGrid::sCacheEntry::copyChannels(const DataPyramid::Level& level, const IRect& rect, uint8_t* bits,
                                             int pitch, bool hide)
{
    const int ps = textureLayout.pixelSize();
    for (int e = 0; e < textureLayout.count(); ++e) {
        const ChannelId id = textureLayout.id(e);
        if (id == 0)
            continue;
        const int offset = textureLayout.offset(e);
        // With 4-byte pixels, a pitch of 256 and a channel offset of 2, the pixel 3 to the right
        // and 1 down of the corner is at byte 256 + 12 + 2 = 270.
        auto pixel = [&](int x, int y) { return bits + size_t(y - rect.top) * size_t(pitch) + size_t(x - rect.left) * size_t(ps) + size_t(offset); };
        auto fillPart = [&](const IRect& part, uint8_t v) {
            for (int y = part.top; y < part.bottom; ++y)
                for (int x = part.left; x < part.right; ++x)
                    *pixel(x, y) = v;
        };
        // This test must come before the lookup in the level: the pyramid does have the hidden
        // channel, and its real samples would be copied otherwise.
        if (hide && !sourceLayout.has(id) && id >= ids::Red && id <= ids::Blue) {
            fillPart(rect, 0);
            continue;
        }
        // A level without alpha is shown as opaque.
        if (!level.hasChannel(id)) {
            if (id == ids::Alpha)
                fillPart(rect, 255);
            continue;
        }
        const DataChannel* c = level.channel(rect, id);
        if (!c)
            continue;
        // Ink runs opposite to brightness, so these ids are inverted: no ink becomes 255, full ink
        // 0.
        const bool ink = id >= ids::Cyan && id <= ids::Black;
        const ChannelType type = c->type();
        const int es = c->elementSize();
        TileReadOnly cursor;
        forEachTilePart(rect, [&](int tx, int ty, const IRect& part) {
            const int n = c->tileNumber(tx, ty);
            if (c->isTileUniform(n)) {
                // Eight aligned bytes hold one sample of the widest type handled here, a double.
                alignas(8) uint8_t raw[8] = {};
                c->tileValue(n, raw);
                uint8_t v = 0;
                // floatToU8 cannot fail, while the other two report an unsupported type. In that
                // case the part is left as it was.
                if (!ink && isFloat(type))
                    floatToU8(&v, raw, type, 1, 1);
                else if (ink ? !invertToU8(&v, raw, type, 1, 1) : !convertSamples(&v, raw, ChannelU8, type, 1))
                    return;
                fillPart(part, v);
                return;
            }
            cursor = TileReadOnly(c, n);
            if (!cursor.data())
                return;
            for (int y = part.top; y < part.bottom; ++y) {
                // Samples lie in rows of 64 within a tile. For y = 70 and left = 130 the index is
                // 6 * 64 + 2 = 386, which is byte 772 for 16-bit samples.
                const uint8_t* src = cursor.data() + (size_t((y & 63) * 64 + (part.left & 63)) * size_t(es));
                if (ink)
                    invertToU8(pixel(part.left, y), src, type, part.width(), ps);
                else if (isFloat(type))
                    floatToU8(pixel(part.left, y), src, type, part.width(), ps);
                else
                    convertSamplesStrided(pixel(part.left, y), src, ChannelU8, type, part.width(), 1, ps, es, 0, 0);
            }
        });
    }
}

// Runs the colour transform over rect, tile by tile: source channels are interleaved into one
// scratch buffer, converted into a second, and split into the channels of destination. Both
// buffers hold 4096 pixels, one full 64 x 64 tile. updateConvertedPlane calls it with the dirty
// parts only.
void cTextureGrid::sCacheEntry::convertTiles(PixelPlane& destination, const DataPyramid::Level& level,
                                             const IRect& rect)
{
    const int inSize = sourceLayout.pixelSize(), outSize = conversionLayout.pixelSize();
    uint8_t* in = threadScratchBuffer(size_t(4096) * size_t(inSize));
    uint8_t* out = threadScratchBuffer2(size_t(4096) * size_t(outSize));
    // Skipped colour channels keep a neutral value while the others convert: L 50, a 0, b 0 for
    // Lab (in the pyramid's own encoding), zeros otherwise.
    std::memset(in, 0, size_t(4096) * size_t(inSize));
    if (excluded && (fullSourceLayout.channelMask() & kLab)) {
        // one is a template of a single input pixel, zero except in the slots of hidden channels.
        std::vector<uint8_t> neutral(size_t(fullSourceLayout.pixelSize()), 0), one(size_t(inSize), 0);
        ColorExchange(50.0f, 0.0f, 0.0f).convertTo(fullSourceLayout, pyramid->profileRef(), neutral.data());
        // Slot e must mean the same channel in both layouts: a hidden channel keeps its place in
        // sourceLayout with id 0, and the full layout tells its type and offset.
        for (int e = 0; e < sourceLayout.count(); ++e)
            if (sourceLayout.id(e) == 0)
                std::memcpy(one.data() + sourceLayout.offset(e), neutral.data() + fullSourceLayout.offset(e),
                            size_t(elementSizeOf(fullSourceLayout.type(e))));
        // Filled once for all tiles. Readers are made only for slots with an id, so the neutral
        // bytes stay in place while the shown channels are overwritten for each run.
        for (int i = 0; i < 4096; ++i)
            std::memcpy(in + size_t(i) * size_t(inSize), one.data(), size_t(inSize));
    }

    std::vector<const DataChannel*> sources;
    for (int e = 0; e < sourceLayout.count(); ++e)
        if (sourceLayout.id(e) != 0)
            sources.push_back(level.channel(rect, sourceLayout.id(e)));
    std::vector<DataChannel*> targets;
    for (int e = 0; e < conversionLayout.count(); ++e)
        if (conversionLayout.id(e) != 0)
            targets.push_back(destination.channelRW(conversionLayout.id(e)));
    for (const DataChannel* c : sources)
        if (!c)
            return;
    for (DataChannel* c : targets)
        if (!c)
            return;

    forEachTilePart(rect, [&](int tx, int ty, const IRect& part) {
        // The number found from the first source serves all sources and targets, so their planes
        // must share one tile grid.
        const int n = sources.front()->tileNumber(tx, ty);
        bool uniform = true;
        for (const DataChannel* c : sources)
            uniform = uniform && c->isTileUniform(n);
        std::vector<TileReadOnly> readers;
        for (const DataChannel* c : sources)
            readers.emplace_back(c, n);
        // When every source channel is constant over the tile, one converted pixel is enough.
        // fillTile sets the whole tile even if part is smaller, which is correct because the
        // source has the same value outside part too.
        if (uniform) {
            interleaveRow(in, readers.data(), sourceLayout, 0, 1);
            converter->Process(in, out, 1);
            // targets has no entry for slots with id 0, so it needs its own counter beside e.
            int k = 0;
            for (int e = 0; e < conversionLayout.count(); ++e)
                if (conversionLayout.id(e) != 0)
                    targets[size_t(k++)]->fillTile(n, out + conversionLayout.offset(e));
            return;
        }
        std::vector<TileReadWrite> writers;
        for (DataChannel* c : targets)
            writers.emplace_back(c, n);
        // At full tile width the rows follow each other without gaps and go through in one call.
        // Rows 8 to 24 give index 512 and count 1024.
        if (part.width() == 64) {
            const int index = (part.top & 63) * 64, count = part.height() * 64;
            interleaveRow(in, readers.data(), sourceLayout, index, count);
            converter->Process(in, out, count);
            deinterleaveRow(writers.data(), out, conversionLayout, index, count);
        } else {
            // In a narrower part, the samples between two row ends lie outside it, so each row is
            // a separate run. Row 3 from column 10 starts at index 202.
            for (int y = part.top; y < part.bottom; ++y) {
                const int index = (y & 63) * 64 + (part.left & 63);
                interleaveRow(in, readers.data(), sourceLayout, index, part.width());
                converter->Process(in, out, part.width());
                deinterleaveRow(writers.data(), out, conversionLayout, index, part.width());
            }
        }
    });
}

void cTextureGrid::sCacheEntry::markConvertedDirty(const RectRegion& region)
{
    // Not PlanePyramid::update: it stops where level 0 is dirty already, since its coarser levels
    // are reduced from level 0. Here each level is converted from the data pyramid's own level, so
    // a coarser one can be clean under a dirty level 0 (a view that never shows level 0).
    const unsigned mask = textureLayout.channelMask();
    RectRegion area = region;
    area.alignToGrid(64, false);
    for (int k = 0; k < convertedPlanes.levelCount(); ++k) {
        PlanePyramid::Level& record = convertedPlanes.level(k);
        ChannelRegions& dirty = record.dirty();
        // Level k is smaller by 2^k. Left and top round down, right and bottom round up, so a
        // partly covered pixel is included: 64 to 192 at k = 7 becomes 0 to 2.
        const int g = 1 << k;
        bool marked = false;
        for (const IRect& r : area) {
            const IRect s =
                IRect(r.left / g, r.top / g, (r.right + g - 1) / g, (r.bottom + g - 1) / g).intersected(record.plane().rect());
            if (s.isEmpty())
                continue;
            marked = true;
            // All colour channels share one region, while each extra channel has its own.
            if (mask & ChannelMasks::Color)
                dirty.colorRegion().add(s);
            for (ChannelIdIterator it(mask & ChannelMasks::ExtraIds); !it.atEnd(); ++it)
                dirty.extraRegion(*it).add(s);
        }
        if (marked)
            dirty.setMask(dirty.mask() | mask);
    }
}

// Converts on demand: only the parts of rect that are still dirty at this level are processed, and
// they are then taken off the dirty regions. fillTexture calls it before reading the plane.
void cTextureGrid::sCacheEntry::updateConvertedPlane(int levelIndex, const IRect& rect)
{
    if (levelIndex >= convertedPlanes.levelCount() || rect.isEmpty())
        return;
    PlanePyramid::Level& record = convertedPlanes.level(levelIndex);
    PixelPlane& plane = record.plane();
    const bool colour = plane.channelMask(ChannelMasks::Color) != 0;
    const unsigned extraMask = plane.channelMask(ChannelMasks::ExtraIds);
    ChannelRegions& dirty = record.dirty();
    // One list can stand for all channels because convertTiles writes them together. It is the
    // colour list if the plane has colours, else that of its lowest extra channel; the alpha
    // fallback avoids __builtin_ctz of 0.
    RectRegion& list = colour ? dirty.colorRegion()
                              : dirty.extraRegion(extraMask ? __builtin_ctz(extraMask) : ids::Alpha);
    if (list.isEmpty())
        return;
    bool meets = false;
    for (const IRect& r : list)
        meets = meets || r.intersects(rect);
    // Nothing dirty lies under rect, so the plane is current there and the regions stay as they
    // are.
    if (!meets)
        return;
    const DataPyramid::Level& level = pyramid->level(levelIndex);
    const std::vector<IRect> parts(list.begin(), list.end());
    for (IRect r : parts) {
        r.intersect(rect);
        if (!r.isEmpty())
            convertTiles(plane, level, r);
    }
    // The rectangle is up to date for every group of the plane.
    if (colour)
        dirty.colorRegion().subtract(rect);
    for (ChannelIdIterator it(extraMask); !it.atEnd(); ++it)
        dirty.extraRegion(*it).subtract(rect);
    // A mask bit is dropped only when its region is empty everywhere; dirt outside rect keeps it
    // set.
    unsigned m = dirty.mask();
    if (colour && dirty.colorRegion().isEmpty())
        m &= ~ChannelMasks::Color;
    for (ChannelIdIterator it(extraMask); !it.atEnd(); ++it)
        if (dirty.extraRegion(*it).isEmpty())
            m &= ~channelBit(*it);
    dirty.setMask(m);
}

// Fills locked texture memory for rect of one level by the mode that configure chose. bits
// addresses rect's top left pixel. False means that the entry has no usable format or pyramid, or
// that the level does not exist.
bool cTextureGrid::sCacheEntry::fillTexture(int levelIndex, const IRect& rect, uint8_t* bits, int pitch)
{
    if (textureFormat == TextureNone || !pyramid || levelIndex < 0 || levelIndex >= pyramid->levelCount())
        return false;
    const DataPyramid::Level& level = pyramid->level(levelIndex);
    switch (mode) {
    case ConvertedPlanes: {
        updateConvertedPlane(levelIndex, rect);
        if (levelIndex < convertedPlanes.levelCount())
            tGetData(convertedPlanes.level(levelIndex).plane(), rect, bits, pitch, textureLayout);
        return true;
    }
    case Palette: {
        // Built once and reused for later rectangles until the flag is set again. The colours are
        // converted in a copy, so the pyramid's own palette keeps its values.
        if (paletteDirty) {
            paletteDirty = false;
            const DataPalette& p = *pyramid->paletteRef();
            std::vector<uint32_t> colours(p.colors(), p.colors() + p.colorCount());
            if (converter && !colours.empty())
                converter->Process(colours.data(), colours.data(), int(colours.size()));
            palette.setColors(colours.data(), int(colours.size()));
        }
        level.getIndexedColors(rect, reinterpret_cast<uint32_t*>(bits), pitch, &palette);
        return true;
    }
    default:
        break;
    }
    const DataPalette* own = pyramid->paletteRef().get();
    if (hiddenChannels) {
        if (!own) {
            copyChannels(level, rect, bits, pitch, true);
        } else {
            if (paletteDirty) {
                paletteDirty = false;
                std::vector<uint32_t> colours(own->colors(), own->colors() + own->colorCount());
                // Hiding a colour clears its byte in each ARGB entry, so the pixels need no
                // change: with green hidden, 0xFF804020 becomes 0xFF800020.
                for (uint32_t& c : colours) {
                    if (!sourceLayout.has(ids::Red))
                        c &= ~0x00FF0000u;
                    if (!sourceLayout.has(ids::Green))
                        c &= ~0x0000FF00u;
                    if (!sourceLayout.has(ids::Blue))
                        c &= ~0x000000FFu;
                }
                palette.setColors(colours.data(), int(colours.size()));
            }
            level.getIndexedColors(rect, reinterpret_cast<uint32_t*>(bits), pitch, &palette);
        }
        return true;
    }
    // A palette needing no change is used directly. Without one, ink channels and float samples go
    // through copyChannels, which inverts the former and clamps the latter; a channelSet of 0x1E0,
    // or of 0x20 alone, gives model 3. The rest is read straight from the level.
    if (own)
        level.getIndexedColors(rect, reinterpret_cast<uint32_t*>(bits), pitch, own);
    else if (modelOf(unsigned(channelSet) & ChannelMasks::Color) == 3 || floatSource())
        copyChannels(level, rect, bits, pitch, false);
    else
        level.getData(rect, bits, pitch, textureLayout);
    return true;
}

}  // namespace Orvex::GPU
