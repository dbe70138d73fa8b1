/*
 * Moves pixels from the caller into device textures and shares one device texture between images
 * of a single colour. configure only records the shape; lock or lockRect then hands out memory,
 * and unlock finishes the upload. That memory is either the device surface itself or a StagingHeap
 * buffer, which unlock tests, converts, downsamples and copies as needed. Uniform or unusable
 * images go through MonotoneCache::share, which builds its cached textures with the same lock and
 * unlock. Each successful lock needs its unlock, since a staged buffer holds a heap slot until
 * then.
 */
#include "gpu/texture/Texture.h"

#include "gpu/base/GpuLog.h"
#include "gpu/context/ContextStack.h"
#include "gpu/context/D3D.h"
#include "gpu/device/GraphicsInterfaces.h"
#include "gpu/texture/MonotoneCache.h"
#include "gpu/texture/StagingHeap.h"
#include "gpu/texture/TextureRows.h"

#include <algorithm>
#include <cstring>

namespace Orvex::GPU {

namespace {

// Null without a current context or when that context has no caps; callers then ask the caps of
// screen -1.
GPUCaps* currentCaps()
{
    if (D3D* c = currentContext())
        if (c->caps())
            return c->caps();
    return nullptr;
}

int maxTextureSize()
{
    if (GPUCaps* caps = currentCaps())
        return caps->maxTextureSize();
    GPUCaps::ptr_t caps = GPUCaps::ForScreen(-1);
    // Caps without a positive state give 0, which roundSize takes as no limit.
    return caps->state() > 0 ? caps->maxTextureSize() : 0;
}

bool deviceSupports(int format)
{
    if (GPUCaps* caps = currentCaps())
        return caps->supportsFormat(format);
    GPUCaps::ptr_t caps = GPUCaps::ForScreen(-1);
    return caps->supportsFormat(format);
}

int log2Floor(int v)
{
    int n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

}  // namespace

Texture::Texture() = default;

Texture::~Texture() { release(); }

// Rounds down to a power of two after applying the limit: 300 gives 256, because p = 128 still
// fits 300 / 2 = 150 and 256 does not. Sizes below 2, negative ones included, give 1.
int Texture::roundSize(int size, int limit)
{
    int s = limit > 0 ? std::min(size, limit) : size;
    if (s < 2)
        return 1;
    int p = 1;
    while (p <= s / 2)  // not p * 2 <= s: past 2^30 that overflows and never ends
        p *= 2;
    return p;
}

bool Texture::configure(int width, int height, int format, int addressing, bool mipmapped, int minify, int magnify)
{
    const int limit = maxTextureSize();
    const int w = roundSize(width, limit), h = roundSize(height, limit);
    // A full chain runs down to 1 x 1: 256 x 64 has 1 + max(8, 6) = 9 levels.
    const int levels = mipmapped ? 1 + std::max(log2Floor(w), log2Floor(h)) : 1;
    if (device_ && w == width_ && h == height_ && format == format_ && levels == levels_ && addressing == addressing_)
        return true;
    // The old device texture has the wrong shape. Its replacement is not made here but by map or
    // unlock, when pixels arrive.
    release();
    width_ = w;
    height_ = h;
    levels_ = levels;
    format_ = format;
    addressing_ = addressing;
    minify_ = minify;
    magnify_ = magnify;
    sharing_ = kOwn;
    return true;
}

void Texture::release()
{
    if (device_)
        device_->release();
    device_ = nullptr;
    deviceFormat_ = TextureNone;
    sharing_ = kOwn;
}

void Texture::adoptShared(const Texture& shared)
{
    IDeviceTexture* t = shared.device_;
    // The new reference is taken before the old one is dropped: if both textures already show the
    // same device texture, releasing first could destroy it.
    if (t)
        t->addRef();
    if (device_)
        device_->release();
    device_ = t;
    deviceFormat_ = shared.deviceFormat_;
    // The sharing state travels with the pointer, so that a later lock() knows the surface is not
    // this texture's own.
    sharing_ = shared.sharing_;
}

bool Texture::ensureDeviceTexture(int deviceFormat)
{
    if (device_ && deviceFormat_ == deviceFormat)
        return true;
    if (device_)
        release();
    D3D* c = currentContext();
    IDeviceTexture* t = c ? c->CreateDeviceTexture(width_, height_, levels_, deviceFormat) : nullptr;
    if (!t) {
        if (!c)
            qCCritical(lcGpu, "Couldn't create texture\n");
        return false;
    }
    device_ = t;
    deviceFormat_ = deviceFormat;
    sharing_ = kOwn;
    return true;
}

bool Texture::lock(TextureLock& lock, bool checkUniform)
{
    lock.clear();
    if (width_ == 0 || height_ == 0 || levels_ == 0) {
        qCCritical(lcGpu, "Texture not initialized\n");
        return false;
    }
    // A shared surface is also shown by other textures, so it is let go before new pixels are
    // written. A uniformity check drops an own surface too, as the result may be a cached texture;
    // otherwise unlock creates a new one.
    if (device_ && (sharing_ != kOwn || checkUniform))
        release();
    lock.rows = height_;
    lock.pitch = textureBytesPerPixel(format_) * width_;
    lock.hasRect = false;
    lock.texture = this;
    lock.deviceFormat = format_;
    lock.uniform = checkUniform ? 1 : 0;
    return map(lock);
}

bool Texture::lockRect(TextureLock& lock, const IRect& rect, bool checkUniform)
{
    lock.clear();
    if (!device_) {
        qCCritical(lcGpu, "Updated texture don't created\n");
        return false;
    }
    const IRect clipped = rect.intersected(IRect(0, 0, width_, height_));
    // A rectangle reaching outside the texture is refused, not clipped, because the caller's rows
    // would no longer match the locked area.
    if (clipped != rect || rect.isEmpty()) {
        qCCritical(lcGpu, "Invalid locked rectange\n");
        return false;
    }
    // One colour in a part says nothing about the rest, so only a rectangle covering the whole
    // texture is tested.
    const bool whole = rect == IRect(0, 0, width_, height_);
    lock.rows = rect.height();
    lock.pitch = textureBytesPerPixel(format_) * rect.width();
    lock.hasRect = true;
    lock.rect = rect;
    lock.texture = this;
    lock.deviceFormat = format_;
    lock.uniform = checkUniform && whole ? 1 : 0;
    return map(lock);
}

bool Texture::map(TextureLock& lock)
{
    const bool supported = deviceSupports(lock.deviceFormat);
    // Staging is needed when the pixels must be read back on unlock: to test for one colour, to
    // convert the format, or to build the smaller mip levels.
    if (lock.uniform || !supported || levels_ > 1) {
        if (!supported) {
            switch (lock.deviceFormat) {
            case TextureA8:
            case TextureL8:
                lock.deviceFormat = deviceSupports(TextureA8L8) ? TextureA8L8 : TextureA8R8G8B8;
                break;
            case TextureA8L8:
            case TextureX8R8G8B8:
                lock.deviceFormat = TextureA8R8G8B8;
                break;
            default:
                qCCritical(lcGpu) << "Convertion not found for texture format:" << lock.deviceFormat;
                // The caller still gets a buffer to write into, but unlock ignores its contents
                // and shows the blank texture.
                lock.uniform = TextureLock::kNoData;
                lock.deviceFormat = TextureA8R8G8B8;
                break;
            }
        }
        // The buffer is sized for format_, the layout the caller writes; conversion to
        // lock.deviceFormat waits until unlock.
        lock.bits = StagingHeap::instance().allocate(size_t(lock.rows) * size_t(lock.pitch));
        lock.direct = 0;
        return true;
    }
    if (!device_ && !ensureDeviceTexture(lock.deviceFormat))
        return false;
    D3DLOCKED_RECT locked;
    if (gpuFailed(device_->lockRect(0, locked, lock.hasRect ? &lock.rect : nullptr, 0))) {
        qCCritical(lcGpu, "Couldn't lock texture\n");
        return false;
    }
    // The device chooses its own row pitch, which may exceed width times pixel size, so callers
    // must step by lock.pitch.
    lock.pitch = locked.Pitch;
    lock.bits = static_cast<uint8_t*>(locked.pBits);
    lock.direct = 1;
    return true;
}

void Texture::unlock(TextureLock& lock)
{
    StagingHeap& heap = StagingHeap::instance();
    D3D* context = currentContext();
    if (lock.uniform == TextureLock::kNoData) {
        if (context)
            context->monotoneCache().share(0, lock);
        if (lock.bits && !lock.direct)
            heap.free(lock.bits);
        lock.clear();
        return;
    }
    if (lock.direct) {
        if (device_ && lock.bits) {
            // X8R8G8B8 written into an A8R8G8B8 surface: make the unused byte opaque.
            if (format_ == TextureX8R8G8B8 && deviceFormat_ == TextureA8R8G8B8) {
                const int w = lock.hasRect ? lock.rect.width() : width_;
                for (int y = 0; y < lock.rows; ++y)
                    for (int x = 0; x < w; ++x)
                        lock.bits[size_t(y) * size_t(lock.pitch) + size_t(x) * 4 + 3] = 255;
            }
            device_->unlockRect(0);
        }
        lock.clear();
        return;
    }

    // Staged. The unused byte of X8R8G8B8 pixels is made opaque first, whatever the device
    // format, so that the single-colour test never takes an opaque image for a transparent one.
    const int rectW = lock.hasRect ? lock.rect.width() : width_;
    if (format_ == TextureX8R8G8B8)
        for (int y = 0; y < lock.rows; ++y)
            for (int x = 0; x < rectW; ++x)
                lock.bits[size_t(y) * size_t(lock.pitch) + size_t(x) * 4 + 3] = 255;
    if (lock.uniform) {
        uint32_t key = 0;
        const int code = testUniform(key, lock.bits, ISize(rectW, lock.rows), format_);
        // share stores this code as the cached texture's sharing state, so it must be set before
        // the call.
        lock.uniform = code;
        if (code != 0) {
            if (context)
                context->monotoneCache().share(key, lock);
            // Freed only after share, which may copy the cached texture's pixels out of this
            // buffer.
            heap.free(lock.bits);
            lock.clear();
            return;
        }
    }
    if (!device_ && !ensureDeviceTexture(lock.deviceFormat)) {
        heap.free(lock.bits);
        lock.clear();
        return;
    }
    uint8_t* data = lock.bits;
    int bpp = textureBytesPerPixel(format_);
    // X8R8G8B8 needs no conversion: its fallback A8R8G8B8 has the same byte layout, and the fourth
    // byte was made opaque above.
    if (lock.deviceFormat != format_ && format_ != TextureX8R8G8B8) {
        const int dbpp = textureBytesPerPixel(lock.deviceFormat);
        uint8_t* converted = heap.allocate(size_t(dbpp) * size_t(rectW) * size_t(lock.rows));
        convertTextureRows(converted, lock.deviceFormat, dbpp * rectW, data, ISize(rectW, lock.rows), format_);
        heap.free(data);
        data = converted;
        bpp = dbpp;
    }
    int w = rectW, h = lock.rows;
    IRect r = lock.hasRect ? lock.rect : IRect(0, 0, width_, height_);
    for (int level = 0; level < levels_; ++level) {
        D3DLOCKED_RECT locked;
        if (gpuFailed(device_->lockRect(uint32_t(level), locked, lock.hasRect ? &r : nullptr, 0))) {
            qCCritical(lcGpu) << "Couldn't lock texture level:" << level;
            break;
        }
        // Staged rows are tightly packed while device rows follow locked.Pitch, so each row is
        // copied on its own.
        for (int y = 0; y < h; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch),
                        data + size_t(y) * size_t(bpp) * size_t(w), size_t(bpp) * size_t(w));
        device_->unlockRect(uint32_t(level));
        if (level + 1 < levels_) {
            // Each side halves but stops at 1: 8 x 2 goes to 4 x 1, 2 x 1, then 1 x 1. The next
            // level is built before the current buffer is freed, so two heap slots are held for a
            // moment.
            const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
            uint8_t* next = heap.allocate(size_t(bpp) * size_t(nw) * size_t(nh));
            downsampleHalf(next, bpp * nw, data, ISize(w, h), lock.deviceFormat == format_ ? format_ : lock.deviceFormat);
            heap.free(data);
            data = next;
            w = nw;
            h = nh;
            r = IRect(r.left / 2, r.top / 2, r.left / 2 + nw, r.top / 2 + nh);
        }
    }
    heap.free(data);
    lock.clear();
}

// ---------------------------------------------------------------- MonotoneCache

MonotoneCache::~MonotoneCache() { clear(); }

// Deleting an entry drops only the cache's own reference; textures that adopted the surface hold
// theirs.
void MonotoneCache::clear()
{
    for (auto& entry : entries_)
        delete entry.second;
    entries_.clear();
}

void MonotoneCache::share(uint32_t key, TextureLock& lock)
{
    Texture* t = lock.texture;
    if (!t)
        return;
    // One key can have several entries, which differ in size, format, level count or addressing.
    auto range = entries_.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        const Texture* c = it->second;
        // Compared with lock.deviceFormat, not t->format(), since cached textures are configured
        // with the device format.
        if (c->width() == t->width() && c->height() == t->height() && c->format() == lock.deviceFormat &&
            c->levels() == t->levels() && c->addressing() == t->addressing()) {
            t->adoptShared(*c);
            return;
        }
    }
    auto* c = new Texture();
    c->configure(t->width(), t->height(), lock.deviceFormat, t->addressing(), t->levels() >= 2, t->minify(),
                 Texture::Point);
    TextureLock cl;
    const bool blank = lock.uniform == TextureLock::kNoData;
    // Locked without the uniformity check; otherwise unlocking this single-colour copy would lead
    // back into share.
    if (!c->lock(cl, false)) {
        delete c;
        return;
    }
    const int rowBytes = textureBytesPerPixel(c->format()) * c->width();
    if (blank) {
        for (int y = 0; y < cl.rows; ++y)
            std::memset(cl.bits + size_t(y) * size_t(cl.pitch), 0, size_t(rowBytes));
    } else if (t->format() != c->format()) {
        convertTextureRows(cl.bits, c->format(), cl.pitch, lock.bits, ISize(c->width(), cl.rows), t->format());
    } else {
        for (int y = 0; y < cl.rows; ++y)
            std::memcpy(cl.bits + size_t(y) * size_t(cl.pitch), lock.bits + size_t(y) * size_t(lock.pitch),
                        size_t(rowBytes));
    }
    c->unlock(cl);
    // unlock reports no result, so a missing device texture is the sign that the upload failed.
    // Such a texture is not cached, and t stays as it was.
    if (!c->hasDeviceTexture()) {
        delete c;
        return;
    }
    // Set after unlock, because creating the device texture resets the state to kOwn, and before
    // adoptShared, which copies it to t.
    c->sharing_ = blank ? Texture::kBlank : lock.uniform;
    t->adoptShared(*c);
    entries_.emplace(key, c);
}

}  // namespace Orvex::GPU
