/*
 * Builds pictures of the program's own widgets, docks and dialogs with sample values set. Two
 * sheets stack captioned rows in a Rows object, one grabs a single dialog, and the last grabs a
 * series of windows and joins them with collage(). All of them end up in grabShown(), which
 * polishes the widget, shows it off screen, runs the event loop briefly and takes the picture.
 * They therefore need a running QApplication and its GUI thread, and other events pending in the
 * application are handled along the way.
 */
#include "WidgetSheets.h"

#include "algorithms/gradient/GradientData.h"
#include "algorithms/statistics/ChannelHistogram.h"
#include "gui/colour/ColorDialog.h"
#include "gui/colour/ColorPalette.h"
#include "gui/colour/ColorSpaceSliders.h"
#include "gui/colour/ColorWidget.h"
#include "gui/colour/GradientContextUI.h"
#include "gui/colour/GradientEdit.h"
#include "gui/colour/GradientLibrary.h"
#include "gui/colour/HistogramPicture.h"
#include "gui/colour/RangeGradientSlider.h"
#include "gui/colour/RecentColors.h"
#include "gui/docks/DockPanel.h"
#include "gui/docks/DockPanelGroup.h"
#include "gui/docks/DockTypes.h"
#include "gui/docks/FloatingDock.h"
#include "gui/docks/OrvexMainWindow.h"
#include "gui/docks/OrvexMessageBox.h"
#include "gui/docks/RollupBar.h"
#include "gui/docks/RollupBox.h"
#include "gui/docks/ToolPalette.h"
#include "gui/styles/StyleIcons.h"
#include "gui/styles/UiScale.h"
#include "gui/widgets/ColorSliderNew.h"
#include "gui/widgets/FileOptionsDialog.h"
#include "gui/widgets/GeneralSlider.h"
#include "gui/widgets/GrayMixer.h"
#include "gui/widgets/HueSaturationWidget.h"
#include "gui/widgets/OrvexAngleParam.h"
#include "gui/widgets/OrvexDualParam.h"
#include "gui/widgets/OrvexParam.h"
#include "gui/widgets/OrvexShift.h"
#include "gui/widgets/OrvexSlider.h"
#include "gui/widgets/OrvexSpinBox.h"
#include "gui/widgets/OrvexSpinBoxDbl.h"
#include "gui/widgets/OrvexStyledPushBTab.h"
#include "gui/widgets/OrvexToolButtonStyle.h"
#include "gui/widgets/Param.h"
#include "gui/widgets/ParamDbl.h"
#include "gui/widgets/PopupDialog.h"
#include "gui/widgets/PopupSlider.h"
#include "gui/widgets/PopupSliderDbl.h"
#include "gui/widgets/PowerParam.h"
#include "gui/widgets/SkinnedSlider.h"
#include "gui/widgets/SliderAndSpinBox.h"
#include "gui/widgets/TabBar.h"
#include "gui/widgets/colorButton.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

using namespace Orvex::GUI;
using Orvex::DataStorage::ColorExchange;

namespace Gallery {

namespace {

double scale() { return Orvex::Style::uiScale(); }
// Drops the fraction: at scale 1.25, S(60) is 75 and S(9) is 11.
int S(int v) { return int(v * scale()); }

// Polishes the widget and its children (the styles scale and restyle widgets there), so that
// size hints are final before the window is sized. The widgets scale their own constants.
void prepare(QWidget* w)
{
    // The parent goes first, so that children it creates while being polished are already in the
    // list taken on the next line.
    w->ensurePolished();
    for (QWidget* child : w->findChildren<QWidget*>())
        child->ensurePolished();
    // Some of the windows place their children by hand and have no layout, hence the check.
    if (w->layout())
        Orvex::Style::refreshLayout(w->layout());
}

// Shows the widget off screen long enough for its layouts to settle, then grabs it.
QImage grabShown(QWidget* w)
{
    // Must come before show(), so that the first layout already works with the final sizes. The
    // widget stays the caller's: it is hidden again at the end, not deleted.
    prepare(w);
    // Has to be set before show(), or the window would appear on the screen. Qt otherwise treats
    // it as shown, so layouts and show events run as usual.
    w->setAttribute(Qt::WA_DontShowOnScreen, true);
    w->show();
    // Handling one event can post others, such as a layout request after a resize, so a single
    // pass might leave the widget half arranged.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    const QImage image = w->grab().toImage();
    w->hide();
    return image;
}

// Rows of a caption and one or more widgets.
class Rows
{
public:
    // Passing the sheet to the layout's constructor installs it there, so widgets added to the
    // grid become children of the sheet and are deleted with it.
    Rows() : grid_(new QGridLayout(&sheet))
    {
        sheet.setAutoFillBackground(true);
        grid_->setHorizontalSpacing(S(12));
    }
    // Takes any number of widgets, in columns 1, 2, 3 and so on, so the longest row decides how
    // many columns the grid has.
    void add(const QString& caption, std::initializer_list<QWidget*> widgets)
    {
        grid_->addWidget(new QLabel(caption), row_, 0);
        int col = 1;
        for (QWidget* w : widgets)
            grid_->addWidget(w, row_, col++);
        ++row_;
    }
    // For widgets that need more room: spans columns 1 to 3, beside the caption in column 0.
    void addWide(const QString& caption, QWidget* w)
    {
        grid_->addWidget(new QLabel(caption), row_, 0);
        grid_->addWidget(w, row_, 1, 1, 3);
        ++row_;
    }
    QImage grab(int minWidth)
    {
        // grabShown() prepares the sheet too, but the size hint is read on the next line and must
        // be final by then.
        prepare(&sheet);
        // The minimum is given unscaled: grab(720) at scale 1.25 asks for at least 900 pixels. The
        // height is simply what the rows need.
        sheet.resize(std::max(sheet.sizeHint().width(), S(minWidth)), sheet.sizeHint().height());
        return grabShown(&sheet);
    }
    // Must stay declared before grid_, whose initialiser passes this widget to the layout and
    // needs it fully constructed. It also owns the layout and the added widgets, so a Rows object
    // has to live until its picture is taken.
    QWidget sheet;

private:
    // Owned by the sheet, not by this class.
    QGridLayout* grid_;
    // The next free row, shared by add() and addWide() so that both kinds can be mixed.
    int row_ = 0;
};

// Pictures side by side (wrapping), each with a caption above it, on the window colour.
QImage collage(const QList<QPair<QString, QImage>>& parts, int maxWidth)
{
    // Works in two passes, as the height is known only after the last part has been placed. The
    // width limit is in real pixels, so the caller scales it. The list must not be empty: the
    // width would stay 0 and there would be no image to paint on.
    const int gap = S(12), caption = S(16);
    const QFontMetrics metrics(QApplication::font());
    // At scale 1 with a limit of 1200, a part of 860 by 560 goes to 12, 12 and moves x to 884. One
    // 300 wide still fits, ending at 1184. The next wraps to x = 12 and y = 12 + 576 + 12 = 600,
    // where 576 is the picture plus its caption.
    int x = gap, y = gap, rowHeight = 0, width = 0;
    QList<QPoint> places;
    QList<int> widths; // a place is as wide as its picture or its caption
    for (const auto& p : parts) {
        const int w = std::max(p.second.width(), metrics.horizontalAdvance(p.first));
        // The first test keeps a part that is wider than the limit at the start of its row, where
        // wrapping would only leave an empty row behind. The result is then wider than the limit.
        if (x > gap && x + w > maxWidth) {
            x = gap;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        places.append(QPoint(x, y));
        widths.append(w);
        x += w + gap;
        // x already includes the gap after the part, which becomes the right margin of the
        // picture.
        width = std::max(width, x);
        rowHeight = std::max(rowHeight, p.second.height() + caption);
    }
    // The last row is not yet counted in y, so its height and the bottom margin are added here.
    QImage out(width, y + rowHeight + gap, QImage::Format_ARGB32);
    out.fill(QApplication::palette().color(QPalette::Window));
    QPainter painter(&out);
    painter.setPen(QApplication::palette().color(QPalette::WindowText));
    for (int i = 0; i < parts.size(); ++i) {
        const QPoint at = places[i];
        painter.drawText(QRect(at.x(), at.y(), widths[i], caption), Qt::AlignLeft | Qt::AlignVCenter,
                         parts[i].first);
        // Starts one caption height lower, the same amount that the first pass added to the row
        // height.
        painter.drawImage(at + QPoint(0, caption), parts[i].second);
    }
    return out;
}

std::vector<QColor> rainbow()
{
    // Hues 60 degrees apart, from 0 to 300; the return to red at 360 is not included.
    return {Qt::red, Qt::yellow, Qt::green, Qt::cyan, Qt::blue, Qt::magenta};
}

QAction* toolAction(QObject* parent, const char* icon, const QString& text)
{
    // The parent owns the action. That matters because QWidget::addAction() does not take
    // ownership by itself.
    auto* action = new QAction(Orvex::Style::styleIcon(QString::fromLatin1(icon), QSize(16, 16)), text, parent);
    action->setCheckable(true);
    return action;
}

// The callers in dockSheet() each pass a different id. The palette has no parent yet, so the
// caller must hand it to a window or dock that takes it over.
ToolPalette* toolPalette(const char* id)
{
    auto* palette = new ToolPalette(id);
    palette->addAction(toolAction(palette, "components/add", QStringLiteral("Add")));
    palette->addAction(toolAction(palette, "components/delete", QStringLiteral("Delete")));
    palette->addAction(toolAction(palette, "components/load", QStringLiteral("Load")));
    palette->addAction(toolAction(palette, "components/save", QStringLiteral("Save")));
    return palette;
}

// Filler content for docks, boxes and popups. It is returned without a parent, so the caller must
// place it in something that owns it.
QWidget* panelBody(const QString& text)
{
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->addWidget(new QLabel(text));
    auto* param = new OrvexParam;
    param->setText(QStringLiteral("Opacity"));
    param->setRange(0, 100);
    param->setValue(75);
    layout->addWidget(param);
    // Takes up spare height, so that the label and the parameter stay together at the top of a
    // tall dock.
    layout->addStretch();
    // Gives the surrounding dock or box a size to work with, since the content alone would ask for
    // very little.
    body->setMinimumSize(S(180), S(90));
    return body;
}

Orvex::DataStorage::GradientData sampleGradient()
{
    Orvex::DataStorage::GradientData g;
    // Relies on a new gradient already having its two end stops; only the colours are set here,
    // and the third stop is added between them.
    g.stops[0].color = ColorExchange(QColor(20, 40, 160));
    g.stops[1].color = ColorExchange(QColor(255, 220, 40));
    Orvex::DataStorage::GradientStop middle;
    middle.position = 0.45f;
    middle.color = ColorExchange(QColor(220, 40, 60));
    middle.opacity = 60;
    g.addStop(middle);
    // Comes after the last change to the stops, so that the gradient is brought up to date with
    // all three before it is copied out.
    g.updateStops();
    return g;
}

} // namespace

// The widgets are created without a parent and pass to the sheet inside Rows. Where a range is set
// it comes before the value, since Qt's range widgets clamp a value to the range they have at that
// moment: a plain QSpinBox with its default 0 to 99 would turn 128 into 99.
QImage parameterSheet()
{
    Rows rows;
    auto* opacity = new OrvexParam;
    opacity->setText(QStringLiteral("Opacity"));
    opacity->setSuffixText(QStringLiteral("%"));
    opacity->setRange(0, 100);
    opacity->setValue(60);
    auto* radius = new PowerParam;
    radius->setText(QStringLiteral("Radius"));
    radius->setRange(0, 1000, 100);
    radius->setValue(250);
    rows.add(QStringLiteral("Integer / power"), {opacity, radius});

    auto* amount = new Param;
    amount->setText(QStringLiteral("Amount"));
    amount->setNonLinearRange(-100, 100, 0);
    amount->setValue(25);
    auto* gamma = new ParamDbl;
    gamma->setText(QStringLiteral("Gamma"));
    gamma->setNonLinearRange(0.1, 10.0, 1.0);
    gamma->setValue(2.2);
    rows.add(QStringLiteral("Scaled"), {amount, gamma});

    auto* hue = new SliderAndSpinBox;
    hue->setText(QStringLiteral("Hue"));
    hue->setRange(0, 360);
    hue->setGradient(rainbow());
    hue->setValue(120);
    auto* general = new GeneralSlider;
    general->setOrientation(Qt::Horizontal);
    general->setRange(0, 100);
    general->setValue(70);
    general->setGradient({QColor(Qt::black), QColor(Qt::white)});
    rows.add(QStringLiteral("Slider pair / general"), {hue, general});

    auto* colourSlider = new ColorSliderNew;
    colourSlider->setOrientation(Qt::Horizontal);
    colourSlider->setRange(0, 255);
    colourSlider->setValue(180);
    colourSlider->setGradient(rainbow());
    auto* skinned = new SkinnedSlider;
    skinned->setOrientation(Qt::Horizontal);
    skinned->setValue(40);
    auto* orvexSlider = new OrvexSlider;
    orvexSlider->setOrientation(Qt::Horizontal);
    orvexSlider->setValue(65);
    rows.add(QStringLiteral("Colour / skinned sliders"), {colourSlider, skinned, orvexSlider});

    auto* spin = new OrvexSpinBox;
    spin->setRange(0, 500);
    spin->setValue(128);
    auto* spinDbl = new OrvexSpinBoxDbl;
    spinDbl->setRange(0.0, 10.0);
    spinDbl->setValue(3.25);
    auto* popup = new PopupSlider;
    popup->setRange(0, 100);
    popup->setValue(40);
    auto* popupDbl = new PopupSliderDbl;
    popupDbl->setRange(0.0, 1.0);
    popupDbl->setValue(0.5);
    rows.add(QStringLiteral("Spin boxes / popup sliders"), {spin, spinDbl, popup, popupDbl});

    auto* angle = new OrvexAngleParam;
    angle->setValue(45);
    auto* half = new OrvexAngleParam;
    half->setText(QStringLiteral("Half turn"));
    half->setHalfCircle(true);
    half->setValue(30);
    rows.add(QStringLiteral("Angle"), {angle, half});

    auto* dual = new OrvexDualParam;
    dual->setRange(0, 255);
    dual->setValues(40, 200);
    dual->setGrooveColors({Qt::black, Qt::white});
    dual->setMinimumWidth(S(260));
    auto* dualNamed = new OrvexDualParam;
    dualNamed->setRange(0, 100);
    // Set before the values, which lie 50 apart and so already satisfy the gap of 10.
    dualNamed->setMinimumGap(10);
    dualNamed->setValues(20, 70);
    dualNamed->setText(QStringLiteral("Red"));
    dualNamed->setGrooveColors({Qt::black, Qt::red});
    dualNamed->setMinimumWidth(S(260));
    rows.add(QStringLiteral("Dual range"), {dual, dualNamed});

    auto* mixer = new GrayMixer;
    // Mixes positive, negative and zero weights, so that one picture shows the mixer in each of
    // these cases.
    mixer->setWeights({1.5f, -0.5f, 2.5f, 0.5f, -1.5f, 0.f});
    mixer->setFixedSize(S(140), S(120));
    auto* disc = new HueSaturationWidget;
    disc->setValue(0.15f, 0.7f);
    disc->setFixedSize(S(120), S(120));
    auto* shift = new OrvexShift;
    shift->setShift(QPointF(0.3, -0.2));
    shift->setFixedSize(S(80), S(80));
    rows.add(QStringLiteral("Grey mixer / hue disc / shift"), {mixer, disc, shift});

    auto* colour = new colorButton;
    colour->setCurrentColor(QColor(230, 120, 30));
    colour->setFixedSize(S(48), S(24));
    // No colour is set, which shows the button's initial look next to the coloured one.
    auto* noColour = new colorButton;
    noColour->setFixedSize(S(48), S(24));
    auto* flat = new QToolButton;
    // setStyle() does not take ownership, and the button uses the style until it is destroyed, so
    // the style must not go away first.
    flat->setStyle(new OrvexToolButtonStyle); // leaked on purpose: lives as long as the sheet
    flat->setIcon(Orvex::Style::styleIcon(QStringLiteral("components/add"), QSize(16, 16)));
    flat->setText(QStringLiteral("Flat"));
    flat->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    rows.add(QStringLiteral("Colour buttons / flat tool button"), {colour, noColour, flat});

    auto* tabs = new TabBar;
    tabs->addTab(QStringLiteral("Layers"));
    tabs->addTab(QStringLiteral("Channels"));
    tabs->addTab(QStringLiteral("Paths"));
    tabs->setCurrentIndex(1);
    // Holds the two push tabs so that they share one cell of the grid; the margins are removed to
    // line them up with the other rows.
    auto* tabPair = new QWidget;
    auto* pairLayout = new QHBoxLayout(tabPair);
    pairLayout->setContentsMargins(0, 0, 0, 0);
    auto* after = new OrvexStyledPushBTab;
    after->setText(QStringLiteral("After"));
    after->setChecked(true);
    auto* before = new OrvexStyledPushBTab;
    before->setText(QStringLiteral("Before"));
    before->extraFlag = true;
    pairLayout->addWidget(after);
    pairLayout->addWidget(before);
    rows.add(QStringLiteral("Tab bar / push tabs"), {tabs, tabPair});
    return rows.grab(720);
}

QImage colourSheet()
{
    Rows rows;
    auto* swatch = new ColorWidget;
    swatch->setColor(ColorExchange(QColor(40, 160, 90)));
    swatch->setFixedSize(S(40), S(24));
    // Left without a colour on purpose of contrast: the row shows a set, an unset and a disabled
    // swatch.
    auto* empty = new ColorWidget;
    empty->setFixedSize(S(40), S(24));
    auto* disabled = new ColorWidget;
    disabled->setColor(ColorExchange(QColor(200, 40, 40)));
    disabled->setEnabled(false);
    disabled->setFixedSize(S(40), S(24));
    rows.add(QStringLiteral("Swatches"), {swatch, empty, disabled});

    auto* sliders = new ColorSpaceSliders;
    sliders->setColor(ColorExchange(QColor(70, 130, 200)));
    rows.addWide(QStringLiteral("Colour-space sliders"), sliders);

    auto* recent = new RecentColors;
    // The swatches have to exist before colours are pushed. Eight are made and four colours
    // follow, so the row is not filled up.
    recent->CreateSwatches(8);
    for (const QColor& c : {QColor(Qt::red), QColor(Qt::darkGreen), QColor(Qt::blue), QColor(255, 200, 0)})
        recent->PushColor(ColorExchange(c));
    auto* field = new ColorPalette;
    field->setFixedSize(S(220), S(60));
    rows.add(QStringLiteral("Recent colours / palette"), {recent, field});

    auto* editor = new GradientEdit;
    editor->setGradient(sampleGradient());
    editor->setMinimumSize(S(320), S(60));
    rows.addWide(QStringLiteral("Gradient editor"), editor);

    // The stop panel sizes the popup that holds it when shown; it gets a holder of its own.
    auto* stopHolder = new QWidget;
    auto* holderLayout = new QVBoxLayout(stopHolder);
    // The holder should add nothing of its own around the panel.
    holderLayout->setContentsMargins(0, 0, 0, 0);
    auto* stopPanel = new GradientContextUI(stopHolder);
    holderLayout->addWidget(stopPanel);
    // Writing the field does not touch the panel's controls, so UpdateControls() has to follow.
    // The gradient is a temporary that lasts until the end of this statement, which is long enough
    // to assign the stop from it.
    stopPanel->stop = sampleGradient().stops[1];
    stopPanel->UpdateControls();
    rows.addWide(QStringLiteral("Gradient stop panel"), stopHolder);

    auto* range = new RangeGradientSlider;
    range->setGradientColors(Qt::black, Qt::white);
    // Positions along the slider as fractions, in rising order.
    range->setStops({0.1f, 0.5f, 0.9f});
    range->setMinimumWidth(S(300));
    rows.addWide(QStringLiteral("Range gradient slider"), range);

    Orvex::DataStorage::ChannelHistogram stat;
    stat.channel = 2;
    // A bell curve around 110 with a spread of 30, plus a spike of 200 on multiples of 7 to make
    // the outline uneven. Entry 0 is 201, entry 110 is 1000, entry 112 is 1197 and entry 255 is 0.
    for (int i = 0; i < 256; ++i)
        stat.counts.push_back(int32_t(1000 * std::exp(-((i - 110) * (i - 110)) / 1800.0) + 200 * (i % 7 == 0)));
    // At scale 1 there is one pixel column for each of the 256 counts; at 1.5 the same counts are
    // spread over 384 columns.
    QImage histogram(S(256), S(80), QImage::Format_ARGB32);
    PaintChannelHistogram(histogram, {stat}, 2, QApplication::palette().color(QPalette::Base),
                  QApplication::palette().color(QPalette::Text));
    auto* histogramLabel = new QLabel;
    histogramLabel->setPixmap(QPixmap::fromImage(histogram));
    rows.add(QStringLiteral("Histogram picture"), {histogramLabel});

    auto* library = new GradientLibrary;
    // Three user gradients, added the way the user adds them (the New button after a choice).
    const QColor ends[][2] = {{QColor(0, 0, 0), QColor(255, 255, 255)},
                              {QColor(255, 90, 0), QColor(40, 0, 120)},
                              {QColor(0, 140, 200), QColor(240, 240, 120)}};
    // click() runs the connected slots before it returns, so the gradient of this pass must be set
    // first and is in place when the button acts.
    for (const auto& pair : ends) {
        Orvex::DataStorage::GradientData g;
        g.stops[0].color = ColorExchange(pair[0]);
        g.stops[1].color = ColorExchange(pair[1]);
        library->setGradient(g);
        library->newButton()->click();
    }
    // Adds the three-stop sample as a fourth entry, which also leaves it as the library's current
    // gradient for the picture.
    library->setGradient(sampleGradient());
    library->newButton()->click();
    library->setMinimumSize(S(360), S(160));
    rows.addWide(QStringLiteral("Gradient library"), library);
    return rows.grab(720);
}

// The dialog is shown with show(), not exec(), so no modal loop waits for the user. No size is
// set, so it appears at the size it chooses itself.
QImage colourDialogSheet()
{
    ColorDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Select Colour"));
    dialog.setColor(ColorExchange(QColor(200, 90, 40)));
    return grabShown(&dialog);
}

// Each window lives in a block or loop pass of its own and is destroyed before the next is built,
// so they cannot affect each other and only the pictures remain. The order of the parts is their
// reading order in the collage.
QImage dockSheet()
{
    QList<QPair<QString, QImage>> parts;
    {
        OrvexMainWindow window;
        auto* central = new QLabel(QStringLiteral("Document"));
        central->setAlignment(Qt::AlignCenter);
        // A label does not paint its background by itself; with this and the Base role the middle
        // stands out from the docks as a document area.
        central->setAutoFillBackground(true);
        central->setBackgroundRole(QPalette::Base);
        window.setCentralWidget(central);
        window.addDockWidget(Orvex::GUI::DockArea::Left, toolPalette("GalleryLeftTools"));
        window.addDockWidget(Orvex::GUI::DockArea::Top, toolPalette("GalleryTopTools"));
        // Two panels share this group, while the one at the bottom holds a single panel, so both
        // forms can be compared.
        auto* group = new DockPanelGroup;
        group->addPanel(new DockPanel(QStringLiteral("Layers"), panelBody(QStringLiteral("Layer panel"))));
        group->addPanel(new DockPanel(QStringLiteral("Channels"), panelBody(QStringLiteral("Channel panel"))));
        window.addDockWidget(Orvex::GUI::DockArea::Right, group);
        auto* bottom = new DockPanelGroup;
        bottom->addPanel(new DockPanel(QStringLiteral("History"), panelBody(QStringLiteral("History panel"))));
        window.addDockWidget(Orvex::GUI::DockArea::Bottom, bottom);
        window.resize(S(860), S(560));
        parts.append({QStringLiteral("Main window with docks on four sides"), grabShown(&window)});
    }
    {
        // Exists to own the floating dock, which is deleted with it at the end of the block. The
        // host itself is not shown.
        QWidget host;
        auto* floating = new FloatingDock(&host);
        floating->addWidget(toolPalette("GalleryFloatingTools"));
        floating->resize(floating->sizeHint());
        parts.append({QStringLiteral("Floating dock"), grabShown(floating)});
    }
    {
        QWidget window;
        window.resize(S(320), S(200));
        auto* content = new QLabel(QStringLiteral("Rolled-up panel"));
        content->setMinimumSize(S(200), S(40));
        auto* bar = new RollupBar(&window, 8, content);
        // This window has no layout, so the positions are set by hand and must fit its 320 by 200
        // units: the box takes 10 to 120 from the top and the bar 130 to 190.
        bar->setGeometry(0, S(130), S(320), S(60));
        auto* box = new RollupBox(&window);
        box->setTitle(QStringLiteral("Roll-up box"));
        box->setContentWidget(panelBody(QStringLiteral("Inside the box")), true);
        box->setGeometry(S(10), S(10), S(300), S(110));
        parts.append({QStringLiteral("Roll-up bar and box"), grabShown(&window)});
    }
    {
        PopupDialog popup;
        auto* layout = new QVBoxLayout(&popup);
        layout->addWidget(panelBody(QStringLiteral("Popup contents")));
        popup.resize(S(220), S(120));
        parts.append({QStringLiteral("Popup dialog"), grabShown(&popup)});
    }
    const char* kinds[] = {"information", "warning", "critical", "question"};
    // Kinds count from 1 but the names from 0, so kind 2 is captioned "warning". A further kind
    // needs both a new name and a higher limit.
    for (int kind = 1; kind <= 4; ++kind) {
        OrvexMessageBox box(kind, QStringLiteral("Pentimore"), QStringLiteral("The document has unsaved changes."),
                            QDialogButtonBox::Ok | QDialogButtonBox::Cancel, nullptr);
        parts.append({QStringLiteral("Message box: ") + QLatin1String(kinds[kind - 1]), grabShown(&box)});
    }
    {
        FileOptionsDialog dialog(nullptr, 0x1D);
        dialog.setWindowTitle(QStringLiteral("Frameless dialog"));
        auto* layout = new QVBoxLayout(&dialog);
        // Gets the same number as the dialog's constructor, so the two should be changed together.
        // It is called before the content is added to the layout.
        FileOptionsDialog::addTitleMargin(layout, 0x1D);
        layout->addWidget(new QLabel(QStringLiteral("Options of the file")));
        dialog.resize(S(300), S(140));
        parts.append({QStringLiteral("Frameless dialog"), grabShown(&dialog)});
    }
    // collage() compares this limit with real pixel widths, so it is scaled here like the windows
    // themselves.
    return collage(parts, S(1200));
}

} // namespace Gallery
