#pragma once
// ICC signatures as 32-bit numbers (most significant byte = first letter) and the colour-space
// helpers shared by profiles and transforms.
#include <QtGlobal>
#include <QString>

namespace Orvex::CMM {

constexpr quint32 sig(const char (&s)[5])
{
    return (quint32(quint8(s[0])) << 24) | (quint32(quint8(s[1])) << 16) | (quint32(quint8(s[2])) << 8)
        | quint32(quint8(s[3]));
}

QString sigToString(quint32 signature);

// Engine colour-space type number (the value the pixel-format code carries); 0 for unknown spaces.
int colorSpaceType(quint32 colorSpace);
// Channels of a colour space; every unlisted space counts as 3.
int channelsOfColorSpace(quint32 colorSpace);

// 16-bit device values of white and black for the spaces that have them.
struct sEndPoints {
    int channels = 0;
    const quint16 *white = nullptr;
    const quint16 *black = nullptr;
};
sEndPoints endPointsOfColorSpace(quint32 colorSpace);

} // namespace Orvex::CMM
