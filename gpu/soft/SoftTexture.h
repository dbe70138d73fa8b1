#pragma once
// SoftTexture: a texture of the software device: a mip chain of levels in system memory, each
// level packed rows of its format (pitch = bytes per pixel x width, at least 4-byte aligned).
// Managed textures survive device resets and device loss; only destruction frees them. A level
// is locked at most once at a time; lockRect hands out the level's own memory.
//
// Holds a reference to its device. GUI thread only.

#include "gpu/device/GraphicsInterfaces.h"
#include "gpu/soft/detail/SoftObject.h"

#include <vector>

namespace Orvex::GPU {

class SoftRenderDevice;

class SoftTexture final : public Soft::SoftObject<IDeviceTexture>
{
public:
    struct Level
    {
        uint32_t width = 0, height = 0;
        int32_t pitch = 0;
        std::vector<uint8_t> bits;
        bool locked = false;
        const uint8_t* row(uint32_t y) const { return bits.data() + size_t(y) * size_t(pitch); }
    };

    SoftTexture(SoftRenderDevice* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                D3DFORMAT format, D3DPOOL pool);

    uint32_t levelCount() const override { return uint32_t(levels_.size()); }
    GpuResult levelDesc(uint32_t level, D3DSURFACE_DESC& desc) const override;
    GpuResult lockRect(uint32_t level, D3DLOCKED_RECT& locked, const IRect* rect, uint32_t flags) override;
    GpuResult unlockRect(uint32_t level) override;

    D3DFORMAT format() const { return format_; }
    D3DPOOL pool() const { return pool_; }
    const Level& level(uint32_t i) const { return levels_[i]; }
    // Increases each time a level is written (unlocked).
    uint64_t generation() const { return generation_; }

private:
    ~SoftTexture() override;

    SoftRenderDevice* device_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    uint32_t usage_;
    std::vector<Level> levels_;
    uint64_t generation_ = 0;
};

}  // namespace Orvex::GPU
