// restore_pairs IMAGE.png MASK.png OUT.tsv [--search N] [--compare N] [--variance N] [--refine-passes N] [--out FILL.png]
//
// Runs the Small Details restorer (ImageRestorerImpl1) directly on a photo and a hole mask, over
// the processing rectangle its entry would take (the rim's lone blots left out as sources, as
// there), and writes every (source, target) pair in fill order, in photo coordinates, as
// tab-separated lines "sx sy tx ty". --refine-passes sets the
// most passes of each round over the filled hole (0: the fill as first made). Measuring only: where the
// sources come from (bench/restore_cli/source_depth.py) cannot be read from a filled picture.
#include "restore/engines/core_v3/ImageRestorerImpl1.h"
#include "restore/engines/core_v3/detail/RimSmudges.h"

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvex::ns_Pentimore_v3;

namespace {

int alignDown64(int v) { return v >= 0 ? v & ~63 : -((-v + 63) & ~63); }
int alignUp64(int v) { return -alignDown64(-v); }

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: restore_pairs IMAGE.png MASK.png OUT.tsv [--search N] [--compare N] "
                             "[--variance N] [--refine-passes N] [--out FILL.png]\n");
        return 2;
    }
    int search = 20, compare = 12, variance = 7;
    const char* fillOut = nullptr;
    for (int i = 4; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--search")
            search = std::atoi(argv[i + 1]);
        else if (a == "--compare")
            compare = std::atoi(argv[i + 1]);
        else if (a == "--variance")
            variance = std::atoi(argv[i + 1]);
        else if (a == "--out")
            fillOut = argv[i + 1];
        else if (a == "--refine-passes")
            ImageRestorerImpl1::setRefinePasses(std::atoi(argv[i + 1]));
    }
    QImage photo = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
    const QImage holes = QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_Grayscale8);
    if (photo.isNull() || holes.size() != photo.size()) {
        std::fprintf(stderr, "restore_pairs: cannot read the photo or the mask, or their sizes differ\n");
        return 1;
    }
    int l = photo.width(), t = photo.height(), r = 0, b = 0;
    for (int y = 0; y < holes.height(); ++y)
        for (int x = 0; x < holes.width(); ++x)
            if (holes.constScanLine(y)[x]) {
                l = std::min(l, x);
                t = std::min(t, y);
                r = std::max(r, x + 1);
                b = std::max(b, y + 1);
            }
    if (r <= l) {
        std::fprintf(stderr, "restore_pairs: no hole\n");
        return 1;
    }
    // The entry's processing rectangle: the hole's bounds grown by Search + Compare, on 64s.
    const int m = search + compare;
    l = std::max(alignDown64(l - m), 0);
    t = std::max(alignDown64(t - m), 0);
    r = std::min(alignUp64(r + m), photo.width());
    b = std::min(alignUp64(b + m), photo.height());
    QImage image = photo.copy(l, t, r - l, b - t);
    std::vector<std::uint8_t> mask(std::size_t(r - l) * std::size_t(b - t));
    std::int32_t unknown = 0;
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) {
            const bool hole = holes.constScanLine(y)[x] != 0;
            mask[std::size_t(y - t) * std::size_t(r - l) + std::size_t(x - l)] = hole ? 255 : 0;
            unknown += hole;
        }
    // As the entry does: lone blots on the rim are no sources.
    excludeRimSmudges(reinterpret_cast<const std::uint32_t*>(image.constBits()), int(image.bytesPerLine() / 4), mask,
                      r - l, b - t, kMaskExcluded);

    RestoreParams rp;
    rp.windowSide = 2 * compare + 1;
    rp.searchSide = 2 * search + 1;
    rp.image = &image;
    rp.mask = mask.data();
    rp.loc_rc[0] = l;
    rp.loc_rc[1] = t;
    rp.loc_rc[2] = r;
    rp.loc_rc[3] = b;
    ImageRestorerImpl1::setThresholdPercent(100 + variance);
    ImageRestorerImpl1::setKnownMarker(0);
    ImageRestorerImpl1::setUnknownCount(unknown);
    ImageRestorerImpl1 restorer(&rp);
    restorer.prepare();
    const auto started = std::chrono::steady_clock::now();
    std::int32_t status = 0;
    try {
        status = restorer.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "restore_pairs: %s\n", e.what());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (status != StatusDone)
        return 1;
    FILE* f = std::fopen(argv[3], "w");
    if (!f)
        return 1;
    for (const PixelPair& p : restorer.pairs())
        std::fprintf(f, "%d\t%d\t%d\t%d\n", p.sx + l, p.sy + t, p.tx + l, p.ty + t);
    std::fclose(f);
    if (fillOut) {
        for (const PixelPair& p : restorer.pairs())
            photo.setPixel(p.tx + l, p.ty + t, photo.pixel(p.sx + l, p.sy + t));
        photo.save(QString::fromLocal8Bit(fillOut));
    }
    std::printf("pairs=%zu time_s=%.3f\n", restorer.pairs().size(), seconds);
    return 0;
}
