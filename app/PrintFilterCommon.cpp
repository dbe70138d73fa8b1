#include "app/PrintFilterCommon.h"

#include "app/print/PrintFilterForm.h"
#include "view/ImageWindow.h"
#include "view/SnapContext.h"

#include <QCheckBox>
#include <QPrinter>

namespace Orvex {

PrintFilterCommon::PrintFilterCommon(QObject* parent) : PrintFilterCore(parent) {}

PrintFilterCommon::~PrintFilterCommon()
{
    DetachViews();
}

void PrintFilterCommon::AttachViews(const DataStorage::DataPyramid& document, DataView::ImageWindow* window,
                                    DataView::Navigator* navigator)
{
    SetDocument(document);
    AttachImageWindow(window);
    AttachNavigator(navigator);
    RefreshControls();
}

void PrintFilterCommon::DetachViews()
{
    DetachNavigator();
    DetachImageWindow();
    ReleaseDocument();
}

void PrintFilterCommon::AttachImageWindow(DataView::ImageWindow* window)
{
    imageWindow_ = window;
    DataView::SnapContext* snap = window ? window->snapContext() : nullptr;
    if (snap) {
        documentDpi_ = snap->resolution();
        savedRulerDpi_ = documentDpi_;
    }
    if (!(documentDpi_.x > 0) || !(documentDpi_.y > 0))
        documentDpi_ = DPoint(72.0, 72.0);
    takeDocumentGeometry();
    // a document larger than the printable area at its own resolution starts fitted
    const ISize size = sourcePyramid_.levelCount() > 0 ? sourcePyramid_.level(0).size() : ISize(0, 0);
    const bool tooLarge = double(params_.dpi) * size.width > params_.pageRect.width() * documentDpi_.x ||
                          double(params_.dpi) * size.height > params_.pageRect.height() * documentDpi_.y;
    if (tooLarge && params_.placement != tPrintParams::Fit)
        enterFit();
    else
        UpdateLayout(false, false);
    if (snap)
        snap->setResolution(screenDpi_.x, screenDpi_.y);
    viewFlags_ |= 1;
}

void PrintFilterCommon::DetachImageWindow()
{
    viewFlags_ &= ~1;
    if (imageWindow_) {
        if (DataView::SnapContext* snap = imageWindow_->snapContext(); snap && savedRulerDpi_.x > 0)
            snap->setResolution(savedRulerDpi_.x, savedRulerDpi_.y);
    }
    imageWindow_ = nullptr;
}

void PrintFilterCommon::AttachNavigator(DataView::Navigator* navigator)
{
    navigator_ = navigator;
    viewFlags_ |= 2;
}

void PrintFilterCommon::DetachNavigator()
{
    viewFlags_ &= ~2;
    navigator_ = nullptr;
}

} // namespace Orvex
