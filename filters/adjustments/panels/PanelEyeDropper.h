#pragma once
// PanelEyeDropper: the eyedropper buttons of an adjustment panel and the image window's tool
// while one of them is on. The first button switched on remembers the window's tool, makes the
// panel's EyeDropperTool the window's tool and names the image window in the host's property
// "IgnoreWidget" (a click there leaves the panel's window open); moving to another button keeps
// the remembered tool; the checked button clicked again, end() or the destruction give the
// window its tool back. Without an image window a click changes nothing but the button. GUI
// thread only.

#include "cmm/manager/ColorExchange.h"
#include "view/tools/EyeDropperTool.h"

#include <QPointer>

#include <cstdint>
#include <map>

class QToolButton;
class QWidget;

namespace Orvex::DataView {
class AbstractTool;
class ImageWindow;
} // namespace Orvex::DataView

namespace Orvex::Document {

class WorkSpace;

class PanelEyeDropper
{
public:
    // `panel`: the widget whose parent hosts it (a dialog or pop-up).
    explicit PanelEyeDropper(QWidget* panel);
    ~PanelEyeDropper();
    PanelEyeDropper(const PanelEyeDropper&) = delete;
    PanelEyeDropper& operator=(const PanelEyeDropper&) = delete;

    DataView::EyeDropperTool* tool() { return &tool_; }
    QToolButton* active() const { return active_; }

    // Samples the workspace's composite, validated now; nothing while it is empty.
    void sampleComposite(WorkSpace* ws);
    // A click on an eyedropper button of the panel editing in `ws`.
    void toggle(QToolButton* button, WorkSpace* ws);
    // No eyedropper on; the remembered tool back when the eyedropper is still the window's tool.
    void end();
    // Unchecks the active button without touching the window (another mode took over).
    void forget();
    // Asks the host to take the focus back after a pick in the image window.
    void reactivateHost() const;

    // The values 0..1 of a picked colour in the document's colour channels (Lab: always L, a
    // and b), by channel id.
    static std::map<int, float> channelValues(const DataStorage::ColorExchange& colour, uint32_t channels,
                                              const CMM::cProfile::ptr_t& profile);

private:
    void setIgnoreWidget(QWidget* window);

    QWidget* panel_;
    DataView::EyeDropperTool tool_;
    QToolButton* active_ = nullptr;
    DataView::AbstractTool* saved_ = nullptr;
    QPointer<DataView::ImageWindow> window_;
};

} // namespace Orvex::Document
