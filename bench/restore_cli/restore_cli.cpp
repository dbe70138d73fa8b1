// restore_cli --engine general|small|line|spot|patch --image IN.png --mask MASK.png --out OUT.png
//             [--live] [--no-coarsening] [--patch-size N] [--num-points N] [--sregion N] [--levinten]
//
// Loads the image into an 8-bit RGB plane, marks the stroke map where the mask is non-zero, labels
// the marked regions and runs the engine once per region as the filter's area run does (the
// region marked with 4, the other regions staying 1 and so protected), writes the result and
// prints wall time and peak memory. Exit codes: 0 done, 1 bad input or failed run, 2 engine not
// built yet.

#include "algorithms/region/ConnectedComponents.h"
#include "foundation/ProgressData.h"
#include "restore/PentimoreCore.h"
#include "restore/RestoreContext.h"
#include "restore/WorkBuffers.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using Orvex::Document::Filters::RestoreContext;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: restore_cli --engine general|small|line|spot|patch --image IN.png --mask MASK.png "
                         "--out OUT.png [--live] [--no-coarsening] [--patch-size N] [--num-points N] [--sregion N] "
                         "[--levinten]\n");
    return 1;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "restore_cli: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::string engine, imagePath, maskPath, outPath;
    bool live = false;
    RestoreContext filter;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--engine" && value(engine)) {
        } else if (a == "--image" && value(imagePath)) {
        } else if (a == "--mask" && value(maskPath)) {
        } else if (a == "--out" && value(outPath)) {
        } else if (a == "--live") {
            live = true;
        } else if (a == "--no-coarsening") {
            filter.coarsening = false;
        } else if (a == "--levinten") {
            filter.params.levinten = true;
        } else if (a == "--patch-size" && value(v)) {
            filter.params.patchSize = std::atoi(v.c_str());
        } else if (a == "--num-points" && value(v)) {
            filter.params.numPoints = std::atoi(v.c_str());
        } else if (a == "--sregion" && value(v)) {
            filter.params.sRegion = std::atoi(v.c_str());
        } else {
            return usage();
        }
    }
    if (engine.empty() || imagePath.empty() || maskPath.empty() || outPath.empty())
        return usage();
    if (engine == "small" || engine == "line" || engine == "spot" || engine == "patch") {
        std::fprintf(stderr, "restore_cli: engine not built yet: %s\n", engine.c_str());
        return 2;
    }
    if (engine != "general")
        return fail("unknown engine: " + engine);

    if (!QFileInfo::exists(QString::fromStdString(imagePath)))
        return fail("missing image file: " + imagePath);
    if (!QFileInfo::exists(QString::fromStdString(maskPath)))
        return fail("missing mask file: " + maskPath);
    QImage image(QString::fromStdString(imagePath));
    if (image.isNull())
        return fail("cannot read image: " + imagePath);
    QImage mask(QString::fromStdString(maskPath));
    if (mask.isNull())
        return fail("cannot read mask: " + maskPath);
    if (mask.size() != image.size())
        return fail("mask size differs from the image size");
    image = image.convertToFormat(QImage::Format_RGB888);
    mask = mask.convertToFormat(QImage::Format_Grayscale8);

    const ISize size(image.width(), image.height());
    const IRect full(0, 0, size.width, size.height);
    PixelPlane plane(PixelFormat(0x1cu, ChannelU8), size);
    tSetData(plane, full, image.constBits(), int(image.bytesPerLine()), rgb8WorkFormat());

    DataChannel strokes(size, ChannelU8);
    std::vector<std::uint8_t> marks(std::size_t(size.width) * size.height, 0);
    long long marked = 0;
    for (int y = 0; y < size.height; ++y) {
        const uchar* row = mask.constScanLine(y);
        for (int x = 0; x < size.width; ++x)
            if (row[x]) {
                marks[std::size_t(y) * size.width + x] = 1;
                ++marked;
            }
    }
    if (marked == 0)
        return fail("the mask marks no pixel");
    setData(strokes, full, marks.data(), unsigned(size.width));

    DataChannel labels;
    std::vector<ComponentInfo> regions;
    labelComponents(labels, regions, strokes, 1);

    filter.snapshot = &plane;
    filter.strokeMap = &strokes;
    int liveUpdates = 0;
    if (live)
        filter.signalToGUI = [&](int code, void*) {
            if (code == -4)
                ++liveUpdates;
        };
    ProgressData batch;

    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    std::vector<std::int32_t> labelRow;
    for (const ComponentInfo& region : regions) {
        // Mark this region with the hole value; the other regions keep 1 and are not used as sources.
        const IRect b = region.bounds;
        labelRow.resize(std::size_t(b.width()) * b.height());
        getData(labels, b, labelRow.data(), unsigned(b.width()) * 4);
        std::vector<std::uint8_t> part(std::size_t(b.width()) * b.height());
        getData(strokes, b, part.data(), unsigned(b.width()));
        for (std::size_t i = 0; i < part.size(); ++i)
            if (labelRow[i] == region.label)
                part[i] = 4;
        setData(strokes, b, part.data(), unsigned(b.width()));
        const IRect workRect = alignOutward64(b).intersected(full);
        if (!Orvex::Document::Filters::PentimoreCore(filter, 4, workRect, live ? nullptr : &batch)) {
            ok = false;
            std::fprintf(stderr, "restore_cli: region %d failed: %s\n", region.label,
                         filter.errorText.toLocal8Bit().constData());
            break;
        }
    }
    const double seconds = timer.nsecsElapsed() * 1e-9;

    QImage out(size.width, size.height, QImage::Format_RGB888);
    tGetData(plane, full, out.bits(), int(out.bytesPerLine()), rgb8WorkFormat());
    if (!out.save(QString::fromStdString(outPath)))
        return fail("cannot write " + outPath);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("engine=general regions=%d hole_pixels=%lld time_s=%.3f peak_rss_mb=%.1f ms_per_hole_mpx=%.0f "
                "live_updates=%d result=%s\n",
                int(regions.size()), marked, seconds, usage.ru_maxrss / 1024.0, seconds * 1000.0 / (marked * 1e-6),
                liveUpdates, ok ? "ok" : "failed");
    return ok ? 0 : 1;
}
