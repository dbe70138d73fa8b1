#pragma once
// A minimal Fuji RAF writer for tests: the container header, the embedded JPEG stub whose Exif
// names the camera, the Fuji directory with the sensor sizes and the layout byte, and the
// uncompressed big-endian 16-bit sensor data. Enough for LibRaw to see a 45-degree rotated
// (staggered) sensor.

#include <QByteArray>
#include <QtEndian>

#include <cstdint>
#include <vector>

namespace raftest {

struct Raf
{
    uint16_t rawWidth = 64, rawHeight = 64;  // stored sensor data
    uint16_t width = 64, height = 64;        // image size the directory states
    bool fujiLayout = false;                 // the layout byte's top bit
    bool rotated = true;                     // clears bit 3 of the second layout byte
    std::vector<uint16_t> samples;           // rawWidth * rawHeight, rows top first
};

namespace detail {

inline void put16(QByteArray& b, uint16_t v)
{
    char c[2];
    qToBigEndian(v, c);
    b.append(c, 2);
}

inline void put32(QByteArray& b, uint32_t v)
{
    char c[4];
    qToBigEndian(v, c);
    b.append(c, 4);
}

inline void set32(QByteArray& b, int at, uint32_t v) { qToBigEndian(v, b.data() + at); }

// A big-endian TIFF with Make and Model only.
inline QByteArray cameraTiff()
{
    const QByteArray make("FUJIFILM\0", 9), model("FinePix S5000\0", 14);
    QByteArray t("MM\0\x2a", 4);
    put32(t, 8);
    put16(t, 2);
    const uint32_t strings = 8 + 2 + 2 * 12 + 4;
    put16(t, 0x10f), put16(t, 2), put32(t, uint32_t(make.size())), put32(t, strings);
    put16(t, 0x110), put16(t, 2), put32(t, uint32_t(model.size())), put32(t, strings + uint32_t(make.size()));
    put32(t, 0);
    return t + make + model;
}

}  // namespace detail

inline QByteArray makeRaf(const Raf& r)
{
    using namespace detail;
    QByteArray head("FUJIFILMCCD-RAW 0201FF383501", 28);
    head.append(QByteArray("FinePix S5000").leftJustified(0x20, '\0'));
    head = head.leftJustified(160, '\0');
    const QByteArray exif = QByteArray("\xff\xd8\xff\xe1\0\0Exif\0\0", 12) + cameraTiff() + QByteArray("\xff\xd9", 2);

    QByteArray dir;
    put32(dir, 3);
    put16(dir, 0x100), put16(dir, 4), put16(dir, r.rawHeight), put16(dir, r.rawWidth);
    put16(dir, 0x121), put16(dir, 4), put16(dir, r.height), put16(dir, r.width);
    put16(dir, 0x130), put16(dir, 2);
    dir.append(char(r.fujiLayout ? 0x80 : 0)).append(char(r.rotated ? 0 : 8));

    QByteArray data;
    for (uint16_t v : r.samples)
        put16(data, v);
    const int thumbAt = head.size(), dirAt = thumbAt + exif.size(), dataAt = dirAt + dir.size();
    set32(head, 84, uint32_t(thumbAt));
    set32(head, 88, uint32_t(exif.size()));
    set32(head, 92, uint32_t(dirAt));
    set32(head, 100, uint32_t(dataAt));
    set32(head, 104, uint32_t(data.size()));
    return head + exif + dir + data;
}

// A flat sensor: every site holds value.
inline Raf flatRaf(uint16_t rawWidth, uint16_t rawHeight, bool fujiLayout, uint16_t value)
{
    Raf r;
    r.rawWidth = r.width = rawWidth;
    r.rawHeight = r.height = rawHeight;
    r.fujiLayout = fujiLayout;
    r.samples.assign(size_t(rawWidth) * rawHeight, value);
    return r;
}

}  // namespace raftest
