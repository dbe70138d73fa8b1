#include "app/PostCorrectionSidePanel.h"

#include "app/PostCorrection.h"
#include "app/PostCorrectionPanels.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace Orvex {

PostCorrectionSidePanel::PostCorrectionSidePanel(PostCorrection& pc, QWidget* filterPanel, QWidget* parent)
    : QTabWidget(parent)
{
    setObjectName(QStringLiteral("tabWidget"));
    auto* first = new QWidget(this);
    auto* firstLayout = new QVBoxLayout(first);
    firstLayout->setContentsMargins(0, 0, 0, 0);
    if (filterPanel)
        firstLayout->addWidget(filterPanel);
    gbPostprocessing = new QGroupBox(first);
    gbPostprocessing->setObjectName(QStringLiteral("gbPostprocessing"));
    auto* group = new QVBoxLayout(gbPostprocessing);
    auto* postWidget = new QWidget(gbPostprocessing);
    postWidget->setObjectName(QStringLiteral("postWidget"));
    auto* post = new QVBoxLayout(postWidget);
    post->setContentsMargins(0, 0, 0, 0);
    postUI = new Document::Adj_PostUI(&pc.hueSaturation, &pc.brightnessContrast, postWidget);
    cbSepia = new QCheckBox(postWidget);
    cbSepia->setObjectName(QStringLiteral("cbSepia"));
    pbDefaultsPost = new QPushButton(postWidget);
    pbDefaultsPost->setObjectName(QStringLiteral("pbDefaultsPost"));
    post->addWidget(postUI);
    post->addWidget(cbSepia);
    post->addWidget(pbDefaultsPost);
    group->addWidget(postWidget);
    firstLayout->addWidget(gbPostprocessing);
    firstLayout->addStretch(1);
    addTab(first, QString());

    auto* second = new QWidget(this);
    auto* secondLayout = new QVBoxLayout(second);
    auto* widgetVignette = new QWidget(second);
    widgetVignette->setObjectName(QStringLiteral("widgetVignette"));
    auto* v = new QVBoxLayout(widgetVignette);
    v->setContentsMargins(0, 0, 0, 0);
    vignetteUI = new Document::Adj_VignetteUI(&pc.vignetteParams, widgetVignette);
    v->addWidget(vignetteUI);
    pbDefaultsVignette = new QPushButton(second);
    pbDefaultsVignette->setObjectName(QStringLiteral("pbDefaultsVignette"));
    secondLayout->addWidget(widgetVignette);
    secondLayout->addWidget(pbDefaultsVignette);
    secondLayout->addStretch(1);
    addTab(second, QString());

    pc.setPanels(postUI, vignetteUI, cbSepia);
    connect(postUI, &Document::Adj_PostUI::DefferedUpdateBC, &pc, &PostCorrection::OnBrightnessContrastChanged);
    connect(postUI, &Document::Adj_PostUI::DefferedUpdateHS, &pc, &PostCorrection::OnHueSaturationChanged);
    connect(pbDefaultsPost, &QPushButton::clicked, postUI, &Document::Adj_PostUI::OnRestoreDefaults);
    connect(pbDefaultsPost, &QPushButton::clicked, &pc, &PostCorrection::OnColorOverlayDefaults);
    connect(vignetteUI, &Document::Adj_VignetteUI::DefferedUpdate, &pc, &PostCorrection::OnVignetteChanged);
    connect(pbDefaultsVignette, &QPushButton::clicked, vignetteUI, &Document::Adj_VignetteUI::OnRestoreDefaults);
    connect(cbSepia, &QCheckBox::toggled, &pc, &PostCorrection::OnColorOverlayChanged);
    retranslateCombinedUI();
}

void PostCorrectionSidePanel::retranslateCombinedUI()
{
    auto tr = [](const char* text) { return QCoreApplication::translate("pentimoreCombinedUI", text); };
    setTabText(0, tr("Pentimore"));
    setTabText(1, tr("Vignette"));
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
