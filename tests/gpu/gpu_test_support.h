#pragma once
// Shared by the GPU tests: one QApplication (offscreen) for the whole binary, an in-memory settings
// store, a reset of the process-wide GPU state, a shown widget with its software device, golden
// images at tolerance 0 and a message capture.

#include "foundation/SettingsMap.h"
#include "gpu/context/D3D.h"
#include "gpu/soft/SoftRenderDevice.h"
#include "gpu/widget/GPUWidget.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QStringList>

#include <functional>
#include <memory>

namespace GpuTest {

Orvex::SettingsMap& settings();

// Back to a fresh process: default adapter, no system object, no capabilities, empty settings.
void resetGpuState();

// A widget of the size, shown, with its device and the default state applied.
class ShownWidget
{
public:
    explicit ShownWidget(int width = 64, int height = 64);
    ~ShownWidget();
    Orvex::GPU::GPUWidget& widget() { return *widget_; }
    Orvex::GPU::D3D* context() const { return widget_->context(); }
    Orvex::GPU::SoftRenderDevice* device() const;
    // MakeCurrent, full default state, begin scene, clear to the colour, draw, end scene with
    // present, DoneCurrent; the front buffer afterwards.
    QImage draw(const std::function<void(Orvex::GPU::GPUWidget&)>& paint, QRgb background = 0xFF000000u);

private:
    std::unique_ptr<Orvex::GPU::GPUWidget> widget_;
};

// Compares with tests/gpu/golden/<name>.png exactly. On a mismatch writes golden-failures/<name>.png
// (actual) and <name>.diff.png beside the test's working folder and fails; with
// ORVEX_UPDATE_GOLDEN=1 it rewrites the golden instead.
::testing::AssertionResult matchesGolden(const QImage& image, const QString& name);

// Messages (with their categories) written through Qt's handler while a capture lives.
class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();
    const QStringList& messages() const;
    bool contains(const QString& part) const;
    int count(const QString& part) const;
};

// ARGB of the front buffer pixel.
inline QRgb pixel(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xFF000000u; }

} // namespace GpuTest
