/*
 * Fills lookup tables by running colours through transforms built from profiles: a gamut check, a
 * soft proof and the curves of a precalculated link. The first two build their transforms, check
 * them, hand them to a sampler through a cargo struct and let the table call that sampler for its
 * grid; any failure there empties the table. The curves come from a grey ramp sent through the
 * given stages, and a failure leaves the table's curves as they were.
 */
#include "cmm/engine/DerivedTables.h"

#include "cmm/engine/ColorFormat.h"
#include "cmm/engine/LUT.h"
#include "cmm/engine/PCSStages.h"
#include "cmm/engine/Profile.h"
#include "cmm/engine/Signatures.h"
#include "cmm/engine/XForm.h"
#include "cmm/engine/XFormBuild.h"

#include <cmath>

namespace Orvex::CMM {

namespace {
// Lab words stay in the working encoding inside these tables, so the inner transforms use the
// plain 16-bit sampling format on the Lab side too.
constexpr quint32 kLabWords = Formats::plain16(3);

// input stays empty when the table is entered with Lab directly. threshold is a colour difference
// in delta E units.
struct sGamutCargo {
    cXForm::ptr_t input, forward, reverse;
    int nIn = 3, nDev = 3;
    float threshold = 1.0f;
};

// Sends the colour through the device and back twice. The first trip shows how far the colour is
// moved (dE1); the second starts from the result and shows how much the profile drifts by itself
// (dE2). An output of 0 means in gamut, and larger values mean further outside.
int gamutSampler(const quint16 *in, quint16 *out, void *cargo)
{
    auto *c = static_cast<sGamutCargo *>(cargo);
    quint16 labIn[3], dev[16], check[3], check2[3];
    if (c->input)
        evalPlain16(*c->input, in, c->nIn, labIn, 3);
    else
        std::copy(in, in + 3, labIn);
    evalPlain16(*c->forward, labIn, 3, dev, c->nDev);
    evalPlain16(*c->reverse, dev, c->nDev, check, 3);
    evalPlain16(*c->forward, check, 3, dev, c->nDev);
    evalPlain16(*c->reverse, dev, c->nDev, check2, 3);
    // A first trip that ends with all words at 0xFFFF gets a fixed high value, without any
    // comparison of distances.
    if (check[0] == 0xFFFF && check[1] == 0xFFFF && check[2] == 0xFFFF) {
        out[0] = 65280;
        return 1;
    }
    const float dE1 = deltaE(Lab16ToFloat(labIn), Lab16ToFloat(check));
    const float dE2 = deltaE(Lab16ToFloat(check), Lab16ToFloat(check2));
    const float t = c->threshold;
    if (dE1 < t && dE2 != t) {
        out[0] = 0;
    } else if (dE1 > t && dE2 < t) {
        // The second trip is stable, so the shift comes from the device's limits. With a threshold
        // of 5, a dE1 of 12.4 is stored as 7.
        out[0] = saturateWord(double(dE1 - t));
    } else {
        // When the profile itself drifts, only the movement beyond that drift counts: dE1 = 20 and
        // dE2 = 10 give a ratio of 2, which is stored as 1 at threshold 1 and as 0 at threshold 5.
        // A dE2 near zero is not used as a divisor.
        const float r = std::fabs(dE2) <= 0.000001f ? dE1 : dE1 / dE2;
        out[0] = r > t ? saturateWord(double(r - t)) : 0;
    }
    return 1;
}

struct sProofCargo {
    cXForm::ptr_t forward, reverse;
};

int softProofSampler(const quint16 *in, quint16 *out, void *cargo)
{
    auto *c = static_cast<sProofCargo *>(cargo);
    quint16 dev[16];
    evalPlain16(*c->forward, in, 3, dev, 4);
    evalPlain16(*c->reverse, dev, 4, out, 3);
    return 1;
}

bool hasTableFor(const cProfile &p, int intent)
{
    // Clamped because the intent indexes the tag arrays. A table in either direction is enough.
    const int i = std::clamp(intent, 0, 3);
    return p.findLUT(detail::kDevice2PCS[i]) || p.findLUT(detail::kPCS2Device[i]);
}
} // namespace

void computeGamutLUT(cLUT &table, const cProfile *first, const cProfile &second, int intent, const cProfile &lab)
{
    const int n = channelsOfColorSpace(second.colorSpace());
    const quint32 F = Formats::plain16(n);
    sGamutCargo c;
    c.nDev = n;
    // These values serve a table entered with Lab. With a first profile, the inputs follow its
    // colour space and the grid size depends on the second profile.
    int points = 53, inputs = 3;
    if (first) {
        inputs = channelsOfColorSpace(first->colorSpace());
        points = ReasonableGridPoints(second.colorSpace(), cXForm::HighResPrecalc);
        c.input = CreateTransform(first, Formats::plain16(inputs), &lab, kLabWords, intent, cXForm::NoPrecalc);
        c.nIn = inputs;
    }
    // Both legs of the round trip use intent 1 whatever the caller asks for; intent itself affects
    // only the input transform and the threshold.
    c.forward = CreateTransform(&lab, kLabWords, &second, F, 1, cXForm::NoPrecalc);
    c.reverse = CreateTransform(&second, F, &lab, kLabWords, 1, cXForm::NoPrecalc);
    if (!c.forward->isValid() || !c.reverse->isValid() || (c.input && !c.input->isValid())) {
        table = cLUT();
        return;
    }
    table = cLUT(points, inputs, 1);
    // Only a table entered with Lab words gets the Lab identity curves; with a first profile its
    // inputs are device values.
    if (!first) {
        sToneCurve id[3];
        labIdentityCurves(id);
        table.setCurves(1, id);
    }
    // A profile with a table for this intent is allowed five delta E units before a colour counts
    // as outside, any other profile one.
    c.threshold = hasTableFor(second, intent) ? 5.0f : 1.0f;
    if (!table.sample(gamutSampler, &c, table.flags))
        table = cLUT();
}

void computeSoftProofLUT(cLUT &table, const cProfile &profile, int intent, const cProfile &lab)
{
    // Intent 3 is proofed as intent 1, the same intent the way back to Lab uses.
    if (intent == 3)
        intent = 1;
    sProofCargo c;
    // The device side is fixed at four channels, here and in softProofSampler.
    c.forward = CreateTransform(&lab, kLabWords, &profile, Formats::plain16(4), intent, cXForm::NoPrecalc);
    c.reverse = CreateTransform(&profile, Formats::plain16(4), &lab, kLabWords, 1, cXForm::NoPrecalc);
    if (!c.forward->isValid() || !c.reverse->isValid()) {
        table = cLUT();
        return;
    }
    table = cLUT(33, 3, 3);
    sToneCurve id[3];
    labIdentityCurves(id);
    table.setCurves(1, id);
    if (!table.sample(softProofSampler, &c, table.flags))
        table = cLUT();
}

void computePrelinearization(cLUT &table, const std::vector<const cXForm *> &stages, quint32 entry, quint32 exit)
{
    const int n = table.nInputs;
    auto greyOrRGB = [](quint32 cs) { return cs == sig("GRAY") || cs == sig("RGB "); };
    if (greyOrRGB(entry) && greyOrRGB(exit)) {
        // The sample buffers below hold 16 channels.
        if (stages.empty() || n < 1 || n > 16)
            return;
        std::vector<sToneCurve> curves(static_cast<size_t>(n));
        for (auto &c : curves)
            c.table.resize(4096);
        for (int i = 0; i < 4096; ++i) {
            quint16 a[16], b[16] = {};
            // Spreads 4096 steps over the whole word range: step 2048 becomes 32776 and step 4095
            // becomes 65535.
            const quint16 v = quint16(roundHalfAway(double(i) * 65535.0 / 4095.0));
            // Every channel gets the same value, so the stages are probed along the grey axis.
            std::fill(a, a + 16, v);
            int ch = n;
            for (const cXForm *xf : stages) {
                if (!xf->isValid())
                    return;
                const int m = cColorFormat(xf->outputFormat).colorChannels();
                // Cleared for each stage so that no channel keeps a value from the stage before.
                std::fill(b, b + 16, 0);
                evalPlain16(*xf, a, ch, b, m);
                std::copy(b, b + 16, a);
                ch = m;
            }
            for (int j = 0; j < n; ++j)
                curves[size_t(j)].table[size_t(i)] = j < ch ? a[j] : 0;
        }
        for (auto &c : curves) {
            bool mostlyLinear = true;
            // A curve counts as nearly straight when it stays within 768 words of the identity;
            // the first five entries are not looked at. One nearly straight or unsuitable curve is
            // enough to leave the table without new curves.
            for (int i = 5; i < 4096 && mostlyLinear; ++i)
                mostlyLinear = std::abs(int(c.table[size_t(i)]) - int(roundHalfAway(double(i) * 65535.0 / 4095.0))) <= 768;
            if (mostlyLinear || !curveIsMonotonic(c) || !curveHasEndpoints(c))
                return;
        }
        // updateCheck comes last so that it sees the curve as it will be stored.
        for (auto &c : curves) {
            slopeLimit(c);
            updateCheck(c);
        }
        table.setCurves(1, curves.data());
        return;
    }
    // Lab input to another space gets the Lab identity curves; other combinations that reach this
    // point leave the table unchanged.
    if (entry == sig("Lab ") && exit != sig("Lab ")) {
        sToneCurve id[3];
        labIdentityCurves(id);
        table.setCurves(1, id);
    }
}

} // namespace Orvex::CMM
