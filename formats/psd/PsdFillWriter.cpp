// The "SoCo" and "GdFl" descriptors of shape layers.
#include "formats/psd/detail/PsdFillWriter.h"

#include "formats/framework/FormatLog.h"
#include "formats/psd/detail/PsdBytes.h"
#include "formats/psd/detail/PsdDescriptorWriter.h"
#include "formats/psd/detail/PsdEffectsWriter.h"

#include <cmath>
#include <map>

namespace Orvex {
namespace Document {
namespace FileFormat {

using DataStorage::GradientStop;

namespace {

// Stop positions are multiplied by this, so 0.25 is stored as 1024. The same number is written as
// "Intr", which keeps the locations and that value on one scale.
constexpr int StopRange = 4096;

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
double roundHalfAway(double v)
{
    return v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5);
}

QByteArray versioned(const PsdDescriptor& d)
{
    QByteArray out;
    AppendU32(out, 16);
    out.append(d.WriteDescriptor());
    return out;
}

// The stops on the file's range; a later stop at the same place replaces an earlier one.
PsdDescriptor gradientObject(const DataStorage::GradientData& gradient)
{
    // The maps sort the stops by location whatever their order in the gradient. They hold pointers
    // into gradient.stops, which must stay unchanged until the lists are built.
    std::map<qint32, const GradientStop*> colours, opacities;
    for (const GradientStop& s : gradient.stops) {
        const qint32 at = qint32(roundHalfAway(double(s.position) * StopRange));
        if (s.colorEnabled)
            colours[at] = &s;
        if (s.opacityEnabled)
            opacities[at] = &s;
    }
    std::vector<PsdDescriptor> colourStops, opacityStops;
    for (const auto& [at, s] : colours) {
        PsdDescriptor stop("Clrt");
        stop.Long("Lctn", at).Long("Mdpn", 50);
        // The result of this chain is dropped and stop itself is pushed, so the helper has to hand
        // back the descriptor it was given, not a copy.
        MakeNamedColorDescriptor(stop, "Clr ", s->color).Enum("Type", "Clry", "UsrS");
        colourStops.push_back(stop);
    }
    for (const auto& [at, s] : opacities)
        opacityStops.push_back(
            PsdDescriptor("TrnS").Long("Lctn", at).Long("Mdpn", 50).UnitFloat("Opct", "#Prc", double(s->opacity)));
    PsdDescriptor g("Grdn");
    g.Text("Nm  ", QStringLiteral("Custom"))
        .Double("Intr", StopRange)
        .Enum("GrdF", "GrdF", "CstS")
        .List("Clrs", colourStops)
        .List("Trns", opacityStops);
    return g;
}

}  // namespace

QByteArray WriteSolidColorFill(const DataStorage::ColorExchange& colour)
{
    PsdDescriptor d("null");
    return versioned(MakeNamedColorDescriptor(d, "Clr ", colour));
}

QByteArray WriteGradientFill(const sFillParams& fill)
{
    static const char* const types[] = {"Lnr ", "Rdl ", "Angl", "Rflc", "Dmnd"};
    const sGradientParams& p = fill.gradientParams;
    PsdDescriptor d("null");
    // From here to the offset, an item is written only when it differs from the value its absence
    // implies: no dither, not reversed, aligned, angle 0, scale 100, no offset.
    if (p.dither)
        d.Bool("Dthr", true);
    if (p.reverse)
        d.Bool("Rvrs", true);
    if (!fill.alignWithLayer)
        d.Bool("Algn", false);
    // Rounded to hundredths before the test, so an angle of 0.004 counts as 0 and is left out.
    const double angle = roundHalfAway(p.angle * 100.0) / 100.0;
    if (angle != 0.0)
        d.UnitFloat("Angl", "#Ang", angle);
    if (p.type < std::size(types))
        d.Enum("Type", "GrdT", types[p.type]);
    else
        qCDebug(lcFileFormat) << "Unknown Gradient Type: " << p.type;
    // The scale is a fraction stored in whole percent: 1.5 gives 150, while 1.004 rounds to 100
    // and is left out.
    const double scale = roundHalfAway(p.scale * 100.0);
    if (scale != 100.0)
        d.UnitFloat("Scl ", "#Prc", scale);
    // Rounding serves only the test here; once either offset counts, both are written unrounded,
    // 0.25 as 25 percent.
    if (roundHalfAway(p.offsetX * 100000.0) != 0.0 || roundHalfAway(p.offsetY * 100000.0) != 0.0)
        d.Object("Ofst", PsdDescriptor("Pnt ")
                             .UnitFloat("Hrzn", "#Prc", p.offsetX * 100.0)
                             .UnitFloat("Vrtc", "#Prc", p.offsetY * 100.0));
    d.Object("Grad", gradientObject(fill.gradient));
    return versioned(d);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
