/*
 * Holds vertex bytes and lends them out under a single lock at a time; drawPrimitive() refuses the
 * buffer while it is locked. No flush is needed on a lock, since draws copy their vertices.
 */
#include "gpu/soft/SoftVertexBuffer.h"

#include "gpu/soft/SoftRenderDevice.h"

namespace Orvex::GPU {

SoftVertexBuffer::SoftVertexBuffer(SoftRenderDevice* device, uint32_t length, uint32_t usage, uint32_t fvf,
                                   D3DPOOL pool)
    : device_(device), pool_(pool), usage_(usage), fvf_(fvf), bytes_(length, 0)
{
    device_->addRef();
    device_->resourceCreated(pool_);
}

SoftVertexBuffer::~SoftVertexBuffer()
{
    device_->resourceDestroyed(pool_);
    device_->release();
}

GpuResult SoftVertexBuffer::lock(uint32_t offsetToLock, uint32_t sizeToLock, void** data, uint32_t flags)
{
    if (!data)
        return D3DERR_INVALIDCALL;
    *data = nullptr;
    // Size 0 means up to the end: offset 40 of 100 bytes gives 60. An offset past the end wraps
    // here, but the next test rejects it before size matters.
    const uint32_t size = sizeToLock ? sizeToLock : uint32_t(bytes_.size()) - offsetToLock;
    if (locked_ || offsetToLock > bytes_.size() || size > bytes_.size() - offsetToLock)
        return D3DERR_INVALIDCALL;
    if (flags & D3DLOCK_DISCARD)
        ++discardLocks_;
    if (flags & D3DLOCK_NOOVERWRITE)
        ++noOverwriteLocks_;
    locked_ = true;
    *data = bytes_.data() + offsetToLock;
    return D3D_OK;
}

GpuResult SoftVertexBuffer::unlock()
{
    if (!locked_)
        return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

}  // namespace Orvex::GPU
