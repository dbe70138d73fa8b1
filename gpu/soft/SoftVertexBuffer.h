#pragma once
// SoftVertexBuffer: vertex memory of the software device. Locks hand out the buffer's own bytes
// (nothing is in flight, so DISCARD and NOOVERWRITE cost nothing); a default-pool buffer blocks
// the device's reset while it lives, as the original's does. Holds a reference to its device.

#include "gpu/device/GraphicsInterfaces.h"
#include "gpu/soft/detail/SoftObject.h"

#include <vector>

namespace Orvex::GPU {

class SoftRenderDevice;

class SoftVertexBuffer final : public Soft::SoftObject<IVertexBuffer>
{
public:
    SoftVertexBuffer(SoftRenderDevice* device, uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool);

    GpuResult lock(uint32_t offsetToLock, uint32_t sizeToLock, void** data, uint32_t flags) override;
    GpuResult unlock() override;
    uint32_t length() const override { return uint32_t(bytes_.size()); }

    const uint8_t* data() const { return bytes_.data(); }
    uint32_t fvf() const { return fvf_; }
    uint32_t usage() const { return usage_; }
    bool isLocked() const { return locked_; }
    // Lock calls with DISCARD and with NOOVERWRITE since creation (tests read them).
    uint32_t discardLocks() const { return discardLocks_; }
    uint32_t noOverwriteLocks() const { return noOverwriteLocks_; }

private:
    ~SoftVertexBuffer() override;

    SoftRenderDevice* device_;
    D3DPOOL pool_;
    uint32_t usage_, fvf_;
    std::vector<uint8_t> bytes_;
    bool locked_ = false;
    uint32_t discardLocks_ = 0, noOverwriteLocks_ = 0;
};

}  // namespace Orvex::GPU
