// The photo filter as the PSD "phfl" block, version 2: a colour (its space, then four 16-bit
// components), the density in per cent (32 bits) and the preserve-luminosity byte. The preset
// colours go as the table holds them (L*a*b* or sRGB); a colour read back that is one of the
// presets becomes that preset again, so the filter keeps its own colour, not its sRGB clip.
#include "filters/adjustments/Adjustment_PhotoFilter.h"
#include "filters/adjustments/color/ColorFunctions.h"
#include "filters/adjustments/payloads/AdjustmentPayloads.h"
#include "filters/adjustments/payloads/PsdColourStructure.h"
#include "formats/psd/detail/PsdBytes.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace Orvex::Document::Payloads {

using FileFormat::PsdU16At;

namespace {

constexpr int kVersion2Bytes = 17;

quint16 signedHundredths(float v)
{
    return quint16(qint16(std::lround(std::clamp(v, -128.0f, 127.0f) * 100)));
}

// The preset whose colour this is (L*a*b* within half a unit, sRGB to the 8-bit step).
std::optional<int> presetOf(bool lab, const float v[3])
{
    const auto& table = Color::photoFilterColors();
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].lab != lab)
            continue;
        bool near = true;
        for (int c = 0; c < 3; ++c)
            near &= std::fabs(table[i].v[c] - v[c]) <= 0.5f;
        if (near)
            return int(i);
    }
    return std::nullopt;
}

// The colour a stored colour structure shows; false for a space the filter cannot take.
bool readColour(const QByteArray& b, PhotoFilterParams& p)
{
    if (PsdU16At(b, 2) == kPsdLabSpace) {
        const float lab[3] = {PsdU16At(b, 4) / 100.0f, qint16(PsdU16At(b, 6)) / 100.0f,
                              qint16(PsdU16At(b, 8)) / 100.0f};
        p.isFilter = bool(presetOf(true, lab));
        p.filterType = presetOf(true, lab).value_or(0);
        p.color = psdLabColour(lab);
        return true;
    }
    const std::optional<QColor> colour = readPsdColour(b, 2);
    if (!colour)
        return false;
    p.color = *colour;
    const float rgb[3] = {float(p.color.red()), float(p.color.green()), float(p.color.blue())};
    p.isFilter = bool(presetOf(false, rgb));
    p.filterType = presetOf(false, rgb).value_or(0);
    return true;
}

} // namespace

std::pair<QByteArray, QByteArray> psdPhotoFilter(const Adjustment& adjustment, const std::vector<int>&)
{
    const auto* a = qobject_cast<const Adjustment_PhotoFilter*>(&adjustment);
    if (!a)
        return {};
    const PhotoFilterParams& p = a->params;
    const auto& table = Color::photoFilterColors();
    const bool preset = p.isFilter && p.filterType >= 0 && p.filterType < int(table.size());
    QByteArray b;
    FileFormat::AppendU16(b, 2);
    if (preset && table[size_t(p.filterType)].lab) {
        const float* lab = table[size_t(p.filterType)].v;
        FileFormat::AppendU16(b, kPsdLabSpace);
        FileFormat::AppendU16(b, quint16(std::lround(std::clamp(lab[0], 0.0f, 100.0f) * 100)));
        FileFormat::AppendU16(b, signedHundredths(lab[1]));
        FileFormat::AppendU16(b, signedHundredths(lab[2]));
        FileFormat::AppendU16(b, 0);
    } else {
        const float* v = preset ? table[size_t(p.filterType)].v : nullptr;
        appendPsdColour(b, v ? QColor(int(v[0]), int(v[1]), int(v[2])) : p.color);
    }
    FileFormat::AppendU32(b, quint32(std::clamp(p.density, 0, 100)));
    b.append(char(p.preserveLuminosity ? 1 : 0));
    return {QByteArray("phfl"), b};
}

// Version 3 files give the colour as XYZ, whose scale we do not hold: only version 2 is read.
Adjustment::ptr_t readPsdPhotoFilter(const QByteArray& b)
{
    if (b.size() < kVersion2Bytes || PsdU16At(b, 0) != 2)
        return Adjustment::ptr_t();
    Adjustment::ptr_t adjustment(new Adjustment_PhotoFilter());
    PhotoFilterParams& p = static_cast<Adjustment_PhotoFilter&>(*adjustment).params;
    if (!readColour(b, p))
        return Adjustment::ptr_t();
    const quint32 density = quint32(PsdU16At(b, 12)) << 16 | PsdU16At(b, 14);
    p.density = int(std::min<quint32>(density, 100));
    p.preserveLuminosity = b[16] != 0;
    return adjustment;
}

} // namespace Orvex::Document::Payloads
