#pragma once
// The reference count of the software device's objects: starts at 1 (the creator's reference),
// deletes the object when the last release drops it to 0. GUI thread only, so a plain counter.

#include <cstdint>

namespace Orvex::GPU::Soft {

template <class Interface>
class SoftObject : public Interface
{
public:
    uint32_t addRef() override { return ++refs_; }
    uint32_t release() override
    {
        const uint32_t left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    uint32_t refCount() const { return refs_; }

protected:
    SoftObject() = default;
    ~SoftObject() override = default;

private:
    uint32_t refs_ = 1;
};

}  // namespace Orvex::GPU::Soft
