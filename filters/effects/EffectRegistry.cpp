// Adding an effect to the native format: its read and write functions in payloads/ (declared in
// payloads/EffectPayloads.h), its PSD describer (payloads/PsdEffectDescriptors.h), then one row below.
#include "filters/effects/EffectRegistry.h"

#include "filters/effects/Effect_ColorOverlay.h"
#include "filters/effects/Effect_ColorStroke.h"
#include "filters/effects/Effect_DropShadow.h"
#include "filters/effects/Effect_EmbossKinds.h"
#include "filters/effects/Effect_InnerGlow.h"
#include "filters/effects/Effect_InnerShadow.h"
#include "filters/effects/Effect_OuterGlow.h"
#include "filters/effects/Effect_Satin.h"
#include "filters/effects/payloads/EffectPayloads.h"
#include "filters/effects/payloads/PsdEffectDescriptors.h"
#include "formats/native/OrvexPayloads.h"
#include "formats/psd/detail/PsdEffectsWriter.h"

#include <mutex>

namespace Orvex::Document {

namespace {

// Gives the table a plain function pointer for constructing each class. The object comes from new
// with the class's default settings, and the caller takes ownership.
template <class E>
LayerEffect* make()
{
    return new E();
}

// One effect class as the two formats need it: create, read and write go into the native payload,
// psd into the PSD registration. The row holds no type number, because registration asks a created
// object for it.
struct Row
{
    LayerEffect* (*create)();
    void (*read)(FileFormat::BaseReadWrite&, LayerEffect&, int);
    qint64 (*write)(FileFormat::BaseReadWrite&, const LayerEffect&);
    FileFormat::PsdDescriptor (*psd)(const LayerEffect&);
};

// Emboss, Bevel and Scarf share one set of read, write and describe functions because they share
// the BaseEmboss record; only create differs. Each class still needs its own row, since
// registration is keyed by the type its object reports.
const Row kEffects[] = {
    {make<DropShadow>, Payloads::readDropShadow, Payloads::writeDropShadow, Payloads::describeDropShadow},
    {make<OuterGlow>, Payloads::readOuterGlow, Payloads::writeOuterGlow, Payloads::describeOuterGlow},
    {make<ColorOverlay>, Payloads::readColorOverlay, Payloads::writeColorOverlay, Payloads::describeColorOverlay},
    {make<InnerShadow>, Payloads::readInnerShadow, Payloads::writeInnerShadow, Payloads::describeInnerShadow},
    {make<Satin>, Payloads::readSatin, Payloads::writeSatin, Payloads::describeSatin},
    {make<InnerGlow>, Payloads::readInnerGlow, Payloads::writeInnerGlow, Payloads::describeInnerGlow},
    {make<ColorStroke>, Payloads::readColorStroke, Payloads::writeColorStroke, Payloads::describeColorStroke},
    {make<Emboss>, Payloads::readEmboss, Payloads::writeEmboss, Payloads::describeEmboss},
    {make<Bevel>, Payloads::readEmboss, Payloads::writeEmboss, Payloads::describeEmboss},
    {make<Scarf>, Payloads::readEmboss, Payloads::writeEmboss, Payloads::describeEmboss},
};

} // namespace

void RegisterEffectPayloads()
{
    // call_once makes concurrent first callers wait until the whole table is registered. If a
    // registration throws, the flag stays unset and the next call runs the loop again from the
    // first row.
    static std::once_flag once;
    std::call_once(once, [] {
        for (const Row& row : kEffects) {
            FileFormat::OrvexEffectPayload payload;
            payload.create = row.create;
            payload.read = row.read;
            payload.write = row.write;
            // A throwaway instance supplies the type number, so both registrations use the same
            // key and it cannot drift from the class's own GetEffectType.
            const LayerEffect::ptr_t sample(row.create());
            FileFormat::RegisterOrvexEffect(sample->GetEffectType(), payload);
            FileFormat::RegisterPsdEffect(sample->GetEffectType(), row.psd);
        }
    });
}

} // namespace Orvex::Document
