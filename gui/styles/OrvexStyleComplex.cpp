// The skinned style's complex controls, its own custom complex controls included.
#include "gui/styles/OrvexStyle.h"

#include "gui/styles/DrawingRoutines.h"
#include "gui/styles/detail/StyleHelpers.h"
#include "gui/styles/StyleOptions.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/styles/UiScale.h"

#include <QLayoutItem>
#include <QPainterPath>
#include <QStyleOption>
#include <QTabBar>
#include <QToolButton>

namespace Orvex::Style {

using detail::corners;
using detail::dockedItem;
using detail::flag;
using detail::shapeOf;

namespace {


bool isOwnToolShape(const QString& s)
{
    return s == QLatin1String("None") || s == QLatin1String("ToolType") || s == QLatin1String("ToolButton") ||
           s == QLatin1String("AboutButton");
}

} // namespace

void OrvexStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* opt, QPainter* p,
                                    const QWidget* w) const
{
    FakeDisabledGuard fake(opt, w);
    if (unsigned(control) >= unsigned(CC_CustomBase)) {
        drawSkinnedCustomComplex(unsigned(control), opt, p, w);
        return;
    }
    if (!opt) {
        QCommonStyle::drawComplexControl(control, opt, p, w);
        return;
    }

    switch (control) {
    case CC_SpinBox:
        drawSpinBox(opt, p, w);
        return;
    case CC_ComboBox:
        drawComboBox(opt, p, w);
        return;
    case CC_ScrollBar:
        drawScrollBar(opt, p, w);
        return;
    case CC_Slider:
        drawSlider(opt, p, w);
        return;
    case CC_ToolButton:
        drawSkinnedToolButton(opt, p, w);
        return;
    case CC_GroupBox:
        drawGroupBox(opt, p, w);
        return;
    default:
        QCommonStyle::drawComplexControl(control, opt, p, w);
        return;
    }
}


void OrvexStyle::drawSpinBox(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QColor shadow = pal.color(QPalette::Shadow);
    const QColor midlight = pal.color(QPalette::Active, QPalette::Midlight);
    const bool enabled = opt->state & State_Enabled;
    const bool hovered = opt->state & State_MouseOver;
    const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(opt);
    if (!spin)
        return;
    PainterStateGuard g(p);
    p->setPen(midlight);
    p->setBrush(pal.brush(QPalette::Base));
    p->drawRect(opt->rect.adjusted(0, 0, -1, -1));
    for (const SubControl part : {SC_SpinBoxUp, SC_SpinBoxDown}) {
        if (!(spin->subControls & part))
            continue;
        const QRect r = subControlRect(CC_SpinBox, spin, part, w);
        if (!r.isValid())
            continue;
        const bool stepOk = spin->stepEnabled & (part == SC_SpinBoxUp ? QAbstractSpinBox::StepUpEnabled
                                                                      : QAbstractSpinBox::StepDownEnabled);
        const bool active = enabled && stepOk;
        const bool hot = hovered && (spin->activeSubControls & part);
        const bool down = (opt->state & State_Sunken) && (spin->activeSubControls & part);
        QColor fill = active ? (down ? shadow.lighter(130) : hot ? shadow.lighter(110) : shadow) : shadow.darker(120);
        QColor arrow = pal.color(active ? QPalette::Active : QPalette::Disabled, QPalette::BrightText);
        if (active && hot)
            arrow = arrow.lighter(down ? 130 : 110);
        p->setClipRect(r);
        p->setBrush(fill);
        QRect b = r.adjusted(0, 0, -1, 0);
        if (part == SC_SpinBoxDown)
            b = corners(r.left(), r.top() - 1, r.right() - 1, r.bottom() - 1);
        p->drawRect(b);
        p->setPen(arrow);
        if (part == SC_SpinBoxUp)
            drawArrowLines(p, b.center(), int(3 * scale()), -int(1 * scale()), 1);
        else
            drawArrowLines(p, b.center(), int(3 * scale()), -int(0.5 * scale()), 3);
        p->setPen(midlight);
    }
}

void OrvexStyle::drawComboBox(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QColor shadow = pal.color(QPalette::Shadow);
    const QColor midlight = pal.color(QPalette::Active, QPalette::Midlight);
    const bool enabled = opt->state & State_Enabled;
    const bool hovered = opt->state & State_MouseOver;
    const bool pressed = opt->state & (State_Sunken | State_On);
    if (!qstyleoption_cast<const QStyleOptionComboBox*>(opt))
        return;
    PainterStateGuard g(p);
    p->setPen(midlight);
    p->setBrush(pal.brush(QPalette::Base));
    p->drawRect(opt->rect.adjusted(0, 0, -1, -1));
    const QRect r = subControlRect(CC_ComboBox, opt, SC_ComboBoxArrow, w);
    const QColor fill = enabled ? (pressed ? shadow.lighter(130) : hovered ? shadow.lighter(110) : shadow)
                                : shadow.darker(120);
    QColor arrow = pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::BrightText);
    if (pressed)
        arrow = arrow.lighter(130);
    else if (hovered && enabled)
        arrow = arrow.lighter(110);
    p->setBrush(fill);
    p->drawRect(r.adjusted(0, 0, -1, -1));
    p->setPen(arrow);
    drawArrowLines(p, r.center(), int(4 * scale()), int(2 * scale()), 3);
}

void OrvexStyle::drawScrollBar(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(opt);
    if (!bar)
        return;
    QStyleOptionSlider copy = *bar;
    if (copy.minimum == copy.maximum)
        copy.state &= ~State_Enabled;
    const State saved = copy.state;
    const struct { SubControl sc; ControlElement ce; } parts[] = {
        {SC_ScrollBarSubLine, CE_ScrollBarSubLine}, {SC_ScrollBarAddLine, CE_ScrollBarAddLine},
        {SC_ScrollBarSubPage, CE_ScrollBarSubPage}, {SC_ScrollBarAddPage, CE_ScrollBarAddPage},
        {SC_ScrollBarFirst, CE_ScrollBarFirst},     {SC_ScrollBarLast, CE_ScrollBarLast},
        {SC_ScrollBarSlider, CE_ScrollBarSlider},
    };
    for (const auto& part : parts) {
        if (!(bar->subControls & part.sc))
            continue;
        copy.rect = bar->rect; // every part is placed in the whole bar
        copy.state = saved;
        copy.rect = subControlRect(CC_ScrollBar, &copy, part.sc, w);
        if (!copy.rect.isValid())
            continue;
        if (!(bar->activeSubControls & part.sc))
            copy.state &= ~(State_Sunken | State_MouseOver);
        drawControl(part.ce, &copy, p, w);
    }
}

void OrvexStyle::drawSlider(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QColor midlight = pal.color(QPalette::Active, QPalette::Midlight);
    const bool enabled = opt->state & State_Enabled;
    const bool hovered = opt->state & State_MouseOver;
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(opt);
    if (!slider)
        return;
    PainterStateGuard g(p);
    const int tick = pixelMetric(PM_SliderTickmarkOffset, opt, w);
    const QRect groove = subControlRect(CC_Slider, opt, SC_SliderGroove, w);
    const bool horizontal = slider->orientation == Qt::Horizontal;
    if ((slider->subControls & SC_SliderTickmarks) && tick > 0) {
        const int len = pixelMetric(PM_SliderLength, opt, w);
        const int space = pixelMetric(PM_SliderSpaceAvailable, opt, w);
        const int half = len / 2;
        int interval = slider->tickInterval;
        if (interval < 1) {
            interval = slider->singleStep;
            if (sliderPositionFromValue(slider->minimum, slider->maximum, interval, space) -
                    sliderPositionFromValue(slider->minimum, slider->maximum, 0, space) < 3)
                interval = slider->pageStep;
        }
        interval = std::max(1, interval);
        const QColor tickColor = extendedColor(ExtendedRole::NavigatorTicks, QColor(179, 179, 179));
        const QColor back = pal.color(QPalette::Window);
        const int s3 = int(3 * scale());
        const qint64 range = qint64(slider->maximum) - slider->minimum;
        for (qint64 v = slider->minimum; v <= qint64(slider->maximum) + 1; v += interval) {
            const int vv = int(std::min<qint64>(v, slider->maximum));
            const int pos = sliderPositionFromValue(slider->minimum, slider->maximum, vv, space, false) + half;
            const double f = range > 0 ? (tick - 3 * scale()) * double(slider->maximum - vv) / double(range) : 0.0;
            const int n = int(f);
            const QColor soft = mixColors(back, tickColor, int((f - n) * 100));
            const auto drawTick = [&](QPoint a, QPoint b) {
                p->setPen(tickColor);
                p->drawLine(a, b);
                p->setPen(soft);
                p->drawPoint(b);
            };
            if (horizontal) {
                const int x = groove.left() + pos;
                if (slider->tickPosition & QSlider::TicksAbove)
                    drawTick(QPoint(x, int(groove.top() - 3 * scale())), QPoint(x, groove.top() - tick + n));
                if (slider->tickPosition & QSlider::TicksBelow)
                    drawTick(QPoint(x, int(groove.bottom() + 3 * scale())), QPoint(x, tick + groove.bottom() - n));
            } else {
                const int y = groove.top() + pos;
                if (slider->tickPosition & QSlider::TicksLeft)
                    drawTick(QPoint(int(groove.left() - 3 * scale()), y), QPoint(groove.left() - tick + n, y));
                if (slider->tickPosition & QSlider::TicksRight)
                    drawTick(QPoint(int(groove.right() + 3 * scale()), y), QPoint(tick + groove.right() - n, y));
            }
            Q_UNUSED(s3);
            if (v >= slider->maximum + qint64(1) || (interval == 1 && v == slider->maximum + qint64(1)))
                break;
        }
    }
    if (slider->subControls & SC_SliderGroove) {
        QBrush brush = pal.brush(QPalette::Button);
        if (slider->version >= GradientSliderStyleOption::Version) {
            const auto* gs = static_cast<const GradientSliderStyleOption*>(slider);
            if (!(gs->groove.style() == Qt::SolidPattern && gs->groove.color() == QColor(Qt::transparent)))
                brush = gs->groove;
        }
        p->setPen(midlight);
        p->setBrush(brush);
        p->drawRect(groove.adjusted(0, 0, -1, -1));
    }
    if (slider->subControls & SC_SliderHandle) {
        QColor frame = ext(ExtendedRole::SliderFrame, pal.color(QPalette::Active, QPalette::Mid));
        if (!enabled)
            frame = mixColors(frame, pal.color(QPalette::Active, QPalette::Window), 75);
        QColor fill = pal.color(QPalette::Button).lighter(enabled ? 120 : 105);
        if ((slider->activeSubControls & SC_SliderHandle) && hovered && enabled)
            fill = fill.lighter((opt->state & State_Sunken) ? 120 : 110);
        const QRect h = subControlRect(CC_Slider, opt, SC_SliderHandle, w);
        const int pad = (pixelMetric(PM_SliderThickness, opt, w) - pixelMetric(PM_SliderControlThickness, opt, w)) / 2;
        const QRect d = corners(h.left(), h.top() + pad, h.right() - 1, h.bottom() - pad - 1);
        p->setPen(frame);
        p->setBrush(fill);
        p->drawRect(d);
        p->setPen(midlight);
        const int k = int(2 * scale()), e = int(0.5 * scale());
        if (horizontal) {
            const int c = (d.left() + d.right()) / 2 + 1;
            for (int x : {c, c + k, c - k})
                p->drawLine(x, d.top() + e + 1, x, d.bottom() - e);
        } else {
            const int c = (d.top() + d.bottom()) / 2 + 1;
            for (int y : {c, c + k, c - k})
                p->drawLine(d.left() + e + 1, y, d.right() - e, y);
        }
    }
}

void OrvexStyle::drawGroupBox(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const
{
    const bool enabled = opt->state & State_Enabled;
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(opt);
    if (!box)
        return;
    const QRect text = subControlRect(CC_GroupBox, opt, SC_GroupBoxLabel, w);
    const QRect check = subControlRect(CC_GroupBox, opt, SC_GroupBoxCheckBox, w);
    if (box->subControls & SC_GroupBoxFrame) {
        PainterStateGuard g(p);
        QStyleOptionFrame frame;
        frame.QStyleOption::operator=(*box);
        frame.features = box->features;
        frame.lineWidth = box->lineWidth;
        frame.midLineWidth = box->midLineWidth;
        frame.rect = subControlRect(CC_GroupBox, opt, SC_GroupBoxFrame, w);
        QRegion region(box->rect);
        if (!box->text.isEmpty()) {
            QRect cut = text;
            if (box->subControls & SC_GroupBoxCheckBox) {
                cut = cut.united(check);
                if (box->direction == Qt::RightToLeft)
                    cut.setRight(cut.right() + 4);
                else
                    cut.setLeft(cut.left() - 4);
            }
            region -= cut;
        }
        p->setClipRegion(region);
        proxy()->drawPrimitive(PE_FrameGroupBox, &frame, p, w);
    }
    if ((box->subControls & SC_GroupBoxLabel) && !box->text.isEmpty()) {
        PainterStateGuard g(p, true);
        QFont f = w ? w->font() : p->font();
        f.setWeight(QFont::Bold);
        p->setFont(f);
        const QColor textColor = box->textColor;
        if (textColor.isValid())
            p->setPen(textColor);
        int alignment = int(box->textAlignment);
        if (!proxy()->styleHint(SH_UnderlineShortcut, opt, w))
            alignment |= Qt::TextHideMnemonic;
        proxy()->drawItemText(p, text, Qt::TextShowMnemonic | Qt::AlignHCenter | alignment, box->palette,
                              enabled, box->text, textColor.isValid() ? QPalette::NoRole : QPalette::WindowText);
        if (box->state & State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(*box);
            focus.rect = text;
            proxy()->drawPrimitive(PE_FrameFocusRect, &focus, p, w);
        }
    }
    if (box->subControls & SC_GroupBoxCheckBox) {
        QStyleOptionButton cb;
        cb.QStyleOption::operator=(*box);
        cb.rect = check;
        proxy()->drawPrimitive(PE_IndicatorCheckBox, &cb, p, w);
    }
}

void OrvexStyle::drawSkinnedToolButton(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QColor midlight = pal.color(QPalette::Active, QPalette::Midlight);
    const bool enabled = opt->state & State_Enabled;
    const bool hovered = opt->state & State_MouseOver;
    const auto* toolWidget = qobject_cast<const QToolButton*>(w);
    if (toolWidget && toolWidget->arrowType() != Qt::NoArrow && qobject_cast<const QTabBar*>(w->parentWidget())) {
        QRect r = opt->rect;
        if (r.height() > r.width())
            r.adjust(0, 0, -1, -2);
        else
            r.adjust(0, 0, -2, -1);
        QColor back = w->palette().color(QPalette::Window);
        QColor arrow = ext(ExtendedRole::SliderArrow, pal.color(QPalette::BrightText));
        if (enabled) {
            if (hovered) {
                const int f = (opt->state & (State_Sunken | State_On)) ? 120 : 110;
                back = back.lighter(f);
                arrow = arrow.lighter(f);
            }
        } else {
            arrow = mixColors(arrow, back, 50);
        }
        p->setPen(midlight);
        p->setBrush(back);
        p->drawRect(r);
        p->setPen(arrow);
        const Qt::ArrowType type = toolWidget->arrowType();
        const int dir = type == Qt::DownArrow ? 3 : type == Qt::LeftArrow ? 0 : type == Qt::RightArrow ? 2 : 1;
        drawArrowLines(p, r.center(), int(4 * scale()), int(2 * scale()), dir);
        return;
    }
    const QString shape = shapeOf(w);
    const auto* tb = qstyleoption_cast<const QStyleOptionToolButton*>(opt);
    if (!tb || !isOwnToolShape(shape)) {
        if (!tb) {
            QCommonStyle::drawComplexControl(CC_ToolButton, opt, p, w);
            return;
        }
        QStyleOptionToolButton copy = *tb;
        if (enabled) {
            if (hovered)
                copy.palette.setBrush(QPalette::ButtonText, pal.brush(QPalette::HighlightedText));
            const QString parentShape = w ? shapeOf(w->parentWidget()) : QString();
            if ((tb->features & QStyleOptionToolButton::HasMenu) &&
                (parentShape == QLatin1String("TopBar") || (parentShape == QLatin1String("ToolBar") && hovered)))
                copy.palette.setBrush(QPalette::Dark, pal.brush(QPalette::HighlightedText));
        }
        QCommonStyle::drawComplexControl(CC_ToolButton, &copy, p, w);
        return;
    }
    const QRect r = tb->rect;
    const bool hasIcon = tb->icon.actualSize(QSize(512, 512), QIcon::Normal, QIcon::Off).isValid();
    const bool hasText = !tb->text.isEmpty();
    const bool plainShape = shape == QLatin1String("None") || shape == QLatin1String("AboutButton");
    if (!plainShape || (!hasIcon && !hasText))
        drawPrimitive(PE_PanelButtonTool, tb, p, w);
    else if (w && w->autoFillBackground())
        p->fillRect(r, w->palette().brush(QPalette::Window));
    const bool textOnly = tb->toolButtonStyle == Qt::ToolButtonTextOnly;
    const bool glow = textOnly && shape != QLatin1String("None") && enabled && hovered;
    int alignment = tb->toolButtonStyle == Qt::ToolButtonTextUnderIcon ? int(Qt::AlignBottom | Qt::AlignHCenter)
                                                                       : int(Qt::AlignCenter);
    if (!textOnly && hasIcon) {
        const QIcon::Mode mode = !enabled ? QIcon::Disabled
                                 : hovered ? ((opt->state & State_Sunken) ? QIcon::Selected : QIcon::Active)
                                           : QIcon::Normal;
        tb->icon.paint(p, r, Qt::AlignCenter, mode, (opt->state & State_On) ? QIcon::On : QIcon::Off);
    }
    if (hasText && (textOnly || tb->toolButtonStyle != Qt::ToolButtonIconOnly)) {
        if (shape == QLatin1String("AboutButton")) {
            QPalette white = pal;
            white.setColor(QPalette::All, QPalette::ButtonText, Qt::white);
            drawItemText(p, r.adjusted(0, 0, 0, -int(10 * scale())), Qt::AlignBottom | Qt::AlignHCenter, white, enabled,
                         tb->text, QPalette::ButtonText);
        } else {
            QRect tr = r;
            if (glow) {
                const int g = qRound(5 * scale());
                const int lift = qRound(1.4 * scale());
                QImage textImage(r.width() + 2 * g, r.height() + 2 * g, QImage::Format_ARGB32);
                textImage.fill(Qt::transparent);
                {
                    QPainter tp(&textImage);
                    tp.setFont(p->font());
                    drawItemText(&tp, QRect(g, g - lift, r.width(), r.height()), alignment, pal, true, tb->text,
                                 QPalette::ButtonText);
                }
                p->drawImage(r.topLeft() - QPoint(g, g), textGlow(textImage, g, pal.color(QPalette::BrightText)));
                tr.translate(0, -lift);
                if (w && w->sizePolicy().verticalPolicy() == QSizePolicy::Preferred)
                    alignment = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter;
            }
            drawItemText(p, tr, alignment, pal, enabled, tb->text, QPalette::ButtonText);
        }
    }
    if (tb->features & QStyleOptionToolButton::HasMenu) {
        QStyleOptionToolButton menu = *tb;
        if ((tb->features & QStyleOptionToolButton::PopupDelay) == 0 && !hovered && (opt->state & State_AutoRaise))
            menu.state &= ~State_Raised;
        if (tb->activeSubControls & SC_ToolButtonMenu)
            menu.state |= State_Sunken;
        if (tb->subControls & SC_ToolButtonMenu) {
            QStyleOption plain;
            plain.palette = pal;
            plain.state = menu.state;
            plain.rect = subControlRect(CC_ToolButton, tb, SC_ToolButtonMenu, w);
            if (plain.state & (State_Sunken | State_On | State_Raised))
                drawPrimitive(PE_PanelButtonTool, &plain, p, w);
            plain.rect.adjust(1, 1, 0, -1);
            drawPrimitive(PE_IndicatorArrowDown, &plain, p, w);
        } else if (shape != QLatin1String("None")) {
            const int m = pixelMetric(PM_MenuButtonIndicator, tb, w);
            const int s = int(6 * scale());
            menu.rect = corners(r.right() + s - m + 1, r.height() - 1 + s - m + 1, r.right(), r.height() - 1);
            drawPrimitive(PE_IndicatorArrowDown, &menu, p, w);
        }
    }
}

void OrvexStyle::drawSkinnedCustomComplex(unsigned control, const QStyleOptionComplex* opt, QPainter* p,
                                          const QWidget* w) const
{
    if (!opt || opt->version < 1)
        return;
    const QPalette& pal = opt->palette;
    const QColor midlight = pal.color(QPalette::Active, QPalette::Midlight);
    switch (control) {
    case unsigned(CC_IconButton): {
        const auto* ib = qstyleoption_cast<const IconButtonStyleOption*>(opt);
        if (!ib || ib->icon.isNull())
            return;
        const QIcon::Mode mode = !(opt->state & State_Enabled) ? QIcon::Disabled
                                 : ib->pressed ? QIcon::Selected
                                 : (opt->state & State_MouseOver) ? QIcon::Active
                                                                  : QIcon::Normal;
        ib->icon.paint(p, opt->rect, Qt::AlignCenter, mode, ib->checked ? QIcon::On : QIcon::Off);
        return;
    }
    case unsigned(CC_MainWindowFrame): {
        const auto* mw = qstyleoption_cast<const MainWindowStyleOption*>(opt);
        if (!mw)
            return;
        p->setPen(midlight);
        const QList<QLayoutItem*>* lists[4] = {&mw->leftDocks, &mw->rightDocks, &mw->topDocks, &mw->bottomDocks};
        const int n = mw->leftDocks.size();
        for (int i = 0; i < n; ++i) {
            for (int l = 0; l < 4; ++l) {
                QLayoutItem* item = dockedItem(*lists[l], i);
                if (!item)
                    continue;
                const QRect g = item->geometry();
                const QMargins m = item->widget()->contentsMargins();
                if (l < 2) {
                    p->drawLine(g.topLeft(), g.topRight());
                    p->drawLine(g.bottomLeft(), g.bottomRight());
                    if (m.left() > 0)
                        p->drawLine(g.topLeft(), g.bottomLeft());
                    if (m.right() > 0)
                        p->drawLine(g.topRight(), g.bottomRight());
                } else {
                    p->drawLine(g.topLeft(), g.bottomLeft());
                    p->drawLine(g.topRight(), g.bottomRight());
                    if (m.top() > 0)
                        p->drawLine(g.topLeft(), g.topRight());
                    if (m.bottom() > 0)
                        p->drawLine(g.bottomLeft(), g.bottomRight());
                }
            }
        }
        return;
    }
    case unsigned(CC_LineDockFrame): {
        const auto* ld = qstyleoption_cast<const LineDockStyleOption*>(opt);
        if (!ld)
            return;
        p->setPen(midlight);
        const int wr = opt->rect.right(), hb = opt->rect.bottom();
        const auto left = [&] { p->drawLine(0, 0, 0, hb); };
        const auto right = [&] { p->drawLine(wr, 0, wr, hb); };
        const auto top = [&] { p->drawLine(0, 0, wr, 0); };
        const auto bottom = [&] { p->drawLine(0, hb, wr, hb); };
        if (ld->sides == 1 || ld->sides == 2) {
            top();
            bottom();
            if (ld->margins.left() > 0)
                left();
            if (ld->margins.right() > 0)
                right();
        } else if (ld->sides == 4 || ld->sides == 8) {
            left();
            right();
            if (ld->margins.top() > 0)
                top();
            if (ld->margins.bottom() > 0)
                bottom();
        } else {
            left();
            right();
        }
        return;
    }
    case unsigned(CC_FloatingDockFrame): {
        p->setPen(midlight);
        p->setBrush(Qt::NoBrush);
        p->drawRect(opt->rect.adjusted(1, 1, -2, -2));
        return;
    }
    case unsigned(CC_ColorSliderGroove): {
        const auto* cs = qstyleoption_cast<const ColorSliderStyleOption*>(opt);
        if (!cs)
            return;
        PainterStateGuard g(p, true);
        const QRect wr = w ? w->rect() : opt->rect;
        const int thick = pixelMetric(PM_SliderControlThickness, opt, w);
        QRect groove(wr.left() + cs->margin, (wr.height() - thick) / 2, wr.width() - 2 * cs->margin, thick);
        p->fillRect(groove, cs->groove);
        groove.adjust(-1, -1, 0, 0);
        p->setPen(QColor(Qt::darkGray));
        p->setBrush(Qt::NoBrush);
        p->drawRect(groove);
        QPen pen(extendedColor(ExtendedRole::RGBSliderHandleColor));
        pen.setWidthF(1.1);
        p->setPen(pen);
        p->setBrush(QColor(Qt::white));
        p->setRenderHint(QPainter::Antialiasing, true);
        const int x = cs->handleOffset, k = cs->margin;
        const int y0 = groove.top() - int(uiScale());
        p->drawPolygon(QPolygon({QPoint(x + k, y0), QPoint(x, y0 + k), QPoint(x + k, y0 + 2 * k), QPoint(x + 2 * k, y0 + k)}),
                       Qt::OddEvenFill);
        return;
    }
    case unsigned(CC_DualSlider): {
        const auto* ds = qstyleoption_cast<const DualSliderStyleOption*>(opt);
        if (!ds)
            return;
        PainterStateGuard g(p, true);
        const int x0 = opt->rect.left();
        const int t = opt->rect.top() + ds->scale;
        const int b = opt->rect.bottom() - ds->scale;
        p->setPen(pal.color(QPalette::Midlight));
        p->setBrush(pal.brush(QPalette::Button));
        p->drawRect(corners(x0, t, opt->rect.right() - 1, b - 1));
        p->setPen(Qt::NoPen);
        QColor middle = extendedColor(ExtendedRole::DualSliderMiddleArea, pal.color(QPalette::Dark));
        if (ds->anyHovered)
            middle = middle.lighter(ds->anyPressed ? 130 : 120);
        p->fillRect(corners(x0 + ds->leftPos, t + ds->offsetY + 1, x0 + ds->rightPos - 1, b + ds->offsetY - 1), middle);
        const bool enabledWidget = w ? w->isEnabled() : bool(opt->state & State_Enabled);
        const auto handle = [&](int left, bool hover, bool down) {
            const QRect r(left, t, ds->handleWidth, b - t + 1);
            QColor frame = extendedColor(ExtendedRole::SliderFrame, pal.color(QPalette::Active, QPalette::Mid));
            QColor fill = pal.color(QPalette::Button).lighter(enabledWidget ? 120 : 105);
            if (hover && enabledWidget)
                fill = fill.lighter(down ? 120 : 110);
            p->setPen(frame);
            p->setBrush(fill);
            p->drawRect(r.adjusted(0, 0, -1, -1));
            p->setPen(pal.color(QPalette::Active, QPalette::Midlight));
            const int c = (r.left() + r.right() - 1) / 2 + 1;
            const int d = int(2 * uiScale()), e = int(0.5 * uiScale());
            for (int x : {c, c + d, c - d})
                p->drawLine(x, r.top() + e + 1, x, r.bottom() - 1 - e);
        };
        handle(x0 + ds->leftPos - ds->halfHandle + (isModernStyle() ? 1 : 0), ds->leftHovered, ds->leftPressed);
        handle(x0 + ds->rightPos - ds->otherHalf + 1, ds->rightHovered, ds->rightPressed);
        return;
    }
    default:
        return;
    }
}

} // namespace Orvex::Style
