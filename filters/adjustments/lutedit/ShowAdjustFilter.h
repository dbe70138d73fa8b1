#pragma once
// ShowAdjustFilter: fits a widget to its contents once it is shown, and then the window two
// levels up (the floating frame around the LUT editor), so the frame grows with the dialog's
// final layout. The fit is queued: at the Show event the layouts have not settled yet.

#include <QObject>

namespace Orvex::Document {

class ShowAdjustFilter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace Orvex::Document
