// Levels: the entry count, then per entry the channel key (int32) and SrcDark, SrcLight, Gamma,
// DstDark, DstLight (floats). A count is believed only as far as the block holds entries; the
// first entry with a key or value no panel gives ends the read, the entries before it stay.
#include "filters/adjustments/Adjustment_Levels.h"
#include "filters/adjustments/payloads/AdjustmentPayloads.h"

namespace Orvex::Document::Payloads {

namespace {

constexpr qint64 kEntryBytes = 24;

bool unit(float v)
{
    return v >= 0.0f && v <= 1.0f; // false for NaN
}

} // namespace

void readLevels(BlockFileStruct& v, Adjustment& a)
{
    auto& levels = static_cast<Adjustment_Levels&>(a);
    levels.channels.clear();
    const quint32 count = v.ReadU32();
    for (quint32 i = 0; i < count && v.Remaining() >= kEntryBytes; ++i) {
        const qint32 key = qint32(v.ReadU32());
        Adjustment_Levels::sChannelParams p;
        p.SrcDark = v.ReadFloat();
        p.SrcLight = v.ReadFloat();
        p.Gamma = v.ReadFloat();
        p.DstDark = v.ReadFloat();
        p.DstLight = v.ReadFloat();
        if (key < 0 || key > 12 || !unit(p.SrcDark) || !unit(p.SrcLight) || !unit(p.DstDark) || !unit(p.DstLight) ||
            !(p.Gamma > 0.0f && p.Gamma < 10.0f))
            return;
        levels.channels[key] = p;
    }
}

qint64 writeLevels(BaseReadWrite& s, const Adjustment& a)
{
    const auto& levels = static_cast<const Adjustment_Levels&>(a);
    qint64 n = s.WriteU32(quint32(levels.channels.size()));
    for (const auto& [key, p] : levels.channels) {
        n += s.WriteU32(quint32(key));
        for (float f : {p.SrcDark, p.SrcLight, p.Gamma, p.DstDark, p.DstLight})
            n += s.WriteFloat(f);
    }
    return n;
}

} // namespace Orvex::Document::Payloads
