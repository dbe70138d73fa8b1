// Curves: the channel count, then per channel the key (int32), the spline mode (uint8), the point
// count and the value count (int32), the points (x, y floats) and the values (floats). Counts are
// believed only as far as the block holds them; a list ends at its first coordinate or value
// outside 0..1 (or a point not right of the one before), as the panel never gives one.
#include "filters/adjustments/Adjustment_Curves.h"
#include "filters/adjustments/payloads/AdjustmentPayloads.h"

namespace Orvex::Document::Payloads {

namespace {

constexpr quint32 kMaxEntries = 4096;

bool unit(float v)
{
    return v >= 0.0f && v <= 1.0f;
}

} // namespace

void readCurves(BlockFileStruct& v, Adjustment& a)
{
    auto& curves = static_cast<Adjustment_Curves&>(a);
    curves.channels.clear();
    const qint32 count = qint32(v.ReadU32());
    for (qint32 c = 0; c < count && v.Remaining() >= 13; ++c) {
        const qint32 key = qint32(v.ReadU32());
        Adjustment_Curves::sCurve curve;
        curve.splineMode = v.ReadU8() != 0;
        const quint32 points = v.ReadU32(), values = v.ReadU32();
        if (points > kMaxEntries || values > kMaxEntries || v.Remaining() < qint64(points) * 8 + qint64(values) * 4)
            return;
        bool good = true;
        for (quint32 i = 0; i < points; ++i) {
            const float x = v.ReadFloat(), y = v.ReadFloat();
            good = good && unit(x) && unit(y) && (curve.points.empty() || x > curve.points.back().x);
            if (good)
                curve.points.push_back({x, y});
        }
        good = true;
        for (quint32 i = 0; i < values; ++i) {
            const float m = v.ReadFloat();
            good = good && unit(m);
            if (good)
                curve.values.push_back(m);
        }
        if (key >= 0 && key <= 12)
            curves.channels[key] = curve;
    }
}

qint64 writeCurves(BaseReadWrite& s, const Adjustment& a)
{
    const auto& curves = static_cast<const Adjustment_Curves&>(a);
    qint64 n = s.WriteU32(quint32(curves.channels.size()));
    for (const auto& [key, curve] : curves.channels) {
        n += s.WriteU32(quint32(key)) + s.WriteU8(curve.splineMode ? 1 : 0);
        n += s.WriteU32(quint32(curve.points.size())) + s.WriteU32(quint32(curve.values.size()));
        for (const auto& p : curve.points)
            n += s.WriteFloat(p.x) + s.WriteFloat(p.y);
        for (float m : curve.values)
            n += s.WriteFloat(m);
    }
    return n;
}

} // namespace Orvex::Document::Payloads
