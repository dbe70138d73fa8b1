#include "formats/raw/detail/RawDeveloper.h"

#include "formats/framework/BandTransfer.h"
#include "formats/framework/FileFormatBase.h"
#include "formats/raw/detail/BayerDemosaic.h"
#include "formats/raw/detail/GmcyDemosaic.h"
#include "formats/raw/detail/RawColorSpace.h"
#include "formats/raw/detail/XTransDemosaic.h"
#include "foundation/JobsPool.h"
#include "storage/ChannelId.h"

#include <algorithm>
#include <atomic>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

using namespace DataStorage;

namespace {

constexpr int kBand = 64;
constexpr int kTileWidth = 512;
constexpr int kPad = std::max({BayerDemosaic::Margin, XTransDemosaic::Margin, GmcyDemosaic::Margin}) + 1;

// A repeat by the pattern's period past the edges keeps every padded site on the colour the
// pattern gives it.
inline int Reflect(int i, int n, int period)
{
    if (n < period)
        return std::clamp(i, 0, n - 1);
    if (i < 0)
        return (i % period + period) % period;
    if (i >= n)
        return i - (i - n + period) / period * period;
    return i;
}

void ToFloat(const Mat3& m, float (&out)[3][3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = float(m.m[i][j]);
}

inline void Apply(const float (&m)[3][3], const float* in, float* out)
{
    const float a = in[0], b = in[1], c = in[2];
    for (int i = 0; i < 3; ++i)
        out[i] = m[i][0] * a + m[i][1] * b + m[i][2] * c;
}

// A plane of the channels in mask, every tile of them allocated before the bands are written
// into it from several threads.
PixelPlane allocated(unsigned mask, ChannelType type, const ISize& size)
{
    PixelPlane plane(mask, type, size);
    for (ChannelId id = 0; id < 31; ++id)
        if (mask & (1u << id))
            plane.channelRW(id);
    return plane;
}

}  // namespace

// One chunk's buffers, kept from band to band.
struct RawDeveloper::Workspace
{
    explicit Workspace(const CameraSensor& s) : demosaic(s.cfa), xtrans(s.xtransCfa), gmcy(s.cfa) {}
    std::vector<float> mosaic, rgb;
    std::vector<uint8_t> colours;  // of the mosaic's sites
    BayerDemosaic demosaic;
    XTransDemosaic xtrans;
    GmcyDemosaic gmcy;
    std::vector<uint16_t> out;
};

RawDeveloper::RawDeveloper(const CameraSensor& sensor, const SensorSamples& samples, bool linear)
    : m_s(sensor), m_samples(samples), m_linear(linear), m_linearize(sensor), m_tone{&sensor.toneCurveTable},
      m_gamma(DataStorage::ColorSpace_sRGB::Instance().gammaFunction())
{
    const Mat3& pcsToProPhoto = DataStorage::ColorSpace_ProPhoto::Instance().fromPcs();
    const Mat3 c = sensor.monochrome ? Mat3::Identity() : pcsToProPhoto * sensor.cameraToPcs;
    ToFloat(c, m_toProPhoto);
    ToFloat(Invert(c), m_fromProPhoto);
    ToFloat(DataStorage::ColorSpace_sRGB::Instance().fromPcs() * DataStorage::ColorSpace_ProPhoto::Instance().toPcs(),
            m_toSRGB);
    const Mat34 c4 = pcsToProPhoto * sensor.cameraToPcs4;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            m_toProPhoto4[i][j] = float(c4.m[i][j]);
    for (size_t i = 0; i < 4; ++i) {
        const float m = sensor.monochrome ? 1.0f : sensor.multipliers[i];
        m_apply[i].multiplier = m;
        m_remove[i].multiplier = 1.0f / m;
    }
}

// The tile's mosaic with pad sites around it as linear values, and the colour of each site.
void RawDeveloper::LinearizeRaw(const IRect& tile, int pad, Workspace& w) const
{
    const int W = m_s.width, H = m_s.height, ww = tile.width() + 2 * pad, wh = tile.height() + 2 * pad;
    w.mosaic.resize(size_t(ww) * size_t(wh));
    w.colours.resize(w.mosaic.size());
    for (int wy = 0; wy < wh; ++wy) {
        const int y = Reflect(tile.top + wy - pad, H, m_s.Period());
        const uint16_t* row = m_samples.data + size_t(y + m_s.topMargin) * size_t(m_samples.pitch);
        const size_t at = size_t(wy) * size_t(ww);
        for (int wx = 0; wx < ww; ++wx) {
            const int x = Reflect(tile.left + wx - pad, W, m_s.Period());
            const int c = m_s.ColorAt(x, y);
            w.mosaic[at + size_t(wx)] = m_linearize(row[x + m_s.leftMargin], c);
            w.colours[at + size_t(wx)] = uint8_t(c);
        }
    }
}

// Each mosaic site times its colour's multiplier, for the demosaicing.
void RawDeveloper::ApplyWhiteBalance(std::vector<float>& mosaic, const std::vector<uint8_t>& colours) const
{
    for (size_t i = 0; i < mosaic.size(); ++i)
        mosaic[i] = m_apply[colours[i]](mosaic[i]);
}

// The multipliers divided out of demosaiced values, k a pixel (3, or 4 of a four-colour sensor).
void RawDeveloper::RemoveWhiteBalance(float* values, size_t stride, int width, int rows, int k) const
{
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < width; ++x) {
            float* p = values + (size_t(r) * stride + size_t(x)) * size_t(k);
            for (int c = 0; c < k; ++c)
                p[c] = m_remove[c](p[c]);
        }
}

// Full-colour samples as camera values, as many a pixel as finishRows takes (three, or a
// four-colour camera's four).
void RawDeveloper::colorWindow(const IRect& tile, std::vector<float>& values) const
{
    const int W = tile.width(), k = m_samples.valuesPerSite;
    const size_t n = m_s.gmcy ? 4 : 3;
    values.resize(size_t(W) * size_t(tile.height()) * n);
    for (int r = 0; r < tile.height(); ++r) {
        const uint16_t* row = m_samples.data + size_t(tile.top + r + m_s.topMargin) * size_t(m_samples.pitch);
        float* out = &values[size_t(r) * size_t(W) * n];
        for (int x = 0; x < W; ++x) {
            const uint16_t* site = row + size_t(tile.left + x + m_s.leftMargin) * size_t(k);
            for (size_t c = 0; c < n; ++c)
                out[size_t(x) * n + c] = m_s.monochrome ? m_linearize(site[0], 0) : m_linearize(site[c], int(c));
        }
    }
}

void RawDeveloper::uprightWindow(const IRect& tile, std::vector<float>& rgb) const
{
    const int W = tile.width();
    rgb.resize(size_t(W) * size_t(tile.height()) * 3);
    for (int r = 0; r < tile.height(); ++r)
        std::copy_n(&m_upright[(size_t(tile.top + r) * size_t(m_s.width) + size_t(tile.left)) * 3], size_t(W) * 3,
                    &rgb[size_t(r) * size_t(W) * 3]);
}

// The stored samples of a rotated sensor as linear values on the staggered plane, stored row
// `row` (from the margins) being staggered row `row` / rowsPerRow.
void RawDeveloper::readStaggered(int rowsPerRow, std::vector<float>& mosaic, std::vector<uint8_t>& colours) const
{
    const RafGeometry& g = m_s.raf;
    mosaic.assign(size_t(g.width) * size_t(g.height), 0.0f);
    colours.assign(mosaic.size(), 0);
    for (int row = 0; row < g.height * rowsPerRow; ++row) {
        const uint16_t* in = m_samples.data + size_t(row + g.top) * size_t(m_samples.pitch) + size_t(g.left);
        for (int column = 0; column < g.columns; ++column) {
            int y, x;
            g.Place(row, column, &y, &x);
            const int c = g.ColorAt(x, y);
            const size_t at = size_t(y) * size_t(g.width) + size_t(x);
            mosaic[at] = m_linearize(in[column], c);
            colours[at] = uint8_t(c);
        }
    }
}

// LibRaw's Fuji layout: two stored rows interleave into one staggered row.
void RawDeveloper::ReadRafImage(std::vector<float>& mosaic, std::vector<uint8_t>& colours) const
{
    readStaggered(2, mosaic, colours);
}

// Otherwise a stored row is a staggered row, sample for sample.
void RawDeveloper::ReadDirectRafImage(std::vector<float>& mosaic, std::vector<uint8_t>& colours) const
{
    readStaggered(1, mosaic, colours);
}

// A rotated sensor: its samples as the staggered plane (balanced), demosaiced there and turned
// upright, for the tiles to finish.
void RawDeveloper::developRotated(ProgressData* progress)
{
    const RafGeometry& g = m_s.raf;
    std::vector<float> mosaic;
    std::vector<uint8_t> colours;
    if (g.layout)
        ReadRafImage(mosaic, colours);
    else
        ReadDirectRafImage(mosaic, colours);
    ApplyWhiteBalance(mosaic, colours);
    colours = std::vector<uint8_t>();
    CheckCanceled(progress);
    std::vector<float> rgb(mosaic.size() * 3);
    DemosaicRafImage(g.width, g.height, g, mosaic.data(), rgb.data(), [&] { CheckCanceled(progress); });
    mosaic = std::vector<float>();
    CheckCanceled(progress);
    m_upright.resize(size_t(g.uprightWidth) * size_t(g.uprightHeight) * 3);
    RotateRafImage(g, rgb.data(), m_upright.data(), [&] { CheckCanceled(progress); });
    CheckCanceled(progress);
}

// Bright camera values (balance taken out) blended in ProPhoto towards the neutral (4, 4, 4),
// more the brighter they are.
void RawDeveloper::NeutralizeHighlights(float* p) const
{
    const float s = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
    if (!(s > 1.5f))
        return;
    const float d = s - 1.5f;
    const float q = 1.0f / (1.0f + 0.5f * d * d);
    const float g[3] = {p[0], p[1] * (1.0f + d / 1.5f), p[2]};
    float pp[3];
    Apply(m_toProPhoto, g, pp);
    for (float& v : pp)
        v = 4.0f - (4.0f - v) * q;
    Apply(m_fromProPhoto, pp, p);
}

// Camera values (three, or a four-colour sensor's four) to linear ProPhoto.
void RawDeveloper::ConvertCameraToProPhoto(const float* camera, float* pp) const
{
    if (!m_s.gmcy) {
        Apply(m_toProPhoto, camera, pp);
        return;
    }
    for (int i = 0; i < 3; ++i) {
        float v = 0;
        for (int j = 0; j < 4; ++j)
            v += m_toProPhoto4[i][j] * camera[j];
        pp[i] = v;
    }
}

void RawDeveloper::SetToneCurve(float* pp) const
{
    for (int c = 0; c < 3; ++c)
        pp[c] = m_tone(pp[c]);
}

// Linear ProPhoto to linear sRGB pinned into [0, 1].
void RawDeveloper::ConvertProPhotoToSRGB(const float* pp, float* srgb) const
{
    Apply(m_toSRGB, pp, srgb);
    for (int c = 0; c < 3; ++c)
        srgb[c] = PinUnit(srgb[c]);
}

// The encoded 16-bit pixel, opaque (the linear development keeps the values linear).
void RawDeveloper::SetGamma(const float* srgb, uint16_t* out) const
{
    for (int c = 0; c < 3; ++c)
        out[c] = m_linear ? uint16_t(srgb[c] * 65535.0f) : m_gamma(srgb[c]);
    out[3] = 65535;
}

// Camera values (balance taken out) to the finished 16-bit pixel.
void RawDeveloper::finishPixel(float* camera, uint16_t* out) const
{
    if (!m_s.monochrome && !m_s.gmcy)
        NeutralizeHighlights(camera);
    float pp[3], srgb[3];
    ConvertCameraToProPhoto(camera, pp);
    if (!m_linear)
        SetToneCurve(pp);
    ConvertProPhotoToSRGB(pp, srgb);
    SetGamma(srgb, out);
}

// The tile's camera values: three a pixel with the balance taken out, or a four-colour sensor's
// four as demosaiced (their balance comes out on the way to ProPhoto). Pixel (x, r) of the tile
// lies at the result plus (r * stride + x) values per pixel.
const float* RawDeveloper::cameraTile(const IRect& tile, Workspace& w, size_t& stride) const
{
    const int W = tile.width(), rows = tile.height();
    if (m_s.fullColor) {
        stride = size_t(W);
        colorWindow(tile, w.rgb);
        return w.rgb.data();
    }
    const int k = m_s.gmcy ? 4 : 3;
    float* camera;
    if (!m_upright.empty()) {
        stride = size_t(W);
        uprightWindow(tile, w.rgb);
        camera = w.rgb.data();
    } else {
        const int ww = W + 2 * kPad, wh = rows + 2 * kPad;
        LinearizeRaw(tile, kPad, w);
        ApplyWhiteBalance(w.mosaic, w.colours);
        w.rgb.resize(size_t(ww) * size_t(wh) * size_t(k));
        const int x0 = tile.left - kPad, y0 = tile.top - kPad;
        if (m_s.gmcy)
            w.gmcy.DemosaicGMCYImage(ww, wh, x0, y0, w.mosaic.data(), w.rgb.data());
        else if (m_s.xtrans)
            w.xtrans.DemosaicXTransImage(ww, wh, x0, y0, w.mosaic.data(), w.rgb.data());
        else
            w.demosaic.DemosaicBayerImage(ww, wh, x0, y0, w.mosaic.data(), w.rgb.data());
        stride = size_t(ww);
        camera = &w.rgb[(size_t(kPad) * size_t(ww) + size_t(kPad)) * size_t(k)];
    }
    // The balance only served the demosaicing (the rotated sensor's too).
    RemoveWhiteBalance(camera, stride, W, rows, k);
    return camera;
}

// Camera values laid out as cameraTile gives them to the finished 16-bit pixels of rows x width.
void RawDeveloper::finishRows(const float* camera, size_t stride, int width, int rows, std::vector<uint16_t>& out) const
{
    const size_t k = m_s.gmcy ? 4 : 3;
    out.resize(size_t(width) * size_t(rows) * 4);
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < width; ++x) {
            float p[4];
            std::copy_n(camera + (size_t(r) * stride + size_t(x)) * k, k, p);
            finishPixel(p, &out[(size_t(r) * size_t(width) + size_t(x)) * 4]);
        }
}

void RawDeveloper::runTiles(PixelPlane& target, const PixelFormat& format, ProgressData* progress,
                            const TileMaker& make) const
{
    const int W = target.width(), H = target.height();
    const int across = (W + kTileWidth - 1) / kTileWidth;
    const unsigned tiles = unsigned((H + kBand - 1) / kBand * across);
    std::atomic<bool> cancelled{false};
    if (progress)
        progress->SetStepCount(int(tiles));
    JobsPool::parallelFor(0, tiles, [&](unsigned a, unsigned b) {
        PlaneBandWriter writer(target, format);
        Workspace work(m_s);
        for (unsigned t = a; t < b && !cancelled; ++t) {
            const int x0 = int(t) % across * kTileWidth, y0 = int(t) / across * kBand;
            const IRect tile(x0, y0, std::min(W, x0 + kTileWidth), std::min(H, y0 + kBand));
            int strideBytes = 0;
            const void* data = make(tile, work, strideBytes);
            writer.Write(tile, data, strideBytes);
            if (progress) {
                progress->step();
                if (progress->IsCanceled())
                    cancelled = true;
            }
        }
        writer.Flush();
    });
    CheckCanceled(progress);
}

void RawDeveloper::Develop(PixelPlane& plane, const ScaleFactors& scale, ProgressData* progress)
{
    if (m_s.fujiWidth > 0 && !m_s.fullColor)
        developRotated(progress);
    const unsigned mask = (1u << ChannelIds::Red) | (1u << ChannelIds::Green) | (1u << ChannelIds::Blue) |
                          (1u << ChannelIds::Alpha);
    const PixelFormat format(mask, ChannelU16);
    if (scale.Identity()) {
        PixelPlane result = allocated(mask, ChannelU16, ISize(m_s.width, m_s.height));
        runTiles(result, format, progress, [this](const IRect& tile, Workspace& w, int& strideBytes) {
            size_t stride = 0;
            const float* camera = cameraTile(tile, w, stride);
            finishRows(camera, stride, tile.width(), tile.height(), w.out);
            strideBytes = tile.width() * 8;
            return static_cast<const void*>(w.out.data());
        });
        plane.swap(result);
        return;
    }
    // Non-square pixels: the camera values are stretched in linear light before the highlights,
    // the colour conversions and the encodings, then finished at the new size.
    const unsigned cameraMask = m_s.gmcy ? (1u << ChannelIds::Cyan) | (1u << ChannelIds::Magenta) |
                                               (1u << ChannelIds::Yellow) | (1u << ChannelIds::Black)
                                         : (1u << ChannelIds::Red) | (1u << ChannelIds::Green) | (1u << ChannelIds::Blue);
    const PixelFormat cameraFormat(cameraMask, ChannelF32);
    const int k = cameraFormat.count();
    PixelPlane camera = allocated(cameraMask, ChannelF32, ISize(m_s.width, m_s.height));
    SetProgressFraction(progress, 0.45);
    runTiles(camera, cameraFormat, progress, [this, k](const IRect& tile, Workspace& w, int& strideBytes) {
        size_t stride = 0;
        const float* values = cameraTile(tile, w, stride);
        strideBytes = int(stride) * k * int(sizeof(float));
        return static_cast<const void*>(values);
    });
    SetProgressFraction(progress, 0.1);
    ScaleRaw(camera, scale, progress);
    PixelPlane result = allocated(mask, ChannelU16, ISize(camera.width(), camera.height()));
    SetProgressFraction(progress, 0.45);
    const PlaneBandReader reader(camera, cameraFormat);
    runTiles(result, format, progress, [&](const IRect& tile, Workspace& w, int& strideBytes) {
        w.rgb.resize(size_t(tile.width()) * size_t(tile.height()) * size_t(k));
        reader.Read(tile, w.rgb.data(), tile.width() * k * int(sizeof(float)));
        finishRows(w.rgb.data(), size_t(tile.width()), tile.width(), tile.height(), w.out);
        strideBytes = tile.width() * 8;
        return static_cast<const void*>(w.out.data());
    });
    plane.swap(result);
}

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
