#pragma once
// Hand-made PSD bytes: big-endian numbers and an 8-bit RGB file's start around a layer and mask
// section.
#include <QByteArray>

namespace psdtest {

inline void put16(QByteArray& b, quint16 v)
{
    b.append(char(v >> 8)).append(char(v));
}

inline void put32(QByteArray& b, quint32 v)
{
    put16(b, quint16(v >> 16));
    put16(b, quint16(v));
}

// An 8-bit RGB header of side × side, no colour-mode data or resources, and the layer and mask
// section, up to the merged image.
inline QByteArray rgbFileWith(quint32 side, const QByteArray& section)
{
    QByteArray b("8BPS");
    put16(b, 1);
    b.append(6, '\0');
    put16(b, 3);
    put32(b, side);
    put32(b, side);
    put16(b, 8);
    put16(b, 3);
    put32(b, 0);
    put32(b, 0);
    put32(b, quint32(section.size()));
    return b + section;
}

// A whole side × side RGB file of the layer info (count, records, channel data) whose merged
// image is raw and of one grey.
inline QByteArray rgbFileWithLayers(quint32 side, const QByteArray& info, char grey)
{
    QByteArray section;
    put32(section, quint32(info.size()));
    section += info;
    put32(section, 0);
    QByteArray b = rgbFileWith(side, section);
    put16(b, 0);
    return b + QByteArray(int(3 * side * side), grey);
}

}  // namespace psdtest
