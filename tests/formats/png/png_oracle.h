#pragma once
// libpng as the oracle of the PNG tests (linked into the tests only), and a small builder of PNG
// files chunk by chunk (zlib's crc32 and compress).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace Orvex::DataStorage {
class PixelPlane;
}

namespace pngtest {

struct Image
{
    bool ok = false;
    QString error;
    int width = 0, height = 0;
    int channels = 0;  // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
    int depth = 8;     // 8 or 16 (16-bit samples in host order)
    std::vector<quint8> bytes;
    std::vector<quint16> words;
    // A grey or RGB image with tRNS and bKGD: its transparent pixels take this colour (already
    // at the output depth: low grey depths scaled, 8-bit images the low 8 bits), opaque.
    bool compose = false;
    int background[3] = {};
    int sample(int x, int y, int c) const
    {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * size_t(channels) + size_t(c);
        return depth == 16 ? words[i] : bytes[i];
    }
};

// Decodes with libpng: low grey depths scaled to 8 bits, palettes expanded, tRNS to alpha, no
// gamma correction, 16 bits kept; the bKGD colour that the plane conversion puts in place of a
// transparent grey or RGB colour is reported beside (compose, background).
Image decodeWithLibpng(const QByteArray& file);

// The ancillary chunks libpng finds in a file.
struct Ancillary
{
    bool ok = false;
    bool hasPhys = false;
    quint32 physX = 0, physY = 0;
    int physUnit = -1;
    QString software;  // the tEXt "Software" text
    bool hasTime = false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    QByteArray iccName;
    QByteArray iccProfile;
};
Ancillary ancillaryWithLibpng(const QByteArray& file);

// Plane samples (colour ids, then transparency), 16-bit wide whatever the plane's type.
std::vector<quint16> samplesOf(const Orvex::DataStorage::PixelPlane& plane);
// Compares a decoded plane with libpng's image: colour (grey against red when the palette is a
// grey ramp) and transparency (full where libpng has none). The first difference, or empty.
std::string differsFromLibpng(const Orvex::DataStorage::PixelPlane& plane, const Image& img);
// The PNG test files that are not damaged on purpose (no "x*" PngSuite file, no "bad-*").
QStringList validFiles();

// A PNG file written chunk by chunk.
class Builder
{
public:
    Builder& signature();
    Builder& chunk(const char* type, const QByteArray& data);
    // A chunk with a wrong CRC.
    Builder& badChunk(const char* type, const QByteArray& data);
    Builder& ihdr(quint32 w, quint32 h, int depth, int colorType, int interlace = 0);
    Builder& iend() { return chunk("IEND", QByteArray()); }
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Runs the process in another time zone (a POSIX TZ text) until destroyed.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* tz);
    ~ScopedTimeZone();

private:
    QByteArray m_old;
    bool m_had = false;
};

QByteArray be32(quint32 v);
// zlib stream (raw deflate when raw) of the bytes.
QByteArray zlibOf(const QByteArray& raw, bool rawDeflate = false, int level = 6);

}  // namespace pngtest
