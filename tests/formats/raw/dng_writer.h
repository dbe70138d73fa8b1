#pragma once
// A small DNG writer for tests and benchmarks: one uncompressed 16-bit image in IFD0, either a
// two-by-two colour-filter mosaic or linear RGB, with the colour tags a development needs.

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace dngtest {

struct Dng
{
    int width = 0;
    int height = 0;
    int samplesPerPixel = 1;  // 1: CFA mosaic; 3: linear RGB (2 or 4: other linear data)
    std::array<uint8_t, 4> cfa{{0, 1, 1, 2}};  // RGGB
    std::vector<uint8_t> cfa6;                 // when set: a six-by-six (X-Trans) pattern instead
    // When set: a four-colour sensor. The pattern's bytes are then colour codes (1 green, 3 cyan,
    // 4 magenta, 5 yellow), the planes are these codes in order, and the matrix and neutral have
    // four rows.
    std::vector<uint8_t> planeColors;
    std::vector<double> colorMatrix4;  // 12 values, XYZ -> camera
    std::vector<double> neutral4;
    uint16_t black = 64;
    uint16_t white = 4095;
    std::array<double, 9> colorMatrix{{0.8, -0.25, -0.1, -0.4, 1.2, 0.15, -0.05, 0.2, 0.6}};
    std::array<double, 3> neutral{{0.45, 1.0, 0.65}};
    uint16_t orientation = 1;
    std::array<double, 2> defaultScale{{1, 1}};  // horizontal, vertical (non-square pixels)
    std::vector<uint16_t> samples;  // width * height * samplesPerPixel, rows top first
    std::vector<uint32_t> activeArea;  // when set: top, left, bottom, right of the visible area
    bool asShotNeutral = true;         // false: no AsShotNeutral tag
    const char* make = "TestCam";
    const char* xmp = nullptr;  // when set: the XMP packet (tag 700)
    // When set: ForwardMatrix1 (9 values, camera -> XYZ D50), CameraCalibration1 (9) and
    // AnalogBalance (3).
    std::vector<double> forwardMatrix, cameraCalibration, analogBalance;
    // When dateTimeOriginal is set: an EXIF directory with the shot's exposure time and f-number
    // (numerator, denominator), ISO, focal length in mm and "yyyy:MM:dd HH:mm:ss" date; with
    // position, a GPS directory too (48 51 24.36 N, 2 21 7.02 E, 35 m above sea level, 10:20:30).
    struct Shot
    {
        std::array<uint32_t, 2> exposure{{1, 250}}, fNumber{{56, 10}}, focalLength{{50, 1}};
        uint16_t iso = 400;
        // Not 0: SensitivityType 2 and this RecommendedExposureIndex, which a camera gives past 65535.
        uint32_t exposureIndex = 0;
        const char* dateTimeOriginal = nullptr;
        bool position = false;
    } shot;
};

namespace detail {

struct Entry
{
    uint16_t tag, type;
    uint32_t count;
    QByteArray data;
};

inline void put16(QByteArray& b, uint16_t v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}

inline void put32(QByteArray& b, uint32_t v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

inline Entry shorts(uint16_t tag, std::vector<uint16_t> v)
{
    Entry e{tag, 3, uint32_t(v.size()), {}};
    for (uint16_t x : v)
        put16(e.data, x);
    return e;
}

inline Entry longs(uint16_t tag, std::vector<uint32_t> v)
{
    Entry e{tag, 4, uint32_t(v.size()), {}};
    for (uint32_t x : v)
        put32(e.data, x);
    return e;
}

inline Entry ascii(uint16_t tag, const char* s)
{
    Entry e{tag, 2, 0, QByteArray(s)};
    e.data.append('\0');
    e.count = uint32_t(e.data.size());
    return e;
}

inline Entry bytes(uint16_t tag, std::vector<uint8_t> v)
{
    Entry e{tag, 1, uint32_t(v.size()), {}};
    for (uint8_t x : v)
        e.data.append(char(x));
    return e;
}

inline Entry rationals(uint16_t tag, bool signedValues, const double* v, int n)
{
    Entry e{tag, uint16_t(signedValues ? 10 : 5), uint32_t(n), {}};
    for (int i = 0; i < n; ++i) {
        put32(e.data, uint32_t(int32_t(v[i] * 10000 + (v[i] < 0 ? -0.5 : 0.5))));
        put32(e.data, 10000);
    }
    return e;
}

inline Entry rational(uint16_t tag, std::vector<uint32_t> v)
{
    Entry e{tag, 5, uint32_t(v.size() / 2), {}};
    for (uint32_t x : v)
        put32(e.data, x);
    return e;
}

// A directory at offset `at`: its entries (sorted by tag), then the values that do not fit.
inline QByteArray directory(const std::vector<Entry>& entries, uint32_t at)
{
    QByteArray out, extra;
    const uint32_t extraStart = at + 2 + uint32_t(entries.size()) * 12 + 4;
    put16(out, uint16_t(entries.size()));
    for (const Entry& e : entries) {
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        if (e.data.size() <= 4) {
            QByteArray v = e.data;
            v.append(QByteArray(4 - v.size(), '\0'));
            out.append(v);
        } else {
            put32(out, extraStart + uint32_t(extra.size()));
            extra.append(e.data);
            if (extra.size() & 1)
                extra.append('\0');
        }
    }
    put32(out, 0);
    return out + extra;
}

}  // namespace detail

inline QByteArray makeDng(const Dng& d)
{
    using namespace detail;
    const uint32_t imageBytes = uint32_t(d.samples.size() * 2);
    std::vector<Entry> entries;
    const bool cfa = d.samplesPerPixel == 1;
    entries.push_back(longs(254, {0}));
    entries.push_back(longs(256, {uint32_t(d.width)}));
    entries.push_back(longs(257, {uint32_t(d.height)}));
    entries.push_back(shorts(258, std::vector<uint16_t>(size_t(d.samplesPerPixel), 16)));
    entries.push_back(shorts(259, {1}));
    entries.push_back(shorts(262, {uint16_t(cfa ? 32803 : 34892)}));
    entries.push_back(ascii(271, d.make));
    entries.push_back(ascii(272, "Model 1"));
    entries.push_back(longs(273, {8}));  // the image follows the header
    entries.push_back(shorts(274, {d.orientation}));
    entries.push_back(shorts(277, {uint16_t(d.samplesPerPixel)}));
    entries.push_back(longs(278, {uint32_t(d.height)}));
    entries.push_back(longs(279, {imageBytes}));
    entries.push_back(shorts(284, {1}));
    if (d.xmp)
        entries.push_back(bytes(700, std::vector<uint8_t>(d.xmp, d.xmp + strlen(d.xmp))));
    QByteArray shot;
    const uint32_t shotAt = 8 + imageBytes + (imageBytes & 1);
    if (d.shot.dateTimeOriginal) {
        entries.push_back(ascii(306, d.shot.dateTimeOriginal));
        const auto pair = [](std::array<uint32_t, 2> v) { return std::vector<uint32_t>{v[0], v[1]}; };
        std::vector<Entry> exif = {rational(33434, pair(d.shot.exposure)), rational(33437, pair(d.shot.fNumber)),
                                   shorts(34855, {d.shot.iso})};
        if (d.shot.exposureIndex)
            exif.insert(exif.end(), {shorts(34864, {2}), longs(34866, {d.shot.exposureIndex})});
        exif.insert(exif.end(), {ascii(36867, d.shot.dateTimeOriginal), rational(37386, pair(d.shot.focalLength))});
        shot = directory(exif, shotAt);
        entries.push_back(longs(34665, {shotAt}));
        if (d.shot.position) {
            const uint32_t gpsAt = shotAt + uint32_t(shot.size());
            shot += directory({bytes(0, {2, 3, 0, 0}), ascii(1, "N"), rational(2, {48, 1, 51, 1, 2436, 100}),
                               ascii(3, "E"), rational(4, {2, 1, 21, 1, 702, 100}), bytes(5, {0}),
                               rational(6, {35, 1}), rational(7, {10, 1, 20, 1, 30, 1})},
                              gpsAt);
            entries.push_back(longs(34853, {gpsAt}));
        }
    }
    if (cfa) {
        if (d.cfa6.size() == 36) {
            entries.push_back(shorts(33421, {6, 6}));
            entries.push_back(bytes(33422, d.cfa6));
        } else {
            entries.push_back(shorts(33421, {2, 2}));
            entries.push_back(bytes(33422, {d.cfa[0], d.cfa[1], d.cfa[2], d.cfa[3]}));
        }
    }
    entries.push_back(bytes(50706, {1, 4, 0, 0}));
    entries.push_back(ascii(50708, "TestCam Model 1"));
    if (cfa && d.planeColors.size() == 4)
        entries.push_back(bytes(50710, d.planeColors));
    entries.push_back(shorts(50714, {d.black}));
    entries.push_back(shorts(50717, {d.white}));
    if (d.defaultScale[0] != 1 || d.defaultScale[1] != 1)
        entries.push_back(rationals(50718, false, d.defaultScale.data(), 2));
    if (d.colorMatrix4.size() == 12) {
        entries.push_back(rationals(50721, true, d.colorMatrix4.data(), 12));
        if (d.asShotNeutral)
            entries.push_back(rationals(50728, false, d.neutral4.data(), int(d.neutral4.size())));
    } else {
        entries.push_back(rationals(50721, true, d.colorMatrix.data(), 9));
        if (d.cameraCalibration.size() == 9)
            entries.push_back(rationals(50723, true, d.cameraCalibration.data(), 9));
        if (d.analogBalance.size() == 3)
            entries.push_back(rationals(50727, false, d.analogBalance.data(), 3));
        if (d.asShotNeutral)
            entries.push_back(rationals(50728, false, d.neutral.data(), 3));
    }
    entries.push_back(shorts(50778, {21}));
    if (d.activeArea.size() == 4)
        entries.push_back(longs(50829, d.activeArea));
    if (d.forwardMatrix.size() == 9)
        entries.push_back(rationals(50964, true, d.forwardMatrix.data(), 9));

    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    QByteArray out("II*\0", 4);
    const uint32_t ifd = shotAt + uint32_t(shot.size());
    put32(out, ifd);
    for (uint16_t v : d.samples)
        put16(out, v);
    if (imageBytes & 1)
        out.append('\0');
    out.append(shot);
    out.append(directory(entries, ifd));
    return out;
}

// A flat field: camera values (linear, 0..1 of the range above black) in a Bayer mosaic.
inline Dng flatMosaic(int width, int height, std::array<double, 3> camera, std::array<uint8_t, 4> cfa)
{
    Dng d;
    d.width = width;
    d.height = height;
    d.cfa = cfa;
    d.samples.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int c = cfa[size_t((y & 1) * 2 + (x & 1))];
            d.samples[size_t(y) * size_t(width) + size_t(x)] =
                uint16_t(d.black + camera[size_t(c)] * (d.white - d.black) + 0.5);
        }
    return d;
}

// Fujifilm's X-Trans arrangement (0 red, 1 green, 2 blue).
inline std::vector<uint8_t> xtransPattern()
{
    return {1, 1, 0, 1, 1, 2, 1, 1, 2, 1, 1, 0, 2, 0, 1, 0, 2, 1,
            1, 1, 2, 1, 1, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1, 2, 0, 1};
}

// The same flat field in a six-by-six mosaic.
inline Dng flatXTrans(int width, int height, std::array<double, 3> camera)
{
    Dng d = flatMosaic(width, height, camera, {{0, 1, 1, 2}});
    d.cfa6 = xtransPattern();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int c = d.cfa6[size_t(y % 6 * 6 + x % 6)];
            d.samples[size_t(y) * size_t(width) + size_t(x)] =
                uint16_t(d.black + camera[size_t(c)] * (d.white - d.black) + 0.5);
        }
    return d;
}

// A four-colour sensor of complementary filters (green, magenta = red + blue, cyan = green +
// blue, yellow = red + green, each of the camera's own red, green and blue of colorMatrix) in
// rows of green and magenta over rows of cyan and yellow, LibRaw's colour numbers 0 ... 3 in
// that order; the as-shot neutral is the camera's response to D65. A flat field of camera
// values (0..1 above black, by colour number).
inline Dng gmcyMosaic(int width, int height, std::array<double, 4> camera)
{
    Dng d;
    d.width = width;
    d.height = height;
    d.cfa = {{1, 4, 3, 5}};
    d.planeColors = {1, 4, 3, 5};
    static const double filters[4][3] = {{0, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 0}};
    d.colorMatrix4.assign(12, 0.0);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                d.colorMatrix4[size_t(r * 3 + c)] += filters[r][k] * d.colorMatrix[size_t(k * 3 + c)] / 2;
    const double d65[3] = {0.95047, 1.0, 1.08883};
    d.neutral4.assign(4, 0.0);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            d.neutral4[size_t(r)] += d.colorMatrix4[size_t(r * 3 + c)] * d65[c];
    const double top = *std::max_element(d.neutral4.begin(), d.neutral4.end());
    for (double& v : d.neutral4)
        v /= top;
    d.samples.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int c = (y & 1) * 2 + (x & 1);
            d.samples[size_t(y) * size_t(width) + size_t(x)] =
                uint16_t(d.black + camera[size_t(c)] * (d.white - d.black) + 0.5);
        }
    return d;
}

}  // namespace dngtest
