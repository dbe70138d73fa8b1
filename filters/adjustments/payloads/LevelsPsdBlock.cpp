// Levels as the PSD "levl" block: version 2 and 29 records of input black and white, output black
// and white (0..255) and gamma × 100 (1..999); records the levels leave alone stay at the identity.
#include "filters/adjustments/Adjustment_Levels.h"
#include "filters/adjustments/payloads/AdjustmentPayloads.h"
#include "formats/psd/detail/PsdBytes.h"
#include "formats/psd/detail/PsdToneIndex.h"

#include <array>

namespace Orvex::Document::Payloads {

using FileFormat::psdToneIndex;
using FileFormat::psdToneValue;

namespace {

constexpr int kRecords = 29;

std::array<quint16, 5> record(const Adjustment_Levels::sChannelParams& p)
{
    return {psdToneValue(p.SrcDark * 255.0, 0, 255), psdToneValue(p.SrcLight * 255.0, 0, 255),
            psdToneValue(p.DstDark * 255.0, 0, 255), psdToneValue(p.DstLight * 255.0, 0, 255),
            psdToneValue(p.Gamma * 100.0, 1, 999)};
}

} // namespace

std::pair<QByteArray, QByteArray> psdLevels(const Adjustment& adjustment, const std::vector<int>& channels)
{
    const auto* levels = qobject_cast<const Adjustment_Levels*>(&adjustment);
    if (!levels)
        return {};
    std::array<std::array<quint16, 5>, kRecords> records;
    records.fill(record(Adjustment_Levels::sChannelParams()));
    for (const auto& [key, p] : levels->channels) {
        const int index = psdToneIndex(key, channels);
        if (index >= 0 && index < kRecords)
            records[size_t(index)] = record(p);
    }
    QByteArray b;
    FileFormat::AppendU16(b, 2);
    for (const auto& r : records)
        for (quint16 v : r)
            FileFormat::AppendU16(b, v);
    return {QByteArray("levl"), b};
}

} // namespace Orvex::Document::Payloads
