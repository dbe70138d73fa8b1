/*
 * Builds the filter's panel as one tree of widgets and fills in its captions and hints. setupUi
 * creates each widget through the small helpers, which give it a parent, an object name and, in
 * most cases, a place in a layout, and stores it in a public member. Layouts are filled by
 * appending, so the order of the calls is the order on screen. The texts come last, through
 * retranslateUi, which goes through those members and therefore needs a finished setupUi. Value
 * ranges, combo entries and signal connections are not set here.
 */
#include "filters/retouch/PentimoreForm.h"

#include "gui/widgets/OrvexParam.h"
#include "gui/widgets/PowerParam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using Orvex::GUI::OrvexParam;
using Orvex::GUI::PowerParam;

namespace Ui {

namespace {

// Looks the text up under the context "Pentimore". Qt returns the source text when it finds no
// translation, so a key such as btnDefaults_HINT would then appear as it stands.
QString tr(const char* text) { return QCoreApplication::translate("Pentimore", text); }

// With a null layout the widget gets a parent but no place, and the caller has to add it to a
// layout itself, as rightButton does. The parent passed in should be the widget that carries the
// layout, since a Qt layout can only manage children of its own host.
template <class W>
W* make(QWidget* parent, QLayout* layout, const char* name)
{
    W* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    if (layout)
        layout->addWidget(w);
    return w;
}

// The layout is installed on the widget at once. A widget holds one layout, so this must not be
// called twice for the same one.
QVBoxLayout* vbox(QWidget* w, const char* name)
{
    auto* l = new QVBoxLayout(w);
    l->setObjectName(QLatin1String(name));
    return l;
}

// Unlike vbox, this returns a layout without an owner. The caller must hand it over with setLayout
// or addLayout, or nothing positions its widgets and nothing deletes it.
QHBoxLayout* hbox(const char* name)
{
    auto* l = new QHBoxLayout();
    l->setObjectName(QLatin1String(name));
    return l;
}

QGroupBox* group(QWidget* parent, QLayout* layout, const char* name)
{
    QGroupBox* g = make<QGroupBox>(parent, layout, name);
    g->setFlat(true);
    g->setAlignment(Qt::AlignHCenter);
    return g;
}

QFrame* frame(QWidget* parent, QLayout* layout, const char* name)
{
    QFrame* f = make<QFrame>(parent, layout, name);
    f->setFrameShape(QFrame::NoFrame);
    return f;
}

// The null layout keeps make from adding the button by itself: it is added here with an alignment,
// so it keeps its natural width at the right edge and is not stretched across the column.
QPushButton* rightButton(QWidget* parent, QVBoxLayout* layout, const char* name)
{
    QPushButton* b = make<QPushButton>(parent, nullptr, name);
    layout->addWidget(b, 0, Qt::AlignRight);
    return b;
}

// W needs only setText and setToolTip, so the same helper serves Qt's buttons and the param
// widgets.
template <class W>
void label(W* w, const char* text, const char* hint)
{
    w->setText(tr(text));
    w->setToolTip(tr(hint));
}

} // namespace

// Meant for a root that has no layout yet, and for one call per root: a second call would
// overwrite the members while the first widgets stayed in the tree.
void PentimoreUIClass::setupUi(QWidget* root)
{
    if (root->objectName().isEmpty())
        root->setObjectName(QStringLiteral("Pentimore"));
    root->resize(250, 905);
    root->setMinimumWidth(250);
    QVBoxLayout* rootLayout = vbox(root, "verticalLayout_2");

    // Label and combo sit in a widget of their own, so hiding or disabling it takes both along.
    widgetStyleMode = make<QWidget>(root, rootLayout, "widgetStyleMode");
    QHBoxLayout* modeRow = hbox("horizontalLayout_5");
    widgetStyleMode->setLayout(modeRow);
    labelStyleMode = make<QLabel>(widgetStyleMode, modeRow, "labelStyleMode");
    comboStyleMode = make<QComboBox>(widgetStyleMode, modeRow, "comboStyleMode");

    grpAI_Style = group(root, rootLayout, "grpAI_Style");
    QVBoxLayout* aiLayout = vbox(grpAI_Style, "verticalLayout_9");
    aiUnavailable = make<QLabel>(grpAI_Style, aiLayout, "aiUnavailable");
    // Wrapping lets a long text grow downwards and not widen the panel. Hidden explicitly, the
    // label takes no room and stays hidden when the panel is shown, until someone shows it.
    aiUnavailable->setWordWrap(true);
    aiUnavailable->hide();
    grpCoreOption_3 = frame(grpAI_Style, aiLayout, "grpCoreOption_3");
    QVBoxLayout* aiFrame = vbox(grpCoreOption_3, "verticalLayout_10");
    vBoundExpand = make<PowerParam>(grpCoreOption_3, aiFrame, "vBoundExpand");
    vMaskBluring = make<OrvexParam>(grpCoreOption_3, aiFrame, "vMaskBluring");
    QHBoxLayout* scaleRow = hbox("horizontalLayout_6");
    aiFrame->addLayout(scaleRow);
    NN_label = make<QLabel>(grpCoreOption_3, scaleRow, "NN_label");
    vScaleMethod = make<QComboBox>(grpCoreOption_3, scaleRow, "vScaleMethod");
    // The button's parent is the group and not the inner frame, so disabling or hiding the frame
    // leaves the button alone. The other two engine groups are built the same way.
    btnDefaults_3 = rightButton(grpAI_Style, aiLayout, "btnDefaults_3");

    grpOldStyle = group(root, rootLayout, "grpOldStyle");
    QVBoxLayout* oldLayout = vbox(grpOldStyle, "verticalLayout_6");
    grpCoreOption_2 = frame(grpOldStyle, oldLayout, "grpCoreOption_2");
    QVBoxLayout* oldFrame = vbox(grpCoreOption_2, "verticalLayout_7");
    trkSearch = make<OrvexParam>(grpCoreOption_2, oldFrame, "trkSearch");
    trkCompare = make<OrvexParam>(grpCoreOption_2, oldFrame, "trkCompare");
    trkEpsilon = make<OrvexParam>(grpCoreOption_2, oldFrame, "trkEpsilon");
    btnDefaults_2 = rightButton(grpOldStyle, oldLayout, "btnDefaults_2");

    grpNewStyle = group(root, rootLayout, "grpNewStyle");
    QVBoxLayout* newLayout = vbox(grpNewStyle, "verticalLayout");
    grpCoreOption = frame(grpNewStyle, newLayout, "grpCoreOption");
    QVBoxLayout* newFrame = vbox(grpCoreOption, "verticalLayout_5");
    ns_PatchSize = make<OrvexParam>(grpCoreOption, newFrame, "ns_PatchSize");
    ns_NumPoints = make<OrvexParam>(grpCoreOption, newFrame, "ns_NumPoints");
    ns_SRegion = make<OrvexParam>(grpCoreOption, newFrame, "ns_SRegion");
    ns_levinten = make<QCheckBox>(grpCoreOption, newFrame, "ns_levinten");
    chkCoarsening = make<QCheckBox>(grpNewStyle, newLayout, "chkCoarsening");
    btnDefaults = rightButton(grpNewStyle, newLayout, "btnDefaults");

    grpToolsOption = group(root, rootLayout, "grpToolsOption");
    QVBoxLayout* tools = vbox(grpToolsOption, "vboxLayout");
    tools->setContentsMargins(7, 2, 7, 6);
    QWidget* g = grpToolsOption;
    toolsPenSize = make<PowerParam>(g, tools, "toolsPenSize");
    toolsHardness = make<OrvexParam>(g, tools, "toolsHardness");
    toolsOpacity = make<OrvexParam>(g, tools, "toolsOpacity");
    toolsAspect = make<OrvexParam>(g, tools, "toolsAspect");
    toolsRotate = make<OrvexParam>(g, tools, "toolsRotate");
    toolsEllipse = make<QCheckBox>(g, tools, "toolsEllipse");
    toolsUselast = make<QCheckBox>(g, tools, "toolsUselast");
    toolsFlipH = make<QCheckBox>(g, tools, "toolsFlipH");
    toolsFlipV = make<QCheckBox>(g, tools, "toolsFlipV");
    toolsPenScale = make<OrvexParam>(g, tools, "toolsPenScale");
    toolsProtectRed = make<QCheckBox>(g, tools, "toolsProtectRed");
    toolsProtectBlue = make<QCheckBox>(g, tools, "toolsProtectBlue");
    // The wrapper holds the caption and the combo. MakeContextUI compares an option's companion
    // with this widget, not with the combo inside it.
    toolsEraseMode = make<QWidget>(g, tools, "toolsEraseMode");
    QHBoxLayout* eraseRow = hbox("horizontalLayout_3");
    toolsEraseMode->setLayout(eraseRow);
    labelEraseMode = make<QLabel>(toolsEraseMode, eraseRow, "labelEraseMode");
    comboEraseMode = make<QComboBox>(toolsEraseMode, eraseRow, "comboEraseMode");
    toolsWandRange = make<OrvexParam>(g, tools, "toolsWandRange");
    toolsContiguous = make<QCheckBox>(g, tools, "toolsContiguous");
    toolsSubtract = make<QCheckBox>(g, tools, "toolsSubtract");
    toolsExpansion = make<OrvexParam>(g, tools, "toolsExpansion");
    toolsProduceLine = make<QCheckBox>(g, tools, "toolsProduceLine");
    toolsZoneSize = make<OrvexParam>(g, tools, "toolsZoneSize");
    toolsPatchSize = make<OrvexParam>(g, tools, "toolsPatchSize");
    toolsSearchSize = make<OrvexParam>(g, tools, "toolsSearchSize");
    toolsSpotSize = make<OrvexParam>(g, tools, "toolsSpotSize");
    toolsSpotEllipse = make<QCheckBox>(g, tools, "toolsSpotEllipse");
    widgetFlip = make<QWidget>(g, tools, "widgetFlip");
    // The returned pointer is not needed: the layout belongs to widgetFlip, and it starts out
    // empty.
    vbox(widgetFlip, "verticalLayout_4");
    // The object name has a second use: the pop-up copies it to its own button, and ResetContextUI
    // acts only on a sender with this name.
    toolDefaults = rightButton(g, tools, "toolDefaults");

    widgetInnerCtrl = make<QWidget>(root, rootLayout, "widgetInnerCtrl");
    QVBoxLayout* inner = vbox(widgetInnerCtrl, "verticalLayout_3");
    QHBoxLayout* strokeRow = hbox("horizontalLayout_4");
    inner->addLayout(strokeRow);
    btnShowStroke = make<QCheckBox>(widgetInnerCtrl, strokeRow, "btnShowStroke");
    toolsPenAlpha = make<OrvexParam>(widgetInnerCtrl, strokeRow, "toolsPenAlpha");
    chkToolPanel = make<QCheckBox>(widgetInnerCtrl, inner, "chkToolPanel");
    QHBoxLayout* runRow = hbox("horizontalLayout_2");
    inner->addLayout(runRow);
    // The stretch takes up the spare width, which pushes Run and the button box to the right.
    runRow->addStretch(1);
    btnRun = make<QToolButton>(widgetInnerCtrl, runRow, "btnRun");
    btnRun->setAutoRaise(true);
    runRow->addSpacing(6);
    buttonBox = make<QDialogButtonBox>(widgetInnerCtrl, runRow, "buttonBox");
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    // These four captions do not go through tr, and retranslateUi does not set them again.
    toolsOpacity->setText(QStringLiteral("Opacity"));
    toolsAspect->setText(QStringLiteral("Aspect"));
    toolsRotate->setText(QStringLiteral("Rotate"));
    toolsPenScale->setText(QStringLiteral("Scaling, %"));
    // Has to stay behind the last make call, because retranslateUi uses the members without
    // testing them for null.
    retranslateUi(root);
}

// Can be called again after a language change; it only sets texts. The root is not used.
void PentimoreUIClass::retranslateUi(QWidget*)
{
    // The hint is set on the wrapper. Qt passes a tooltip request up to the parent when a child
    // has no tooltip, so it also shows over the label and the combo.
    widgetStyleMode->setToolTip(tr("comboStyleMode_HINT"));
    labelStyleMode->setText(tr("Mode:"));
    grpAI_Style->setTitle(tr("Parameters"));
    grpOldStyle->setTitle(tr("Parameters"));
    grpNewStyle->setTitle(tr("Parameters"));
    grpToolsOption->setTitle(tr("Tool Options"));
    label(vMaskBluring, "Mask Bluring", "Mask Bluring_HINT");
    label(trkSearch, "Search radius", "oldSearchRadius_HINT");
    label(trkCompare, "Compare radius", "oldCompareRadius_HINT");
    label(trkEpsilon, "Variance", "oldVariance_HINT");
    label(ns_PatchSize, "Sample Size", "filterSampleSize_HINT");
    label(ns_NumPoints, "Sample Number", "filterSampleNumber_HINT");
    label(ns_SRegion, "Search Radius", "filterSearchRadius_HINT");
    label(ns_levinten, "Smoothing", "filterSmoothing_HINT");
    label(chkCoarsening, "Fast Processing", "filterFastProcessing_HINT");
    // One pair of keys serves the four buttons. The pop-up takes its button's text from
    // toolDefaults when it is built, so one already open keeps the old wording.
    for (QPushButton* b : {btnDefaults, btnDefaults_2, btnDefaults_3, toolDefaults})
        label(b, "Defaults", "btnDefaults_HINT");
    label(toolsPenSize, "Tool Size", "toolPenSize_HINT");
    label(toolsHardness, "Hardness", "toolPenHardness_HINT");
    label(toolsUselast, "Aligned", "toolAligned_HINT");
    label(toolsFlipH, "Horizontal Flip", "toolFlipHoriz_HINT");
    label(toolsFlipV, "Vertical Flip", "toolFlipVert_HINT");
    label(toolsProtectRed, "Keep Selection Area", "toolKeepSelection_HINT");
    label(toolsProtectBlue, "Keep Exclusion Area", "toolKeepExclusion_HINT");
    label(toolsContiguous, "Contiguous Mode", "toolWandContiguous_HINT");
    label(toolsSubtract, "Subtract Mode", "toolWandSubtract_HINT");
    label(toolsProduceLine, "Gradient", "toolAlongGradient_HINT");
    labelEraseMode->setText(tr("Action"));
    label(toolsWandRange, "Tolerance", "toolWandTolerance_HINT");
    label(toolsExpansion, "Bound Expansion", "toolWandExpansion_HINT");
    label(toolsZoneSize, "Zone of Influence", "toolAlongZone_HINT");
    label(toolsPatchSize, "Patch Size", "toolPatchSize_HINT");
    label(toolsSearchSize, "Radius", "toolAlongRadius_HINT");
    // Uses the same two keys as toolsPenSize, so changing their translation changes both widgets.
    label(toolsSpotSize, "Tool Size", "toolPenSize_HINT");
    label(toolsPenAlpha, "Stroke Opacity", "StrokeOpacity_HINT");
    chkToolPanel->setText(tr("Show tool parameters panel"));
}

} // namespace Ui
