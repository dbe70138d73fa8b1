// The retouching filter's settings: the algorithm, the three engines' parameters, the stroke
// options, the express flag, the panel mode and every palette entry's option values, with the panel
// slots that change them and the numbered options the main window reads and sets.

#include "filters/adjustments/detail/SettingsValues.h"
#include "filters/retouch/Pentimore.h"
#include "filters/retouch/RunMessages.h"

#include "foundation/SettingsGroup.h"
#include "foundation/SettingsNumbers.h"
#include "gpu/viewport/FastViewport.h"
#include "gui/widgets/OrvexParam.h"
#include "gui/widgets/PowerParam.h"
#include "restore/engines/core_ai/PentimoreCore_ai.h"
#include "restore/engines/core_v3/PentimoreCore_v3.h"
#include "view/ImageWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace Orvex::Document::Filters {

using Document::detail::readStoredInt;

namespace {

// The setter's class and value type are named at the call, so a base class's setter serves a
// derived widget: setChecked is called through QAbstractButton for a QCheckBox. The block keeps a
// value written by code from coming back through the panel slots as if the user had entered it.
template <class W, class V>
void writeBlocked(W* widget, const V& value, void (W::*set)(V))
{
    if (!widget)
        return;
    QSignalBlocker block(widget);
    (widget->*set)(value);
}

// An int option's stored double that is no int would reach the control through an undefined
// conversion: no finite number gives the default, a giant the int's end, which the range clamps.
QVariant storedToolValue(const QVariant& stored, const QVariant& defaultValue)
{
    // Options of other types pass as stored. A missing key needs no case of its own: the caller
    // has already put the default in its place.
    if (defaultValue.type() != QVariant::Int)
        return stored;
    return storedInt(stored, defaultValue.toInt());
}

// Picks the entry by its data, not its position. Data that no entry carries gives index -1, which
// leaves the combo without a selection.
void selectByData(QComboBox* combo, int data)
{
    QSignalBlocker block(combo);
    combo->setCurrentIndex(combo->findData(data));
}

} // namespace

// Meant to run once per panel: the connections are plain and the scale entries are appended, so a
// second run on the same widgets would double both. Ranges and entries are set before the slots
// are connected, so setting them up stores nothing; the values come last.
void Pentimore::wirePanelSettings()
{
    Ui::PentimoreUIClass& f = form_;
    f.vBoundExpand->setRange(1, 200, 50);
    f.vBoundExpand->setSuffixText(QStringLiteral("%"));
    f.vBoundExpand->setText(QCoreApplication::translate("Fill", "Content Expand"));
    f.vBoundExpand->setToolTip(QCoreApplication::translate("Fill", "Content Expand_HINT"));
    f.vMaskBluring->setRange(0, 50);
    f.vMaskBluring->setSuffixText(QStringLiteral("%"));
    // The data is what typeScale holds, and it does not follow the position: typeScale 2 is the
    // third entry and typeScale 1 the fourth. Reading and writing therefore go through currentData
    // and findData, never the index.
    f.vScaleMethod->addItem(QCoreApplication::translate("Fill", "Bicubic"), -1);
    f.vScaleMethod->addItem(QCoreApplication::translate("VellicorUI", "PHOTO"), 0);
    f.vScaleMethod->addItem(QCoreApplication::translate("VellicorUI", "UNI"), 2);
    f.vScaleMethod->addItem(QCoreApplication::translate("VellicorUI", "HARD"), 1);
    f.NN_label->setText(QCoreApplication::translate("Fill", "Scale method"));
    f.NN_label->setToolTip(QCoreApplication::translate("Fill", "Scale method_HINT"));
    f.vScaleMethod->setToolTip(QCoreApplication::translate("Fill", "Scale method_HINT"));
    setBrushShapeTexts();
    f.trkSearch->setRange(10, 70);
    f.trkCompare->setRange(2, 20);
    f.trkEpsilon->setRange(1, 25);
    f.ns_PatchSize->setRange(1, 16);
    f.ns_NumPoints->setRange(1, 50);
    f.ns_SRegion->setRange(16, 250);

    connect(f.comboStyleMode, qOverload<int>(&QComboBox::currentIndexChanged), this, &Pentimore::OnUseAlgChanged);
    connect(f.vBoundExpand, &GUI::PowerParam::valueChanged, this, &Pentimore::OnFilterValueChanged);
    for (GUI::OrvexParam* p : {f.vMaskBluring, f.trkSearch, f.trkCompare, f.trkEpsilon, f.ns_PatchSize,
                               f.ns_NumPoints, f.ns_SRegion})
        connect(p, qOverload<int>(&GUI::OrvexParam::valueChanged), this, &Pentimore::OnFilterValueChanged);
    // activated comes only from a choice by the user, so entries added or selected by code never
    // reach the slot.
    connect(f.vScaleMethod, qOverload<int>(&QComboBox::activated), this, &Pentimore::OnFilterValueChanged);
    connect(f.chkCoarsening, &QCheckBox::toggled, this, &Pentimore::OnFilterValueChanged);
    connect(f.ns_levinten, &QCheckBox::toggled, this, &Pentimore::OnFilterValueChanged);
    // Qt calls the receivers in the order they were connected: the defaults are already restored
    // when SetDefaultsClicked is reached.
    for (QPushButton* b : {f.btnDefaults, f.btnDefaults_2, f.btnDefaults_3}) {
        connect(b, &QPushButton::clicked, this, &Pentimore::OnSetDefaults);
        connect(b, &QPushButton::clicked, this, &Pentimore::SetDefaultsClicked);
    }
    {
        QSignalBlocker a(f.btnShowStroke), b(f.toolsPenAlpha), c(f.chkToolPanel);
        f.btnShowStroke->setChecked(showStrokes);
        // 0.2 and 1.0 are also the limits LoadSettings clamps a stored opacity to; change them
        // together.
        f.toolsPenAlpha->setRange(20, 100, 0.2, 1.0);
        f.toolsPenAlpha->setValue(strokeOpacity);
        f.chkToolPanel->setChecked(showToolPanel);
    }
    connect(f.btnShowStroke, &QCheckBox::toggled, this, &Pentimore::OnOptionValueChanged);
    connect(f.toolsPenAlpha, qOverload<int>(&GUI::OrvexParam::valueChanged), this, &Pentimore::OnOptionValueChanged);
    connect(f.chkToolPanel, &QCheckBox::toggled, this, &Pentimore::OnOptionValueChanged);
    f.widgetInnerCtrl->setVisible(panelMode_ == 1);
    if (panelMode_ == 1) {
        connect(f.buttonBox, &QDialogButtonBox::accepted, this, &Pentimore::OnCalcResultSlot);
        connect(f.buttonBox, &QDialogButtonBox::rejected, this, &Pentimore::OnExitCanceled);
    }
    UpdateFilterWidgets();
}

// Without a panel only the mode is kept, and wirePanelSettings applies it when the panel is set
// up. With a panel the buttons are wired again here.
void Pentimore::SetToolMode(int mode)
{
    if (mode == panelMode_)
        return;
    panelMode_ = mode;
    if (!panel_)
        return;
    form_.widgetInnerCtrl->setVisible(mode == 1);
    // Plain connections add up, so the old ones go first; otherwise one click could run the
    // calculation twice. Disconnecting what was never connected does nothing, so this holds for a
    // change between any two modes.
    disconnect(form_.btnRun, &QToolButton::clicked, this, &Pentimore::OnCalcResultSlot);
    disconnect(form_.buttonBox, &QDialogButtonBox::accepted, this, &Pentimore::OnCalcResultSlot);
    disconnect(form_.buttonBox, &QDialogButtonBox::rejected, this, &Pentimore::OnExitCanceled);
    if (mode == 1) {
        connect(form_.btnRun, &QToolButton::clicked, this, &Pentimore::OnCalcResultSlot);
        connect(form_.buttonBox, &QDialogButtonBox::accepted, this, &Pentimore::OnCalcResultSlot);
        connect(form_.buttonBox, &QDialogButtonBox::rejected, this, &Pentimore::OnExitCanceled);
    }
}

void Pentimore::OnUseAlgChanged()
{
    // The position itself is the algorithm's number, so the entries' order in the combo must match
    // the Algorithm values. LoadSettings relies on the same when it sets the index.
    SetAlgorithm(form_.comboStyleMode->currentIndex());
}

// Stores the algorithm and fits the panel, the exclusion overlay and the palette to it. It does
// not move the combo: a caller other than the combo's own slot has to set that itself, as
// LoadSettings does. SetOldAlgClicked is emitted once on either way out, even when the value is
// the same as before.
void Pentimore::SetAlgorithm(int value)
{
    algorithm_ = value;
    if (panel_) {
        form_.grpOldStyle->setVisible(value == AlgorithmSmallDetails);
        form_.grpNewStyle->setVisible(value == AlgorithmGeneralProcessing);
        // Any number that is neither of the other two counts as the AI engine, as it does in
        // OnFilterValueChanged and OnSetDefaults, so one parameter group is shown whatever the
        // settings held.
        form_.grpAI_Style->setVisible(value != AlgorithmSmallDetails && value != AlgorithmGeneralProcessing);
        showEngineAvailability();
    }
    GPU::FastViewport* v = window_ ? window_->mainViewport() : nullptr;
    // Exclusion strokes count only in General Processing. applyOverlayOptions tests the same pair
    // of conditions; keep the two alike.
    if (v && v->IsConnected(exclusionOverlay_.get()))
        v->setSourceVisible(exclusionOverlay_.get(), showStrokes && value == AlgorithmGeneralProcessing, true);
    ToolEntry* exclusion = toolEntryById(2);
    if (ToolEntry* current = currentToolEntry()) {
        if (current->id == 1)
            form_.toolsProtectBlue->setVisible(value == AlgorithmGeneralProcessing);
        if (current->id == 3)
            form_.toolsEraseMode->setVisible(value == AlgorithmGeneralProcessing);
        // The exclusion tool is in use but the new algorithm has no place for it. The first
        // palette entry takes over before the action is disabled, so the current tool is never a
        // disabled one; that entry must exist and must not be the exclusion tool itself.
        if (current->id == 2 && value != AlgorithmGeneralProcessing) {
            // setChecked emits toggled but not triggered, so the palette's handler has to be
            // called by hand. The same pair of steps stands wherever code changes the tool.
            tools_.front().action->setChecked(true);
            OnToolPaletteTriggered(tools_.front().action);
            if (exclusion)
                exclusion->action->setEnabled(false);
            emit SetOldAlgClicked();
            return;
        }
    }
    if (exclusion)
        exclusion->action->setEnabled(value == AlgorithmGeneralProcessing);
    emit SetOldAlgClicked();
}

// Asks for the engine's state afresh at each call: after every change of algorithm and after a
// change of language, so the reason shown matches both.
void Pentimore::showEngineAvailability()
{
    if (!panel_)
        return;
    QString reason;
    const bool available = engineAvailable(AlgorithmContentAware, reason);
    form_.aiUnavailable->setText(reason);
    form_.aiUnavailable->setVisible(!available);
    // The other parameters stay editable: they are kept for when a runtime is installed.
    const int index = form_.comboStyleMode->findData(int(AlgorithmContentAware));
    // The empty variant takes away the tooltip left by an earlier failure once the engine is
    // available.
    if (index >= 0)
        form_.comboStyleMode->setItemData(index, available ? QVariant() : QVariant(reason), Qt::ToolTipRole);
}

// One slot serves all the parameter controls. It does not ask which one changed but reads the
// whole group of the current algorithm, so those controls must already show the stored values; the
// other two engines' parameters are left alone.
void Pentimore::OnFilterValueChanged()
{
    if (!panel_)
        return;
    const Ui::PentimoreUIClass& f = form_;
    if (algorithm_ == AlgorithmSmallDetails) {
        // Starting from the current set keeps any field that has no control here. The AI branch
        // does the same.
        PentimoreCoreV3Params p = PentimoreCoreV3Params::current();
        p.search = f.trkSearch->value();
        p.compare = f.trkCompare->value();
        p.variance = f.trkEpsilon->value();
        PentimoreCoreV3Params::setCurrent(p);
    } else if (algorithm_ == AlgorithmGeneralProcessing) {
        restore_.coarsening = f.chkCoarsening->isChecked();
        restore_.params.patchSize = f.ns_PatchSize->value();
        restore_.params.numPoints = f.ns_NumPoints->value();
        restore_.params.sRegion = f.ns_SRegion->value();
        restore_.params.levinten = f.ns_levinten->isChecked();
    } else {
        PentimoreCoreAiParams p = PentimoreCoreAiParams::current();
        p.boundExpand = f.vBoundExpand->value();
        p.maskBluring = f.vMaskBluring->value();
        p.typeScale = f.vScaleMethod->currentData().toInt();
        PentimoreCoreAiParams::setCurrent(p);
    }
}

// Resets only the current algorithm's parameters; the other two engines keep theirs. In panel mode
// 1 the opacity and the options panel flag are reset too, while showStrokes is left as it is.
// Without a panel nothing is reset.
void Pentimore::OnSetDefaults()
{
    if (!panel_)
        return;
    if (algorithm_ == AlgorithmSmallDetails)
        PentimoreCoreV3Params::setCurrent(PentimoreCoreV3Params());
    else if (algorithm_ == AlgorithmGeneralProcessing) {
        restore_.coarsening = true;
        restore_.params = PentimoreCoreParams();
    } else
        PentimoreCoreAiParams::setCurrent(PentimoreCoreAiParams());
    UpdateFilterWidgets();
    if (panelMode_ == 1) {
        showToolPanel = false;
        strokeOpacity = 0.6;
        UpdateOptionWidgets();
    }
}

// Fills the controls of all three engines, hidden groups included, so a later change of algorithm
// needs no refill. The blocked writes matter most for restore_, which is read live. Say it holds
// patch size 3 and 5 points while the controls still show 9 and 20: an unblocked write of the 3
// would run OnFilterValueChanged, which would put the old 20 back into numPoints before its
// control was written.
void Pentimore::UpdateFilterWidgets()
{
    if (!panel_)
        return;
    const Ui::PentimoreUIClass& f = form_;
    const PentimoreCoreAiParams ai = PentimoreCoreAiParams::current();
    const PentimoreCoreV3Params v3 = PentimoreCoreV3Params::current();
    writeBlocked<GUI::PowerParam, int>(f.vBoundExpand, ai.boundExpand, &GUI::PowerParam::setIntValue);
    writeBlocked<GUI::OrvexParam, int>(f.vMaskBluring, ai.maskBluring, &GUI::OrvexParam::setIntValue);
    selectByData(f.vScaleMethod, ai.typeScale);
    writeBlocked<GUI::OrvexParam, int>(f.trkSearch, v3.search, &GUI::OrvexParam::setIntValue);
    writeBlocked<GUI::OrvexParam, int>(f.trkCompare, v3.compare, &GUI::OrvexParam::setIntValue);
    writeBlocked<GUI::OrvexParam, int>(f.trkEpsilon, v3.variance, &GUI::OrvexParam::setIntValue);
    writeBlocked<QAbstractButton, bool>(f.chkCoarsening, restore_.coarsening, &QAbstractButton::setChecked);
    writeBlocked<GUI::OrvexParam, int>(f.ns_PatchSize, restore_.params.patchSize, &GUI::OrvexParam::setIntValue);
    writeBlocked<GUI::OrvexParam, int>(f.ns_NumPoints, restore_.params.numPoints, &GUI::OrvexParam::setIntValue);
    writeBlocked<GUI::OrvexParam, int>(f.ns_SRegion, restore_.params.sRegion, &GUI::OrvexParam::setIntValue);
    writeBlocked<QAbstractButton, bool>(f.ns_levinten, restore_.params.levinten, &QAbstractButton::setChecked);
}

// Sends the stroke options to the main viewport; the flags say which of them changed. An overlay
// is touched only while it is connected there, and the opacity goes to the selection overlay
// alone.
void Pentimore::applyOverlayOptions(bool visibility, bool opacity)
{
    GPU::FastViewport* v = window_ ? window_->mainViewport() : nullptr;
    if (!v)
        return;
    if (visibility && v->IsConnected(exclusionOverlay_.get()))
        v->setSourceVisible(exclusionOverlay_.get(), showStrokes && algorithm_ == AlgorithmGeneralProcessing, true);
    if (visibility && v->IsConnected(selectionOverlay_.get()))
        v->setSourceVisible(selectionOverlay_.get(), showStrokes, true);
    if (opacity && v->IsConnected(selectionOverlay_.get()))
        v->setSourceOpacity(selectionOverlay_.get(), float(strokeOpacity), true);
}

// Acts only for a tool that has options. For one without, the group's visibility stays as it was,
// whatever the flag says.
void Pentimore::showToolOptionsGroup()
{
    const ToolEntry* e = currentToolEntry();
    if (panel_ && e && !e->options.empty())
        form_.grpToolsOption->setVisible(showToolPanel);
}

// The way from the controls to the members; UpdateOptionWidgets goes the other way. All three
// values are read, but the overlays get only what the sending control stands for. sender() is null
// outside a signal, so a direct call would leave the overlays unchanged.
void Pentimore::OnOptionValueChanged()
{
    if (!panel_)
        return;
    showStrokes = form_.btnShowStroke->isChecked();
    strokeOpacity = form_.toolsPenAlpha->doubleValue();
    showToolPanel = form_.chkToolPanel->isChecked();
    const QObject* s = sender();
    applyOverlayOptions(s == form_.btnShowStroke, s == form_.toolsPenAlpha);
    showToolOptionsGroup();
}

// The writes are blocked, so OnOptionValueChanged does not run and the overlays are brought up to
// date here, both visibility and opacity. That part also works without a panel.
void Pentimore::UpdateOptionWidgets()
{
    if (panel_) {
        writeBlocked<QAbstractButton, bool>(form_.btnShowStroke, showStrokes, &QAbstractButton::setChecked);
        // Unblocked, this write would run OnOptionValueChanged, which reads the panel check box
        // before it is written below: a showToolPanel just set to true would be turned back to
        // false by the box's old state.
        QSignalBlocker block(form_.toolsPenAlpha);
        form_.toolsPenAlpha->setValue(strokeOpacity);
        writeBlocked<QAbstractButton, bool>(form_.chkToolPanel, showToolPanel, &QAbstractButton::setChecked);
    }
    applyOverlayOptions(true, true);
    showToolOptionsGroup();
}

// Numbers and types are the ones SetOption takes. An unknown number, 2 among them, gives an
// invalid variant, which SetOption refuses.
QVariant Pentimore::GetOption(int number) const
{
    switch (number) {
    case 1: return express;
    case 3: return showStrokes;
    case 4: return strokeOpacity;
    case 5: return showToolPanel;
    default: return QVariant();
    }
}

// The type must match exactly, with no conversion: an int 1 is refused both for a flag and for the
// opacity. False means that nothing was changed.
bool Pentimore::SetOption(int number, const QVariant& value)
{
    if (!value.isValid())
        return false;
    const bool isBool = value.userType() == QMetaType::Bool;
    switch (number) {
    // Express mode touches no stroke option, so this case returns by itself instead of going on to
    // UpdateOptionWidgets.
    case 1: {
        if (!isBool)
            return false;
        express = value.toBool();
        if (panel_) {
            form_.grpCoreOption->setVisible(!express);
            form_.grpCoreOption_2->setVisible(!express);
        }
        for (ToolEntry& e : tools_)
            if (e.expressHidden)
                e.action->setVisible(!express);
        // The loop above may have hidden the tool in use. The first entry then takes over, so it
        // must be one that express mode does not hide.
        if (ToolEntry* current = currentToolEntry())
            if (!current->action->isVisible()) {
                tools_.front().action->setChecked(true);
                OnToolPaletteTriggered(tools_.front().action);
            }
        return true;
    }
    case 3:
        if (!isBool)
            return false;
        showStrokes = value.toBool();
        break;
    case 4:
        if (value.userType() != QMetaType::Double || !std::isfinite(value.toDouble()))
            return false;
        strokeOpacity = value.toDouble();
        break;
    case 5:
        if (!isBool)
            return false;
        showToolPanel = value.toBool();
        break;
    default:
        return false;
    }
    // Cases 3 to 5 only store the value; the controls and overlays follow here.
    UpdateOptionWidgets();
    return true;
}

// The order matters. Defaults come first, because a missing opacity or panel flag falls back on
// the member's present value. The algorithm comes before the tools, because SetAlgorithm may
// change the current tool and enables or disables the exclusion entry. The tool is chosen last,
// once every entry has its option values.
void Pentimore::LoadSettings(const SettingsGroupRO& group, bool)
{
    OnSetDefaults();
    // The key holds either a flag or a number: true means Small Details, false General Processing,
    // and a number is the algorithm itself. A missing key gives General Processing.
    const QVariant alg = group.value(QStringLiteral("UseOldAlg"));
    if (alg.isNull())
        algorithm_ = AlgorithmGeneralProcessing;
    else if (alg.userType() == QMetaType::Bool)
        algorithm_ = alg.toBool() ? AlgorithmSmallDetails : AlgorithmGeneralProcessing;
    else
        algorithm_ = readStoredInt(group, QStringLiteral("UseOldAlg"), AlgorithmGeneralProcessing);
    if (panel_) {
        // Blocked so that the combo's slot does not call SetAlgorithm as well. The call below is
        // needed in any case: there may be no panel, or the index may not change and so send no
        // signal.
        QSignalBlocker block(form_.comboStyleMode);
        form_.comboStyleMode->setCurrentIndex(algorithm_);
    }
    SetAlgorithm(algorithm_);

    const SettingsGroupRO v3g(group, QStringLiteral("Filter_v3"));
    PentimoreCoreV3Params v3;
    // The fallbacks are written out here, while OnSetDefaults takes its values from the parameter
    // types' constructors. A changed default must be changed in both, or a reset and a load from
    // an empty group would differ.
    v3.search = readStoredInt(v3g, QStringLiteral("Search"), 20);
    v3.compare = readStoredInt(v3g, QStringLiteral("Compare"), 12);
    v3.variance = readStoredInt(v3g, QStringLiteral("Variance"), 7);
    PentimoreCoreV3Params::setCurrent(v3);
    const SettingsGroupRO pg(group, QStringLiteral("Filter"));
    restore_.coarsening = pg.value(QStringLiteral("Coarsening"), true).toBool();
    restore_.params.patchSize = readStoredInt(pg, QStringLiteral("PatchSize"), 3);
    restore_.params.numPoints = readStoredInt(pg, QStringLiteral("NumPoints"), 5);
    restore_.params.sRegion = readStoredInt(pg, QStringLiteral("SRegion"), 100);
    restore_.params.levinten = pg.value(QStringLiteral("levinten"), false).toBool();
    const SettingsGroupRO aig(group, QStringLiteral("Filter_ai"));
    // Unlike the v3 set above, this one starts from the current values, so a field that is not
    // read here keeps what it had.
    PentimoreCoreAiParams ai = PentimoreCoreAiParams::current();
    ai.boundExpand = readStoredInt(aig, QStringLiteral("BoundExpand"), 25);
    ai.maskBluring = readStoredInt(aig, QStringLiteral("MaskBluring"), 0);
    ai.typeScale = readStoredInt(aig, QStringLiteral("TypeScale"), -1);
    PentimoreCoreAiParams::setCurrent(ai);
    UpdateFilterWidgets();

    const SettingsGroupRO tg(group, QStringLiteral("Tools"));
    // NaN would pass the clamp; an infinity, "nan" or "inf" is no opacity either.
    const double alpha = tg.value(QStringLiteral("PenAlpha"), strokeOpacity).toDouble();
    // A stored 0.05 becomes 0.2 and a stored 3 becomes 1.0; a value that is not finite leaves the
    // opacity as it was.
    strokeOpacity = std::isfinite(alpha) ? std::clamp(alpha, 0.2, 1.0) : strokeOpacity;
    showToolPanel = tg.value(QStringLiteral("ShowPanel"), showToolPanel).toBool();
    if (panel_) {
        QSignalBlocker a(form_.toolsPenAlpha), b(form_.chkToolPanel);
        form_.toolsPenAlpha->setValue(strokeOpacity);
        form_.chkToolPanel->setChecked(showToolPanel);
    }
    QAction* current = nullptr;
    for (ToolEntry& e : tools_) {
        if (e.text.isEmpty())
            continue;
        // The entry's text names its subgroup, and an option's object name is its key. Changing
        // either one cuts the entry off from the values already stored. An entry without text has
        // no group and is skipped, here and in SaveSettings.
        const SettingsGroupRO eg(tg, e.text);
        const bool isCurrent = eg.value(QStringLiteral("isCurrent"), false).toBool();
        e.action->setChecked(isCurrent);
        if (isCurrent)
            current = e.action;
        // Only the entry's own value is set; the widget is not written. One widget can serve
        // several tools, as toolsOpacity does for 10 and 11, so the values are kept per entry.
        for (ToolOption& o : e.options)
            if (o.widget)
                o.currentValue = storedToolValue(eg.value(o.widget->objectName(), o.defaultValue), o.defaultValue);
    }
    // No entry was marked, as with empty settings, so the first one is taken. If several were
    // marked, the last one found is current.
    if (!current) {
        current = tools_.front().action;
        current->setChecked(true);
    }
    OnToolPaletteTriggered(current);
}

// Writes the keys LoadSettings reads; a new setting needs a line in both. The express flag and
// showStrokes are in neither.
void Pentimore::SaveSettings(SettingsGroupRW& group, bool)
{
    // Written as a number, whichever form was loaded.
    group.setValue(QStringLiteral("UseOldAlg"), algorithm_);
    SettingsGroupRW v3g(group, QStringLiteral("Filter_v3"));
    v3g.remove(QString());
    const PentimoreCoreV3Params v3 = PentimoreCoreV3Params::current();
    v3g.setValue(QStringLiteral("Search"), v3.search);
    v3g.setValue(QStringLiteral("Compare"), v3.compare);
    v3g.setValue(QStringLiteral("Variance"), v3.variance);
    SettingsGroupRW pg(group, QStringLiteral("Filter"));
    pg.remove(QString());
    pg.setValue(QStringLiteral("Coarsening"), restore_.coarsening);
    pg.setValue(QStringLiteral("PatchSize"), restore_.params.patchSize);
    pg.setValue(QStringLiteral("NumPoints"), restore_.params.numPoints);
    pg.setValue(QStringLiteral("SRegion"), restore_.params.sRegion);
    pg.setValue(QStringLiteral("levinten"), restore_.params.levinten);
    SettingsGroupRW aig(group, QStringLiteral("Filter_ai"));
    const PentimoreCoreAiParams ai = PentimoreCoreAiParams::current();
    aig.setValue(QStringLiteral("BoundExpand"), ai.boundExpand);
    aig.setValue(QStringLiteral("MaskBluring"), ai.maskBluring);
    aig.setValue(QStringLiteral("TypeScale"), ai.typeScale);
    SettingsGroupRW tg(group, QStringLiteral("Tools"));
    tg.remove(QString());
    tg.setValue(QStringLiteral("PenAlpha"), strokeOpacity);
    tg.setValue(QStringLiteral("ShowPanel"), showToolPanel);
    for (const ToolEntry& e : tools_) {
        if (e.text.isEmpty())
            continue;
        SettingsGroupRW eg(tg, e.text);
        // Only a checked entry gets the mark, since loading takes a missing one as false. A mark
        // left by an earlier save must therefore not survive in this group, or two tools would
        // claim to be current.
        if (e.action->isChecked())
            eg.setValue(QStringLiteral("isCurrent"), true);
        for (const ToolOption& o : e.options)
            if (o.widget)
                eg.setValue(o.widget->objectName(), o.currentValue);
    }
}

// These captions come from the shared brush texts, not from the form's own, so they are set again
// after each retranslateUi.
void Pentimore::setBrushShapeTexts()
{
    Ui::PentimoreUIClass& f = form_;
    f.toolsAspect->setText(QCoreApplication::translate("Brushes", "Aspect, %", "Common"));
    f.toolsAspect->setToolTip(QCoreApplication::translate("Brushes", "All_HINT_Aspect", "Common"));
    f.toolsRotate->setText(QCoreApplication::translate("Brushes", "Angle, degree", "Common"));
    f.toolsRotate->setToolTip(QCoreApplication::translate("Brushes", "All_HINT_Angle", "Common"));
    for (QCheckBox* box : {f.toolsEllipse, f.toolsSpotEllipse}) {
        box->setText(QCoreApplication::translate("Brushes", "Is Ellipse", "Common"));
        box->setToolTip(QCoreApplication::translate("Brushes", "All_HINT_Ellipse", "Common"));
    }
}

// The History Brush's strength and the stamps' opacity and scaling: the caption names the value
// (the pop-up copies it), cut before the comma as every caption is.
void Pentimore::setToolValueTexts(int id)
{
    Ui::PentimoreUIClass& f = form_;
    // Tools 10 and 11 share one control under two names, so the texts must be set again whenever
    // the tool changes between them. An id that is not named here leaves the captions alone.
    if (id == 10) {
        f.toolsOpacity->setText(QCoreApplication::translate("Brushes", "Strength, %", "Common"));
        f.toolsOpacity->setToolTip(QCoreApplication::translate("Brushes", "HistoryBrush_HINT_Strength"));
    } else if (id == 11) {
        f.toolsOpacity->setText(QCoreApplication::translate("Brushes", "Opacity, %", "Common"));
        f.toolsOpacity->setToolTip(QCoreApplication::translate("Brushes", "CloneStamp_HINT_Opacity"));
    }
    if (id == 11 || id == 12) {
        f.toolsPenScale->setText(QCoreApplication::translate("Brushes", "Scaling, %", "CloneStamp"));
        f.toolsPenScale->setToolTip(QCoreApplication::translate("Brushes", "CloneStamp_HINT_Scaling"));
    }
}

void Pentimore::Retranslate()
{
    ThreadFilterUI::Retranslate();
    if (!panel_)
        return;
    Ui::PentimoreUIClass& f = form_;
    // Puts the form's own texts back on its widgets, so every text set from code has to be set
    // again below it.
    f.retranslateUi(panel_);
    // In the order of the combo's entries, since they are written by position.
    const char* algorithms[3] = {"AI Content-Aware", "General Processing", "Small Details"};
    for (int i = 0; i < 3; ++i)
        f.comboStyleMode->setItemText(i, QCoreApplication::translate("Pentimore", algorithms[i]));
    showEngineAvailability();
    const struct
    {
        int data;
        const char* context;
        const char* text;
    } scales[4] = {{-1, "Fill", "Bicubic"}, {0, "VellicorUI", "PHOTO"}, {2, "VellicorUI", "UNI"}, {1, "VellicorUI", "HARD"}};
    // Found by data, so this table need not follow the order in which wirePanelSettings added the
    // entries. Only the text changes; the data and the selection stay.
    for (const auto& s : scales) {
        const int index = f.vScaleMethod->findData(s.data);
        if (index >= 0)
            f.vScaleMethod->setItemText(index, QCoreApplication::translate(s.context, s.text));
    }
    f.vBoundExpand->setText(QCoreApplication::translate("Fill", "Content Expand"));
    f.vBoundExpand->setToolTip(QCoreApplication::translate("Fill", "Content Expand_HINT"));
    f.NN_label->setText(QCoreApplication::translate("Fill", "Scale method"));
    f.NN_label->setToolTip(QCoreApplication::translate("Fill", "Scale method_HINT"));
    f.vScaleMethod->setToolTip(QCoreApplication::translate("Fill", "Scale method_HINT"));
    retranslateToolActions();
    const char* erase[3] = {"erase all lines", "erase only selection area", "erase only exclusion area"};
    for (int i = 0; i < 3; ++i)
        f.comboEraseMode->setItemText(i, QCoreApplication::translate("Pentimore", erase[i]));
    // Copies the label's text, so it must come after retranslateUi has put the label into the new
    // language.
    f.comboEraseMode->setWindowTitle(f.labelEraseMode->text());
    setBrushShapeTexts();
    const ToolEntry* e = currentToolEntry();
    // Without a current tool the id is 0, which matches no branch, so no caption is changed.
    setToolValueTexts(e ? e->id : 0);
}

} // namespace Orvex::Document::Filters
