#include "effect_test_support.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>

namespace EffectTest {

using namespace Orvex::DataStorage;

namespace {

int channelType(int depth)
{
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
    const double top = a.depth() == CV_8U ? 255.0 : a.depth() == CV_16U ? 65535.0 : 1.0;
    cv::Mat fa, fb;
    a.convertTo(fa, CV_64F, 1.0 / top);
    b.convertTo(fb, CV_64F, 1.0 / top);
    const double mse = cv::norm(fa, fb, cv::NORM_L2SQR) / double(a.total());
    return mse <= 1e-20 ? 200.0 : 10.0 * std::log10(1.0 / mse);
}

cv::Mat blobs(int width, int height, unsigned seed)
{
    std::mt19937 rng(seed);
    cv::Mat m(height, width, CV_32F, cv::Scalar(0));
    std::uniform_int_distribution<int> X(0, width - 1), Y(0, height - 1), R(3, std::max(4, width / 6));
    for (int k = 0; k < 6; ++k)
        cv::circle(m, cv::Point(X(rng), Y(rng)), R(rng), cv::Scalar(1.0), cv::FILLED, cv::LINE_AA);
    cv::rectangle(m, cv::Rect(width / 5, height / 4, width / 3, height / 3), cv::Scalar(0.6), cv::FILLED);
    return m;
}

} // namespace EffectTest
