#pragma once
// Rendering one effect the way the compositor does, and the layers and documents the effect
// tests composite: single-colour layers with one opaque square.

#include "document/data/DocumentData.h"
#include "document/layers/LayerEffect.h"
#include "document/layers/RasterLayer.h"
#include "storage/PixelPlane.h"

#include <opencv2/core.hpp>

#include <functional>
#include <string>
#include <vector>

namespace EffectTest {

constexpr unsigned kRgba = 0x201cu;

struct Rendered
{
    Orvex::DataStorage::PixelPlane plane;
    Orvex::IRect area;
};

// The effect rendered over the whole transparency with every channel changed.
Rendered render(const Orvex::Document::LayerEffect& fx, const Orvex::DataStorage::DataChannel& alpha,
                Orvex::IRect area, float scale = 1.0f, int type = Orvex::DataStorage::ChannelF32);
// A layer-sized transparency with one opaque square, of the type.
Orvex::DataStorage::DataChannel squareAlpha(Orvex::ISize size, const Orvex::IRect& square, int type);
// Its float samples as a matrix of the unit scale.
cv::Mat unitMat(const Orvex::DataStorage::DataChannel& channel);
// An RGBA raster layer over the plane, Normal at full opacity.
Orvex::Document::RasterLayer::ptr_t rasterLayerOf(const Orvex::DataStorage::PixelPlane::ptr_t& plane);
// An RGBA 8-bit raster layer of one colour, opaque over the square only.
Orvex::Document::RasterLayer::ptr_t squareLayer(int side, const Orvex::IRect& square, uint8_t r, uint8_t g, uint8_t b);

// A named maker of one effect, for tables of cases.
struct EffectCase
{
    std::string name;
    std::function<Orvex::Document::LayerEffect*()> make;
};
// A drop shadow, a colour overlay and a bevel (both its blend options) for every blend mode an
// effect can take (all but Pass Through), at each of the opacities.
std::vector<EffectCase> everyBlendModeCase(const std::vector<float>& opacities);

} // namespace EffectTest
