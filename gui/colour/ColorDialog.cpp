/*
 * Keeps one edited colour, color_, in step with several editors: sliders, hex field, pickers and
 * swatch. An edit in one of them replaces color_ and then refreshes the others with their signals
 * blocked, so a refresh never comes back as a new edit. setColor is the way in for colours from
 * outside the editors and refreshes them all. An application-wide event filter, on from
 * construction to destruction, makes the rest of the program inert and feeds the eyedropper. done
 * publishes the result, and the destructor saves the settings according to it.
 */
#include "gui/colour/ColorDialog.h"

#include "cmm/manager/ColorModels.h"
#include "gui/colour/ColorCell.h"
#include "gui/colour/ColorComponents.h"
#include "gui/colour/ColorLabel.h"
#include "gui/colour/ColorLuminancePicker.h"
#include "gui/colour/ColorPicker.h"
#include "gui/colour/ColorSet.h"
#include "gui/colour/ColorWidget.h"
#include "gui/colour/ColourResources.h"
#include "gui/colour/HueToColor.h"
#include "gui/styles/StyleIcons.h"
#include "gui/widgets/ApplicationServices.h"
#include "gui/widgets/GuiLog.h"
#include "gui/widgets/PopupDialog.h"
#include "gui/widgets/SignalsBlocker.h"
#include "gui/widgets/SliderAndSpinBox.h"
#include "gui/widgets/colorButton.h"
#include "storage/QtImage.h"

#include "foundation/SettingsGroup.h"
#include "foundation/SettingsNumbers.h"

#include <QActionGroup>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace Orvex::GUI {

using DataStorage::ColorExchange;

namespace {
// The context string is part of the translation lookup; a text without an entry there comes back
// unchanged.
QString trc(const char* text) { return QCoreApplication::translate("ColorDialog", text); }

QFont noAntialias(QFont f)
{
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

// The current colour's profile for a colour rebuilt in another model: a profile of another
// colour space (an RGB document's profile on a Lab colour) converts nothing and gave black, so
// the model's working profile stands in for it.
CMM::cProfile::ptr_t profileFor(int model, const CMM::cProfile::ptr_t& profile)
{
    if (profile && CMM::ColorModelFromSignature(profile->colorSpace()) != model)
        return {};
    return profile;
}

// The components the sliders of a mode show: in the profile the colour is rebuilt with from
// them, so that values typed back give the same colour (an RGB colour is rebuilt without one).
void shownComponents(const ColorExchange& color, int model, float out[4])
{
    componentsIn(color, model, out, model == 2 ? CMM::cProfile::ptr_t() : profileFor(model, color.profile()));
}

// Rounds to the nearest percent, which undoes the truncating S * 255 / 100 of onColorValueChanged:
// a slider at 50 stores 127, and (12700 + 127) / 255 gives 50 again, where plain division would
// give 49.
int percentOf255(int v) { return (v * 100 + 127) / 255; }

// The search starts at w itself and goes by the class name in the meta-object; a null w gives
// null, so a dialog without a parent needs no check of its own.
QWidget* firstPopupOf(QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (w->inherits("Orvex::GUI::PopupDialog"))
            return w;
    return nullptr;
}
} // namespace

// Builds the widgets and layouts that the constructor then fills. The slider column and the cell
// grid are still empty when it returns.
void ColorDialog::setupForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ColorDialog"));
    resize(448, 261);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    auto* horizontal = new QHBoxLayout(this);
    horizontal->setObjectName(QStringLiteral("horizontalLayout"));
    horizontal->setSpacing(4);
    horizontal->setContentsMargins(7, 5, 7, 6);
    mainLayout_ = horizontal;

    auto* left = new QVBoxLayout();
    left->setSpacing(0);
    left->setContentsMargins(-1, 3, -1, 3);
    colorPicker_ = new ColorPicker(this);
    colorPicker_->setObjectName(QStringLiteral("colorPicker"));
    colorPicker_->setFixedSize(222, 222);
    colorPicker_->setFrameShape(QFrame::Panel);
    colorPicker_->setFrameShadow(QFrame::Sunken);
    left->addWidget(colorPicker_, 0, Qt::AlignTop);
    auto* hexRow = new QHBoxLayout();
    hexRow->setSpacing(6);
    auto* hexLabel = new QLabel(trc("Web Colors #"), this);
    hexLabel->setObjectName(QStringLiteral("label_18"));
    hexLabel->setFont(noAntialias(hexLabel->font()));
    lineEditHex_ = new QLineEdit(this);
    lineEditHex_->setObjectName(QStringLiteral("lineEditHex"));
    lineEditHex_->setFont(noAntialias(lineEditHex_->font()));
    lineEditHex_->setMouseTracking(true);
    lineEditHex_->setAcceptDrops(false);
    // Accepts six hex digits and turns letters to upper case, so the lower-case text from
    // updateHexEdit is shown in capitals. Text still being typed can be shorter than six digits.
    lineEditHex_->setInputMask(QStringLiteral(">HHHHHH"));
    lineEditHex_->setPlaceholderText(QString());
    lineEditHex_->setCursorMoveStyle(Qt::VisualMoveStyle);
    hexRow->addWidget(hexLabel, 8);
    hexRow->addWidget(lineEditHex_, 11);
    left->addLayout(hexRow);
    horizontal->addLayout(left);

    luminancePicker_ = new ColorLuminancePicker(this);
    luminancePicker_->setObjectName(QStringLiteral("colorLuminancePicker"));
    luminancePicker_->setFixedSize(20, 228);
    horizontal->addWidget(luminancePicker_, 0, Qt::AlignTop);

    auto* right = new QVBoxLayout();
    right->setSpacing(0);
    right->setContentsMargins(2, 3, -1, -1);
    auto* swatches = new QHBoxLayout();
    swatches->setSpacing(6);
    swatches->setContentsMargins(-1, -1, -1, 2);
    // The three arrays run in parallel and store the swatches in their members from left to right:
    // current, last, the one before.
    ColorLabel** labels[3] = {&colorLabel_, &colorLabelLast_, &colorLabelPrelast_};
    const char* names[3] = {"colorLabel", "colorLabelLast", "colorLabelPrelast"};
    const char* tips[3] = {"Current color", "Previous color", "Before the previous color"};
    for (int i = 0; i < 3; ++i) {
        auto* l = new ColorLabel(this);
        l->setObjectName(QLatin1String(names[i]));
        l->setFixedSize(55, 55);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setToolTip(trc(tips[i]));
        swatches->addWidget(l);
        *labels[i] = l;
    }
    right->addLayout(swatches);
    auto* middle = new QVBoxLayout();
    middle->setSpacing(6);
    middle->setContentsMargins(-1, -1, -1, 4);
    auto* colorWidgets = new QWidget(this);
    colorWidgets->setObjectName(QStringLiteral("colorWidgets"));
    slidersLayout_ = new QVBoxLayout(colorWidgets);
    slidersLayout_->setSpacing(6);
    slidersLayout_->setContentsMargins(0, 6, 0, 0);
    middle->addWidget(colorWidgets);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(6);
    buttons->setContentsMargins(-1, 0, -1, -1);
    btnSampleEyedrop_ = new QPushButton(this);
    btnSampleEyedrop_->setObjectName(QStringLiteral("btnSampleEyedrop"));
    btnSampleEyedrop_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    btnSampleEyedrop_->setMaximumSize(30, 30);
    btnSampleEyedrop_->setCheckable(true);
    btAddToCustomColors_ = new QPushButton(trc("Add to Custom Colors"), this);
    // This name is what ties the button to on_btAddToCustomColors_clicked; renaming either one
    // alone breaks the connection without a compile error.
    btAddToCustomColors_->setObjectName(QStringLiteral("btAddToCustomColors"));
    btAddToCustomColors_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    btAddToCustomColors_->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(btnSampleEyedrop_);
    buttons->addWidget(btAddToCustomColors_);
    middle->addLayout(buttons);
    right->addLayout(middle);
    auto* customLabel = new QLabel(trc("Custom colors"), this);
    customLabel->setObjectName(QStringLiteral("label_17"));
    customLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    customLabel->setFont(noAntialias(customLabel->font()));
    right->addWidget(customLabel);
    gridLayout_ = new QGridLayout();
    gridLayout_->setHorizontalSpacing(3);
    gridLayout_->setVerticalSpacing(6);
    gridLayout_->setContentsMargins(-1, 3, -1, 7);
    right->addLayout(gridLayout_);
    auto* bottom = new QVBoxLayout();
    bottom->setSpacing(5);
    buttonBox_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox_->setObjectName(QStringLiteral("buttonBox"));
    bottom->addWidget(buttonBox_);
    right->addLayout(bottom);
    horizontal->addLayout(right);
    setWindowTitle(trc("ColorDialog"));
    // Matches slots named on_object_signal to children by object name, so it has to come after the
    // children have been created and named.
    QMetaObject::connectSlotsByName(this);
}

// The order matters here: setupForm makes the widgets and layouts, then cells and sliders are
// added to them, and the first mode is entered last because it writes to all four sliders.
ColorDialog::ColorDialog(QWidget* parent) : FileOptionsDialog(parent, 0x9D), modeMenu_(this)
{
    setupForm();
    addTitleMargin(mainLayout_, TitleSpace);
    // On the application object the filter sees events before their receivers do, which is how
    // input to other windows can be held back.
    qApp->installEventFilter(this);
    // Eleven stops about 30 degrees of hue apart, red to magenta, for the gradient of the H
    // slider.
    const int ramp[11][3] = {{255, 0, 0},   {255, 127, 0}, {255, 255, 0}, {127, 255, 0}, {0, 255, 0},  {0, 255, 127},
                             {0, 255, 255}, {0, 127, 255}, {0, 0, 255},   {127, 0, 255}, {255, 0, 255}};
    for (int i = 0; i < 11; ++i)
        hueRamp_[i] = QColor(ramp[i][0], ramp[i][1], ramp[i][2]);
    Style::setShapeAndIcon(btnSampleEyedrop_, "tools/eyedropper", "ToolType");
    btnSampleEyedrop_->setCheckable(true);
    connect(btnSampleEyedrop_, &QPushButton::clicked, this, &ColorDialog::onEyedropperClicked);
    cells_.reserve(16);
    for (int k = 0; k < 16; ++k) {
        auto* cell = new ColorCell(this);
        cell->setColor(ColorExchange(QColor(Qt::white)));
        cell->setAcceptDrops(true);
        cell->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        cell->setFixedSize(18, 18);
        cell->setFrameShape(QFrame::StyledPanel);
        cell->setFrameShadow(QFrame::Plain);
        // Fills the grid column by column: cell 0 is at the top left, cell 1 below it, cell 2 at
        // the top of the next column. Adding the cells in order also makes a cell's layout index
        // equal its index in cells_, which onActiveCell relies on.
        gridLayout_->addWidget(cell, k % 2, k / 2, 1, 1);
        cells_.append(cell);
        connect(cell, &ColorCell::colorSelected, this, &ColorDialog::onColorSelected);
        connect(cell, &ColorCell::activeCell, this, &ColorDialog::onActiveCell);
    }
    {
        const SettingsGroupRW rw = applicationSettingsGroup(QStringLiteral("ColorDialog"));
        const SettingsGroupRO group(rw);
        auto read = [&](const QString& key) {
            // A missing value falls back to 0xFFFFFFFF, white. QColor ignores the alpha byte of a
            // QRgb, so the colours read here are opaque.
            return ColorExchange(QColor(QRgb(storedUInt(group.value(key, 0xFFFFFFFFu), 0xFFFFFFFFu))));
        };
        colorLabelLast_->color = read(QStringLiteral("LastColor"));
        colorLabelPrelast_->color = read(QStringLiteral("PrelastColor"));
        for (int k = 0; k < 16; ++k)
            cells_[k]->setColor(read(QStringLiteral("CustomColors/") + QString::number(k)));
    }
    ensureColourResources();
    eyedropCursor_ = DataStorage::loadCursorResource("EyeDrop_32x32.png", 2, 15);
    // The hue and saturation field is not connected to the dialog itself. It passes its pair to
    // the value strip, and the strip's newHsv brings the complete colour to setNewHsv.
    connect(colorPicker_, &ColorPicker::newCol, luminancePicker_, qOverload<int, int>(&ColorLuminancePicker::setColor));
    connect(luminancePicker_, &ColorLuminancePicker::newHsv, this, &ColorDialog::setNewHsv);
    // The same four sliders serve all the modes; enterMode gives them new labels, ranges and
    // gradients and hides those the mode doesn't use.
    for (SliderAndSpinBox*& s : sliders_) {
        s = new SliderAndSpinBox(this);
        slidersLayout_->addWidget(s);
        connect(s, &SliderAndSpinBox::valueChanged, this, &ColorDialog::onColorValueChanged);
    }
    connect(lineEditHex_, &QLineEdit::textChanged, this, &ColorDialog::onTextChanged);
    connect(buttonBox_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The current swatch isn't connected, as it already shows color_; the two older ones load
    // their colour through setColor.
    connect(colorLabelLast_, &ColorLabel::takeMyColor, this, &ColorDialog::onColorLabelDoubleClick);
    connect(colorLabelPrelast_, &ColorLabel::takeMyColor, this, &ColorDialog::onColorLabelDoubleClick);
    adjustSize();
    // The enclosing popup carries this property for as long as the dialog exists; the destructor
    // resets it with an invalid QVariant, which removes a dynamic property.
    if (QWidget* popup = firstPopupOf(parentWidget()))
        popup->setProperty("IgnoreAll", true);
    // The menu texts have a translation context of their own, apart from the one trc uses.
    auto tm = [](const char* t) { return QCoreApplication::translate("ColorDialogMenu", t); };
    rgbAction_ = new QAction(tm("RGB"), this);
    labAction_ = new QAction(tm("Lab"), this);
    hslAction_ = new QAction(tm("HSL"), this);
    grayAction_ = new QAction(tm("Grayscale"), this);
    cmykAction_ = new QAction(tm("CMYK"), this);
    auto* group = new QActionGroup(&modeMenu_);
    group->setExclusive(true);
    const std::pair<QAction*, void (ColorDialog::*)()> actions[] = {{rgbAction_, &ColorDialog::doRGB},
                                                                     {labAction_, &ColorDialog::doLab},
                                                                     {hslAction_, &ColorDialog::doHSL},
                                                                     {grayAction_, &ColorDialog::doGray},
                                                                     {cmykAction_, &ColorDialog::doCMYK}};
    for (const auto& [action, slot] : actions) {
        action->setCheckable(true);
        modeMenu_.addAction(action);
        group->addAction(action);
        connect(action, &QAction::triggered, this, slot);
    }
    // setChecked doesn't emit triggered, so the tick alone would leave the sliders without labels
    // and ranges; the next call enters the mode.
    rgbAction_->setChecked(true);
    setColorModeRGB(true);
    setMenu(&modeMenu_);
}

// Saves the state on the way out. result() is still that of the last done, so the swatch history
// moves on after OK alone, while the custom cells are saved after a cancel too.
ColorDialog::~ColorDialog()
{
    if (QWidget* popup = firstPopupOf(parentWidget()))
        popup->setProperty("IgnoreAll", QVariant());
    SettingsGroupRW group = applicationSettingsGroup(QStringLiteral("ColorDialog"));
    auto rgb = [](const ColorExchange& c) { return uint(c.toQColor().rgb()); };
    if (result() == QDialog::Accepted) {
        // The history shifts by one: with A as last and B as the one before, accepting C stores C
        // and A, and B drops out.
        group.setValue(QStringLiteral("LastColor"), rgb(colorLabel_->color));
        group.setValue(QStringLiteral("PrelastColor"), rgb(colorLabelLast_->color));
    }
    for (int k = 0; k < 16; ++k)
        group.setValue(QStringLiteral("CustomColors/") + QString::number(k), rgb(cells_[k]->color()));
    qApp->removeEventFilter(this);
}

void ColorDialog::doRGB() { setColorModeRGB(true); }
void ColorDialog::doLab() { setColorModeLAB(true); }
void ColorDialog::doHSL() { setColorModeHSL(true); }
void ColorDialog::doGray() { setColorModeGRAY(true); }
void ColorDialog::doCMYK() { setColorModeCMYK(true); }
// The mode numbers are the dialog's own and differ from the model numbers of ColorComponents: Lab
// is mode 1 but model 4, CMYK is mode 4 but model 3.
void ColorDialog::setColorModeRGB(bool checked) { if (checked) enterMode(0); }
void ColorDialog::setColorModeLAB(bool checked) { if (checked) enterMode(1); }
void ColorDialog::setColorModeHSL(bool checked) { if (checked) enterMode(2); }
void ColorDialog::setColorModeGRAY(bool checked) { if (checked) enterMode(3); }
void ColorDialog::setColorModeCMYK(bool checked) { if (checked) enterMode(4); }

// Sets up the sliders for a mode and fills them from color_, which itself stays unchanged, so
// switching back and forth between modes loses nothing until a slider is moved.
void ColorDialog::enterMode(int mode)
{
    colorMode_ = mode;
    struct Row {
        const char* label;
        std::vector<QColor> gradient;
        int min, max, value;
    };
    std::vector<Row> rows(4);
    bool shown[4] = {false, false, false, false};
    float c[4];
    const QColor black(Qt::black), white(Qt::white);
    switch (mode) {
    case 0:
        shownComponents(color_, 2, c);
        rows[0] = {"R", {black, QColor(Qt::red)}, 0, 255, truncatedComponent(c[0] * 255)};
        rows[1] = {"G", {black, QColor(Qt::green)}, 0, 255, truncatedComponent(c[1] * 255)};
        rows[2] = {"B", {black, QColor(Qt::blue)}, 0, 255, truncatedComponent(c[2] * 255)};
        shown[0] = shown[1] = shown[2] = true;
        break;
    case 1:
        shownComponents(color_, 4, c);
        rows[0] = {"L", {black, white}, 0, 100, roundedComponent(c[0] * 100)};
        // The component runs from 0 to 1 and the slider from -128 to 127: 0 gives -128 and 1 gives
        // 255 - 128 = 127.
        rows[1] = {"A", {QColor(Qt::green), QColor(Qt::magenta)}, -128, 127, labAxisValue(c[1] * 255)};
        rows[2] = {"B", {QColor(Qt::blue), QColor(Qt::yellow)}, -128, 127, labAxisValue(c[2] * 255)};
        shown[0] = shown[1] = shown[2] = true;
        break;
    case 2: {
        int h, s, l;
        color_.toQColor().getHsl(&h, &s, &l);
        // getHsl reports a hue of -1 for greys, which lies below the slider's range, so it is
        // shown as 0.
        rows[0] = {"H", std::vector<QColor>(hueRamp_, hueRamp_ + 11), 0, 359, std::max(h, 0)};
        rows[1] = {"S", {QColor(Qt::darkGray), hueToColor(h)}, 0, 100, s * 100 / 255};
        rows[2] = {"L", {black, white}, 0, 100, l * 100 / 255};
        shown[0] = shown[1] = shown[2] = true;
        break;
    }
    case 3:
        shownComponents(color_, 1, c);
        // Grey uses the third slider, not the first; updateSliders and onColorValueChanged must
        // read and write the same one.
        rows[2] = {"L", {black, white}, 0, 100, truncatedComponent(c[0] * 100)};
        shown[2] = true;
        break;
    default:
        shownComponents(color_, 3, c);
        rows[0] = {"C", {white, QColor(Qt::cyan)}, 0, 100, truncatedComponent(c[0] * 100)};
        rows[1] = {"M", {white, QColor(Qt::magenta)}, 0, 100, truncatedComponent(c[1] * 100)};
        rows[2] = {"Y", {white, QColor(Qt::yellow)}, 0, 100, truncatedComponent(c[2] * 100)};
        rows[3] = {"K", {white, black}, 0, 100, truncatedComponent(c[3] * 100)};
        shown[0] = shown[1] = shown[2] = shown[3] = true;
        break;
    }
    for (int i = 0; i < 4; ++i) {
        sliders_[i]->setVisible(shown[i]);
        if (!shown[i])
            continue;
        // colorMode_ is already the new mode here, so a valueChanged let through would rebuild
        // color_ from sliders that are only partly filled.
        SignalsBlocker block(sliders_[i]);
        sliders_[i]->setText(QLatin1String(rows[i].label));
        if (rows[i].gradient.size() == 2)
            sliders_[i]->setGradient(rows[i].gradient[0], rows[i].gradient[1]);
        else
            sliders_[i]->setGradient(rows[i].gradient);
        // The range goes in before the value, which can lie outside the previous mode's range: a
        // hue of 300 after RGB's 0 to 255, for example.
        sliders_[i]->setRange(rows[i].min, rows[i].max);
        sliders_[i]->setValue(rows[i].value);
    }
}

// Replaces the colour and refreshes all its views. The slider mode stays as it is, whatever model
// the new colour has.
void ColorDialog::setColor(const ColorExchange& c)
{
    color_ = c;
    updateSliders();
    updateHexEdit();
    updatePickers();
    updateCurrentSwatch();
}

// A refresh rounds where entering a mode truncates: a colour rebuilt from truncated sliders is a
// step darker (HSL, grey) or lighter (CMYK), so every refresh and edit walked it further.
void ColorDialog::updateSliders()
{
    // All four are blocked together: a signal after the first setValue would make
    // onColorValueChanged mix one new component with the old values of the others.
    SignalsBlocker block({sliders_[0], sliders_[1], sliders_[2], sliders_[3]});
    float c[4];
    switch (colorMode_) {
    case 0:
        shownComponents(color_, 2, c);
        for (int i = 0; i < 3; ++i)
            sliders_[i]->setValue(roundedComponent(c[i] * 255));
        break;
    case 1:
        shownComponents(color_, 4, c);
        sliders_[0]->setValue(roundedComponent(c[0] * 100));
        sliders_[1]->setValue(labAxisValue(c[1] * 255));
        sliders_[2]->setValue(labAxisValue(c[2] * 255));
        break;
    case 2: {
        int h, s, l;
        color_.toQColor().getHsl(&h, &s, &l);
        sliders_[0]->setValue(std::max(h, 0));
        sliders_[1]->setValue(percentOf255(s));
        sliders_[2]->setValue(percentOf255(l));
        break;
    }
    case 3:
        shownComponents(color_, 1, c);
        sliders_[2]->setValue(roundedComponent(c[0] * 100));
        break;
    default:
        shownComponents(color_, 3, c);
        for (int i = 0; i < 4; ++i)
            sliders_[i]->setValue(roundedComponent(c[i] * 100));
        break;
    }
}

// Without the block, onTextChanged would replace color_ with its 8-bit RGB form, and a Lab or CMYK
// colour would lose its own components just by being shown.
void ColorDialog::updateHexEdit()
{
    SignalsBlocker block(lineEditHex_);
    // The mask drops alpha and the padding keeps leading zeros: red 0, green 10, blue 255 gives
    // 000aff instead of aff.
    lineEditHex_->setText(QStringLiteral("%1").arg(color_.toQColor().rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0')));
}

void ColorDialog::updatePickers()
{
    int h, s, v;
    color_.toQColor().getHsv(&h, &s, &v);
    // Both pickers are blocked because newCol and newHsv lead to setNewHsv, which would rebuild
    // the colour from whole HSV numbers. With the field silent, the strip has to be given hue and
    // saturation here as well.
    SignalsBlocker block({colorPicker_, luminancePicker_});
    colorPicker_->setColor(h, s);
    luminancePicker_->setColor(h, s, v);
}

void ColorDialog::updateCurrentSwatch()
{
    // The destructor saves the accepted colour from this swatch, so it must follow color_ after
    // each change and not just when painted.
    colorLabel_->color = color_;
    colorLabel_->update();
}

// Rebuilds color_ from the sliders, read according to the current mode. The sliders are not
// refreshed afterwards: they are the source of the edit, and rounding could shift them under the
// user's hand.
void ColorDialog::onColorValueChanged()
{
    const CMM::cProfile::ptr_t profile = color_.profile();
    switch (colorMode_) {
    case 0:
        color_ = ColorExchange(QColor(sliders_[0]->value(), sliders_[1]->value(), sliders_[2]->value()));
        break;
    case 1: {
        // The inverse of labAxisValue: a slider at 0 gives 128 / 255, which scales back to 128
        // and, less 128, shows 0 again.
        const float c[4] = {sliders_[0]->value() / 100.0f, (sliders_[1]->value() + 128) / 255.0f,
                            (sliders_[2]->value() + 128) / 255.0f, 0};
        color_ = colorOfModel(4, c, profileFor(4, profile));
        break;
    }
    case 2: {
        const int H = sliders_[0]->value(), S = sliders_[1]->value(), L = sliders_[2]->value();
        // The saturation slider runs from grey to the chosen hue, so its gradient has to follow
        // the H slider.
        sliders_[1]->setGradient(QColor(Qt::darkGray), hueToColor(H));
        QColor q;
        q.setHsl(H, S * 255 / 100, L * 255 / 100, 255);
        color_ = ColorExchange(q);
        int h, s, l;
        q.getHsl(&h, &s, &l);
        if (h != H || s != S * 255 / 100 || l != L * 255 / 100)
            qCDebug(guiLogCategory, "onColorValueChanged/HSL: (%d,%d,%d) -> RGB -> (%d,%d,%d)\n", H, S * 255 / 100,
                    L * 255 / 100, h, s, l);
        break;
    }
    case 3: {
        const float c[4] = {sliders_[2]->value() / 100.0f, 0, 0, 0};
        color_ = colorOfModel(1, c, profileFor(1, profile));
        break;
    }
    default: {
        const float c[4] = {sliders_[0]->value() / 100.0f, sliders_[1]->value() / 100.0f,
                            sliders_[2]->value() / 100.0f, sliders_[3]->value() / 100.0f};
        color_ = colorOfModel(3, c, profileFor(3, profile));
        break;
    }
    }
    // When the new colour has no valid QColor, the other views keep showing the previous one.
    if (color_.toQColor().isValid()) {
        updateHexEdit();
        updatePickers();
        updateCurrentSwatch();
    }
}

// The end of the path from the two pickers. They aren't refreshed, being the source, and the new
// colour is built from HSV alone, without the profile of the one it replaces.
void ColorDialog::setNewHsv(int h, int s, int v)
{
    QColor q;
    q.setHsv(h, s, v, 255);
    color_ = ColorExchange(q);
    updateSliders();
    updateHexEdit();
    updateCurrentSwatch();
}

// Text that is no hex number, such as an empty field, leaves color_ as it was. A partial entry
// counts as the number it spells: FF is 0x0000FF, blue. The field itself isn't rewritten, which
// would disturb the typing.
void ColorDialog::onTextChanged(QString text)
{
    bool ok = false;
    const uint v = text.toUInt(&ok, 16);
    if (ok)
        color_ = ColorExchange(QColor::fromRgb(QRgb(0xFF000000u | v)));
    updateSliders();
    updatePickers();
    updateCurrentSwatch();
}

void ColorDialog::onColorSelected(ColorExchange c) { setColor(c); }
void ColorDialog::onColorLabelDoubleClick(ColorExchange c) { setColor(c); }

void ColorDialog::onActiveCell()
{
    // sender() is set only while a signal is being delivered; called directly, this slot changes
    // nothing.
    if (auto* cell = qobject_cast<ColorCell*>(sender()))
        targetCell_ = gridLayout_->indexOf(cell);
}

// Connected by its name in setupForm, so an explicit connect would make it run twice per click.
// The target then moves on, from 15 back to 0, and repeated clicks fill the cells in turn.
void ColorDialog::on_btAddToCustomColors_clicked(bool)
{
    cells_[targetCell_]->setColor(color_);
    targetCell_ = targetCell_ == 15 ? 0 : targetCell_ + 1;
}

void ColorDialog::onEyedropperClicked(bool checked)
{
    // Unchecked by the keyboard: the cursor and the grab end with it, or a stacked override
    // cursor would outlive the dialog.
    if (!checked) {
        stopEyedropper();
        return;
    }
    // Override cursors are stacked, so a second one would need a second restore, and
    // stopEyedropper does just one.
    if (eyedropperActive_)
        return;
    eyedropperActive_ = true;
    QApplication::setOverrideCursor(eyedropCursor_);
    // With the grab, mouse events come to the dialog wherever the pointer is. The release that
    // clicked the button has already gone through the filter with sampling off, so the next
    // release is the one that samples.
    grabMouse();
}

// Can be called at any time, sampling or not. The button is unchecked in either case, and
// setChecked emits no clicked, so this doesn't lead back to onEyedropperClicked.
void ColorDialog::stopEyedropper()
{
    btnSampleEyedrop_->setChecked(false);
    // Restoring without an override of its own would take away a cursor set by other code.
    if (!eyedropperActive_)
        return;
    eyedropperActive_ = false;
    QApplication::restoreOverrideCursor();
    btnSampleEyedrop_->clearFocus();
    releaseMouse();
}

// Reads one pixel at the cursor position from a 1 by 1 grab of the desktop (window 0), then ends
// sampling, so one activation takes one colour.
void ColorDialog::takeScreenColor()
{
    QColor picked;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QPoint at = QCursor::pos();
        const QImage image = screen->grabWindow(0, at.x(), at.y(), 1, 1).toImage();
        if (!image.isNull())
            picked = image.pixelColor(0, 0);
    }
    color_ = ColorExchange(picked);
    setColor(color_);
    stopEyedropper();
}

// Follows the parent chain from the watched object itself upwards. The mode menu passes as well,
// since the dialog is its parent.
bool ColorDialog::passesFilter(QObject* watched) const
{
    for (QObject* o = watched; o; o = o->parent()) {
        if (o == this || o->objectName() == QLatin1String("Navigator"))
            return true;
    }
    return false;
}

bool ColorDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Qt delivers input to the native QWindow first and to the widget after that. A QWindow isn't
    // a child of the dialog, so filtering it would cut off the dialog's own input too. An open
    // popup, such as a menu, also gets its events unhindered.
    if (qobject_cast<QWindow*>(watched) || QApplication::activePopupWidget())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        // Tested before passesFilter, so that a release over the dialog samples just as one
        // elsewhere does.
        if (eyedropperActive_) {
            takeScreenColor();
            return false;
        }
        return !passesFilter(watched);
    case QEvent::MouseButtonPress: {
        if (passesFilter(watched))
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // The interface is reached by a cross cast from QObject, and the cast below takes the
            // object to be a widget: a class that implements IColorExchanger on a QObject must
            // derive from QWidget.
            if (auto* exchanger = dynamic_cast<IColorExchanger*>(watched)) {
                auto* w = static_cast<QWidget*>(watched);
                const QPoint p = w->mapFromGlobal(mouse->globalPos());
                ColorExchange c;
                // A false result means no colour at that point, and color_ stays; the press is
                // consumed either way.
                if (exchanger->colorAt(p.x(), p.y(), c))
                    setColor(c);
            }
        }
        return true;
    }
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::Wheel:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::Shortcut:
        return !passesFilter(watched);
    // Presses and moves on window frames are consumed without asking passesFilter, so windows
    // can't be moved or closed by their frames meanwhile.
    case QEvent::NonClientAreaMouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
        return true;
    // Painting, timers and the like must go through, or the rest of the application would stop
    // redrawing.
    default:
        return false;
    }
}

void ColorDialog::done(int r)
{
    // Closed while sampling (Escape, OK): the application's cursor must not stay an eyedropper.
    stopEyedropper();
    // Sets the result that the destructor reads later, and hides the dialog before the receivers
    // of colorSelected run.
    QDialog::done(r);
    if (r == QDialog::Accepted) {
        // Stored before the signal, so a receiver that asks selectedColor() gets the new colour.
        // After a cancel it is transparent black, while color() still holds the last edit.
        selectedColor_ = color_;
        emit colorSelected(selectedColor_);
    } else {
        selectedColor_ = ColorExchange(QColor(0, 0, 0, 0));
    }
    if (QWidget* p = parentWidget()) {
        QWidget* window = p->window();
        // Deferred to the event loop, after the current call has unwound. With the window as
        // context object, the call is dropped if the window is destroyed first. Activate is looked
        // up by name at run time.
        if (window && window->inherits("Orvex::GUI::PopupDialog"))
            QTimer::singleShot(0, window, [window] { QMetaObject::invokeMethod(window, "Activate"); });
    }
}

void showColorDialog(const ColorExchange& start, QObject* receiver, const QString& title)
{
    // Declared before the dialog and therefore released after it, so the set outlives the dialog.
    std::shared_ptr<ColorSet> set = ColorSet::instance();
    // A receiver that isn't a widget leaves the dialog without a parent but is still connected
    // below.
    ColorDialog dialog(qobject_cast<QWidget*>(receiver));
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    dialog.setColor(start);
    // The string form finds the slot by name at run time, so any QObject class can be the
    // receiver. The argument type must be spelled with its full namespace, as in the declarations.
    if (receiver)
        QObject::connect(&dialog, SIGNAL(colorSelected(Orvex::DataStorage::ColorExchange)), receiver,
                         SLOT(onColorSelected(Orvex::DataStorage::ColorExchange)));
    // Blocks until the dialog is closed; the receiver's slot has run by then, and the settings are
    // written when the dialog goes out of scope.
    dialog.exec();
}

// Both hooks hold a plain function pointer, so showColorDialog has to keep the signature they
// share.
void installColorDialog()
{
    colorButton::colorDialogHook = &showColorDialog;
    ColorWidget::colorDialogHook = &showColorDialog;
}

} // namespace Orvex::GUI
