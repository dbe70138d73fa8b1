// The solid gradient map as the PSD "grdm" block: version 1 (3 adds the interpolation method),
// the reversed and dithered bytes, the gradient's name, the colour stops (location 0..4096,
// midpoint, colour structure, two pad bytes), the transparency stops (location, midpoint, opacity
// 0..255), then the gradient's smoothness as 0..4096 among fields of the noise gradient. Ours keeps
// colour and opacity stops in one list, each with the flags of what it sets; the list's first and
// last stops stand at 0 and 1 and set both, as the host's gradient is flat beyond its end stops.
#include "filters/adjustments/Adjustment_GradientMapSolid.h"
#include "filters/adjustments/payloads/AdjustmentPayloads.h"
#include "filters/adjustments/payloads/PsdColourStructure.h"
#include "formats/psd/detail/PsdBytes.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Orvex::Document::Payloads {

using DataStorage::GradientData;
using DataStorage::GradientStop;

namespace {

constexpr int kLocations = 4096;
constexpr int kMidpoint = 50;
constexpr int kMostStops = 10000;

struct Reader
{
    const QByteArray& b;
    int at = 0;
    bool ok = true;

    bool need(int n)
    {
        ok = ok && n >= 0 && at <= b.size() - n;
        return ok;
    }
    quint32 u(int bytes)
    {
        if (!need(bytes))
            return 0;
        quint32 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | quint8(b[at++]);
        return v;
    }
    void skip(int n)
    {
        if (need(n))
            at += n;
    }
};

quint32 location(float position)
{
    return quint32(std::lround(std::clamp(position, 0.0f, 1.0f) * kLocations));
}

void writeStops(QByteArray& b, const GradientData& g)
{
    int colours = 0, opacities = 0;
    for (const GradientStop& s : g.stops) {
        colours += s.colorEnabled;
        opacities += s.opacityEnabled;
    }
    FileFormat::AppendU16(b, quint16(colours));
    for (const GradientStop& s : g.stops)
        if (s.colorEnabled) {
            FileFormat::AppendU32(b, location(s.position));
            FileFormat::AppendU32(b, kMidpoint);
            appendPsdColour(b, s.color.toQColor());
            FileFormat::AppendU16(b, 0);
        }
    FileFormat::AppendU16(b, quint16(opacities));
    for (const GradientStop& s : g.stops)
        if (s.opacityEnabled) {
            FileFormat::AppendU32(b, location(s.position));
            FileFormat::AppendU32(b, kMidpoint);
            FileFormat::AppendU16(b, quint16(std::lround(std::clamp(s.opacity, 0, 100) * 2.55)));
        }
}

// The fields after the stops: expansion 2, interpolation, length 32, mode 0 (solid), then the
// noise gradient's seed, flags, roughness, colour model and colour bounds at the host's defaults.
void writeTail(QByteArray& b, float smoothness)
{
    FileFormat::AppendU16(b, 2);
    FileFormat::AppendU16(b, quint16(std::lround(std::clamp(smoothness, 0.0f, 100.0f) * kLocations / 100)));
    FileFormat::AppendU16(b, 32);
    FileFormat::AppendU16(b, 0);
    FileFormat::AppendU32(b, 0);
    FileFormat::AppendU16(b, 0);
    FileFormat::AppendU16(b, 1);
    FileFormat::AppendU32(b, 2048);
    FileFormat::AppendU16(b, 3);
    for (int i = 0; i < 4; ++i)
        FileFormat::AppendU16(b, 0);
    for (int i = 0; i < 4; ++i)
        FileFormat::AppendU16(b, 32768);
    FileFormat::AppendU16(b, 0);
}

// Stops by location: each sets its colour, its opacity or both.
using StopMap = std::map<quint32, GradientStop>;

bool readStops(Reader& in, StopMap& stops, QColor& first, QColor& last, int& firstOpacity, int& lastOpacity)
{
    const int colours = int(in.u(2));
    if (!in.ok || colours < 1 || colours > kMostStops)
        return false;
    quint32 lo = ~0u, hi = 0;
    for (int i = 0; i < colours && in.ok; ++i) {
        const quint32 at = std::min<quint32>(in.u(4), kLocations);
        in.skip(4);
        in.need(12);
        const std::optional<QColor> colour = in.ok ? readPsdColour(in.b, in.at) : std::nullopt;
        in.skip(12);
        if (!colour)
            return false;
        GradientStop& s = stops[at];
        s.position = float(at) / kLocations;
        s.colorEnabled = true;
        s.opacityEnabled = false;
        s.color = DataStorage::ColorExchange(*colour);
        if (at <= lo)
            first = *colour, lo = at;
        if (at >= hi)
            last = *colour, hi = at;
    }
    const int opacities = int(in.u(2));
    if (!in.ok || opacities > kMostStops)
        return false;
    lo = ~0u, hi = 0;
    for (int i = 0; i < opacities && in.ok; ++i) {
        const quint32 at = std::min<quint32>(in.u(4), kLocations);
        in.skip(4);
        const int opacity = int(std::lround(std::min<quint32>(in.u(2), 255) / 2.55));
        auto [it, made] = stops.try_emplace(at);
        if (made) {
            it->second.position = float(at) / kLocations;
            it->second.colorEnabled = false;
        }
        it->second.opacityEnabled = true;
        it->second.opacity = opacity;
        if (at <= lo)
            firstOpacity = opacity, lo = at;
        if (at >= hi)
            lastOpacity = opacity, hi = at;
    }
    return in.ok;
}

// An end of the list: at its place, setting both, from the nearest stops of each kind.
void end(StopMap& stops, quint32 at, const QColor& colour, int opacity)
{
    auto [it, made] = stops.try_emplace(at);
    GradientStop& s = it->second;
    if (made)
        s.colorEnabled = s.opacityEnabled = false;
    s.position = float(at) / kLocations;
    if (!s.colorEnabled)
        s.color = DataStorage::ColorExchange(colour);
    if (!s.opacityEnabled)
        s.opacity = opacity;
    s.colorEnabled = s.opacityEnabled = true;
}

} // namespace

std::pair<QByteArray, QByteArray> psdGradientMap(const Adjustment& adjustment, const std::vector<int>&)
{
    const auto* a = qobject_cast<const Adjustment_GradientMapSolid*>(&adjustment);
    if (!a || a->params.gradient.stops.size() < 2)
        return {};
    QByteArray b;
    FileFormat::AppendU16(b, 1);
    b.append(char(0)).append(char(0));
    FileFormat::AppendU32(b, 1);  // the name: one NUL unit
    FileFormat::AppendU16(b, 0);
    writeStops(b, a->params.gradient);
    writeTail(b, a->params.smoothness);
    return {QByteArray("grdm"), b};
}

// Noise gradients (mode 1) are not read: ours keep other parameters.
Adjustment::ptr_t readPsdGradientMap(const QByteArray& block)
{
    Reader in{block};
    const quint32 version = in.u(2);
    const bool reversed = in.u(1) != 0;
    in.skip(1);
    if (version == 3)
        in.skip(4);
    const quint32 nameUnits = in.u(4);
    in.skip(nameUnits <= quint32(block.size()) ? int(nameUnits) * 2 : block.size() + 1);
    StopMap stops;
    QColor first, last;
    int firstOpacity = 100, lastOpacity = 100;
    if (!in.ok || (version != 1 && version != 3) || !readStops(in, stops, first, last, firstOpacity, lastOpacity))
        return Adjustment::ptr_t();
    in.skip(2);
    const quint32 interpolation = std::min<quint32>(in.u(2), kLocations);
    in.skip(2);
    if (!in.ok || in.u(2) != 0)
        return Adjustment::ptr_t();
    end(stops, 0, first, firstOpacity);
    end(stops, kLocations, last, lastOpacity);
    Adjustment::ptr_t adjustment(new Adjustment_GradientMapSolid());
    GradientMapSolidParams& p = static_cast<Adjustment_GradientMapSolid&>(*adjustment).params;
    p.smoothness = interpolation * 100.0f / kLocations;
    p.gradient.smooth = int(std::lround(p.smoothness));
    p.gradient.stops.clear();
    for (const auto& [at, stop] : stops)
        p.gradient.stops.append(stop);
    if (reversed) {
        std::reverse(p.gradient.stops.begin(), p.gradient.stops.end());
        for (GradientStop& s : p.gradient.stops)
            s.position = 1 - s.position;
    }
    p.gradient.updateStops();
    return adjustment;
}

} // namespace Orvex::Document::Payloads
