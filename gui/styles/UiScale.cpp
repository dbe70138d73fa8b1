/*
 * Applies one enlargement factor to the running interface and keeps the look of fake-disabled
 * widgets. setUiScale is the entry: it settles the factor, hands it to the style, installs that
 * style and walks the top-level widgets through scaleWidget, which passes their layouts to
 * scaleLayout. Later calls such as applyScale, scaleApplicationFont and roundedRegion read the
 * factor back from the application style through uiScale, so they follow whatever was installed
 * last. The state sits in dynamic properties of the objects themselves; "FakeDisabled" marks a
 * widget that was asked to look enabled, "FakePalette" one whose palette was replaced for it.
 */
#include "gui/styles/UiScale.h"

#include "gui/styles/OrvexStyle.h"

#include <QApplication>
#include <QBitmap>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QLayout>
#include <QPainter>
#include <QPixmapCache>
#include <QScreen>
#include <QStringList>

namespace Orvex::Style {

namespace {

const char kIgnoreScale[] = "IgnoreScale";

// Setting a property to an invalid QVariant removes it, which is how marks are cleared here; a
// stored 0 or false still counts as present.
bool has(const QObject* o, const char* property) { return o->property(property).isValid(); }

// The DPI factor of the primary screen: negative until the first screenScale.
double g_dpiFactor = -1.0;

// Scales one spacing of a layout from its stored designed value, or stores the current one first.
template <class Get, class Set>
void scaleSpacing(QLayout* layout, const char* property, double s, Get get, Set set)
{
    // A spacing of 6 at scale 1.25 is stored as 6 and set to int(7.5) = 7; a later scale of 2
    // gives 12, not 14.
    const QVariant stored = layout->property(property);
    int base;
    if (stored.isValid()) {
        base = stored.toInt();
    } else {
        // At scale 1 with nothing stored the current value is already the designed one, so the
        // layout is left untouched.
        if (s == 1.0)
            return;
        base = get();
        layout->setProperty(property, base);
    }
    set(int(base * s));
}

// Row heights or column widths of a grid, kept as "a,b,c" in the property.
template <class Get, class Set>
void scaleGridLines(QGridLayout* grid, const char* property, int count, double s, Get get, Set set)
{
    const QVariant stored = grid->property(property);
    QList<int> base;
    if (stored.isValid()) {
        const QStringList parts = stored.toString().split(QLatin1Char(','));
        // The loop at the end reads one stored entry per line, so a list of another length, as
        // after rows were added, is not applied.
        if (parts.size() != count)
            return;
        for (const QString& p : parts)
            base.append(p.toInt());
    } else {
        if (s == 1.0)
            return;
        // Minimum sizes 20, 0 and 30 are stored as "20,0,30"; at scale 1.5 the lines get 30, 0 and
        // 45.
        QStringList parts;
        for (int i = 0; i < count; ++i) {
            base.append(get(i));
            parts.append(QString::number(base.last()));
        }
        grid->setProperty(property, parts.join(QLatin1Char(',')));
    }
    for (int i = 0; i < count; ++i)
        set(i, int(base[i] * s));
}

QPalette currentStandardPalette() { return QApplication::style()->standardPalette(); }

} // namespace

double quantiseScale(double v)
{
    // Adding 0.5 and truncating rounds to the nearest step for values that are not negative: 2.3
    // gives int(5.1) / 2 = 2.5, 2.2 gives int(4.9) / 2 = 2.0.
    if (v > 2.0)
        return int(2.0 * v + 0.5) / 2.0;
    // 1.1 gives int(4.9) / 4 = 1.0 and 1.125 gives int(5.0) / 4 = 1.25.
    return int(4.0 * v + 0.5) / 4.0;
}

double maxScaleForDesktop(int width, int height)
{
    // For 1920 x 1080 the smaller of 2.16 and 2.13 counts, and 2.13 is quantised to 2.0. For 800 x
    // 480 the result of 0.89 is raised to 1.
    double v = std::min(height / 500.0, width / 900.0);
    v = std::min(v, 3.0);
    v = std::max(v, 1.0);
    return quantiseScale(v);
}

double maxScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1.0;
    const QSize size = screen->virtualSize();
    return maxScaleForDesktop(size.width(), size.height());
}

double screenScaleForDpi(qreal logicalDpi, double max)
{
    // The DPI is cut to a whole number first, so 120.9 counts as 120 and gives 1.25. The limit is
    // applied before quantising, so it should be a quantised value itself, as maxScale returns; a
    // limit of 1.2 could come back as 1.25.
    double v = int(logicalDpi) / 96.0;
    v = std::max(v, 1.0);
    v = std::min(v, max);
    return quantiseScale(v);
}

double screenScale()
{
    if (g_dpiFactor < 0.0) {
        // Stays 1.0 when there is no primary screen at the first call, as the DPI is not asked for
        // again.
        g_dpiFactor = 1.0;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            g_dpiFactor = int(screen->logicalDotsPerInch()) / 96.0;
    }
    double v = std::max(g_dpiFactor, 1.0);
    v = std::min(v, maxScale());
    // The limited factor is kept, unquantised: a later call can lower it when maxScale has shrunk,
    // but does not raise it again.
    g_dpiFactor = v;
    return quantiseScale(v);
}

double uiScale()
{
    // Under a foreign style, and before setUiScale has installed one of ours, this falls through
    // to 1.0.
    if (const auto* style = qobject_cast<const OrvexStyle*>(QApplication::style()))
        return style->scale();
    return 1.0;
}

void setUiScale(QStyle* style, double scale)
{
    double s = scale;
    // 0 asks for the automatic scale; a negative or NaN one (a damaged setting) gets it too, as
    // every length truncated from it would be no int.
    if (!(s > 0.0))
        s = screenScale();
    // The limit holds for a requested scale and for the automatic one.
    s = std::min(s, maxScale());
    // The style gets its scale before it is installed, so whatever calls uiScale during or after
    // setStyle finds the new value.
    if (auto* orvex = qobject_cast<OrvexStyle*>(style))
        orvex->setScale(s);

    // Fake palettes are copies of the previous style's colours and would survive the change, so
    // they are dropped before the new palette is set.
    const QWidgetList all = QApplication::allWidgets();
    for (QWidget* w : all) {
        if (!has(w, "FakeDisabled"))
            continue;
        w->setProperty("FakeDisabled", QVariant());
        if (has(w, "FakePalette")) {
            // An empty palette makes the widget inherit again and clears WA_SetPalette, without
            // which applyFakePalette would skip it later.
            w->setPalette(QPalette());
            w->setProperty("FakePalette", QVariant());
        }
    }
    QApplication::setPalette(style->standardPalette());
    // The cache is shared by the whole process; pictures drawn for the old style or scale could
    // otherwise be found again under the same key.
    QPixmapCache::clear();
    QApplication::setStyle(style);
    // A dialog with a parent is reached twice, as a top-level widget and as a child. That does no
    // harm, since the second pass starts from the stored values too.
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops)
        scaleWidget(w, s, true);

    // The application object is addressed by method name, so no application class is needed here.
    // The index checks keep invokeMethod from warning about a missing method, and the scale is
    // delivered before styleChanged, so its listeners can rely on it.
    if (QObject* app = QCoreApplication::instance()) {
        const QMetaObject* mo = app->metaObject();
        if (mo->indexOfMethod("setStyleScale(double)") >= 0)
            QMetaObject::invokeMethod(app, "setStyleScale", Qt::DirectConnection, Q_ARG(double, s));
        if (mo->indexOfSignal("styleChanged()") >= 0)
            QMetaObject::invokeMethod(app, "styleChanged", Qt::DirectConnection);
    }
}

void applyScale(QWidget* widget, bool recursive)
{
    // Serves widgets created after setUiScale, which its walk could not reach.
    if (const auto* style = qobject_cast<const OrvexStyle*>(QApplication::style()))
        scaleWidget(widget, style->scale(), recursive);
}

void scaleWidget(QWidget* widget, double s, bool recursive)
{
    if (!widget)
        return;
    // The mark covers only the widget's own two sizes; the walk over layouts and children below
    // still runs.
    if (!has(widget, kIgnoreScale)) {
        const QLayout::SizeConstraint constraint =
            widget->layout() ? widget->layout()->sizeConstraint() : QLayout::SetDefaultConstraint;
        // With these constraints the layout itself sets the widget's minimum size, so the current
        // value is no designed one and must not be stored. The maximum is treated likewise below.
        if (constraint != QLayout::SetMinimumSize && constraint != QLayout::SetMinAndMaxSize) {
            const QVariant stored = widget->property("MinSizeScaled");
            QSize base = stored.isValid() ? stored.toSize() : widget->minimumSize();
            bool apply = stored.isValid();
            // A minimum of 0 x 0 means none was set. Once a base is stored, scale 1 is applied as
            // well: 200 x 100 becomes 250 x 125 at 1.25 and returns to 200 x 100 at 1.
            if (!apply && s != 1.0 && base != QSize(0, 0)) {
                widget->setProperty("MinSizeScaled", base);
                apply = true;
            }
            if (apply)
                widget->setMinimumSize(qRound(base.width() * s), qRound(base.height() * s));
        }
        if (constraint != QLayout::SetMaximumSize && constraint != QLayout::SetMinAndMaxSize) {
            const QVariant stored = widget->property("MaxSizeScaled");
            QSize base = stored.isValid() ? stored.toSize() : widget->maximumSize();
            bool apply = stored.isValid();
            if (!apply && s != 1.0 && base != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)) {
                widget->setProperty("MaxSizeScaled", base);
                apply = true;
            }
            if (apply) {
                // One direction may be unlimited while the other is not: a maximum of 300 x
                // QWIDGETSIZE_MAX at 1.5 becomes 450 wide, and the cap keeps the height at Qt's
                // limit.
                const auto scaled = [s](int v) {
                    const qint64 r = qRound64(v * s);
                    return int(std::min<qint64>(r, QWIDGETSIZE_MAX));
                };
                widget->setMaximumSize(scaled(base.width()), scaled(base.height()));
            }
        }
    }
    // The widget's top layout is among its QObject children, so it is scaled even when recursive
    // is false. Widgets placed in a layout are children of the widget, not of the layout, and are
    // met here.
    const QObjectList children = widget->children();
    for (QObject* child : children) {
        if (child->isWidgetType()) {
            if (recursive)
                scaleWidget(static_cast<QWidget*>(child), s, recursive);
        } else if (auto* layout = qobject_cast<QLayout*>(child)) {
            scaleLayout(layout, s);
        }
    }
}

void scaleLayout(QLayout* layout, double s)
{
    if (!layout)
        return;
    if (!has(layout, kIgnoreScale)) {
        const QVariant stored = layout->property("MarginsScaled");
        QMargins base;
        bool apply = stored.isValid();
        if (apply) {
            // The QRect is only a carrier for four numbers: x, y, width and height hold the left,
            // top, right and bottom margin.
            const QRect r = stored.toRect();
            base = QMargins(r.x(), r.y(), r.width(), r.height());
        } else {
            base = layout->contentsMargins();
            if (s != 1.0 && !base.isNull()) {
                layout->setProperty("MarginsScaled", QRect(base.left(), base.top(), base.right(), base.bottom()));
                apply = true;
            }
        }
        if (apply)
            layout->setContentsMargins(int(base.left() * s), int(base.top() * s), int(base.right() * s),
                                       int(base.bottom() * s));

        // Grids and forms have two independent spacings and store them separately; other layouts
        // have one.
        if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            scaleSpacing(layout, "VSpacingScaled", s, [grid] { return grid->verticalSpacing(); },
                         [grid](int v) { grid->setVerticalSpacing(v); });
            scaleSpacing(layout, "HSpacingScaled", s, [grid] { return grid->horizontalSpacing(); },
                         [grid](int v) { grid->setHorizontalSpacing(v); });
            scaleGridLines(grid, "MinRowScaled", grid->rowCount(), s,
                           [grid](int i) { return grid->rowMinimumHeight(i); },
                           [grid](int i, int v) { grid->setRowMinimumHeight(i, v); });
            scaleGridLines(grid, "MinColumnScaled", grid->columnCount(), s,
                           [grid](int i) { return grid->columnMinimumWidth(i); },
                           [grid](int i, int v) { grid->setColumnMinimumWidth(i, v); });
        } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
            scaleSpacing(layout, "VSpacingScaled", s, [form] { return form->verticalSpacing(); },
                         [form](int v) { form->setVerticalSpacing(v); });
            scaleSpacing(layout, "HSpacingScaled", s, [form] { return form->horizontalSpacing(); },
                         [form](int v) { form->setHorizontalSpacing(v); });
        } else {
            const QVariant sp = layout->property("SpacingScaled");
            if (sp.isValid()) {
                layout->setSpacing(int(sp.toInt() * s));
            } else {
                const int current = layout->spacing();
                // A spacing of 5 at 1.5 is stored as 5 and set to int(7.5) = 7. Zero stays zero at
                // any scale, so it is not stored.
                if (s != 1.0 && current != 0) {
                    layout->setProperty("SpacingScaled", current);
                    layout->setSpacing(int(current * s));
                }
            }
        }
    }
    // The QObject children of a layout are its nested layouts; they are visited even when this one
    // ignores scaling.
    const QObjectList children = layout->children();
    for (QObject* child : children) {
        if (auto* sub = qobject_cast<QLayout*>(child))
            scaleLayout(sub, s);
    }
    // Drops cached size hints, which were computed from the old margins and spacings.
    layout->invalidate();
}

void scaleApplicationFont(QCoreApplication* app)
{
    if (!app)
        return;
    // Taken from the installed style, so a new scale reaches the font only when this runs after
    // setUiScale.
    const double s = uiScale();
    int designed = 12;
    const QVariant stored = app->property("FontSizeScaled");
    if (stored.isValid())
        designed = stored.toInt();
    else
        app->setProperty("FontSizeScaled", designed);
    QFont font = QApplication::font();
    // 12 designed pixels give 15 at 1.25. The lower bound is there because Qt accepts only pixel
    // sizes above 0.
    font.setPixelSize(std::max(1, int(designed * s)));
    QApplication::setFont(font);
}

void setIgnoreScale(QObject* object, bool ignore, bool recursive)
{
    if (!object)
        return;
    // Cleared by removing the property, as the scaling functions test its presence and not its
    // value.
    object->setProperty(kIgnoreScale, ignore ? QVariant(true) : QVariant());
    if (!recursive)
        return;
    const QObjectList children = object->children();
    for (QObject* child : children) {
        if (child->isWidgetType() || qobject_cast<QLayout*>(child))
            setIgnoreScale(child, ignore, true);
    }
}

void refreshLayout(QLayout* layout)
{
    if (!layout)
        return;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (!item)
            continue;
        // A sub-layout is refreshed and activated before the layout that holds it, so the outer
        // one measures current sizes.
        if (QLayout* sub = item->layout())
            refreshLayout(sub);
        else
            item->invalidate();
    }
    layout->invalidate();
    layout->activate();
}

void refreshWidgetLayouts(QWidget* widget)
{
    if (!widget)
        return;
    // Children come first because the size hint of this widget's layout is built from theirs.
    const QObjectList children = widget->children();
    for (QObject* child : children) {
        if (child->isWidgetType())
            refreshWidgetLayouts(static_cast<QWidget*>(child));
    }
    widget->updateGeometry();
    refreshLayout(widget->layout());
}

void makePlainLine(QFrame* frame, bool ignoreScale)
{
    if (!frame)
        return;
    // setFrameStyle replaces shape and shadow together, so the shape is read first and put back.
    const QFrame::Shape shape = frame->frameShape();
    frame->setFrameStyle(int(shape) | QFrame::Plain);
    if (shape == QFrame::HLine)
        frame->setFixedHeight(1);
    else if (shape == QFrame::VLine)
        frame->setFixedWidth(1);
    if (ignoreScale)
        frame->setProperty(kIgnoreScale, true);
}

QRegion roundedRegion(const QRect& rect)
{
    if (rect.isEmpty())
        return QRegion();
    QBitmap bitmap(rect.size());
    // A new bitmap has undefined contents, and the region is made of its color1 pixels.
    bitmap.fill(Qt::color0);
    {
        // The inner block ends the painter before the bitmap is turned into a region.
        QPainter p(&bitmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::color1);
        const double r = 8.0 * uiScale();
        // drawn at the bitmap's origin and moved to the rectangle afterwards, so a rectangle away
        // from (0, 0) gets its mask in the right place
        p.drawRoundedRect(QRectF(0.5, 0.5, rect.width() - 1, rect.height() - 1), r, r, Qt::AbsoluteSize);
    }
    return QRegion(bitmap).translated(rect.topLeft());
}

Qt::WindowFlags dialogWindowFlags()
{
    // CustomizeWindowHint switches off the default title bar hints, leaving the title without the
    // usual buttons.
    return Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
}

void setComboEditable(QComboBox* combo, bool editable)
{
    if (combo)
        combo->setEditable(editable);
}

void setFakeDisabled(QWidget* widget, int mode, bool recursive)
{
    if (!widget)
        return;
    // Only 1 and -1 have an effect; another mode matches neither the state nor a branch below.
    const int current = has(widget, "FakeDisabled") ? 1 : -1;
    if (current == mode)
        return;
    if (mode == 1) {
        // Marked before the palette is applied, as applyFakePalette looks for the mark.
        widget->setProperty("FakeDisabled", 1);
        QPalette fake = currentStandardPalette();
        for (int role = 0; role <= QPalette::ToolTipText; ++role) {
            const auto r = QPalette::ColorRole(role);
            // The Disabled group takes the Active colours, so a style painting with the disabled
            // group still shows enabled ones.
            fake.setBrush(QPalette::Disabled, r, QBrush(fake.color(QPalette::Active, r)));
        }
        applyFakePalette(widget, fake, recursive);
    } else if (mode == -1) {
        widget->setProperty("FakeDisabled", QVariant());
        restoreFakePalette(widget, recursive);
    }
}

void applyFakePalette(QWidget* widget, const QPalette& palette, bool recursive)
{
    // A widget with a palette of its own keeps it, and its children are not visited either.
    if (!widget || widget->testAttribute(Qt::WA_SetPalette))
        return;
    bool visitChildren = recursive;
    if (has(widget, "FakeDisabled")) {
        widget->setPalette(palette);
        // Records that the palette is ours, so restoreFakePalette resets only such widgets.
        widget->setProperty("FakePalette", 1);
    } else if (widget->testAttribute(Qt::WA_ForceDisabled)) {
        // A child disabled in its own right would inherit the fake colours from its parent; the
        // standard palette keeps it looking disabled. Its subtree inherits that, so the walk stops
        // here.
        widget->setPalette(currentStandardPalette());
        widget->setProperty("FakePalette", 1);
        visitChildren = false;
    }
    if (!visitChildren)
        return;
    const QObjectList children = widget->children();
    for (QObject* child : children) {
        if (child->isWidgetType())
            applyFakePalette(static_cast<QWidget*>(child), palette, true);
    }
}

void restoreFakePalette(QWidget* widget, bool recursive)
{
    if (!widget)
        return;
    if (has(widget, "FakePalette")) {
        widget->setPalette(QPalette());
        widget->setProperty("FakePalette", QVariant());
    }
    if (!recursive)
        return;
    const QObjectList children = widget->children();
    for (QObject* child : children) {
        if (child->isWidgetType())
            restoreFakePalette(static_cast<QWidget*>(child), true);
    }
}

bool isFakeDisabled(const QWidget* widget, bool start)
{
    if (!widget)
        return false;
    bool found = false;
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const bool fake = has(w, "FakeDisabled");
        // A widget disabled in its own right and not marked ends the search with false, whatever
        // start says. In a marked panel, a label is reported as fake-disabled, but a button
        // switched off by itself is not.
        if (w->testAttribute(Qt::WA_ForceDisabled) && !fake)
            return false;
        if (fake)
            found = true;
        // The search ends at the window, so a mark on the parent of a dialog does not count.
        if (w->isWindow() || !w->parentWidget())
            break;
    }
    return start || found;
}

} // namespace Orvex::Style
