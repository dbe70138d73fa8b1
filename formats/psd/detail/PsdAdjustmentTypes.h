#pragma once
// The adjustment registry's type numbers of the adjustments the PSD reader builds from their
// blocks (the classes themselves live above the file formats).

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace PsdAdjustmentType {

constexpr int Levels = 0;
constexpr int Curves = 1;
constexpr int BrightnessContrast = 2;
constexpr int Vibrance = 3;
constexpr int HueSaturation = 4;
constexpr int ColorBalance = 5;
constexpr int Invert = 6;
constexpr int Threshold = 7;
constexpr int Posterize = 8;
constexpr int BlackAndWhite = 9;
constexpr int SelectiveColor = 13;
constexpr int Exposure = 15;

}  // namespace PsdAdjustmentType
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
