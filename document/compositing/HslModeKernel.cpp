/*
 * Blends a backdrop and a layer one pixel at a time and writes the colours as unit floats. The
 * constructor settles mode, colour model and sample type once through runnerOf, which returns a
 * pointer to one instance of runTiles with its pixel function built in as a template argument.
 * Bind points the tile cursors at the channels and sets channelCount, and until it has succeeded
 * Run does nothing. Run then walks the 64 × 64 tiles, and for each pixel the samples are
 * converted, blended and stored. An unsupported combination leaves the pointer null, which shows
 * up as false from Bind.
 */
#include "document/compositing/HslModeKernel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Orvex::Document {

using namespace DataStorage;

// The chroma is centred on zero with no offset added. The Cb weights and the Cr weights each sum
// to zero, so the grey (0.5, 0.5, 0.5) gives Y = 0.5 and a chroma pair of zero up to rounding.
void CmbFn_RgbToYCbCr(float R, float G, float B, float& Y, float& Cb, float& Cr)
{
    Y = 0.299f * R + 0.587f * G + 0.114f * B;
    Cb = -0.16874f * R - 0.33126f * G + 0.5f * B;
    Cr = 0.5f * R - 0.41869f * G - 0.08131f * B;
}

void CmbFn_ClipChroma(float Y, float& Cb, float& Cr, float max)
{
    // Captured by reference, so each call sees the chroma as already scaled by the steps before
    // it.
    auto green = [&] { return Y - 0.34414f * Cb - 0.71414f * Cr; };
    auto scale = [&](float s) {
        Cb *= s;
        Cr *= s;
    };
    if (green() < 0.0f)
        scale(Y / (0.71414f * Cr + 0.34414f * Cb));
    if (green() > max)
        scale((Y - max) / (0.71414f * Cr + 0.34414f * Cb));
    if (Cb < -Y / 1.772f)
        scale(-Y / (1.772f * Cb));
    if (Cb > (max - Y) / 1.772f)
        scale((max - Y) / (1.772f * Cb));
    if (Cr < -Y / 1.402f)
        scale(-Y / (1.402f * Cr));
    if (Cr > (max - Y) / 1.402f)
        scale((max - Y) / (1.402f * Cr));
}

namespace {

inline float limit01(float v)
{
    if (v > 1.0f)
        return 1.0f;
    if (v < 0.0f)
        return 0.0f;
    return v;
}

// ---- Sample reading: × the float nearest 1/255 or 1/65535.
inline float unit(uint8_t v)
{
    return float(v) * (1.0f / 255.0f);
}
inline float unit(uint16_t v)
{
    return float(v) * (1.0f / 65535.0f);
}
inline float unit(float v)
{
    return v;
}

// ---- YCbCr compositions on RGB views.
enum class Yc { Hue, Saturation, Color, Luminosity };

template <Yc M>
void composeYcc(const float* b, const float* l, float* rgb)
{
    float yb, cbb, crb, yl, cbl, crl;
    CmbFn_RgbToYCbCr(b[0], b[1], b[2], yb, cbb, crb);
    CmbFn_RgbToYCbCr(l[0], l[1], l[2], yl, cbl, crl);
    float Y, Cb, Cr;
    if constexpr (M == Yc::Color) {
        Y = yb, Cb = cbl, Cr = crl;
    } else if constexpr (M == Yc::Luminosity) {
        Y = yl, Cb = cbb, Cr = crb;
    } else {
        Y = yb;
        const float lenB = std::sqrt(crb * crb + cbb * cbb);
        const float lenL = std::sqrt(crl * crl + cbl * cbl);
        if constexpr (M == Yc::Hue) {
            // A layer with almost no chroma has no usable angle, so its own near-zero pair is
            // taken and the result is practically a grey. Otherwise the backdrop's chroma length
            // is turned to the layer's angle: a layer pair of (0, 0.3) and a backdrop length of
            // 0.2 give (0, 0.2).
            if (lenL > 0.0001f) {
                const float t = std::atan2(crl, cbl);
                Cb = std::cos(t) * lenB;
                Cr = std::sin(t) * lenB;
            } else {
                Cb = cbl, Cr = crl;
            }
        } else {
            // The backdrop's angle is the one kept here, so the test is on its length. Without it
            // a pure grey would get the angle atan2(0, 0) = 0 and be tinted along positive Cb;
            // with it a grey backdrop stays grey however saturated the layer is.
            if (lenB > 0.0001f) {
                const float t = std::atan2(crb, cbb);
                Cb = std::cos(t) * lenL;
                Cr = std::sin(t) * lenL;
            } else {
                Cb = cbb, Cr = crb;
            }
        }
    }
    CmbFn_ClipChroma(Y, Cb, Cr, 1.0f);
    // The limit removes rounding overshoot. It also catches float samples whose Y is itself
    // outside 0..1, which scaling the chroma cannot bring back.
    rgb[0] = limit01(1.402f * Cr + Y);
    rgb[1] = limit01(Y - 0.34414f * Cb - 0.71414f * Cr);
    rgb[2] = limit01(1.772f * Cb + Y);
}

template <Yc M>
void yccRgb(const float* b, const float* l, float* out)
{
    composeYcc<M>(b, l, out);
}

// The inks are inverted to RGB, composed and inverted back. Black takes no part: ChannelIds gives
// three channels for these modes, so b[3] and l[3] stay 0 and out[3] is not stored.
template <Yc M>
void yccCmyk(const float* b, const float* l, float* out)
{
    const float bv[3] = {1.0f - b[0], 1.0f - b[1], 1.0f - b[2]};
    const float lv[3] = {1.0f - l[0], 1.0f - l[1], 1.0f - l[2]};
    float rgb[3];
    composeYcc<M>(bv, lv, rgb);
    out[0] = 1.0f - rgb[0];
    out[1] = 1.0f - rgb[1];
    out[2] = 1.0f - rgb[2];
}

// ---- Lab hue and saturation.
template <bool Hue>
void labHueSat(const float* b, const float* l, float* out)
{
    const float Lb = 100.0f * b[0];
    // A stored 0.5 is the neutral axis and 0..1 spans -120..120, so 0.75 decodes to 60. The L of
    // the result is the backdrop's in both modes.
    const float ab = 240.0f * b[1] - 120.0f, bb = 240.0f * b[2] - 120.0f;
    const float al = 240.0f * l[1] - 120.0f, bl = 240.0f * l[2] - 120.0f;
    const float lenB = std::sqrt(ab * ab + bb * bb);
    const float lenL = std::sqrt(bl * bl + al * al);
    float a, bs;
    if constexpr (Hue) {
        // The thresholds are in decoded units because 8-bit samples cannot hold an exact neutral:
        // 128 decodes to about 0.47, so the pair (128, 128) has length 0.67 and must still count
        // as having no hue.
        if (lenL >= 0.9f) {
            const float t = std::atan2(bl, al);
            a = std::cos(t) * lenB;
            bs = std::sin(t) * lenB;
        } else {
            a = al, bs = bl;
        }
    } else {
        if (lenB >= 0.8f) {
            const float t = std::atan2(bb, ab);
            a = std::cos(t) * lenL;
            bs = std::sin(t) * lenL;
        } else {
            a = ab, bs = bb;
        }
    }
    out[0] = limit01(Lb / 100.0f);
    out[1] = limit01((a + 120.0f) / 240.0f);
    out[2] = limit01((bs + 120.0f) / 240.0f);
}

// ---- Darker and Lighter Color: one side whole.
inline float lumaRgb(const float* c)
{
    return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
}
// Inks are read as 1 − value and the sum is darkened by black: no ink with black at 0.5 gives a
// key of 0.5.
inline float lumaCmyk(const float* c)
{
    return (0.299f * (1.0f - c[0]) + 0.587f * (1.0f - c[1]) + 0.114f * (1.0f - c[2])) * (1.0f - c[3]);
}

// Darker takes the backdrop when the layer's key is greater; Lighter when the backdrop's is.
template <bool Darker, int N, float (*Key)(const float*)>
void pickSide(const float* b, const float* l, float* out)
{
    const float kb = Key(b), kl = Key(l);
    // The comparison is strict, so equal keys take the layer in both modes, as does a NaN key.
    const bool backdrop = Darker ? kl > kb : kb > kl;
    const float* s = backdrop ? b : l;
    for (int k = 0; k < N; ++k)
        out[k] = limit01(s[k]);
}

template <bool Darker>
void pickCmyk(const float* b, const float* l, float* out)
{
    const float kb = lumaCmyk(b), kl = lumaCmyk(l);
    const bool backdrop = Darker ? kl > kb : kb > kl;
    // All four inks come from the same side, so black stays with the colour it was chosen with.
    const float* s = backdrop ? b : l;
    for (int k = 0; k < 4; ++k)
        out[k] = 1.0f - limit01(1.0f - s[k]);
}

// Lab: Darker takes the backdrop when its L is less, Lighter when it is greater.
template <bool Darker>
void pickLab(const float* b, const float* l, float* out)
{
    const bool backdrop = Darker ? b[0] < l[0] : b[0] > l[0];
    const float* s = backdrop ? b : l;
    for (int k = 0; k < 3; ++k)
        out[k] = limit01(s[k]);
}

using PixelFn = void (*)(const float* b, const float* l, float* out);

// ---- The tile walk shared by every member.
template <typename T, PixelFn F>
void runTiles(HslModeKernel& k, const IRect& area)
{
    const int n = k.channelCount;
    // The right and bottom edges are exclusive and round up to whole tiles: left = 70 and right =
    // 200 give columns 1 to 3, and the last one is cut to 192..200 below.
    const int c0 = area.left >> 6, c1 = (area.right + 63) >> 6;
    const int r0 = area.top >> 6, r1 = (area.bottom + 63) >> 6;
    float b[4] = {}, l[4] = {}, out[4] = {};
    for (int row = r0; row < r1; ++row) {
        for (int col = c0; col < c1; ++col) {
            const int left = std::max(area.left, col * 64), right = std::min(area.right, col * 64 + 64);
            const int top = std::max(area.top, row * 64), bottom = std::min(area.bottom, row * 64 + 64);
            if (left >= right || top >= bottom)
                continue;
            const T* bp[4] = {};
            const T* lp[4] = {};
            float* sp[4] = {};
            for (int c = 0; c < n; ++c) {
                // All three cursors of a channel must move to the tile before their data pointers
                // are taken, and the pointers are fetched anew for each tile. A null pointer ends
                // the whole run, while tiles finished earlier keep their results.
                k.backdrop[c].switchTo(col, row);
                k.layer[c].switchTo(col, row);
                k.scratch[c].switchTo(col, row);
                bp[c] = reinterpret_cast<const T*>(k.backdrop[c].data());
                lp[c] = reinterpret_cast<const T*>(k.layer[c].data());
                sp[c] = reinterpret_cast<float*>(k.scratch[c].data());
                if (!bp[c] || !lp[c] || !sp[c])
                    return;  // a cursor outside its channel: the planes do not cover the area
            }
            // All channels of a pixel are read before any is written, since every pixel function
            // needs the complete colour.
            auto pixel = [&](int i) {
                for (int c = 0; c < n; ++c) {
                    b[c] = unit(bp[c][i]);
                    l[c] = unit(lp[c][i]);
                }
                F(b, l, out);
                for (int c = 0; c < n; ++c)
                    sp[c][i] = out[c];
            };
            const int width = right - left;
            // Rows of a full-width piece follow each other without a gap, so one index runs
            // through them. The last index is taken from bottom − 1 and right − 1 because the
            // exclusive edge 64 would wrap to 0 under the mask.
            if (width == 64) {
                const int first = (top & 63) * 64 + (left & 63);
                const int last = ((bottom - 1) & 63) * 64 + ((right - 1) & 63);
                for (int i = first; i <= last; ++i)
                    pixel(i);
            } else {
                int i = (top & 63) * 64 + (left & 63);
                // The inner loop has already moved i by width, so 64 − width leads to the start of
                // the next row: a piece 8 wide skips 56 samples.
                for (int y = top; y < bottom; ++y, i += 64 - width)
                    for (int x = left; x < right; ++x, ++i)
                        pixel(i);
            }
        }
    }
}

// The sample type must match what the planes really hold, because runTiles casts the tile data to
// it unchecked.
template <PixelFn F>
HslModeKernel::RunFn forType(int sampleType)
{
    switch (sampleType) {
    case ChannelU8: return runTiles<uint8_t, F>;
    case ChannelU16: return runTiles<uint16_t, F>;
    case ChannelF32: return runTiles<float, F>;
    default: return nullptr;
    }
}

// Has to agree with ChannelIds on which combinations exist and on channel order, as the pixel
// functions address channels by position.
HslModeKernel::RunFn runnerOf(HslMode mode, HslModel model, int type)
{
    switch (model) {
    case HslModel::Rgb:
        switch (mode) {
        case HslMode::Hue: return forType<yccRgb<Yc::Hue>>(type);
        case HslMode::Saturation: return forType<yccRgb<Yc::Saturation>>(type);
        case HslMode::Color: return forType<yccRgb<Yc::Color>>(type);
        case HslMode::Luminosity: return forType<yccRgb<Yc::Luminosity>>(type);
        case HslMode::DarkerColor: return forType<pickSide<true, 3, lumaRgb>>(type);
        case HslMode::LighterColor: return forType<pickSide<false, 3, lumaRgb>>(type);
        }
        break;
    case HslModel::Cmyk:
        switch (mode) {
        case HslMode::Hue: return forType<yccCmyk<Yc::Hue>>(type);
        case HslMode::Saturation: return forType<yccCmyk<Yc::Saturation>>(type);
        case HslMode::Color: return forType<yccCmyk<Yc::Color>>(type);
        case HslMode::Luminosity: return forType<yccCmyk<Yc::Luminosity>>(type);
        case HslMode::DarkerColor: return forType<pickCmyk<true>>(type);
        case HslMode::LighterColor: return forType<pickCmyk<false>>(type);
        }
        break;
    case HslModel::Lab:
        switch (mode) {
        case HslMode::Hue: return forType<labHueSat<true>>(type);
        case HslMode::Saturation: return forType<labHueSat<false>>(type);
        case HslMode::DarkerColor: return forType<pickLab<true>>(type);
        case HslMode::LighterColor: return forType<pickLab<false>>(type);
        default: return nullptr;
        }
    }
    return nullptr;
}

} // namespace

const int* HslModeKernel::ChannelIds(HslMode mode, HslModel model, int& n)
{
    // A name before :: is looked up among types and namespaces only, so ChannelIds here is not
    // this method, although the two share a name.
    static const int rgb[] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue};
    static const int cmy[] = {ChannelIds::Cyan, ChannelIds::Magenta, ChannelIds::Yellow, ChannelIds::Black};
    static const int lab[] = {ChannelIds::L, ChannelIds::A, ChannelIds::B};
    const bool whole = mode == HslMode::DarkerColor || mode == HslMode::LighterColor;
    switch (model) {
    case HslModel::Rgb: n = 3; return rgb;
    // Black is bound only when a side is taken whole.
    case HslModel::Cmyk: n = whole ? 4 : 3; return cmy;
    case HslModel::Lab:
        if (mode == HslMode::Color || mode == HslMode::Luminosity)
            break;
        n = 3;
        return lab;
    }
    n = 0;
    return nullptr;
}

HslModeKernel::HslModeKernel(HslMode mode, HslModel model, int sampleType)
    : mode_(mode), model_(model), run_(runnerOf(mode, model, sampleType))
{
}

bool HslModeKernel::Bind(const PixelPlane& backdropPlane, const PixelPlane& layerPlane, PixelPlane& scratchPlane)
{
    int n = 0;
    const int* ids = ChannelIds(mode_, model_, n);
    if (!run_ || !ids)
        return false;
    // Every channel is checked before any cursor is set, so a failed Bind leaves an earlier
    // binding and channelCount as they were.
    for (int c = 0; c < n; ++c)
        if (!backdropPlane.hasChannel(ids[c]) || !layerPlane.hasChannel(ids[c]) || !scratchPlane.hasChannel(ids[c]))
            return false;
    for (int c = 0; c < n; ++c) {
        backdrop[c].setChannel(backdropPlane.channel(ids[c]));
        layer[c].setChannel(layerPlane.channel(ids[c]));
        scratch[c].setChannel(scratchPlane.channelRW(ids[c]));
    }
    channelCount = n;
    return true;
}

void HslModeKernel::Run(const IRect& area)
{
    if (run_ && channelCount > 0 && !area.isEmpty())
        run_(*this, area);
}

} // namespace Orvex::Document
