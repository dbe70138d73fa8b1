// The skinned style's control elements (its own custom controls are in OrvexStyleCustomControls.cpp).
#include "gui/styles/OrvexStyle.h"

#include "gui/styles/DrawingRoutines.h"
#include "gui/styles/detail/StyleHelpers.h"
#include "gui/styles/StyleOptions.h"

#include <QMainWindow>
#include <QPushButton>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <qdrawutil.h>

namespace Orvex::Style {

using detail::corners;
using detail::dockedItem;
using detail::flag;
using detail::shapeOf;

namespace {


bool isVerticalTab(QTabBar::Shape s)
{
    return s == QTabBar::RoundedWest || s == QTabBar::RoundedEast || s == QTabBar::TriangularWest ||
           s == QTabBar::TriangularEast;
}

bool isTriangular(QTabBar::Shape s) { return s >= QTabBar::TriangularNorth; }

} // namespace

void OrvexStyle::drawControl(ControlElement element, const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    FakeDisabledGuard fake(opt, w);
    if (unsigned(element) >= unsigned(CE_CustomBase)) {
        drawSkinnedCustomControl(unsigned(element), opt, p, w);
        return;
    }
    if (!opt) {
        QCommonStyle::drawControl(element, opt, p, w);
        return;
    }
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const QColor activeMidlight = pal.color(QPalette::Active, QPalette::Midlight);

    switch (element) {
    case CE_PushButtonBevel:
        drawPushButtonBevel(element, opt, p, w);
        return;
    case CE_PushButtonLabel:
        drawPushButtonLabel(element, opt, p, w);
        return;
    case CE_TabBarTab:
        drawTabBarTab(opt, p, w);
        return;
    case CE_TabBarTabShape:
        drawTabBarTabShape(opt, p, w);
        return;
    case CE_TabBarTabLabel:
        drawTabBarTabLabel(opt, p, w);
        return;
    case CE_ProgressBarGroove: {
        if (!qstyleoption_cast<const QStyleOptionProgressBar*>(opt))
            return;
        PainterStateGuard g(p);
        p->setPen(mixColors(activeMidlight, pal.color(QPalette::Active, QPalette::Window), 75));
        p->setBrush(extendedColor(ExtendedRole::ProgressBarBackground, pal.color(QPalette::Active, QPalette::Button)));
        p->drawRect(r.adjusted(0, 0, -1, -1));
        return;
    }
    case CE_ProgressBarContents:
        drawProgressBarContents(opt, p, w);
        return;
    case CE_ProgressBarLabel:
        drawProgressBarLabel(opt, p);
        return;
    case CE_MenuItem:
        drawMenuItem(opt, p, w);
        return;
    case CE_MenuBarItem:
        drawMenuBarItem(element, opt, p, w);
        return;
    case CE_MenuBarEmptyArea:
        if (w && qobject_cast<const QMainWindow*>(w->parentWidget())) {
            PainterStateGuard g(p);
            p->fillRect(r, pal.brush(QPalette::Window));
            p->setPen(QPen(pal.color(QPalette::Dark)));
            p->drawLine(r.bottomLeft(), r.bottomRight());
        }
        return;
    case CE_HeaderSection:
        drawHeaderSection(opt, p);
        return;
    case CE_SizeGrip:
        drawSizeGrip(opt, p);
        return;
    case CE_Splitter:
        drawSplitter(opt, p, w);
        return;
    case CE_ScrollBarAddLine:
    case CE_ScrollBarSubLine:
        drawScrollBarLine(element, opt, p, w);
        return;
    case CE_ScrollBarAddPage:
    case CE_ScrollBarSubPage:
        drawScrollBarPage(opt, p);
        return;
    case CE_ScrollBarSlider:
        drawScrollBarSlider(opt, p, w);
        return;
    case CE_ComboBoxLabel:
        drawComboBoxLabel(opt, p, w);
        return;
    case CE_ToolBar:
        drawToolBar(opt, p, w);
        return;
    case CE_ToolBoxTabShape:
        drawToolBoxTabShape(opt, p);
        return;
    case CE_ItemViewItem: {
        const QWidget* target = fake.changed() ? nullptr : w;
        if (const auto* vi = qstyleoption_cast<const QStyleOptionViewItem*>(opt); vi && !vi->icon.isNull()) {
            QStyleOptionViewItem copy = *vi;
            for (const QSize& s : vi->icon.availableSizes(QIcon::Normal, QIcon::Off))
                copy.icon.addPixmap(vi->icon.pixmap(s, QIcon::Normal, QIcon::Off), QIcon::Selected, QIcon::Off);
            QCommonStyle::drawControl(element, &copy, p, target);
            return;
        }
        QCommonStyle::drawControl(element, opt, p, target);
        return;
    }
    case CE_ShapedFrame:
        drawShapedFrame(opt, p, w);
        return;
    default:
        QCommonStyle::drawControl(element, opt, p, w);
        return;
    }
}

void OrvexStyle::drawPushButtonBevel(ControlElement element, const QStyleOption* opt, QPainter* p,
                                     const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const bool enabled = opt->state & State_Enabled;
    const bool hovered = opt->state & State_MouseOver;
    const auto* b = qstyleoption_cast<const QStyleOptionButton*>(opt);
    if (!b)
        return;
    if ((b->features & QStyleOptionButton::Flat) && enabled && hovered && !(opt->state & (State_Sunken | State_On))) {
        QColor c = pal.color(QPalette::Button);
        c.setAlphaF(0.4);
        p->fillRect(r.adjusted(0, 0, -1, -1), c);
    }
    QCommonStyle::drawControl(element, opt, p, w);
}

void OrvexStyle::drawPushButtonLabel(ControlElement element, const QStyleOption* opt, QPainter* p,
                                     const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const int x1 = r.left();
    const int y1 = r.top();
    const bool enabled = opt->state & State_Enabled;
    const auto* b = qstyleoption_cast<const QStyleOptionButton*>(opt);
    if (!b)
        return;
    if (shapeOf(w) != QLatin1String("PushWrapText")) {
        QCommonStyle::drawControl(element, opt, p, w);
        return;
    }
    QRect textRect = r;
    int flags = Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
    if (!proxy()->styleHint(SH_UnderlineShortcut, opt, w))
        flags |= Qt::TextHideMnemonic;
    int align = Qt::AlignHCenter;
    const bool pressed = opt->state & (State_Sunken | State_On);
    const int sh = proxy()->pixelMetric(PM_ButtonShiftHorizontal, opt, w);
    const int sv = proxy()->pixelMetric(PM_ButtonShiftVertical, opt, w);
    if (!b->icon.isNull()) {
        const QIcon::Mode mode = !enabled ? QIcon::Disabled : (opt->state & State_HasFocus) ? QIcon::Active : QIcon::Normal;
        const QPixmap pm = b->icon.pixmap(topLevelWindowHandle(w), b->iconSize, mode,
                                          (opt->state & State_On) ? QIcon::On : QIcon::Off);
        const int pw = int(pm.width() / pm.devicePixelRatioF()), ph = int(pm.height() / pm.devicePixelRatioF());
        int labelWidth = pw;
        if (!b->text.isEmpty())
            labelWidth += b->fontMetrics.boundingRect(r, flags, b->text).width() + 4;
        QRect iconRect(x1 + (r.width() - labelWidth) / 2, y1 + (r.height() - ph) / 2, pw, ph);
        iconRect = visualRect(opt->direction, textRect, iconRect);
        if (opt->direction == Qt::RightToLeft)
            textRect.setRight(iconRect.left() - 4);
        else
            textRect.setLeft(iconRect.right() + 5);
        if (pressed)
            iconRect.translate(sh, sv);
        p->drawPixmap(iconRect, pm);
        align = Qt::AlignLeft;
    }
    if (pressed)
        textRect.translate(sh, sv);
    if (b->features & QStyleOptionButton::HasMenu) {
        const int m = proxy()->pixelMetric(PM_MenuButtonIndicator, opt, w);
        if (opt->direction == Qt::RightToLeft)
            textRect.setLeft(textRect.left() + m);
        else
            textRect.setRight(textRect.right() - m);
    }
    proxy()->drawItemText(p, textRect, flags | align, pal, enabled, b->text, QPalette::ButtonText);
}

void OrvexStyle::drawTabBarTab(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(opt);
    if (!tab)
        return;
    if (isTriangular(tab->shape) && (opt->state & State_Selected)) {
        PainterStateGuard g(p, true);
        QFont f = p->font();
        f.setWeight(QFont::Bold);
        p->setFont(f);
        if (const auto* bar = qobject_cast<const QTabBar*>(w)) {
            QStyleOptionTab copy = *tab;
            const QRect tr = subElementRect(SE_TabBarTabText, opt, w);
            copy.text = QFontMetrics(f).elidedText(bar->tabText(bar->currentIndex()), bar->elideMode(), tr.width(),
                                                   Qt::TextShowMnemonic);
            drawControl(CE_TabBarTabShape, &copy, p, w);
            drawControl(CE_TabBarTabLabel, &copy, p, w);
        } else {
            drawControl(CE_TabBarTabShape, opt, p, w);
            drawControl(CE_TabBarTabLabel, opt, p, w);
        }
        return;
    }
    drawControl(CE_TabBarTabShape, opt, p, w);
    drawControl(CE_TabBarTabLabel, opt, p, w);
}

void OrvexStyle::drawTabBarTabShape(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(opt);
    if (!tab || !isTriangular(tab->shape))
        return;
    PainterStateGuard g(p);
    const bool first = tab->position == QStyleOptionTab::Beginning || tab->position == QStyleOptionTab::OnlyOneTab;
    const QString shape = shapeOf(w);
    const bool border = shape == QLatin1String("BorderOver") || shape == QLatin1String("BorderNone");
    const QColor line = ext(ExtendedRole::TabLineHighlight, pal.color(QPalette::Dark));
    const QColor edge = ext(ExtendedRole::TabLineShadow, pal.color(QPalette::Light));
    const QColor back = ext(ExtendedRole::TabShadow, pal.color(QPalette::Mid));
    QColor active = pal.color(QPalette::Window);
    if (w && w->property("ActiveTabColor").isValid())
        active = w->property("ActiveTabColor").value<QColor>();
    QRect tr = r;
    const QTabWidget* tw = qobject_cast<const QTabWidget*>(w);
    if (!tw && w)
        tw = qobject_cast<const QTabWidget*>(w->parentWidget());
    if (tw) {
        const QMargins m = tw->contentsMargins();
        if (first)
            tr.translate(m.left(), 0);
        tr.translate(0, m.top());
    }
    if (tab->shape == QTabBar::TriangularNorth)
        tr.setBottom(tr.bottom() - 1);
    p->setClipRect(tr);
    if (first && border && tab->shape == QTabBar::TriangularNorth)
        tr.setLeft(tr.left() - 1);
    QRect t = tr;
    switch (tab->shape) {
    case QTabBar::TriangularNorth: t.setRight(t.right() - 1); break;
    case QTabBar::TriangularSouth: t.adjust(0, -1, -1, -1); break;
    case QTabBar::TriangularWest: t.setBottom(t.bottom() - 1); break;
    default: t.adjust(-1, 0, -1, -1); break;
    }
    const bool selected = opt->state & State_Selected;
    p->setPen(selected ? line : edge);
    p->setBrush(selected ? active : back);
    p->drawRect(t);
    if (!selected) {
        p->setPen(line);
        switch (tab->shape) {
        case QTabBar::TriangularNorth: p->drawLine(tr.bottomLeft(), tr.bottomRight()); break;
        case QTabBar::TriangularSouth: p->drawLine(tr.topLeft(), tr.topRight()); break;
        case QTabBar::TriangularWest: p->drawLine(tr.topRight(), tr.bottomRight()); break;
        default: p->drawLine(tr.topLeft(), tr.bottomLeft()); break;
        }
    }
}

void OrvexStyle::drawTabBarTabLabel(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const int x1 = r.left();
    const int y1 = r.top();
    const bool enabled = opt->state & State_Enabled;
    const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(opt);
    if (!tab)
        return;
    QStyleOptionTab copy = *tab;
    const bool vertical = isVerticalTab(tab->shape);
    int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
    if (!proxy()->styleHint(SH_UnderlineShortcut, opt, w))
        flags |= Qt::TextHideMnemonic;
    PainterStateGuard g(p, true);
    if (vertical) {
        QTransform m;
        if (tab->shape == QTabBar::RoundedWest || tab->shape == QTabBar::TriangularWest) {
            m.translate(x1, y1 + r.height());
            m.rotate(-90);
        } else {
            m.translate(x1 + r.width(), y1);
            m.rotate(90);
        }
        p->setTransform(m, true);
    }
    QRect textRect, iconRect;
    tabLayout(&copy, w, &textRect, &iconRect);
    if (!tab->icon.isNull()) {
        const QPixmap pm = tab->icon.pixmap(tab->iconSize, enabled ? QIcon::Normal : QIcon::Disabled,
                                            (opt->state & State_Selected) ? QIcon::On : QIcon::Off);
        p->drawPixmap(iconRect.topLeft(), pm);
    }
    proxy()->drawItemText(p, textRect, flags, pal, enabled, tab->text, QPalette::WindowText);
}

void OrvexStyle::drawProgressBarContents(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QRect r = opt->rect;
    const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(opt);
    if (!bar)
        return;
    const bool busy = bar->minimum == 0 && bar->maximum == 0;
    if (!busy && bar->progress == -1)
        return;
    const bool vertical = bar->orientation == Qt::Vertical;
    const bool reverse = ((opt->direction == Qt::RightToLeft) || vertical) != bar->invertedAppearance;
    PainterStateGuard g(p, true);
    QRect rr = r;
    if (vertical) {
        rr = QRect(r.left(), r.top(), r.height(), r.width());
        QTransform m;
        if (reverse) {
            m.translate(0, r.height());
            m.rotate(-90);
        } else {
            m.translate(r.width(), 0);
            m.rotate(90);
        }
        p->setTransform(m, true);
    } else if (reverse) {
        QTransform m;
        m.translate(r.width(), r.height());
        m.rotate(180);
        p->setTransform(m, true);
    }
    const int s = int(scale());
    const int chunk = rr.height() - 2 * s - 2;
    const int left = rr.left() + s + 1;
    const int top = rr.top() + s + 1;
    const int room = std::max(0, rr.width() - 2 * s - 2);
    int start = left, u;
    if (busy) {
        u = pixelMetric(PM_BusyProgressBlockWidth, opt, w);
        start = left + (animateStep() % std::max(1, room + u)) - u;
    } else {
        u = int(qint64(bar->progress - bar->minimum) * room / std::max<qint64>(1, qint64(bar->maximum) - bar->minimum));
    }
    if (u > 0 && chunk > 0) {
        p->setPen(Qt::NoPen);
        p->setBrush(extendedColor(ExtendedRole::ProgressBarItem, QColor(Qt::gray)));
        p->setClipRect(QRect(start, top, u, chunk));
        for (int k = 0; k * (chunk + s) < u; ++k)
            p->drawRect(QRect(start + k * (chunk + s), top, chunk, chunk));
    }
}

void OrvexStyle::drawProgressBarLabel(const QStyleOption* opt, QPainter* p) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(opt);
    if (!bar || (bar->minimum == 0 && bar->maximum == 0))
        return;
    PainterStateGuard g(p, true);
    QFont font;
    font.setWeight(QFont::Bold);
    p->setFont(font);
    p->setPen(pal.color(QPalette::Text));
    QRect rr = r;
    const bool vertical = bar->orientation == Qt::Vertical;
    if (vertical) {
        rr = QRect(r.left(), r.top(), r.height(), r.width());
        QTransform m;
        if (bar->bottomToTop) {
            m.translate(0, r.height());
            m.rotate(-90);
        } else {
            m.translate(r.width(), 0);
            m.rotate(90);
        }
        p->setTransform(m, true);
    }
    const int width = rr.width();
    const int pos = int((bar->progress - bar->minimum) / std::max(1.0, double(bar->maximum) - bar->minimum) * width);
    bool flip = false;
    if (vertical)
        flip = bar->invertedAppearance == bar->bottomToTop;
    else
        flip = (opt->direction == Qt::RightToLeft) ? !bar->invertedAppearance : bar->invertedAppearance;
    QRect leftRect;
    if (!flip) {
        if (pos >= 0 && pos <= width)
            leftRect = QRect(rr.left(), rr.top(), pos, rr.height());
        else if (pos > width)
            p->setPen(pal.color(QPalette::BrightText));
    } else {
        const int ip = width - pos;
        if (ip >= 0 && ip <= width) {
            p->setPen(pal.color(QPalette::BrightText));
            leftRect = QRect(rr.left(), rr.top(), ip, rr.height());
        } else {
            p->setPen(pal.color(ip > width ? QPalette::Text : QPalette::BrightText));
        }
    }
    const QTextOption to(Qt::AlignCenter | Qt::AlignAbsolute);
    p->drawText(QRectF(rr), bar->text, to);
    if (!leftRect.isNull()) {
        p->setPen(pal.color(flip ? QPalette::Text : QPalette::BrightText));
        p->setClipRect(leftRect, Qt::IntersectClip);
        p->drawText(QRectF(rr), bar->text, to);
    }
}

void OrvexStyle::drawMenuItem(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const int x1 = r.left();
    const int y1 = r.top();
    const int x2 = r.right();
    const int y2 = r.bottom();
    const bool enabled = opt->state & State_Enabled;
    const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(opt);
    if (!mi)
        return;
    PainterStateGuard g(p);
    const bool rtl = opt->direction == Qt::RightToLeft;
    if (mi->menuItemType == QStyleOptionMenuItem::Separator) {
        p->fillRect(r, pal.color(QPalette::Window).lighter(103));
        const int m = int(5 * scale());
        int tw = 0;
        if (!mi->text.isEmpty()) {
            p->setFont(mi->font);
            drawItemText(p, corners(x1 + m, y1, x2 - m, y2), Qt::AlignLeft | Qt::AlignVCenter, pal, enabled, mi->text,
                         QPalette::Text);
            tw = m + mi->fontMetrics.horizontalAdvance(mi->text);
        }
        p->setPen(mixColors(pal.color(QPalette::Window), pal.color(QPalette::Disabled, QPalette::WindowText), 50));
        const int y = (y1 + y2) / 2;
        p->drawLine(x1 + (rtl ? m : m + tw), y, x2 - (rtl ? tw : 0) - m, y);
        return;
    }
    const bool selected = opt->state & State_Selected;
    const QString shape = shapeOf(w);
    const bool iconMenu = shape == QLatin1String("ToolType") || shape == QLatin1String("ToolButton") ||
                          shape == QLatin1String("IconMenu");
    p->fillRect(r, (selected && enabled) ? ext(ExtendedRole::MenuItemHighlight, pal.color(QPalette::Dark))
                                         : pal.color(QPalette::Window).lighter(103));
    const int smallIcon = pixelMetric(PM_SmallIconSize, opt, w);
    const int c = iconMenu ? std::max(smallIcon, mi->maxIconWidth - int(4 * scale()))
                           : std::max(int(14 * scale()), mi->maxIconWidth);
    if (mi->checkType != QStyleOptionMenuItem::NotCheckable) {
        if (mi->icon.isNull()) {
            const int q = int(12 * scale() + 1);
            QStyleOptionMenuItem copy = *mi;
            copy.rect = visualRect(opt->direction, r,
                                   QRect(int(2 * scale() + x1), int((y1 + y2) / 2 - 6 * scale()), q, q));
            if (selected && enabled)
                copy.state |= State_MouseOver;
            drawPrimitive(PE_IndicatorMenuCheckMark, &copy, p, w);
        } else if (mi->checked) {
            const int b = iconMenu ? std::max(smallIcon, mi->maxIconWidth - int(4 * scale())) : mi->maxIconWidth;
            QRect box = visualRect(opt->direction, r, QRect(x1, y1 + (r.height() - b) / 2, b, b)).intersected(r);
            const QColor h = ext(ExtendedRole::ToolButtonHighlight, pal.color(QPalette::Dark));
            p->setPen(mixColors(pal.color(QPalette::Window), h, 40));
            QColor fill = mixColors(pal.color(QPalette::Window), h, 85);
            fill.setAlphaF(selected ? 0.5 : 1.0);
            p->setBrush(fill);
            const int k = int(scale());
            p->drawRect(box.adjusted(k, k, -k, -k));
        }
    }
    const QRect checkRect = visualRect(opt->direction, r, QRect(x1, y1, c, r.height()));
    if (!mi->icon.isNull()) {
        const QIcon::Mode mode = !enabled ? QIcon::Disabled : selected ? QIcon::Active : QIcon::Normal;
        const QPixmap pm = mi->icon.pixmap(QSize(smallIcon, smallIcon), mode,
                                           (mi->checkType != QStyleOptionMenuItem::NotCheckable && mi->checked) ? QIcon::On : QIcon::Off);
        const QPoint c0 = checkRect.center();
        p->drawPixmap(c0.x() - (pm.width() - 1) / 2, c0.y() - (pm.height() - 1) / 2, pm);
    }
    p->setPen(pal.color((selected && enabled) ? QPalette::HighlightedText : QPalette::ButtonText));
    if (!mi->text.isEmpty()) {
        PainterStateGuard t(p, true);
        const int xm = int(3 * scale() + c);
        const int ty = int(2 * scale());
        QRect textRect = visualRect(opt->direction, r,
                                    corners(x1 + xm, y1 + ty, x2 + 1 - int(15 * scale()) - mi->tabWidth, y2 - ty));
        int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine;
        if (!styleHint(SH_UnderlineShortcut, opt, w))
            flags |= Qt::TextHideMnemonic;
        QString text = mi->text;
        const int tab = text.indexOf(QLatin1Char('\t'));
        QFont font = mi->font;
        if (mi->menuItemType == QStyleOptionMenuItem::DefaultItem)
            font.setWeight(QFont::Bold);
        p->setFont(font);
        if (tab >= 0) {
            const QRect shortcut = visualRect(opt->direction, r, corners(textRect.right(), textRect.top(), x2, textRect.bottom()));
            p->drawText(shortcut, flags, text.mid(tab + 1));
            text = text.left(tab);
        }
        p->drawText(textRect, flags, text);
    }
    if (mi->menuItemType == QStyleOptionMenuItem::SubMenu) {
        const int d = r.height() - 4;
        const int top = y1 + r.height() / 2 - d / 4;
        QStyleOptionMenuItem copy = *mi;
        copy.rect = visualRect(opt->direction, r, corners(x2 - d / 2 - 3, top, x2 - 4, top + d / 2 - 1));
        drawPrimitive(rtl ? PE_IndicatorArrowLeft : PE_IndicatorArrowRight, &copy, p, w);
    }
}

void OrvexStyle::drawMenuBarItem(ControlElement element, const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const int x1 = r.left();
    const int y1 = r.top();
    const int x2 = r.right();
    const int y2 = r.bottom();
    const QColor darkFrame = pal.color(QPalette::Window).darker(178);
    const QColor buttonLight = pal.color(QPalette::Button).lighter(104);
    const QColor buttonShade = pal.color(QPalette::Button).darker(105);
    const bool enabled = opt->state & State_Enabled;
    PainterStateGuard g(p);
    if ((opt->state & State_Selected) && enabled) {
        const bool down = opt->state & (State_Sunken | State_On);
        p->setPen(darkFrame);
        p->setBrush(pal.brush(QPalette::Window));
        p->drawRect(r.adjusted(0, 0, -1, -1));
        p->setPen(down ? pal.color(QPalette::Button).darker(118) : buttonLight);
        p->drawLine(x1 + 1, y1 + 1, x2 - 1, y1 + 1);
        p->drawLine(x1 + 1, y1 + 2, x1 + 1, y2 - 2);
        p->setPen(down ? pal.color(QPalette::Button).darker(114) : buttonShade.darker(102));
        p->drawLine(x1 + 1, y2 - 1, x2 - 1, y2 - 1);
        p->drawLine(x2 - 1, y1 + 1, x2 - 1, y2 - 2);
    } else {
        p->fillRect(r, pal.brush(QPalette::Window));
    }
    if (const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(opt)) {
        QStyleOptionMenuItem copy = *mi;
        QCommonStyle::drawControl(element, &copy, p, w);
    }
}

void OrvexStyle::drawHeaderSection(const QStyleOption* opt, QPainter* p) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const int x1 = r.left();
    const int y1 = r.top();
    const int x2 = r.right();
    const int y2 = r.bottom();
    const QColor darkFrame = pal.color(QPalette::Window).darker(178);
    const QColor buttonLight = pal.color(QPalette::Button).lighter(104);
    const bool enabled = opt->state & State_Enabled;
    const auto* h = qstyleoption_cast<const QStyleOptionHeader*>(opt);
    if (!h)
        return;
    PainterStateGuard g(p);
    const bool pressed = enabled && (opt->state & State_Sunken);
    const QColor fill = pressed ? pal.color(QPalette::Window).darker(110) : buttonLight;
    const QColor inner = pressed ? pal.color(QPalette::Window).darker(114) : buttonLight;
    const int a = (h->position != QStyleOptionHeader::OnlyOneSection && h->orientation == Qt::Horizontal) ? 1 : 0;
    const int v = h->orientation == Qt::Vertical ? 1 : 0;
    p->setPen(darkFrame);
    p->setBrush(Qt::NoBrush);
    p->drawRect(corners(x1 - a, y1 - v, x2 - 1, y2 - 1));
    p->setPen(inner);
    p->setBrush(fill);
    p->drawRect(corners(x1 - a + 1, y1 - v + 1, x2 - 2, y2 - 2));
}

void OrvexStyle::drawSizeGrip(const QStyleOption* opt, QPainter* p) const
{
    const QRect r = opt->rect;
    const int x1 = r.left();
    const int y1 = r.top();
    const bool enabled = opt->state & State_Enabled;
    const bool hovered = opt->state & State_MouseOver;
    const char* name = !enabled ? "skin/win/statusbar-resizeico-disabled.png"
                       : (opt->state & State_Sunken) ? "skin/win/statusbar-resizeico-clicked.png"
                       : hovered ? "skin/win/statusbar-resizeico-hover.png"
                                 : "skin/win/statusbar-resizeico.png";
    QPixmap pm;
    if (loadSkinPixmap(name, pm))
        p->drawPixmap(x1, y1 - 5, pm);
}

void OrvexStyle::drawSplitter(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QRect r = opt->rect;
    const int x1 = r.left();
    const int y1 = r.top();
    const int x2 = r.right();
    const int y2 = r.bottom();
    const bool enabled = opt->state & State_Enabled;
    const bool hovered = opt->state & State_MouseOver;
    if (enabled && hovered)
        p->fillRect(r, ext(ExtendedRole::Splitter1, QColor(255, 255, 255, 128)));
    if (opt->state & State_Horizontal) {
        const int x = x1 + (x2 - x1 - 1) / 2;
        drawToolBarHandleImage(p, opt, QRect(x, (y1 + y2) / 2 - r.height() / 6, 3, r.height() / 3), Qt::Horizontal, w);
    } else {
        const int y = y1 + (y2 - y1 - 1) / 2;
        drawToolBarHandleImage(p, opt, QRect((x1 + x2) / 2 - r.width() / 6, y, r.width() / 3, 3), Qt::Vertical, w);
    }
}

void OrvexStyle::drawScrollBarLine(ControlElement element, const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const int x1 = r.left();
    const int y1 = r.top();
    const int x2 = r.right();
    const int y2 = r.bottom();
    const QColor activeMidlight = pal.color(QPalette::Active, QPalette::Midlight);
    const bool enabled = opt->state & State_Enabled;
    const bool hovered = opt->state & State_MouseOver;
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(opt);
    if (!bar)
        return;
    PainterStateGuard g(p);
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const bool start = (element == CE_ScrollBarSubLine) == (opt->direction != Qt::RightToLeft);
    const QString shape = shapeOf(w);
    const int over = shape == QLatin1String("ScrollOver") ? 1 : 0;
    QColor arrow = ext(ExtendedRole::SliderArrow, pal.color(QPalette::BrightText));
    if (hovered && enabled)
        arrow = arrow.lighter((opt->state & (State_Sunken | State_On)) ? 120 : 110);
    QRect b = r;
    if (horizontal) {
        if (start)
            b.setBottom(b.bottom() - 1);
        else
            b.setCoords(b.left() - 1, b.top(), b.right() - 1 - over, b.bottom() - 1);
    } else {
        if (start)
            b.setRight(b.right() - 1);
        else
            b.setCoords(b.left(), b.top() - 1, b.right() - 1, b.bottom() - 1 - over);
    }
    if (over && !start) {
        p->setPen(QPen(pal.brush(QPalette::Window), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        if (horizontal)
            p->drawLine(x2, y1, x2, y2);
        else
            p->drawLine(x1, y2, x2, y2);
    }
    p->setPen(activeMidlight);
    p->setBrush(pal.brush(QPalette::Window));
    p->setClipRect(r);
    p->drawRect(b);
    const int off = shape == QLatin1String("ScrollMini") ? int(scale()) : int(2 * scale());
    const int n = shape == QLatin1String("ScrollMini") ? int(2 * scale())
                  : shape == QLatin1String("ScrollMidi") ? int(3 * scale())
                                                         : int(4 * scale());
    const int dir = horizontal ? (start ? 0 : 2) : (start ? 1 : 3);
    p->setPen(arrow);
    drawArrowLines(p, r.center(), n, off, dir);
}

void OrvexStyle::drawScrollBarPage(const QStyleOption* opt, QPainter* p) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const QColor activeMidlight = pal.color(QPalette::Active, QPalette::Midlight);
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(opt);
    if (!bar)
        return;
    PainterStateGuard g(p);
    QRect b = r;
    if (bar->orientation == Qt::Horizontal)
        b.setCoords(b.left() - 1, b.top(), b.right(), b.bottom() - 1);
    else
        b.setCoords(b.left(), b.top() - 1, b.right() - 1, b.bottom());
    p->setPen(activeMidlight);
    p->setBrush(pal.brush(QPalette::Window));
    p->setClipRect(r);
    p->drawRect(b);
}

void OrvexStyle::drawScrollBarSlider(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const int x1 = r.left();
    const int y1 = r.top();
    const int x2 = r.right();
    const int y2 = r.bottom();
    const QColor activeMidlight = pal.color(QPalette::Active, QPalette::Midlight);
    const bool hovered = opt->state & State_MouseOver;
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(opt);
    if (!bar || x2 < x1 || y2 < y1)
        return;
    PainterStateGuard g(p);
    QColor fill = pal.color(QPalette::Button);
    if (hovered)
        fill = fill.lighter((opt->state & (State_Sunken | State_On)) ? 120 : 110);
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const QRect b = horizontal ? corners(x1, y1 + 1, x2 - 1, y2 - 2) : corners(x1 + 1, y1, x2 - 2, y2 - 1);
    const QString shape = shapeOf(w);
    const int gap = shape == QLatin1String("ScrollMini") ? 0 : shape == QLatin1String("ScrollMidi") ? int(scale()) : int(2 * scale());
    const int k = int(2 * scale());
    p->setPen(ext(ExtendedRole::SliderFrame, pal.color(QPalette::Active, QPalette::Mid)));
    p->setBrush(fill);
    p->drawRect(b);
    p->setPen(activeMidlight);
    if (horizontal) {
        const int c = (b.left() + b.right()) / 2 + 1;
        for (int x : {c, c + k, c - k})
            p->drawLine(x, b.top() + gap + 1, x, b.bottom() - gap);
    } else {
        const int c = (b.top() + b.bottom()) / 2 + 1;
        for (int y : {c, c + k, c - k})
            p->drawLine(b.left() + gap + 1, y, b.right() - gap, y);
    }
}

void OrvexStyle::drawComboBoxLabel(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const bool enabled = opt->state & State_Enabled;
    const auto* cb = qstyleoption_cast<const QStyleOptionComboBox*>(opt);
    if (!cb)
        return;
    PainterStateGuard g(p);
    QRect edit = proxy()->subControlRect(CC_ComboBox, cb, SC_ComboBoxEditField, w);
    p->setClipRect(edit);
    if (!cb->currentIcon.isNull()) {
        const QPixmap pm = cb->currentIcon.pixmap(cb->iconSize, enabled ? QIcon::Normal : QIcon::Disabled);
        const QRect iconRect = alignedRect(cb->direction, Qt::AlignLeft | Qt::AlignVCenter,
                                           QSize(cb->iconSize.width() + 4, edit.height()), edit);
        if (cb->editable)
            p->fillRect(iconRect, pal.brush(QPalette::Base));
        proxy()->drawItemPixmap(p, iconRect, Qt::AlignCenter, pm);
        if (cb->direction == Qt::RightToLeft)
            edit.translate(-cb->iconSize.width() - 4, 0);
        else
            edit.translate(cb->iconSize.width() + 4, 0);
    }
    if (!cb->currentText.isEmpty() && !cb->editable)
        proxy()->drawItemText(p, edit.adjusted(1, 0, -1, 0),
                              visualAlignment(cb->direction, Qt::AlignLeft | Qt::AlignVCenter), pal, enabled,
                              cb->currentText, QPalette::NoRole);
}

void OrvexStyle::drawToolBar(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const int x1 = r.left();
    const int y1 = r.top();
    const int x2 = r.right();
    const int y2 = r.bottom();
    const QColor darkFrame = pal.color(QPalette::Window).darker(178);
    const QColor softFrame = mixColors(pal.color(w ? w->backgroundRole() : QPalette::Window), darkFrame, 50);
    const auto* tb = qstyleoption_cast<const QStyleOptionToolBar*>(opt);
    const QString shape = shapeOf(w);
    if (!tb || shape == QLatin1String("TopBar") || tb->lineWidth == 0)
        return;
    if (shape == QLatin1String("ToolBar")) {
        PainterStateGuard g(p, true);
        p->setClipRect(r);
        QRect b = r;
        switch (tb->toolBarArea) {
        case Qt::LeftToolBarArea: b.adjust(-1, -1, -1, 0); break;
        case Qt::RightToolBarArea: b.adjust(0, -1, 0, 0); break;
        case Qt::TopToolBarArea: b.adjust(-1, -1, 0, -1); break;
        case Qt::BottomToolBarArea: b.adjust(-1, 0, 0, 0); break;
        default: break;
        }
        p->setPen(QPen(pal.color(QPalette::Dark)));
        p->setBrush(Qt::NoBrush);
        p->drawRect(b);
        b.adjust(1, 1, -1, -1);
        p->setPen(QPen(pal.color(QPalette::Light)));
        p->drawRect(b);
        return;
    }
    const QPen saved = p->pen();
    const QColor L = pal.color(QPalette::Window).lighter(104);
    const QColor S = softFrame;
    const auto line = [&](const QColor& c, int ax, int ay, int bx, int by) {
        p->setPen(c);
        p->drawLine(ax, ay, bx, by);
    };
    using P = QStyleOptionToolBar;
    const auto pos = tb->positionOfLine;
    switch (tb->toolBarArea) {
    case Qt::TopToolBarArea:
        if (pos == P::End || pos == P::OnlyOne) {
            line(L, x1, y2, x2, y2);
            line(S, x1, y2 - 1, x2, y2 - 1);
            line(L, x1, y1, x2, y1);
        } else {
            line(S, x1, y2, x2, y2);
            line(L, x1, y1, x2, y1);
        }
        break;
    case Qt::BottomToolBarArea:
        if (pos == P::Beginning || pos == P::OnlyOne) {
            line(S, x1, y2 - 1, x2, y2 - 1);
            line(L, x1, y2, x2, y2);
            line(L, x1, y1, x2, y1);
        } else if (pos == P::Middle) {
            line(S, x1, y2, x2, y2);
            line(L, x1, y1, x2, y1);
        } else {
            line(S, x1, y2, x2, y2);
            line(S, x1, y1, x2, y1);
            line(L, x1, y1 + 1, x2, y1 + 1);
        }
        break;
    case Qt::LeftToolBarArea:
        if (pos == P::Beginning || pos == P::OnlyOne) {
            line(S, x2, y1, x2, y2);
        } else if (pos == P::Middle) {
            line(L, x1, y1, x1, y2);
            line(S, x2, y1, x2, y2);
        } else {
            line(L, x1, y1, x1, y2);
            line(S, x2 - 1, y1, x2 - 1, y2);
            line(L, x2, y1, x2, y2);
        }
        break;
    case Qt::RightToolBarArea:
        if (pos == P::Beginning) {
            line(L, x1, y1, x1, y2);
        } else if (pos == P::Middle) {
            line(S, x2, y1, x2, y2);
            line(L, x1, y1, x1, y2);
        } else if (pos == P::End) {
            line(S, x2, y1, x2, y2);
            line(S, x1, y1, x1, y2);
            line(L, x1 + 1, y1, x1 + 1, y2);
        } else {
            line(S, x1, y1, x1, y2);
            line(L, x1 + 1, y1, x1 + 1, y2);
        }
        break;
    default:
        break;
    }
    p->setPen(saved);
}

void OrvexStyle::drawToolBoxTabShape(const QStyleOption* opt, QPainter* p) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const int x1 = r.left();
    const int y1 = r.top();
    const int x2 = r.right();
    const int y2 = r.bottom();
    const QColor darkFrame = pal.color(QPalette::Window).darker(178);
    if (!qstyleoption_cast<const QStyleOptionToolBox*>(opt))
        return;
    PainterStateGuard g(p);
    const int d = r.width() / 10;
    const bool rtl = opt->direction == Qt::RightToLeft;
    QPoint p0, p1, p2, p3;
    if (!rtl) {
        p0 = QPoint(x2, y2 - 2);
        p1 = QPoint(x2 - d, y2 - 2);
        p2 = QPoint(x2 + y1 - d - y2 + 1, y1);
        p3 = QPoint(x1, y1);
    } else {
        p0 = QPoint(x1, y2 - 2);
        p1 = QPoint(x1 + d, y2 - 2);
        p2 = QPoint(x1 + y2 + d - y1 - 1, y1);
        p3 = QPoint(x2, y1);
    }
    const int e = rtl ? 1 : -1;
    for (int pass = 0; pass < 2; ++pass) {
        const QPoint dy(0, pass);
        p->setPen(pass ? pal.color(QPalette::Base) : darkFrame);
        p->drawLine(p0 + dy, p1 + dy);
        p->drawLine(QPoint(p1.x() + e, y2 - 2) + dy, p2 + dy);
        p->drawLine(QPoint(p2.x() + e, y1) + dy, p3 + dy);
    }
}

void OrvexStyle::drawShapedFrame(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const int x1 = r.left();
    const int y1 = r.top();
    const int x2 = r.right();
    const int y2 = r.bottom();
    const QColor activeMidlight = pal.color(QPalette::Active, QPalette::Midlight);
    const auto* f = qstyleoption_cast<const QStyleOptionFrame*>(opt);
    if (!f)
        return;
    const bool sunken = opt->state & State_Sunken;
    const bool plain = !sunken && !(opt->state & State_Raised);
    int lw = f->lineWidth, mw = f->midLineWidth;
    if (!(w && w->property("IgnoreScale").toBool())) {
        lw = qRound(lw * scale());
        mw = qRound(mw * scale());
    }
    const QColor c = activeMidlight;
    switch (f->frameShape) {
    case QFrame::Box:
        if (plain)
            qDrawPlainRect(p, r, c, lw);
        else
            qDrawShadeRect(p, r, pal, sunken, lw, mw);
        break;
    case QFrame::Panel:
        if (plain)
            qDrawPlainRect(p, r, c, lw);
        else
            qDrawShadePanel(p, r, pal, sunken, lw);
        break;
    case QFrame::WinPanel:
        if (plain)
            qDrawPlainRect(p, r, c, lw);
        else
            qDrawWinPanel(p, r, pal, sunken);
        break;
    case QFrame::HLine:
    case QFrame::VLine: {
        QPoint a, b;
        if (f->frameShape == QFrame::HLine) {
            a = QPoint(x1, y1 + r.height() / 2);
            b = QPoint(x2 + 1, a.y());
        } else {
            a = QPoint(x1 + r.width() / 2, y1);
            b = QPoint(a.x(), y2 + 1);
        }
        if (plain) {
            const QPen old = p->pen();
            p->setPen(QPen(QBrush(c), lw, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            p->drawLine(a, b);
            p->setPen(old);
        } else {
            qDrawShadeLine(p, a, b, pal, sunken, lw, mw);
        }
        break;
    }
    case QFrame::StyledPanel:
        if (w)
            w->style()->drawPrimitive(PE_Frame, opt, p, w);
        else
            proxy()->drawPrimitive(PE_Frame, opt, p, w);
        break;
    default:
        break;
    }
}

} // namespace Orvex::Style
