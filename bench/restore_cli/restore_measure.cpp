// restore_measure masks IMAGE OUTDIR   writes scratches.png, spots.png, strokes.png and object.png
//                                      (white = rebuild) of IMAGE's size, the same for every run
// restore_measure resize IMAGE OUT WIDTH   a smoothly scaled copy (for the coarse-to-fine sizes)
// restore_measure crop IMAGE OUT X Y W H  a part of an image, for looking at results
// restore_measure score ORIGINAL RESULT MASK
//                                      prints PSNR over the mask's pixels, the gradient ratio (mean
//                                      Sobel magnitude of the luminance inside the mask, result
//                                      over original), SSIM of the luminance over the mask and an
//                                      8-pixel ring around it, the patch coherence (below) and the
//                                      number of changed pixels outside the mask
// restore_measure cohmap ORIGINAL RESULT MASK OUT.tsv
//                                      each query patch's nearest-patch distance (below), for the
//                                      result and the original, as lines "x y result original"
// restore_measure crops ORIGINAL MASK OUTDIR [NAME=]RESULT...
//                                      strips of the original, the painted hole and each result
//                                      around up to four holes, to look at by eye

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Canvas
{
    int w, h;
    std::vector<unsigned char> px;
    Canvas(int width, int height) : w(width), h(height), px(std::size_t(width) * height, 0) {}

    void disc(double cx, double cy, double r)
    {
        const int x0 = std::max(0, int(std::floor(cx - r))), x1 = std::min(w - 1, int(std::ceil(cx + r)));
        const int y0 = std::max(0, int(std::floor(cy - r))), y1 = std::min(h - 1, int(std::ceil(cy + r)));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    px[std::size_t(y) * w + x] = 255;
    }
    // A stroke of the given width along a segment: discs every half pixel.
    void segment(double x0, double y0, double x1, double y1, double width)
    {
        const double len = std::hypot(x1 - x0, y1 - y0);
        const int steps = std::max(1, int(len * 2));
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps;
            disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2);
        }
    }
    bool save(const QString& path) const
    {
        QImage img(w, h, QImage::Format_Grayscale8);
        for (int y = 0; y < h; ++y)
            std::copy(px.begin() + std::ptrdiff_t(y) * w, px.begin() + std::ptrdiff_t(y + 1) * w, img.scanLine(y));
        return img.save(path);
    }
};

// A wandering polyline of n segments.
void polyline(Canvas& c, std::mt19937& rng, int n, double width)
{
    std::uniform_real_distribution<double> ux(0.1 * c.w, 0.9 * c.w), uy(0.1 * c.h, 0.9 * c.h), turn(-0.7, 0.7);
    double x = ux(rng), y = uy(rng), angle = std::uniform_real_distribution<double>(0, 6.283)(rng);
    const double step = std::min(c.w, c.h) * 0.06;
    for (int i = 0; i < n; ++i) {
        angle += turn(rng);
        const double nx = std::clamp(x + std::cos(angle) * step, 0.0, c.w - 1.0);
        const double ny = std::clamp(y + std::sin(angle) * step, 0.0, c.h - 1.0);
        c.segment(x, y, nx, ny, width);
        x = nx;
        y = ny;
    }
}

// An irregular blob: a disc whose radius wanders around the mean by a few low harmonics.
void blob(Canvas& c, std::mt19937& rng, double cx, double cy, double area)
{
    const double r0 = std::sqrt(area / M_PI);
    std::uniform_real_distribution<double> amp(0.05, 0.22), phase(0, 6.283);
    double a[4], p[4];
    for (int k = 0; k < 4; ++k) {
        a[k] = amp(rng) / (k + 1);
        p[k] = phase(rng);
    }
    const int x0 = std::max(0, int(cx - 1.8 * r0)), x1 = std::min(c.w - 1, int(cx + 1.8 * r0));
    const int y0 = std::max(0, int(cy - 1.8 * r0)), y1 = std::min(c.h - 1, int(cy + 1.8 * r0));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double t = std::atan2(y - cy, x - cx);
            double r = 1.0;
            for (int k = 0; k < 4; ++k)
                r += a[k] * std::sin((k + 2) * t + p[k]);
            if (std::hypot(x - cx, y - cy) <= r0 * r)
                c.px[std::size_t(y) * c.w + x] = 255;
        }
}

// Holes of every kind, size and place, the same for every run on an image of the same size:
// scratches (thin wandering lines across the picture and two along its border), spots of 5 to
// 80 pixels (some in pairs that touch or nearly touch), broad strokes, and one irregular object blob of about 9 % of the picture placed off
// centre.
int masks(const QString& imagePath, const QString& dir)
{
    const QImage image(imagePath);
    if (image.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(imagePath));
        return 1;
    }
    QDir().mkpath(dir);
    const int w = image.width(), h = image.height();
    // One generator per kind, so that changing one kind leaves the others as they were.
    // RESTORE_MEASURE_SEED draws another set of holes for the same picture (more samples).
    const unsigned seed = 20241221u + unsigned(w) * 31u + unsigned(h) +
                          1000u * unsigned(qEnvironmentVariableIntValue("RESTORE_MEASURE_SEED"));
    std::mt19937 rng(seed);
    {
        Canvas c(w, h);
        std::uniform_real_distribution<double> width(2.0, 6.0);
        for (int i = 0; i < 12; ++i)
            polyline(c, rng, 6, width(rng));
        // Along the border: one hugging the top edge, one the left edge, a few pixels in.
        std::uniform_real_distribution<double> off(0.0, 4.0);
        // Random values are drawn one by one, in the order gcc evaluated them as call arguments:
        // that order differs between compilers, and the masks must not.
        const double topWidth = width(rng), topEnd = off(rng) + 2, topStart = off(rng);
        c.segment(0.05 * w, topStart, 0.6 * w, topEnd, topWidth);
        const double leftWidth = width(rng), leftEnd = off(rng) + 2, leftStart = off(rng);
        c.segment(leftStart, 0.3 * h, leftEnd, 0.95 * h, leftWidth);
        c.save(dir + "/scratches.png");
    }
    rng.seed(seed + 1);
    {
        Canvas c(w, h);
        std::uniform_real_distribution<double> ux(0, w), uy(0, h), logd(std::log(5.0), std::log(80.0));
        // Spot diameters log-uniform in 5..80 pixels, fewer on small pictures; each apart from the
        // others by a few pixels, as dust lies (one click of the spot tool covers one spot).
        const int count = std::clamp(int(double(w) * h / 40000.0), 12, 60);
        std::vector<std::array<double, 3>> placed;
        for (int i = 0, tries = 0; i < count && tries < 100 * count; ++tries) {
            const double x = ux(rng), y = uy(rng), r = std::exp(logd(rng)) / 2;
            bool apart = true;
            for (const auto& p : placed)
                apart = apart && std::hypot(x - p[0], y - p[1]) > r + p[2] + 4;
            if (!apart)
                continue;
            placed.push_back({x, y, r});
            c.disc(x, y, r);
            ++i;
        }
        // Pairs that touch or nearly touch (0 to 3 pixels apart), from a generator of their own so
        // that the spots above stay where they were.
        std::mt19937 pairRng(seed + 10);
        std::uniform_int_distribution<int> gapOf(0, 3);
        std::uniform_real_distribution<double> turn(0.0, 2.0 * M_PI);
        const int pairs = std::max(3, count / 6);
        for (int i = 0, tries = 0; i < pairs && tries < 100 * pairs; ++tries) {
            const double x = ux(pairRng), y = uy(pairRng), r = std::exp(logd(pairRng)) / 2;
            const double r2 = std::exp(logd(pairRng)) / 2, gap = gapOf(pairRng), t = turn(pairRng);
            const double x2 = x + (r + r2 + gap) * std::cos(t), y2 = y + (r + r2 + gap) * std::sin(t);
            bool apart = x2 >= 0 && y2 >= 0 && x2 < w && y2 < h;
            for (const auto& p : placed)
                apart = apart && std::hypot(x - p[0], y - p[1]) > r + p[2] + 4 &&
                        std::hypot(x2 - p[0], y2 - p[1]) > r2 + p[2] + 4;
            if (!apart)
                continue;
            placed.push_back({x, y, r});
            placed.push_back({x2, y2, r2});
            c.disc(x, y, r);
            c.disc(x2, y2, r2);
            ++i;
        }
        c.save(dir + "/spots.png");
    }
    rng.seed(seed + 2);
    {
        Canvas c(w, h);
        std::uniform_real_distribution<double> width(15.0, 60.0);
        for (int i = 0; i < 5; ++i)
            polyline(c, rng, 4, width(rng));
        c.save(dir + "/strokes.png");
    }
    rng.seed(seed + 3);
    {
        Canvas c(w, h);
        std::uniform_real_distribution<double> px(0.3, 0.7), py(0.35, 0.65);
        const double cy = h * py(rng), cx = w * px(rng); // gcc's order, as above
        blob(c, rng, cx, cy, 0.09 * w * h);
        c.save(dir + "/object.png");
    }
    return 0;
}

double luminance(const QImage& img, int x, int y)
{
    x = std::clamp(x, 0, img.width() - 1);
    y = std::clamp(y, 0, img.height() - 1);
    const uchar* p = img.constScanLine(y) + x * 3;
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

double sobel(const QImage& img, int x, int y)
{
    const double gx = (luminance(img, x + 1, y - 1) + 2 * luminance(img, x + 1, y) + luminance(img, x + 1, y + 1)) -
                      (luminance(img, x - 1, y - 1) + 2 * luminance(img, x - 1, y) + luminance(img, x - 1, y + 1));
    const double gy = (luminance(img, x - 1, y + 1) + 2 * luminance(img, x, y + 1) + luminance(img, x + 1, y + 1)) -
                      (luminance(img, x - 1, y - 1) + 2 * luminance(img, x, y - 1) + luminance(img, x + 1, y - 1));
    return std::hypot(gx, gy);
}

// Luminance of a whole RGB888 image as floats.
std::vector<float> lumaPlane(const QImage& img)
{
    std::vector<float> out(std::size_t(img.width()) * img.height());
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            out[std::size_t(y) * img.width() + x] = float(luminance(img, x, y));
    return out;
}

// Separable Gaussian (sigma 1.5, 11 taps) with edge clamping, the usual SSIM window.
std::vector<float> gauss(const std::vector<float>& in, int w, int h)
{
    float k[11];
    float sum = 0;
    for (int i = -5; i <= 5; ++i)
        sum += k[i + 5] = std::exp(-float(i * i) / (2 * 1.5f * 1.5f));
    for (float& v : k)
        v /= sum;
    std::vector<float> tmp(in.size()), out(in.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float a = 0;
            for (int i = -5; i <= 5; ++i)
                a += k[i + 5] * in[std::size_t(y) * w + std::clamp(x + i, 0, w - 1)];
            tmp[std::size_t(y) * w + x] = a;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float a = 0;
            for (int i = -5; i <= 5; ++i)
                a += k[i + 5] * tmp[std::size_t(std::clamp(y + i, 0, h - 1)) * w + x];
            out[std::size_t(y) * w + x] = a;
        }
    return out;
}

// Mean SSIM (Wang et al. 2004, C1 = (0.01 L)^2, C2 = (0.03 L)^2) over the mask dilated by a disc of
// radius 8: the hole and the ring where it meets its surroundings.
double ssimNearHole(const QImage& original, const QImage& result, const QImage& mask)
{
    const int w = original.width(), h = original.height(), ring = 8;
    // Horizontal distance to the nearest mask pixel in the row (capped), then the disc test by columns.
    std::vector<int> hd(std::size_t(w) * h, ring + 1);
    for (int y = 0; y < h; ++y) {
        const uchar* m = mask.constScanLine(y);
        int* d = &hd[std::size_t(y) * w];
        int last = -1000000;
        for (int x = 0; x < w; ++x) {
            if (m[x])
                last = x;
            d[x] = std::min(ring + 1, x - last);
        }
        last = 1000000;
        for (int x = w - 1; x >= 0; --x) {
            if (m[x])
                last = x;
            d[x] = std::min(d[x], std::min(ring + 1, last - x));
        }
    }
    const std::vector<float> a = lumaPlane(original), b = lumaPlane(result);
    std::vector<float> aa(a.size()), bb(a.size()), ab(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        aa[i] = a[i] * a[i];
        bb[i] = b[i] * b[i];
        ab[i] = a[i] * b[i];
    }
    const std::vector<float> ma = gauss(a, w, h), mb = gauss(b, w, h), saa = gauss(aa, w, h),
                             sbb = gauss(bb, w, h), sab = gauss(ab, w, h);
    const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    double total = 0;
    long long n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool inside = false;
            for (int dy = -ring; dy <= ring && !inside; ++dy) {
                const int yy = y + dy;
                if (yy < 0 || yy >= h)
                    continue;
                const int dx = hd[std::size_t(yy) * w + x];
                inside = dx <= ring && dx * dx + dy * dy <= ring * ring;
            }
            if (!inside)
                continue;
            const std::size_t i = std::size_t(y) * w + x;
            const double mx = ma[i], my = mb[i];
            const double vx = saa[i] - mx * mx, vy = sbb[i] - my * my, cxy = sab[i] - mx * my;
            total += ((2 * mx * my + c1) * (2 * cxy + c2)) / ((mx * mx + my * my + c1) * (vx + vy + c2));
            ++n;
        }
    return n ? total / n : 1.0;
}

// ---- Patch coherence: the coherence term of bidirectional similarity.
//
// For each 7 x 7 patch of an image centred on a hole pixel, the RMS distance (over its 147
// samples) to the nearest 7 x 7 patch of the original that lies wholly outside the hole; the
// score is the mean of these for the result over the mean for the original's own pixels, so 1
// is as coherent as the photo and above 1 means fragments that occur nowhere in it. The nearest
// patch is found with PatchMatch (random start, propagation, shrinking random search; fixed
// seed), the same search for both images. Holes of more than 40000 pixels are sampled on every
// second row and column.

constexpr int kPatchHalf = 3;

struct PatchImage
{
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
    explicit PatchImage(const QImage& img) : w(img.width()), h(img.height()), rgb(std::size_t(w) * h * 3)
    {
        for (int y = 0; y < h; ++y)
            std::memcpy(&rgb[std::size_t(y) * w * 3], img.constScanLine(y), std::size_t(w) * 3);
    }
    const std::uint8_t* at(int x, int y) const { return &rgb[(std::size_t(y) * w + x) * 3]; }
};

// Sum of squared differences of two patches, stopping once it reaches bound.
long long patchSsd(const PatchImage& a, int ax, int ay, const PatchImage& b, int bx, int by, long long bound)
{
    long long sum = 0;
    for (int dy = -kPatchHalf; dy <= kPatchHalf; ++dy) {
        const std::uint8_t* p = a.at(ax - kPatchHalf, ay + dy);
        const std::uint8_t* q = b.at(bx - kPatchHalf, by + dy);
        for (int i = 0; i < (2 * kPatchHalf + 1) * 3; ++i) {
            const int d = int(p[i]) - int(q[i]);
            sum += d * d;
        }
        if (sum >= bound)
            return sum;
    }
    return sum;
}

struct HoleSampling
{
    std::vector<int> qx, qy;                   // patch centres of the queries
    std::vector<std::uint8_t> source;          // 1 where a patch centred there lies wholly outside the hole
    std::vector<int> sources;                  // those centres as y * w + x
    int step = 1;
};

HoleSampling holeSampling(const QImage& mask)
{
    HoleSampling s;
    const int w = mask.width(), h = mask.height(), r = kPatchHalf;
    long long holePixels = 0;
    for (int y = 0; y < h; ++y) {
        const uchar* m = mask.constScanLine(y);
        for (int x = 0; x < w; ++x)
            holePixels += m[x] != 0;
    }
    s.step = holePixels > 40000 ? 2 : 1;
    // A patch is outside the hole when no hole pixel lies within r (chessboard) of its centre.
    std::vector<int> rowNear(std::size_t(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        const uchar* m = mask.constScanLine(y);
        int last = -1000000;
        for (int x = 0; x < w; ++x) {
            if (m[x])
                last = x;
            rowNear[std::size_t(y) * w + x] = x - last <= r;
        }
        last = 1000000;
        for (int x = w - 1; x >= 0; --x) {
            if (m[x])
                last = x;
            rowNear[std::size_t(y) * w + x] |= last - x <= r;
        }
    }
    s.source.assign(std::size_t(w) * h, 0);
    for (int y = r; y < h - r; ++y)
        for (int x = r; x < w - r; ++x) {
            bool clean = true;
            for (int dy = -r; dy <= r && clean; ++dy)
                clean = !rowNear[std::size_t(y + dy) * w + x];
            if (clean) {
                s.source[std::size_t(y) * w + x] = 1;
                s.sources.push_back(y * w + x);
            }
        }
    for (int y = r; y < h - r; y += s.step) {
        const uchar* m = mask.constScanLine(y);
        for (int x = r; x < w - r; x += s.step)
            if (m[x]) {
                s.qx.push_back(x);
                s.qy.push_back(y);
            }
    }
    return s;
}

// Mean RMS distance of the query patches of `query` to their nearest source patch of `original`;
// each query's own distance goes to perQuery when given.
double meanNearestRms(const PatchImage& query, const PatchImage& original, const HoleSampling& s,
                      std::vector<double>* perQuery = nullptr)
{
    const std::size_t n = s.qx.size();
    if (n == 0 || s.sources.empty())
        return 0.0;
    const int w = original.w, h = original.h, r = kPatchHalf;
    std::mt19937 rng(7);
    std::vector<int> match(n);
    std::vector<long long> cost(n);
    std::uniform_int_distribution<std::size_t> pick(0, s.sources.size() - 1);
    for (std::size_t i = 0; i < n; ++i) {
        match[i] = s.sources[pick(rng)];
        cost[i] = patchSsd(query, s.qx[i], s.qy[i], original, match[i] % w, match[i] / w, LLONG_MAX);
    }
    // Queries by position, to find a query's neighbours (at the sampling step).
    std::vector<int> index(std::size_t(w) * h, -1);
    for (std::size_t i = 0; i < n; ++i)
        index[std::size_t(s.qy[i]) * w + s.qx[i]] = int(i);
    auto tryMatch = [&](std::size_t i, int cx, int cy) {
        if (cx < r || cy < r || cx >= w - r || cy >= h - r || !s.source[std::size_t(cy) * w + cx])
            return;
        const int c = cy * w + cx;
        if (c == match[i])
            return;
        const long long d = patchSsd(query, s.qx[i], s.qy[i], original, cx, cy, cost[i]);
        if (d < cost[i]) {
            cost[i] = d;
            match[i] = c;
        }
    };
    const int step = s.step;
    for (int iter = 0; iter < 6; ++iter) {
        const bool forward = iter % 2 == 0;
        const int dir = forward ? -1 : 1;
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = forward ? k : n - 1 - k;
            const int x = s.qx[i], y = s.qy[i];
            // Propagation from the neighbour before this query in the scan order.
            for (const auto& o : {std::pair<int, int>(dir * step, 0), std::pair<int, int>(0, dir * step)}) {
                const int nx = x + o.first, ny = y + o.second;
                if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                    continue;
                const int j = index[std::size_t(ny) * w + nx];
                if (j < 0)
                    continue;
                tryMatch(i, match[std::size_t(j)] % w - o.first, match[std::size_t(j)] / w - o.second);
            }
            // Random search around the best so far, halving the radius.
            const int bx = match[i] % w, by = match[i] / w;
            for (int rad = std::max(w, h); rad >= 1; rad /= 2) {
                std::uniform_int_distribution<int> d(-rad, rad);
                const int dy = d(rng), dx = d(rng); // one by one, in gcc's order: see masks()
                tryMatch(i, bx + dx, by + dy);
            }
            // And a fresh random source now and then, against local minima of the field.
            const int sy = s.sources[pick(rng)] / w, sx = s.sources[pick(rng)] % w;
            tryMatch(i, sx, sy);
        }
    }
    double total = 0;
    if (perQuery)
        perQuery->resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double rms = std::sqrt(double(cost[i]) / double((2 * r + 1) * (2 * r + 1) * 3));
        total += rms;
        if (perQuery)
            (*perQuery)[i] = rms;
    }
    return total / double(n);
}

// The original's own mean nearest-patch distance, kept beside the mask once computed.
double originalCoherence(const QString& maskPath, const PatchImage& original, const HoleSampling& s)
{
    QFile cache(maskPath + ".coherence");
    const QByteArray key = QByteArray::number(original.w) + "x" + QByteArray::number(original.h) + " ";
    if (cache.open(QIODevice::ReadOnly)) {
        const QByteArray line = cache.readAll().trimmed();
        if (line.startsWith(key))
            return line.mid(key.size()).toDouble();
        cache.close();
    }
    const double v = meanNearestRms(original, original, s);
    if (cache.open(QIODevice::WriteOnly | QIODevice::Truncate))
        cache.write(key + QByteArray::number(v, 'g', 10) + "\n");
    return v;
}

int score(const QString& originalPath, const QString& resultPath, const QString& maskPath)
{
    QImage original(originalPath), result(resultPath), mask(maskPath);
    if (original.isNull() || result.isNull() || mask.isNull() || original.size() != result.size() ||
        original.size() != mask.size()) {
        std::fprintf(stderr, "cannot read the three images or their sizes differ\n");
        return 1;
    }
    original = original.convertToFormat(QImage::Format_RGB888);
    result = result.convertToFormat(QImage::Format_RGB888);
    mask = mask.convertToFormat(QImage::Format_Grayscale8);
    double se = 0, gradOriginal = 0, gradResult = 0;
    long long n = 0, changedOutside = 0;
    for (int y = 0; y < original.height(); ++y) {
        const uchar* a = original.constScanLine(y);
        const uchar* b = result.constScanLine(y);
        const uchar* m = mask.constScanLine(y);
        for (int x = 0; x < original.width(); ++x) {
            if (!m[x]) {
                changedOutside += (a[x * 3] != b[x * 3] || a[x * 3 + 1] != b[x * 3 + 1] || a[x * 3 + 2] != b[x * 3 + 2]);
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                const double d = double(a[x * 3 + c]) - b[x * 3 + c];
                se += d * d;
            }
            gradOriginal += sobel(original, x, y);
            gradResult += sobel(result, x, y);
            ++n;
        }
    }
    if (n == 0) {
        std::fprintf(stderr, "empty mask\n");
        return 1;
    }
    const double mse = se / (3.0 * n);
    const double psnr = mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0;
    const HoleSampling sampling = holeSampling(mask);
    const PatchImage po(original), pr(result);
    const double own = originalCoherence(maskPath, po, sampling);
    const double coherence = own > 0 ? meanNearestRms(pr, po, sampling) / own : 0.0;
    std::printf("hole_pixels=%lld psnr_db=%.2f ssim=%.4f gradient_ratio=%.3f coherence=%.3f changed_outside=%lld\n", n,
                psnr, ssimNearHole(original, result, mask), gradOriginal > 0 ? gradResult / gradOriginal : 0.0,
                coherence, changedOutside);
    return 0;
}

// ---- Crops to look at by eye: for up to four holes (the largest first), a strip of the
// original, the painted hole and each result side by side, doubled when small.
int crops(const QString& originalPath, const QString& maskPath, const QString& dir, const QStringList& results)
{
    QImage original(originalPath), mask(maskPath);
    if (original.isNull() || mask.isNull() || original.size() != mask.size())
        return 1;
    original = original.convertToFormat(QImage::Format_RGB888);
    mask = mask.convertToFormat(QImage::Format_Grayscale8);
    std::vector<QString> names{"original", "hole"};
    std::vector<QImage> images{original, original};
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            if (mask.constScanLine(y)[x])
                images[1].setPixel(x, y, qRgb(255, 0, 255));
    for (const QString& r : results) {
        const int eq = r.indexOf('=');
        QImage img(eq < 0 ? r : r.mid(eq + 1));
        if (img.isNull() || img.size() != original.size())
            continue;
        names.push_back(eq < 0 ? QFileInfo(r).baseName() : r.left(eq));
        images.push_back(img.convertToFormat(QImage::Format_RGB888));
    }
    // Components of the mask by a flood fill, with their bounds.
    const int w = mask.width(), h = mask.height();
    std::vector<int> label(std::size_t(w) * h, 0);
    struct Part
    {
        long long size = 0;
        int x0, y0, x1, y1;
    };
    std::vector<Part> parts;
    std::vector<int> stack;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!mask.constScanLine(y)[x] || label[std::size_t(y) * w + x])
                continue;
            Part part{0, x, y, x, y};
            const int id = int(parts.size()) + 1;
            stack.assign(1, y * w + x);
            label[std::size_t(y) * w + x] = id;
            while (!stack.empty()) {
                const int p = stack.back();
                stack.pop_back();
                const int px = p % w, py = p / w;
                ++part.size;
                part.x0 = std::min(part.x0, px);
                part.x1 = std::max(part.x1, px);
                part.y0 = std::min(part.y0, py);
                part.y1 = std::max(part.y1, py);
                for (const int q : {p - 1, p + 1, p - w, p + w}) {
                    if (q < 0 || q >= w * h || (q == p - 1 && px == 0) || (q == p + 1 && px == w - 1))
                        continue;
                    if (mask.constScanLine(q / w)[q % w] && !label[std::size_t(q)]) {
                        label[std::size_t(q)] = id;
                        stack.push_back(q);
                    }
                }
            }
            parts.push_back(part);
        }
    std::vector<std::size_t> order(parts.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return parts[a].size > parts[b].size; });
    // The largest, then three spread over the rest of the size order.
    std::vector<std::size_t> chosen;
    for (const double f : {0.0, 0.2, 0.5, 0.8}) {
        const std::size_t k = std::size_t(f * double(order.size()));
        if (k < order.size() && std::find(chosen.begin(), chosen.end(), order[k]) == chosen.end())
            chosen.push_back(order[k]);
    }
    QDir().mkpath(dir);
    QFile index(dir + "/index.txt");
    if (index.open(QIODevice::WriteOnly | QIODevice::Truncate))
        index.write(QStringList(names.begin(), names.end()).join(" | ").toUtf8() + "\n");
    int n = 0;
    for (const std::size_t c : chosen) {
        const Part& p = parts[c];
        const int cx = (p.x0 + p.x1) / 2, cy = (p.y0 + p.y1) / 2;
        const int side = std::clamp(std::max(p.x1 - p.x0, p.y1 - p.y0) + 48, 64, 400);
        const QRect window = QRect(cx - side / 2, cy - side / 2, side, side).intersected(original.rect());
        const int scale = side <= 160 ? 2 : 1, gap = 4;
        QImage strip(int(images.size()) * (window.width() * scale + gap), window.height() * scale, QImage::Format_RGB888);
        strip.fill(Qt::white);
        for (std::size_t k = 0; k < images.size(); ++k) {
            const QImage part = images[k].copy(window).scaled(window.size() * scale);
            for (int y = 0; y < part.height(); ++y)
                std::memcpy(strip.scanLine(y) + std::size_t(k) * (window.width() * scale + gap) * 3, part.constScanLine(y),
                            std::size_t(part.width()) * 3);
        }
        strip.save(QString("%1/crop%2.png").arg(dir).arg(++n));
    }
    return 0;
}

// Per query patch: its centre, the result's and the original's nearest-patch RMS distance, as
// tab-separated lines "x y result original" (for finding where incoherent patches lie).
int coherenceMap(const QString& originalPath, const QString& resultPath, const QString& maskPath, const QString& out)
{
    QImage original(originalPath), result(resultPath), mask(maskPath);
    if (original.isNull() || result.isNull() || mask.isNull() || original.size() != result.size() ||
        original.size() != mask.size()) {
        std::fprintf(stderr, "cannot read the three images or their sizes differ\n");
        return 1;
    }
    const HoleSampling sampling = holeSampling(mask.convertToFormat(QImage::Format_Grayscale8));
    const PatchImage po(original.convertToFormat(QImage::Format_RGB888));
    const PatchImage pr(result.convertToFormat(QImage::Format_RGB888));
    std::vector<double> own, res;
    meanNearestRms(po, po, sampling, &own);
    meanNearestRms(pr, po, sampling, &res);
    QFile f(out);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    for (std::size_t i = 0; i < res.size(); ++i)
        f.write(QByteArray::number(sampling.qx[i]) + "\t" + QByteArray::number(sampling.qy[i]) + "\t" +
                QByteArray::number(res[i], 'f', 3) + "\t" + QByteArray::number(own[i], 'f', 3) + "\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == "masks")
        return masks(args[2], args[3]);
    if (args.size() == 5 && args[1] == "resize") {
        const QImage image(args[2]);
        if (image.isNull())
            return 1;
        return image.scaledToWidth(args[4].toInt(), Qt::SmoothTransformation).save(args[3]) ? 0 : 1;
    }
    if (args.size() == 8 && args[1] == "crop") {
        const QImage image(args[2]);
        if (image.isNull())
            return 1;
        return image.copy(args[4].toInt(), args[5].toInt(), args[6].toInt(), args[7].toInt()).save(args[3]) ? 0 : 1;
    }
    if (args.size() >= 5 && args[1] == "crops")
        return crops(args[2], args[3], args[4], args.mid(5));
    if (args.size() == 5 && args[1] == "score")
        return score(args[2], args[3], args[4]);
    if (args.size() == 6 && args[1] == "cohmap")
        return coherenceMap(args[2], args[3], args[4], args[5]);
    std::fprintf(stderr, "usage: restore_measure masks IMAGE OUTDIR | resize IMAGE OUT WIDTH | crop IMAGE OUT X Y W H | "
                         "score ORIGINAL RESULT MASK | cohmap ORIGINAL RESULT MASK OUT.tsv | crops ORIGINAL MASK OUTDIR [NAME=]RESULT...\n");
    return 1;
}
