/*
 * Converts colours, pixel buffers and images to the profile of the screen that shows a widget. The
 * conversions of lists and images end in convertRgbToDisplay(), while a single colour goes through
 * ColorExchange with the same profile lookup.
 */
#include "gui/widgets/DisplayColor.h"

#include "cmm/manager/ColorExchange.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "cmm/manager/ProcessingFactory.h"
#include "storage/PixelFormat.h"

#include <QImage>
#include <QWidget>

namespace Orvex::GUI {

CMM::cProfile::ptr_t screenProfileFor(const QWidget* widget)
{
    DataStorage::cManagerCMM_Profile* manager = DataStorage::cManagerCMM_Profile::instance();
    if (!manager)
        return {};
    // A null widget is allowed; the name is then asked for with a null screen.
    return manager->profile(DataStorage::cManagerCMM_Profile::displayProfileName(widget ? widget->screen() : nullptr));
}

QColor displayColor(const QWidget* widget, const DataStorage::ColorExchange& color)
{
    return color.toQColor(screenProfileFor(widget));
}

void convertRgbToDisplay(const QWidget* widget, QRgb* pixels, int count)
{
    if (!pixels || count <= 0)
        return;
    const CMM::cProfile::ptr_t display = screenProfileFor(widget);
    if (!display)
        return;
    // On little-endian machines a QRgb lies in memory as blue, green, red, alpha, which matches
    // this format. Source and target share it, so the pixels can be converted in place.
    const DataStorage::PixelFormat bgra = DataStorage::PixelFormat::bgra8();
    CMM::cProcessing::ptr_t processing = DataStorage::CreateColorProcessing(bgra, {}, bgra, display);
    if (processing)
        processing->Process(pixels, pixels, count);
}

void convertToDisplay(const QWidget* widget, std::vector<QColor>& colors)
{
    if (colors.empty())
        return;
    std::vector<QRgb> pixels;
    pixels.reserve(colors.size());
    // Passing through QRgb keeps 8 bits a channel, alpha included, so finer colour values come
    // back rounded.
    for (const QColor& c : colors)
        pixels.push_back(c.rgba());
    convertRgbToDisplay(widget, pixels.data(), int(pixels.size()));
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i].setRgba(pixels[i]);
}

void convertImageToDisplay(const QWidget* widget, QImage& image)
{
    // Each pixel is treated as a 4-byte QRgb below, so images of another depth are left as they
    // are.
    if (image.depth() != 32)
        return;
    // Going row by row respects the image's line stride, and scanLine() detaches shared data, so
    // other copies of the image keep their pixels.
    for (int y = 0; y < image.height(); ++y)
        convertRgbToDisplay(widget, reinterpret_cast<QRgb*>(image.scanLine(y)), image.width());
}

} // namespace Orvex::GUI
