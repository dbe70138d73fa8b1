/*
 * Fills a header band by writing two of the style's colours into the widget's own palette, on
 * construction and again after a style change.
 */
#include "gui/docks/RollupHeaderWidget.h"

#include "gui/styles/ExtendedPalette.h"

#include <QEvent>

namespace Orvex::GUI {

RollupHeaderWidget::RollupHeaderWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("__RollupHeader__"));
    setFixedHeight(18);
    setAutoFillBackground(true);
    applyPalette();
}

RollupHeaderWidget::~RollupHeaderWidget() = default;

void RollupHeaderWidget::applyPalette()
{
    QPalette p = palette();
    p.setBrush(QPalette::All, QPalette::WindowText, QBrush(Style::extendedColor(QStringLiteral("RollupHeaderTextColor"))));
    // The Window colour in effect so far goes along as second argument; it is read before setBrush
    // replaces it.
    p.setBrush(QPalette::All, QPalette::Window,
               QBrush(Style::extendedColor(QStringLiteral("RollupHeaderColor"), p.color(QPalette::Window))));
    setPalette(p);
}

bool RollupHeaderWidget::event(QEvent* e)
{
    if (e->type() == QEvent::StyleChange)
        applyPalette();
    return QWidget::event(e);
}

} // namespace Orvex::GUI
