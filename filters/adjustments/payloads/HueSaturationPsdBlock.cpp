// Hue/saturation as the PSD "hue2" block: degrees and per cent as 16-bit values, the colorize flag
// and colorization, the master and six colour ranges (the master's range angles are not stored).
#include "filters/adjustments/Adjustment_HueSaturation.h"
#include "filters/adjustments/payloads/AdjustmentPayloads.h"
#include "formats/psd/detail/PsdBytes.h"

namespace Orvex::Document::Payloads {

namespace {

qint16 rounded(double v)
{
    return qint16(v < 0 ? v - 0.5 : v + 0.5);
}

// A range edge as stored, 0..359: a range across 0 keeps its edges a turn apart (the reds' last
// two a turn lower), which the block cannot hold.
qint16 edge(double degrees)
{
    const int v = rounded(degrees) % 360;
    return qint16(v < 0 ? v + 360 : v);
}

void put(QByteArray& b, qint16 v)
{
    FileFormat::AppendU16(b, quint16(v));
}

} // namespace

std::pair<QByteArray, QByteArray> psdHueSaturation(const Adjustment& adjustment, const std::vector<int>&)
{
    const auto& p = static_cast<const Adjustment_HueSaturation&>(adjustment).params;
    constexpr double deg = 57.29578;
    QByteArray b;
    put(b, 2);
    // A colorized layer keeps its colorization (degrees, per cent), else it would read back as a
    // plain hue shift; otherwise the three values are 0.
    b.append(p.colorize ? '\1' : '\0').append('\0');
    put(b, p.colorize ? rounded(double(p.hueColorize) * 100) : 0);
    put(b, p.colorize ? rounded(double(p.saturationColorize) * 100) : 0);
    put(b, p.colorize ? rounded(double(p.lightnessColorize) * 100) : 0);
    const auto hsl = [&](const Adjustment_HueSaturation::sRange& r) {
        put(b, rounded(double(r.hue) * deg));
        put(b, rounded(double(r.saturation) * 100));
        put(b, rounded(double(r.lightness) * 100));
    };
    hsl(p.ranges[0]);
    for (int i = 1; i <= 6; ++i) {
        const Adjustment_HueSaturation::sRange& r = p.ranges[i];
        for (float a : {r.pH0, r.pH1, r.pH2, r.pH3})
            put(b, edge(double(a) * deg + 180));
        hsl(r);
    }
    return {QByteArray("hue2"), b};
}

} // namespace Orvex::Document::Payloads
