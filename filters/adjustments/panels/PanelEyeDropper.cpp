/*
 * Lends the image window an eyedropper tool and later hands back the tool it had. toggle fills
 * active_, saved_ and window_, end clears them, and forget drops only the button. sampleComposite
 * chooses the plane the tool reads, and channelValues turns a picked colour into numbers per
 * channel.
 */
#include "filters/adjustments/panels/PanelEyeDropper.h"

#include "document/workspace/SceneGraph.h"
#include "document/workspace/WorkSpace.h"
#include "view/ImageWindow.h"

#include <QMetaObject>
#include <QToolButton>
#include <QVariant>

namespace Orvex::Document {

PanelEyeDropper::PanelEyeDropper(QWidget* panel) : panel_(panel) {}

PanelEyeDropper::~PanelEyeDropper()
{
    end();
}

void PanelEyeDropper::setIgnoreWidget(QWidget* window)
{
    QWidget* host = panel_ ? panel_->parentWidget() : nullptr;
    if (!host)
        return;
    // An invalid QVariant removes the dynamic property again.
    host->setProperty("IgnoreWidget", window ? QVariant::fromValue<QObject*>(window) : QVariant());
}

void PanelEyeDropper::sampleComposite(WorkSpace* ws)
{
    // Cleared first, so an early return or an empty plane leaves no pointer to a plane set
    // earlier.
    tool_.setSource(static_cast<DataStorage::PixelPlane*>(nullptr));
    if (!ws || !ws->GetSceneGraph())
        return;
    ws->GetSceneGraph()->Validate(2);
    const DataStorage::PixelPlane& plane = ws->GetCompositePlane(2);
    // The scene graph keeps the plane and updates it in place.
    if (plane.width() > 0 && plane.height() > 0)
        tool_.setSource(const_cast<DataStorage::PixelPlane*>(&plane));
}

void PanelEyeDropper::toggle(QToolButton* button, WorkSpace* ws)
{
    DataView::ImageWindow* window = ws ? ws->GetImageWindow() : nullptr;
    if (!button)
        return;
    if (!window) {
        // Nothing to sample in: the buttons still take turns.
        if (button->isChecked()) {
            if (active_ && active_ != button)
                active_->setChecked(false);
            active_ = button;
        } else if (button == active_) {
            active_ = nullptr;
        }
        return;
    }
    if (button == active_) {
        end();
        return;
    }
    if (active_) {
        active_->setChecked(false);
    } else {
        // Saved only when no button is active: on a move between buttons the window already holds
        // tool_, and saving that would lose the earlier tool.
        saved_ = window->currentTool();
        window_ = window;
        setIgnoreWidget(window);
    }
    active_ = button;
    button->setChecked(true);
    window->setTool(&tool_);
    tool_.UpdateCursor(0);
}

void PanelEyeDropper::end()
{
    if (active_)
        active_->setChecked(false);
    // After forget, active_ is null but saved_ still leads here, so the window gets its tool back.
    if (active_ || saved_) {
        setIgnoreWidget(nullptr);
        // window_ is a QPointer and turns null when the window is destroyed. A tool chosen in the
        // meantime is left in place.
        if (window_ && window_->currentTool() == &tool_)
            window_->setTool(saved_);
    }
    active_ = nullptr;
    saved_ = nullptr;
    window_ = nullptr;
}

void PanelEyeDropper::forget()
{
    if (active_)
        active_->setChecked(false);
    active_ = nullptr;
}

void PanelEyeDropper::reactivateHost() const
{
    QWidget* host = panel_ ? panel_->parentWidget() : nullptr;
    // Queued, so the host is activated after the current event has been handled. The slot lookup
    // passes over hosts without Activate().
    if (host && host->metaObject()->indexOfSlot("Activate()") >= 0)
        QMetaObject::invokeMethod(host, "Activate", Qt::QueuedConnection);
}

std::map<int, float> PanelEyeDropper::channelValues(const DataStorage::ColorExchange& colour, uint32_t channels,
                                                    const CMM::cProfile::ptr_t& profile)
{
    uint32_t mask = channels & 0x1FFEu;
    // Any part of Lab alone widens to all three: 0x200 becomes 0xE00, while a mix such as 0x21C
    // stays as it is.
    if ((mask & 0xE00u) && !(mask & ~0xE00u))
        mask = 0xE00u;
    std::map<int, float> values;
    if (!mask)
        return values;
    const DataStorage::PixelFormat format(mask, DataStorage::ChannelF32);
    float samples[16] = {};
    colour.convertTo(format, profile, samples);
    // Offsets are in bytes, so offset 8 is samples[2]. The mask allows at most 12 channels, which
    // fit in the 16 floats.
    for (int i = 0; i < format.count(); ++i)
        values[format.id(i)] = samples[format.offset(i) / int(sizeof(float))];
    return values;
}

} // namespace Orvex::Document
