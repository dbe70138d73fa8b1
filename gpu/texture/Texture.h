#pragma once
// Texture: the view layer's handle on one device texture. It remembers the shape the texture
// should have (size rounded down to powers of two within the device's limit, format, levels,
// addressing, sampling modes), creates the device texture lazily in the current device context,
// and takes pixels through a lock record (TextureLock): straight into the locked surface, or into
// a staging buffer from the StagingHeap when the single-colour test is asked for, when the device
// cannot sample the format, or when there are mip levels. Unlocking staged pixels converts them to
// a format the device has, shares single-colour and blank textures through the context's
// MonotoneCache, and uploads level by level, each further level a box-filtered half of the last.
//
// Use: configure, then lock (or lockRect), write rows at bits and pitch, then unlock. A lock that
// failed is not unlocked. Every call needs a current device context (gpu/context/ContextStack.h)
// except configure and release.
//
// GUI thread only. Failures log critical messages on "lib.dv" and answer false; broken invariants
// of the staging heap and unknown conversions are fatal.

#include "foundation/RectT.h"
#include "foundation/SizeT.h"
#include "gpu/texture/TextureFormat.h"

#include <cstdint>

namespace Orvex::GPU {

class IDeviceTexture;
class Texture;

struct TextureLock
{
    static constexpr int kNoData = -666;

    int rows = 0;
    int pitch = 0;
    uint8_t* bits = nullptr;
    bool hasRect = false;  // false: the whole texture
    IRect rect;
    Texture* texture = nullptr;
    int deviceFormat = TextureNone;
    int uniform = 0;  // asks for the single-colour test; then its code; kNoData = nothing usable
    int direct = 0;   // 1: bits point into the device surface

    void clear() { *this = TextureLock(); }
};

class Texture
{
public:
    enum Addressing { Wrap = 0, Clamp = 1 };
    // Minification: 0 point, 1 linear, 2 linear with linear mip blending; magnification: 0 point,
    // 1 or 2 linear.
    enum Sampling { Point = 0, Linear = 1, LinearMip = 2 };
    // Values of sharing().
    static constexpr int kOwn = 0;
    static constexpr int kBlank = -2;

    Texture();
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Always true. Keeps the device texture when size, format, levels and addressing are unchanged.
    bool configure(int width, int height, int format, int addressing, bool mipmapped, int minify, int magnify);
    bool lock(TextureLock& lock, bool checkUniform);
    bool lockRect(TextureLock& lock, const IRect& rect, bool checkUniform);
    void unlock(TextureLock& lock);
    // Drops the device texture (a shared one is only released) and owns nothing any more.
    void release();

    bool hasDeviceTexture() const { return device_ != nullptr; }
    IDeviceTexture* deviceTexture() const { return device_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int levels() const { return levels_; }
    int format() const { return format_; }
    int addressing() const { return addressing_; }
    int minify() const { return minify_; }
    int magnify() const { return magnify_; }
    // Only stored; the next bind applies them.
    void setMinify(int mode) { minify_ = mode; }
    void setMagnify(int mode) { magnify_ = mode; }
    // kOwn, kBlank, or the uniform code of the shared single-colour texture it shows.
    int sharing() const { return sharing_; }

    // The size rule: the largest power of two not above min(size, limit) (1 below 2); a limit of
    // 0 or less means none.
    static int roundSize(int size, int limit);

    // Takes a reference to another texture's device texture and shows it (MonotoneCache).
    void adoptShared(const Texture& shared);

private:
    friend class MonotoneCache;
    bool map(TextureLock& lock);
    // The device texture in a format (created when missing); false and logged on failure.
    bool ensureDeviceTexture(int deviceFormat);

    int width_ = 0, height_ = 0, levels_ = 0;
    int sharing_ = kOwn;
    IDeviceTexture* device_ = nullptr;
    int deviceFormat_ = TextureNone;  // the format the device texture has
    int format_ = TextureNone;
    int addressing_ = Clamp;
    int minify_ = Point;
    int magnify_ = Point;
};

}  // namespace Orvex::GPU
