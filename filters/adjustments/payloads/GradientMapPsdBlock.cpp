// The gradient maps as the PSD "grdm" block: version 1 (3 adds the interpolation method), the
// reversed and dithered bytes, the gradient's name, the colour stops (location 0..4096, midpoint,
// colour structure, two pad bytes), the transparency stops (location, midpoint, opacity 0..255),
// the smoothness as 0..4096, the mode (0 solid, 1 noise) and the noise gradient's seed,
// transparency flag, roughness (0..4096), colour model (3 RGB, 4 HSB, 6 L*a*b*) and the bounds of
// its three components (0..32768). Ours keeps colour and opacity stops in one list, each with the
// flags of what it sets; the list's first and last stops stand at 0 and 1 and set both, as the
// host's gradient is flat beyond its end stops.
#include "filters/adjustments/Adjustment_GradientMapNoise.h"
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

using Reader = FileFormat::PsdBlockCursor;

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

constexpr quint16 kNoiseModels[3] = {3, 4, 6};  // ours: 0 RGB, 1 HSB, 2 L*a*b*
constexpr int kBound = 32768;

quint16 share(float v, int whole)
{
    return quint16(std::lround(std::clamp(double(v), 0.0, 1.0) * whole));
}

// The fields after the stops: expansion 2, interpolation, length 32, the mode, then the noise
// gradient's fields (the host's defaults for a solid gradient).
void writeTail(QByteArray& b, float smoothness, const GradientMapNoiseParams* noise)
{
    const GradientMapNoiseParams plain;
    const GradientMapNoiseParams& n = noise ? *noise : plain;
    FileFormat::AppendU16(b, 2);
    FileFormat::AppendU16(b, share(smoothness / 100, kLocations));
    FileFormat::AppendU16(b, 32);
    FileFormat::AppendU16(b, noise ? 1 : 0);
    FileFormat::AppendU32(b, quint32(n.seed));
    FileFormat::AppendU16(b, n.useTransparency ? 1 : 0);
    FileFormat::AppendU16(b, 1);
    FileFormat::AppendU32(b, share(n.roughness / 100, kLocations));
    FileFormat::AppendU16(b, kNoiseModels[std::clamp(n.colorModel, 0, 2)]);
    for (float v : n.minimum)
        FileFormat::AppendU16(b, share(v, kBound));
    FileFormat::AppendU16(b, 0);
    for (float v : n.maximum)
        FileFormat::AppendU16(b, share(v, kBound));
    FileFormat::AppendU16(b, kBound);
    FileFormat::AppendU16(b, 0);
}

QByteArray head(bool dithered)
{
    QByteArray b;
    FileFormat::AppendU16(b, 1);
    b.append(char(0)).append(char(dithered ? 1 : 0));
    FileFormat::AppendU32(b, 1);  // the name: one NUL unit
    FileFormat::AppendU16(b, 0);
    return b;
}

// The noise gradient's fields after the mode.
Adjustment::ptr_t readNoise(Reader& in, bool dithered)
{
    Adjustment::ptr_t adjustment(new Adjustment_GradientMapNoise());
    GradientMapNoiseParams& p = static_cast<Adjustment_GradientMapNoise&>(*adjustment).params;
    p.seed = int(in.u32() & 0x7FFFFFFF);
    p.useTransparency = in.u16() != 0;
    in.skip(2);
    p.roughness = std::min<quint32>(in.u32(), kLocations) * 100.0f / kLocations;
    const quint32 model = in.u16();
    p.colorModel = model == 4 ? 1 : model == 6 ? 2 : 0;
    for (float* bound : {p.minimum, p.maximum}) {
        for (int c = 0; c < 3; ++c)
            bound[c] = std::min<quint32>(in.u16(), kBound) / float(kBound);
        in.skip(2);
    }
    p.dithering = dithered;
    return in.ok ? adjustment : Adjustment::ptr_t();
}

// Stops by location: each sets its colour, its opacity or both.
using StopMap = std::map<quint32, GradientStop>;

bool readStops(Reader& in, StopMap& stops, QColor& first, QColor& last, int& firstOpacity, int& lastOpacity)
{
    const int colours = int(in.u16());
    if (!in.ok || colours < 1 || colours > kMostStops)
        return false;
    quint32 lo = ~0u, hi = 0;
    for (int i = 0; i < colours && in.ok; ++i) {
        const quint32 at = std::min<quint32>(in.u32(), kLocations);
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
    const int opacities = int(in.u16());
    if (!in.ok || opacities > kMostStops)
        return false;
    lo = ~0u, hi = 0;
    for (int i = 0; i < opacities && in.ok; ++i) {
        const quint32 at = std::min<quint32>(in.u32(), kLocations);
        in.skip(4);
        const int opacity = int(std::lround(std::min<quint32>(in.u16(), 255) / 2.55));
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
    if (const auto* noise = qobject_cast<const Adjustment_GradientMapNoise*>(&adjustment)) {
        QByteArray b = head(noise->params.dithering);
        writeStops(b, GradientData());  // the host keeps a black-to-white list beside the noise
        writeTail(b, 100, &noise->params);
        return {QByteArray("grdm"), b};
    }
    const auto* a = qobject_cast<const Adjustment_GradientMapSolid*>(&adjustment);
    if (!a || a->params.gradient.stops.size() < 2)
        return {};
    QByteArray b = head(false);
    writeStops(b, a->params.gradient);
    writeTail(b, a->params.smoothness, nullptr);
    return {QByteArray("grdm"), b};
}

Adjustment::ptr_t readPsdGradientMap(const QByteArray& block)
{
    Reader in{block};
    const quint32 version = in.u16();
    const bool reversed = in.u8() != 0;
    const bool dithered = in.u8() != 0;
    if (version == 3)
        in.skip(4);
    const quint32 nameUnits = in.u32();
    in.skip(nameUnits <= quint32(block.size()) ? int(nameUnits) * 2 : block.size() + 1);
    StopMap stops;
    QColor first, last;
    int firstOpacity = 100, lastOpacity = 100;
    if (!in.ok || (version != 1 && version != 3) || !readStops(in, stops, first, last, firstOpacity, lastOpacity))
        return Adjustment::ptr_t();
    in.skip(2);
    const quint32 interpolation = std::min<quint32>(in.u16(), kLocations);
    in.skip(2);
    const quint32 mode = in.u16();
    if (in.ok && mode == 1)
        return readNoise(in, dithered);
    if (!in.ok || mode != 0)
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
