// Every LUT file writer (.cube, .3dl, Hald image) under paths of any characters: a good save reads
// back as the table it wrote and leaves nothing beside the file; a full disk, a read-only target or
// folder and a missing folder are reported and leave the old file as it was, without a temporary.

#include "lut_test_tables.h"
#include "save_obstacle.h"

#include "filters/adjustments/lut/LutFiles.h"
#include "filters/adjustments/lut/LutHald.h"
#include "filters/adjustments/lut/LutTable.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <cmath>
#include <functional>

using namespace Orvex::Document;

namespace {

using LutTest::curvedGrid;

struct Writer
{
    const char* what;
    const char* file;
    int nodes;
    std::function<bool(const LutParams&, const QString&)> write;
    // The largest difference between the table and what the written file gives back.
    std::function<double(const cLUT_1D3_3D&, const QString&)> readBack;
    double tolerance;
};

double gridDifference(const cLUT_1D3_3D& a, const cLUT_1D3_3D& b)
{
    if (a.grid.values().size() != b.grid.values().size())
        return 1e9;
    double worst = 0;
    for (size_t i = 0; i < a.grid.values().size(); ++i)
        worst = std::max(worst, double(std::fabs(a.grid.values()[i] - b.grid.values()[i])));
    return worst;
}

double lutFileDifference(const cLUT_1D3_3D& table, const QString& path, bool cube)
{
    QFile f(path);
    LutParams back;
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text) || !(cube ? readLUTCube(f, back) : readLUT3dl(f, back)))
        return 1e9;
    return gridDifference(table, *back.table);
}

// Pixel r + g n + b n^2 of the image holds node (r, g, b) in 8 bits.
double haldDifference(const cLUT_1D3_3D& table, const QString& path)
{
    const QImage image(path);
    const int n = table.grid.geometry().size, side = image.width();
    if (image.isNull() || side * side != n * n * n)
        return 1e9;
    double worst = 0;
    const std::vector<float>& v = table.grid.values();
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b) {
                const int p = r + g * n + b * n * n;
                const QRgb px = image.pixel(p % side, p / side);
                const size_t at = size_t((r * n + g) * n + b) * 3;
                const double got[3] = {qRed(px) / 255.0, qGreen(px) / 255.0, qBlue(px) / 255.0};
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::fabs(got[c] - double(v[at + size_t(c)])));
            }
    return worst;
}

const Writer kWriters[] = {
    {"cube", "w\xc3\xa4rm \xe2\x9c\x93.cube", 17, writeLUTFile,
     [](const cLUT_1D3_3D& t, const QString& p) { return lutFileDifference(t, p, true); }, 5e-7 + 1e-7}, // six decimals, read as floats
    {"3dl", "\xd0\xbb\xd1\x83\xd1\x82 #1.3dl", 17, writeLUTFile,
     [](const cLUT_1D3_3D& t, const QString& p) { return lutFileDifference(t, p, false); }, 0.5 / 4095 + 1e-6},
    {"Hald image", "hald \xc3\xa9t\xc3\xa9.png", 64, // the Hald level 8
     [](const LutParams& p, const QString& path) {
         return writeHaldImage(path, haldImageOf(p.table.get(), 8, nullptr), nullptr);
     },
     haldDifference, 0.5 / 255 + 1e-6},
};

} // namespace

TEST(LutFileSaving, EveryWriterReplacesTheTargetOnlyWithACompleteFile)
{
    for (const Writer& w : kWriters) {
        LutParams p;
        p.title = QStringLiteral("Caf\u00e9 \u2713");
        p.table = curvedGrid(w.nodes);
        for (SaveObstacle obstacle : kSaveObstacles) {
            SCOPED_TRACE(std::string(w.what) + ", " + obstacleName(obstacle));
            SaveScene scene(QStringLiteral("\u0141uty \u00fcn\u00ef"), QString::fromUtf8(w.file), obstacle);
            if (!scene.holds())
                continue;
            const bool saved = scene.run([&] { return w.write(p, scene.path()); }, 4096);
            if (scene.expectOutcome(saved)) {
                EXPECT_LE(w.readBack(*p.table, scene.path()), w.tolerance);
            }
        }
    }
}
