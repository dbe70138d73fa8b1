// The measuring half of the skinned style: metrics, hints, sizes, sub-element and sub-control
// rectangles, hit tests.
#include "gui/styles/OrvexStyle.h"

#include "gui/styles/StyleOptions.h"
#include "gui/styles/UiScale.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFormLayout>
#include <QMenu>
#include <QPushButton>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QDialogButtonBox>

#include <cmath>

namespace Orvex::Style {

namespace {

// Reads the dynamic property by which a widget selects a variant of its metrics. A null widget or
// an unset property gives an empty string, which is different from the literal shape "None" tested
// in sizeFromContents.
QString shapeOf(const QWidget* w) { return w ? w->property("orvexShape").toString() : QString(); }

// Relies on the order of the Qt enum, where the four rounded shapes come before the triangular
// ones.
bool isRoundedTab(QTabBar::Shape s) { return s <= QTabBar::RoundedEast; }

} // namespace

// The switch works on an unsigned value so that the style's own PM_ numbers can sit beside Qt's.
// Some results are scaled and others are fixed pixel counts, so check the line before reusing a
// number. Metrics built from other metrics call this function directly, not through proxy(), so a
// wrapping style that overrides the inner metric does not change the outer one. Unlisted metrics
// go to QCommonStyle.
int OrvexStyle::pixelMetric(PixelMetric metric, const QStyleOption* opt, const QWidget* widget) const
{
    switch (unsigned(metric)) {
    case PM_ButtonMargin: return sc(6);
    case PM_ButtonDefaultIndicator:
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical: return 0;
    case PM_MenuButtonIndicator: return sc(12);
    // The choice depends on the widget, so a call without one gets the wider frame even for a
    // menu. The combo box edit field in subControlRect asks this way.
    case PM_DefaultFrameWidth: return qobject_cast<const QMenu*>(widget) ? sc(1) : sc(2);
    case PM_SpinBoxFrameWidth: return sc(1);
    // Minus one turns the limit off: the slider does not jump back when the mouse strays from the
    // bar during a drag.
    case PM_MaximumDragDistance: return -1;
    case PM_ScrollBarExtent: {
        const QString shape = shapeOf(widget);
        if (shape == QLatin1String("ScrollMini"))
            return oddSc(6);
        if (shape == QLatin1String("ScrollMidi"))
            return oddSc(10);
        return oddSc(14);
    }
    case PM_ScrollBarSliderMin: return oddSc(18);
    // Adds a whole number of pixels on both sides of the groove, for example 1 per side at a scale
    // of 1.5. The difference from the groove thickness is therefore even, and subControlRect can
    // halve it exactly to centre the handle.
    case PM_SliderThickness: return pixelMetric(PM_SliderControlThickness, opt, widget) + 2 * int(scale());
    case PM_SliderControlThickness: return sc(6);
    case PM_SliderLength: return sc(26);
    case PM_SliderTickmarkOffset: {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(opt);
        // This is the strip for one side. It is the same for ticks on one side or both, and
        // sizeFromContents adds it once per side in use.
        return slider && (slider->tickPosition & (QSlider::TicksAbove | QSlider::TicksBelow)) ? sc(12) : 0;
    }
    case PM_SliderSpaceAvailable: {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(opt);
        if (!slider)
            return 0;
        const int span = slider->orientation == Qt::Horizontal ? slider->rect.width() : slider->rect.height();
        // The handle's start can move over the length less the handle itself: a slider 200 long
        // with a 26 pixel handle leaves 174. The result is negative when the slider is shorter
        // than its handle.
        return span - pixelMetric(PM_SliderLength, opt, widget);
    }
    case PM_DockWidgetSeparatorExtent: return sc(6);
    case PM_DockWidgetHandleExtent: return sc(20);
    case PM_DockWidgetFrameWidth: return 1;
    case PM_TabBarTabOverlap: {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(opt);
        if (tab && tab->version >= 3)
            return isRoundedTab(tab->shape) ? sc(2) : sc(1);
        return sc(3);
    }
    case PM_TabBarTabHSpace: {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(opt);
        // A tab without text, such as one showing just an icon, gets much less side padding.
        return tab && tab->version >= 3 && tab->text.isEmpty() ? sc(6) : sc(24);
    }
    case PM_TabBarTabVSpace: {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(opt);
        if (tab)
            return isRoundedTab(tab->shape) ? sc(6) : sc(7);
        return sc(2);
    }
    case PM_TabBarBaseOverlap: return 2;
    case PM_ProgressBarChunkWidth: return sc(2);
    case PM_SplitterWidth: return sc(1);
    case PM_TitleBarHeight: {
        // The widget's font takes precedence over the option's. With neither, the line spacing
        // stays 0 and the floor of 30 decides.
        int ls = 0;
        if (widget)
            ls = widget->fontMetrics().lineSpacing();
        else if (opt)
            ls = opt->fontMetrics.lineSpacing();
        return sc(std::max(30, ls));
    }
    case PM_MenuHMargin:
    case PM_MenuVMargin:
    case PM_MenuBarHMargin: return 0;
    case PM_MenuPanelWidth: return sc(2);
    case PM_MenuBarPanelWidth: return sc(1);
    case PM_MenuBarItemSpacing: return sc(3);
    case PM_MenuBarVMargin: return sc(2);
    case PM_IndicatorWidth:
    case PM_IndicatorHeight: {
        // The indicator is as large as its skin picture, so replacing the picture also moves the
        // layouts built on this metric, including the title row in groupBoxRect. A pixmap that
        // stays null measures 0.
        QPixmap pm;
        loadSkinPixmap("skin/checkbox-normal.svg", pm);
        return metric == PM_IndicatorWidth ? pm.width() : pm.height();
    }
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight: {
        QPixmap pm;
        loadSkinPixmap("skin/radiobutton-normal.svg", pm);
        return metric == PM_ExclusiveIndicatorWidth ? pm.width() : pm.height();
    }
    case PM_MdiSubWindowFrameWidth: return sc(4);
    case PM_HeaderMargin: return sc(3);
    case PM_TabBarTabShiftVertical: return 0;
    case PM_TabBarScrollButtonWidth: return sc(16);
    case PM_ToolBarFrameWidth: return shapeOf(widget) == QLatin1String("TopBar") ? 0 : sc(2);
    case PM_ToolBarHandleExtent: return sc(9);
    case PM_ToolBarItemSpacing: return sc(1);
    case PM_ToolBarItemMargin: return 0;
    case PM_ToolBarSeparatorExtent: return sc(3);
    case PM_ToolBarExtensionExtent: return sc(11);
    case PM_ToolBarIconSize: return sc(29);
    case PM_SmallIconSize: {
        if (!widget)
            return sc(16);
        // A size set on the widget takes precedence over its shape. Both dimensions must be at
        // least 1, but only the height is used: 24 by 20 gives sc(20). After that, no shape means
        // 16, the two tool shapes 29 and any other shape 21, each scaled.
        const QSize size = widget->property("orvexIconSize").toSize();
        if (size.width() >= 1 && size.height() >= 1)
            return sc(size.height());
        const QString shape = shapeOf(widget);
        if (shape.isEmpty())
            return sc(16);
        if (shape == QLatin1String("ToolType") || shape == QLatin1String("ToolButton"))
            return sc(29);
        return sc(21);
    }
    case PM_TabBarIconSize: return sc(12);
    case PM_SizeGripSize: {
        QPixmap pm;
        loadSkinPixmap("skin/win/statusbar-resizeico.png", pm);
        return sc(pm.height() - 5);
    }
    case PM_DockWidgetTitleMargin: return 2;
    case PM_MessageBoxIconSize: return sc(32);
    case PM_LayoutLeftMargin:
    case PM_LayoutTopMargin:
    case PM_LayoutRightMargin:
    case PM_LayoutBottomMargin:
        // The option's window flag is consulted first and the widget only when there is no option.
        // Top-level windows get the larger margin, and neither value is scaled.
        if (opt)
            return (opt->state & State_Window) ? 11 : 9;
        if (widget)
            return widget->isWindow() ? 11 : 9;
        return 9;
    case PM_LayoutHorizontalSpacing:
    // Minus one tells Qt's layouts to ask the style for the spacing between each pair of controls
    // rather than use one fixed distance.
    case PM_LayoutVerticalSpacing: return -1;

    case PM_LineDockEndSpacing: return 0;
    case PM_LineDockMarginLeft:
    case PM_LineDockMarginTop:
    case PM_LineDockMarginRight:
    case PM_LineDockMarginBottom: {
        const auto* dock = qstyleoption_cast<const LineDockStyleOption*>(opt);
        if (!dock)
            return QCommonStyle::pixelMetric(metric, opt, widget);
        const bool horizontal = dock->orientation == Qt::Horizontal;
        const bool leftRight = metric == PixelMetric(PM_LineDockMarginLeft) ||
                               metric == PixelMetric(PM_LineDockMarginRight);
        // A margin is given at the ends of the dock's long direction: left and right for a
        // horizontal dock, top and bottom for a vertical one. The other two are 0.
        return (leftRight ? horizontal : !horizontal) ? sc(1) : 0;
    }
    case PM_FloatingDockMarginLeft:
    case PM_FloatingDockMarginRight: return sc(2);
    case PM_FloatingDockMarginTop:
    case PM_FloatingDockMarginBottom: return sc(1);
    case PM_NavigatorMaxWidth: return sc(133);
    case PM_TopBarHeight: return sc(50);
    case PM_ParamSpinBoxMinWidth: return sc(54);
    case PM_MainDockBottomHeight: return sc(20);
    case PM_BusyProgressBlockWidth: return sc(82);
    case PM_SliderGrooveInset: return 0;
    default:
        return QCommonStyle::pixelMetric(metric, opt, widget);
    }
}

// Most answers are constants that do not depend on the widget or option. Just the popup and mask
// hints look at the option, and only the mask fills returnData. Whatever is not listed here keeps
// the QCommonStyle answer.
int OrvexStyle::styleHint(StyleHint hint, const QStyleOption* opt, const QWidget* widget,
                          QStyleHintReturn* returnData) const
{
    switch (hint) {
    case SH_ScrollBar_MiddleClickAbsolutePosition:
    case SH_Slider_SnapToValue:
    case SH_PrintDialog_RightAlignButtons:
    case SH_FontDialog_SelectAssociatedText:
    case SH_Menu_AllowActiveAndDisabled:
    case SH_MenuBar_AltKeyNavigation:
    case SH_ComboBox_ListMouseTracking:
    case SH_Menu_MouseTracking:
    case SH_MenuBar_MouseTracking:
    case SH_ItemView_ChangeHighlightOnFocus:
    case SH_TitleBar_NoBorder:
    case SH_Slider_StopMouseOverSlider:
    case SH_ToolBox_SelectedPageTitleBold:
    case SH_TitleBar_AutoRaise:
    case SH_ItemView_ShowDecorationSelected:
    case SH_Slider_AbsoluteSetButtons:
    case SH_Slider_PageSetButtons:
    case SH_ItemView_ArrowKeysNavigateIntoChildren:
        return 1;
    case SH_FormLayoutFieldGrowthPolicy:
        return QFormLayout::ExpandingFieldsGrow;
    case SH_MainWindow_SpaceBelowMenuBar:
    case SH_DialogButtonBox_ButtonsHaveIcons:
    case SH_FormLayoutWrapPolicy:
        return 0;
    case SH_ToolButton_PopupDelay:
        return 400;
    case SH_DialogButtonLayout:
        return QDialogButtonBox::KdeLayout;
    case SH_FormLayoutLabelAlignment:
        return Qt::AlignRight;
    case SH_FormLayoutFormAlignment:
        return Qt::AlignLeft | Qt::AlignTop;
    case SH_MessageBox_TextInteractionFlags:
        return Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse;
    case SH_ComboBox_Popup: {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(opt);
        // A fixed list opens as a menu-like popup over the box, while an editable box gets a
        // drop-down list that leaves its text field visible. A missing or foreign option counts as
        // editable.
        return combo ? (combo->editable ? 0 : 1) : 0;
    }
    case SH_WindowFrame_Mask: {
        auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returnData);
        if (mask && opt) {
            if (qstyleoption_cast<const QStyleOptionComplex*>(opt)) {
                // Complex controls get an empty region instead of the rounded outline below.
                mask->region = QRegion();
            } else {
                const QRect r = opt->rect;
                QRegion region(r);
                const int l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
                // Rounds the rectangle by removing single pixels: three at each top corner and one
                // at each bottom corner. For a 10 by 10 rectangle at the origin these are (0,0),
                // (1,0), (0,1), (8,0), (9,0), (9,1), (0,9) and (9,9).
                for (const QPoint& p : {QPoint(l, t), QPoint(l + 1, t), QPoint(rt - 1, t), QPoint(rt, t),
                                        QPoint(l, t + 1), QPoint(rt, t + 1), QPoint(l, b), QPoint(rt, b)})
                    region -= QRegion(p.x(), p.y(), 1, 1);
                mask->region = region;
            }
        }
        return 1;
    }
    default:
        return QCommonStyle::styleHint(hint, opt, widget, returnData);
    }
}

// QCommonStyle computes a size first, and the cases then replace it, adjust one dimension, or
// return it unchanged when the option or widget is not of the expected kind. Many results depend
// on the widget's shape property, so the same contents can give different sizes for different
// widgets.
QSize OrvexStyle::sizeFromContents(ContentsType type, const QStyleOption* opt, const QSize& contents,
                                   const QWidget* widget) const
{
    if (type == CT_HeaderSection) {
        // This has to come before the base call, which reads the icon from the same option. The
        // change stays in the caller's option after the return.
        if (auto* header = qstyleoption_cast<const QStyleOptionHeader*>(opt))
            const_cast<QStyleOptionHeader*>(header)->icon = QIcon(); // sections are sized without icons
    }
    QSize size = QCommonStyle::sizeFromContents(type, opt, contents, widget);
    const QString shape = shapeOf(widget);
    switch (type) {
    case CT_PushButton: {
        int w = contents.width();
        if (auto* button = qobject_cast<const QPushButton*>(widget); button && !button->text().isEmpty())
            w += sc(10);
        // The base size is not used here. Each side gets sc(10) of padding, reduced to sc(1) on
        // the side named by the shape so that neighbouring buttons can sit close together. If sc
        // left numbers unchanged, text 60 wide would give 60 + 10 + 10 + 10 = 90, or 81 with
        // "PushLeft". Height is fixed and ignores the contents.
        w += shape == QLatin1String("PushLeft") ? sc(1) : sc(10);
        w += shape == QLatin1String("PushRight") ? sc(1) : sc(10);
        return QSize(std::max(w, sc(50)), oddSc(18));
    }
    case CT_ToolButton: {
        // Only these four shapes are sized to their picture. A button with no shape property has
        // an empty string here, not "None", and keeps the base size.
        if (shape != QLatin1String("None") && shape != QLatin1String("ToolType") &&
            shape != QLatin1String("ToolButton") && shape != QLatin1String("AboutButton"))
            return size;
        auto* button = qobject_cast<const QAbstractButton*>(widget);
        if (!button)
            return size;
        if (button->icon().isNull()) {
            if (button->text().isEmpty())
                size = button->iconSize();
        } else {
            // The 512 is an upper bound and not a target: an icon holding a 32 pixel pixmap
            // reports 32. A button with text but no icon keeps the base size, and one with neither
            // uses its icon size.
            const QSize actual = button->icon().actualSize(QSize(512, 512), QIcon::Normal, QIcon::Off);
            size = actual.isValid() ? actual : button->iconSize();
        }
        // The menu arrow has its own area beside the picture, so its width is added after the
        // picture has set the size.
        if (auto* tool = qobject_cast<const QToolButton*>(widget); tool && tool->popupMode() == QToolButton::MenuButtonPopup)
            size.rwidth() += pixelMetric(PM_MenuButtonIndicator, opt, widget);
        return size;
    }
    case CT_ComboBox:
        size.setHeight(oddSc(19));
        return size;
    case CT_Splitter: {
        // The handle is at least 3 pixels thick even where the scaled metric is smaller, which
        // leaves the mouse something to grab.
        const int e = std::max(3, pixelMetric(PM_SplitterWidth, opt, widget));
        return QSize(e, e);
    }
    case CT_ProgressBar:
        if (auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(opt); bar && bar->version >= 2) {
            // Only the thickness is set, 19 at scale 1 and 28 at 1.5; the length stays as the base
            // class computed it. The orientation is read from options of version 2 or later.
            const int v = int(18 * scale() + 1);
            if (bar->orientation == Qt::Horizontal)
                size.setHeight(v);
            else
                size.setWidth(v);
        }
        return size;
    case CT_MenuItem: {
        const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(opt);
        if (!mi)
            return size;
        const QFontMetrics& fm = mi->fontMetrics;
        int h;
        if (mi->menuItemType == QStyleOptionMenuItem::Separator) {
            // A separator with a caption needs a line of text, while a plain one is a 2 pixel
            // rule.
            h = mi->text.isEmpty() ? 2 : fm.lineSpacing();
        } else {
            h = fm.height() + sc(6);
            if (!mi->icon.isNull()) {
                const int e = proxy()->pixelMetric(PM_SmallIconSize, opt, widget);
                // The row grows when the icon and its padding are taller than the text. The
                // padding is cut to whole pixels per side before doubling, so a scale of 1.25
                // gives 2 + 2 and not 5.
                h = std::max(h, mi->icon.actualSize(QSize(e, e)).height() + 2 * int(2 * scale()));
            }
        }
        const bool iconMenu = widget && (shape == QLatin1String("ToolType") || shape == QLatin1String("ToolButton") ||
                                         shape == QLatin1String("IconMenu"));
        int w = contents.width();
        // A tab character divides the label from the shortcut, and the extra width keeps the two
        // apart. The cast cuts the whole sum, so fractions are dropped and not rounded.
        if (mi->text.contains(QLatin1Char('\t')))
            w = int(12 * scale() + w);
        if (mi->menuItemType == QStyleOptionMenuItem::DefaultItem) {
            QFont bold = mi->font;
            bold.setWeight(QFont::Bold);
            // The default item is widened by the difference between its bold and its normal text.
            // If the label measures 80 normally and 86 in bold, the item grows by 6.
            w += QFontMetrics(bold).horizontalAdvance(mi->text) - fm.horizontalAdvance(mi->text);
        }
        if (mi->menuItemType == QStyleOptionMenuItem::SubMenu)
            w += (h - 4) / 2 + 8;
        if (iconMenu)
            w += std::max(mi->maxIconWidth - sc(4), pixelMetric(PM_SmallIconSize, opt, widget));
        else
            w += std::max(mi->maxIconWidth, sc(14));
        if (!mi->text.isEmpty())
            w = int(6 * scale() + w);
        return QSize(w, h);
    }
    case CT_MenuBarItem:
        // An empty item stays empty; padding it would leave a visible gap in the menu bar.
        if (size.width() >= 1 && size.height() >= 1)
            return QSize(size.width() + sc(12), size.height() + sc(6));
        return size;
    case CT_Slider: {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(opt);
        if (!slider)
            return size;
        const int t = pixelMetric(PM_SliderThickness, opt, widget);
        const int o = pixelMetric(PM_SliderTickmarkOffset, opt, widget);
        // The thickness across the slider is the handle plus one strip for each side with ticks: a
        // handle of 8 and strips of 12 give 8, 20 or 32. subControlRect calls this case to centre
        // the slider in a larger widget, so the two must agree on the metrics.
        int cross = t;
        if (slider->tickPosition & QSlider::TicksBelow)
            cross += o;
        if (slider->tickPosition & QSlider::TicksAbove)
            cross += o;
        if (slider->orientation == Qt::Horizontal)
            size.setHeight(cross);
        else
            size.setWidth(cross);
        return size;
    }
    case CT_ScrollBar: {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(opt);
        if (!bar)
            return size;
        const int e = pixelMetric(PM_ScrollBarExtent, opt, widget);
        // The shortest bar still holds both arrow buttons and a slider of minimum length. With an
        // extent of 15 and a minimum of 19 that is 19 + 30 = 49.
        const int length = pixelMetric(PM_ScrollBarSliderMin, opt, widget) + 2 * e;
        return bar->orientation == Qt::Horizontal ? QSize(length, e) : QSize(e, length);
    }
    case CT_SpinBox: {
        const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(opt);
        if (!spin)
            return size;
        const int h = oddSc(18);
        // Room for the sample text "1000" is the lower limit for the edit field, whatever the
        // contents.
        const int tw = spin->fontMetrics.horizontalAdvance(QStringLiteral("1000")) + 2;
        QStyleOptionSpinBox copy = *spin;
        // The starting size is just a trial. The edit field is measured inside it, the rectangle
        // is corrected by the difference, and the field is measured again, so the space taken by
        // frame and buttons comes from subControlRect and need not be repeated here. With tw = 30,
        // a frame of 1 and buttons of 19, the trial is 65 wide with a field of 45; the corrected
        // width is 50 with a field of 30, and m = 50.
        copy.rect = QRect(spin->rect.topLeft(), QSize(tw + 35, h + 6));
        QRect field = subControlRect(CC_SpinBox, &copy, SC_SpinBoxEditField, widget);
        copy.rect.setWidth(copy.rect.width() + tw - field.width());
        copy.rect.setHeight(copy.rect.height() + h - field.height());
        field = subControlRect(CC_SpinBox, &copy, SC_SpinBoxEditField, widget);
        const int m = copy.rect.width() - field.width() + tw;
        const int f = spin->frame ? proxy()->pixelMetric(PM_SpinBoxFrameWidth, opt, widget) : 0;
        // The h in the width stands for the button column, which subControlRect makes oddSc(18)
        // wide as well. With contents of 40, a frame of 1 and h = 19 the width is 61. If the
        // button width changes there, change it here too.
        return QSize(std::max(contents.width() + 2 * f + h, m), h);
    }
    case CT_SizeGrip: {
        QPixmap pm;
        loadSkinPixmap("skin/win/statusbar-resizeico.png", pm);
        return QSize(pm.width(), pm.height() - 5);
    }
    default:
        return size;
    }
}

// Cases that shift edges sideways work in left-to-right coordinates and mirror the result with
// visualRect at the end. A case that breaks out, usually because the option has the wrong type or
// version, falls through to QCommonStyle.
QRect OrvexStyle::subElementRect(SubElement element, const QStyleOption* opt, const QWidget* widget) const
{
    switch (element) {
    case SE_RadioButtonIndicator: {
        QRect r = QCommonStyle::subElementRect(element, opt, widget);
        // Mirroring twice gives the original rectangle, so the same call undoes the mirroring of
        // the base result. The extra column is then added on the side facing the text in either
        // direction.
        r = visualRect(opt->direction, opt->rect, r); // back to the left-to-right frame
        r.adjust(0, 0, 1, 1);
        return visualRect(opt->direction, opt->rect, r);
    }
    case SE_ProgressBarGroove:
    case SE_ProgressBarContents:
    case SE_ProgressBarLabel:
        // Groove, contents and label share the full rectangle, so the text lies over the bar and
        // takes no space from it.
        return opt->rect;
    case SE_HeaderLabel: {
        QRect r = visualRect(opt->direction, opt->rect, QCommonStyle::subElementRect(element, opt, widget));
        r.adjust(1, 0, -1, 0);
        return visualRect(opt->direction, opt->rect, r);
    }
    case SE_TabWidgetTabContents: {
        const auto* frame = qstyleoption_cast<const QStyleOptionTabWidgetFrame*>(opt);
        if (!frame || frame->version < 2)
            break;
        // The contents start from the base class's pane and not from its contents rectangle, so
        // the insets below are the whole border. A "ScrollOver" widget gives up just one row at
        // the top, and a line width of 0 gives up nothing.
        QRect r = QCommonStyle::subElementRect(SE_TabWidgetTabPane, opt, widget);
        if (frame->lineWidth > 0) {
            if (shapeOf(widget) == QLatin1String("ScrollOver"))
                r.setTop(r.top() + 1);
            else
                r.adjust(2, 2, -2, -2);
        }
        return r;
    }
    case SE_GroupBoxLayoutItem: {
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(opt);
        if (!box)
            break;
        QRect r = box->rect;
        // A title or check box moves the layout rectangle down by two pixels, so neighbours are
        // lined up slightly below the true top edge.
        if (box->subControls & (SC_GroupBoxCheckBox | SC_GroupBoxLabel))
            r.setTop(r.top() + 2);
        return visualRect(opt->direction, opt->rect, r);
    }
    case SE_TabBarTabLeftButton:
    case SE_TabBarTabRightButton: {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(opt);
        if (!tab || tab->version < 3)
            break;
        const bool selected = tab->state & State_Selected;
        const int vShift = proxy()->pixelMetric(PM_TabBarTabShiftVertical, tab, widget);
        const int hShift = proxy()->pixelMetric(PM_TabBarTabShiftHorizontal, tab, widget);
        const int pad = int(4 * uiScale());
        const bool left = element == SE_TabBarTabLeftButton;
        QRect tr = tab->rect;
        if (selected) {
            // The button follows the selected tab's shift, so it must use the same two metrics as
            // the drawing. This style's own vertical shift is 0, but a style wrapped around it can
            // supply another value through proxy().
            tr.setTop(tr.top() - vShift);
            tr.setRight(tr.right() - hShift);
        }
        const QSize size = left ? tab->leftButtonSize : tab->rightButtonSize;
        const int w = size.width(), h = size.height();
        // Half pixels are rounded up: a button 16 high in a tab 25 high starts at row 5, not 4.
        const int midHeight = int(std::ceil(float(tr.height() - h) / 2));
        const int midWidth = int(std::ceil(float(tr.width() - w) / 2));
        QRect r;
        switch (tab->shape) {
        case QTabBar::RoundedWest:
        case QTabBar::TriangularWest:
            // West tabs read from bottom to top, so the left button sits at the lower end. East
            // tabs are the reverse. Neither is mirrored for right-to-left text, since both buttons
            // lie on a vertical line.
            r = left ? QRect(tr.x() + midWidth, tr.y() + tr.height() - pad - h, w, h)
                     : QRect(tr.x() + midWidth, tr.y() + pad, w, h);
            return r;
        case QTabBar::RoundedEast:
        case QTabBar::TriangularEast:
            r = left ? QRect(tr.x() + midWidth, tr.y() + pad, w, h)
                     : QRect(tr.x() + midWidth, tr.y() + tr.height() - pad - h, w, h);
            return r;
        default:
            r = left ? QRect(tr.x() + pad, tr.y() + midHeight, w, h)
                     : QRect(tr.right() - pad - w + 1, tr.y() + midHeight, w, h);
            return visualRect(tab->direction, tab->rect, r);
        }
    }
    case SE_TabBarTabText: {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(opt);
        if (!tab)
            break;
        QStyleOptionTab copy = *tab;
        QRect text, icon;
        // The text and icon are laid out together, as the place of one depends on the other; the
        // icon rectangle is dropped here.
        tabLayout(&copy, widget, &text, &icon);
        return text;
    }
    case SE_ToolBarHandle: {
        // A genuine tool bar option is left to the base class. The code below serves other panels
        // that carry a handle, such as the tool palette, and places the strip from the widget's
        // margins, not from the option's position.
        if (!opt || opt->version < 1 || qstyleoption_cast<const QStyleOptionToolBar*>(opt))
            break;
        const QMargins m = widget ? widget->contentsMargins() : QMargins();
        const int e = pixelMetric(PM_ToolBarHandleExtent, opt, widget);
        if (opt->state & State_Horizontal)
            return QRect(m.left(), m.top(), e, opt->rect.height() - m.bottom());
        return QRect(m.left(), m.top(), opt->rect.width() - m.right(), e);
    }
    default:
        break;
    }
    return QCommonStyle::subElementRect(element, opt, widget);
}

// Gives the geometry that the size calculation and hit tests here also rely on, so a change in one
// case affects clicks and preferred sizes as well as painting. Rectangles are worked out left to
// right and mirrored through visualRect. Slider rectangles are the exception and are returned as
// computed.
QRect OrvexStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* opt, SubControl sub,
                                 const QWidget* widget) const
{
    switch (control) {
    case CC_SpinBox: {
        const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(opt);
        if (!spin)
            break;
        const int f = spin->frame ? pixelMetric(PM_SpinBoxFrameWidth, opt, widget) : 1;
        const int b = oddSc(18);
        const QRect o = spin->rect;
        // With an odd height the lower button gets the spare row: 19 rows give 0 to 8 for up and 9
        // to 18 for down, with no gap between them.
        const int half = o.height() / 2;
        const bool noButtons = spin->buttonSymbols == QAbstractSpinBox::NoButtons;
        QRect r;
        switch (sub) {
        case SC_SpinBoxUp:
            // Without buttons the rectangle stays null, so it contains no point.
            if (!noButtons)
                r.setCoords(o.right() - b + 1, o.top(), o.right(), o.top() + half - 1);
            break;
        case SC_SpinBoxDown:
            if (!noButtons)
                r.setCoords(o.right() - b + 1, o.top() + half, o.right(), o.bottom());
            break;
        case SC_SpinBoxEditField:
            // The button column replaces the frame on that side and is not added to it, so the
            // field reaches right up to the buttons.
            r = o.adjusted(f, f, -(noButtons ? f : b), -f);
            break;
        default:
            r = o;
            break;
        }
        return visualRect(opt->direction, opt->rect, r);
    }
    case CC_ComboBox: {
        if (!qstyleoption_cast<const QStyleOptionComboBox*>(opt))
            break;
        const int a = oddSc(19);
        const QRect o = opt->rect;
        if (sub == SC_ComboBoxEditField) {
            const int fw = pixelMetric(PM_DefaultFrameWidth);
            // Takes off the arrow column first and then the frame on all four sides. In a box 100
            // wide with a = 19 and a frame of 2, the field covers columns 2 to 78 and the arrow 81
            // to 99.
            return visualRect(opt->direction, o, o.adjusted(0, 0, -a, 0).adjusted(fw, fw, -fw, -fw));
        }
        if (sub == SC_ComboBoxArrow)
            return visualRect(opt->direction, o, QRect(o.right() - a + 1, o.top(), a, o.height()));
        break;
    }
    case CC_ScrollBar: {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(opt);
        if (!bar)
            break;
        const bool over = shapeOf(widget) == QLatin1String("ScrollOver");
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const int e = pixelMetric(PM_ScrollBarExtent, opt, widget);
        const int length = horizontal ? bar->rect.width() : bar->rect.height();
        const int space = length - 2 * e;
        const int minLen = pixelMetric(PM_ScrollBarSliderMin, opt, widget);
        int s;
        if (bar->maximum != bar->minimum) {
            // The range is widened before the subtraction, because the distance between two int
            // limits may not fit in an int.
            const qint64 range = qint64(bar->maximum) - bar->minimum;
            // The slider takes the share of the track that one page has of the whole: a track of
            // 200, a range of 300 and a page of 100 give 200 * 100 / 400 = 50. Very large ranges
            // go straight to the minimum length. The last limit lets the slider shrink below that
            // minimum when the track itself is shorter.
            s = int(qint64(space) * bar->pageStep / (range + bar->pageStep));
            if (s < minLen || range >= (qint64(1) << 30))
                s = minLen;
            s = std::min(s, space);
        } else {
            // With nothing to scroll the slider fills the whole track.
            s = space;
        }
        // The slider's start moves over the track less its own length, offset by the first button.
        // Continuing the example with buttons of 15, the value 150 gives 15 + 75 = 90, so the
        // slider covers 90 to 139.
        const int p = e + sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, space - s,
                                                  bar->upsideDown);
        const bool enabled = bar->state & State_Enabled;
        // The two page areas meet under the middle of the slider, at 115 in the example, and so
        // overlap it. hitTestComplexControl therefore has to test the slider first. A disabled bar
        // has no slider and is divided at its centre.
        const int c = enabled ? p + s / 2 : length / 2;
        int a = 0, z = -1; // along the bar, inclusive
        const int end = length - 1;
        switch (sub) {
        case SC_ScrollBarSubLine: a = 0; z = e - 1; break;
        // In a "ScrollOver" bar the end button is one pixel longer, and the page area before it
        // gives up that pixel so that the two still do not overlap.
        case SC_ScrollBarAddLine: a = end - e + 1 - (over ? 1 : 0); z = end; break;
        case SC_ScrollBarSubPage: a = e; z = c - 1; break;
        case SC_ScrollBarAddPage: a = c; z = end - e - (over ? 1 : 0); break;
        case SC_ScrollBarGroove: a = e; z = end - e; break;
        case SC_ScrollBarSlider:
            if (!enabled)
                return QRect();
            a = p;
            z = p + s - 1;
            break;
        default:
            return QCommonStyle::subControlRect(control, opt, sub, widget);
        }
        const QRect o = bar->rect;
        QRect r = horizontal ? QRect(QPoint(o.left() + a, o.top()), QPoint(o.left() + z, o.bottom()))
                             : QRect(QPoint(o.left(), o.top() + a), QPoint(o.right(), o.top() + z));
        // An area with nothing in it ends before it starts and is returned as an invalid rectangle
        // without being mirrored.
        return r.isValid() ? visualRect(opt->direction, o, r) : r;
    }
    case CC_Slider: {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(opt);
        if (!slider)
            break;
        const int tick = pixelMetric(PM_SliderTickmarkOffset, opt, widget);
        const int control = pixelMetric(PM_SliderControlThickness, opt, widget);
        const int thick = pixelMetric(PM_SliderThickness, opt, widget);
        // The handle extends this far beyond the groove on both sides. The local variable named
        // control hides the parameter from here to the end of the case.
        const int pad = (thick - control) / 2;
        const QSize own = sizeFromContents(CT_Slider, opt, slider->rect.size(), widget);
        const QRect o = slider->rect;
        const bool horizontal = slider->orientation == Qt::Horizontal;
        int y0 = o.top(), x0 = o.left();
        // A slider given more room than it needs is centred across its length; a spare pixel or
        // less is ignored.
        if (horizontal && o.height() - own.height() > 1)
            y0 = o.top() + (o.height() - own.height()) / 2;
        if (!horizontal && o.width() - own.width() > 1)
            x0 = o.left() + (o.width() - own.width()) / 2;
        if (sub == SC_SliderGroove) {
            // With ticks the groove starts below the tick strip, otherwise below the handle's
            // overhang. The handle starts one overhang earlier in both cases. A groove of 6,
            // handle of 8 and strip of 12 put the groove at 12 to 17 and the handle at 11 to 18.
            const int g = tick != 0 ? tick : pad;
            return horizontal ? QRect(o.left(), y0 + g, o.width(), control) : QRect(x0 + g, o.top(), control, o.height());
        }
        if (sub == SC_SliderHandle) {
            const int len = pixelMetric(PM_SliderLength, opt, widget);
            // The span excludes the handle's length, so at the maximum the handle ends exactly at
            // the slider's edge: 174 + 26 = 200.
            const int pos = sliderPositionFromValue(slider->minimum, slider->maximum, slider->sliderPosition,
                                                    pixelMetric(PM_SliderSpaceAvailable, opt, widget),
                                                    slider->upsideDown);
            const int k = tick > 0 ? tick - pad : tick;
            return horizontal ? QRect(o.left() + pos, y0 + k, len, thick) : QRect(x0 + k, o.top() + pos, thick, len);
        }
        break;
    }
    case CC_GroupBox:
        if (qstyleoption_cast<const QStyleOptionGroupBox*>(opt))
            return groupBoxRect(opt, sub, widget, sc(8));
        break;
    default:
        break;
    }
    return QCommonStyle::subControlRect(control, opt, sub, widget);
}

// The option must be a group box option, as box is used without a test; the one call in
// subControlRect checks this first. The title parts are measured here in bold, whereas the frame
// is placed with the option's own font metrics.
QRect OrvexStyle::groupBoxRect(const QStyleOptionComplex* opt, SubControl sub, const QWidget* widget, int inset) const
{
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(opt);
    if (sub == SC_GroupBoxCheckBox || sub == SC_GroupBoxLabel) {
        QFont font = widget ? widget->font() : QApplication::font();
        font.setWeight(QFont::Bold);
        const QFontMetrics fm(font);
        const int h = fm.height();
        // The mnemonic flag keeps the ampersand out of the width, and the added space leaves a
        // small gap after the title.
        const int tw = fm.size(Qt::TextShowMnemonic, box->text + QLatin1Char(' ')).width();
        const QRect row(box->rect.left() + inset, box->rect.top(), box->rect.width() - 2 * inset, h);
        const int iw = proxy()->pixelMetric(PM_IndicatorWidth, opt, widget);
        const int ih = proxy()->pixelMetric(PM_IndicatorHeight, opt, widget);
        const bool hasCheck = box->subControls & SC_GroupBoxCheckBox;
        const int boxW = hasCheck ? iw + proxy()->pixelMetric(PM_CheckBoxLabelSpacing, opt, widget) - 1 : 0;
        // Check box and text are aligned as one block and split afterwards, so a centred title
        // stays centred together with its box. With an inset of 8, an indicator of 13, a spacing
        // of 6 and text 60 wide, boxW is 18. A left-aligned block then starts at 8 and is 78 wide,
        // the indicator starts at 8 and the label at 8 + 18 - 2 = 24.
        const QRect t = alignedRect(box->direction, Qt::Alignment(box->textAlignment), QSize(tw + boxW, h), row);
        if (!hasCheck)
            return t;
        if (sub == SC_GroupBoxCheckBox) {
            // In right-to-left layouts the indicator moves to the right end of the block and the
            // label starts at its left end.
            const int x = box->direction == Qt::RightToLeft ? t.right() - iw : t.left();
            return QRect(x, t.top() + (h - ih) / 2, iw, ih);
        }
        const int left = box->direction == Qt::RightToLeft ? t.left() : t.left() + boxW - 2;
        return QRect(left, t.top(), t.width() - boxW, t.height());
    }
    if (sub == SC_GroupBoxFrame || sub == SC_GroupBoxContents) {
        const int va = proxy()->styleHint(SH_GroupBox_TextLabelVerticalAlignment, opt, widget);
        int th = 0, top = 0;
        if (!box->text.isEmpty() || (box->subControls & SC_GroupBoxCheckBox)) {
            th = box->fontMetrics.height();
            // A vertically centred title has the frame line running through its middle, and a
            // top-aligned one stands above the frame. Other alignments leave the frame at 0, as
            // does a box with neither title nor check box.
            top = (va & Qt::AlignVCenter) ? th / 2 : (va & Qt::AlignTop) ? th : 0;
        }
        QRect frame = box->rect;
        // The top is set as an absolute coordinate and not added to the box's own, so the option's
        // rectangle is expected to start at row 0. The same holds for the contents below.
        frame.setTop(top);
        if (sub == SC_GroupBoxFrame)
            return frame;
        const bool flat = (box->features & QStyleOptionFrame::Flat) || (widget && widget->inherits("Q3GroupBox"));
        const int fw = flat ? 0 : proxy()->pixelMetric(PM_DefaultFrameWidth, opt, widget);
        QRect contents = frame.adjusted(fw, 0, -fw, -fw);
        // The contents begin below the full title height, even where the frame starts halfway up
        // the title. With a title 16 high, centred, and a frame of 2, the frame starts at 8 and
        // the contents at 18.
        contents.setTop(fw + th);
        return contents;
    }
    return QCommonStyle::subControlRect(CC_GroupBox, opt, sub, widget);
}

// Overlapping parts are tested here in a fixed order, with the movable part first. Other controls,
// and points that hit none of these parts, are left to the base class.
QStyle::SubControl OrvexStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* opt,
                                                     const QPoint& pos, const QWidget* widget) const
{
    if (control == CC_ScrollBar) {
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(opt)) {
            // The page areas run on beneath the slider, so a point on it lies in one of them too
            // and would count as a page click if they were tested first. On a disabled bar the
            // slider rectangle is null and contains no point.
            if (subControlRect(control, bar, SC_ScrollBarSlider, widget).contains(pos))
                return SC_ScrollBarSlider;
        }
    } else if (control == CC_Slider) {
        if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(opt)) {
            // The handle lies across the groove, so testing the groove first would make it
            // impossible to grab the handle where they overlap.
            const QRect handle = subControlRect(control, slider, SC_SliderHandle, widget);
            if (handle.isValid() && handle.contains(pos))
                return SC_SliderHandle;
            const QRect groove = subControlRect(control, slider, SC_SliderGroove, widget);
            if (groove.isValid() && groove.contains(pos))
                return SC_SliderGroove;
        }
    }
    return QCommonStyle::hitTestComplexControl(control, opt, pos, widget);
}

} // namespace Orvex::Style
