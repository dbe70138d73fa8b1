// restore_measure masks IMAGE OUTDIR   writes scratches.png, spots.png, strokes.png and object.png
//                                      (white = rebuild) of IMAGE's size, the same for every run
// restore_measure resize IMAGE OUT WIDTH   a smoothly scaled copy (for the coarse-to-fine sizes)
// restore_measure crop IMAGE OUT X Y W H  a part of an image, for looking at results
// restore_measure score ORIGINAL RESULT MASK
//                                      prints PSNR over the mask's pixels, the gradient ratio (mean
//                                      Sobel magnitude of the luminance inside the mask, result
//                                      over original), SSIM of the luminance over the mask and an
//                                      8-pixel ring around it, and the number of changed pixels outside it

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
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
    void ellipse(double cx, double cy, double rx, double ry)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double u = (x - cx) / rx, v = (y - cy) / ry;
                if (u * u + v * v <= 1.0)
                    px[std::size_t(y) * w + x] = 255;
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

int masks(const QString& imagePath, const QString& dir)
{
    const QImage image(imagePath);
    if (image.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(imagePath));
        return 1;
    }
    QDir().mkpath(dir);
    const int w = image.width(), h = image.height();
    std::mt19937 rng(20241221);
    {
        Canvas c(w, h);
        std::uniform_real_distribution<double> width(2.0, 6.0);
        for (int i = 0; i < 12; ++i)
            polyline(c, rng, 6, width(rng));
        c.save(dir + "/scratches.png");
    }
    {
        Canvas c(w, h);
        std::uniform_real_distribution<double> ux(0, w), uy(0, h), r(3.0, 12.0);
        for (int i = 0; i < 60; ++i)
            c.disc(ux(rng), uy(rng), r(rng));
        c.save(dir + "/spots.png");
    }
    {
        Canvas c(w, h);
        std::uniform_real_distribution<double> width(15.0, 60.0);
        for (int i = 0; i < 5; ++i)
            polyline(c, rng, 4, width(rng));
        c.save(dir + "/strokes.png");
    }
    {
        // One blob of about 10 % of the image.
        Canvas c(w, h);
        const double area = 0.10 * w * h;
        const double rx = std::sqrt(area / M_PI * 1.3), ry = area / (M_PI * rx);
        c.ellipse(w * 0.42, h * 0.55, rx, ry);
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
    std::printf("hole_pixels=%lld psnr_db=%.2f ssim=%.4f gradient_ratio=%.3f changed_outside=%lld\n", n, psnr,
                ssimNearHole(original, result, mask), gradOriginal > 0 ? gradResult / gradOriginal : 0.0,
                changedOutside);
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
    if (args.size() == 5 && args[1] == "score")
        return score(args[2], args[3], args[4]);
    std::fprintf(stderr, "usage: restore_measure masks IMAGE OUTDIR | resize IMAGE OUT WIDTH | score ORIGINAL RESULT MASK\n");
    return 1;
}
