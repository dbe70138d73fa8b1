/*
 * Puts the two correction panels into the side panel's form and connects them, the Sepia box and
 * both Reset buttons to one PostCorrection. The panels edit that object's fields directly through
 * pointers, and their signals then tell it which group changed, so it has to outlive them. The
 * panels are children of the form's widgets, which therefore own them.
 */
#include "app/PostCorrectionSidePanel.h"

#include "app/PostCorrection.h"
#include "app/PostCorrectionPanels.h"
#include "ui_PentimoreCombinedUI.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace Orvex {

namespace {
// Expects w to have a box layout or none; a new one gets no margins, so the panel fills the widget
// to its edges.
QBoxLayout* boxLayoutOf(QWidget* w)
{
    if (auto* box = qobject_cast<QBoxLayout*>(w->layout()))
        return box;
    auto* box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    return box;
}
} // namespace

PostCorrectionSidePanel::PostCorrectionSidePanel(PostCorrection& pc, Ui::pentimoreCombinedUI& form, QObject* parent)
    : QObject(parent), gbPostprocessing(form.gbPostprocessing), cbSepia(form.cbSepia),
      pbDefaultsPost(form.pbDefaultsPost), pbDefaultsVignette(form.pbDefaultsVignette)
{
    postUI = new Document::Adj_PostUI(&pc.hueSaturation, &pc.brightnessContrast, form.postWidget);
    // Index 0 places the panel ahead of whatever the form already has in this layout.
    boxLayoutOf(form.postWidget)->insertWidget(0, postUI);
    vignetteUI = new Document::Adj_VignetteUI(&pc.vignetteParams, form.widgetVignette);
    boxLayoutOf(form.widgetVignette)->insertWidget(0, vignetteUI);

    pc.setPanels(postUI, vignetteUI, cbSepia);
    connect(postUI, &Document::Adj_PostUI::DefferedUpdateBC, &pc, &PostCorrection::OnBrightnessContrastChanged);
    connect(postUI, &Document::Adj_PostUI::DefferedUpdateHS, &pc, &PostCorrection::OnHueSaturationChanged);
    // One click runs both slots in the order connected: first the panel resets its two groups,
    // then the Sepia default is handled.
    connect(pbDefaultsPost, &QPushButton::clicked, postUI, &Document::Adj_PostUI::OnRestoreDefaults);
    connect(pbDefaultsPost, &QPushButton::clicked, &pc, &PostCorrection::OnColorOverlayDefaults);
    connect(vignetteUI, &Document::Adj_VignetteUI::DefferedUpdate, &pc, &PostCorrection::OnVignetteChanged);
    connect(pbDefaultsVignette, &QPushButton::clicked, vignetteUI, &Document::Adj_VignetteUI::OnRestoreDefaults);
    // Unlike clicked, toggled also fires when code changes the box, unless its signals are
    // blocked.
    connect(cbSepia, &QCheckBox::toggled, &pc, &PostCorrection::OnColorOverlayChanged);
    retranslateCombinedUI();
}

void PostCorrectionSidePanel::retranslateCombinedUI()
{
    auto tr = [](const char* text) { return QCoreApplication::translate("pentimoreCombinedUI", text); };
    gbPostprocessing->setTitle(tr("Color Correction"));
    cbSepia->setText(tr("Sepia"));
    cbSepia->setStatusTip(tr("cbSepia_HINT"));
    pbDefaultsPost->setText(tr("Reset"));
    pbDefaultsPost->setStatusTip(tr("btnReset_HINT"));
    pbDefaultsVignette->setText(tr("Reset"));
    pbDefaultsVignette->setStatusTip(tr("btnReset_HINT"));
    postUI->retranslate();
    vignetteUI->retranslate();
}

} // namespace Orvex
