#pragma once
// PolarColorModel: an RGB colour (floats on 0..255) as a point of the LUT editor's colour wheel
// and back: angle in [0, 2pi) counter-clockwise, radius (1 = the model's full saturation) and
// lightness in 0..1. Seven models by index 0..6: HSL, HSV, HSI, Lab (sRGB, D65), YUV (JPEG),
// AHSL and HCY; the wheel is turned so that red lies at 45 degrees. Another index gives black,
// or angle pi/4 with radius and lightness 0. The Lab powers come from tables made once.
// Threads: const after construction, shared freely.

#include <array>

class QImage;

namespace Orvex::DataStorage {
class ProgressData;
}

namespace Orvex::Document {

struct PolarPoint
{
    float angle = 0, radius = 0, lightness = 0;
};

class PolarColorModel
{
public:
    // Model values of the editor (1..7); index = value - 1.
    enum eColorSpace { HSL = 1, HSV = 2, HSI = 3, Lab = 4, YUV = 5, AHSL = 6, HCY = 7 };
    static const char* name(int model);

    PolarColorModel();

    void polarToRgb(int index, float angle, float radius, float lightness, float rgb[3]) const;
    PolarPoint rgbToPolar(int index, float r, float g, float b) const;

    void rgbBytesToLab(int r, int g, int b, float lab[3]) const;
    void labToRgbBytes(float l, float a, float b, int rgb[3]) const;
    static void hsvToRgb(float hue, float s, float v, float rgb[3]);
    static void rgbToAhsl(float r, float g, float b, float& hue, float& saturation, float& shift);

    // The wheel of a model: (2 (radius + margin) + 1)^2 opaque pixels, full saturation at
    // radius * scale from the centre, the rim repeated outside. False when cancelled.
    bool drawWheel(int index, int radius, int margin, float scale, QImage& out, DataStorage::ProgressData* progress) const;
    // Where the source's colours lie on that wheel: white whose opacity grows with the number of
    // pixels near each point. False when cancelled.
    bool drawScatter(int index, int radius, int margin, float scale, QImage& out, const QImage& source,
                     DataStorage::ProgressData* progress) const;

private:
    float lookup(const std::array<float, 1024>& table, float x) const;

    std::array<float, 1024> decode_, forward_, inverse_, encode_;
};

} // namespace Orvex::Document
