#pragma once
// RoundedWidget: the shadow window behind the LUT editor's floating frame, the dock shadow under
// its own name so that the frame can tell its own shadow parent from any other parent.

#include "gui/widgets/ShadowWidget.h"

namespace Orvex::GUI {

class RoundedWidget : public ShadowWidget
{
    Q_OBJECT

public:
    explicit RoundedWidget(QWidget* parent) : ShadowWidget(parent) {}
};

} // namespace Orvex::GUI
