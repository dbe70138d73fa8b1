/*
 * Supplies the 6000 x 4000 picture that the format benchmarks share, as packed bytes and as a
 * tiled plane. The bytes come from the decoded landscape file, mirrored to fill the frame, or from
 * a formula when that file cannot be opened. The plane is filled from those bytes, so both hold
 * the same pixels. Each is a function-local static: the first call pays for building it, and a
 * benchmark must make that call before its timed loop.
 */
#include "bench_photo.h"

#include "formats/jpeg/JpegFileStruct.h"
#include "storage/PlaneTransfer.h"

#include <QFile>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace formatbench {

namespace {

// The landscape photograph of the test files, decoded; empty when it is missing.
std::vector<unsigned char> landscape(int& w, int& h)
{
    using namespace Orvex::DataStorage;
    QFile file(QStringLiteral(ORVEX_TESTDATA_DIR "/jpeg/exif-orientation/Landscape_1.jpg"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Orvex::Document::FileFormat::JpegFileStruct jpeg(&file, 0);
    jpeg.SaveMarkers(true, false);
    PixelPlane plane;
    jpeg.DecodeImage(plane, 1, false, 1, nullptr);
    w = plane.width();
    h = plane.height();
    std::vector<unsigned char> rgb(size_t(w) * h * 3);
    tGetData(plane, plane.rect(), rgb.data(), 0, PixelFormat(0x1Cu, ChannelU8));
    return rgb;
}

}  // namespace

const std::vector<unsigned char>& photoRgb()
{
    static const std::vector<unsigned char> rgb = [] {
        std::vector<unsigned char> v(size_t(kWidth) * kHeight * 3);
        int w = 0, h = 0;
        const std::vector<unsigned char> real = landscape(w, h);
        if (!real.empty()) {
            for (int y = 0; y < kHeight; ++y) {
                // Odd tiles run backwards so that neighbouring tiles meet on equal pixels and no
                // false edge appears. With h = 1200, y = 1199 and y = 1200 both read row 1199, and
                // y = 2400 reads row 0 again.
                const int ty = (y / h) % 2 ? h - 1 - y % h : y % h;
                for (int x = 0; x < kWidth; ++x) {
                    const int tx = (x / w) % 2 ? w - 1 - x % w : x % w;
                    std::memcpy(&v[(size_t(y) * kWidth + x) * 3], &real[(size_t(ty) * w + tx) * 3], 3);
                }
            }
            return v;
        }
        uint32_t state = 12345;
        auto noise = [&state] {
            // The unsigned product wraps by definition, so the sequence is the same on every run;
            // it is drawn once per sample, so changing the loop order changes the picture.
            state = state * 1664525u + 1013904223u;
            return int((state >> 24) % 9) - 4;  // +-4 levels, a sensor's grain
        };
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const double sky = 0.55 + 0.35 * std::sin(x * 0.0011 + y * 0.0007) * std::cos(y * 0.0013);
                const double texture = 0.08 * std::sin(x * 0.09) * std::sin(y * 0.07 + x * 0.013);
                const bool object = ((x / 700) + (y / 500)) % 3 == 0;
                for (int c = 0; c < 3; ++c) {
                    double v0 = sky * (0.8 + 0.1 * c) + texture;
                    if (object)
                        v0 = 0.3 + 0.2 * c + 0.5 * texture;
                    // With these amplitudes samples stay within about 16 to 253; the clamp matters
                    // once an amplitude is raised.
                    const int s = int(v0 * 255) + noise();
                    v[(size_t(y) * kWidth + x) * 3 + size_t(c)] = (unsigned char)(s < 0 ? 0 : s > 255 ? 255 : s);
                }
            }
        return v;
    }();
    return rgb;
}

const Orvex::DataStorage::PixelPlane& photoPlane()
{
    using namespace Orvex::DataStorage;
    static const PixelPlane plane = [] {
        PixelPlane p(0x1Cu, ChannelU8, ISize(kWidth, kHeight));
        tSetData(p, p.rect(), photoRgb().data(), 0, PixelFormat(0x1Cu, ChannelU8));
        return p;
    }();
    return plane;
}

}  // namespace formatbench
