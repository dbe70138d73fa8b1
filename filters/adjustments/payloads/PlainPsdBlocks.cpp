// The PSD blocks of the adjustments held in a few plain values: "post" and "thrs" (a 16-bit value
// and two pad bytes), "expA" (version 1, then exposure, offset and gamma as floats), and two
// descriptor blocks (version 16, then the descriptor): "CgEd" (brightness and contrast, marked as
// the older linear form, which is how ours works) and "vibA" (vibrance and saturation, whole per
// cents); "blnc" (shadows, midtones and highlights, each cyan-red, magenta-green and yellow-blue
// as 16-bit values, then the preserve-luminosity byte and a pad byte) and "selc" (version 1, the
// method, 0 relative, then ten records of cyan, magenta, yellow and black in per cent: an unused
// one, then reds .. blacks); and the "blwh" descriptor (the six weights in per cent, the tint
// as a colour at half lightness).
#include "filters/adjustments/Adjustment_BlackAndWhite.h"
#include "filters/adjustments/Adjustment_BrightnessContrast.h"
#include "filters/adjustments/Adjustment_ColorBalance.h"
#include "filters/adjustments/Adjustment_Exposure.h"
#include "filters/adjustments/Adjustment_Posterize.h"
#include "filters/adjustments/Adjustment_SelectiveColor.h"
#include "filters/adjustments/Adjustment_Threshold.h"
#include "filters/adjustments/Adjustment_VibranceSaturation.h"
#include "filters/adjustments/payloads/AdjustmentPayloads.h"
#include "formats/psd/detail/PsdBytes.h"
#include "formats/psd/detail/PsdDescriptorWriter.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace Orvex::Document::Payloads {

namespace {

qint32 whole(double v, int lo, int hi)
{
    return std::isfinite(v) ? qint32(std::lround(std::clamp(v, double(lo), double(hi)))) : 0;
}

QByteArray shortValue(int v)
{
    QByteArray b;
    FileFormat::AppendU16(b, quint16(v));
    FileFormat::AppendU16(b, 0);
    return b;
}

// A descriptor block: the descriptor version, then the descriptor.
QByteArray versioned(const FileFormat::PsdDescriptor& d)
{
    QByteArray b;
    FileFormat::AppendU32(b, 16);
    return b + d.WriteDescriptor();
}

} // namespace

std::pair<QByteArray, QByteArray> psdPosterize(const Adjustment& adjustment, const std::vector<int>&)
{
    const auto* p = qobject_cast<const Adjustment_Posterize*>(&adjustment);
    if (!p)
        return {};
    return {QByteArray("post"), shortValue(std::clamp(p->levels, 2, 255))};
}

// The level the block holds is 1..255 of the 8-bit range; ours is a whole per cent of the range,
// and every per cent keeps a level of its own, so the per cent comes back as it went.
std::pair<QByteArray, QByteArray> psdThreshold(const Adjustment& adjustment, const std::vector<int>&)
{
    const auto* t = qobject_cast<const Adjustment_Threshold*>(&adjustment);
    if (!t)
        return {};
    return {QByteArray("thrs"), shortValue(whole(t->threshold * 2.55, 1, 255))};
}

std::pair<QByteArray, QByteArray> psdExposure(const Adjustment& adjustment, const std::vector<int>&)
{
    const auto* e = qobject_cast<const Adjustment_Exposure*>(&adjustment);
    if (!e)
        return {};
    QByteArray b;
    FileFormat::AppendU16(b, 1);
    FileFormat::AppendFloat(b, e->exposition);
    FileFormat::AppendFloat(b, e->offset);
    FileFormat::AppendFloat(b, e->gamma);
    return {QByteArray("expA"), b};
}

std::pair<QByteArray, QByteArray> psdBrightnessContrast(const Adjustment& adjustment, const std::vector<int>&)
{
    const auto* a = qobject_cast<const Adjustment_BrightnessContrast*>(&adjustment);
    if (!a)
        return {};
    FileFormat::PsdDescriptor d("null");
    d.Long("Vrsn", 1)
        .Long("Brgh", whole(a->brightness, -100, 100))
        .Long("Cntr", whole(a->contrast, -100, 100))
        .Long("means", 127)
        .Bool("Lab ", false)
        .Bool("useLegacy", true)
        .Bool("Auto", false);
    return {QByteArray("CgEd"), versioned(d)};
}

std::pair<QByteArray, QByteArray> psdVibrance(const Adjustment& adjustment, const std::vector<int>&)
{
    const auto* v = qobject_cast<const Adjustment_VibranceSaturation*>(&adjustment);
    if (!v)
        return {};
    FileFormat::PsdDescriptor d("null");
    d.Long("vibrance", whole(v->vibrance, -100, 100)).Long("Strt", whole(v->saturation, -100, 100));
    return {QByteArray("vibA"), versioned(d)};
}

std::pair<QByteArray, QByteArray> psdColorBalance(const Adjustment& adjustment, const std::vector<int>&)
{
    const auto* a = qobject_cast<const Adjustment_ColorBalance*>(&adjustment);
    if (!a)
        return {};
    QByteArray b;
    for (int shift : a->params.shifts)
        FileFormat::AppendU16(b, quint16(std::clamp(shift, -100, 100)));
    b.append(char(a->params.preserveLuminosity ? 1 : 0)).append(char(0));
    return {QByteArray("blnc"), b};
}

std::pair<QByteArray, QByteArray> psdSelectiveColor(const Adjustment& adjustment, const std::vector<int>&)
{
    const auto* a = qobject_cast<const Adjustment_SelectiveColor*>(&adjustment);
    if (!a)
        return {};
    QByteArray b;
    FileFormat::AppendU16(b, 1);
    FileFormat::AppendU16(b, a->params.relative ? 0 : 1);
    b.append(8, char(0));
    for (float shift : a->params.ranges)
        FileFormat::AppendU16(b, quint16(whole(shift * 100.0, -100, 100)));
    return {QByteArray("selc"), b};
}

// The weights go by hue: red, yellow, green, cyan, blue, magenta; ours are stored red, green,
// blue, cyan, magenta, yellow.
std::pair<QByteArray, QByteArray> psdBlackAndWhite(const Adjustment& adjustment, const std::vector<int>&)
{
    const auto* a = qobject_cast<const Adjustment_BlackAndWhite*>(&adjustment);
    if (!a)
        return {};
    const float* w = a->params.weights;
    const auto percent = [](float v) { return whole(v * 100.0, -200, 300); };
    const bool tint = std::fabs(a->params.saturation) > 1e-6f;
    const float hue = a->params.hue - std::floor(a->params.hue);
    const QColor colour = QColor::fromHslF(hue, std::clamp(a->params.saturation, 0.0f, 1.0f), 0.5);
    FileFormat::PsdDescriptor d("null");
    d.Long("Rd  ", percent(w[0]))
        .Long("Yllw", percent(w[5]))
        .Long("Grn ", percent(w[1]))
        .Long("Cyn ", percent(w[3]))
        .Long("Bl  ", percent(w[2]))
        .Long("Mgnt", percent(w[4]))
        .Bool("useTint", tint)
        .Object("tintColor", FileFormat::PsdDescriptor("RGBC")
                                 .Double("Rd  ", colour.redF() * 255.0)
                                 .Double("Grn ", colour.greenF() * 255.0)
                                 .Double("Bl  ", colour.blueF() * 255.0))
        .Long("bwPresetKind", 1);
    return {QByteArray("blwh"), versioned(d)};
}

} // namespace Orvex::Document::Payloads
