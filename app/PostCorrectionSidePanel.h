#pragma once
// The side panel of the post-corrections ("pentimoreCombinedUI"): a tab "Pentimore" with the
// retouching filter's panel and the group "Color Correction" (the colour panel, Sepia, Reset),
// and a tab "Vignette" with the vignette panel and its Reset, wired to a PostCorrection. Texts of
// the context "pentimoreCombinedUI". GUI thread only.

#include <QTabWidget>

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace Orvex {

class PostCorrection;
namespace Document {
class Adj_PostUI;
class Adj_VignetteUI;
} // namespace Document

class PostCorrectionSidePanel : public QTabWidget
{
    Q_OBJECT

public:
    // The filter's panel (may be null) goes at the top of the first page.
    PostCorrectionSidePanel(PostCorrection& corrections, QWidget* filterPanel, QWidget* parent = nullptr);

    void retranslateCombinedUI();

    Document::Adj_PostUI* postUI = nullptr;
    Document::Adj_VignetteUI* vignetteUI = nullptr;
    QGroupBox* gbPostprocessing = nullptr;
    QCheckBox* cbSepia = nullptr;
    QPushButton* pbDefaultsPost = nullptr;
    QPushButton* pbDefaultsVignette = nullptr;
};

} // namespace Orvex
