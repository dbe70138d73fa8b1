/*
 * Moves samples between OpenCV matrices and channels, and supplies a slow, direct reference for
 * blurs and shifts with a PSNR to judge the match. In the blur, threeBoxes takes one line at a
 * time through extendedBox, columns before rows. Matrices for channelOf are 8-bit, 16-bit or
 * float, whereas threeBoxes works on doubles, so callers convert between the two.
 */
#include "effect_test_support.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>

namespace EffectTest {

using namespace Orvex::DataStorage;

namespace {

int channelType(int depth)
{
    // Any depth other than CV_8U and CV_16U is taken as float, so a double matrix must be
    // converted before channelOf.
    return depth == CV_8U ? ChannelU8 : depth == CV_16U ? ChannelU16 : ChannelF32;
}

} // namespace

DataChannel channelOf(const cv::Mat& m)
{
    DataChannel c(Orvex::ISize(m.cols, m.rows), channelType(m.depth()));
    const cv::Mat copy = m.clone();
    setData(c, c.rect(), copy.data, unsigned(copy.step));
    return c;
}

cv::Mat matOf(const DataChannel& c)
{
    const int depth = c.type() == ChannelU8 ? CV_8U : c.type() == ChannelU16 ? CV_16U : CV_32F;
    cv::Mat m(c.height(), c.width(), depth);
    getData(c, c.rect(), m.data, unsigned(m.step));
    return m;
}

double psnr(const cv::Mat& a, const cv::Mat& b)
{
    // The scale comes from a alone, so both matrices need the same depth and size. A uniform
    // difference of 0.01 gives an mse of 1e-4 and 40 dB. The cut-off avoids dividing by zero and
    // meets the formula at 200 dB.
    const double top = a.depth() == CV_8U ? 255.0 : a.depth() == CV_16U ? 65535.0 : 1.0;
    cv::Mat fa, fb;
    a.convertTo(fa, CV_64F, 1.0 / top);
    b.convertTo(fb, CV_64F, 1.0 / top);
    const double mse = cv::norm(fa, fb, cv::NORM_L2SQR) / double(a.total());
    return mse <= 1e-20 ? 200.0 : 10.0 * std::log10(1.0 / mse);
}

// One extended box along a line: 2r + 1 taps of weight w and one tap of weight a w at each end,
// with a from the variance s2 = sigma^2 / 3; the line's end samples stand for what lies beyond.
namespace {

std::vector<double> extendedBox(const std::vector<double>& in, double s2)
{
    int r = 0;
    // A plain box of radius r has variance r(r+1)/3. The loop finds the largest r that does not
    // exceed s2, which keeps a from 0 up to below 1.
    while (double(r + 1) * double(r + 2) / 3.0 <= s2)
        ++r;
    // Variance of the kernel: (r(r+1)(2r+1)/3 + 2a(r+1)^2) / (2r+1+2a) = s2.
    const double A = r * (r + 1.0) * (2 * r + 1.0) / 3.0, R2 = (r + 1.0) * (r + 1.0);
    // For s2 = 1, r is 1, A is 2 and R2 is 4, so a = (3 - 2) / (8 - 2) = 1/6 and w = 0.3. The
    // variance is then 0.3 * (2 + 8/6) = 1.
    const double a = (s2 * (2 * r + 1.0) - A) / (2 * R2 - 2 * s2);
    const double w = 1.0 / (2 * r + 1.0 + 2 * a);
    const int n = int(in.size());
    auto at = [&](int i) { return in[size_t(std::min(std::max(i, 0), n - 1))]; };
    std::vector<double> out(in.size());
    for (int i = 0; i < n; ++i) {
        double s = 0;
        for (int k = -r; k <= r; ++k)
            s += at(i + k);
        out[size_t(i)] = w * (s + a * (at(i - r - 1) + at(i + r + 1)));
    }
    return out;
}

} // namespace

// Three extended boxes down the columns, then three along the rows (double precision).
cv::Mat threeBoxes(const cv::Mat& m, float sx, float sy)
{
    // The input must be CV_64F, as at<double> reads it. Variances add up, so three passes of
    // sigma^2 / 3 give sigma^2. A sigma of 0 leaves its axis untouched.
    cv::Mat out = m.clone();
    if (sy > 0)
        for (int x = 0; x < m.cols; ++x) {
            std::vector<double> line(size_t(m.rows));
            for (int y = 0; y < m.rows; ++y)
                line[size_t(y)] = out.at<double>(y, x);
            for (int p = 0; p < 3; ++p)
                line = extendedBox(line, double(sy) * sy / 3.0);
            for (int y = 0; y < m.rows; ++y)
                out.at<double>(y, x) = line[size_t(y)];
        }
    if (sx > 0)
        for (int y = 0; y < m.rows; ++y) {
            std::vector<double> line(out.ptr<double>(y), out.ptr<double>(y) + m.cols);
            for (int p = 0; p < 3; ++p)
                line = extendedBox(line, double(sx) * sx / 3.0);
            std::copy(line.begin(), line.end(), out.ptr<double>(y));
        }
    return out;
}


cv::Mat shifted(const cv::Mat& m, int dx, int dy)
{
    cv::Mat out;
    const cv::Mat T = (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, dy);
    // T maps source to destination, so with dx = 11 column 60 lands on 71. Nearest sampling keeps
    // the values exact.
    cv::warpAffine(m, out, T, m.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar(0));
    return out;
}

cv::Mat blobs(int width, int height, unsigned seed)
{
    std::mt19937 rng(seed);
    cv::Mat m(height, width, CV_32F, cv::Scalar(0));
    // The upper radius is held to at least 4 because the distribution needs its bounds in order: a
    // width of 12 would otherwise give 3..2.
    std::uniform_int_distribution<int> X(0, width - 1), Y(0, height - 1), R(3, std::max(4, width / 6));
    for (int k = 0; k < 6; ++k)
        cv::circle(m, cv::Point(X(rng), Y(rng)), R(rng), cv::Scalar(1.0), cv::FILLED, cv::LINE_AA);
    // Drawn last, the rectangle replaces the circles beneath it with 0.6 instead of adding to
    // them, so values stay within 0..1.
    cv::rectangle(m, cv::Rect(width / 5, height / 4, width / 3, height / 3), cv::Scalar(0.6), cv::FILLED);
    return m;
}

} // namespace EffectTest
