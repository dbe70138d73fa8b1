#pragma once
// The three kinds of the emboss family: Emboss (centred on the edge), Bevel (inside the shape) and
// Scarf (outside it), each holding its own defaults from construction.

#include "filters/effects/Effect_BaseEmboss.h"

namespace Orvex::Document {

class Emboss : public BaseEmboss
{
    Q_OBJECT
    Q_CLASSINFO("EffectName", "Emboss")

public:
    Emboss() { params = GetDefaultParams(); }
    Emboss* Clone() const override { return new Emboss(*this); }
    int GetEffectType() const override { return TypeEmboss; }
    const char* GetSettingsName() const override { return "Emboss"; }
};

class Bevel : public BaseEmboss
{
    Q_OBJECT
    Q_CLASSINFO("EffectName", "Bevel")

public:
    Bevel() { params = GetDefaultParams(); }
    Bevel* Clone() const override { return new Bevel(*this); }
    int GetEffectType() const override { return TypeBevel; }
    const char* GetSettingsName() const override { return "Bevel"; }
    EffectParams GetDefaultParams() const override;
};

class Scarf : public BaseEmboss
{
    Q_OBJECT
    Q_CLASSINFO("EffectName", "Scarf")

public:
    Scarf() { params = GetDefaultParams(); }
    Scarf* Clone() const override { return new Scarf(*this); }
    int GetEffectType() const override { return TypeScarf; }
    const char* GetSettingsName() const override { return "Scarf"; }
    EffectParams GetDefaultParams() const override;
};

} // namespace Orvex::Document
