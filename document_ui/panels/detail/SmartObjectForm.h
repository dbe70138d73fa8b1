#pragma once
// The form of the smart-object properties panel: the linked group (path, missing-file warning,
// its commands) and the embedded group (its commands), built in code with the object names of
// the form description; texts in the context "SmartObjectLayerUIClass".

class QFrame;
class QGroupBox;
class QLabel;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace Orvex::Document {

struct SmartObjectLayerUIClass
{
    QVBoxLayout* verticalLayout_2 = nullptr;
    QGroupBox* gbLinked = nullptr;
    QLabel* sLinkedRef = nullptr;
    QLabel* sWarning = nullptr;
    QToolButton* bnRelink = nullptr;
    QToolButton* bnRefresh = nullptr;
    QToolButton* bnEditContents1 = nullptr;
    QToolButton* bnLinkedToEmbed = nullptr;
    QToolButton* bnConvertToLayers1 = nullptr;
    QGroupBox* gbEmbed = nullptr;
    QToolButton* bnRefresh2 = nullptr;
    QToolButton* bnEditContents2 = nullptr;
    QToolButton* bnEmbedToLinked = nullptr;
    QToolButton* bnConvertToLayers2 = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

} // namespace Orvex::Document
