#pragma once
// RawDeveloper: the development of unpacked sensor data into a 16-bit red, green, blue and
// transparency plane: linearisation (the range from the black to the white level onto 0..1), white
// balance, demosaicing, the balance taken out again, highlights pulled towards neutral, camera
// colours to linear ProPhoto, the tone curve, ProPhoto to sRGB and the sRGB encoding. Four-colour
// (GMCY) sensors go from their four colours to ProPhoto directly, highlights as they are. Bands of
// 64 rows go to the job pool, each with a padded window of its own. Non-square pixels are
// stretched between the balance and the highlights: the camera values then go through a float
// plane that is resampled before they are finished. The stages run one after the other on each
// tile's window rather than each over the whole plane; the record's linearisation and tone-curve
// tables must be built first (RawKernels.h).
//
// linear: ends in linear sRGB without the tone curve (what raw converters' linear output gives),
// for comparisons; the editor never asks for it.
// Failures: FileFormatError "Canceled by user" from the progress record; the plane then holds the
// bands already written.

#include "formats/framework/FormatProgress.h"
#include "formats/raw/detail/CameraSensor.h"
#include "formats/raw/detail/RawKernels.h"
#include "formats/raw/detail/RawScale.h"
#include "storage/PixelPlane.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

// The unpacked samples: raw_image (1 value a site) or a full-colour image (3 or 4 values).
struct SensorSamples
{
    const uint16_t* data = nullptr;
    int valuesPerSite = 1;
    int pitch = 0;  // values per row
};

class RawDeveloper
{
public:
    RawDeveloper(const CameraSensor& sensor, const SensorSamples& samples, bool linear = false);
    // The developed plane, stretched by scale (non-square pixels) once the balance is out.
    void Develop(DataStorage::PixelPlane& plane, const ScaleFactors& scale, ProgressData* progress);

private:
    struct Workspace;
    // A tile's pixels in the target's format: their address, and the bytes from row to row.
    using TileMaker = std::function<const void*(const IRect&, Workspace&, int& strideBytes)>;
    void runTiles(DataStorage::PixelPlane& target, const DataStorage::PixelFormat& format, ProgressData* progress,
                  const TileMaker& make) const;
    const float* cameraTile(const IRect& tile, Workspace& w, size_t& stride) const;
    void finishRows(const float* camera, size_t stride, int width, int rows, std::vector<uint16_t>& out) const;
    void finishPixel(float* camera, uint16_t* out) const;
    void colorWindow(const IRect& tile, std::vector<float>& rgb) const;
    void uprightWindow(const IRect& tile, std::vector<float>& rgb) const;
    void developRotated(ProgressData* progress);
    void readStaggered(int rowsPerRow, std::vector<float>& mosaic, std::vector<uint8_t>& colours) const;

    // The stages, on a tile's window or a pixel at a time.
    void ReadRafImage(std::vector<float>& mosaic, std::vector<uint8_t>& colours) const;
    void ReadDirectRafImage(std::vector<float>& mosaic, std::vector<uint8_t>& colours) const;
    void LinearizeRaw(const IRect& tile, int pad, Workspace& w) const;
    void ApplyWhiteBalance(std::vector<float>& mosaic, const std::vector<uint8_t>& colours) const;
    void RemoveWhiteBalance(float* values, size_t stride, int width, int rows, int k) const;
    void NeutralizeHighlights(float* camera) const;
    void ConvertCameraToProPhoto(const float* camera, float* pp) const;
    void SetToneCurve(float* pp) const;
    void ConvertProPhotoToSRGB(const float* pp, float* srgb) const;
    void SetGamma(const float* srgb, uint16_t* out) const;

    const CameraSensor& m_s;
    SensorSamples m_samples;
    bool m_linear;
    float m_toProPhoto[3][3], m_fromProPhoto[3][3], m_toSRGB[3][3];
    float m_toProPhoto4[3][4];  // four-colour camera -> ProPhoto
    ProcessingLinearize m_linearize;
    ProcessingWhiteBalance m_apply[4], m_remove[4];
    ProcessingToneCurve m_tone;
    ProcessingGamma m_gamma;
    std::vector<float> m_upright;  // a rotated sensor's demosaiced, upright camera colours
};

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
