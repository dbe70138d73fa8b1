/*
 * Renders the application's current style into three pictures. One sheet builds live widgets in a
 * grid and grabs them; the other two fill style options by hand and have the style paint them, so
 * that a state such as hovered or pressed needs no mouse. For those two, Sheet hands out cells in
 * reading order: the rectangle from next() goes into an option, and the style draws it through the
 * sheet's one painter. That painter is shared by all cells, so a change made for one element has
 * to be undone before the next. finish() ends the painting and must be the last call.
 */
#include "GallerySheets.h"

#include "gui/styles/FramelessWindows.h"
#include "gui/styles/OrvexStyle.h"
#include "gui/styles/StyleIcons.h"
#include "gui/styles/StyleOptions.h"
#include "gui/styles/UiScale.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Orvex::Style;

namespace Gallery {

namespace {

double scale() { return uiScale(); }
// Truncates, so sums of scaled parts can fall short of the scaled sum: at scale 1.5, S(5) + S(5)
// is 14 while S(10) is 15.
int S(int v) { return int(v * scale()); }

// A grid of labelled cells on the style's window colour.
class Sheet
{
public:
    // The image size is a multiple of the scaled cell, not the scaled total, so that cells tile it
    // exactly. Six columns of 110 at scale 1.25 give 6 * 137 = 822 pixels, not 825.
    Sheet(int columns, int cellW, int cellH, int rows)
        : columns_(columns), cellW_(S(cellW)), cellH_(S(cellH)),
          image_(columns * S(cellW), rows * S(cellH), QImage::Format_ARGB32)
    {
        // A new QImage holds uninitialised pixels, so it has to be filled before anything is drawn
        // on it.
        image_.fill(QApplication::palette().color(QPalette::Window));
        // The painter stays active on image_ from here until finish().
        painter_.begin(&image_);
        painter_.setFont(QApplication::font());
    }
    // The drawing rectangle of the next cell (its caption is written below it).
    QRect next(const QString& caption, int w = 0, int h = 0)
    {
        // With 6 columns, index 8 lands in column 2 of row 1. The index is not checked against the
        // row count: a cell past the last row lies outside the image and leaves no trace, so the
        // constructor's rows must cover the calls made.
        const int col = index_ % columns_, row = index_ / columns_;
        ++index_;
        const QRect cell(col * cellW_, row * cellH_, cellW_, cellH_);
        // The caption's pen and small font are confined to this save and restore; otherwise the
        // element drawn next would inherit them.
        painter_.save();
        painter_.setPen(QApplication::palette().color(QPalette::WindowText));
        QFont f = painter_.font();
        // The floor of 8 pixels keeps captions readable at small scales: at 0.8, S(9) is 7 and
        // becomes 8.
        f.setPixelSize(std::max(8, S(9)));
        painter_.setFont(f);
        painter_.drawText(cell.adjusted(S(4), 0, -S(4), -S(2)), Qt::AlignBottom | Qt::AlignLeft, caption);
        painter_.restore();
        // The size arguments are unscaled, so callers must not apply S() to them; 0 means the cell
        // less its margins. At scale 1 a 110 by 52 cell gives 94 by 28, which starts 6 down and
        // leaves 18 pixels below for the caption.
        const int ww = w ? S(w) : cellW_ - S(16);
        const int hh = h ? S(h) : cellH_ - S(24);
        return QRect(cell.left() + S(8), cell.top() + S(6), ww, hh);
    }
    // The pointer is good for the life of the sheet, but it paints nothing once finish() has ended
    // the painter.
    QPainter* painter() { return &painter_; }
    QImage finish()
    {
        // The painter has to let go of the image before it is handed out, so that pending drawing
        // is complete and the copy can share the pixels.
        painter_.end();
        return image_;
    }

private:
    int columns_, cellW_, cellH_;
    // Number of cells handed out so far, which is also the index of the next one.
    int index_ = 0;
    // Must stay declared before painter_. Members are destroyed in reverse order, and Qt does not
    // allow a paint device to go away while a painter is still active on it.
    QImage image_;
    QPainter painter_;
};

// Asked for anew at each use; the application owns the style, so the pointer must not be deleted
// or kept across a change of style.
QStyle* st() { return QApplication::style(); }

// Fills the fields common to style options by hand, in place of initFrom(), as there is no widget
// in the wanted state to copy from. The constructor of Opt sets the type and version by which a
// style recognises the option, so Opt must be the exact class the element expects.
template <class Opt>
Opt optionFor(const QRect& r, QStyle::State state)
{
    Opt o;
    o.rect = r;
    o.state = state;
    o.palette = QApplication::palette();
    // Metrics of the same font that Sheet sets on its painter, so that measured and drawn text
    // agree.
    o.fontMetrics = QFontMetrics(QApplication::font());
    o.direction = Qt::LeftToRight;
    // Clearing State_Enabled does not change the palette. Without switching the group, a disabled
    // element would still take its colours from the active one.
    if (!(state & QStyle::State_Enabled))
        o.palette.setCurrentColorGroup(QPalette::Disabled);
    return o;
}

// Base of the enabled states in the tables below; a state without it is treated as disabled by
// optionFor().
constexpr QStyle::State On = QStyle::State_Enabled;

} // namespace

// The widgets are created without a parent and become children of the local sheet as the grid
// takes them, so they are deleted with it on return. The order at the end matters: scale, polish,
// size, then grab.
QImage widgetSheet()
{
    QWidget sheet;
    auto* grid = new QGridLayout(&sheet);
    int row = 0;
    // Captions go in column 0 and are placed only with the widget of column 1; the empty ones
    // passed for other columns are ignored. The row is captured by reference, so the caller moves
    // on with ++row. A widget in column 1 with span 2 covers columns 1 and 2, and its neighbour
    // goes in 3.
    const auto add = [&](const QString& caption, QWidget* w, int col = 1, int span = 1) {
        if (col == 1)
            grid->addWidget(new QLabel(caption), row, 0);
        grid->addWidget(w, row, col, 1, span);
    };
    auto* ok = new QPushButton(QStringLiteral("OK"));
    add(QStringLiteral("Push buttons"), ok);
    auto* checked = new QPushButton(QStringLiteral("Checked"));
    checked->setCheckable(true);
    checked->setChecked(true);
    add(QString(), checked, 2);
    auto* disabled = new QPushButton(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    add(QString(), disabled, 3);
    ++row;
    auto* c1 = new QCheckBox(QStringLiteral("Check"));
    auto* c2 = new QCheckBox(QStringLiteral("Checked"));
    c2->setChecked(true);
    auto* c3 = new QCheckBox(QStringLiteral("Partial"));
    c3->setTristate(true);
    c3->setCheckState(Qt::PartiallyChecked);
    add(QStringLiteral("Check boxes"), c1);
    add(QString(), c2, 2);
    add(QString(), c3, 3);
    ++row;
    auto* r1 = new QRadioButton(QStringLiteral("Radio"));
    auto* r2 = new QRadioButton(QStringLiteral("Chosen"));
    // Radio buttons with the same parent exclude each other, so the three in this row form one
    // group with this one chosen.
    r2->setChecked(true);
    auto* r3 = new QRadioButton(QStringLiteral("Disabled"));
    r3->setEnabled(false);
    add(QStringLiteral("Radio buttons"), r1);
    add(QString(), r2, 2);
    add(QString(), r3, 3);
    ++row;
    add(QStringLiteral("Line edit"), new QLineEdit(QStringLiteral("Text")));
    auto* spin = new QSpinBox;
    spin->setValue(42);
    add(QString(), spin, 2);
    auto* spinDown = new QSpinBox;
    // A dynamic property is mere data on the widget, and Qt accepts any name without complaint, so
    // a misspelling here would go unnoticed.
    spinDown->setProperty("SpinBoxDownArrow", true);
    spinDown->setValue(7);
    add(QString(), spinDown, 3);
    ++row;
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("Normal"), QStringLiteral("Other")});
    add(QStringLiteral("Combo boxes"), combo);
    auto* editable = new QComboBox;
    editable->setEditable(true);
    editable->addItem(QStringLiteral("Editable"));
    add(QString(), editable, 2);
    auto* comboOff = new QComboBox;
    comboOff->addItem(QStringLiteral("Disabled"));
    comboOff->setEnabled(false);
    add(QString(), comboOff, 3);
    ++row;
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 100);
    slider->setValue(30);
    slider->setTickPosition(QSlider::TicksBothSides);
    // An interval of 10 over 0 to 100 gives 11 tick positions, on both sides of the groove.
    slider->setTickInterval(10);
    add(QStringLiteral("Sliders"), slider, 1, 2);
    auto* plainSlider = new QSlider(Qt::Horizontal);
    plainSlider->setValue(60);
    add(QString(), plainSlider, 3);
    ++row;
    auto* hbar = new QScrollBar(Qt::Horizontal);
    hbar->setRange(0, 100);
    // Qt takes the range plus one page as the length of the document, so the handle covers about
    // 30 / 130, or 23 percent, of the groove.
    hbar->setPageStep(30);
    hbar->setValue(40);
    add(QStringLiteral("Scroll bars"), hbar, 1, 2);
    auto* emptyBar = new QScrollBar(Qt::Horizontal);
    // Equal minimum and maximum leave nothing to scroll, which shows the bar without a usable
    // handle.
    emptyBar->setRange(0, 0);
    add(QString(), emptyBar, 3);
    ++row;
    auto* progress = new QProgressBar;
    progress->setValue(50);
    add(QStringLiteral("Progress"), progress, 1, 2);
    auto* busy = new QProgressBar;
    // A range of 0 to 0 is Qt's sign for unknown progress and draws the busy indicator. The bar
    // before it keeps the default 0 to 100, so 50 is half full.
    busy->setRange(0, 0);
    add(QString(), busy, 3);
    ++row;
    auto* tabs = new QTabWidget;
    for (const char* t : {"First", "Second", "Third"}) {
        auto* page = new QWidget;
        new QVBoxLayout(page);
        tabs->addTab(page, QString::fromLatin1(t));
    }
    // The pages are empty and ask for hardly any room, so the minimum height keeps part of the
    // pane in view.
    tabs->setMinimumHeight(S(60));
    add(QStringLiteral("Tabs"), tabs, 1, 2);
    auto* triangular = new QTabWidget;
    triangular->setTabShape(QTabWidget::Triangular);
    for (const char* t : {"One", "Two"})
        triangular->addTab(new QWidget, QString::fromLatin1(t));
    add(QString(), triangular, 3);
    ++row;
    auto* tool = new QToolButton;
    setShapeAndIcon(tool, "components/add", "ToolType", QSize(16, 16));
    tool->setCheckable(true);
    add(QStringLiteral("Tool buttons"), tool);
    auto* textTool = new QToolButton;
    textTool->setText(QStringLiteral("Text only"));
    textTool->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The same property and value that stateSheet() puts on its text tool widget, so both sheets
    // show the same kind of button.
    textTool->setProperty("orvexShape", QStringLiteral("None"));
    add(QString(), textTool, 2);
    auto* plainTool = new QToolButton;
    plainTool->setText(QStringLiteral("Qt tool"));
    add(QString(), plainTool, 3);
    ++row;
    auto* box = new QGroupBox(QStringLiteral("Group box"));
    auto* inner = new QVBoxLayout(box);
    inner->addWidget(new QLabel(QStringLiteral("Inside the group")));
    add(QStringLiteral("Group"), box, 1, 2);
    auto* checkBox = new QGroupBox(QStringLiteral("Checkable"));
    checkBox->setCheckable(true);
    new QVBoxLayout(checkBox);
    add(QString(), checkBox, 3);
    sheet.setAutoFillBackground(true);
    scaleWidget(&sheet, scale(), true);
    // Widgets that were never shown have not been polished yet, and polishing can change fonts and
    // sizes. It therefore comes before the size hints are read; findChildren() goes through nested
    // widgets too.
    sheet.ensurePolished();
    for (QWidget* child : sheet.findChildren<QWidget*>())
        child->ensurePolished();
    sheet.resize(std::max(sheet.sizeHint().width(), S(560)), sheet.sizeHint().height());
    // grab() renders a hidden widget, so no window appears. The result is a picture of its own and
    // outlives the sheet.
    return sheet.grab().toImage();
}

// Nine groups of six cells fill the 6 by 9 grid exactly, one group to a row. Eight of the groups
// run over buttonStates, so a seventh state would make 8 * 7 + 6 = 62 cells, needing 11 rows, and
// the groups would no longer line up.
QImage stateSheet()
{
    Sheet sheet(6, 110, 52, 9);
    QPainter* p = sheet.painter();
    // The names are captions but also keys: the check box loop compares them with "checked" and
    // "disabled", so renaming one changes what is drawn.
    const struct { const char* name; QStyle::State state; } buttonStates[] = {
        {"normal", On}, {"hovered", On | QStyle::State_MouseOver}, {"pressed", On | QStyle::State_Sunken},
        {"checked", On | QStyle::State_On}, {"focus", On | QStyle::State_HasFocus}, {"disabled", QStyle::State_None},
    };
    for (const auto& s : buttonStates) {
        auto o = optionFor<QStyleOptionButton>(sheet.next(QStringLiteral("button ") + QLatin1String(s.name), 90, 24),
                                                s.state);
        o.text = QStringLiteral("Button");
        st()->drawControl(QStyle::CE_PushButton, &o, p);
    }
    for (const auto& s : buttonStates) {
        QStyle::State state = s.state;
        if (QByteArray(s.name) == "checked")
            state = On | QStyle::State_On;
        // The disabled box is drawn ticked, so that the mark can be seen in its disabled colours.
        auto o = optionFor<QStyleOptionButton>(sheet.next(QStringLiteral("check ") + QLatin1String(s.name), 90, 20),
                                                state | (QByteArray(s.name) == "disabled" ? QStyle::State_On : QStyle::State_Off));
        o.text = QStringLiteral("Check");
        st()->drawControl(QStyle::CE_CheckBox, &o, p);
    }
    for (const auto& s : buttonStates) {
        // State_On is added to every state to show the dot throughout, which makes the normal and
        // checked cells the same.
        auto o = optionFor<QStyleOptionButton>(sheet.next(QStringLiteral("radio ") + QLatin1String(s.name), 90, 20),
                                                s.state | QStyle::State_On);
        o.text = QStringLiteral("Radio");
        st()->drawControl(QStyle::CE_RadioButton, &o, p);
    }
    // A widget for the style to inspect, shared by the whole loop and never shown. What differs
    // from cell to cell is carried by the option.
    QSpinBox spinWidget;
    for (const auto& s : buttonStates) {
        auto o = optionFor<QStyleOptionSpinBox>(sheet.next(QStringLiteral("spin ") + QLatin1String(s.name), 80, 22),
                                                 s.state);
        o.subControls = QStyle::SC_All;
        // Hovering and pressing are thereby directed at the up arrow; the down arrow stays at rest
        // beside it for comparison.
        o.activeSubControls = QStyle::SC_SpinBoxUp;
        o.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        o.frame = true;
        st()->drawComplexControl(QStyle::CC_SpinBox, &o, p, &spinWidget);
    }
    QComboBox comboWidget;
    for (const auto& s : buttonStates) {
        auto o = optionFor<QStyleOptionComboBox>(sheet.next(QStringLiteral("combo ") + QLatin1String(s.name), 90, 22),
                                                  s.state);
        o.subControls = QStyle::SC_All;
        o.currentText = QStringLiteral("Combo");
        st()->drawComplexControl(QStyle::CC_ComboBox, &o, p, &comboWidget);
        // A combo box is painted in two steps, as QComboBox does it: the frame first, then the
        // label over it. The label may use the painter's current pen, so that is set from the
        // option's palette, which already has the disabled group where needed.
        p->setPen(o.palette.color(QPalette::Text));
        st()->drawControl(QStyle::CE_ComboBoxLabel, &o, p, &comboWidget);
    }
    const struct { const char* name; int type; QStyle::State state; } items[] = {
        {"menu item", QStyleOptionMenuItem::Normal, On},
        {"selected", QStyleOptionMenuItem::Normal, On | QStyle::State_Selected},
        {"separator", QStyleOptionMenuItem::Separator, On},
        {"default", QStyleOptionMenuItem::DefaultItem, On},
        {"sub menu", QStyleOptionMenuItem::SubMenu, On},
        {"disabled", QStyleOptionMenuItem::Normal, QStyle::State_None},
    };
    for (const auto& it : items) {
        auto o = optionFor<QStyleOptionMenuItem>(sheet.next(QLatin1String(it.name), 100, 22), it.state);
        o.menuItemType = QStyleOptionMenuItem::MenuItemType(it.type);
        // In Qt menu items a tab separates the label from the shortcut, so "Ctrl+O" goes in a
        // column of its own.
        o.text = it.type == QStyleOptionMenuItem::Separator ? QStringLiteral("Tools") : QStringLiteral("Open\tCtrl+O");
        o.checkType = QStyleOptionMenuItem::NonExclusive;
        // Ticks the normal, selected and disabled entries; the separator, default and sub menu
        // ones stay unticked.
        o.checked = it.type == QStyleOptionMenuItem::Normal;
        o.maxIconWidth = S(16);
        o.font = QApplication::font();
        st()->drawControl(QStyle::CE_MenuItem, &o, p);
    }
    QToolButton toolWidget;
    // The property sits on the widget, not in the option, so the style can see it only if the
    // widget is passed along with the call.
    toolWidget.setProperty("orvexShape", QStringLiteral("None"));
    for (const auto& s : buttonStates) {
        auto o = optionFor<QStyleOptionToolButton>(sheet.next(QStringLiteral("text tool ") + QLatin1String(s.name), 90, 28),
                                                    s.state);
        o.text = QStringLiteral("Glow");
        o.toolButtonStyle = Qt::ToolButtonTextOnly;
        o.subControls = QStyle::SC_ToolButton;
        o.font = QApplication::font();
        st()->drawComplexControl(QStyle::CC_ToolButton, &o, p, &toolWidget);
    }
    QToolButton iconTool;
    iconTool.setProperty("orvexShape", QStringLiteral("ToolButton"));
    const QIcon icon = styleIcon(QStringLiteral("components/save"), QSize(16, 16));
    for (const auto& s : buttonStates) {
        auto o = optionFor<QStyleOptionToolButton>(sheet.next(QStringLiteral("tool ") + QLatin1String(s.name), 28, 28),
                                                    s.state);
        o.icon = icon;
        // The option's icon size is in scaled pixels, 24 at scale 1.5, whereas styleIcon() above
        // is given the unscaled 16.
        o.iconSize = QSize(S(16), S(16));
        o.toolButtonStyle = Qt::ToolButtonIconOnly;
        o.subControls = QStyle::SC_ToolButton;
        st()->drawComplexControl(QStyle::CC_ToolButton, &o, p, &iconTool);
    }
    for (const auto& s : buttonStates) {
        auto o = optionFor<QStyleOptionProgressBar>(sheet.next(QStringLiteral("progress ") + QLatin1String(s.name), 96, 18),
                                                     s.state);
        o.minimum = 0;
        o.maximum = 100;
        o.progress = 30;
        // Nothing derives the text from the numbers above, so both have to be changed together.
        o.text = QStringLiteral("30%");
        o.textVisible = true;
        st()->drawControl(QStyle::CE_ProgressBar, &o, p);
    }
    return sheet.finish();
}

QImage customSheet()
{
    // Room for 20 cells, of which 17 are used: four swatches, the colour button, two tabs and ten
    // single elements.
    Sheet sheet(5, 130, 70, 4);
    QPainter* p = sheet.painter();
    // Variant 0 has no frame, 1 has round corners and an inner border, 2 is disabled, and 3 has a
    // fully transparent colour.
    for (int variant = 0; variant < 4; ++variant) {
        ColorSwatchOption o;
        o.rect = sheet.next(QStringLiteral("swatch %1").arg(variant), 40, 30);
        o.palette = QApplication::palette();
        o.color = variant == 3 ? QColor(0, 0, 0, 0) : QColor(220, 60, 40);
        o.enabled = variant != 2;
        o.frameColor = QColor(90, 90, 90);
        o.frameWidth = variant == 0 ? 0 : 2;
        o.radius = variant == 1 ? S(4) : 0;
        o.innerBorder = variant == 1;
        st()->drawControl(CE_ColorSwatch, &o, p);
    }
    {
        QWidget button;
        const QRect r = sheet.next(QStringLiteral("colour button"), 40, 24);
        button.resize(r.size());
        ColorButtonStyleOption o;
        o.initFrom(&button);
        // Must follow initFrom(), which sets the rectangle to the widget's own, starting at 0, 0,
        // and would put the button in the sheet's corner.
        o.rect = r;
        o.colorRect = r;
        o.color = QColor(40, 120, 220);
        o.hasColor = 255;
        o.animating = true;
        o.animationPen = QPen(Qt::black, 1, Qt::DashLine);
        st()->drawControl(CE_ColorButton, &o, p, &button);
    }
    for (int checked = 0; checked < 2; ++checked) {
        QWidget tab;
        const QRect r = sheet.next(checked ? QStringLiteral("tab checked") : QStringLiteral("tab"), 80, 24);
        tab.resize(r.size());
        TabButtonStyleOption o;
        o.initFrom(&tab);
        o.rect = QRect(QPoint(), r.size());
        o.checked = checked;
        o.text = QStringLiteral("Tab");
        // The option's rectangle starts at 0, 0 and the painter is moved to the cell instead.
        // Without the restore, the offset would add up from one element to the next.
        p->save();
        p->translate(r.topLeft());
        st()->drawControl(CE_PushTab, &o, p, &tab);
        p->restore();
    }
    {
        DualSliderStyleOption o;
        o.rect = sheet.next(QStringLiteral("dual slider"), 110, S(15) > 0 ? 15 : 15);
        o.palette = QApplication::palette();
        o.state = On;
        o.handleWidth = S(10);
        o.halfHandle = o.handleWidth / 2;
        // Takes the remainder, so the two parts add up to the handle even for odd widths: at scale
        // 1.5 the handle is 15, split into 7 and 8.
        o.otherHalf = o.handleWidth - o.halfHandle;
        o.leftPos = S(25);
        o.rightPos = S(80);
        o.scale = int(scale());
        o.lighterGradient = QBrush(Qt::transparent);
        o.gradient = QBrush(Qt::transparent);
        st()->drawComplexControl(CC_DualSlider, &o, p);
    }
    {
        ColorSliderStyleOption o;
        const QRect r = sheet.next(QStringLiteral("colour slider"), 110, 18);
        o.rect = QRect(QPoint(), r.size());
        o.palette = QApplication::palette();
        o.state = On;
        o.margin = S(5);
        o.handleOffset = S(40);
        // The gradient runs from 0 to the cell's width because brushes follow the painter's
        // translation, just as the rectangle does.
        QLinearGradient g(0, 0, r.width(), 0);
        g.setColorAt(0, Qt::black);
        g.setColorAt(1, Qt::red);
        o.groove = QBrush(g);
        p->save();
        p->translate(r.topLeft());
        st()->drawComplexControl(CC_ColorSliderGroove, &o, p);
        p->restore();
    }
    {
        ToolPaletteStyleOption o;
        const QRect r = sheet.next(QStringLiteral("tool palette"), 100, 40);
        o.rect = QRect(QPoint(), r.size());
        o.palette = QApplication::palette();
        // The sheet is filled with the same window colour, so the panel is darkened to stand out;
        // a grey of 240 becomes about 185.
        o.palette.setColor(QPalette::Window, o.palette.color(QPalette::Window).darker(130));
        o.state = On | QStyle::State_Horizontal;
        o.movable = true;
        p->save();
        p->translate(r.topLeft());
        st()->drawControl(CE_ToolPalettePanel, &o, p);
        p->restore();
    }
    {
        QWidget panel;
        const QRect r = sheet.next(QStringLiteral("info panel"), 110, 40);
        // The resize has to come before initFrom(), which takes the option's rectangle from the
        // widget; it is not set again here.
        panel.resize(r.size());
        QStyleOptionFrame o;
        o.initFrom(&panel);
        p->save();
        p->translate(r.topLeft());
        st()->drawControl(CE_MouseInfoPanel, &o, p, &panel);
        p->restore();
    }
    {
        ShadowStyleOption o;
        const QRect r = sheet.next(QStringLiteral("shadow frame"), 110, 44);
        o.rect = QRect(QPoint(), r.size());
        // Leaves 8 unscaled pixels free on the right and at the bottom for the shadow: a cell of
        // 110 by 44 gets a frame of 102 by 36.
        o.frameRect = QRectF(0, 0, r.width() - 8, r.height() - 8);
        o.palette = QApplication::palette();
        p->save();
        p->translate(r.topLeft());
        st()->drawPrimitive(PE_ShadowFrame, &o, p);
        p->restore();
    }
    {
        FloatingDockStyleOption o;
        o.rect = sheet.next(QStringLiteral("floating dock"), 110, 44);
        o.palette = QApplication::palette();
        st()->drawComplexControl(CC_FloatingDockFrame, &o, p);
    }
    {
        LineDockStyleOption o;
        const QRect r = sheet.next(QStringLiteral("line dock"), 110, 44);
        o.rect = QRect(QPoint(), r.size());
        o.palette = QApplication::palette();
        o.sides = 1;
        o.margins = QMargins(1, 0, 1, 0);
        p->save();
        p->translate(r.topLeft());
        st()->drawComplexControl(CC_LineDockFrame, &o, p);
        p->restore();
    }
    {
        PanelHeaderStyleOption o;
        const QRect r = sheet.next(QStringLiteral("panel header"), 110, 30);
        o.rect = QRect(QPoint(), r.size());
        o.palette = QApplication::palette();
        o.headerHeight = S(26);
        o.titleFlag = 1;
        o.rounded = true;
        o.title = QStringLiteral("Layers");
        p->save();
        p->translate(r.topLeft());
        st()->drawComplexControl(CC_PanelHeader, &o, p);
        p->restore();
    }
    {
        ColorSwatchPairStyleOption o;
        const QRect r = sheet.next(QStringLiteral("swatch pair"), 70, 62);
        o.rect = QRect(QPoint(), r.size());
        o.palette = QApplication::palette();
        o.state = On;
        o.first = QColor(230, 80, 20);
        o.second = QColor(20, 80, 230);
        p->save();
        p->translate(r.topLeft());
        st()->drawComplexControl(CC_ColorSwatchPair, &o, p);
        p->restore();
    }
    {
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Caption"));
        dialog.resize(S(300), S(120));
        // Called for its side effect: it creates the native window without showing it, so that
        // there is a handle to look up below.
        dialog.winId();
        updateCaptionMetrics();
        const QRect r = sheet.next(QStringLiteral("caption"), 124, 34);
        // The cell is already taken at this point, so without a record the sheet keeps the word
        // "caption" under an empty space.
        if (WindowFrameInfo* record = findFrameWindow(dialog.winId(), true, true)) {
            // The dialog was never activated, so the record is marked active by hand to get the
            // active look of the caption.
            record->info.windowStatus = Win::WS_ACTIVECAPTION;
            record->closeState = 1;
            const QImage caption = renderCaption(*record, QRect(0, 0, 100000, 100000));
            // Keeps the proportions and fits the width or the height, whichever is tighter: a
            // picture of 300 by 30 would shrink to 124 by 12.
            p->drawImage(r.topLeft(), caption.scaled(r.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
            // Done while the dialog and its handle still exist. The record must not be used after
            // this.
            removeFrameWindow(dialog.winId());
        }
    }
    return sheet.finish();
}

} // namespace Gallery
