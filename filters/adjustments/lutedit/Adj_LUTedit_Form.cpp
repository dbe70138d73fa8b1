// The LUT editor's form: the format row and name fields, the tabs "1D LUT", "3D LUT" and
// "Text data", the quality sizes and the buttons, with their connections.

#include "filters/adjustments/lutedit/Adj_LUTedit_UI.h"

#include "filters/adjustments/lutedit/PolarView.h"
#include "gui/colour/CurvesWidget.h"
#include "gui/colour/GradientWidget.h"
#include "gui/colour/RangeGradientSlider.h"
#include "gui/styles/ExtendedPalette.h"
#include "storage/ChannelTypeName.h"
#include "view/tools/EyeDropperTool.h"
#include "view/tools/MoveTool.h"
#include "filters/adjustments/lutedit/LutPreviewThread.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace Orvex::Document {

namespace {

// Looks the text up under the context "Adj_LUTedit_UIClass", the same name buildForm gives the
// dialog. The English text is the key, so rewording a string here detaches it from its
// translation, and the English text itself is then shown.
QString trUi(const char* text)
{
    return QCoreApplication::translate("Adj_LUTedit_UIClass", text);
}

// Returns the widget with its own type, so that creating, naming and storing fit in one expression
// and the result can go straight into a member or an addWidget call. The object name is an
// identifier and is not translated.
template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// Text and tip both pass through trUi, so callers hand over the plain English strings; an already
// translated one would be looked up under the wrong key. A null tip leaves the button without a
// tooltip.
QPushButton* button(QWidget* parent, const char* name, const char* text, const char* tip)
{
    auto* b = named(new QPushButton(trUi(text), parent), name);
    if (tip)
        b->setToolTip(trUi(tip));
    return b;
}

// The labels made here are not kept in members: the Qt parent owns them, and the object name is
// what identifies them later.
QLabel* label(QWidget* parent, const char* name, const char* text)
{
    return named(new QLabel(trUi(text), parent), name);
}

// Channels 2, 3 and 4 get a red, a green and a blue; other numbers fall through to black. A
// further channel on the curves page would need its own case here to be told apart.
QColor channelCurveColor(int channel)
{
    switch (channel) {
    case 2: return QColor::fromRgbF(0.9, 0.1, 0);
    case 3: return QColor::fromRgbF(0.2, 0.7, 0);
    case 4: return QColor::fromRgbF(0, 0, 1);
    default: return Qt::black;
    }
}

// Curve size and its slider position (0..2000): finer steps below 1024.
int curveSizeToSlider(int s)
{
    // Four straight pieces meet at 1024, 2048 and 3072, which land on 1000, 1500 and 1750. Size 9
    // gives 0 and 4096 gives 2000, the ends of both controls. Example: 1536 is 512 / 1024 * 0.5 +
    // 1 = 1.25, so position 1250. Nothing is clamped here; the spin box's range keeps other sizes
    // out.
    double x;
    if (s <= 1024)
        x = (s - 9) / 1015.0;
    else if (s <= 2048)
        x = (s - 1024) / 1024.0 * 0.5 + 1;
    else if (s <= 3072)
        x = (s - 2048) / 1024.0 * 0.25 + 1.5;
    else
        x = (s - 3072) / 1024.0 * 0.25 + 1.75;
    // Rounding merges sizes where the scale is coarse: 4095 gives 1999.76 and so 2000, the same
    // position as 4096.
    return int(std::round(x * 1000));
}

// Inverse of curveSizeToSlider: the factors are the reciprocals of its slopes, so the two must be
// changed together. Position 1250 gives 0.25 * 2048 + 1024 = 1536. One slider step is worth about
// 1 size up to position 1000, about 2 up to 1500 and about 4 beyond, so some sizes can be reached
// with the spin box but not with the slider.
int sliderToCurveSize(int v)
{
    const double x = v / 1000.0;
    double s;
    if (x <= 1)
        s = x * 1015 + 9;
    else if (x <= 1.5)
        s = (x - 1) * 2048 + 1024;
    else if (x <= 1.75)
        s = (x - 1.5) * 4096 + 2048;
    else
        s = (x - 1.75) * 4096 + 3072;
    return int(std::round(s));
}

} // namespace

// Creates the widgets and stores them in members. connectControls uses those members and so has to
// run afterwards, which also means that filling the combo boxes and setting the ranges here calls
// none of its handlers.
void Adj_LUTedit_UI::buildForm()
{
    setObjectName(QStringLiteral("Adj_LUTedit_UIClass"));
    setWindowTitle(trUi("LUT Editor"));
    resize(836, 638);
    setMinimumHeight(638);
    auto* root = new QVBoxLayout(this);
    auto* body = new QHBoxLayout();
    // The sample panel and the editor column have the same stretch factor, so they share extra
    // width equally.
    body->addWidget(buildSamplePanel(), 1);
    auto* column = new QVBoxLayout();
    body->addLayout(column, 1);
    root->addLayout(body, 1);
    auto* formatRow = new QHBoxLayout();
    formatRow->addWidget(label(this, "label_7", "Format"));
    cboxFormat_ = named(new QComboBox(this), "cboxFormat");
    // The item data numbers the formats from 1, while OnFormatChanged is handed the index, which
    // starts at 0: ".cube (Re)" has index 2 and data 3. Reordering the items would change the
    // index but not the data.
    cboxFormat_->addItem(QStringLiteral(".3dl"), 1);
    cboxFormat_->addItem(QStringLiteral(".cube (Ir)"), 2);
    cboxFormat_->addItem(QStringLiteral(".cube (Re)"), 3);
    formatRow->addWidget(cboxFormat_);
    // These are check boxes in spite of their names, so Qt does not make them exclude each other.
    // A click on either goes to OnDatasetChanged, with true for 1D and false for 3D.
    radio1D_ = named(new QCheckBox(trUi("1D LUT"), this), "radio1D");
    radio3D_ = named(new QCheckBox(trUi("3D LUT"), this), "radio3D");
    formatRow->addWidget(radio1D_);
    formatRow->addWidget(radio3D_);
    formatRow->addStretch(1);
    column->addLayout(formatRow);
    // The pointer is reused for a second row; the first layout already belongs to the column.
    formatRow = new QHBoxLayout();
    formatRow->addWidget(label(this, "labelFName", "File name:"));
    lineFName_ = named(new QLineEdit(this), "lineFName");
    lineFName_->setMaxLength(100);
    formatRow->addWidget(lineFName_, 1);
    formatRow->addWidget(label(this, "label_8", "Title"));
    lineTitle_ = named(new QLineEdit(this), "lineTitle");
    lineTitle_->setMaxLength(200);
    formatRow->addWidget(lineTitle_, 1);
    column->addLayout(formatRow);
    tabWidget_ = named(new QTabWidget(this), "tabWidget");
    // The order of these calls fixes the tab indices: 0 for the curves, 1 for the cube, 2 for the
    // text. The setCurrentIndex(1) at the end opens the cube page and depends on it.
    tabWidget_->addTab(buildCurvesPage(), trUi("1D LUT"));
    tabWidget_->addTab(buildCubePage(), trUi("3D LUT"));
    tabWidget_->addTab(buildTextPage(), trUi("Text data"));
    column->addWidget(tabWidget_, 1);
    column->addWidget(buildQuality());
    auto* buttons = new QHBoxLayout();
    btnSaveAs_ = button(this, "btnSaveAs", "Export LUT", "Export LUT to specified file");
    btnCancel_ = button(this, "btnCancel", "Cancel", "Exit without saving");
    btnSave_ = button(this, "btnSave", "OK", "Exit with saving to preset");
    // The default button answers Enter in the dialog, so Enter in one of the line edits means OK.
    btnSave_->setDefault(true);
    buttons->addWidget(btnSaveAs_);
    buttons->addStretch(1);
    buttons->addWidget(btnCancel_);
    buttons->addWidget(btnSave_);
    root->addLayout(buttons);
    tabWidget_->setCurrentIndex(1);
}

// Channel numbers 2 to 4 tie this page together: they are the combo box's item data, the index
// into curveOfChannel and the argument of channelCurveColor. The two loops must cover the same
// channels, or one could be chosen that has no curve.
QWidget* Adj_LUTedit_UI::buildCurvesPage()
{
    auto* page = named(new QWidget(this), "pageCurves");
    auto* row = new QHBoxLayout(page);
    auto* strip = named(new GUI::GradientWidget(page), "frame");
    strip->setMinimumWidth(8);
    row->addWidget(strip);
    auto* graph = new QVBoxLayout();
    curveBox_ = named(new GUI::CurvesWidget(page), "curveBox");
    curveBox_->setMinimumWidth(283);
    graph->addWidget(curveBox_, 1);
    slRange_ = named(new GUI::RangeGradientSlider(page), "slRange");
    slRange_->setMinimumHeight(14);
    // Two stops are placed at 0 and 1. The setStopColors calls address them by index, so a changed
    // list needs matching calls.
    slRange_->setStops({0, 1});
    slRange_->setStopColors(0, Qt::black, Qt::white);
    slRange_->setStopColors(1, Qt::white, Qt::black);
    slRange_->setGradientColors(Qt::black, Qt::white);
    graph->addWidget(slRange_);
    row->addLayout(graph, 1);
    auto* side = new QVBoxLayout();
    chkAllChs_ = named(new QCheckBox(trUi("All channels"), page), "chkAllChs");
    side->addWidget(chkAllChs_);
    side->addWidget(label(page, "label_5", "Channel"));
    cbChannel_ = named(new QComboBox(page), "cbChannel");
    // The channel number is stored as data because the index is 2 lower: channel 2 sits at index
    // 0.
    for (int c = 2; c <= 4; ++c)
        cbChannel_->addItem(QCoreApplication::translate("ChannelNames", DataStorage::channelTypeName(unsigned(c))), c);
    side->addWidget(cbChannel_);
    btnReset1D_ = button(page, "btnReset1D", "Clear", "Clear state by setting linear data");
    btnRestore1D_ = button(page, "btnRestore1D", "Restore", "Restore of initial state");
    side->addWidget(btnReset1D_);
    side->addWidget(btnRestore1D_);
    side->addStretch(1);
    row->addLayout(side);
    // What addCurve returns is filed under the channel number, so entries 2 to 4 are filled here.
    // The second argument is true for channel 2 alone, which is also the first entry of the combo
    // box.
    for (int c = 2; c <= 4; ++c)
        curveOfChannel[c] = curveBox_->addCurve(channelCurveColor(c), c == 2);
    curveBox_->setPointStyle(2);
    return page;
}

// The left side holds the polar view with the luminance control of the current node beneath it,
// the right side a grid of settings. The lists keep their numbers as item data, and the handlers
// in connectControls read that data and not the index, so entries can be reordered without
// touching the handlers.
QWidget* Adj_LUTedit_UI::buildCubePage()
{
    auto* page = named(new QWidget(this), "pageCube");
    auto* row = new QHBoxLayout(page);
    auto* left = new QVBoxLayout();
    polarView_ = new PolarView(page);
    // prepareSampleView asks for the same colour, so the polar view and the sample view have
    // matching backgrounds.
    polarView_->setBackgroundColor(Style::extendedColor(66, QColor(136, 136, 136)));
    left->addWidget(polarView_, 1);
    auto* handle = named(new QWidget(page), "wCurrentHandle");
    handle->setToolTip(trUi("Luminance correction of current node"));
    auto* handleRow = new QHBoxLayout(handle);
    handleRow->setContentsMargins(0, 0, 0, 0);
    labelZOffNum_ = named(new QLabel(QStringLiteral("0,0"), handle), "labelZOffNum");
    sboxZOff_ = named(new QSpinBox(handle), "sboxZOff");
    // Whole numbers stand for hundredths: the handler divides by 100, so -100..100 becomes -1..1.
    // The spin box and the slider need the same range, or one would clamp what the other passes
    // on.
    sboxZOff_->setRange(-100, 100);
    sboxZOff_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    sboxZOff_->setAlignment(Qt::AlignCenter);
    sldrZOff_ = named(new QSlider(Qt::Horizontal, handle), "sldrZOff");
    sldrZOff_->setRange(-100, 100);
    handleRow->addWidget(labelZOffNum_);
    handleRow->addWidget(sboxZOff_);
    handleRow->addWidget(sldrZOff_, 1);
    left->addWidget(handle);
    row->addLayout(left, 1);
    auto* side = new QGridLayout();
    // The row being filled. The last addWidget of a row raises it, so a new row needs its r++
    // there. After eight rows r is 8, the first empty row, which setRowStretch then lets take the
    // spare height.
    int r = 0;
    side->addWidget(label(page, "label", "Color Model"), r, 0);
    cboxCSpace_ = named(new QComboBox(page), "cboxCSpace");
    for (int m : {1, 7, 4, 5})
        cboxCSpace_->addItem(QLatin1String(PolarColorModel::name(m)), m);
    side->addWidget(cboxCSpace_, r++, 1);
    side->addWidget(label(page, "label_2", "Node Grid Size"), r, 0);
    cboxGridSize_ = named(new QComboBox(page), "cboxGridSize");
    for (int n : {6, 8, 12, 16, 20, 24, 32})
        cboxGridSize_->addItem(QString::number(n), n);
    side->addWidget(cboxGridSize_, r++, 1);
    btnDeselect_ = button(page, "btnDeselect", "Deselect", "Deselect all grid nodes");
    btnSelectAll_ = button(page, "btnSelectAll", "Select All", "Select all grid nodes");
    side->addWidget(btnDeselect_, r, 0);
    side->addWidget(btnSelectAll_, r++, 1);
    auto* method = named(new QGroupBox(trUi("Method"), page), "methodBox");
    method->setToolTip(trUi("Interpolation method"));
    auto* methodRow = new QHBoxLayout(method);
    radioTrilinear_ = named(new QRadioButton(trUi("Trilinear"), method), "radioTrilinear");
    radioTetrahedral_ = named(new QRadioButton(trUi("Tetrahedral"), method), "radioTetrahedral");
    radioTetrahedral_->setChecked(true);
    methodRow->addWidget(radioTrilinear_);
    methodRow->addWidget(radioTetrahedral_);
    // Sharing a parent already makes the two radio buttons exclusive. The group adds one
    // buttonClicked signal for both, which connectControls listens to.
    methodGroup_ = new QButtonGroup(this);
    methodGroup_->addButton(radioTrilinear_);
    methodGroup_->addButton(radioTetrahedral_);
    side->addWidget(method, r++, 0, 1, 2);
    side->addWidget(label(page, "label_3D_hald", "Level"), r, 0);
    cboxHaldLevel_ = named(new QComboBox(page), "cboxHaldLevel");
    // "None" carries 0, and the separator at index 1 has no data and reads as 0 too, so code that
    // walks the items tests for a level above 0. Level 16 is the largest that fits: the cube gets
    // level * level nodes per side, and 16 * 16 = 256 is the upper limit of sboxCubeSize_.
    cboxHaldLevel_->addItem(trUi("None"), 0);
    cboxHaldLevel_->insertSeparator(1);
    for (int l = 2; l <= 16; ++l)
        cboxHaldLevel_->addItem(QString::number(l), l);
    side->addWidget(cboxHaldLevel_, r++, 1);
    side->addWidget(label(page, "label_3", "Sizes"), r, 0);
    labelHaldSize_ = named(new QLabel(QStringLiteral("0x0"), page), "labelHaldSize");
    labelHaldSize_->setAlignment(Qt::AlignCenter);
    side->addWidget(labelHaldSize_, r++, 1);
    btnSaveHald_ = button(page, "btnSaveHald", "Write to file", "Make Hald Image and write to file");
    side->addWidget(btnSaveHald_, r++, 0, 1, 2);
    btnReset3D_ = button(page, "btnReset3D", "Clear", "Clear state by setting linear data");
    btnRestore3D_ = button(page, "btnRestore3D", "Restore", "Restore of initial state");
    side->addWidget(btnReset3D_, r, 0);
    side->addWidget(btnRestore3D_, r++, 1);
    side->setRowStretch(r, 1);
    row->addLayout(side);
    return page;
}

// connectControls hooks up none of these fields, so typing in them starts no preview update from
// there. The line edits are limited in length, the comment box just in height.
QWidget* Adj_LUTedit_UI::buildTextPage()
{
    auto* page = named(new QWidget(this), "page");
    auto* grid = new QGridLayout(page);
    grid->addWidget(label(page, "label_11", "Comments"), 0, 0, Qt::AlignTop);
    textComment_ = named(new QPlainTextEdit(page), "textComment");
    textComment_->setMaximumHeight(110);
    grid->addWidget(textComment_, 0, 1);
    grid->addWidget(label(page, "label_9", "Copyright"), 1, 0);
    lineCopyrt_ = named(new QLineEdit(page), "lineCopyrt");
    lineCopyrt_->setMaxLength(200);
    grid->addWidget(lineCopyrt_, 1, 1);
    grid->addWidget(label(page, "label_10", "Created by"), 2, 0);
    lineCreated_ = named(new QLineEdit(page), "lineCreated");
    lineCreated_->setMaxLength(200);
    grid->addWidget(lineCreated_, 2, 1);
    // The empty row 3 takes the spare height, which keeps the fields at the top.
    grid->setRowStretch(3, 1);
    return page;
}

// Each of the two table sizes has a spin box and a slider, kept in step by connectControls and
// onCubeSizeChanged. Both pairs start in agreement: the ranges pull the spin boxes to 9 and 2 and
// the sliders to 0 and 100, which stand for those same sizes.
QWidget* Adj_LUTedit_UI::buildQuality()
{
    auto* box = named(new QGroupBox(trUi("Quality"), this), "grpQuality");
    auto* grid = new QGridLayout(box);
    grid->addWidget(label(box, "label_1D", "1D:"), 0, 0);
    sboxCurveSize_ = named(new QSpinBox(box), "sboxCurveSize");
    sboxCurveSize_->setRange(9, 4096);
    sboxCurveSize_->setFixedWidth(50);
    sboxCurveSize_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    sldrCurveSize_ = named(new QSlider(Qt::Horizontal, box), "sldrCurveSize");
    sldrCurveSize_->setRange(0, 2000);
    grid->addWidget(sboxCurveSize_, 0, 1);
    grid->addWidget(sldrCurveSize_, 0, 2);
    grid->addWidget(label(box, "label_1D_size", "Curve table size"), 0, 4);
    grid->addWidget(label(box, "label_3D", "3D:"), 1, 0);
    sboxCubeSize_ = named(new QSpinBox(box), "sboxCubeSize");
    sboxCubeSize_->setRange(2, 256);
    sboxCubeSize_->setFixedWidth(50);
    sboxCubeSize_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    sldrCubeSize_ = named(new QSlider(Qt::Horizontal, box), "sldrCubeSize");
    // The position is 100 * log2 of the size: 100 is 2, 500 is 32 and 800 is 256, the same ends as
    // the spin box. Moving by 100 doubles or halves the cube.
    sldrCubeSize_->setRange(100, 800);
    cboxCubeList_ = named(new QComboBox(box), "cboxCubeList");
    // The data is the nominal size; the list's handler adds 1 to the sizes 8 to 64, and
    // onCubeSizeChanged accepts both d and d + 1. That lookup stops at the first larger size, so
    // the table has to stay in ascending order.
    const std::pair<const char*, int> densities[] = {{"Minimum", 2}, {"Very Low", 8}, {"Low", 16},
                                                     {"Normal", 24},  {"Middle", 32},  {"High", 64},
                                                     {"Very High", 128}, {"Maximum", 256}};
    for (const auto& d : densities)
        cboxCubeList_->addItem(trUi(d.first), d.second);
    grid->addWidget(sboxCubeSize_, 1, 1);
    grid->addWidget(sldrCubeSize_, 1, 2);
    grid->addWidget(cboxCubeList_, 1, 3);
    grid->addWidget(label(box, "label_3D_size", "Cube dimension"), 1, 4);
    return box;
}

// Size edits raise a dirty flag and leave the work to the timer, while picks from the density,
// colour model and grid lists call OnDefferedUpdate at once. The signals activated and clicked
// answer the user, whereas valueChanged also fires when code sets a value, hence the blockers
// between paired controls. A second call would double the connections.
void Adj_LUTedit_UI::connectControls()
{
    connect(cboxFormat_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int i) { OnFormatChanged(i); });
    connect(radio1D_, &QCheckBox::clicked, this, [this] { OnDatasetChanged(true, true); });
    connect(radio3D_, &QCheckBox::clicked, this, [this] { OnDatasetChanged(false, true); });
    connect(cbChannel_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &Adj_LUTedit_UI::OnChannelsChanged);
    connect(curveBox_, &GUI::CurvesWidget::ChangedByMouse, this, &Adj_LUTedit_UI::OnCurveBoxChanged);
    connect(slRange_, &GUI::RangeGradientSlider::valueChanged, this, &Adj_LUTedit_UI::OnCurvesSliderChanged);
    connect(curveBox_, &GUI::CurvesWidget::Resized, this, &Adj_LUTedit_UI::OnCurveBoxResized);
    // Shared by both curve size controls. While curveRecords is empty there is no curve to
    // rebuild, so a size set that early raises no flag and starts no timer.
    const auto curvesChanged = [this] {
        if (!curveRecords.empty()) {
            curvesDirty_ = true;
            startTimer();
        }
    };
    // The slider is blocked while it follows, because its coarser scale would write back a rounded
    // size: a typed 4095 would move it to 2000, which reads back as 4096.
    connect(sboxCurveSize_, QOverload<int>::of(&QSpinBox::valueChanged), this, [this, curvesChanged](int s) {
        const QSignalBlocker block(sldrCurveSize_);
        sldrCurveSize_->setValue(curveSizeToSlider(s));
        curvesChanged();
    });
    // The opposite direction, with the spin box blocked. It cannot report the change itself, so
    // curvesChanged is called from here.
    connect(sldrCurveSize_, &QSlider::valueChanged, this, [this, curvesChanged](int v) {
        const QSignalBlocker block(sboxCurveSize_);
        sboxCurveSize_->setValue(sliderToCurveSize(v));
        curvesChanged();
    });
    connect(sboxCubeSize_, QOverload<int>::of(&QSpinBox::valueChanged), this, &Adj_LUTedit_UI::onCubeSizeChanged);
    // No blocker here: the spin box must report the change, since onCubeSizeChanged brings the
    // other controls in line, this slider included. Position 510 gives 2^5.1, about 34.3, so size
    // 34; the slider then moves to 509, which is log2(34) * 100 rounded, and being blocked there
    // it does not call back.
    connect(sldrCubeSize_, &QSlider::valueChanged, this,
            [this](int v) { sboxCubeSize_->setValue(int(std::round(std::pow(2.0, v / 100.0)))); });
    // The entries at indices 1 to 5 gain one node, so "Normal" gives 25 and "High" 65, while
    // "Minimum", "Very High" and "Maximum" stay at 2, 128 and 256.
    connect(cboxCubeList_, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
        const int d = cboxCubeList_->itemData(i).toInt();
        // Odd sizes keep a node on the middle grey.
        sboxCubeSize_->setValue(d <= 64 && i > 0 ? d + 1 : d);
        // setValue reports nothing when the size is unchanged, and otherwise onCubeSizeChanged
        // just starts the timer. Raising the flag and updating here makes the pick take effect at
        // once in both cases.
        if (initialised_) {
            gridDirty_ = true;
            OnDefferedUpdate();
        }
    });
    // Level l asks for a cube of l * l nodes per side and an image of l * l * l pixels per side:
    // level 8 gives 64 and 512 x 512. "None" shows 0 x 0 and disables the export but leaves the
    // cube size as it is.
    connect(cboxHaldLevel_, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
        const int l = cboxHaldLevel_->itemData(i).toInt();
        labelHaldSize_->setText(QStringLiteral("%1 x %1").arg(l * l * l));
        btnSaveHald_->setEnabled(l > 0);
        if (l > 0) {
            sboxCubeSize_->setValue(l * l);
            if (initialised_) {
                gridDirty_ = true;
                OnDefferedUpdate();
            }
        }
    });
    // activated also fires when the current entry is chosen again, so an unchanged id returns
    // before the grid is marked dirty.
    connect(cboxCSpace_, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
        const int id = cboxCSpace_->itemData(i).toInt();
        if (id == polarView_->colorSpace())
            return;
        polarView_->setColorSpace(id);
        gridDirty_ = true;
        OnDefferedUpdate();
    });
    connect(cboxGridSize_, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
        const int n = cboxGridSize_->itemData(i).toInt();
        if (n == polarView_->sectors())
            return;
        // The second argument follows the first up to 12 and stays there: 8 gives (8, 8) and 32
        // gives (32, 12).
        polarView_->setGridSize(n, std::min(n, 12));
        gridDirty_ = true;
        OnDefferedUpdate();
    });
    connect(polarView_, &PolarView::valueChanged, this, &Adj_LUTedit_UI::OnCubeGridChanged);
    connect(polarView_, &PolarView::currNodeChanged, this, &Adj_LUTedit_UI::OnCurrNodeChanged);
    // Both luminance controls end here, since the spin box just passes its value to the slider.
    // Blocking the spin box stops the echo. A value of 25 reaches the view as 0.25.
    connect(sldrZOff_, &QSlider::valueChanged, this, [this](int v) {
        const QSignalBlocker block(sboxZOff_);
        sboxZOff_->setValue(v);
        polarView_->setCurrZOff(float(v) / 100, true);
    });
    connect(sboxZOff_, QOverload<int>::of(&QSpinBox::valueChanged), sldrZOff_, &QSlider::setValue);
    connect(btnSelectAll_, &QPushButton::clicked, polarView_, &PolarView::doSelectAll);
    connect(btnDeselect_, &QPushButton::clicked, polarView_, &PolarView::doDeselect);
    // The interpolation method alters neither the curves nor the grid, so no dirty flag is raised
    // before the update.
    connect(methodGroup_, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            [this] { OnDefferedUpdate(); });
    connect(&updateTimer, &QTimer::timeout, this, &Adj_LUTedit_UI::OnDefferedUpdate);
    connect(btnReset1D_, &QPushButton::clicked, this, &Adj_LUTedit_UI::on_btnReset1D_clicked);
    connect(btnRestore1D_, &QPushButton::clicked, this, &Adj_LUTedit_UI::on_btnRestore1D_clicked);
    connect(btnReset3D_, &QPushButton::clicked, this, &Adj_LUTedit_UI::on_btnReset3D_clicked);
    connect(btnRestore3D_, &QPushButton::clicked, this, &Adj_LUTedit_UI::on_btnRestore3D_clicked);
    connect(btnSave_, &QPushButton::clicked, this, &Adj_LUTedit_UI::on_btnSave_clicked);
    connect(btnCancel_, &QPushButton::clicked, this, &Adj_LUTedit_UI::on_btnCancel_clicked);
    connect(btnSaveAs_, &QPushButton::clicked, this, &Adj_LUTedit_UI::on_btnSaveAs_clicked);
    connect(btnSaveHald_, &QPushButton::clicked, this, &Adj_LUTedit_UI::on_btnSaveHald_clicked);
}

// Brings the slider, the density list, the level, the size text and the export button in line with
// the cube size, whichever control set it. The controls are blocked while they are moved, so none
// of them writes back to the spin box. Until initialised_ is set they are still synchronised, but
// no update is scheduled.
void Adj_LUTedit_UI::onCubeSizeChanged(int n)
{
    {
        const QSignalBlocker block(sldrCubeSize_);
        sldrCubeSize_->setValue(int(std::round(std::log2(double(n)) * 100)));
    }
    {
        const QSignalBlocker block(cboxCubeList_);
        int pick = cboxCubeList_->count() - 1;
        // Sizes 3 to 8 are settled before the loop, which would match 3 as 2 + 1 and put 4 to 7
        // under "Minimum" instead of "Very Low".
        if (n <= 2) {
            pick = 0;
        } else if (n <= 8) {
            pick = 1;
        } else {
            for (int i = 0; i < cboxCubeList_->count(); ++i) {
                const int d = cboxCubeList_->itemData(i).toInt();
                // An exact size or its odd neighbour picks the entry, so 33 matches 32. Otherwise
                // the last entry below the size is taken: 40 stops at 64 and steps back to
                // "Middle", index 4.
                if (n == d || n == d + 1) {
                    pick = i;
                    break;
                }
                if (d > n) {
                    pick = std::max(0, i - 1);
                    break;
                }
            }
        }
        cboxCubeList_->setCurrentIndex(pick);
    }
    int level = 0;
    {
        const QSignalBlocker block(cboxHaldLevel_);
        int pick = 0;
        for (int i = 1; i < cboxHaldLevel_->count(); ++i) {
            const int l = cboxHaldLevel_->itemData(i).toInt();
            // Squares of a listed level have a match: 64 picks level 8, while 65 finds none, so
            // "None" is shown and the export is disabled. The separator at index 1 reads as 0 and
            // is passed over by the first test.
            if (l > 0 && l * l == n) {
                pick = i;
                level = l;
                break;
            }
        }
        cboxHaldLevel_->setCurrentIndex(pick);
    }
    labelHaldSize_->setText(QStringLiteral("%1 x %1").arg(level * level * level));
    btnSaveHald_->setEnabled(level > 0);
    if (initialised_) {
        gridDirty_ = true;
        startTimer();
    }
}

} // namespace Orvex::Document
