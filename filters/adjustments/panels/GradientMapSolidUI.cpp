/*
 * Builds the controls of a solid gradient map panel and links three views of one gradient: the
 * record params_, the strip editor and the library. start() creates and connects the widgets,
 * takes the layer's parameters and then shows them. An edit in one view is compared with the
 * record, stored, passed to the other views with their signals blocked, and reported once through
 * changed(). The smoothness is held twice, as params_.smoothness and as the gradient's own smooth
 * value, and the slots that change it write both.
 */
#include "filters/adjustments/panels/GradientMapSolidUI.h"

#include "document_ui/presets/PresetsUI.h"
#include "gui/colour/GradientEdit.h"
#include "gui/colour/GradientLibrary.h"
#include "gui/styles/StyleIcons.h"
#include "gui/widgets/Param.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Orvex::Document {

using DataStorage::GradientData;

namespace {

QString trForm(const char* text)
{
    return QCoreApplication::translate("GradientMapSolid", text);
}

} // namespace

Presets* GradientMapSolidUI::presetsList()
{
    return Presets_GradientMapSolidUI::instance();
}

GradientMapSolidUI::GradientMapSolidUI(AdjustLayer* layer) : RecordPanel(layer) {}

void GradientMapSolidUI::buildForm(QVBoxLayout* column)
{
    auto* libraryBox = new QVBoxLayout();
    libraryBox->setObjectName(QStringLiteral("verticalLayout_4"));
    libraryBox->setSpacing(2);
    libraryBox->setContentsMargins(7, 2, 7, 6);
    library_ = new GUI::GradientLibrary(this);
    library_->setMinimumSize(100, 100);
    libraryBox->addWidget(library_);
    column->addLayout(libraryBox);
    auto* editRow = new QHBoxLayout();
    editRow->setObjectName(QStringLiteral("gradientEditHLayout"));
    editRow->setSpacing(4);
    editRow->setContentsMargins(7, 0, 7, 6);
    reverse_ = new QToolButton(this);
    reverse_->setObjectName(QStringLiteral("btnReverse"));
    reverse_->setMinimumSize(28, 28);
    reverse_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A plain push button: each click reverses once and leaves no pressed state. The bool that
    // clicked carries is therefore always false, and OnInverseChanged() ignores it.
    reverse_->setCheckable(false);
    reverse_->setToolTip(QCoreApplication::translate("Gradient", "Reverse Gradient"));
    Style::setShapeAndIcon(reverse_, "DocumentFilters/Gradient/reverse_gradient", "ToolButton");
    editor_ = new GUI::GradientEdit(this);
    editor_->setObjectName(QStringLiteral("gradientEdit"));
    editor_->setMinimumSize(100, 29);
    editor_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    editRow->addWidget(reverse_);
    editRow->addWidget(editor_);
    column->addLayout(editRow);
    auto* bottom = new QVBoxLayout();
    bottom->setObjectName(QStringLiteral("verticalLayout_3"));
    bottom->setSpacing(2);
    bottom->setContentsMargins(7, 0, 7, -1);
    vSmoothness_ = new GUI::Param(this);
    vSmoothness_->setObjectName(QStringLiteral("vSmoothness"));
    cbUseAlpha_ = new QCheckBox(this);
    cbUseAlpha_->setObjectName(QStringLiteral("cbUseAlpha"));
    cbUseAlpha_->setIconSize(QSize(0, 0));
    bottom->addWidget(vSmoothness_);
    bottom->addWidget(cbUseAlpha_);
    column->addLayout(bottom);
    column->addStretch();
}

void GradientMapSolidUI::retranslate()
{
    setWindowTitle(trForm("GradientMapSolid"));
    // The smoothness control stands for the whole form: before start() has built it there is
    // nothing to label but the window.
    if (!vSmoothness_)
        return;
    vSmoothness_->setText(trForm("Smoothness"));
    cbUseAlpha_->setText(trForm("Use alpha gradient"));
}

void GradientMapSolidUI::start(WorkSpace* ws)
{
    QVBoxLayout* column = beginStart(ws, QCoreApplication::translate("Adjustments", "GradientMapSolid"));
    buildForm(column);
    retranslate();
    PresetsUI::SetupPresets(presetsUI(), presetsList(), this, SLOT(Preset_Activated(QString)),
                            SLOT(Preset_GetParams(Orvex::Document::Presets::Preset::ptr_t&)), nullptr);
    // Set before the connection and before the record is shown, so a stored value up to 100 fits
    // and setting the range reaches no slot.
    vSmoothness_->setRange(0, 100);
    connect(vSmoothness_, &GUI::Param::valueChanged, this, &GradientMapSolidUI::OnSmoothnessChanged);
    connect(cbUseAlpha_, &QCheckBox::clicked, this, &GradientMapSolidUI::OnAlphaBoxClicked);
    connect(editor_, &GUI::GradientEdit::dataChanged, this, &GradientMapSolidUI::OnDataChanged);
    connect(library_, &GUI::GradientLibrary::GradientSelected, this, &GradientMapSolidUI::OnLibraryItemChanged);
    connect(library_, &GUI::GradientLibrary::LibraryChanged, this, &GradientMapSolidUI::SaveGradientGalleryState);
    connect(reverse_, &QToolButton::clicked, this, &GradientMapSolidUI::OnInverseChanged);
    connect(this, &GradientMapSolidUI::DefferedUpdate, this, &GradientMapSolidUI::OnLayerInvalidate);
    takeLayerParams();
    library_->Update();
    UpdateControls();
}

// Shows the whole record. Every control is blocked while it is set, otherwise the rounded
// smoothness or the gradient just shown could come back through the slots as an edit.
void GradientMapSolidUI::UpdateControls()
{
    {
        const QSignalBlocker blocked(vSmoothness_);
        // Rounded for display only: a stored 37.6 shows as 38 and stays 37.6 in the record.
        vSmoothness_->setValue(int(std::lround(params_.smoothness)));
    }
    {
        const QSignalBlocker blocked(cbUseAlpha_);
        cbUseAlpha_->setChecked(params_.useAlpha);
    }
    {
        const QSignalBlocker blocked(editor_);
        editor_->setGradient(params_.gradient);
    }
    const QSignalBlocker blocked(library_);
    library_->setGradient(params_.gradient);
}

void GradientMapSolidUI::OnSmoothnessChanged(int value)
{
    if (std::fabs(params_.smoothness - float(value)) <= 1e-6f)
        return;
    params_.smoothness = float(value);
    // Keeps the gradient's copy in step: moving the control from 40 to 55 stores 55.0 in the
    // record and 55 in the gradient. The library then gets a gradient with the new smoothness.
    params_.gradient.smooth = int(params_.smoothness);
    {
        const QSignalBlocker blocked(library_);
        library_->setGradient(params_.gradient);
    }
    changed();
}

void GradientMapSolidUI::OnAlphaBoxClicked(bool checked)
{
    if (checked == params_.useAlpha)
        return;
    params_.useAlpha = checked;
    changed();
}

void GradientMapSolidUI::OnDataChanged()
{
    // Only the stops are compared and copied, so the smoothness in the record survives an edit in
    // the strip. The editor already shows the new stops; only the library has to be told.
    if (GradientData::sameStops(editor_->gradient.stops, params_.gradient.stops))
        return;
    params_.gradient.stops = editor_->gradient.stops;
    {
        const QSignalBlocker blocked(library_);
        library_->setGradient(params_.gradient);
    }
    changed();
}

void GradientMapSolidUI::OnLibraryItemChanged(int id)
{
    if (!library_)
        return;
    const GradientData picked = library_->gradientById(id);
    // The smoothness is checked in both places because they can differ: with 37.6 in the record
    // and 37 in the gradient, picking that same gradient still counts as a change and sets the
    // record to 37.0.
    if (GradientData::sameStops(picked.stops, params_.gradient.stops) &&
        picked.smooth == params_.gradient.smooth && params_.smoothness == float(picked.smooth))
        return;
    params_.gradient = picked;
    params_.smoothness = float(picked.smooth);
    {
        const QSignalBlocker blocked(editor_);
        editor_->setGradient(picked);
    }
    UpdateControls();
    changed();
}

void GradientMapSolidUI::OnInverseChanged(bool)
{
    auto& stops = params_.gradient.stops;
    // Both steps are needed. Stops at 0, 0.3 and 1 are first put in the order 1, 0.3, 0 and then
    // mirrored to 0, 0.7 and 1, so ascending stops stay ascending. Mirroring alone would leave
    // them in descending order.
    std::reverse(stops.begin(), stops.end());
    for (DataStorage::GradientStop& stop : stops)
        stop.position = 1.0f - stop.position;
    // The record was changed directly, so both the editor and the library have to be refreshed
    // from it.
    UpdateControls();
    changed();
}

void GradientMapSolidUI::SaveGradientGalleryState()
{
    // A public slot, so it can be called before start() has created the library; then it does
    // nothing.
    if (library_)
        library_->saveState();
}

} // namespace Orvex::Document
