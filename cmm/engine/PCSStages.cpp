/*
 * Builds and runs the steps that join the profiles of a transform in XYZ or Lab words. buildStages
 * decides on black point compensation, gets the blacks from detectBlackPoint and calls
 * buildConversion once, or twice when a proof profile takes part. buildConversion stores a 16.16
 * matrix, an offset and the PCS routine that applies them to each colour. Scaling is done in XYZ,
 * so Lab words are converted there and, if needed, back. Black detection in turn creates
 * transforms to a Lab profile and evaluates a single colour through them.
 */
#include "cmm/engine/PCSStages.h"

#include "cmm/engine/CmmLog.h"
#include "cmm/engine/ColorFormat.h"
#include "cmm/engine/Profile.h"
#include "cmm/engine/Signatures.h"
#include "cmm/engine/XForm.h"
#include "cmm/engine/XFormBuild.h"

#include <cmath>

namespace Orvex::CMM {

namespace {
// The offset has the same 16.16 scale as the shifted sum, so it is added after the shift.
inline void apply(const sPCSConversion &c, const qint64 *v, qint64 *r)
{
    for (int i = 0; i < 3; ++i)
        r[i] = ((c.matrix[i * 3] * v[0] + c.matrix[i * 3 + 1] * v[1] + c.matrix[i * 3 + 2] * v[2] + 0x8000) >> 16)
            + c.offset[i];
}
inline quint16 storeXYZ(qint64 x) { return x < 0 ? 0 : (x < 0x20000 ? quint16(x >> 1) : 0xFFFF); }

// XYZ words hold 1.0 as 0x8000, and doubling makes that 0x10000. All input is read before out is
// written, so both may be the same array.
inline void xyzStep(const sPCSConversion &c, const quint16 *in, quint16 *out)
{
    const qint64 v[3] = {2 * qint64(in[0]), 2 * qint64(in[1]), 2 * qint64(in[2])};
    qint64 r[3];
    apply(c, v, r);
    for (int i = 0; i < 3; ++i)
        out[i] = storeXYZ(r[i]);
}
inline void toLabWords(quint16 *w)
{
    // Black is written directly: L is already 0, and 0x8000 is the zero of a and b.
    if (w[0] == 0 && w[1] == 0 && w[2] == 0) {
        w[1] = w[2] = 0x8000;
        return;
    }
    floatToLab16(XYZ2Lab(XYZ16ToFloat(w)), w);
}
inline void labToXYZWords(const quint16 *in, quint16 *out) { floatToXYZ16(Lab2XYZ(Lab16ToFloat(in)), out); }
} // namespace

namespace PCS {
void XYZ2XYZ(const sPCSConversion &c, const quint16 *in, quint16 *out) { xyzStep(c, in, out); }
void XYZ2Lab(const sPCSConversion &c, const quint16 *in, quint16 *out)
{
    xyzStep(c, in, out);
    toLabWords(out);
}
void Lab2XYZ(const sPCSConversion &c, const quint16 *in, quint16 *out)
{
    quint16 x[3];
    labToXYZWords(in, x);
    xyzStep(c, x, out);
}
// out holds XYZ words in between and is then turned into Lab in place.
void Lab2Lab(const sPCSConversion &c, const quint16 *in, quint16 *out)
{
    Lab2XYZ(c, in, out);
    toLabWords(out);
}
} // namespace PCS

// Whatever is not Lab is treated as XYZ; an unknown signature is logged but does not stop the
// caller.
int pcsPhase(const cProfile &p)
{
    if (p.pcs() == sig("Lab "))
        return PCS::Lab;
    if (p.pcs() != sig("XYZ "))
        CMM_CRIT() << "Invalid PCS";
    return PCS::XYZ;
}

// Tests only that the tags are present. buildInputMatShaper can still refuse the profile, for
// example for a curve with fewer than two entries.
bool hasMatrixShaper(const cProfile &p)
{
    if (p.colorSpace() == sig("GRAY"))
        return p.hasTag(sig("kTRC"));
    if (p.colorSpace() == sig("RGB "))
        return p.hasTag(sig("rXYZ")) && p.hasTag(sig("gXYZ")) && p.hasTag(sig("bXYZ")) && p.hasTag(sig("rTRC"))
            && p.hasTag(sig("gTRC")) && p.hasTag(sig("bTRC"));
    return false;
}

bool isIntentSupported(const cProfile &p, int intent, int direction)
{
    // A link profile has one fixed intent, whatever the direction.
    if (p.deviceClass() == sig("link"))
        return quint32(intent) == p.renderingIntent();
    // Must precede the lookup below, where intent is the index.
    if (intent < 0 || intent > 3)
        return false;
    const quint32 *table;
    switch (direction) {
    case 0: table = detail::kDevice2PCS; break;
    case 1: table = detail::kPCS2Device; break;
    case 2: table = detail::kPreview; break;
    default: CMM_CRIT() << "Unexpected direction " << direction; return false;
    }
    return p.hasTag(table[intent]) || hasMatrixShaper(p);
}

// A chad tag wins. Without one, only display profiles and those with flag bit 0 set get a matrix
// computed from media white to illuminant; the rest keep the identity.
sMat3 adaptationMatrix(const cProfile &p)
{
    if (const sChadMatrix *c = p.findChad(sig("chad")))
        return c->m;
    sMat3 m = identity3();
    if (p.deviceClass() == sig("mntr") || (p.flags() & 1))
        if (!bradfordMatrix(p.mediaWhite(), p.illuminant(), m))
            m = identity3();
    return m;
}

namespace {
sMat3 absoluteMatrix(const cProfile &I, const cProfile &O, float adaptation)
{
    const sMat3 Ci = adaptationMatrix(I), Co = adaptationMatrix(O);
    const sXYZ a = mulVec3(Ci, I.mediaWhite()), b = mulVec3(Co, O.mediaWhite());
    // Ratio of the adapted media whites, input over output: with Y of 0.9 and 1.0 the result is
    // scaled by 0.9, which keeps the input's white visible. A zero in the output white gives
    // factor 1 instead of a division by zero.
    const sMat3 S = {b.X != 0 ? a.X / b.X : 1, 0, 0, 0, b.Y != 0 ? a.Y / b.Y : 1, 0, 0, 0, b.Z != 0 ? a.Z / b.Z : 1};
    if (adaptation == 1.0f)
        return S;
    sMat3 inv;
    if (!invert3(Ci, inv))
        return S;
    return mul3(inv, mul3(S, Co));
}

// Per channel a line that takes the input black to the output black and, with equal illuminants,
// leaves white in place. For blacks 0 and 0.1 and white 1, den is -1, the factor 0.9 and the
// offset 0.1: 0 becomes 0.1 and 1 stays 1.
void bpcMatrix(const cProfile &I, const cProfile &O, const sXYZ &Bi, const sXYZ &Bo, sMat3 &M, float *V)
{
    // The blacks arrive relative to each profile's media white and are first brought to its
    // illuminant, the white used in the formula.
    sXYZ Ri = Bi, Ro = Bo;
    adaptXYZ(Bi, I.mediaWhite(), I.illuminant(), Ri);
    adaptXYZ(Bo, O.mediaWhite(), O.illuminant(), Ro);
    const sXYZ Li = I.illuminant(), Lo = O.illuminant();
    const float ri[3] = {Ri.X, Ri.Y, Ri.Z}, ro[3] = {Ro.X, Ro.Y, Ro.Z};
    const float li[3] = {Li.X, Li.Y, Li.Z}, lo[3] = {Lo.X, Lo.Y, Lo.Z};
    M = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int c = 0; c < 3; ++c) {
        const float den = ri[c] - li[c];
        // A black equal to the illuminant leaves no range to scale, so the channel passes
        // unchanged.
        if (den == 0) {
            M[size_t(c * 4)] = 1;
            V[c] = 0;
            continue;
        }
        M[size_t(c * 4)] = (ro[c] - lo[c]) / den;
        V[c] = -(ro[c] - ri[c]) * lo[c] / den;
    }
}
} // namespace

sPCSConversion buildConversion(bool absolute, const sStageSide &in, const sStageSide &out, bool bpc,
                               float adaptationState, const sXYZ *blackIn, const sXYZ *blackOut)
{
    sPCSConversion c;
    sMat3 M = identity3();
    float V[3] = {0, 0, 0};
    const bool scaled = absolute || bpc;
    // Absolute wins over compensation; the two are not combined.
    if (absolute)
        M = absoluteMatrix(*in.profile, *out.profile, adaptationState);
    else if (bpc && blackIn && blackOut)
        bpcMatrix(*in.profile, *out.profile, *blackIn, *blackOut, M, V);
    if (in.phase == PCS::Lab) {
        if (out.phase == PCS::XYZ)
            c.routine = PCS::Lab2XYZ;
        else if (scaled)
            c.routine = PCS::Lab2Lab;
    } else if (in.phase == PCS::XYZ) {
        if (out.phase == PCS::XYZ) {
            if (scaled)
                c.routine = PCS::XYZ2XYZ;
        } else {
            c.routine = PCS::XYZ2Lab;
        }
    } else {
        CMM_CRIT() << "(internal) phase error";
        return c;
    }
    // Within one space an identity has no effect, so the routine is dropped. Between Lab and XYZ
    // it must stay, because the words still change encoding.
    if (c.routine == PCS::Lab2Lab || c.routine == PCS::XYZ2XYZ) {
        bool identity = true;
        for (int i = 0; i < 9; ++i)
            identity = identity && std::fabs(M[size_t(i)] - (i % 4 == 0 ? 1.0f : 0.0f)) <= 1e-5f;
        for (float v : V)
            identity = identity && std::fabs(v) <= 1e-5f;
        if (identity)
            c.routine = nullptr;
    }
    // Filled in for the mixed routines too, since they also run the matrix step.
    for (int i = 0; i < 9; ++i)
        c.matrix[i] = qint32(roundHalfAway(double(M[size_t(i)]) * 65536.0));
    for (int i = 0; i < 3; ++i)
        c.offset[i] = qint32(roundHalfAway(double(V[i]) * 65536.0));
    return c;
}

namespace {
sXYZ adaptFromD50(const cProfile &p, const sXYZ &v)
{
    sXYZ r = v;
    adaptXYZ(v, kD50, p.mediaWhite(), r);
    return r;
}

// Sends the colour space's darkest device colour through the profile to Lab. The result is made
// neutral and its L limited to 50, so that a light or tinted black can't distort the scaling.
bool blackThrough(const cProfile &p, int intent, const cProfile &lab, sXYZ &out, bool d50Relative)
{
    if (!isIntentSupported(p, intent, 0))
        return false;
    const sEndPoints ep = endPointsOfColorSpace(p.colorSpace());
    if (ep.channels == 0)
        return false;
    const int n = channelsOfColorSpace(p.colorSpace());
    cXForm::ptr_t xf = CreateTransform(&p, Formats::plain16(n), &lab, Formats::plain16(3), intent, cXForm::NoPrecalc);
    if (!xf->isValid())
        return false;
    quint16 labW[3];
    evalPlain16(*xf, ep.black, n, labW, 3);
    sCIELab L = Lab16ToFloat(labW);
    L.L = std::min(L.L, 50.0f);
    L.a = L.b = 0;
    const sXYZ xyz = Lab2XYZ(L);
    // Intent 3 is absolute, so its value is not moved to the media white again.
    out = (intent == 3 || d50Relative) ? xyz : adaptFromD50(p, xyz);
    return true;
}

// Finds the black a printer really reaches: Lab black goes to device values by intent 0, and these
// come back to Lab by intent 1. Full ink on all channels may be a mix the profile never produces.
bool perceptualBlack(const cProfile &p, const cProfile &lab, sXYZ &out, bool d50Relative)
{
    if (!isIntentSupported(p, 0, 0))
        return false;
    const int n = channelsOfColorSpace(p.colorSpace());
    cXForm::ptr_t toDev = CreateTransform(&lab, Formats::plain16(3), &p, Formats::plain16(n), 0, cXForm::NoPrecalc);
    cXForm::ptr_t toLab = CreateTransform(&p, Formats::plain16(n), &lab, Formats::plain16(3), 1, cXForm::NoPrecalc);
    if (!toDev->isValid() || !toLab->isValid())
        return false;
    const quint16 black[3] = {0, 0x8000, 0x8000};
    quint16 dev[16] = {}, labW[3];
    evalPlain16(*toDev, black, 3, dev, n);
    evalPlain16(*toLab, dev, n, labW, 3);
    sCIELab L = Lab16ToFloat(labW);
    L.L = std::min(L.L, 50.0f);
    L.a = L.b = 0;
    const sXYZ xyz = Lab2XYZ(L);
    out = d50Relative ? xyz : adaptFromD50(p, xyz);
    return true;
}
} // namespace

bool detectBlackPoint(const cProfile &p, int intent, bool d50Relative, const cProfile &lab, sXYZ &out)
{
    out = {0, 0, 0};
    if (p.version() >= 0x04000000u && (intent == 0 || intent == 2)) {
        // The measured black is taken with intent 1 here, not the one asked for. The comma
        // expression clears out and yields false on failure.
        if (hasMatrixShaper(p))
            return blackThrough(p, 1, lab, out, d50Relative) || (out = {0, 0, 0}, false);
        const sXYZ fixed{0.00336f, 0.0034731f, 0.00287f};
        out = d50Relative ? fixed : adaptFromD50(p, fixed);
        return true;
    }
    bool ok;
    if (intent == 1 && p.deviceClass() == sig("prtr") && p.colorSpace() == sig("CMYK"))
        ok = perceptualBlack(p, lab, out, d50Relative);
    else
        ok = blackThrough(p, intent, lab, out, d50Relative);
    // A failed search counts as zero black, so buildStages can ignore the return value; two
    // failures compare equal and turn compensation off.
    if (!ok)
        out = {0, 0, 0};
    return ok;
}

void buildStages(cXForm &xf, const cProfile &I, const cProfile &O, const cProfile *P, const cProfile &lab)
{
    bool b = xf.flags & cXForm::BlackPointCompensation;
    // A proof profile alone is not enough; it needs a valid preview or gamut part.
    const bool twoStages = P && (xf.preview.isValid() || xf.gamut.isValid());
    if (!twoStages) {
        // Version 4 profiles force compensation on for intents 0 and 2, even without the flag. The
        // next test must follow, as it overrides this for links.
        if ((xf.intent == 0 || xf.intent == 2) && (xf.inputV4 || xf.outputV4))
            b = true;
        if (xf.intent == 3 || I.deviceClass() == sig("link") || O.deviceClass() == sig("link"))
            b = false;
        sXYZ bi, bo;
        if (b) {
            detectBlackPoint(I, xf.intent, false, lab, bi);
            detectBlackPoint(O, xf.intent, false, lab, bo);
            // Equal blacks need no scaling. When b is false, buildConversion does not read bi and
            // bo.
            if (bi.X == bo.X && bi.Y == bo.Y && bi.Z == bo.Z)
                b = false;
        }
        xf.stage1 = buildConversion(xf.intent == 3, {xf.phase1, &I}, {xf.phase3, &O}, b, xf.adaptationState, &bi, &bo);
        xf.stage2 = sPCSConversion();
        return;
    }
    sXYZ bp, bi, bo;
    if (b) {
        detectBlackPoint(*P, xf.intent, false, lab, bp);
        detectBlackPoint(I, xf.intent, false, lab, bi);
        detectBlackPoint(O, xf.intent, false, lab, bo);
        // The first stage ends at the proof profile, so its black is the one compared with the
        // input's.
        if (bp.X == bi.X && bp.Y == bi.Y && bp.Z == bi.Z)
            b = false;
    }
    xf.stage1 = buildConversion(xf.intent == 3, {xf.phase1, &I}, {xf.phase2, P}, b, xf.adaptationState, &bi, &bp);
    // From proof to output there is no compensation. Adaptation 0 makes an absolute proof intent
    // include both adaptation matrices, not just the ratio of the whites.
    xf.stage2 = buildConversion(xf.proofIntent == 3, {xf.phase2, P}, {xf.phase3, &O}, false, 0.0f, nullptr, nullptr);
}

} // namespace Orvex::CMM
