// Levels and curves: per-channel parameters below "Channels", one sub-group per non-identity
// channel named by its channel name.
#include "filters/adjustments/Adjustment_Curves.h"
#include "filters/adjustments/Adjustment_Levels.h"
#include "filters/adjustments/detail/SettingsValues.h"

#include "foundation/SettingsArray.h"
#include "storage/ChannelTypeName.h"

namespace Orvex::Document {

namespace {

// Keys other than the composite and the colour channels (1 .. 12) reach no plane, and the
// document's own record of these maps refuses them; such groups are passed over.
constexpr int kLastColorKey = 12;
// A curve list longer than this is cut: no panel makes one, and a stored array size is not
// believed further.
constexpr int kMaxCurveEntries = 4096;

bool unit(float v)
{
    return v >= 0.0f && v <= 1.0f; // false for NaN
}

int channelKey(const QString& groupName)
{
    return DataStorage::channelTypeFromName(groupName.toLatin1().constData());
}

QString channelGroupName(int key)
{
    return QLatin1String(DataStorage::channelTypeName(unsigned(key)));
}

// One levels value as stored: a missing or unreadable key reads as 0.
bool readLevel(const SettingsGroupRO& g, const char* key, float& out, bool gamma)
{
    out = detail::readFloat(g, QLatin1String(key), 0.0f);
    return gamma ? out > 0.0f && out < 10.0f : unit(out);
}

} // namespace

void Adjustment_Levels::writeChannelMap(const ChannelMap& map, SettingsGroupRW& group)
{
    SettingsGroupRW channelsGroup(group, QStringLiteral("Channels"));
    for (const auto& [key, p] : map) {
        if (p.isIdentity())
            continue;
        SettingsGroupRW g(channelsGroup, channelGroupName(key));
        g.setValue(QStringLiteral("SrcDark"), double(p.SrcDark));
        g.setValue(QStringLiteral("SrcLight"), double(p.SrcLight));
        g.setValue(QStringLiteral("DstDark"), double(p.DstDark));
        g.setValue(QStringLiteral("DstLight"), double(p.DstLight));
        g.setValue(QStringLiteral("Gamma"), double(p.Gamma));
    }
}

void Adjustment_Levels::readChannelMap(ChannelMap& map, const SettingsGroupRO& group)
{
    const SettingsGroupRO channelsGroup(group, QStringLiteral("Channels"));
    for (const QString& name : channelsGroup.childGroups()) {
        const SettingsGroupRO g(channelsGroup, name);
        sChannelParams p;
        // The first value out of range ends the whole read; what was read before stays.
        if (!readLevel(g, "SrcDark", p.SrcDark, false) || !readLevel(g, "SrcLight", p.SrcLight, false) ||
            !readLevel(g, "DstDark", p.DstDark, false) || !readLevel(g, "DstLight", p.DstLight, false) ||
            !readLevel(g, "Gamma", p.Gamma, true))
            return;
        const int key = channelKey(name);
        if (p.isIdentity() || key > kLastColorKey)
            continue;
        map[key] = p;
    }
}

void Adjustment_Levels::SaveSettings(SettingsGroupRW& group) const
{
    SettingsGroupRW own(group, QStringLiteral("Levels"));
    writeChannelMap(channels, own);
}

void Adjustment_Levels::LoadSettings(const SettingsGroupRO& group)
{
    readChannelMap(channels, SettingsGroupRO(group, QStringLiteral("Levels")));
}

void Adjustment_Curves::writeChannelMap(const ChannelMap& map, SettingsGroupRW& group)
{
    SettingsGroupRW channelsGroup(group, QStringLiteral("Channels"));
    for (const auto& [key, curve] : map) {
        if (curve.isIdentity())
            continue;
        SettingsGroupRW g(channelsGroup, channelGroupName(key));
        g.setValue(QStringLiteral("SplineMode"), curve.splineMode);
        if (!curve.points.empty()) {
            SettingsArrayRW points(g, QStringLiteral("Points"), int(curve.points.size()));
            for (size_t i = 0; i < curve.points.size(); ++i) {
                points.setIndex(int(i));
                points.setValue(QStringLiteral("X"), double(curve.points[i].x));
                points.setValue(QStringLiteral("Y"), double(curve.points[i].y));
            }
        }
        if (!curve.values.empty()) {
            SettingsArrayRW values(g, QStringLiteral("Curves"), int(curve.values.size()));
            for (size_t i = 0; i < curve.values.size(); ++i) {
                values.setIndex(int(i));
                values.setValue(QStringLiteral("M"), double(curve.values[i]));
            }
        }
    }
}

namespace {

// Points up to the first coordinate outside 0..1 or the first x not right of the one before.
void readPoints(const SettingsGroupRO& g, std::vector<Adjustment_Curves::sCurve::sPoint>& out)
{
    SettingsArrayRO points(g, QStringLiteral("Points"));
    const int n = std::min(points.size(), kMaxCurveEntries);
    for (int i = 0; i < n; ++i) {
        points.setIndex(i);
        const float x = detail::readFloat(points, QStringLiteral("X"), 0.0f);
        const float y = detail::readFloat(points, QStringLiteral("Y"), 0.0f);
        if (!unit(x) || !unit(y) || (!out.empty() && !(x > out.back().x)))
            return;
        out.push_back({x, y});
    }
}

// Values up to the first one outside 0..1.
void readValues(const SettingsGroupRO& g, std::vector<float>& out)
{
    SettingsArrayRO values(g, QStringLiteral("Curves"));
    const int n = std::min(values.size(), kMaxCurveEntries);
    for (int i = 0; i < n; ++i) {
        values.setIndex(i);
        const float m = detail::readFloat(values, QStringLiteral("M"), 0.0f);
        if (!unit(m))
            return;
        out.push_back(m);
    }
}

} // namespace

void Adjustment_Curves::readChannelMap(ChannelMap& map, const SettingsGroupRO& group)
{
    const SettingsGroupRO channelsGroup(group, QStringLiteral("Channels"));
    for (const QString& name : channelsGroup.childGroups()) {
        const SettingsGroupRO g(channelsGroup, name);
        sCurve curve;
        curve.splineMode = detail::readBool(g, QStringLiteral("SplineMode"), true);
        readPoints(g, curve.points);
        readValues(g, curve.values);
        const int key = channelKey(name);
        if (curve.isIdentity() || key > kLastColorKey)
            continue;
        map[key] = std::move(curve);
    }
}

void Adjustment_Curves::SaveSettings(SettingsGroupRW& group) const
{
    SettingsGroupRW own(group, QStringLiteral("Curves"));
    writeChannelMap(channels, own);
}

void Adjustment_Curves::LoadSettings(const SettingsGroupRO& group)
{
    readChannelMap(channels, SettingsGroupRO(group, QStringLiteral("Curves")));
}

} // namespace Orvex::Document
