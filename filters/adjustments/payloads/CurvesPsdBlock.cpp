// Curves as the PSD "curv" block: a map flag, version 1, the bit mask of the stored indices, each
// curve (2..19 points as output, input pairs in 0..255, or 256 values), then the same curves in
// the newer "Crv " list with their indices. The flag holds for the whole block, so when one curve
// cannot be stored as points every curve is stored as its 256 values.
#include "filters/adjustments/Adjustment_Curves.h"
#include "filters/adjustments/payloads/AdjustmentPayloads.h"
#include "formats/psd/detail/PsdBytes.h"
#include "formats/psd/detail/PsdToneIndex.h"

#include <map>

namespace Orvex::Document::Payloads {

using FileFormat::psdToneIndex;
using FileFormat::psdToneValue;

namespace {

constexpr int kMinPoints = 2;
constexpr int kMaxPoints = 19;
constexpr int kMapSize = 256;

using Curve = Adjustment_Curves::sCurve;

// Points that survive the block's 8-bit steps: inputs must stay strictly rising, or the curve
// would read back cut short.
bool storableAsPoints(const Curve& curve)
{
    const int n = int(curve.points.size());
    if (!curve.splineMode || n < kMinPoints || n > kMaxPoints)
        return false;
    int previous = -1;
    for (const Curve::sPoint& p : curve.points) {
        const int x = psdToneValue(p.x * 255.0, 0, 255);
        if (x <= previous)
            return false;
        previous = x;
    }
    return true;
}

void appendCurve(QByteArray& b, const Curve& curve, bool asMap)
{
    if (asMap) {
        const std::vector<float> table = Adjustment_Curves::table<float>(curve, kMapSize);
        for (int i = 0; i < kMapSize; ++i)
            b.append(char(psdToneValue(size_t(i) < table.size() ? table[size_t(i)] * 255.0 : i, 0, 255)));
        return;
    }
    FileFormat::AppendU16(b, quint16(curve.points.size()));
    for (const Curve::sPoint& p : curve.points) {
        FileFormat::AppendU16(b, psdToneValue(p.y * 255.0, 0, 255));
        FileFormat::AppendU16(b, psdToneValue(p.x * 255.0, 0, 255));
    }
}

} // namespace

std::pair<QByteArray, QByteArray> psdCurves(const Adjustment& adjustment, const std::vector<int>& channels)
{
    const auto* curves = qobject_cast<const Adjustment_Curves*>(&adjustment);
    if (!curves)
        return {};
    std::map<int, const Curve*> stored;
    bool asMap = false;
    for (const auto& [key, curve] : curves->channels) {
        const int index = psdToneIndex(key, channels);
        if (index < 0 || curve.isIdentity())
            continue;
        stored[index] = &curve;
        asMap = asMap || !storableAsPoints(curve);
    }
    quint32 bits = 0;
    for (const auto& entry : stored)
        bits |= 1u << entry.first;
    QByteArray b;
    b.append(asMap ? '\1' : '\0');
    FileFormat::AppendU16(b, 1);
    FileFormat::AppendU32(b, bits);
    for (const auto& entry : stored)
        appendCurve(b, *entry.second, asMap);
    b.append("Crv ", 4);
    FileFormat::AppendU16(b, 4);
    FileFormat::AppendU32(b, quint32(stored.size()));
    for (const auto& [index, curve] : stored) {
        FileFormat::AppendU16(b, quint16(index));
        appendCurve(b, *curve, asMap);
    }
    while (b.size() % 4)
        b.append('\0');
    return {QByteArray("curv"), b};
}

} // namespace Orvex::Document::Payloads
