// Profiles built in memory: RGB and grey display profiles from a white point, primaries and
// curves, the Lab and XYZ identities, sRGB and the compiled-in CMYK press profile.
#include "cmm/engine/CmmLog.h"
#include "cmm/engine/Profile.h"
#include "cmm/engine/Signatures.h"

#include <QFile>

#include <algorithm>
#include <cmath>

// Q_INIT_RESOURCE cannot be used inside a namespace, so this wrapper stands outside Orvex::CMM.
static void initCmmResources() { Q_INIT_RESOURCE(cmm); }

namespace Orvex::CMM {

namespace {
QString whitePart(const sxyY *white)
{
    if (!white)
        return {};
    const QString n = whitePointName(*white);
    // The trailing space belongs to the name, so "RGB %1virtual profile" reads correctly with a
    // name and without one.
    return n.isEmpty() ? QString() : n + QLatin1Char(' ');
}

cLUT identityTable()
{
    cLUT t;
    t.allocGrid(0, 3, 3);
    return t;
}

// Sets the header fields and the three texts that the built profiles share. Callers may set desc
// and dmdd again to replace the texts given here.
cProfile::ptr_t makeBase(quint32 cls, quint32 cs, quint32 pcs, const QString &desc, const QString &dmdd)
{
    cProfile::ptr_t p(new cProfile);
    p->setDeviceClass(cls);
    p->setColorSpace(cs);
    p->setPCS(pcs);
    p->setText(sig("desc"), desc);
    p->setText(sig("dmdd"), dmdd);
    p->setText(sig("cprt"), cProfile::makerAddress());
    return p;
}
} // namespace

QString cProfile::makerAddress() { return QStringLiteral("https://pentimore.example.org"); }

// Each pointer may be null and then its tags are left out; primaries and curves otherwise point to
// three entries in the order red, green, blue. Colorants need both white and primaries. The result
// is null when no usable matrix comes out, so callers must test it.
cProfile::ptr_t cProfile::createRGB(const sxyY *white, const sxyY *primaries, const sToneCurve *curves)
{
    ptr_t p = makeBase(sig("mntr"), sig("RGB "), sig("XYZ "),
                       QStringLiteral("RGB %1virtual profile").arg(whitePart(white)), QStringLiteral("RGB built-in"));
    if (white) {
        // Only x and y of the white are used; its luminance is replaced by 1.
        p->setXYZ(sig("wtpt"), xyY2XYZ({white->x, white->y, 1.0f}));
        if (primaries) {
            sMat3 m;
            // chromaticities far out of range overflow the matrix: no profile rather than inf colorants
            if (!rgbToXYZMatrix({white->x, white->y, 1.0f}, primaries, m) || !adaptMatrixToD50(m, *white) ||
                !std::all_of(m.begin(), m.end(), [](float v) { return std::isfinite(v); }))
                return {};
            // The colorants are the columns of a matrix stored row by row, so red takes elements
            // 0, 3 and 6. They are written after the adaptation to D50, while wtpt above keeps the
            // white as given.
            p->setXYZ(sig("rXYZ"), {m[0], m[3], m[6]});
            p->setXYZ(sig("gXYZ"), {m[1], m[4], m[7]});
            p->setXYZ(sig("bXYZ"), {m[2], m[5], m[8]});
        }
    }
    if (curves) {
        p->setCurve(sig("rTRC"), curves[0]);
        p->setCurve(sig("gTRC"), curves[1]);
        p->setCurve(sig("bTRC"), curves[2]);
    }
    // Records the primaries as passed in, not adapted, and also when there is no white to build
    // colorants from.
    if (primaries)
        p->setTag(sig("chrm"), sChromaticity{primaries[0], primaries[1], primaries[2]});
    return p;
}

cProfile::ptr_t cProfile::createGray(const sxyY *white, const sToneCurve *curve)
{
    ptr_t p = makeBase(sig("mntr"), sig("GRAY"), sig("XYZ "),
                       QStringLiteral("Gray %1virtual profile").arg(whitePart(white)), QStringLiteral("Gray built-in"));
    if (white)
        p->setXYZ(sig("wtpt"), xyY2XYZ({white->x, white->y, 1.0f}));
    if (curve)
        p->setCurve(sig("kTRC"), *curve);
    return p;
}

// Borrows createRGB for the common texts and the white point, then overwrites class, colour spaces
// and names. With null primaries and curves no colorant, curve or chrm tag is left behind that
// would describe an RGB device.
cProfile::ptr_t cProfile::createLab(const sxyY *white)
{
    ptr_t p = createRGB(white, nullptr, nullptr);
    if (!p)
        return {};
    p->setDeviceClass(sig("abst"));
    p->setColorSpace(sig("Lab "));
    p->setPCS(sig("Lab "));
    p->setText(sig("desc"), QStringLiteral("Lab %1identity").arg(whitePart(white)));
    p->setText(sig("dmdd"), QStringLiteral("Lab built-in"));
    // An identity is its own inverse, so the same table serves both directions.
    const cLUT id = identityTable();
    p->setLUTTag(sig("A2B0"), id);
    p->setLUTTag(sig("B2A0"), id);
    return p;
}

cProfile::ptr_t cProfile::createXYZ()
{
    // createRGB takes a chromaticity, so D50 is turned into xyY here and back into XYZ for the
    // wtpt tag.
    const sxyY d50 = XYZ2xyY(kD50);
    ptr_t p = createRGB(&d50, nullptr, nullptr);
    if (!p)
        return {};
    p->setDeviceClass(sig("abst"));
    p->setColorSpace(sig("XYZ "));
    p->setPCS(sig("XYZ "));
    p->setText(sig("desc"), QStringLiteral("XYZ identity"));
    p->setText(sig("dmdd"), QStringLiteral("XYZ built-in"));
    const cLUT id = identityTable();
    p->setLUTTag(sig("A2B0"), id);
    p->setLUTTag(sig("B2A0"), id);
    p->setLUTTag(sig("pre0"), id);
    return p;
}

cProfile::ptr_t cProfile::createSRGB()
{
    sxyY white;
    WhitePointFromTemp(6504, white);
    const sxyY primaries[3] = {{0.64f, 0.33f, 1.0f}, {0.30f, 0.60f, 1.0f}, {0.15f, 0.06f, 1.0f}};
    // The sRGB curve: exponent 2.4, scale and offset of the power part, slope of the linear part,
    // and the input where they meet. At 0.04045 both parts give about 0.00313, so the curve has no
    // visible step there.
    const float params[5] = {2.4f, float(1 / 1.055), float(0.055 / 1.055), float(1 / 12.92), 0.04045f};
    sToneCurve curves[3];
    // The three channels share one curve, so it is computed once and copied.
    buildParametricCurve(curves[0], 1024, 4, params);
    curves[1] = curves[0];
    curves[2] = curves[0];
    ptr_t p = createRGB(&white, primaries, curves);
    if (!p)
        return {};
    // Replaces the generic "virtual profile" name that createRGB put in.
    p->setText(sig("desc"), QStringLiteral("sRGB IEC61966-2.1"));
    p->setText(sig("dmdd"), QStringLiteral("sRGB built-in"));
    return p;
}

cProfile::ptr_t cProfile::loadBuiltinCMYK()
{
    // Has to run before loadFile: resources linked in from a static library are not registered by
    // themselves, and the ":/" path would not be found.
    initCmmResources();
    ptr_t p(new cProfile);
    if (!p->loadFile(QStringLiteral(":/profiles/cmyk.icc")))
        return {};
    // The texts are only filled in where the loaded profile has none, so its own names win.
    if (!p->findText(sig("desc")))
        p->setText(sig("desc"), QStringLiteral("CMYK virtual profile"));
    if (!p->findText(sig("dmdd")))
        p->setText(sig("dmdd"), QStringLiteral("CMYK built-in"));
    return p;
}

} // namespace Orvex::CMM
