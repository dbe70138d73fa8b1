/*
 * Turns ICC signatures into text, channel counts, pixel-format type numbers and white and black
 * device values. The colour-space lookups switch on the number made by sig(), and two of them fall
 * back on nColorIndex() for spaces named by a channel digit. Nothing here changes shared state, so
 * the functions can be called in any order.
 */
#include "cmm/engine/Signatures.h"

namespace Orvex::CMM {

QString sigToString(quint32 s)
{
    QString out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((s >> shift) & 0xFF);
        // Bytes outside printable ASCII become '?', so the text always has four characters.
        out += (c >= 32 && c < 127) ? QChar(c) : QChar('?');
    }
    return out;
}

namespace {
// n-colour spaces: 'xCLR' and 'MCHx' share a number.
int nColorIndex(quint32 cs)
{
    static const char digits[] = "23456789ABCDEF";
    for (int i = 0; digits[i]; ++i) {
        const quint32 d = quint8(digits[i]);
        if (cs == ((d << 24) | (quint32('C') << 16) | (quint32('L') << 8) | quint32('R'))
            || cs == ((quint32('M') << 24) | (quint32('C') << 16) | (quint32('H') << 8) | d))
            return i + 2; // channel count
    }
    return 0;
}
}

int colorSpaceType(quint32 cs)
{
    switch (cs) {
    case sig("XYZ "): return 3;
    case sig("Lab "): return 4;
    case sig("GRAY"): return 5;
    case sig("RGB "): return 6;
    case sig("CMY "): return 7;
    case sig("CMYK"): return 8;
    case sig("YCbr"): return 9;
    case sig("Luv "): return 10;
    case sig("LuvK"): return 11;
    case sig("HSV "): return 12;
    case sig("HLS "): return 13;
    case sig("Yxy "): return 14;
    default: break;
    }
    const int n = nColorIndex(cs);
    // 6CLR gives 15, and FCLR, with 15 channels, gives 24.
    if (n >= 6) {
        // '2CLR'..'5CLR' have no type number; 'MCH2'..'MCH5' are not n-colour signatures of ICC
        return 15 + (n - 6);
    }
    return 0;
}

int channelsOfColorSpace(quint32 cs)
{
    switch (cs) {
    case sig("GRAY"): return 1;
    case sig("2CLR"): return 2;
    case sig("CMYK"):
    case sig("LuvK"):
    case sig("4CLR"): return 4;
    default: break;
    }
    const int n = nColorIndex(cs);
    if (n >= 5)
        return n;
    return 3;
}

sEndPoints endPointsOfColorSpace(quint32 cs)
{
    // The returned structure points into these arrays, so they have to be static. Lab white is
    // 0xFF00, L* 100 in the older 16-bit ICC encoding, with 0x8000 as zero for a and b. In the ink
    // spaces zero is white.
    static const quint16 rgbW[] = {0xFFFF, 0xFFFF, 0xFFFF}, rgbB[] = {0, 0, 0};
    static const quint16 labW[] = {0xFF00, 0x8000, 0x8000}, labB[] = {0, 0x8000, 0x8000};
    static const quint16 grayW[] = {0xFFFF}, grayB[] = {0};
    static const quint16 cmykW[] = {0, 0, 0, 0}, cmykB[] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    static const quint16 cmyW[] = {0, 0, 0}, cmyB[] = {0xFFFF, 0xFFFF, 0xFFFF};
    switch (cs) {
    case sig("RGB "): return {3, rgbW, rgbB};
    case sig("Lab "): return {3, labW, labB};
    case sig("GRAY"): return {1, grayW, grayB};
    case sig("CMYK"): return {4, cmykW, cmykB};
    case sig("CMY "): return {3, cmyW, cmyB};
    default: return {};
    }
}

} // namespace Orvex::CMM
