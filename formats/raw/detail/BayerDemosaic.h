#pragma once
// BayerDemosaic: full colour at every site of a two-by-two Bayer mosaic. Colour differences are
// estimated along rows and columns, the direction of each site is the one whose differences
// change less over a 3 x 3 neighbourhood, and each missing colour is interpolated along it with
// weights that fall with the local gradients.
//
// It works on a window of the mosaic: sites Margin or more away from every window edge come out
// exact; the caller pads the image (period-two repeat keeps each padded site on its colour).
// Threads: any; windows are independent.

#include <cstdint>
#include <functional>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

class BayerDemosaic
{
public:
    static constexpr int Margin = 7;

    // colorAt(x, y) gives 0 red, 1 green or 2 blue for window site (x, y).
    BayerDemosaic(int width, int height, std::function<int(int, int)> colorAt);

    // mosaic: width * height samples, each in its own colour. rgb: width * height triples; the
    // inner sites are written, the rest keep what they held.
    void Run(const float* mosaic, float* rgb);

private:
    int at(int x, int y) const { return y * m_w + x; }
    void differences(const float* v);
    void directions();
    void greens(const float* v, float* rgb);
    void opposites(const float* v, float* rgb);
    void greenSites(float* rgb);

    int m_w, m_h;
    std::vector<uint8_t> m_color;
    std::vector<float> m_dh, m_dv;  // per site (own colour - k) along rows / columns, k = 0..2
    std::vector<uint8_t> m_horizontal;
};

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
