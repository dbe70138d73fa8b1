#pragma once
// HdrFileStruct: one Radiance picture over a big-endian stream: the magic line, the header lines
// (FORMAT, EXPOSURE, PRIMARIES, comments and other keys, kept for the metadata), the resolution
// line with its eight orientations, the scanline codec the data needs (flat, new-form or old-form
// run-length), the decoding passes (full, reduced, full with a preview) and the writer.
//
// Decoded planes are float red, green, blue and transparency (1.0), oriented; Decode* apply the
// tone step of HdrCorrection.h unless asked for the raw samples. Sizes are checked against
// LargestDocument and against the bytes the file still holds before anything is allocated; a
// scanline that cannot be read in full is "Read error!". One thread at a time.

#include "formats/framework/BaseReadWrite.h"
#include "formats/framework/FormatProgress.h"
#include "storage/PixelPlane.h"

#include <QByteArray>
#include <QHash>
#include <QVariant>

#include <utility>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

class HdrFileStruct : public BaseReadWrite
{
public:
    explicit HdrFileStruct(QIODevice* device);
    ~HdrFileStruct() override;

    // False when the first 11 bytes are not the magic line.
    static bool HasMagic(QIODevice* device);

    // From byte 11 up to the empty line ("Read error!" when the file ends first).
    void ReadHeader();
    // False for an invalid line (unknown axes, no decimal counts, a line feed too early).
    bool ReadResolution();
    // Binds the codec for the rows that follow the resolution line.
    void ChooseCodec();

    // Every factor-th scanline and pixel; raw leaves out the tone step.
    void DecodeReduced(DataStorage::PixelPlane& plane, int factor, ProgressData* progress, bool raw = false);
    // The full plane and a preview reduced so that a side stays at least previewSide.
    void DecodeWithPreview(DataStorage::PixelPlane& plane, DataStorage::PixelPlane& preview, int previewSide,
                           ProgressData* progress);

    // The header with the software name and the rows, run-length coded where the width allows.
    void Write(const DataStorage::PixelPlane& plane, const QByteArray& software, ProgressData* progress);

    // Whether the header's primaries and white point are the defaults (within 0.003).
    bool DefaultColorimetry() const;

    int width = 0;   // of the picture (after orientation)
    int height = 0;
    int scanlines = 0;  // S: rows of the stored raster
    int scanlineLength = 0;  // L
    quint16 orientation = 1;
    double xResolution = 72;
    double yResolution = 72;
    int resolutionUnit = 2;
    int xyze = 0;
    double exposure = 0;
    float primaries[3][3] = {{0.64f, 0.33f, 1.0f}, {0.29f, 0.60f, 1.0f}, {0.15f, 0.06f, 1.0f}};
    float white[3] = {0.333f, 0.333f, 1.0f};
    // The "IFD0" entries, in header order.
    std::vector<std::pair<QByteArray, QVariant>> entries;

private:
    void headerLine(const QByteArray& line);
    void setEntry(const QByteArray& key, const QVariant& value);
    void checkDataFits() ;
    void decode(DataStorage::PixelPlane* full, DataStorage::PixelPlane* reduced, int factor, bool raw,
                ProgressData* progress);

    // where each key sits in entries: a header may hold very many lines
    QHash<QByteArray, size_t> m_entryAt;
    bool m_flat = false;
    bool m_newRle = false;
};

// RGBE to float: 0 for a zero exponent, else the middle of the mantissa's step, (mantissa + 0.5) ×
// 2^(e − 136), as Radiance reads it.
void RgbeToFloat(const quint8* rgbe, float* rgb);
// Float to RGBE as Radiance writes it: the largest sample's exponent, mantissas scaled by
// 255.9999 and truncated.
void FloatToRgbe(const float* rgb, quint8* rgbe);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
