#pragma once
// The colour structure of PSD adjustment blocks: a colour space, then four 16-bit components
// (sRGB, HSB and CMYK in 0..65535, CMYK counting the paper left; L*a*b* as hundredths, a and b
// signed; grey as ten thousandths of ink). Read as the sRGB colour it shows, written as sRGB.

#include <QByteArray>
#include <QColor>

#include <optional>

namespace Orvex::Document::Payloads {

constexpr quint16 kPsdRgbSpace = 0, kPsdLabSpace = 7;

// The L*a*b* colour in sRGB, clipped to its gamut.
QColor psdLabColour(const float lab[3]);
// The structure at `at` of the block (10 bytes); none for a space the adjustments cannot take.
std::optional<QColor> readPsdColour(const QByteArray& block, int at);
// Space 0 and the colour's 16-bit components.
void appendPsdColour(QByteArray& block, const QColor& colour);

} // namespace Orvex::Document::Payloads
