#pragma once
// The post-corrections in the side panel's form ("pentimoreCombinedUI"): the colour panel goes into
// the form's postWidget above Sepia and Reset, the vignette panel into widgetVignette, and both,
// Sepia and the two Reset buttons are wired to a PostCorrection. Texts of the context
// "pentimoreCombinedUI". GUI thread only.

#include <QObject>

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace Ui {
class pentimoreCombinedUI;
}

namespace Orvex {

class PostCorrection;
namespace Document {
class Adj_PostUI;
class Adj_VignetteUI;
} // namespace Document

class PostCorrectionSidePanel : public QObject
{
    Q_OBJECT

public:
    PostCorrectionSidePanel(PostCorrection& corrections, Ui::pentimoreCombinedUI& form, QObject* parent = nullptr);

    void retranslateCombinedUI();

    Document::Adj_PostUI* postUI = nullptr;
    Document::Adj_VignetteUI* vignetteUI = nullptr;
    QGroupBox* gbPostprocessing = nullptr;
    QCheckBox* cbSepia = nullptr;
    QPushButton* pbDefaultsPost = nullptr;
    QPushButton* pbDefaultsVignette = nullptr;
};

} // namespace Orvex
