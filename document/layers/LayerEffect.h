#pragma once
// The layer effects as the layer model sees them: shared Scriptable objects that report their
// stage (0 drop shadow and outer glow, 1 inner shadow, inner glow, satin and colour overlay, 2 the
// emboss family). The effects themselves, their engines and panels derive from this class.

#include "document/core/Scriptable.h"

namespace Orvex::Document {

class LayerEffect : public Scriptable
{
    Q_OBJECT

public:
    using ptr_t = SharedPtr<LayerEffect>;

    LayerEffect() = default;
    LayerEffect(const LayerEffect& other) : Scriptable(other) {}
    ~LayerEffect() override;

    LayerEffect* Clone() const override = 0;
    virtual int GetKind() const = 0;
};

// The "Blend If" ranges of a layer: MinBeg, MinEnd, MaxBeg, MaxEnd for the layer itself and for the
// layer underneath. Shared between layer copies; copied before a change.
class LayerCombinerFilter : public RefCounted<MultiThreadedLocks>
{
public:
    using ptr_t = SharedPtr<LayerCombinerFilter, CloneViaCopyConstructor<LayerCombinerFilter>>;

    LayerCombinerFilter() = default;
    LayerCombinerFilter(const LayerCombinerFilter& other) = default;
    ~LayerCombinerFilter() override;

    unsigned char thisLayer[4] = {0, 0, 255, 255};
    unsigned char underlying[4] = {0, 0, 255, 255};
};

} // namespace Orvex::Document
