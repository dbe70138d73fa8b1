#pragma once
// cFixedBoxFrame: a rectangle of image pixels outlined over an image window while a levels or
// curves eyedropper is on. The frame owns its decoration and keeps it on the box as the window
// zooms, scrolls or resizes. The window is remembered after Detach (a later Attach replaces it).
//
// GUI thread only.

#include "foundation/RectT.h"
#include "gpu/decoration/Decoration.h"
#include "gpu/viewport/FastViewport.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace Orvex::DataView {
class ImageWindow;
}

namespace Orvex::Document {

class cFixedBoxFrame : public QObject
{
    Q_OBJECT

public:
    explicit cFixedBoxFrame(QObject* parent = nullptr);
    ~cFixedBoxFrame() override;

    // Nothing without a window or while already shown.
    void Attach(DataView::ImageWindow* window, const IRect& box);
    // Nothing unless attached and shown.
    void Detach();
    bool IsShown() const;

    const GPU::Decoration* decoration() const { return decoration_.get(); }
    DataView::ImageWindow* window() const { return window_; }
    const IRect& box() const { return box_; }

public slots:
    void updateViewportDecoration();

private:
    void connectWindow(bool on);

    QPointer<DataView::ImageWindow> window_;
    std::unique_ptr<GPU::Decoration> decoration_;
    IRect box_;
    // The viewport the decoration was connected to, so Detach leaves the right one.
    QPointer<GPU::FastViewport> viewport_;
};

}  // namespace Orvex::Document
