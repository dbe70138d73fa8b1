/*
 * Gives Qt widgets their look in two steps: it sets their attributes when they are polished, then
 * answers Qt's questions about sizes and rectangles. Widgets steer it through dynamic properties,
 * such as the string "orvexShape" and several boolean flags, which are read again at each query.
 * Sizes go through the interface scale where they should grow with it, and metrics feed the
 * geometry: sizeFromContents, subElementRect, subControlRect and tabLayout ask pixelMetric instead
 * of repeating its numbers. Cases not handled here go to OrvexStyle, or straight to QCommonStyle
 * where its plain result is the starting point. Arrow pixmaps are shared through the global
 * QPixmapCache, keyed by their unresolved path.
 */
#include "gui/styles/ModernStyle.h"

#include "gui/styles/DrawingRoutines.h"
#include "gui/styles/StyleFolders.h"
#include "gui/styles/StyleIcons.h"
#include "gui/styles/StyleOptions.h"
#include "gui/styles/UiScale.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <qdrawutil.h>
#include <QFormLayout>
#include <QGroupBox>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSizeGrip>
#include <QSlider>
#include <QSplitterHandle>
#include <QTabBar>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QTreeView>

namespace Orvex::Style {

namespace {

// A null widget or an unset property gives an empty string, so callers can compare the result with
// a shape name without testing first.
QString shapeOf(const QWidget* w) { return w ? w->property("orvexShape").toString() : QString(); }
bool flag(const QWidget* w, const char* name) { return w && w->property(name).toBool(); }

// Shared by polish and unpolish, so that a class given the hover attribute through this list also
// loses it again. A null widget matches nothing, as qobject_cast passes null through.
bool hoverClass(const QWidget* w)
{
    return qobject_cast<const QPushButton*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QGroupBox*>(w) ||
           qobject_cast<const QSplitterHandle*>(w) || qobject_cast<const QTabBar*>(w) ||
           qobject_cast<const QScrollBar*>(w) || qobject_cast<const QSlider*>(w) ||
           qobject_cast<const QSizeGrip*>(w) || qobject_cast<const QCheckBox*>(w) ||
           qobject_cast<const QRadioButton*>(w);
}

// Matches by class name through the meta-object, so these classes need no header here, and
// subclasses match too. Unlike the helpers above, it needs a non-null widget.
bool oldSeparatorClass(const QWidget* w)
{
    return w->inherits("QWorkspaceTitleBar") || w->inherits("QDockSeparator") ||
           w->inherits("QDockWidgetSeparator") || w->inherits("Q3DockWindowResizeHandle");
}

// The weight the style gives is the widget's only own font attribute, so that its size keeps
// following the parent's font (a new interface scale changes it). A font the widget got from
// elsewhere keeps all it has.
void setWeight(QWidget* w, int weight)
{
    // setFont itself sets WA_SetFont, so without this mark a second call would take the style's
    // own font for a foreign one and copy its size as well, which would stop it following the
    // parent.
    static const char* const kStyleWeight = "orvexStyleWeight";
    QFont f;
    if (w->testAttribute(Qt::WA_SetFont) && !w->property(kStyleWeight).isValid())
        f = w->font();
    else
        w->setProperty(kStyleWeight, true);
    f.setWeight(weight);
    w->setFont(f);
}

} // namespace

// The object name is more than a label: arrowPath puts it into the resource path, so it must equal
// the folder name under :/Styles/. The same holds for ModernGray.
ModernStyle::ModernStyle()
{
    setObjectName(QStringLiteral("ModernStyle"));
    setProperty("ResourcePath", QStringLiteral(":/Styles/ModernStyle/"));
}

ModernStyle::~ModernStyle() = default;

ModernGray::ModernGray()
{
    setObjectName(QStringLiteral("ModernGray"));
    setProperty("ResourcePath", QStringLiteral(":/Styles/ModernGray/"));
}

ModernGray::~ModernGray() = default;

// Takes the folder from the application's current style and not from a style instance, as the
// method has no other source for it. With ModernGray active, "components" and "checked" give
// :/Styles/ModernGray/components/arrow_down-checked.svg.
QString ModernStyle::arrowPath(const char* folder, const char* state)
{
    return QStringLiteral(":/Styles/") + QApplication::style()->objectName() + QLatin1Char('/') +
           QLatin1String(folder) + QStringLiteral("/arrow_down-") + QLatin1String(state) + QStringLiteral(".svg");
}

// Returns true if the pixmap is in the cache already or could be loaded. A failed load is not
// remembered, so the next call tries the file again.
bool ModernStyle::cacheStylePixmap(const QString& path)
{
    QPixmap pm;
    if (QPixmapCache::find(path, &pm))
        return true;
    if (!loadStylePixmap(pm, resolveStyleFile(path)))
        return false;
    // The key is the path as the caller wrote it, not the resolved file, because drawLighterPixmap
    // looks it up by that same string.
    QPixmapCache::insert(path, pm);
    return true;
}

// Draws the pixmap with its middle on centre, rounded to whole pixels: a 9 by 5 image centred on
// (20, 10) starts at (16, 8). A factor of 100 leaves the colours alone, and 150 makes them half as
// bright again. If the image can't be loaded, nothing is drawn.
void ModernStyle::drawLighterPixmap(QPainter* painter, const QString& path, const QPointF& centre, int factor)
{
    QPixmap pm;
    if (!QPixmapCache::find(path, &pm)) {
        // The cache may have dropped the entry since polish filled it, or may refuse a new one, so
        // the pixmap is loaded again and then looked up once more before it is used.
        if (!cacheStylePixmap(path) || !QPixmapCache::find(path, &pm))
            return;
    }
    const QPoint corner(qRound(centre.x() - pm.width() / 2.0), qRound(centre.y() - pm.height() / 2.0));
    // ARGB32 keeps the colour channels free of alpha. In a premultiplied format, brightening could
    // push a channel above its alpha, which is not a valid pixel there.
    QImage image = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    if (factor != 100) {
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = QColor::fromRgba(line[x]).lighter(factor);
                // Alpha is copied from the source pixel, so soft edges stay as they were and only
                // the colour changes.
                line[x] = qRgba(c.red(), c.green(), c.blue(), qAlpha(line[x]));
            }
        }
    }
    painter->drawImage(corner, image);
}

// Loads the three arrow states ahead of the first paint. This just saves time later, as
// drawLighterPixmap can load a missing one itself.
void ModernStyle::polish(QApplication* app)
{
    OrvexStyle::polish(app);
    cacheStylePixmap(arrowPath("components", "checked"));
    cacheStylePixmap(arrowPath("components", "normal"));
    cacheStylePixmap(arrowPath("components", "disabled"));
}

// Runs again whenever the widget is polished anew, so each step has to bear repetition: attributes
// are simply set again, setWeight recognises its own mark, and Qt keeps one entry for an event
// filter that is installed twice.
void ModernStyle::polish(QWidget* w)
{
    const QString shape = shapeOf(w);
    if (shape == QLatin1String("TopBar")) {
        w->setContentsMargins(0, 0, 0, 0);
        if (auto* frame = qobject_cast<QFrame*>(w))
            frame->setFrameStyle(QFrame::NoFrame | QFrame::Plain);
        QPalette pal = w->palette();
        pal.setBrush(QPalette::All, QPalette::Window, ext(ExtendedRole::TopBarBackground, pal.color(QPalette::Window)));
        w->setPalette(pal);
        // Without this Qt would not paint the Window brush set above for a child widget, and the
        // parent's background would show through.
        w->setAutoFillBackground(true);
    }
    polishButtonIcon(w);
    const bool hover = hoverClass(w) || qobject_cast<QToolButton*>(w) || qobject_cast<QTreeView*>(w) ||
                       qobject_cast<QListView*>(w);
    if (hover) {
        w->setAttribute(Qt::WA_Hover, true);
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QPushButton*>(w) ||
            qobject_cast<QTabBar*>(w) || qobject_cast<QTreeView*>(w) || qobject_cast<QListView*>(w))
            setWeight(w, QFont::Bold);
    }
    // Has to come after the bold step, because the later weight wins. A push button with this flag
    // is first made bold and then normal.
    if (flag(w, "unBoldFont"))
        setWeight(w, QFont::Normal);
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
        spin->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    if (auto* box = qobject_cast<QGroupBox*>(w)) {
        box->setFlat(true);
        box->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (oldSeparatorClass(w))
        w->setAttribute(Qt::WA_Hover, true);
    if (qobject_cast<QMenuBar*>(w) || qobject_cast<QToolBar*>(w) ||
        (w->parentWidget() && qobject_cast<QToolBar*>(w->parentWidget())))
        w->setBackgroundRole(QPalette::Window);
    polishProgressBar(w);
    // The Window bit is also part of the Dialog, Popup and Tool types, so those top-level widgets
    // get the filter as well as plain windows.
    if (w->windowFlags() & Qt::Window)
        w->installEventFilter(this);
    applyScale(w, false);
}

// Puts back fixed Qt-like defaults, not the values the widget had before polish: a spin box ends
// up left aligned whatever alignment it started with.
void ModernStyle::unpolish(QWidget* w)
{
    if (hoverClass(w)) {
        w->setAttribute(Qt::WA_Hover, false);
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QPushButton*>(w) ||
            qobject_cast<QTabBar*>(w))
            setWeight(w, QFont::Normal);
    }
    if (oldSeparatorClass(w))
        w->setAttribute(Qt::WA_Hover, false);
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
        spin->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (auto* box = qobject_cast<QGroupBox*>(w)) {
        box->setFlat(false);
        box->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (qobject_cast<QMenuBar*>(w) || qobject_cast<QToolBox*>(w) || qobject_cast<QToolBar*>(w) ||
        (w->parentWidget() && qobject_cast<QToolBar*>(w->parentWidget())))
        w->setBackgroundRole(QPalette::Button);
    // Removing a filter that was never installed does nothing, so no record is needed of whether
    // this bar had one. The same goes for the windows below.
    if (qobject_cast<QProgressBar*>(w))
        w->removeEventFilter(this);
    const bool frameless = (w->windowFlags() & Qt::FramelessWindowHint) && !(w->windowFlags() & Qt::WindowTitleHint);
    if (qobject_cast<QMainWindow*>(w) || w->inherits("Orvex::GUI::OrvexMainWindow") ||
        (qobject_cast<QDialog*>(w) && !frameless))
        w->removeEventFilter(this);
}

// Answers the standard metrics and the style's own, which start at PM_CustomBase. The switch works
// on unsigned because those custom values lie outside Qt's named enumerators. Some results are
// scaled by sc and others are fixed pixel counts, so a caller must not scale a result without
// looking here first.
int ModernStyle::pixelMetric(PixelMetric metric, const QStyleOption* opt, const QWidget* widget) const
{
    const unsigned custom = unsigned(PM_CustomBase);
    switch (unsigned(metric)) {
    case PM_SpinBoxFrameWidth:
    case PM_TabBarBaseOverlap:
    case PM_CustomBase + 2:
    case PM_LineDockEndSpacing:
        return 2;
    case PM_ScrollBarExtent: {
        const QString shape = shapeOf(widget);
        int c = 8;
        if (shape == QLatin1String("ScrollMini") || shape == QLatin1String("ScrollMidi"))
            c = 6;
        else if (shape == QLatin1String("ScrollBig"))
            c = 10;
        // The inner width scales but the 4 extra pixels do not. At scale 1 a plain bar is 12
        // thick, ScrollMini and ScrollMidi are 10, and ScrollBig is 14.
        return sc(c) + 4;
    }
    // Setting the lowest bit makes the length odd, so that it has an exact middle pixel: 25 stays
    // 25, while 38 would become 39.
    case PM_ScrollBarSliderMin: return sc(25) | 1;
    case PM_SliderThickness: return sc(15);
    case PM_SliderControlThickness:
    case PM_SliderLength: return sc(13);
    // The distance the handle can travel, which is the groove length minus the handle itself. A
    // slider 200 wide with a handle of 13 leaves 187. subControlRect uses this as the span when it
    // turns a value into a position.
    case PM_SliderSpaceAvailable: {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(opt);
        if (!slider)
            return 0;
        const int span = slider->orientation == Qt::Horizontal ? slider->rect.width() : slider->rect.height();
        return span - pixelMetric(PM_SliderLength, opt, widget);
    }
    case PM_SliderTickmarkOffset:
    case PM_TabBarTabShiftVertical:
    case PM_ToolBarItemMargin:
    case PM_LineDockMarginLeft:
    case PM_LineDockMarginTop:
    case PM_LineDockMarginRight:
    case PM_LineDockMarginBottom:
        return 0;
    case PM_DockWidgetSeparatorExtent:
    case PM_ToolBarHandleExtent: return 6;
    case PM_DockWidgetHandleExtent:
    case PM_CustomBase + 1:
    case PM_MainDockBottomHeight: return 20;
    case PM_DockWidgetFrameWidth:
    case PM_SplitterWidth:
    case PM_ToolBarItemSpacing:
    case PM_FloatingDockMarginLeft:
    case PM_FloatingDockMarginTop:
    case PM_FloatingDockMarginRight:
    case PM_FloatingDockMarginBottom: return 1;
    case PM_TabBarTabOverlap: {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(opt);
        if (tab && tab->version >= 3)
            return tab->shape <= QTabBar::RoundedEast ? 2 : 1;
        return 3;
    }
    case PM_HeaderMargin:
    case PM_ToolBarSeparatorExtent: return 3;
    case PM_TabBarTabHSpace: return 24;
    case PM_TabBarTabVSpace: {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(opt);
        if (tab && tab->version >= 3)
            return tab->shape <= QTabBar::RoundedEast ? sc(12) : sc(6);
        return -1;
    }
    // The widget's font is preferred to the option's, and the line spacing counts only once it
    // exceeds 30. With neither given, the result is 30.
    case PM_TitleBarHeight: {
        int ls = 0;
        if (widget)
            ls = widget->fontMetrics().lineSpacing();
        else if (opt)
            ls = opt->fontMetrics.lineSpacing();
        return std::max(30, ls);
    }
    case PM_TabBarTabShiftHorizontal:
    case PM_TabBarIconSize: return 12;
    case PM_ToolBarFrameWidth: return shapeOf(widget) == QLatin1String("TopBar") ? 0 : 1;
    case PM_ToolBarExtensionExtent: return 11;
    case PM_ToolBarIconSize: return 29;
    case PM_CheckBoxLabelSpacing: return 8;
    case PM_SizeGripSize: {
        QPixmap pm;
        loadSkinPixmap("skin/win/statusbar-resizeico.png", pm);
        return pm.height() - 5;
    }
    case PM_CustomBase + 12:
    case PM_CustomBase + 13: return 65;
    case PM_CustomBase + 14: return 35;
    case PM_CustomBase + 15: return 36;
    case PM_NavigatorMaxWidth: return 233;
    case PM_CustomBase + 17: return 14;
    case PM_CustomBase + 18: return 22;
    case PM_TopBarHeight: return sc(40);
    case PM_CustomBase + 20:
    case PM_CustomBase + 21: return 64;
    case PM_CustomBase + 22:
    case PM_CustomBase + 23: return 70;
    case PM_ParamSpinBoxMinWidth: return 62;
    case PM_CustomBase + 25: return 23;
    // A quarter of the bar's width, so a bar 200 wide gets a block of 50. Without a suitable
    // option there is no width to go by, and 82 is used.
    case PM_BusyProgressBlockWidth: {
        const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(opt);
        if (bar && bar->version >= 2)
            return qRound(float(bar->rect.width()) * 0.25f);
        return 82;
    }
    case PM_SliderGrooveInset: return 5;
    default:
        Q_UNUSED(custom);
        return OrvexStyle::pixelMetric(metric, opt, widget);
    }
}

int ModernStyle::styleHint(StyleHint hint, const QStyleOption* opt, const QWidget* widget,
                           QStyleHintReturn* returnData) const
{
    // The skinned style's table, plus absolute left clicks on scroll bars and rounded windows.
    switch (hint) {
    case SH_ScrollBar_LeftClickAbsolutePosition:
        return 1;
    case SH_WindowFrame_Mask: {
        auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returnData);
        // The region is filled in only if the caller passed both a complex option and a mask to
        // write to. The first cast also shows that opt is not null before its rect is read.
        if (qstyleoption_cast<const QStyleOptionComplex*>(opt) && mask)
            mask->region = roundedRegion(opt->rect);
        return 1;
    }
    default:
        return OrvexStyle::styleHint(hint, opt, widget, returnData);
    }
}

QSize ModernStyle::sizeFromContents(ContentsType type, const QStyleOption* opt, const QSize& contents,
                                    const QWidget* widget) const
{
    const QString shape = shapeOf(widget);
    switch (type) {
    // The height given by the contents is ignored. Padding is 10 on each side, but 1 on the side
    // named by PushLeft or PushRight, and a button with text gets 10 more. At scale 1, contents of
    // 60 with text give 90, or 81 for PushLeft, while contents of 30 come to 60 and are raised to
    // the minimum of 76. The height is then 25.
    case CT_PushButton: {
        int w = contents.width();
        if (auto* button = qobject_cast<const QPushButton*>(widget); button && !button->text().isEmpty())
            w += sc(10);
        const int left = shape == QLatin1String("PushLeft") ? sc(1) : sc(10);
        const int right = shape == QLatin1String("PushRight") ? sc(1) : sc(10);
        return QSize(std::max(w + left + right, sc(76)), sc(24) | 1);
    }
    case CT_ComboBox: {
        QSize size = QCommonStyle::sizeFromContents(type, opt, contents, widget);
        if (!qstyleoption_cast<const QStyleOptionComboBox*>(opt))
            return size;
        size.setHeight(sc(23) | 1);
        // the room beside the text grows as the arrow column does, or the text runs into the arrow
        const int room = size.width() - contents.width();
        // Only the part QCommonStyle added around the contents is scaled, since the text was
        // measured in a font that already has its real size. With contents of 80, a common size of
        // 103 and a scale of 2, the width is 80 + 46 = 126.
        size.setWidth(contents.width() + int(scaled(room)));
        if (flag(widget, "fixedWidthTwinCombo"))
            size.setWidth(int(size.width() + scaled(20)));
        return size;
    }
    case CT_MenuItem: {
        const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(opt);
        if (!mi)
            break;
        const QFontMetrics& fm = mi->fontMetrics;
        int h;
        if (mi->menuItemType == QStyleOptionMenuItem::Separator) {
            // A separator without text is a thin line of 3 pixels, while one with text is a
            // heading and needs a full text line.
            h = mi->text.isEmpty() ? 3 : fm.lineSpacing() + 1;
        } else {
            h = fm.height() + sc(6);
            if (!mi->icon.isNull()) {
                const int e = pixelMetric(PM_SmallIconSize, opt, widget);
                h = std::max(h, mi->icon.actualSize(QSize(e, e), QIcon::Normal, QIcon::Off).height() + 2 * sc(2));
            }
        }
        const bool toolMenu = shape == QLatin1String("ToolType") || shape == QLatin1String("ToolButton") ||
                              shape == QLatin1String("IconMenu");
        int m = contents.width();
        // A tab separates the label from its shortcut, so such an item needs extra room between
        // the two.
        if (mi->text.contains(QLatin1Char('\t')))
            m = int(m + scaled(12));
        if (mi->menuItemType == QStyleOptionMenuItem::DefaultItem) {
            // The default item is measured in bold, and just the difference to the item's own font
            // is added, as the contents already hold the regular width.
            QFont bold = mi->font;
            bold.setWeight(QFont::Bold);
            m += QFontMetrics(bold).horizontalAdvance(mi->text) - fm.horizontalAdvance(mi->text);
        }
        if (mi->menuItemType == QStyleOptionMenuItem::SubMenu)
            m += (h - 4) / 2 + 8;
        // The icon column is as wide as the widest icon in the menu, so that the texts line up,
        // and never narrower than its minimum. At scale 1, a widest icon of 20 and contents of 100
        // with text give 20 + 100 + 6 = 126 in a normal menu.
        const int column = toolMenu ? std::max(mi->maxIconWidth - sc(4), pixelMetric(PM_SmallIconSize, opt, widget))
                                    : std::max(mi->maxIconWidth, sc(14));
        int w = column + m;
        if (!mi->text.isEmpty())
            w = int(w + scaled(6));
        return QSize(w, h);
    }
    case CT_MenuBarItem: {
        QSize size = QCommonStyle::sizeFromContents(type, opt, contents, widget);
        // An empty size is left empty, so an item that has nothing to show does not turn into a
        // padded gap in the bar. Otherwise scale 1 adds 12 to the width and 6 to the height.
        if (size.width() >= 1 && size.height() >= 1)
            size += QSize(int(scaled(3) * 4), int(scaled(3) * 2));
        return size;
    }
    case CT_ScrollBar: {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(opt);
        if (!bar)
            break;
        const int e = pixelMetric(PM_ScrollBarExtent, opt, widget);
        const int m = pixelMetric(PM_ScrollBarSliderMin, opt, widget);
        if (bar->orientation == Qt::Horizontal)
            return QSize(m, flag(widget, "noDownBorder") ? e - 1 : e);
        // Each border the widget leaves out takes one pixel off the thickness, so a vertical bar
        // of 12 with both flags set becomes 10. The length returned is just the shortest slider, a
        // lower limit for the layout.
        const int less = (flag(widget, "noScrollLeftBorder") ? 1 : 0) + (flag(widget, "noScrollRightBorder") ? 1 : 0);
        return QSize(e - less, m);
    }
    case CT_SpinBox: {
        QSize size = QCommonStyle::sizeFromContents(type, opt, contents, widget);
        if (!qstyleoption_cast<const QStyleOptionSpinBox*>(opt))
            return size;
        size.setWidth(std::max(size.width(), qRound(scaled(pixelMetric(PM_ParamSpinBoxMinWidth, opt, widget)))));
        size.setHeight(sc(23) | 1);
        return size;
    }
    case CT_HeaderSection: {
        QSize size = QCommonStyle::sizeFromContents(type, opt, contents, widget);
        size.setHeight(sc(16));
        if (auto* header = qstyleoption_cast<const QStyleOptionHeader*>(opt))
            const_cast<QStyleOptionHeader*>(header)->icon = QIcon();
        return size;
    }
    default:
        break;
    }
    return OrvexStyle::sizeFromContents(type, opt, contents, widget);
}

// A case that breaks out of the switch has its rectangle mirrored for right-to-left layouts at the
// end. A case that returns directly skips that, either because its result is mirrored already or
// because it is meant to stay as it is.
QRect ModernStyle::subElementRect(SubElement element, const QStyleOption* opt, const QWidget* widget) const
{
    if (!opt)
        return QRect();
    QRect r;
    switch (unsigned(element)) {
    case SE_HeaderLabel:
        r = QCommonStyle::subElementRect(element, opt, widget).adjusted(1, 0, -1, 0);
        if (widget && flag(widget->parentWidget(), "noDownBorder"))
            r.setTop(r.top() - 4);
        break;
    case SE_TabWidgetTabContents: {
        const auto* frame = qstyleoption_cast<const QStyleOptionTabWidgetFrame*>(opt);
        if (!frame || frame->version < 2)
            return QRect();
        r = QCommonStyle::subElementRect(SE_TabWidgetTabPane, opt, widget);
        // Without a frame line the contents fill the whole pane. Otherwise the first match in this
        // chain decides, so a widget that is ScrollOver ignores the two flags after it.
        if (frame->lineWidth > 0) {
            if (shapeOf(widget) == QLatin1String("ScrollOver"))
                r.setTop(r.top() + 1);
            else if (flag(widget, "rawDialogTabs"))
                r.adjust(0, 2, 0, -2);
            else if (flag(widget, "PrefTab"))
                r.setLeft(r.left() + 1);
            else
                r.adjust(2, 2, -2, -2);
        }
        return r;
    }
    case SE_TabBarTabText: {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(opt);
        if (!tab || tab->version < 3)
            return QRect();
        QStyleOptionTab copy = *tab;
        QRect icon;
        // tabLayout has already mirrored the text rectangle, so it is returned at once, since a
        // second mirroring would undo the first. The icon rectangle is computed along with it and
        // dropped.
        tabLayout(&copy, widget, &r, &icon);
        return r;
    }
    case SE_ToolBarHandle: {
        if (qstyleoption_cast<const QStyleOptionToolBar*>(opt))
            return QCommonStyle::subElementRect(element, opt, widget);
        if (opt->version < 1)
            return QRect();
        // For a caller that passes a plain option instead of a toolbar's. The handle is a strip at
        // the left or top edge, inset by one pixel: an extent of 6 covers offsets 1 to 5, which is
        // 5 pixels.
        const int e = pixelMetric(PM_ToolBarHandleExtent, opt, widget);
        r = opt->rect;
        if (opt->state & State_Horizontal) {
            r.setCoords(r.left() + 1, r.top() + 1, r.left() + e - 1, r.bottom() - 1);
        } else {
            r.setCoords(r.left() + 1, r.top() + 1, r.right() - 1, r.top() + e - 1);
        }
        break;
    }
    case SE_SwatchFront:
    case SE_SwatchBack:
    case SE_SwatchReset:
    case SE_SwatchExchange:
    case SE_SwatchBadge:
    case SE_SwatchSmallFront:
    case SE_SwatchSmallBack:
    case SE_SwatchSmallReset:
    case SE_SwatchSmallExchange:
    case SE_SwatchSmallBadge: {
        if (!qstyleoption_cast<const QStyleOptionComplex*>(opt))
            return QRect();
        const double u = uiScale();
        // Truncates instead of rounding, so 39 at a scale of 1.25 gives 48.
        const auto t = [u](int v) { return int(v * u); };
        // The offset from SE_CustomBase picks the rectangle, so the order of the enumerators must
        // match these numbers. The coordinates count from (0, 0) and not from opt->rect. Cases 5
        // and default scale their position but keep a fixed size, while the other rectangles scale
        // fully.
        switch (unsigned(element) - unsigned(SE_CustomBase)) {
        case 1: return QRect(t(2), t(3), t(39), t(39));
        case 2: return QRect(t(21), t(23), t(38), t(38));
        case 3: return QRect(t(1), t(48), t(9), t(9));
        case 4: return QRect(t(7), t(53), t(8), t(8));
        case 5: return QRect(t(42), t(1), 25, 22);
        case 6: return QRect(t(2), t(2), t(19), t(19));
        case 7: return QRect(t(16), t(16), t(18), t(18));
        case 8: return QRect(t(1), t(24), t(7), t(7));
        case 9: return QRect(t(5), t(28), t(6), t(6));
        default: return QRect(t(23), 0, 14, 14);
        }
    }
    default:
        return OrvexStyle::subElementRect(element, opt, widget);
    }
    return visualRect(opt->direction, opt->rect, r);
}

QRect ModernStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* opt, SubControl sub,
                                  const QWidget* widget) const
{
    switch (control) {
    case CC_SpinBox: {
        const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(opt);
        if (!spin)
            break;
        const int f = spin->frame ? pixelMetric(PM_SpinBoxFrameWidth, opt, widget) : 1;
        const QRect o = spin->rect;
        QRect r = o;
        // With this flag there is one button, at the right end, and the up button is empty. For a
        // framed box 80 by 23 at scale 1, the button starts at x = 2 + (80 - 1 - 16 - 2) = 63, and
        // the edit field runs from x = 8 with a width of 54. Without the flag the edit field is
        // the one part that gets narrowed, and the others cover the whole box.
        if (flag(widget, "SpinBoxDownArrow")) {
            const int a = sc(16);
            if (sub == SC_SpinBoxUp)
                r = QRect();
            else if (sub == SC_SpinBoxDown)
                r = QRect(o.left() + 2 + (o.width() - 1 - a - f), o.top() + f - 2, o.height(), o.height());
            else if (sub == SC_SpinBoxEditField)
                r = o.adjusted(f + 6, f - 2, -(f + a), -f);
        } else if (sub == SC_SpinBoxEditField) {
            r = o.adjusted(f, f - 2, -f, -f);
        }
        return visualRect(opt->direction, opt->rect, r);
    }
    case CC_ComboBox: {
        if (!qstyleoption_cast<const QStyleOptionComboBox*>(opt))
            break;
        const QRect o = opt->rect;
        if (sub == SC_ComboBoxFrame)
            return o;
        if (sub == SC_ComboBoxEditField) {
            const int fw = pixelMetric(PM_DefaultFrameWidth, opt, widget);
            QRect r = o;
            // Must take off the same 16 units as the arrow below, or the text and the arrow would
            // drift apart as the scale changes. In a box 100 wide at x = 0 and scale 1, the field
            // ends at 83 and the arrow covers 83 to 98.
            r.setRight(r.right() - qRound(scaled(16)));
            r.adjust(fw, fw, 0, -fw);
            return visualRect(opt->direction, o, r);
        }
        if (sub == SC_ComboBoxArrow) {
            QRect r;
            r.setCoords(o.right() - qRound(scaled(16)), o.top() + qRound(scaled(1)), o.right() - 1,
                        o.bottom() - qRound(scaled(1)));
            return visualRect(opt->direction, o, r);
        }
        return QCommonStyle::subControlRect(control, opt, sub, widget);
    }
    case CC_ScrollBar: {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(opt);
        if (!bar)
            break;
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const QRect o = bar->rect;
        const int length = horizontal ? o.width() : o.height();
        // With nothing to scroll the slider fills the whole bar, and the division below is
        // skipped.
        int s = length;
        if (bar->maximum != bar->minimum) {
            const qint64 range = qint64(bar->maximum) - bar->minimum;
            // The slider's share of the bar is the page's share of the whole document. A length of
            // 200, a range of 100 and a page of 25 give 25 * 200 / 125 = 40. The product is taken
            // in 64 bits, as large documents would overflow an int.
            s = int(qint64(bar->pageStep) * length / (range + bar->pageStep));
            const int minLen = pixelMetric(PM_ScrollBarSliderMin, opt, widget);
            if (s < minLen || range >= (qint64(1) << 30))
                s = minLen;
            // Must follow the minimum length, because a bar shorter than that minimum would
            // otherwise get a slider longer than itself and a negative span below.
            s = std::min(s, length);
        }
        const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - s,
                                                  bar->upsideDown);
        QRect r;
        switch (sub) {
        case SC_ScrollBarSlider:
            // A disabled bar has no slider at all, just its groove.
            if (!(bar->state & State_Enabled))
                return QRect();
            r = horizontal ? QRect(o.left() + start, o.top() + 1, s, o.height() - 2)
                           : QRect(o.left() + 1, o.top() + start, o.width() - 2, s);
            break;
        case SC_ScrollBarAddLine:
        case SC_ScrollBarSubLine:
            // There are no line buttons, which is why the slider's travel above uses the full
            // length and the groove is the whole bar.
            return QRect();
        case SC_ScrollBarGroove:
            r = o;
            break;
        default:
            r = QCommonStyle::subControlRect(control, opt, sub, widget);
            break;
        }
        // An empty rectangle is passed on untouched, because mirroring it would move it to a
        // meaningless place.
        return r.isValid() ? visualRect(opt->direction, o, r) : r;
    }
    case CC_Slider: {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(opt);
        if (!slider)
            break;
        const int l = pixelMetric(PM_SliderLength, opt, widget);
        const int t = pixelMetric(PM_SliderThickness, opt, widget);
        const QRect o = slider->rect;
        const bool horizontal = slider->orientation == Qt::Horizontal;
        if (sub == SC_SliderGroove)
            return horizontal ? QRect(o.left(), o.top(), o.width(), t) : QRect(o.left(), o.top(), t, o.height());
        if (sub == SC_SliderHandle) {
            // Not mirrored afterwards, because QSlider already works the right-to-left direction
            // into upsideDown. For a slider 200 wide at scale 1, the maximum value gives p = 187,
            // and the handle of 13 ends exactly at 200.
            const int p = sliderPositionFromValue(slider->minimum, slider->maximum, slider->sliderPosition,
                                                  pixelMetric(PM_SliderSpaceAvailable, opt, widget),
                                                  slider->upsideDown);
            // Centres the handle across the groove: (15 - 13) / 2 leaves one pixel on each side at
            // scale 1.
            const int across = (t - l) / 2;
            return horizontal ? QRect(o.left() + p, o.top() + across, l, l) : QRect(o.left() + across, o.top() + p, l, l);
        }
        return QCommonStyle::subControlRect(control, opt, sub, widget);
    }
    default:
        break;
    }
    return OrvexStyle::subControlRect(control, opt, sub, widget);
}

// Splits a tab into an icon and a text rectangle. Either pointer may be null. iconRect is not
// written if the tab has no icon, so a caller must initialise it. The text rectangle is what
// remains after the side margins, the tab's buttons and the icon.
void ModernStyle::tabLayout(const QStyleOptionTab* opt, const QWidget* widget, QRect* textRect, QRect* iconRect) const
{
    const QTabBar::Shape shape = opt->shape;
    const bool vertical = shape == QTabBar::RoundedWest || shape == QTabBar::RoundedEast ||
                          shape == QTabBar::TriangularWest || shape == QTabBar::TriangularEast;
    int shift = pixelMetric(PM_TabBarTabShiftVertical, opt, widget);
    if (shape == QTabBar::RoundedSouth || shape == QTabBar::TriangularSouth)
        shift = -shift;
    const int v = pixelMetric(PM_TabBarTabVSpace, opt, widget) / 2;
    // West and east tabs are laid out as if lying flat at the origin, with width and height
    // swapped. The result is in rotated coordinates, so it fits a painter turned to match and must
    // not be mirrored.
    QRect r = vertical ? QRect(0, 0, opt->rect.height(), opt->rect.width()) : opt->rect;
    // Half of the vertical tab space is given back above and below, so the rectangle may reach
    // beyond the tab: a space of 12 makes it 6 taller on each side.
    r.setTop(r.top() + shift - v);
    r.setBottom(r.bottom() + v);
    const int m = int(uiScale() * 4);
    // Side margin for one tab button. With no button it is m, and with a button 16 wide and m = 4
    // it is 16 + 8 = 24. On vertical tabs the button's height lies along the text, so that is
    // used.
    const auto margin = [&](const QSize& s) {
        if (s.width() < 1 || s.height() < 1)
            return m;
        return (vertical ? s.height() : s.width()) + 2 * m;
    };
    int left = margin(opt->leftButtonSize);
    const int right = margin(opt->rightButtonSize);
    if (!opt->icon.isNull()) {
        QSize size = opt->iconSize;
        if (!size.isValid()) {
            const int e = pixelMetric(PM_SmallIconSize, opt, widget);
            size = QSize(e, e);
        }
        const QSize actual = opt->icon.actualSize(size, (opt->state & State_Enabled) ? QIcon::Normal : QIcon::Disabled,
                                                  (opt->state & State_Selected) ? QIcon::On : QIcon::Off);
        const bool leftIcon = widget && flag(widget->parentWidget(), "leftTabHeaderIcon");
        // The icon sits in the middle of the tab unless the parent asks for it on the left, in
        // which case it starts after the left margin.
        const int x = leftIcon ? r.left() + left : (r.left() + r.right()) / 2 - actual.width() / 2;
        QRect ir(x, (r.top() + r.bottom()) / 2 - actual.height() / 2 + 1, actual.width(), actual.height());
        if (!vertical)
            ir = visualRect(opt->direction, opt->rect, ir);
        if (iconRect)
            *iconRect = ir;
        // Applies to a centred icon as well. With m = 4, no button and an icon 16 wide, the text
        // starts 4 + 4 + 16 = 24 pixels in.
        left += m + actual.width();
    }
    r.setLeft(r.left() + std::max(left, 2));
    r.setRight(r.right() - std::max(right, 2));
    if (textRect)
        *textRect = vertical ? r : visualRect(opt->direction, opt->rect, r);
}

// Draws a frame with rounded corners, or leaves it to Qt's own panel functions if radius is 0.
// shadow takes the QFrame shadow values, and fill may be null for an outline alone. An empty
// rectangle draws nothing, while negative sizes are reported and drawing goes on. The painter gets
// back its pen, brush and antialiasing hint at the end.
void qDrawStylePanel(QPainter* painter, const QRect& rectIn, const QPalette& pal, int shadow, int lineWidth,
                     int radius, const QBrush* fill)
{
    if (rectIn.width() == 0 || rectIn.height() == 0)
        return;
    if (radius == 0) {
        if (shadow == QFrame::Plain)
            qDrawPlainRect(painter, rectIn, pal.color(QPalette::Midlight), lineWidth, fill);
        else
            qDrawShadePanel(painter, rectIn, pal, shadow == QFrame::Sunken, lineWidth, fill);
        return;
    }
    if (rectIn.width() < 0 || rectIn.height() < 0 || lineWidth < 0)
        qWarning("qDrawStylePanel: Invalid parameters");
    QRect rect = rectIn;
    int lw = lineWidth;
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const bool rescale = !qFuzzyCompare(ratio, 1.0);
    if (rescale) {
        painter->save();
        // On a scaled display the painter is switched to device pixels, so that lines land on
        // whole ones. At a ratio of 2, a rectangle 100 by 40 becomes 200 by 80 and a line of 1
        // becomes 2.
        painter->scale(1 / ratio, 1 / ratio);
        rect = QRect(qRound(rect.left() * ratio), qRound(rect.top() * ratio), qRound(rect.width() * ratio),
                     qRound(rect.height() * ratio));
        lw = qRound(lw * ratio);
    }
    const QPen oldPen = painter->pen();
    const QBrush oldBrush = painter->brush();
    const bool aa = painter->testRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::Antialiasing, true);
    // A stroke is centred on its path, so the path moves in by half the line width to keep the
    // outer edge inside the rectangle. With a width of 2 that is 1 pixel on each side.
    const QRectF R = QRectF(rect).adjusted(lw / 2.0, lw / 2.0, -lw / 2.0, -lw / 2.0);
    painter->setBrush(fill ? *fill : QBrush(Qt::NoBrush));
    if (shadow == QFrame::Plain) {
        painter->setPen(QPen(pal.color(QPalette::Midlight), lw, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawRoundedRect(R, radius, radius, Qt::AbsoluteSize);
    } else {
        // first colours the top and left edges, second the bottom and right. Dark first looks
        // sunken, and Raised swaps the two. Any shadow other than Plain or Raised is therefore
        // drawn as sunken.
        QColor first = pal.color(QPalette::Dark);
        QColor second = pal.color(QPalette::Light);
        if (shadow == QFrame::Raised)
            std::swap(first, second);
        // The filled shape has to be drawn before the edges, or it would cover the inner half of
        // their strokes.
        if (fill) {
            painter->setPen(QPen());
            painter->drawRoundedRect(R, radius, radius, Qt::AbsoluteSize);
            painter->setBrush(Qt::NoBrush);
        }
        const qreal j = int(radius);
        // Each corner arc is a quarter of a circle in a square of side d, while the straight edges
        // stop j short of the corners. A radius of 4 gives squares of 8 and edges that begin 4
        // pixels in.
        const qreal d = 2.0 * radius;
        const qreal l = R.left(), t = R.top(), r = R.right(), b = R.bottom();
        const auto pen = [&](const QBrush& br) { return QPen(br, lw, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin); };
        painter->setPen(pen(first));
        painter->drawLine(QPointF(l + j, t), QPointF(r - j, t));
        painter->drawLine(QPointF(l, t + j), QPointF(l, b - j));
        // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock, so a start
        // of 90 and a sweep of 90 make the top left corner.
        painter->drawArc(QRectF(l, t, d, d), 90 * 16, 90 * 16);
        painter->setPen(pen(second));
        painter->drawLine(QPointF(l + j, b), QPointF(r - j, b));
        painter->drawLine(QPointF(r, t + j), QPointF(r, b - j));
        painter->drawArc(QRectF(r - d, b - d, d, d), -90 * 16, 90 * 16);
        // Light and dark edges meet at this corner and at the bottom left one, so these two arcs
        // blend from one colour to the other. A single colour would leave a hard break at one end
        // of the arc.
        QLinearGradient tr(QPointF(r - j, t), QPointF(r, t + j));
        tr.setColorAt(0, first);
        tr.setColorAt(1, second);
        painter->setPen(pen(tr));
        painter->drawArc(QRectF(r - d, t, d, d), 0, 90 * 16);
        QLinearGradient bl(QPointF(l, b - j), QPointF(l + j, b));
        bl.setColorAt(0, first);
        bl.setColorAt(1, second);
        painter->setPen(pen(bl));
        painter->drawArc(QRectF(l, b - d, d, d), 180 * 16, 90 * 16);
    }
    painter->setRenderHint(QPainter::Antialiasing, aa);
    painter->setPen(oldPen);
    painter->setBrush(oldBrush);
    // Must match the save above, which happened only when the painter was rescaled. An unpaired
    // restore would disturb the caller's own painter state.
    if (rescale)
        painter->restore();
}

} // namespace Orvex::Style
