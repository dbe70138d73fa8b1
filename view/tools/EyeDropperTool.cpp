/*
 * Turns pointer positions into averaged colours and reports them by signal. The mouse handlers map
 * the pointer to an image pixel, pickColor cuts a square around it to the image and accepts or
 * rejects the result, and sampleArea reads and averages the pixels. One source is set at a time,
 * through a plain pointer that the tool does not own. pressed_ links a press to its drag and
 * release, and Shift or Alt keys change the point type only between presses.
 */
#include "view/tools/EyeDropperTool.h"

#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "storage/ChannelId.h"
#include "storage/PixelPlane.h"
#include "storage/QtImage.h"
#include "view/ImageWindow.h"
#include "view/ViewResources.h"

#include <cmath>
#include <memory>
#include <vector>

namespace Orvex::DataView {

using DataStorage::ColorExchange;
using DataStorage::DataPyramid;
using DataStorage::PixelFormat;

namespace {
// About 0.039 on the 0 to 1 scale. It serves twice: for leaving single pixels out of the mean and
// for rejecting a whole pick.
constexpr float kMinAlpha = 10.0f / 255.0f;
constexpr int kAlphaId = 13;
// The order matches point types 0, 1 and 2, and cursors_ is filled in the same order.
const char* const kCursorNames[3] = {"EyeDrop_32x32.png", "EyeDropAdd_32x32.png", "EyeDropSub_32x32.png"};

// Each channel keeps its stored type. If the mask matches no channel the format is empty, which
// sampleArea answers with an unsampled result.
PixelFormat formatOfLevel(const DataPyramid::Level& level, unsigned mask)
{
    PixelFormat f;
    for (DataStorage::ChannelIdIterator it(level.channelMask(mask)); !it.atEnd(); ++it)
        f.add(*it, level.channelType(*it));
    return f;
}

// The buffer grows but does not shrink, and keeps the values of the previous sample, so the caller
// has to fill the part it uses. Two samples on one thread must not overlap.
std::vector<float>& scratch(size_t floats)
{
    thread_local std::vector<float> buffer(16384);
    if (buffer.size() < floats)
        buffer.resize(floats);
    return buffer;
}
} // namespace

EyeDropperTool::EyeDropperTool()
{
    ensureViewResources();
    for (int i = 0; i < 3; ++i)
        cursors_[i] = DataStorage::loadCursorResource(kCursorNames[i], 2, 15);
    // Registration lets these types travel through queued signal connections; the static runs it
    // once for all tools.
    static const int registered = qRegisterMetaType<ColorExchange>() + qRegisterMetaType<Orvex::IPoint>();
    (void)registered;
}

EyeDropperTool::~EyeDropperTool() = default;

void EyeDropperTool::setSource(DataStorage::PixelPlane* plane)
{
    // An empty plane counts as no source. The other two pointers are cleared because sampleArea
    // takes the first one set, in the order plane, pyramid, level, and a leftover would win.
    plane_ = plane && !plane->size().isEmpty() ? plane : nullptr;
    pyramid_ = nullptr;
    level_ = nullptr;
}

void EyeDropperTool::setSource(DataPyramid* pyramid)
{
    plane_ = nullptr;
    pyramid_ = pyramid;
    level_ = nullptr;
}

void EyeDropperTool::setSource(DataPyramid::Level* level)
{
    plane_ = nullptr;
    pyramid_ = nullptr;
    level_ = level;
}

// pointType is a public field, so it is clamped before it indexes the names.
const char* EyeDropperTool::cursorName() const { return kCursorNames[pointTypeMode ? std::clamp(pointType, 0, 2) : 0]; }

ISize EyeDropperTool::imageSize() const
{
    GPU::FastViewport* v = currentViewport();
    return v ? v->imageSize() : ISize(0, 0);
}

int EyeDropperTool::pointTypeOf(Qt::KeyboardModifiers m) const
{
    // Shift wins when both keys are held.
    if (m & Qt::ShiftModifier)
        return 1;
    if (m & Qt::AltModifier)
        return 2;
    return defaultPointType;
}

void EyeDropperTool::attach(ImageWindow* window)
{
    AbstractTool::attach(window);
    UpdateCursor(0);
}

void EyeDropperTool::detach()
{
    // Sent before the base class lets go of the window, so directly connected listeners still find
    // the tool attached.
    emit disconnected();
    AbstractTool::detach();
}

void EyeDropperTool::UpdateCursor(int state)
{
    if (!cursorTarget(state))
        return;
    window_->gpuWidget()->SetViewCursor(cursors_[pointTypeMode ? std::clamp(pointType, 0, 2) : 0]);
}

void EyeDropperTool::onOffsetChanged(const QPoint&)
{
    UpdateCursor(0);
    if (pointTypeMode) {
        // This notification carries no modifiers, so the keyboard is asked. The second cursor
        // update shows the type just found.
        pointType = pointTypeOf(queryKeyboardModifiers());
        emit pointTypeChanged(pointType);
        UpdateCursor(0);
    }
}

void EyeDropperTool::onLeave(const QPoint&)
{
    // The point (-1, -1) lies outside every image, so a listener can tell that there is no colour
    // under the pointer.
    if (trackColor && !imageSize().isEmpty())
        emit currentColor(ColorExchange(0), IPoint(-1, -1), false);
    UpdateCursor(2);
}

// The rectangle is in pixels of the full-size image and should already be cut to it, as pickColor
// does. With no source, no channels or an empty rectangle the result comes back without any pixel
// read.
ColorExchange EyeDropperTool::sampleArea(const IRect& rectIn) const
{
    IRect r = rectIn;
    const DataPyramid::Level* level = nullptr;
    std::unique_ptr<DataPyramid> planeView;
    ColorExchange result(2);
    if (plane_) {
        // A pyramid over the plane shares its channels: reading goes through one path.
        planeView = std::make_unique<DataPyramid>(*plane_);
        // The level belongs to planeView, which is declared outside this branch so that it lives
        // until the pixels are read.
        level = &planeView->level(0);
        result = ColorExchange(plane_->pixelFormat(0x7ffffffe), plane_->profile(), nullptr);
    } else if (pyramid_) {
        level = pyramid_->levelCount() > 0 ? &pyramid_->level(0) : nullptr;
        result = ColorExchange(level ? formatOfLevel(*level, 0x3fffe) : PixelFormat(), pyramid_->profile(), nullptr);
    } else if (level_) {
        level = level_;
        const int n = level_->index();
        // Level n is smaller by 2^n. The rectangle is rounded outwards so that a small one does
        // not vanish: at n = 2 the columns 5 to 9 become 5/4 = 1 to (9+3)/4 = 3.
        if (n > 0) {
            const int k = 1 << n;
            r = IRect(r.left / k, r.top / k, (r.right + k - 1) / k, (r.bottom + k - 1) / k);
        }
        result = ColorExchange(formatOfLevel(*level_, 0x3fffe), level_->profile(), nullptr);
    }
    if (!level || r.isEmpty())
        return result;
    const PixelFormat d = result.toChannelFormat();
    const int m = d.count();
    if (m == 0)
        return result;
    const int model = result.colorModel();
    // Model 0 is a single channel and l is its slot. For the other models l is the slot of the
    // transparency, negative if there is none.
    const int l = model == 0 ? d.slot(result.channelId()) : d.slot(kAlphaId);
    const int stride = d.pixelSize();
    const int area = r.width() * r.height();
    // One pixel is taken as it is, transparency included, without weighting.
    if (area == 1) {
        float px[8] = {0, 0, 0, 1, 0, 0, 0, 0};
        level->getData(r, px, 0, d);
        for (int k = 0; k < m && k < 5; ++k)
            result.setComponent(k, px[k]);
        return result;
    }
    std::vector<float>& buf = scratch(size_t(area) * size_t(m));
    // Values that getData leaves unwritten then count as 1 instead of as leftovers of an earlier
    // sample.
    std::fill(buf.begin(), buf.begin() + ptrdiff_t(area) * m, 1.0f);
    level->getData(r, buf.data(), stride * r.width(), d);
    double sums[5] = {0, 0, 0, 0, 0};
    double total = 0;
    for (int i = 0; i < area; ++i) {
        const float* px = buf.data() + size_t(i) * size_t(m);
        if (model == 0) {
            total += px[l];
            continue;
        }
        // Colours are weighted by transparency, and nearly transparent pixels add nothing. Values
        // 0.8 at alpha 1 and 0.2 at alpha 0.5 give sums 0.9 and total 1.5, so the mean is 0.6 and
        // not 0.5.
        const float t = l >= 0 ? px[l] : 1.0f;
        if (t < kMinAlpha)
            continue;
        for (int k = 0; k < m - 1 && k < 5; ++k)
            sums[k] += double(t) * px[k];
        total += t;
    }
    if (model == 0) {
        result.setComponent(l, float(total / area));
        return result;
    }
    if (total != 0) {
        for (int k = 0; k < m - 1 && k < 5; ++k)
            result.setComponent(k, float(sums[k] / total));
        // Divided by the area, not by the weight, so skipped pixels count as fully transparent:
        // one opaque pixel among nine gives 0.11.
        if (l >= 0)
            result.setComponent(l, float(total / area));
    } else if (l >= 0) {
        // No pixel was visible enough. Alpha 0 makes pickColor reject the square.
        result.setComponent(l, 0.0f);
    }
    return result;
}

bool EyeDropperTool::pickColor(const IPoint& p, ColorExchange& out, int size)
{
    if (!hasSource())
        return false;
    const ISize s = imageSize();
    if (p.x < 0 || p.y < 0 || p.x >= s.width || p.y >= s.height)
        return false;
    // Sent before the pixels are read, so a directly connected listener runs first. The pick may
    // still fail afterwards.
    emit colorRequested();
    // With size 3 at x = 10, g is 1 and the columns are 9 to 11. An even size reaches one pixel
    // further right and down: size 4 covers 9 to 12.
    const int g = (size - 1) / 2;
    IRect r(p.x - g, p.y - g, p.x - g + size, p.y - g + size);
    // At an image corner a square of 3 shrinks to 2 by 2, and the mean covers just those pixels.
    r.intersect(IRect(0, 0, s.width, s.height));
    // A side of 0 or below samples nothing: the result's starting components are no colour.
    if (r.isEmpty())
        return false;
    ColorExchange c = sampleArea(r);
    // Palette indices have no mean (and their layout no transparency to weight them by): an
    // indexed image gives the index under the pointer.
    if (c.colorModel() == 5 && r.width() * r.height() > 1)
        c = sampleArea(IRect(p.x, p.y, p.x + 1, p.y + 1));
    if (c.colorModel() != 0) {
        const int l = c.toChannelFormat().slot(kAlphaId);
        if (l >= 0) {
            // The test uses the averaged alpha and must come before alpha is set to 1, which would
            // hide it.
            if (c.component(l) < kMinAlpha)
                return false;
            c.setComponent(l, 1.0f);
        }
    }
    out.swap(c);
    return true;
}

void EyeDropperTool::mousePressEvent(const QPoint& pos, Qt::MouseButtons, Qt::KeyboardModifiers,
                                     Qt::MouseButton button, bool* handled, int, const TabletState*)
{
    if (button != Qt::LeftButton || imageSize().isEmpty())
        return;
    // Set even if the press lands beside the image, so dragging into the image then starts to
    // pick.
    pressed_ = true;
    *handled = true;
    const IPoint p = currentViewport()->viewportToImageI(IPoint(pos.x(), pos.y()));
    const ISize s = imageSize();
    if (p.x < 0 || p.y < 0 || p.x >= s.width || p.y >= s.height)
        return;
    ColorExchange c(2);
    if (pickColor(p, c, sampleSize))
        emit mousePress(c, p);
    // The point needs a source but no accepted colour, so it is reported for a transparent spot
    // too.
    if (pointTypeMode && hasSource())
        emit pointSelected(p, pointType);
    if (trackColor) {
        ColorExchange one(0);
        // The result is ignored on purpose: after a failed pick listeners still get the position,
        // with the colour in its starting state.
        pickColor(p, one, 1);
        emit currentColor(one, p, true);
    }
}

void EyeDropperTool::mouseMoveEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers,
                                    bool* handled, int, const TabletState*)
{
    if (imageSize().isEmpty())
        return;
    *handled = true;
    const IPoint p = currentViewport()->viewportToImageI(IPoint(pos.x(), pos.y()));
    if (trackColor) {
        ColorExchange one(0);
        pickColor(p, one, 1);
        emit currentColor(one, p, false);
    }
    // A drag that began elsewhere does not pick, as pressed_ is set only by a press on this tool.
    if ((buttons & Qt::LeftButton) && pressed_) {
        ColorExchange c(2);
        if (pickColor(p, c, sampleSize))
            emit colorSelected(c, p);
    }
}

void EyeDropperTool::mouseReleaseEvent(const QPoint&, Qt::MouseButtons, Qt::KeyboardModifiers modifiers,
                                       Qt::MouseButton button, bool* handled, int, const TabletState*)
{
    if (button != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    if (!imageSize().isEmpty()) {
        *handled = true;
        emit mouseRelease();
    }
    // Keys pressed or released during the drag were ignored, so the type catches up here with the
    // modifiers held at release.
    if (pointTypeMode) {
        pointType = pointTypeOf(modifiers);
        emit pointTypeChanged(pointType);
        UpdateCursor(0);
    }
}

void EyeDropperTool::modifiersChanged(int key, Qt::KeyboardModifiers modifiers, bool* handled)
{
    // A key during a press would change the type in the middle of a pick. The key is not marked as
    // handled, so others can still use it.
    if (*handled || pressed_ || (key != Qt::Key_Shift && key != Qt::Key_Alt))
        return;
    if (pointTypeMode) {
        pointType = pointTypeOf(modifiers);
        emit pointTypeChanged(pointType);
        UpdateCursor(0);
    }
}

void EyeDropperTool::keyPressEvent(int key, Qt::KeyboardModifiers modifiers, bool, bool* handled, int)
{
    modifiersChanged(key, modifiers, handled);
}

void EyeDropperTool::keyReleaseEvent(int key, Qt::KeyboardModifiers modifiers, bool, bool* handled, int)
{
    modifiersChanged(key, modifiers, handled);
}

} // namespace Orvex::DataView
