/*
 * Adjusts widgets as the style is attached and detached, and answers the size and geometry queries
 * Qt makes around painting. Each override handles a few cases and passes the rest to a base class,
 * in places to OrvexStyle or QCommonStyle directly instead of ModernStyle. Variations per widget
 * come from dynamic properties read through shapeOf and flag. The light and mid styles run this
 * code unchanged; their constructors run after the dark one and overwrite the name and
 * ResourcePath it has just set.
 */
#include "gui/styles/ShadowStyles.h"

#include "gui/styles/DrawingRoutines.h"
#include "gui/styles/StyleOptions.h"
#include "gui/styles/UiScale.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>

namespace Orvex::Style {

namespace {
// Reads the property that setButtonShape and setShapeAndIcon in StyleIcons.cpp write, so the name
// must stay the same in both places. A null widget or an unset property gives an empty string,
// which matches no shape.
QString shapeOf(const QWidget* w) { return w ? w->property("orvexShape").toString() : QString(); }
bool flag(const QWidget* w, const char* name) { return w && w->property(name).toBool(); }
} // namespace

ModernDarkShadow::ModernDarkShadow()
{
    setObjectName(QStringLiteral("ModernDarkShadow"));
    setProperty("ResourcePath", QStringLiteral(":/Styles/ModernDarkShadow/"));
}

ModernDarkShadow::~ModernDarkShadow() = default;

ModernLightShadow::ModernLightShadow()
{
    setObjectName(QStringLiteral("ModernLightShadow"));
    setProperty("ResourcePath", QStringLiteral(":/Styles/ModernLightShadow/"));
}

ModernLightShadow::~ModernLightShadow() = default;

ModernMidShadow::ModernMidShadow()
{
    setObjectName(QStringLiteral("ModernMidShadow"));
    setProperty("ResourcePath", QStringLiteral(":/Styles/ModernMidShadow/"));
}

ModernMidShadow::~ModernMidShadow() = default;

bool ModernDarkShadow::isInFloatingDock(const QObject* object)
{
    // The walk starts with the object itself, and null gives false. The class is matched by its
    // meta-object name, namespace included, so renaming the dock class means changing this string
    // too.
    for (const QObject* o = object; o; o = o->parent()) {
        if (o->inherits("Orvex::GUI::FloatingDock"))
            return true;
    }
    return false;
}

void ModernDarkShadow::drawHalfDisc(QPainter* painter, const QRect& rect, bool left)
{
    // The qualification selects the free function; an unqualified call would find this member and
    // recurse.
    Orvex::Style::drawHalfDisc(painter, rect, left);
}

void ModernDarkShadow::polish(QApplication* app)
{
    ModernStyle::polish(app);
    cacheStylePixmap(arrowPath("topbar", "checked"));
    cacheStylePixmap(arrowPath("topbar", "normal"));
    cacheStylePixmap(arrowPath("topbar", "disabled"));
}

void ModernDarkShadow::polish(QWidget* w)
{
    QPalette p = w->palette();
    const auto baseAsWindow = [&] {
        const QBrush base(p.color(QPalette::Base));
        // Base is read from the palette's current colour group and written to all three, so the
        // background stays the same when the window loses focus or the widget is disabled. A
        // second run, for a tab widget that also has ContextUI, changes nothing because Base
        // itself is not altered.
        p.setBrush(QPalette::Active, QPalette::Window, base);
        p.setBrush(QPalette::Inactive, QPalette::Window, base);
        p.setBrush(QPalette::Disabled, QPalette::Window, base);
        w->setPalette(p);
        w->update();
    };
    if (w->inherits("Orvex::GUI::TabWidget") || qobject_cast<QTabWidget*>(w))
        baseAsWindow();
    if (flag(w, "ContextUI"))
        baseAsWindow();
    // FrameNEED is read here, so it has to be set before the widget is polished for its frame to
    // stay.
    if (auto* edit = qobject_cast<QTextEdit*>(w); edit && !flag(w, "FrameNEED"))
        edit->setFrameShape(QFrame::NoFrame);
    if (qobject_cast<QAbstractSpinBox*>(w))
        w->setFont(QFont(QStringLiteral("Roboto Medium")));
    ModernStyle::polish(w);
}

void ModernDarkShadow::unpolish(QWidget* w)
{
    if (auto* edit = qobject_cast<QTextEdit*>(w))
        edit->setFrameShape(QFrame::Panel);
    // A default-constructed QFont has no attribute set explicitly, so the spin box inherits its
    // font again.
    if (qobject_cast<QAbstractSpinBox*>(w))
        w->setFont(QFont());
    ModernStyle::unpolish(w);
}

void ModernDarkShadow::drawItemText(QPainter* painter, const QRect& rect, int alignment, const QPalette& pal,
                                    bool enabled, const QString& text, QPalette::ColorRole textRole) const
{
    if (text.isEmpty())
        return;
    OrvexStyle::drawItemText(painter, rect, alignment, pal, enabled, text, textRole);
}

int ModernDarkShadow::pixelMetric(PixelMetric metric, const QStyleOption* opt, const QWidget* widget) const
{
    // Sums such as PM_CustomBase + 2 are not enumerators of PixelMetric; switching on the plain
    // number lets them stand beside Qt's own metrics.
    switch (unsigned(metric)) {
    case PM_SliderThickness: return sc(15);
    case PM_SplitterWidth:
    case PM_TabBarTabShiftVertical:
    case PM_ToolBarSeparatorExtent:
    case PM_CustomBase + 2:
    case PM_LineDockEndSpacing:
    case PM_LineDockMarginBottom:
    case PM_FloatingDockMarginBottom: return 0;
    case PM_MenuBarItemSpacing: return 8;
    case PM_TabBarTabShiftHorizontal: return 11;
    case PM_ToolBarItemSpacing:
    case PM_FloatingDockMarginLeft:
    case PM_FloatingDockMarginTop:
    case PM_FloatingDockMarginRight: return 1;
    case PM_CheckBoxLabelSpacing: return 7;
    case PM_CustomBase + 1: return 22;
    // Returned unscaled because sizeFromContents applies the UI scale to it for CT_SpinBox;
    // scaling here as well would count it twice.
    case PM_ParamSpinBoxMinWidth: return 80;
    case PM_MainDockBottomHeight: return 20;
    default: return ModernStyle::pixelMetric(metric, opt, widget);
    }
}

int ModernDarkShadow::styleHint(StyleHint hint, const QStyleOption* opt, const QWidget* widget,
                                QStyleHintReturn* returnData) const
{
    return ModernStyle::styleHint(hint, opt, widget, returnData);
}

QSize ModernDarkShadow::sizeFromContents(ContentsType type, const QStyleOption* opt, const QSize& contents,
                                         const QWidget* widget) const
{
    switch (type) {
    case CT_PushButton: {
        const QString shape = shapeOf(widget);
        const bool noMargins = flag(widget, "NoMargins");
        // At a scale of 1, a text button with contents 60 wide becomes 70, then 94 with 12 on
        // either side. With NoMargins it is 62, then 64, which the minimum raises to 76.
        int w = contents.width();
        if (auto* button = qobject_cast<const QPushButton*>(widget); button && !button->text().isEmpty())
            w = noMargins ? int(scaled(2) + w) : int(scaled(10) + w);
        const int left = (shape == QLatin1String("PushLeft") || noMargins) ? sc(1) : sc(12);
        const int right = (shape == QLatin1String("PushRight") || noMargins) ? sc(1) : sc(12);
        // Clearing the lowest bit makes the height even: 33 becomes 32.
        return QSize(std::max(left + right + w, sc(76)), sc(22) & ~1);
    }
    case CT_TabBarTab: {
        QSize size = OrvexStyle::sizeFromContents(type, opt, contents, widget);
        size.setWidth(std::min(size.width(), sc(200)));
        return size;
    }
    case CT_SpinBox: {
        if (!qstyleoption_cast<const QStyleOptionSpinBox*>(opt))
            return QCommonStyle::sizeFromContents(type, opt, contents, widget);
        // The contents size is ignored: the width comes from the metric alone. Setting the lowest
        // bit makes the height odd, so 22 becomes 23.
        return QSize(qRound(scaled(pixelMetric(PM_ParamSpinBoxMinWidth, opt, widget))), sc(22) | 1);
    }
    default:
        return ModernStyle::sizeFromContents(type, opt, contents, widget);
    }
}

QRect ModernDarkShadow::subControlRect(ComplexControl control, const QStyleOptionComplex* opt, SubControl sub,
                                       const QWidget* widget) const
{
    if (control != CC_GroupBox)
        return ModernStyle::subControlRect(control, opt, sub, widget);
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(opt);
    // An option of another type carries no group box data, so Qt's common geometry is used.
    if (!box)
        return QCommonStyle::subControlRect(control, opt, sub, widget);
    return groupBoxRect(opt, sub, widget, sc(7));
}

} // namespace Orvex::Style
