/*
 * Lets the user choose how automatic colour correction clips shadows and highlights and, where
 * allowed, which of two algorithms it uses. options_ holds the current choice: showOptions copies
 * it into the widgets, and an edit goes the other way, with OnParamChanged_Private reading the
 * widgets back and emitting parametersChanged, so a listener can follow along while the dialog is
 * open. Ask runs it modally and stores the choice in the settings when the user accepts with the
 * defaults box ticked.
 */
#include "filters/adjustments/panels/ACCOptionsDlg.h"

#include "foundation/SettingsGroup.h"
#include "gui/widgets/ApplicationServices.h"
#include "gui/widgets/OrvexSpinBoxDbl.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace Orvex::Document {

namespace {

// Looks texts up under the plain class name; tr() would use the context with the namespaces in
// front.
QString trForm(const char* text)
{
    return QCoreApplication::translate("ACCOptionsDlg", text);
}

GUI::OrvexSpinBoxDbl* clipBox(QWidget* parent, const char* name)
{
    auto* box = new GUI::OrvexSpinBoxDbl(parent);
    box->setObjectName(QLatin1String(name));
    box->setDecimals(2);
    // The fields hold per cent, not fractions: showOptions passes the clips in unscaled, so 0.5
    // appears as 0.50%.
    box->setRange(0, 9.99);
    box->setSingleStep(0.01);
    box->setSuffix(QStringLiteral("%"));
    return box;
}

} // namespace

// Works on its own copy of the options; a null pointer gives the default ones.
ACCOptionsDlg::ACCOptionsDlg(const ACCOptions* options, QWidget* parent, bool allowAlgorithmChoice)
    : QDialog(parent), options_(options ? *options : ACCOptions()), allowAlgorithmChoice_(allowAlgorithmChoice)
{
    setObjectName(QStringLiteral("ACCOptionsDlg"));
    resize(484, 243);
    auto* column = new QVBoxLayout(this);
    gbAlgorithms_ = new QGroupBox(this);
    gbAlgorithms_->setObjectName(QStringLiteral("gbAlgorithms"));
    auto* algorithms = new QVBoxLayout(gbAlgorithms_);
    rbMonochromatic_ = new QRadioButton(gbAlgorithms_);
    rbMonochromatic_->setObjectName(QStringLiteral("rbMonochromatic"));
    rbPerChannel_ = new QRadioButton(gbAlgorithms_);
    rbPerChannel_->setObjectName(QStringLiteral("rbPerChannel"));
    rbPerChannel_->setChecked(true);
    algorithms->addWidget(rbMonochromatic_);
    algorithms->addWidget(rbPerChannel_);
    column->addWidget(gbAlgorithms_);
    groupBox2_ = new QGroupBox(this);
    groupBox2_->setObjectName(QStringLiteral("groupBox_2"));
    auto* clips = new QFormLayout(groupBox2_);
    label4_ = new QLabel(groupBox2_);
    label4_->setObjectName(QStringLiteral("label_4"));
    dsbShadows_ = clipBox(groupBox2_, "dsbShadows");
    label5_ = new QLabel(groupBox2_);
    label5_->setObjectName(QStringLiteral("label_5"));
    dsbHighlights_ = clipBox(groupBox2_, "dsbHighlights");
    clips->addRow(label4_, dsbShadows_);
    clips->addRow(label5_, dsbHighlights_);
    column->addWidget(groupBox2_);
    cbSaveAsDefaults_ = new QCheckBox(this);
    cbSaveAsDefaults_->setObjectName(QStringLiteral("cbSaveAsDefaults"));
    column->addWidget(cbSaveAsDefaults_);
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    column->addWidget(line);
    auto* row = new QHBoxLayout();
    btnRestoreDefaults_ = new QPushButton(this);
    btnRestoreDefaults_->setObjectName(QStringLiteral("btnRestoreDefaults"));
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons_->setObjectName(QStringLiteral("dlgButtons"));
    row->addWidget(btnRestoreDefaults_);
    row->addWidget(buttons_);
    column->addLayout(row);
    retranslate();
    // Filled in before the signals are connected, so building the dialog reports nothing.
    showOptions();
    gbAlgorithms_->setEnabled(allowAlgorithmChoice_);
    gbAlgorithms_->setVisible(allowAlgorithmChoice_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnRestoreDefaults_, &QPushButton::clicked, this, &ACCOptionsDlg::OnRestoreDefaults);
    connect(rbMonochromatic_, &QRadioButton::toggled, this, &ACCOptionsDlg::OnRbAlgParamChanged);
    connect(rbPerChannel_, &QRadioButton::toggled, this, &ACCOptionsDlg::OnRbAlgParamChanged);
    connect(dsbShadows_, &GUI::OrvexSpinBoxDbl::valueChanged, this, &ACCOptionsDlg::OnParamChanged_Private);
    connect(dsbHighlights_, &GUI::OrvexSpinBoxDbl::valueChanged, this, &ACCOptionsDlg::OnParamChanged_Private);
    connect(cbSaveAsDefaults_, &QCheckBox::toggled, this, &ACCOptionsDlg::OnSaveAsDefaults);
    // Measured last, when the texts are set and the algorithm group is hidden if there is no
    // choice, so that the size fits what is really shown.
    resize(sizeHint());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

ACCOptionsDlg::~ACCOptionsDlg() = default;

bool ACCOptionsDlg::Ask(ACCOptions& options, const QString& settingsGroup, QWidget* parent, const char* slot)
{
    ACCOptionsDlg dialog(&options, parent, true);
    // The parent is also the receiver of the live changes, and slot must be a string made by
    // SLOT(), as this is the string form of connect. Changes reported before a Cancel are not
    // taken back here.
    connect(&dialog, SIGNAL(parametersChanged()), parent, slot);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (dialog.saveAsDefaults()) {
        options = dialog.options();
        SettingsGroupRW group = GUI::applicationSettingsGroup(settingsGroup);
        ACCOptions::Write(group, options);
    }
    return true;
}

void ACCOptionsDlg::retranslate()
{
    setWindowTitle(trForm("Auto Color Correction Options"));
    gbAlgorithms_->setTitle(trForm("Algorithms"));
    rbMonochromatic_->setText(trForm("Enhance Monochromatic Contrast"));
    rbPerChannel_->setText(trForm("Enhance Per Channel Contrast"));
    // The doubled ampersand shows as a single one; alone it would mark a shortcut key.
    groupBox2_->setTitle(trForm("Target Colors && Clipping"));
    label4_->setText(trForm("Shadows clip"));
    label5_->setText(trForm("Highlights clip"));
    cbSaveAsDefaults_->setText(trForm("Save as defaults"));
    btnRestoreDefaults_->setText(trForm("Restore Defaults"));
}

void ACCOptionsDlg::showOptions()
{
    {
        // Blocked because a change in one box makes OnParamChanged_Private read both. If the
        // highlights box still held 1.0 while options_ had 0.2, setting the shadows would store
        // 1.0 in options_ before the next line could show the 0.2.
        const QSignalBlocker a(dsbShadows_), b(dsbHighlights_);
        dsbShadows_->setValue(double(options_.ShadowsClip));
        dsbHighlights_->setValue(double(options_.HighlightsClip));
    }
    // The clips first: a radio button that changes reports them.
    if (options_.Algorithm == 1)
        rbMonochromatic_->setChecked(true);
    else
        rbPerChannel_->setChecked(true);
    const QSignalBlocker c(cbSaveAsDefaults_);
    cbSaveAsDefaults_->setChecked(saveAsDefaults_);
}

void ACCOptionsDlg::OnParamChanged_Private()
{
    // 1 is the monochromatic button and 2 the per-channel one. Without a choice the result is 2,
    // even if the dialog was opened with 1.
    options_.Algorithm = (!allowAlgorithmChoice_ || rbPerChannel_->isChecked()) ? 2 : 1;
    options_.ShadowsClip = float(dsbShadows_->value());
    options_.HighlightsClip = float(dsbHighlights_->value());
    emit parametersChanged();
}

void ACCOptionsDlg::OnRbAlgParamChanged(bool checked)
{
    // Switching makes both radio buttons emit toggled, one going off and one coming on; reacting
    // to the latter alone gives one report per switch.
    if (checked)
        OnParamChanged_Private();
}

void ACCOptionsDlg::OnSaveAsDefaults()
{
    saveAsDefaults_ = cbSaveAsDefaults_->isChecked();
}

// Changes only this dialog; the stored defaults stay as they are until a dialog is accepted with
// the box ticked.
void ACCOptionsDlg::OnRestoreDefaults()
{
    options_ = ACCOptions();
    saveAsDefaults_ = false;
    showOptions();
}

void ACCOptionsDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Reports the starting values without waiting for an edit, so a listener can apply them at
    // once. Queued, it runs from the event loop after the show has been handled, and not at all if
    // the dialog is gone by then.
    QTimer::singleShot(0, this, &ACCOptionsDlg::OnParamChanged_Private);
}

void ACCOptionsDlg::changeEvent(QEvent* event)
{
    // Texts set in the constructor do not follow a language switch by themselves.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

} // namespace Orvex::Document
