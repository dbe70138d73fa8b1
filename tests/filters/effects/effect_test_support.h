#pragma once
// Channels for the layer-effect tests: float, 16-bit and 8-bit channels from OpenCV matrices and
// back, and the PSNR of two matrices on the unit scale.

#include "storage/DataChannel.h"

#include <opencv2/core.hpp>

namespace EffectTest {

// A channel of the matrix's type (CV_8U, CV_16U, CV_32F) holding its samples.
Orvex::DataStorage::DataChannel channelOf(const cv::Mat& m);
// The channel's samples as a matrix of its type.
cv::Mat matOf(const Orvex::DataStorage::DataChannel& c);
// Peak signal-to-noise ratio in dB on the unit scale (255 or 65535 for integers); 200 when equal.
double psnr(const cv::Mat& a, const cv::Mat& b);
// The blur's own formula: three extended boxes per axis (variance sigma^2 / 3 each), each pass
// repeating its line's end samples; double matrices.
cv::Mat threeBoxes(const cv::Mat& m, float sigmaX, float sigmaY);
// m moved by (dx, dy), empty where it came from outside.
cv::Mat shifted(const cv::Mat& m, int dx, int dy);
// A float matrix with soft-edged random blobs and hard rectangles, values 0..1.
cv::Mat blobs(int width, int height, unsigned seed);

} // namespace EffectTest
