#include "formats/psd/detail/PsdToneBlocks.h"

#include "formats/psd/detail/PsdBytes.h"
#include "formats/psd/detail/PsdToneIndex.h"

#include "foundation/SettingsArray.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"
#include "storage/ChannelId.h"
#include "storage/ChannelTypeName.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

constexpr int LevelsRecords = 29;
constexpr int LevelsRecordBytes = 10;
constexpr int CurveMapBytes = 256;
// The host never stores more; a larger count is a damaged block.
constexpr int MaxCurvePoints = 19;

using Cursor = PsdBlockCursor;

// The settings group name of the record or curve index; empty for one the document lacks.
QString channelName(int index, const std::vector<int>& channels)
{
    if (index == 0)
        return psdToneKeepsComposite(channels) ? QString::fromLatin1(DataStorage::channelTypeName(0)) : QString();
    if (index > int(channels.size()))
        return QString();
    return QString::fromLatin1(DataStorage::channelTypeName(unsigned(channels[size_t(index - 1)])));
}

void writeLevelsRecord(Cursor& c, const QString& name, SettingsGroupRW& channelsGroup)
{
    const int inLow = c.u16(), inHigh = c.u16(), outLow = c.u16(), outHigh = c.u16(), gamma = c.u16();
    if (!c.ok || name.isEmpty() || inLow > 255 || inHigh > 255 || outLow > 255 || outHigh > 255 || gamma < 1 ||
        gamma > 999)
        return;
    SettingsGroupRW g(channelsGroup, name);
    g.setValue(QStringLiteral("SrcDark"), inLow / 255.0);
    g.setValue(QStringLiteral("SrcLight"), inHigh / 255.0);
    g.setValue(QStringLiteral("DstDark"), outLow / 255.0);
    g.setValue(QStringLiteral("DstLight"), outHigh / 255.0);
    g.setValue(QStringLiteral("Gamma"), gamma / 100.0);
}

// One stored curve: its index, and its points (input, output in 0..255) or its 256-value map.
struct StoredCurve
{
    int index = 0;
    bool isMap = false;
    std::vector<std::pair<int, int>> points;
    std::vector<int> values;
};

// Points are stored output first.
bool readCurve(Cursor& c, bool isMap, StoredCurve& curve)
{
    curve.isMap = isMap;
    if (isMap) {
        for (int i = 0; i < CurveMapBytes; ++i)
            curve.values.push_back(c.u8());
        return c.ok;
    }
    const int count = c.u16();
    if (!c.ok || count < 2 || count > MaxCurvePoints) {
        c.ok = false;
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const int y = c.u16(), x = c.u16();
        curve.points.emplace_back(x, y);
    }
    return c.ok;
}

// The legacy list: version 1 names its curves by a bit mask of indices, version 4 by a count.
std::vector<StoredCurve> readLegacyCurves(Cursor& c, bool isMap, int version, quint32 bits)
{
    std::vector<StoredCurve> curves;
    for (int index = 0; index < 32 && c.ok; ++index) {
        if (version == 1 ? (bits >> index & 1u) == 0 : quint32(index) >= bits)
            continue;
        StoredCurve curve;
        curve.index = index;
        if (readCurve(c, isMap, curve))
            curves.push_back(curve);
    }
    return curves;
}

// The newer list after the legacy one: "Crv ", version, count, then each curve with its index.
bool readExtraCurves(Cursor& c, bool isMap, std::vector<StoredCurve>& curves)
{
    const quint32 signature = c.u32();
    c.u16();
    const quint32 count = c.u32();
    if (!c.ok || signature != 0x43727620u || count > 32)  // "Crv "
        return false;
    for (quint32 i = 0; i < count; ++i) {
        StoredCurve curve;
        curve.index = c.u16();
        if (!readCurve(c, isMap, curve))
            return false;
        curves.push_back(curve);
    }
    return true;
}

void writeCurve(const StoredCurve& curve, const QString& name, SettingsGroupRW& channelsGroup)
{
    SettingsGroupRW g(channelsGroup, name);
    g.setValue(QStringLiteral("SplineMode"), !curve.isMap);
    if (curve.isMap) {
        SettingsArrayRW array(g, QStringLiteral("Curves"), int(curve.values.size()));
        for (size_t i = 0; i < curve.values.size(); ++i) {
            array.setIndex(int(i));
            array.setValue(QStringLiteral("M"), curve.values[i] / 255.0);
        }
        return;
    }
    SettingsArrayRW array(g, QStringLiteral("Points"), int(curve.points.size()));
    for (size_t i = 0; i < curve.points.size(); ++i) {
        array.setIndex(int(i));
        array.setValue(QStringLiteral("X"), curve.points[i].first / 255.0);
        array.setValue(QStringLiteral("Y"), curve.points[i].second / 255.0);
    }
}

}  // namespace

bool WritePsdLevels(const QByteArray& block, const std::vector<int>& channels, SettingsMap& map)
{
    Cursor c{block};
    c.u16();  // version
    if (!c.ok)
        return false;
    SettingsGroupRW levels(&map, QStringLiteral("Levels"));
    SettingsGroupRW channelsGroup(levels, QStringLiteral("Channels"));
    for (int r = 0; r < LevelsRecords && c.at + LevelsRecordBytes <= block.size(); ++r)
        writeLevelsRecord(c, channelName(r, channels), channelsGroup);
    return true;
}

bool WritePsdCurves(const QByteArray& block, const std::vector<int>& channels, SettingsMap& map)
{
    Cursor c{block};
    const bool isMap = c.u8() != 0;
    const int version = c.u16();
    const quint32 bits = c.u32();
    if (!c.ok)
        return false;
    std::vector<StoredCurve> curves = readLegacyCurves(c, isMap, version, bits);
    // The newer list, when it follows whole, names every curve the legacy one holds and may hold
    // more.
    std::vector<StoredCurve> extra;
    if (c.ok && version == 1 && readExtraCurves(c, isMap, extra))
        curves = extra;
    SettingsGroupRW group(&map, QStringLiteral("Curves"));
    SettingsGroupRW channelsGroup(group, QStringLiteral("Channels"));
    for (const StoredCurve& curve : curves) {
        const QString name = channelName(curve.index, channels);
        if (!name.isEmpty())
            writeCurve(curve, name, channelsGroup);
    }
    return true;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
