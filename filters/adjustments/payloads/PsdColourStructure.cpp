/*
 * Converts between QColor and the ten-byte colour structure. Reading picks a conversion by the
 * space word and yields nothing when the bytes run out or the space has no case. Writing emits RGB
 * whatever space the colour was read from, so a CMYK or L*a*b* colour does not return to its own
 * space.
 */
#include "filters/adjustments/payloads/PsdColourStructure.h"

#include "filters/adjustments/color/ColorFunctions.h"
#include "formats/psd/detail/PsdBytes.h"

#include <algorithm>
#include <cmath>

namespace Orvex::Document::Payloads {

using FileFormat::PsdU16At;

namespace {

constexpr quint16 kHsbSpace = 1, kCmykSpace = 2, kGreySpace = 8;

int byteOf(float v)
{
    // clamp passes NaN through and lround has no defined result for it, so the finite test comes
    // first.
    return std::isfinite(v) ? int(std::lround(std::clamp(v, 0.0f, 255.0f))) : 0;
}

} // namespace

QColor psdLabColour(const float lab[3])
{
    float x, y, z, r, g, b;
    Color::LabToXyz(lab[0], lab[1], lab[2], x, y, z);
    Color::XyzToRgb(x * 0.9505f, y, z * 1.089f, 255, r, g, b);
    return QColor(byteOf(r), byteOf(g), byteOf(b));
}

std::optional<QColor> readPsdColour(const QByteArray& b, int at)
{
    if (b.size() < at + 10)
        return std::nullopt;
    const quint16 space = PsdU16At(b, at);
    double c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = PsdU16At(b, at + 2 + 2 * i) / 65535.0;
    switch (space) {
    case kPsdRgbSpace:
        return QColor::fromRgbF(c[0], c[1], c[2]);
    case kHsbSpace:
        return QColor::fromHsvF(std::min(c[0], 0.99999), c[1], c[2]);
    case kCmykSpace:
        // Components count what is left, so they multiply: cyan 0.5 with black 0.5 gives red 0.25.
        return QColor::fromRgbF(c[0] * c[3], c[1] * c[3], c[2] * c[3]);
    case kPsdLabSpace: {
        const float lab[3] = {PsdU16At(b, at + 2) / 100.0f, qint16(PsdU16At(b, at + 4)) / 100.0f,
                              qint16(PsdU16At(b, at + 6)) / 100.0f};
        return psdLabColour(lab);
    }
    case kGreySpace: {
        // 2500 gives 0.75; anything above 10000 is black.
        const double paper = 1 - std::min(1.0, PsdU16At(b, at + 2) / 10000.0);
        return QColor::fromRgbF(paper, paper, paper);
    }
    default:
        return std::nullopt;
    }
}

void appendPsdColour(QByteArray& b, const QColor& colour)
{
    FileFormat::AppendU16(b, kPsdRgbSpace);
    // 257 spreads a byte over the full 16 bits: 255 * 257 = 65535.
    FileFormat::AppendU16(b, quint16(colour.red() * 257));
    FileFormat::AppendU16(b, quint16(colour.green() * 257));
    FileFormat::AppendU16(b, quint16(colour.blue() * 257));
    FileFormat::AppendU16(b, 0);
}

} // namespace Orvex::Document::Payloads
