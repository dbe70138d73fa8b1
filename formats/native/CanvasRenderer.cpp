// The canvas renderer: fill or dithered gradient, then texture and paint relief, in an 8-bit
// RGBA scratch image, copied into the target at the end.
#include "formats/native/detail/CanvasRenderer.h"

#include "storage/ChannelId.h"
#include "storage/PlaneTransfer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

// The scratch image is padded to whole tiles of this side, and the gradient draws its noise tile
// by tile, so another value changes the dither pattern as well as the buffer size.
constexpr int kTile = 64;
// Red, green, blue and transparency, interleaved in that order.
constexpr unsigned kRgba = 0x201Cu;

// Halves round away from zero, so 127.5 gives 128. A NaN ends as 0, because std::max(0.0f, NaN)
// returns its first argument.
inline quint8 toByte(float v)
{
    return quint8(std::min(255.0f, std::max(0.0f, std::round(v))));
}

// The dither generator: bits 16 to 30 of a linear congruential state, seeded with 0.
struct Dither
{
    quint32 s = 0;
    // The unsigned state wraps at 32 bits by design. From seed 0 the first two draws are 38 and
    // 7719.
    int draw()
    {
        s = s * 214013u + 2531011u;
        return int((s >> 16) & 0x7FFF);
    }
};

// The vector must not have zero length. The callers see to it: one passes a z of 1, the other
// tests the squared length against 1e-5 first.
void normalise(float v[3])
{
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
}

// Width and height here are the padded ones, so rows are usually longer than the target's. at()
// checks no bounds and computes in size_t, so that large images do not overflow int.
struct Image
{
    int width = 0, height = 0;
    std::vector<quint8> rgba;
    quint8* at(int x, int y) { return rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
};

void fillGradient(Image& scratch, int w, int h, const QColor& a, const QColor& b, float balance)
{
    const float ca[3] = {float(a.red()), float(a.green()), float(a.blue())};
    const float cb[3] = {float(b.red()), float(b.green()), float(b.blue())};
    const float d = balance > 0 ? balance : 0.0f;
    const float e = balance < 0 ? balance + 1.0f : 1.0f;
    float x0 = std::round((w - 2) * d), x1 = std::round((w - 1) * e);
    float y0 = std::round((h - 2) * d), y1 = std::round((h - 1) * e);
    // Keeps the ramp at least one pixel long, since its length is a divisor below. With w = 1 both
    // ends come out as 0, and x0 becomes -1.
    if (x0 >= x1)
        x0 = x1 - 1;
    if (y0 >= y1)
        y0 = y1 - 1;
    Dither dither;
    // One number is drawn per pixel, padding included, in tile order. Skipping the padding or
    // walking plain rows would give later pixels other noise.
    for (int ty = 0; ty < scratch.height; ty += kTile)
        for (int tx = 0; tx < scratch.width; tx += kTile)
            for (int y = ty; y < ty + kTile; ++y)
                for (int x = tx; x < tx + kTile; ++x) {
                    // The mean of the progress along both axes: in a 101 x 101 image with balance
                    // 0, the top right corner gets 0.5 * (1 + 0) = 0.5.
                    const float t = std::min(1.0f, std::max(0.0f, 0.5f * ((x - x0) / (x1 - x0) + (y - y0) / (y1 - y0))));
                    // Eleven steps from -0.4 to 0.4, shared by the three colours. Staying below
                    // half a level, the noise leaves whole values as they are after rounding and
                    // breaks up just the steps between them; the first draw, 38, gives 38 % 11 - 5
                    // = 0.
                    const float n = float((dither.draw() % 11) - 5) / 5.0f * 0.4f;
                    quint8* p = scratch.at(x, y);
                    for (int c = 0; c < 3; ++c)
                        p[c] = toByte(ca[c] * (1 - t) + cb[c] * t + n);
                }
}

// Shades three colour bytes and leaves transparency to the caller. The input is read in full
// before the output is written.
void shadeBytes(const float* light, const float* normal, const quint8* in, quint8* out)
{
    float r = in[0] / 255.0f, g = in[1] / 255.0f, b = in[2] / 255.0f;
    ShadeRelief(light, normal, r, g, b);
    out[0] = toByte(r * 255.0f);
    out[1] = toByte(g * 255.0f);
    out[2] = toByte(b * 255.0f);
}

}  // namespace

// A unit vector 53 degrees off the viewing axis and 240 degrees around it, about (-0.399, -0.692,
// 0.602). As y grows downwards, the light comes from the upper left.
const float* CanvasLight()
{
    static const std::array<float, 3> light = [] {
        const float theta = 0.9250245f, phi = 4.1887903f;
        return std::array<float, 3>{std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta)};
    }();
    return light.data();
}

// Changes the brightness and keeps the two colour differences. Both vectors must have unit length;
// e is the diffuse light, r the part of the mirrored light that goes straight to the viewer.
void ShadeRelief(const float light[3], const float normal[3], float& red, float& green, float& blue)
{
    const float e = std::max(0.0f, light[0] * normal[0] + light[1] * normal[1] + light[2] * normal[2]);
    const float r = std::max(0.0f, 2 * e * normal[2] - light[2]);
    // 0.602 is the light's own z, so a flat normal (0, 0, 1) leaves the brightness practically
    // unchanged. Facing the light adds about 0.2, facing away takes off about 0.3; the clamp comes
    // at the end.
    float y = 0.299f * red + 0.587f * green + 0.114f * blue + (e - 0.602f) * 0.5f;
    const float cb = -0.16874f * red - 0.33126f * green + 0.5f * blue;
    const float cr = 0.5f * red - 0.41869f * green - 0.08131f * blue;
    if (r > 0)
        y += std::pow(r, 32.0f) * std::min(1 - y, 0.8f * y);
    red = std::min(1.0f, std::max(0.0f, y + 1.402f * cr));
    green = std::min(1.0f, std::max(0.0f, y - 0.34414f * cb - 0.71414f * cr));
    blue = std::min(1.0f, std::max(0.0f, y + 1.772f * cb));
}

// Composes the paint over the canvas, where c is the canvas's opacity and p the paint's. The fill
// is laid down first because the pixel loop reads it back from the scratch image as the canvas.
void sCanvasParams::Render(PixelPlane& target) const
{
    const int w = target.width(), h = target.height();
    if (w <= 0 || h <= 0)
        return;
    const IRect whole(0, 0, w, h);
    const bool paintSized = paint && paint->width() >= 1 && paint->height() >= 1;
    bool paintEmpty = !paintSized;
    if (!paintEmpty) {
        // A uniform 8-bit transparency of 0 means that nothing was painted. Paint without that
        // channel, or with another sample type, counts as painted.
        const DataChannel* alpha = paint->channel(ChannelIds::Alpha);
        quint8 v[8] = {};
        paintEmpty = alpha && alpha->type() == ChannelU8 && alpha->isUniformAll(v) && v[0] == 0;
    }
    const bool textureUsable = texture && texture->width() >= 1 && texture->height() >= 1;
    if (paintEmpty
        && (flags == 0 || ((flags & Fill) && std::fabs(fillOpacity) <= 1e-6f) || ((flags & TextureRelief) && !textureUsable))) {
        // The blank plane takes the target's own channels and type, so the target is cleared
        // without a conversion.
        PixelPlane blank(target.channelMask(0x7FFFFFFEu), target.commonType(), target.size());
        target.copyRect(blank, whole, IPoint(0, 0));
        return;
    }

    Image scratch;
    // Rounds up to whole tiles: 100 becomes 163 / 64 * 64 = 128.
    scratch.width = (w + kTile - 1) / kTile * kTile;
    scratch.height = (h + kTile - 1) / kTile * kTile;
    scratch.rgba.assign(size_t(scratch.width) * size_t(scratch.height) * 4, 0);
    if ((flags & Fill) && fillOpacity > 0) {
        if (gradientBalance == 1.0f || gradientBalance == -1.0f) {
            const QColor& c = gradientBalance == 1.0f ? colourA : colourB;
            for (size_t i = 0; i < scratch.rgba.size(); i += 4) {
                scratch.rgba[i] = quint8(c.red());
                scratch.rgba[i + 1] = quint8(c.green());
                scratch.rgba[i + 2] = quint8(c.blue());
            }
        } else {
            fillGradient(scratch, w, h, colourA, colourB, gradientBalance);
        }
        const quint8 a = toByte(std::min(1.0f, fillOpacity) * 255.0f);
        for (size_t i = 3; i < scratch.rgba.size(); i += 4)
            scratch.rgba[i] = a;
    }

    const bool withTexture = (flags & TextureRelief) && textureUsable;
    // Without texture or paint the fill goes to the target unshaded.
    if (withTexture || paintSized) {
        std::vector<quint8> paintPixels;
        std::vector<float> heights;
        if (paintSized) {
            paintPixels.assign(size_t(w) * size_t(h) * 4, 0);
            tGetData(*paint, whole, paintPixels.data(), 0, PixelFormat(kRgba, ChannelU8));
            heights.assign(size_t(w) * size_t(h), 0.0f);
            // Heights of another type are ignored and the paint stays flat. A smaller height plane
            // fills the top left corner, its rows placed at the stride of the full width, and the
            // rest keeps height 0.
            if (paintHeight && paintHeight->type() == ChannelF32) {
                const IRect r(0, 0, std::min(w, paintHeight->width()), std::min(h, paintHeight->height()));
                if (!r.isEmpty())
                    getData(*paintHeight, r, heights.data(), unsigned(w) * sizeof(float));
            }
        }
        std::vector<quint8> grain;
        int tw = 0, th = 0;
        if (withTexture) {
            tw = texture->width();
            th = texture->height();
            grain.assign(size_t(tw) * size_t(th), 0);
            // A texture of another type leaves the grain at 0, which gives flat normals.
            if (texture->type() == ChannelU8)
                getData(*texture, texture->rect(), grain.data(), unsigned(tw));
        }
        const float* light = CanvasLight();
        const float s = textureScale > 0 && std::isfinite(textureScale) ? textureScale : 1.0f;
        const float depth = reliefDepth;
        // The % operator keeps the sign of its left side, so the pixel left of column 0 needs the
        // second step: with m = 5, -1 becomes (-1 + 5) % 5 = 4.
        const auto wrap = [](long v, int m) { return int(((v % m) + m) % m); };
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                quint8* out = scratch.at(x, y);
                const int c = out[3];
                const quint8* pp = paintSized ? &paintPixels[(size_t(y) * size_t(w) + size_t(x)) * 4] : nullptr;
                const int p = pp ? pp[3] : 0;
                float nt[3] = {0, 0, 1};
                if (withTexture) {
                    if (depth > 0 && (c != 0 || p != 0)) {
                        const int tx = wrap(std::lround(x / s), tw), ty = wrap(std::lround(y / s), th);
                        // The neighbours are one pixel away, not one texel. At scale 4, pixel 4
                        // reads texel 1 on both sides and gets no slope, while pixel 5 reads
                        // texels 1 and 2.
                        const int xl = wrap(std::lround((x - 1) / s), tw), xr = wrap(std::lround((x + 1) / s), tw);
                        const int yu = wrap(std::lround((y - 1) / s), th), yd = wrap(std::lround((y + 1) / s), th);
                        const float gx = float(grain[size_t(ty) * tw + xl]) - float(grain[size_t(ty) * tw + xr]);
                        const float gy = float(grain[size_t(yu) * tw + tx]) - float(grain[size_t(yd) * tw + tx]);
                        // A larger depth makes z smaller and the relief steeper. At depth 1 a
                        // difference of 255 tilts the normal by 45 degrees.
                        const float k = 255.0f / depth;
                        const float sum = gx * gx + gy * gy + k * k;
                        if (sum >= 1e-5f) {
                            const float len = std::sqrt(sum);
                            nt[0] = gx / len, nt[1] = gy / len, nt[2] = k / len;
                        }
                    }
                } else if (p == 0) {
                    continue;
                }
                quint8 shaded[3] = {0, 0, 0};
                if (p != 0) {
                    const float* hrow = &heights[size_t(y) * size_t(w)];
                    const float own = hrow[x];
                    // Neighbours beyond the rectangle take the pixel's own height.
                    const float hl = x > 0 ? hrow[x - 1] : own, hr = x + 1 < w ? hrow[x + 1] : own;
                    const float hu = y > 0 ? heights[size_t(y - 1) * size_t(w) + size_t(x)] : own;
                    const float hd = y + 1 < h ? heights[size_t(y + 1) * size_t(w) + size_t(x)] : own;
                    // A surface rising to the right leans to the left, towards the light: a
                    // difference of 1 gives (-0.71, 0, 0.71), e = 0.708 and about 0.053 more
                    // brightness.
                    float n[3] = {hl - hr, hu - hd, 1.0f};
                    normalise(n);
                    if (withTexture && depth > 0) {
                        // Adds the tilts of paint and grain. Taking 1 off z means that if one of
                        // them is flat, the other passes through unchanged.
                        float m[3] = {n[0] + nt[0], n[1] + nt[1], nt[2] - 1 + n[2]};
                        if (m[0] * m[0] + m[1] * m[1] + m[2] * m[2] < 1e-5f) {
                            m[0] = m[1] = 0, m[2] = 1;
                        } else {
                            normalise(m);
                        }
                        std::copy(m, m + 3, n);
                    }
                    shadeBytes(light, n, pp, shaded);
                }
                // Covers the cases with no blending, including both opacities being 0, which would
                // make the divisor a zero below.
                if (c == 0 || p == 255) {
                    out[0] = shaded[0], out[1] = shaded[1], out[2] = shaded[2], out[3] = quint8(p);
                    continue;
                }
                quint8 canvas[3] = {out[0], out[1], out[2]};
                if (withTexture)
                    shadeBytes(light, nt, out, canvas);
                // Source-over with colours not premultiplied. For c = 255, p = 128, paint 200 and
                // canvas 100: a = 255 and the colour is (25600 + 12700) / 255 = 150.
                const int a = c + p - c * p / 255;
                for (int k = 0; k < 3; ++k)
                    out[k] = quint8(std::min(255, (shaded[k] * p + canvas[k] * c * (255 - p) / 255) / a));
                out[3] = quint8(a);
            }
        }
    }

    // The stride is the padded one, so the columns and rows beyond the target are left out.
    tSetData(target, whole, scratch.rgba.data(), scratch.width * 4, PixelFormat(kRgba, ChannelU8));
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
