#pragma once
// LayerCombinerFilter: the "Blend If" ranges of a layer. ThisLayer is tested against the layer's
// own pixels, UnderlyingLayer against the composite beneath it; each range hides the layer below
// MinBeg and above MaxEnd and fades it in between MinBeg and MinEnd and out between MaxBeg and
// MaxEnd. Values are on the 0..255 scale whatever the sample type; the default range (0, 0, 255,
// 255) restricts nothing, and a filter of two default ranges has no effect (IsDefault).
//
// Shared by reference count between layer copies: a holder never changes a filter that others
// hold (SharedPtr::Detach copies it first). Settings: the child group "CombinerFilter" with the
// sub-groups "ThisLayer" and "UnderlyingLayer", each with "MinBeg", "MinEnd", "MaxBeg", "MaxEnd".

#include "document/core/SharedPtr.h"
#include "foundation/RefCounted.h"

#include <QObject>

#include <cstdint>

namespace Orvex {
class SettingsGroupRO;
class SettingsGroupRW;
} // namespace Orvex

namespace Orvex::Document {

class LayerCombinerFilter : public QObject, public RefCounted<MultiThreadedLocks>
{
    Q_OBJECT

public:
    using ptr_t = SharedPtr<LayerCombinerFilter, CloneViaCopyConstructor<LayerCombinerFilter>>;

    struct sRange
    {
        uint8_t MinBeg = 0;
        uint8_t MinEnd = 0;
        uint8_t MaxBeg = 255;
        uint8_t MaxEnd = 255;

        bool IsDefault() const { return MinBeg == 0 && MinEnd == 0 && MaxBeg == 255 && MaxEnd == 255; }
        bool operator==(const sRange& o) const
        {
            return MinBeg == o.MinBeg && MinEnd == o.MinEnd && MaxBeg == o.MaxBeg && MaxEnd == o.MaxEnd;
        }
        bool operator!=(const sRange& o) const { return !(*this == o); }
    };

    LayerCombinerFilter() = default;
    // A new object without parent and without holders, with both ranges copied.
    LayerCombinerFilter(const LayerCombinerFilter& other);
    ~LayerCombinerFilter() override;

    bool IsDefault() const { return ThisLayer.IsDefault() && UnderlyingLayer.IsDefault(); }
    bool operator==(const LayerCombinerFilter& o) const
    {
        return ThisLayer == o.ThisLayer && UnderlyingLayer == o.UnderlyingLayer;
    }
    bool operator!=(const LayerCombinerFilter& o) const { return !(*this == o); }

    void Save(SettingsGroupRW& parent) const;
    // Missing keys keep the default bound; values are limited to 0..255.
    void Load(const SettingsGroupRO& parent);
    static void WriteRange(SettingsGroupRW& group, const sRange& range);
    // Black low, black high, white low, white high of the layer itself and of the one below.
    void SetThisLayerRange(uint8_t minBeg, uint8_t minEnd, uint8_t maxBeg, uint8_t maxEnd)
    {
        ThisLayer = {minBeg, minEnd, maxBeg, maxEnd};
    }
    void SetUnderlyingLayerRange(uint8_t minBeg, uint8_t minEnd, uint8_t maxBeg, uint8_t maxEnd)
    {
        UnderlyingLayer = {minBeg, minEnd, maxBeg, maxEnd};
    }

    sRange ThisLayer;
    sRange UnderlyingLayer;
};

} // namespace Orvex::Document
