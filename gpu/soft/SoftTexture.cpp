/*
 * Keeps a texture's mip levels in system memory and hands that memory out directly through locks.
 * Queued span jobs hold plain pointers into the level bytes, so both locking and destruction run
 * the waiting jobs first. The levels are laid out once in the constructor and not resized
 * afterwards, which keeps those pointers valid for the texture's life. Each unlock moves a
 * generation counter on.
 */
#include "gpu/soft/SoftTexture.h"

#include "gpu/soft/SoftRenderDevice.h"

#include <algorithm>

namespace Orvex::GPU {

SoftTexture::SoftTexture(SoftRenderDevice* device, uint32_t width, uint32_t height, uint32_t levels,
                         uint32_t usage, D3DFORMAT format, D3DPOOL pool)
    : device_(device), format_(format), pool_(pool), usage_(usage)
{
    device_->addRef();
    device_->resourceCreated(pool_);
    device_->textureCreated();
    const int bpp = formatBytesPerPixel(format);
    uint32_t w = std::max(1u, width), h = std::max(1u, height);
    // Halves each side down to 1 and stops after the 1x1 level even if more were asked for: 8x2
    // gives 8x2, 4x1, 2x1 and 1x1.
    for (uint32_t i = 0; i < levels; ++i) {
        Level l;
        l.width = w;
        l.height = h;
        // Rounds the row up to a multiple of 4 bytes: 5 pixels of 2 bytes take 10 bytes and get a
        // pitch of 12.
        l.pitch = int32_t((uint32_t(bpp) * w + 3u) & ~3u);
        l.bits.assign(size_t(l.pitch) * h, 0);
        levels_.push_back(std::move(l));
        if (w == 1 && h == 1)
            break;
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
}

SoftTexture::~SoftTexture()
{
    device_->flushSpans();
    device_->resourceDestroyed(pool_);
    device_->textureDestroyed();
    // Last, because this reference is what keeps the device there for the calls above.
    device_->release();
}

GpuResult SoftTexture::levelDesc(uint32_t level, D3DSURFACE_DESC& desc) const
{
    if (level >= levels_.size())
        return D3DERR_INVALIDCALL;
    desc.Format = format_;
    desc.Pool = pool_;
    desc.Usage = usage_;
    desc.Width = levels_[level].width;
    desc.Height = levels_[level].height;
    return D3D_OK;
}

GpuResult SoftTexture::lockRect(uint32_t level, D3DLOCKED_RECT& locked, const IRect* rect, uint32_t)
{
    // Waiting image tiles may still read this memory.
    device_->flushSpans();
    // Cleared before the checks, so a failed lock leaves no stale pointer behind.
    locked = D3DLOCKED_RECT();
    if (level >= levels_.size())
        return D3DERR_INVALIDCALL;
    Level& l = levels_[level];
    if (l.locked)
        return D3DERR_INVALIDCALL;
    IRect r(0, 0, int(l.width), int(l.height));
    if (rect) {
        if (rect->isEmpty() || rect->left < 0 || rect->top < 0 || rect->right > r.right || rect->bottom > r.bottom)
            return D3DERR_INVALIDCALL;
        r = *rect;
    }
    l.locked = true;
    locked.Pitch = l.pitch;
    // With pitch 64 and 4 bytes per pixel, a rectangle at left 2, top 3 starts at byte 3 * 64 + 2
    // * 4 = 200.
    locked.pBits = l.bits.data() + size_t(r.top) * size_t(l.pitch) + size_t(r.left) * size_t(formatBytesPerPixel(format_));
    return D3D_OK;
}

GpuResult SoftTexture::unlockRect(uint32_t level)
{
    if (level >= levels_.size() || !levels_[level].locked)
        return D3DERR_INVALIDCALL;
    levels_[level].locked = false;
    ++generation_;
    return D3D_OK;
}

}  // namespace Orvex::GPU
